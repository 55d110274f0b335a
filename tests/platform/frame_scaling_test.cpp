// ctest-label: window
// A frame shown in outputs of several sizes through SDL's software renderer:
// whole multiples copy every frame pixel into a sharp square, other sizes are
// smoothed, and the bars around the picture stay black.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/FrameScaling.h"

namespace {

using platform::kFrameHeight;
using platform::kFrameWidth;

// An output surface with a software renderer, cleared to black, showing one frame.
class Output {
 public:
  Output(int w, int h) : w_(w), h_(h) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
    if (renderer_)
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kFrameWidth,
                                   kFrameHeight);
  }
  ~Output() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool Ok() const { return texture_ != nullptr; }
  bool Show(const std::vector<uint32_t>& frame) {
    SDL_UpdateTexture(texture_, nullptr, frame.data(), kFrameWidth * 4);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const bool ok = platform::CopyFrameScaled(renderer_, texture_, w_, h_);
    SDL_RenderPresent(renderer_);
    return ok;
  }
  // What the texture was last drawn with (the software renderer copies a whole
  // multiple alike either way; accelerated ones do not).
  SDL_ScaleMode ScaleMode() const {
    SDL_ScaleMode mode = SDL_ScaleModeBest;
    SDL_GetTextureScaleMode(texture_, &mode);
    return mode;
  }
  uint32_t At(int x, int y) const {
    const auto* row = static_cast<const uint8_t*>(surface_->pixels) + static_cast<ptrdiff_t>(y) * surface_->pitch;
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
  }

 private:
  int w_, h_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
};

// Odd columns white, even columns black.
std::vector<uint32_t> Stripes() {
  std::vector<uint32_t> f(static_cast<size_t>(kFrameWidth) * kFrameHeight);
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      f[static_cast<size_t>(y) * kFrameWidth + x] = x % 2 ? 0xFFFFFFFFu : 0xFF000000u;
  return f;
}

TEST(FrameScaling, WholeMultiplesCopyEveryPixelIntoASharpSquare) {
  const std::vector<uint32_t> frame = Stripes();
  for (int scale : {1, 2}) {
    SCOPED_TRACE(scale);
    Output out(kFrameWidth * scale, kFrameHeight * scale);
    ASSERT_TRUE(out.Ok()) << SDL_GetError();
    ASSERT_TRUE(out.Show(frame));
    int wrong = 0;
    for (int y = 0; y < kFrameHeight * scale; y += 7)
      for (int x = 0; x < kFrameWidth * scale; ++x)
        wrong += out.At(x, y) != (frame[static_cast<size_t>(y / scale) * kFrameWidth + x / scale] & 0xFFFFFFu);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(out.ScaleMode(), SDL_ScaleModeNearest);
  }
}

// At 1.5 times the stripes are smoothed: a row's light stays half of white
// (copying the nearest pixel would show two black columns to one white, a
// third), and grey columns lie between the black and white ones.
TEST(FrameScaling, OtherSizesAreSmoothedAndLetterboxed) {
  const std::vector<uint32_t> frame = Stripes();
  const struct {
    int w, h;
    int x, y, pw, ph;  // where the picture goes, worked by hand
  } cases[] = {{960, 720, 0, 0, 960, 720}, {1024, 1024, 0, 128, 1024, 768}, {1272, 960, 0, 3, 1272, 954}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    Output out(c.w, c.h);
    ASSERT_TRUE(out.Ok()) << SDL_GetError();
    ASSERT_TRUE(out.Show(frame));
    EXPECT_EQ(out.ScaleMode(), SDL_ScaleModeLinear);
    // The bars are black, the picture reaches the bars.
    for (int x = 0; x < c.w; x += 5) {
      for (int y = 0; y < c.y; ++y) ASSERT_EQ(out.At(x, y), 0u) << x << "," << y;
      for (int y = c.y + c.ph; y < c.h; ++y) ASSERT_EQ(out.At(x, y), 0u) << x << "," << y;
    }
    const int row = c.y + c.ph / 2;
    long light = 0;
    int grey = 0;
    for (int x = c.x; x < c.x + c.pw; ++x) {
      const uint32_t v = out.At(x, row);
      const int g = static_cast<int>(v >> 8 & 255);
      light += g;
      grey += g > 40 && g < 215;
    }
    EXPECT_NEAR(static_cast<double>(light) / (255.0 * c.pw), 0.5, 0.05);
    EXPECT_GT(grey, c.pw / 4);
    // The picture's last rows are drawn: not black over the whole row.
    long last = 0;
    for (int x = c.x; x < c.x + c.pw; ++x) last += out.At(x, c.y + c.ph - 1) >> 8 & 255;
    EXPECT_GT(last, 0);
  }
}

}  // namespace
