/*
 * Draws the play field's application-side layers for one frame: the chip sheets' rebuild after a
 * surface loss, each character's picture and defeat animation with a shared draw environment, and
 * the range marks of distance conditions. DrawPlayFrame builds a cScenePlayFieldDraw for each
 * frame, lets cPlayFieldDraw::DrawFrame call back into these overrides, and then reads the
 * hero-defeat flag the frame may have set.
 */
#include "app/play/PlayDrawScene.h"

#include "app/frame/MainWnd.h"
#include "app/frame/SceneDirector.h"
#include "app/play/CharaBody.h"
#include "app/play/DrawKernels.h"
#include "app/play/PlayDraw.h"
#include "app/play/PlayScene.h"
#include "app/play/PlayTransitions.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/ScreenSize.h"
#include "engine/objects/Chara.h"
#include "engine/objects/Motion.h"
#include "media/graphics/DDCore.h"
#include "media/graphics/Shape.h"

// Shared by every frame. DrawCharaOverlays advances it and DrawDistanceRange turns it into a shade
// offset.
int RangeBlink = 0;

namespace {
constexpr int kShotSheet = 63, kShotSheetMirror = 64;
}  // namespace

cScenePlayFieldDraw::cScenePlayFieldDraw(cPlayWorld& world, DDSURFACEDATA* target, int frameRate)
    : cPlayFieldDraw(world, target), m_Env(ProgramCharaDrawEnv()), m_nFrameRate(frameRate) {}

// Both sheets are built together by BuildChipSheets, so a loss of either one rebuilds both, and
// both flags are cleared afterwards.
void cScenePlayFieldDraw::RebuildLostChipSheets() {
  DDSURFACEDATA& a = SurfaceTable[kShotSheet];
  DDSURFACEDATA& b = SurfaceTable[kShotSheetMirror];
  if (!a.bLost && !b.bLost) return;
  BuildChipSheets();
  a.bLost = b.bLost = 0;
}

void cScenePlayFieldDraw::UpdateCharaEffectsOf(cCharaBase& chara) { UpdateCharaEffects(&chara, 0); }

void cScenePlayFieldDraw::DrawCharaBody(cCharaBase& chara, int bFreeze) { DrawChara(m_pTarget, chara, bFreeze, m_Env); }

int cScenePlayFieldDraw::DrawCharaDeath(cCharaBase& chara, int isHero, int bFreeze) {
  return ::DrawCharaDeath(m_pTarget, chara, isHero, bFreeze, m_nFrameRate, m_Env);
}

void cScenePlayFieldDraw::DrawCharaOverlays() {
  // On an 8-bit screen with palette cycling the palette does the blinking.
  const int cycling = !m_Env.bD3D && m_Env.nBpp == 8 && nm::sys::ColourCycling(SystemData) != 0 ? 1 : 0;
  // The counter advances only when the palette is not cycling. The mask wraps it from 31 back to
  // 0, so counter / 8 later stays in 0..3.
  if (!cycling) RangeBlink = (RangeBlink + 1) & 31;
  const auto shown = [](const cCharaBase& c) { return c.m_bDead == 0 && c.OnScreenFlag(); };
  // The first batch marks the conditions of each character's own definition. When the definition
  // latches and the character has latched, they are skipped. Only conditions of kind 7 are drawn.
  DDBeginFillBatch();
  for (CharaPtrList& list : m_World.m_FactionCharas)
    for (cCharaBase* c : list) {
      if (!c || !shown(*c) || (c->m_Def.m_CondLatch && c->m_byCondLatch)) continue;
      for (const cCond& cond : c->m_Def.m_Conds)
        if (cond.m_Kind == 7) DrawDistanceRange(*c, m_pTarget, cond, RangeBlink, m_Env.bD3D, cycling);
    }
  DDEndFillBatch();
  // The second batch marks the conditions of each running flow, skipping a latching flow that has
  // already latched.
  DDBeginFillBatch();
  for (CharaPtrList& list : m_World.m_FactionCharas)
    for (cCharaBase* c : list) {
      if (!c || !shown(*c)) continue;
      for (const cFlowRun& run : c->m_FlowRuns.Read()) {
        if (!run.lpFlow || (run.lpFlow->m_CondLatch && run.bCondLatched)) continue;
        for (const cCond& cond : run.lpFlow->m_Conds)
          if (cond.m_Kind == 7) DrawDistanceRange(*c, m_pTarget, cond, RangeBlink, m_Env.bD3D, cycling);
      }
    }
  DDEndFillBatch();
}

