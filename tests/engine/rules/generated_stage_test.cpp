// ctest-label: engine property long
// Generated stages (tests/support/StageGen) hold every command kind, trigger,
// condition kind, shot movement and formation with parameters in and just
// outside their ranges. For a fixed set of seeds each stage must resave byte
// for byte, play some hundreds of frames of scripted input with finite
// positions, and play back from its recorded replay with the same world hash
// on every frame. One seed's whole run is pinned as a chained hash. The
// fast forms of the flow step, of the characters' moves, of the map passes,
// of the shots' steps and of the link lists play each stage as their plain
// forms do, frame for frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "data/CommandTables.h"
#include "data/Database.h"
#include "data/ReadContext.h"
#include "data/Replay.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/EngineTables.h"
#include "engine/Names.h"
#include "engine/World.h"
#include "engine/WorldHash.h"
#include "engine/flow/Conditions.h"
#include "engine/objects/BlockMap.h"
#include "engine/objects/CharaFlowUpdate.h"
#include "engine/objects/CharaLoopMoves.h"
#include "engine/objects/LinkList.h"
#include "engine/objects/MapMemo.h"
#include "engine/rules/PlayStep.h"
#include "engine/rules/Rules.h"
#include "engine/shots/Shot.h"
#include "platform/Clock.h"
#include "tests/support/EngineFakes.h"
#include "tests/support/StageGen.h"
#include "tests/support/TestSupport.h"

