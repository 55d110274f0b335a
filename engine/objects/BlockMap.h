#pragma once
// The running block map and the collision of objects with it. The map has
// the vertical axis's cell count of rows, each 2^s cells long (s the
// horizontal axis's shift); world pixel (x, y) lies in cell
// CellOf(x) + (CellOf(y) << s). Cells outside the map are empty.
#include <cstdint>

#include "base/Containers.h"
#include "data/BlockDef.h"
#include "engine/flow/Triggers.h"
#include "engine/objects/MapMemo.h"

class cGameObj;
class cCharaBase;
class cHero;
class cChara;
struct DDSURFACEDATA;

// A cell's collision class for an object: passes, solid, or solid for stage
// characters and deadly for everything else.
enum : int { kBlockHitNone = 0, kBlockHitSolid = 1, kBlockHitDeadly = 2 };

// One cell: a block definition and the once-true latch of its conditions.
class cBlockCell : public cBlockDef {
 public:
  // The collision class (kBlockHit...) for an object of side nSide.
  int8_t HitType(int nSide) const;
  // The class without the conditions: what HitType gives for a cell without
  // conditions, which makes that class a plain function of the cell's fields.
  int8_t PlainClass(int nSide) const { return static_cast<int8_t>(m_HitException) == nSide ? 0 : m_Hit; }
  bool HasConds() const { return !m_Conds.empty(); }
  int8_t CondLatched() const { return m_byLatched; }
  // Draws the cell's chip (and overlay) at screen (x, y), through `blt`
  // (the graphics library's DDBlt, or a recorder of the draws).
  using Blitter = int (*)(DDSURFACEDATA* dest, int x, int y, int w, int h, DDSURFACEDATA* src, int sx, int sy,
                          int bTransparent);
  void DrawChip(DDSURFACEDATA* dest, int x, int y, Blitter blt) const;

 private:
  // Set by the conditions' check as the cell is read, so readers of const
  // cells latch it too, without a write count: no memo or note keeps a cell
  // with conditions (they ask it again at each read), and the latch counts
  // only for such a cell. Only that check sets it; the map's Place opens it
  // again, its Put stores the latch of the cell it is given.
  friend int CheckBlockCondition(const cBlockCell* cell);
  friend class cBlockMap;
  mutable int8_t m_byLatched = 0;
};

// The running block map. Readers get const cells, and nothing hands out a
// writable one: a cell is written whole, by value, only through Put and
// Place, and the map's size changed only through Clear and Reshape, each of
// which raises the write count (BlockMapWrites, MapMemo.h) and the count of
// events (Triggers.h) after its write, so that no memo or note of the old
// cells holds. A writer changes a copy of the cell and puts it back.
class cBlockMap {
 public:
  cBlockMap() = default;
  // Copied or moved over whole, the map would be written uncounted.
  cBlockMap(const cBlockMap&) = delete;
  cBlockMap& operator=(const cBlockMap&) = delete;
  const cBlockCell* data() const { return m_Cells.data(); }
  size_t size() const { return m_Cells.size(); }
  bool empty() const { return m_Cells.empty(); }
  const cBlockCell& operator[](size_t index) const { return m_Cells[index]; }
  const cBlockCell* begin() const { return m_Cells.data(); }
  const cBlockCell* end() const { return m_Cells.data() + m_Cells.size(); }
  const cBlockCell& front() const { return m_Cells.front(); }
  const cBlockCell& back() const { return m_Cells.back(); }

  // Stores `cell` whole at `index`, its condition latch included (a cell
  // taken before a write goes back as it was), then counts the write. An
  // index outside the map writes a stand-in (cVector::At).
  void Put(int index, const cBlockCell& cell) {
    m_Cells.At(index) = cell;
    NoteWrite();
  }
  // Makes cell `index` block `def` with its latch open (a block placed
  // afresh), then counts the write; outside the map as Put.
  void Place(int index, const cBlockDef& def) {
    cBlockCell& cell = m_Cells.At(index);
    static_cast<cBlockDef&>(cell) = def;
    cell.m_byLatched = 0;
    NoteWrite();
  }
  // A cell taken from the map goes back whole, with Put: placed as a
  // definition it would lose its latch.
  void Place(int index, const cBlockCell& cell) = delete;
  void Clear();
  // Makes the map n cells long: the first cells stay, new ones are `fill`.
  // Its storage then holds n cells and no more, so a read past the end is
  // a read past the storage.
  void Reshape(size_t n, const cBlockCell& fill);

 private:
  // After each write: the memos' count, and the count of events that the
  // map passes' notes hold by (Triggers.h).
  static void NoteWrite() {
    ++BlockMapWrites.m_dwCount;
    ++EventsRaised;
  }
  cVector<cBlockCell> m_Cells;
};

extern cBlockMap BlockMap;

// The cell at a column and row (margins included), or -1 outside the map.
int BlockIndex(int col, int row);
// The class of cell `index` for side nSide; 0 outside the map.
int BlockClassAt(int index, int nSide);
// The cell at `index`, or null outside the map.
const cBlockCell* BlockCellAt(int index);
// BlockClassAtCell and AnyCornerSolid (MapView.h) read the map inline.
int AnyCornerCellSolid(int col1, int row1, int col2, int row2, int nSide);

