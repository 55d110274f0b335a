// ctest-label: engine
#include "engine/objects/GameObj.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "data/Stage.h"
#include "tests/engine/engine_fixture.h"

namespace {

// A 20 x 15 chip stage: map area x in [320, 960), world [0, 1280).
struct GameObjTest : ::testing::Test {
  // The vertical clamp tests below take this stage as map y [320, 800) and world y [0, 1120), so
  // it has the same 320-pixel margin on each side as the horizontal axis.
  enginetest::World world{20, 15};
  cGameObj obj;
  // Box sets the current and base sizes together, so SetScale rescales from the same width and
  // height. It leaves m_dRight, m_dBottom and the chip fields as they were; the tests refresh them
  // with SetScale or a ClampStage call.
  void Box(double x, double y, int w, int h) {
    obj.m_nW = obj.m_nBaseW = w;
    obj.m_nH = obj.m_nBaseH = h;
    obj.m_dX = x;
    obj.m_dY = y;
  }
};

}  // namespace

TEST_F(GameObjTest, SetupAndFlyModes) {
  // These are set before Setup so that the later checks show Setup clearing the velocity and the
  // active flag.
  obj.m_dVX = 3;
  obj.m_bActive = 1;
  obj.Setup(7, 1, 2, 3, 44, kItemAnimSource, 0, 4, 5, 20, 30, 40, 50, 1, 2, -3, nullptr);
  EXPECT_EQ(obj.m_nID, 7);
  // Life is not among the arguments: Setup gives it the int maximum.
  EXPECT_EQ(obj.m_nLife, 2147483647);
  EXPECT_EQ(obj.m_nBlockSide, 3);
  EXPECT_EQ(obj.m_nW, 20);
  EXPECT_EQ(obj.m_nBaseH, 30);
  EXPECT_EQ(obj.PicW(), 40);
  EXPECT_EQ(obj.PicH(), 50);
  EXPECT_EQ(obj.PicOfsX(), 4);
  EXPECT_EQ(obj.PicOfsY(), 5);
  EXPECT_EQ(obj.m_nBasePicOfsY, 5);
  EXPECT_EQ(obj.m_dVX, 0);
  EXPECT_EQ(obj.m_bActive, 0);
  EXPECT_EQ(obj.m_nSpawnTag, -3);
  EXPECT_EQ(obj.m_Anim.m_Patterns.size(), 1u);
  EXPECT_EQ(obj.FacingSign(), 1);

  struct Mode {
    int mode, fly, flyHit;
  };
  // Mode 0 walks with fly-hit 1. Modes 1, 2 and 3 all fly, with fly-hit 0, 1 and 2.
  for (Mode m : {Mode{0, 0, 1}, Mode{1, 1, 0}, Mode{2, 1, 1}, Mode{3, 1, 2}}) {
    obj.SetFlyMode(m.mode);
    EXPECT_EQ(obj.IsFlying(), m.fly) << m.mode;
    EXPECT_EQ(obj.m_byFlyHit, m.flyHit) << m.mode;
  }
  obj.SetFlyMode(4);  // changes nothing
  // The out-of-range mode keeps the state that mode 3 set.
  EXPECT_EQ(obj.IsFlying(), 1);
  EXPECT_EQ(obj.m_byFlyHit, 2);
}

TEST_F(GameObjTest, SetScaleDoublesTheBoxAndKeepsTheCentre) {
  Box(500, 500, 20, 30);
  obj.m_nBasePicW = 32;
  obj.m_nBasePicOfsX = 6;
  // Width 20 becomes 40, picture 32 becomes 64, and offset 6 becomes 12. The box keeps its centre:
  // x = 500 - (40 - 20) / 2 = 490, and right = 490 + 40 - 1 = 529.
  obj.SetScale(2, 1);
  EXPECT_EQ(obj.m_nW, 40);
  EXPECT_EQ(obj.m_nH, 60);
  EXPECT_EQ(obj.PicW(), 64);
  EXPECT_EQ(obj.PicOfsX(), 12);
  EXPECT_EQ(obj.m_dX, 490);
  EXPECT_EQ(obj.m_dRight, 529);

  // Near the world's left edge the move is clamped into the world.
  Box(4, 500, 20, 30);
  // The centred move would give 4 - 10 = -6; the clamp holds it at 0.
  obj.SetScale(2, 1);
  EXPECT_EQ(obj.m_dX, 0);

  // A magnification below 1 counts as 1: nothing changes.
  Box(500, 500, 20, 30);
  obj.SetScale(0, 1);
  EXPECT_EQ(obj.m_nW, 20);
  EXPECT_EQ(obj.m_dX, 500);
}

