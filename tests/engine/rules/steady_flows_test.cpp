// ctest-label: engine
// Steady runs of the flows: a stage character whose flow update of a
// sub-step would only count its waiting commands down and walk on ground it
// has read takes the sub-step at once. Each kind of input the update reads
// changed in the middle of a run must play as the whole update plays it.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/CheckedCaches.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/World.h"
#include "engine/WorldHash.h"
#include "engine/flow/FlowRun.h"
#include "engine/flow/Triggers.h"
#include "engine/objects/BlockMap.h"
#include "engine/objects/Chara.h"
#include "engine/rules/PlayStep.h"
#include "engine/rules/Rules.h"
#include "tests/support/StageBuild.h"
#include "tests/support/StagePlayScope.h"

// The file's own namespace keeps its helpers apart from other test files compiled with it.
namespace steady_flows_test {

namespace {

using testsupport::FlowCommand;
using testsupport::PlacedChara;

constexpr int kFloorRow = 6;
constexpr int kMarginCells = 10;  // the map's margin above and left of the stage
constexpr int kWalkerCol = 8;
constexpr int kChangeFrame = 30;  // both runs are mid-way: the walk's 300 sub-steps, the wait's 18
constexpr int kFramesAfter = 40;

// The walker's flows: the walk (one pixel a sub-step, 300 sub-steps), a wait
// of 18 sub-steps followed by a silent sound, both raised every sub-step,
// and an idle wait raised when the walker is damaged.
cVector<cFlow> WalkerFlows() {
  cVector<cFlow> flows = testsupport::WalkFlow(10);
  flows.emplace_back();
  flows[1].m_Trigger = kTriggerAlways;
  flows[1].m_FlowId = 2;
  flows[1].m_Cmds.push_back(FlowCommand(1, 3, 0));
  flows[1].m_Cmds.push_back(FlowCommand(35, 0, 1));
  flows.emplace_back();
  flows[2].m_Trigger = kTriggerDamaged;
  flows[2].m_FlowId = 3;
  flows[2].m_Cmds.push_back(FlowCommand(1, 2, 0));
  return flows;
}

// One sub-step a frame, a floor, the hero at the left and the walker.
void BuildStage() {
  testsupport::NewStage(24, 8);
  Stage.m_HitLevel = 1;
  cCharaDef hero = PlacedChara(0, 1, kFloorRow - 1);
  hero.m_Faction = 0;
  Stage.m_PlacedCharas.push_back(hero);
  testsupport::AddFloor(kFloorRow);
  cCharaDef d = PlacedChara(1, kWalkerCol, kFloorRow - 1);
  d.m_Faction = 1;
  d.m_ActiveRange = 3;
  d.m_Facing = 1;
  d.m_Flows = WalkerFlows();
  Stage.m_PlacedCharas.push_back(d);
}

// The stage of BuildStage set in a world of its own and in play; at the end
// the running world is let go and the stage, system data and save put back.
class WalkerStage {
 public:
  WalkerStage() {
    BuildStage();
    PlayScene = &world_;
    world_.SetSceneState(cPlayWorld::kPlay, 0);
    SetStage(&world_, 0, 0);
  }
  WalkerStage(const WalkerStage&) = delete;
  WalkerStage& operator=(const WalkerStage&) = delete;

  cPlayWorld& World() { return world_; }

