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
}  // namespace blockmap_detail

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