namespace {

// The chained hash of every frame of seed kGoldenSeed's run (see GoldenRun).
// Re-pin it only for a change meant to alter play, the world hash or the
// generator; the failure message prints the new value.
constexpr uint64_t kGeneratedRunGolden = 0xBD4C1457A02D8828ull;
constexpr uint32_t kGoldenSeed = 7;

constexpr int kFrames = 360;
constexpr uint32_t kSeeds[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

// Walks right most of the time with jumps, turns back now and then, and
// presses every button; varies with the seed.
void ScriptedInput(uint32_t seed, int frame, cInput& in) {
  const int phase = (frame + static_cast<int>(seed) * 13) / 40 % 6;
  uint16_t dir = phase == 3 ? cInput::DIR_LEFT : phase == 5 ? 0 : cInput::DIR_RIGHT;
  if ((frame + static_cast<int>(seed)) % 50 < 4) dir |= cInput::DIR_UP;
  if ((frame + static_cast<int>(seed)) % 70 < 3) dir |= cInput::DIR_DOWN;
  in.m_wDir = dir;
  uint16_t buttons = 0;
  if (frame % 17 < 5) buttons |= 1;
  if (frame % 11 == 0) buttons |= 2;
  if (frame % 29 == 3) buttons |= static_cast<uint16_t>(4u << (frame / 29 % 6));
  in.m_wButton = buttons;
  in.m_nDirCode = cInput::GetDirection(in.m_wDir);
}

bool Finite(const cGameObj& o) {
  return std::isfinite(o.m_dX) && std::isfinite(o.m_dY) && std::isfinite(o.m_dVX) && std::isfinite(o.m_dVY);
}

// The program-wide records a play reads, put back after each test.
class GeneratedStage : public testing::Test {
 protected:
  void SetUp() override {
    savedStage_ = Stage;
    savedCopy_ = StageCopy;
    savedSystem_ = SystemData;
    savedSave_ = SaveData;
    savedReplaySave_ = ReplaySave;
    savedReplay_ = Replay;
    savedPrevReplay_ = PrevReplay;
    savedDatabase_ = Database;
    savedContext_ = DefaultReadContext();
    stagegen::AddDatabaseEntries(Database);
    FillReadContext(Database, DefaultReadContext());
    fake_.startFilePlay = true;
    InstallEngineTables();
    BuildEngineRuntimeTables();
  }
  void TearDown() override {
    testsupport::ReleaseRunningWorld();
    platform::SetClockSource(nullptr);
    Stage = savedStage_;
    StageCopy = savedCopy_;
    SystemData = savedSystem_;
    SaveData = savedSave_;
    ReplaySave = savedReplaySave_;
    Replay = savedReplay_;
    PrevReplay = savedPrevReplay_;
    Database = savedDatabase_;
    DefaultReadContext() = savedContext_;
  }

  // The world hash after every frame while the stage plays, recording the
  // input as a replay (live) or playing the loaded replay back.
  std::vector<uint64_t> Play(uint32_t seed, bool playback) {
    fake_.gameType = playback ? 3 : 2;
    cPlayWorld world;
    PlayScene = &world;
    PlayerInput.assign(1, cInput());
    world.SetSceneState(2, 0);
    // A recording stage seeds from the clock.
    platform::SetClockSource([]() -> uint64_t { return 0x1357BD; });
    SetStage(&world, 0, 1);
    platform::SetClockSource(nullptr);
    std::vector<uint64_t> hashes;
    for (int f = 0; f < kFrames && world.SceneState() == 2; ++f) {
      if (!playback) ScriptedInput(seed, f, PlayerInput[0]);
      const PlayFrameResult r = PlayFrame(&world);
      if (r == kFrameReplayEnded) break;
      hashes.push_back(hashScreens_ ? ScreenHash(world) : WorldHash(world));
      EXPECT_EQ(Player.size(), 1u) << "seed " << seed << " frame " << f;
      if (Player.empty()) break;
      EXPECT_TRUE(Finite(Player[0])) << "seed " << seed << " frame " << f;
      for (const cChara& c : CharaList) EXPECT_TRUE(Finite(c)) << "seed " << seed << " frame " << f << " chara";
      for (const cShot& s : world.m_Shots) EXPECT_TRUE(Finite(s)) << "seed " << seed << " frame " << f << " shot";
      if (HasFailure()) break;
    }
    PlayScene = nullptr;
    return hashes;
  }

  // The world hash, every character's flags and screen state as a frame's
  // drawing reads them, and the shots' active flags. (A shot's on-screen flag
  // is read only on a frame's first sub-step, its pass's.)
  static uint64_t ScreenHash(const cPlayWorld& world) {
    uint64_t h = WorldHash(world);
    auto add = [&h](int64_t v) { h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull; };
    for (const cChara& c : CharaList)
      for (int v :
           {c.m_bActive, c.m_bOperating, c.OnScreenFlag(), c.ScrLeft(), c.ScrTop(), c.ScrRight(), c.ScrBottom()})
        add(v);
    for (const cShot& s : world.m_Shots) add(s.IsActive());
    return h;
  }

  // Generates, writes and reads the stage back into Stage; its bytes.
  std::vector<unsigned char> LoadGenerated(uint32_t seed) {
    cStage generated = stagegen::GenerateStage(seed);
    std::vector<unsigned char> written = generated.SaveToBytes();
    cStage read;
    EXPECT_TRUE(read.LoadFromBytes(written)) << "seed " << seed;
    Stage = read;
    Stage.m_Path = "data\\stg4\\gen.stg4_000";
    StageCopy.AssignScalars(Stage);
    SaveData = cSaveData();
    return written;
  }

  // Every seed's stage played with its fast forms, then again with the test
  // switch `plainOnly` set: the world hashes must agree on every frame.
  // `adjust`, when given, changes each stage after it is loaded.
  void ExpectPlainFormPlaysAlike(bool& plainOnly, void (*adjust)(cStage&) = nullptr) {
    for (uint32_t seed : kSeeds) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      LoadGenerated(seed);
      if (adjust) adjust(Stage);
      const std::vector<uint64_t> fast = Play(seed, false);
      LoadGenerated(seed);
      if (adjust) adjust(Stage);
      plainOnly = true;
      const std::vector<uint64_t> plain = Play(seed, false);
      plainOnly = false;
      const auto differ = std::mismatch(fast.begin(), fast.end(), plain.begin(), plain.end()).first;
      EXPECT_EQ(static_cast<size_t>(differ - fast.begin()), fast.size()) << "the plain form differs after that frame";
      EXPECT_EQ(plain.size(), fast.size());
      if (HasFailure()) break;
    }
  }

  testsupport::FakeEngineServices fake_;
  bool hashScreens_ = false;

 private:
  cStage savedStage_, savedCopy_;
  cSystem savedSystem_;
  cSaveData savedSave_, savedReplaySave_;
  cReplay savedReplay_, savedPrevReplay_;
  cDatabase savedDatabase_;
  cReadContext savedContext_;
};

TEST_F(GeneratedStage, EveryStageResavesByteForByte) {
  for (uint32_t seed : kSeeds) {
    const std::vector<unsigned char> written = LoadGenerated(seed);
    EXPECT_TRUE(Stage.HasHero()) << "seed " << seed;
    EXPECT_EQ(Stage.SaveToBytes(), written) << "seed " << seed;
  }
}

// What a stage holds, walked through every definition, flow, command and sub-flow.
struct Kinds {
  std::set<int> charaCmds, itemCmds, triggers, conds, shotMoves, formations;

