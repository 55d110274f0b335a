/*
 * Draws one frame of the play field onto m_pTarget in a fixed back-to-front order: back
 * backgrounds and pictures, back map chips, then player, items, characters and shots per layer,
 * then front chips, front backgrounds, overlays, front pictures, effects, messages, the screen
 * effect, the status bar, the timer and the system text, with the screen colour last. Pictures,
 * characters, effects and messages that report 1 from their draw are removed from their lists
 * during the walk. Background scroll offsets are advanced here each unpaused frame. The screen
 * colour is applied either by a Direct3D fill or blend, or through the 8-bit palette.
 */
#include "app/play/PlayDrawFrame.h"

#include <algorithm>
#include <iterator>

#include <cstdio>
#include "app/frame/PaletteVariants.h"
#include "app/frame/ProgramObjects.h"
#include "app/play/CharaDraw.h"
#include "app/play/DrawKernels.h"
#include "app/play/ScreenEffects.h"
#include "base/FrameTimer.h"
#include "base/Text.h"
#include "base/Thread.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/ScreenSize.h"
#include "engine/Services.h"
#include "engine/objects/ChipSheets.h"
#include "engine/rules/Rules.h"
#include "media/graphics/Palette.h"
#include "platform/CodePage.h"

namespace {

// The fill colour used when the back pass has no layer shown at all.
constexpr uint32_t kNoBackground = 16;
// Back layer images sit at consecutive surface entries from kBackSurface; layers at kBackImages
// and above have no image surface.
constexpr int kBackSurface = 55, kBackImages = static_cast<int>(kPicturedLayers);
constexpr int kDigitSurface = 51, kColorWork = 67;

int ItemLayer(const cItem& item) { return nm::item::DrawLayer(item.m_Def); }
// Clamped to 0..7 to match the eight passes of DrawFrame.
int CharaLayer(const cCharaBase& c) { return std::clamp<int>(c.m_Def.m_Z, 0, 7); }
int ShotLayer(const cShot& s) { return std::clamp<int>(nm::shot::ZOrder(s.m_ShotDef), 0, 7); }
// Layer -1 is the single pass that draws every object whatever its layer.
bool InLayer(int objectLayer, int layer) { return layer < 0 || objectLayer == layer; }

// Characters of a Shift-JIS text, a double-byte character counting 1, as
// the font steps through it.
int SjisCharCount(const std::string& s) {
  int n = 0;
  // Steps by the byte size of each character, so a double-byte character counts once.
  for (size_t i = 0; i < s.size(); i += static_cast<size_t>(platform::Cp932CharSize(s, i))) ++n;
  return n;
}

// Alpha 0..254 passes through unchanged, 255 and above becomes 256, and negatives become 0.
int PaletteWeight(int alpha) { return alpha >= 255 ? 256 : std::max(alpha, 0); }

}  // namespace

void cPlayFieldDraw::DrawFrame(int bPlay, int bFreeze, int bTick, int bSysText) {
  RebuildLostChipSheets();
  // Turned on whenever a screen effect is active; nothing in this function turns it back off.
  if (m_World.m_ScrEffect.m_nIndex != 0) SetVirtualBack(1);
  ScrollBackgrounds();
  DrawBackgrounds(0);
  // A paused field that the system hides shows only its backgrounds and the screen colour.
  if (FieldHiddenWhilePaused(bPlay)) {
    DrawBackgrounds(1);
    DrawScreenColor(bFreeze);
    return;
  }
  DrawStagePictures(0, bFreeze);
  DrawMapChips(0);
  // With layering on, eight passes draw objects Z by Z; otherwise one pass with layer -1 draws
  // them all. Within a pass the order is player, items, characters, shots.
  const int layers = Stage.m_DrawLayers ? 8 : 1;
  for (int l = 0; l < layers; ++l) {
    const int layer = layers == 1 ? -1 : l;
    DrawPlayer(layer, bFreeze);
    DrawItems(layer, bFreeze);
    DrawCharas(layer, bFreeze);
    DrawShots(layer, bFreeze);
  }
  DrawMapChips(1);
  DrawBackgrounds(1);
  DrawCharaOverlays();
  DrawHeroBackdrop();
  DrawStagePictures(1, bFreeze);
  DrawEffects(bFreeze);
  DrawMessages(bFreeze);
  RunScreenEffect(bFreeze);
  DrawStatusWindow();
  DrawTimeCounter(bTick);
  if (bSysText) DrawSysText();
  CycleBlinkColors();
  DrawScreenColor(bFreeze);
}

