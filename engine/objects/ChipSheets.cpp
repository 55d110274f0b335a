/*
 * Works out which surfaces, and where on them, a chip is taken from, by chip kind and owner mode.
 * GetChipRect fills a ChipSource with a first copy and a second copy of a sheet and of its mirror
 * sheet. It then copies one of the two pairs into lpChosen and lpChosenMirror according to
 * ChipFirstCopies. SelectChipSheets uses the same test to pick the stretch sheets. DrawSmallChip
 * blits a 16×16 thumbnail straight from fixed sheets instead of the chosen pair. All of them read
 * SurfaceTable, StageBmpSurfaces and the custom image settings in Database.
 */
#include "engine/objects/ChipSheets.h"
#include "engine/Names.h"

#include <algorithm>

#include "data/Database.h"
#include "engine/MapCell.h"
#include "engine/World.h"
#include "engine/objects/GameObj.h"
#include "media/graphics/DDCore.h"

DDSURFACEDATA* ChipStretchSheets[3] = {};
int ChipVideoStretch = 0;

namespace {

// Entries of SurfaceTable.
constexpr int kBlockSheet = 2, kBlockSheet2 = 3;
// Character sheets are facing pairs at entries 4 to 19. The second copy of each sheet sits 18
// entries later, at 22 to 37.
constexpr int kCharaSheet = 4, kCharaSheetLast = 19, kCharaSecondOffset = 18;
constexpr int kItemSheet = 40, kItemSheet2 = 41, kItemMini = 42;
constexpr int kShotChips = 63, kShotChipsMirror = 64;

DDSURFACEDATA* Table(int index) { return &SurfaceTable[index]; }

// The upper bounds are exclusive, so a position equal to the width or height is outside.
bool Inside(const DDSURFACEDATA* sd, int x, int y) { return x >= 0 && y >= 0 && x < sd->nWidth && y < sd->nHeight; }

// The first chip of character sheet 1: where a chip outside its sheet is taken from.
void FallBack(ChipSource* src) {
  src->lpFirst = Table(kCharaSheet);
  src->lpFirstMirror = Table(kCharaSheet + 1);
  src->lpSecond = Table(kCharaSheet + kCharaSecondOffset);
  src->lpSecondMirror = Table(kCharaSheet + 1 + kCharaSecondOffset);
  src->nSrcX = 0;
  src->nSrcY = 0;
}

// Cell multiplier of custom image c: 1..16 so that a row holds at least one cell.
int CustomMultiplier(int c, bool* customSize) {
  *customSize = false;
  // Custom images are numbered from 1. Index 0 and any index past the table get multiplier 1 with
  // customSize left false.
  const auto& images = Database.m_BmpCharaExcs;
  if (c < 1 || static_cast<size_t>(c) >= images.size()) return 1;
  const cBmpCharaExc& e = images[static_cast<size_t>(c)];
  if (!nm::db::ExcCustomSize(e)) return 1;
  *customSize = true;
  // Keeping the multiplier at 16 or below keeps perRow in CustomCell at 1 or more, so the division
  // by perRow can never be by zero.
  return std::clamp(nm::db::ExcCellMul(e), 1, 16);
}

// Position of `column` in a custom image of multiplier m.
void CustomCell(int column, int m, bool customSize, int* x, int* y) {
  if (customSize) {
    // Example: m 4 gives perRow 4, so column 6 lands at x = 2·kCellPixels·4 and y =
    // 1·kCellPixels·4.
    const int perRow = 16 / m;
    *x = (column % perRow) * kCellPixels * m;
    *y = (column / perRow) * kCellPixels * m;
  } else {
    *x = (column % 16) * kCellPixels;
    *y = (column / 16) * kCellPixels;
  }
}

// True when custom image c has its four surfaces.
bool HasCustomImage(int c) {
  // Custom image c owns surfaces 4c−4 to 4c−1: first, first mirror, second, second mirror. For
  // example, c 2 needs at least 8 surfaces. The product is taken in 64 bits so a large c cannot
  // overflow.
  return c >= 1 && static_cast<int64_t>(c) * 4 <= static_cast<int64_t>(StageBmpSurfaces.size());
}

}  // namespace

