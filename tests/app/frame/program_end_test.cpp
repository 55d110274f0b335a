// ctest-label: app saves
// Every way out of WinMain, as the window thread takes it: the saves are
// drained once, before start-up's objects are let go of (the engine's wiring
// goes right after them), and a log that was opened ends with the end's own
// line. Each case runs WinMain in a child process on a copy of the sample
// project.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/EngineWiring.h"
#include "app/frame/App.h"
#include "platform/CloseRequest.h"
#include "platform/FileSystem.h"
#include "platform/SaveQueue.h"
#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

namespace program_end_test {
namespace {

namespace fs = std::filesystem;

// The steps of the end as the child saw them, in order.
std::mutex g_stepsMutex;
std::vector<std::string> g_steps;
// The drain reads its clock once as it begins, then the clock and the
// close's time left once a look while saves wait: the reads of the clock
// less those of the close's time are the drains begun.
int g_drainsBegun = 0;

// The drains begun so far, as steps. Under g_stepsMutex.
void FlushDrains() {
  for (; g_drainsBegun > 0; --g_drainsBegun) g_steps.push_back("drain");
}

void Step(const std::string& step) {
  std::lock_guard<std::mutex> lock(g_stepsMutex);
  FlushDrains();
  g_steps.push_back(step);
}

long long DrainClock() {
  {
    std::lock_guard<std::mutex> lock(g_stepsMutex);
    ++g_drainsBegun;
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
long long NoCloseUnderWay() {
  std::lock_guard<std::mutex> lock(g_stepsMutex);
  --g_drainsBegun;
  return -1;
}

// The player's wiring, its removal (right after ExitApp) seen as a step.
void RemoveWiring() {
  Step("wiring removed");
  if (auto remove = PlayerWiring().remove) remove();
}

std::string LastLine(std::string text) {
  if (text.ends_with('\n')) text.pop_back();
  const size_t start = text.rfind('\n');
  return start == std::string::npos ? text : text.substr(start + 1);
}

std::string Joined(const std::vector<std::string>& steps) {
  std::string text;
  for (const std::string& s : steps) text += s + "\n";
  return text;
}

// The close the user asks for in the window.
constexpr int kUserClose = -1;

void NoWorldMap(const fs::path& p) { fs::remove(p / "data" / "WorldMap.dat"); }
// A folder where the log would be made: it is left as it is.
void LogIsAFolder(const fs::path& p) { fs::create_directories(p / "Report_Game.txt" / "kept"); }

TEST(ProgramEnd, EveryWayOutDrainsTheSavesOnceBeforeStartUpIsLetGo) {
  ASSERT_FALSE(apptest::SampleProject().empty()) << "make-sample-project failed";
  const struct Case {
    const char* name;
    void (*breakIt)(const fs::path& project);
    const char* driver;
    int closeOnceStarted;  // 0: no close; else the close asked for once start-up is done
    int code;
    const char* lastLine;  // nullptr: no log is made
    std::vector<std::string> steps;
  } cases[] = {
      {"a run the user closes", nullptr, "dummy", kUserClose, 0, "Exit : done", {"drain", "wiring removed"}},
      // WinMain takes the close signals itself, without the player's main.
      {"a run a SIGTERM closes", nullptr, "dummy", SIGTERM, 0, "Exit : done", {"drain", "wiring removed"}},
      {"a start-up that fails", NoWorldMap, "dummy", 0, 1, "Exit : start-up failed", {"drain", "wiring removed"}},
      {"no window system", nullptr, "no-such-driver", 0, 1, "Exit : failed (no window can be opened)", {"drain"}},
      {"no log", LogIsAFolder, "dummy", 0, 1, nullptr, {"drain"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp;
    const fs::path project = tmp.path() / "game";
    apptest::CopyTree(apptest::SampleProject(), project);
    if (c.breakIt) c.breakIt(project);
    const fs::path runtime = tmp.path() / "runtime";
    fs::create_directories(runtime);
    const fs::path err = tmp.path() / "stderr.txt";
    const fs::path stepsFile = tmp.path() / "steps.txt";
    const int code = testsupport::RunInChild(
        [&] {
          if (chdir(project.c_str()) != 0) return 90;
          if (!std::freopen(err.c_str(), "w", stderr)) return 91;
          setenv("SDL_VIDEODRIVER", c.driver, 1);
          setenv("SDL_AUDIODRIVER", "dummy", 1);
          setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
          platform::SetProjectRoot(project.string());
          platform::SetSaveDrainClockForTest(DrainClock, NoCloseUnderWay);
          if (c.closeOnceStarted) {
            std::thread([project, close = c.closeOnceStarted] {
              const bool started = testsupport::WaitFor(
                  [&] {
                    return apptest::ReadText(project / "Report_Game.txt").find("Start-up : done") != std::string::npos;
                  },
                  std::chrono::seconds(testsupport::Scaled(60)), std::chrono::milliseconds(20));
              if (!started) _exit(92);
              if (close == kUserClose)
                platform::RequestMainWindowClose();
              else
                kill(getpid(), close);
            }).detach();
          }
          const int exitCode = WinMain(sLaunch{}, sEngineWiring{PlayerWiring().install, RemoveWiring});
          std::lock_guard<std::mutex> lock(g_stepsMutex);
          FlushDrains();
          std::ofstream(stepsFile) << Joined(g_steps);
          return exitCode;
        },
        testsupport::Scaled(120));
    const std::string log = fs::is_regular_file(project / "Report_Game.txt")
                                ? apptest::ReadText(project / "Report_Game.txt")
                                : std::string("(no log)");
    const std::string said = apptest::ReadText(err);
    EXPECT_EQ(code, c.code) << log << said;
    EXPECT_EQ(apptest::ReadText(stepsFile), Joined(c.steps)) << log << said;
    EXPECT_EQ(LastLine(log), c.lastLine ? c.lastLine : "(no log)") << said;
  }
}

}  // namespace
}  // namespace program_end_test
