/*
 * Lists the project's numbered challenge stages, lets player 1 pick one, and starts it in the play
 * scene. Enter restores the cursor row and list top that Start left in the scene director,
 * previews the stage under the cursor, and draws the whole list once into the work surface. Main
 * then blits that surface each frame and redraws it only when something shown changes. The preview
 * and the start both work through the shared save data, whose stage name also selects the ranking
 * that is loaded. Start fills the save data, stores the cursor, and fades out to the play mode.
 */
#include "app/scenes/ChallengeScene.h"

#include <algorithm>
#include <new>

#include "app/frame/AppTexts.h"
#include "app/frame/PaletteVariants.h"
#include "app/frame/ProgramObjects.h"
#include "app/frame/SceneDirector.h"
#include "app/play/MenuCursor.h"
#include "app/play/RankingDraw.h"
#include "app/scenes/MenuSceneFrame.h"
#include "app/scenes/MenuScenes.h"
#include "app/scenes/SceneMusic.h"
#include "base/LoadTexts.h"
#include "base/Text.h"
#include "data/DataPaths.h"
#include "data/Ranking.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/StageLoad.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/ScreenSize.h"
#include "engine/Services.h"
#include "engine/World.h"
#include "media/graphics/Font.h"
#include "media/input/Input.h"
#include "media/sound/DSound.h"

namespace {

constexpr int kChallengePictures[] = {kPicAccessory, kPicWindow};
constexpr sMenuPos kRankingPos{292, 108};
constexpr int kListY = 160;

// "ステージファイル %s が読み込めません！" and "エラー".
constexpr const char* kChallengeStageUnreadable =
    "\x83\x58\x83\x65\x81\x5B\x83\x57\x83\x74\x83\x40\x83\x43\x83\x8B %s "
    "\x82\xAA\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xDC"
    "\x82\xB9\x82\xF1\x81\x49";

// A system label by index, or an empty string when the index is out of range. Index 0 is the row
// prefix, 3 is the best-score heading and 4 is the total caption.
std::string ChallengeLabel(int i) {
  const cVector<std::string>& labels = SystemData.m_Labels;
  return i >= 0 && static_cast<size_t>(i) < labels.size() ? labels[static_cast<size_t>(i)] : std::string();
}

// True only when the ranking menu list has an entry for the challenge game type and that entry is
// switched on.
bool RankingMenuOn() {
  const cVector<cMenuSetting>& menus = nm::sys::RankingMenus(SystemData);
  return static_cast<size_t>(kGameTypeChallenge) < menus.size() && nm::sys::MenuOn(menus[kGameTypeChallenge]) != 0;
}

// The value for a game type from a per-type list, or 0 when the list has no entry for that type.
int32_t ChallengePerGameType(const cVector<int32_t>& list, int type) {
  return type >= 0 && static_cast<size_t>(type) < list.size() ? list[static_cast<size_t>(type)] : 0;
}

}  // namespace

// The number is written with at least two digits: 7 gives "07" and 123 gives "123".
std::string ChallengeStageName(int32_t n) {
  return FormatString("%s%02d-1.%s", kPathTable[PATH_CHALLENGE_STAGE_PREFIX], n, kExtTable[EXT_STAGE]);
}

int32_t ChallengeListCount(const cSystem& system, const cSaveData& save) {
  // A negative count, from either source, is clamped to 0, so the list and the row count never go
  // negative.
  const int32_t n = system.m_ChallengeAllOpen ? system.m_ChallengeCount : nm::save::ChallengeOpenCount(save);
  return std::max(n, 0);
}

// Example: a count of 25 with top 20 gives 5 rows; with top 10 it gives 15, clamped to 10; a top
// beyond the count gives 0.
int32_t ChallengeRows(int32_t count, int32_t top) { return std::clamp(count - top, 0, 10); }

// Returns null instead of throwing when the allocation fails.
cScene* NewChallengeScene() { return new (std::nothrow) cChallengeScene(); }

// Releases both pictures and also the work surface that Enter made.
cChallengeScene::~cChallengeScene() { ReleaseMenuPictures(kChallengePictures, 2, true); }

// Run before every draw and every Main frame, so that newly opened stages and a moved top change
// the rows at once.
void cChallengeScene::Counts() {
  m_nCount = ChallengeListCount(SystemData, SaveData);
  m_nRows = ChallengeRows(m_nCount, m_nTop);
}