void cPlayFieldDraw::SetVirtualBack(int on) { DrawKernels.SetVirBackBuffer(on); }

int cPlayFieldDraw::FieldHiddenWhilePaused(int bPlay) {
  return SystemData.m_PauseHidesField != 0 && bPlay == 0 && m_World.SceneState() == cPlayWorld::kPause;
}

void cPlayFieldDraw::ScrollBackgrounds() {
  // Auto-scroll stops while paused.
  if (m_World.SceneState() == cPlayWorld::kPause) return;  // paused
  const int n = std::min<int>(static_cast<int>(Stage.BackLayers().size()), kBackImages);
  for (int i = 0; i < n; ++i) {
    const cBackLayer& b = Stage.BackLayers()[static_cast<size_t>(i)];
    const BackLayerScroll scroll = Stage.ScrollOf(static_cast<size_t>(i));
    const DDSURFACEDATA& s = SurfaceTable[kBackSurface + i];
    // Wraps the offset into 0 .. width - 1 by a single add or subtract: width 640, offset 2, rate
    // 5 gives -3, then 637.
    if (b.m_AutoX && s.nWidth > 0) {
      scroll.offsetX -= b.m_RateX;
      if (scroll.offsetX < 0)
        scroll.offsetX += s.nWidth;
      else if (scroll.offsetX >= s.nWidth)
        scroll.offsetX -= s.nWidth;
    }
    if (b.m_AutoY && s.nHeight > 0) {
      scroll.offsetY -= b.m_RateY;
      if (scroll.offsetY < 0)
        scroll.offsetY += s.nHeight;
      else if (scroll.offsetY >= s.nHeight)
        scroll.offsetY -= s.nHeight;
    }
  }
}

void cPlayFieldDraw::DrawBackgrounds(int front) {
  // Only the layers that draw are walked: a stage may hold many that do
  // not. Those before a pictured layer are all walked, so its count of
  // layers drawn before it is whole.
  const cVector<cBackLayer>& layers = Stage.BackLayers();
  int drawn = 0;
  for (const int32_t i : Stage.DrawnLayers(front)) {
    const cBackLayer& b = layers[static_cast<size_t>(i)];
    ++drawn;
    // A fill-only layer covers the whole screen and still counts as drawn.
    if (nm::layer::FillOnly(b)) {
      DrawKernels.FillRect(m_pTarget, 0, 0, kScreenWidth, kScreenHeight, static_cast<uint32_t>(b.m_FillColour));
      continue;
    }
    if (i >= kBackImages) continue;
    DDSURFACEDATA* s = &SurfaceTable[kBackSurface + i];
    if (s->nWidth <= 0 || s->nHeight <= 0) continue;  // no pixels: skipped, still counted
    const cScrollAxis& ax = m_World.m_ScrollX;
    const cScrollAxis& ay = m_World.m_ScrollY;
    int ox, oy;
    // An auto-scrolling layer adds its own offset to the camera position; any other layer moves at
    // the camera's distance from the margin times its rate.
    if (b.m_AutoX)
      ox = TruncToInt(ax.m_dPos + b.m_OffsetX - CellStart(ax.m_nMargin));
    else
      ox = TruncToInt((TruncToInt(ax.m_dPos + 0.5) - CellStart(ax.m_nMargin)) * b.m_RateX);
    if (b.m_AutoY)
      oy = TruncToInt(ay.m_dPos + b.m_OffsetY - CellStart(ay.m_nMargin));
    else
      oy = TruncToInt((TruncToInt(ay.m_dPos) - CellStart(ay.m_nMargin)) * b.m_RateY);
    // The % operator keeps the sign of oy, so negatives are wrapped: oy -10 with height 480 gives
    // source row 470.
    int sy = oy % s->nHeight;
    if (sy < 0) sy += s->nHeight;
    int sx0 = ox % s->nWidth;
    if (sx0 < 0) sx0 += s->nWidth;
    // The first layer drawn in the back pass is opaque; every later one, and every front layer, is
    // drawn with transparency.
    const int transparent = front || drawn > 1 ? 1 : 0;
    int y = 0;
    // Tiles the image over the screen: the first row and column begin at the wrapped source offset
    // and are cut short, later ones start at 0; the 1000 caps bound both loops.
    for (int row = 0; row < 1000 && y < kScreenHeight; ++row) {
      const int h = s->nHeight - sy;
      int x = 0, sx = sx0;
      for (int col = 0; col < 1000 && x < kScreenWidth; ++col) {
        const int w = s->nWidth - sx;
        DrawKernels.Blt(m_pTarget, x, y, w, h, s, sx, sy, transparent);
        x += w;
        sx = 0;
      }
      y += h;
      sy = 0;
    }
  }
  // Without any shown back layer, the screen is filled with kNoBackground.
  if (front == 0 && !Stage.AnyLayerShown(0))
    DrawKernels.FillRect(m_pTarget, 0, 0, kScreenWidth, kScreenHeight, kNoBackground);
}

