#include "engine/objects/BlockMap.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>

#include "base/CheckedCaches.h"
#include "base/Text.h"
#include "data/System.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/ScreenSize.h"
#include "engine/World.h"
#include "engine/flow/Triggers.h"
#include "engine/objects/Chara.h"
#include "engine/objects/ChipSheets.h"
#include "engine/objects/Hero.h"
#include "engine/objects/MapView.h"
#include "engine/rules/Rules.h"
#include "engine/shots/Shot.h"
#include "media/graphics/DDCore.h"

using namespace blockmap_detail;

cBlockMap BlockMap;

void cBlockMap::Clear() {
  m_Cells.clear();
  NoteWrite();
}

void cBlockMap::Reshape(size_t n, const cBlockCell& fill) {
  if (m_Cells.capacity() != n) {
    // Storage of n cells: the old freed before the new is taken when no
    // cell is kept, so a stage built afresh never holds two maps at once.
    cVector<cBlockCell> kept;
    if (!m_Cells.empty())
      kept.assign(m_Cells.begin(), m_Cells.begin() + static_cast<long>(std::min(n, m_Cells.size())));
    cVector<cBlockCell>().swap(m_Cells);
    m_Cells.reserve(n);
    m_Cells.assign(kept.begin(), kept.end());
  }
  m_Cells.resize(n, fill);
  NoteWrite();
}

namespace {

// Asked for every object in each sub-step's map collision: the exact types
// are told apart by their type records first (as in SampleScale).
cCharaBase* AsChara(cGameObj* obj) {
  if (!obj) return nullptr;
  const std::type_info* type = &typeid(*obj);
  if (type == &typeid(cChara)) return static_cast<cChara*>(obj);
  if (type == &typeid(cHero)) return static_cast<cHero*>(obj);
  if (type == &typeid(cShot)) return nullptr;
  return dynamic_cast<cCharaBase*>(obj);
}

// A stage character of the running list is a cChara (or, in tests, a type
// derived from it): it is a character without asking its type.
cChara* AsChara(cChara* c) { return c; }

// A flyer that blocks stop, or that dies on them (PassesBlocks: MapView.h).
bool FlyerStoppedByBlocks(const cGameObj* obj) {
  return obj->IsFlying() && obj->m_byFlyHit == cGameObj::kFlyHitStopped;
}
bool DiesOnBlocks(const cGameObj* obj) { return obj->IsFlying() && obj->m_byFlyHit == cGameObj::kFlyHitDies; }
bool IsStageChara(const cGameObj* obj) { return obj->m_nObjKind == kObjStageChara; }

// The best of the samples so far: the largest class wins; on a tie the one
// nearer `mid` wins when `useMid` (strictly nearer; ties keep the earlier).
struct Best {
  int index = -1;
  int cls = -1;
  int dist = 0;
  void Offer(int idx, int side, bool useMid, int pos, int mid) {
    int c = BlockClassAt(idx, side);
    int d = std::abs(pos - mid);
    if (cls < 0 || c > cls || (useMid && c == cls && d < dist)) {
      index = idx;
      cls = c;
      dist = d;
    }
  }
};

}  // namespace

int8_t cBlockCell::HitType(int nSide) const {
  if (HasConds() && !CheckBlockCondition(this)) return 0;
  return PlainClass(nSide);
}

void cBlockCell::DrawChip(DDSURFACEDATA* dest, int x, int y, Blitter blt) const {
  ChipSource src;
  GetChipRect(&src, 0, nm::block::ChipKind(*this), nm::block::Chip(*this), nm::block::ChipSub(*this));
  if (!src.lpChosen) return;
  blt(dest, x, y, kCellPixels, kCellPixels, src.lpChosen, src.nSrcX, src.nSrcY, 1);
  if (m_Overlay == 1) {
    int k = m_OverlayChip;
    blt(dest, x, y, kCellPixels, kCellPixels, &SurfaceTable[kOverlaySheet], CellStart(k / 15), CellStart(k % 15), 1);
  }
}

int BlockIndex(int col, int row) { return MapView().Index(col, row); }

const cBlockCell* BlockCellAt(int index) {
  if (index < 0 || static_cast<size_t>(index) >= BlockMap.size()) return nullptr;
  return &BlockMap[static_cast<size_t>(index)];
}

int BlockClassAt(int index, int nSide) {
  const cBlockCell* cell = BlockCellAt(index);
  return cell ? cell->HitType(nSide) : 0;
}

namespace {
int ShotScale(const cShot* s) { return nm::shot::Size(s->m_ShotDef) < 1 ? 1 : nm::shot::Size(s->m_ShotDef); }

// Every object asks this in each sub-step's map collision: the exact types
// are told apart by their type records first, which costs no walk through
// the class tree; other types take the general cast.
inline int ScaleOf(const cGameObj* obj) {
  const std::type_info* type = &typeid(*obj);
  if (type == &typeid(cChara)) return static_cast<const cChara*>(obj)->Scale();
  if (type == &typeid(cShot)) return ShotScale(static_cast<const cShot*>(obj));
  if (type == &typeid(cHero)) return static_cast<const cHero*>(obj)->Scale();
  if (auto* c = dynamic_cast<const cCharaBase*>(obj)) return c->Scale();
  if (auto* s = dynamic_cast<const cShot*>(obj)) return ShotScale(s);
  return 1;
}
}  // namespace

int SampleScale(const cGameObj* obj) { return ScaleOf(obj); }