TEST_F(GameObjTest, ClampResultCodes) {
  // Horizontal: scroll area [320, 960), map [320, 960), world [0, 1280).
  world.m_ScrollX.SetBounds(5, 14, 1, 1);  // scroll area [480, 800)
  struct Case {
    int mode;
    double x;
    int result;
    double after;
  };
  // Mode 0 pushes the box into the scroll area: 100 goes to 480, and 790 (right 809) goes to 780.
  // Mode 1 clamps to the map and returns 1 for a box left past the scroll area. Mode 2 clamps to
  // the world and returns 3 at the world edge, 2 past the map and 1 past the scroll area. Mode 9
  // moves nothing and returns 0.
  for (Case c :
       {Case{0, 100, 0, 480}, Case{0, 790, 0, 780}, Case{0, 600, 0, 600}, Case{1, 100, 0, 320}, Case{1, 950, 0, 940},
        Case{1, 400, 1, 400}, Case{1, 600, 0, 600}, Case{2, -1, 3, 0}, Case{2, 1261, 3, 1260}, Case{2, 1260, 2, 1260},
        Case{2, 300, 2, 300}, Case{2, 790, 1, 790}, Case{2, 600, 0, 600}, Case{9, -50, 0, -50}}) {
    Box(c.x, 400, 20, 20);
    EXPECT_EQ(obj.ClampStageX(c.mode), c.result) << c.mode << " " << c.x;
    EXPECT_EQ(obj.m_dX, c.after) << c.mode << " " << c.x;
    // m_dRight is rewritten as x + 19 even when nothing moves, as for mode 9 at -50.
    EXPECT_EQ(obj.m_dRight, c.after + 19);
  }
  // Vertical results tell the side: world [0, 1120), map [320, 800).
  world.m_ScrollY.SetBounds(3, 10, 1, 1);  // scroll area [416, 672)
  struct VCase {
    int mode;
    double y;
    int result;
  };
  // Vertical codes add 3 for the bottom side. A bottom edge at 679 is past the scroll area's 672
  // (4). At 809 it is past the map's 800 (5). At 1129 it is past the world's 1120 (6).
  for (VCase c : {VCase{1, 400, 1}, VCase{1, 660, 4}, VCase{1, 500, 0}, VCase{2, -5, 3}, VCase{2, 1110, 6},
                  VCase{2, 300, 2}, VCase{2, 790, 5}, VCase{2, 400, 1}, VCase{2, 660, 4}, VCase{2, 500, 0}}) {
    Box(600, c.y, 20, 20);
    EXPECT_EQ(obj.ClampStageY(c.mode), c.result) << c.mode << " " << c.y;
  }
  // The chip fields follow the box.
  Box(600.7, 416.2, 20, 20);
  obj.ClampStageY(2);
  obj.ClampStageX(2);
  EXPECT_EQ(obj.m_nCol, 18);
  EXPECT_EQ(obj.m_nRightCol, 19);
  EXPECT_EQ(obj.m_nRow, 13);
  EXPECT_EQ(obj.m_nBottomRow, 13);
}