void cPlayFieldDraw::DrawMapChips(int front) {
  const cScrollAxis& ax = m_World.m_ScrollX;
  const cScrollAxis& ay = m_World.m_ScrollY;
  // The camera is truncated to whole pixels, and the first visible cell is taken from it.
  const int camX = TruncToInt(ax.m_dPos), camY = TruncToInt(ay.m_dPos);
  const int row0 = CellOfTruncated(camY), col0 = CellOfTruncated(camX);
  DDBeginSpriteBatch(1);
  DDRegisterBatchTarget(&SurfaceTable[kOverlaySheet]);
  // Walks a 21 by 16 cell window from that cell, skipping cells outside the map.
  for (int r = row0; r < row0 + 16; ++r) {
    if (r < 0 || r >= ay.m_nCells) continue;
    for (int c = col0; c < col0 + 21; ++c) {
      if (c < 0 || c >= ax.m_nCells) continue;
      const cBlockCell* cell = BlockCellAt(BlockIndex(c, r));
      // Empty chips, chips of the other plane and hidden cells are skipped; a cell whose condition
      // fails is skipped too.
      if (!cell || nm::block::Chip(*cell) == 0 || (cell->m_Front ? 1 : 0) != front || cell->m_Hidden) continue;
      if (!CheckBlockCondition(cell)) continue;
      // Each chip is placed at its offset in the window minus the camera's remainder within a
      // cell, so partly visible cells scroll smoothly.
      cell->DrawChip(m_pTarget, CellStart(c - col0) - camX % kCellPixels, CellStart(r - row0) - camY % kCellPixels,
                     DrawKernels.Blt);
    }
  }
  DDEndSpriteBatch();
}

void cPlayFieldDraw::DrawStagePictures(int layer, int bFreeze) {
  auto pic = m_World.m_Pictures.begin();
  auto surf = PictureSurfaces.begin();
  auto bmp = PictureBitmaps.begin();
  // Pictures, surfaces and bitmaps are parallel lists walked in step, and the walk stops at the
  // shortest one.
  while (pic != m_World.m_Pictures.end() && surf != PictureSurfaces.end() && bmp != PictureBitmaps.end()) {
    if (pic->m_nLayer == layer && pic->Draw(m_pTarget, &*surf, bFreeze) == 1) {
      // A finished picture's surface is released, and the entry is erased from all three lists so
      // they stay aligned.
      DDReleaseSurface(&*surf);
      pic = m_World.m_Pictures.erase(pic);
      surf = PictureSurfaces.erase(surf);
      bmp = PictureBitmaps.erase(bmp);
      continue;
    }
    ++pic, ++surf, ++bmp;
  }
}

void DrawCharaGauges(DDSURFACEDATA* target, cCharaBase& c) {
  DDSURFACEDATA* pieces = &SurfaceTable[49];
  // The width is inclusive of both edges.
  const int w = c.ScrRight() - c.ScrLeft() + 1;
  // HP uses gauge 0 with low-value kind 2, and SP uses gauge 1 with kind 3.
  DrawGauge(target, c.m_HpGauge, 0, c.ScrLeft(), c.ScrTop(), w, c.m_bDead,
            SystemData.CheckLowValue(2, c.m_nHp, c.m_Def.m_MaxHp), pieces);
  DrawGauge(target, c.m_SpGauge, 1, c.ScrLeft(), c.ScrTop(), w, c.m_bDead,
            SystemData.CheckLowValue(3, c.m_nSp, c.m_Def.m_MaxSp), pieces);
}

