// ctest-label: window
// A frame shown in outputs of several sizes through SDL's software renderer:
// whole multiples copy every frame pixel into a sharp square, other sizes are
// smoothed, smaller ones averaged by area, and the bars around the picture
// stay black.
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
    if (reduced_) SDL_DestroyTexture(reduced_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool Ok() const { return texture_ != nullptr; }
  // averaged: the frame's pixels are handed over for a smaller picture.
  // outW x outH: the output's size as told (its top-left part), the whole by default.
  bool Show(const std::vector<uint32_t>& frame, bool averaged = false, int outW = 0, int outH = 0) {
    SDL_UpdateTexture(texture_, nullptr, frame.data(), kFrameWidth * 4);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const bool ok = platform::CopyFrameScaled(renderer_, texture_, outW > 0 ? outW : w_, outH > 0 ? outH : h_,
                                              averaged ? frame.data() : nullptr, averaged ? &reduced_ : nullptr);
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
  SDL_Texture* reduced_ = nullptr;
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

namespace {

// One white column in four: 255 / 4 = 63.75 of light on average.
std::vector<uint32_t> SparseStripes() {
  std::vector<uint32_t> f(static_cast<size_t>(kFrameWidth) * kFrameHeight);
  for (int y = 0; y < kFrameHeight; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      f[static_cast<size_t>(y) * kFrameWidth + x] = x % 4 == 0 ? 0xFFFFFFFFu : 0xFF000000u;
  return f;
}

// Shown smaller than the frame, stripes finer than a pixel become the even
// grey of their mean, worked by hand: at half size each output pixel covers
// two columns, one white, 510 / 2 = 255 / 2 = 127.5, rounded to 128; at a
// quarter one white column of four, 63.75, rounded to 64. Sampling would
// show black and white columns (or grey only by the sample's luck).
TEST(FrameScaling, SmallerSizesAverageTheAreaEachPixelCovers) {
  const struct {
    std::vector<uint32_t> frame;
    int w, h;
    uint32_t grey;
  } cases[] = {{Stripes(), 320, 240, 0x808080u}, {SparseStripes(), 160, 120, 0x404040u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    Output out(c.w, c.h);
    ASSERT_TRUE(out.Ok()) << SDL_GetError();
    ASSERT_TRUE(out.Show(c.frame, /*averaged=*/true));
    int wrong = 0;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x) wrong += out.At(x, y) != c.grey;
    EXPECT_EQ(wrong, 0) << "first pixel " << std::hex << out.At(0, 0);
  }
}

// A window made smaller again shows the picture averaged anew for its second
// size, worked by hand for one white column in four: at half size an output
// pixel covers two columns, by turns one white and one black (127.5, rounded
// to 128) and two black; at a quarter it covers four, one white (63.75,
// rounded to 64).
TEST(FrameScaling, ASecondSmallerSizeIsAveragedForThatSize) {
  Output out(320, 240);
  ASSERT_TRUE(out.Ok()) << SDL_GetError();
  const std::vector<uint32_t> frame = SparseStripes();
  ASSERT_TRUE(out.Show(frame, /*averaged=*/true, 320, 240));
  int wrong = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) wrong += out.At(x, y) != (x % 2 == 0 ? 0x808080u : 0u);
  EXPECT_EQ(wrong, 0) << "at 320x240, first pixels " << std::hex << out.At(0, 0) << " " << out.At(1, 0);
  ASSERT_TRUE(out.Show(frame, /*averaged=*/true, 160, 120));
  wrong = 0;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) wrong += out.At(x, y) != 0x404040u;
  EXPECT_EQ(wrong, 0) << "at 160x120, first pixels " << std::hex << out.At(0, 0) << " " << out.At(1, 0);
}

// Uneven shares, worked by hand: 3 source pixels into 2 give each output one
// whole pixel and half of the middle one; 5 into 3 give each output 5/3 of a
// source pixel: output 0 all of pixel 0 and 2/3 of pixel 1, output 1 1/3 of
// pixel 1, all of pixel 2 and 1/3 of pixel 3, output 2 2/3 of pixel 3 and all
// of pixel 4. Alpha is averaged as the colours are.
TEST(FrameScaling, AverageByAreaWeighsPartlyCoveredPixels) {
  const uint32_t three[] = {0xFF000000u, 0xFFC8C8C8u, 0x00646464u};
  uint32_t two[2] = {};
  platform::AverageByArea(three, 3, 1, two, 2, 1);
  // (0 * 2 + 200) / 3 = 66.67 -> 67; (200 + 100 * 2) / 3 = 133.33 -> 133;
  // alpha (255 * 2 + 255) / 3 = 255 and (255 + 0) / 3 = 85.
  EXPECT_EQ(two[0], 0xFF434343u);
  EXPECT_EQ(two[1], 0x55858585u);
  const uint32_t five[] = {0x0000000Au, 0x00000014u, 0x0000001Eu, 0x00000028u, 0x00000032u};
  uint32_t out[3] = {};
  platform::AverageByArea(five, 5, 1, out, 3, 1);
  // (10 * 3 + 20 * 2) / 5 = 14; (20 + 30 * 3 + 40) / 5 = 30; (40 * 2 + 50 * 3) / 5 = 46.
  EXPECT_EQ(out[0], 14u);
  EXPECT_EQ(out[1], 30u);
  EXPECT_EQ(out[2], 46u);
  // Columns and rows alike: a 2 x 2 block into one pixel.
  const uint32_t block[] = {0x00000000u, 0x00000064u, 0x000000C8u, 0x00000064u};
  uint32_t one = 0;
  platform::AverageByArea(block, 2, 2, &one, 1, 1);
  EXPECT_EQ(one, 100u);
}

}  // namespace