void DrawDistanceRange(cCharaBase& c, DDSURFACEDATA* target, const cCond& cond, int counter, int d3d, int cycling) {
  const int mode = nm::cond::ShowMode(cond);
  // Show mode 0 never draws. Mode 2 draws only when the program was launched by the editor.
  if (mode == 0 || (mode == 2 && !LaunchedByEditor.load())) return;
  if (!c.m_bActive) {
    if (!nm::cond::ShowForInactive(cond)) return;
    // An inactive character's screen position is refreshed here because the spans and centre below
    // read it.
    c.UpdateScreenPos();
  }
  if ((c.m_Def.m_Transparent || c.m_bVanished) && !nm::cond::ShowWhileInvisible(cond)) return;
  // The colour groups of the cycling palette, four shades each.
  uint32_t colour = static_cast<uint32_t>(208 + 4 * (nm::cond::ColourIndex(cond) & 7));
  // The offset from counter / 8 adds 0..3, so the colour stays inside its group of four. Example:
  // colour index 2 and counter 20 give 208 + 8 + 2 = 218.
  if (!cycling) colour += static_cast<uint32_t>(counter / 8);
  // Example: Distance 3 and ExtraPixels 4 give a radius of 4 + 48 = 52 pixels.
  const int r = nm::cond::ExtraPixels(cond) + 16 * nm::cond::Distance(cond);
  const bool right = c.m_bFaceRight == 1;
  int lo = 0, hi = 0;
  switch (nm::cond::DirectionMode(cond)) {
    case 0: CalcSpan(&lo, &hi, c.ScrLeft(), c.PicW(), r, r, 1); break;
    // Modes 1 and 2 (and 4 and 5 below) put the reach on one side only. Which side depends on
    // whether the character faces right. Modes 0 and 3 reach both sides.
    case 1: CalcSpan(&lo, &hi, c.ScrLeft(), c.PicW(), right ? 0 : r, right ? r : 0, 0); break;
    case 2: CalcSpan(&lo, &hi, c.ScrLeft(), c.PicW(), right ? r : 0, right ? 0 : r, 0); break;
    case 3: CalcSpan(&lo, &hi, c.ScrTop(), c.PicH(), r, r, 1); break;
    case 4: CalcSpan(&lo, &hi, c.ScrTop(), c.PicH(), right ? 0 : r, right ? r : 0, 0); break;
    case 5: CalcSpan(&lo, &hi, c.ScrTop(), c.PicH(), right ? r : 0, right ? 0 : r, 0); break;
    case 6: break;
    default: return;
  }
  // Modes 0..2 give two full-height vertical lines at lo and hi, modes 3..5 two full-width
  // horizontal lines. Mode 6 computed no span and draws a circle.
  if (nm::cond::DirectionMode(cond) <= 2) {
    DrawKernels.FillRect(target, lo, 0, 1, kScreenHeight, colour);
    DrawKernels.FillRect(target, hi, 0, 1, kScreenHeight, colour);
  } else if (nm::cond::DirectionMode(cond) <= 5) {
    DrawKernels.FillRect(target, 0, lo, kScreenWidth, 1, colour);
    DrawKernels.FillRect(target, 0, hi, kScreenWidth, 1, colour);
  } else if (r > 0) {
    const int cx = c.ScreenCenterX(), cy = c.ScreenCenterY();
    DDSURFACEDATA* work = &SurfaceTable[68];
    // Only without D3D, for r of 65 or more, and when work surface 68 exists. A radius-64 circle
    // is drawn in a 129×129 square and stretched to 2r × 2r around the centre. Example: r = 100
    // covers cx-100..cx+100.
    if (!d3d && r >= 65 && (work->lpDD || work->lpDT)) {
      // Large circles are drawn small and stretched.
      DrawKernels.FillRect(work, 0, 0, 129, 129, 0);
      DDCircle(work, 64, 64, 64, colour);
      DrawKernels.BltStretch(target, cx - r, cy - r, 2 * r, 2 * r, work, 0, 0, 129, 129, 1);
    } else {
      DDCircle(target, cx, cy, r, colour);
    }
  }
}

void DrawPlayFrame(cPlayScene& scene, int bPlay, int bFreeze, int bTick, int bSysText) {
  // A fresh draw object for each frame, so the defeat flag starts at 0 every frame.
  cScenePlayFieldDraw draw(scene, &BackBuffer, SceneDirector.m_nFrameRate);
  draw.DrawFrame(bPlay, bFreeze, bTick, bSysText);
  // The stage restarts (or the play goes on elsewhere) only once the frame
  // is complete, so no layer draws a world half rebuilt.
  if (draw.HeroDefeatOver()) scene.HeroDeathEnd();
}
