// ctest-label: app window
// The player on a virtual X server whose window manager (openbox, started by
// the test) comes only once the game's window is up: the window has the
// focus once the manager has framed it, keeps its place start after start,
// and a full screen stays over the whole screen with no title bar.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualX.h"
#include "tests/support/Wait.h"

namespace window_manager_app_xvfb_test {
namespace {

namespace fs = std::filesystem;
using namespace apptest;

constexpr int kScreenW = 1024, kScreenH = 768;

TEST(ManagerArrivingOnX, TheGameWindowHasTheFocusAndKeepsItsPlaceStartAfterStart) {
  if (testsupport::RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  const struct Case {
    const char* name;
    const char* ini;
    int starts;
    int cx, cy, cw, ch;  // the client area on the screen
  } cases[] = {
      // First, on a display no manager has run on yet, as in a session that starts.
      {"full screen", "Direct3D=1\nWindowMode=0\nExit\n", 1, 0, 0, kScreenW, kScreenH},
      // The first start centres the 640x480 client area: (1024 - 640) / 2,
      // (768 - 480) / 2 less half the caption's 19 pixels, rounded down; the
      // second goes where the first was closed.
      {"a window", "Direct3D=1\nWindowMode=1\nExit\n", 2, 192, 153, 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp;
    fs::create_directories(tmp.path() / "runtime");
    const fs::path project = tmp.path() / "game";
    CopyTree(SampleProject(), project);
    WriteText(project / "System.ini", c.ini);
    for (int start = 1; start <= c.starts; ++start) {
      SCOPED_TRACE("start " + std::to_string(start));
      const fs::path log = project / "Report_Game.txt";
      fs::remove(log);
      Process p({project.string()}, XEnv(tmp.path() / "runtime"), tmp.path() / "err.txt");
      ASSERT_TRUE(WaitForText(p, log, "Scene : title", 90)) << ReadText(log) << p.Stderr();
      const testsupport::XWindowId window = testsupport::FindWindowOfProcess(p.Pid(), 30, true);
      ASSERT_NE(window, 0u) << p.Stderr();
      {
        testsupport::OwnWindowManager wm;
        ASSERT_TRUE(wm.Ok()) << "openbox did not start (scripts/setup installs it)";
        // Settled: so on ten looks in a row (the manager may pass through it
        // while it puts the window in its frame).
        int ox = -1, oy = -1, w = 0, h = 0, same = 0;
        const bool settled = testsupport::WaitFor(
            [&] {
              const bool there = x.TopLevel(window) != window && x.WindowOrigin(window, &ox, &oy) &&
                                 x.WindowSize(window, &w, &h) && ox == c.cx && oy == c.cy && w == c.cw && h == c.ch &&
                                 x.FocusHolder() == window;
              same = there ? same + 1 : 0;
              return same >= 10;
            },
            std::chrono::seconds(30), std::chrono::milliseconds(50));
        EXPECT_TRUE(settled) << "the client area is " << w << "x" << h << " at " << ox << "," << oy << ", framed "
                             << (x.TopLevel(window) != window) << ", the focus on " << x.FocusHolder();
        kill(p.Pid(), SIGTERM);
        p.Wait(60);
      }
      EXPECT_EQ(p.exitCode, 0) << p.Stderr();
    }
  }
}

}  // namespace
}  // namespace window_manager_app_xvfb_test