  void Add(const cCond& c) { conds.insert(c.m_Kind); }
  void Add(const cFlowCmd& c) {
    (c.m_CmdSet == 0 ? charaCmds : itemCmds).insert(c.m_CmdKind);
    if (c.m_CmdSet == 0 && c.m_CmdKind == 11 && c.m_pShot) {
      shotMoves.insert(c.m_pShot->m_ShotMove);
      formations.insert(c.m_pShot->m_Formation);
    }
    if (c.m_pCondList)
      for (const cCond& k : c.m_pCondList->m_Conds) Add(k);
    for (const cFlow& f : c.m_SubFlows) Add(f);
  }
  void Add(const cFlow& f) {
    triggers.insert(f.m_Trigger);
    for (const cCond& c : f.m_Conds) Add(c);
    for (const cFlowCmd& c : f.m_Cmds) Add(c);
  }
  void Add(const cStage& st) {
    for (const auto* list : {&st.m_PlacedCharas, &st.m_PaletteCharas})
      for (const cCharaDef& d : *list)
        for (const cFlow& f : d.m_Flows) Add(f);
    for (const auto* list : {&st.m_PlacedItems, &st.m_PaletteItems})
      for (const cItemDef& d : *list)
        for (const cFlowCmd& c : d.m_Commands) Add(c);
  }
};

// The kinds from..n-1 the stage does not hold; kinds beyond a table are
// generated too (they must do nothing) and not asked for here.
std::vector<int> Missing(const std::set<int>& have, int n, int from = 0) {
  std::vector<int> missing;
  for (int k = from; k < n; ++k)
    if (!have.count(k)) missing.push_back(k);
  return missing;
}

TEST_F(GeneratedStage, EveryStageHoldsEveryKindAfterReading) {
  for (uint32_t seed : kSeeds) {
    LoadGenerated(seed);
    Kinds k;
    k.Add(Stage);
    const std::vector<int> none;
    EXPECT_EQ(Missing(k.charaCmds, kCharaCmdKinds), none) << "seed " << seed;
    EXPECT_EQ(Missing(k.itemCmds, kItemCmdKinds, 1), none) << "seed " << seed;
    EXPECT_EQ(Missing(k.triggers, stagegen::kTriggerKinds), none) << "seed " << seed;
    EXPECT_EQ(Missing(k.conds, kCondKinds), none) << "seed " << seed;
    EXPECT_EQ(Missing(k.shotMoves, stagegen::kShotMoveKinds), none) << "seed " << seed;
    EXPECT_EQ(Missing(k.formations, stagegen::kFormationKinds), none) << "seed " << seed;
  }
}

TEST_F(GeneratedStage, EveryStagePlaysAndPlaysBackFrameForFrame) {
  testsupport::ProjectFolder project({"data/stg4", "replay"});
  size_t longRuns = 0;
  for (uint32_t seed : kSeeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    LoadGenerated(seed);
    nm::sys::ReplayRecording(SystemData) = 1;
    const std::vector<uint64_t> live = Play(seed, false);
    if (HasFailure()) break;
    // A stage may end early (its hero removed or killed by its own data).
    if (live.size() >= 300) ++longRuns;

    const std::string file = "replay\\gen" + std::to_string(seed) + ".rpl4_791";
    ASSERT_TRUE(Replay.SaveFile(file, Stage, StageCopy, ReplaySave));
    testsupport::FinishSavesHere();
    nm::sys::ReplayRecording(SystemData) = 0;
    Stage = cStage();
    ASSERT_TRUE(Replay.LoadFile(file, Stage, StageCopy, SaveData));
    const std::vector<uint64_t> back = Play(seed, true);
    const auto differ = std::mismatch(live.begin(), live.end(), back.begin(), back.end()).first;
    EXPECT_EQ(static_cast<size_t>(differ - live.begin()), live.size()) << "the playback differs after that frame";
    EXPECT_EQ(back.size(), live.size());
  }
  // Most stages play long enough to reach their late flows.
  EXPECT_GE(longRuns * 4, std::size(kSeeds) * 3);
}

// Seed 324 draws the largest int as an item command's kind: the generator
// must make it a command of no kind, and the stage must resave and play.
TEST_F(GeneratedStage, ItemCommandOfTheLargestKind) {
  constexpr uint32_t kSeed = 324;
  const std::vector<unsigned char> written = LoadGenerated(kSeed);
  EXPECT_EQ(Stage.SaveToBytes(), written);
  Kinds k;
  k.Add(Stage);
  EXPECT_EQ(k.itemCmds.count(-1), 1u);  // INT_MAX narrowed to the kind byte
  const std::vector<uint64_t> hashes = Play(kSeed, false);
  EXPECT_FALSE(hashes.empty());
}

// Each frame's world hash is chained into the next (FNV-1a over the eight
// bytes of each), so any difference in any frame changes the result.
TEST_F(GeneratedStage, GoldenRun) {
  LoadGenerated(kGoldenSeed);
  const std::vector<uint64_t> hashes = Play(kGoldenSeed, false);
  uint64_t chain = 0xCBF29CE484222325ull;
  for (uint64_t h : hashes)
    for (int b = 0; b < 8; ++b) chain = (chain ^ ((h >> (8 * b)) & 0xFF)) * 0x100000001B3ull;
  EXPECT_EQ(hashes.size(), static_cast<size_t>(kFrames));
  EXPECT_EQ(chain, kGeneratedRunGolden) << std::hex << "0x" << chain;
}

// These seeds' flows hold loops whose bodies copy further loops. Each sets up
// and plays its frames; an expansion that never ended would show as the
// suite's time limit.
TEST_F(GeneratedStage, LoopsInLoopsSetUpPromptly) {
  for (uint32_t seed : {2118u, 5078u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    LoadGenerated(seed);
    EXPECT_FALSE(Play(seed, false).empty());
  }
}

// The flow update's quiet step against cFlowRun::Step's walk for every run.
TEST_F(GeneratedStage, QuietFlowStepsPlayAsThePlainWalk) { ExpectPlainFormPlaysAlike(FlowStepsPlainOnly); }

// The Characters loop's moves against cChara::MoveX and MoveY.
TEST_F(GeneratedStage, LoopMovesPlayAsThePlainMoves) { ExpectPlainFormPlaysAlike(CharaMovesPlainOnly); }

// The map passes' looks at clear cells and skips from notes against every
// edge searched and every rule applied.
TEST_F(GeneratedStage, MapPassesPlayAsThePlainPasses) { ExpectPlainFormPlaysAlike(MapPassesPlainOnly); }

// The characters' memos of the map cells they read against every read made
// afresh.
TEST_F(GeneratedStage, MapMemosPlayAsFreshReads) { ExpectPlainFormPlaysAlike(MapMemosPlainOnly); }

// The link lists' index against scanning every list (the hero's links pass
// the scan limit on every stage).
TEST_F(GeneratedStage, IndexedLinksPlayAsTheScannedLinks) { ExpectPlainFormPlaysAlike(LinksPlainOnly); }

// Every other placed character and palette entry is active on the whole
// stage, in no group and without conditions: flags its sub-steps' passes
// leave as they are.
void MakeEveryOtherCharaSteady(cStage& stage) {
  for (cVector<cCharaDef>* charas : {&stage.m_PlacedCharas, &stage.m_PaletteCharas})
    for (size_t i = 0; i < charas->size(); i += 2) {
      cCharaDef& d = (*charas)[i];
      d.m_ActiveRange = 3;
      d.m_InGroup = 0;
      d.m_Conds.clear();
      d.m_Inherit.assign(d.m_Inherit.size(), 0);
    }
}

// The sub-steps' passes, which leave a character whose flags cannot change
// as it is, against passes that work every object out; the screen states
// are read as a frame's drawing reads them.
TEST_F(GeneratedStage, SubStepPassesPlayAsFullPasses) {
  hashScreens_ = true;
  ExpectPlainFormPlaysAlike(ActivityPassesPlainOnly);
  ExpectPlainFormPlaysAlike(ActivityPassesPlainOnly, MakeEveryOtherCharaSteady);
}

// Every shot the stage's commands fire flies straight: no movement kind,
// life, range, acceleration or scroll sync (the generator seldom draws them
// all off together).
void MakeShotsFlyStraight(cStage& stage) {
  auto straighten = [](cFlowCmd& c) {
    if (!c.m_pShot) return;
    cEdShot& s = *c.m_pShot;
    s.m_ShotMove = 0;
    s.m_LifeLimited = 0;
    s.m_MoveTimeLimited = 0;
    s.m_ExtraFlag = 0;
    s.m_HomingOption = 0;
  };
  for (cVector<cCharaDef>* charas : {&stage.m_PlacedCharas, &stage.m_PaletteCharas})
    for (cCharaDef& d : *charas)
      for (cFlow& f : d.m_Flows)
        for (cFlowCmd& c : f.m_Cmds) straighten(c);
  for (cVector<cItemDef>* items : {&stage.m_PlacedItems, &stage.m_PaletteItems})
    for (cItemDef& d : *items)
      for (cFlowCmd& c : d.m_Commands) straighten(c);
}

// The shots' straight flights against cShot::Step and the calls after it,
// on the stages as generated and with every shot flying straight.
TEST_F(GeneratedStage, ShotStepsPlayAsThePlainSteps) {
  ExpectPlainFormPlaysAlike(ShotStepsPlainOnly);
  ExpectPlainFormPlaysAlike(ShotStepsPlainOnly, MakeShotsFlyStraight);
}

// Every placed character and item, and every third placed block, takes the
// conditions of the first character that has some: inherited from entry 1 of
// its kind in the stage palette, or as a copy of its own.
void TakeConditionsFromThePalette(cStage& stage, bool inherit) {
  const cCharaDef* source = nullptr;
  for (const cVector<cCharaDef>* charas : {&stage.m_PlacedCharas, &stage.m_PaletteCharas})
    for (const cCharaDef& d : *charas)
      if (!source && !d.m_Conds.empty()) source = &d;
  ASSERT_NE(source, nullptr);
  const cVector<cCond> conds = source->m_Conds.Get();
  const int8_t mode = source->m_CondMode, latch = source->m_CondLatch;
  auto take = [&](auto& defs, auto& palette, size_t group, size_t every) {
    while (palette.size() < 2) palette.emplace_back();
    auto& entry = palette[1];
    entry.m_PalKind = PAL_NONE;
    entry.m_Conds = cSharedConds(cVector<cCond>(conds));
    entry.m_CondMode = mode;
    entry.m_CondLatch = latch;
    for (size_t i = 0; i < defs.size(); i += every) {
      auto& d = defs[i];
      d.m_Inherit.assign(d.m_Inherit.size(), 0);
      d.m_PalKind = inherit ? PAL_STAGE : PAL_NONE;
      d.m_PalIndex = inherit ? 1 : 0;
      if (inherit) {
        d.m_Inherit[group] = 1;
        d.m_Conds.clear();
      } else {
        d.m_Conds = cSharedConds(cVector<cCond>(conds));
        d.m_CondMode = mode;
        d.m_CondLatch = latch;
      }
    }
  };
  take(stage.m_PlacedCharas, stage.m_PaletteCharas, 4, 1);
  take(stage.m_PlacedItems, stage.m_PaletteItems, 1, 1);
  take(stage.m_PlacedBlocks, stage.m_PaletteBlocks, 1, 3);
}

// A stage where many definitions inherit one palette entry's conditions
// plays as the same stage whose definitions hold copies of their own, and
// the play takes no list of its own for the characters it makes.
TEST_F(GeneratedStage, InheritedConditionsPlayAsCopiesOfTheirOwn) {
  for (uint32_t seed : kSeeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<uint64_t> runs[2];
    for (bool inherit : {false, true}) {
      cStage generated = stagegen::GenerateStage(seed);
      TakeConditionsFromThePalette(generated, inherit);
      ASSERT_TRUE(Stage.LoadFromBytes(generated.SaveToBytes()));
      Stage.m_Path = "data\\stg4\\gen.stg4_000";
      StageCopy.AssignScalars(Stage);
      SaveData = cSaveData();
      // The lists the stage holds; an empty one is no list.
      std::set<const cCond*> held{nullptr};
      size_t sharing = 0;
      for (const cVector<cCharaDef>* charas : {&Stage.m_PlacedCharas, &Stage.m_PaletteCharas})
        for (const cCharaDef& d : *charas) {
          held.insert(d.m_Conds.Get().data());
          sharing += d.m_Conds.SharesWith(Stage.m_PaletteCharas[1].m_Conds) ? 1 : 0;
        }
      for (const cVector<cItemDef>* items : {&Stage.m_PlacedItems, &Stage.m_PaletteItems})
        for (const cItemDef& d : *items) held.insert(d.m_Conds.Get().data());
      if (inherit) {
        EXPECT_EQ(sharing, Stage.m_PlacedCharas.size() + 1);
      }
      runs[inherit] = Play(seed, false);
      for (const cChara& c : CharaList) EXPECT_EQ(held.count(c.m_Def.m_Conds.Get().data()), 1u);
      for (const cItem& item : ItemList) EXPECT_EQ(held.count(item.m_Def.m_Conds.Get().data()), 1u);
      testsupport::ReleaseRunningWorld();
    }
    EXPECT_GE(runs[0].size(), 30u);
    const auto differ = std::mismatch(runs[0].begin(), runs[0].end(), runs[1].begin(), runs[1].end()).first;
    EXPECT_EQ(static_cast<size_t>(differ - runs[0].begin()), runs[0].size()) << "inheriting differs after that frame";
    EXPECT_EQ(runs[1].size(), runs[0].size());
    if (HasFailure()) break;
  }
}

}  // namespace
