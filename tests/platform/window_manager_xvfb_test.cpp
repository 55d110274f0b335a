// ctest-label: window
// The main window with a window manager that starts with it or after it, on
// a real X server: a manager that drops the first map requests (one still
// starting) shows the window all the same, with the focus; a manager that
// arrives while the window is shown leaves the client area where it was (a
// full screen over the whole screen, unframed) and the window has the focus,
// and one that comes after another quit keeps the place the user gave it,
// also when it took the window over before the window read a notice of
// either; a window covering the display without a manager still covers it
// under each manager that arrives, also one that frames it and moves it;
// one still putting the window in its frame is asked for the client's place
// once it takes the client's requests;
// one that drops the window's first asks for the focus is asked again;
// a manager's quiet resize of the client in its frame is not taken for the
// client's place on the screen; a client its manager puts into another
// frame stays where the manager put it;
// a window its manager hides and shows again keeps its place in the frame
// and leaves the focus where it is;
// a box's own window gives the focus back where it took it, and the window
// shown after the box takes it, also when the box is hidden before it is
// destroyed, as a dialog's end does; a focus given back to a window that has
// gone or is no longer shown fails quietly. Without a manager, full screen
// is marked on the window and unmarked when it ends. The test managers
// themselves wait for the screen, and a test's own X server has the screen
// it asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Window.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualX.h"
#include "tests/support/Wait.h"

namespace window_manager_xvfb_test {
namespace {

using namespace platform;
using namespace testsupport;

constexpr uint32_t kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int kScreenW = 1024, kScreenH = 768;

bool PumpUntil(const std::function<bool()>& done) { return PumpWindowMessagesUntil(done, 20); }

HWND OpenWindow() {
  const RECT in = GetFrameInsets(kStyle, false);
  return CreateMainWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, "Managed", kStyle, 100, 100,
                          640 + in.left + in.right, 480 + in.top + in.bottom);
}

// Starts the window system and opens the test's window: its handle and its
// X window.
void OpenOnX(HWND* hwnd, XWindowId* xid) {
  ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
  *hwnd = OpenWindow();
  ASSERT_NE(*hwnd, nullptr) << GetWindowError();
  *xid = FindSdlWindow();
  ASSERT_NE(*xid, 0u);
}

// Places the window's outer corner at (200, 120), its client area 640x480.
void PlaceAt200x120(HWND hwnd) {
  const RECT in = GetFrameInsets(kStyle, false);
  ASSERT_TRUE(SetWindowPos(hwnd, 200, 120, 640 + in.left + in.right, 480 + in.top + in.bottom));
}

// The manager of the case, once the one before has let go of the screen.
std::unique_ptr<LateMappingWindowManager> StartLateMapping(int dropped, const std::string& name, int focusDropped = 0) {
  std::unique_ptr<LateMappingWindowManager> wm;
  WaitFor(
      [&] {
        wm = std::make_unique<LateMappingWindowManager>(std::getenv("DISPLAY"), dropped, name, focusDropped);
        return wm->Ok();
      },
      std::chrono::seconds(20), std::chrono::milliseconds(50));
  return wm;
}

// A manager that drops map requests while it starts: the window is asked
// again until it shows, and it takes the focus, given by the window itself
// where the manager does not follow the desktop conventions, asked of the
// manager where it does (it gives it at once, or, busy with a window that
// came after, only when asked again).
TEST(ManagerStartingOnX, AWindowWhoseFirstMapRequestsAreDroppedShowsWithTheFocus) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  const struct Case {
    int dropped;
    const char* name;
    int focusDropped;  // asks for the focus the manager drops
  } cases[] = {{1, "", 0}, {3, "Starting", 0}, {0, "Busy", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dropped) + " dropped, manager named \"" + c.name + "\", " +
                 std::to_string(c.focusDropped) + " asks for the focus dropped");
    std::unique_ptr<LateMappingWindowManager> wm = StartLateMapping(c.dropped, c.name, c.focusDropped);
    ASSERT_TRUE(wm->Ok());
    HWND hwnd = nullptr;
    XWindowId xid = 0;
    ASSERT_NO_FATAL_FAILURE(OpenOnX(&hwnd, &xid));
    ShowWindow(hwnd, SW_SHOWNORMAL);
    EXPECT_TRUE(x.Viewable(xid)) << "not shown after " << wm->MapRequests() << " map requests";
    EXPECT_GT(wm->MapRequests(), c.dropped);
    EXPECT_FALSE(MainWindowLost());
    EXPECT_TRUE(PumpUntil([&] { return x.FocusHolder() == xid; })) << "the focus is on " << x.FocusHolder();
    // Once the window has had the focus, the user's giving it to another window stands.
    const XWindowId other = x.MakeShownWindow(0, 0, 50, 50);
    ASSERT_TRUE(WaitFor([&] { return x.Viewable(other); }, std::chrono::seconds(20), std::chrono::milliseconds(20)));
    ASSERT_TRUE(x.SetInputFocus(other));
    PumpWindowMessagesUntil([] { return false; }, 1);
    EXPECT_EQ(x.FocusHolder(), other);
    x.DestroyOwnWindow(other);
    DestroyWindow(hwnd);
    ShutdownWindowSystem();
    wm.reset();
  }
}