namespace {
// Samples per edge: the scale plus one. A cChara's scale needs no type test
// (ScaleOf gives every character its own Scale()).
inline int SampleCount(const cGameObj* obj) { return ScaleOf(obj) + 1; }
inline int SampleCount(const cChara* c) { return c->Scale() + 1; }

// The cell an edge's samples chose and its class. A cell with conditions is
// asked again when its class is read, as every reader of a cell does.
struct Edge {
  int index = -1;
  int cls = 0;
  int Class(int side) const {
    if (index >= 0 && BlockMap[static_cast<size_t>(index)].HasConds())
      return BlockMap[static_cast<size_t>(index)].HitType(side);
    return cls;
  }
};

// The samples down a vertical edge at x from y (DownColumn): n = scale + 1
// samples; the largest class wins, a tie keeps the earlier one.
template <class Obj>
Edge VerticalEdge(const Obj* obj, int x, int y) {
  const int n = SampleCount(obj);
  const MapView map;
  const int side = obj->m_nBlockSide;
  const int col = CellOf(x);
  const SampleLine down = DownColumn(obj, y);
  int bestIndex = -1, bestCls = -1;
  for (int k = 0; k < n; ++k) {
    const int idx = map.Index(col, CellOf(down[k]));
    const int c = map.Class(idx, side);
    if (bestCls < 0 || c > bestCls) {
      bestIndex = idx;
      bestCls = c;
    }
  }
  return Edge{bestIndex, bestIndex < 0 ? 0 : bestCls};
}

// The loop of HorizontalEdge below for two samples, at xa in cell ia and
// xb in cell ib (-1 outside the map), read in that order: the first is
// taken, the second wins with a larger class or the same class strictly
// nearer the middle.
inline Edge TwoSampleEdge(const MapView& map, int ia, int ib, int xa, int xb, int mid, int side) {
  const int ca = map.Class(ia, side);
  const int cb = map.Class(ib, side);
  const bool second = cb > ca || (cb == ca && std::abs(xb - mid) < std::abs(xa - mid));
  const int index = second ? ib : ia;
  return Edge{index, index < 0 ? 0 : (second ? cb : ca)};
}

// The samples along a horizontal edge at y from x1 to x2 (AlongRow): n
// samples; the largest class wins, a tie goes to the sample strictly nearer
// the middle, otherwise to the earlier one. An edge one pixel wide (x1 ==
// x2) is sampled as a vertical one.
template <class Obj>
Edge HorizontalEdge(const Obj* obj, int x1, int x2, int y) {
  if (x1 == x2) return VerticalEdge(obj, x1, y);
  const int n = SampleCount(obj);
  const MapView map;
  const int side = obj->m_nBlockSide;
  const int row = CellOf(y);
  const int mid = (x1 + x2) >> 1;
  const SampleLine along = AlongRow(obj, x1);
  if (n == 2 && !MapPassesPlainOnly) {
    const int xb = along[1];
    return TwoSampleEdge(map, map.Index(CellOf(x1), row), map.Index(CellOf(xb), row), x1, xb, mid, side);
  }
  int bestIndex = -1, bestCls = -1, bestDist = 0;
  for (int k = 0; k < n; ++k) {
    const int x = along[k];
    const int idx = map.Index(CellOf(x), row);
    const int c = map.Class(idx, side);
    const int d = std::abs(x - mid);
    if (bestCls < 0 || c > bestCls || (c == bestCls && d < bestDist)) {
      bestIndex = idx;
      bestCls = c;
      bestDist = d;
    }
  }
  return Edge{bestIndex, bestIndex < 0 ? 0 : bestCls};
}

// The side walls' and the top and bottom edges' samples of an object's box.
Edge SideEdge(const cGameObj* obj, int x) { return VerticalEdge(obj, x, TruncToInt(obj->m_dY)); }
template <class Obj>
Edge RowEdge(const Obj* obj, int y) {
  return HorizontalEdge(obj, TruncToInt(obj->m_dX), TruncToInt(obj->m_dRight), y);
}

// A cell without conditions whose class for `side` is 0.
[[gnu::always_inline]] inline bool PlainClear(const cBlockCell& cell, int side) {
  return !cell.HasConds() && cell.PlainClass(side) == kBlockHitNone;
}

// Whether the cells of q are clear (no conditions, class 0 for `side`),
// when it can be told without a call: 1 all inside the map and clear, 0 all
// inside and one not clear; -1 when any lies outside or there is no play
// scene (the general test then reads the empty world).
[[gnu::always_inline]] inline int QuadState(const CellQuad& q, int side) {
  const cPlayWorld* w = PlayScene;
  if (!w) return -1;
  const int shift = w->m_ScrollX.m_nShift, rows = w->m_ScrollY.m_nCells;
  const long size = static_cast<long>(BlockMap.size());
  // The index grows with column and row: the four cells are inside when the
  // least and the largest corner are.
  if (MapCellIndex(std::min(q.c1, q.c2), std::min(q.r1, q.r2), shift, rows, size) < 0 ||
      MapCellIndex(std::max(q.c1, q.c2), std::max(q.r1, q.r2), shift, rows, size) < 0)
    return -1;
  const long row1 = static_cast<long>(q.r1) << shift, row2 = static_cast<long>(q.r2) << shift;
  const cBlockCell* base = BlockMap.data();
  // Each cell's test stands alone and reads nothing else: a cell named twice
  // (one column or one row) is tested once, and the order does not matter.
  const cBlockCell* first = base + row1;
  if (!PlainClear(first[q.c1], side) || (q.c2 != q.c1 && !PlainClear(first[q.c2], side))) return 0;
  if (q.r2 == q.r1) return 1;
  const cBlockCell* second = base + row2;
  return PlainClear(second[q.c1], side) && (q.c2 == q.c1 || PlainClear(second[q.c2], side)) ? 1 : 0;
}

[[gnu::always_inline]] inline bool InsideAndClear(const CellQuad& q, int side) { return QuadState(q, side) == 1; }

// QuadClear past QuadState: each cell inside the map is tested.
[[gnu::noinline]] bool QuadClearCellByCell(const CellQuad& q, int side) {
  const MapView map;
  for (const int c : {q.c1, q.c2})
    for (const int r : {q.r1, q.r2}) {
      const int index = map.Index(c, r);
      if (index >= 0 && !PlainClear(map.Cell(index), side)) return false;
    }
  return true;
}

// Every cell of q lies outside the map or is clear.
[[gnu::always_inline]] inline bool QuadClear(const CellQuad& q, int side) {
  const int state = QuadState(q, side);
  return state >= 0 ? state == 1 : QuadClearCellByCell(q, side);
}

// The checked form (kCheckedCaches) of a kept value that says the cells of
// q are clear for `side`: they are read afresh, with no condition asked (a
// read that latched would change play), and a cell that is not clear stops
// the test, named.
[[gnu::noinline]] void CheckKeptClear(const char* cache, const CellQuad& q, int side) {
  brindle::CheckKept(cache, true, QuadClear(q, side), [&] {
    std::string read;
    for (const int r : {q.r1, q.r2})
      for (const int c : {q.c1, q.c2}) read += (read.empty() ? "" : ", ") + CellAsRead(c, r, side);
    return FormatString("side %d: kept clear, read ", side) + read;
  });
}

// Tells, for the edges of one object's box, whether every sample of an edge
// falls outside the map or in a cell without conditions whose class is 0.
// Such an edge's search gives class 0, and every pass below does nothing on
// a class-0 edge, so a pass whose edges are all clear is done without the
// search. A cell without conditions is read without side effects, so the
// look is exact; any other edge takes the full search.
//
// A recheck soon after a first pass may also be skipped from the first
// pass's note: the samples are a function of the cells, the map's shape, the
// object's sample count, side and base size, and the columns and rows the
// samples fall in. Count, side and size change only in commands, and while
// one object moves commands run only from events; cells and map change only
// through the map's writes, which raise the count of events as well. So
// when no event was raised since the note and the columns and rows are the
// same, the recheck would take the noted clear samples again and do
// nothing.
class ClearEdges {
 public:
  // `rows`: the top and bottom edges are asked (the bottom is read).
  ClearEdges(const cGameObj* obj, bool rows, int n)
      : obj_(obj),
        n_(n),
        side_(obj->m_nBlockSide),
        x_(TruncToInt(obj->m_dX)),
        right_(TruncToInt(obj->m_dRight)),
        y_(TruncToInt(obj->m_dY)),
        bottom_(rows ? TruncToInt(obj->m_dBottom) : 0) {}
  // Both side walls (the samples of VerticalEdge at the left and right x).
  [[gnu::always_inline]] bool Sides() const {
    if (n_ == 2) return QuadClear(SideCells(obj_, x_, right_, y_), side_);
    const MapView map;
    return Column(map, x_, y_) && Column(map, right_, y_);
  }
  // The top and bottom edges (the samples of HorizontalEdge at both y).
  [[gnu::always_inline]] bool TopAndBottom() const {
    if (n_ == 2 && x_ != right_) return QuadClear(RowCells(obj_, x_, y_, bottom_), side_);
    const MapView map;
    return Row(map, y_) && Row(map, bottom_);
  }
  void NoteSides(MapPassNote* note) const { NoteClearSides(note, obj_, n_, x_, right_, y_); }
  // A one-pixel-wide box samples its top and bottom as columns: not noted.
  void NoteRows(MapPassNote* note) const {
    if (x_ != right_) NoteClearRows(note, obj_, n_, x_, y_, bottom_);
  }
  bool SidesAsNoted(const MapPassNote& note) const {
    return Noted(note, DownColumn(obj_, y_), CellOf(x_), CellOf(right_));
  }
  bool RowsAsNoted(const MapPassNote& note) const {
    return x_ != right_ && Noted(note, AlongRow(obj_, x_), CellOf(y_), CellOf(bottom_));
  }
  // The side walls' samples all fall in cells that a clear top-and-bottom
  // pass (noted in `rows`, no event since) sampled: those cells were clear
  // then and are still, so the side walls are clear.
  bool SidesWithinRows(const MapPassNote& rows) const {
    if (!rows.clear || rows.events != EventsRaised || rows.n != n_ || rows.side != side_) return false;
    const SampleLine down = DownColumn(obj_, y_);
    for (int k = 0; k < n_; ++k) {
      const int row = CellOf(down[k]);
      if (row != rows.a && row != rows.b) return false;
    }
    return AmongNotedColumns(rows, CellOf(x_)) && AmongNotedColumns(rows, CellOf(right_));
  }
  // SidesWithinRows for the note just taken of this box.
  bool SidesWithinRowsNoted() const {
    if (n_ != 2) return SidesWithinRowsAt();
    return SideCellsWithinRows(obj_, x_, right_, y_, RowCells(obj_, x_, y_, bottom_));
  }
  // The other way round, for two samples per edge: every top-and-bottom
  // sample falls in a cell that the clear side-wall pass noted in `sides`
  // sampled.
  bool RowsWithinSides(const MapPassNote& sides) const {
    return n_ == 2 && x_ != right_ && RowCellsWithinSides(RowCells(obj_, x_, y_, bottom_), sides, side_);
  }
  [[gnu::noinline]] bool SidesWithinRowsAt() const {
    MapPassNote rows;
    NoteRows(&rows);
    return SidesWithinRows(rows);
  }
  // The checked form (kCheckedCaches) of a note that says the side walls,
  // or the top and bottom, are clear: their samples read afresh, without
  // asking a condition; a sample that is not clear stops the test, named.
  [[gnu::noinline]] void CheckKeptSides(const char* cache) const {
    brindle::CheckKept(cache, true, Sides(), [this] { return Samples("side walls", false); });
  }
  [[gnu::noinline]] void CheckKeptRows(const char* cache) const {
    brindle::CheckKept(cache, true, TopAndBottom(), [this] { return Samples("top and bottom", true); });
  }