// n is the 1-based stage number. The stage name is set first because the ranking load reads the
// base name and start values back from the save data. The ranking is loaded only when the director
// has rankings on.
void cChallengeScene::Preview(int32_t n) {
  SaveData.SetStageName(ChallengeStageName(n), 0, 0, 0);
  if (SceneDirector.m_bRankings)
    Ranking.Load(SceneDirector.m_nGameType, nm::save::StageBaseName(SaveData), nm::save::StartVarFlag(SaveData),
                 nm::save::StartVarNumber(SaveData), nm::save::StartVarValue(SaveData));
}

// The cursor row is restored before Preview, which needs it as row + 1, and before the surface is
// drawn.
void cChallengeScene::Enter() {
  RequestSceneMusic(kMusicChallenge);
  LoadMenuPictures(kChallengePictures, 2);
  MenuCursor.Reset();
  MenuCursor.Current().nRow = SceneDirector.m_nChallengeCursor;
  m_nTop = SceneDirector.m_nChallengeTop;
  Preview(MenuCursor.Current().nRow + 1);
  // The list is drawn only when the surface could be made; on failure MakeWorkSurface has already
  // asked the window to close.
  if (MakeWorkSurface(kScreenWidth, kScreenHeight, 0)) DrawSurface();
  m_nSubState = 0;
}

// Counts comes first so that m_nRows matches the current count and top before any rows are drawn.
void cChallengeScene::DrawSurface() {
  Counts();
  DDSURFACEDATA* work = WorkSurface();
  if (!work || !HasPicture(*work)) return;
  Font& big = Fonts[2];
  Font& small = Fonts[1];
  big.DrawBox(work, 1, 1, 638, 478);
  const cVector<cCmd>& title = SystemData.m_TitleMenu;
  const std::string heading = title.size() > 2 ? title[2].m_Label : std::string();
  // The heading starts 16 px left of the screen centre for each character; a 5-character heading
  // starts 80 px left.
  Font::Printf(&big, work, kScreenWidth / 2 - 16 * CountChars(heading.c_str()), 32, "%s", heading.c_str());
  const int32_t total = nm::save::MapTotalScore(SaveData);
  // The total is shown only when the system enables it and the total is above 0.
  if (nm::sys::ChallengeTotal(SystemData) && total > 0) {
    const std::string caption = ChallengeLabel(4);
    const int c = CountChars(caption.c_str());
    // The caption and the number are centred together at 8 px per character. A 6-character caption
    // with the total 1234 starts 80 px left of the centre.
    Font::Printf(&small, work, kScreenWidth / 2 - 8 * (c + CountDigits(total)), 88, "%s%d", caption.c_str(), total);
  }
  const bool showBest = nm::sys::ChallengeBest(SystemData) != 0;
  // The best-score heading is drawn only when the ranking is not displayed.
  if (!nm::save::RankingDisplay(SaveData) && showBest)
    Font::Printf(&big, work, 32, 128, "         %s", ChallengeLabel(3).c_str());
  const std::string prefix = ChallengeLabel(0);
  const int g = CountChars(prefix.c_str());
  const cVector<cChallengeRecord>& records = SaveData.m_ChallengeRecords;
  // Row i sits at y = 160 + 32 * i (row 3 at 256) and shows the 1-based stage number f + 1.
  for (int32_t i = 0; i < m_nRows; ++i) {
    const int32_t f = m_nTop + i;
    const int y = kListY + 32 * i;
    Font::Printf(&big, work, 64, y, "%s%d", prefix.c_str(), f + 1);
    // A stage without a record in the progress shows as not played.
    const cChallengeRecord none;
    const cChallengeRecord& rec =
        f >= 0 && static_cast<size_t>(f) < records.size() ? records[static_cast<size_t>(f)] : none;
    // The cleared mark is the accessory cell at source x 96, four columns past the prefix; with a
    // 2-character prefix it lands at x 192.
    if (rec.m_Cleared) DrawAccessoryCell(work, 32 * (g + 4), y, 96, 0, 32, 32);
    // The best score column starts at 32 * g + 192, which is past the cleared mark.
    if (showBest) Font::Printf(&big, work, 32 * g + 192, y, "%d", rec.m_Best);
  }
  // The ranking needs both the challenge ranking menu and the save data's display flag.
  if (RankingMenuOn() && nm::save::RankingDisplay(SaveData))
    DrawRanking(Ranking, work, kRankingPos.x, kRankingPos.y, nm::save::RankingCategory(SaveData), -1);
}

// ShowWorkSurface re-runs DrawSurface when the surface was lost before blitting it.
void cChallengeScene::DrawScreen() {
  ShowWorkSurface(0, 0, 0, [this] { DrawSurface(); });
  CycleBlinkColors();
}

