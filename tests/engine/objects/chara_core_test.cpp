// ctest-label: engine
// The running character core: set-up from a definition, the flow lists with
// their runs and lead-in animations, flow removal, links and targets.
#include <gtest/gtest.h>

#include <climits>
#include <iterator>

#include "data/Database.h"
#include "data/Stage.h"
#include "engine/World.h"
#include "engine/objects/Chara.h"
#include "engine/objects/Hero.h"
#include "tests/engine/objects/CharaTestWorld.h"

namespace {

// Builds a bare flow command of the given kind and time, narrowing each value to its field's
// width, so out-of-range arguments wrap rather than fail.
cFlowCmd Cmd(int kind, int time, int withNext = 0) {
  cFlowCmd c;
  c.m_CmdKind = static_cast<int8_t>(kind);
  c.m_Time = static_cast<int16_t>(time);
  c.m_WithNext = static_cast<uint8_t>(withNext);
  return c;
}

// Builds a flow with the given id and command list; the key conditions stay empty unless a test
// resizes them.
cFlow Flow(int id, std::initializer_list<cFlowCmd> cmds) {
  cFlow f;
  f.m_FlowId = static_cast<int8_t>(id);
  f.m_Cmds = cVector<cFlowCmd>(cmds);
  return f;
}

class CharaCoreTest : public ::testing::Test {
 protected:
  // Resets the global scene, stage, database and character lists before each test so that no state
  // leaks between tests; the hit level defaults to 1, and some tests raise it to 2.
  void SetUp() override {
    PlayScene = &world;
    Stage = cStage();
    Stage.SetHitLevel(1);
    Database = cDatabase();
    Player.clear();
    CharaList.clear();
  }
  // The character lists are cleared while PlayScene still points at the world, so characters are
  // destroyed before the scene pointer is dropped.
  void TearDown() override {
    CharaList.clear();
    Player.clear();
    PlayScene = nullptr;
  }

  // Checks run i against flow i, its key conditions and commands.
  static void ExpectBound(cChara& c) {
    // Runs hold raw pointers into m_Def.m_Flows and their command and condition vectors, so any
    // insertion, removal or copy that moves those vectors must rebind every run; this check
    // catches a stale pointer or a length mismatch.
    ASSERT_EQ(c.m_FlowRuns.Edit().size(), c.m_Def.m_Flows.size());
    for (size_t i = 0; i < c.m_FlowRuns.Edit().size(); ++i) {
      const cFlowRun& r = c.m_FlowRuns.Edit()[i];
      cFlow& f = c.m_Def.m_Flows[i];
      EXPECT_EQ(r.nIndex, static_cast<int>(i));
      EXPECT_EQ(r.lpFlow, &f);
      ASSERT_EQ(r.CmdRuns.size(), f.m_Cmds.size());
      for (size_t j = 0; j < r.CmdRuns.size(); ++j) EXPECT_EQ(r.CmdRuns[j].lpCmd, &f.m_Cmds[j]);
      ASSERT_EQ(r.KeyConds.size(), f.m_KeyConds.size());
      for (size_t j = 0; j < r.KeyConds.size(); ++j) EXPECT_EQ(r.KeyConds[j], &f.m_KeyConds[j]);
    }
  }

