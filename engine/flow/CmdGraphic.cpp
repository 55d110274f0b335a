// The graphic, animation, effect, picture, screen-colour and background
// commands.
#include <cmath>
#include <cstdint>
#include <iterator>

#include "base/LoadTexts.h"
#include "base/Log.h"
#include "data/CommandTables.h"
#include "data/Database.h"
#include "data/Stage.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/ScreenSize.h"
#include "engine/Services.h"
#include "engine/World.h"
#include "engine/flow/MiscCommands.h"
#include "engine/objects/ChipSheets.h"
#include "media/graphics/DDDevice.h"

namespace {
// "%s 読み込み失敗！" (Shift-JIS).
constexpr const char* kLoadFailed = "%s \x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x8e\xb8\x94\x73\x81\x49";

// The change-graphic command's parameters.
enum : int { kGraphicParamChipKind = 0, kGraphicParamChip = 1, kGraphicParamOffset = 2 };
// The one parameter of the base-animation-set and play-animation commands.
constexpr int kAnimSetParamId = 0;
constexpr int kAnimeParamNumber = 0;

// The run-effect command's parameters; effect 0 clears every effect.
enum : int {
  kEffectParamNumber = 0,
  kEffectParamPlace = 1,
  kEffectParamBlockX = 2,
  kEffectParamBlockY = 3,
  kEffectParamOffsetX = 4,
  kEffectParamOffsetY = 5,
  kEffectParamPercent = 6,
  kEffectParamStopGame = 7,
};
constexpr int kEffectClearAll = 0;

// The chara-effect and screen-effect commands' parameters.
enum : int { kMotionParamNumber = 0, kMotionParamPlayMode = 1, kMotionParamRepeat = 2 };

// The show-picture command's parameters; picture 0 erases.
enum : int {
  kPictureParamNumber = 0,
  kPictureParamPlace = 1,
  kPictureParamBlockX = 2,
  kPictureParamBlockY = 3,
  kPictureParamOffsetX = 4,
  kPictureParamOffsetY = 5,
  kPictureParamDrawValue1 = 6,
  kPictureParamPercent = 7,
  kPictureParamDisplay = 8,
  kPictureParamTime = 9,
  kPictureParamStopGame = 10,
  kPictureParamDrawValue2 = 11,
  kPictureParamHasId = 12,
  kPictureParamId = 13,
  kPictureParamOneFrame = 14,
};
constexpr int kPictureErase = 0;

// The change-background command's parameters and actions.
enum : int { kBackParamLayer = 0, kBackParamAction = 1 };
enum : int { kBackShow = 0, kBackHide = 1, kBackToggle = 2 };

// std::lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int Round(double v) { return static_cast<int>(std::lround(v)); }

// Under DirectDraw a picture goes to system memory when it is drawn scaled
// without video stretching, or when less than 20 % of video memory is free.
int PictureInSystemMemory(int percent) {
  if (DDSettings.bUseD3D) return 0;
  if (percent != 100 && !ChipVideoStretch) return 1;
  const int64_t total = DDGetVirtualDisplay().nVideoMemoryBytes;
  const int64_t free = total - VideoMemoryInUse();
  return free * 5 < total ? 1 : 0;
}

// Each of the three parallel lists is checked on its own, so a list shorter than pos is left
// alone. The surface is released before its node is erased.
void RemovePictureAt(cPlayWorld& w, size_t pos) {
  if (pos < PictureSurfaces.size()) {
    auto s = std::next(PictureSurfaces.begin(), static_cast<long>(pos));
    DDReleaseSurface(&*s);
    PictureSurfaces.erase(s);
  }
  if (pos < PictureBitmaps.size()) PictureBitmaps.erase(std::next(PictureBitmaps.begin(), static_cast<long>(pos)));
  if (pos < w.m_Pictures.size()) w.m_Pictures.erase(std::next(w.m_Pictures.begin(), static_cast<long>(pos)));
}

// Every surface is released before the lists are emptied, so that no graphics surface outlives its
// descriptor.
void ClearPictures(cPlayWorld& w) {
  for (DDSURFACEDATA& s : PictureSurfaces) DDReleaseSurface(&s);
  PictureSurfaces.clear();
  PictureBitmaps.clear();
  w.m_Pictures.clear();
}
}  // namespace

