/*
 * Turns the bytes of a Windows bitmap into a cBitmapImage whose pixels are 0x00RRGGBB, top row
 * first, with palette numbers kept too for files of 8 bits or fewer. A load reads the whole file,
 * then DecodeWhole runs: it parses and checks the headers, reserves or checks pixel memory against
 * the shared budget, reads the bit-field masks or the colour table, sizes the buffers, and decodes
 * either RLE data or padded rows. For palettised files it finally maps the indices through the
 * palette. Every step returns false with a reason string, and `out` is only replaced on full
 * success. ThreadStopRequested is polled during long steps so a stopping thread abandons the load.
 */
#include "media/graphics/Bmp.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/Log.h"
#include "base/Thread.h"
#include "media/graphics/DDDevice.h"
#include "platform/FileSystem.h"

namespace {

// Little-endian reads. The caller must ensure that 2 or 4 bytes are available.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A colour mask split into a shift to its lowest set bit and the field's largest value.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  bool Set(uint32_t m) {
    mask = m;
    if (m == 0) return true;
    shift = std::countr_zero(m);
    max = m >> shift;
    // For example, 0x03E0 gives shift 5 and max 31, and 31 & 32 is 0, so it is accepted. Mask 0x5
    // gives max 5, and 5 & 6 is 4, so it is refused because its bits are not contiguous. A zero
    // mask is accepted and reads as 0.
    return (max & (max + 1)) == 0;  // one run of set bits
  }
  uint32_t Read(uint32_t px) const {
    if (!mask) return 0;
    uint32_t field = (px & mask) >> shift;
    if (max <= 255) return ExpandChannel(field, max);
    // Fields wider than 8 bits are scaled to 0..255 with rounding. For example, max 1023 and field
    // 512 give (130560 + 511) / 1023 = 128.
    return static_cast<uint32_t>((uint64_t(field) * 255 + max / 2) / max);
  }
};

