// ctest-label: engine
// A stage of many placed characters, every one linked to the hero: setting it
// up and ending it take link steps in proportion to the count of characters,
// never to its square.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Thread.h"
#include "data/CommandTables.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/MapCell.h"
#include "engine/Services.h"
#include "engine/World.h"
#include "engine/flow/Triggers.h"
#include "engine/objects/LinkList.h"
#include "engine/rules/Rules.h"
#include "tests/support/EngineFakes.h"
#include "tests/support/StageBuild.h"
#include "tests/support/StagePlayScope.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

namespace {

using testsupport::PlacedChara;

constexpr int kManyW = 200, kManyH = 15;

class ManyCharas : public testing::Test {
 protected:
  struct Steps {
    uint64_t setUp = 0, end = 0;
  };

  // The hero and `count` characters over the map: the link steps of the
  // set-up and of the character list's end with the hero still there.
  Steps SetUpAndEnd(int count) {
    testsupport::NewStage(kManyW, kManyH);
    testsupport::AddFloor(kManyH - 2);
    Stage.m_PlacedCharas.push_back(PlacedChara(0, 2, kManyH - 3));
    for (int i = 0; i < count; ++i)
      Stage.m_PlacedCharas.push_back(PlacedChara(1, 4 + i % (kManyW - 8), 1 + i / (kManyW - 8) % (kManyH - 4)));
    cPlayWorld world;
    PlayScene = &world;
    world.SetSceneState(2, 0);
    Steps s;
    uint64_t before = LinkStepCount();
    SetStage(&world, 0, 0);
    s.setUp = LinkStepCount() - before;
    EXPECT_EQ(CharaList.size(), static_cast<size_t>(count));
    // Every character's first target is the hero, and so is the hero's own.
    EXPECT_EQ(Player.at(0).m_Links.size(), static_cast<size_t>(count) + 1);
    before = LinkStepCount();
    CharaList.clear();
    s.end = LinkStepCount() - before;
    EXPECT_EQ(Player.at(0).m_Links.size(), 1u);
    PlayScene = nullptr;
    return s;
  }

 private:
  testsupport::StagePlayScope scope_;
};

// Each character is linked to the hero when placed (a search that misses and
// a place in the index) and found again when the targets are cleared; its
// end is one removal. A search probes a few slots of an index at most half
// full, and each doubling of the index places every link again: a few steps
// per character, 8 at most. The steps grow with the count within the index's
// doubling (10 times the characters, at most 15 times the steps); a search
// through the hero's links per character would take 100 times.
TEST_F(ManyCharas, SetUpAndEndTakeLinkStepsInProportionToTheCount) {
  struct Case {
    int count;
    Steps steps;
  };
  Case cases[] = {{2000, {}}, {20000, {}}};
  for (Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " characters");
    c.steps = SetUpAndEnd(c.count);
    // Kept in the test's XML report (--gtest_output=xml) for the record.
    RecordProperty("set_up_steps_" + std::to_string(c.count), std::to_string(c.steps.setUp));
    RecordProperty("end_steps_" + std::to_string(c.count), std::to_string(c.steps.end));
    EXPECT_GE(c.steps.setUp, 2u * c.count);
    EXPECT_GE(c.steps.end, 1u * c.count);
    EXPECT_LE(c.steps.setUp, 8u * c.count);
    EXPECT_LE(c.steps.end, 8u * c.count);
  }
  EXPECT_LE(cases[1].steps.setUp, 15 * cases[0].steps.setUp);
  EXPECT_LE(cases[1].steps.end, 15 * cases[0].steps.end);
}

// Each character joins its faction's list at set-up with its place noted,
// so that leaving takes no search; the others keep their order.
TEST_F(ManyCharas, CharactersLeaveTheirFactionAtTheirPlace) {
  testsupport::NewStage(kManyW, kManyH);
  Stage.m_PlacedCharas.push_back(PlacedChara(0, 2, kManyH - 3));
  for (int i = 0; i < 40; ++i) {
    cCharaDef d = PlacedChara(1, 4 + i, 3);
    d.m_Faction = static_cast<decltype(d.m_Faction)>(i % 2);
    Stage.m_PlacedCharas.push_back(d);
  }
  cPlayWorld world;
  PlayScene = &world;
  world.SetSceneState(2, 0);
  SetStage(&world, 0, 0);
  ASSERT_EQ(CharaList.size(), 40u);
  for (cChara& c : CharaList) {
    ASSERT_EQ(c.m_lpFactionList, &world.m_FactionCharas.At(c.m_nBlockSide)) << "id " << c.m_nID;
    EXPECT_EQ(*c.m_FactionPlace, &c);
  }
  // Every third character leaves, as one removed in play does.
  std::vector<const cCharaBase*> kept[2];
  int i = 0;
  for (auto it = CharaList.begin(); it != CharaList.end(); ++i) {
    if (i % 3 == 0) {
      it = RemoveCharaNode(CharaList, it);
      continue;
    }
    kept[it->m_nBlockSide].push_back(&*it);
    ++it;
  }
  for (int side = 0; side < 2; ++side) {
    std::vector<const cCharaBase*> listed;
    for (cCharaBase* c : world.m_FactionCharas.At(side))
      if (c != &Player.at(0)) listed.push_back(c);
    EXPECT_EQ(listed, kept[side]) << "faction " << side;
  }
  PlayScene = nullptr;
}

