// ctest-label: engine
// The activity pass of a play sub-step leaves a character whose flags cannot
// change as it is and owes it its screen state (on-screen flag and screen
// box): every read gives the state of the pass, whatever moved since, and
// the shots' flags are what the pass of every sub-step would have made them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/CheckedCaches.h"
#include "base/Text.h"
#include "data/Cond.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/World.h"
#include "engine/flow/Conditions.h"
#include "engine/flow/MiscCommands.h"
#include "engine/objects/Chara.h"
#include "engine/rules/PlayStep.h"
#include "engine/rules/Rules.h"
#include "engine/shots/Shot.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/EngineFakes.h"
#include "tests/support/StageBuild.h"

// The file's own namespace keeps its helpers apart from other test files compiled with it.
namespace activity_pass_test {

namespace {

// A 32 x 32 box and picture with its top-left at (x, y).
void Place(cChara& c, double x, double y) {
  c.m_dX = x;
  c.m_dY = y;
  c.m_dRight = x + 31;
  c.m_dBottom = y + 31;
}

cChara MakeChara(double x, double y, bool wholeStage = true) {
  cChara c;
  Place(c, x, y);
  c.m_nW = c.m_nH = c.m_nBaseW = c.m_nBaseH = 32;
  c.m_nBasePicW = c.m_nBasePicH = 32;
  c.SetPicSize(32, 32);
  c.m_bIgnoreRangeX = c.m_bIgnoreRangeY = wholeStage ? 1 : 0;
  return c;
}

// A play sub-step's start: the pass, then the timers saving every box.
void SubStepStart() {
  UpdateActiveObjectsOfSubStep();
  for (cChara& c : CharaList) c.SavePrevBox();
  ActivityPasses.boxesSaved = true;
}

class ActivityFixture : public testing::Test {
 protected:
  ActivityFixture() : world(60, 40) { Camera(100, 50); }
  ~ActivityFixture() override { CharaList.clear(); }
  void Camera(double x, double y) {
    world.m_ScrollX.m_dPos = x;
    world.m_ScrollY.m_dPos = y;
  }
  // Adds a character active on the whole stage and runs the set-up's pass,
  // after which the sub-steps' passes leave its flags as they are.
  cChara& AddSteady(double x, double y) {
    CharaList.push_back(MakeChara(x, y));
    UpdateActiveObjects();
    EXPECT_EQ(CharaList.back().m_bSteadyActivity, 1);
    return CharaList.back();
  }
  enginetest::World world;
};

struct Screen {
  int onScreen, left, right, top;
};
Screen Read(const cChara& c) { return {c.OnScreenFlag(), c.ScrLeft(), c.ScrRight(), c.ScrTop()}; }
void ExpectScreen(const cChara& c, Screen e, const char* what) {
  const Screen s = Read(c);
  EXPECT_EQ(s.onScreen, e.onScreen) << what;
  EXPECT_EQ(s.left, e.left) << what;
  EXPECT_EQ(s.right, e.right) << what;
  EXPECT_EQ(s.top, e.top) << what;
}

// After the timers the character and the camera move: reads give the state
// of the pass until the next pass, which finds the character off screen.
TEST_F(ActivityFixture, ReadsGiveThePassStateAfterTheCharacterAndCameraMoved) {
  cChara& c = AddSteady(700, 200);  // 700..731 within 100..739
  SubStepStart();
  Place(c, 800, 300);
  Camera(0, 0);
  // At the pass: 700 - 100, 200 - 50.
  ExpectScreen(c, {1, 600, 631, 150}, "after the moves");
  ExpectScreen(c, {1, 600, 631, 150}, "read again");
  SubStepStart();
  // 800 is past the view 0..639.
  ExpectScreen(c, {0, 800, 831, 300}, "the next pass");
  // Into view again by the camera alone.
  Camera(500, 0);
  SubStepStart();
  ExpectScreen(c, {1, 300, 331, 300}, "the camera moved to the character");
}

// The screen box brought up to date after the pass: the on-screen flag
// stays the pass's.
TEST_F(ActivityFixture, ScreenBoxUpdateKeepsThePassFlag) {
  cChara& c = AddSteady(700, 200);
  SubStepStart();
  EXPECT_EQ(c.OnScreenFlag(), 1);
  Camera(0, 0);  // 700 is past the view 0..639
  SubStepStart();
  Camera(100, 50);
  c.UpdateScreenPos();
  ExpectScreen(c, {0, 600, 631, 150}, "after the update");
}

// Read between the pass and the timers: the box has not been saved yet,
// and it is still where the pass found it.
TEST_F(ActivityFixture, ReadBeforeTheTimersTakesTheBoxItself) {
  cChara& c = AddSteady(700, 200);
  SubStepStart();
  Place(c, 900, 260);
  Camera(0, 0);
  UpdateActiveObjectsOfSubStep();
  ExpectScreen(c, {0, 900, 931, 260}, "before the timers");
  c.SavePrevBox();
  ActivityPasses.boxesSaved = true;
  Place(c, 10, 10);
  ExpectScreen(c, {0, 900, 931, 260}, "after the timers and a move");
}

// The characters' screen state as a condition list asked in the pass reads
// it: the ones the pass has passed give the new state, the ones after it
// still the previous pass's.
cChara* g_watched[2] = {nullptr, nullptr};
std::vector<Screen> g_seen;
int WatchingCondition(const cCond&, cCharaBase*) {
  for (cChara* c : g_watched)
    if (c) g_seen.push_back(Read(*c));
  return 1;
}

TEST_F(ActivityFixture, ConditionInThePassReadsOldAndNewStates) {
  const CondEvaluator saved = ConditionTable[2];
  ConditionTable[2] = WatchingCondition;
  cChara& before = AddSteady(700, 200);
  CharaList.push_back(MakeChara(300, 200));
  cCond watch;
  watch.m_Kind = 2;
  CharaList.back().m_Def.m_Conds.push_back(watch);
  cChara& after = AddSteady(700, 200);
  g_watched[0] = &before;
  g_watched[1] = &after;
  SubStepStart();
  Place(before, 900, 200);
  Place(after, 900, 200);
  Camera(0, 0);
  g_seen.clear();
  UpdateActiveObjectsOfSubStep();
  ConditionTable[2] = saved;
  g_watched[0] = g_watched[1] = nullptr;
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].onScreen, 0);  // passed: at 900 with the camera at 0
  EXPECT_EQ(g_seen[0].left, 900);
  EXPECT_EQ(g_seen[1].onScreen, 1);  // not yet: at 700 with the camera at 100
  EXPECT_EQ(g_seen[1].left, 600);
  EXPECT_EQ(g_seen[1].top, 150);
  ExpectScreen(after, {0, 900, 931, 200}, "after the pass");
}

