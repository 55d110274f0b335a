/*
 * Runs the title scene. Each entry rebuilds the list of enabled title-menu entries and draws it
 * once into a work surface, as picture strips or as font labels. A confirmed item picks the game
 * type, prepares the save data and the next director mode, then fades out. The continue item
 * pushes a cursor level and switches to the slot list, which loads a story slot or pops back. Free
 * play of a file can also start outside the menu through StartFreeStage, which InstallTitleScene
 * hands to start-up, the window and play.
 */
#include "app/scenes/TitleScene.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "app/frame/MainWnd.h"
#include "app/frame/PaletteVariants.h"
#include "app/frame/ProgramObjects.h"
#include "app/frame/SceneDirector.h"
#include "app/play/MenuCursor.h"
#include "app/play/PlayTransitions.h"
#include "app/play/ReplayRequests.h"
#include "app/scenes/MenuSceneFrame.h"
#include "app/scenes/MenuScenes.h"
#include "app/scenes/SceneMusic.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "data/Cmd.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/StageLoad.h"
#include "data/System.h"
#include "data/WorldMap.h"
#include "engine/Names.h"
#include "engine/Services.h"
#include "engine/World.h"
#include "media/graphics/Font.h"
#include "media/graphics/Shape.h"
#include "media/input/Input.h"
#include "media/sound/DSound.h"

// Both positions are shared through the header; Enter moves TitleMenuPos.x when the picture menu
// is on.
sMenuPos TitleMenuPos{192, 240}, TitleSlotPos{160, 160};

namespace {

constexpr int kTitlePictures[] = {kPicTitle, kPicGameMode, kPicAccessory, kPicWindow};

std::mutex g_requestMutex;
sTitleRequests g_requests;

// Returns a copy, so the hooks are later called without the lock held.
sTitleRequests Requests() {
  std::lock_guard<std::mutex> lock(g_requestMutex);
  return g_requests;
}

// A game type outside the list reads as 0.
int32_t PerGameType(const cVector<int32_t>& list, int type) {
  return type >= 0 && static_cast<size_t>(type) < list.size() ? list[static_cast<size_t>(type)] : 0;
}

// 1 when the game type's ranking menu is on, else 0; a type without a menu entry counts as off.
int32_t RankingsOn(int type) {
  const cVector<cMenuSetting>& menus = nm::sys::RankingMenus(SystemData);
  return type >= 0 && static_cast<size_t>(type) < menus.size() && nm::sys::MenuOn(menus[static_cast<size_t>(type)]) != 0
             ? 1
             : 0;
}

// Lives at stage start and lives for a game type (infinite: 999999 both).
void SetLivesOf(int type, bool infinite) {
  // The setting holds the lives at stage start and m_Lives holds one fewer: 3 initial lives give
  // setting 3 and m_Lives 2. Infinite lives put kInfiniteLives in both.
  if (infinite || PerGameType(SystemData.m_InfiniteLives, type) != 0) {
    nm::save::LivesSetting(SaveData) = kInfiniteLives;
    SaveData.m_Lives = kInfiniteLives;
    return;
  }
  const int32_t n = PerGameType(SystemData.m_InitialLives, type);
  nm::save::LivesSetting(SaveData) = n;
  SaveData.m_Lives = n - 1;
}

std::string TitleLabel(int32_t item) {
  const cVector<cCmd>& menu = SystemData.m_TitleMenu;
  return item >= 0 && static_cast<size_t>(item) < menu.size() ? menu[static_cast<size_t>(item)].m_Label : std::string();
}

}  // namespace

// ------------------------------------------------------------ starting games

void SetTitleRequests(sTitleRequests requests) {
  std::lock_guard<std::mutex> lock(g_requestMutex);
  g_requests = std::move(requests);
}

void NewStoryGame() {
  cSaveData& s = SaveData;
  // Cleared record; 25 carried-status flags; one carried-status record; 1000
  // switches with switch 0 on; 1001 common variables; no stage or challenge
  // records; one challenge stage open; no story slot; player "aaa".
  s.Reset();
  s.m_MapX = WorldMap.m_StartX;
  s.m_MapY = WorldMap.m_StartY;
  nm::save::CycleCounter(s) = 0;
  SetLivesOf(0, false);
}