// A manager that never gives the focus asked of it: the window asks again
// every quarter second for 5 s after it is shown, then no more.
TEST(ManagerStartingOnX, AWindowNeverGivenTheFocusAsksForItFiveSecondsAtMost) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  std::unique_ptr<LateMappingWindowManager> wm = StartLateMapping(0, "Deaf", 1 << 30);
  ASSERT_TRUE(wm->Ok());
  ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
  HWND hwnd = OpenWindow();
  ASSERT_NE(hwnd, nullptr) << GetWindowError();
  ShowWindow(hwnd, SW_SHOWNORMAL);
  // Past the 5 s, whatever the pace of the turns.
  PumpWindowMessagesUntil([] { return false; }, 6);
  // The show asks twice (the video system's raise and the window's own),
  // then asks again every quarter second: twice more at least, however
  // slow the turns.
  const int asked = wm->FocusRequests();
  EXPECT_GE(asked, 4) << "not asked again";
  PumpWindowMessagesUntil([] { return false; }, 1);
  EXPECT_EQ(wm->FocusRequests(), asked) << "still asking";
  DestroyWindow(hwnd);
  ShutdownWindowSystem();
}

// A manager (openbox) that starts while the window is shown, the focus on
// nothing meanwhile: once the manager has put the window in its frame, the
// client area is where it was (full screen: over the whole screen, with no
// title bar), and the window has the focus.
TEST(ManagerArrivingOnX, TheShownWindowKeepsItsPlaceAndTakesTheFocus) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  const RECT in = GetFrameInsets(kStyle, false);
  const struct Case {
    const char* name;
    bool fullScreen;
    int cx, cy, cw, ch;  // the client area on the screen
  } cases[] = {
      {"a window", false, 200 + in.left, 120 + in.top, 640, 480},
      {"full screen", true, 0, 0, kScreenW, kScreenH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND hwnd = nullptr;
    XWindowId xid = 0;
    ASSERT_NO_FATAL_FAILURE(OpenOnX(&hwnd, &xid));
    auto at = [&] {
      int ox = -1, oy = -1, w = 0, h = 0;
      return x.WindowOrigin(xid, &ox, &oy) && x.WindowSize(xid, &w, &h) && ox == c.cx && oy == c.cy && w == c.cw &&
             h == c.ch;
    };
    // As start-up does: placed and made full screen while hidden, then shown.
    ASSERT_NO_FATAL_FAILURE(PlaceAt200x120(hwnd));
    ASSERT_TRUE(!c.fullScreen || SetFullScreen(hwnd, true));
    ShowWindow(hwnd, c.fullScreen ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    ASSERT_TRUE(PumpUntil(at)) << "not placed before the manager came";
    ASSERT_TRUE(x.SetInputFocus(0));
    {
      OwnWindowManager wm;
      ASSERT_TRUE(wm.Ok()) << "openbox did not start (scripts/setup installs it)";
      const bool settled = PumpUntil([&] { return x.TopLevel(xid) != xid && at() && x.FocusHolder() == xid; });
      int ox = -1, oy = -1, w = 0, h = 0;
      x.WindowOrigin(xid, &ox, &oy);
      x.WindowSize(xid, &w, &h);
      EXPECT_TRUE(settled) << "the client area is " << w << "x" << h << " at " << ox << "," << oy << ", framed "
                           << (x.TopLevel(xid) != xid) << ", the focus on " << x.FocusHolder();
      DestroyWindow(hwnd);
    }
    ShutdownWindowSystem();
  }
}

// Full screen made while no manager runs: the window covers the display by
// its own place and size. Then a manager arrives (each of the three the
// tests run): once it has put the window in its frame, the client area
// still covers the whole display, on ten looks in a row, with nothing of
// the frame on the screen. Full screen is asked for before the window is
// shown (as start-up does) and after.
TEST(ManagerArrivingOnX, AWindowCoveringTheDisplayStillCoversItUnderEachManager) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  for (const WindowManagerKind kind :
       {WindowManagerKind::Openbox, WindowManagerKind::Fluxbox, WindowManagerKind::IceWM}) {
    for (const bool beforeShown : {true, false}) {
      SCOPED_TRACE(std::string(WindowManagerProgram(kind)) + (beforeShown ? ", asked while hidden" : ", asked shown"));
      HWND hwnd = nullptr;
      XWindowId xid = 0;
      ASSERT_NO_FATAL_FAILURE(OpenOnX(&hwnd, &xid));
      int ox = -1, oy = -1, w = 0, h = 0;
      auto covers = [&] {
        return x.WindowOrigin(xid, &ox, &oy) && x.WindowSize(xid, &w, &h) && ox == 0 && oy == 0 && w == kScreenW &&
               h == kScreenH;
      };
      ASSERT_NO_FATAL_FAILURE(PlaceAt200x120(hwnd));
      if (beforeShown) {
        ASSERT_TRUE(SetFullScreen(hwnd, true));
      }
      ShowWindow(hwnd, beforeShown ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
      if (!beforeShown) {
        ASSERT_TRUE(SetFullScreen(hwnd, true));
      }
      ASSERT_TRUE(PumpUntil(covers)) << "not covering before the manager came: " << w << "x" << h << " at " << ox << ","
                                     << oy;
      {
        OwnWindowManager wm(kind);
        ASSERT_TRUE(wm.Ok()) << WindowManagerProgram(kind) << " did not start (scripts/setup installs it)";
        int same = 0;
        const bool settled = PumpUntil([&] {
          int fx = -1, fy = -1, fw = 0, fh = 0;
          const XWindowId top = x.TopLevel(xid);
          const bool frameOff = top == xid || (x.WindowOrigin(top, &fx, &fy) && x.WindowSize(top, &fw, &fh) &&
                                               fx >= 0 && fy >= 0 && fw <= kScreenW && fh <= kScreenH);
          same = top != xid && frameOff && covers() ? same + 1 : 0;
          return same >= 10;
        });
        EXPECT_TRUE(settled) << "the client area is " << w << "x" << h << " at " << ox << "," << oy << ", framed "
                             << (x.TopLevel(xid) != xid);
        DestroyWindow(hwnd);
      }
      ShutdownWindowSystem();
    }
  }
}

// Full screen made while no manager runs, then a manager that frames every
// window (the test's own, which reads no full-screen state) takes the window
// over, the frame's outer corner where the client was: the client, moved
// right and down by the frame's border and title, goes back over the whole
// display, whether the manager tells it its new place or not.
TEST(ManagerArrivingOnX, AWindowCoveringTheDisplayGoesBackOverItWhenAManagerFramesItAside) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  using Adopt = FramingWindowManager::Adopt;
  for (const Adopt adopt : {Adopt::FrameAtClient, Adopt::FrameAtClientUntold}) {
    SCOPED_TRACE(adopt == Adopt::FrameAtClient ? "told its new place" : "told nothing");
    HWND hwnd = nullptr;
    XWindowId xid = 0;
    ASSERT_NO_FATAL_FAILURE(OpenOnX(&hwnd, &xid));
    int ox = -1, oy = -1, w = 0, h = 0;
    auto covers = [&] {
      return x.WindowOrigin(xid, &ox, &oy) && x.WindowSize(xid, &w, &h) && ox == 0 && oy == 0 && w == kScreenW &&
             h == kScreenH;
    };
    ASSERT_NO_FATAL_FAILURE(PlaceAt200x120(hwnd));
    ShowWindow(hwnd, SW_SHOWNORMAL);
    ASSERT_TRUE(SetFullScreen(hwnd, true));
    ASSERT_TRUE(PumpUntil(covers)) << "not covering before the manager came: " << w << "x" << h << " at " << ox << ","
                                   << oy;
    {
      FramingWindowManager wm(std::getenv("DISPLAY"), 1, 18, adopt);
      ASSERT_TRUE(wm.Ok());
      ASSERT_NE(x.TopLevel(xid), xid) << "not taken over";
      int same = 0;
      EXPECT_TRUE(PumpUntil([&] {
        same = covers() ? same + 1 : 0;
        return same >= 10;
      })) << "the client area is "
          << w << "x" << h << " at " << ox << "," << oy;
      DestroyWindow(hwnd);
    }
    ShutdownWindowSystem();
  }
}

