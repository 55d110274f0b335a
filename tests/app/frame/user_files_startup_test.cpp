// ctest-label: app
// The player's own files read at start-up (the options, the window
// placement): a refused one is named in the log with its reason, the game
// starts with the defaults, the options file stays as it was, and the window
// placement written at the close keeps the refused file beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/Option.h"
#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"

namespace user_files_startup_test {

namespace fs = std::filesystem;
using namespace apptest;

namespace {

TEST(RefusedUserFiles, AreNamedAtStartAndKeptWhenSavedOver) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::TempDir tmp;
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  fs::create_directories(project / "user_data");
  std::vector<unsigned char> option = cOption().SaveToBytes();
  option[0] = 0x18;  // version 792
  testsupport::WriteFileBytes(project / "user_data" / "Option.dat", option);
  WriteText(project / "user_data" / "Window.dat", "xx");

  const RunResult r = RunHeadless(project);
  EXPECT_TRUE(r.startedUp) << r.log << r.stderrText;
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_NE(r.log.find("User file user_data\\Option.dat refused (version word: 792 is newer than this program's 791"),
            std::string::npos)
      << r.log;
  EXPECT_NE(r.log.find("User file user_data\\Window.dat refused (version word: needs 4 bytes, 2 left, at byte 0)"),
            std::string::npos)
      << r.log;
  EXPECT_EQ(testsupport::ReadFileBytes(project / "user_data" / "Option.dat"), option);
  // The sample runs in a window, so the close writes the placement.
  EXPECT_EQ(ReadText(project / "user_data" / "Window.dat.refused"), "xx");
  EXPECT_EQ(ReadText(project / "user_data" / "Window.dat").size(), 4u + 4u + 5u * 4u + 4u);
}

// The launch choice is read when the settings leave the drawing mode open:
// a refused Boot.dat is named before the dialog would ask (headless, the
// default choice is taken without asking).
TEST(RefusedUserFiles, LaunchChoiceIsNamedBeforeTheDialogAsks) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::TempDir tmp;
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  WriteText(project / "System.ini", "Direct3D=2\nWindowMode=1\nExit\n");
  fs::create_directories(project / "user_data");
  WriteText(project / "user_data" / "Boot.dat", "xyz");
  const fs::path runtime = tmp.path() / "runtime";
  fs::create_directories(runtime);
  Process p({project.string()}, HeadlessEnv(runtime), tmp.path() / "err.txt");
  EXPECT_TRUE(WaitForText(p, project / "Report_Game.txt",
                          "User file user_data\\Boot.dat refused (version word: needs 4 bytes, 3 left, at byte 0)", 60))
      << ReadText(project / "Report_Game.txt");
  kill(p.Pid(), SIGTERM);
  p.Wait(30);
  EXPECT_FALSE(p.signalled);
  EXPECT_EQ(ReadText(project / "user_data" / "Boot.dat"), "xyz");
}

}  // namespace

}  // namespace user_files_startup_test
