// The virtual display: its capabilities, the video-memory budget, the pixel
// formats and the life of a pixel surface.
#include "media/graphics/DDDevice.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "media/graphics/Bmp.h"

namespace {
DDVIRTUALDISPLAY g_display;
std::atomic<int64_t> g_videoBytes{0};
std::atomic<uint64_t> g_pixelBytes{0};  // every surface's, for the budget of pictures
std::atomic<int> g_defaultPool{0};
std::mutex g_registryMutex;
std::set<cPixelSurface*> g_videoSurfaces;

// Rounds the quotient toward negative infinity, where C++ division truncates toward zero: for -7 /
// 2 the quotient is -3 and the remainder is -1, the signs differ, so the answer becomes -4.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

bool CountsVideoMemory(DDPOOL pool) { return pool == DDPOOL_DEFAULT || pool == DDPOOL_MANAGED; }
}  // namespace

void DDSetVirtualDisplay(const DDVIRTUALDISPLAY& display) { g_display = display; }
const DDVIRTUALDISPLAY& DDGetVirtualDisplay() { return g_display; }
int64_t VideoMemoryInUse() { return g_videoBytes.load(); }
uint64_t PixelMemoryInUse() { return g_pixelBytes.load(); }
// Lock-free claim: when compare_exchange_weak fails it reloads inUse, so the budget test runs
// again on the fresh count. The min stops the subtraction from wrapping when the count already
// exceeds the budget, which can happen because the constructor adds bytes without checking.
bool ClaimPixelMemory(uint64_t bytes, uint64_t& inUse) {
  inUse = g_pixelBytes.load();
  do {
    if (bytes > kPixelMemoryBudget - std::min(inUse, kPixelMemoryBudget)) return false;
  } while (!g_pixelBytes.compare_exchange_weak(inUse, inUse + bytes));
  return true;
}
void ReleasePixelMemory(uint64_t bytes) { g_pixelBytes -= bytes; }
bool VideoMemoryFits(int64_t bytes) { return g_videoBytes.load() + bytes <= g_display.nVideoMemoryBytes; }
int DefaultPoolSurfaces() { return g_defaultPool.load(); }

void MarkVideoSurfacesLost() {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  for (cPixelSurface* s : g_videoSurfaces) s->MarkLost();
}

int FormatBytesPerPixel(DDFORMAT format) {
  switch (format) {
    case DDFMT_P8: return 1;
    case DDFMT_R5G6B5:
    case DDFMT_A1R5G5B5: return 2;
    case DDFMT_A8R8G8B8:
    case DDFMT_X8R8G8B8: return 4;
    default: return 0;
  }
}

PIXELLAYOUT LayoutOfFormat(DDFORMAT format) {
  switch (format) {
    case DDFMT_A8R8G8B8:
    // Fields run R, G, B, A shifts, then R, G, B, A maxima; an alpha maximum of 0 marks a format
    // without alpha.
    case DDFMT_X8R8G8B8: return {16, 8, 0, 24, 255, 255, 255, format == DDFMT_A8R8G8B8 ? 255 : 0};
    case DDFMT_R5G6B5: return {11, 5, 0, 16, 31, 63, 31, 0};
    case DDFMT_A1R5G5B5: return {10, 5, 0, 15, 31, 31, 31, 1};
    default: return {0, 0, 0, 0, 0, 0, 0, 0};
  }
}

uint32_t FormatToArgb(DDFORMAT format, uint32_t raw) {
  switch (format) {
    case DDFMT_A8R8G8B8: return raw;
    case DDFMT_X8R8G8B8: return raw | 0xFF000000u;
    case DDFMT_R5G6B5:
      // Each field widens to 0..255 with ExpandChannel, so raw 0xFFFF gives 0xFFFFFFFF; for green,
      // (63 * 255 + 31) / 63 = 255.
      return 0xFF000000u | ExpandChannel((raw >> 11) & 31, 31) << 16 | ExpandChannel((raw >> 5) & 63, 63) << 8 |
             ExpandChannel(raw & 31, 31);
    case DDFMT_A1R5G5B5:
      return ((raw & 0x8000) ? 0xFF000000u : 0u) | ExpandChannel((raw >> 10) & 31, 31) << 16 |
             ExpandChannel((raw >> 5) & 31, 31) << 8 | ExpandChannel(raw & 31, 31);
    default: return 0;
  }
}

uint32_t ArgbToFormat(DDFORMAT format, uint32_t argb) {
  uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  switch (format) {
    case DDFMT_A8R8G8B8: return argb;
    case DDFMT_X8R8G8B8: return argb | 0xFF000000u;
    case DDFMT_R5G6B5: return NarrowChannel(r, 31) << 11 | NarrowChannel(g, 63) << 5 | NarrowChannel(b, 31);
    case DDFMT_A1R5G5B5:
      // The single alpha bit is set when alpha is 128 or more.
      return (a >= 128 ? 0x8000u : 0u) | NarrowChannel(r, 31) << 10 | NarrowChannel(g, 31) << 5 | NarrowChannel(b, 31);
    default: return 0;
  }
}

// With sw 3 and w 6, i = 5 reads floor(11 * 3 / 12) = 2. With sw -3, i = 0 gives floor(-3 / 12) =
// -1, one texel left of the start, which is why the division must floor. Equal sizes skip the
// arithmetic, and w 0 avoids a division by zero.
int StretchSourceOffset(int i, int sw, int w) {
  if (sw == w) return i;
  if (w == 0) return 0;
  return static_cast<int>(FloorDiv((2 * int64_t(i) + 1) * sw, 2 * int64_t(w)));
}

// ---------------------------------------------------------------- surfaces

cPixelSurface::cPixelSurface(DDFORMAT format, int width, int height, DDPOOL pool)
    : format_(format), width_(std::max(width, 0)), height_(std::max(height, 0)), pool_(pool) {
  bpp_ = FormatBytesPerPixel(format);
  // Rows are padded to a multiple of 4 bytes, so a width of 3 at 2 bytes per pixel gives a pitch
  // of 8. An unknown format has 0 bytes per pixel, so it gets no storage.
  pitch_ = (width_ * bpp_ + 3) & ~3;
  bits_ = cZeroedBytes(static_cast<size_t>(pitch_) * height_);
  // Every pool counts toward the picture budget; only default and managed surfaces also count as
  // video memory.
  g_pixelBytes += bits_.size();
  if (CountsVideoMemory(pool_)) g_videoBytes += static_cast<int64_t>(bits_.size());
  // Only default-pool surfaces are registered, so MarkVideoSurfacesLost marks just those.
  if (pool_ == DDPOOL_DEFAULT) {
    ++g_defaultPool;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_videoSurfaces.insert(this);
  }
}

// Reverses the constructor's accounting using the same pool_, so the counters return to their
// earlier values.
cPixelSurface::~cPixelSurface() {
  g_pixelBytes -= bits_.size();
  if (CountsVideoMemory(pool_)) g_videoBytes -= static_cast<int64_t>(bits_.size());
  if (pool_ == DDPOOL_DEFAULT) {
    --g_defaultPool;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_videoSurfaces.erase(this);
  }
}

void cDDPalette::SetEntries(int first, int count, const DDPALENTRY* from) {
  for (int i = 0; i < count; ++i) {
    int n = first + i;
    // Indices outside 0..255 are skipped, but from must still hold count entries.
    if (n >= 0 && n < 256) entries[n] = from[i];
  }
}
