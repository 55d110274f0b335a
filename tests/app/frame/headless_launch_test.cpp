// ctest-label: app
// Headless, nobody can answer the launch dialog: when the settings leave the
// drawing mode open, the stored choice in user_data\Boot.dat (or the default,
// Direct3D) is taken without asking, and the log says which.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace apptest;

// user_data/Boot.dat with the mode and "ask again": version 791, two
// fields, no strings.
void WriteAskingBoot(const fs::path& project, bool direct3D) {
  const unsigned char boot[] = {0x17, 0x03, 0, 0, 2, 0, 0, 0, static_cast<unsigned char>(direct3D ? 1 : 0), 0, 0, 0,
                                0,    0,    0, 0, 0, 0, 0, 0};
  fs::create_directories(project / "user_data");
  WriteText(project / "user_data" / "Boot.dat", std::string(reinterpret_cast<const char*>(boot), sizeof boot));
}

struct LaunchCase {
  const char* name;
  const char* ini;      // System.ini, or null for none
  int boot;             // -1 none, 0 DirectDraw, 1 Direct3D (asking again)
  const char* line;     // the log's launch line
  bool direct3DReport;  // the display report is Direct3D's
};

TEST(HeadlessLaunch, TheStoredOrDefaultChoiceIsTakenWithoutAsking) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  const LaunchCase cases[] = {
      {"no Boot.dat: the default", "Direct3D=2\nWindowMode=1\nExit\n", -1,
       "Launch : not asked off screen; Direct3D, the default choice", true},
      {"a stored DirectDraw", "Direct3D=2\nWindowMode=1\nExit\n", 0,
       "Launch : not asked off screen; DirectDraw, the saved choice", false},
      {"a stored Direct3D", "Direct3D=3\nWindowMode=1\nExit\n", 1,
       "Launch : not asked off screen; Direct3D, the saved choice", true},
      // Without System.ini its box is answered as ever, and the system
      // data's defaults leave the mode open.
      {"no System.ini", nullptr, 0, "Launch : not asked off screen; DirectDraw, the saved choice", false},
  };
  for (const LaunchCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp;
    const fs::path project = tmp.path() / "game";
    CopyTree(SampleProject(), project);
    if (c.ini)
      WriteText(project / "System.ini", c.ini);
    else
      fs::remove(project / "System.ini");
    fs::remove(project / "user_data" / "Boot.dat");
    if (c.boot >= 0) WriteAskingBoot(project, c.boot == 1);
    const RunResult r = RunHeadless(project);
    EXPECT_TRUE(r.startedUp) << r.log << r.stderrText;
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_NE(r.log.find(std::string(c.line) + "\n"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Direct3D : ") != std::string::npos, c.direct3DReport) << r.log;
    // Nothing follows the run's end: the fonts' lines come before it.
    const size_t last = r.log.rfind('\n', r.log.size() >= 2 ? r.log.size() - 2 : 0);
    EXPECT_EQ(r.log.substr(last == std::string::npos ? 0 : last + 1), "Exit : done\n") << r.log;
  }
}

// A stored "do not ask again" is no news: nothing is said about the dialog.
TEST(HeadlessLaunch, ADoNotAskChoiceIsTakenSilently) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::TempDir tmp;
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  WriteText(project / "System.ini", "Direct3D=2\nWindowMode=1\nExit\n");
  WriteBootAnswer(project, true);
  const RunResult r = RunHeadless(project);
  EXPECT_TRUE(r.startedUp) << r.log << r.stderrText;
  EXPECT_EQ(r.log.find("Launch : "), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Direct3D : "), std::string::npos) << r.log;
}

// A game as it ships, in `dir`/game: the sample project's data\ as its
// default\, and no data\.
fs::path DefaultOnlyProject(const fs::path& dir) {
  const fs::path project = dir / "game";
  CopyTree(SampleProject(), project);
  fs::remove_all(project / "default");
  fs::rename(project / "data", project / "default");
  return project;
}

// A game as it ships: default\ only. Headless, nobody can answer whether to
// make data\ from it, so it is made without asking, the log says so, and
// the game starts.
TEST(HeadlessLaunch, ADefaultOnlyProjectGetsItsDataWithoutAsking) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::TempDir tmp;
  const fs::path project = DefaultOnlyProject(tmp.path());
  const auto shipped = testsupport::FolderSnapshot(project / "default");
  const RunResult r = RunHeadless(project);
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(r.startedUp) << r.log << r.stderrText;
  EXPECT_NE(r.log.find("Data : not asked off screen; data made from default\n"), std::string::npos) << r.log;
  EXPECT_EQ(r.stderrText.find("デフォルトデータを作成しますか"), std::string::npos) << r.stderrText;
  ASSERT_TRUE(fs::is_directory(project / "data"));
  EXPECT_EQ(testsupport::FolderSnapshot(project / "data"), shipped);
  EXPECT_EQ(testsupport::FolderSnapshot(project / "default"), shipped);
  EXPECT_FALSE(fs::exists(project / "data.partial"));
}

// A default\ holding a FIFO: the copy refuses it by name without waiting on
// it, and start-up ends at once with the reason in the log and on the
// terminal; no data\ is left.
TEST(HeadlessLaunch, ADefaultFolderThatCannotBeCopiedIsNamed) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::TempDir tmp;
  const fs::path project = DefaultOnlyProject(tmp.path());
  ASSERT_EQ(mkfifo((project / "default" / "database" / "Pipe.dat").c_str(), 0644), 0);
  const RunResult r = RunHeadless(project);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_FALSE(r.startedUp);
  const std::string why = project.string() + "/default/database/Pipe.dat is a FIFO";
  EXPECT_NE(
      r.log.find("「data」フォルダの作成に失敗…\n「default」フォルダに問題がある可能性があります。 (" + why + ")"),
      std::string::npos)
      << r.log;
  EXPECT_NE(r.stderrText.find(why), std::string::npos) << r.stderrText;
  EXPECT_FALSE(fs::exists(project / "data"));
  EXPECT_FALSE(fs::exists(project / "data.partial"));
}

}  // namespace
