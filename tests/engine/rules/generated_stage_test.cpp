// ctest-label: engine property long
// Generated stages (tests/support/StageGen) hold every command kind, trigger,
// condition kind, shot movement and formation with parameters in and just
// outside their ranges. For a fixed set of seeds each stage must resave byte
// for byte, play some hundreds of frames of scripted input with finite
// positions, and play back from its recorded replay with the same world hash
// on every frame. One seed's whole run is pinned as a chained hash. The
// fast forms of the flow step, of the characters' moves, of the map passes,
// of the shots' steps and of the link lists play each stage as their plain
// forms do, frame for frame; and on stages that reach every writer of what
// the frame keeps worked out, every fast form alone and all together.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <set>
#include <string>
#include <utility>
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
#include "engine/flow/Commands.h"
#include "engine/flow/Conditions.h"
#include "engine/objects/BlockMap.h"
#include "engine/objects/Chara.h"
#include "engine/objects/CharaFlowUpdate.h"
#include "engine/objects/CharaLoopMoves.h"
#include "engine/objects/Hits.h"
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

// The writers of what the frame keeps worked out (the owed screen state's
// picture, flight and scroll sync, the block map's cells, the layers'
// showing), each counted when a play reaches it with an effect; and the
// values of their stored fields that no code uses (status items, summon
// modes, layer actions, the layer number just past the list), counted when
// a play runs them. The status-switch rows come once for character commands
// and once for item commands. Only the hero's flight changes in play, and
// the hero is never owed its screen state: flight has no owed row.
enum WriterRow : int {
  kRowSummonPlace,
  kRowSummonErase,
  kRowSummonSwitchOn,
  kRowSummonSwitchOff,
  kRowSummonUnusedMode,
  kRowStatus,  // the status switch's items 0..6, then the system's 0..1, then an item no switch uses
  kRowItemStatus = kRowStatus + 10,
  kRowOwedMagnify = kRowItemStatus + 10,
  kRowOwedScrollSync,
  kRowLayerShow,
  kRowLayerHide,
  kRowLayerToggle,
  kRowLayerUnusedAction,
  kRowLayerPastTheLast,
  kRowCellLatched,
  kWriterRows
};
using WriterTally = std::array<int64_t, kWriterRows>;

std::string WriterRowName(int row) {
  static const char* const kStatusItems[] = {
      "vanish",  "transparent", "fixed facing",  "flight",        "invincible",
      "magnify", "scroll sync", "auto-scroll X", "auto-scroll Y", "an item no switch uses"};
  static const char* const kOthers[] = {
      "block summon mode 0 places",
      "block summon mode 1 erases",
      "block summon mode 2 places",
      "block summon mode 2 erases",
      "block summon of a mode no summon uses",
  };
  if (row < kRowStatus) return kOthers[row];
  if (row < kRowItemStatus) return std::string("status switch: ") + kStatusItems[row - kRowStatus];
  if (row < kRowOwedMagnify) return std::string("item status switch: ") + kStatusItems[row - kRowItemStatus];
  static const char* const kLate[] = {"magnify of an owed steady character",
                                      "scroll sync of an owed steady flyer under the auto-scroll",
                                      "layer shown",
                                      "layer hidden",
                                      "layer toggled",
                                      "layer command of an action no command uses",
                                      "layer command of the number just past the last layer",
                                      "a cell with conditions latched"};
  return kLate[row - kRowOwedMagnify];
}

// The executors the counting ones call, and the tally they count in.
struct PlainExecutors {
  CmdExecutor summonBlock = nullptr, statusSwitch = nullptr, changeBackground = nullptr;
  ItemCmdExecutor itemStatusSwitch = nullptr;
};
PlainExecutors g_Plain;
WriterTally* g_Tally = nullptr;

// What the status switch may change of an owner, and of the system.
struct StatusView {
  std::array<int, 9> items{};  // by the switch's item, the system's two last
  bool steadyOwed = false;
  // The scroll sync is an input of the owed box: the owner flies and the
  // camera of its pass auto-scrolls across.
  bool syncOwed = false;
};

