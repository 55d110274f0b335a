#pragma once
// The block map read inline, as the map collision's hot paths read it. The
// map's shape (row pitch and row count) is the current world's scroll axes',
// so these readers sit above both the map and the world.
#include <bit>
#include <cstdint>
#include <string>

#include "base/CheckedCaches.h"
#include "base/Containers.h"
#include "base/Text.h"
#include "data/Stage.h"
#include "engine/MapCell.h"
#include "engine/World.h"
#include "engine/flow/Triggers.h"
#include "engine/objects/BlockMap.h"

// The map as one object's samples read it: pitch, height and base are read
// once, and nothing of them changes while the samples are taken.
struct MapView {
  const cBlockCell* base;
  long size;
  int shift;
  int pitch;
  int rows;
  MapView() : base(BlockMap.data()), size(static_cast<long>(BlockMap.size())) {
    const cPlayWorld& w = CurrentWorld();
    shift = w.m_ScrollX.m_nShift;
    pitch = 1 << shift;
    rows = w.m_ScrollY.m_nCells;
  }
  // The cell at a column and row (BlockIndex), or -1 outside the map.
  int Index(int col, int row) const { return static_cast<int>(MapCellIndex(col, row, shift, rows, size)); }
  // Cell `index` of the map (0 <= index < size; checked in a checked build).
  const cBlockCell& Cell(long index) const {
    brindle::CheckIndex("block map", index, size);
    return base[index];
  }
  // As BlockClassAt; a cell without conditions is read without the call.
  int Class(int index, int side) const {
    if (index < 0) return 0;
    const cBlockCell& cell = Cell(index);
    return cell.HasConds() ? cell.HitType(side) : cell.PlainClass(side);
  }
};

// For the checked form's reports: cell (col, row) as a fresh read finds it
// for `side` (outside the map, or its class without the conditions and
// whether it has any), without asking its conditions.
inline std::string CellAsRead(int col, int row, int side) {
  const MapView map;
  const int index = map.Index(col, row);
  if (index < 0) return FormatString("(%d, %d) outside the map", col, row);
  const cBlockCell& cell = map.base[index];
  return FormatString("(%d, %d) class %d%s", col, row, cell.PlainClass(side),
                      cell.HasConds() ? " with conditions" : "");
}

// BlockClassAt(BlockIndex(col, row), nSide) in one call.
inline int BlockClassAtCell(int col, int row, int nSide) {
  const MapView map;
  return map.Class(map.Index(col, row), nSide);
}

// 1 when any of the cells (col1, row1), (col1, row2), (col2, row1),
// (col2, row2), asked in this order, has a class other than 0
// (AnyCornerCellSolid is its general case).
inline int AnyCornerSolid(int col1, int row1, int col2, int row2, int nSide) {
  // A box within one cell without conditions: that cell's class decides.
  if (row2 == row1 && col2 == col1) {
    const MapView map;
    const int a = map.Index(col1, row1);
    if (a < 0) return 0;
    const cBlockCell& cell = map.Cell(a);
    if (!cell.HasConds()) return cell.PlainClass(nSide) != 0 ? 1 : 0;
  }
  return AnyCornerCellSolid(col1, row1, col2, row2, nSide);
}

namespace blockmap_detail {
// The same bits: then the same value, so the same truncations (the box's
// columns and rows). Values equal in other bits (0 and -0) only lose the
// skip; the rechecks then run and find what the skip would have assumed.
inline bool SameBits(double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); }

// A flyer that passes through blocks.
inline bool PassesBlocks(const cGameObj* obj) { return obj->IsFlying() && obj->m_byFlyHit == cGameObj::kFlyHitPasses; }

// Where an edge's samples lie: the k-th at from + k * step. The step is one
// pixel less than a base size, so that the first two samples lie at both
// ends of the object's base size: down a column (a side wall, or the top or
// bottom of a box one pixel wide) by the base height, along a row (the top
// or the bottom) by the base width.
struct SampleLine {
  int from, step;
  int operator[](int k) const { return from + k * step; }
};
inline SampleLine DownColumn(const cGameObj* obj, int y) { return {y, obj->m_nBaseH - 1}; }
inline SampleLine AlongRow(const cGameObj* obj, int x) { return {x, obj->m_nBaseW - 1}; }