// Stores the reason when asked and returns false, so callers can write `return Fail(...)`.
bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// RLE8 / RLE4 into top-down indices. False when the data ends early or breaks the format.
bool DecodeRle(const uint8_t* p, size_t n, bool four, cBitmapImage& out, std::string* error) {
  // Pixels that land outside the image are dropped but still advance x, so a later delta or
  // end-of-line stays in step with the stream.
  const int w = out.nWidth, h = out.nHeight;
  int x = 0, row = 0;  // row counts from the bottom
  size_t i = 0;
  auto put = [&](int value) {
    // The bottom-based row is flipped to the top-first layout here.
    if (x < w && row < h) out.indices[static_cast<size_t>(h - 1 - row) * w + x] = static_cast<uint8_t>(value);
    ++x;
  };
  while (true) {
    if (i + 2 > n) return Fail(error, "RLE data ends early");
    uint8_t count = p[i], value = p[i + 1];
    i += 2;
    if (count > 0) {
      // An RLE4 repeat alternates the value's high and low nibbles: count 3 with value 0x12 writes
      // 1, 2, 1.
      for (int k = 0; k < count; ++k) put(four ? ((k & 1) ? value & 15 : value >> 4) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++row;
        break;
      case 1:  // end of bitmap
        return true;
      case 2: {  // delta
        if (i + 2 > n) return Fail(error, "RLE data ends early");
        // A delta moves right by its first byte and up by its second.
        x += p[i];
        row += p[i + 1];
        i += 2;
        break;
      }
      default: {  // absolute run of `value` pixels, padded to a word
        size_t bytes = four ? (value + 1u) / 2 : value;
        // An absolute run is padded to an even byte count. For example, 5 RLE4 pixels take 3
        // bytes, which are padded to 4.
        size_t padded = (bytes + 1) & ~size_t(1);
        if (i + padded > n) return Fail(error, "RLE data ends early");
        for (int k = 0; k < value; ++k) put(four ? ((k & 1) ? p[i + k / 2] & 15 : p[i + k / 2] >> 4) : p[i + k]);
        i += padded;
        break;
      }
    }
    // Running past the top row ends the decode successfully, even without an end-of-bitmap marker.
    // Data that stops before any end marker fails at the next pair read.
    if (row >= h) return true;  // past the top: nothing more can land
  }
}

// What the file and info headers say.
struct BmpHeader {
  // Offset from the start of the file to the first pixel byte.
  uint32_t offBits = 0;
  uint32_t hsize = 0;  // size of the info header: 12 (core) up to 124
  int64_t width = 0;
  int64_t height = 0;  // made positive; topDown keeps the sign
  int bitCount = 0;
  uint32_t compression = 0;
  uint32_t clrUsed = 0;
  bool topDown = false;
  bool rle = false;
};

struct BitFields {
  Channel r, g, b;
  uint32_t Read(uint32_t px) const { return r.Read(px) << 16 | g.Read(px) << 8 | b.Read(px); }
};

// Whether the bit count and compression go together; sets `rle`.
bool CheckCompression(BmpHeader& hd, std::string* error) {
  // Compression 1 is accepted only for 8 bits and 2 only for 4 bits (both RLE); 3 is bit fields,
  // accepted only for 16 and 32 bits.
  switch (hd.bitCount) {
    case 1:
      if (hd.compression != 0) return Fail(error, "bad compression");
      break;
    case 4:
    case 8:
      if (hd.compression == (hd.bitCount == 8 ? 1u : 2u))
        hd.rle = true;
      else if (hd.compression != 0)
        return Fail(error, "bad compression");
      break;
    case 16:
    case 32:
      if (hd.compression != 0 && hd.compression != 3) return Fail(error, "bad compression");
      break;
    case 24:
      if (hd.compression != 0) return Fail(error, "bad compression");
      break;
    default: return Fail(error, "bad bit count");
  }
  if (hd.rle && hd.topDown) return Fail(error, "top-down RLE");
  return true;
}

bool ReadHeader(const uint8_t* d, size_t size, BmpHeader& hd, std::string* error) {
  // 26 bytes is the 14-byte file header plus the smallest, 12-byte, info header.
  if (!d || size < 14 + 12) return Fail(error, "file too short");
  if (d[0] != 'B' || d[1] != 'M') return Fail(error, "not a bitmap");
  hd.offBits = U32(d + 10);
  hd.hsize = U32(d + 14);
  if (hd.hsize != 12 && hd.hsize != 40 && hd.hsize != 52 && hd.hsize != 56 && hd.hsize != 108 && hd.hsize != 124)
    return Fail(error, "unknown header");
  if (14 + uint64_t(hd.hsize) > size) return Fail(error, "header past the end");
  const uint8_t* h = d + 14;
  if (hd.hsize == 12) {
    // The core header has a 16-bit unsigned width and a signed height; compression and clrUsed
    // stay 0.
    hd.width = U16(h + 4);
    hd.height = static_cast<int16_t>(U16(h + 6));
    hd.bitCount = U16(h + 10);
  } else {
    hd.width = static_cast<int32_t>(U32(h + 4));
    hd.height = static_cast<int32_t>(U32(h + 8));
    hd.bitCount = U16(h + 14);
    hd.compression = U32(h + 16);
    hd.clrUsed = U32(h + 32);
  }
  hd.topDown = hd.height < 0;
  if (hd.topDown) hd.height = -hd.height;
  if (hd.width <= 0 || hd.height <= 0) return Fail(error, "empty or negative size");
  // Width is checked before the product is taken, so the int64 product is small. 4096 x 4096 is
  // exactly 2^24 and passes; 4097 x 4096 is refused.
  if (hd.width > kBmpMaxSide || hd.height > kBmpMaxSide || hd.width * hd.height > kBmpMaxPixels)
    return Fail(error, "too large");
  return CheckCompression(hd, error);
}

// The channel masks of 16- and 32-bit pixels: stored ones (after a 40-byte
// header, or inside a longer one) or the defaults. Moves `tablePos` past
// stored masks.
bool ReadBitFields(const uint8_t* d, size_t size, const BmpHeader& hd, size_t& tablePos, BitFields& fields,
                   std::string* error) {
  uint32_t rm, gm, bm;
  if (hd.compression == 3) {
    const uint8_t* m;
    // After a 40-byte header the masks follow it and tablePos skips them. Longer headers hold them
    // at offset 40 inside the header, which ReadHeader has already bounded.
    if (hd.hsize == 40) {
      if (tablePos + 12 > size) return Fail(error, "bit fields past the end");
      m = d + tablePos;
      tablePos += 12;
    } else {
      m = d + 14 + 40;
    }
    rm = U32(m);
    gm = U32(m + 4);
    bm = U32(m + 8);
  } else if (hd.bitCount == 16) {
    rm = 0x7C00, gm = 0x03E0, bm = 0x001F;
  } else {
    rm = 0xFF0000, gm = 0xFF00, bm = 0xFF;
  }
  // Masks for 16-bit pixels must lie within the low 16 bits.
  if (hd.bitCount == 16 && ((rm | gm | bm) >> 16)) return Fail(error, "bad bit fields");
  if (!fields.r.Set(rm) || !fields.g.Set(gm) || !fields.b.Set(bm)) return Fail(error, "bad bit fields");
  return true;
}

// Palette entries of 1-, 4- and 8-bit images: three bytes each after a core
// header, four otherwise.
bool ReadColourTable(const uint8_t* d, size_t size, const BmpHeader& hd, size_t tablePos, cBitmapImage& img,
                     std::string* error) {
  uint32_t full = 1u << hd.bitCount;
  // A clrUsed of 0, or one above 2^bitCount, means a full table. For example, 8 bits with clrUsed
  // 16 reads 16 entries, and the rest stay black.
  uint32_t count = hd.clrUsed == 0 || hd.clrUsed > full ? full : hd.clrUsed;
  size_t entry = hd.hsize == 12 ? 3 : 4;
  if (tablePos + uint64_t(count) * entry > size) return Fail(error, "colour table past the end");
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = d + tablePos + i * entry;
    // Entries are stored blue, green, red and packed as 0x00RRGGBB.
    img.palette[i] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
  }
  img.nColors = static_cast<int>(count);
  return true;
}

