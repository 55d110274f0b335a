#pragma once
// Showing a frame texture in a renderer's output: placed by ComputePresentRect,
// each frame pixel a sharp square at whole multiples of the frame's size,
// smoothed at other larger sizes and averaged by area at smaller ones.
#include <cstdint>

#include "platform/FrameMailbox.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

// Copies the whole texture (a frame of kFrameWidth x kFrameHeight) into an
// output of outW x outH pixels; the rest of the output is left as it is. A
// picture smaller than the frame is averaged by area from `frame` (the
// texture's pixels) into `*reduced`, a texture made here (again at a new
// size) that the caller frees, and copied one to one; without them it is
// smoothed as at other sizes.
bool CopyFrameScaled(SDL_Renderer* renderer, SDL_Texture* texture, int outW, int outH, const uint32_t* frame = nullptr,
                     SDL_Texture** reduced = nullptr);

// Shrinks src (sw x sh ARGB pixels) into dst (dw x dh, neither larger):
// each channel of an output pixel is the mean over the source area it
// covers, a partly covered source pixel weighed by its share, rounded to the
// nearest value. Sampling instead would show stripes finer than a pixel as
// moiré.
void AverageByArea(const uint32_t* src, int sw, int sh, uint32_t* dst, int dw, int dh);

}  // namespace platform
