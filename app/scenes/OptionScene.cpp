/*
 * Runs the option menu. Enter collects the enabled entries of the system's option menu, whose
 * positions serve as the item numbers below. ChooseItem either opens the value editor, asks the
 * window for name entry, or leaves for the title. The editor steps the chosen OptionData field in
 * place through a pointer, wrapping within its range, applies palette and volume changes at once,
 * and restores the saved value on cancel. Only when the fade out has finished is the music
 * switched on or off and the option file written.
 */
#include "app/scenes/OptionScene.h"

#include <algorithm>
#include <new>

#include "app/frame/BgmDefaults.h"
#include "app/frame/MainWnd.h"
#include "app/frame/PaletteVariants.h"
#include "app/frame/ProgramObjects.h"
#include "app/frame/SceneDirector.h"
#include "app/play/MenuCursor.h"
#include "app/scenes/MenuSceneFrame.h"
#include "app/scenes/MenuScenes.h"
#include "app/scenes/SceneMusic.h"
#include "base/Text.h"
#include "base/UserFiles.h"
#include "data/Cmd.h"
#include "data/DataPaths.h"
#include "data/Option.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/ScreenSize.h"
#include "engine/Services.h"
#include "engine/World.h"
#include "media/graphics/Font.h"
#include "media/input/Input.h"
#include "media/sound/DSound.h"

namespace {

constexpr int kOptionPictures[] = {kPicAccessory, kPicWindow};
constexpr int kOptionListX = 48, kOptionListY = 96;

// The label of a menu entry, or an empty string when the index is out of range.
std::string CmdLabel(const cVector<cCmd>& list, int32_t i) {
  return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)].m_Label : std::string();
}

}  // namespace

// Gives the editable number field of an item and sets max to its upper limit. It returns null,
// with max 0, for items that are not numbers, such as the rank name or Back, which ChooseItem
// handles apart.
int32_t* OptionField(cOption& option, int32_t item, int32_t& max) {
  switch (item) {
    case kOptPalette: max = cOption::kMaxPalette; return &nm::opt::PaletteVariant(option);
    case kOptMusic: max = cOption::kMaxMusic; return &nm::opt::MusicOn(option);
    case kOptVolume: max = cOption::kMaxSoundVolume; return &option.m_SoundVolume;
    case kOptRankMode: max = cOption::kMaxRankMode; return &option.m_RankMode;
    default: max = 0; return nullptr;
  }
}

// Wraps at both ends: with min 0 and max 3, up from 3 gives 0 and down from 0 gives 3. With both
// bits set, the two steps cancel out.
int32_t StepOptionValue(int32_t value, uint16_t dir, int32_t min, int32_t max) {
  auto wrap = [min, max](int32_t v) { return v < min ? max : v > max ? min : v; };
  if (dir & cInput::DIR_UP) value = wrap(value + 1);
  if (dir & cInput::DIR_DOWN) value = wrap(value - 1);
  return value;
}

// The text shown beside an item. The rank mode falls back to an empty string when its label is out
// of range, and unknown items show nothing.
std::string OptionValueText(const cOption& option, const cSystem& system, int32_t item) {
  switch (item) {
    case kOptPalette: return std::to_string(nm::opt::PaletteVariant(option));
    case kOptMusic: return nm::opt::MusicOn(option) ? "ON" : "OFF";
    case kOptVolume: return std::to_string(option.m_SoundVolume);
    case kOptRankMode: {
      const cVector<std::string>& labels = system.m_RankModeLabels;
      const int32_t m = option.m_RankMode;
      return m >= 0 && static_cast<size_t>(m) < labels.size() ? labels[static_cast<size_t>(m)] : std::string();
    }
    case kOptRankName: return option.m_RankName;
    default: return std::string();
  }
}

// Only palette and volume take effect while editing; the music setting is applied by
// ApplyMusicSwitch at fade out.
void ApplyOptionItem(int32_t item, const cOption& option) {
  if (item == kOptPalette) {
    LoadHbtPalette(nm::opt::PaletteVariant(option));
  } else if (item == kOptVolume) {
    // The table value replaces each sound's own volume, full volume included.
    const int volume = cOption::VolumeAttenuation(option.m_SoundVolume);
    // Every buffer of every sound entry is set to the same volume.
    for (DSDATA& entry : SoundEntries)
      for (size_t i = 0; i < entry.buffers.size(); ++i) DS_SetVolume(entry, static_cast<int>(i), volume, 0);
  }
}

