// ctest-label: app
// Start-up on broken copies of the sample project: each failing step shows
// or logs its own message; a start-up that fails ends with exit code 1 and
// says why on standard error too.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace apptest;

struct FailCase {
  const char* name;
  void (*breakIt)(const fs::path& project);
  const char* text;  // UTF-8, in the log or on standard error (an unshown box)
  bool startsUp;
  const char* errText = nullptr;  // UTF-8, also on standard error when given
};

void NoSystem(const fs::path& p) { fs::remove(p / "data" / "System.dat"); }
// The version word 791 and two bytes of the four-byte field count.
void CutSystem(const fs::path& p) { WriteText(p / "data" / "System.dat", std::string("\x17\x03\0\0\x01\0", 6)); }
// All zero: version 0, no fields, no strings; every name the system data
// holds is empty.
void ZeroSystem(const fs::path& p) { WriteText(p / "data" / "System.dat", std::string(64, '\0')); }
// "garb" as the version word.
void GarbageSystem(const fs::path& p) { WriteText(p / "data" / "System.dat", "garbage!"); }
void BrokenDatabase(const fs::path& p) { WriteText(p / "data" / "database" / "Sound.dat", "xx"); }
void IniWithoutExit(const fs::path& p) {
  WriteText(p / "System.ini", "Direct3D=1\nWindowMode=1\n");
  // The defaults then ask for the drawing mode: answered before, do not ask.
  WriteBootAnswer(p, true);
}
// System.ini that cannot be read at all: missing, a folder or a FIFO. The
// defaults then ask for the drawing mode: answered before, do not ask.
void NoIni(const fs::path& p) {
  fs::remove(p / "System.ini");
  WriteBootAnswer(p, true);
}
void IniFolder(const fs::path& p) {
  NoIni(p);
  fs::create_directory(p / "System.ini");
}
void IniFifo(const fs::path& p) {
  NoIni(p);
  mkfifo((p / "System.ini").c_str(), 0600);
}
void Bpp24(const fs::path& p) { WriteText(p / "System.ini", "Direct3D=0\nWindowMode=0\nBpp=24\nExit\n"); }
void WindowAt16(const fs::path& p) { WriteText(p / "System.ini", "Direct3D=1\nWindowMode=1\nBpp=16\nExit\n"); }
void WindowAt16English(const fs::path& p) {
  WriteText(p / "System.ini", "English=1\nDirect3D=0\nWindowMode=1\nBpp=16\nExit\n");
}
void Bpp24English(const fs::path& p) {
  WriteText(p / "System.ini", "English=1\nDirect3D=0\nWindowMode=0\nBpp=24\nExit\n");
}
// A 256-colour full screen (the sample's system data is not full colour).
void EightBit(const fs::path& p) { WriteText(p / "System.ini", "Direct3D=0\nWindowMode=0\nBpp=8\nExit\n"); }
void EightBitNoBlendTable(const fs::path& p) {
  EightBit(p);
  fs::remove(p / "bmp" / "hbt" / "hbt00.dat");
}
void NoDebugPicture(const fs::path& p) { fs::remove(p / "bmp" / "Debug.bmp"); }
// Long enough for the header, but without the bitmap signature.
void GarbagePalette(const fs::path& p) { WriteText(p / "bmp" / "plt" / "Palette.bmp", std::string(200, 'x')); }
void NoPalette(const fs::path& p) { fs::remove(p / "bmp" / "plt" / "Palette.bmp"); }
void NoDatabaseFile(const fs::path& p) { fs::remove(p / "data" / "database" / "Sound.dat"); }
void NoWorldMap(const fs::path& p) { fs::remove(p / "data" / "WorldMap.dat"); }
void NoCommonPalette(const fs::path& p) { fs::remove(p / "data" / "CommonPalette.cplt4"); }
// The version word 791 and two bytes of the four-byte field count.
void CutWorldMap(const fs::path& p) { WriteText(p / "data" / "WorldMap.dat", std::string("\x17\x03\0\0\x01\0", 6)); }
// The version word 792, then the rest of the file.
void NewerCommonPalette(const fs::path& p) {
  const fs::path f = p / "data" / "CommonPalette.cplt4";
  WriteText(f, std::string("\x18\x03\0\0", 4) + ReadText(f).substr(4));
}
void Fine(const fs::path&) {}

class StartupFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(StartupFailure, ShowsItsMessage) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  const FailCase& c = GetParam();
  testsupport::TempDir tmp;
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  c.breakIt(project);
  const RunResult r = RunHeadless(project);
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.exitCode, c.startsUp ? 0 : 1) << r.stderrText;
  EXPECT_EQ(r.startedUp, c.startsUp) << r.log;
  if (!c.startsUp) {
    EXPECT_NE(r.stderrText.find("brindle: start-up failed: "), std::string::npos) << r.stderrText;
    EXPECT_NE(r.log.find("Start-up : failed"), std::string::npos) << r.log;
    // The run's last line says how it ended, after anything the way out wrote.
    const std::string last = "\nExit : start-up failed\n";
    EXPECT_TRUE(r.log.ends_with(last)) << r.log;
  }
  const std::string seen = r.log + r.stderrText;
  EXPECT_NE(seen.find(c.text), std::string::npos) << "log:\n" << r.log << "\nstderr:\n" << r.stderrText;
  if (c.errText) {
    EXPECT_NE(r.stderrText.find(c.errText), std::string::npos) << r.stderrText;
  }
  EXPECT_EQ(r.log.rfind("App : ver 791", 0), 0u) << r.log;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, StartupFailure,
    ::testing::Values(
        FailCase{"SystemData", NoSystem, "data\\System.dat の読み込みに失敗…", false},
        // The reader stops at the field count, byte 4, and the message says so.
        FailCase{"SystemDataCut", CutSystem, "needs 4 bytes, 2 left, at byte 4", false},
        // Its sounds name no file, and the log says so.
        FailCase{"SystemDataZero", ZeroSystem, "\n(unnamed) の読み込みに失敗しました！ (no file name given)\n", true},
        FailCase{"SystemDataGarbage", GarbageSystem,
                 "data\\System.dat の読み込みに失敗… (version word: 1651663207 is no version (a damaged file, or no "
                 "data file), at byte 0)",
                 false},
        FailCase{"Database", BrokenDatabase, "データベースの読み込みに失敗…", false},
        FailCase{"IniWithoutExit", IniWithoutExit, "System.ini の読み込みに失敗しました！ (ends before its Exit line)",
                 true},
        FailCase{"IniMissing", NoIni, "System.ini の読み込みに失敗しました！ (missing)", true},
        FailCase{"IniFolder", IniFolder, "System.ini の読み込みに失敗しました！ (is a folder)", true},
        FailCase{"IniFifo", IniFifo, "System.ini の読み込みに失敗しました！ (is a FIFO)", true},
        // The refused depth names the setting to change, Bpp; in a window
        // the dummy driver's desktop depth, 32, is the one to match.
        FailCase{"DepthGeneral", Bpp24,
                 "画面モードが不正です！\nSystem.iniと画面の設定を見直して下さい！\nSystem.ini の Bpp を 16 か 32 "
                 "にして下さい。",
                 false},
        FailCase{"DepthWindow", WindowAt16,
                 "画面モードが不正です！\nウインドウモードではSystem.iniの設定と画面の色の設定を合わせて下さい！\n"
                 "System.ini の Bpp を画面の色数（32）か 0 にして下さい。",
                 false},
        FailCase{"DepthGeneralEnglish", Bpp24English,
                 "This screen mode cannot be used (Bpp=24).\nSet Bpp in System.ini to 16 or 32, and check the "
                 "screen's settings.",
                 false},
        FailCase{"DepthWindowEnglish", WindowAt16English,
                 "This screen mode cannot be used (Bpp=16).\nIn a window, set Bpp in System.ini to the desktop's "
                 "colour depth (32) or to 0.",
                 false},
        FailCase{"DebugPicture", NoDebugPicture, "bmp\\Debug.bmp の読み込みに失敗！", false},
        // The palette's box names the file and the bitmap reader's reason.
        FailCase{"GarbagePalette", GarbagePalette, "bmp\\plt\\Palette.bmp の読み込みに失敗！ (not a bitmap)", false,
                 "start-up failed: bmp\\plt\\Palette.bmp の読み込みに失敗！ not a bitmap"},
        FailCase{"NoPalette", NoPalette, "bmp\\plt\\Palette.bmp の読み込みに失敗！ (missing)", false,
                 "start-up failed: bmp\\plt\\Palette.bmp の読み込みに失敗！ missing"},
        FailCase{"DatabaseFileMissing", NoDatabaseFile, "データベースの読み込みに失敗…", false,
                 "start-up failed: データベースの読み込みに失敗…"},
        FailCase{"BlendTable", EightBitNoBlendTable, "bmp\\hbt\\hbt00.dat の読み込みに失敗！", false},
        FailCase{"EightBitScreen", EightBit, "Bpp : 8", true},
        FailCase{"WorldMap", NoWorldMap, "data\\WorldMap.dat のロードに失敗！ (file missing)", false,
                 "start-up failed: data\\WorldMap.dat のロードに失敗！ file missing"},
        // The reader stops at the field count, byte 4, and the box and the terminal say so.
        FailCase{"WorldMapCut", CutWorldMap,
                 "data\\WorldMap.dat のロードに失敗！ (field count: needs 4 bytes, 2 left, at byte 4)", false,
                 "start-up failed: data\\WorldMap.dat のロードに失敗！ field count: needs 4 bytes, 2 left, at byte 4"},
        FailCase{"CommonPalette", NoCommonPalette, "data\\CommonPalette.cplt4 のロードに失敗！ (file missing)", false,
                 "start-up failed: data\\CommonPalette.cplt4 のロードに失敗！ file missing"},
        FailCase{"CommonPaletteNewer", NewerCommonPalette,
                 "data\\CommonPalette.cplt4 のロードに失敗！ (version word: 792 is newer than this program's 791, at "
                 "byte 0)",
                 false,
                 "start-up failed: data\\CommonPalette.cplt4 のロードに失敗！ version word: 792 is newer than this "
                 "program's "
                 "791, at byte 0"},
        FailCase{"NothingBroken", Fine, "Start-up : done", true}),
    [](const ::testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST(Startup, MissingStartFileIsLoggedAndTheTitleFollows) {
  ASSERT_FALSE(SampleProject().empty());
  testsupport::TempDir tmp;
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  const RunResult r = RunHeadless(project, {"data/stg4/Nothing.stg4_000"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.startedUp);
  EXPECT_NE(r.log.find("「data\\stg4\\Nothing.stg4_000」の読み込みに失敗しました！"), std::string::npos) << r.log;
  // The terminal names it too, as the user's system writes it.
  EXPECT_NE(r.stderrText.find("data/stg4/Nothing.stg4_000 not found; the game starts at its title"), std::string::npos)
      << r.stderrText;
}

// A start file named by System.ini is data: its control characters are
// escaped on the terminal and in the log, so the name cannot steer the
// terminal (clear the screen, ring, rewrite the line) nor start a line.
TEST(Startup, ControlCharactersOfAStartFileFromSystemIniAreEscaped) {
  ASSERT_FALSE(SampleProject().empty());
  testsupport::TempDir tmp;
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  WriteText(project / "System.ini",
            "Direct3D=1\nWindowMode=1\nEnglish=1\nFreeStage=data\\stg4\\Evil\x1b[2J\a\r\x7f.stg4_000\nExit\n");
  const RunResult r = RunHeadless(project);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.startedUp) << r.log << r.stderrText;
  const std::string shown = "Evil\\x1b[2J\\x07\\r\\x7f.stg4_000";
  EXPECT_NE(r.stderrText.find("brindle: start file " + project.string() + "/data/stg4/" + shown +
                              " not found; the game starts at its title\n"),
            std::string::npos)
      << r.stderrText;
  EXPECT_NE(r.log.find("「data\\stg4\\" + shown + "」の読み込みに失敗しました！"), std::string::npos) << r.log;
  for (const char c : {'\x1b', '\a', '\r', '\x7f'}) {
    EXPECT_EQ(r.stderrText.find(c), std::string::npos) << static_cast<int>(c);
    EXPECT_EQ(r.log.find(c), std::string::npos) << static_cast<int>(c);
  }
}

// A path that cannot be a start file at all (longer than 259 bytes) is told
// the same way; the title follows.
TEST(Startup, OverlongStartFileIsToldAndTheTitleFollows) {
  ASSERT_FALSE(SampleProject().empty());
  testsupport::TempDir tmp;
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  const RunResult r = RunHeadless(project, {"data/stg4/" + std::string(250, 'a') + ".stg4_000"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.startedUp) << r.log << r.stderrText;
  EXPECT_NE(r.stderrText.find("path is longer than 259 bytes"), std::string::npos) << r.stderrText;
  EXPECT_NE(r.log.find(std::string(250, 'a') + ".stg4_000」の読み込みに失敗しました！"), std::string::npos) << r.log;
}

// A start file that exists but cannot be played ends start-up with exit code
// 1, its name in the box, the log and on standard error.
TEST(Startup, StartFileThatCannotBePlayedFailsByName) {
  ASSERT_FALSE(SampleProject().empty());
  const struct {
    const char* file;  // written with a few bytes that are no stage
    const char* arg;
    const char* text;  // UTF-8, on standard error
  } cases[] = {
      {"data/stg4/Broken.stg4_791", "data/stg4/Broken.stg4_791",
       "ステージファイル data\\stg4\\Broken.stg4_791 の読み込みに失敗しました！"},
      // Not a numbered stage file: no stage of that name can be found.
      {"notes.txt", "notes.txt", "「notes.txt」の読み込みに失敗しました！"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arg);
    testsupport::TempDir tmp;
    const fs::path project = tmp.path() / "game";
    CopyTree(SampleProject(), project);
    WriteText(project / c.file, "xx");
    const RunResult r = RunHeadless(project, {c.arg});
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.exitCode, 1) << r.stderrText;
    EXPECT_FALSE(r.startedUp);
    EXPECT_NE(r.stderrText.find(std::string("brindle: start-up failed: ") + c.text), std::string::npos) << r.stderrText;
    EXPECT_NE(r.log.find("Start-up : failed"), std::string::npos) << r.log;
  }
}

TEST(Startup, ALogThatCannotBeMadeIsToldOnStandardError) {
  ASSERT_FALSE(SampleProject().empty());
  testsupport::TempDir tmp;
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  fs::create_directories(project / "Report_Game.txt");  // a folder where the log should go
  const RunResult r = RunHeadless(project);
  EXPECT_NE(r.exitCode, 0);
  EXPECT_FALSE(r.startedUp);
  EXPECT_NE(r.stderrText.find("Report_Game.txt"), std::string::npos) << r.stderrText;
  EXPECT_NE(r.stderrText.find(": it is a folder\n"), std::string::npos) << r.stderrText;
}

// A path that is neither a project folder nor a file inside one is refused
// by name, with a non-zero exit, before anything is written.
TEST(Startup, WrongProjectPathIsRefusedByName) {
  testsupport::TempDir tmp;
  const fs::path cwd = tmp.path() / "cwd";
  const fs::path empty = tmp.path() / "not-a-game";
  fs::create_directories(cwd);
  fs::create_directories(empty);
  WriteText(tmp.path() / "loose.stg4_791", "x");
  const std::string paths[] = {(tmp.path() / "no" / "such" / "game").string(), empty.string(),
                               (tmp.path() / "loose.stg4_791").string()};
  const fs::path before = fs::current_path();
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    fs::current_path(cwd);
    Process p({path}, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=1"},
              tmp.path() / "stderr.txt");
    fs::current_path(before);
    p.Wait(30);
    EXPECT_FALSE(p.signalled);
    EXPECT_NE(p.exitCode, 0);
    const std::string err = p.Stderr();
    EXPECT_NE(err.find(path + " is not a game project folder"), std::string::npos) << err;
    EXPECT_NE(err.find("data folder"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(cwd));
    EXPECT_TRUE(fs::is_empty(empty));
  }
}

TEST(Startup, LaunchDialogIsSkippedWhenBootDataSaysSo) {
  ASSERT_FALSE(SampleProject().empty());
  testsupport::TempDir tmp;
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  WriteText(project / "System.ini", "Direct3D=2\nWindowMode=1\nExit\n");
  WriteBootAnswer(project, false);
  const RunResult r = RunHeadless(project);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.startedUp) << r.log << r.stderrText;
  // DirectDraw in a window: its display report, not the Direct3D one.
  EXPECT_NE(r.log.find("VRAM Total"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Direct3D : "), std::string::npos) << r.log;
}

}  // namespace