  cPlayWorld world;
};

TEST_F(CharaCoreTest, InitFromDef) {
  cCharaDef def;
  def.m_MaxHp = 30;
  def.m_MaxSp = 7;
  def.m_ViewRange = -2;
  def.m_StopEase = 100;
  def.m_ScrollSync = 1;
  def.m_CharaEffect = 5;
  def.m_CharaEffectArg1 = 1;
  def.m_CharaEffectArg2 = 3;
  Stage.SetHitLevel(2);
  cChara c;
  c.m_Vars.assign(3, 9);
  // The spawn tag is -3, and m_Vars starts with three 9s but ends up as nine zeros.
  c.InitFromDef(&def, 100.5, 200, -3);
  EXPECT_EQ(c.m_nSpawnTag, -3);
  EXPECT_EQ(c.m_nHp, 30);
  EXPECT_EQ(c.m_nSp, 7);
  EXPECT_EQ(c.m_Targets, cVector<cCharaBase*>(4, nullptr));
  EXPECT_EQ(c.m_Vars, cVector<int32_t>(9, 0));
  EXPECT_EQ(c.m_FlowIdBusy.size(), 27u);
  EXPECT_EQ(c.m_FlowIdStopped.size(), 27u);
  EXPECT_EQ(c.m_FlowIdStarted.size(), 27u);
  // View range -2 is expected to become a sight of -32, and stop ease 100 to become a deceleration
  // of 0.25 with hit level 2.
  EXPECT_EQ(c.m_nSight, -32);
  EXPECT_DOUBLE_EQ(c.m_dDecel, 100 * 0.01 / 4);
  EXPECT_EQ(c.ScrollSync(), 1);
  EXPECT_EQ(c.m_bFalling, 1);
  EXPECT_EQ(c.m_nTurnSide, -1);
  EXPECT_DOUBLE_EQ(c.m_dOriginX, 100.5);
  EXPECT_EQ(c.m_CharaEffect.m_nIndex, 5);
  EXPECT_EQ(c.m_CharaEffect.m_nMode, 1);
  EXPECT_EQ(c.m_CharaEffect.m_bRepeat, 3);
  // No definition: the copy stays, HP and SP stay 0.
  c.InitFromDef(nullptr, 0, 0, 0);
  EXPECT_EQ(c.m_Def.m_MaxHp, 30);
  EXPECT_EQ(c.m_nHp, 0);
}

TEST_F(CharaCoreTest, HitOffsets) {
  cChara c;
  // The picture rect is moved to (8, 8) and keeps its current width and height.
  c.SetPicRect(8, 8, c.PicW(), c.PicH());
  c.SetHitOffsets(1, 12, 24);
  // In mode 1 with a 12 by 24 box, X is 16 - 8 - 6 = 2 and Y is 32 - 8 - 24 = 0.
  EXPECT_EQ(c.m_HitBoxChara.nOfsX, 16 - 8 - 6);
  EXPECT_EQ(c.m_HitBoxChara.nOfsY, 32 - 8 - 24);
  EXPECT_EQ(c.m_HitBoxChara.nBaseW, 12);
  // In mode 0 the 13 by 13 box still gives 2 on both axes, the same X that mode 1 gave for a width
  // of 12.
  c.SetHitOffsets(0, 13, 13);
  EXPECT_EQ(c.m_HitBoxChara.nOfsX, 16 - 8 - 6);
  EXPECT_EQ(c.m_HitBoxChara.nOfsY, 16 - 8 - 6);
}

TEST_F(CharaCoreTest, BuildingTheFlowList) {
  Stage.SetHitLevel(2);
  cChara c;
  c.m_nSpawnTag = 3;
  cFlowCmd timed = Cmd(1, 2);
  // With spawn tag 3 and hit level 2, this gives (1 × 3 + 2) × 2 × 6 = 60 frames; the move
  // command's time 1 gives 1 × 2 × 6 = 12.
  timed.m_TimeStep = 1;  // (1 × 3 + 2) × n × 6
  cFlowCmd move = Cmd(2, 1);
  move.m_pMove.reset(new cEdMove);
  move.m_pMove->m_Speed = 10;
  move.m_pMove->m_SpeedStep = 2;
  move.m_pMove->m_Inertia = 1;
  move.m_pMove->m_InertiaLimit = 30;
  move.m_pMove->m_Direction = 7;
  cFlowCmd loop = Cmd(39, 0);
  loop.m_Params = {2, 1};
  c.m_Def.m_Flows = {Flow(0, {timed, move}), Flow(0, {loop, Cmd(1, 1)})};
  c.m_Def.m_Flows[0].m_KeyConds.resize(2);
  EXPECT_EQ(c.AddFlows(c.m_Def.m_Flows, 0, 0), 2);
  ExpectBound(c);
  const cFlowRun& r0 = c.m_FlowRuns.Edit()[0];
  EXPECT_EQ(r0.CmdRuns[0].nFrames, 60);
  EXPECT_EQ(r0.CmdRuns[1].nFrames, 12);
  // Speed is the speed step scaled by the spawn tag plus the base speed: (2 × 3 + 10) × 0.1 / 2 =
  // 0.8. The inertia limit of 30 gives 1.5 for dSpeed2.
  EXPECT_DOUBLE_EQ(r0.CmdRuns[1].dSpeed, (2 * 3 + 10) * 0.1 / 2);
  EXPECT_DOUBLE_EQ(r0.CmdRuns[1].dSpeed2, 30 * 0.1 / 2);
  EXPECT_EQ(r0.CmdRuns[1].nMoveKind, 7);
  EXPECT_EQ(c.m_Def.m_Flows[1].m_Cmds.size(), 2u);  // the loop was expanded
  // Serials follow insertion order on the first build, so 0 and 1.
  EXPECT_EQ(c.m_FlowRuns.Edit()[0].nSerial, 0);
  EXPECT_EQ(c.m_FlowRuns.Edit()[1].nSerial, 1);
}

TEST_F(CharaCoreTest, InsertingFlowsRenumbersTheRuns) {
  cChara c;
  for (int i = 0; i < 5; ++i) c.m_Def.m_Flows.push_back(Flow(i + 1, {Cmd(1, i + 1)}));
  c.AddFlows(c.m_Def.m_Flows, 0, 0);
  cVector<cFlow> added = {Flow(10, {Cmd(1, 7)}), Flow(11, {Cmd(1, 8)})};
  added[1].m_KeyRepeat = 1;
  // Inserting at index 2 places the new flows between ids 2 and 3. The new runs take the next free
  // serials, 5 and 6, while the old runs keep theirs.
  EXPECT_EQ(c.AddFlows(added, 1, 2), 2);
  ExpectBound(c);
  const int ids[] = {1, 2, 10, 11, 3, 4, 5};
  const int serials[] = {0, 1, 5, 6, 2, 3, 4};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(c.m_Def.m_Flows[i].m_FlowId, ids[i]);
    EXPECT_EQ(c.m_FlowRuns.Edit()[i].nSerial, serials[i]);
  }
  EXPECT_EQ(c.m_FlowRuns.Edit()[2].bKeyLatch, 1);  // no key repeat: latched
  EXPECT_EQ(c.m_FlowRuns.Edit()[3].bKeyLatch, 0);
  // Past the end: appended.
  EXPECT_EQ(c.AddFlows({Flow(12, {Cmd(1, 1)})}, 1, 99), 1);
  EXPECT_EQ(c.m_Def.m_Flows.back().m_FlowId, 12);
  ExpectBound(c);
  // An empty list adds nothing and returns 0.
  EXPECT_EQ(c.AddFlows({}, 1, 0), 0);
}

