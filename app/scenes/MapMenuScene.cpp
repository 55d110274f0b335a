/*
 * Runs the map menu reached from the world map: a short list of the system's enabled map-menu
 * items, plus boxes for saving to a story slot, switching autosave, leaving for the map and
 * leaving for the title. Step reads input with buttons 1 and 2 triggered and hands the frame to
 * one handler chosen by m_nState. Each box keeps its own phases in m_nSubState. The menu cursor is
 * a stack: entering a box pushes a level and BackToList pops it, so the list cursor comes back
 * where it was. Everything is drawn straight into the back buffer each frame, without a work
 * surface.
 */
#include "app/scenes/MapMenuScene.h"

#include <algorithm>
#include <new>
#include <string>

#include "app/frame/PaletteVariants.h"
#include "app/frame/ProgramObjects.h"
#include "app/frame/SaveFailedBox.h"
#include "app/frame/SceneDirector.h"
#include "app/play/MenuCursor.h"
#include "app/scenes/MenuSceneFrame.h"
#include "app/scenes/MenuScenes.h"
#include "app/scenes/SceneMusic.h"
#include "base/Text.h"
#include "data/Cmd.h"
#include "data/SaveData.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/ScreenSize.h"
#include "engine/Services.h"
#include "engine/World.h"
#include "media/graphics/Palette.h"
#include "media/graphics/Shape.h"
#include "media/input/Input.h"
#include "media/sound/DSound.h"

// The x of the total, the save box, the autosave box, the message and the title box is recomputed
// every frame from their widths; only the y values set here stay.
ScreenPos MapMenuPos{264, 192}, TotalScorePos{0, 260}, MapSlotPos{152, 160}, SaveBoxPos{0, 400}, AutoSaveBoxPos{0, 224},
    SaveMessagePos{0, 232}, TitleBoxPos{0, 224};

namespace {

// 45 and 49 are the same entries as kPicWindow and kPicAccessory.
constexpr int kMapMenuWindow = 45, kMapMenuSymbol = 50, kMapMenuAccessory = 49;
constexpr int kMapMenuPictures[] = {kMapMenuWindow, kMapMenuSymbol, kMapMenuAccessory};

bool MapMenuHasSurface(const DDSURFACEDATA& sd) { return HasPicture(sd); }
bool MapMenuCanDraw() { return HasPicture(BackBuffer); }

const std::string& MapMenuLabel(int k) {
  // A heap string that is never freed, so the returned reference stays valid for any caller, even
  // for an out-of-range index.
  static const std::string& empty = *new std::string;
  const cVector<std::string>& labels = SystemData.m_Labels;
  return k >= 0 && static_cast<size_t>(k) < labels.size() ? labels[static_cast<size_t>(k)] : empty;
}

// A story slot the list holds; a slot number from a damaged file is none.
bool IsStorySlot(int slot) { return slot >= 0 && static_cast<size_t>(slot) < StorySlots.size(); }

// Colour 16 is the same fill that MenuFadeOut leaves in the back buffer.
void Clear16() {
  if (MapMenuCanDraw()) DDFillRect(&BackBuffer, 0, 0, kScreenWidth, kScreenHeight, 16);
}

void Cursor() {
  if (MapMenuCanDraw()) DrawSmallCursor(MenuCursor.Current().nX, MenuCursor.Current().nY);
}

void LabelBox(const ScreenPos& pos, int first, int count, int cursorColumn) {
  if (MapMenuCanDraw()) DrawLabelBox(pos.x, pos.y, first, count, cursorColumn);
}

// Button 2 in a box: back to the map menu's own list, the cursor as it was.
int BackToList(cScene& scene) {
  MenuCursor.Pop(1);
  scene.m_nSubState = 0;
  scene.m_nState = cMapMenuScene::kMenu;
  return 0;
}

}  // namespace

// Only the first four entries are considered, and item numbers are their positions: entries 0 and
// 2 enabled give {0, 2}. With none enabled, item 0 is used so that the list is never empty.
cVector<int32_t> cMapMenuScene::EnabledItems(const cVector<cCmd>& menu) {
  cVector<int32_t> items;
  for (size_t i = 0; i < menu.size() && i < 4; ++i)
    if (menu[i].m_Enabled) items.push_back(static_cast<int32_t>(i));
  if (items.empty()) items.push_back(0);
  return items;
}

cMapMenuScene::cMapMenuScene() = default;

