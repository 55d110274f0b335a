// ctest-label: app
// What start-up hands on from the settings: the DirectDraw stretching that
// decides which copies of the chip sheets the drawing takes, the language of
// the file choosers and the program's dialogs, and every display setting of
// System.ini in force as the graphics library is set up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/EngineWiring.h"
#include "app/dialogs/DialogSettings.h"
#include "app/frame/App.h"
#include "app/frame/IniSettings.h"
#include "app/frame/ProgramObjects.h"
#include "base/DlgWindow.h"
#include "base/FileDialog.h"
#include "engine/objects/ChipSheets.h"
#include "media/graphics/DDCore.h"
#include "media/graphics/Font.h"
#include "platform/CloseRequest.h"
#include "platform/FileSystem.h"
#include "tests/app/app_process.h"
#include "tests/base/dialog_test_support.h"
#include "tests/support/TestSupport.h"

namespace {

struct StretchCase {
  const char* name;
  int32_t setting;  // DD_VideoStretch as read from System.ini
  int screenBpp;
  bool direct3D;
  bool firstCopies;  // expected: the drawing takes the first copies
};

class VideoStretchInForce : public ::testing::TestWithParam<StretchCase> {
 protected:
  void TearDown() override {
    sIniSettings off;
    ApplySettingsInForce(off, 32, false);
  }
};

// Block chip 17 lies in sheet 2 (first copy) or 3 (second); character chip 0
// in sheet 4 or its second copy 22; the stretched overlay sheet is 43 or 44
// and the first work surface 67 or 68.
TEST_P(VideoStretchInForce, ChoosesTheCopiesOfTheChipSheets) {
  const StretchCase& c = GetParam();
  // No back end runs in this program: the choice rests on the switch alone.
  ASSERT_EQ(lpDTCon, nullptr);
  sIniSettings ini;
  ini.DD_VideoStretch = c.setting;
  ApplySettingsInForce(ini, c.screenBpp, c.direct3D);
  EXPECT_EQ(ini.DD_VideoStretch != 0, c.firstCopies) << "the setting holds what is in force";

  ChipSource block;
  GetChipRect(&block, kChipOwnerOther, kChipBlock, 17, 0, nullptr, 0);
  EXPECT_EQ(block.lpChosen, &SurfaceTable[c.firstCopies ? 2 : 3]);
  ChipSource chara;
  GetChipRect(&chara, kChipOwnerOther, kChipChara, 0, 0, nullptr, 0);
  EXPECT_EQ(chara.lpChosen, &SurfaceTable[c.firstCopies ? 4 : 22]);
  SelectChipSheets();
  EXPECT_EQ(ChipStretchSheets[0], &SurfaceTable[c.firstCopies ? 43 : 44]);
  EXPECT_EQ(ChipStretchSheets[1], &SurfaceTable[c.firstCopies ? 67 : 68]);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, VideoStretchInForce,
    ::testing::Values(StretchCase{"DirectDrawStretchOn", 1, 32, false, true},
                      StretchCase{"DirectDraw16BitStretchOn", 1, 16, false, true},
                      StretchCase{"AnyNonZeroIsOn", 2, 32, false, true}, StretchCase{"StretchOff", 0, 32, false, false},
                      StretchCase{"Direct3D", 1, 32, true, false}, StretchCase{"EightBitScreen", 1, 8, false, false}),
    [](const ::testing::TestParamInfo<StretchCase>& info) { return std::string(info.param.name); });

// The chooser's own labels (here the save chooser's name label) and the
// program's dialogs follow the English setting.
TEST(SettingsInForce, EnglishSwitchesTheFileChoosersOwnLabels) {
  testsupport::ProjectFolder project({"data", "data/stg4"});
  const struct {
    int32_t english;
    std::string label;
  } cases[] = {
      {1, "File name:"}, {0, "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x3a"},  // ファイル名:
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    sIniSettings ini;
    ini.English = c.english;
    ApplyLanguageSetting(ini);
    EXPECT_EQ(DialogSettings.english, c.english != 0) << "the launch and name-entry dialogs' labels";
    dlgtest::DialogHarness h;
    std::string label;
    std::string path;
    SetDialogOpenedHook([&](platform::HWND d) {
      label = GetDlgItem(d, kFileDlgNameLabel)->Text();
      h.Key(platform::VK_ESCAPE);
    });
    EXPECT_FALSE(SaveFileDialog(&h.owner, path, "data\\stg4\\", "Save", "StageFile ( *.stg4_* )\0*.stg4_*\0",
                                "stg4_791", false));
    SetDialogOpenedHook({});
    EXPECT_EQ(label, c.label);
  }
  ApplyLanguageSetting(sIniSettings{});
}

// ---- The display settings reach the graphics set-up ----

// What was in force once start-up had ended, in one line: the back end,
// window, depth, vertical sync and refresh switch the library was set up
// with, the chip sheets' stretching, and the three fonts' cache modes.
std::string InForce() {
  char line[160];
  std::snprintf(line, sizeof line, "d3d %d window %d bpp %d vsync %d refresh %d stretch %d cache %d %d %d",
                lpDTCon != nullptr ? 1 : 0, DDSettings.bWindowed, DDSettings.nBpp, DDSettings.bVSync,
                DDSettings.bUseRefreshRate, ChipVideoStretch, Fonts[0].m_nCacheMode, Fonts[1].m_nCacheMode,
                Fonts[2].m_nCacheMode);
  return line;
}

// Runs the player's start-up in a child of this test program, headless, on
// `project`; once the log says start-up is done, the child writes InForce()
// to `out` and closes. Returns the child's exit code (-1: killed).
int RunStartupInChild(const std::filesystem::path& project, const std::filesystem::path& out) {
  const std::filesystem::path runtime = project / ".runtime";
  std::filesystem::create_directories(runtime);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(project.c_str()) != 0) _exit(3);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    platform::SetProjectRoot(project.string());
    std::thread([project, out] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (apptest::ReadText(project / "Report_Game.txt").find("Start-up : done") == std::string::npos) {
        if (std::chrono::steady_clock::now() > until) _exit(4);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      apptest::WriteText(out, InForce());
      platform::RequestMainWindowClose();
    }).detach();
    _exit(WinMain(sLaunch{}, PlayerWiring()));
  }
  if (pid < 0) return -1;
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct DisplayCase {
  const char* name;
  const char* ini;  // System.ini's display lines
  const char* inForce;
};

