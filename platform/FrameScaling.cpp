#include "platform/FrameScaling.h"

#include <SDL.h>

namespace platform {

bool CopyFrameScaled(SDL_Renderer* renderer, SDL_Texture* texture, int outW, int outH) {
  if (!renderer || !texture) return false;
  const PresentRect r = ComputePresentRect(outW, outH);
  if (r.w <= 0 || r.h <= 0) return false;
  SDL_SetTextureScaleMode(texture, IsWholeMultiple(r) ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
  const SDL_Rect dst{r.x, r.y, r.w, r.h};
  return SDL_RenderCopy(renderer, texture, nullptr, &dst) == 0;
}

}  // namespace platform
