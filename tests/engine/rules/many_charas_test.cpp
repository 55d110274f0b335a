// ctest-label: engine
// A stage of many placed characters, every one linked to the hero: setting it
// up and ending it take link steps in proportion to the count of characters,
// never to its square.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/Thread.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/MapCell.h"
#include "engine/World.h"
#include "engine/objects/LinkList.h"
#include "engine/rules/Rules.h"
#include "tests/support/EngineFakes.h"
#include "tests/support/StageBuild.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

namespace {

using testsupport::PlacedChara;

constexpr int kManyW = 200, kManyH = 15;

class ManyCharas : public testing::Test {
 protected:
  void SetUp() override {
    savedStage_ = Stage;
    savedSystem_ = SystemData;
    savedSave_ = SaveData;
    SystemData.m_Replay = 0;
    PlayerInput.assign(1, cInput());
  }
  void TearDown() override {
    testsupport::ReleaseRunningWorld();
    Stage = savedStage_;
    SystemData = savedSystem_;
    SaveData = savedSave_;
  }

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
  cStage savedStage_;
  cSystem savedSystem_;
  cSaveData savedSave_;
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

}  // namespace
