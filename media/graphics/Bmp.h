#pragma once
// Our reader of Windows bitmap files: 1-, 4- and 8-bit palettised (short
// colour tables too), 16-bit (555 and bit fields), 24- and 32-bit, bottom-up
// and top-down, RLE8 and RLE4. Broken or hostile files are refused.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct cBitmapImage {
  int nWidth = 0, nHeight = 0;
  int nBitCount = 0;             // bits per pixel of the file
  int nColors = 0;               // colour-table entries the file gave (palettised files)
  uint32_t palette[256] = {};    // 0x00RRGGBB; entries past nColors are black
  std::vector<uint8_t> indices;  // palettised files: palette numbers, top row first
  std::vector<uint32_t> pixels;  // every file: 0x00RRGGBB, top row first

  bool IsPalettised() const { return nBitCount <= 8; }
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * nWidth + x]; }
  uint8_t IndexAt(int x, int y) const { return indices[static_cast<size_t>(y) * nWidth + x]; }
};

// Largest picture we accept (a hostile RLE file could claim any size).
constexpr int kBmpMaxSide = 16384;
constexpr int64_t kBmpMaxPixels = int64_t(1) << 24;

// The pixels of every surface held together stay within this budget: a
// picture whose surface (at the surface's depth) would take more than is
// left of it is refused with its reason, as a missing one is. Surfaces not
// made from a picture count too, and are never refused.
constexpr uint64_t kPixelMemoryBudget = uint64_t{512} << 20;
// Bytes of pixels held now by all surfaces and claims.
uint64_t PixelMemoryInUse();
// Adds `bytes` to the pixels in use when they fit in the budget, in one
// step, so two loads never both take its last part; false otherwise, with
// the bytes in use then in `inUse`.
bool ClaimPixelMemory(uint64_t bytes, uint64_t& inUse);
// Gives back what ClaimPixelMemory took.
void ReleasePixelMemory(uint64_t bytes);

// A hold on part of the pixel budget for a picture being loaded: taken
// before its pixels are decoded, given back once its surface (which counts
// itself) is made, or when the load ends.
class cPixelClaim {
 public:
  cPixelClaim() = default;
  ~cPixelClaim() { Release(); }
  cPixelClaim(const cPixelClaim&) = delete;
  cPixelClaim& operator=(const cPixelClaim&) = delete;
  // False with the budget's reason when `bytes` do not fit; a claim held
  // before is given back first.
  bool Take(uint64_t bytes, std::string* why);
  void Release();
  uint64_t Bytes() const { return m_nBytes; }

 private:
  uint64_t m_nBytes = 0;
};

// The bytes of the surface a picture of width x height becomes.
using PictureSurfaceBytes = std::function<uint64_t(int width, int height)>;

// Decodes a whole file image. On failure *error says why.
bool DecodeBmp(const uint8_t* data, size_t size, cBitmapImage& out, std::string* error);
// Reads and decodes a bitmap by its internal path; a refusal writes
// "BMP Err %s (%s)" (file, reason) to the main log. On failure *why, when
// given, says why ("missing", "is a FIFO", "not a bitmap", ...).
bool LoadBmpFile(const std::string& path, cBitmapImage& out, std::string* why = nullptr);
// The same for a picture that becomes a surface: the surface's bytes
// (`surfaceBytes` of the picture's size) are claimed in `claim` once the
// header is read, before any pixel is decoded; a picture whose surface does
// not fit in what is left of the budget is refused with its reason.
bool LoadBmpFileClaimed(const std::string& path, cBitmapImage& out, const PictureSurfaceBytes& surfaceBytes,
                        cPixelClaim& claim, std::string* why);
// Why a bitmap file cannot be read and decoded ("missing", "is a folder",
// "not a bitmap", "too large", ...); empty when it can. On a thread being
// stopped, "loading stopped", the file unread.
std::string BmpFileFailure(const std::string& path);