// The user drags the framed window elsewhere; a notice of another window's
// move reaches the window; its manager (openbox) quits and another one with
// other borders (fluxbox) comes: once framed again, the client area is where
// the user put it, and the window has the focus.
TEST(ManagerArrivingOnX, AnotherManagerKeepsTheClientWhereTheUserPutIt) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  auto first = std::make_unique<OwnWindowManager>(WindowManagerKind::Openbox);
  ASSERT_TRUE(first->Ok()) << "openbox did not start (scripts/setup installs it)";
  HWND hwnd = nullptr;
  XWindowId xid = 0;
  ASSERT_NO_FATAL_FAILURE(OpenOnX(&hwnd, &xid));
  ShowWindow(hwnd, SW_SHOWNORMAL);
  ASSERT_TRUE(PumpUntil([&] { return x.TopLevel(xid) != xid && x.FocusHolder() == xid; })) << "not framed";
  int frameX = -1, frameY = -1, userX = -1, userY = -1;
  ASSERT_TRUE(x.WindowOrigin(x.TopLevel(xid), &frameX, &frameY));
  ASSERT_TRUE(x.WindowOrigin(xid, &userX, &userY));
  // The frame's outer corner moves by (+150, +110): so does the client.
  ASSERT_TRUE(Xdotool("windowmove " + std::to_string(x.TopLevel(xid)) + " " + std::to_string(frameX + 150) + " " +
                      std::to_string(frameY + 110)));
  userX += 150;
  userY += 110;
  auto atUserPlace = [&] {
    int ox = -1, oy = -1;
    return x.WindowOrigin(xid, &ox, &oy) && ox == userX && oy == userY;
  };
  ASSERT_TRUE(PumpUntil(atUserPlace)) << "the drag did not move the client";
  // A manager's notice of a move of another window (here the frame) is not
  // the client's place.
  ASSERT_TRUE(x.SendMoveNotice(xid, x.TopLevel(xid), 500, 400));
  first.reset();
  ASSERT_TRUE(PumpUntil([&] { return x.TopLevel(xid) == xid && x.Viewable(xid); }))
      << "still framed (or not shown) after openbox quit";
  ASSERT_TRUE(x.SetInputFocus(0));
  OwnWindowManager second(WindowManagerKind::Fluxbox);
  ASSERT_TRUE(second.Ok()) << "fluxbox did not start (scripts/setup installs it)";
  // The window asks for its place before it asks for the focus.
  int ox = -1, oy = -1;
  EXPECT_TRUE(PumpUntil([&] {
    x.WindowOrigin(xid, &ox, &oy);
    return x.TopLevel(xid) != xid && x.FocusHolder() == xid && atUserPlace();
  })) << "framed "
      << (x.TopLevel(xid) != xid) << ", focus on " << x.FocusHolder() << " (the window " << xid
      << "), the client area at " << ox << "," << oy << " (the user's place " << userX << "," << userY << ")";
  DestroyWindow(hwnd);
  ShutdownWindowSystem();
}

