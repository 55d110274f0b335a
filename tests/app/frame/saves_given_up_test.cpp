// ctest-label: app saves
// The player's end when the saves' drain gives up: a save whose disk never
// answers is left to the process's end, which comes at once with exit code
// 1, the log's last line and standard error's last line telling so.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/EngineWiring.h"
#include "app/frame/App.h"
#include "platform/CloseRequest.h"
#include "platform/FileSystem.h"
#include "platform/SaveQueue.h"
#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

namespace saves_given_up_test {
namespace {

namespace fs = std::filesystem;

std::atomic<bool> g_saveTaken{false};
// The drain's clock: each look is 20 s after the last, so it gives up at
// its first look (no save was done for 10 s), whatever the machine's speed.
std::atomic<long long> g_drainNow{0};
long long LeapingClock() { return g_drainNow += 20000; }
long long NoCloseUnderWay() { return -1; }

// The last line of `text`, without its line break.
std::string LastLine(std::string text) {
  if (text.ends_with('\n')) text.pop_back();
  const size_t start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

// Once start-up is done, a save is handed over whose writing never ends,
// and the player is closed: the drain gives up on it, and the program ends
// with exit code 1 and `Exit : saves not finished; the program ends`.
TEST(SavesGivenUp, EndTheProgramWithStatusOneAndTheirExitLine) {
  ASSERT_FALSE(apptest::SampleProject().empty()) << "make-sample-project failed";
  testsupport::TempDir tmp;
  const fs::path project = tmp.path() / "game";
  apptest::CopyTree(apptest::SampleProject(), project);
  const fs::path runtime = tmp.path() / "runtime";
  fs::create_directories(runtime);
  const fs::path err = tmp.path() / "stderr.txt";
  const int code = testsupport::RunInChild(
      [&] {
        if (chdir(project.c_str()) != 0) return 90;
        if (!std::freopen(err.c_str(), "w", stderr)) return 91;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        platform::SetProjectRoot(project.string());
        std::thread([project] {
          const bool started = testsupport::WaitFor(
              [&] {
                return apptest::ReadText(project / "Report_Game.txt").find("Start-up : done") != std::string::npos;
              },
              std::chrono::seconds(testsupport::Scaled(60)), std::chrono::milliseconds(20));
          if (!started) _exit(92);
          // The disk never answers this save: its worker stays here to the process's end.
          platform::SetSaveWorkerHook([](const std::string&) {
            g_saveTaken = true;
            for (;;) pause();
          });
          platform::SetSaveDrainClockForTest(LeapingClock, NoCloseUnderWay);
          platform::QueueSave("user_data\\Held.dat", {'x'}, 0666, {});
          if (!testsupport::WaitFor([] { return g_saveTaken.load(); })) _exit(93);
          platform::RequestMainWindowClose();
        }).detach();
        return WinMain(sLaunch{}, PlayerWiring());
      },
      testsupport::Scaled(120));
  const std::string log = apptest::ReadText(project / "Report_Game.txt");
  const std::string said = apptest::ReadText(err);
  EXPECT_EQ(code, 1) << log << said;
  EXPECT_NE(log.find(" not finished (no save was done for 10 s): user_data\\Held.dat"), std::string::npos) << log;
  EXPECT_EQ(LastLine(log), "Exit : saves not finished; the program ends") << log;
  EXPECT_EQ(LastLine(said), "brindle: saves not finished (see Report_Game.txt); the program ends") << said;
}

}  // namespace
}  // namespace saves_given_up_test
