/*
 * Applies one screen effect to the back buffer per call. RunScreenEffect picks a handler by the
 * definition's kind. Most handlers copy the frame to a work surface, fill the back buffer with
 * colour 16, and draw the copy back transformed with blit alpha op 1. They then advance the
 * player's value; a result of 1 ends the effect and turns the virtual back buffer off. bFreeze
 * draws without advancing. ProgramScrEffectEnv gathers the surfaces and the hero's screen centre.
 */
#include "app/play/ScreenEffects.h"

#include <algorithm>
#include <cmath>

#include "app/play/DrawKernels.h"
#include "base/Text.h"
#include "data/Effect.h"
#include "engine/ScreenSize.h"
#include "engine/World.h"
#include "engine/objects/ChipSheets.h"

namespace {

// The zoom effect's value for its natural size.
constexpr double kZoomUnit = 640.0;
constexpr uint32_t kUncovered = 16;  // palette colour of parts the effect uncovers

// Without a definition, every parameter reads 0.
int Param(const cScrEffectPlayer& fx, int i) { return fx.m_pDef ? fx.m_pDef->m_EffectParam[i] : 0; }
int Progress(const cScrEffectPlayer& fx) { return TruncToInt(fx.m_dValue); }

// Copy of the frame into `work`, the back buffer filled with colour 16.
void CopyAndClear(const cScrEffectEnv& env, DDSURFACEDATA* work) {
  // The copy must come before the fill, or the frame would be lost.
  DrawKernels.Blt(work, 0, 0, kScreenWidth, kScreenHeight, env.pBack, 0, 0, 0);
  DrawKernels.FillRect(env.pBack, 0, 0, kScreenWidth, kScreenHeight, kUncovered);
}

template <class F>
void WithAlphaOff(F draw) {
  // Op 1 applies only for the transformed draw; the reset follows right after.
  DrawKernels.SetBltAlphaOp(1);
  draw();
  DrawKernels.ResetBltAlphaOp();
}

// The ramp from parameter 1 to parameter 2.
int StepRamp(cScrEffectPlayer& fx, int bFreeze) {
  if (bFreeze) return 0;
  // Advances m_dValue from parameter 1 toward parameter 2; a result of 1 ends the effect.
  return fx.Step(Param(fx, 1), Param(fx, 2), fx.m_dStep);
}

int StepLength(cScrEffectPlayer& fx, int bFreeze) {
  if (bFreeze) return 0;
  return fx.Step(0, Param(fx, 0), fx.m_dStep);
}

// A split or wave count from the data; 0 or less counts as one band.
int AtLeastOne(int n) { return n < 1 ? 1 : n; }

int None(cScrEffectPlayer&, const cScrEffectEnv& env, int) {
  // Returns 0, so a kind-0 effect stays active and draws nothing.
  if (env.bD3D && lpDTCon && lpDTCon->bVirBackBuffer) DrawKernels.SetVirBackBuffer(0);
  return 0;
}

int Move(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze) {
  CopyAndClear(env, env.pWork);
  const int length = Param(fx, 0);
  // A length of 0 or less jumps straight to the end point. Parameters 100, 0, 0, 50, 20 at value
  // 25 give t = 0.25, so x = 12 and y = 5.
  const double t = length > 0 ? fx.m_dValue / length : 1.0;
  const int x = TruncToInt(Param(fx, 1) + (Param(fx, 3) - Param(fx, 1)) * t);
  const int y = TruncToInt(Param(fx, 2) + (Param(fx, 4) - Param(fx, 2)) * t);
  WithAlphaOff([&] { DrawKernels.Blt(env.pBack, x, y, kScreenWidth, kScreenHeight, env.pWork, 0, 0, 0); });
  return StepLength(fx, bFreeze);
}

// Shakes: the offset lives in m_dSpare, its direction (0 rising, 1 falling) in m_nValue1.
int Shake(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze, bool vertical) {
  // The frame is only copied, not cleared; only the strip the shift uncovers is filled below.
  DrawKernels.Blt(env.pWork, 0, 0, kScreenWidth, kScreenHeight, env.pBack, 0, 0, 0);
  const int d = TruncToInt(fx.m_dSpare);
  const int extent = vertical ? kScreenHeight : kScreenWidth;
  if (d > 0) {
    if (vertical)
      DrawKernels.FillRect(env.pBack, 0, 0, kScreenWidth, d + 1, kUncovered);
    else
      DrawKernels.FillRect(env.pBack, 0, 0, d + 1, kScreenHeight, kUncovered);
  } else if (d < 0) {
    if (vertical)
      DrawKernels.FillRect(env.pBack, 0, extent + d, kScreenWidth, 1 - d, kUncovered);
    else
      DrawKernels.FillRect(env.pBack, extent + d, 0, 1 - d, kScreenHeight, kUncovered);
  }
  WithAlphaOff([&] {
    if (vertical)
      DrawKernels.Blt(env.pBack, 0, d, kScreenWidth, kScreenHeight, env.pWork, 0, 0, 0);
    else
      DrawKernels.Blt(env.pBack, d, 0, kScreenWidth, kScreenHeight, env.pWork, 0, 0, 0);
  });
  if (bFreeze) return 0;
  const double amplitude = Param(fx, 1);
  const int length = Param(fx, 0);
  // Per-frame change of the offset. Amplitude 10, parameter 2 of 3 and length 60 give 10·3·4/360 ≈
  // 0.33. The offset bounces between plus and minus the amplitude.
  const double delta = length > 0 ? amplitude * Param(fx, 2) * 4.0 / (static_cast<double>(length) * 6.0) : amplitude;
  if (fx.m_nValue1 == 0) {
    fx.m_dSpare += delta;
    if (fx.m_dSpare >= amplitude) {
      fx.m_dSpare = amplitude;
      fx.m_nValue1 = 1;
    }
  } else {
    fx.m_dSpare -= delta;
    if (fx.m_dSpare <= -amplitude) {
      fx.m_dSpare = -amplitude;
      fx.m_nValue1 = 0;
    }
  }
  return fx.Step(0, length, fx.m_dStep);
}
int ShakeH(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze) { return Shake(fx, env, bFreeze, false); }
int ShakeV(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze) { return Shake(fx, env, bFreeze, true); }

int Split(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze, bool vertical) {
  CopyAndClear(env, env.pWork);
  const int n = AtLeastOne(Param(fx, 3));
  const int extent = vertical ? kScreenWidth : kScreenHeight;
  // Rounds up so the bands cover the extent: an extent of 480 with 7 bands gives 69 pixels per
  // band.
  const int band = (extent + n - 1) / n;
  WithAlphaOff([&] {
    DrawKernels.Split(env.pBack, 0, 0, kScreenWidth, kScreenHeight, band, Progress(fx), env.pWork, 0, 0, 0,
                      vertical ? 1 : 0);
  });
  return StepRamp(fx, bFreeze);
}
int SplitH(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze) { return Split(fx, env, bFreeze, false); }
int SplitV(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze) { return Split(fx, env, bFreeze, true); }

// Waves: the phase lives in m_nValue1.
int Wave(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze, bool vertical) {
  CopyAndClear(env, env.pWork);
  WithAlphaOff([&] {
    DrawKernels.Wave(env.pBack, 0, 0, kScreenWidth, kScreenHeight, AtLeastOne(Param(fx, 3)),
                     static_cast<double>(Progress(fx)), fx.m_nValue1, Param(fx, 4), env.pWork, 0, 0, 0,
                     vertical ? 1 : 0);
  });
  if (bFreeze) return 0;
  // The phase advances one step per unfrozen frame and wraps at 360.
  if (++fx.m_nValue1 >= 360) fx.m_nValue1 = 0;
  return StepRamp(fx, bFreeze);
}
int WaveH(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze) { return Wave(fx, env, bFreeze, false); }
int WaveV(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze) { return Wave(fx, env, bFreeze, true); }

// Blink: counter in m_nValue1, toggle in m_nValue2; toggle 0 hides the field.
int Blink(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze) {
  // While the toggle is 0, the backgrounds are redrawn, if a redraw callback is set.
  if (fx.m_nValue2 == 0 && env.redrawBackgrounds) env.redrawBackgrounds();
  if (bFreeze) return 0;
  // The toggle flips every parameter-1 frames; a value of 1 or less flips it every frame.
  if (++fx.m_nValue1 >= Param(fx, 1)) {
    fx.m_nValue1 = 0;
    fx.m_nValue2 = fx.m_nValue2 ? 0 : 1;
  }
  return StepLength(fx, bFreeze);
}

int Rotate(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze) {
  CopyAndClear(env, env.pWork2);
  WithAlphaOff([&] {
    DrawKernels.Rotate(env.pBack, kScreenWidth / 2, kScreenHeight / 2, kScreenWidth, kScreenHeight, kScreenWidth / 2,
                       kScreenHeight / 2, Progress(fx), env.pWork2, 0, 0, 0);
  });
  return StepRamp(fx, bFreeze);
}

int Circle(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze) {
  CopyAndClear(env, env.pWork);
  const int cx = env.nHeroCX, cy = env.nHeroCY;
  // Each half-extent runs to the farther screen edge from the hero, so the circle can cover the
  // whole screen.
  const int hw = std::max(cx, kScreenWidth - cx), hh = std::max(cy, kScreenHeight - cy);
  WithAlphaOff(
      [&] { DrawKernels.BltCircle(env.pBack, cx, cy, hw, hh, Progress(fx), Param(fx, 3), env.pWork, cx, cy, 0); });
  return StepRamp(fx, bFreeze);
}

int Zoom(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze) {
  // The stretch sheet is preferred when it exists.
  DDSURFACEDATA* work = env.pStretch ? env.pStretch : env.pWork;
  DrawKernels.Blt(work, 0, 0, kScreenWidth, kScreenHeight, env.pBack, 0, 0, 0);
  // A value of 1280 gives z = 2: a half-size window centred on the hero, clamped inside the
  // screen, is stretched to full size. Below 1 the whole frame shrinks, centred on colour 16.
  const double z = fx.m_dValue / kZoomUnit;
  WithAlphaOff([&] {
    if (z >= 1.0) {
      const int ww = TruncToInt(kScreenWidth / z), wh = TruncToInt(kScreenHeight / z);
      const int wx = std::clamp(env.nHeroCX - ww / 2, 0, kScreenWidth - ww);
      const int wy = std::clamp(env.nHeroCY - wh / 2, 0, kScreenHeight - wh);
      DrawKernels.BltStretch(env.pBack, 0, 0, kScreenWidth, kScreenHeight, work, wx, wy, ww, wh, 0);
    } else {
      DrawKernels.FillRect(env.pBack, 0, 0, kScreenWidth, kScreenHeight, kUncovered);
      const int w = TruncToInt(kScreenWidth * z), h = TruncToInt(kScreenHeight * z);
      // A size truncated to 0 skips the draw.
      if (w > 0 && h > 0)
        DrawKernels.BltStretch(env.pBack, (kScreenWidth - w) / 2, (kScreenHeight - h) / 2, w, h, work, 0, 0,
                               kScreenWidth, kScreenHeight, 0);
    }
  });
  return StepRamp(fx, bFreeze);
}

int Lens(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze) {
  const int lx = env.nHeroCX + Param(fx, 3), ly = env.nHeroCY + Param(fx, 4);
  const int dx = std::max(std::abs(lx), std::abs(kScreenWidth - lx)),
            dy = std::max(std::abs(ly), std::abs(kScreenHeight - ly));
  // The radius reaches past the farthest screen edge from the lens centre by a factor of √2.
  const int h = TruncToInt(kSqrt2 * std::max(dx, dy));
  // The clear stays inside the work surface, however far the lens is moved.
  const int64_t side = static_cast<int64_t>(h) * (env.nBpp == 16 ? 4 : 2);
  if (env.pWork2) {
    // The clear is clipped to the work surface and skipped when either side is 0.
    const int cw = static_cast<int>(std::min<int64_t>(side, env.pWork2->nWidth));
    const int ch = static_cast<int>(std::min<int64_t>(side, env.pWork2->nHeight));
    if (cw > 0 && ch > 0) DrawKernels.FillRect(env.pWork2, 0, 0, cw, ch, 0);
  }
  CopyAndClear(env, env.pWork2);
  WithAlphaOff([&] { DrawKernels.Lens(env.pBack, lx, ly, h, Progress(fx), env.pWork2, lx, ly, 0, 0); });
  return StepRamp(fx, bFreeze);
}

int Mosaic(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze) {
  CopyAndClear(env, env.pWork2);
  WithAlphaOff(
      [&] { DrawKernels.Mosaic(env.pBack, 0, 0, kScreenWidth, kScreenHeight, Progress(fx), env.pWork2, 0, 0, 0); });
  return StepRamp(fx, bFreeze);
}

}  // namespace

