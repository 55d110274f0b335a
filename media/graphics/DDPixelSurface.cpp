// The DirectDraw personality's surface pixels: access, fills, locks, colour
// keys, copies (one pass per row through the span kernels), stretches, flips
// and loss.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "media/graphics/DDDevice.h"
#include "media/graphics/PixelSpans.h"

namespace {
// True only for a non-empty rectangle lying wholly inside a w x h surface; right and bottom are
// exclusive, so {0,0,w,h} passes while {0,0,0,h} or one with right = w + 1 fails.
bool RectInside(const DDRECT& r, int w, int h) {
  return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left < r.right && r.top < r.bottom;
}
}  // namespace

// Reads through Row(y) with no bounds check on x or y; memcpy reads 2 or 4 bytes whatever the
// address alignment, and every depth other than 1 or 2 bytes is read as 4 bytes.
uint32_t cPixelSurface::GetPixel(int x, int y) const {
  const uint8_t* p = Row(y) + static_cast<size_t>(x) * bpp_;
  switch (bpp_) {
    case 1: return *p;
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

// On 1- and 2-byte surfaces only the low 8 or 16 bits of raw are stored; like GetPixel it trusts x
// and y.
void cPixelSurface::SetPixel(int x, int y, uint32_t raw) {
  uint8_t* p = Row(y) + static_cast<size_t>(x) * bpp_;
  switch (bpp_) {
    case 1: *p = static_cast<uint8_t>(raw); break;
    case 2: {
      uint16_t v = static_cast<uint16_t>(raw);
      std::memcpy(p, &v, 2);
      break;
    }
    default: std::memcpy(p, &raw, 4); break;
  }
}

void cPixelSurface::FillRaw(const DDRECT* rect, uint32_t raw) {
  // A null rect means the whole surface; the rectangle is then clipped, so {-5,2,10,4} on an 8 x 8
  // surface fills columns 0..7 of rows 2 and 3, and a rectangle wholly outside writes nothing.
  DDRECT r = rect ? *rect : DDRECT{0, 0, width_, height_};
  r.left = std::max(r.left, 0);
  r.top = std::max(r.top, 0);
  r.right = std::min(r.right, width_);
  r.bottom = std::min(r.bottom, height_);
  if (r.left >= r.right || r.top >= r.bottom) return;
  for (int y = r.top; y < r.bottom; ++y) {
    uint8_t* row = Row(y);
    if (bpp_ == 1) {
      // The 1-byte path can use memset because only the low byte of raw is stored.
      std::memset(row + r.left, static_cast<int>(raw & 0xFF), static_cast<size_t>(r.right - r.left));
    } else if (bpp_ == 2) {
      uint16_t v = static_cast<uint16_t>(raw);
      for (int x = r.left; x < r.right; ++x) std::memcpy(row + x * 2, &v, 2);
    } else {
      for (int x = r.left; x < r.right; ++x) std::memcpy(row + x * 4, &raw, 4);
    }
  }
}

DDRESULT cPixelSurface::LockRect(DDLOCKEDRECT* locked) {
  if (!locked) return D3DERR_INVALIDCALL;
  // Only one lock may be held at a time: a second LockRect before UnlockRect fails. The whole
  // buffer and its pitch are handed out, with no rectangle to select a part of it.
  if (locks_ > 0) return D3DERR_INVALIDCALL;
  ++locks_;
  locked->Pitch = pitch_;
  locked->pBits = bits_.data();
  return DD_OK;
}

DDRESULT cPixelSurface::UnlockRect() {
  // An unlock with no lock held fails and leaves the count at zero.
  if (locks_ == 0) return D3DERR_INVALIDCALL;
  --locks_;
  return DD_OK;
}

DDRESULT cPixelSurface::SetColorKey(uint32_t flags, uint32_t low, uint32_t) {
  // Only source keys are accepted; the high value is ignored and the raw low value is what the
  // keyed copies compare each source pixel against.
  if (!(flags & DDCKEY_SRCBLT)) return DDERR_INVALIDPARAMS;
  hasKey_ = true;
  key_ = low;
  return DD_OK;
}

namespace {
// Copies w x h pixels; with a key, source pixels equal to it are left out.
void CopyPixels(cPixelSurface& dst, int x, int y, const cPixelSurface& src, int sx, int sy, int w, int h, bool keyed,
                uint32_t key) {
  const int bpp = dst.BytesPerPixel();
  const bool reference = DDReferencePixelPaths();
  // Rows run together only when both pitches equal the copied width in bytes, which with
  // RectInside means x = 0 and a full-width copy; e.g. 320 x 200 at 2 bytes with pitch 640 on both
  // sides becomes one run of 64000 pixels. The reference paths keep the row loop.
  if (!reference && w * bpp == dst.Pitch() && w * bpp == src.Pitch() && h > 1) {
    // Whole rows on both sides follow each other in memory: one span.
    w *= h;
    h = 1;
  }
  for (int j = 0; j < h; ++j) {
    uint8_t* d = dst.Row(y + j) + static_cast<size_t>(x) * bpp;
    const uint8_t* s = src.Row(sy + j) + static_cast<size_t>(sx) * bpp;
    if (!keyed) {
      // memmove keeps the copy correct when source and destination bytes overlap.
      std::memmove(d, s, static_cast<size_t>(w) * bpp);
    } else if (bpp == 1) {
      (reference ? spanref::CopyKeyed8 : spans::CopyKeyed8)(d, s, w, static_cast<uint8_t>(key));
    } else if (bpp == 2) {
      (reference ? spanref::CopyKeyed16 : spans::CopyKeyed16)(
          reinterpret_cast<uint16_t*>(d), reinterpret_cast<const uint16_t*>(s), w, static_cast<uint16_t>(key));
    } else {
      (reference ? spanref::CopyKeyed32 : spans::CopyKeyed32)(reinterpret_cast<uint32_t*>(d),
                                                              reinterpret_cast<const uint32_t*>(s), w, key);
    }
  }
}

// One row of a stretched copy: out[i] = in[cols[i]] for i0 <= i < i1, keys left out.
template <typename T>
void StretchRow(T* out, const T* in, const int* cols, int i0, int i1, bool keyed, T key, std::vector<T>& buffer) {
  // The reference path tests each gathered pixel against the key inline, one pixel at a time.
  if (DDReferencePixelPaths()) {
    for (int i = i0; i < i1; ++i) {
      T v = in[cols[i]];
      if (!keyed || v != key) out[i] = v;
    }
    return;
  }
  const int n = i1 - i0;
  if (n <= 0) return;
  if (!keyed) {
    for (int i = i0; i < i1; ++i) out[i] = in[cols[i]];
    return;
  }
  // For a keyed row the stretched pixels are first gathered into buffer so the same keyed span
  // kernels as straight copies can skip key pixels; buffer belongs to the caller and is reused row
  // after row.
  buffer.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) buffer[static_cast<size_t>(i)] = in[cols[i0 + i]];
  if constexpr (sizeof(T) == 1)
    spans::CopyKeyed8(out + i0, buffer.data(), n, key);
  else if constexpr (sizeof(T) == 2)
    spans::CopyKeyed16(out + i0, buffer.data(), n, key);
  else
    spans::CopyKeyed32(out + i0, buffer.data(), n, key);
}
}  // namespace

DDRESULT cPixelSurface::BltFast(int x, int y, cPixelSurface* src, const DDRECT* srcRect, uint32_t flags) {
  if (!src) return DDERR_INVALIDPARAMS;
  // A lost surface on either side refuses copies until Restore clears the flag.
  if (lost_ || src->lost_) return DDERR_SURFACELOST;
  DDRECT sr = srcRect ? *srcRect : DDRECT{0, 0, src->width_, src->height_};
  if (!RectInside(sr, src->width_, src->height_)) return DDERR_INVALIDRECT;
  int w = sr.right - sr.left, h = sr.bottom - sr.top;
  // The destination is not clipped: a copy that would run past its edge is rejected as a whole.
  if (!RectInside(DDRECT{x, y, x + w, y + h}, width_, height_)) return DDERR_INVALIDRECT;
  // Formats must match exactly; no conversion is done here.
  if (src->format_ != format_) return DDERR_INVALIDPIXELFORMAT;
  // Keying needs both the flag and a key set on the source with SetColorKey.
  bool keyed = (flags & DDBLTFAST_SRCCOLORKEY) && src->hasKey_;
  if (src == this) {
    // Overlapping copy within one surface: go through a copy of the source.
    cPixelSurface tmp(format_, w, h, DDPOOL_SYSTEMMEM);
    CopyPixels(tmp, 0, 0, *src, sr.left, sr.top, w, h, false, 0);
    CopyPixels(*this, x, y, tmp, 0, 0, w, h, keyed, src->key_);
  } else {
    CopyPixels(*this, x, y, *src, sr.left, sr.top, w, h, keyed, src->key_);
  }
  // Every change to the primary's pixels is followed by OnPrimaryChanged on it.
  if (primary) OnPrimaryChanged(*this);
  return DD_OK;
}

DDRESULT cPixelSurface::Blt(const DDRECT* dstRect, cPixelSurface* src, const DDRECT* srcRect, uint32_t flags,
                            uint32_t fillValue) {
  if (lost_) return DDERR_SURFACELOST;
  DDRECT dr = dstRect ? *dstRect : DDRECT{0, 0, width_, height_};
  // A colour fill needs no source; fillValue is written raw through FillRaw, after the rectangle
  // has been checked to lie inside.
  if (flags & DDBLT_COLORFILL) {
    if (!RectInside(dr, width_, height_)) return DDERR_INVALIDRECT;
    FillRaw(&dr, fillValue);
    if (primary) OnPrimaryChanged(*this);
    return DD_OK;
  }
  if (!src) return DDERR_INVALIDPARAMS;
  if (src->lost_) return DDERR_SURFACELOST;
  DDRECT sr = srcRect ? *srcRect : DDRECT{0, 0, src->width_, src->height_};
  if (!RectInside(sr, src->width_, src->height_)) return DDERR_INVALIDRECT;
  // For the primary the destination may lie partly off the surface; only an empty rectangle is
  // rejected, and the stretch loop below clips rows and columns.
  if (primary) {
    // The window's clipper keeps the picture on the client area.
    if (dr.left >= dr.right || dr.top >= dr.bottom) return DDERR_INVALIDRECT;
  } else if (!RectInside(dr, width_, height_)) {
    return DDERR_INVALIDRECT;
  }
  if (src->format_ != format_) return DDERR_INVALIDPIXELFORMAT;
  int w = dr.right - dr.left, h = dr.bottom - dr.top, sw = sr.right - sr.left, sh = sr.bottom - sr.top;
  bool keyed = (flags & DDBLT_KEYSRC) && src->hasKey_;
  // CopyPixels does no clipping, so it is used only for equal sizes between two different surfaces
  // off the primary; everything else goes through the per-row stretch.
  if (w == sw && h == sh && src != this && !primary) {
    CopyPixels(*this, dr.left, dr.top, *src, sr.left, sr.top, w, h, keyed, src->key_);
  } else {
    std::vector<int> cols(static_cast<size_t>(w));
    // cols[i] is the source column feeding destination column i, worked out once for all rows.
    for (int i = 0; i < w; ++i) cols[static_cast<size_t>(i)] = sr.left + StretchSourceOffset(i, sw, w);
    const cPixelSurface* s = src;
    std::unique_ptr<cPixelSurface> tmp;
    // A self-stretch reads from a full snapshot, since writing the destination rows would
    // otherwise change source pixels still to be read.
    if (src == this) {
      tmp = std::make_unique<cPixelSurface>(format_, width_, height_, DDPOOL_SYSTEMMEM);
      CopyPixels(*tmp, 0, 0, *this, 0, 0, width_, height_, false, 0);
      s = tmp.get();
    }
    // The columns to write: with dr.left = -10, w = 100 and width_ = 80, i0 = 10 and i1 = 90, so
    // destination columns 0..79 are written.
    int i0 = std::max(0, -dr.left), i1 = std::min(w, width_ - dr.left);
    auto stretch = [&](auto pixel) {
      using T = decltype(pixel);
      const T key = static_cast<T>(src->key_);
      std::vector<T> buffer;
      const T* lastIn = nullptr;
      T* lastOut = nullptr;
      for (int j = 0; j < h; ++j) {
        int y = dr.top + j;
        // Rows above or below the surface are skipped, which clips the primary vertically.
        if (y < 0 || y >= height_) continue;
        const T* in = reinterpret_cast<const T*>(s->Row(sr.top + StretchSourceOffset(j, sh, h)));
        T* out = reinterpret_cast<T*>(Row(y)) + dr.left;
        // When a source row repeats (a vertical stretch), the previous output row is copied as is;
        // not when keyed, since a keyed row keeps whatever the destination already held under key
        // pixels.
        if (!keyed && in == lastIn && !DDReferencePixelPaths()) {
          // The same source row again: its stretched pixels are in the row before.
          std::memcpy(out + i0, lastOut + i0, static_cast<size_t>(std::max(i1 - i0, 0)) * sizeof(T));
        } else {
          StretchRow(out, in, cols.data(), i0, i1, keyed, key, buffer);
        }
        lastIn = in;
        lastOut = out;
      }
    };
    if (bpp_ == 1)
      stretch(uint8_t{});
    else if (bpp_ == 2)
      stretch(uint16_t{});
    else
      stretch(uint32_t{});
  }
  if (primary) OnPrimaryChanged(*this);
  return DD_OK;
}

DDRESULT cPixelSurface::Restore() {
  // Only the flag is cleared: the pixels stay as MarkLost left them, so callers must redraw or
  // reload the content.
  lost_ = false;
  return DD_OK;
}

DDRESULT cPixelSurface::Flip() {
  if (chain_.empty()) return DDERR_INVALIDPARAMS;
  if (lost_) return DDERR_SURFACELOST;
  // Storage rotates along the chain: with chain [A, B], this takes A's pixels, A takes B's and B
  // takes the old front pixels.
  SwapStorage(*chain_[0]);
  for (size_t i = 1; i < chain_.size(); ++i) chain_[i - 1]->SwapStorage(*chain_[i]);
  if (primary) OnPrimaryChanged(*this);
  return DD_OK;
}

void cPixelSurface::MarkLost() {
  lost_ = true;
  // Every byte of the buffer gets one constant value, so stale content cannot be shown as valid.
  std::fill_n(bits_.data(), bits_.size(), uint8_t{0xCD});
}
