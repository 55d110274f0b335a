// Items in play: set-up from a definition, placement on a cell, keeping the
// foot on the floor when the magnification changes, and drawing.
#include "engine/instances/Item.h"
#include "engine/Names.h"

#include "data/Stage.h"
#include "engine/MapCell.h"
#include "engine/World.h"
#include "engine/objects/CharaBase.h"
#include "engine/objects/ChipSheets.h"
#include "engine/objects/LoopExpansion.h"
#include "media/graphics/DDCore.h"

namespace {

int Margin() { return PlayScene ? PlayScene->m_ScrollX.m_nMargin : kMapMarginCells; }
int MarginY() { return PlayScene ? PlayScene->m_ScrollY.m_nMargin : kMapMarginCells; }

// A magnification below 1 (0, or a byte read as negative) counts as 1.
int ItemScale(int size) { return size < 1 ? 1 : size; }

}  // namespace

int cItem::InitFromDef(int id, const cItemDef* def, int held) {
  // The callers' definitions (palette entries among them) stay untouched;
  // the item's own copy holds the corrected magnification.
  m_Def = *def;
  m_Def.m_Size = static_cast<int8_t>(ItemScale(def->m_Size));
  const int w = Stage.m_ItemHitW, h = Stage.m_ItemHitH;
  Setup(id, 0, 0, 0, nm::item::Chip(*def), kItemAnimSource, 0, 16 - (w >> 1), 16 - (h >> 1), w, h, kCellPixels,
        kCellPixels, 0, 1, 0, def);
  m_bHeld = held;
  if (held)
    m_bActive = 1;
  else
    SetScale(m_Def.m_Size, 1);
  ExpandLoops(m_Def.m_Commands);
  return 0;
}

void cItem::PlaceAtBlock(int column, int row) {
  m_dX = CellStart(column + Margin()) + m_nBasePicOfsX + 0.5;
  m_dY = CellStart(row + MarginY()) + m_nBasePicOfsY;
  KeepFoot(ItemScale(m_Def.m_Size), 1);
  ClampStageX(kClampToWorld);
  ClampStageY(kClampToWorld);
}

void cItem::Draw(DDSURFACEDATA* lpTarget, int bFrozen) {
  if (m_Def.m_Hidden) return;
  const int pattern = bFrozen ? m_Anim.GetPattern() : m_Anim.Step();
  ChipSource src;
  GetChipRect(&src, kChipOwnerItem, nm::item::ChipKind(m_Def), nm::item::Chip(m_Def), nm::item::ChipSub(m_Def), this,
              pattern);
  const int scale = ItemScale(m_Def.m_Size);
  if (src.lpChosen && src.lpFirst) {
    const int sheetScale = src.bCustomSize ? src.nCellMul : 1;
    const bool stretch = src.bCustomSize ? scale != sheetScale : scale > 1;
    if (stretch)
      DDBltStretch(lpTarget, ScrLeft(), ScrTop(), PicW(), PicH(), src.lpChosen, src.nSrcX, src.nSrcY,
                   m_nBasePicW * sheetScale, m_nBasePicH * sheetScale, 1);
    else
      DDBlt(lpTarget, ScrLeft(), ScrTop(), PicW(), PicH(), src.lpFirst, src.nSrcX, src.nSrcY, 1);
  }
  if (m_Def.m_Overlay == 1) {
    // The overlay sheet holds 15 chips per column.
    const int c = m_Def.m_OverlayChip;
    const int sx = (c / 15) * kCellPixels, sy = (c % 15) * kCellPixels;
    if (scale > 1) {
      if (ChipStretchSheets[0])
        DDBltStretch(lpTarget, ScrLeft(), ScrTop(), PicW(), PicH(), ChipStretchSheets[0], sx, sy, kCellPixels,
                     kCellPixels, 1);
    } else {
      DDBlt(lpTarget, ScrLeft(), ScrTop(), kCellPixels, kCellPixels, &SurfaceTable[kOverlaySheet], sx, sy, 1);
    }
  }
}
