// ctest-label: app window
// The player on a virtual X server whose window manager (openbox, started by
// the test) comes only once the game's window is up: the window has the
// focus once the manager has framed it, keeps its place start after start,
// and a full screen stays over the whole screen with no title bar. Under
// each window manager (openbox, fluxbox, icewm: each frames with its own
// borders), present from the first start or arriving once the window is up,
// the client area comes back where it was, or where the user last put it,
// start after start, and user_data/Window.dat holds that place.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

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

// The client area's corner once it has stayed put for ten looks in a row,
// at `want` when one is given (a manager may pass through places while it
// frames the window, and the player puts the client back once it has seen
// the frame, however slow the machine); false when it does not settle there.
bool SettledPlace(testsupport::VirtualDisplay& x, testsupport::XWindowId window, int* cx, int* cy,
                  std::optional<std::pair<int, int>> want = std::nullopt) {
  int lastX = -100000, lastY = -100000, same = 0;
  return testsupport::WaitFor(
      [&] {
        if (!x.WindowOrigin(window, cx, cy)) return false;
        const bool there = !want || (*cx == want->first && *cy == want->second);
        same = there && *cx == lastX && *cy == lastY ? same + 1 : 0;
        lastX = *cx;
        lastY = *cy;
        return same >= 10;
      },
      std::chrono::seconds(30), std::chrono::milliseconds(50));
}

// The outer corner user_data/Window.dat holds (its first two fields).
bool StoredCorner(const fs::path& project, int* x, int* y) {
  const std::string dat = ReadText(project / "user_data" / "Window.dat");
  if (dat.size() < 16) return false;
  auto field = [&dat](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(dat[at + i])) << (8 * i);
    return static_cast<int32_t>(v);
  };
  *x = field(8);
  *y = field(12);
  return true;
}