// The map menu keeps no work surface.
cMapMenuScene::~cMapMenuScene() { ReleaseMenuPictures(kMapMenuPictures, 3, false); }

// Menu turns an item into a state by adding kSaveSlots, so the four item handlers must follow
// SaveSlots in the item order: 0 save, 1 autosave, 2 back to map, 3 back to title.
int cMapMenuScene::Step() {
  MenuInput(3);
  static int (cMapMenuScene::*const kHandlers[])() = {
      &cMapMenuScene::StFadeIn,  &cMapMenuScene::Menu,        &cMapMenuScene::SaveSlots, &cMapMenuScene::AutoSave,
      &cMapMenuScene::BackToMap, &cMapMenuScene::BackToTitle, &cMapMenuScene::StFadeOut};
  return RunHandlers(this, kHandlers);
}

void cMapMenuScene::Enter() {
  RequestSceneMusic(kMusicWorldMap);
  LoadMenuPictures(kMapMenuPictures, 3);
  const cVector<int32_t> items = EnabledItems(SystemData.m_MapMenu);
  m_nItemCount = static_cast<int32_t>(items.size());
  // At most four items are copied, because EnabledItems keeps at most four.
  for (int32_t i = 0; i < m_nItemCount; ++i) m_Items[i] = items[static_cast<size_t>(i)];
  MenuCursor.Reset();
}

void cMapMenuScene::DrawScreen() {
  if (!MapMenuCanDraw()) return;
  DDFillRect(&BackBuffer, 0, 0, kScreenWidth, kScreenHeight, 16);
  const cVector<cCmd>& menu = SystemData.m_MapMenu;
  auto label = [&](int item) -> const std::string& {
    static const std::string& empty = *new std::string;
    return item >= 0 && static_cast<size_t>(item) < menu.size() ? menu[static_cast<size_t>(item)].m_Label : empty;
  };
  int l = 0;
  // l is the widest label in characters; the window is (l + 1) * 16 px wide, so a widest label of
  // 6 gives 112 px, with 16 px of height per item.
  for (int32_t i = 0; i < m_nItemCount; ++i) l = std::max(l, CountChars(label(m_Items[i]).c_str()));
  if (MapMenuHasSurface(SurfaceTable[kMapMenuWindow]))
    DDDrawBox(&BackBuffer, MapMenuPos.x, MapMenuPos.y, (l + 1) * 16, m_nItemCount * 16, &SurfaceTable[kMapMenuWindow],
              1, 240);
  for (int32_t i = 0; i < m_nItemCount; ++i)
    Fonts[1].DrawText(&BackBuffer, MapMenuPos.x + 16, MapMenuPos.y + 16 * i, label(m_Items[i]).c_str());
  const int32_t total = nm::save::MapTotalScore(SaveData);
  if (nm::sys::MapMenuTotal(SystemData) && total > 0) {
    const std::string& caption = MapMenuLabel(4);
    // The digit count is capped at 10. A 4-character caption with the total 12345 gives w = 144,
    // so the box starts 72 px left of the screen centre.
    const int w = 16 * (CountChars(caption.c_str()) + std::min(CountDigits(total), 10));
    TotalScorePos.x = kScreenWidth / 2 - w / 2;
    Fonts[1].DrawBox(&BackBuffer, TotalScorePos.x, TotalScorePos.y, w, 16);
    Font::Printf(&Fonts[1], &BackBuffer, TotalScorePos.x, TotalScorePos.y, "%s%d", caption.c_str(), total);
  }
  CycleBlinkColors();
}

void cMapMenuScene::FadeIn() {
  DrawScreen();
  // During the fade the cursor is drawn at the first item's position, not at the menu cursor.
  if (MapMenuCanDraw()) DrawSmallCursor(MapMenuPos.x, MapMenuPos.y);
  if (MenuFadeIn()) m_nState = kMenu;
}

void cMapMenuScene::FadeOut() {
  // The cursor is left as it is; the next scene's Enter resets it.
  MenuFadeOut(kModeMapMenu, false);
}

int cMapMenuScene::StFadeIn() {
  FadeIn();
  return 0;
}

int cMapMenuScene::StFadeOut() {
  FadeOut();
  return 0;
}