bool StartFreeStage(const std::string& path, int resolve) {
  std::string name = path;
  // The reset comes first, so a failed load still leaves fresh save data.
  SaveData.Reset();
  if (!LoadStageForPlay(name, resolve, &StageCopy)) return false;
  nm::save::StageIndex(SaveData) = 1;
  nm::save::Part(SaveData) = 1;
  // Type 2 is free play; a file played straight from start-up gets infinite lives.
  SetLivesOf(2, SceneDirector.m_Startup.m_bStartFilePlay.load() != 0);
  MakeRelativePath(name);
  SaveData.SetStageName(name, 0, 0, 0);
  return true;
}

void SelectGameType(int32_t type) {
  SceneDirector.m_nGameType = type;
  SceneDirector.m_bRankings = RankingsOn(type);
}

bool RequestOpenStage() { return SendWindowRequest(kWmOpenStage, 0, 0, &DialogDone) != 0; }

void InstallTitleScene() {
  // Start-up, the window's open-stage request and play all get the same StartFreeStage, so free
  // play begins the same way from each.
  SetPlayStartFreeStage(StartFreeStage);
  sStartupHooks startup = SceneDirector.m_Startup.Hooks();
  startup.StartFreeStage = StartFreeStage;
  SceneDirector.m_Startup.SetHooks(startup);
  sWindowRequestHooks window = GetWindowRequestHooks();
  window.StartFreeStage = StartFreeStage;
  SetWindowRequestHooks(window);
}

int32_t BuildTitleItems(const cVector<cCmd>& menu, int32_t (&items)[kTitleItems]) {
  // For example, entries 0, 2 and 5 enabled give items {0, 2, 5} and count 3; at most kTitleItems
  // entries are taken.
  int32_t n = 0;
  for (size_t i = 0; i < menu.size() && n < kTitleItems; ++i)
    if (menu[i].m_Enabled) items[n++] = static_cast<int32_t>(i);
  // With nothing enabled the menu still has one row, item 0, so neither the cursor nor the surface
  // ever gets a count of 0.
  if (n == 0) items[n++] = 0;
  return n;
}

int32_t TitleCursorRow(int32_t titleItem, const int32_t* items, int32_t count) {
  // For example, item 5 in {0, 2, 5} gives row 2; an item no longer shown gives its own number.
  for (int32_t i = 0; i < count; ++i)
    if (items[i] == titleItem) return i;
  return titleItem;
}

int32_t TitleMenuWidth(bool pictureMenu, int32_t pictureWidth, int32_t longestLabel) {
  // For example, a 256-pixel strip gives 288; a longest label of 4 characters gives 4 * 32 + 34 =
  // 162.
  return pictureMenu ? pictureWidth + 32 : longestLabel * 32 + 34;
}

// For example, a 256-pixel strip gives 288 - 128 = 160.
int32_t TitleMenuX(int32_t pictureWidth) { return 288 - pictureWidth / 2; }

// ------------------------------------------------------------ the scene

cScene* NewTitleScene() { return new (std::nothrow) cTitleScene(); }

cTitleScene::~cTitleScene() { ReleaseMenuPictures(kTitlePictures, 4, true); }

int cTitleScene::Step() {
  MenuInput(3);
  static int (cTitleScene::*const kHandlers[])() = {&cTitleScene::StFadeIn, &cTitleScene::MainMenu,
                                                    &cTitleScene::SlotMenu, &cTitleScene::StFadeOut};
  return RunHandlers(this, kHandlers);
}

void cTitleScene::Enter() {
  // The item list is rebuilt on each entry, so the menu follows the entries enabled now, and the
  // cursor returns to the last confirmed item.
  RequestSceneMusic(kMusicTitle);
  LoadMenuPictures(kTitlePictures, 4);
  MenuCursor.Reset();
  m_nItemCount = BuildTitleItems(SystemData.m_TitleMenu, m_Items);
  MenuCursor.Current().nRow = TitleCursorRow(SceneDirector.m_nTitleItem, m_Items, m_nItemCount);
  if (nm::sys::PictureMenu(SystemData)) TitleMenuPos.x = TitleMenuX(SurfaceTable[kPicGameMode].nWidth);
  BuildMenuSurface();
  m_nSubState = 0;
}