// The cells that a pass of two samples per edge (scale 1) samples: columns
// c1 and c2 by rows r1 and r2, whichever edge goes first.
struct CellQuad {
  int c1, c2, r1, r2;
};
// The side walls' cells of the box (x, right, y): the walls' columns by the
// rows of the two samples down them.
inline CellQuad SideCells(const cGameObj* obj, int x, int right, int y) {
  const SampleLine down = DownColumn(obj, y);
  return {CellOf(x), CellOf(right), CellOf(down[0]), CellOf(down[1])};
}
// The top and bottom's cells of a box wider than a pixel: the columns of the
// two samples along them by the top and bottom rows.
inline CellQuad RowCells(const cGameObj* obj, int x, int y, int bottom) {
  const SampleLine along = AlongRow(obj, x);
  return {CellOf(along[0]), CellOf(along[1]), CellOf(y), CellOf(bottom)};
}
// Every cell of `inner` is a cell of `outer`.
inline bool QuadWithin(const CellQuad& inner, const CellQuad& outer) {
  const auto among = [](int v, int a, int b) { return v == a || v == b; };
  return among(inner.c1, outer.c1, outer.c2) && among(inner.c2, outer.c1, outer.c2) &&
         among(inner.r1, outer.r1, outer.r2) && among(inner.r2, outer.r1, outer.r2);
}

// The note of a clear pass of n samples per edge along `line`. The box's
// edges (x .. bottom) are read only where sidesCovered is set, and that is
// written with them: they are left as they are.
[[gnu::always_inline]] inline void NoteClearPass(MapPassNote* note, int n, int side, SampleLine line, int a, int b) {
  note->clear = true;
  note->events = EventsRaised;
  note->n = n;
  note->side = side;
  note->step = line.step;
  note->a = a;
  note->b = b;
  note->from = line.from;
  note->sidesCovered = false;
}
// A clear side-wall pass of the box (x, right, y): the walls' columns and
// the samples down them.
[[gnu::always_inline]] inline void NoteClearSides(MapPassNote* note, const cGameObj* obj, int n, int x, int right,
                                                  int y) {
  NoteClearPass(note, n, obj->m_nBlockSide, DownColumn(obj, y), CellOf(x), CellOf(right));
}
// A clear top-and-bottom pass of the box (x, y, bottom): the top and bottom
// rows and the samples along them.
[[gnu::always_inline]] inline void NoteClearRows(MapPassNote* note, const cGameObj* obj, int n, int x, int y,
                                                 int bottom) {
  NoteClearPass(note, n, obj->m_nBlockSide, AlongRow(obj, x), CellOf(y), CellOf(bottom));
}
// A clear top-and-bottom pass whose samples cover the side walls' notes the
// box it saw.
inline void NoteSidesCovered(MapPassNote* note, const cGameObj* obj) {
  note->sidesCovered = true;
  note->x = obj->m_dX;
  note->right = obj->m_dRight;
  note->y = obj->m_dY;
  note->bottom = obj->m_dBottom;
}
// The top-and-bottom cells `rows` (two samples per edge) all lie among the
// cells that the clear side-wall pass noted in `sides` sampled, with two
// samples per edge and no event since (the map's writes raise the count of
// events too). Those cells were outside the map or clear then, and without
// an event no command changed them, the map's shape, the side or the sizes
// since, nor was the map written, so they still are.
inline bool RowCellsWithinSides(const CellQuad& rows, const MapPassNote& sides, int side) {
  if (!sides.clear || sides.events != EventsRaised || sides.n != 2 || sides.side != side) return false;
  const SampleLine down{sides.from, sides.step};
  return QuadWithin(rows, CellQuad{sides.a, sides.b, CellOf(down[0]), CellOf(down[1])});
}
// The other way round: the side walls' cells of the box (x, right, y), two
// samples per edge, all lie among the top-and-bottom cells `rows`.
inline bool SideCellsWithinRows(const cGameObj* obj, int x, int right, int y, const CellQuad& rows) {
  return QuadWithin(SideCells(obj, x, right, y), rows);
}