// The position in this table is the effect kind: 0 None through 13 Mosaic.
const ScrEffectHandler kScrEffectTable[kScrEffectKinds] = {None,  Move,  ShakeH, ShakeV, SplitH, SplitV, WaveH,
                                                           WaveV, Blink, Rotate, Circle, Zoom,   Lens,   Mosaic};

void RunScreenEffect(cScrEffectPlayer& fx, const cScrEffectEnv& env, int bFreeze) {
  // An index of 0 means no effect is running.
  if (fx.m_nIndex == 0) return;
  int kind = fx.m_pDef ? fx.m_pDef->m_EffectKind : 0;
  if (kind < 0 || kind >= kScrEffectKinds) kind = 0;  // unknown kinds draw nothing
  if (kScrEffectTable[kind](fx, env, bFreeze) == 1) {
    fx.m_nIndex = 0;
    DrawKernels.SetVirBackBuffer(0);
  }
}

cScrEffectEnv ProgramScrEffectEnv(std::function<void()> redrawBackgrounds) {
  cScrEffectEnv env;
  env.pBack = &BackBuffer;
  env.pWork = &SurfaceTable[67];
  env.pWork2 = &SurfaceTable[68];
  // Without the stretch sheet, surface 67 serves both as pWork and pStretch.
  env.pStretch = ChipStretchSheets[1] ? ChipStretchSheets[1] : &SurfaceTable[67];
  env.bD3D = lpDTCon != nullptr;
  env.nBpp = DDSettings.nBpp;
  // With no player, the hero centre keeps the environment's default values.
  if (!Player.empty()) {
    const cHero& hero = Player[0];
    env.nHeroCX = hero.ScrLeft() + hero.m_nW / 2;
    env.nHeroCY = hero.ScrTop() + hero.m_nH / 2;
  }
  env.redrawBackgrounds = std::move(redrawBackgrounds);
  return env;
}