void cTitleScene::BuildMenuSurface() {
  int l = 0;
  for (int32_t i = 0; i < m_nItemCount; ++i) l = std::max(l, CountChars(TitleLabel(m_Items[i]).c_str()));
  const int32_t w = TitleMenuWidth(nm::sys::PictureMenu(SystemData) != 0, SurfaceTable[kPicGameMode].nWidth, l);
  // The height is 32 pixels per row plus 2 for the frame; for example, 3 items give 98.
  if (MakeWorkSurface(w, m_nItemCount * 32 + 2, 1)) DrawMenuSurface();
}

void cTitleScene::DrawMenuSurface() {
  DDSURFACEDATA* work = WorkSurface();
  if (!work || !HasPicture(*work)) return;
  if (nm::sys::PictureMenu(SystemData)) {
    DDSURFACEDATA& strip = SurfaceTable[kPicGameMode];
    DDFillSurface(work, 0);
    if (!HasPicture(strip)) return;
    // Each row copies the strip's 32-pixel band at the item's own number, so hidden items leave no
    // gap: item 5 in row 2 copies source y 160 to y 64.
    for (int32_t i = 0; i < m_nItemCount; ++i) DDBlt(work, 32, 32 * i, strip.nWidth, 32, &strip, 0, 32 * m_Items[i], 0);
    return;
  }
  // The frame is inset 1 pixel on each side, in the 2 spare pixels that the width and height add.
  DDDrawBox(work, 1, 1, work->nWidth - 2, work->nHeight - 2, &SurfaceTable[kPicWindow], 1, 240);
  for (int32_t i = 0; i < m_nItemCount; ++i) Fonts[2].DrawText(work, 32, 32 * i, TitleLabel(m_Items[i]).c_str());
}

void cTitleScene::DrawScreen() {
  DDSURFACEDATA& title = SurfaceTable[kPicTitle];
  if (HasPicture(title) && HasPicture(BackBuffer))
    DDBlt(&BackBuffer, 0, 0, title.nWidth, title.nHeight, &title, 0, 0, 0);
  ShowWorkSurface(TitleMenuPos.x, TitleMenuPos.y, 1, [this] { DrawMenuSurface(); });
  CycleBlinkColors();
}

void cTitleScene::FadeIn() {
  if (SceneDirector.m_Startup.m_nScreenBpp == 8) DrawMenuSurface();
  DrawScreen();
  if (MenuFadeIn()) m_nState = kMainMenu;
}

void cTitleScene::FadeOut() { MenuFadeOut(kModeTitle, true); }

int cTitleScene::StFadeIn() {
  FadeIn();
  return 0;
}

int cTitleScene::StFadeOut() {
  FadeOut();
  return 0;
}

int cTitleScene::MainMenu() {
  const cInput& in = PlayerOneInput();
  MenuCursor.MoveGrid(in, TitleMenuPos.x, TitleMenuPos.y, 0, 32, 1, m_nItemCount);
  DS_PlayCursor(in.m_wDir, 2, 0);
  // Button bit 1 confirms; without it the frame only redraws the screen and the cursor.
  if (!(in.m_wButton & 1)) {
    DrawScreen();
    DrawLargeCursor(MenuCursor.Current().nX, MenuCursor.Current().nY);
    return 0;
  }
  PlaySE(kSeConfirm);
  // Clamped because TitleCursorRow can give an item number beyond the rows shown.
  const int32_t row = std::clamp(MenuCursor.Current().nRow, 0, m_nItemCount - 1);
  const int32_t item = m_Items[row];
  SceneDirector.m_nTitleItem = item;
  Confirm(item);
  return 0;
}

