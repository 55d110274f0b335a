// Message windows over the play field: text windows (kind 1), the item icon
// that rises over a taker (kind 2) and the extra-life icon (kind 3). Kind 0 is
// the game-wait command's timed window: it only counts its time.
#include "engine/instances/MessageWnd.h"
#include "engine/ScreenSize.h"

#include <cstdint>
#include <iterator>

#include "base/Text.h"
#include "data/SaveData.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/Services.h"
#include "engine/StepMath.h"
#include "engine/World.h"
#include "engine/instances/MessageText.h"
#include "engine/objects/CharaBase.h"
#include "engine/objects/ChipSheets.h"
#include "media/graphics/DDCore.h"
#include "media/graphics/Font.h"

namespace {

constexpr int kMessageFont = 1;
constexpr int kIconSize = 16;
constexpr int kAccessorySheet = 49;

int CameraPixelX() { return PlayScene ? TruncToInt(PlayScene->m_ScrollX.m_dPos) : 0; }
int CameraPixelY() { return PlayScene ? TruncToInt(PlayScene->m_ScrollY.m_dPos) : 0; }

// Slot of a surface in MessageSurfaces, or -1.
int SlotOf(const DDSURFACEDATA* lpSD) {
  int slot = 0;
  for (auto& sd : MessageSurfaces) {
    if (&sd == lpSD) return slot;
    ++slot;
  }
  return -1;
}

void ReleaseSurface(cMessageWnd& w) {
  if (w.m_lpSD) DDRemoveSurfaceList(MessageSurfaces, MessageBitmaps, w.m_lpSD);
  w.m_lpSD = nullptr;
  w.m_lpBmp = nullptr;
}

// Expands the source again; a changed text is measured and redrawn, into a
// new surface at the same slot of MessageSurfaces when its size changed.
void Refresh(cMessageWnd& w) {
  std::string text = w.m_Source;
  ExpandMessageVars(text);
  if (text == w.m_Text) return;
  w.m_Text = text;
  int width = 0, height = 0;
  MeasureMessageText(w.m_Text, &width, &height);
  if (width == w.m_nWidth && height == w.m_nHeight) {
    w.DrawText(w.m_lpSD);
    return;
  }
  const int slot = SlotOf(w.m_lpSD);
  ReleaseSurface(w);
  w.m_nWidth = width;
  w.m_nHeight = height;
  w.CreateSurfaceAt(slot);
  w.DrawText(w.m_lpSD);
}

}  // namespace

void ExpandMessageVars(std::string& text) {
  ExpandMessageVars(text, [](char kind, int n, int* value) {
    const cVector<int32_t>* vars =
        kind == 'C' ? &nm::save::CommonVars(SaveData) : (PlayScene ? &PlayScene->m_StageVars : nullptr);
    if (!vars || n < 0 || static_cast<size_t>(n) >= vars->size()) return false;
    *value = (*vars)[static_cast<size_t>(n)];
    return true;
  });
}

void MeasureMessageText(const std::string& text, int* width, int* height) {
  MeasureMessageText(Fonts[kMessageFont], text, width, height);
}

void cMessageWnd::Init(int kind, const char* text, int iconKind, int iconNum, int iconSub, int place, int blockX,
                       int blockY, int offsetX, int offsetY, int keepOnScreen, int fixed, int showMode, int time,
                       int runWhileFrozen, int targetId, int noOpening, int expand, int refresh, int refreshFrames,
                       int frame, int value1, int value2, int surfaceMade) {
  // value1 and value2 belong to the message command; the window does not use them.
  (void)value1;
  (void)value2;
  m_nKind = kind;
  if (text) {
    m_Text = text;
    m_Source = text;
  }
  m_nIconKind = iconKind;
  m_nIconNum = iconNum;
  m_nIconSub = iconSub;
  m_nPlace = place;
  m_nBlockX = blockX;
  m_nBlockY = blockY;
  m_nOffsetX = offsetX;
  m_nOffsetY = offsetY;
  m_bKeepOnScreen = keepOnScreen;
  m_bFixed = fixed;
  m_nShowMode = showMode;
  m_nTime = time;
  m_bRunWhileFrozen = runWhileFrozen;
  m_nTargetId = targetId;
  m_bExpand = expand;
  m_bRefresh = refresh;
  m_nRefreshFrames = refreshFrames;
  m_bFrame = frame;
  m_bPosStored = 0;
  m_dOpen = 0;
  if (m_bExpand) ExpandMessageVars(m_Text);
  if (m_nKind == kMsgWndText) {
    MeasureMessageText(m_Text, &m_nWidth, &m_nHeight);
  } else {
    m_nWidth = kIconSize;
    m_nHeight = kIconSize;
  }
  m_bOpening = (m_nShowMode == kShowUntilKey && noOpening == 0) ? 1 : 0;
  if (m_nKind == kMsgWndText) {
    if (!surfaceMade) CreateSurface();
    DrawText(m_lpSD);
  } else {
    m_lpSD = nullptr;
    m_lpBmp = nullptr;
  }
}

