/*
 * Runs the character draw modes through a table of seventeen handlers indexed by effect kind. Each
 * handler draws the cell in its own way and advances the effect unless frozen. RunCharaDrawMode
 * picks the handler, first stretches a scaled cell into the work surface for the modes that read
 * from it, and clears the effect index when a handler reports the end. Handlers read the cell
 * through SourceOf and wrap their kernel call in ColorScope. They keep per-effect counters in the
 * player's spare fields. DrawGauge separately draws a fading change bar above a box.
 */
#include "app/play/CharaDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/play/DrawKernels.h"
#include "base/Text.h"
#include "data/Effect.h"

namespace {

// Without a definition every parameter reads 0, which Count then turns into a count of 1.
int Param(const cCharaEffectPlayer& fx, int i) { return fx.m_pDef ? fx.m_pDef->m_EffectParam[i] : 0; }
// The player's value, truncated, serves as the strength, angle or size, depending on the mode.
int Progress(const cCharaEffectPlayer& fx) { return TruncToInt(fx.m_dValue); }
// Frozen frames report 0 and leave the effect where it is. Otherwise Step's result is passed on,
// and RunCharaDrawMode treats 1 as the effect's end.
int Advance(cCharaEffectPlayer& fx, int bFreeze) { return bFreeze ? 0 : fx.Step(); }
// Counts are raised to at least 1, so the band division in Split and the wave count can never be
// zero.
int Count(int n) { return n < 1 ? 1 : n; }

// Where a mode reads the cell: the scaled work surface or the chip sheet.
struct Src {
  DDSURFACEDATA* s;
  int x, y;
};

Src SourceOf(const cCharaDrawInfo& info, const cCharaDrawEnv& env) {
  // When the cell is scaled and a work surface exists, RunCharaDrawMode has already stretched it
  // to box size at the work surface's origin. The mode therefore reads from 0,0 at the drawn size.
  if (info.bScaled && env.pWork) return {env.pWork, 0, 0};
  return {info.pSheet, info.nSrcX, info.nSrcY};
}

class ColorScope {
 public:
  // The blit colour and its operation are set for the lifetime of the scope and reset on exit, so
  // a highlight does not carry over into later draws.
  explicit ColorScope(const cCharaDrawInfo& info) : on_(info.pBltColor != nullptr) {
    if (!on_) return;
    DrawKernels.SetBltColor(info.pBltColor->dwColor);
    DrawKernels.SetBltColorOp(info.pBltColor->dwColorOp);
  }
  ~ColorScope() {
    if (!on_) return;
    DrawKernels.ResetBltColor();
    DrawKernels.ResetBltColorOp();
  }