// Running and on keeps the music; running and off releases it; stopped and on restarts it.
eMusicSwitch DecideMusicSwitch(bool running, bool musicOn) {
  if (running == musicOn) return kMusicKeep;
  return running ? kMusicRelease : kMusicRestart;
}

void ApplyMusicSwitch() {
  switch (DecideMusicSwitch(BgmManager.m_bEnabled != 0, nm::opt::MusicOn(OptionData) != 0)) {
    case kMusicKeep: return;
    case kMusicRelease: BgmManager.Release(); break;
    case kMusicRestart:
      BgmManager.Release();
      InitBgmManager();
      break;
  }
  // The scene music number is cleared only when the music was released or restarted.
  SceneDirector.m_nSceneBgm = 0;
}

// ------------------------------------------------------------ the scene

cScene* NewOptionScene() { return new (std::nothrow) cOptionScene(); }

// Releases the two pictures and also the work surface made in Enter.
cOptionScene::~cOptionScene() { ReleaseMenuPictures(kOptionPictures, 2, true); }

void cOptionScene::Enter() {
  RequestSceneMusic(kMusicOption);
  LoadMenuPictures(kOptionPictures, 2);
  MenuCursor.Reset();
  const cVector<cCmd>& menu = SystemData.m_OptionMenu;
  m_nItemCount = 0;
  // At most kOptionItems enabled entries are kept, and each is stored as its menu position, which
  // OptionField and OptionValueText take as the item number.
  for (size_t i = 0; i < menu.size() && m_nItemCount < kOptionItems; ++i)
    if (menu[i].m_Enabled) m_Items[m_nItemCount++] = static_cast<int32_t>(i);
  // With no entry enabled, item 0 stands alone so that the list is never empty.
  if (m_nItemCount == 0) m_Items[m_nItemCount++] = 0;
  if (MakeWorkSurface(kScreenWidth, kScreenHeight, 0)) DrawSurface();
  m_nSubState = 0;
}

void cOptionScene::DrawSurface() {
  DDSURFACEDATA* work = WorkSurface();
  if (!work || !HasPicture(*work)) return;
  Font& big = Fonts[2];
  Font& small = Fonts[1];
  big.DrawBox(work, 1, 1, 638, 478);
  const std::string heading = CmdLabel(SystemData.m_TitleMenu, 5);
  Font::Printf(&big, work, kScreenWidth / 2 - 16 * CountChars(heading.c_str()), 32, "%s", heading.c_str());
  const cVector<cCmd>& menu = SystemData.m_OptionMenu;
  for (int32_t i = 0; i < m_nItemCount; ++i) {
    // Rows are 16 px apart from y 96, with the label at x 64 and the value at x 208.
    const int y = kOptionListY + 16 * i;
    small.DrawText(work, 64, y, CmdLabel(menu, m_Items[i]).c_str());
    small.DrawText(work, 208, y, OptionValueText(OptionData, SystemData, m_Items[i]).c_str());
  }
}

void cOptionScene::DrawScreen() {
  ShowWorkSurface(0, 0, 0, [this] { DrawSurface(); });
  CycleBlinkColors();
}

// The surface is redrawn after each change so that the value text follows the field.
void cOptionScene::Apply() {
  ApplyOptionItem(m_nEditItem, OptionData);
  DrawSurface();
}

void cOptionScene::FadeIn() {
  if (SceneDirector.m_Startup.m_nScreenBpp == 8) DrawSurface();
  DrawScreen();
  if (MenuFadeIn()) m_nState = kMain;
}

void cOptionScene::FadeOut() {
  // The music switch and the file save run once, on the frame the fade finishes, not on each fade
  // frame.
  if (!MenuFadeOut(kModeOption, true)) return;
  ApplyMusicSwitch();
  // A failed save is logged; the values stay in force for this run.
  SaveUserFile(OptionData, kPathTable[PATH_OPTION]);
}