// Sampling: each returns the index of the most solid cell sampled (-1 when
// nothing was sampled or every sample lay outside the map).
int FindFootChip(cGameObj* obj);
int FindCornerChip(int col1, int row1, int col2, int row2, int nSide);

// What a first pass over one object's side walls (or its top and bottom)
// found: `clear` when every sample was clear (outside the map, or a cell
// without conditions whose class is 0), with what the samples depended on.
// A listed character's top-and-bottom pass that landed it notes the box it
// leaves, when that box's samples read clear after the landing.
struct MapPassNote {
  bool clear = false;
  uint64_t events = 0;  // EventsRaised (which the map's writes raise too) when the samples were taken
  int n = 0, side = 0, step = 0;
  int a = 0, b = 0;  // the two columns (side walls) or rows (top and bottom)
  int from = 0;      // where the samples along the edges start
  // A clear top-and-bottom pass: its samples cover every side-wall sample
  // of the box it saw, whose edges these are.
  bool sidesCovered = false;
  double x = 0, right = 0, y = 0, bottom = 0;
};

// Map and block-character collision: 0 handled or nothing hit, kMapHitDies
// the object must die now.
constexpr int kMapHitDies = 2;

// Test switch, only tests set it: the map passes search every edge and apply
// every rule, without the quicker looks at clear cells and without notes
// (so no recheck is skipped from a note). The two forms must play alike.
inline bool MapPassesPlainOnly = false;

// With a note, the first passes record what they found, and a recheck of
// the same object given that note skips itself when it cannot change
// anything (see BlockMap.cpp). A note is kept only across the object's own
// movement, where commands run from events alone (never across a flow
// update).
int HitMapX(cGameObj* obj);
int HitMapX(cGameObj* obj, MapPassNote* note);
int RecheckMapX(cGameObj* obj);
int RecheckMapX(cGameObj* obj, const MapPassNote& note);
// The box's edges truncated (TruncToInt of m_dX, m_dRight, m_dY, m_dBottom),
// as a caller that just placed the box already has them.
struct BoxTruncs {
  int x = 0, right = 0, y = 0, bottom = 0;
};
// The same passes for a character of CharaList, which skip the type tests,
// with edges.x and edges.right given (the others are not read). Its
// side-wall recheck is also skipped when the clear top-and-bottom pass
// noted in `rows` (no event since) sampled every cell it would sample.
// HitMapX (MapView.h) answers from the character's memo inline, and calls
// HitMapXRead for the rest.
int HitMapXRead(cChara* c, MapPassNote* note, BoxTruncs edges);
int RecheckMapX(cChara* c, const MapPassNote& note, const MapPassNote& rows);
// With the note of the character's side-wall pass taken before its vertical
// move: a top-and-bottom pass whose samples fall in cells that clear pass
// sampled (no event since) takes them as clear without reading them.
// `note` and `sides` are two notes (the pass writes one, then reads the
// other); all four edges are given. HitMapY (MapView.h) takes that case
// inline, and calls HitMapYRead for the rest.
int HitMapYRead(cChara* c, MapPassNote* note, const MapPassNote& sides, BoxTruncs edges);
int RecheckMapY(cChara* c, const MapPassNote& note);
// The checked form (kCheckedCaches) of a kept answer that columns c1 and c2
// by rows r1 and r2 are clear for `side`: they are read afresh, with no
// condition asked, and a cell that is not clear stops with CacheDiffers,
// naming `cache`. Defined in checked builds only, which alone call it.
void CheckKeptCellsClear(const char* cache, int c1, int c2, int r1, int r2, int side);
// RecheckMaps (MapView.h) past its first test.
void RecheckMovedBox(cChara* c, const MapPassNote& xNote, const MapPassNote& yNote);
// The checked form of RecheckMaps' skip (kCheckedCaches, base/CheckedCaches.h):
// the box's four edges, which its note says are clear, read afresh; stops
// with CacheDiffers when any is not. Defined in checked builds only, which
// alone call it.
void CheckCoveredBoxClear(const cGameObj* obj);
int HitMapLeft(cGameObj* obj);
int HitMapRight(cGameObj* obj);
int HitMapY(cGameObj* obj);
int HitMapY(cGameObj* obj, MapPassNote* note);
int RecheckMapY(cGameObj* obj);
int RecheckMapY(cGameObj* obj, const MapPassNote& note);
// With the sample count (scale + 1) already known.
int RecheckMapY(cGameObj* obj, const MapPassNote& note, int n);
int HitMapTop(cGameObj* obj);
int HitMapBottom(cGameObj* obj);
void KeepHeroInScreenX(cHero* hero);
int KeepHeroInScreenY(cHero* hero);
// 1 when the object's place is taken by a block or a block character.
int IsPlaceBlocked(cGameObj* obj);

// The magnification the map collision samples with: a character's size
// byte (at least 1), 1 for every other object.
int SampleScale(const cGameObj* obj);