bool ChipFirstCopies() { return lpDTCon == nullptr && ChipVideoStretch != 0; }

// The choice is stored in ChipStretchSheets, so this must be called again after ChipVideoStretch
// or lpDTCon changes.
void SelectChipSheets() {
  if (ChipFirstCopies()) {
    ChipStretchSheets[0] = Table(43);
    ChipStretchSheets[1] = Table(67);
    ChipStretchSheets[2] = Table(68);
  } else {
    ChipStretchSheets[0] = Table(44);
    ChipStretchSheets[1] = Table(68);
    ChipStretchSheets[2] = Table(lpDTCon ? 70 : 68);
  }
}

void GetChipRect(ChipSource* src, int ownerMode, int kind, int c, int b, const cGameObj* owner, int e) {
  // Both are reset on every call, so a custom chip filled earlier into the same record leaves no
  // multiplier behind.
  src->nCellMul = 1;
  src->bCustomSize = 0;
  // A null owner, or one facing left, counts as facing 0.
  const int facing = (owner && owner->m_bFaceRight) ? 1 : 0;
  switch (kind) {
    case kChipBlock:
      src->lpFirst = src->lpFirstMirror = Table(kBlockSheet);
      src->lpSecond = src->lpSecondMirror = Table(kBlockSheet2);
      // Block chips run 15 to a column. For example, c 37 is column 2, row 7.
      src->nSrcX = (c / 15) * kCellPixels;
      src->nSrcY = (c % 15) * kCellPixels;
      break;
    case kChipChara: {
      int s, mirror, column;
      // In self mode, c/15 picks the sheet pair and the facing picks the sheet within it, with the
      // mirror being the other one. For example, c 20 facing right gives s 7 and mirror 6. In
      // other modes, a b of 20 or more picks the odd sheet with column b−20.
      if (ownerMode == kChipOwnerSelf) {
        s = kCharaSheet + 2 * (c / 15) + facing;
        mirror = facing ? s - 1 : s + 1;
        column = b + e;
      } else if (b >= 20) {
        s = kCharaSheet + 1 + 2 * (c / 15);
        mirror = s - 1;
        column = b - 20;
      } else {
        s = kCharaSheet + 2 * (c / 15);
        mirror = s + 1;
        column = b;
      }
      src->nSrcX = column * kCellPixels;
      src->nSrcY = (c % 15) * kCellPixels;
      // The sheet index and the pixel position are both checked, so a negative c, a pair past
      // sheet 19 or a column past the sheet's width falls back instead of reading the wrong
      // surface.
      if (c < 0 || s < kCharaSheet || s > kCharaSheetLast || !Inside(Table(s), src->nSrcX, src->nSrcY)) {
        FallBack(src);
        break;
      }
      src->lpFirst = Table(s);
      src->lpFirstMirror = Table(mirror);
      src->lpSecond = Table(s + kCharaSecondOffset);
      src->lpSecondMirror = Table(mirror + kCharaSecondOffset);
      break;
    }
    case kChipItem:
      src->lpFirst = src->lpFirstMirror = Table(kItemSheet);
      src->lpSecond = src->lpSecondMirror = Table(kItemSheet2);
      // Item chips are two cells wide per 15-chip column, and an item owner adds e cells. For
      // example, c 16 with e 1 gives x = 3·kCellPixels.
      src->nSrcX = (c / 15) * 2 * kCellPixels + (ownerMode == kChipOwnerItem ? e * kCellPixels : 0);
      src->nSrcY = (c % 15) * kCellPixels;
      break;
    case kChipShot:
      // A shot drawing itself while facing right swaps the sheet and its mirror. Shot chips run 30
      // to a column, each two cells wide.
      if (ownerMode == kChipOwnerSelf) {
        src->lpFirst = src->lpSecond = Table(kShotChips + facing);
        src->lpFirstMirror = src->lpSecondMirror = Table(facing ? kShotChips : kShotChipsMirror);
      } else {
        src->lpFirst = src->lpSecond = Table(kShotChips);
        src->lpFirstMirror = src->lpSecondMirror = Table(kShotChipsMirror);
      }
      src->nSrcX = (c / 30) * 2 * kCellPixels;
      src->nSrcY = (c % 30) * kCellPixels;
      break;
    case kChipCustom: {
      if (!HasCustomImage(c)) {
        FallBack(src);
        break;
      }
      const int base = 4 * c - 4;
      int first = base, mirror = base + 1, column = b;
      if (ownerMode == kChipOwnerSelf) {
        first = base + facing;
        mirror = base + 1 - facing;
        column = b + e;
      }
      src->lpFirst = &StageBmpSurfaces[static_cast<size_t>(first)];
      src->lpFirstMirror = &StageBmpSurfaces[static_cast<size_t>(mirror)];
      src->lpSecond = &StageBmpSurfaces[static_cast<size_t>(first + 2)];
      src->lpSecondMirror = &StageBmpSurfaces[static_cast<size_t>(mirror + 2)];
      bool customSize = false;
      // Only images flagged for a custom size change nCellMul and bCustomSize; others keep the
      // reset values of 1 and 0.
      const int m = CustomMultiplier(c, &customSize);
      if (customSize) {
        src->bCustomSize = 1;
        src->nCellMul = static_cast<uint8_t>(m);
      }
      CustomCell(column, m, customSize, &src->nSrcX, &src->nSrcY);
      break;
    }
    // Returning here skips the choice below, so lpChosen and lpChosenMirror keep whatever the
    // record held before.
    default: return;
  }
  if (ChipFirstCopies()) {
    src->lpChosen = src->lpFirst;
    src->lpChosenMirror = src->lpFirstMirror;
  } else {
    src->lpChosen = src->lpSecond;
    src->lpChosenMirror = src->lpSecondMirror;
  }
}