// Gives the top-left stage position of a w by h box. Self and hero placement centre the box on the
// character's picture. Screen cells count from the scroll position and stage cells from the
// margin. Any other placement, and self or hero with no character, centres the box on the screen:
// with scroll 0, w = 100 and no offset, x = 320 - 50 = 270.
void CalcPlacePos(int* x, int* y, int w, int h, cCharaBase* chara, int placement, int blockX, int blockY, int ofsX,
                  int ofsY) {
  cPlayWorld& world = CurrentWorld();
  // Offsets and block numbers come from the command's parameters and may be
  // anything: the sums are taken in 64 bits and wrap to 32 as stored.
  const int64_t sx = static_cast<int>(world.m_ScrollX.m_dPos), sy = static_cast<int>(world.m_ScrollY.m_dPos);
  // Only the low 32 bits are kept, so a sum past the int range wraps instead of being clamped.
  auto store = [](int* out, int64_t v) { *out = static_cast<int32_t>(static_cast<uint32_t>(v)); };
  // Hero placement always uses Player[0], whatever character runs the command; with no hero, the
  // break below falls through to the screen centre.
  cCharaBase* centre = placement == kPlaceOnHero ? (Player.empty() ? nullptr : &Player[0]) : chara;
  switch (placement) {
    case kPlaceOnSelf:
    case kPlaceOnHero:
      if (centre) {
        store(x, int64_t{centre->ScrLeft()} + centre->PicW() / 2 + sx - w / 2 + ofsX);
        store(y, int64_t{centre->ScrTop()} + centre->PicH() / 2 + sy - h / 2 + ofsY);
        return;
      }
      break;
    case kPlaceScreenCells:
      store(x, sx + int64_t{blockX} * kCellPixels + ofsX);
      store(y, sy + int64_t{blockY} * kCellPixels + ofsY);
      return;
    // Stage cells ignore the scroll: block 0 is the first cell after the margin.
    case kPlaceStageCells:
      store(x, (int64_t{blockX} + world.m_ScrollX.m_nMargin) * kCellPixels + ofsX);
      store(y, (int64_t{blockY} + world.m_ScrollY.m_nMargin) * kCellPixels + ofsY);
      return;
    default: break;
  }
  store(x, sx + kScreenWidth / 2 - w / 2 + ofsX);
  store(y, sy + kScreenHeight / 2 - h / 2 + ofsY);
}

// The chip goes both to the running character (m_nChip) and to its definition, truncated to 16
// bits; the chip kind is cut to 8 bits.
void DoChangeGraphic(cCharaBase* chara, cFlowCmd* cmd) {
  if (!chara || !cmd) return;
  const auto& p = cmd->m_Params;
  nm::chara::ChipKind(chara->m_Def) = static_cast<uint8_t>(p.At(kGraphicParamChipKind));
  chara->m_nChip = static_cast<int16_t>(p.At(kGraphicParamChip));
  nm::chara::Chip(chara->m_Def) = static_cast<int16_t>(p.At(kGraphicParamChip));
  nm::chara::GraphicBase(chara->m_Def) = static_cast<int16_t>(p.At(kGraphicParamOffset));
}

void DoChangeBaseAnimSet(cCharaBase* chara, cFlowCmd* cmd) {
  if (!chara || !cmd) return;
  chara->SetBaseAnimSet(static_cast<uint16_t>(cmd->m_Params.At(kAnimSetParamId)), 0);
}

void DoPlayAnime(cCharaBase* chara, cFlowCmd* cmd) {
  if (!chara || !cmd) return;
  const int n = cmd->m_Params.At(kAnimeParamNumber);
  // Indices past the table, and negative ones, are dropped before the table is read.
  if (n < 0 || n >= static_cast<int>(AnimeTable.size())) return;  // no such animation: nothing
  CharaEffectEntry e;
  cPlayWorld& w = CurrentWorld();
  // The entry records the serial of the flow run that started it, or -1 when no flow run is
  // current.
  e.nRunSerial = w.m_pCurFlowRun ? w.m_pCurFlowRun->nSerial : -1;
  e.anim.m_Patterns = AnimTable{AnimeTable[static_cast<size_t>(n)]};
  // Play is called on the stored front entry, not on the local copy e, so the list holds the
  // started animation.
  chara->m_Effects.push_front(e);
  chara->m_Effects.front().anim.Play(0, 1);
}