TEST_F(GameObjTest, ClampHoldsTheBoxByItsLengthAlongTheAxis) {
  // A box 50 long on the clamped axis and 20 across. Horizontal: scroll
  // area [480, 800), map [320, 960), world [0, 1280). Vertical: scroll area
  // [416, 672), map [320, 800), world [0, 1120).
  world.m_ScrollX.SetBounds(5, 14, 1, 1);
  world.m_ScrollY.SetBounds(3, 10, 1, 1);
  struct Case {
    bool vertical;
    int mode;
    double at;
    int result;
    double after;
  };
  // Horizontal results use one code for both sides. Vertical ones use separate bottom codes for
  // overshoots past the lower edge.
  const Case cases[] = {
      {false, kClampToScroll, 100, kClampInside, 480},
      {false, kClampToScroll, 790, kClampInside, 750},  // right 839
      {false, kClampToMap, 100, kClampInside, 320},
      {false, kClampToMap, 950, kClampInside, 910},  // right 999
      {false, kClampToMap, 400, kClampPastScroll, 400},
      {false, kClampToMap, 780, kClampPastScroll, 780},  // right 829
      {false, kClampToMap, 600, kClampInside, 600},
      {false, kClampToWorld, -1, kClampAtWorldEdge, 0},
      {false, kClampToWorld, 1250, kClampAtWorldEdge, 1230},  // right 1299
      {false, kClampToWorld, 1230, kClampPastMap, 1230},      // right 1279
      {false, kClampToWorld, 300, kClampPastMap, 300},
      {false, kClampToWorld, 780, kClampPastScroll, 780},
      {false, kClampToWorld, 600, kClampInside, 600},
      {true, kClampToScroll, 100, kClampInside, 416},
      {true, kClampToScroll, 650, kClampInside, 622},  // bottom 699
      {true, kClampToScroll, 500, kClampInside, 500},
      {true, kClampToMap, 100, kClampInside, 320},
      {true, kClampToMap, 780, kClampInside, 750},  // bottom 829
      {true, kClampToMap, 400, kClampPastScroll, 400},
      {true, kClampToMap, 640, kClampPastScrollBottom, 640},  // bottom 689
      {true, kClampToMap, 500, kClampInside, 500},
      {true, kClampToWorld, -5, kClampAtWorldEdge, 0},
      {true, kClampToWorld, 1100, kClampAtWorldBottom, 1070},  // bottom 1149
      {true, kClampToWorld, 1070, kClampPastMapBottom, 1070},  // bottom 1119
      {true, kClampToWorld, 300, kClampPastMap, 300},
      {true, kClampToWorld, 760, kClampPastMapBottom, 760},  // bottom 809
      {true, kClampToWorld, 640, kClampPastScrollBottom, 640},
      {true, kClampToWorld, 400, kClampPastScroll, 400},
      {true, kClampToWorld, 500, kClampInside, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vertical ? "vertical" : "horizontal") + " mode " + std::to_string(c.mode) + " at " +
                 std::to_string(c.at));
    if (c.vertical) {
      Box(600, c.at, 20, 50);
      EXPECT_EQ(obj.ClampStageY(c.mode), c.result);
      EXPECT_EQ(obj.m_dY, c.after);
      EXPECT_EQ(obj.m_dBottom, c.after + 49);
      // Clamping one axis leaves the other coordinate untouched.
      EXPECT_EQ(obj.m_dX, 600);
    } else {
      Box(c.at, 400, 50, 20);
      EXPECT_EQ(obj.ClampStageX(c.mode), c.result);
      EXPECT_EQ(obj.m_dX, c.after);
      EXPECT_EQ(obj.m_dRight, c.after + 49);
      EXPECT_EQ(obj.m_dY, 400);
    }
  }
}

