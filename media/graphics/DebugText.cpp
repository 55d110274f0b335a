// Text from a 16x16-cell bitmap font.
#include "media/graphics/Shape.h"

// Draws text at (x, y) one cell per byte, cutting each nCharW x nCharH glyph from the font surface
// at its code's column (low four bits) and row (high four bits).
void DDDebugText(DDSURFACEDATA* lpDstSD, int x, int y, int nCharW, int nCharH, DDSURFACEDATA* lpFontSD,
                 const char* text) {
  if (!text) return;
  // A batch is opened only when none is running, so a call inside a caller's batch draws into it
  // and leaves the end to the caller.
  const bool own = lpDTCon && !DDIsSpriteBatchActive();
  if (own) DDBeginSpriteBatch(0);
  const int width = DDSettings.nWidth > 0 ? DDSettings.nWidth : 640;
  int cx = x, cy = y;
  for (const char* p = text; *p; ++p) {
    const int c = static_cast<signed char>(*p);
    if (c == 10) {
      cx = x;
      cy += nCharH;
      continue;
    }
    const int b = c & 0xFF;
    const int column = c & 15;
    // Byte 0xB1 gives c = -79, column 1 and row (-79 >> 4) & 15 = 11, which the branch below moves
    // to font row 1.
    int row = (c >> 4) & 15;
    // Half-width katakana sit in the font's rows 0-1 and 8-9.
    if (b >= 0xA6 && b <= 0xBF)
      row -= 10;
    else if (b >= 0xC0 && b <= 0xDD)
      row -= 4;
    DDBlt(lpDstSD, cx, cy, nCharW, nCharH, lpFontSD, column * nCharW, row * nCharH, 1);
    cx += nCharW;
    // The text wraps at the screen width, or at 640 when that setting is not positive.
    if (cx >= width) {
      cx = x;
      cy += nCharH;
    }
  }
  if (own) DDEndSpriteBatch();
}
