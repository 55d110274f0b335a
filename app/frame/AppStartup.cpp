#include "app/frame/AppStartup.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "app/dialogs/BootData.h"
#include "app/dialogs/BootDlg.h"
#include "app/dialogs/DialogSettings.h"
#include "app/dialogs/DialogTemplates.h"
#include "app/frame/AppTexts.h"
#include "app/frame/BgmDefaults.h"
#include "app/frame/DataGlobals.h"
#include "app/frame/IniSettings.h"
#include "app/frame/MainWnd.h"
#include "app/frame/ProgramObjects.h"
#include "app/frame/SceneDirector.h"
#include "app/frame/StartupContext.h"
#include "app/frame/WindowData.h"
#include "base/BoxRouting.h"
#include "base/FileDialog.h"
#include "base/LoadTexts.h"
#include "base/Log.h"
#include "base/Paths.h"
#include "base/SerialRecord.h"
#include "base/Text.h"
#include "base/UserFiles.h"
#include "data/DataPaths.h"
#include "engine/Names.h"
#include "engine/ScreenSize.h"
#include "engine/Services.h"
#include "engine/objects/ChipSheets.h"
#include "media/graphics/Bmp.h"
#include "media/graphics/DisplayReport.h"
#include "media/graphics/Palette.h"
#include "platform/Clock.h"
#include "platform/CloseRequest.h"
#include "platform/CodePage.h"
#include "platform/ControlChars.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/SaveQueue.h"
#include "platform/UnplannedEnds.h"
#include "platform/Window.h"

using namespace platform;
using namespace apptext;

namespace {

// The folders made at every start, in this order.
const char* const kFolders[] = {
    "user_data",
    "user_data\\story",
    "user_data\\challenge",
    "user_data\\free",
    "user_data\\rpl4",
    "data",
    "data\\database",
    "data\\stg4",
    "data\\stg4\\old_ver",
    "data\\work",
    "data\\plt4",
    "bmp",
    "bmp\\back",
    "bmp\\chara_sp",
    "bmp\\effect",
    "bmp\\picture",
    "bmp\\sword",
    "bmp\\convert",
    "bmp\\plt",
    "bmp\\hbt",
    "wave",
    "bgm",
};

// The sound-effect volume by the options' effect volume 0..10.
constexpr int kEffectVolume[11] = {-10000, -3000, -2000, -1300, -800, -500, -300, -150, -80, -30, 0};

// Set when the user ends start-up at the launch dialog: the one start-up that
// ends without having failed.
bool g_endedAtLaunchDialog = false;

// Where a start file would be, as the user's system writes paths (control
// characters escaped: the name may come from System.ini).
std::string StartFileForTerminal(const std::string& path) {
  std::string native;
  if (ToNativePath(path, native)) return EscapeControlChars(native);
  std::string text = Cp932ToUtf8(path);
  for (char& c : text)
    if (c == '\\') c = '/';
  return EscapeControlChars(text);
}

}  // namespace

// ---------------------------------------------------------------- decisions

sScreenMode DecideScreenMode(const sScreenInputs& in) {
  sScreenMode m;
  m.vsync = in.vsync;
  if (in.direct3D != 0) {
    m.windowed = in.windowMode != 0;
    if (m.vsync >= 2) m.vsync = 1;
  } else if (in.windowMode != 0) {
    m.windowed = 1;
    m.vsync = 0;
  } else {
    m.windowed = 0;
    if (m.vsync >= 2) m.vsync = 0;
  }
  int d = in.bpp;
  if (d == 0) {
    if (m.windowed) {
      d = in.desktopBpp;
    } else if (in.direct3D != 0) {
      d = in.depthD3D == 1 ? 16 : 32;
    } else {
      switch (in.depthDD) {
        case 1: d = 16; break;
        case 2: d = in.fullColour ? 32 : 8; break;
        default: d = 32; break;
      }
    }
  }
  m.bpp = d;
  bool ok = d == 16 || d == 32 || (d == 8 && in.direct3D == 0 && !in.fullColour);
  if (m.windowed && (d != in.desktopBpp || d == 8)) ok = false;
  m.accepted = ok;
  if (!ok) m.message = m.windowed && (d == 16 || d == 32) ? 1 : 2;
  m.thickFrame = ok && in.direct3D != 0 && in.windowMode == 2;
  return m;
}