 private:
  cPlayWorld world_;
  testsupport::StagePlayScope scope_;  // after the world, so that it ends first
};

int observedRaises = 0;
void CountRaise(const cCharaBase&, int) { ++observedRaises; }

// The floor cell under a map column made solid or empty (a map write; the
// map's rows count from the margin).
void SetFloorCell(int col, bool solid) {
  cBlockDef def;
  def.m_Hit = solid ? 1 : 0;
  BlockMap.Place(BlockIndex(col, kFloorRow + kMarginCells), def);
}
void EmptyFloorCell(int col) { SetFloorCell(col, false); }

struct InputChange {
  const char* name;
  std::function<void(cPlayWorld&, cChara&)> change;
  bool endsRun;  // the change goes through the runs' door, which ends the kept run
};

// The walker's column under its right edge, one cell on.
int AheadCol(const cChara& c) { return static_cast<int>(c.m_dRight) / 32 + 1; }

const InputChange kChanges[] = {
    {"nothing", [](cPlayWorld&, cChara&) {}, false},
    {"facing turned", [](cPlayWorld&, cChara& c) { c.m_bFaceRight = !c.m_bFaceRight; }, false},
    {"impact", [](cPlayWorld&, cChara& c) { c.m_dImpactX = 3; }, false},
    {"turn pending", [](cPlayWorld&, cChara& c) { c.m_nTurnSide = 0; }, false},
    {"moved a cell on",
     [](cPlayWorld&, cChara& c) {
       c.m_dX += 32;
       c.m_dRight += 32;
     },
     false},
    {"floor ahead removed (a map write)", [](cPlayWorld&, cChara& c) { EmptyFloorCell(AheadCol(c) - 1); }, false},
    {"a far cell written", [](cPlayWorld&, cChara&) { EmptyFloorCell(22); }, false},
    {"hit points gone", [](cPlayWorld&, cChara& c) { c.m_nHp = 0; }, false},
    {"vanished", [](cPlayWorld&, cChara& c) { c.m_bVanished = 1; }, false},
    {"crush grace", [](cPlayWorld&, cChara& c) { c.m_nCrushGrace = 4; }, false},
    {"animation changed", [](cPlayWorld&, cChara& c) { c.m_Anim.Change(0, 1); }, false},
    {"command velocity", [](cPlayWorld&, cChara& c) { c.m_dVX2 = 1; }, false},
    {"auto-scroll followed",
     [](cPlayWorld& w, cChara& c) {
       w.m_ScrollX.m_dAutoSpeed = 0.5;
       c.m_Def.m_ScrollSync = 1;
     },
     false},
    {"early latch", [](cPlayWorld&, cChara&) { SystemData.m_Switch744 = 1; }, false},
    {"event observer", [](cPlayWorld&, cChara&) { SetEventObserver(CountRaise); }, false},
    {"removal pending",
     [](cPlayWorld&, cChara& c) {
       c.m_FlowRuns.Edit()[1].bDelete = 1;
       c.m_bRemovePending = 1;
     },
     true},
    {"run paused", [](cPlayWorld&, cChara& c) { c.m_FlowRuns.Edit()[0].bPaused = 1; }, true},
    {"wait nearly over", [](cPlayWorld&, cChara& c) { c.m_FlowRuns.Edit()[1].CmdRuns[0].nLeft = 2; }, true},
    {"walk faster", [](cPlayWorld&, cChara& c) { c.m_FlowRuns.Edit()[0].CmdRuns[0].dSpeed = 2; }, true},
    {"event raised", [](cPlayWorld&, cChara& c) { RaiseEvent(&c, kTriggerDamaged); }, true},
};

cChara& Walker() { return CharaList.back(); }

// What each frame leaves: the world's hash and what the flow update writes
// beside it.
void Record(std::vector<uint64_t>& out, const cPlayWorld& w, PlayFrameResult r) {
  out.push_back(static_cast<uint64_t>(r));
  out.push_back(WorldHash(w));
  out.push_back(EventsRaised);
  out.push_back(static_cast<uint64_t>(observedRaises));
  out.push_back(CharaList.size());
  if (CharaList.empty()) return;
  const cChara& c = Walker();
  out.push_back(static_cast<uint64_t>(c.m_Anim.m_nAnim));
  out.push_back(static_cast<uint64_t>(c.m_nCrushGrace));
  out.push_back(static_cast<uint64_t>(c.m_bMovedThisUpdate));
  out.push_back(static_cast<uint64_t>(c.m_bScreenAnchorX));
  // The latches decide a restart later in the same frame.
  for (const cFlowRun& run : c.m_FlowRuns.Read()) out.push_back(static_cast<uint64_t>(run.bTriggered));
}

struct Played {
  std::vector<uint64_t> frames;
  int keptBefore = 0;  // the walker's steady sub-steps left before the change
  int keptAfter = 0;   // and right after it
};

// Plays the stage, making `change` after kChangeFrame frames.
Played Play(const InputChange& change, bool plain) {
  SteadyFlowsPlainOnly = plain;
  EventsRaised = 0;
  observedRaises = 0;
  Played out;
  {
    WalkerStage stage;
    cPlayWorld& world = stage.World();
    for (int f = 0; f < kChangeFrame; ++f) Record(out.frames, world, PlayFrame(&world));
    out.keptBefore = Walker().m_FlowRuns.SteadyLeft();
    change.change(world, Walker());
    out.keptAfter = Walker().m_FlowRuns.SteadyLeft();
    for (int f = 0; f < kFramesAfter; ++f) {
      const PlayFrameResult r = PlayFrame(&world);
      Record(out.frames, world, r);
      if (r != kFrameDone) break;
    }
  }
  SetEventObserver(nullptr);
  SteadyFlowsPlainOnly = false;
  return out;
}

TEST(SteadyFlowRuns, EachInputChangedMidRunPlaysAsTheWholeUpdate) {
  for (const InputChange& change : kChanges) {
    SCOPED_TRACE(change.name);
    const Played steady = Play(change, false);
    const Played plain = Play(change, true);
    // The change falls inside a kept run, and no run is kept plainly.
    EXPECT_GT(steady.keptBefore, 0);
    EXPECT_EQ(plain.keptBefore, 0);
    EXPECT_EQ(steady.keptAfter == 0, change.endsRun);
    EXPECT_EQ(steady.frames, plain.frames);
  }
}

// The walk's 300 sub-steps and the wait's 18, both started at the first
// sub-step: after 30 sub-steps the walk has 270 left and has taken 30
// steps. The wait ends at sub-step 18, the sound ends its flow at 19, and
// the raise of sub-step 20 starts it again: 11 of its 18 have gone by 30.
TEST(SteadyFlowRuns, CountdownsAreThoseOfEverySubStep) {
  WalkerStage stage;
  cPlayWorld& world = stage.World();
  for (int f = 0; f < kChangeFrame; ++f) ASSERT_EQ(PlayFrame(&world), kFrameDone);
  const cVector<cFlowRun>& runs = Walker().m_FlowRuns.Read();
  EXPECT_GT(Walker().m_FlowRuns.SteadyLeft(), 0);
  EXPECT_EQ(runs[0].CmdRuns[0].nLeft, 300 - kChangeFrame);
  EXPECT_EQ(runs[0].nSteps, kChangeFrame);
  EXPECT_EQ(runs[1].CmdRuns[0].nLeft, 18 - (kChangeFrame - 19));
}

// Each way to the runs pays the steady sub-steps they are owed: three
// sub-steps taken after the previous test's 30 (so that nothing else in a
// frame reaches the runs in between) leave the walk 267 of its 300 after
// 33 steps and the wait 4 of its 18 after 14, so the kept run 3.
TEST(SteadyFlowRuns, EveryWayToTheRunsSeesThePaidCounts) {
  constexpr int kTaken = 3;
  struct Way {
    const char* name;
    int keptLeft;  // the steady sub-steps left after the read
    cVector<cFlowRun> (*read)(cFlowRuns&);
  };
  const Way ways[] = {
      {"read", 3, [](cFlowRuns& r) { return r.Read(); }},
      {"edit", 0, [](cFlowRuns& r) { return r.Edit(); }},
      {"sub-steps left, then read", 3,
       [](cFlowRuns& r) {
         EXPECT_EQ(r.SteadyLeft(), 3);
         return r.Read();
       }},
      {"copy", 3, [](cFlowRuns& r) { return cFlowRuns(r).Read(); }},
      {"assigned", 3,
       [](cFlowRuns& r) {
         cFlowRuns other;
         other = r;
         return other.Read();
       }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    WalkerStage stage;
    cPlayWorld& world = stage.World();
    for (int f = 0; f < kChangeFrame; ++f) ASSERT_EQ(PlayFrame(&world), kFrameDone);
    for (int i = 0; i < kTaken; ++i) ASSERT_EQ(StageCharaSubStepFlows(&Walker()), 0);
    const cVector<cFlowRun> runs = way.read(Walker().m_FlowRuns);
    EXPECT_EQ(runs[0].CmdRuns[0].nLeft, 300 - kChangeFrame - kTaken);
    EXPECT_EQ(runs[0].nSteps, kChangeFrame + kTaken);
    EXPECT_EQ(runs[1].CmdRuns[0].nLeft, 7 - kTaken);
    EXPECT_EQ(runs[1].nSteps, kChangeFrame - 19 + kTaken);
    EXPECT_EQ(Walker().m_FlowRuns.SteadyLeft(), way.keptLeft);
    // Read again, nothing is paid twice.
    EXPECT_EQ(Walker().m_FlowRuns.Read()[0].CmdRuns[0].nLeft, 300 - kChangeFrame - kTaken);
  }
}

// Changes a frame's other passes would wash out, made between sub-steps
// taken apart from a frame: the walker turned right on a ledge whose ground
// lies under its left edge only (the walk turns it back), the same with the
// ledge's hole filled under the right edge (a map write under the kept
// ground: the walk goes on right), and a vertical velocity of -0 (the walk's
// addition makes it +0).
TEST(SteadyFlowRuns, SubStepsTakenApartPlayAsTheWholeUpdate) {
  struct Change {
    const char* name;
    void (*change)(cChara&);
  };
  const Change changes[] = {
      {"turned right on a ledge", [](cChara& c) { c.m_bFaceRight = 1; }},
      {"turned right, the hole filled",
       [](cChara& c) {
         c.m_bFaceRight = 1;
         SetFloorCell(static_cast<int>(c.m_dRight) / 32, true);
       }},
      {"vertical velocity -0", [](cChara& c) { c.m_dVY = -0.0; }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    std::vector<uint64_t> played[2];
    int kept = 0;
    for (const bool plain : {false, true}) {
      SteadyFlowsPlainOnly = plain;
      WalkerStage stage;
      cPlayWorld& world = stage.World();
      for (int f = 0; f < kChangeFrame; ++f) ASSERT_EQ(PlayFrame(&world), kFrameDone);
      cChara& c = Walker();
      // The left edge 8 pixels short of the next column, the floor under
      // the right edge's column removed: a whole update reads the ledge
      // (the box's pixels and the map's cells count from the margin).
      const double dx = (static_cast<int>(c.m_dX) / 32 + 1) * 32 - 8 - c.m_dX;
      c.m_dX += dx;
      c.m_dRight += dx;
      EmptyFloorCell(static_cast<int>(c.m_dRight) / 32);
      ASSERT_EQ(StageCharaSubStepFlows(&c), 0);
      ASSERT_EQ(c.m_bFaceRight, 0);  // turned toward the ground
      if (!plain) kept = c.m_FlowRuns.SteadyLeft();
      change.change(c);
      ASSERT_EQ(StageCharaSubStepFlows(&c), 0);
      for (const uint64_t v : {static_cast<uint64_t>(c.m_bFaceRight), std::bit_cast<uint64_t>(c.m_dVX),
                               std::bit_cast<uint64_t>(c.m_dVY), static_cast<uint64_t>(c.m_bMovedThisUpdate),
                               static_cast<uint64_t>(c.m_FlowRuns.Read()[0].CmdRuns[0].nLeft)})
        played[plain].push_back(v);
      SteadyFlowsPlainOnly = false;
    }
    // The second sub-step was a steady one: the walk's ground was kept.
    EXPECT_GT(kept, 0);
    EXPECT_EQ(played[0], played[1]);
  }
}

// The walk's ground noted wrongly: the walker's memo moved to other cells
// around the runs' door, so that its own check no longer holds where the
// noted bounds do. The checked form stops naming the walker.
TEST(SteadyFlowRunsDeathTest, CheckedFormStopsAGroundNotedWrongly) {
  if (!kCheckedCaches) GTEST_SKIP() << "the checked form is built only in the sanitizer build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        testsupport::StagePlayScope scope;
        BuildStage();
        cPlayWorld world;
        PlayScene = &world;
        world.SetSceneState(cPlayWorld::kPlay, 0);
        SetStage(&world, 0, 0);
        for (int f = 0; f < kChangeFrame; ++f) PlayFrame(&world);
        GroundCellsMemo& memo = Walker().m_GroundCells;
        memo.Keep(memo.colL + 5, memo.colR + 5, memo.row, memo.side, memo.left, memo.right);
        PlayFrame(&world);
      },
      "steady flow run's ground: character [0-9]+, sub-step [0-9]+");
}

// A run kept wrongly: a command run's countdown written through a pointer
// taken before the run was kept, around the runs' door. The checked form
// works the sub-step out plainly and stops naming the walker, the sub-step
// and the wait's run, which the plain form moves on to its sound.
TEST(SteadyFlowRunsDeathTest, CheckedFormStopsARunKeptWrongly) {
  if (!kCheckedCaches) GTEST_SKIP() << "the checked form is built only in the sanitizer build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        WalkerStage stage;
        cPlayWorld& world = stage.World();
        cCmdRun* wait = &Walker().m_FlowRuns.Edit()[1].CmdRuns[0];
        for (int f = 0; f < kChangeFrame; ++f) PlayFrame(&world);
        wait->nLeft = 1;
        PlayFrame(&world);
      },
      "steady flow run: character [0-9]+, sub-step [0-9]+: run 1 ");
}

}  // namespace

}  // namespace steady_flows_test
