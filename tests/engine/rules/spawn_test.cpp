// ctest-label: engine
// Characters put into the list at set-up and by summons are built in their
// place: each holds the fields a character set up on its own and then copied
// in would hold, copies that fall outside the stage are not kept, and only
// kept characters take an id. A copied character owns its definition.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "data/EdShot.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/World.h"
#include "engine/flow/Conditions.h"
#include "engine/objects/BlockMap.h"
#include "engine/objects/Chara.h"
#include "engine/objects/Hero.h"
#include "engine/rules/Rules.h"
#include "tests/support/EngineFakes.h"
#include "tests/support/StageBuild.h"
#include "tests/support/StagePlayScope.h"

namespace spawn_test {

constexpr int kW = 40, kH = 20;

class Spawn : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::NewStage(kW, kH);
    testsupport::AddFloor(kH - 2);
    Stage.m_PlacedCharas.push_back(testsupport::PlacedChara(0, 2, kH - 3));
    PlayScene = &world_;
    world_.SetSceneState(2, 0);
    SetStage(&world_, 0, 0);
    CharaList.clear();
  }
  cPlayWorld world_;

 private:
  testsupport::StagePlayScope scope_;
};

// A character of two flows with 41 hit points.
cCharaDef Def(int col, int row) {
  cCharaDef d = testsupport::PlacedChara(1, col, row);
  d.m_MaxHp = 41;
  d.m_Flows = testsupport::WalkFlow(10);
  d.m_Flows.push_back(d.m_Flows[0]);
  return d;
}

// Copy `copy` of a placement built on its own, as a character that is then
// copied into the list is.
cChara BuiltAlone(const cCharaDef& def, int col, int row, int id, const cItem* held, int copy) {
  cCharaDef local = def;
  cChara c;
  c.Setup(id, &local, held, CellCentre(col + kMapMarginCells), CellCentre(row + kMapMarginCells),
          static_cast<int16_t>(copy));
  c.PlaceAtBlock(col, row);
  const double dx = local.CalcX(copy, local.m_Facing), dy = local.CalcY(copy, local.m_Facing);
  c.m_dX += dx;
  c.m_dRight += dx;
  c.m_dY += dy;
  c.m_dBottom += dy;
  c.m_dOriginX += dx;
  c.m_dOriginY += dy;
  c.ClampX();
  c.ClampY();
  c.UpdateScreenPos();
  return c;
}

// Whether every flow run of `c` runs one of its own definition's flows.
bool RunsOwnFlows(const cChara& c) {
  if (c.m_FlowRuns.Read().empty()) return false;
  for (const auto& run : c.m_FlowRuns.Read()) {
    const cFlow* first = c.m_Def.m_Flows.data();
    if (run.lpFlow < first || run.lpFlow >= first + c.m_Def.m_Flows.size()) return false;
  }
  return true;
}

void ExpectSameCharacter(const cChara& got, const cChara& want, const std::string& what) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got.m_nID, want.m_nID);
  EXPECT_EQ(got.m_nSpawnTag, want.m_nSpawnTag);
  EXPECT_EQ(got.m_dX, want.m_dX);
  EXPECT_EQ(got.m_dY, want.m_dY);
  EXPECT_EQ(got.m_dRight, want.m_dRight);
  EXPECT_EQ(got.m_dBottom, want.m_dBottom);
  EXPECT_EQ(got.m_dOriginX, want.m_dOriginX);
  EXPECT_EQ(got.m_dOriginY, want.m_dOriginY);
  EXPECT_EQ(got.ScrLeft(), want.ScrLeft());
  EXPECT_EQ(got.ScrTop(), want.ScrTop());
  EXPECT_EQ(got.m_nW, want.m_nW);
  EXPECT_EQ(got.m_nH, want.m_nH);
  EXPECT_EQ(got.PicOfsX(), want.PicOfsX());
  EXPECT_EQ(got.PicOfsY(), want.PicOfsY());
  EXPECT_EQ(got.m_bFaceRight, want.m_bFaceRight);
  EXPECT_EQ(got.m_nObjKind, want.m_nObjKind);
  EXPECT_EQ(got.m_nBlockSide, want.m_nBlockSide);
  EXPECT_EQ(got.m_nHp, want.m_nHp);
  EXPECT_EQ(got.m_bIgnoreRangeX, want.m_bIgnoreRangeX);
  EXPECT_EQ(got.m_bIgnoreRangeY, want.m_bIgnoreRangeY);
  EXPECT_EQ(got.m_HitBoxChara.nOfsX, want.m_HitBoxChara.nOfsX);
  EXPECT_EQ(got.m_HitBoxChara.nW, want.m_HitBoxChara.nW);
  EXPECT_EQ(got.m_HitBoxShot.nOfsY, want.m_HitBoxShot.nOfsY);
  EXPECT_EQ(got.m_HitBoxShot.nH, want.m_HitBoxShot.nH);
  EXPECT_EQ(got.m_FlowRuns.Read().size(), want.m_FlowRuns.Read().size());
  EXPECT_TRUE(RunsOwnFlows(got));
  EXPECT_EQ(got.m_HeldItem.m_nID, want.m_HeldItem.m_nID);
  EXPECT_EQ(got.m_HeldItem.m_nChip, want.m_HeldItem.m_nChip);
  EXPECT_EQ(const_cast<cItemDef&>(got.m_HeldItem.m_Def).SaveToBytes(),
            const_cast<cItemDef&>(want.m_HeldItem.m_Def).SaveToBytes());
  EXPECT_EQ(const_cast<cCharaDef&>(got.m_Def).SaveToBytes(), const_cast<cCharaDef&>(want.m_Def).SaveToBytes());
}