TEST_F(CharaCoreTest, RemovingFlows) {
  cChara c;
  for (int id : {1, 2, 1, 3}) c.m_Def.m_Flows.push_back(Flow(id, {Cmd(1, 1)}));
  c.AddFlows(c.m_Def.m_Flows, 0, 0);
  // Run 2 is marked running to show that a running flow is still removed by id.
  c.m_FlowRuns.Edit()[2].bRunning = 1;
  // Both flows with id 1 go, leaving ids 2 and 3; the call returns 0 when something matched and -1
  // when nothing did.
  EXPECT_EQ(c.RemoveFlowsById(1), 0);
  ExpectBound(c);
  ASSERT_EQ(c.m_Def.m_Flows.size(), 2u);
  EXPECT_EQ(c.m_Def.m_Flows[0].m_FlowId, 2);
  EXPECT_EQ(c.RemoveFlowsById(9), -1);
  c.RemoveFlow(0);
  ExpectBound(c);
  EXPECT_EQ(c.m_Def.m_Flows[0].m_FlowId, 3);
  // Id 0 removes the remaining flow, whose id is 3, leaving no flows and no runs.
  EXPECT_EQ(c.RemoveFlowsById(0), 0);
  EXPECT_TRUE(c.m_FlowRuns.Edit().empty());
  EXPECT_TRUE(c.m_Def.m_Flows.empty());
}