// Nothing starts while m_bQuit is set. Effect 0 clears every running effect before the range
// check, so it is never looked up in the database.
void DoRunEffect(cCharaBase* chara, cFlowCmd* cmd) {
  cPlayWorld& w = CurrentWorld();
  if (!cmd || w.m_bQuit) return;
  const auto& p = cmd->m_Params;
  const int number = p.At(kEffectParamNumber);
  if (number == kEffectClearAll) {
    w.m_Effects.clear();
    return;
  }
  if (number < 0 || number >= static_cast<int>(Database.m_Effects.size())) return;
  const cEffect& def = Database.m_Effects[static_cast<size_t>(number)];
  // The size percentage times the picture's size is taken in doubles: a
  // percentage from a file too large for an int product still gives a size.
  const double scale = static_cast<double>(p.At(kEffectParamPercent));
  // At 150 % an effect of 40 by 20 pixels becomes 60 by 30.
  const int width = Round(scale * def.m_EffectW * 0.01), height = Round(scale * def.m_EffectH * 0.01);
  int x = 0, y = 0;
  CalcPlacePos(&x, &y, width, height, chara, p.At(kEffectParamPlace), p.At(kEffectParamBlockX),
               p.At(kEffectParamBlockY), p.At(kEffectParamOffsetX), p.At(kEffectParamOffsetY));
  cEffectInst inst;
  inst.Init(number, x, y, width, height, p.At(kEffectParamStopGame));
  w.m_Effects.push_back(inst);
  if (p.At(kEffectParamStopGame)) {
    int64_t total = 0;
    // Each frame's duration counts six: durations 2 and 3 give a wait of 30, capped at INT32_MAX.
    for (const cEffectFrame& f : def.m_EffectFrames) total += static_cast<int64_t>(f.m_Duration) * 6;
    w.m_ModalWait.SetModalWait(kModalEffect, 0, static_cast<int>(std::min<int64_t>(total, INT32_MAX)), 0);
    // Blocks until the modal sub-loop for the wait just set has ended; the effect instance was
    // pushed first so that the loop can show it.
    ModalLoop().RunModalWait();
  }
}

void DoRunCharaEffect(cCharaBase* chara, cFlowCmd* cmd) {
  if (!chara || !cmd) return;
  const auto& p = cmd->m_Params;
  // The number is passed on as 16 bits without a range check here.
  chara->m_CharaEffect.Start(static_cast<int16_t>(p.At(kMotionParamNumber)), p.At(kMotionParamPlayMode),
                             p.At(kMotionParamRepeat));
}

void DoRunScrEffect(cCharaBase*, cFlowCmd* cmd) {
  if (!cmd) return;
  const auto& p = cmd->m_Params;
  CurrentWorld().m_ScrEffect.Start(static_cast<int16_t>(p.At(kMotionParamNumber)), p.At(kMotionParamPlayMode),
                                   p.At(kMotionParamRepeat));
}