// A condition list that moves the camera while the pass asks it: the
// characters before it are on screen by the camera at the start and placed
// by the moved one; those after it are both by the moved camera.
int CameraMovingCondition(const cCond&, cCharaBase*) {
  CurrentWorld().m_ScrollX.m_dPos = 1000;
  return 1;
}

TEST_F(ActivityFixture, ConditionMovingTheCameraInThePass) {
  const CondEvaluator saved = ConditionTable[3];
  ConditionTable[3] = CameraMovingCondition;
  cChara& before = AddSteady(200, 200);
  CharaList.push_back(MakeChara(1500, 200));
  cCond moves;
  moves.m_Kind = 3;
  CharaList.back().m_Def.m_Conds.push_back(moves);
  cChara& after = AddSteady(200, 200);
  SubStepStart();
  Camera(100, 50);
  UpdateActiveObjectsOfSubStep();
  ConditionTable[3] = saved;
  ExpectScreen(before, {1, -800, -769, 150}, "before the list");
  ExpectScreen(after, {0, -800, -769, 150}, "after the list");
}

// What an owed screen state is worked out from is written only through the
// setter that settles it first: no code outside the object reaches the
// inputs, the state or the pass owed.
template <class T>
concept ScreenInputsWritable = requires(T& o) {
  o.m_ScreenIn = {};
};
template <class T>
concept ScreenStateWritable = requires(T& o) {
  o.m_Screen = {};
};
template <class T>
concept OwedPassWritable = requires(T& o) {
  o.m_dwOwedPass = 1u;
};
template <class T>
concept PrevBoxWritable = requires(T& o) {
  o.m_PrevBox = cRectD{};
};
static_assert(!ScreenInputsWritable<cChara> && !ScreenStateWritable<cChara> && !OwedPassWritable<cChara> &&
              !PrevBoxWritable<cChara>);