int cOptionScene::Main() {
  // Phase 0 gives the list a fresh cursor level once on entry; phase 1 chooses an item and phase 2
  // edits a value.
  if (m_nSubState == 0) {
    MenuCursor.Current() = MenuLevel();
    m_nSubState = 1;
  }
  if (m_nSubState == 1) return ChooseItem();
  if (m_nSubState == 2) return EditValue();
  return 0;
}

int cOptionScene::ChooseItem() {
  const cInput& in = PlayerOneInput();
  MenuCursor.MoveGrid(in, kOptionListX, kOptionListY, 0, 16, 1, m_nItemCount);
  DS_PlayCursor(in.m_wDir, 2, 0);
  if (in.m_wButton & 1) {
    PlaySE(kSeConfirm);
    // The row is clamped into the item list before indexing m_Items.
    const int32_t row = std::clamp(MenuCursor.Current().nRow, 0, m_nItemCount - 1);
    m_nEditItem = m_Items[row];
    int32_t max = 0;
    // For a number, the editor keeps a pointer to the live field, its range 0 to max and the value
    // to restore on cancel, then pushes a cursor level.
    if (int32_t* field = OptionField(OptionData, m_nEditItem, max)) {
      m_pValue = field;
      m_nMin = 0;
      m_nMax = max;
      m_nSavedValue = *field;
      MenuCursor.Push(0);
      m_nSubState = 2;
    } else if (m_nEditItem == kOptRankName) {
      // Name entry is handed to the window with NameEntryDone as its callback; the scene stays on
      // the item list and draws this frame itself.
      SendWindowRequest(kWmNameEntry, 0, 0, &NameEntryDone);
      DrawSurface();
      DrawScreen();
      DrawSmallCursor(MenuCursor.Current().nX, MenuCursor.Current().nY);
    } else if (m_nEditItem == kOptBack) {
      // Confirming Back and pressing cancel both lead to the title through the fade out.
      SceneDirector.m_nNextMode = kModeTitle;
      m_nSubState = 0;
      m_nState = kFadeOut;
    }
    return 0;
  }
  if (in.m_wButton & 2) {
    PlaySE(kSeCancel);
    SceneDirector.m_nNextMode = kModeTitle;
    m_nSubState = 0;
    m_nState = kFadeOut;
    return 0;
  }
  DrawScreen();
  DrawSmallCursor(MenuCursor.Current().nX, MenuCursor.Current().nY);
  return 0;
}

int cOptionScene::EditValue() {
  const cInput& in = PlayerOneInput();
  // Without a field there is nothing to edit, so the editor returns to the list.
  if (!m_pValue) {
    m_nSubState = 1;
    return 0;
  }
  // Up and down are checked separately, so a frame with both steps the value twice and applies it
  // twice.
  if (in.m_wDir & cInput::DIR_UP) {
    *m_pValue = StepOptionValue(*m_pValue, cInput::DIR_UP, m_nMin, m_nMax);
    Apply();
  }
  if (in.m_wDir & cInput::DIR_DOWN) {
    *m_pValue = StepOptionValue(*m_pValue, cInput::DIR_DOWN, m_nMin, m_nMax);
    Apply();
  }
  DS_PlayCursor(in.m_wDir, 2, 0);
  if (in.m_wButton & 1) {
    PlaySE(kSeConfirm);
    MenuCursor.Pop(1);
    m_nSubState = 1;
    return 0;
  }
  if (in.m_wButton & 2) {
    PlaySE(kSeCancel);
    *m_pValue = m_nSavedValue;
    // Applying after the restore puts a changed palette or volume back as well as the number.
    Apply();
    MenuCursor.Pop(1);
    m_nSubState = 1;
    return 0;
  }
  DrawScreen();
  // The parked cursor stays on the item's row, and the small cursor sits at x 192 on the same row,
  // just before the value at x 208.
  const MenuLevel* item = MenuCursor.Previous();
  const MenuLevel& level = item ? *item : MenuCursor.Current();
  DrawParkedCursor(level.nX, level.nY);
  DrawSmallCursor(192, level.nY);
  return 0;
}