// Only the hero counts its steps in the air with the player's jump.
inline bool IsHeroChara(cCharaBase* c) { return dynamic_cast<cHero*>(c) != nullptr; }
inline bool IsHeroChara(cChara*) { return false; }

// No ground under a character's bottom edge: one more step in the air.
template <class C>
void InAir(C* chara) {
  chara->m_lpFootBlock = nullptr;
  chara->m_nAirSteps += 1;
  if (chara->m_nAirSteps >= Stage.m_FallStepLimit) {
    if (IsHeroChara(chara)) {
      if (!chara->m_bRiding) {
        if (!Player.empty()) Player[0].m_bJumpReady = 1;
        chara->m_bFalling = 1;
      }
    } else {
      chara->m_bFalling = 1;
    }
  }
}
}  // namespace blockmap_detail

// The side walls' pass of a listed character (HitMapXRead, BlockMap.h):
// inline, the memo's answer for scale 1, so that the loop's common case
// makes no call. The four wall cells found clear with no map write since
// are clear still: the pass would find them clear and only note it.
inline int HitMapX(cChara* c, MapPassNote* note, BoxTruncs edges) {
  using namespace blockmap_detail;
  if (c->Scale() == 1 && !PassesBlocks(c) && !MapPassesPlainOnly) {
    const int y = TruncToInt(c->m_dY);
    const CellQuad q = SideCells(c, edges.x, edges.right, y);
    if (c->m_ClearWalls.Holds(q.c1, q.c2, q.r1, q.r2, c->m_nBlockSide)) {
      if constexpr (kCheckedCaches)
        CheckKeptCellsClear("the side walls' memo (ClearCellsMemo)", q.c1, q.c2, q.r1, q.r2, c->m_nBlockSide);
      NoteClearSides(note, c, 2, edges.x, edges.right, y);
      return 0;
    }
  }
  return HitMapXRead(c, note, edges);
}

// The top-and-bottom pass of a listed character (HitMapYRead, BlockMap.h):
// inline, the case of scale 1 and a box wider than a pixel whose top and
// bottom cells all lie among those the side walls' memo keeps (no map write
// since), which are clear still: the top does nothing and the bottom counts
// a step in the air.
inline int HitMapY(cChara* c, MapPassNote* note, const MapPassNote& sides, BoxTruncs edges) {
  using namespace blockmap_detail;
  if (c->Scale() == 1 && !PassesBlocks(c) && edges.x != edges.right && !MapPassesPlainOnly) {
    const int side = c->m_nBlockSide;
    const CellQuad rows = RowCells(c, edges.x, edges.y, edges.bottom);
    if (c->m_ClearWalls.Covers(rows.c1, rows.c2, rows.r1, rows.r2, side)) {
      if constexpr (kCheckedCaches)
        CheckKeptCellsClear("the side walls' memo read for the top and bottom (ClearCellsMemo)", rows.c1, rows.c2,
                            rows.r1, rows.r2, side);
      NoteClearRows(note, c, 2, edges.x, edges.y, edges.bottom);
      if (SideCellsWithinRows(c, edges.x, edges.right, edges.y, rows)) NoteSidesCovered(note, c);
      InAir(c);
      return 0;
    }
  }
  return HitMapYRead(c, note, sides, edges);
}

// RecheckMapX(c, xNote, yNote), then RecheckMapY(c, yNote); both are
// skipped when the box has not moved and no event was raised since the
// clear top-and-bottom pass noted in yNote, whose samples cover the side
// walls' (then both would find their samples clear and do nothing). A
// template only so that it reads the box where the character's class is
// complete.
template <class C>
inline void RecheckMaps(C* c, const MapPassNote& xNote, const MapPassNote& yNote) {
  using blockmap_detail::SameBits;
  if (yNote.sidesCovered && yNote.events == EventsRaised && SameBits(c->m_dX, yNote.x) &&
      SameBits(c->m_dRight, yNote.right) && SameBits(c->m_dY, yNote.y) && SameBits(c->m_dBottom, yNote.bottom)) {
    if constexpr (kCheckedCaches) CheckCoveredBoxClear(c);
    return;
  }
  RecheckMovedBox(c, xNote, yNote);
}