void cPlayFieldDraw::DrawPlayer(int layer, int bFreeze) {
  if (Player.empty()) return;
  cHero& hero = Player[0];
  if (!InLayer(CharaLayer(hero), layer)) return;
  hero.UpdateScreenPos();
  // Only Player[0] is drawn. A living hero gets its body, its own drawing and its gauges.
  if (hero.m_bDead != 1) {
    DrawCharaBody(hero, bFreeze);
    hero.Draw(m_pTarget, bFreeze);
    DrawCharaGauges(m_pTarget, hero);
  } else if (DrawCharaDeath(hero, 1, bFreeze) == 1) {
    HeroDefeatEnded();
  }
}

void cPlayFieldDraw::DrawItems(int layer, int bFreeze) {
  DDBeginSpriteBatch(1);
  // Items are drawn in one sprite batch registered to the overlay sheet, and only when on screen.
  DDRegisterBatchTarget(&SurfaceTable[kOverlaySheet]);
  for (cItem& item : ItemList) {
    // A close ends the frame's drawing at the next object: the game thread
    // is told to end and the frame is never shown.
    if (ThreadStopRequested()) break;
    if (!InLayer(ItemLayer(item), layer) || !item.IsOnScreen()) continue;
    item.UpdateScreenPos();
    item.Draw(m_pTarget, bFreeze);
  }
  DDEndSpriteBatch();
}

void cPlayFieldDraw::DrawCharas(int layer, int bFreeze) {
  for (auto it = CharaList.begin(); it != CharaList.end();) {
    if (ThreadStopRequested()) break;  // as DrawItems
    cChara& c = *it;
    // A character is removed only when DrawCharaOf reports 1.
    if (!InLayer(CharaLayer(c), layer) || DrawCharaOf(c, bFreeze) != 1) {
      ++it;
      continue;
    }
    // Links are detached and the faction lists, which hold raw pointers, are emptied of this
    // character before erase destroys it, so no list keeps a dangling pointer; erase returns the
    // next iterator.
    c.DetachLinks();
    if (!LeaveFaction(&c))
      for (CharaPtrList& list : m_World.m_FactionCharas) list.remove(&c);
    it = CharaList.erase(it);
  }
}

int cPlayFieldDraw::DrawCharaOf(cCharaBase& c, int bFreeze) {
  // A dead character only runs its defeat effect; 1 from here means it is finished. Every other
  // path returns 0.
  if (c.m_bDead != 0) {
    c.UpdateScreenPos();
    return DrawCharaDeath(c, 0, bFreeze);
  }
  const auto drawGauges = [&] { DrawCharaGauges(m_pTarget, c); };

  if (c.IsOnScreen()) {
    c.UpdateScreenPos();
    // A transparent character is not drawn, but its effect still advances with a null target and
    // bDraw 0; its gauges are still drawn.
    if (c.m_Def.m_Transparent) {
      UpdateCharaEffectsOf(c);
      if (RunCharaDrawMode(c.m_CharaEffect, nullptr, cCharaDrawInfo{}, 0, 0, cCharaDrawEnv{}) == 1)
        c.m_CharaEffect.m_nIndex = 0;
      drawGauges();
    } else {
      DrawCharaBody(c, bFreeze);
      drawGauges();
      // Only stage characters have a held-item icon.
      if (auto* stage = dynamic_cast<cChara*>(&c)) stage->DrawHeldItemIcon(m_pTarget);
    }
  } else if (const auto* stage = dynamic_cast<const cChara*>(&c); stage ? stage->m_bOperating : c.m_bActive) {
    // Off screen but taking part in this sub-step: its effects go on.
    c.UpdateScreenPos();
    UpdateCharaEffectsOf(c);
    RunCharaDrawMode(c.m_CharaEffect, nullptr, cCharaDrawInfo{}, 0, 0, cCharaDrawEnv{});
  }
  return 0;
}

