// ctest-label: engine
// What a character keeps of the map cells it read (its side walls' cells
// found clear, the ground move's cells under its feet) is read afresh when
// the map is written, the stage is built again, a condition changes its
// answer, the character stands in other cells or takes another side.
#include "engine/objects/MapMemo.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "base/CheckedCaches.h"
#include "data/CommonPalette.h"
#include "data/EdMove.h"
#include "data/EdShot.h"
#include "data/FlowCmd.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/World.h"
#include "engine/flow/Conditions.h"
#include "engine/flow/FlowRun.h"
#include "engine/flow/MoveCommands.h"
#include "engine/objects/BlockMap.h"
#include "engine/objects/Chara.h"
#include "engine/objects/MapView.h"
#include "engine/rules/Rules.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/EngineFakes.h"
#include "tests/support/StageBuild.h"
#include "tests/support/StagePlayScope.h"

namespace {

// A character whose clamps keep it in the world, as the real ones do.
class MemoChara : public cChara {
 public:
  int ClampX() override { return ClampStageX(2); }
  int ClampY() override { return ClampStageY(2); }
};

// A box of 20 x 20 pixels at world pixel (x, y), standing still.
void PlaceBox(MemoChara& c, double x, double y) {
  c.m_nObjKind = kObjStageChara;
  c.m_nW = c.m_nBaseW = 20;
  c.m_nH = c.m_nBaseH = 20;
  c.m_dX = x;
  c.m_dY = y;
  c.m_dVX = c.m_dVY = 0;
  c.ClampStageX(9);
  c.ClampStageY(9);
  c.m_nWallL = c.m_nWallR = 0;
}

// The side-wall pass of a listed character, as the play step makes it.
int HitWalls(cChara* c) {
  MapPassNote note;
  return HitMapX(c, &note, BoxTruncs{TruncToInt(c->m_dX), TruncToInt(c->m_dRight)});
}

int g_memoCondAnswer = 0;
int MemoAnsweredCondition(const cCond&, cCharaBase*) { return g_memoCondAnswer; }

// A 20 x 15 chip world: its map is 64 cells a row and 35 rows (margins
// included); cells are named by map column and row.
struct MapMemo : ::testing::Test {
  enginetest::World world{20, 15};
  CondEvaluator savedCond = ConditionTable[2];
  cBlockDef solid;
  cEdShot params;

  cVector<cBlockDef> savedBlocks = CommonPalette.m_Blocks;

  void SetUp() override {
    ConditionTable[2] = MemoAnsweredCondition;
    solid.m_GfxIndex = 7;
    solid.m_Hit = 1;
    // An erase writes the common palette's first block: an empty one.
    cBlockDef empty;
    empty.m_GfxIndex = 0;
    empty.m_Hit = 0;
    CommonPalette.m_Blocks.assign(1, empty);
  }
  void TearDown() override {
    ConditionTable[2] = savedCond;
    CommonPalette.m_Blocks = savedBlocks;
    MapMemosPlainOnly = false;
  }
  // The block writers as a shot's summon runs them: the cell is the one
  // holding the point 16.5 pixels right of and below (x, y).
  void Place(int col, int row) {
    params.m_BlockSummonMode = 0;
    SpawnBlock(CellStart(col), CellStart(row), 0, &params, &solid);
  }
  void Erase(int col, int row) {
    params.m_BlockSummonMode = 1;
    SpawnBlock(CellStart(col), CellStart(row), 0, &params, &solid);
  }
  const cBlockCell& At(int col, int row) { return BlockMap[static_cast<size_t>(col + (row << 6))]; }
  // Writes the cell through the map's door, which counts the write.
  template <class Write>
  void Edit(int col, int row, Write&& write) {
    enginetest::EditCell(col + (row << 6), write);
  }
  // Writes the cell behind the count's back, as no code but a test may.
  cBlockCell& Uncounted(int col, int row) { return const_cast<cBlockCell&>(At(col, row)); }
  // Cell (10, 10) is solid for every side but 3. `c` of side 3 reads it
  // clear by the side walls, at (330, 330), then takes side 2.
  void KeepClearThenTakeSide2(MemoChara& c) {
    Edit(10, 10, [](cBlockCell& cell) {
      cell.m_Hit = 1;
      cell.m_HitException = 3;
    });
    c.m_nBlockSide = 3;
    PlaceBox(c, 330, 330);
    EXPECT_EQ(HitWalls(&c), 0);
    EXPECT_EQ(c.m_dX, 330);
    c.m_nBlockSide = 2;
  }
};

}  // namespace

