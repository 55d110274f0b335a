#pragma once
// The map cell: the stage's blocks, the chips of the picture sheets and the
// scroll margins are all measured in square cells of 32 pixels. Cell column
// c (or row) covers pixels CellStart(c) .. CellStart(c + 1) - 1.
//
// Pixel to cell comes in two roundings, and each caller keeps the one its
// rule asks for: CellOf floors (pixel -1 lies in cell -1, outside the map),
// CellOfTruncated truncates toward zero (pixels -31 .. 31 all give cell 0).
// The two agree from pixel 0 up.

inline constexpr int kCellShift = 5;
inline constexpr int kCellPixels = 1 << kCellShift;  // 32

// The stage map is surrounded by a margin of this many cells on each side.
inline constexpr int kMapMarginCells = 10;

// The cell that holds pixel p, rounding down.
constexpr int CellOf(int p) { return p >> kCellShift; }
// p / 32 rounded toward zero.
constexpr int CellOfTruncated(int p) { return p / kCellPixels; }
// The first pixel of cell c.
constexpr int CellStart(int c) { return c * kCellPixels; }
// The pixel at the middle of cell c (16 pixels in).
constexpr int CellCentre(int c) { return c * kCellPixels + kCellPixels / 2; }
// Pixel p's place inside its cell, 0 .. 31 (counted from the cell's first
// pixel, also for negative p).
constexpr int PixelInCell(int p) { return p & (kCellPixels - 1); }

// The map's cell index and bounds rule, for every reader of the block map:
// the cell at column col and row row of a map 1 << shift cells wide and
// `rows` rows high whose storage holds `size` cells, or -1 outside it (a
// storage cut short leaves the cells past its end outside too). A column or
// row below 0 compares as a large unsigned value; the map's width is below
// 1 << 31 cells (larger maps are refused when the map is built).
constexpr long MapCellIndex(int col, int row, int shift, int rows, long size) {
  if (static_cast<unsigned>(col) >= (1u << shift) || static_cast<unsigned>(row) >= static_cast<unsigned>(rows))
    return -1;
  const long index = col + (static_cast<long>(row) << shift);
  return index < size ? index : -1;
}