// A manager (the test's own, framing with a 1-pixel border and an 18-pixel
// title) hides the framed window and shows it again in its place, as when
// the user goes to another desktop and back, while another window has the
// focus: the window is in the frame it had, so it leaves the focus where it
// is. The manager's title then grows a pixel downwards, the frame's corner
// kept, and the client goes back where it was; then upwards round the
// client, which stays where it is; then it shrinks back, the frame's corner
// kept, and the client goes back again. The window answers the manager's
// notices in turn: once the client is back, it has seen the ones before.
TEST(FramedOnX, AWindowHiddenAndShownAgainByItsManagerKeepsItsPlaceAndLeavesTheFocus) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  // Shown before the manager comes, so it stays out of its frames.
  const XWindowId other = x.MakeShownWindow(10, 10, 100, 100);
  ASSERT_NE(other, 0u);
  FramingWindowManager wm(std::getenv("DISPLAY"), 1, 18);
  ASSERT_TRUE(wm.Ok());
  HWND hwnd = nullptr;
  XWindowId xid = 0;
  ASSERT_NO_FATAL_FAILURE(OpenOnX(&hwnd, &xid));
  const RECT in = GetFrameInsets(kStyle, false);
  ASSERT_NO_FATAL_FAILURE(PlaceAt200x120(hwnd));
  ShowWindow(hwnd, SW_SHOWNORMAL);
  const int cx = 200 + in.left, cy = 120 + in.top;
  int ox = -1, oy = -1;
  auto atPlace = [&] { return x.WindowOrigin(xid, &ox, &oy) && ox == cx && oy == cy; };
  ASSERT_TRUE(PumpUntil([&] { return x.TopLevel(xid) != xid && atPlace() && x.FocusHolder() == xid; }))
      << "the client area is at " << ox << "," << oy << ", the focus on " << x.FocusHolder();
  ASSERT_TRUE(x.SetInputFocus(other));
  wm.HideAndShow();
  ASSERT_TRUE(PumpUntil([&] { return wm.HidesAndShows() == 1 && x.Viewable(xid); }));
  // Back at its place, and there on ten looks in a row (a client on its way
  // elsewhere may pass through it).
  auto staysAtPlace = [&](int growths) {
    int same = 0;
    return PumpUntil([&] {
      same = wm.Growths() == growths && atPlace() ? same + 1 : 0;
      return same >= 10;
    });
  };
  wm.GrowTitle();
  EXPECT_TRUE(staysAtPlace(1)) << "after a growth downwards the client area is at " << ox << "," << oy;
  // The frame grows round the client, kept in its place: it stays there.
  wm.GrowTitle(true);
  ASSERT_TRUE(PumpUntil([&] { return wm.Growths() == 2; }));
  wm.ShrinkTitle();
  EXPECT_TRUE(staysAtPlace(3)) << "after a growth upwards and a shrink the client area is at " << ox << "," << oy;
  EXPECT_EQ(x.FocusHolder(), other);
  DestroyWindow(hwnd);
  ShutdownWindowSystem();
}

// Close requests the window's procedure has taken (main thread).
int g_closeRequests = 0;

HWND OpenCountingWindow() {
  const RECT in = GetFrameInsets(kStyle, false);
  return CreateMainWindow(
      [](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        if (msg == WM_CLOSE) ++g_closeRequests;
        return 0;
      },
      "Managed", kStyle, 100, 100, 640 + in.left + in.right, 480 + in.top + in.bottom);
}

// Pumps until the window has handled whatever the server told it before
// now: a close request sent now comes after it in the window's queue.
bool HandledSoFar(VirtualDisplay& x, XWindowId xid) {
  const int before = g_closeRequests;
  return x.SendCloseRequest(xid) && PumpUntil([&] { return g_closeRequests > before; });
}

// Whether the client area's corner is (cx, cy) on ten looks in a row while
// the window's messages are pumped.
bool StaysAt(VirtualDisplay& x, XWindowId xid, int cx, int cy, int* ox, int* oy) {
  int same = 0;
  return PumpUntil([&] {
    same = x.WindowOrigin(xid, ox, oy) && *ox == cx && *oy == cy ? same + 1 : 0;
    return same >= 10;
  });
}

// Opens the test's window with its outer corner at (200, 120), shows it and
// waits until the client area rests there, before any manager comes.
void OpenShownAt200x120(VirtualDisplay& x, HWND* hwnd, XWindowId* xid) {
  ASSERT_NO_FATAL_FAILURE(OpenOnX(hwnd, xid));
  ASSERT_NO_FATAL_FAILURE(PlaceAt200x120(*hwnd));
  ShowWindow(*hwnd, SW_SHOWNORMAL);
  const RECT in = GetFrameInsets(kStyle, false);
  int ox = -1, oy = -1;
  ASSERT_TRUE(StaysAt(x, *xid, 200 + in.left, 120 + in.top, &ox, &oy))
      << "not placed before the manager came: at " << ox << "," << oy;
}