void cChallengeScene::FadeIn() {
  // At 8 bits per pixel the work surface is redrawn on every frame of the fade, not only when it
  // is lost.
  if (SceneDirector.m_Startup.m_nScreenBpp == 8) DrawSurface();
  DrawScreen();
  if (MenuFadeIn()) m_nState = kMain;
}

void cChallengeScene::FadeOut() { MenuFadeOut(kModeChallenge, true); }

int cChallengeScene::Main() {
  const cInput& in = PlayerOneInput();
  Counts();
  MenuCursor.MoveList(in, 1, m_nTop, kListY, 32, 32, m_nRows, m_nCount, 1);
  DS_PlayCursor(in.m_wDir, 3, 0);
  const int32_t row = MenuCursor.Current().nRow;
  // Any of the four direction bits previews the 1-based stage under the new cursor row and redraws
  // the list, so the ranking follows the cursor.
  if (in.m_wDir & 0x0F) {
    Preview(row + 1);
    DrawSurface();
  }
  cSceneDirector& d = SceneDirector;
  // Button 1 starts the stage, button 2 returns to the title, button 4 toggles the ranking
  // display, and button 8 cycles the ranking category.
  if (in.m_wButton & 1) {
    // An empty list starts nothing.
    if (m_nCount <= 0) {
      PlaySE(kSeRefused);
      return 0;
    }
    Start(row);
    return 0;
  }
  if (in.m_wButton & 2) {
    PlaySE(kSeCancel);
    d.m_nNextMode = kModeTitle;
    d.m_nPrevMode = kModeChallenge;
    m_nState = kFadeOut;
    return 0;
  }
  if (in.m_wButton & 4) {
    if (RankingMenuOn()) {
      PlaySE(kSeRankingSwitched);
      int32_t& shown = nm::save::RankingDisplay(SaveData);
      shown = shown ? 0 : 1;
      DrawSurface();
    } else {
      // Without a challenge ranking menu, the display flag is forced off rather than toggled.
      nm::save::RankingDisplay(SaveData) = 0;
    }
  } else if ((in.m_wButton & 8) && RankingMenuOn()) {
    // The category cursor moves only when there are at least two items, but the surface is redrawn
    // either way.
    if (SystemData.GetMenuItemCount(d.m_nGameType) >= 2) {
      PlaySE(kSeRankingSwitched);
      MoveSystemMenuCursor(SaveData, d.m_nGameType, 1);
    }
    DrawSurface();
  }
  // The screen and cursor are drawn on every frame that reaches here, including frames after
  // button 4 or 8.
  DrawScreen();
  DrawLargeCursor(MenuCursor.Current().nX, MenuCursor.Current().nY);
  return 0;
}

// row is 0-based and the stage file number is row + 1.
void cChallengeScene::Start(int32_t row) {
  const std::string name = ChallengeStageName(row + 1);
  // On a failed load the scene stays in Main with the director untouched, and only an error box is
  // shown.
  if (!LoadStageForPlay(name, 1, &StageCopy)) {
    PlaySE(kSeRefused);
    // The reason on a line of its own, as the load's own box gives it.
    const cReadFailure& failure = LastReadFailure();
    std::string text = FormatString(kChallengeStageUnreadable, name.c_str());
    // The recorded reason is appended on a new line only when the load recorded one.
    if (failure.Failed()) text.append("\n").append(failure.Text());
    ErrorReporter().ErrorBox(text, kErrorBoxCaption);
    return;
  }
  PlaySE(kSeConfirm);
  cSaveData& s = SaveData;
  // The stage name comes from the loaded stage's path rather than the requested name.
  s.SetStageName(Stage.m_Path, 0, 0, 0);
  nm::save::Part(s) = 1;
  nm::save::StageIndex(s) = row + 1;
  // With infinite lives for the challenge type, both the setting and the current lives take
  // kInfiniteLives. Otherwise m_Lives is one less than the setting, so an initial 3 gives 2.
  if (ChallengePerGameType(SystemData.m_InfiniteLives, kGameTypeChallenge)) {
    nm::save::LivesSetting(s) = kInfiniteLives;
    s.m_Lives = kInfiniteLives;
  } else {
    const int32_t n = ChallengePerGameType(SystemData.m_InitialLives, kGameTypeChallenge);
    nm::save::LivesSetting(s) = n;
    s.m_Lives = n - 1;
  }
  nm::save::NextPartChain(s) = 1;
  cSceneDirector& d = SceneDirector;
  // Row and top are stored in the director so that the next Enter brings the list back to the same
  // place.
  d.m_nChallengeCursor = row;
  d.m_nChallengeTop = m_nTop;
  d.m_nNextMode = kModePlay;
  d.m_nPrevMode = kModeChallenge;
  m_nState = kFadeOut;
}