TEST_F(GameObjTest, ScreenPositionTruncatesTowardZero) {
  Box(0, 0, 20, 20);
  // A 20-pixel picture makes ScrRight equal ScrLeft + 19.
  obj.SetPicSize(20, 20);
  // x - pic offset - trunc(camera) = -0.5: truncation gives 0, floor would give -1.
  world.m_ScrollX.m_dPos = 320.9;
  obj.m_dX = 319.5;
  world.m_ScrollY.m_dPos = 320;
  // The camera at 320 gives 330.25 - 320 = 10.25, which truncates to 10.
  obj.m_dY = 330.25;
  obj.UpdateScreenPos();
  EXPECT_EQ(obj.ScrLeft(), 0);
  EXPECT_EQ(obj.ScrRight(), 19);
  EXPECT_EQ(obj.ScrTop(), 10);

  // Flying while the camera auto-scrolls: synchronised objects measure from
  // the exact camera position; vertically one pixel lower.
  obj.SetFlying(1);
  obj.SetScrollSync(1);
  world.m_ScrollX.m_dAutoSpeed = 0.5;
  world.m_ScrollY.m_dAutoSpeed = 0.5;
  // Both axes auto-scroll and neither is at a limit, so the synchronised object uses the exact
  // position: 400.25 - 320.5 = 79.75.
  world.m_ScrollX.m_dPos = 320.5;
  world.m_ScrollY.m_dPos = 320.5;
  obj.m_dX = 400.25;
  obj.m_dY = 400.25;
  obj.UpdateScreenPos();
  EXPECT_EQ(obj.ScrLeft(), 79);  // trunc(79.75)
  EXPECT_EQ(obj.ScrTop(), 80);   // trunc(79.75) + 1
  obj.SetScrollSync(0);
  obj.UpdateScreenPos();
  EXPECT_EQ(obj.ScrLeft(), 80);    // trunc(400.25 - 320)
  world.m_ScrollX.m_bAtLimit = 1;  // held at a bound: no auto-scroll
  obj.UpdateScreenPos();
  EXPECT_EQ(obj.ScrLeft(), 80);  // trunc(400.25) - trunc(320.5)
}

// The camera's whole-number position is taken once, as an int and as a
// double; a walking object measures from it after its picture offset.
TEST_F(GameObjTest, ScreenCameraWholePositionAndAWalkerWithPictureOffsets) {
  struct Case {
    const char* name;
    double camX, camY;
    int ix, iy;
    int scrLeft, scrTop;
  };
  // The walker at (10.25, 50.5), picture offsets (2, -4), picture 20 x 20.
  const Case cases[] = {
      // (10.25 - 2) + 3 = 11.25; (50.5 + 4) - 100 = -45.5: toward zero, -45.
      {"negative x, fractional y", -3.7, 100.9, -3, 100, 11, -45},
      {"whole positions", 8, 54, 8, 54, 0, 0},  // 0.25 and 0.5
      // NaN truncates to 0 (and the camera is then at 0).
      {"NaN", std::numeric_limits<double>::quiet_NaN(), 0.5, 0, 0, 8, 54},
  };
  for (const Case& c : cases) {
    world.m_ScrollX.m_dPos = c.camX;
    world.m_ScrollY.m_dPos = c.camY;
    // CurrentScreenCamera reads both scroll positions once. It keeps each truncated toward zero,
    // as an int and as the same value as a double.
    const cScreenCamera cam = CurrentScreenCamera();
    EXPECT_EQ(cam.ix, c.ix) << c.name;
    EXPECT_EQ(cam.iy, c.iy) << c.name;
    EXPECT_EQ(cam.dix, static_cast<double>(c.ix)) << c.name;
    EXPECT_EQ(cam.diy, static_cast<double>(c.iy)) << c.name;
    cGameObj walker;
    walker.m_dX = 10.25;
    walker.m_dY = 50.5;
    // The picture offsets (2, -4) are subtracted from the box position before the camera is: x
    // gives 10.25 - 2, and y gives 50.5 + 4.
    walker.SetPicRect(2, -4, 20, 20);
    // The object measures from the snapshot passed in, not from the live scroll positions.
    walker.UpdateScreenPosWith(cam);
    EXPECT_EQ(walker.ScrLeft(), c.scrLeft) << c.name;
    EXPECT_EQ(walker.ScrRight(), c.scrLeft + 19) << c.name;
    EXPECT_EQ(walker.ScrTop(), c.scrTop) << c.name;
    EXPECT_EQ(walker.ScrBottom(), c.scrTop + 19) << c.name;
  }
}