// The window's outer corner as the program reads it (what it stores at its close).
POINT OuterCorner(HWND hwnd) {
  RECT r{};
  EXPECT_TRUE(GetWindowRect(hwnd, r));
  return {r.left, r.top};
}

// Starts the window system, opens the counting window with its outer
// corner at (200, 120), shows it and waits until a manager has framed it
// and the client area rests there.
void OpenFramedAt200x120(VirtualDisplay& x, HWND* hwnd, XWindowId* xid) {
  ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
  *hwnd = OpenCountingWindow();
  ASSERT_NE(*hwnd, nullptr) << GetWindowError();
  *xid = FindSdlWindow();
  ASSERT_NE(*xid, 0u);
  ASSERT_NO_FATAL_FAILURE(PlaceAt200x120(*hwnd));
  const RECT in = GetFrameInsets(kStyle, false);
  ShowWindow(*hwnd, SW_SHOWNORMAL);
  int ox = -1, oy = -1;
  ASSERT_TRUE(x.TopLevel(*xid) != *xid && StaysAt(x, *xid, 200 + in.left, 120 + in.top, &ox, &oy))
      << "the client area is at " << ox << "," << oy;
}

// The client area stays where the outer corner (outerX, outerY) puts it, and
// the place the program reads for its store is that corner.
void ExpectKeptAt(VirtualDisplay& x, HWND hwnd, XWindowId xid, int outerX, int outerY) {
  const RECT in = GetFrameInsets(kStyle, false);
  int ox = -1, oy = -1;
  EXPECT_TRUE(StaysAt(x, xid, outerX + in.left, outerY + in.top, &ox, &oy))
      << "the client area is at " << ox << "," << oy;
  const POINT outer = OuterCorner(hwnd);
  EXPECT_EQ(outer.x, outerX);
  EXPECT_EQ(outer.y, outerY);
}

// A manager (the test's own, framing with a 2-pixel border and a 30-pixel
// title) arrives while the window is shown and puts it in a frame whose
// outer corner is where the client was, but takes the client's requests on
// its place only a second later: a request made meanwhile would move the
// client within the frame. Whether the manager then moves the client to its
// place in the frame and tells it, or had put it there at once and tells
// nothing, the client area goes back where it was once the manager takes
// its requests, and stays there.
TEST(ManagerArrivingOnX, AManagerStillFramingTheWindowIsAskedOnceItTakesRequests) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  const RECT in = GetFrameInsets(kStyle, false);
  using Adopt = FramingWindowManager::Adopt;
  const struct Case {
    const char* name;
    Adopt adopt;
  } cases[] = {{"moved in its frame late and told", Adopt::SettledLate}, {"its requests taken late", Adopt::TakenLate}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND hwnd = nullptr;
    XWindowId xid = 0;
    ASSERT_NO_FATAL_FAILURE(OpenShownAt200x120(x, &hwnd, &xid));
    int ox = -1, oy = -1;
    {
      FramingWindowManager wm(std::getenv("DISPLAY"), 2, 30, c.adopt);
      ASSERT_TRUE(wm.Ok());
      ASSERT_NE(x.TopLevel(xid), xid) << "not taken over";
      EXPECT_TRUE(StaysAt(x, xid, 200 + in.left, 120 + in.top, &ox, &oy))
          << "the client area is at " << ox << "," << oy;
      DestroyWindow(hwnd);
    }
    ShutdownWindowSystem();
  }
}

// A manager still starting drops the first two asks for the focus while it
// frames the shown window, as nobody had the focus: the window asks again
// until it has it.
TEST(ManagerArrivingOnX, AWindowWhoseAsksForTheFocusAreDroppedAsksAgainOnceFramed) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  HWND hwnd = nullptr;
  XWindowId xid = 0;
  ASSERT_NO_FATAL_FAILURE(OpenShownAt200x120(x, &hwnd, &xid));
  ASSERT_TRUE(x.SetInputFocus(0));
  {
    FramingWindowManager wm(std::getenv("DISPLAY"), 1, 18, FramingWindowManager::Adopt::FrameAtClient, 2);
    ASSERT_TRUE(wm.Ok());
    ASSERT_NE(x.TopLevel(xid), xid) << "not taken over";
    EXPECT_TRUE(PumpUntil([&] { return x.FocusHolder() == xid; }))
        << "the focus on " << x.FocusHolder() << " after " << wm.FocusRequests() << " asks";
    EXPECT_GE(wm.FocusRequests(), 3);
    DestroyWindow(hwnd);
  }
  ShutdownWindowSystem();
}

