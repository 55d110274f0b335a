// ctest-label: app sweep
// A second copy's Yes while the running copy's save waits on a slow disk:
// the running copy is given the close's time, so its save lands and it ends
// as asked, unkilled; then the new copy starts. The slow disk is the fault
// player's held rename (BRINDLE_FAULT_SAVE_HOLD), let go 4 s after the close
// began waiting for it. The test runs itself again on a virtual X server of its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualX.h"
#include "tests/support/Wait.h"

namespace {

namespace fs = std::filesystem;
using namespace apptest;

TEST(SecondCopySavesOnX, YesLetsTheRunningCopysSlowSaveLand) {
  if (testsupport::RerunUnderVirtualX({.width = 1024, .height = 768, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  const SampleGame game;
  const testsupport::TempDir& tmp = game.tmp;
  const fs::path &project = game.project, &runtime = game.runtime, &log = game.log;
  const fs::path release = tmp.path() / "release";
  const fs::path place = project / "user_data" / "Window.dat";
  std::vector<std::string> env = XEnv(runtime);
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  std::vector<std::string> firstEnv = env;
  for (const std::string& v :
       {"BRINDLE_FAULT_LOG=" + log.string(), std::string("BRINDLE_FAULT_TOUR=log:Start-up : done"),
        "BRINDLE_FAULT_SAVE_HOLD=user_data/Window.dat:" + release.string(),
        std::string("BRINDLE_FAULT_STEP_SECONDS=60")})
    firstEnv.push_back(v);
  Process running({project.string()}, firstEnv, tmp.path() / "first.txt", "tests/brindle-faults");
  ASSERT_TRUE(WaitForText(running, log, "Start-up : done", 60)) << ReadText(log) << running.Stderr();
  std::error_code ec;
  fs::remove(place, ec);

  Process second({project.string()}, env, tmp.path() / "second.txt", "tests/brindle-faults");
  const testsupport::XWindowId w = testsupport::FindWindowOfProcess(second.Pid(), 30, true);
  ASSERT_NE(w, 0u) << "no window with the question\n" << second.Stderr();
  ASSERT_TRUE(testsupport::SendKeys(w, "y"));
  // The close waits for the window's place, held in flight.
  ASSERT_TRUE(WaitForText(running, log, "Saves : waiting for", 30)) << ReadText(log) << running.Stderr();
  std::this_thread::sleep_for(std::chrono::seconds(4));
  ASSERT_TRUE(running.Running()) << "the running copy ended before its save could land\n" << running.Stderr();
  WriteText(release, "");
  running.Wait(30);
  EXPECT_FALSE(running.signalled);
  EXPECT_EQ(running.exitCode, 0) << running.Stderr();
  EXPECT_TRUE(fs::is_regular_file(place)) << "the save under way was lost";
  // The new copy's log, once it has one, starts up.
  EXPECT_TRUE(WaitForNewCopysLog(log)) << ReadText(log) << second.Stderr();
  kill(second.Pid(), SIGTERM);
  second.Wait(30);
  EXPECT_EQ(second.exitCode, 0) << second.Stderr();
}

}  // namespace