TEST_F(Spawn, PlacedCharactersHoldWhatOneBuiltAloneHolds) {
  struct Case {
    const char* name;
    int copies;  // extra copies
    int stepX;   // pixels between copies
    bool holds;  // holds an item
    int kept;    // characters in the list afterwards
  };
  const Case cases[] = {
      {"one", 0, 0, false, 1},
      {"one holding an item", 0, 0, true, 1},
      {"three copies in the stage", 2, 64, true, 3},
      // The second and third copies fall off the left edge.
      {"copies outside the stage", 2, -4000, false, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    CharaList.clear();
    cCharaDef def = Def(6, 5);
    def.m_CopyCount = static_cast<int8_t>(k.copies);
    def.m_CopyStepX = static_cast<int16_t>(k.stepX);
    cItem held;
    cItemDef itemDef;
    itemDef.m_GfxIndex = 3;
    held.InitFromDef(77, &itemDef, 1);
    ASSERT_NE(held.m_nChip, 0);
    int32_t next = 100;
    PlaceCharaAtCell(CharaList, 6, 5, &next, &def, k.holds ? &held : nullptr);
    ASSERT_EQ(CharaList.size(), static_cast<size_t>(k.kept));
    EXPECT_EQ(next, 100 + k.kept);
    int copy = 0;
    for (const cChara& c : CharaList) {
      const cChara want = BuiltAlone(def, 6, 5, 100 + copy, k.holds ? &held : nullptr, copy);
      ExpectSameCharacter(c, want, "copy " + std::to_string(copy));
      EXPECT_EQ(c.m_nID, 100 + copy);
      EXPECT_EQ(c.m_Def.m_MaxHp, 41);
      EXPECT_EQ(c.m_HeldItem.m_nID, k.holds ? 77 : 0);
      ++copy;
    }
    if (k.kept == 3) {
      // Copies stand 64 pixels apart, anchors too.
      auto first = CharaList.begin(), second = std::next(first);
      EXPECT_EQ(second->m_dX - first->m_dX, 64.0);
      EXPECT_EQ(second->m_dOriginX - first->m_dOriginX, 64.0);
    }
  }
}

TEST_F(Spawn, SummonedCopiesOutsideTheStageAreNotKept) {
  cCharaDef def = Def(0, 0);
  def.m_CopyCount = 2;
  def.m_CopyStepX = -4000;
  cEdShot params;
  int32_t next = 50;
  SpawnChara(CharaList, CellStart(kMapMarginCells + 8), CellStart(kMapMarginCells + 4), 1, 0, 0, &params, &def, &next,
             nullptr);
  ASSERT_EQ(CharaList.size(), 1u);
  EXPECT_EQ(next, 51);
  const cChara& c = CharaList.front();
  EXPECT_EQ(c.m_nID, 50);
  EXPECT_EQ(c.m_Def.m_MaxHp, 41);
  EXPECT_EQ(c.m_dX, CellStart(kMapMarginCells + 8) + c.PicOfsX());
  EXPECT_TRUE(RunsOwnFlows(c));
}

// A copy holds its own definition: changing it leaves the source alone, and
// the copy's definition writes the copy's values.
TEST_F(Spawn, CopiedCharactersOwnTheirDefinition) {
  cCharaDef def = Def(6, 5);
  int32_t next = 1;
  PlaceCharaAtCell(CharaList, 6, 5, &next, &def, nullptr);
  ASSERT_EQ(CharaList.size(), 1u);
  cChara& source = CharaList.front();
  const std::vector<unsigned char> sourceBytes = source.m_Def.SaveToBytes();

  cCharaDef changed = source.m_Def;
  changed.m_MaxHp = 99;
  changed.m_Name = "copy";
  const std::vector<unsigned char> changedBytes = changed.SaveToBytes();

  cChara built(source);
  EXPECT_EQ(built.m_Def.m_MaxHp, 41);
  EXPECT_EQ(built.m_Def.m_Flows.size(), 2u);
  EXPECT_TRUE(RunsOwnFlows(built));
  EXPECT_EQ(built.m_Def.SaveToBytes(), sourceBytes);
  built.m_Def.m_MaxHp = 99;
  built.m_Def.m_Name = "copy";
  EXPECT_EQ(built.m_Def.SaveToBytes(), changedBytes);
  EXPECT_EQ(source.m_Def.m_MaxHp, 41);
  EXPECT_EQ(source.m_Def.SaveToBytes(), sourceBytes);

  cChara assigned;
  assigned = source;
  EXPECT_EQ(assigned.m_Def.m_MaxHp, 41);
  EXPECT_TRUE(RunsOwnFlows(assigned));
  assigned.m_Def.m_MaxHp = 99;
  assigned.m_Def.m_Name = "copy";
  EXPECT_EQ(assigned.m_Def.SaveToBytes(), changedBytes);
  EXPECT_EQ(source.m_Def.SaveToBytes(), sourceBytes);
}

// While it lives, condition kind 2 answers what the test sets.
int g_condAnswer = 0;
struct AnsweredConditions {
  CondEvaluator saved = ConditionTable[2];
  AnsweredConditions() {
    ConditionTable[2] = [](const cCond&, cCharaBase*) { return g_condAnswer; };
    g_condAnswer = 0;
  }
  ~AnsweredConditions() { ConditionTable[2] = saved; }
  AnsweredConditions(const AnsweredConditions&) = delete;
  AnsweredConditions& operator=(const AnsweredConditions&) = delete;
};

// A block summon refused because the hero stands in the cell puts the old
// cell back whole: a cell with conditions whose latch closed keeps
// answering solid after its conditions stop holding. Unrefused, the same
// summon places its block there.
TEST_F(Spawn, ARefusedBlockSummonKeepsTheOldCellsLatch) {
  const AnsweredConditions answered;
  // A solid cell latched once its condition holds, where the hero stands;
  // it does not hold while the stage sets up.
  constexpr int kCol = 2, kRow = kH - 3;
  cBlockDef latched;
  latched.m_Col = kCol;
  latched.m_Row = kRow;
  latched.m_GfxIndex = 1;
  latched.m_Hit = 1;
  cCond cond;
  cond.m_Kind = 2;
  latched.m_Conds.push_back(cond);
  latched.m_CondLatch = 1;
  Stage.m_PlacedBlocks.push_back(latched);
  SetStage(&world_, 0, 0);
  CharaList.clear();
  ASSERT_EQ(Player.size(), 1u);
  const int side = Player[0].m_nBlockSide;
  const int col = kCol + kMapMarginCells, row = kRow + kMapMarginCells;
  const int index = BlockIndex(col, row);
  ASSERT_GE(index, 0);
  auto cell = [index]() -> const cBlockCell& { return BlockMap[static_cast<size_t>(index)]; };
  EXPECT_EQ(cell().HitType(side), 0);
  g_condAnswer = 1;
  EXPECT_EQ(cell().HitType(side), 1);  // the latch closes
  g_condAnswer = 0;
  EXPECT_EQ(cell().HitType(side), 1);

  cBlockDef solid;
  solid.m_GfxIndex = 2;
  solid.m_Hit = 1;
  cEdShot summon;
  summon.m_BlockSummonMode = 0;  // place
  summon.m_OptionH = 1;          // refused where the hero stands
  SpawnBlock(CellStart(col), CellStart(row), 0, &summon, &solid);
  EXPECT_EQ(cell().m_GfxIndex, 1);
  EXPECT_EQ(cell().CondLatched(), 1);
  EXPECT_EQ(cell().HitType(side), 1);

  summon.m_OptionH = 0;
  SpawnBlock(CellStart(col), CellStart(row), 0, &summon, &solid);
  EXPECT_EQ(cell().m_GfxIndex, 2);
}

}  // namespace spawn_test