// The test's framing manager makes the framed client larger within its
// frame and tells it nothing: the server's notice of the new size holds the
// client's place in its frame, not on the screen. That manager then ends and
// another (with other borders) takes the window over, keeping the client
// where it is: the client area stays there, and the place the program reads
// for its store is that one, not the place the client had in the old frame.
TEST(FramedOnX, AManagersQuietResizeIsNotTakenForThePlaceOnTheScreen) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  auto first = std::make_unique<FramingWindowManager>(std::getenv("DISPLAY"), 1, 18);
  ASSERT_TRUE(first->Ok());
  HWND hwnd = nullptr;
  XWindowId xid = 0;
  ASSERT_NO_FATAL_FAILURE(OpenFramedAt200x120(x, &hwnd, &xid));
  first->ResizeClientsQuietly(40, 30);
  int w = 0, h = 0;
  ASSERT_TRUE(PumpUntil([&] { return first->QuietResizes() == 1 && x.WindowSize(xid, &w, &h) && w == 680; }));
  ASSERT_TRUE(HandledSoFar(x, xid));
  // The server hands the client back to the root where it is.
  first.reset();
  ASSERT_TRUE(PumpUntil([&] { return x.TopLevel(xid) == xid && x.Viewable(xid); }))
      << "still framed after the manager ended";
  ASSERT_TRUE(HandledSoFar(x, xid));
  FramingWindowManager second(std::getenv("DISPLAY"), 2, 30, FramingWindowManager::Adopt::ClientKept);
  ASSERT_TRUE(second.Ok());
  ASSERT_NE(x.TopLevel(xid), xid) << "not taken over";
  ExpectKeptAt(x, hwnd, xid, 200, 120);
  DestroyWindow(hwnd);
  ShutdownWindowSystem();
}

// A manager ends and another (with other borders) takes the window over,
// and the user drags the window, under the old manager or the new one, all
// before the program reads any of it: the notices it reads then each find
// the new manager's frame already round the client. The new manager keeps
// the client where it is, or puts its frame's outer corner where the client
// was (moving the client by its border and title), telling the client so or
// not (its quiet resize after is all the client hears). A manager in
// between may take the window over and end too. The client area stays
// where the user put it, and so does the place the program reads for its
// store. The new manager's frame has an id of its own, or the old frame's
// (the server gives the new manager's connection the old one's ids when
// nothing took them meanwhile).
TEST(FramedOnX, AManagerTakingOverUnseenKeepsTheClientWhereTheUserPutIt) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  const RECT in = GetFrameInsets(kStyle, false);
  using Adopt = FramingWindowManager::Adopt;
  const struct Case {
    const char* name;
    bool sameId;
    bool dragUnderNew;
    Adopt adopt;
    bool managerBetween = false;  // one that frames the client at its corner, then ends
    bool resizeUnderNew = false;
  } cases[] = {
      {"dragged under the old manager, the new frame with the old one's id", true, false, Adopt::ClientKept},
      {"dragged under the old manager, the new frame with an id of its own", false, false, Adopt::ClientKept},
      {"dragged under the new manager, the new frame with an id of its own", false, true, Adopt::ClientKept},
      {"dragged under the new manager, the new frame with the old one's id", true, true, Adopt::ClientKept},
      {"dragged under the old manager, the new frame with the old one's id, moving the client", true, false,
       Adopt::FrameAtClient},
      {"dragged under the old manager, the new frame with an id of its own, moving the client", false, false,
       Adopt::FrameAtClient},
      {"dragged under the old manager, a manager between, each moving the client", false, false, Adopt::FrameAtClient,
       true},
      {"dragged under the old manager, the new one moving the client unsaid and resizing it", false, false,
       Adopt::FrameAtClientUntold, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool sameId = c.sameId;
    auto first = std::make_unique<FramingWindowManager>(std::getenv("DISPLAY"), 1, 18);
    ASSERT_TRUE(first->Ok());
    HWND hwnd = nullptr;
    XWindowId xid = 0;
    ASSERT_NO_FATAL_FAILURE(OpenFramedAt200x120(x, &hwnd, &xid));
    ASSERT_TRUE(HandledSoFar(x, xid));
    const XWindowId oldFrame = x.TopLevel(xid);
    // From here until the user has dragged the window, nothing is pumped.
    auto drag = [&](FramingWindowManager& wm, int fromX) {
      wm.MoveFrames(150, 110);
      int ox = -1, oy = -1;
      return WaitFor([&] { return wm.Moves() == 1 && x.WindowOrigin(xid, &ox, &oy) && ox == fromX + 150; });
    };
    if (!c.dragUnderNew) {
      ASSERT_TRUE(drag(*first, 200 + in.left));
    }
    first.reset();
    ASSERT_TRUE(WaitFor([&] { return x.TopLevel(xid) == xid; })) << "still framed after the manager ended";
    // A connection made now takes the ended manager's ids.
    VirtualDisplay between;
    if (!sameId) {
      ASSERT_TRUE(between.Ok());
    }
    // How far the managers moved the client right by framing it.
    int moved = 0;
    if (c.managerBetween) {
      {
        FramingWindowManager passing(std::getenv("DISPLAY"), 3, 24, Adopt::FrameAtClient);
        ASSERT_TRUE(passing.Ok());
        ASSERT_NE(x.TopLevel(xid), xid) << "not taken over by the manager between";
      }
      moved += 3;
      ASSERT_TRUE(WaitFor([&] { return x.TopLevel(xid) == xid; })) << "still framed after the manager between ended";
    }
    {
      FramingWindowManager second(std::getenv("DISPLAY"), 2, 30, c.adopt);
      ASSERT_TRUE(second.Ok());
      const XWindowId newFrame = x.TopLevel(xid);
      ASSERT_NE(newFrame, xid) << "not taken over";
      ASSERT_EQ(newFrame == oldFrame, sameId) << "the case needs the frame's id " << (sameId ? "reused" : "new");
      int ox = -1, oy = -1;
      if (c.adopt != Adopt::ClientKept) moved += 2;
      ASSERT_TRUE(x.WindowOrigin(xid, &ox, &oy) && ox == (c.dragUnderNew ? 200 : 350) + in.left + moved)
          << "the new manager put the client at " << ox << "," << oy;
      if (c.dragUnderNew) {
        ASSERT_TRUE(drag(second, 200 + in.left));
      }
      if (c.resizeUnderNew) {
        second.ResizeClientsQuietly(40, 30);
        int w = 0, h = 0;
        ASSERT_TRUE(WaitFor([&] { return second.QuietResizes() == 1 && x.WindowSize(xid, &w, &h) && w == 680; }));
      }
      ExpectKeptAt(x, hwnd, xid, 350, 230);
      DestroyWindow(hwnd);
    }
    ShutdownWindowSystem();
  }
}