 private:
  // As the loops over map.Index, each sample's cell read only when inside.
  [[gnu::noinline]] bool Column(const MapView& map, int x, int y) const {
    const int col = CellOf(x);
    const SampleLine down = DownColumn(obj_, y);
    for (int k = 0; k < n_; ++k) {
      const long index = MapCellIndex(col, CellOf(down[k]), map.shift, map.rows, map.size);
      if (index >= 0 && !PlainClear(map.Cell(index), side_)) return false;
    }
    return true;
  }
  [[gnu::noinline]] bool Row(const MapView& map, int y) const {
    if (x_ == right_) return Column(map, x_, y);
    const int row = CellOf(y);
    const SampleLine along = AlongRow(obj_, x_);
    for (int k = 0; k < n_; ++k) {
      const long index = MapCellIndex(CellOf(along[k]), row, map.shift, map.rows, map.size);
      if (index >= 0 && !PlainClear(map.Cell(index), side_)) return false;
    }
    return true;
  }
  // The box, and the cells of the edges' samples that are not clear.
  std::string Samples(const char* edges, bool rows) const {
    // A side-wall pass has no bottom edge: its rows come from y and the base height.
    std::string text = rows ? FormatString("%s of the box x %d..%d, y %d..%d", edges, x_, right_, y_, bottom_)
                            : FormatString("%s of the box x %d..%d, y %d", edges, x_, right_, y_);
    text += FormatString(" (side %d, %d samples an edge) kept clear, read", side_, n_);
    const MapView map;
    const auto add = [&](int col, int row) {
      const long index = MapCellIndex(col, row, map.shift, map.rows, map.size);
      if (index >= 0 && !PlainClear(map.base[index], side_)) text += " " + CellAsRead(col, row, side_);
    };
    const auto column = [&](int x, int y) {
      for (int k = 0; k < n_; ++k) add(CellOf(x), CellOf(DownColumn(obj_, y)[k]));
    };
    if (!rows) {
      column(x_, y_);
      column(right_, y_);
    } else {
      for (const int y : {y_, bottom_}) {
        if (x_ == right_) {
          column(x_, y);
          continue;
        }
        for (int k = 0; k < n_; ++k) add(CellOf(AlongRow(obj_, x_)[k]), CellOf(y));
      }
    }
    return text;
  }
  static bool AmongNotedColumns(const MapPassNote& rows, int col) {
    const SampleLine along{rows.from, rows.step};
    for (int k = 0; k < rows.n; ++k)
      if (CellOf(along[k]) == col) return true;
    return false;
  }
  // The note is of a clear pass over the same columns (rows) a and b whose
  // samples along them fall in the same cells as `line`'s.
  bool Noted(const MapPassNote& note, SampleLine line, int a, int b) const {
    if (!note.clear || note.events != EventsRaised || note.n != n_ || note.side != side_ || note.step != line.step ||
        note.a != a || note.b != b)
      return false;
    if (note.from == line.from) return true;
    const SampleLine noted{note.from, line.step};
    for (int k = 0; k < n_; ++k)
      if (CellOf(noted[k]) != CellOf(line[k])) return false;
    return true;
  }

