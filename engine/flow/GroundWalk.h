#pragma once
// The ground move's common case (CmdMoveGroundTurn), shared with a steady
// run's walk (cFlowRuns), which repeats it in every sub-step it holds.
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>

#include "base/CheckedCaches.h"
#include "data/EdMove.h"
#include "data/FlowCmd.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/World.h"
#include "engine/flow/FlowRun.h"
#include "engine/objects/CharaBase.h"

// The walk animation a ground move plays.
constexpr int kAnimWalk = 1;

// Both +-0 exactly when no bit but the signs is set: each == 0 then, and
// a NaN (never == 0) has mantissa bits.
inline bool GroundBothZero(double a, double b) {
  return ((std::bit_cast<uint64_t>(a) | std::bit_cast<uint64_t>(b)) << 1) == 0;
}

// Where the common case reads the ground: the row under the feet and the
// columns of the box's edges (none when the row lies above the map).
struct GroundPlace {
  int row = -1, colL = 0, colR = 0;
};

// The common case's place (no impact, no pending turn, no inertia, a play
// scene, feet at or below the map's top, edges at or right of 0); false
// when the general form runs.
[[gnu::always_inline]] inline bool CommonGroundPlace(const cCharaBase* chara, const cPlayWorld* w, const cEdMove& mv,
                                                     GroundPlace& place) {
  const double below = chara->m_dBottom + 1.1;
  // From 0 up the floor is the truncation; below 0 (or NaN) the general form.
  if (!w || chara->m_nTurnSide >= 0 || mv.m_Inertia || !(below >= 0) ||
      !GroundBothZero(chara->m_dImpactX, chara->m_dImpactY))
    return false;
  // The truncation of a value from 0 up is 0 or more, where CellOf and
  // CellOfTruncated agree; past the int range it is INT_MIN on this target,
  // a multiple of 32, which both take to INT_MIN / 32 (a row above the map:
  // no cell read).
  int row = CellOf(static_cast<int>(below));
  const int rows = w->m_ScrollY.m_nCells;
  if (row > rows - 1) row = rows - 1;
  place.row = row;
  if (row < 0) return true;
  const int xl = static_cast<int>(chara->m_dX), xr = static_cast<int>(chara->m_dRight);
  // An edge truncated below 0 (-31..-1 is column 0, toward zero) goes to
  // the general form; from 0 up, CellOf is CellOfTruncated.
  if ((xl | xr) < 0) return false;
  place.colL = CellOf(xl);
  place.colR = CellOf(xr);
  return true;
}

// The common case's writes once the ground under each edge is known:
// ApplyMoveStep with force and no inertia, in its order of writes.
[[gnu::always_inline]] inline void WalkOnGround(cCharaBase* chara, const cCmdRun* run, const cEdMove& mv, bool left,
                                                bool right) {
  chara->m_bScreenAnchorX = 0;  // the move's anchors cleared
  chara->m_bScreenAnchorY = 0;
  const double vx = chara->FacingSign() * run->dSpeed;
  // Ground under one edge only: turn toward it (the request would face
  // right exactly when the ground is under the right edge).
  if (left != right && !mv.m_KeepFacing) chara->m_bFaceRight = right;
  chara->m_dVX += vx;
  chara->m_dVY += 0.0;  // kept: it turns -0 into +0
  if (!nm::move::NoMoveAnim(mv)) {
    chara->m_bMovedThisUpdate = 1;
    // Not flying: the walk animation; changing to the one playing does nothing.
    if (chara->m_Anim.m_nAnim != kAnimWalk) chara->m_Anim.Change(kAnimWalk, 1);
  }
}

// The checked form (kCheckedCaches) of the walker's memo: its two cells read
// afresh; a difference stops the test, naming the cells.
void CheckKeptGround(const cPlayWorld* w, const GroundCellsMemo& memo);

// A steady run's walk: the common case with the cells under the feet found
// in the walker's memo. The ground under the feet (bit 0 under the left
// edge, bit 1 under the right), or -1 when the move would take another
// course; nothing is written.
[[gnu::always_inline]] inline int SteadyGroundUnderEdges(const cCharaBase* chara, const cEdMove& mv) {
  if (chara->IsFlying()) return -1;
  GroundPlace place;
  if (!CommonGroundPlace(chara, PlayScene, mv, place)) return -1;
  if (place.row < 0) return 0;
  const GroundCellsMemo& memo = chara->m_GroundCells;
  if (!memo.Holds(place.colL, place.colR, place.row, chara->m_nBlockSide)) return -1;
  if constexpr (kCheckedCaches) CheckKeptGround(PlayScene, memo);
  return (memo.left ? 1 : 0) | (memo.right ? 2 : 0);
}

// Notes in `place` where the walker's ground memo holds for a steady run's
// walk, the map having `rows` rows. From 0 up the truncation is the floor,
// so a column c's edge lies in [32c, 32c + 32), column 0 taking the edges
// from -1 up, which truncate to 0 as well; the feet in row r lie in
// [32r, 32r + 32), the last row taking every point below it short of the
// int range (past it, the truncation's row lies above the map). A memo that
// no common case could have kept gets empty bounds.
inline void NoteSteadyGround(SteadyGroundPlace& place, const GroundCellsMemo& memo, int rows) {
  place = SteadyGroundPlace{};
  constexpr int kLastCell = CellOf(INT_MAX);
  if (memo.colL < 0 || memo.colR < 0 || memo.row < 0 || memo.colL > kLastCell || memo.colR > kLastCell ||
      memo.row > rows - 1)
    return;
  constexpr double kCell = kCellPixels;
  const auto columnLo = [](int col) { return col == 0 ? std::nextafter(-1.0, 0.0) : col * kCell; };
  place.leftLo = columnLo(memo.colL);
  place.leftHi = memo.colL * kCell + kCell;
  place.rightLo = columnLo(memo.colR);
  place.rightHi = memo.colR * kCell + kCell;
  place.belowLo = memo.row * kCell;
  place.belowHi = memo.row == rows - 1 ? 2147483648.0 : memo.row * kCell + kCell;
  place.writes = memo.writes;
  place.side = memo.side;
  place.rows = rows;
  place.ground = (memo.left ? 1 : 0) | (memo.right ? 2 : 0);
}

// Whether a steady run's walk takes the common case with the cells noted in
// `place` (NoteSteadyGround), as SteadyGroundUnderEdges would find them in
// the memo: the memo is written only by the walk's command, which runs in a
// whole flow update only, so it stays as noted while the run holds.
[[gnu::always_inline]] inline bool SteadyGroundHolds(const SteadyGroundPlace& place, const cCharaBase* chara,
                                                     const cPlayWorld* w, const cEdMove& mv) {
  if (chara->IsFlying() || chara->m_nTurnSide >= 0 || mv.m_Inertia ||
      !GroundBothZero(chara->m_dImpactX, chara->m_dImpactY))
    return false;
  const double below = chara->m_dBottom + 1.1;
  const double xl = chara->m_dX, xr = chara->m_dRight;
  // A NaN lies inside no bounds.
  if (!(below >= place.belowLo && below < place.belowHi && xl >= place.leftLo && xl < place.leftHi &&
        xr >= place.rightLo && xr < place.rightHi))
    return false;
  return place.writes == BlockMapWrites.Count() && place.side == chara->m_nBlockSide &&
         place.rows == w->m_ScrollY.m_nCells;
}
