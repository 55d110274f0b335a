/*
 * Draws a running character each frame. CharaDrawPattern picks the chip column and an optional
 * highlight colour, CharaDrawInfoOf combines that with the animation pattern into a
 * cCharaDrawInfo, and RunCharaDrawMode draws it through the mode of the character's effect.
 * DrawChara also pins screen-anchored characters and adds the overlay chip. DrawCharaDeath follows
 * the same path without a highlight to play the defeat effect and count the hero's closing frames.
 * ProgramCharaDrawEnv gathers the work surfaces and tables that the modes read.
 */
#include "app/play/CharaBody.h"

#include "app/frame/PaletteVariants.h"
#include "app/play/DrawKernels.h"
#include "data/Database.h"
#include "data/System.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/World.h"
#include "engine/objects/ChipSheets.h"
#include "media/graphics/Effect.h"

namespace {

// These are slots in SurfaceTable. The scaled slot becomes env.pWork, which receives the stretched
// cell. The square slot becomes env.pWork2, which the software rotation uses.
constexpr int kScaledWork = 67, kSquareWork = 68;

// A slot counts as present when either of its two surface pointers is set. A slot without one
// gives a null work pointer, and the modes then fall back to their other paths.
bool HasPixels(const DDSURFACEDATA& s) { return s.lpDD || s.lpDT; }

void DrawOverlayChip(DDSURFACEDATA* target, const cCharaBase& c) {
  if (nm::chara::OverlayOn(c.m_Def) != 1) return;
  const int n = nm::chara::OverlayChip(c.m_Def);
  if (n < 0) return;
  // The overlay sheet holds 15 chips per column.
  const int sx = (n / 15) * kCellPixels, sy = (n % 15) * kCellPixels;
  // Example: chip 32 gives column 2 and row 2, so its source is two cells right and two down.
  // Scaled characters stretch the chip from the first stretch sheet, and only when that sheet
  // exists.
  if (c.Scale() > 1) {
    if (ChipStretchSheets[0])
      DrawKernels.BltStretch(target, c.ScrLeft(), c.ScrTop(), c.PicW(), c.PicH(), ChipStretchSheets[0], sx, sy,
                             kCellPixels, kCellPixels, 1);
  } else {
    DrawKernels.Blt(target, c.ScrLeft(), c.ScrTop(), kCellPixels, kCellPixels, &SurfaceTable[kOverlaySheet], sx, sy, 1);
  }
}

}  // namespace

int CharaDrawPattern(const cCharaBase& c, int d3d, int* column, DDBLTCOLOR* colour) {
  const cCharaDef& d = c.m_Def;
  int p = nm::chara::GraphicBase(d);
  const auto& sets = Database.m_AnimeSets;
  const int set = nm::chara::BaseAnimSet(d);
  // An out-of-range base animation set leaves s null, so only the graphic base and the highlight
  // check still apply.
  const cAnimeSet* s = set >= 0 && static_cast<size_t>(set) < sets.size() ? &sets[static_cast<size_t>(set)] : nullptr;
  int lit = 0;
  if (s) {
    if (d.m_Fly != 0) p += s->m_FlyPatternOffset;
    if (d.m_BlockChara) p += nm::db::BlockOffset(*s);
  }
  // The offsets add up. A flying, invincible block character gets the graphic base plus the fly,
  // block and invincible offsets.
  if (d.m_Invincible != 0) {
    if (s) p += nm::db::InvincibleOffset(*s);
    const int i = nm::chara::HighlightIndex(d);
    // Highlight numbers past the colour table are drawn without a highlight.
    if (d3d && nm::sys::InvincibleHighlight(SystemData) && i != 0 && i < 10) {
      colour->dwColor = BlinkColors[i].dwColor;
      colour->dwColorOp = static_cast<uint32_t>(BlinkColors[i].nColorOp);
      lit = 1;
    }
  }
  *column = p;
  return lit;
}

void CharaDrawInfoOf(const cCharaBase& c, int column, int pattern, const DDBLTCOLOR* colour, cCharaDrawInfo& info) {
  ChipSource src;
  GetChipRect(&src, kChipOwnerSelf, nm::chara::ChipKind(c.m_Def), nm::chara::Chip(c.m_Def), column, &c, pattern);
  const int scale = c.Scale();
  const int sheetScale = src.bCustomSize ? src.nCellMul : 1;
  info.pSheet = src.lpChosen;
  info.nSrcX = src.nSrcX;
  info.nSrcY = src.nSrcY;
  info.nCellW = c.m_nBasePicW * sheetScale;
  info.nCellH = c.m_nBasePicH * sheetScale;
  info.nBoxX = c.ScrLeft();
  info.nBoxY = c.ScrTop();
  info.nBoxW = c.PicW();
  info.nBoxH = c.PicH();
  info.nScale = scale;
  info.bScaled = IsScaledCell(scale, src.bCustomSize, sheetScale);
  info.pBltColor = colour;
}