void cMessageWnd::CreateSurfaceAt(int slot) {
  int systemMemory = 0;
  if (lpDTCon) {
    // Less than 20 % of the video memory free: the surface goes to system memory.
    const int64_t total = DDGetVirtualDisplay().nVideoMemoryBytes;
    const int64_t free = total - VideoMemoryInUse();
    if (free * 5 < total) systemMemory = 1;
  }
  const int d3dType = systemMemory ? DTMEMORYTYPE_SYSTEM : DTMEMORYTYPE_VIDEO_RT;
  bool ok;
  if (slot >= 0 && static_cast<size_t>(slot) < MessageSurfaces.size()) {
    ok = DDInsertSurfaceList(MessageSurfaces, MessageBitmaps, slot, m_nWidth, m_nHeight, 1, systemMemory, d3dType, 0);
  } else {
    ok = DDAddSurfaceList(MessageSurfaces, MessageBitmaps, m_nWidth, m_nHeight, 1, systemMemory, d3dType, 0);
    slot = static_cast<int>(MessageSurfaces.size()) - 1;
  }
  auto sd = MessageSurfaces.begin();
  std::advance(sd, slot);
  m_lpSD = &*sd;
  m_lpBmp = nullptr;
  if (static_cast<size_t>(slot) < MessageBitmaps.size()) {
    auto bmp = MessageBitmaps.begin();
    std::advance(bmp, slot);
    m_lpBmp = &*bmp;
  }
  if (!ok) WindowRequests().RequestClose();
}

void cMessageWnd::CreateSurface() { CreateSurfaceAt(static_cast<int>(MessageSurfaces.size())); }

void cMessageWnd::DrawText(DDSURFACEDATA* lpSD) {
  if (!lpSD) return;
  Font& font = Fonts[kMessageFont];
  if (m_bFrame) {
    font.DrawTextBox(lpSD, 1, 1, 0, 0, m_Text.c_str(), 0);
  } else {
    DDFillSurface(lpSD, 0);
    font.DrawText(lpSD, 1, 1, m_Text.c_str());
  }
}