StatusView ViewStatus(const cCharaBase* o) {
  StatusView v;
  v.items[7] = Stage.m_AutoScrollX;
  v.items[8] = Stage.m_AutoScrollY;
  if (!o) return v;
  v.items[0] = o->m_nObjKind == kObjStageChara ? o->m_bVanished : o->m_nHp == 0;
  v.items[1] = o->m_Def.m_Transparent;
  v.items[2] = o->m_Def.m_FixedFacing;
  v.items[3] = o->m_Def.m_Fly;
  v.items[4] = o->m_Def.m_Invincible;
  v.items[5] = o->Scale();
  v.items[6] = o->m_Def.m_ScrollSync;
  if (o->m_nObjKind == kObjStageChara) {
    const cChara& c = static_cast<const cChara&>(*o);
    v.steadyOwed = c.m_bSteadyActivity && c.OwedPass() != 0;
    v.syncOwed = v.steadyOwed && c.IsFlying() && ActivityPasses.camera[c.OwedPass() & 1].autoX;
  }
  return v;
}

// The status switch's owner as its command names it: the character itself,
// one of its targets, or none (the system's items, an empty slot).
cCharaBase* StatusOwner(cCharaBase* chara, const cFlowCmd* cmd) {
  if (!chara || !cmd || cmd->m_Params.empty()) return nullptr;
  const int owner = cmd->m_Params[0];
  if (owner == 0) return chara;
  if (owner >= 1 && owner <= 4) return chara->m_Targets.At(static_cast<size_t>(owner - 1));  // slots 1..4
  return nullptr;
}

// The status switch's system owner, and its items that are inputs of the
// owed screen state; the switch's items and the system's.
constexpr int kOwnerSystem = 5, kItemMagnify = 5, kItemScrollSync = 6, kStatusItems = 7, kSystemItems = 2;

// Runs a status switch (`run`) and counts the item it changed, and whether
// that was the picture or the scroll sync of a steady character owed its
// screen state, or an item no switch uses on a valid owner.
template <class Run>
void CountStatusSwitch(cCharaBase* chara, const cFlowCmd* cmd, int firstRow, Run run) {
  cCharaBase* owner = StatusOwner(chara, cmd);
  const StatusView before = ViewStatus(owner);
  run();
  if (!g_Tally || !cmd || cmd->m_Params.size() < 2) return;
  const StatusView after = ViewStatus(owner);
  const bool system = cmd->m_Params[0] == kOwnerSystem;
  if (!system && !owner) return;
  const int64_t used = system ? kSystemItems : kStatusItems;
  if (cmd->m_Params[1] < 0 || cmd->m_Params[1] >= used) {
    ++(*g_Tally)[static_cast<size_t>(firstRow + kStatusItems + kSystemItems)];
    return;
  }
  const int item = cmd->m_Params[1] + (system ? kStatusItems : 0);
  const size_t i = static_cast<size_t>(item);
  if (before.items[i] == after.items[i]) return;
  ++(*g_Tally)[static_cast<size_t>(firstRow + item)];
  if (before.steadyOwed && item == kItemMagnify) ++(*g_Tally)[kRowOwedMagnify];
  if (before.syncOwed && item == kItemScrollSync) ++(*g_Tally)[kRowOwedScrollSync];
}

void CountedStatusSwitch(cCharaBase* chara, cCmdRun* run) {
  CountStatusSwitch(chara, run->lpCmd, kRowStatus, [&] { g_Plain.statusSwitch(chara, run); });
}

int CountedItemStatusSwitch(cCharaBase* chara, cFlowCmd* cmd, cItem* item) {
  int result = 0;
  CountStatusSwitch(chara, cmd, kRowItemStatus, [&] { result = g_Plain.itemStatusSwitch(chara, cmd, item); });
  return result;
}

// What a cell gives the map's readers.
std::array<int, 4> CellView(const cBlockCell& b) {
  return {b.m_GfxIndex, b.m_Hit, b.m_HitException, static_cast<int>(b.m_Conds.size())};
}