 private:
  bool on_;
};

void DrawPlain(DDSURFACEDATA* target, const cCharaDrawInfo& info) {
  // Scaled cells stretch from the sheet to the box. Unscaled cells copy at cell size to the box's
  // top-left. The Ex variants carry the highlight colour.
  if (info.bScaled) {
    if (info.pBltColor)
      DrawKernels.BltStretchEx(target, info.nBoxX, info.nBoxY, info.nBoxW, info.nBoxH, info.pSheet, info.nSrcX,
                               info.nSrcY, info.nCellW, info.nCellH, 1, info.pBltColor);
    else
      DrawKernels.BltStretch(target, info.nBoxX, info.nBoxY, info.nBoxW, info.nBoxH, info.pSheet, info.nSrcX,
                             info.nSrcY, info.nCellW, info.nCellH, 1);
  } else if (info.pBltColor) {
    DrawKernels.BltEx(target, info.nBoxX, info.nBoxY, info.nCellW, info.nCellH, info.pSheet, info.nSrcX, info.nSrcY, 1,
                      info.pBltColor);
  } else {
    DrawKernels.Blt(target, info.nBoxX, info.nBoxY, info.nCellW, info.nCellH, info.pSheet, info.nSrcX, info.nSrcY, 1);
  }
}

// Drawn size: the box when scaled, else the cell.
int W(const cCharaDrawInfo& i) { return i.bScaled ? i.nBoxW : i.nCellW; }
int H(const cCharaDrawInfo& i) { return i.bScaled ? i.nBoxH : i.nCellH; }

// Blink counter (m_nSpare1) and toggle (m_nSpare2), counted while not frozen.
void CountBlink(cCharaEffectPlayer& fx, int bFreeze) {
  if (bFreeze) return;
  // Example: a parameter 1 of 10 flips the toggle every 10 unfrozen frames. A parameter of 0 or
  // less flips it every frame.
  if (++fx.m_nSpare1 >= Param(fx, 1)) {
    fx.m_nSpare1 = 0;
    fx.m_nSpare2 = fx.m_nSpare2 ? 0 : 1;
  }
}

// Every handler takes the same arguments, so one function type fits the whole table.
#define MODE_ARGS \
  cCharaEffectPlayer &fx, DDSURFACEDATA *t, const cCharaDrawInfo &i, int bFreeze, int bDraw, const cCharaDrawEnv &env

// This mode never calls Step and always returns 0, so a plain effect never ends through this
// table.
int Plain(MODE_ARGS) {
  (void)fx, (void)bFreeze, (void)env;
  if (bDraw) DrawPlain(t, i);
  return 0;
}

int Burst(MODE_ARGS) {
  if (bDraw) {
    const Src s = SourceOf(i, env);
    ColorScope c(i);
    // The strength is multiplied by the scale, so an enlarged character bursts in proportion to
    // its size.
    DrawKernels.Burst(t, i.nBoxX, i.nBoxY, W(i), H(i), s.s, s.x, s.y, Progress(fx) * i.nScale, 1);
  }
  return Advance(fx, bFreeze);
}

int Split(MODE_ARGS, bool vertical) {
  if (bDraw) {
    const Src s = SourceOf(i, env);
    // Example: a height of 32 with a parameter 3 of 5 gives bands of 7 pixels, the rounded-up
    // result of 32/5.
    const int n = Count(Param(fx, 3));
    const int band = (H(i) + n - 1) / n;  // both directions use the height
    ColorScope c(i);
    DrawKernels.Split(t, i.nBoxX, i.nBoxY, W(i), H(i), band, Progress(fx) * i.nScale, s.s, s.x, s.y, 1,
                      vertical ? 1 : 0);
  }
  return Advance(fx, bFreeze);
}
int SplitH(MODE_ARGS) { return Split(fx, t, i, bFreeze, bDraw, env, false); }
int SplitV(MODE_ARGS) { return Split(fx, t, i, bFreeze, bDraw, env, true); }

// The wave's phase lives in m_nSpare1.
int Wave(MODE_ARGS, bool vertical) {
  if (bDraw) {
    const Src s = SourceOf(i, env);
    ColorScope c(i);
    DrawKernels.Wave(t, i.nBoxX, i.nBoxY, W(i), H(i), Count(Param(fx, 3)), static_cast<double>(Progress(fx) * i.nScale),
                     fx.m_nSpare1, Param(fx, 4) * i.nScale, s.s, s.x, s.y, 1, vertical ? 1 : 0);
  }
  // Frozen frames keep the phase. Otherwise the phase steps by one and wraps at 360 before the
  // effect advances.
  if (bFreeze) return 0;
  if (++fx.m_nSpare1 >= 360) fx.m_nSpare1 = 0;
  return Advance(fx, bFreeze);
}
int WaveH(MODE_ARGS) { return Wave(fx, t, i, bFreeze, bDraw, env, false); }
int WaveV(MODE_ARGS) { return Wave(fx, t, i, bFreeze, bDraw, env, true); }

int Blink(MODE_ARGS) {
  (void)env;
  // The cell is drawn only while the toggle is 1. The toggle is updated after drawing, so a flip
  // shows on the next frame.
  if (bDraw && fx.m_nSpare2 == 1) DrawPlain(t, i);
  CountBlink(fx, bFreeze);
  return Advance(fx, bFreeze);
}

int RotateB(MODE_ARGS) {
  if (bDraw) {
    const Src s = SourceOf(i, env);
    ColorScope c(i);
    DrawKernels.Rotate(t, i.nBoxX + i.nBoxW / 2, i.nBoxY + i.nBoxH / 2, W(i), H(i), W(i) / 2, H(i) / 2, Progress(fx),
                       s.s, s.x, s.y, 1);
  }
  return Advance(fx, bFreeze);
}

int RotateA(MODE_ARGS) {
  // Under Direct3D, or without the square work surface, this mode falls back to the direct
  // rotation.
  if (env.bD3D || !env.pWork2) return RotateB(fx, t, i, bFreeze, bDraw, env);
  if (bDraw) {
    const Src s = SourceOf(i, env);
    // The side is the scaled cell width times kSqrt2, rounded up, so the rotated cell fits the
    // square at any angle.
    const int side = static_cast<int>(std::ceil(i.nScale * i.nCellW * kSqrt2));
    // The square is cleared first so that earlier rotations do not show around the new one.
    DrawKernels.FillRect(env.pWork2, 0, 0, side, side, 0);
    DrawKernels.Rotate(env.pWork2, side / 2, side / 2, W(i), H(i), W(i) / 2, H(i) / 2, Progress(fx), s.s, s.x, s.y, 1);
    // The square is stretched back to a size of kSqrt2 times the box width, centred on the box:
    // left is the box centre minus out/2.
    const int out = TruncToInt(kSqrt2 * i.nBoxW);
    ColorScope c(i);
    DrawKernels.BltStretch(t, i.nBoxX + i.nBoxW / 2 - out / 2, i.nBoxY + i.nBoxH / 2 - out / 2, out, out, env.pWork2, 0,
                           0, side, side, 1);
  }
  return Advance(fx, bFreeze);
}

int Turn(MODE_ARGS) {
  if (bDraw) {
    const Src s = SourceOf(i, env);
    ColorScope c(i);
    DrawKernels.Turn(t, i.nBoxX, i.nBoxY, W(i), H(i), s.s, s.x, s.y, s.s, s.x, s.y, W(i), H(i), 1, Progress(fx), 0);
  }
  return Advance(fx, bFreeze);
}

int Circle(MODE_ARGS) {
  if (bDraw) {
    const Src s = SourceOf(i, env);
    ColorScope c(i);
    // The centre of the box on screen is matched with the centre of the cell on the source.
    // Parameter 3 goes to the kernel unchanged.
    DrawKernels.BltCircle(t, i.nBoxX + i.nBoxW / 2, i.nBoxY + i.nBoxH / 2, W(i) / 2, H(i) / 2, Progress(fx) * i.nScale,
                          Param(fx, 3), s.s, s.x + W(i) / 2, s.y + H(i) / 2, 1);
  }
  return Advance(fx, bFreeze);
}

int Zoom(MODE_ARGS) {
  if (bDraw) {
    // The box grows or shrinks by progress minus 32, times half the scale when scaled, while
    // keeping its centre. Example: progress 40 unscaled makes the box 8 pixels larger and moves it
    // 4 up and left.
    const int e = i.bScaled ? (Progress(fx) - 32) * i.nScale / 2 : Progress(fx) - 32;
    const int w = i.nBoxW + e, h = i.nBoxH + e;
    // A box shrunk to nothing draws nothing, but the effect still advances.
    if (w > 0 && h > 0) {
      ColorScope c(i);
      DrawKernels.BltStretch(t, i.nBoxX - e / 2, i.nBoxY - e / 2, w, h, i.pSheet, i.nSrcX, i.nSrcY, i.nCellW, i.nCellH,
                             1);
    }
  }
  return Advance(fx, bFreeze);
}

int Lens(MODE_ARGS) {
  if (bDraw) {
    const Src s = SourceOf(i, env);
    // The lens offset from parameters 3 and 4 is scaled. The radius is kSqrt2 times the larger
    // offset plus half the box width, so the lens reaches past the box from any offset.
    const int ox = Param(fx, 3) * i.nScale, oy = Param(fx, 4) * i.nScale;
    const int lx = i.nBoxX + i.nBoxW / 2 + ox, ly = i.nBoxY + i.nBoxH / 2 + oy;
    const int r = TruncToInt(kSqrt2 * (std::max(std::abs(ox), std::abs(oy)) + i.nBoxW / 2));
    ColorScope c(i);
    // The source point is the lens centre's position within the box, so the lens magnifies the
    // same spot of the cell.
    DrawKernels.Lens(t, lx, ly, r, Progress(fx), s.s, s.x + (lx - i.nBoxX), s.y + (ly - i.nBoxY), 1, 0);
  }
  return Advance(fx, bFreeze);
}

int ColorChange(MODE_ARGS) {
  if (bDraw) {
    const Src s = SourceOf(i, env);
    ColorScope c(i);
    DrawKernels.ColorScale(t, i.nBoxX, i.nBoxY, W(i), H(i), s.s, s.x, s.y, 1, env.pPalette, env.pBlendTable,
                           Param(fx, 3), Progress(fx));
  }
  return Advance(fx, bFreeze);
}

int Half(MODE_ARGS) {
  if (bDraw) {
    if (fx.m_nSpare2 == 0) {
      const Src s = SourceOf(i, env);
      ColorScope c(i);
      DrawKernels.BltHalf(t, i.nBoxX, i.nBoxY, W(i), H(i), s.s, s.x, s.y, 1, env.pBlendTable);
    } else {
      DrawPlain(t, i);
    }
  }
  CountBlink(fx, bFreeze);
  return Advance(fx, bFreeze);
}

int Mosaic(MODE_ARGS) {
  if (bDraw) {
    const Src s = SourceOf(i, env);
    ColorScope c(i);
    DrawKernels.Mosaic(t, i.nBoxX, i.nBoxY, W(i), H(i), Progress(fx), s.s, s.x, s.y, 1);
  }
  return Advance(fx, bFreeze);
}

int Blur(MODE_ARGS) {
  if (bDraw) {
    const Src s = SourceOf(i, env);
    ColorScope c(i);
    // On an 8-bit screen without Direct3D, the blur is replaced by a colour scale with the fixed
    // parameter 31.
    if (!env.bD3D && env.nBpp == 8)
      DrawKernels.ColorScale(t, i.nBoxX, i.nBoxY, W(i), H(i), s.s, s.x, s.y, 1, env.pPalette, env.pBlendTable, 31,
                             Progress(fx));
    else
      DrawKernels.Blur(t, i.nBoxX, i.nBoxY, W(i), H(i), Progress(fx), Progress(fx), s.s, s.x, s.y, 1);
  }
  return Advance(fx, bFreeze);
}

#undef MODE_ARGS

}  // namespace