TEST_F(CharaCoreTest, LeadInAnimations) {
  // Animation 1 lasts 10 units (60 frames) before its loop-end frame.
  cAnime anime;
  anime.m_Frames.resize(3);
  anime.m_Frames[0].m_Duration = 4;
  anime.m_Frames[1].m_Duration = 6;
  anime.m_Frames[2].m_Duration = 50;
  anime.m_Frames[2].m_Uninterruptible = 1;
  Database.m_AnimeList.resize(2);
  Database.m_AnimeList[1] = anime;

  // Animated command with time 3, so its time base × 6 is 18; the jump is kind 10.
  cFlowCmd animated = Cmd(1, 3);
  animated.m_Anime = 1;
  cFlowCmd jump = Cmd(10, 1);
  jump.m_Anime = 1;
  jump.m_Params = {0, 0, 2, 0, 0};
  cChara c;
  // With hit level 1, the first flow waits 20 × 6 = 120 frames before the animated command. The
  // third flow waits 5 × 6 = 30 frames, then has a 30-unit command flagged to run with the next
  // one.
  c.m_Def.m_Flows = {Flow(0, {Cmd(1, 20), animated}), Flow(0, {animated}), Flow(0, {Cmd(1, 5), Cmd(1, 30, 1), jump})};
  c.AddFlows(c.m_Def.m_Flows, 0, 0);

  ASSERT_EQ(c.m_FlowRuns.Edit()[0].LeadIns.size(), 1u);
  const LeadInEntry& a = c.m_FlowRuns.Edit()[0].LeadIns[0];
  // The 60-frame lead-in starts at 120 - 60 = 60, so it finishes exactly when the wait ends.
  EXPECT_EQ(a.nStart, 60);  // after a 120-frame wait
  EXPECT_EQ(a.nStart2, 60);
  EXPECT_EQ(a.nSkip, 0);
  EXPECT_EQ(a.nLength, 60);
  EXPECT_EQ(a.nTimeBase6, 18);
  EXPECT_EQ(a.bLoops, 1);

  ASSERT_EQ(c.m_FlowRuns.Edit()[1].LeadIns.size(), 1u);
  const LeadInEntry& b = c.m_FlowRuns.Edit()[1].LeadIns[0];
  EXPECT_EQ(b.nStart, 0);  // nothing before it: its first frames are skipped
  EXPECT_EQ(b.nSkip, 60);
  EXPECT_EQ(b.nLength, 0);

  // A no-wait command before it counts for nothing: 30 of 60 frames remain.
  ASSERT_EQ(c.m_FlowRuns.Edit()[2].LeadIns.size(), 1u);
  const LeadInEntry& j = c.m_FlowRuns.Edit()[2].LeadIns[0];
  EXPECT_EQ(j.nStart, 0);
  EXPECT_EQ(j.nSkip, 30);
  EXPECT_EQ(j.nLength, 30);
  EXPECT_EQ(j.bLoops, 0);  // a jump does not loop
}