int cPlayFieldDraw::DrawCharaDeath(cCharaBase& c, int isHero, int bFreeze) {
  // Without a defeat effect a stage character is finished at once; with one,
  // it is finished when the effect ends.
  if (!isHero && c.m_CharaEffect.m_nIndex == 0) return 1;
  // The effect only advances here, with a null target and bDraw 0, even for the hero.
  const int ended = RunCharaDrawMode(c.m_CharaEffect, nullptr, cCharaDrawInfo{}, bFreeze, 0, cCharaDrawEnv{});
  return !isHero && ended == 1 ? 1 : 0;
}

void cPlayFieldDraw::DrawShots(int layer, int bFreeze) {
  // Shots are batched with no batch target registered.
  DDBeginSpriteBatch(0);
  for (cShot& shot : m_World.m_Shots) {
    if (!InLayer(ShotLayer(shot), layer) || !shot.IsOnScreen()) continue;
    shot.UpdateScreenPos();
    shot.Draw(m_pTarget, bFreeze);
  }
  DDEndSpriteBatch();
}

void cPlayFieldDraw::DrawHeroBackdrop() {
  if (!Player.empty()) Player[0].DrawBackdrop(m_pTarget);
}

void cPlayFieldDraw::DrawEffects(int bFreeze) {
  DDBeginSpriteBatch(0);
  for (auto it = m_World.m_Effects.begin(); it != m_World.m_Effects.end();) {
    // An effect or message that reports 1 has ended and is erased; erase returns the next
    // iterator.
    if (it->Draw(m_pTarget, bFreeze) == 1)
      it = m_World.m_Effects.erase(it);
    else
      ++it;
  }
  DDEndSpriteBatch();
}

void cPlayFieldDraw::DrawMessages(int bFreeze) {
  for (auto it = m_World.m_Messages.begin(); it != m_World.m_Messages.end();) {
    if (it->Update(m_pTarget, bFreeze) == 1)
      it = m_World.m_Messages.erase(it);
    else
      ++it;
  }
}

void cPlayFieldDraw::RunScreenEffect(int bFreeze) {
  // The screen effect gets a callback that redraws both background passes when it needs them.
  const cScrEffectEnv env = ProgramScrEffectEnv([this] {
    DrawBackgrounds(0);
    DrawBackgrounds(1);
  });
  ::RunScreenEffect(m_World.m_ScrEffect, env, bFreeze);
}

void cPlayFieldDraw::DrawTimeCounter(int bTick) {
  if (!Stage.m_TimeLimitOn) return;
  // The remaining time is drawn as 3 digits from the digit sheet at (272, 24).
  DrawKernels.DrawNumber(m_pTarget, 272, 24, 32, 32, &SurfaceTable[kDigitSurface], 0, 160, 1, m_World.m_nTime, 3, 0);
  const int t = m_World.m_nTime;
  // During the last m_TimeWarning units, the warning sound plays only on ticking frames where
  // CountCycle reports true.
  if (t >= 1 && t <= Stage.m_TimeWarning && bTick && CountCycle(2, static_cast<uint32_t>(SceneValues().FrameRate())))
    PlaySE(kSeTimeWarning);
}

void StatusItemPositions(const cVector<cStatusItem>& items, int x[5]) {
  int widths[5] = {}, shown = 0, sum = 0;
  for (int i = 0; i < 5; ++i) {
    x[i] = -1;
    if (i >= static_cast<int>(items.size()) || !items[i].m_Shown) continue;
    const cStatusItem& it = items[i];
    // Width is a 16-pixel icon or 16 per label character, plus a 50-pixel gauge for items 2 and 3
    // or 16 per digit for the others.
    int w = it.m_Icon ? 16 : 16 * SjisCharCount(it.m_Label);
    w += (i == 2 || i == 3) ? 50 : 16 * it.m_Digits;
    widths[i] = w;
    sum += w;
    ++shown;
  }
  if (shown == 0) return;
  // Leftover width is split into equal gaps before, between and after the shown items: widths 100
  // and 138 give gap (638 - 238) / 3 = 133, so x = 133 and 366. Hidden items keep x = -1.
  const int gap = (638 - sum) / (shown + 1);
  int left = gap;
  for (int i = 0; i < 5; ++i) {
    if (i >= static_cast<int>(items.size()) || !items[i].m_Shown) continue;
    x[i] = left;
    left += widths[i] + gap;
  }
}