void DrawChara(DDSURFACEDATA* target, cCharaBase& c, int bFreeze, const cCharaDrawEnv& env) {
  const int pattern = UpdateCharaEffects(&c, bFreeze);
  // Vanished or transparent characters still run their draw mode with no target, so effect
  // counters keep advancing and the effect can still end.
  if (c.m_bVanished || c.m_Def.m_Transparent) {
    RunCharaDrawMode(c.m_CharaEffect, nullptr, cCharaDrawInfo{}, bFreeze, 0, env);
    return;
  }
  // The screen position is refreshed from the world position first, which is why the anchoring has
  // to come after this call.
  c.cGameObj::UpdateScreenPos();
  // A movement command that fixed the character on screen keeps it there.
  if (c.m_bScreenAnchorX) {
    c.SetScrLeft(c.m_nScreenAnchorX);
    // The right edge is kept consistent with the pinned left. Example: left 100 and a picture
    // width of 32 give a right edge of 131.
    c.SetScrRight(c.ScrLeft() + c.PicW() - 1);
  }
  if (c.m_bScreenAnchorY) {
    c.SetScrTop(c.m_nScreenAnchorY);
    c.SetScrBottom(c.ScrTop() + c.PicH() - 1);
  }
  int column = 0;
  DDBLTCOLOR colour{};
  const int lit = CharaDrawPattern(c, env.bD3D, &column, &colour);
  cCharaDrawInfo info;
  // The colour is passed only when lit is set, so unlit characters go through the plain blits.
  CharaDrawInfoOf(c, column, pattern, lit ? &colour : nullptr, info);
  // Without a chip sheet, the mode only advances and draws nothing, but the overlay chip below is
  // still drawn.
  if (info.pSheet)
    RunCharaDrawMode(c.m_CharaEffect, target, info, bFreeze, 1, env);
  else
    RunCharaDrawMode(c.m_CharaEffect, nullptr, info, bFreeze, 0, env);
  DrawOverlayChip(target, c);
}

int DrawCharaDeath(DDSURFACEDATA* target, cCharaBase& c, int isHero, int bFreeze, int frameRate,
                   const cCharaDrawEnv& env) {
  int column = 0;
  DDBLTCOLOR unused{};
  // Passing 0 for d3d means no highlight is ever set here. The frame uses the animation's current
  // pattern rather than UpdateCharaEffects.
  CharaDrawPattern(c, 0, &column, &unused);
  cCharaDrawInfo info;
  CharaDrawInfoOf(c, column, c.m_Anim.GetPattern(), nullptr, info);
  DDSURFACEDATA* to = info.pSheet ? target : nullptr;
  if (!isHero) {
    // A stage character with no active effect is finished at once. Otherwise it is finished when
    // its mode returns 1, which also clears the effect index.
    if (c.m_CharaEffect.m_nIndex == 0) return 1;
    return RunCharaDrawMode(c.m_CharaEffect, to, info, bFreeze, 1, env) == 1 ? 1 : 0;
  }
  // The hero's effect plays first, and this frame reports unfinished even if the effect ends now,
  // so the frame count starts on the next call.
  if (c.m_CharaEffect.m_nIndex != 0) {
    RunCharaDrawMode(c.m_CharaEffect, to, info, bFreeze, 1, env);
    return 0;
  }
  if (bFreeze) return 0;
  // Example: a frameRate of 60 returns 1 on the 61st unfrozen call after the effect ended. This
  // function does not reset m_nDeathFrames.
  return ++c.m_nDeathFrames > frameRate ? 1 : 0;
}

cCharaDrawEnv ProgramCharaDrawEnv() {
  cCharaDrawEnv env;
  // Direct3D counts as active when lpDTCon is set. That sends RotateA to the direct rotation and
  // keeps Blur off its 8-bit substitute.
  env.bD3D = lpDTCon != nullptr;
  env.nBpp = DDSettings.nBpp;
  env.pWork = HasPixels(SurfaceTable[kScaledWork]) ? &SurfaceTable[kScaledWork] : nullptr;
  env.pWork2 = HasPixels(SurfaceTable[kSquareWork]) ? &SurfaceTable[kSquareWork] : nullptr;
  env.pPalette = PalTable;
  env.pBlendTable = BlendTable;
  return env;
}
