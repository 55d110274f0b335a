// ctest-label: play
// The screen-effect handlers: what each passes to the graphics library, how
// it advances, and that it stands still while frozen.
#include "app/play/ScreenEffects.h"

#include <gtest/gtest.h>

#include <initializer_list>

#include "data/Effect.h"
#include "tests/app/play/draw_recorder.h"

namespace {

using drawtest::Calls;
using V = std::vector<std::string>;

// Gives every handler the same named surfaces and a hero at (100, 200), so each recorded call
// shows which surface it used and the expected strings can be written out in full.
class ScreenEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    back.strName = "back";
    work.strName = "work";
    work2.strName = "work2";
    // Only work2 is given its size here; the lens test later enlarges it to check that the clear
    // is bounded by this size.
    work2.nWidth = 640;
    work2.nHeight = 480;
    stretch.strName = "stretch";
    env.pBack = &back;
    env.pWork = &work;
    env.pWork2 = &work2;
    env.pStretch = &stretch;
    env.nHeroCX = 100;
    env.nHeroCY = 200;
  }
  // Effect of `kind` with parameters p, progress `value` and step `step`.
  void Start(int kind, std::initializer_list<int> p, double value = 0, double step = 1) {
    def.m_EffectKind = kind;
    int i = 0;
    // Writes only as many parameters as are given, so later slots keep whatever an earlier Start
    // in the same test put there.
    for (int v : p) def.m_EffectParam[i++] = v;
    // Resets the player so that counters left by an earlier run do not carry over; m_nIndex 1 then
    // marks it as the active effect.
    fx = cScrEffectPlayer{};
    fx.m_nIndex = 1;
    fx.m_pDef = &def;
    fx.m_dValue = value;
    fx.m_dStep = step;
  }
  V Run(int bFreeze = 0) {
    // The recorder is shared, so it is emptied first and the returned list holds only this frame's
    // calls.
    Calls().clear();
    RunScreenEffect(fx, env, bFreeze);
    return Calls();
  }
  drawtest::Recorder rec;
  DDSURFACEDATA back, work, work2, stretch;
  cScrEffectEnv env;
  cScrEffect def;
  cScrEffectPlayer fx;
};

// Most handlers begin by copying back into work and filling back with colour 16; kinds 9, 12 and
// 13 copy into work2 instead, as kCopy2.
const std::string kCopy = "blt work 0 0 640 480 <- back 0 0 t0";
const std::string kClear = "fill back 0 0 640 480 c16";
const std::string kCopy2 = "blt work2 0 0 640 480 <- back 0 0 t0";