// Only a stage character is owed a screen state: working it out reads the
// box that a stage character's timers saved.
template <class T>
concept OwesScreen = requires(T& o) {
  o.OweScreen(1u);
};
static_assert(OwesScreen<cChara> && !OwesScreen<cGameObj> && !OwesScreen<cShot>);
// The same test finds a public field.
struct OpenFields {
  cGameObj::cScreenInputs m_ScreenIn;
  cGameObj::cScreenState m_Screen;
  uint32_t m_dwOwedPass;
  cRectD m_PrevBox;
};
static_assert(ScreenInputsWritable<OpenFields> && ScreenStateWritable<OpenFields> && OwedPassWritable<OpenFields> &&
              PrevBoxWritable<OpenFields>);

// Each setter of what the screen box depends on, and the commands that call
// them, after the pass: the owed box is the one of the pass.
TEST_F(ActivityFixture, ChangesAfterThePassKeepThePassScreenBox) {
  world.m_ScrollX.m_dAutoSpeed = 1;  // the auto-scroll moves the camera
  Camera(100.5, 50);
  struct Case {
    const char* name;
    int fly, sync;  // before the pass
    void (*change)(cChara&);
    int left;  // the pass's
  };
  // At x 700.2: a walker, or a flyer not kept with the scroll, is at
  // TruncToInt((700.2 - 0) - 100) = 600; a flyer kept with the scroll under
  // the auto-scroll at TruncToInt(700.2 - 100.5) = 599. Each change would
  // give the other one, or move the box by the picture's new offsets.
  const Case cases[] = {
      {"the picture's offsets and size", 0, 1, [](cChara& c) { c.SetPicRect(5, 7, 40, 48); }, 600},
      {"the picture's size", 0, 1, [](cChara& c) { c.SetPicSize(40, 48); }, 600},
      {"a larger picture", 0, 1, [](cChara& c) { c.SetScale(2, 1); }, 600},
      {"flight", 0, 1, [](cChara& c) { c.SetFlying(1); }, 600},
      {"flight mode", 0, 1, [](cChara& c) { c.SetFlyMode(1); }, 600},
      {"walking", 1, 1, [](cChara& c) { c.SetFlying(0); }, 599},
      {"scroll sync ended", 1, 1, [](cChara& c) { c.SetScrollSync(0); }, 599},
      {"scroll sync started", 1, 0, [](cChara& c) { c.SetScrollSync(1); }, 600},
      {"scroll sync ended by the status command", 1, 1,
       [](cChara& c) {
         cFlowCmd unsync;
         unsync.m_CmdKind = 23;
         unsync.m_Params = cVector<int32_t>(std::vector<int32_t>{0, 6, 0});  // self, scroll sync, off
         DoStatusOperation2(&c, &unsync);
         EXPECT_EQ(c.ScrollSync(), 0);
       },
       599},
  };
  for (const Case& k : cases) {
    CharaList.clear();
    cChara& c = AddSteady(700.2, 200);
    c.SetFlying(k.fly);
    c.SetScrollSync(k.sync);
    SubStepStart();
    k.change(c);
    ExpectScreen(c, {1, k.left, k.left + 31, 150}, k.name);
  }
}

// Every item the status command stores up to 31, the known ones and those
// after them, written after the pass with two values: the owed box is the
// pass's whatever an item writes. An item that changes what the box is
// worked out from without settling it first fails here, and in the checked
// build stops at the read.
TEST_F(ActivityFixture, EveryStatusItemAfterThePassKeepsThePassScreenBox) {
  for (int item = 0; item < 32; ++item) {
    for (const int value : {1, 2}) {
      CharaList.clear();
      cChara& c = AddSteady(700, 200);
      SubStepStart();
      cFlowCmd status;
      status.m_CmdKind = 23;
      status.m_Params = cVector<int32_t>(std::vector<int32_t>{0, item, value});  // self
      DoStatusOperation2(&c, &status);
      const std::string name = "item " + std::to_string(item) + " value " + std::to_string(value);
      ExpectScreen(c, {1, 600, 631, 150}, name.c_str());
      EXPECT_EQ(c.ScrBottom(), 181) << name;
    }
  }
}