// The position in this table is the effect kind. RunCharaDrawMode's test for mode 11 refers to
// Zoom's slot here.
const CharaEffectHandler kCharaEffectTable[kCharaDrawModes] = {Plain, Burst,       SplitH,  SplitV, WaveH,  WaveV,
                                                               Blink, RotateA,     RotateB, Turn,   Circle, Zoom,
                                                               Lens,  ColorChange, Half,    Mosaic, Blur};

int IsScaledCell(int scale, int preScaled, int preparedScale) {
  // Pre-scaled sheets are stretched only when the character's scale differs from the sheet's.
  // Ordinary sheets are stretched only when the scale exceeds 1. Example: a sheet prepared at 2
  // with scale 2 gives 0.
  return preScaled ? (scale != preparedScale ? 1 : 0) : (scale > 1 ? 1 : 0);
}

int RunCharaDrawMode(cCharaEffectPlayer& fx, DDSURFACEDATA* target, const cCharaDrawInfo& info, int bFreeze, int bDraw,
                     const cCharaDrawEnv& env) {
  // An inactive player (index 0), or one without a definition, draws plainly.
  int mode = fx.m_nIndex != 0 && fx.m_pDef ? fx.m_pDef->m_EffectKind : 0;
  if (mode < 0 || mode >= kCharaDrawModes) mode = 0;  // unknown kinds draw plainly
  if (!target) bDraw = 0;
  // The modes other than the plain one work from the cell at its drawn size.
  if (bDraw && mode != 0 && mode != 11 && info.bScaled && env.pWork) {
    // Zoom (mode 11) is left out because it stretches from the sheet itself. The box area is
    // cleared, then the cell is stretched into the work surface's top-left.
    DrawKernels.FillRect(env.pWork, 0, 0, info.nBoxW, info.nBoxH, 0);
    DrawKernels.BltStretch(env.pWork, 0, 0, info.nBoxW, info.nBoxH, info.pSheet, info.nSrcX, info.nSrcY, info.nCellW,
                           info.nCellH, 0);
  }
  const int ended = kCharaEffectTable[mode](fx, target, info, bFreeze, bDraw, env);
  // Clearing the index ends the effect, so the next frame takes the plain mode.
  if (ended == 1) fx.m_nIndex = 0;
  return ended;
}