TEST_F(ScreenEffects, KernelHandlersPassTheirParameters) {
  struct Case {
    int kind;
    std::initializer_list<int> params;
    double value;
    V expected;
  };
  // Each expected frame is copy, clear, alpha on, the handler's call and alpha reset. Kind 4's
  // band is 480 / 15 = 32, and kind 5's progress 7.9 shows as shift7.
  const Case cases[] = {
      {4,
       {10, 0, 640, 15},
       40.0,
       {kCopy, kClear, "alphaop 1", "split back 0 0 640 480 band32 shift40 <- work 0 0 t0 v0", "alphaop reset"}},
      // The vertical split's band comes from the screen width: 640 / 20.
      {5,
       {10, 0, 480, 20},
       7.9,
       {kCopy, kClear, "alphaop 1", "split back 0 0 640 480 band32 shift7 <- work 0 0 t0 v1", "alphaop reset"}},
      {6,
       {10, 0, 640, 4, 8},
       12.0,
       {kCopy, kClear, "alphaop 1", "wave back 0 0 640 480 n4 amp12 ph0 band8 <- work 0 0 t0 v0", "alphaop reset"}},
      {7,
       {10, 0, 480, 3, 10},
       5.0,
       {kCopy, kClear, "alphaop 1", "wave back 0 0 640 480 n3 amp5 ph0 band10 <- work 0 0 t0 v1", "alphaop reset"}},
      {9,
       {10, 0, 1440},
       90.0,
       {kCopy2, kClear, "alphaop 1", "rotate back 320 240 640 480 320 240 a90 <- work2 0 0 t0", "alphaop reset"}},
      // Hero at (100, 200): farther edges 540 and 280 away.
      {10,
       {10, 640, 0, 8},
       300.0,
       {kCopy, kClear, "alphaop 1", "circle back 100 200 540 280 r300 step8 <- work 100 200 t0", "alphaop reset"}},
      {13,
       {10, 1, 60},
       6.0,
       {kCopy2, kClear, "alphaop 1", "mosaic back 0 0 640 480 n6 <- work2 0 0 t0", "alphaop reset"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Start(c.kind, c.params, c.value);
    EXPECT_EQ(Run(), c.expected);
  }
}

// With a count of 0, the split band becomes the whole other side of the screen (480 across, 640
// down) and the wave draws 1 band.
TEST_F(ScreenEffects, SplitAndWaveCountsOfZeroDrawOneBand) {
  Start(4, {10, 0, 640, 0}, 3.0);
  EXPECT_EQ(Run().at(3), "split back 0 0 640 480 band480 shift3 <- work 0 0 t0 v0");
  Start(5, {10, 0, 480, 0}, 3.0);
  EXPECT_EQ(Run().at(3), "split back 0 0 640 480 band640 shift3 <- work 0 0 t0 v1");
  Start(6, {10, 0, 640, 0, 8}, 3.0);
  EXPECT_EQ(Run().at(3), "wave back 0 0 640 480 n1 amp3 ph0 band8 <- work 0 0 t0 v0");
}

TEST_F(ScreenEffects, MoveInterpolatesFromStartToEnd) {
  // With progress 5 and a first parameter of 10, the copy lands halfway from (0, 0) to (640,
  // -480), at (320, -240).
  Start(1, {10, 0, 0, 640, -480}, 5.0);
  EXPECT_EQ(Run(), (V{kCopy, kClear, "alphaop 1", "blt back 320 -240 640 480 <- work 0 0 t0", "alphaop reset"}));
}

TEST_F(ScreenEffects, ShakeFillsOnlyTheUncoveredStripAndTurnsAtTheAmplitude) {
  // amplitude 4, 4 shakes over 1 s: 4 * 4 * 4 / 60 per frame.
  Start(2, {10, 4, 4}, 0, 1.0 / 6);
  // Starting at 3, one step of about 1.07 would pass the amplitude of 4.
  fx.m_dSpare = 3;
  // The filled strip is one pixel wider than the offset: offset 3 fills width 4 from x 0, and
  // offset -2 fills width 3 from x 638.
  EXPECT_EQ(Run(),
            (V{kCopy, "fill back 0 0 4 480 c16", "alphaop 1", "blt back 3 0 640 480 <- work 0 0 t0", "alphaop reset"}));
  EXPECT_DOUBLE_EQ(fx.m_dSpare, 4.0);  // clamped at the amplitude
  EXPECT_EQ(fx.m_nValue1, 1);          // now falling
  fx.m_dSpare = -2;
  EXPECT_EQ(Run().at(1), "fill back 638 0 3 480 c16");
  Start(3, {10, 4, 4}, 0, 1.0 / 6);
  fx.m_dSpare = -2;
  EXPECT_EQ(Run(), (V{kCopy, "fill back 0 478 640 3 c16", "alphaop 1", "blt back 0 -2 640 480 <- work 0 0 t0",
                      "alphaop reset"}));
}

TEST_F(ScreenEffects, ZoomWindowStaysOnScreenAndShrinksBelowOne) {
  Start(11, {10, 640, 1280}, 640.0);  // exactly the frame
  EXPECT_EQ(Run(), (V{"blt stretch 0 0 640 480 <- back 0 0 t0", "alphaop 1",
                      "stretch back 0 0 640 480 <- stretch 0 0 640 480 t0", "alphaop reset"}));
  // The 320x240 window centred on the hero would start at (-60, 80), so it is moved to x 0 and
  // keeps y 80.
  Start(11, {10, 640, 1280}, 1280.0);  // twice: 320x240 about the hero, moved inside
  EXPECT_EQ(Run().at(2), "stretch back 0 0 640 480 <- stretch 0 80 320 240 t0");
  // Below one, the picture is shrunk into the centre and the screen is no longer covered, so the
  // back surface is cleared first.
  Start(11, {10, 320, 0}, 320.0);  // half size, centred
  EXPECT_EQ(Run(), (V{"blt stretch 0 0 640 480 <- back 0 0 t0", "alphaop 1", kClear,
                      "stretch back 160 120 320 240 <- stretch 0 0 640 480 t0", "alphaop reset"}));
}

TEST_F(ScreenEffects, LensClearStaysInsideTheWorkSurface) {
  Start(12, {10, 1500, 5, 20, -10}, 700.0);
  // Centre (120, 190); farther edges 520 and 290; h = trunc(1.414.. * 520) = 735.
  EXPECT_EQ(Run(), (V{"fill work2 0 0 640 480 c0", kCopy2, kClear, "alphaop 1",
                      "lens back 120 190 r735 d700 <- work2 120 190 t0 c0", "alphaop reset"}));
  // A larger work surface lets the clear reach the lens extent, 2 * 735 = 1470 on each side.
  work2.nWidth = 2000;
  work2.nHeight = 2000;
  EXPECT_EQ(Run().at(0), "fill work2 0 0 1470 1470 c0");
  // At 16 bits per pixel, the clear covers the whole work surface rather than the lens extent.
  env.nBpp = 16;
  EXPECT_EQ(Run().at(0), "fill work2 0 0 2000 2000 c0");
}

TEST_F(ScreenEffects, BlinkHidesTheFieldWhileTheToggleIsZero) {
  int redraws = 0;
  env.redrawBackgrounds = [&] { ++redraws; };
  // The interval is 2: the counter in m_nValue1 reaches it on the second frame and flips
  // m_nValue2.
  Start(8, {10, 2}, 0, 1.0 / 6);
  EXPECT_TRUE(Run().empty());  // no copy
  EXPECT_EQ(redraws, 1);
  Run();  // counter reaches the interval: toggle flips
  EXPECT_EQ(fx.m_nValue2, 1);
  Run();
  EXPECT_EQ(redraws, 2);
  Run(1);  // frozen: drawn, not counted
  // The counter went back to 0 on the flip and counted 1 on the third frame, so a value of 1 shows
  // that the frozen frame added nothing.
  EXPECT_EQ(fx.m_nValue1, 1);
}

TEST_F(ScreenEffects, FrozenEffectsKeepTheirState) {
  // With step 2, a running frame moves the amplitude from 12 to 14, and the phase in m_nValue1
  // advances by one from 359.
  Start(6, {10, 0, 640, 4, 8}, 12.0, 2.0);
  fx.m_nValue1 = 359;
  Run(1);
  EXPECT_EQ(fx.m_nValue1, 359);
  EXPECT_DOUBLE_EQ(fx.m_dValue, 12.0);
  Run();
  EXPECT_EQ(fx.m_nValue1, 0);  // the phase wraps at 360
  EXPECT_DOUBLE_EQ(fx.m_dValue, 14.0);
}

TEST_F(ScreenEffects, EndingClearsTheNumberAndLeavesTheVirtualBackBuffer) {
  Start(13, {10, 1, 8}, 8.0, 1.0);
  // With progress 8 and step 1, this frame ends the effect, so its last call leaves the virtual
  // back buffer.
  EXPECT_EQ(Run().back(), "virback 0");
  EXPECT_EQ(fx.m_nIndex, 0);
  EXPECT_TRUE(Run().empty());  // nothing active
}

TEST_F(ScreenEffects, KindZeroAndUnknownKindsNeverEnd) {
  for (int kind : {0, 14, -1}) {
    Start(kind, {10}, 0);
    // A hundred frames at step 0 are enough to show that these kinds never clear m_nIndex.
    for (int i = 0; i < 100; ++i) Run();
    EXPECT_EQ(fx.m_nIndex, 1) << kind;
  }
}

}  // namespace