// Every kind is drawn into a 16×16 target square. Character, shot, custom and block chips are
// stretched from one cell, and item chips are copied from the mini sheet.
void DrawSmallChip(DDSURFACEDATA* lpDstSD, int x, int y, int kind, int c, int d) {
  switch (kind) {
    case kChipBlock:
      // Columns 64 pixels apart here, unlike GetChipRect's 32 for the same sheet.
      DDBltStretch(lpDstSD, x, y, 16, 16, Table(kBlockSheet2), (c / 15) * 2 * kCellPixels, (c % 15) * kCellPixels,
                   kCellPixels, kCellPixels, 1);
      break;
    case kChipChara: {
      const int s = kCharaSheet + kCharaSecondOffset + 2 * (c / 15);
      // A negative chip or a pair past the last character sheet draws nothing.
      if (c < 0 || s > kCharaSheetLast + kCharaSecondOffset) break;
      DDBltStretch(lpDstSD, x, y, 16, 16, Table(s), d * kCellPixels, (c % 15) * kCellPixels, kCellPixels, kCellPixels,
                   1);
      break;
    }
    case kChipItem: DDBlt(lpDstSD, x, y, 16, 16, Table(kItemMini), (c / 15) * kCellPixels, (c % 15) * 16, 1); break;
    case kChipShot:
      DDBltStretch(lpDstSD, x, y, 16, 16, Table(kShotChips), (c / 30) * 2 * kCellPixels, (c % 30) * kCellPixels,
                   kCellPixels, kCellPixels, 1);
      break;
    case kChipCustom: {
      // A custom image without its four surfaces draws nothing; unlike GetChipRect, there is no
      // fallback chip here.
      if (!HasCustomImage(c)) break;
      bool customSize = false;
      const int m = CustomMultiplier(c, &customSize);
      int sx = 0, sy = 0;
      CustomCell(d, m, customSize, &sx, &sy);
      // With a custom size, the source square grows with the multiplier. For example, m 2 reads a
      // 2·kCellPixels square and shrinks it to 16×16.
      const int size = customSize ? kCellPixels * m : kCellPixels;
      DDBltStretch(lpDstSD, x, y, 16, 16, &StageBmpSurfaces[static_cast<size_t>(4 * c - 4 + 2)], sx, sy, size, size, 1);
      break;
    }
    default: break;
  }
}

int GetChipRect(ChipSource* source, int objKind, int sheetKind, int chip, int pattern) {
  GetChipRect(source, objKind, sheetKind, chip, pattern, nullptr, 0);
  return 0;
}