std::vector<std::array<int, 4>> MapCells() {
  std::vector<std::array<int, 4>> cells;
  cells.reserve(BlockMap.size());
  for (const cBlockCell& b : BlockMap) cells.push_back(CellView(b));
  return cells;
}

void CountedSummonBlock(cCharaBase* chara, cCmdRun* run) {
  const std::vector<std::array<int, 4>> before = MapCells();
  g_Plain.summonBlock(chara, run);
  if (!g_Tally || !run->lpCmd || !run->lpCmd->m_pShot) return;
  const std::vector<std::array<int, 4>> after = MapCells();
  for (size_t i = 0; i < after.size() && i < before.size(); ++i) {
    if (after[i] == before[i]) continue;
    const bool placed = after[i][0] != 0;  // an erased cell takes the common palette's empty block
    switch (run->lpCmd->m_pShot->m_BlockSummonMode) {
      case 0: ++(*g_Tally)[kRowSummonPlace]; break;
      case 1: ++(*g_Tally)[kRowSummonErase]; break;
      case 2: ++(*g_Tally)[placed ? kRowSummonSwitchOn : kRowSummonSwitchOff]; break;
      default: break;
    }
    return;
  }
  if (run->lpCmd->m_pShot->m_BlockSummonMode > 2) ++(*g_Tally)[kRowSummonUnusedMode];
}

void CountedChangeBackground(cCharaBase* chara, cCmdRun* run) {
  std::vector<int> before;
  for (const cBackLayer& b : Stage.BackLayers()) before.push_back(b.m_Show);
  g_Plain.changeBackground(chara, run);
  if (!g_Tally || !run->lpCmd || run->lpCmd->m_Params.size() < 2) return;
  std::vector<int> after;
  for (const cBackLayer& b : Stage.BackLayers()) after.push_back(b.m_Show);
  const int64_t layer = run->lpCmd->m_Params[0], action = run->lpCmd->m_Params[1];
  if (layer == static_cast<int64_t>(after.size()) + 1)
    ++(*g_Tally)[kRowLayerPastTheLast];
  else if (layer < 1 || layer > static_cast<int64_t>(after.size()))
    return;
  else if (action < 0 || action > 2)
    ++(*g_Tally)[kRowLayerUnusedAction];
  else if (after != before)
    ++(*g_Tally)[static_cast<size_t>(kRowLayerShow + action)];
}

// While it lives, the writers' executors count into `tally`.
class CountedWriters {
 public:
  explicit CountedWriters(WriterTally& tally) {
    g_Plain.summonBlock = std::exchange(CommandTable[cmdkind::kSummonBlock], CountedSummonBlock);
    g_Plain.statusSwitch = std::exchange(CommandTable[cmdkind::kStatusOperation2], CountedStatusSwitch);
    g_Plain.changeBackground = std::exchange(CommandTable[cmdkind::kChangeBackground], CountedChangeBackground);
    g_Plain.itemStatusSwitch = std::exchange(ItemCommandTable[itemcmdkind::kStatusOperation2], CountedItemStatusSwitch);
    g_Tally = &tally;
  }
  ~CountedWriters() {
    CommandTable[cmdkind::kSummonBlock] = g_Plain.summonBlock;
    CommandTable[cmdkind::kStatusOperation2] = g_Plain.statusSwitch;
    CommandTable[cmdkind::kChangeBackground] = g_Plain.changeBackground;
    ItemCommandTable[itemcmdkind::kStatusOperation2] = g_Plain.itemStatusSwitch;
    g_Tally = nullptr;
  }
  CountedWriters(const CountedWriters&) = delete;
  CountedWriters& operator=(const CountedWriters&) = delete;
};