void cPlayFieldDraw::DrawStatusWindow() {
  if (!m_World.m_nStatusStyle) return;
  int xs[5];
  StatusItemPositions(SystemData.m_StatusItems, xs);
  // Nothing is drawn, not even the bar, when no item is shown.
  if (std::none_of(xs, xs + 5, [](int v) { return v >= 0; })) return;
  DDSURFACEDATA* pieces = &SurfaceTable[49];
  // The bar background is the top 20 rows from surface entry 46.
  DrawKernels.Blt(m_pTarget, 0, 0, kScreenWidth, 20, &SurfaceTable[46], 0, 0, 0);
  char text[256];
  const int y = 3;
  for (int i = 0; i < 5; ++i) {
    if (xs[i] < 0) continue;
    const cStatusItem& it = SystemData.m_StatusItems[i];
    const int x = xs[i];
    if (i == 0 || i == 1) {
      const int value = i == 0 ? nm::save::TotalScore(SaveData) : nm::save::StageScore(SaveData);
      if (it.m_Icon) {
        DrawKernels.Blt(m_pTarget, x, y, 16, 16, pieces, 16 * i, 32, 1);
        std::snprintf(text, sizeof text, "%d", value);
        Fonts[1].DrawText(m_pTarget, x + 16, y, text);
      } else {
        std::snprintf(text, sizeof text, "%s%d", it.m_Label.c_str(), value);
        Fonts[1].DrawText(m_pTarget, x, y, text);
      }
    } else if (i == 2 || i == 3) {
      int gx = x;
      if (it.m_Icon) {
        DrawKernels.Blt(m_pTarget, x, y, 16, 16, pieces, i == 2 ? 32 : 48, 32, 1);
        gx += 16;
      } else {
        Fonts[1].DrawText(m_pTarget, x, y, it.m_Label.c_str());
        gx += 16 * SjisCharCount(it.m_Label);
      }
      if (Player.empty()) continue;
      const cHero& hero = Player[0];
      const int value = i == 2 ? hero.m_nHp : hero.m_nSp;
      const int max = i == 2 ? hero.m_Def.m_MaxHp : hero.m_Def.m_MaxSp;
      // The fill is value / max of 50 pixels, computed in 64 bits and clamped: value 30 of max 120
      // fills 12 pixels; max 0 fills nothing.
      const int fill = max > 0 ? static_cast<int>(std::clamp<int64_t>(int64_t(value) * 50 / max, 0, 50)) : 0;
      const int px = i == 2 ? 0 : 64;
      DrawKernels.Blt(m_pTarget, gx, y, 50, 16, pieces, px, 128, 1);
      // The low-value row is 160, otherwise 144.
      const int row = SystemData.CheckLowValue(i, value, max) ? 160 : 144;
      if (fill > 0) DrawKernels.Blt(m_pTarget, gx, y, fill, 16, pieces, px, row, 1);
      if (it.m_ShowNumber) {
        std::snprintf(text, sizeof text, "%d", value);
        Fonts[0].DrawText(m_pTarget, gx, 6, text);
      }
    } else {
      const int lives = SaveData.m_Lives;
      // Infinite lives are shown as "-".
      const bool infinite = lives == kInfiniteLives;
      if (it.m_Icon) {
        DrawKernels.Blt(m_pTarget, x, y, 16, 16, pieces, 64, 32, 1);
        if (infinite)
          std::snprintf(text, sizeof text, "-");
        else
          std::snprintf(text, sizeof text, "%d", lives);
        Fonts[1].DrawText(m_pTarget, x + 16, y, text);
      } else {
        if (infinite)
          std::snprintf(text, sizeof text, "%s-", it.m_Label.c_str());
        else
          std::snprintf(text, sizeof text, "%s%d", it.m_Label.c_str(), lives);
        Fonts[1].DrawText(m_pTarget, x, y, text);
      }
    }
  }
}

void cPlayFieldDraw::DrawSysText() {
  int label = -1;
  // File play shows label 27, a start from the editor label 26, otherwise nothing.
  if (SceneValues().StartFilePlay())
    label = 27;
  else if (SceneValues().StartedByEditor())
    label = 26;
  if (label < 0 || label >= static_cast<int>(SystemData.m_Labels.size())) return;
  const std::string& text = SystemData.m_Labels[label];
  // Centred at 16 pixels per character, so half the width is 8 per character.
  Fonts[1].DrawText(m_pTarget, kScreenWidth / 2 - 8 * SjisCharCount(text), 456, text.c_str());
}