int cMapMenuScene::Menu() {
  const cInput& in = PlayerOneInput();
  MenuCursor.MoveGrid(in, MapMenuPos.x, MapMenuPos.y, 0, 16, 1, m_nItemCount);
  DS_PlayCursor(in.m_wDir, 2, 0);
  const uint16_t b = in.m_wButton;
  if (b & 1) {
    PlaySE(kSeConfirm);
    // The row is clamped into the item list before indexing m_Items. The pushed level gives the
    // chosen box a cursor of its own.
    const int32_t row = std::clamp(MenuCursor.Current().nRow, 0, std::max(m_nItemCount - 1, 0));
    m_nState = m_Items[row] + kSaveSlots;
    MenuCursor.Push(0);
    return 0;
  }
  if (b & 2) {
    PlaySE(kSeCancel);
    // Cancel goes through BackToMap, which sets the world map as the next mode and starts the fade
    // out.
    m_nState = kBackToMap;
    return 0;
  }
  DrawScreen();
  Cursor();
  return 0;
}

int cMapMenuScene::BackToMap() {
  m_nSubState = 0;
  SceneDirector.m_nNextMode = kModeWorldMap;
  m_nState = kFadeOut;
  return 0;
}

// Phase 0 prepares the slot list, phase 1 picks a slot, and phase 2 is the two-row confirm box
// over the list.
int cMapMenuScene::SaveSlots() {
  const cInput& in = PlayerOneInput();
  const int count = static_cast<int>(StorySlots.size());
  if (m_nSubState == 0) {
    // The list opens with both the cursor row and the top on the last saved slot, so that slot is
    // the first visible row.
    MenuCursor.Current() = MenuLevel();
    MenuCursor.Current().nRow = nm::save::LastStorySlot(SaveData);
    m_nSubState = 1;
    ScanStorySlots(StorySlots);
    m_nSlotRows = std::min(count, 10);
    m_nSlotTop = MenuCursor.Current().nRow;
  }
  if (m_nSubState == 1) {
    // A row or top of -1 (never saved) is clamped to 0 by the move.
    MenuCursor.MoveList(in, 1, m_nSlotTop, MapSlotPos.y, 16, MapSlotPos.x, m_nSlotRows, count, 1);
    DS_PlayCursor(in.m_wDir, 3, 0);
    const uint16_t b = in.m_wButton;
    if (b & 1) {
      PlaySE(kSeConfirm);
      MenuCursor.Push(0);
      // The confirm box opens on its second row; only row 0 saves.
      MenuCursor.Current().nRow = 1;
      m_nSubState = 2;
      return 0;
    }
    if (b & 2) {
      PlaySE(kSeCancel);
      return BackToList(*this);
    }
    Clear16();
    if (MapMenuCanDraw()) DrawSlotList(&BackBuffer, MapSlotPos.x, MapSlotPos.y, StorySlots, m_nSlotTop, m_nSlotRows);
    Cursor();
    return 0;
  }
  if (m_nSubState != 2) return 0;
  // The box is centred again every frame from its label entry and size.
  SaveBoxPos.x = CalcLabelBoxX(kScreenWidth / 2, 12, 2, 1);
  MenuCursor.MoveGrid(in, SaveBoxPos.x, SaveBoxPos.y, 0, 16, 1, 2);
  DS_PlayCursor(in.m_wDir, 2, 0);
  const uint16_t b = in.m_wButton;
  if (b & 1) {
    if (MenuCursor.Current().nRow == 0) {
      const MenuLevel* list = MenuCursor.Previous();
      // The slot is the row of the list level below the box; it is 0 when there is none.
      const int slot = list ? list->nRow : 0;
      int32_t& last = nm::save::LastStorySlot(SaveData);
      const int32_t before = last;
      // The last slot is set before saving and the previous value is kept, so that the callback
      // can undo the change only if no other slot was chosen in the meantime.
      last = slot;
      SaveData.SaveStory(slot, [slot, before](bool ok, const std::string& why) {
        if (ok) {
          PlaySE(kSeStorySaved);
          return;
        }
        // Nothing was saved: the game keeps its last slot (unless another
        // slot was chosen since) and the box says why.
        int32_t& now = nm::save::LastStorySlot(SaveData);
        if (now == slot) now = before;
        ShowSaveFailed(StoryPath(slot), why);
      });
    } else {
      PlaySE(kSeConfirm);
    }
    // Both rows return to the slot list with the list cursor popped back.
    MenuCursor.Pop(1);
    m_nSubState = 1;
    return 0;
  }
  if (b & 2) {
    PlaySE(kSeCancel);
    MenuCursor.Pop(1);
    m_nSubState = 1;
    return 0;
  }
  Clear16();
  if (MapMenuCanDraw()) {
    DrawSlotList(&BackBuffer, MapSlotPos.x, MapSlotPos.y, StorySlots, m_nSlotTop, m_nSlotRows);
    DrawLabelBox(SaveBoxPos.x, SaveBoxPos.y, 12, 2, 1);
    // The parked cursor marks the chosen slot while the box has the small cursor.
    if (const MenuLevel* list = MenuCursor.Previous()) DrawParkedCursor(list->nX, list->nY);
  }
  Cursor();
  return 0;
}

