#pragma once
// The block map's write count, and what a character keeps of the cells it
// read: kept while the count stands and the character reads the same cells.
// In a checked build (kCheckedCaches, base/CheckedCaches.h) each answer a
// memo gives in place of a read is compared with a fresh read of its cells
// (the side walls' in BlockMap.cpp, the ground's in MoveCommands.cpp), as is
// each clear sample a map pass's note gives in place of a read.
#include <cstdint>

// The block map's write count: rises with every write of a cell's
// definition (a block placed or erased), with every change of the map's
// storage or shape (a stage built, loaded or restarted) and never goes back.
// Only the map (cBlockMap, BlockMap.h) raises it, after each write it makes,
// so a writer cannot forget it. A cell's condition latch is not counted: no
// keeper keeps a cell with conditions, whose answer changes without a
// write. Starts at 1, so that a keeper that holds 0 keeps nothing.
class cBlockMapWrites {
 public:
  cBlockMapWrites() = default;
  // Assigned, the count could go back.
  cBlockMapWrites(const cBlockMapWrites&) = delete;
  cBlockMapWrites& operator=(const cBlockMapWrites&) = delete;
  uint64_t Count() const { return m_dwCount; }

 private:
  friend class cBlockMap;
  uint64_t m_dwCount = 1;
};
inline cBlockMapWrites BlockMapWrites;

// Test switch, only tests set it: the memos below keep nothing, so every
// read is made afresh. The two forms must play alike.
inline bool MapMemosPlainOnly = false;

// Two columns by two rows of the map (a cell named twice when they agree)
// that were all inside the map, without conditions and of class 0 for
// `side` when the write count was `writes`.
struct ClearCellsMemo {
  uint64_t writes = 0;  // 0: nothing kept
  int32_t c1 = 0, c2 = 0, r1 = 0, r2 = 0;
  int32_t side = 0;

  // The same cells for the same side, and no write since: still clear.
  bool Holds(int col1, int col2, int row1, int row2, int nSide) const {
    return writes == BlockMapWrites.Count() && c1 == col1 && c2 == col2 && r1 == row1 && r2 == row2 && side == nSide;
  }
  // Columns col1 and col2 by rows row1 and row2 all among the kept cells,
  // for the same side, and no write since: still clear.
  bool Covers(int col1, int col2, int row1, int row2, int nSide) const {
    const auto among = [](int v, int a, int b) { return v == a || v == b; };
    return writes == BlockMapWrites.Count() && side == nSide && among(col1, c1, c2) && among(col2, c1, c2) &&
           among(row1, r1, r2) && among(row2, r1, r2);
  }
  void Keep(int col1, int col2, int row1, int row2, int nSide) {
    writes = MapMemosPlainOnly ? 0 : BlockMapWrites.Count();
    c1 = col1;
    c2 = col2;
    r1 = row1;
    r2 = row2;
    side = nSide;
  }
};

// The ground move's two cells under the feet (columns colL and colR of
// `row`, each inside the map or not, neither with conditions) and whether
// each was ground for `side` when the write count was `writes`.
struct GroundCellsMemo {
  uint64_t writes = 0;  // 0: nothing kept
  int32_t colL = 0, colR = 0, row = 0;
  int32_t side = 0;
  bool left = false, right = false;

  bool Holds(int col1, int col2, int nRow, int nSide) const {
    return writes == BlockMapWrites.Count() && colL == col1 && colR == col2 && row == nRow && side == nSide;
  }
  void Keep(int col1, int col2, int nRow, int nSide, bool groundLeft, bool groundRight) {
    writes = MapMemosPlainOnly ? 0 : BlockMapWrites.Count();
    colL = col1;
    colR = col2;
    row = nRow;
    side = nSide;
    left = groundLeft;
    right = groundRight;
  }
};