std::string RefusedModeText(const sScreenMode& mode, int desktopBpp, bool english) {
  const bool window = mode.message == 1;
  if (english) {
    std::string text = "This screen mode cannot be used (Bpp=" + std::to_string(mode.bpp) + ").\n";
    if (window)
      return text + "In a window, set Bpp in System.ini to the desktop's colour depth (" + std::to_string(desktopBpp) +
             ") or to 0.";
    return text + "Set Bpp in System.ini to 16 or 32, and check the screen's settings.";
  }
  return std::string(window ? kModeTextWindowText : kModeTextGeneralText) + "\n" +
         (window ? FormatString(kModeBppWindow, desktopBpp) : std::string(kModeBppGeneral));
}

std::string ResolveStartFile(const std::string& freeStage) {
  std::string latest;
  if (FindLatestNumberedFileString(latest, freeStage, kExtTable[EXT_STAGE])) return latest;
  return freeStage;
}

std::string WithoutQuotes(const std::string& path) {
  if (path.size() >= 2 && path.front() == '"' && path.back() == '"') return path.substr(1, path.size() - 2);
  return path;
}

std::string StartFileFromCommandLine(const std::string& commandLine) {
  const std::string s = WithoutQuotes(commandLine);
  if (s.size() > platform::kMaxPath) return std::string();
  return s;
}
namespace {

// Set when a close is asked for before the main window exists; the window
// takes it once it is made.
std::atomic<bool> g_closeBeforeWindow{false};

// The main window, sized for a 640x480 client area and centred on the
// desktop, made once start-up needs it: for the launch dialog or the screen.
// Boxes before then come in a small window of their own. False, after a box,
// when it cannot be made.
bool OpenMainWindow() {
  if (MainWndHandle.load()) return true;
  // Where the window opens before it is centred, and its outer size for a
  // 640x480 client area when the frame's size is not known.
  constexpr int kOpenX = 100, kOpenY = 100, kDefaultOuterW = 646, kDefaultOuterH = 505;
  const uint32_t style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  MainWnd.Setup({.w = kScreenWidth, .h = kScreenHeight, .style = style});
  const int outerW = cWnd::Width(MainWnd.m_rcWindow), outerH = cWnd::Height(MainWnd.m_rcWindow);
  HWND hwnd = CreateMainWindow(StaticWndProc, "", style, kOpenX, kOpenY, outerW > 0 ? outerW : kDefaultOuterW,
                               outerH > 0 ? outerH : kDefaultOuterH);
  if (!hwnd) {
    WriteLog("Window : %s", GetWindowError().c_str());
    ErrorBoxText(kNoWindow);
    return false;
  }
  MainWnd.m_hWnd = hwnd;
  MainWndHandle.store(hwnd);
  MainWnd.CenterOnDesktop();
  if (g_closeBeforeWindow.exchange(false)) PostMessage(hwnd, WM_CLOSE, 0, 0);
  return true;
}

}  // namespace

bool StartupEndedAtLaunchDialog() { return g_endedAtLaunchDialog; }

void RouteCloseRequestsToMainWindow() {
  MainWndHandle.store(nullptr);
  MainWnd.m_hWnd = nullptr;
  g_closeBeforeWindow.store(false);
  SetCloseRequestHandler([] {
    if (HWND h = MainWndHandle.load())
      PostMessage(h, WM_CLOSE, 0, 0);
    else
      g_closeBeforeWindow.store(true);
  });
}

// ---------------------------------------------------------------- start-up

void ApplyLanguageSetting(const sIniSettings& ini) {
  SetFileDialogEnglish(ini.English != 0);
  DialogSettings.english = ini.English != 0;
}

void ApplySettingsInForce(sIniSettings& ini, int screenBpp, bool direct3D) {
  if (screenBpp == 8 || direct3D) ini.DD_VideoStretch = 0;
  ChipVideoStretch = ini.DD_VideoStretch != 0 ? 1 : 0;
}

