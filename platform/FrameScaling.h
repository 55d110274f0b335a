#pragma once
// Showing a frame texture in a renderer's output: placed by ComputePresentRect,
// each frame pixel a sharp square at whole multiples of the frame's size and
// smoothed at any other size.
#include "platform/FrameMailbox.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

// Copies the whole texture (a frame of kFrameWidth x kFrameHeight) into an
// output of outW x outH pixels; the rest of the output is left as it is.
bool CopyFrameScaled(SDL_Renderer* renderer, SDL_Texture* texture, int outW, int outH);

}  // namespace platform