// The checked build works an owed state out at its pass as well and
// compares it with the one settled later: what the state is worked out
// from, changed between them without settling, stops the read, saying the
// object, the pass and both states.
TEST_F(ActivityFixture, CheckedOwedStateStopsOnAnInputChangedUnsettled) {
  if (!kCheckedCaches) GTEST_SKIP() << "the checked form is built in the sanitizer build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    void (*lie)(cChara&);
    const char* said;
  };
  const Case cases[] = {
      {"the box saved again after the timers", [](cChara& c) { Place(c, 705, 200), c.SavePrevBox(); },
       "settled box \\(605, 150\\)-\\(636, 181\\) on screen 1, worked out at the pass box \\(600, 150\\)-\\(631, "
       "181\\) on screen 1"},
      {"the pass's camera written", [](cChara&) { ActivityPasses.camera[ActivityPasses.count & 1].dix = 97; },
       "settled box \\(603, 150\\)-\\(634, 181\\) on screen 1, worked out at the pass box \\(600, 150\\)-\\(631, "
       "181\\) on screen 1"},
      {"the pass's camera moved off the character",
       [](cChara&) { ActivityPasses.camera[ActivityPasses.count & 1].y = 300; },
       "settled box \\(600, 150\\)-\\(631, 181\\) on screen 0, worked out at the pass box \\(600, 150\\)-\\(631, "
       "181\\) on screen 1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CharaList.clear();
    CharaList.push_back(MakeChara(300, 200));
    cChara& c = AddSteady(700, 200);
    c.m_nObjKind = kObjStageChara;
    c.m_nID = 7;
    SubStepStart();
    const std::string said =
        "cache differs from its plain form: owed screen state: object of kind 1, id 7, character "
        "1 of the list, owed by activity pass [0-9]+: " +
        std::string(k.said);
    EXPECT_DEATH(
        {
          k.lie(c);
          (void)c.ScrLeft();
        },
        said);
  }
}

// A write after the pass stands: the rest of the state is the pass's.
TEST_F(ActivityFixture, WritesAfterThePassStand) {
  cChara& c = AddSteady(700, 200);
  SubStepStart();
  c.SetOnScreenFlag(0);
  ExpectScreen(c, {0, 600, 631, 150}, "the flag written");
  SubStepStart();
  c.SetScrLeft(5);
  ExpectScreen(c, {1, 5, 631, 150}, "the left edge written");
}

// The pass count passing its largest value: the pass after it owes the
// character its state, and takes the other camera slot, so that a condition
// list asked in it reads the state still owed by the pass before.
TEST_F(ActivityFixture, PassCountWrapping) {
  const CondEvaluator saved = ConditionTable[2];
  ConditionTable[2] = WatchingCondition;
  CharaList.push_back(MakeChara(300, 200));
  cCond watch;
  watch.m_Kind = 2;
  CharaList.back().m_Def.m_Conds.push_back(watch);
  cChara& c = AddSteady(700, 200);
  g_watched[0] = &c;
  ActivityPasses.count = UINT32_MAX - 1;
  SubStepStart();  // the largest pass, with the camera at (100, 50)
  Place(c, 600, 250);
  Camera(0, 0);
  g_seen.clear();
  SubStepStart();
  ConditionTable[2] = saved;
  g_watched[0] = nullptr;
  EXPECT_NE(ActivityPasses.count, 0u);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].onScreen, 1);
  EXPECT_EQ(g_seen[0].left, 600);  // 700 - 100
  EXPECT_EQ(g_seen[0].top, 150);   // 200 - 50
  Place(c, 900, 400);
  ExpectScreen(c, {1, 600, 631, 250}, "after the wrap");
}

// A copy takes the state of the pass, however many passes follow.
TEST_F(ActivityFixture, CopyKeepsThePassState) {
  cChara& c = AddSteady(700, 200);
  SubStepStart();
  Place(c, 900, 200);
  const cChara copy = c;
  Camera(0, 0);
  SubStepStart();
  Camera(300, 100);
  SubStepStart();
  ExpectScreen(copy, {1, 600, 631, 150}, "the copy");
}