  const cGameObj* obj_;
  const int n_, side_, x_, right_, y_, bottom_;
};

}  // namespace

// The general case of AnyCornerSolid.
int AnyCornerCellSolid(int col1, int row1, int col2, int row2, int nSide) {
  const MapView map;
  // A box within one column or row names a cell twice. A cell without
  // conditions asked again gives the class it gave before, which was 0 (or
  // we had returned), so a cell named again is asked only when it has
  // conditions.
  auto solid = [&](int index, bool again) {
    if (again && (index < 0 || !map.Cell(index).HasConds())) return false;
    return map.Class(index, nSide) != kBlockHitNone;
  };
  const bool oneRow = row2 == row1, oneCol = col2 == col1;
  const int a = map.Index(col1, row1);
  if (solid(a, false)) return 1;
  const int b = oneRow ? a : map.Index(col1, row2);
  if (solid(b, oneRow)) return 1;
  const int c = oneCol ? a : map.Index(col2, row1);
  if (solid(c, oneCol)) return 1;
  const int d = oneCol ? b : oneRow ? c : map.Index(col2, row2);
  return solid(d, oneCol || oneRow) ? 1 : 0;
}

int FindFootChip(cGameObj* obj) {
  int m = SampleScale(obj);
  int k = (m & 1) ? m + 2 : m + 1;
  int step = obj->m_nW / (k - 1);
  int xL = TruncToInt(obj->m_dX);
  int xR = TruncToInt(obj->m_dRight);
  int mid = (xL + xR) >> 1;
  int row = CellOf(TruncToInt(obj->m_dBottom));
  Best best;
  for (int i = 0; i < k; ++i) {
    int x = i == k - 1 ? xR : xL + i * step;
    best.Offer(BlockIndex(CellOf(x), row), obj->m_nBlockSide, true, x, mid);
  }
  return best.index;
}