TEST_F(GameObjTest, OnScreenAndStageTests) {
  Box(300, 400, 20, 20);
  // Mode 9 moves nothing but refreshes m_dRight and m_dBottom for the screen tests.
  obj.ClampStageX(9);
  obj.ClampStageY(9);
  EXPECT_EQ(obj.IsOnScreen(), 0);  // right edge 319 < camera 320
  obj.m_dRight = 320;              // touching the view's left border
  EXPECT_EQ(obj.IsOnScreen(), 1);
  EXPECT_EQ(obj.IsOnScreenAxisAt(1, 0, 320, 320), 1);
  // The top at 800 is one past the view's last row, 320 + 480 - 1 = 799.
  obj.m_dY = 320 + 480;
  EXPECT_EQ(obj.IsOnScreen(), 0);
  EXPECT_EQ(obj.IsOnScreenAxisAt(0, 1, 320, 320), 1);

  Box(320, 320, 20, 20);
  obj.ClampStageX(9);
  obj.ClampStageY(9);
  EXPECT_EQ(obj.IsInStage(0), 1);
  obj.m_dX = 319;
  obj.ClampStageX(9);
  EXPECT_EQ(obj.IsInStage(0), 0);
  // Argument 0 needs the box wholly inside the map's left edge of 320. Argument 1 still accepts x
  // 319.
  EXPECT_EQ(obj.IsInStage(1), 1);
}

TEST_F(GameObjTest, RemovalAtTheWorldEdge) {
  cRemoveArea none;
  Box(0, 400, 20, 20);
  obj.ClampStageX(9);
  obj.ClampStageY(9);
  // With no removal area, a box is out once it touches the world's first or last column.
  EXPECT_EQ(obj.IsOutOfRange(none), 1);  // touching x = 0
  obj.SetOnScreenFlag(1);
  EXPECT_EQ(obj.IsOutOfRange(none), 0);  // on screen: never
  obj.SetOnScreenFlag(0);
  Box(1, 400, 20, 20);
  obj.ClampStageX(9);
  obj.ClampStageY(9);
  EXPECT_EQ(obj.IsOutOfRange(none), 0);
  Box(1259, 400, 20, 20);  // right edge 1278 = extent - 2
  obj.ClampStageX(9);
  EXPECT_EQ(obj.IsOutOfRange(none), 0);
  obj.m_dX = 1260;
  obj.ClampStageX(9);
  // Right edge 1279 is the world's last column, extent - 1.
  EXPECT_EQ(obj.IsOutOfRange(none), 1);

  // Left edge 2 chips beyond the view: out when trunc(C - 64) >= right.
  cRemoveArea left;
  left.m_LeftOn = 1;
  left.m_LeftDist = 2;
  Box(100, 400, 20, 20);
  obj.ClampStageX(9);
  obj.ClampStageY(9);
  EXPECT_EQ(obj.IsOutOfRange(left), 1);  // right 119 <= trunc(320 - 64)
  obj.m_dX = 237;
  obj.ClampStageX(9);
  EXPECT_EQ(obj.IsOutOfRange(left), 1);  // right 256
  // Right edge 256.5 is above trunc(320 - 64) = 256, so the box stays.
  obj.m_dX = 237.5;
  obj.ClampStageX(9);
  EXPECT_EQ(obj.IsOutOfRange(left), 0);
}

TEST_F(GameObjTest, CopyFromCopiesTheCommonFields) {
  cGameObj a;
  // The expected fly-hit of 2 is the value that mode 3 gives in the fly-mode table.
  a.Setup(3, 1, 0, 2, 9, kItemAnimSource, 0, 0, 0, 10, 10, 10, 10, 1, 3, 5, nullptr);
  a.m_dX = 12.5;
  // After one Step the animation holds a frame count of 1, and CopyFrom carries it into the copy
  // along with the pattern list.
  a.m_Anim.Step();
  cGameObj b;
  b.CopyFrom(a);
  EXPECT_EQ(b.m_nID, 3);
  EXPECT_EQ(b.m_dX, 12.5);
  EXPECT_EQ(b.m_byFlyHit, 2);
  EXPECT_EQ(b.m_Anim.m_nFrames, 1);
  EXPECT_EQ(b.m_Anim.m_Patterns.size(), 1u);
}