// The set-up's pass after sub-steps: the character is worked out afresh.
TEST_F(ActivityFixture, FullPassAfterSubStepsGivesTheNewState) {
  cChara& c = AddSteady(700, 200);
  SubStepStart();
  Place(c, 900, 200);
  UpdateActiveObjects();
  ExpectScreen(c, {0, 800, 831, 150}, "the full pass");
}

// A character with a range crosses its edge: the next pass takes it out of
// range and operation, and it is never left as it is.
TEST_F(ActivityFixture, CharacterCrossingTheRangeEdge) {
  struct Case {
    const char* name;
    int ignoreX, ignoreY;
    double outX, outY;  // past the view's right edge (739) or bottom (529)
    double inX, inY;    // on the last pixel column or row of the view
  };
  const Case cases[] = {
      {"both axes, out on the right", 0, 0, 745, 200, 739, 200},
      {"the horizontal axis only", 0, 1, 745, 200, 739, 200},
      {"the vertical axis only", 1, 0, 700, 530, 700, 529},
  };
  for (const Case& k : cases) {
    CharaList.clear();
    CharaList.push_back(MakeChara(700, 200, false));
    cChara& c = CharaList.back();
    c.m_bIgnoreRangeX = k.ignoreX;
    c.m_bIgnoreRangeY = k.ignoreY;
    c.m_bFalling = c.m_bJumping = 0;  // standing: out of range it stops
    UpdateActiveObjects();
    EXPECT_EQ(c.m_bSteadyActivity, 0) << k.name;
    SubStepStart();
    EXPECT_EQ(c.m_bOperating, 1) << k.name;
    Place(c, k.outX, k.outY);
    EXPECT_EQ(c.m_bOperating, 1) << k.name;  // until the next pass
    SubStepStart();
    EXPECT_EQ(c.m_bInRange, 0) << k.name;
    EXPECT_EQ(c.m_bOperating, 0) << k.name;
    EXPECT_EQ(c.OnScreenFlag(), 0) << k.name;
    Place(c, k.inX, k.inY);
    SubStepStart();
    EXPECT_EQ(c.m_bOperating, 1) << k.name;
    EXPECT_EQ(c.OnScreenFlag(), 1) << k.name;
  }
}

// A character of a group active on the whole stage keeps its group active
// on every pass: a member out of range goes on operating through it.
TEST_F(ActivityFixture, WholeStageMemberKeepsItsGroupActive) {
  CharaList.push_back(MakeChara(700, 200));
  CharaList.push_back(MakeChara(2000, 200, false));  // past the view 100..739
  for (cChara& c : CharaList) {
    c.m_Def.m_InGroup = 1;
    c.m_Def.m_GroupNo = 5;
    c.m_bFalling = c.m_bJumping = 0;
  }
  cChara& far = CharaList.back();
  UpdateActiveObjects();
  for (int step = 0; step < 3; ++step) {
    SubStepStart();
    EXPECT_EQ(far.m_bInRange, 0) << step;
    EXPECT_EQ(far.m_bOperating, 1) << step;
    EXPECT_EQ(world.m_GroupActive[5], 1) << step;
  }
}

// A new set-up with a condition list that fails: the character is no
// longer left as it was.
int FailingCondition(const cCond&, cCharaBase*) { return 0; }

TEST_F(ActivityFixture, SetUpEndsTheSteadyState) {
  const CondEvaluator saved = ConditionTable[2];
  ConditionTable[2] = FailingCondition;
  // The camera at the origin: a box cleared to (0, 0) would be on screen.
  Camera(0, 0);
  cChara& c = AddSteady(300, 200);
  SubStepStart();
  cCharaDef def;
  def.m_ActiveRange = 3;
  cCond fails;
  fails.m_Kind = 2;
  def.m_Conds.push_back(fails);
  c.Setup(c.m_nID, &def, nullptr, 0, 0, 0);
  // Set up afresh: off screen until a pass finds it, as any new character;
  // the screen box stays the pass's.
  ExpectScreen(c, {0, 300, 331, 200}, "set up, before the next pass");
  Place(c, 700, 200);
  SubStepStart();
  ConditionTable[2] = saved;
  EXPECT_EQ(c.m_bActive, 0);
  EXPECT_EQ(c.m_bOperating, 0);
  EXPECT_EQ(c.OnScreenFlag(), 0);
}

