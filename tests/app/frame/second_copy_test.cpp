// ctest-label: app
// A second copy started on a project that a first copy plays: headless its
// question is answered No, so it ends with exit code 0, and it decides that
// before it opens the log, so the running copy's log stays as it was. Copies
// on one project meet whatever their runtime folders. A copy closed by
// another ends with one Exit line saying so, its log's last.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace apptest;

TEST(SecondCopy, ADeclinedSecondCopyLeavesTheRunningCopysLogAsItWas) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  const struct {
    const char* name;
    bool sameRuntimeFolder;
  } cases[] = {{"one runtime folder", true}, {"two runtime folders", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp;
    const fs::path project = tmp.path() / "game";
    CopyTree(SampleProject(), project);
    const fs::path runtime1 = tmp.path() / "runtime1", runtime2 = tmp.path() / "runtime2";
    fs::create_directories(runtime1);
    fs::create_directories(runtime2);
    const fs::path log = project / "Report_Game.txt";
    Process first({project.string()}, HeadlessEnv(runtime1), tmp.path() / "err1.txt");
    ASSERT_TRUE(WaitForText(first, log, "Scene : title", 60)) << ReadText(log) << first.Stderr();
    const std::string before = ReadText(log);

    Process second({project.string()}, HeadlessEnv(c.sameRuntimeFolder ? runtime1 : runtime2), tmp.path() / "err2.txt");
    second.Wait(30);
    EXPECT_FALSE(second.signalled);
    EXPECT_EQ(second.exitCode, 0) << second.Stderr();
    // Its question went to standard error, unanswered: No.
    EXPECT_NE(second.Stderr().find("Restart?"), std::string::npos) << second.Stderr();
    EXPECT_TRUE(first.Running()) << "the running copy was ended";
    EXPECT_EQ(ReadText(log).substr(0, before.size()), before) << "the running copy's log was emptied";
    EXPECT_EQ(ReadText(log).find("Start-up : done", before.find("Start-up : done") + 1), std::string::npos)
        << "the second copy started up:\n"
        << ReadText(log);

    kill(first.Pid(), SIGTERM);
    first.Wait(30);
    EXPECT_EQ(first.exitCode, 0) << first.Stderr();
    EXPECT_NE(ReadText(log).find("Exit : done"), std::string::npos) << ReadText(log);
  }
}

// The second copy's close, as it comes: the mark in the project's lock
// file, then SIGTERM (the question's Yes cannot be given headless).
TEST(SecondCopy, ACopyClosedByAnotherEndsWithOneExitLineSayingSo) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::TempDir tmp;
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  fs::create_directories(tmp.path() / "runtime");
  const fs::path log = project / "Report_Game.txt";
  Process first({project.string()}, HeadlessEnv(tmp.path() / "runtime"), tmp.path() / "err.txt");
  ASSERT_TRUE(WaitForText(first, log, "Scene : title", 60)) << ReadText(log) << first.Stderr();
  {
    std::ofstream mark(project / "brindle.lock", std::ios::trunc);
    mark << first.Pid() << "\nclosed by another copy\n";
  }
  kill(first.Pid(), SIGTERM);
  first.Wait(30);
  EXPECT_FALSE(first.signalled);
  EXPECT_EQ(first.exitCode, 0) << first.Stderr();
  const std::string text = ReadText(log);
  // The first line that is an Exit line (a thread's "cThread::Exit :" note is not).
  const size_t exit = text.find("\nExit : ");
  ASSERT_NE(exit, std::string::npos) << text;
  EXPECT_EQ(text.substr(exit + 1), "Exit : closed by another copy\n") << text;
  const std::string err = first.Stderr();
  EXPECT_EQ(err.substr(err.rfind('\n', err.size() - 2) + 1), "brindle: closed by another copy of the game\n") << err;
}

}  // namespace