int FindCornerChip(int col1, int row1, int col2, int row2, int nSide) {
  Best best;
  best.Offer(BlockIndex(col1, row1), nSide, false, 0, 0);
  best.Offer(BlockIndex(col2, row1), nSide, false, 0, 0);
  best.Offer(BlockIndex(col1, row2), nSide, false, 0, 0);
  best.Offer(BlockIndex(col2, row2), nSide, false, 0, 0);
  return best.index;
}

namespace {
// CornerOnBlock's general case, apart so that its quick look saves no
// registers.
[[gnu::noinline]] int CornerCellsSolid(const cGameObj* obj) {
  return AnyCornerSolid(obj->m_nCol, obj->m_nRow, obj->m_nRightCol, obj->m_nBottomRow, obj->m_nBlockSide);
}
}  // namespace

int cGameObj::CornerOnBlock() const {
  // Four cells inside the map, without conditions and of class 0: each is
  // asked without side effects and gives 0.
  if (InsideAndClear(CellQuad{m_nCol, m_nRightCol, m_nRow, m_nBottomRow}, m_nBlockSide)) return 0;
  return CornerCellsSolid(this);
}

namespace {

// One side wall: x of the edge, whether it is the left side.
int HitSide(cGameObj* obj, bool left) {
  if (PassesBlocks(obj)) return 0;
  int x = left ? TruncToInt(obj->m_dX) : TruncToInt(obj->m_dRight);
  int c = SideEdge(obj, x).Class(obj->m_nBlockSide);
  if (c == kBlockHitSolid || (c == kBlockHitDeadly && IsStageChara(obj))) {
    if (DiesOnBlocks(obj)) return kMapHitDies;
    cCharaBase* chara = AsChara(obj);
    obj->m_dVX2 = 0;
    if (left) {
      obj->m_dX += kCellPixels - PixelInCell(x);
    } else {
      obj->m_dX -= PixelInCell(x) + 1;
    }
    if (chara) {
      (left ? chara->m_nWallL : chara->m_nWallR) = 1;
      chara->ClampX();
      chara->m_nTurnSide = left ? 0 : 1;
      RaiseEvent(chara, kTriggerBlock);
      RaiseEvent(chara, kTriggerBlockLeftOrRight);
      RaiseEvent(chara, left ? kTriggerBlockLeft : kTriggerBlockRight);
    } else {
      obj->ClampStageX(kClampToWorld);
    }
    return 0;
  }
  if (c == kBlockHitDeadly) return kMapHitDies;
  return 0;
}

bool RisingWalker(const cGameObj* obj) {
  return !nm::sys::LandWhileRising(SystemData) && !obj->IsFlying() && obj->m_dVY < 0;
}

template <class Obj>
void SetStandCell(Obj* obj, int index) {
  cCharaBase* chara = AsChara(obj);
  if (!chara) return;
  chara->m_lpFootBlock = BlockCellAt(index);
  chara->m_nStandCell = index;
}

template <class Obj>
void LandObj(Obj* obj) {
  if (cCharaBase* chara = AsChara(obj)) chara->Land();
}

template <class Obj>
void CeilingObj(Obj* obj) {
  if (cCharaBase* chara = AsChara(obj)) chara->HitCeiling();
}

// The cell a landing object stands on: the hero samples its whole foot.
template <class Obj>
int StandIndex(Obj* obj, int edgeIndex) {
  return obj->m_nObjKind == kObjHero && dynamic_cast<cHero*>(obj) ? FindFootChip(obj) : edgeIndex;
}

// The top edge's rule: a solid cell (or a deadly one, for a stage
// character) stops the object under it, and kills a flyer that dies on
// blocks; a deadly cell kills anything else.
template <class Obj>
int HitTopEdge(Obj* obj) {
  const int c = RowEdge(obj, TruncToInt(obj->m_dY)).Class(obj->m_nBlockSide);
  if (c == kBlockHitSolid || (c == kBlockHitDeadly && IsStageChara(obj))) {
    if (DiesOnBlocks(obj)) return kMapHitDies;
    CeilingObj(obj);
    return 0;
  }
  return c == kBlockHitDeadly ? kMapHitDies : 0;
}

// The landing rule for a bottom edge whose chosen cell `index` has class c
// (solid, or deadly). A flyer that dies on blocks dies on either, and a
// deadly cell kills all but a stage character; a walker moving up passes
// (unless the system lands it while rising); otherwise the object stands on
// the cell and lands. On a solid cell the hero stands where its whole foot
// finds (StandIndex); `footOnDeadly` asks that on a deadly cell too.
enum class Landing { Landed, Rising, Dies };
template <class Obj>
Landing LandOnBottom(Obj* obj, int c, int index, bool footOnDeadly) {
  if (c == kBlockHitSolid) {
    if (DiesOnBlocks(obj)) return Landing::Dies;
    if (RisingWalker(obj)) return Landing::Rising;
    SetStandCell(obj, StandIndex(obj, index));
  } else {
    SetStandCell(obj, footOnDeadly ? StandIndex(obj, index) : index);
    if (!IsStageChara(obj) || DiesOnBlocks(obj)) return Landing::Dies;
    if (RisingWalker(obj)) return Landing::Rising;
  }
  LandObj(obj);
  return Landing::Landed;
}

}  // namespace

int HitMapLeft(cGameObj* obj) { return HitSide(obj, true); }
int HitMapRight(cGameObj* obj) { return HitSide(obj, false); }

int HitMapX(cGameObj* obj) {
  MapPassNote note;
  return HitMapX(obj, &note);
}