// One stored row into the image's row `y`: indices for palette images, pixels otherwise.
void DecodeRow(const uint8_t* row, int y, const BitFields& fields, cBitmapImage& img) {
  const int w = img.nWidth;
  const size_t base = static_cast<size_t>(y) * w;
  switch (img.nBitCount) {
    case 1:
      // 1-bit rows hold the leftmost pixel in the most significant bit.
      for (int x = 0; x < w; ++x) img.indices[base + x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
      break;
    case 4:
      for (int x = 0; x < w; ++x) img.indices[base + x] = (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4;
      break;
    case 8: std::memcpy(&img.indices[base], row, static_cast<size_t>(w)); break;
    case 16:
      for (int x = 0; x < w; ++x) img.pixels[base + x] = fields.Read(U16(row + x * 2));
      break;
    case 24:
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = row + x * 3;
        img.pixels[base + x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
      }
      break;
    case 32:
      for (int x = 0; x < w; ++x) img.pixels[base + x] = fields.Read(U32(row + x * 4));
      break;
  }
}

// Rows padded to four bytes, bottom row first unless the image is top-down.
bool DecodeRows(const uint8_t* bits, size_t avail, bool topDown, const BitFields& fields, cBitmapImage& img,
                std::string* error) {
  const int w = img.nWidth, hh = img.nHeight;
  // Rows are padded to 4 bytes. For example, 3 pixels at 24 bits give a stride of 12, but only 9
  // bytes are needed for the last row. The check below therefore does not demand padding after the
  // final row.
  size_t stride = ((static_cast<size_t>(w) * img.nBitCount + 31) / 32) * 4;
  size_t lastRow = (static_cast<size_t>(w) * img.nBitCount + 7) / 8;
  if (stride * (hh - 1) + lastRow > avail) return Fail(error, "pixel data ends early");
  for (int y = 0; y < hh; ++y) {
    // A large picture takes a while: a thread being stopped gives up here.
    if ((y & 63) == 0 && ThreadStopRequested()) return Fail(error, "loading stopped");
    DecodeRow(bits + stride * (topDown ? y : hh - 1 - y), y, fields, img);
  }
  return true;
}

}  // namespace

namespace {
bool DecodeWhole(const uint8_t* d, size_t size, cBitmapImage& out, std::string* error,
                 const PictureSurfaceBytes* surfaceBytes, cPixelClaim* claim);

bool DecodeBmpAt(const uint8_t* d, size_t size, cBitmapImage& out, std::string* error,
                 const PictureSurfaceBytes* surfaceBytes, cPixelClaim* claim) {
  if (DecodeWhole(d, size, out, error, surfaceBytes, claim)) return true;
  // A file that ends before what it describes says where it ran out.
  if (error) {
    // Reasons ending in "ends early" or "past the end", and "file too short", get the file's
    // length appended, for example ", at byte 1200".
    const std::string& why = *error;
    const auto endsWith = [&why](const char* tail) {
      const size_t n = std::strlen(tail);
      return why.size() >= n && why.compare(why.size() - n, n, tail) == 0;
    };
    if (endsWith("ends early") || endsWith("past the end") || why == "file too short")
      *error += ", at byte " + std::to_string(size);
  }
  return false;
}
}  // namespace

bool DecodeBmp(const uint8_t* d, size_t size, cBitmapImage& out, std::string* error) {
  return DecodeBmpAt(d, size, out, error, nullptr, nullptr);
}

namespace {
// The budget's reason for a picture of `need` bytes with `inUse` held.
std::string OverBudgetReason(uint64_t need, uint64_t inUse) {
  return "its pixels take " + std::to_string(need) + " bytes, over what is left of the budget of " +
         std::to_string(kPixelMemoryBudget) + " bytes for all pictures (" + std::to_string(inUse) + " in use)";
}

// `v` made `n` zeros, a block at a time: clearing a large picture's buffers
// takes a while, and a thread being stopped gives up between blocks.
template <typename T>
bool ClearedOrStopped(std::vector<T>& v, size_t n) {
  // Blocks are 2^18 elements. Capacity is reserved once, so growth never reallocates, and clear()
  // first means every element is a fresh zero. On a stop, false is returned with the vector only
  // partly sized.
  constexpr size_t kBlock = size_t{1} << 18;
  v.clear();
  while (v.size() < n) {
    if (ThreadStopRequested()) return false;
    if (v.capacity() < n) v.reserve(n);
    v.resize(std::min(n, v.size() + kBlock));
  }
  return true;
}

// `surfaceBytes` and `claim` set: the surface's bytes are claimed before
// decoding; otherwise the decoded pixels (4 bytes each) are checked against
// what is left.
bool DecodeWhole(const uint8_t* d, size_t size, cBitmapImage& out, std::string* error,
                 const PictureSurfaceBytes* surfaceBytes, cPixelClaim* claim) {
  BmpHeader hd;
  if (!ReadHeader(d, size, hd, error)) return false;
  if (surfaceBytes && claim) {
    // With a claim, the caller's surface-size function is reserved against the budget. Otherwise 4
    // bytes per pixel are only compared with what is left, and nothing is reserved.
    if (!claim->Take((*surfaceBytes)(static_cast<int>(hd.width), static_cast<int>(hd.height)), error)) return false;
  } else {
    const uint64_t need = static_cast<uint64_t>(hd.width) * static_cast<uint64_t>(hd.height) * 4;
    const uint64_t inUse = PixelMemoryInUse();
    // min() keeps the subtraction from wrapping. For example, 600 MiB in use against a 512 MiB
    // budget leaves 0.
    if (need > kPixelMemoryBudget - std::min(inUse, kPixelMemoryBudget))
      return Fail(error, OverBudgetReason(need, inUse).c_str());
  }
  BitFields fields;
  // Bit fields and the colour table start right after the info header.
  size_t tablePos = 14 + hd.hsize;
  if ((hd.bitCount == 16 || hd.bitCount == 32) && !ReadBitFields(d, size, hd, tablePos, fields, error)) return false;

  cBitmapImage img;
  img.nWidth = static_cast<int>(hd.width);
  img.nHeight = static_cast<int>(hd.height);
  img.nBitCount = hd.bitCount;
  if (hd.bitCount <= 8 && !ReadColourTable(d, size, hd, tablePos, img, error)) return false;
  // The pixel data must start after the headers and inside the file, so avail is at least 1.
  if (hd.offBits < 14 + hd.hsize || hd.offBits >= size) return Fail(error, "pixel data past the end");
  const uint8_t* bits = d + hd.offBits;
  const size_t avail = size - hd.offBits;
  const size_t pixels = static_cast<size_t>(img.nWidth) * img.nHeight;
  // The pixels buffer is always sized; indices only for palettised files, where the RLE and row
  // decoders write into it.
  if (!ClearedOrStopped(img.pixels, pixels) || (hd.bitCount <= 8 && !ClearedOrStopped(img.indices, pixels)))
    return Fail(error, "loading stopped");

  const bool decoded = hd.rle ? DecodeRle(bits, avail, hd.bitCount == 4, img, error)
                              : DecodeRows(bits, avail, hd.topDown, fields, img, error);
  if (!decoded) return false;
  if (hd.bitCount <= 8)
    for (size_t i = 0; i < pixels; ++i) {
      if ((i & 0xFFFF) == 0 && ThreadStopRequested()) return Fail(error, "loading stopped");
      // Indices past nColors, up to 255, still fall inside the 256-entry palette and map to black.
      img.pixels[i] = img.palette[img.indices[i]];
    }
  // `out` is replaced only here, so a failed decode leaves the caller's image untouched.
  out = std::move(img);
  return true;
}
}  // namespace

bool cPixelClaim::Take(uint64_t bytes, std::string* why) {
  // Any earlier claim is given back first, so a failed Take holds nothing and leaves m_nBytes at
  // 0.
  Release();
  uint64_t inUse = 0;
  if (!ClaimPixelMemory(bytes, inUse)) {
    if (why) *why = OverBudgetReason(bytes, inUse);
    return false;
  }
  m_nBytes = bytes;
  return true;
}

void cPixelClaim::Release() {
  // Safe to call twice: the second call finds m_nBytes at 0 and gives nothing back.
  if (m_nBytes != 0) ReleasePixelMemory(m_nBytes);
  m_nBytes = 0;
}

namespace {
bool LoadBmp(const std::string& path, cBitmapImage& out, std::string* why, const PictureSurfaceBytes* surfaceBytes,
             cPixelClaim* claim) {
  std::string reason;
  // Without a caller's string the reason goes to a local one, so the log line below always has
  // one.
  if (!why) why = &reason;
  if (ThreadStopRequested()) {
    *why = "loading stopped";
    return false;
  }
  std::vector<unsigned char> bytes;
  // Read failures return their reason without a log line; only decode failures are logged below.
  if (!platform::ReadWholeFile(path, bytes, why, platform::FileKind::Picture)) return false;
  if (!DecodeBmpAt(bytes.data(), bytes.size(), out, why, surfaceBytes, claim)) {
    // On failure the claim taken from the header is given back. On success it is kept for the
    // caller to release once the surface exists.
    if (claim) claim->Release();
    WriteLog("BMP Err %s (%s)", path.c_str(), why->c_str());
    return false;
  }
  return true;
}
}  // namespace

bool LoadBmpFile(const std::string& path, cBitmapImage& out, std::string* why) {
  return LoadBmp(path, out, why, nullptr, nullptr);
}

bool LoadBmpFileClaimed(const std::string& path, cBitmapImage& out, const PictureSurfaceBytes& surfaceBytes,
                        cPixelClaim& claim, std::string* why) {
  return LoadBmp(path, out, why, &surfaceBytes, &claim);
}

std::string BmpFileFailure(const std::string& path) {
  // A load that was stopped failed for that: the file is not read again.
  if (ThreadStopRequested()) return "loading stopped";
  std::vector<unsigned char> bytes;
  std::string why;
  if (!platform::ReadWholeFile(path, bytes, &why, platform::FileKind::Picture)) return why;
  cBitmapImage image;
  // This is a full decode without a claim, so the budget check applies and can report an
  // over-budget reason.
  if (!DecodeBmp(bytes.data(), bytes.size(), image, &why)) return why;
  return std::string();
}
