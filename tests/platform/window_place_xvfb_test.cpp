// ctest-label: window
// The main window's place on a real X server, without a window manager and
// under one (openbox, started by the test): the client area lands where the
// place asked for puts it, whether asked while the window is hidden (before
// the window manager has put a frame around it) or shown, and the window
// reports that place back. The title reads right in WM_NAME, which some
// window managers read alone, and in the icon names task bars show.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/Window.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualX.h"

namespace window_place_xvfb_test {
namespace {

using namespace platform;
using namespace testsupport;

constexpr uint32_t kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

bool PumpUntil(const std::function<bool()>& done) { return PumpWindowMessagesUntil(done, 20); }

HWND OpenWindow(const std::string& titleCp932) {
  const RECT in = GetFrameInsets(kStyle, false);
  return CreateMainWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, titleCp932, kStyle, 100, 100,
                          640 + in.left + in.right, 480 + in.top + in.bottom);
}

TEST(WindowPlaceOnX, TheClientAreaLandsWhereAskedWithAndWithoutAWindowManager) {
  if (RerunUnderVirtualX({.width = 1024, .height = 768})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  const RECT in = GetFrameInsets(kStyle, false);
  const int outerW = 640 + in.left + in.right, outerH = 480 + in.top + in.bottom;
  for (const bool manager : {false, true}) {
    SCOPED_TRACE(manager ? "under openbox" : "without a window manager");
    std::unique_ptr<OwnWindowManager> wm;
    if (manager) {
      wm = std::make_unique<OwnWindowManager>();
      ASSERT_TRUE(wm->Ok()) << "openbox did not start (scripts/setup installs it)";
    }
    ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
    HWND hwnd = OpenWindow("Place");
    ASSERT_NE(hwnd, nullptr) << GetWindowError();
    const XWindowId xid = FindSdlWindow();
    ASSERT_NE(xid, 0u);
    // Where the client area is on the screen, and where the window says its outer corner is.
    auto landed = [&](int wantX, int wantY) {
      int cx = -1, cy = -1;
      RECT r{};
      return x.WindowOrigin(xid, &cx, &cy) && cx == wantX + in.left && cy == wantY + in.top && GetWindowRect(hwnd, r) &&
             r == RECT{wantX, wantY, wantX + outerW, wantY + outerH};
    };
    // Asked while hidden, as start-up does with the stored place.
    ASSERT_TRUE(SetWindowPos(hwnd, 200, 120, outerW, outerH));
    ShowWindow(hwnd, SW_SHOWNORMAL);
    EXPECT_TRUE(PumpUntil([&] { return landed(200, 120); })) << "asked while hidden";
    // Asked while shown.
    ASSERT_TRUE(SetWindowPos(hwnd, 300, 60, outerW, outerH));
    EXPECT_TRUE(PumpUntil([&] { return landed(300, 60); })) << "asked while shown";
    DestroyWindow(hwnd);
    ShutdownWindowSystem();
  }
}

// A property's value as xprop prints it in a UTF-8 locale (a text in double
// quotes); empty when the window has none.
std::string XPropValue(XWindowId window, const char* property) {
  const std::string command =
      "LC_ALL=C.UTF-8 xprop -notype -id " + std::to_string(window) + " " + property + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  pclose(p);
  const size_t eq = out.find(" = ");
  if (eq == std::string::npos) return {};
  out = out.substr(eq + 3);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

TEST(WindowPlaceOnX, WmNameCarriesTheTitleAsCompoundTextOrLatin1) {
  if (RerunUnderVirtualX({.width = 1024, .height = 768})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
  HWND hwnd = OpenWindow("\x83\x51\x81\x5B\x83\x80");  // "ゲーム"
  ASSERT_NE(hwnd, nullptr) << GetWindowError();
  const XWindowId xid = FindSdlWindow();
  ASSERT_NE(xid, 0u);
  std::string name, type;
  ASSERT_TRUE(x.WmName(xid, &name, &type));
  EXPECT_EQ(name, "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0");
  EXPECT_EQ(type, "COMPOUND_TEXT");
  ShowWindow(hwnd, SW_SHOWNORMAL);
  const struct {
    const char* cp932;
    const char* utf8;
    const char* type;
  } titles[] = {
      {"\x83\x75\x83\x8A\x83\x93\x83\x68\x83\x8B Sample",
       "\xe3\x83\x96\xe3\x83\xaa\xe3\x83\xb3\xe3\x83\x89\xe3\x83\xab Sample", "COMPOUND_TEXT"},  // "ブリンドル Sample"
      {"Brindle Sample", "Brindle Sample", "STRING"},
  };
  for (const auto& t : titles) {
    SCOPED_TRACE(t.utf8);
    ASSERT_TRUE(SetWindowText(hwnd, t.cp932));
    ASSERT_TRUE(x.WmName(xid, &name, &type));
    EXPECT_EQ(name, t.utf8);
    EXPECT_EQ(type, t.type);
    // Task bars name the window by its icon name: the same title.
    EXPECT_EQ(XPropValue(xid, "WM_ICON_NAME"), "\"" + std::string(t.utf8) + "\"");
    EXPECT_EQ(XPropValue(xid, "_NET_WM_ICON_NAME"), "\"" + std::string(t.utf8) + "\"");
  }
  DestroyWindow(hwnd);
  ShutdownWindowSystem();
}

// Without a window manager, full screen is the window covering the display
// by its own place and size; leaving it puts the window back where it was,
// at its size.
TEST(WindowPlaceOnX, LeavingFullScreenWithoutAWindowManagerPutsTheWindowBack) {
  if (RerunUnderVirtualX({.width = 1024, .height = 768})) return;
  VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
  const RECT in = GetFrameInsets(kStyle, false);
  const int outerW = 640 + in.left + in.right, outerH = 480 + in.top + in.bottom;
  HWND hwnd = OpenWindow("Full");
  ASSERT_NE(hwnd, nullptr) << GetWindowError();
  const XWindowId xid = FindSdlWindow();
  ASSERT_NE(xid, 0u);
  // The client area's place and size on the screen.
  auto at = [&](int cx, int cy, int cw, int ch) {
    int ox = -1, oy = -1, w = 0, h = 0;
    return x.WindowOrigin(xid, &ox, &oy) && x.WindowSize(xid, &w, &h) && ox == cx && oy == cy && w == cw && h == ch;
  };
  ASSERT_TRUE(SetWindowPos(hwnd, 200, 120, outerW, outerH));
  ShowWindow(hwnd, SW_SHOWNORMAL);
  ASSERT_TRUE(PumpUntil([&] { return at(200 + in.left, 120 + in.top, 640, 480); }));
  ASSERT_TRUE(SetFullScreen(hwnd, true));
  EXPECT_TRUE(PumpUntil([&] { return at(0, 0, 1024, 768); })) << "the display is not covered";
  ASSERT_TRUE(SetFullScreen(hwnd, false));
  EXPECT_TRUE(PumpUntil([&] { return at(200 + in.left, 120 + in.top, 640, 480); })) << "not put back";
  RECT r{};
  EXPECT_TRUE(GetWindowRect(hwnd, r));
  EXPECT_EQ(r, (RECT{200, 120, 200 + outerW, 120 + outerH}));
  DestroyWindow(hwnd);
  ShutdownWindowSystem();
}

}  // namespace
}  // namespace window_place_xvfb_test