namespace {

// The passes below are written once for any object and once for a listed
// stage character, which reads its scale and kind without type tests. Each
// ends in its plain form (every edge searched, every rule applied) when a
// quicker look cannot tell that the plain form would do nothing.

// The side walls' plain form: a flyer stopped by blocks takes the right side
// first, anything else the right side first only when moving right. Apart,
// so that the clear case's call stays small.
[[gnu::noinline]] int HitWalls(cGameObj* obj) {
  if (FlyerStoppedByBlocks(obj)) {
    if (HitMapRight(obj) == kMapHitDies) return kMapHitDies;
    return HitMapLeft(obj) == kMapHitDies ? kMapHitDies : 0;
  }
  bool rightFirst = obj->m_dVX > 0;
  if ((rightFirst ? HitMapRight(obj) : HitMapLeft(obj)) == kMapHitDies) return kMapHitDies;
  return rightFirst ? HitMapLeft(obj) : HitMapRight(obj);
}

// The side-wall recheck's plain form: the right side, then the left.
[[gnu::noinline]] int HitBothWalls(cGameObj* obj) {
  int r = HitMapRight(obj);
  int l = HitMapLeft(obj);
  return r == kMapHitDies || l == kMapHitDies ? kMapHitDies : 0;
}

template <class Obj>
int HitMapXOf(Obj* obj, MapPassNote* note) {
  note->clear = false;
  if (PassesBlocks(obj)) return 0;
  // Clear walls: neither side moves the object, so the second side sees
  // the box the first saw.
  if (!MapPassesPlainOnly) {
    const ClearEdges edges(obj, false, SampleCount(obj));
    if (edges.Sides()) {
      edges.NoteSides(note);
      return 0;
    }
  }
  return HitWalls(obj);
}

template <class Obj>
int RecheckMapXOf(Obj* obj, const MapPassNote& note, const MapPassNote& rows) {
  if (PassesBlocks(obj)) return 0;
  if (!MapPassesPlainOnly) {
    const ClearEdges edges(obj, false, SampleCount(obj));
    if (edges.SidesAsNoted(note) || edges.SidesWithinRows(rows)) {
      if constexpr (kCheckedCaches) edges.CheckKeptSides("the side-wall recheck's note (MapPassNote)");
      return 0;
    }
    if (edges.Sides()) return 0;
  }
  return HitBothWalls(obj);
}

// The general passes for a listed character, apart from the fast cases
// below so that those stay small.
[[gnu::noinline]] int CharaHitMapX(cChara* c, MapPassNote* note) { return HitMapXOf(c, note); }

}  // namespace

int HitMapX(cGameObj* obj, MapPassNote* note) { return HitMapXOf(obj, note); }

int HitMapXRead(cChara* c, MapPassNote* note, BoxTruncs edges) {
  // Scale 1 with the four wall cells inside the map and clear: what
  // HitMapXOf finds by the same cells (Sides' SideCells); they are kept.
  if (SampleCount(c) == 2 && !PassesBlocks(c) && !MapPassesPlainOnly) {
    const int y = TruncToInt(c->m_dY), side = c->m_nBlockSide;
    const CellQuad q = SideCells(c, edges.x, edges.right, y);
    if (InsideAndClear(q, side)) {
      c->m_ClearWalls.Keep(q.c1, q.c2, q.r1, q.r2, side);
      NoteClearSides(note, c, 2, edges.x, edges.right, y);
      return 0;
    }
  }
  return CharaHitMapX(c, note);
}

int RecheckMapX(cGameObj* obj) { return RecheckMapX(obj, MapPassNote{}); }
int RecheckMapX(cGameObj* obj, const MapPassNote& note) { return RecheckMapXOf(obj, note, MapPassNote{}); }
int RecheckMapX(cChara* c, const MapPassNote& note, const MapPassNote& rows) { return RecheckMapXOf(c, note, rows); }

namespace {
template <class Obj>
int HitMapTopOf(Obj* obj) {
  if (PassesBlocks(obj)) return 0;
  // Two samples in clear cells inside the map find class 0, on which
  // nothing happens.
  if (!MapPassesPlainOnly) {
    const int x = TruncToInt(obj->m_dX), right = TruncToInt(obj->m_dRight), y = TruncToInt(obj->m_dY);
    if (x != right && SampleCount(obj) == 2 && InsideAndClear(RowCells(obj, x, y, y), obj->m_nBlockSide)) return 0;
  }
  return HitTopEdge(obj);
}

// HitMapBottom's rule once its edge is sampled.
template <class Obj>
int BottomEdgeRule(Obj* obj, const Edge& edge) {
  auto* chara = AsChara(obj);
  if (chara) chara->m_lpFootBlock = BlockCellAt(edge.index);
  const int c = edge.Class(obj->m_nBlockSide);
  if (c == kBlockHitNone) {
    if (chara) InAir(chara);
    return 0;
  }
  // Any other class is deadly here.
  return LandOnBottom(obj, c, edge.index, false) == Landing::Dies ? kMapHitDies : 0;
}

template <class Obj>
int HitMapBottomOf(Obj* obj) {
  if (PassesBlocks(obj)) return 0;
  return BottomEdgeRule(obj, RowEdge(obj, TruncToInt(obj->m_dBottom)));
}
}  // namespace

int HitMapTop(cGameObj* obj) { return HitMapTopOf(obj); }
int HitMapBottom(cGameObj* obj) { return HitMapBottomOf(obj); }

int HitMapY(cGameObj* obj) {
  MapPassNote note;
  return HitMapY(obj, &note);
}