// A started lead-in holds for the command's time base × 6 frames, and its
// first flagged frame is lengthened by that hold less one, held at the top
// of the int range. Animation 1 is {pattern 7, 4 frames}, {pattern 8,
// `flagged` frames, flagged}, end.
TEST_F(CharaCoreTest, LeadInHoldAndFlaggedFrameFollowTheTimeBase) {
  // Each case gives the command time base and the flagged frame's length, with the expected hold
  // (time base × 6) and flagged-frame length. 5461 × 6 = 32766 is the largest multiple of 6 that
  // fits the int16_t nTimeBase6.
  struct Case {
    int timeBase, flagged, hold, flaggedFrames;
  } const cases[] = {
      {1, 6, 6, 11},                          // 6 + (6 - 1)
      {2, 6, 12, 17},                         // 6 + (12 - 1)
      {5461, 2147450000, 32766, 2147482765},  // 2147450000 + 32765 fits
      {5461, 2147483000, 32766, INT_MAX},     // 2147515765 held
  };
  // AnimeTable is global, so it is saved and restored around the loop so that other tests see it
  // unchanged.
  const cVector<Animation> savedTable = AnimeTable;
  AnimeTable.assign(2, Animation{});
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.timeBase << " " << k.flagged);
    AnimeTable[1] = {{7, 4, 0}, {8, k.flagged, 1}, {kAnimEnd, 0, 0}};
    cChara c;
    // A running run with serial 40 and a single lead-in starting at step 5 of length 10; the
    // entries built later are tied to the run through that serial.
    cFlowRun run;
    run.bRunning = 1;
    run.nSteps = 5;
    run.nSerial = 40;
    LeadInEntry e;
    e.nStart = 5;
    e.nAnimId = 1;
    e.nLength = 10;
    e.nTimeBase6 = static_cast<int16_t>(k.timeBase * 6);
    e.bLoops = 1;
    run.LeadIns.push_back(e);
    c.m_FlowRuns.Edit().push_back(run);

    // Starting the lead-ins copies animation 1 into a new effect entry, whose countdown comes from
    // the lead-in length of 10.
    StartFlowCmdAnims(&c);
    ASSERT_EQ(c.m_Effects.size(), 1u);
    const CharaEffectEntry& started = c.m_Effects.front();
    EXPECT_EQ(started.nHold, k.hold);
    EXPECT_EQ(started.nCountdown, 10);
    EXPECT_EQ(started.bPriority, 1);
    ASSERT_EQ(started.anim.m_Patterns.size(), 1u);
    ASSERT_EQ(started.anim.m_Patterns[0].size(), 3u);
    EXPECT_EQ(started.anim.m_Patterns[0][0].nDuration, 4);  // not flagged: unchanged
    EXPECT_EQ(started.anim.m_Patterns[0][1].nDuration, k.flaggedFrames);
    // The shared table is left as it was.
    EXPECT_EQ(AnimeTable[1][1].nDuration, k.flagged);

    // Ending the run: an entry whose countdown fell to -hold is gone at once
    // (hold + countdown - 1 = -1); one at -hold + 1 stays and is marked ending.
    c.m_Effects.front().nCountdown = -k.hold;
    CharaEffectEntry kept = c.m_Effects.front();
    kept.nCountdown = -k.hold + 1;
    c.m_Effects.push_back(kept);
    CharaEffectEntry other = kept;
    // A copy with serial 41 shows that only effects of the ended run's serial are touched.
    other.nRunSerial = 41;
    c.m_Effects.push_back(other);
    EndFlowEffects(&c, 40);
    ASSERT_EQ(c.m_Effects.size(), 2u);
    EXPECT_EQ(c.m_Effects.front().nCountdown, -k.hold + 1);
    EXPECT_EQ(c.m_Effects.front().bEnding, 1);
    EXPECT_EQ(c.m_Effects.back().nRunSerial, 41);
    EXPECT_EQ(c.m_Effects.back().bEnding, 0);
  }
  AnimeTable = savedTable;
}

TEST_F(CharaCoreTest, BaseAnimationSet) {
  cAnimeSet set;
  set.m_Animes.resize(2);
  set.m_Animes[1].m_Frames.resize(2);
  set.m_Animes[1].m_Frames[0].m_Pattern = 3;
  set.m_Animes[1].m_Frames[0].m_Duration = 2;
  set.m_Animes[1].m_Frames[1].m_Pattern = 4;
  Database.m_AnimeSets = {cAnimeSet(), set};
  cChara c;
  // Base set 1 is expected to copy one pattern list per animation in the set, so there are two
  // lists here.
  c.SetBaseAnimSet(1, 1);
  ASSERT_EQ(c.m_Anim.m_Patterns.size(), 2u);
  const Animation& a = c.m_Anim.m_Patterns[1];
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].nPattern, 3);
  // A duration of 2 tenths becomes 12 frames. The frame list ends with a loop marker after the two
  // copied frames, which makes three entries.
  EXPECT_EQ(a[0].nDuration, 12);
  EXPECT_EQ(a[2].nPattern, kAnimLoop);
  EXPECT_EQ(c.m_Def.m_AnimeSet, 1);
}