// A set-up on a worker that waits to be told to end before it starts, as
// the game thread is when a close comes during its set-up: what it placed.
struct StoppedSetUp {
  size_t charas = 0, items = 0, blocks = 0;
};
unsigned SetUpOnceToldToEnd(void* arg) {
  auto& out = *static_cast<StoppedSetUp*>(arg);
  EXPECT_TRUE(testsupport::WaitFor([] { return ThreadStopRequested(); }));
  cPlayWorld world;
  PlayScene = &world;
  world.SetSceneState(2, 0);
  SetStage(&world, 0, 0);
  out.charas = CharaList.size();
  out.items = ItemList.size();
  for (const cBlockCell& cell : BlockMap) out.blocks += nm::block::Chip(cell) != 0 ? 1 : 0;
  PlayScene = nullptr;
  return 0;
}

// A close during the set-up of a stage ends it at its next element, as it
// ends the stage's load: told before the first, the set-up places no block,
// character or item of the stage's lists, whichever list comes first.
TEST_F(ManyCharas, ACloseEndsTheSetUpAtItsNextElement) {
  struct Case {
    const char* name;
    int blocks, charas, items;
  };
  const Case cases[] = {{"placed blocks", 300, 300, 300}, {"characters", 0, 300, 300}, {"items", 0, 0, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::NewStage(kManyW, kManyH);
    for (int i = 0; i < c.blocks; ++i) testsupport::AddBlock(i % kManyW, kManyH - 2 - i / kManyW, 1);
    // Without characters the hero takes default settings: the items come first.
    if (c.charas > 0) Stage.m_PlacedCharas.push_back(PlacedChara(0, 2, kManyH - 5));
    for (int i = 0; i < c.charas; ++i) Stage.m_PlacedCharas.push_back(PlacedChara(1, 4 + i % 100, 1 + i / 100));
    for (int i = 0; i < c.items; ++i) {
      cItemDef item;
      item.m_Col = static_cast<int16_t>(4 + i % 100);
      item.m_Row = static_cast<int16_t>(5 + i / 100);
      Stage.m_PlacedItems.push_back(item);
    }
    testsupport::LogCapture log;
    StoppedSetUp out;
    {
      cThread worker("set-up");
      ASSERT_EQ(worker.Start(&SetUpOnceToldToEnd, &out), 1);
      worker.Exit();
    }
    EXPECT_EQ(out.blocks, 0u);
    EXPECT_EQ(out.charas, 0u);
    EXPECT_EQ(out.items, 0u);
    EXPECT_NE(log.Text().find("SetStage : the set-up ends for the close"), std::string::npos) << log.Text();
    testsupport::ReleaseRunningWorld();
  }
}

// Layers copied by a worker told to end before it starts: into the copy a
// load keeps, and back into the stage by a restart's set-up.
struct StoppedLayers {
  size_t loaded = 0, restarted = 0, heroes = 0, charas = 0;
};
unsigned CopyLayersOnceToldToEnd(void* arg) {
  auto& out = *static_cast<StoppedLayers*>(arg);
  EXPECT_TRUE(testsupport::WaitFor([] { return ThreadStopRequested(); }));
  cStage copy;
  EXPECT_FALSE(copy.AssignScalars(StageCopy));
  out.loaded = copy.BackLayers().size();
  cPlayWorld world;
  PlayScene = &world;
  world.SetSceneState(2, 0);
  SetStage(&world, 1, 0);
  out.restarted = Stage.BackLayers().size();
  out.heroes = Player.size();
  out.charas = CharaList.size();
  PlayScene = nullptr;
  return 0;
}

// A close ends the copies of a stage's background layers at their next
// layer, as it ends the other set-up loops: told before the first, the copy
// a load keeps and a restart's set-up copy none, and the restart places
// nothing after, not even the hero.
TEST_F(ManyCharas, ACloseEndsTheLayersCopiesAtTheirNextLayer) {
  constexpr size_t kLayers = 1000;
  testsupport::NewStage(kManyW, kManyH);
  Stage.m_PlacedCharas.push_back(PlacedChara(0, 2, kManyH - 5));
  for (int i = 0; i < 30; ++i) Stage.m_PlacedCharas.push_back(PlacedChara(1, 4 + i, 3));
  Stage.ChangeBackLayers([](cVector<cBackLayer>& layers) { ResetDefList(layers, kLayers); });
  StageCopy = Stage;
  Stage.ChangeBackLayers([](cVector<cBackLayer>& layers) { layers.assign(3, cBackLayer()); });
  testsupport::LogCapture log;
  StoppedLayers out;
  {
    cThread worker("set-up");
    ASSERT_EQ(worker.Start(&CopyLayersOnceToldToEnd, &out), 1);
    worker.Exit();
  }
  EXPECT_EQ(out.loaded, 0u);
  EXPECT_EQ(out.restarted, 0u);
  EXPECT_EQ(out.heroes, 0u);
  EXPECT_EQ(out.charas, 0u);
  EXPECT_NE(log.Text().find("SetStage : the set-up ends for the close"), std::string::npos) << log.Text();
  // Untold, a copy takes every layer, and a stage copied onto itself keeps them.
  cStage copy;
  EXPECT_TRUE(copy.AssignScalars(StageCopy));
  EXPECT_EQ(copy.BackLayers().size(), kLayers);
  EXPECT_TRUE(copy.AssignScalars(copy));
  EXPECT_EQ(copy.BackLayers().size(), kLayers);
  StageCopy = cStage();
}

// Counts the before-start flows that played their sound; the `stopAt`-th
// waits there until the set-up's thread is told to end, as a close coming
// while that flow runs.
class BeforeStartSounds : public IWindowRequests {
 public:
  explicit BeforeStartSounds(int stopAt) : stopAt_(stopAt) {}
  void PlaySound(int) override {
    if (++played != stopAt_) return;
    reached = true;
    EXPECT_TRUE(testsupport::WaitFor([] { return ThreadStopRequested(); }));
  }
  void PlayMusic(int, int) override {}
  void RequestClose() override {}
  std::atomic<int> played{0};
  std::atomic<bool> reached{false};

 private:
  const int stopAt_;
};

unsigned SetUpAlone(void* arg) {
  auto& out = *static_cast<StoppedSetUp*>(arg);
  cPlayWorld world;
  PlayScene = &world;
  world.SetSceneState(2, 0);
  SetStage(&world, 0, 0);
  out.charas = CharaList.size();
  PlayScene = nullptr;
  return 0;
}

// A close that comes while the characters' before-start flows run ends the
// set-up at the next character: no flow after the one running then starts,
// and every character placed stays.
TEST_F(ManyCharas, ACloseDuringTheBeforeStartFlowsEndsThemAtTheNextCharacter) {
  constexpr int kCharas = 300, kStopAt = 100;
  testsupport::NewStage(kManyW, kManyH);
  Stage.m_PlacedCharas.push_back(PlacedChara(0, 2, kManyH - 5));
  cCharaDef d = PlacedChara(1, 0, 0);
  d.m_Flows.resize(1);
  d.m_Flows[0].m_Trigger = kTriggerBeforeStage;
  cFlowCmd sound = testsupport::FlowCommand(35, 0, CmdParamCount(0, 35));
  sound.m_WithNext = 1;
  sound.m_Params.At(0) = 1;
  sound.m_CmdOption = 0;  // played on screen or not
  d.m_Flows[0].m_Cmds.push_back(sound);
  for (int i = 0; i < kCharas; ++i) {
    d.m_Col = static_cast<int16_t>(4 + i % 100);
    d.m_Row = static_cast<int16_t>(1 + i / 100);
    Stage.m_PlacedCharas.push_back(d);
  }
  SystemData.m_Switch697 = 1;  // every character's flows start, on screen or not
  BeforeStartSounds sounds(kStopAt);
  cEngineServices services;
  services.window = &sounds;
  SetEngineServices(services);
  testsupport::LogCapture log;
  StoppedSetUp out;
  {
    cThread worker("set-up");
    ASSERT_EQ(worker.Start(&SetUpAlone, &out), 1);
    EXPECT_TRUE(testsupport::WaitFor([&sounds] { return sounds.reached.load(); }));
    worker.Exit();
  }
  SetEngineServices(cEngineServices{});
  EXPECT_EQ(sounds.played.load(), kStopAt);
  EXPECT_EQ(out.charas, static_cast<size_t>(kCharas));
  EXPECT_NE(log.Text().find("SetStage : the set-up ends for the close"), std::string::npos) << log.Text();
}

}  // namespace
