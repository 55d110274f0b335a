// ctest-label: effects
// The effect kernels' fast paths against the direct loops they replace.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "media/graphics/EffectPixels.h"

// The file's own namespace keeps its helpers apart from other test files compiled with it.
namespace effect_fast_paths_test {

namespace {

// Owns a zeroed buffer of pitch * height pixels plus 8 spare bytes, and a view over it; with pitch
// set to width + 2, every row has slack past its last pixel that a kernel should leave as it is.
struct Pixels {
  std::vector<uint8_t> bytes;
  PixelView view;
  Pixels(int w, int h, int bytesPerPixel) {
    view.bytesPerPixel = bytesPerPixel;
    view.width = w;
    view.height = h;
    view.pitch = w + 2;
    bytes.assign(size_t(view.pitch) * h * bytesPerPixel + 8, 0);
    view.bits = bytes.data();
  }
};

const EffectLayout kArgb{16, 8, 0, 24, 255, 255, 255, 255};
const EffectLayout kXrgb{16, 8, 0, 0, 255, 255, 255, 0};
const EffectLayout kA1R5{10, 5, 0, 15, 31, 31, 31, 1};
const EffectLayout kR5G6B5{11, 5, 0, 16, 31, 63, 31, 0};

// Random pixels with runs of the mode's transparent value.
void FillRandom(Pixels& p, const PixelRules& rules, std::mt19937& rng) {
  for (int y = 0; y < p.view.height; ++y)
    for (int x = 0; x < p.view.width; ++x) {
      uint32_t v = rng();
      if (p.view.bytesPerPixel == 2) v &= 0xFFFF;
      // About one pixel in five gets the mode's transparent value: the colour key outside
      // Direct3D, otherwise a copy of v with its top bits masked off.
      if (rng() % 5 == 0) {
        if (!rules.bD3D)
          v = rules.transmit;
        else if (rules.nBpp == 16)
          v &= ~0xA000u;
        else
          v &= 0xFFFFFF;
      }
      p.view.Set(x, y, v);
    }
}

TEST(BlurRunningSums, EqualsTheDirectBlurOnRandomImagesRadiiKeysAndClipping) {
  // Five rule sets cycled by round % 5, so each one is checked in 120 of the 600 rounds.
  const PixelRules modes[] = {
      {true, 32, kArgb, {}, 0, false},         {true, 16, kA1R5, kR5G6B5, 0, false},
      {true, 16, kA1R5, kR5G6B5, 0, true},     {false, 32, kXrgb, {}, 0x00FF00FF, false},
      {false, 16, kR5G6B5, {}, 0xF81F, false},
  };
  std::mt19937 rng(3);
  int changed = 0;
  for (int round = 0; round < 600; ++round) {
    const PixelRules& rules = modes[round % 5];
    const int bytes = rules.nBpp / 8;
    Pixels src(1 + int(rng() % 60), 1 + int(rng() % 60), bytes);
    Pixels fast(30 + int(rng() % 40), 30 + int(rng() % 40), bytes);
    FillRandom(src, rules, rng);
    FillRandom(fast, rules, rng);
    // Copying a Pixels copies the bytes, but the view still points at the source buffer, so it
    // must be re-pointed or both kernels would write into one buffer.
    Pixels direct = fast;
    direct.view.bits = direct.bytes.data();
    const std::vector<uint8_t> before = fast.bytes;
    // x and y run from -10 to 19, w and h from 0 to 69, the radii from -1 to 11, and keyed from 0
    // to 2, so rectangles can be empty or cross the surface edges on either side.
    const int x = int(rng() % 30) - 10, y = int(rng() % 30) - 10, w = int(rng() % 70), h = int(rng() % 70);
    const int rx = int(rng() % 13) - 1, ry = int(rng() % 13) - 1;
    const int sx = int(rng() % 30) - 10, sy = int(rng() % 30) - 10, keyed = int(rng() % 3);
    BlurPixels(fast.view, x, y, w, h, rx, ry, src.view, sx, sy, keyed, rules);
    BlurPixelsDirect(direct.view, x, y, w, h, rx, ry, src.view, sx, sy, keyed, rules);
    ASSERT_EQ(fast.bytes, direct.bytes) << "round " << round << " rect " << x << "," << y << " " << w << "x" << h
                                        << " radii " << rx << "," << ry << " source " << sx << "," << sy << " keyed "
                                        << keyed;
    // Counts the rounds in which the fast kernel changed any byte.
    changed += fast.bytes != before ? 1 : 0;
  }
  // A good share of the cases must draw something, or the comparison proves little.
  EXPECT_GT(changed, 200);
}

TEST(BlurRunningSums, LargeWindowsAndInPlaceBlursStayExact) {
  std::mt19937 rng(9);
  const PixelRules rules{true, 32, kArgb, {}, 0, false};
  // A window wider than the picture, and a blur of a surface into itself.
  Pixels src(300, 200, 4), a(300, 200, 4);
  FillRandom(src, rules, rng);
  FillRandom(a, rules, rng);
  Pixels b = a;
  b.view.bits = b.bytes.data();
  // A horizontal radius of 400 is wider than the 300-pixel picture.
  BlurPixels(a.view, 0, 0, 300, 200, 400, 3, src.view, 0, 0, 1, rules);
  BlurPixelsDirect(b.view, 0, 0, 300, 200, 400, 3, src.view, 0, 0, 1, rules);
  EXPECT_EQ(a.bytes, b.bytes);
  Pixels c = src;
  c.view.bits = c.bytes.data();
  // Source and destination are the same surface; the direct run uses its copy c for both, so both
  // kernels see the same aliasing.
  BlurPixels(src.view, 5, 3, 250, 150, 4, 2, src.view, 0, 0, 0, rules);
  BlurPixelsDirect(c.view, 5, 3, 250, 150, 4, 2, c.view, 0, 0, 0, rules);
  EXPECT_EQ(src.bytes, c.bytes);
}

}  // namespace

}  // namespace effect_fast_paths_test