// A shot set up after a pass is inactive until the next pass, on any
// sub-step; its on-screen flag is worked out on a frame's first sub-step.
TEST_F(ActivityFixture, ShotsOnLaterSubSteps) {
  cEdShot def;
  ShotLaunch launch;
  launch.nX = 300;
  launch.nY = 200;
  world.m_nSubStep = 2;
  UpdateActiveObjectsOfSubStep();
  Player.emplace_back();
  cShot shot;
  shot.Setup(1, &Player[0], 11, &def, launch);
  world.m_Shots.push_back(shot);
  cShot& s = world.m_Shots.back();
  EXPECT_EQ(s.IsActive(), 0);
  world.m_nSubStep = 3;
  UpdateActiveObjectsOfSubStep();
  EXPECT_EQ(s.IsActive(), 1);
  world.m_nSubStep = 1;
  UpdateActiveObjectsOfSubStep();
  EXPECT_EQ(s.m_bActive, 1);
  EXPECT_EQ(s.OnScreenFlag(), s.IsOnScreen());
  EXPECT_EQ(s.OnScreenFlag(), 1);
  world.m_Shots.clear();
  Player.clear();
}

// Whole frames of walking characters active on the whole stage, read after
// each frame: their screen state is that of their boxes at the start of the
// frame's last sub-step, which the sub-step's timers saved.
TEST(ActivityFrames, ReadsAfterAFrameGiveTheLastSubStepStart) {
  const cStage savedStage = Stage;
  const cSystem savedSystem = SystemData;
  const cSaveData savedSave = SaveData;
  SystemData.m_Replay = 0;
  testsupport::NewStage(40, 12);
  Stage.m_HitLevel = 3;
  Stage.m_PlacedCharas.push_back(testsupport::PlacedChara(0, 1, 6));
  testsupport::AddFloor(7);
  for (int i = 0; i < 12; ++i) {
    cCharaDef d = testsupport::PlacedChara(1, 4 + 3 * i, 6);
    d.m_ActiveRange = 3;
    d.m_Flows = testsupport::WalkFlow(40);
    Stage.m_PlacedCharas.push_back(d);
  }
  PlayerInput.assign(1, cInput());
  cPlayWorld world;
  PlayScene = &world;
  world.SetSceneState(2, 0);
  SetStage(&world, 0, 0);
  const double cx = world.m_ScrollX.m_dPos, cy = world.m_ScrollY.m_dPos;
  int steady = 0, movedInLastSubStep = 0;
  for (int f = 0; f < 40; ++f) {
    ASSERT_EQ(PlayFrame(&world), kFrameDone);
    ASSERT_EQ(world.m_ScrollX.m_dPos, cx);  // the hero stands: the camera stays
    ASSERT_EQ(world.m_ScrollY.m_dPos, cy);
    for (const cChara& c : CharaList) {
      if (!c.m_bSteadyActivity || c.IsFlying()) continue;
      ++steady;
      const cRectD& b = c.PrevBox();
      if (b.left != c.m_dX) ++movedInLastSubStep;
      const int onScreen = b.right >= cx && cx + 640 > b.left && b.bottom >= cy && cy + 480 > b.top ? 1 : 0;
      EXPECT_EQ(c.OnScreenFlag(), onScreen) << "frame " << f;
      EXPECT_EQ(c.ScrLeft(), TruncToInt((b.left - c.PicOfsX()) - TruncToInt(cx))) << "frame " << f;
      EXPECT_EQ(c.ScrTop(), TruncToInt((b.top - c.PicOfsY()) - TruncToInt(cy))) << "frame " << f;
    }
  }
  EXPECT_GT(steady, 0);
  EXPECT_GT(movedInLastSubStep, 0);
  testsupport::ReleaseRunningWorld();
  Stage = savedStage;
  SystemData = savedSystem;
  SaveData = savedSave;
}

}  // namespace

}  // namespace activity_pass_test