void DrawGauge(DDSURFACEDATA* target, GaugeAnim& g, int which, int boxLeft, int boxTop, int boxW, int dead, int low,
               DDSURFACEDATA* pieces) {
  // Nothing is drawn, and no frame is counted, once the gauge has run out or its owner is dead.
  if (g.nFrames <= 0 || dead) return;
  // Pieces sheets taller than 208 rows keep the bars from row 208, 2 rows apart. Other sheets keep
  // them from row 128, 16 rows apart.
  const bool tall = pieces && pieces->nHeight > 208;
  const int row0 = tall ? 208 : 128, rowStep = tall ? 2 : 16;
  const int px = which == 0 ? 0 : 64;
  // The 50-pixel bar is centred on the box: x is the box's left plus half its width, minus 25.
  // Gauge 0 sits 3 pixels above the box and the other gauge 7 above.
  const int x = boxLeft + boxW / 2 - 25;
  const int y = which == 0 ? boxTop - 3 : boxTop - 7;
  const int bar = std::clamp(g.nStartLength, 0, 50);
  DrawKernels.Blt(target, x, y, 50, 2, pieces, px, row0, 1);
  if (bar > 0) DrawKernels.Blt(target, x, y, bar, 2, pieces, px, row0 + rowStep * (low ? 2 : 1), 1);
  const int amount = TruncToInt(g.dChange);
  // A gain is drawn inside the bar's end and a loss just past it. Example: length 30 with a change
  // of 5 draws columns 25 to 29 in the gain row.
  if (amount > 0)
    DrawKernels.Blt(target, x + bar - amount, y, amount, 2, pieces, px, row0 + rowStep * 4, 1);
  else if (amount < 0)
    DrawKernels.Blt(target, x + bar, y, -amount, 2, pieces, px, row0 + rowStep * 3, 1);
  g.nFrames -= 1;
  // Once fewer than 60 frames remain, the change is cleared, so the last 59 frames show the bar
  // alone. Until then the change shrinks by dPerFrame each frame.
  if (g.nFrames < 60) {
    g.dChange = 0;
    g.dPerFrame = 0;
  } else {
    g.dChange -= g.dPerFrame;
  }
}
