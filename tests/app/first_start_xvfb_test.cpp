// ctest-label: app
// The first start of a game that has only its default folder, on a virtual
// X server, where the question is put: answered No, start-up shows the box
// that says the copy was declined (not that default is at fault), makes no
// data folder and ends as a failed start-up. The test runs itself again
// on a virtual X server of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/frame/AppTexts.h"
#include "data/DataPaths.h"
#include "platform/CodePage.h"
#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualX.h"

namespace first_start_xvfb_test {

namespace {

namespace fs = std::filesystem;
using namespace apptest;

// A text as the terminal's one line of a failed start-up shows it.
std::string OneLine(const char* cp932) {
  std::string line = platform::Cp932ToUtf8(cp932);
  for (char& c : line)
    if (c == '\n') c = ' ';
  return line;
}

TEST(FirstStartOnX, ADeclinedCopyShowsItsOwnBoxAndMakesNoData) {
  if (testsupport::RerunUnderVirtualX({.width = 1024, .height = 768, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::TempDir tmp;
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  fs::remove_all(project / "data");
  ASSERT_TRUE(fs::is_directory(project / "default"));
  const fs::path runtime = tmp.path() / "runtime";
  fs::create_directories(runtime);
  const fs::path log = project / "Report_Game.txt";

  Process p({project.string()}, XEnv(runtime), tmp.path() / "err.txt");
  const testsupport::XWindowId question = testsupport::FindWindowOfProcess(p.Pid(), 30, true);
  ASSERT_NE(question, 0u) << "no window with the question\n" << ReadText(log) << p.Stderr();
  ASSERT_TRUE(testsupport::SendKeys(question, "n"));
  // The box that follows is logged (in UTF-8) as it is shown.
  ASSERT_TRUE(WaitForText(p, log, platform::Cp932ToUtf8(kDataFolderDeclined), 60)) << ReadText(log) << p.Stderr();
  const testsupport::XWindowId box = testsupport::FindWindowOfProcess(p.Pid(), 30, true);
  ASSERT_NE(box, 0u) << "no window with the box\n" << p.Stderr();
  ASSERT_TRUE(testsupport::SendKeys(box, "Return"));
  p.Wait(30);
  EXPECT_FALSE(p.signalled);
  EXPECT_EQ(p.exitCode, 1) << p.Stderr();
  EXPECT_NE(p.Stderr().find("brindle: start-up failed: " + OneLine(kDataFolderDeclined)), std::string::npos)
      << p.Stderr();
  EXPECT_EQ(ReadText(log).find(platform::Cp932ToUtf8(apptext::kDataFolderFailed)), std::string::npos) << ReadText(log);
  EXPECT_FALSE(fs::exists(project / "data"));
  EXPECT_FALSE(fs::exists(project / "data.partial"));
}

}  // namespace

}  // namespace first_start_xvfb_test