namespace {

// The parts of start-up, in the order InitApp runs them. One that returns
// false has shown or logged why.

// The data readers' switches: the data version this program reads, carriage
// returns dropped from texts, and no file refused as newer yet.
void SetDataReadingSwitches() {
  DataVersion = kDataVersion;
  StripCarriageReturns = 1;
  NewerFile = 0;
}

// The data folder (copied from the default one when it is missing, after
// asking; drawn off screen, where nobody could answer, the answer is Yes and
// the log says so) and every folder the program writes into.
bool PrepareFolders() {
  const bool offScreen = DrawsOffScreen();
  std::string why;
  switch (CreateDefaultData(!offScreen, &why)) {
    case DataFolder::Present: break;
    case DataFolder::Made:
      if (offScreen) WriteLog("%s", "Data : not asked off screen; data made from default");
      break;
    case DataFolder::Declined: WriteLogBox("%s", kDataFolderDeclined); return false;
    case DataFolder::NoDefault:
    case DataFolder::CopyFailed: WriteLogBoxDetail(why, "%s", kDataFolderFailed); return false;
  }
  // One that cannot be made is logged with its reason; the game goes on (its
  // saves there fail, each with its own line).
  for (const char* folder : kFolders) {
    std::string reason;
    if (!CreateFolder(folder, &reason)) WriteLog("Folder : %s cannot be made: %s", folder, reason.c_str());
  }
  // Saves killed before their rename leave temporary files behind.
  for (const char* folder : kFolders) platform::RemoveStaleSaveTemps(folder);
  return true;
}

// The database, the engine's tables built from it, and the system data, whose
// title the stand-in scene draws. The read context follows each load.
bool LoadDatabaseAndSystemData(cStartupState& startup, const sStartupHooks& hooks) {
  if (!Database.Load()) {
    WriteLogBox("%s", kDbFailed);
    return false;
  }
  FillStartupReadContext();
  if (hooks.BuildRuntimeTables) hooks.BuildRuntimeTables();
  const std::string systemPath = kPathTable[PATH_SYSTEM];
  ClearLastReadFailure();
  if (!SystemData.Load(systemPath)) {
    const cReadFailure& failure = LastReadFailure();
    WriteLogBoxDetail(failure.Failed() ? failure.Text() : std::string(), kLoadFailed, systemPath.c_str());
    return false;
  }
  FillStartupReadContext();
  startup.m_StandInTitle = SystemData.m_Title;
  return true;
}

// System.ini over the system data's defaults; a file that cannot be read
// gets a box and leaves the defaults in force.
void ReadSettings() {
  LoadSystemIniDefaults(IniSettings, SystemData.m_IniKeys);
  std::string why;
  if (!LoadSystemIni("System.ini", IniSettings, SystemData.m_IniKeys, &why)) {
    WriteLogBoxDetail(why, "%s", kIniFailed);
    LoadSystemIniDefaults(IniSettings, SystemData.m_IniKeys);
  }
  ApplyLanguageSetting(IniSettings);
}

// When the settings leave the drawing mode open (Direct3D 2 or more), the
// launch dialog chooses it, unless the user has told it not to ask again;
// the mode stored in user_data\Boot.dat decides then. Drawn off screen,
// where nobody could answer it, the dialog is not shown and the stored (or
// default) mode decides too; the log says so. False when the user ends
// start-up there, or when the dialog cannot be made.
bool AskAtLaunchDialog() {
  if (IniSettings.Direct3D < 2) return true;
  // A missing or refused file keeps the defaults.
  const bool saved = LoadUserFile(BootData, kBootDataPath);
  if (!BootData.m_bDoNotAsk && DrawsOffScreen()) {
    WriteLog("Launch : not asked off screen; %s, the %s choice", BootData.m_nDrawMode == 1 ? "Direct3D" : "DirectDraw",
             saved ? "saved" : "default");
  } else if (!BootData.m_bDoNotAsk) {
    // The dialog is drawn in the game's window.
    if (!OpenMainWindow()) return false;
    auto* dlg = new (std::nothrow) cBootDlg(kBootTemplate, &MainWnd, 1, &WindowUserData, &BootData);
    if (!dlg) {
      OutOfMemoryExit();
      return false;
    }
    const intptr_t started = dlg->DoModal(0);
    delete dlg;
    if (started != 1) {
      WriteLog("%s", "Launch : ended at the launch dialog");
      g_endedAtLaunchDialog = true;
      return false;
    }
  }
  IniSettings.Direct3D = BootData.m_nDrawMode == 1 ? 1 : 0;
  return true;
}

// A start file named on the command line replaces the settings' one. A path
// too long for a file is logged and told on the terminal; the game then
// starts at its title (unless the settings name a start file).
void TakeStartFileFromCommandLine(const char* commandLine) {
  if (!commandLine || !*commandLine) return;
  const std::string file = StartFileFromCommandLine(commandLine);
  if (!file.empty()) {
    IniSettings.FreeStage = file;
  } else {
    WriteLog(kStartFileMissing, commandLine);
    std::fprintf(stderr, "brindle: the start file's path is longer than %zu bytes; the game starts at its title\n",
                 platform::kMaxPath);
  }
}

// 60 frames a second, a fade speed of 10, and held keys that repeat after 18
// frames, then every 6.
void SetFrameRateAndKeyRepeat() {
  SceneDirector.m_nFrameRate = 60;
  SceneDirector.m_nFadeSpeed = 10;
  for (cInput& input : PlayerInput) input.SetRepeat(18, 6);
}

// Window or full screen, colour depth and vertical sync from the settings and
// the system data. A mode that cannot be shown ends start-up with a box.
bool ChooseScreenMode(cStartupState& startup) {
  sScreenInputs in;
  in.direct3D = IniSettings.Direct3D;
  in.windowMode = IniSettings.WindowMode;
  in.bpp = IniSettings.Bpp;
  in.vsync = IniSettings.VSync;
  in.desktopBpp = GetDesktopBitsPerPixel();
  in.depthD3D = SystemData.m_DepthFullColour;
  in.depthDD = SystemData.m_DepthPalette;
  in.fullColour = SystemData.m_FullColour != 0;
  const sScreenMode mode = DecideScreenMode(in);
  startup.m_bWindowed.store(mode.windowed);
  DialogSettings.windowed = mode.windowed != 0;
  IniSettings.VSync = mode.vsync;
  IniSettings.Bpp = mode.bpp;
  startup.m_nScreenBpp = mode.bpp;
  if (!mode.accepted) {
    // The log keeps the reason the box gives. No game window exists yet:
    // the box comes in a small window of its own.
    const bool english = IniSettings.English != 0;
    const std::string why = RefusedModeText(mode, in.desktopBpp, english);
    WriteLogText(why);
    MessageBoxSafe(why, english ? kErrorCaptionEn : kErrorBoxCaption, MB_OK | MB_ICONERROR);
    return false;
  }
  if (!OpenMainWindow()) return false;
  if (mode.thickFrame) MainWnd.AddStyle(WS_THICKFRAME);
  return true;
}

// The main window takes the game's title, then the graphics library starts
// on it at 640x480 in the chosen mode. When Direct3D does not start,
// DirectDraw is tried with the window shown.
bool StartScreen(cStartupState& startup, int showState) {
  MainWnd.Init();
  SetWindowText(MainWnd.m_hWnd, SystemData.m_Title);
  const int vsync = IniSettings.VSync != 0;
  sDDInit screen{.bUseD3D = IniSettings.Direct3D,
                 .hWnd = MainWnd.m_hWnd,
                 .width = kScreenWidth,
                 .height = kScreenHeight,
                 .bpp = startup.m_nScreenBpp,
                 .bVSync = vsync,
                 .bWindowed = startup.m_bWindowed.load(),
                 .bUseRefreshRate = vsync,
                 .lpSurfaceTable = SurfaceTable,
                 .lpBitmapTable = BitmapTable,
                 .nSurfaceCount = kSurfaceCount};
  bool up = DDInit(screen);
  if (!up && IniSettings.Direct3D) {
    DDEnd();
    IniSettings.Direct3D = 0;
    ShowWindow(MainWnd.m_hWnd, startup.m_bWindowed.load() ? showState : SW_SHOWMAXIMIZED);
    screen.bUseD3D = 0;
    up = DDInit(screen);
  }
  if (!up) {
    // Ending without a word would leave the user guessing.
    WriteLogBox("%s", kScreenInitFailed);
    return false;
  }
  // Which drawing mode runs is known only now: the 8-bit screen's and
  // Direct3D's rules for the settings apply from here.
  ApplySettingsInForce(IniSettings, startup.m_nScreenBpp, lpDTCon != nullptr);
  // Under Direct3D the twin surfaces share their source's texture.
  if (lpDTCon) {
    lpDTCon->strTextureError = kTextureError;
    LinkTwinSurfaces(SurfaceTable);
  }
  return true;
}

// A window goes back where Window.dat left it (under Direct3D with a
// sizeable frame, at its size too), maximised if it was; full screen shows
// maximised under DirectDraw. The display report then goes to the log.
void ShowMainWindow(cStartupState& startup, int showState) {
  if (startup.m_bWindowed.load() && LoadUserFile(WindowData, kWindowDataPath)) {
    RECT r{0, 0, 0, 0};
    GetWindowRect(MainWnd.m_hWnd, r);
    int w = r.right - r.left, h = r.bottom - r.top;
    if (lpDTCon && IniSettings.WindowMode == 2 && WindowData.m_nWidth > 0 && WindowData.m_nHeight > 0) {
      w = WindowData.m_nWidth;
      h = WindowData.m_nHeight;
    }
    SetWindowPos(MainWnd.m_hWnd, WindowData.m_nX, WindowData.m_nY, w, h);
    if (WindowData.m_bMaximised) showState = SW_SHOWMAXIMIZED;
  }
  ShowWindow(MainWnd.m_hWnd, (lpDTCon || startup.m_bWindowed.load()) ? showState : SW_SHOWMAXIMIZED);
  WriteDisplayReport(1);
}

// Under Direct3D, or DirectDraw with a palette: the palette bitmap gives the
// palette and, on a 256-colour project or a 16-bit screen, the transparent
// colour; a full-colour project keys on the system data's colour.
bool LoadPaletteAndTransparentColour(cStartupState& startup) {
  if (!(lpDTCon || (lpDDCon && lpDDPalette))) return true;
  const std::string& paletteFile = BitmapTable[kSurfPalette].strFile;
  if (!DDLoadPaletteFromFile(PalTable, paletteFile, startup.m_bWindowed.load())) {
    WriteLogBoxDetail(BmpFileFailure(paletteFile), "%s%s", paletteFile.c_str(), kTableLoadFailed);
    return false;
  }
  std::memcpy(PalWork, PalTable, sizeof PalTable);
  const bool fullColour = SystemData.m_FullColour != 0;
  if (!fullColour || startup.m_nScreenBpp == 16) {
    if (!DDSetTransmit(paletteFile)) {
      WriteLogBoxDetail(BmpFileFailure(paletteFile), "%s%s", paletteFile.c_str(), kTableLoadFailed);
      return false;
    }
    if (fullColour) {
      DDRGBTRIPLE key;
      key.rgbtRed = SystemData.m_ColourKey[0];
      key.rgbtGreen = SystemData.m_ColourKey[1];
      key.rgbtBlue = SystemData.m_ColourKey[2];
      if (lpDTCon) lpDTCon->rgbTransmit = key;
      if (lpDDCon) lpDDCon->rgbTransmit = key;
    }
  } else {
    DDSetTransmit(SystemData.m_ColourKey[0], SystemData.m_ColourKey[1], SystemData.m_ColourKey[2]);
  }
  return true;
}

// DirectDraw presents by a blit instead of a flip in a window, without
// vertical sync, or when the screen refreshes slower than the frame rate.
void ChoosePresentation(cStartupState& startup) {
  if (lpDTCon) return;
  const int refresh = DDSettings.nRefreshRate > 0 ? DDSettings.nRefreshRate : 60;
  startup.m_bPresentByBlit.store(startup.m_bWindowed.load() || IniSettings.VSync == 0 ||
                                 refresh < SceneDirector.m_nFrameRate);
}

// The debug picture, then the fonts in the system data's face (with the
// settings' cache mode where the font table leaves it open) and their digit
// surfaces.
bool LoadDebugPictureAndFonts() {
  const int debugPicture[] = {kSurfDebug};
  if (!DDLoadBitmaps(SurfaceTable, debugPicture, 1)) return false;
  for (FONTDATA& f : FontTable) {
    std::strncpy(f.szFace, GetFontFace(SystemData.m_FontFace), sizeof f.szFace - 1);
    f.szFace[sizeof f.szFace - 1] = 0;
    if (f.nCacheMode == 2) f.nCacheMode = lpDTCon ? IniSettings.D3D_FontCache : IniSettings.DD_FontCache;
  }
  if (!CreateFonts(Fonts, FontTable, kFontCount)) {
    WriteLogBox("%s", kFontFailed);
    return false;
  }
  Fonts[1].m_bIcons = SystemData.m_IconLetters;
  Fonts[1].m_bCenterGlyph = SystemData.m_CenterGlyph;
  if (!CreateDigitSurfaces(DigitSD, DigitTable, kFontCount, Fonts, FontTable)) {
    WriteLogBox("%s", kFontFailed);
    return false;
  }
  return true;
}

// The players' button masks, the key configuration (the default one when it
// cannot be read) and the options.
void LoadKeysAndOptions() {
  for (cInput& input : PlayerInput) input.InitButtonMasks();
  if (!LoadKeyConfig(kPathTable[PATH_KEY_CONFIG], KeyConfig)) SetDefaultKeyConfig(KeyConfig);
  LoadUserFile(OptionData, kPathTable[PATH_OPTION]);
}

// The sound table: slots 0 to kDatabaseSoundBase hold the system sounds,
// slot kDatabaseSoundBase + n the database's sound n (from 1). A system sound
// missing from the system data is logged, takes the first one's file and
// closes the program.
void BuildSoundTable() {
  const size_t base = kDatabaseSoundBase;
  const size_t dbSounds = Database.m_Sounds.size();
  const size_t slots = dbSounds + base;
  SoundEntries.assign(slots, DSDATA());
  SoundDefs.assign(slots, DSSOUNDDEF());
  for (size_t i = 0; i <= base && i < slots; ++i) {
    if (i >= SystemData.m_SystemSounds.size()) {
      WriteLog("err V[%d] ( %d , %d )", static_cast<int>(i), static_cast<int>(SystemData.m_SystemSounds.size()), 4);
      RequestMainWindowClose();
      SoundDefs[i].path = SystemData.m_SystemSounds.empty() ? std::string() : SystemData.m_SystemSounds[0];
    } else {
      SoundDefs[i].path = SystemData.m_SystemSounds[i];
    }
  }
  for (size_t n = 1; n < dbSounds; ++n) SoundDefs[base + n].path = Database.m_Sounds[n].m_File;
  for (DSSOUNDDEF& d : SoundDefs) {
    d.count = 1;
    d.volume = 0;
    d.flag = 1;
  }
}

// The music player when the options have music on, then the sound effects
// at the options' effect volume.
bool StartMusicAndSound() {
  if (nm::opt::MusicOn(OptionData)) InitBgmManager();
  BuildSoundTable();
  // Without an audio device the program runs silently (one log line).
  if (!DS_Init(MainWnd.m_hWnd, 22050, 8, 1)) {
    WriteLogBox("%s", kSoundInitFailed);
    return false;
  }
  const int volumeIndex = std::clamp<int>(OptionData.m_SoundVolume, 0, 10);
  DS_LoadSounds(SoundEntries, SoundDefs, kEffectVolume[volumeIndex]);
  return true;
}

// The world map and the common palette; one that cannot be read ends
// start-up with a box naming it and the reader's reason.
bool LoadWorldMapAndCommonPalette() {
  for (const int file : {PATH_WORLD_MAP, PATH_COMMON_PALETTE}) {
    ClearLastReadFailure();
    const bool loaded = file == PATH_WORLD_MAP ? WorldMap.Load(kPathTable[file]) : CommonPalette.Load(kPathTable[file]);
    if (!loaded) {
      const cReadFailure& failure = LastReadFailure();
      WriteLogBoxDetail(failure.Failed() ? failure.Text() : std::string(), kLoadFailed2, kPathTable[file]);
      return false;
    }
  }
  FillStartupReadContext();
  return true;
}

// A start file (the newest numbered one of its name) is played at once as a
// free-play stage; one that does not exist is logged and told on the
// terminal, and the game starts at its title. False when the stage refuses
// to start, or when what the path names is no file that can be read (a
// folder, a FIFO, a device, a symbolic link loop), which is never opened.
bool PlayStartFile(cStartupState& startup, const sStartupHooks& hooks) {
  if (IniSettings.FreeStage.empty()) return true;
  IniSettings.FreeStage = ResolveStartFile(IniSettings.FreeStage);
  const std::string problem = FileProblem(IniSettings.FreeStage);
  if (!problem.empty() && problem != "missing") {
    WriteLogBoxDetail(problem, kStartFileMissing, IniSettings.FreeStage.c_str());
    return false;
  }
  if (!problem.empty()) {
    WriteLog(kStartFileMissing, IniSettings.FreeStage.c_str());
    // The title follows; the terminal says why no stage started.
    std::fprintf(stderr, "brindle: start file %s not found; the game starts at its title\n",
                 StartFileForTerminal(IniSettings.FreeStage).c_str());
    IniSettings.FreeStage.clear();
    return true;
  }
  startup.m_bStartFilePlay.store(1);
  ClearLastBoxText();
  if (!hooks.StartFreeStage || !hooks.StartFreeStage(IniSettings.FreeStage, 1)) {
    // A refusal that showed no box of its own still names the file.
    if (LastBoxText().empty()) WriteLogBox(kStartFileMissing, IniSettings.FreeStage.c_str());
    return false;
  }
  nm::save::NextPartChain(SaveData) = 0;
  SceneDirector.m_nGameType = kGameTypeFree;
  SceneDirector.m_bRankings = 1;
  SceneDirector.m_nTitleItem = kTitleFree;
  SceneDirector.m_nMode = kModePlay;
  SceneDirector.m_nPrevMode = 0;
  return true;
}

}  // namespace