namespace {

// The top and bottom's plain form: the foot cell is let go, then the bottom
// goes first for a flyer stopped by blocks or an object moving down.
[[gnu::noinline]] int HitTopAndBottom(cGameObj* obj) {
  bool bottomFirst = FlyerStoppedByBlocks(obj) || obj->m_dVY > 0;
  if ((bottomFirst ? HitMapBottom(obj) : HitMapTop(obj)) == kMapHitDies) return kMapHitDies;
  return bottomFirst ? HitMapTop(obj) : HitMapBottom(obj);
}
template <class Obj>
int LeaveFootAndHitTopAndBottom(Obj* obj) {
  if (auto* chara = AsChara(obj)) chara->m_lpFootBlock = nullptr;
  return HitTopAndBottom(obj);
}

// HitMapTop's rule for a listed character after its bottom was met, which
// also notes the box it leaves: when its top and bottom cells (two samples
// an edge, a box wider than a pixel) are inside the map and clear, the top's
// are among them and the top does nothing, and the box is noted as a clear
// top-and-bottom pass would note it, with the count of events raised so far
// (the landing's among them). RecheckMaps then need not read them again.
int CharaTopNoting(cChara* c, MapPassNote* note) {
  if (!PassesBlocks(c) && SampleCount(c) == 2) {
    const int x = TruncToInt(c->m_dX), right = TruncToInt(c->m_dRight);
    const int y = TruncToInt(c->m_dY), bottom = TruncToInt(c->m_dBottom);
    const CellQuad rows = RowCells(c, x, y, bottom);
    if (x != right && InsideAndClear(rows, c->m_nBlockSide)) {
      NoteClearRows(note, c, 2, x, y, bottom);
      if (SideCellsWithinRows(c, x, right, y, rows)) NoteSidesCovered(note, c);
      return 0;
    }
  }
  return HitMapTopOf(c);
}

// The top and bottom's plain form for a listed character of scale 1 (not
// passing through blocks) whose box (edges, wider than a pixel) has its top
// and bottom cells `rows` inside the map and not all clear: most often a
// walker whose gravity took it a pixel into the floor, which lands. `note`
// is set not clear, or, when the bottom goes first, as CharaTopNoting
// leaves it.
[[gnu::noinline]] int CharaHitTopAndBottom(cChara* c, MapPassNote* note, const CellQuad& rows, BoxTruncs edges) {
  note->clear = false;
  note->sidesCovered = false;
  c->m_lpFootBlock = nullptr;
  if (FlyerStoppedByBlocks(c) || c->m_dVY > 0) {
    // The bottom edge's two samples (RowEdge) lie in the bottom row's cells
    // of rows, inside the map.
    const MapView map;
    const long row = static_cast<long>(rows.r2) << map.shift;
    const int xb = AlongRow(c, edges.x)[1];
    const Edge edge = TwoSampleEdge(map, static_cast<int>(row + rows.c1), static_cast<int>(row + rows.c2), edges.x, xb,
                                    (edges.x + edges.right) >> 1, c->m_nBlockSide);
    if (BottomEdgeRule(c, edge) == kMapHitDies) return kMapHitDies;
    return CharaTopNoting(c, note);
  }
  if (HitMapTopOf(c) == kMapHitDies) return kMapHitDies;
  return HitMapBottomOf(c);
}

// The top-and-bottom recheck's plain form: a solid or deadly bottom lands
// the object (a walker moving up passes, and the recheck ends there), then
// the top edge's rule.
[[gnu::noinline]] int RecheckTopAndBottom(cGameObj* obj) {
  const Edge edge = RowEdge(obj, TruncToInt(obj->m_dBottom));
  const int c = edge.Class(obj->m_nBlockSide);
  if (c == kBlockHitSolid || c == kBlockHitDeadly) {
    const Landing landing = LandOnBottom(obj, c, edge.index, true);
    if (landing == Landing::Dies) return kMapHitDies;
    if (landing == Landing::Rising) return 0;
  }
  return HitTopEdge(obj);
}

template <class Obj>
int HitMapYOf(Obj* obj, MapPassNote* note, const MapPassNote& sides) {
  note->clear = false;
  note->sidesCovered = false;
  if (PassesBlocks(obj)) return 0;
  // Clear top and bottom: the top does nothing and the bottom only counts
  // a step in the air, whichever goes first.
  if (!MapPassesPlainOnly) {
    const ClearEdges edges(obj, true, SampleCount(obj));
    const bool noted = edges.RowsWithinSides(sides);
    if constexpr (kCheckedCaches)
      if (noted) edges.CheckKeptRows("the side walls' note read for the top and bottom (MapPassNote)");
    if (noted || edges.TopAndBottom()) {
      edges.NoteRows(note);
      if (note->clear && edges.SidesWithinRowsNoted()) NoteSidesCovered(note, obj);
      if (auto* chara = AsChara(obj)) InAir(chara);
      return 0;
    }
  }
  return LeaveFootAndHitTopAndBottom(obj);
}

[[gnu::noinline]] int CharaHitMapY(cChara* c, MapPassNote* note, const MapPassNote& sides) {
  return HitMapYOf(c, note, sides);
}

}  // namespace

int HitMapY(cGameObj* obj, MapPassNote* note) { return HitMapYOf(obj, note, MapPassNote{}); }