class DisplaySettingsInForce : public ::testing::TestWithParam<DisplayCase> {};

// Full screen, so that the depth is the settings' and not the desktop's.
// Vertical sync 2 (automatic) is on under Direct3D and off under DirectDraw;
// the font cache of the back end that runs goes to fonts 0 and 1 (font 2
// never caches); stretching is off under Direct3D and on an 8-bit screen.
TEST_P(DisplaySettingsInForce, ReachTheGraphicsSetUp) {
  ASSERT_FALSE(apptest::SampleProject().empty()) << "make-sample-project failed";
  const DisplayCase& c = GetParam();
  testsupport::TempDir tmp;
  const std::filesystem::path project = tmp.path() / "game";
  apptest::CopyTree(apptest::SampleProject(), project);
  apptest::WriteText(project / "System.ini", std::string(c.ini) + "ShowFps=0\nEnglish=1\nExit\n");
  const std::filesystem::path out = tmp.path() / "in-force.txt";
  EXPECT_EQ(RunStartupInChild(project, out), 0) << apptest::ReadText(project / "Report_Game.txt");
  EXPECT_EQ(apptest::ReadText(out), c.inForce) << apptest::ReadText(project / "Report_Game.txt");
}

INSTANTIATE_TEST_SUITE_P(
    Settings, DisplaySettingsInForce,
    ::testing::Values(
        DisplayCase{"Direct3D16BitSyncCacheOn",
                    "Direct3D=1\nWindowMode=0\nBpp=16\nVSync=1\nD3D_FontCache=1\nDD_FontCache=0\nDD_VideoStretch=1\n",
                    "d3d 1 window 0 bpp 16 vsync 1 refresh 1 stretch 0 cache 1 1 0"},
        DisplayCase{"Direct3DAutomaticSyncCacheOff",
                    "Direct3D=1\nWindowMode=0\nBpp=32\nVSync=2\nD3D_FontCache=0\nDD_FontCache=1\nDD_VideoStretch=0\n",
                    "d3d 1 window 0 bpp 32 vsync 1 refresh 1 stretch 0 cache 0 0 0"},
        DisplayCase{"DirectDrawSyncStretchCacheOn",
                    "Direct3D=0\nWindowMode=0\nBpp=32\nVSync=1\nD3D_FontCache=0\nDD_FontCache=1\nDD_VideoStretch=1\n",
                    "d3d 0 window 0 bpp 32 vsync 1 refresh 1 stretch 1 cache 1 1 0"},
        DisplayCase{"DirectDraw16BitNoSyncCacheOff",
                    "Direct3D=0\nWindowMode=0\nBpp=16\nVSync=0\nD3D_FontCache=1\nDD_FontCache=0\nDD_VideoStretch=1\n",
                    "d3d 0 window 0 bpp 16 vsync 0 refresh 0 stretch 1 cache 0 0 0"},
        DisplayCase{"DirectDrawAutomaticSyncIsOff",
                    "Direct3D=0\nWindowMode=0\nBpp=32\nVSync=2\nD3D_FontCache=0\nDD_FontCache=1\nDD_VideoStretch=0\n",
                    "d3d 0 window 0 bpp 32 vsync 0 refresh 0 stretch 0 cache 1 1 0"},
        DisplayCase{"DirectDrawEightBitStretchIsOff",
                    "Direct3D=0\nWindowMode=0\nBpp=8\nVSync=1\nD3D_FontCache=0\nDD_FontCache=1\nDD_VideoStretch=1\n",
                    "d3d 0 window 0 bpp 8 vsync 1 refresh 1 stretch 0 cache 1 1 0"}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

}  // namespace