// Phase 0 puts the cursor on row 0 when autosave is on and on row 1 when it is off. It opens the
// on/off box only when the last slot is a valid story slot, and the message box otherwise.
int cMapMenuScene::AutoSave() {
  const cInput& in = PlayerOneInput();
  const int slot = nm::save::LastStorySlot(SaveData);
  if (m_nSubState == 0) {
    MenuCursor.Current() = MenuLevel();
    MenuCursor.Current().nRow = SaveData.m_AutoSave ? 0 : 1;
    m_nSubState = IsStorySlot(slot) ? 1 : 2;
    return 0;
  }
  if (m_nSubState == 1) {
    AutoSaveBoxPos.x = CalcLabelBoxX(kScreenWidth / 2, 14, 2, 1);
    MenuCursor.MoveGrid(in, AutoSaveBoxPos.x, AutoSaveBoxPos.y, 0, 16, 1, 2);
    DS_PlayCursor(in.m_wDir, 2, 0);
    const uint16_t b = in.m_wButton;
    if (b & 1) {
      PlaySE(kSeConfirm);
      if (MenuCursor.Current().nRow == 0) {
        // Switched on before the slot is written, so that the slot keeps it.
        SaveData.m_AutoSave = 1;
        SaveData.SaveStory(slot, [slot](bool ok, const std::string& why) {
          if (!ok) ShowSaveFailed(StoryPath(slot), why);
        });
      } else {
        // Switching autosave off writes no slot.
        SaveData.m_AutoSave = 0;
      }
      return BackToList(*this);
    }
    if (b & 2) {
      PlaySE(kSeCancel);
      return BackToList(*this);
    }
    Clear16();
    LabelBox(AutoSaveBoxPos, 14, 2, 1);
    Cursor();
    return 0;
  }
  if (m_nSubState != 2) return 0;
  // The message box has no cursor; either button 1 or 2 (mask 3) closes it, with the sound
  // matching the button.
  SaveMessagePos.x = CalcLabelBoxX(kScreenWidth / 2, 16, 1, 0);
  const uint16_t b = in.m_wButton;
  if (b & 3) {
    PlaySE(b & 1 ? kSeConfirm : kSeCancel);
    return BackToList(*this);
  }
  Clear16();
  LabelBox(SaveMessagePos, 16, 1, 0);
  return 0;
}

// The cursor starts on row 1, so only confirming row 0 leaves for the title through the fade; row
// 1 returns to the list.
int cMapMenuScene::BackToTitle() {
  const cInput& in = PlayerOneInput();
  if (m_nSubState == 0) {
    MenuCursor.Current() = MenuLevel();
    MenuCursor.Current().nRow = 1;
    m_nSubState = 1;
  }
  TitleBoxPos.x = CalcLabelBoxX(kScreenWidth / 2, 17, 2, 1);
  MenuCursor.MoveGrid(in, TitleBoxPos.x, TitleBoxPos.y, 0, 16, 1, 2);
  DS_PlayCursor(in.m_wDir, 2, 0);
  const uint16_t b = in.m_wButton;
  if (b & 1) {
    PlaySE(kSeConfirm);
    if (MenuCursor.Current().nRow == 0) {
      SceneDirector.m_nNextMode = kModeTitle;
      m_nState = kFadeOut;
      return 0;
    }
    return BackToList(*this);
  }
  if (b & 2) {
    PlaySE(kSeCancel);
    return BackToList(*this);
  }
  Clear16();
  LabelBox(TitleBoxPos, 17, 2, 1);
  Cursor();
  return 0;
}

// Returns null instead of throwing when the allocation fails.
cScene* NewMapMenuScene() { return new (std::nothrow) cMapMenuScene(); }