// The test's framing manager puts the client straight into a new frame of
// its own (never through the root), with another border and title, at
// another place, as when the user drops a window into another group of
// tabs: the client stays where the manager put it, and so does the place the
// program reads for its store. Where it sits in the new frame is learnt
// afresh: when that frame's title then grows, the client goes back there.
TEST(FramedOnX, AClientItsManagerPutsIntoAnotherFrameStaysWhereTheManagerPutIt) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  FramingWindowManager wm(std::getenv("DISPLAY"), 1, 18);
  ASSERT_TRUE(wm.Ok());
  HWND hwnd = nullptr;
  XWindowId xid = 0;
  ASSERT_NO_FATAL_FAILURE(OpenFramedAt200x120(x, &hwnd, &xid));
  ASSERT_TRUE(HandledSoFar(x, xid));
  const XWindowId oldFrame = x.TopLevel(xid);
  // The frame's outer corner moves by (150, 110); the client sits 2, 32 in
  // the new frame instead of 1, 19.
  wm.MoveIntoNewFrames(150, 110, 2, 30);
  ASSERT_TRUE(PumpUntil([&] { return wm.NewFrameMoves() == 1; }));
  ASSERT_NE(x.TopLevel(xid), oldFrame) << "not put into a new frame";
  ExpectKeptAt(x, hwnd, xid, 200 + 150 + 1, 120 + 110 + 13);
  wm.GrowTitle();
  ASSERT_TRUE(PumpUntil([&] { return wm.Growths() == 1; }));
  ExpectKeptAt(x, hwnd, xid, 200 + 150 + 1, 120 + 110 + 13);
  DestroyWindow(hwnd);
  ShutdownWindowSystem();
}

// A box in a window of its own.
HWND OpenBox() {
  HWND box = CreateBoxWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, "Box", 300, 120);
  EXPECT_NE(box, nullptr) << GetWindowError();
  return box;
}

// Without a window manager: a window of another program, shown with the
// focus, then a box over it, which takes the focus.
void OpenBoxOverAnother(VirtualDisplay& x, XWindowId* other, HWND* box) {
  *other = x.MakeShownWindow(10, 10, 100, 100);
  ASSERT_NE(*other, 0u);
  ASSERT_TRUE(x.SetInputFocus(*other));
  ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
  *box = OpenBox();
  ASSERT_NE(*box, nullptr);
  const XWindowId boxId = FindSdlWindow();
  ASSERT_TRUE(RevealMainWindowForModal());
  ASSERT_TRUE(PumpUntil([&] { return x.FocusHolder() == boxId; })) << "the box did not take the focus";
}

// The game's window opened and shown takes the focus.
void ExpectTheGameWindowTakesTheFocus(VirtualDisplay& x) {
  HWND hwnd = OpenWindow();
  ASSERT_NE(hwnd, nullptr) << GetWindowError();
  const XWindowId xid = FindSdlWindow();
  ShowWindow(hwnd, SW_SHOWNORMAL);
  EXPECT_TRUE(PumpUntil([&] { return x.FocusHolder() == xid; })) << "the focus is on " << x.FocusHolder();
  EXPECT_FALSE(MainWindowLost());
  DestroyWindow(hwnd);
}

// Without a window manager: a box in a window of its own takes the focus
// from another program's window and gives it back when it closes; the game
// window shown after a box takes the focus.
TEST(BoxFocusOnX, ABoxGivesTheFocusBackAndTheGameWindowAfterItTakesIt) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  XWindowId other = 0;
  HWND box = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenBoxOverAnother(x, &other, &box));
  DestroyWindow(box);
  EXPECT_EQ(x.FocusHolder(), other) << "the focus was not given back";
  // A box, then the game's window.
  box = OpenBox();
  ASSERT_NE(box, nullptr);
  RevealMainWindowForModal();
  DestroyWindow(box);
  ASSERT_NO_FATAL_FAILURE(ExpectTheGameWindowTakesTheFocus(x));
  ShutdownWindowSystem();
}

// A dialog's end hides the box's window, then destroys it: the focus is
// given back all the same, to a window of another program.
TEST(BoxFocusOnX, ABoxHiddenBeforeItIsDestroyedGivesTheFocusBack) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  XWindowId other = 0;
  HWND box = nullptr;
  ASSERT_NO_FATAL_FAILURE(OpenBoxOverAnother(x, &other, &box));
  ShowWindow(box, SW_HIDE);
  EXPECT_EQ(x.FocusHolder(), other) << "the focus was not given back";
  DestroyWindow(box);
  EXPECT_EQ(x.FocusHolder(), other);
  ShutdownWindowSystem();
}