// Durations in tenths become frames (x 6); past the int range they hold at
// its ends.
TEST_F(CharaCoreTest, BaseAnimationSetDurationsAtTheEndsOfTheIntRange) {
  const struct {
    int32_t tenths, frames;
  } cases[] = {
      {357913941, 2147483646},                           // 6 x 357913941 still fits
      {357913942, INT_MAX},                              // 2147483652 held
      {INT_MAX, INT_MAX},                                // 12884901882 held
      {-357913941, -2147483646}, {-357913942, INT_MIN},  // -2147483652 held
      {INT_MIN, INT_MIN},
  };
  cAnimeSet set;
  set.m_Animes.resize(1);
  set.m_Animes[0].m_Frames.clear();
  // Every case becomes one frame of animation 0, in order, so frame i checks case i.
  for (const auto& c : cases) {
    cAnimeFrame f;
    f.m_Duration = c.tenths;
    set.m_Animes[0].m_Frames.push_back(f);
  }
  Database.m_AnimeSets = {set};
  cChara c;
  c.SetBaseAnimSet(0, 1);
  ASSERT_EQ(c.m_Anim.m_Patterns.size(), 1u);
  const Animation& a = c.m_Anim.m_Patterns[0];
  // One extra entry follows the copied frames as the terminator.
  ASSERT_EQ(a.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(a[i].nDuration, cases[i].frames) << cases[i].tenths;
}

TEST_F(CharaCoreTest, LinksAndTargets) {
  Player.resize(1);
  cHero& hero = Player[0];
  CharaList.resize(2);
  cChara& parent = CharaList.front();
  cChara& child = CharaList.back();
  // InitTargets points slot 0 at the hero and records back-links on the hero and on the parent.
  // The parent's link uses slot 4, beyond the four target slots.
  child.InitTargets(&parent);
  child.InitTargets(&parent);  // twice: no duplicate link
  EXPECT_EQ(child.m_Targets[0], &hero);
  EXPECT_EQ(hero.m_Links.size(), 1u);
  ASSERT_EQ(parent.m_Links.size(), 1u);
  EXPECT_EQ(parent.m_Links[0].nSlot, 4);
  // The parent targets the child in slot 2.
  parent.m_Targets[2] = &child;
  child.m_Links.AddOnce(CharaLink{&parent, 2});
  {
    // DetachLinks, called on the parent, must clear the child's parent pointer, the child's links,
    // and the parent's own slot 2 that targeted the child.
    cChara& doomed = parent;
    doomed.DetachLinks();
  }
  EXPECT_EQ(child.m_lpParent, nullptr);
  EXPECT_TRUE(child.m_Links.empty());
  EXPECT_EQ(parent.m_Targets[2], nullptr);
  // Destroying a target clears the slot that pointed at it.
  CharaList.pop_back();
  EXPECT_TRUE(hero.m_Links.empty());
}

TEST_F(CharaCoreTest, DestroyingATargetClearsTheSlot) {
  CharaList.resize(2);
  cChara& a = CharaList.front();
  cChara& b = CharaList.back();
  a.m_Targets.assign(4, nullptr);
  a.m_Targets[1] = &b;
  // The link records both the targeting character and the slot number, so destroying b can null
  // exactly a's slot 1.
  b.m_Links.AddOnce(CharaLink{&a, 1});
  CharaList.pop_back();
  EXPECT_EQ(a.m_Targets[1], nullptr);
}

TEST_F(CharaCoreTest, FindCharaByIdPrefersTheHero) {
  Player.resize(1);
  Player[0].m_nID = 4;
  CharaList.resize(2);
  CharaList.front().m_nID = 4;
  CharaList.back().m_nID = 5;
  // When the hero and a character share id 4, the hero wins; an unknown id gives nullptr.
  EXPECT_EQ(FindCharaById(4), &Player[0]);
  EXPECT_EQ(FindCharaById(5), &CharaList.back());
  EXPECT_EQ(FindCharaById(6), nullptr);
}

TEST_F(CharaCoreTest, CopyRebindsTheRuns) {
  cChara c;
  c.m_Def.m_Flows = {Flow(1, {Cmd(1, 1), Cmd(1, 2)})};
  c.AddFlows(c.m_Def.m_Flows, 0, 0);
  cChara copy;
  // Assign must rebind the copy's runs to the copy's own flows. Pointers left at the source's
  // flows would pass a size check but fail ExpectBound.
  copy.Assign(c);
  ExpectBound(copy);
  EXPECT_NE(copy.m_FlowRuns.Edit()[0].lpFlow, c.m_FlowRuns.Edit()[0].lpFlow);
}

}  // namespace
