#pragma once
// Text the way the scenes show it: drawn onto a transparent work surface
// cleared to colour 0, then copied with its colour key onto the back buffer.
#include "media/graphics/Font.h"
#include "tests/media/graphics/fill_palette_support.h"

namespace palettetest {

struct TextShown {
  bool made = false;  // the work surface could be created
  int text = 0;       // pixels in the text's raw colour
  int other = 0;      // pixels neither the text's nor the picture's (as filled)
};

// `text` drawn by `font` at (0, 0) of a 128 x 16 work surface, copied to
// (100, 50) of a back buffer filled with colour number `picture`; counted over
// the copy and a border of 8 pixels around it.
inline TextShown ShowTextOverPicture(Font& font, const char* text, uint32_t picture, uint32_t textRaw) {
  TextShown shown;
  DDSURFACEDATA work;
  if (!DDCreateSurface(&work, 128, 16, 1, 0, 0, 0, 0)) return shown;
  shown.made = true;
  DDFillSurface(&work, 0);
  font.DrawText(&work, 0, 0, text);
  DDFillSurface(&BackBuffer, picture);
  const uint32_t pictureRaw = PixelAt(BackBuffer, 0, 0);
  DDBlt(&BackBuffer, 100, 50, 128, 16, &work, 0, 0, 1);
  for (int y = 42; y < 74; ++y)
    for (int x = 92; x < 236; ++x) {
      const uint32_t v = PixelAt(BackBuffer, x, y);
      if (v == textRaw)
        ++shown.text;
      else if (v != pictureRaw)
        ++shown.other;
    }
  DDReleaseSurface(&work);
  return shown;
}

}  // namespace palettetest