// The layers of one side that draw, worked out afresh from the layers: the
// shown fills, and the shown layers among the first kPicturedLayers.
std::vector<int32_t> FreshDrawnLayers(const cStage& stage, int front) {
  std::vector<int32_t> drawn;
  const cVector<cBackLayer>& layers = stage.BackLayers();
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].m_Show && (layers[i].m_Front != 0) == (front != 0) && (layers[i].m_Fill || i < kPicturedLayers))
      drawn.push_back(static_cast<int32_t>(i));
  return drawn;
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
  // Every frame of `plain` plays as the same frame of `fast`.
  static void ExpectSamePlay(const std::vector<uint64_t>& fast, const std::vector<uint64_t>& plain) {
    const auto differ = std::mismatch(fast.begin(), fast.end(), plain.begin(), plain.end()).first;
    EXPECT_EQ(static_cast<size_t>(differ - fast.begin()), fast.size()) << "the plain form differs after that frame";
    EXPECT_EQ(plain.size(), fast.size());
  }

  std::vector<uint64_t> Play(uint32_t seed, bool playback, int frames = kFrames) {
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
    for (int f = 0; f < frames && world.SceneState() == 2; ++f) {
      if (!playback) ScriptedInput(seed, f, PlayerInput[0]);
      const PlayFrameResult r = PlayFrame(&world);
      if (r == kFrameReplayEnded) break;
      hashes.push_back(hashScreens_ ? ScreenHash(world) : WorldHash(world));
      EXPECT_EQ(Player.size(), 1u) << "seed " << seed << " frame " << f;
      if (Player.empty()) break;
      EXPECT_TRUE(Finite(Player[0])) << "seed " << seed << " frame " << f;
      for (const cChara& c : CharaList) EXPECT_TRUE(Finite(c)) << "seed " << seed << " frame " << f << " chara";
      for (const cShot& s : world.m_Shots) EXPECT_TRUE(Finite(s)) << "seed " << seed << " frame " << f << " shot";
      if (hashScreens_)
        for (int front : {0, 1}) {
          const cVector<int32_t>& drawn = Stage.DrawnLayers(front);
          EXPECT_EQ(std::vector<int32_t>(drawn.begin(), drawn.end()), FreshDrawnLayers(Stage, front))
              << "seed " << seed << " frame " << f << " side " << front;
        }
      if (HasFailure()) break;
    }
    PlayScene = nullptr;
    return hashes;
  }

  // The world hash, the hero's and every character's flags and screen state
  // as a frame's drawing reads them, the shots' active flags, what the map's
  // readers read of each cell, and the background layers' showing, side and
  // fill with the drawn layers as the drawing takes them. (A shot's
  // on-screen flag is read only on a frame's first sub-step, its pass's.)
  static uint64_t ScreenHash(const cPlayWorld& world) {
    uint64_t h = WorldHash(world);
    auto add = [&h](int64_t v) { h = (h ^ static_cast<uint64_t>(v)) * 1099511628211ull; };
    for (const cHero& c : Player)
      for (int v : {c.OnScreenFlag(), c.ScrLeft(), c.ScrTop(), c.ScrRight(), c.ScrBottom()}) add(v);
    for (const cChara& c : CharaList)
      for (int v :
           {c.m_bActive, c.m_bOperating, c.OnScreenFlag(), c.ScrLeft(), c.ScrTop(), c.ScrRight(), c.ScrBottom()})
        add(v);
    for (const cShot& s : world.m_Shots) add(s.IsActive());
    for (const cBlockCell& b : BlockMap)
      for (int v : CellView(b)) add(v);
    for (const cBackLayer& b : Stage.BackLayers())
      for (int v : {b.m_Show, b.m_Front, b.m_Fill}) add(v);
    for (int front : {0, 1}) {
      add(Stage.AnyLayerShown(front));
      for (int32_t i : Stage.DrawnLayers(front)) add(i);
      add(-1);
    }
    return h;
  }

  // Generates, writes and reads the stage back into Stage; its bytes.
  std::vector<unsigned char> LoadGenerated(uint32_t seed, cStage (*generate)(uint32_t) = stagegen::GenerateStage) {
    cStage generated = generate(seed);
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
      ExpectSamePlay(fast, plain);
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

// The steady runs of the flows, each sub-step worked out at once, against
// the always-raise and the whole flow update in every sub-step. Every other
// character is made steady (active everywhere, no conditions) so that runs
// last.
TEST_F(GeneratedStage, SteadyFlowRunsPlayAsTheWholeUpdate) {
  ExpectPlainFormPlaysAlike(SteadyFlowsPlainOnly);
  ExpectPlainFormPlaysAlike(SteadyFlowsPlainOnly, MakeEveryOtherCharaSteady);
}

// The switches that send everything through a plain form; only tests set them.
struct PlainSwitch {
  const char* name;
  bool* on;
};
const PlainSwitch kPlainSwitches[] = {
    {"FlowStepsPlainOnly", &FlowStepsPlainOnly},
    {"CharaMovesPlainOnly", &CharaMovesPlainOnly},
    {"MapPassesPlainOnly", &MapPassesPlainOnly},
    {"MapMemosPlainOnly", &MapMemosPlainOnly},
    {"LinksPlainOnly", &LinksPlainOnly},
    {"ActivityPassesPlainOnly", &ActivityPassesPlainOnly},
    {"ShotStepsPlainOnly", &ShotStepsPlainOnly},
    {"BackLayersPlainOnly", &BackLayersPlainOnly},
    {"ShotMapMemosPlainOnly", &ShotMapMemosPlainOnly},
    {"SteadyFlowsPlainOnly", &SteadyFlowsPlainOnly},
    {"ShotPairsPlainOnly", &ShotPairsPlainOnly},
};

// While it lives, switch `only` of kPlainSwitches is on, or every switch
// when `only` is past the table's end.
class PlainForms {
 public:
  explicit PlainForms(size_t only) {
    for (size_t i = 0; i < std::size(kPlainSwitches); ++i)
      *kPlainSwitches[i].on = i == only || only >= std::size(kPlainSwitches);
  }
  ~PlainForms() {
    for (const PlainSwitch& s : kPlainSwitches) *s.on = false;
  }
  PlainForms(const PlainForms&) = delete;
  PlainForms& operator=(const PlainForms&) = delete;
};

constexpr uint32_t kWriterSeeds[] = {1, 4, 6, 14};
constexpr int kWriterFrames = 240;

// Stages that reach every writer of what the frame keeps worked out (the
// owed screen states' inputs, the block map's cells, the layers' showing),
// with the writers' stored fields drawn over their whole range and cells
// with conditions, played with every fast form, then with each plain form
// alone and with all of them: every frame's world, screen states as drawn,
// map cells and layers agree. The fast plays must reach each writer with an
// effect, the picture's and the scroll sync's on a steady character owed
// its state, run values no code uses, and latch cells with conditions.
TEST_F(GeneratedStage, WritersPlayAsThePlainForms) {
  hashScreens_ = true;
  WriterTally tally{};
  for (uint32_t seed : kWriterSeeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    LoadGenerated(seed, stagegen::GenerateWriterStage);
    std::vector<uint64_t> fast;
    {
      CountedWriters counted(tally);
      fast = Play(seed, false, kWriterFrames);
    }
    for (const cBlockCell& b : BlockMap) tally[kRowCellLatched] += b.HasConds() && b.CondLatched() ? 1 : 0;
    for (size_t only = 0; only <= std::size(kPlainSwitches); ++only) {
      SCOPED_TRACE(only < std::size(kPlainSwitches) ? kPlainSwitches[only].name : "every plain form");
      LoadGenerated(seed, stagegen::GenerateWriterStage);
      std::vector<uint64_t> plain;
      {
        PlainForms forms(only);
        plain = Play(seed, false, kWriterFrames);
      }
      ExpectSamePlay(fast, plain);
      if (HasFailure()) return;
    }
  }
  for (int row = 0; row < kWriterRows; ++row) EXPECT_GT(tally[static_cast<size_t>(row)], 0) << WriterRowName(row);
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

// Shots of two factions met pair by pair only where one side has a shot
// that cancels, against every pair tested.
TEST_F(GeneratedStage, ShotPairsPlayAsEveryPairTested) { ExpectPlainFormPlaysAlike(ShotPairsPlainOnly); }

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
