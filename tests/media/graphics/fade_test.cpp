// ctest-label: graphics
#include <gtest/gtest.h>

#include "tests/media/graphics/fill_palette_support.h"

// The file's own namespace keeps its helpers apart from other test files compiled with it.
namespace fade_test {

namespace {

using namespace palettetest;

// Alpha of the black layer drawn at each of the ten frames of a Direct3D fade-out at speed 10; the
// last frame reaches 255 and is the one that reports the fade done.
const int kOutAlphas[10] = {0, 4, 16, 35, 60, 92, 128, 168, 211, 255};
// Weight kept by the original colour at each DirectDraw frame, out of 256: frame 6 keeps 127, so a
// red of 200 becomes (200 * 127) >> 8 = 99.
const int kOutWeights[10] = {256, 252, 240, 221, 196, 164, 127, 87, 44, 0};

// Under Direct3D each frame draws black with alpha a over white: 255 - a remains.
void FillWhite() { DDFillRectARGB(&BackBuffer, 0, 0, 640, 480, 0xFFFFFFFF); }
// Red channel of pixel (5, 7) after converting the back buffer's native format to ARGB, so the
// same check works at any depth.
int RedD3D() { return int((FormatToArgb(BackBuffer.Pixels()->Format(), PixelAt(BackBuffer, 5, 7)) >> 16) & 255); }

TEST(FadeD3D, FadeOutAlphasAtSpeedTen) {
  Library lib(kD3D, 32);
  ASSERT_TRUE(lib.ok());
  // The second round starts from alpha 0 again, which only passes if the finished fade resets its
  // own step.
  for (int round = 0; round < 2; ++round) {  // a finished fade is ready to run again
    for (int i = 0; i < 10; ++i) {
      FillWhite();
      bool done = DDFadeOut(PalWork, 0, 255, 0, 0, 0, 10, PalTable, 0);
      EXPECT_EQ(255 - RedD3D(), kOutAlphas[i]) << i;
      EXPECT_EQ(done, i == 9) << i;
    }
  }
}

TEST(FadeD3D, FadeInIsTheMirrorAndFinishIsImmediate) {
  Library lib(kD3D, 32);
  for (int i = 0; i < 10; ++i) {
    FillWhite();
    bool done = DDFadeIn(PalWork, 0, 255, 0, 0, 0, 10, PalTable, 0);
    EXPECT_EQ(255 - RedD3D(), kOutAlphas[9 - i]) << i;
    EXPECT_EQ(done, i == 9) << i;
  }
  FillWhite();
  // A last argument of 1 ends either fade at once and reports it done: fade-in leaves the picture
  // undimmed and fade-out leaves it black.
  EXPECT_TRUE(DDFadeIn(PalWork, 0, 255, 0, 0, 0, 10, PalTable, 1));
  EXPECT_EQ(RedD3D(), 255);  // undimmed
  FillWhite();
  EXPECT_TRUE(DDFadeOut(PalWork, 0, 255, 0, 0, 0, 10, PalTable, 1));
  EXPECT_EQ(RedD3D(), 0);
  // Both fades start from their beginnings again.
  FillWhite();
  // The first frame after an immediate finish draws alpha 0 and is not done yet.
  EXPECT_FALSE(DDFadeOut(PalWork, 0, 255, 0, 0, 0, 10, PalTable, 0));
  EXPECT_EQ(RedD3D(), 255);
}

TEST(FadeD3D, VirtualBackBufferIsTheTarget) {
  Library lib(kD3D, 16);
  // Switched back at the end so the redirection does not carry into later tests.
  DDSetVirBackBuffer(1);
  FillWhite();
  for (int i = 0; i < 10; ++i) DDFadeOut(PalWork, 0, 255, 0, 0, 0, 10, PalTable, 0);
  EXPECT_EQ(FormatToArgb(VirBackBuffer.Pixels()->Format(), VirBackBuffer.Pixels()->GetPixel(3, 3)) & 0xFFFFFF, 0u);
  DDSetVirBackBuffer(0);
}

TEST(FadeDD, PaletteWeightsAtEightBits) {
  Library lib(kDD, 8);
  ASSERT_TRUE(lib.ok());
  // Entry 10 has blue 10, which fades toward the target blue 40.
  for (int i = 0; i < 256; ++i) PalTable[i] = {200, 100, uint8_t(i), 0};
  for (int i = 0; i < 10; ++i) {
    bool done = DDFadeOut(PalWork, 0, 255, 0, 0, 40, 10, PalTable, 0);
    int k = kOutWeights[i];
    EXPECT_EQ(PalWork[10].peRed, (200 * k) >> 8) << i;
    EXPECT_EQ(PalWork[10].peBlue, (10 * k + 40 * (256 - k)) >> 8) << i;
    // Each frame copies the working palette into the hardware palette.
    EXPECT_EQ(lpDDPalette->entries[10].peRed, PalWork[10].peRed) << i;
    EXPECT_EQ(done, i == 9);
  }
  EXPECT_TRUE(DDFadeIn(PalWork, 0, 255, 0, 0, 0, 10, PalTable, 1));
  EXPECT_EQ(lpDDPalette->entries[10].peRed, 200);
}

TEST(FadeDD, PixelWeightsFromTheSnapshotAtSixteenAndThirtyTwoBits) {
  for (int bpp : {32, 16}) {
    Library lib(kDD, bpp);
    ASSERT_TRUE(lib.ok());
    const uint32_t white = bpp == 32 ? 0xFFFFFF : 0xFFFF;
    DDFillRectARGB(&BackBuffer, 0, 0, 640, 480, white);
    // The back buffer dims frame by frame, each frame from the undimmed snapshot.
    for (int i = 0; i < 10; ++i) {
      bool done = DDFadeOut(PalWork, 0, 255, 0, 0, 0, 10, PalTable, 0);
      int k = kOutWeights[i];
      // Frame 6: v = (255 * 127) >> 8 = 126, giving 0x7E7E7E at 32 bits or fields 15, 31, 15 at 16
      // bits.
      int v = (255 * k) >> 8;
      uint32_t expect = bpp == 32
                            ? uint32_t(v) * 0x010101u
                            : (uint32_t(v) * 31 / 255) << 11 | (uint32_t(v) * 63 / 255) << 5 | uint32_t(v) * 31 / 255;
      EXPECT_EQ(PixelAt(BackBuffer, 639, 479), expect) << bpp << " " << i;
      EXPECT_EQ(done, i == 9);
    }
  }
}

TEST(FadeDD, FadeUnPalMixesTowardsTheColour) {
  Library lib(kDD, 32);
  DDFillRectARGB(&FadeSD, 0, 0, 640, 480, 0x00C86400);
  EXPECT_EQ(DDFadeUnPal(&BackBuffer, 128, 0, 0, 200, &FadeSD), 1);
  // Weight 128 meets halfway: (200, 100, 0) toward (0, 0, 200) gives (100, 50, 100).
  EXPECT_EQ(PixelAt(BackBuffer, 0, 0) & 0xFFFFFF, 0x643264u);
}

TEST(FadeDD, FadeUnPalUnderDirect3DDoesNothing) {
  Library lib(kD3D, 32);
  FillWhite();
  // It still reports success.
  EXPECT_EQ(DDFadeUnPal(&BackBuffer, 0, 0, 0, 0, &WorkSD), 1);
  EXPECT_EQ(RedD3D(), 255);
}

}  // namespace

}  // namespace fade_test