int cMessageWnd::Update(DDSURFACEDATA* lpTarget, int bFrozen) {
  // A timed window counts down, and ends once its time is below zero.
  if (m_nShowMode == kShowTimed && (!bFrozen || m_bRunWhileFrozen)) {
    // A time at or below zero (the most negative one too) ends without a step.
    if (m_nTime <= 0) {
      ReleaseSurface(*this);
      return 1;
    }
    --m_nTime;
  }
  // A text window that shows a variable is redrawn every few play frames.
  if (m_bRefresh && m_nRefreshFrames != 0 && m_nKind == kMsgWndText && m_bExpand && PlayScene &&
      static_cast<int64_t>(PlayScene->m_nPlayFrames) % m_nRefreshFrames == 0)
    Refresh(*this);
  // Its place: over, under or on its character, a stage block, or the screen.
  // The place is worked out in 64 bits: the offsets and block numbers come
  // from the command and may lie anywhere in the int range.
  const int64_t w = m_nWidth, h = m_nHeight, dx = m_nOffsetX, dy = m_nOffsetY;
  const int64_t sx = CameraPixelX(), sy = CameraPixelY();
  int64_t x = 0, y = 0;
  switch (m_nPlace) {
    case kMsgAboveSelf:
    case kMsgBelowSelf:
    case kMsgOnSelf:
    case kMsgAboveHero:
    case kMsgBelowHero:
    case kMsgOnHero: {
      const cCharaBase* target = FindCharaById(m_nTargetId);
      if (!target) {
        // The window's character is gone: the window ends with it (icons too).
        ReleaseSurface(*this);
        return 1;
      }
      const int64_t top = TruncToInt(target->m_dY - sy);
      x = TruncToInt(target->m_dX - sx) - (w >> 1) + (target->PicW() >> 1) - target->PicOfsX() + dx;
      if (m_nPlace == kMsgAboveSelf || m_nPlace == kMsgAboveHero)
        y = top - target->PicOfsY() - h + dy;
      else if (m_nPlace == kMsgBelowSelf || m_nPlace == kMsgBelowHero)
        y = top - target->PicOfsY() + target->PicH() + dy + 1;
      else
        y = top - (h >> 1) + (target->PicH() >> 1) - target->PicOfsY() + dy;
      break;
    }
    case kMsgAtScreenCells:
      x = int64_t{m_nBlockX} * kCellPixels + dx;
      y = int64_t{m_nBlockY} * kCellPixels + dy;
      break;
    case kMsgAtStageCells:
      x = ((int64_t{m_nBlockX} + kMapMarginCells) * kCellPixels + dx) - sx;
      y = ((int64_t{m_nBlockY} + kMapMarginCells) * kCellPixels + dy) - sy;
      break;
    default:  // kMsgAtScreenCentre, and places the commands never make
      x = kScreenWidth / 2 + dx - (w >> 1);
      y = kScreenHeight / 2 + dy - (h >> 1);
      break;
  }
  // A fixed window keeps its first screen place; a screen window that is not
  // fixed keeps its first stage place instead.
  const bool screenMode = m_nPlace == kMsgAtScreenCells || !(m_nPlace >= kMsgAboveSelf && m_nPlace <= kMsgAtStageCells);
  if (!screenMode) {
    if (m_bFixed) {
      if (!m_bPosStored) {
        m_nStoredX = ClampToInt(x);
        m_nStoredY = ClampToInt(y);
        m_bPosStored = 1;
      }
      x = m_nStoredX;
      y = m_nStoredY;
    }
  } else if (!m_bFixed) {
    // Kept as a stage position, so the window scrolls with the stage.
    if (!m_bPosStored) {
      m_nStoredX = ClampToInt(x + sx);
      m_nStoredY = ClampToInt(y + sy);
      m_bPosStored = 1;
    }
    x = m_nStoredX - sx;
    y = m_nStoredY - sy;
  }
  // Pushed back inside the screen, leaving the top 20 rows clear.
  if (m_bKeepOnScreen) {
    if (x < 0)
      x = 0;
    else if (x + w >= 639)
      x = kScreenWidth - w;
    if (y < 20)
      y = 20;
    else if (y + h >= 479)
      y = kScreenHeight - h;
  }
  // A window this far off the screen is not drawn (it still counts down).
  constexpr int64_t kFarOff = int64_t{1} << 24;
  if (x < -kFarOff || x > kFarOff || y < -kFarOff || y > kFarOff) return 0;
  const int wi = m_nWidth, hi = m_nHeight;
  int xi = static_cast<int>(x), yi = static_cast<int>(y);
  // Drawn by its kind.
  switch (m_nKind) {
    case kMsgWndText: {
      if (m_lpSD && m_lpSD->bLost) {
        DrawText(m_lpSD);
        m_lpSD->bLost = 0;
      }
      if (m_Text.empty()) break;
      if (m_bOpening) {
        m_dOpen += 1;
        const double s = m_dOpen * 0.1;
        if (m_dOpen < 10) {
          if (m_bFrame) {
            const int bw = TruncToInt(s * wi), bh = TruncToInt(s * hi);
            Fonts[kMessageFont].DrawBox(&BackBuffer, xi + (wi >> 1) - (bw >> 1), yi + (hi >> 1) - (bh >> 1), bw, bh);
          }
          break;
        }
      }
      if (m_lpSD) DDBlt(&BackBuffer, xi, yi, wi, hi, m_lpSD, 0, 0, 1);
      break;
    }
    case kMsgWndItemIcon:
      yi -= (30 - m_nTime) >> 2;  // rises one pixel every four frames
      DrawSmallChip(lpTarget, xi, yi, m_nIconKind, m_nIconNum, m_nIconSub);
      break;
    case kMsgWndExtraLifeIcon:
      yi -= (30 - m_nTime) >> 2;
      DDBlt(lpTarget, xi, yi, kIconSize, kIconSize, &SurfaceTable[kAccessorySheet], 48, 0, 1);
      break;
    default: break;
  }
  return 0;
}
