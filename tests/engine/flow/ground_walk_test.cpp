// ctest-label: engine
// A steady run's walk: the ground its walker's memo kept, noted as bounds on
// the feet and the box's edges, holds exactly where the memo's own check
// finds the same cells.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "data/EdMove.h"
#include "engine/flow/GroundWalk.h"
#include "engine/objects/Chara.h"
#include "tests/engine/engine_fixture.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A 20 x 15 chip stage: 35 map rows (15 and the margins).
struct SteadyGround : ::testing::Test {
  enginetest::World world{20, 15};
  cEdMove mv;
  cChara c;
  SteadyGroundPlace place;

  // Makes map cell (colL, row) solid and (colR, row), when another, empty;
  // keeps them in the memo as the ground move finds them, and notes them
  // for a steady run. Cells off the map are kept as read, empty.
  void Keep(int colL, int colR, int row) {
    const int shift = PlayScene->m_ScrollX.m_nShift;
    const bool inside = colL >= 0 && row < PlayScene->m_ScrollY.m_nCells;
    if (inside) enginetest::EditCell(colL + (row << shift), [](cBlockCell& cell) { cell.m_Hit = 1; });
    if (inside && colR != colL) enginetest::EditCell(colR + (row << shift), [](cBlockCell& cell) { cell.m_Hit = 0; });
    c.m_GroundCells.Keep(colL, colR, row, c.m_nBlockSide, inside, inside && colR == colL);
    NoteSteadyGround(place, c.m_GroundCells, PlayScene->m_ScrollY.m_nCells);
  }
  void Place(double x, double right, double bottom) {
    c.m_dX = x;
    c.m_dRight = right;
    c.m_dBottom = bottom;
  }
  bool Holds() const { return SteadyGroundHolds(place, &c, PlayScene, mv); }
  // The memo's own check: the ground kept (1 or 3) exactly when it holds.
  bool MemoHolds() const { return SteadyGroundUnderEdges(&c, mv) == place.ground; }
};

}  // namespace

// Every edge and foot on both sides of each bound, the first and last rows
// and columns, -0, NaN, the infinities and the int range's end: the noted
// bounds hold where the memo's check finds the kept cells, and nowhere else.
TEST_F(SteadyGround, BoundsHoldWhereTheMemoHolds) {
  const double edges[] = {-kInf,
                          -1.0,
                          std::nextafter(-1.0, 0.0),
                          -0.5,
                          -0.0,
                          0.0,
                          std::nextafter(32.0, 0.0),
                          32.0,
                          std::nextafter(64.0, 0.0),
                          64.0,
                          70.0,
                          std::nextafter(96.0, 0.0),
                          96.0,
                          std::nextafter(128.0, 0.0),
                          128.0,
                          2147483647.0,
                          2147483648.0,
                          1e300,
                          kInf,
                          kNaN};
  const double bottoms[] = {-kInf,  -1.1,   -0.5,         0.0,          318.0, 330.0, 350.8, 351.0,
                            1086.0, 5000.0, 2147483646.0, 2147483647.0, 3e9,   kInf,  kNaN};
  struct Cells {
    int colL, colR, row;
  };
  // Columns 2 and 3 of row 10; column 0 of the last row (34).
  for (const Cells cells : {Cells{2, 3, 10}, Cells{0, 0, 34}, Cells{0, 2, 0}}) {
    Keep(cells.colL, cells.colR, cells.row);
    int held = 0;
    for (double x : edges)
      for (double right : edges)
        for (double bottom : bottoms) {
          Place(x, right, bottom);
          SCOPED_TRACE(testing::Message() << "cells " << cells.colL << "," << cells.colR << " row " << cells.row
                                          << ": x " << x << " right " << right << " bottom " << bottom);
          ASSERT_EQ(Holds(), MemoHolds());
          held += Holds();
        }
    // Some places hold, so the equality is not that of two refusals.
    EXPECT_GT(held, 0);
  }
}

// The same place, with each other input of the common case changed: only
// -0 as an impact leaves it holding.
TEST_F(SteadyGround, EachOtherInputOfTheCommonCase) {
  struct Case {
    const char* name;
    void (*change)(SteadyGround&);
    bool holds;
  };
  const Case cases[] = {
      {"nothing", [](SteadyGround&) {}, true},
      {"impact -0", [](SteadyGround& t) { t.c.m_dImpactX = t.c.m_dImpactY = -0.0; }, true},
      {"impact", [](SteadyGround& t) { t.c.m_dImpactY = 1e-300; }, false},
      {"impact NaN", [](SteadyGround& t) { t.c.m_dImpactX = kNaN; }, false},
      {"flying", [](SteadyGround& t) { t.c.SetFlying(1); }, false},
      {"turn pending", [](SteadyGround& t) { t.c.m_nTurnSide = 0; }, false},
      {"inertia", [](SteadyGround& t) { t.mv.m_Inertia = 1; }, false},
      {"another side", [](SteadyGround& t) { t.c.m_nBlockSide = 2; }, false},
      {"a map write", [](SteadyGround& t) { t.world.SetBlock(5, 5, 1); }, false},
      {"fewer rows", [](SteadyGround&) { PlayScene->m_ScrollY.m_nCells = 5; }, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const int rows = PlayScene->m_ScrollY.m_nCells;
    c = cChara();
    mv = cEdMove();
    Keep(2, 3, 10);
    Place(70, 100, 330);
    k.change(*this);
    EXPECT_EQ(Holds(), k.holds);
    EXPECT_EQ(MemoHolds(), k.holds);
    PlayScene->m_ScrollY.m_nCells = rows;
  }
}

// A memo no common case keeps (a column left of the map, a row below the
// last) is noted as nowhere.
TEST_F(SteadyGround, AMemoOffTheMapHoldsNowhere) {
  Place(70, 100, 330);
  Keep(-1, 3, 10);
  EXPECT_FALSE(Holds());
  Keep(2, 3, 35);
  Place(70, 100, 1200);
  EXPECT_FALSE(Holds());
}