// The picture number is cut to 16 bits. Number 0 without an ID erases every picture, and with an
// ID it erases only the matching one. Any other number either adds a picture or replaces the one
// with the ID in place, keeping its list position.
void DoShowPicture(cCharaBase* chara, cFlowCmd* cmd) {
  cPlayWorld& w = CurrentWorld();
  if (!cmd || w.m_bQuit) return;
  const auto& p = cmd->m_Params;
  const int number = static_cast<int16_t>(p.At(kPictureParamNumber));
  const int withId = p.At(kPictureParamHasId), id = p.At(kPictureParamId);
  if (number == kPictureErase && !withId) {
    ClearPictures(w);
    return;
  }
  // The picture with the ID, and its position in the lists.
  size_t pos = w.m_Pictures.size();
  if (withId) {
    size_t i = 0;
    for (const cPictureInst& pic : w.m_Pictures) {
      // The first picture with a nonzero m_nValue1 and an m_nValue2 equal to the ID is the match.
      if (pic.m_nValue1 && pic.m_nValue2 == id) {
        pos = i;
        break;
      }
      ++i;
    }
  }
  const bool found = pos < w.m_Pictures.size();
  if (number == kPictureErase) {
    if (found) RemovePictureAt(w, pos);
    return;
  }
  if (number < 0 || number >= static_cast<int>(Database.m_Pictures.size())) return;  // no such picture: nothing
  DDBITMAPDATA bmp;
  bmp.strFile = Database.m_Pictures[static_cast<size_t>(number)].m_File;
  bmp.bTransparent = 1;
  const int percent = p.At(kPictureParamPercent);
  bmp.nDDMemory = PictureInSystemMemory(percent);
  // The surface is made in its list node: the graphics library keeps its address.
  const size_t at = found ? pos : w.m_Pictures.size();
  auto node = PictureSurfaces.insert(
      std::next(PictureSurfaces.begin(), static_cast<long>(std::min(at, PictureSurfaces.size()))), DDSURFACEDATA{});
  DDSURFACEDATA* surface = &*node;
  // On failure only the new node is removed, so a picture being replaced stays shown.
  if (DDCreateSurfaceFromFile(surface, bmp.strFile, 1, DDSettings.nBpp, bmp.nDDMemory, 0, 0, 0, 0, 0, 0) != 0) {
    // A picture that cannot be loaded is reported and skipped; play goes on.
    DDReleaseSurface(surface);
    PictureSurfaces.erase(node);
    char text[1024];
    std::snprintf(text, sizeof text, kLoadFailed, bmp.strFile.c_str());
    WriteLog("%s", text);
    ErrorReporter().ErrorBox(text, kErrorBoxCaption);
    return;
  }
  if (found) {
    // The replaced picture: its surface follows the new one.
    auto old = std::next(node);
    if (old != PictureSurfaces.end()) {
      DDReleaseSurface(&*old);
      PictureSurfaces.erase(old);
    }
    if (pos < PictureBitmaps.size()) PictureBitmaps.erase(std::next(PictureBitmaps.begin(), static_cast<long>(pos)));
    w.m_Pictures.erase(std::next(w.m_Pictures.begin(), static_cast<long>(pos)));
  }
  // A 200 by 100 picture at 50 % is placed as 100 by 50.
  const int width = Round(surface->nWidth * percent * 0.01), height = Round(surface->nHeight * percent * 0.01);
  int x = 0, y = 0;
  CalcPlacePos(&x, &y, width, height, chara, p.At(kPictureParamPlace), p.At(kPictureParamBlockX),
               p.At(kPictureParamBlockY), p.At(kPictureParamOffsetX), p.At(kPictureParamOffsetY));
  // A picture shown for one frame gets time 1; otherwise the time counts six per unit and is
  // clamped to the int range below.
  const int64_t time = p.At(kPictureParamOneFrame) ? 1 : static_cast<int64_t>(p.At(kPictureParamTime)) * 6;
  cPictureInst pic;
  pic.Init(number, x, y, width, height, p.At(kPictureParamDrawValue2), p.At(kPictureParamDrawValue1), percent,
           p.At(kPictureParamDisplay), static_cast<int>(std::clamp<int64_t>(time, INT32_MIN, INT32_MAX)),
           p.At(kPictureParamStopGame), withId, id);
  // Surfaces, bitmaps and instances share positions.
  PictureBitmaps.insert(std::next(PictureBitmaps.begin(), static_cast<long>(std::min(at, PictureBitmaps.size()))), bmp);
  // The bitmap and the instance are inserted at the same position as the surface, which keeps the
  // three lists in step.
  w.m_Pictures.insert(std::next(w.m_Pictures.begin(), static_cast<long>(std::min(at, w.m_Pictures.size()))), pic);
  if (p.At(kPictureParamStopGame)) {
    if (p.At(kPictureParamDisplay) == kShowUntilKey)
      w.m_ModalWait.SetModalWait(kModalPicture, 1, 0, 0);
    else if (p.At(kPictureParamDisplay) == kShowTimed)
      w.m_ModalWait.SetModalWait(kModalPicture, 0, pic.m_nTime, 0);
    // The call returns once the picture's wait has ended.
    ModalLoop().RunModalWait();
    // A picture that stops the game is removed when the wait ends, so it exists only during the
    // wait. The position is clamped to the last picture.
    RemovePictureAt(w, std::min(at, w.m_Pictures.size() ? w.m_Pictures.size() - 1 : 0));
  }
}