// Five starts in a window under `kind`: from the first start on, or
// arriving only once each start's window is up (the first start's client
// area is then centred on the bare screen, as above). With the manager there
// from the start, the user moves the frame after the second start. Every
// start shows the client area where the one before was closed, and
// Window.dat holds the outer corner of that place: the client's less the
// 3-pixel frame and the 19-pixel caption of the window's own style.
void CheckPlaceOverFiveStarts(testsupport::WindowManagerKind kind, bool late) {
  if (testsupport::RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  const char* program = testsupport::WindowManagerProgram(kind);
  std::unique_ptr<testsupport::OwnWindowManager> wm;
  if (!late) {
    wm = std::make_unique<testsupport::OwnWindowManager>(kind);
    ASSERT_TRUE(wm->Ok()) << program << " did not start (scripts/setup installs it)";
  }
  testsupport::TempDir tmp;
  fs::create_directories(tmp.path() / "runtime");
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  WriteText(project / "System.ini", "Direct3D=1\nWindowMode=1\nExit\n");
  int wantX = 192, wantY = 153;  // centred on the bare screen (late managers)
  for (int start = 1; start <= 5; ++start) {
    SCOPED_TRACE(std::string(program) + (late ? " arriving late" : "") + ", start " + std::to_string(start));
    const fs::path log = project / "Report_Game.txt";
    fs::remove(log);
    Process p({project.string()}, XEnv(tmp.path() / "runtime"), tmp.path() / "err.txt");
    ASSERT_TRUE(WaitForText(p, log, "Scene : title", 90)) << ReadText(log) << p.Stderr();
    const testsupport::XWindowId window = testsupport::FindWindowOfProcess(p.Pid(), 30, true);
    ASSERT_NE(window, 0u) << p.Stderr();
    if (late) {
      wm = std::make_unique<testsupport::OwnWindowManager>(kind);
      ASSERT_TRUE(wm->Ok()) << program << " did not start (scripts/setup installs it)";
    }
    int cx = -1, cy = -1;
    ASSERT_TRUE(testsupport::WaitFor([&] { return x.TopLevel(window) != window; }, std::chrono::seconds(30),
                                     std::chrono::milliseconds(50)))
        << "not framed";
    // Present from the first start, the manager places the first window itself.
    if (start > 1 || late) {
      EXPECT_TRUE(SettledPlace(x, window, &cx, &cy, std::pair{wantX, wantY}));
      EXPECT_EQ(cx, wantX);
      EXPECT_EQ(cy, wantY);
    } else {
      ASSERT_TRUE(SettledPlace(x, window, &cx, &cy));
    }
    if (!late && start == 2) {
      // The user drags the frame elsewhere.
      ASSERT_TRUE(testsupport::Xdotool("windowmove " + std::to_string(x.TopLevel(window)) + " 100 80"));
      ASSERT_TRUE(testsupport::WaitFor([&] { return x.WindowOrigin(window, &cx, &cy) && cx != wantX; },
                                       std::chrono::seconds(30), std::chrono::milliseconds(50)));
      ASSERT_TRUE(SettledPlace(x, window, &cx, &cy));
    }
    wantX = cx;
    wantY = cy;
    kill(p.Pid(), SIGTERM);
    p.Wait(60);
    EXPECT_EQ(p.exitCode, 0) << p.Stderr();
    int storedX = 0, storedY = 0;
    ASSERT_TRUE(StoredCorner(project, &storedX, &storedY));
    EXPECT_EQ(storedX, wantX - 3);
    EXPECT_EQ(storedY, wantY - 22);
    if (late) wm.reset();
  }
}

// One suite (one CTest test) per manager and arrival: ten starts of the
// player are too many for one test's time on a busy machine.
TEST(PlaceUnderOpenboxOnX, TheClientAreaKeepsItsPlaceOverFiveStarts) {
  CheckPlaceOverFiveStarts(testsupport::WindowManagerKind::Openbox, false);
}
TEST(PlaceUnderLateOpenboxOnX, TheClientAreaKeepsItsPlaceOverFiveStartsWithTheManagerArrivingLate) {
  CheckPlaceOverFiveStarts(testsupport::WindowManagerKind::Openbox, true);
}
TEST(PlaceUnderFluxboxOnX, TheClientAreaKeepsItsPlaceOverFiveStarts) {
  CheckPlaceOverFiveStarts(testsupport::WindowManagerKind::Fluxbox, false);
}
TEST(PlaceUnderLateFluxboxOnX, TheClientAreaKeepsItsPlaceOverFiveStartsWithTheManagerArrivingLate) {
  CheckPlaceOverFiveStarts(testsupport::WindowManagerKind::Fluxbox, true);
}
TEST(PlaceUnderIceWMOnX, TheClientAreaKeepsItsPlaceOverFiveStarts) {
  CheckPlaceOverFiveStarts(testsupport::WindowManagerKind::IceWM, false);
}
TEST(PlaceUnderLateIceWMOnX, TheClientAreaKeepsItsPlaceOverFiveStartsWithTheManagerArrivingLate) {
  CheckPlaceOverFiveStarts(testsupport::WindowManagerKind::IceWM, true);
}

// A window manager that never gives the game's window the focus it asks
// for, while the test's own window keeps it all along (as a manager's
// first-run message does): start after start, the game reaches its title
// anyway, and the focus stays where it was.
TEST(FocusKeptElsewhereOnX, TheGameReachesItsTitleStartAfterStart) {
  if (testsupport::RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  testsupport::LateMappingWindowManager wm(std::getenv("DISPLAY"), 0, "Deaf", 1 << 30);
  ASSERT_TRUE(wm.Ok());
  const testsupport::XWindowId other = x.MakeShownWindow(0, 0, 50, 50);
  ASSERT_NE(other, 0u);
  ASSERT_TRUE(testsupport::WaitFor([&] { return x.Viewable(other); }));
  ASSERT_TRUE(x.SetInputFocus(other));
  testsupport::TempDir tmp;
  fs::create_directories(tmp.path() / "runtime");
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  WriteText(project / "System.ini", "Direct3D=1\nWindowMode=1\nExit\n");
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const fs::path log = project / "Report_Game.txt";
    fs::remove(log);
    const int asked = wm.FocusRequests();
    Process p({project.string()}, XEnv(tmp.path() / "runtime"), tmp.path() / "err.txt");
    EXPECT_TRUE(WaitForText(p, log, "Scene : title", 90)) << ReadText(log) << p.Stderr();
    EXPECT_GT(wm.FocusRequests(), asked) << "the window never asked for the focus";
    EXPECT_EQ(x.FocusHolder(), other);
    kill(p.Pid(), SIGTERM);
    p.Wait(60);
    EXPECT_EQ(p.exitCode, 0) << p.Stderr();
  }
}

// Whether the client area's corner is (cx, cy) on ten looks in a row,
// within 30 s.
bool StaysAt(testsupport::VirtualDisplay& x, testsupport::XWindowId window, int cx, int cy, int* ox, int* oy) {
  int same = 0;
  return testsupport::WaitFor(
      [&] {
        same = x.WindowOrigin(window, ox, oy) && *ox == cx && *oy == cy ? same + 1 : 0;
        return same >= 10;
      },
      std::chrono::seconds(30), std::chrono::milliseconds(50));
}

// A manager that makes its title bar a pixel taller once the window is in
// its place, the frame's corner kept (as fluxbox does once its theme's font
// is loaded, at any time on a slow machine), moves the client down with it:
// the client goes back where it was, start after start, and Window.dat holds
// that place. The change comes only once the client has stayed in its place
// for half a second, after the player's own placing.
TEST(FrameGrowingOnX, TheClientAreaStaysWhereItWasWhenTheManagerChangesItsFrameLate) {
  if (testsupport::RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  testsupport::FramingWindowManager wm(std::getenv("DISPLAY"), 1, 18);
  ASSERT_TRUE(wm.Ok());
  testsupport::TempDir tmp;
  fs::create_directories(tmp.path() / "runtime");
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  WriteText(project / "System.ini", "Direct3D=1\nWindowMode=1\nExit\n");
  // Centred as on the bare screen (the test above): the manager puts the
  // frame where the window asks.
  const int wantX = 192, wantY = 153;
  for (int start = 1; start <= 2; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    const fs::path log = project / "Report_Game.txt";
    fs::remove(log);
    Process p({project.string()}, XEnv(tmp.path() / "runtime"), tmp.path() / "err.txt");
    ASSERT_TRUE(WaitForText(p, log, "Scene : title", 90)) << ReadText(log) << p.Stderr();
    const testsupport::XWindowId window = testsupport::FindWindowOfProcess(p.Pid(), 30, true);
    ASSERT_NE(window, 0u) << p.Stderr();
    ASSERT_NE(x.TopLevel(window), window) << "not framed";
    int cx = -1, cy = -1;
    EXPECT_TRUE(StaysAt(x, window, wantX, wantY, &cx, &cy)) << "before: the client area is at " << cx << "," << cy;
    wm.GrowTitle();
    ASSERT_TRUE(testsupport::WaitFor([&] { return wm.Growths() == start; }, std::chrono::seconds(30),
                                     std::chrono::milliseconds(20)));
    EXPECT_TRUE(StaysAt(x, window, wantX, wantY, &cx, &cy)) << "after: the client area is at " << cx << "," << cy;
    kill(p.Pid(), SIGTERM);
    p.Wait(60);
    EXPECT_EQ(p.exitCode, 0) << p.Stderr();
    int storedX = 0, storedY = 0;
    ASSERT_TRUE(StoredCorner(project, &storedX, &storedY));
    EXPECT_EQ(storedX, wantX - 3);
    EXPECT_EQ(storedY, wantY - 22);
  }
}

}  // namespace
}  // namespace window_manager_app_xvfb_test