void cTitleScene::Confirm(int32_t item) {
  cSceneDirector& d = SceneDirector;
  const sTitleRequests requests = Requests();
  switch (item) {
    case kTitleNewStory:
      SelectGameType(kGameTypeStory);
      NewStoryGame();
      d.m_nNextMode = kModeWorldMap;
      m_nState = kFadeOut;
      break;
    case kTitleContinue:
      SelectGameType(kGameTypeStory);
      MenuCursor.Push(0);
      m_nState = kSlotMenu;
      m_nSubState = 0;
      break;
    case kTitleChallenge:
      SelectGameType(kGameTypeChallenge);
      // Existing challenge progress is kept. Without it, the save data starts fresh with one
      // record per challenge stage, and a negative count gives none.
      if (!SaveData.LoadChallenge()) {
        // No progress yet: fresh progress over the project's challenge stages.
        SaveData.Reset();
        const int32_t n = std::max(SystemData.m_ChallengeCount, 0);
        SaveData.m_ChallengeRecords.assign(static_cast<size_t>(n), cChallengeRecord());
      }
      d.m_nNextMode = kModeChallenge;
      m_nState = kFadeOut;
      break;
    case kTitleFree:
      SelectGameType(kGameTypeFree);
      // When no file is chosen, the scene stays in the main menu.
      if (requests.OpenStage ? requests.OpenStage() : RequestOpenStage()) {
        d.m_nNextMode = kModePlay;
        m_nState = kFadeOut;
      }
      break;
    case kTitleReplay:
      SelectGameType(kGameTypeReplay);
      if (requests.OpenReplay ? requests.OpenReplay() : RequestOpenReplay() != 0) {
        d.m_nNextMode = kModePlay;
        m_nState = kFadeOut;
      }
      break;
    case kTitleOptions:
      d.m_nNextMode = kModeOption;
      m_nState = kFadeOut;
      break;
    case kTitleQuit: WindowRequests().RequestClose(); break;
    default: break;
  }
}

int cTitleScene::SlotMenu() {
  const cInput& in = PlayerOneInput();
  // Sub-state 0 marks the first frame: the list starts at the top and the slots are scanned
  // afresh.
  if (m_nSubState == 0) {
    MenuCursor.Current() = MenuLevel();
    m_nSlotTop = 0;
    m_nSubState = 1;
    ScanStorySlots(StorySlots);
  }
  const int32_t slots = static_cast<int32_t>(StorySlots.size());
  // At most 10 rows show; for example, 14 slots show 10, scrolled by m_nSlotTop.
  m_nSlotRows = std::min(slots, 10);
  MenuCursor.MoveList(in, 1, m_nSlotTop, TitleSlotPos.y, 16, TitleSlotPos.x, m_nSlotRows, slots, 1);
  DS_PlayCursor(in.m_wDir, 3, 0);
  if (in.m_wButton & 1) {
    const int32_t slot = MenuCursor.Current().nRow;
    const bool exists = slot >= 0 && slot < slots && StorySlots[static_cast<size_t>(slot)].m_Exists != 0;
    // A slot that no longer reads completely is refused like an empty one,
    // and the game in memory stays as it was.
    if (!exists || !SaveData.LoadStory(slot)) {
      // Marked empty, the slot is refused on later tries without reading the file again.
      if (exists) StorySlots[static_cast<size_t>(slot)].m_Exists = 0;
      PlaySE(kSeRefused);
      return 0;
    }
    PlaySE(kSeConfirm);
    SceneDirector.m_nNextMode = kModeWorldMap;
    m_nState = kFadeOut;
    return 0;
  }
  if (in.m_wButton & 2) {
    PlaySE(kSeCancel);
    // Pops the level pushed by the continue item and returns to the main menu.
    MenuCursor.Pop(1);
    m_nState = kMainMenu;
    m_nSubState = 0;
    return 0;
  }
  DDSURFACEDATA& title = SurfaceTable[kPicTitle];
  if (HasPicture(title) && HasPicture(BackBuffer))
    DDBlt(&BackBuffer, 0, 0, title.nWidth, title.nHeight, &title, 0, 0, 0);
  CycleBlinkColors();
  if (HasPicture(BackBuffer))
    DrawSlotList(&BackBuffer, TitleSlotPos.x, TitleSlotPos.y, StorySlots, m_nSlotTop, m_nSlotRows);
  DrawSmallCursor(MenuCursor.Current().nX, MenuCursor.Current().nY);
  return 0;
}