bool InitApp(const char* commandLine, int showState) {
  g_endedAtLaunchDialog = false;
  SeedRandom(GetTickCount32());
  SetDataReadingSwitches();
  cStartupState& startup = SceneDirector.m_Startup;
  const sStartupHooks hooks = startup.Hooks();
  // The engine's command, condition and parameter tables.
  if (hooks.BuildParamTable) hooks.BuildParamTable();
  if (!PrepareFolders()) return false;
  if (!LoadDatabaseAndSystemData(startup, hooks)) return false;
  ReadSettings();
  RegisterAppDialogTemplates();
  if (!AskAtLaunchDialog()) return false;
  TakeStartFileFromCommandLine(commandLine);
  SetFrameRateAndKeyRepeat();
  if (!ChooseScreenMode(startup)) return false;
  if (!StartScreen(startup, showState)) return false;
  ShowMainWindow(startup, showState);
  if (!LoadPaletteAndTransparentColour(startup)) return false;
  ChoosePresentation(startup);
  if (!LoadDebugPictureAndFonts()) return false;
  LoadKeysAndOptions();
  // An 8-bit screen draws with the options' palette variant.
  if (startup.m_nScreenBpp == 8 && hooks.LoadHbtPalette && !hooks.LoadHbtPalette(nm::opt::PaletteVariant(OptionData)))
    return false;
  if (!StartMusicAndSound()) return false;
  if (!LoadWorldMapAndCommonPalette()) return false;
  return PlayStartFile(startup, hooks);
}

void LogFontUse() {
  if (lpDTCon || lpDDCon) {
    if (Fonts[0].m_lpFastFontFullAdd) WriteLog("Font10 : %d", Fonts[0].m_lpFastFontFullAdd->m_nUsed);
    if (Fonts[1].m_lpFastFontFullAdd) WriteLog("Font16 : %d", Fonts[1].m_lpFastFontFullAdd->m_nUsed);
  }
}

void ExitApp() {
  for (DSDATA& e : SoundEntries) DS_ReleaseSound(e);
  DS_End();
  BgmManager.Release();
  SceneDirector.DeleteAllScenes();
  for (Font& f : Fonts) f.Destroy();
  for (DDSURFACEDATA& sd : DigitSD) DDReleaseSurface(&sd);
  DDEnd();
  cHook::UnhookAll();
}