// A character standing in cell (10, 10), its walls clear; then a block is
// written into that cell. The pass must find it: the left wall (taken first
// when not moving right) pushes the box out to the next cell's first pixel,
// 330 + 32 - 10 = 352, whose cells are clear.
TEST_F(MapMemo, ABlockWrittenUnderAStandingCharacterIsHit) {
  MemoChara c;
  PlaceBox(c, 330, 330);
  EXPECT_EQ(HitWalls(&c), 0);
  EXPECT_EQ(c.m_dX, 330);
  EXPECT_EQ(HitWalls(&c), 0);  // the same cells again: nothing written
  EXPECT_EQ(c.m_dX, 330);
  Place(10, 10);
  ASSERT_EQ(At(10, 10).m_Hit, 1);
  EXPECT_EQ(HitWalls(&c), 0);
  EXPECT_EQ(c.m_nWallL, 1);
  EXPECT_EQ(c.m_nWallR, 0);
  EXPECT_EQ(c.m_dX, 352);
  // Erased again, the box put back: clear once more.
  Erase(10, 10);
  PlaceBox(c, 330, 330);
  EXPECT_EQ(HitWalls(&c), 0);
  EXPECT_EQ(c.m_nWallL, 0);
  EXPECT_EQ(c.m_dX, 330);
}

// Walls found clear at magnification 1; then the character grows to 2 (a
// command, no map write), and its third sample down each wall, 330 + 2 * 19
// = 368, falls in row 11, where a block stands. The pass must read it: the
// left wall pushes the box out to 352.
TEST_F(MapMemo, ACharacterThatGrowsReadsItsNewSamples) {
  Place(10, 11);
  MemoChara c;
  PlaceBox(c, 330, 330);
  EXPECT_EQ(HitWalls(&c), 0);
  EXPECT_EQ(c.m_dX, 330);
  c.m_Def.m_Size = 2;
  EXPECT_EQ(HitWalls(&c), 0);
  EXPECT_EQ(c.m_nWallL, 1);
  EXPECT_EQ(c.m_dX, 352);
}

// A wall cell whose condition changes its answer without any write.
TEST_F(MapMemo, AWallCellWithAConditionThatFlipsIsAskedEachTime) {
  cCond cond;
  cond.m_Kind = 2;
  Edit(10, 10, [&cond](cBlockCell& cell) {
    cell.m_Hit = 1;
    cell.m_Conds.push_back(cond);
  });
  MemoChara c;
  for (const int answer : {0, 1, 0, 1}) {
    SCOPED_TRACE(answer);
    g_memoCondAnswer = answer;
    PlaceBox(c, 330, 330);
    EXPECT_EQ(HitWalls(&c), 0);
    EXPECT_EQ(c.m_nWallL, answer);
    EXPECT_EQ(c.m_dX, answer ? 352 : 330);
  }
}