void cPlayFieldDraw::CycleBlinkColors() { ::CycleBlinkColors(); }

void cPlayFieldDraw::DrawScreenColor(int bFreeze) {
  ::DrawScreenColor(m_World.m_ScreenColor, m_pTarget, &SurfaceTable[kColorWork], bFreeze);
}

void DrawScreenColor(cScreenColor& sc, DDSURFACEDATA* target, DDSURFACEDATA* work, int bFreeze) {
  if (!sc.m_bActive) return;
  const bool d3d = lpDTCon != nullptr;
  // Without Direct3D, only 8-bit mode has a palette; in any other mode the colour is switched off
  // at once.
  if (!d3d && DDSettings.nBpp != 8) {
    sc.m_bActive = 0;  // no palette to work on
    return;
  }
  // Without Direct3D a frozen frame changes nothing, so the palette stays as it is.
  if (!d3d && bFreeze) return;
  const double duration = sc.m_nDuration;
  // Strength is scaled by 2.55, so 100 maps to 255, and ramps in over the duration: duration 20,
  // frame 10, strength 100 give f 127.5 and alpha 127.
  const double f = sc.m_nDuration > 0 ? sc.m_nFrame / duration * sc.m_nStrength * 2.55 : sc.m_nStrength * 2.55;
  const int a = TruncToInt(255 - f);
  int alpha = a;
  int r = sc.m_byRed, g = sc.m_byGreen, b = sc.m_byBlue;
  bool advance = !bFreeze;
  if (sc.m_bFlash) {
    // At the end of each flash, alpha is 255, the frame restarts at 0 and one repeat is counted;
    // advance is cleared so the frame stays at 0 this time.
    if (sc.m_nFrame >= sc.m_nDuration) {
      alpha = 255;
      if (advance) {
        sc.m_nFrame = 0;
        if (++sc.m_nRepeatCount >= sc.m_nRepeat) sc.m_bActive = 0;
        advance = false;
      }
    }
  } else if (sc.m_bRestore) {
    // Restore ramps from the previous alpha to 255 over the duration, in the previous colour.
    alpha = sc.m_nDuration > 0 ? TruncToInt(sc.m_nFrame / duration * (255 - sc.m_nPrevAlpha) + sc.m_nPrevAlpha) : 255;
    r = sc.m_byPrevRed, g = sc.m_byPrevGreen, b = sc.m_byPrevBlue;
    if (advance && sc.m_nFrame >= sc.m_nDuration) sc.m_bActive = 0;
  } else if (sc.m_nFrame >= sc.m_nDuration) {
    // Under Direct3D a colour with strength stays on screen until replaced.
    if (!d3d || sc.m_nStrength == 0) {
      if (advance) sc.m_bActive = 0;
    }
    // Under Direct3D the frame stops counting once the duration is reached.
    if (d3d) advance = false;
  }
  alpha = std::clamp(alpha, 0, 255);
  sc.m_nAlpha = alpha;
  if (d3d) {
    // With a virtual back buffer, the work surface is filled with the opaque colour and blended
    // over the target by alpha; otherwise the target's colour is changed directly.
    if (lpDTCon->bVirBackBuffer && work) {
      DrawKernels.FillSurfaceARGB(work, 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
      DrawKernels.BltBlend(target, 0, 0, kScreenWidth, kScreenHeight, work, 0, 0, 0, BlendTable, alpha);
    } else {
      DrawKernels.ChangeColor(target, 0, 0, kScreenWidth, kScreenHeight, alpha, static_cast<uint8_t>(r),
                              static_cast<uint8_t>(g), static_cast<uint8_t>(b));
    }
  } else {
    // All 256 entries are blended into PalWork and handed to the palette object when there is one.
    DDBlendPalette(PalWork, 0, 255, PaletteWeight(alpha), r, g, b, PalTable);
    if (lpDDPalette) lpDDPalette->SetEntries(0, 256, PalWork);
  }
  // The frame advances only on unfrozen frames that did not just restart or hold.
  if (advance) sc.m_nFrame += 1;
}