void DoChangeScreenColor(cCharaBase*, cFlowCmd* cmd) {
  if (!cmd) return;
  // The parameters are copied so that the padding never changes the command. Missing values read
  // as 0.
  cVector<int32_t> p = cmd->m_Params;
  p.resize(8, 0);  // the colour reads eight values
  CurrentWorld().m_ScreenColor.Set(p.data());
}

// Layers are numbered from 1, so number 1 is index 0. Number 0 and numbers past the count give -1,
// and INT32_MIN - 1 cannot overflow in 64 bits.
int64_t BackLayerIndex(int32_t number, size_t count) {
  const int64_t index = int64_t{number} - 1;
  return index >= 0 && index < static_cast<int64_t>(count) ? index : -1;
}

void DoChangeBackground(cCharaBase*, cFlowCmd* cmd) {
  if (!cmd) return;
  const auto& p = cmd->m_Params;
  const int64_t index = BackLayerIndex(p.At(kBackParamLayer), Stage.BackLayers().size());
  if (index < 0) return;
  const int action = p.At(kBackParamAction);
  // The change goes through the stage's callback; an unknown action leaves the shown flag as it
  // was.
  Stage.ChangeBackLayers([index, action](cVector<cBackLayer>& layers) {
    auto& shown = nm::layer::InUse(layers[static_cast<size_t>(index)]);
    switch (action) {
      case kBackShow: shown = 1; break;
      case kBackHide: shown = 0; break;
      case kBackToggle: shown = shown ? 0 : 1; break;
      default: break;
    }
  });
}

namespace {
// Each adapter passes the running command of its cCmdRun to the matching Do function.
void CmdChangeGraphic(cCharaBase* c, cCmdRun* r) { DoChangeGraphic(c, r->lpCmd); }
void CmdChangeBaseAnimSet(cCharaBase* c, cCmdRun* r) { DoChangeBaseAnimSet(c, r->lpCmd); }
void CmdPlayAnime(cCharaBase* c, cCmdRun* r) { DoPlayAnime(c, r->lpCmd); }
void CmdRunEffect(cCharaBase* c, cCmdRun* r) { DoRunEffect(c, r->lpCmd); }
void CmdRunCharaEffect(cCharaBase* c, cCmdRun* r) { DoRunCharaEffect(c, r->lpCmd); }
void CmdRunScrEffect(cCharaBase* c, cCmdRun* r) { DoRunScrEffect(c, r->lpCmd); }
void CmdShowPicture(cCharaBase* c, cCmdRun* r) { DoShowPicture(c, r->lpCmd); }
void CmdChangeScreenColor(cCharaBase* c, cCmdRun* r) { DoChangeScreenColor(c, r->lpCmd); }
void CmdChangeBackground(cCharaBase* c, cCmdRun* r) { DoChangeBackground(c, r->lpCmd); }
}  // namespace

// Sets this file's nine command kinds in the shared table; calling it again writes the same
// entries.
void RegisterGraphicCommands() {
  CommandTable[cmdkind::kChangeGraphic] = CmdChangeGraphic;
  CommandTable[cmdkind::kChangeBaseAnimSet] = CmdChangeBaseAnimSet;
  CommandTable[cmdkind::kPlayAnime] = CmdPlayAnime;
  CommandTable[cmdkind::kRunEffect] = CmdRunEffect;
  CommandTable[cmdkind::kRunCharaEffect] = CmdRunCharaEffect;
  CommandTable[cmdkind::kRunScrEffect] = CmdRunScrEffect;
  CommandTable[cmdkind::kShowPicture] = CmdShowPicture;
  CommandTable[cmdkind::kChangeScreenColor] = CmdChangeScreenColor;
  CommandTable[cmdkind::kChangeBackground] = CmdChangeBackground;
}
