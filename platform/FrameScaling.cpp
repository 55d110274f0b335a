#include "platform/FrameScaling.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace platform {
namespace {

// One source pixel's share in an output pixel, in units of 1/(output size).
struct Share {
  int from;  // source index
  uint32_t weight;
};

// For each of n outputs over a source of m (n <= m): the source pixels it
// covers and their shares, which add up to m.
std::vector<std::vector<Share>> Shares(int m, int n) {
  std::vector<std::vector<Share>> out(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The output covers [i m, (i + 1) m) in units where a source pixel is n wide.
    const long lo = static_cast<long>(i) * m, hi = lo + m;
    for (long j = lo / n; j < m && j * n < hi; ++j) {
      const long overlap = std::min(hi, (j + 1) * n) - std::max(lo, j * n);
      if (overlap > 0) out[static_cast<size_t>(i)].push_back({static_cast<int>(j), static_cast<uint32_t>(overlap)});
    }
  }
  return out;
}

}  // namespace

void AverageByArea(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh) {
  if (!src || !dst || dw <= 0 || dh <= 0 || dw > sw || dh > sh) return;
  const std::vector<std::vector<Share>> across = Shares(sw, dw), down = Shares(sh, dh);
  // Rows averaged across first: four channel sums per output column, each at
  // most 255 sw; then down, at most 255 sw sh, well inside 32 bits.
  std::vector<uint32_t> rows(static_cast<size_t>(sh) * dw * 4);
  for (int y = 0; y < sh; ++y) {
    const uint32_t* in = src + static_cast<size_t>(y) * sw;
    uint32_t* out = rows.data() + static_cast<size_t>(y) * dw * 4;
    for (int i = 0; i < dw; ++i) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (const Share& s : across[static_cast<size_t>(i)])
        for (int c = 0; c < 4; ++c) sum[c] += (in[s.from] >> (8 * c) & 0xFF) * s.weight;
      std::copy(sum, sum + 4, out + i * 4);
    }
  }
  const uint32_t total = static_cast<uint32_t>(sw) * static_cast<uint32_t>(sh);
  std::vector<uint32_t> acc(static_cast<size_t>(dw) * 4);
  for (int k = 0; k < dh; ++k) {
    std::fill(acc.begin(), acc.end(), 0u);
    for (const Share& s : down[static_cast<size_t>(k)]) {
      const uint32_t* row = rows.data() + static_cast<size_t>(s.from) * dw * 4;
      for (size_t n = 0; n < acc.size(); ++n) acc[n] += row[n] * s.weight;
    }
    uint32_t* out = dst + static_cast<size_t>(k) * dw;
    for (int i = 0; i < dw; ++i) {
      uint32_t pixel = 0;
      for (int c = 0; c < 4; ++c) pixel |= ((acc[static_cast<size_t>(i) * 4 + c] + total / 2) / total) << (8 * c);
      out[i] = pixel;
    }
  }
}

bool CopyFrameScaled(SDL_Renderer* renderer, SDL_Texture* texture, int outW, int outH, const uint32_t* frame,
                     SDL_Texture** reduced) {
  if (!renderer || !texture) return false;
  const PresentRect r = ComputePresentRect(outW, outH);
  if (r.w <= 0 || r.h <= 0) return false;
  const SDL_Rect dst{r.x, r.y, r.w, r.h};
  if (frame && reduced && (r.w < kFrameWidth || r.h < kFrameHeight)) {
    int w = 0, h = 0;
    if (*reduced && (SDL_QueryTexture(*reduced, nullptr, nullptr, &w, &h) != 0 || w != r.w || h != r.h)) {
      SDL_DestroyTexture(*reduced);
      *reduced = nullptr;
    }
    if (!*reduced)
      *reduced = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, r.w, r.h);
    if (*reduced) {
      std::vector<uint32_t> small(static_cast<size_t>(r.w) * r.h);
      AverageByArea(frame, kFrameWidth, kFrameHeight, small.data(), r.w, r.h);
      SDL_UpdateTexture(*reduced, nullptr, small.data(), r.w * 4);
      SDL_SetTextureScaleMode(*reduced, SDL_ScaleModeNearest);
      return SDL_RenderCopy(renderer, *reduced, nullptr, &dst) == 0;
    }
  }
  SDL_SetTextureScaleMode(texture, IsWholeMultiple(r) ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  return SDL_RenderCopy(renderer, texture, nullptr, &dst) == 0;
}

}  // namespace platform