int HitMapYRead(cChara* c, MapPassNote* note, const MapPassNote& sides, BoxTruncs edges) {
  // Scale 1 with a box wider than a pixel: HitMapYOf's two-sample case,
  // wherever it can tell without a call whether the top and bottom are
  // clear (RowsWithinSides, else TopAndBottom's RowCells).
  if (SampleCount(c) == 2 && !PassesBlocks(c) && edges.x != edges.right && !MapPassesPlainOnly) {
    const int side = c->m_nBlockSide;
    const CellQuad rows = RowCells(c, edges.x, edges.y, edges.bottom);
    const bool noted = RowCellsWithinSides(rows, sides, side);
    if constexpr (kCheckedCaches)
      if (noted) CheckKeptClear("the side walls' note read for the top and bottom (MapPassNote)", rows, side);
    const int state = noted ? 1 : QuadState(rows, side);
    if (state == 1) {
      NoteClearRows(note, c, 2, edges.x, edges.y, edges.bottom);
      if (SideCellsWithinRows(c, edges.x, edges.right, edges.y, rows)) NoteSidesCovered(note, c);
      InAir(c);
      return 0;
    }
    if (state == 0) return CharaHitTopAndBottom(c, note, rows, edges);
  }
  return CharaHitMapY(c, note, sides);
}

int RecheckMapY(cGameObj* obj) { return RecheckMapY(obj, MapPassNote{}); }

// RecheckMaps (MapView.h) compares the box's edges bit for bit: with the
// same edges both rechecks would take the noted samples (the same columns,
// rows and starts; count, side and base size change only in commands, which
// run only from events here).
namespace {
[[gnu::noinline]] void RecheckBoth(cChara* c, const MapPassNote& xNote, const MapPassNote& yNote) {
  RecheckMapX(c, xNote, yNote);
  RecheckMapY(c, yNote);
}
}  // namespace

void RecheckMovedBox(cChara* c, const MapPassNote& xNote, const MapPassNote& yNote) {
  // Scale 1, a box wider than a pixel: when the side walls' cells and then
  // the top and bottom's are inside the map and clear, each recheck returns
  // 0 having changed nothing.
  if (SampleCount(c) == 2 && !PassesBlocks(c) && !MapPassesPlainOnly) {
    const int x = TruncToInt(c->m_dX), right = TruncToInt(c->m_dRight), y = TruncToInt(c->m_dY), side = c->m_nBlockSide;
    if (x != right && InsideAndClear(SideCells(c, x, right, y), side) &&
        InsideAndClear(RowCells(c, x, y, TruncToInt(c->m_dBottom)), side))
      return;
  }
  RecheckBoth(c, xNote, yNote);
}
int RecheckMapY(cChara* c, const MapPassNote& note) {
  return RecheckMapY(static_cast<cGameObj*>(c), note, SampleCount(c));
}

#ifdef BRINDLE_CHECKED_CACHES
void CheckKeptCellsClear(const char* cache, int c1, int c2, int r1, int r2, int side) {
  CheckKeptClear(cache, CellQuad{c1, c2, r1, r2}, side);
}

void CheckCoveredBoxClear(const cGameObj* obj) {
  if (PassesBlocks(obj)) return;
  const int n = SampleCount(obj);
  constexpr const char* kCache = "the note of a box that has not moved (MapPassNote, RecheckMaps)";
  ClearEdges(obj, false, n).CheckKeptSides(kCache);
  ClearEdges(obj, true, n).CheckKeptRows(kCache);
}
#endif
int RecheckMapY(cGameObj* obj, const MapPassNote& note) { return RecheckMapY(obj, note, SampleCount(obj)); }

int RecheckMapY(cGameObj* obj, const MapPassNote& note, int n) {
  if (PassesBlocks(obj)) return 0;
  if (!MapPassesPlainOnly) {
    const ClearEdges edges(obj, true, n);
    if (edges.RowsAsNoted(note)) {
      if constexpr (kCheckedCaches) edges.CheckKeptRows("the top-and-bottom recheck's note (MapPassNote)");
      return 0;
    }
    if (edges.TopAndBottom()) return 0;
  }
  return RecheckTopAndBottom(obj);
}

void KeepHeroInScreenX(cHero* hero) {
  const cScrollAxis& a = CurrentWorld().m_ScrollX;
  if (!a.m_bAuto && !hero->IsFlying()) return;
  hero->UpdateScreenPos();
  if (hero->ScrLeft() + hero->PicOfsX() < 0) {
    hero->m_nWallL = 1;
    hero->m_dX = a.m_dPos;
    hero->ClampX();
  } else if (hero->ScrRight() - hero->PicOfsX() + 1 >= kScreenWidth) {
    hero->m_nWallR = 1;
    hero->m_dX = a.m_dPos + kScreenWidth - hero->m_nW - 1;
    hero->ClampX();
  }
}

int KeepHeroInScreenY(cHero* hero) {
  const cScrollAxis& a = CurrentWorld().m_ScrollY;
  if (!a.m_bAuto && !hero->IsFlying()) return 0;
  hero->UpdateScreenPos();
  if (hero->ScrTop() + hero->PicOfsY() < 0) {
    hero->m_nWallU = 1;
    hero->m_dY = a.m_dPos;
    hero->ClampY();
  } else if (hero->ScrBottom() - hero->PicOfsY() + 1 >= kScreenHeight) {
    hero->m_nWallD = 1;
    hero->m_dY = a.m_dPos + kScreenHeight - hero->m_nH - 1;
    hero->ClampY();
    if (!hero->IsFlying()) return kMapHitDies;
  }
  return 0;
}

int IsPlaceBlocked(cGameObj* obj) {
  if (PassesBlocks(obj)) return 0;
  int i = FindCornerChip(obj->m_nCol, obj->m_nRow, obj->m_nRightCol, obj->m_nBottomRow, obj->m_nBlockSide);
  if (BlockClassAt(i, obj->m_nBlockSide) != kBlockHitNone) return 1;
  return OverlapsBlockChara(obj, CharaList) ? 1 : 0;
}