// The window that had the focus when a box opened is gone when it closes
// (the server answers BadWindow), or is no longer shown (BadMatch): the focus
// cannot go back, quietly, and the program goes on: its next window shows
// and takes the focus.
TEST(BoxFocusOnX, AFocusGivenBackToAGoneOrHiddenWindowFailsQuietly) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH})) return;
  for (const bool gone : {true, false}) {
    SCOPED_TRACE(gone ? "destroyed" : "unmapped");
    VirtualDisplay x;
    ASSERT_TRUE(x.Ok());
    XWindowId other = 0;
    HWND box = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenBoxOverAnother(x, &other, &box));
    ASSERT_TRUE(gone ? x.DestroyOwnWindow(other) : x.UnmapOwnWindow(other));
    ShowWindow(box, SW_HIDE);
    DestroyWindow(box);
    EXPECT_FALSE(MainWindowLost());
    ASSERT_NO_FATAL_FAILURE(ExpectTheGameWindowTakesTheFocus(x));
    ShutdownWindowSystem();
  }
}

// Without a window manager full screen is the window's own doing: the window
// carries _NET_WM_STATE_FULLSCREEN while it covers the screen (for a manager
// that comes later) and drops it when full screen ends, its client area back
// at its place and size.
TEST(FullScreenOnX, WithoutAManagerTheWindowCarriesTheStateOnlyWhileFullScreen) {
  if (RerunUnderVirtualX({.width = kScreenW, .height = kScreenH})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  HWND hwnd = nullptr;
  XWindowId xid = 0;
  ASSERT_NO_FATAL_FAILURE(OpenOnX(&hwnd, &xid));
  const RECT in = GetFrameInsets(kStyle, false);
  ASSERT_NO_FATAL_FAILURE(PlaceAt200x120(hwnd));
  ShowWindow(hwnd, SW_SHOWNORMAL);
  auto at = [&](int cx, int cy, int cw, int ch) {
    int ox = -1, oy = -1, w = 0, h = 0;
    return x.WindowOrigin(xid, &ox, &oy) && x.WindowSize(xid, &w, &h) && ox == cx && oy == cy && w == cw && h == ch;
  };
  auto marked = [&] {
    const std::vector<std::string> state = x.WmState(xid);
    return std::find(state.begin(), state.end(), "_NET_WM_STATE_FULLSCREEN") != state.end();
  };
  ASSERT_TRUE(PumpUntil([&] { return at(200 + in.left, 120 + in.top, 640, 480); }));
  EXPECT_FALSE(marked());
  ASSERT_TRUE(SetFullScreen(hwnd, true));
  EXPECT_TRUE(PumpUntil([&] { return marked() && at(0, 0, kScreenW, kScreenH); }));
  ASSERT_TRUE(SetFullScreen(hwnd, false));
  EXPECT_TRUE(PumpUntil([&] { return !marked() && at(200 + in.left, 120 + in.top, 640, 480); }));
  DestroyWindow(hwnd);
  ShutdownWindowSystem();
}

// What xdpyinfo says of the display after `label` ("dimensions:", "depth of
// root window:"): the first word after it.
std::string DisplayInfo(const std::string& label) {
  FILE* out = popen("xdpyinfo 2>/dev/null", "r");
  if (!out) return "";
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
  pclose(out);
  const size_t at = text.find(label);
  if (at == std::string::npos) return "";
  const size_t from = text.find_first_not_of(' ', at + label.size());
  const size_t to = text.find_first_of(" \n", from);
  return from == std::string::npos ? "" : text.substr(from, to - from);
}

// A test on X gets the screen size and colour depth its options ask for, or
// the default ones.
TEST(VirtualXOnX, TheServerHasTheScreenTheOptionsAskFor) {
  if (RerunUnderVirtualX({.width = 640, .height = 400, .blackRoot = true, .depth = 16})) return;
  EXPECT_EQ(DisplayInfo("dimensions:"), "640x400");
  EXPECT_EQ(DisplayInfo("depth of root window:"), "16");
}

TEST(VirtualXOnX, ByDefaultTheServerHasALargeScreenAtFullDepth) {
  if (RerunUnderVirtualX()) return;
  EXPECT_EQ(DisplayInfo("dimensions:"), "1280x1024");
  EXPECT_EQ(DisplayInfo("depth of root window:"), "24");
}

// The test managers take the screen only when no other manager holds it:
// the tests that follow one manager with another wait for that.
TEST(TestManagersOnX, AManagerStartedWhileAnotherHoldsTheScreenIsRefused) {
  OwnXServer server(320, 200);
  ASSERT_FALSE(server.Display().empty());
  NeverMappingWindowManager first(server.Display(), "first");
  ASSERT_TRUE(first.Ok());
  EXPECT_FALSE(NeverMappingWindowManager(server.Display(), "second").Ok());
  EXPECT_FALSE(LateMappingWindowManager(server.Display(), 0, "second").Ok());
  EXPECT_FALSE(FramingWindowManager(server.Display(), 1, 20).Ok());
}

}  // namespace
}  // namespace window_manager_xvfb_test