// Found clear in cells (10, 10), then moved at once (without crossing any
// cell in between) to a box whose cells hold a wall: the cells are read.
// Each case also keeps the other corners' cells, so that only the one
// coordinate named differs.
TEST_F(MapMemo, ACharacterMovedToOtherCellsReadsThem) {
  struct Case {
    const char* name;
    double x, y;  // the box it is moved to
    int wallCol, wallRow;
    double xAfter;  // pushed out of the wall (or not)
    int wallL, wallR;
  };
  const Case cases[] = {
      // Left wall at 340 in column 10 (clear), right at 359 in column 11
      // (the wall): pushed left by PixelInCell(359) + 1 = 8 to 332.
      {"the right wall's column", 340, 330, 11, 10, 332, 0, 1},
      // Left wall at 318 in column 9 (the wall): pushed by 32 - 30 = 2 to 320.
      {"the left wall's column", 318, 330, 9, 10, 320, 1, 0},
      // Both walls in column 10, the box's lower edge at 359 in row 11 (the
      // wall): the left wall goes first, pushed by 32 - 10 to 352.
      {"the lower row", 330, 340, 10, 11, 352, 1, 0},
      // The top edge at 318 in row 9 (the wall).
      {"the upper row", 330, 318, 10, 9, 352, 1, 0},
      // Far away, in another part of the map.
      {"far away", 650, 650, 20, 20, 672, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Edit(k.wallCol, k.wallRow, [](cBlockCell& cell) { cell.m_Hit = 1; });
    MemoChara c;
    PlaceBox(c, 330, 330);
    EXPECT_EQ(HitWalls(&c), 0);
    EXPECT_EQ(c.m_dX, 330);
    PlaceBox(c, k.x, k.y);
    EXPECT_EQ(HitWalls(&c), 0);
    EXPECT_EQ(c.m_dX, k.xAfter);
    EXPECT_EQ(c.m_nWallL, k.wallL);
    EXPECT_EQ(c.m_nWallR, k.wallR);
    Edit(k.wallCol, k.wallRow, [](cBlockCell& cell) { cell.m_Hit = 0; });
  }
}

// A cell solid for every side but 3: clear for a character of side 3,
// a wall once the character takes side 2.
TEST_F(MapMemo, ACharacterThatTakesAnotherSideReadsItsCells) {
  MemoChara c;
  KeepClearThenTakeSide2(c);
  EXPECT_EQ(HitWalls(&c), 0);
  EXPECT_EQ(c.m_nWallL, 1);
  EXPECT_EQ(c.m_dX, 352);
}

// With the test switch set nothing is kept: a cell written behind the
// count's back is still read.
TEST_F(MapMemo, TheSwitchKeepsNothing) {
  MapMemosPlainOnly = true;
  MemoChara c;
  PlaceBox(c, 330, 330);
  EXPECT_EQ(HitWalls(&c), 0);
  Uncounted(10, 10).m_Hit = 1;
  EXPECT_EQ(HitWalls(&c), 0);
  EXPECT_EQ(c.m_dX, 352);
}

namespace {

// The ground move's turn, with cells named by map column and row: a walker
// whose feet at `bottom` read row CellOf(bottom + 1.1).
struct GroundMemo : MapMemo {
  cFlowCmd cmd;
  cCmdRun run;
  cChara c;

  void SetUp() override {
    MapMemo::SetUp();
    cmd.m_pMove.reset(new cEdMove);
    nm::move::NoMoveAnim(*cmd.m_pMove) = 1;
    run.lpCmd = &cmd;
    run.dSpeed = 1;
  }
  // One call with the feet from x to right at bottom, facing `face`; the
  // facing after it.
  int Walk(double x, double right, double bottom, int face) {
    c.m_dX = x;
    c.m_dRight = right;
    c.m_dBottom = bottom;
    c.m_bFaceRight = face;
    c.m_nTurnSide = -1;
    CmdMoveGroundTurn(&c, &run);
    return c.m_bFaceRight;
  }
};

}  // namespace

// Feet at 127 over columns 10 and 11 of row 4. Ground under both edges
// keeps the facing; erased under one edge, the walker turns toward the
// other.
TEST_F(GroundMemo, GroundWrittenUnderAStandingWalkerIsRead) {
  Place(10, 4);
  Place(11, 4);
  EXPECT_EQ(Walk(330, 361, 127, 1), 1);
  EXPECT_EQ(Walk(330, 361, 127, 1), 1);
  Erase(11, 4);
  EXPECT_EQ(Walk(330, 361, 127, 1), 0);  // ground under the left edge only
  Place(11, 4);
  Erase(10, 4);
  EXPECT_EQ(Walk(330, 361, 127, 0), 1);  // under the right edge only
  Place(10, 4);
  EXPECT_EQ(Walk(330, 361, 127, 0), 0);  // under both again
}

// Ground under the left edge only (column 10 of row 4): a walker facing
// right turns left, and its feet's cells are kept. Each writer of the map
// then takes that ground away, and the walker, with ground under neither
// edge, keeps its facing.
TEST_F(GroundMemo, EveryWriterOfTheMapIsSeenUnderTheFeet) {
  const size_t cells = BlockMap.size();
  struct Case {
    const char* name;
    void (*write)();
  };
  const Case cases[] = {
      {"the cell erased", [] { enginetest::EditCell(10 + (4 << 6), [](cBlockCell& b) { b.m_Hit = 0; }); }},
      {"the map cleared", [] { BlockMap.Clear(); }},
      {"the map cut before the cell", [] { BlockMap.Reshape(10 + (4 << 6), cBlockCell{}); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    cBlockCell empty;
    empty.m_GfxIndex = 0;
    empty.m_Hit = 0;
    BlockMap.Clear();
    BlockMap.Reshape(cells, empty);
    Place(10, 4);
    EXPECT_EQ(Walk(330, 361, 127, 1), 0);
    EXPECT_EQ(Walk(330, 361, 127, 1), 0);  // kept
    k.write();
    EXPECT_EQ(Walk(330, 361, 127, 1), 1);
  }
  BlockMap.Reshape(cells, cBlockCell{});
}

// Ground at column 10 of rows 3 and 4 and column 11 of row 4 only. Each
// case walks twice: the second time one pixel further, where one edge or
// the feet have crossed into another cell. (A bottom at 126 reads row 3:
// 127.1 is its last pixel; at 127 row 4.)
TEST_F(GroundMemo, TheFeetCrossingACellEdgeReadTheNewCell) {
  Place(10, 3);
  Place(10, 4);
  Place(11, 4);
  struct Walked {
    double x, right, bottom;
    int face, faceAfter;
  };
  struct Case {
    const char* name;
    Walked first, then;
  };
  const Case cases[] = {
      // Both edges over column 10 of row 3, then the right edge 352 in
      // column 11, which row 3 lacks: turns left.
      {"right edge into the next column", {320, 351, 126, 1, 1}, {321, 352, 126, 1, 0}},
      // Both over column 10 of row 4, then the left edge 319 in column 9:
      // turns right.
      {"left edge into the previous column", {320, 351, 127, 0, 0}, {319, 350, 127, 0, 1}},
      // Columns 10 and 11: ground under both in row 4, under the left only
      // in row 3.
      {"feet up into the row above", {330, 361, 127, 1, 1}, {330, 361, 126, 1, 0}},
      {"feet down into the row below", {330, 361, 126, 1, 0}, {330, 361, 127, 1, 1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(Walk(k.first.x, k.first.right, k.first.bottom, k.first.face), k.first.faceAfter);
    EXPECT_EQ(Walk(k.then.x, k.then.right, k.then.bottom, k.then.face), k.then.faceAfter);
  }
}

// Moved at once (without walking between) from ground under both edges to
// ground under one edge elsewhere in the map.
TEST_F(GroundMemo, AWalkerMovedToOtherCellsReadsThem) {
  Place(10, 4);
  Place(11, 4);
  Place(30, 20);
  EXPECT_EQ(Walk(330, 361, 127, 1), 1);
  // Feet at 639 read row 20; columns 30 and 31.
  EXPECT_EQ(Walk(970, 1001, 639, 1), 0);
  EXPECT_EQ(Walk(330, 361, 127, 1), 1);
}

// A cell solid for every side but 3, under the left edge; plain ground
// under the right. Side 3 finds ground under the right edge only; side 2
// under both.
TEST_F(GroundMemo, AWalkerThatTakesAnotherSideReadsItsCells) {
  Place(10, 4);
  Place(11, 4);
  Edit(10, 4, [](cBlockCell& cell) { cell.m_HitException = 3; });
  c.m_nBlockSide = 3;
  EXPECT_EQ(Walk(330, 361, 127, 0), 1);
  c.m_nBlockSide = 2;
  EXPECT_EQ(Walk(330, 361, 127, 0), 0);
}

// The left cell is ground while its condition holds; the answer changes
// without a write between the calls.
TEST_F(GroundMemo, ACellWithAConditionThatFlipsIsAskedEachTime) {
  Place(10, 4);
  Place(11, 4);
  cCond cond;
  cond.m_Kind = 2;
  Edit(10, 4, [&cond](cBlockCell& cell) { cell.m_Conds.push_back(cond); });
  struct Step {
    int answer, face, faceAfter;
  };
  // Holding: ground under both, no turn. Not holding: the right only,
  // a walker facing left turns right.
  const Step steps[] = {{1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}};
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "answer " << s.answer);
    g_memoCondAnswer = s.answer;
    EXPECT_EQ(Walk(330, 361, 127, s.face), s.faceAfter);
  }
}

// With the test switch set nothing is kept.
TEST_F(GroundMemo, TheSwitchKeepsNothing) {
  MapMemosPlainOnly = true;
  Place(10, 4);
  Place(11, 4);
  EXPECT_EQ(Walk(330, 361, 127, 1), 1);
  Uncounted(11, 4).m_Hit = 0;
  EXPECT_EQ(Walk(330, 361, 127, 1), 0);
}

namespace {

// The passes of a box as the play step makes them, with its edges truncated.
BoxTruncs TruncsOf(const cChara& c) {
  return BoxTruncs{TruncToInt(c.m_dX), TruncToInt(c.m_dRight), TruncToInt(c.m_dY), TruncToInt(c.m_dBottom)};
}

}  // namespace

// The cell of ACharacterThatTakesAnotherSideReadsItsCells, read by the
// top-and-bottom pass: the side walls' memo kept it clear for side 3; once
// the character takes side 2 the top finds it solid and pushes the box down
// to the next cell's first pixel, 352.
TEST_F(MapMemo, TheTopAndBottomPassOfAnotherSideReadsItsCells) {
  MemoChara c;
  KeepClearThenTakeSide2(c);
  MapPassNote yNote;
  HitMapY(&c, &yNote, MapPassNote{}, TruncsOf(c));
  EXPECT_EQ(c.m_nWallU, 1);
  EXPECT_EQ(c.m_dY, 352);
}

// The checked build (the sanitizer build) compares each answer a memo or a
// map pass's note gives in place of a read with a fresh read of the cells.
// A cell written behind the write count's back, as no code of the game can,
// makes the kept answer lie: the read stops the test, naming the cache and
// the cell. Each case keeps its answer and reads it once truthfully first.
TEST_F(GroundMemo, AKeptAnswerThatLiesStopsTheCheckedBuild) {
  if (!kCheckedCaches) GTEST_SKIP() << "needs the checked build (the sanitizer build)";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Kept {
    GroundMemo* t;
    MemoChara box;
    MapPassNote xNote, yNote;
  };
  struct Case {
    const char* name;
    void (*keep)(Kept& k);
    void (*read)(Kept& k);
    int col, row, hit;  // the cell written uncounted
    const char* says;
  };
  // The box lies in cell (10, 10) alone; the walker's feet over (10, 4) and
  // (11, 4).
  const Case cases[] = {
      {"the side walls' memo", [](Kept& k) { HitWalls(&k.box); }, [](Kept& k) { HitWalls(&k.box); }, 10, 10, 1,
       "side walls' memo \\(ClearCellsMemo\\): side 0: kept clear, read .*\\(10, 10\\) class 1"},
      {"the ground's memo",
       [](Kept& k) {
         k.t->Place(10, 4);
         k.t->Place(11, 4);
         k.t->Walk(330, 361, 127, 1);
       },
       [](Kept& k) { k.t->Walk(330, 361, 127, 1); }, 11, 4, 0, "GroundCellsMemo.*\\(11, 4\\) class 0"},
      {"the side-wall recheck's note", [](Kept& k) { HitMapX(&k.box, &k.xNote, TruncsOf(k.box)); },
       [](Kept& k) { RecheckMapX(static_cast<cChara*>(&k.box), k.xNote, MapPassNote{}); }, 10, 10, 1,
       "side-wall recheck's note \\(MapPassNote\\): side walls .* kept clear, read \\(10, 10\\) class 1"},
      {"the top-and-bottom recheck's note", [](Kept& k) { HitMapY(&k.box, &k.yNote, MapPassNote{}, TruncsOf(k.box)); },
       [](Kept& k) { RecheckMapY(static_cast<cChara*>(&k.box), k.yNote); }, 10, 10, 1,
       "top-and-bottom recheck's note \\(MapPassNote\\): top and bottom .*\\(10, 10\\) class 1"},
      {"the side walls' memo read for the top and bottom", [](Kept& k) { HitWalls(&k.box); },
       [](Kept& k) { HitMapY(&k.box, &k.yNote, MapPassNote{}, TruncsOf(k.box)); }, 10, 10, 1,
       "side walls' memo read for the top and bottom \\(ClearCellsMemo\\).*\\(10, 10\\) class 1"},
      {"the side walls' note read for the top and bottom", [](Kept& k) { HitMapX(&k.box, &k.xNote, TruncsOf(k.box)); },
       [](Kept& k) {
         k.box.m_ClearWalls = ClearCellsMemo{};  // the note alone tells
         HitMapY(&k.box, &k.yNote, k.xNote, TruncsOf(k.box));
       },
       10, 10, 1, "side walls' note read for the top and bottom \\(MapPassNote\\).*\\(10, 10\\) class 1"},
      {"the note of a box that has not moved",
       [](Kept& k) {
         HitMapX(&k.box, &k.xNote, TruncsOf(k.box));
         HitMapY(&k.box, &k.yNote, MapPassNote{}, TruncsOf(k.box));
       },
       [](Kept& k) { RecheckMaps(static_cast<cChara*>(&k.box), k.xNote, k.yNote); }, 10, 10, 1,
       "box that has not moved \\(MapPassNote, RecheckMaps\\).*\\(10, 10\\) class 1"},
      // Walls passed at y 331, then gravity takes the box to 333, its bottom
      // a pixel into a block at (10, 11): it lands back at 332, in row 10.
      {"the note of the box a landing leaves",
       [](Kept& k) {
         k.t->Place(10, 11);
         k.box.m_dY = 331;
         k.box.ClampStageY(9);
         HitMapX(&k.box, &k.xNote, TruncsOf(k.box));
         k.box.m_dY = 333;
         k.box.m_dVY = 1;
         k.box.ClampStageY(9);
         HitMapY(&k.box, &k.yNote, k.xNote, TruncsOf(k.box));
         EXPECT_EQ(k.box.m_dY, 332);
       },
       [](Kept& k) { RecheckMaps(static_cast<cChara*>(&k.box), k.xNote, k.yNote); }, 10, 10, 1,
       "box that has not moved \\(MapPassNote, RecheckMaps\\).*\\(10, 10\\) class 1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Kept kept{this, {}, {}, {}};
    PlaceBox(kept.box, 330, 330);
    k.keep(kept);
    k.read(kept);  // the truth: nothing stops
    EXPECT_DEATH(
        {
          Uncounted(k.col, k.row).m_Hit = static_cast<int8_t>(k.hit);
          k.read(kept);
        },
        k.says);
  }
}

namespace {

// A stage of 20 x 15 chips with the hero at its first cell, set up as the
// play does (SetStage), and put back afterwards.
class StageMemo : public testing::Test {
 protected:
  void SetUp() override {
    testsupport::NewStage(20, 15);
    Stage.m_PlacedCharas.push_back(testsupport::PlacedChara(0, 1, 1));
    PlayScene = &world_;
    world_.SetSceneState(2, 0);
  }
  cPlayWorld world_;

 private:
  testsupport::StagePlayScope scope_;
};

}  // namespace

// A character's walls found clear in map cell (10, 10) (stage cell 0, 0);
// the stage is then built again with a block there: the cell is read.
TEST_F(StageMemo, AStageBuiltAgainIsRead) {
  SetStage(&world_, 0, 0);
  MemoChara c;
  PlaceBox(c, 330, 330);
  EXPECT_EQ(HitWalls(&c), 0);
  EXPECT_EQ(c.m_dX, 330);
  testsupport::AddBlock(0, 0, 1);
  SetStage(&world_, 0, 0);
  ASSERT_EQ(BlockClassAt(BlockIndex(10, 10), 0), 1);
  EXPECT_EQ(HitWalls(&c), 0);
  EXPECT_EQ(c.m_nWallL, 1);
  EXPECT_EQ(c.m_dX, 352);
}

// The same for the ground under a walker's feet: ground under both edges,
// then a stage without the right one.
TEST_F(StageMemo, AStageBuiltAgainIsReadUnderTheFeet) {
  testsupport::AddBlock(0, 0, 1);
  testsupport::AddBlock(1, 0, 1);
  SetStage(&world_, 0, 0);
  cFlowCmd cmd;
  cmd.m_pMove.reset(new cEdMove);
  nm::move::NoMoveAnim(*cmd.m_pMove) = 1;
  cCmdRun run;
  run.lpCmd = &cmd;
  run.dSpeed = 1;
  cChara c;
  // Feet at 319 read row 10; columns 10 and 11.
  c.m_dX = 330;
  c.m_dRight = 361;
  c.m_dBottom = 319;
  c.m_bFaceRight = 1;
  CmdMoveGroundTurn(&c, &run);
  EXPECT_EQ(c.m_bFaceRight, 1);
  Stage.m_PlacedBlocks.pop_back();
  SetStage(&world_, 0, 0);
  CmdMoveGroundTurn(&c, &run);
  EXPECT_EQ(c.m_bFaceRight, 0);
}

namespace {

// No way around the map's door builds: readers get const cells (by index,
// by pointer, by a character's foot block), the map and its write count are
// never assigned whole, only the map raises the write count, and only the
// conditions' check sets a cell's latch (the map's writes store it).
template <class M>
concept CellsWritable = requires(M& m) {
  m[0].m_Hit = 1;
}
|| requires(M& m) { m.data()->m_Hit = 1; }
|| requires(M& m) { m.begin()->m_Hit = 1; }
|| requires(M& m) { m.back().m_Hit = 1; };
static_assert(!CellsWritable<cBlockMap>);
template <class F>
concept HandsOutWritableCells = requires(F f) {
  f(0)->m_Hit = 1;
};
static_assert(!HandsOutWritableCells<decltype(&BlockCellAt)>);
template <class C>
concept FootWritable = requires(C& c) {
  c.m_lpFootBlock->m_Hit = 1;
};
static_assert(!FootWritable<cChara>);
template <class W>
concept CountRaisable = requires(W& w) {
  ++w.m_dwCount;
};
static_assert(!CountRaisable<cBlockMapWrites>);
static_assert(!std::is_copy_assignable_v<cBlockMap> && !std::is_move_assignable_v<cBlockMap> &&
              !std::is_copy_assignable_v<cBlockMapWrites> && !std::is_move_assignable_v<cBlockMapWrites>);
template <class C>
concept LatchWritable = requires(const C& c) {
  c.m_byLatched = 1;
};
static_assert(!LatchWritable<cBlockCell>);
// A writer gets no cell of the map to write, so none can be kept past its
// write and written later uncounted (a summon that keeps the cell it placed
// and erases the block through it when its time is up): the cell goes in by
// value, and a cell taken from the map is const. KeepsTheCell is a writer
// that keeps the cell it is handed, to write it later.
struct KeepsTheCell {
  cBlockCell** kept;
  void operator()(cBlockCell& cell) const { *kept = &cell; }
};
template <class M>
concept HandsOutACellToWrite = requires(M& m, KeepsTheCell keep) {
  m.Edit(0, keep);
}
|| requires(M& m) { m.At(0).m_Hit = 1; }
|| requires(M& m) { m.front().m_Hit = 1; }
|| requires(M& m) { m.end()[-1].m_Hit = 1; };
static_assert(!HandsOutACellToWrite<cBlockMap>);
template <class C>
concept WritableThroughAKeptCell = requires(const C& kept, const cBlockDef& def) {
  kept.Put(def);
}
|| requires(const C& kept, const cBlockDef& def) { static_cast<cBlockDef&>(kept) = def; }
|| requires(const C& kept) { kept.m_Conds.clear(); };
static_assert(!WritableThroughAKeptCell<cBlockCell>);
// A cell taken from the map goes back whole, latch included: placing it as a
// definition, which opens the latch, does not build.
template <class M>
concept CellPlaceable = requires(M& m, const cBlockCell& saved) {
  m.Place(0, saved);
};
static_assert(!CellPlaceable<cBlockMap>);
// The same tests find a map that hands its writers the stored cell, and a
// cell written through a member.
struct MapHandingOutCells {
  cBlockCell cell;
  template <class Write>
  void Edit(int, Write&& write) {
    write(cell);
  }
  void Place(int, const cBlockDef&) {}
};
struct CellWithAWriter : cBlockDef {
  void Put(const cBlockDef&) const {}
};
static_assert(HandsOutACellToWrite<MapHandingOutCells> && CellPlaceable<MapHandingOutCells> &&
              WritableThroughAKeptCell<CellWithAWriter>);

}  // namespace

// Each way of writing the map raises the write count, so nothing kept of
// the cells before it holds: a wall kept clear in cell (10, 10) is read
// again after each writer, and the one that put a block there is hit.
TEST_F(MapMemo, EveryWriterOfTheMapIsSeenByTheKeptCells) {
  const int cell = 10 + (10 << 6);
  const size_t cells = BlockMap.size();
  struct Case {
    const char* name;
    void (*write)(int cell, size_t cells);
    bool wall;
  };
  const Case cases[] = {
      {"a cell written", [](int i, size_t) { enginetest::EditCell(i, [](cBlockCell& b) { b.m_Hit = 1; }); }, true},
      {"a block placed",
       [](int i, size_t) {
         cBlockDef wall;
         wall.m_Hit = 1;
         BlockMap.Place(i, wall);
       },
       true},
      {"the map cleared and built again with the wall",
       [](int i, size_t n) {
         BlockMap.Clear();
         cBlockCell empty;
         empty.m_GfxIndex = 0;
         empty.m_Hit = 0;
         BlockMap.Reshape(n, empty);
         enginetest::EditCell(i, [](cBlockCell& b) { b.m_Hit = 1; });
       },
       true},
      {"the map reshaped to its size", [](int, size_t n) { BlockMap.Reshape(n, cBlockCell{}); }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    MemoChara c;
    PlaceBox(c, 330, 330);
    EXPECT_EQ(HitWalls(&c), 0);
    EXPECT_EQ(HitWalls(&c), 0);  // kept
    const uint64_t before = BlockMapWrites.Count();
    k.write(cell, cells);
    EXPECT_GT(BlockMapWrites.Count(), before);
    EXPECT_EQ(HitWalls(&c), 0);
    EXPECT_EQ(c.m_nWallL, k.wall ? 1 : 0);
    EXPECT_EQ(c.m_dX, k.wall ? 352 : 330);
    Edit(10, 10, [](cBlockCell& b) { b.m_Hit = 0; });
  }
}

// A block put in a cell starts with its latch open: a cell whose condition
// held once (latched) and is then written with a block of the same
// condition asks that condition again, and keeps its answer.
TEST_F(MapMemo, ABlockPutInACellStartsWithItsLatchOpen) {
  cCond cond;
  cond.m_Kind = 2;
  solid.m_Conds.push_back(cond);
  solid.m_CondLatch = 1;
  g_memoCondAnswer = 1;
  Place(10, 10);
  EXPECT_EQ(BlockClassAt(BlockIndex(10, 10), 0), 1);
  EXPECT_EQ(At(10, 10).CondLatched(), 1);
  g_memoCondAnswer = 0;
  EXPECT_EQ(BlockClassAt(BlockIndex(10, 10), 0), 1);  // latched
  Place(10, 10);
  EXPECT_EQ(At(10, 10).CondLatched(), 0);
  EXPECT_EQ(BlockClassAt(BlockIndex(10, 10), 0), 0);
}

// A cell taken from the map and put back whole keeps its latch: a latched
// cell, overwritten with a plain block and then restored, still holds with
// its condition now false.
TEST_F(MapMemo, ACellPutBackWholeKeepsItsLatch) {
  cCond cond;
  cond.m_Kind = 2;
  Edit(10, 10, [&cond](cBlockCell& cell) {
    cell.m_Hit = 1;
    cell.m_Conds.push_back(cond);
    cell.m_CondLatch = 1;
  });
  g_memoCondAnswer = 1;
  EXPECT_EQ(BlockClassAt(BlockIndex(10, 10), 0), 1);
  const cBlockCell saved = At(10, 10);
  ASSERT_EQ(saved.CondLatched(), 1);
  g_memoCondAnswer = 0;
  BlockMap.Place(10 + (10 << 6), cBlockDef{});
  EXPECT_EQ(At(10, 10).CondLatched(), 0);
  const uint64_t before = BlockMapWrites.Count();
  BlockMap.Put(10 + (10 << 6), saved);
  EXPECT_GT(BlockMapWrites.Count(), before);
  EXPECT_EQ(At(10, 10).CondLatched(), 1);
  EXPECT_EQ(BlockClassAt(BlockIndex(10, 10), 0), 1);  // latched, not asked
}

// A writer that reads the map while it writes (as a summon tests who stands
// in the cell): what a pass keeps during the write does not outlive it.
TEST_F(MapMemo, WhatIsKeptDuringAWriteDoesNotOutliveIt) {
  MemoChara c;
  PlaceBox(c, 330, 330);
  enginetest::EditCell(10 + (10 << 6), [&c](cBlockCell& cell) {
    EXPECT_EQ(HitWalls(&c), 0);  // the cell still clear: kept
    cell.m_Hit = 1;
  });
  EXPECT_EQ(HitWalls(&c), 0);
  EXPECT_EQ(c.m_nWallL, 1);
  EXPECT_EQ(c.m_dX, 352);
}
