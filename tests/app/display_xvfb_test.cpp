// ctest-label: app
// The player program on a virtual X server without a window manager: full
// screen under both drawing back ends and a resizable window show the title,
// and go on drawing after the window loses the focus and gets it back (a
// full screen under Direct3D restores its device on that). A window that
// another program destroys ends the player in order with a log line and exit
// code 1; so does a display that goes away.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualX.h"
#include "tests/support/Wait.h"

namespace display_xvfb_test {
namespace {

namespace fs = std::filesystem;
using namespace apptest;
using Clock = std::chrono::steady_clock;

// A copy of the sample project with System.ini's Direct3D and WindowMode set.
fs::path ProjectWith(const fs::path& dir, const std::string& direct3D, const std::string& windowMode) {
  const fs::path project = dir / "game";
  CopyTree(SampleProject(), project);
  std::string ini = ReadText(project / "System.ini");
  ini = std::regex_replace(ini, std::regex("Direct3D=[0-9]+"), "Direct3D=" + direct3D);
  ini = std::regex_replace(ini, std::regex("WindowMode=[0-9]+"), "WindowMode=" + windowMode);
  WriteText(project / "System.ini", ini);
  return project;
}

// Pixels of the picture that are not black, on every second row and column.
int LitPixels(const testsupport::ScreenPixels& p) {
  int lit = 0;
  for (int y = 0; y < p.height; y += 2)
    for (int x = 0; x < p.width; x += 2) lit += p.At(x, y) > 0x202020;
  return lit;
}

// Waits (up to a limit that only stops a hang) until `done` holds.
template <class F>
bool Eventually(F done, int seconds = 20) {
  return testsupport::WaitFor(done, std::chrono::seconds(seconds), std::chrono::milliseconds(50));
}

// True when `first` is found in `text` and `second` after it.
bool InOrder(const std::string& text, const std::string& first, const std::string& second) {
  const size_t a = text.find(first);
  return a != std::string::npos && text.find(second, a + first.size()) != std::string::npos;
}

struct DrawCase {
  const char* name;
  const char* direct3D;
  const char* windowMode;
  const char* modeLine;  // what the log says of the mode
};

// One case on a server of its own; each is a suite (one CTest test), as a
// player's start takes up to a minute on a busy machine.
void KeepsDrawingThroughAFocusChange(const DrawCase& c) {
  if (testsupport::RerunUnderVirtualX({.width = 1024, .height = 768, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::VirtualDisplay x;
  ASSERT_TRUE(x.Ok()) << "no X display";
  {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp;
    const fs::path project = ProjectWith(tmp.path(), c.direct3D, c.windowMode);
    const fs::path runtime = tmp.path() / "runtime";
    fs::create_directories(runtime);
    const fs::path log = project / "Report_Game.txt";
    Process p({project.string()}, XEnv(runtime), tmp.path() / "err.txt");
    ASSERT_TRUE(WaitForText(p, log, "Start-up : done", 60)) << ReadText(log) << p.Stderr();
    EXPECT_NE(ReadText(log).find(c.modeLine), std::string::npos) << ReadText(log);
    const testsupport::XWindowId window = testsupport::FindWindowOfProcess(p.Pid(), 20, true);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(testsupport::FocusWindow(window));
    int w = 0, h = 0;
    ASSERT_TRUE(x.WindowSize(window, &w, &h));
    auto picture = [&] { return x.ReadWindow(window, w, h); };
    EXPECT_TRUE(Eventually([&] { return LitPixels(picture()) >= 2000; }, 60)) << "the title was not shown";

    // The focus goes to the root window and comes back.
    ASSERT_TRUE(testsupport::Xdotool("windowfocus --sync $(xdotool search --maxdepth 0 '' 2>/dev/null | head -1)"));
    ASSERT_TRUE(testsupport::FocusWindow(window));
    const testsupport::ScreenPixels before = picture();
    // The title's cursor moves: a new frame is drawn and shown. The game
    // reads the keyboard once a frame, and on a loaded machine a frame can
    // come later than a short press ends: the key is held until the picture
    // changes.
    ASSERT_TRUE(testsupport::Xdotool("windowfocus --sync " + std::to_string(window) + " keydown Down"));
    const bool drawn = Eventually([&] { return picture().rgb != before.rgb; }, 60);
    testsupport::Xdotool("keyup Down");
    EXPECT_TRUE(drawn) << "nothing was drawn after the focus came back";
    EXPECT_GE(LitPixels(picture()), 2000) << "the picture went dark";
    EXPECT_EQ(ReadText(log).find("SetRenderTarget"), std::string::npos) << ReadText(log);

    kill(p.Pid(), SIGTERM);
    p.Wait(30);
    EXPECT_FALSE(p.signalled);
    EXPECT_EQ(p.exitCode, 0) << p.Stderr();
  }
}

TEST(DisplayDirect3DFullScreenOnX, KeepsDrawingThroughAFocusChange) {
  KeepsDrawingThroughAFocusChange({"Direct3D full screen", "1", "0", "Mode : Fullscreen"});
}
TEST(DisplayDirectDrawFullScreenOnX, KeepsDrawingThroughAFocusChange) {
  KeepsDrawingThroughAFocusChange({"DirectDraw full screen", "0", "0", "Mode : Fullscreen"});
}
TEST(DisplayDirect3DResizableWindowOnX, KeepsDrawingThroughAFocusChange) {
  KeepsDrawingThroughAFocusChange({"Direct3D resizable window", "1", "2", "Mode : Window"});
}

TEST(DisplayEndsOnX, AWindowDestroyedByAnotherProgramEndsThePlayerInOrder) {
  if (testsupport::RerunUnderVirtualX({.width = 1024, .height = 768, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::TempDir tmp;
  const fs::path project = ProjectWith(tmp.path(), "1", "1");
  const fs::path runtime = tmp.path() / "runtime";
  fs::create_directories(runtime);
  const fs::path log = project / "Report_Game.txt";
  Process p({project.string()}, XEnv(runtime), tmp.path() / "err.txt");
  ASSERT_TRUE(WaitForText(p, log, "Start-up : done", 60)) << ReadText(log) << p.Stderr();
  const testsupport::XWindowId window = testsupport::FindWindowOfProcess(p.Pid(), 20, true);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(testsupport::FocusWindow(window));
  // The game thread runs once the title's scene is made.
  ASSERT_TRUE(WaitForText(p, log, "Scene : title", 60)) << ReadText(log) << p.Stderr();
  ASSERT_TRUE(testsupport::Xdotool("windowclose " + std::to_string(window)));
  p.Wait(60);
  EXPECT_FALSE(p.signalled);
  EXPECT_EQ(p.exitCode, 1) << p.Stderr();
  const std::string text = ReadText(log);
  EXPECT_TRUE(InOrder(text, "Window : the window was destroyed by another program",
                      "Exit : the window was destroyed by another program; the program ends\n"))
      << text;
  EXPECT_NE(p.Stderr().find("the window was destroyed by another program"), std::string::npos) << p.Stderr();
}

TEST(DisplayEndsOnX, ADisplayThatGoesAwayEndsThePlayerInOrder) {
  ASSERT_EQ(std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null"), 0)
      << "Xvfb and xdotool are needed (scripts/setup installs them)";
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::TempDir tmp;
  const fs::path project = ProjectWith(tmp.path(), "1", "1");
  const fs::path runtime = tmp.path() / "runtime";
  fs::create_directories(runtime);
  const fs::path log = project / "Report_Game.txt";
  const fs::path serverOutput = tmp.path() / "xvfb.txt";
  testsupport::OwnXServer server(1024, 768, serverOutput.string());
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start: " << ReadText(serverOutput);
  std::vector<std::string> env = XEnv(runtime);
  env.push_back("DISPLAY=" + server.Display());
  Process p({project.string()}, env, tmp.path() / "err.txt");
  ASSERT_TRUE(WaitForText(p, log, "Start-up : done", 60)) << ReadText(log) << p.Stderr();
  // Without a window manager the focus is given by hand; the helpers reach
  // the test's own server.
  const char* outer = std::getenv("DISPLAY");
  const std::string outerDisplay = outer ? outer : "";
  setenv("DISPLAY", server.Display().c_str(), 1);
  const testsupport::XWindowId window = testsupport::FindWindowOfProcess(p.Pid(), 20, true);
  const bool focused = window != 0 && testsupport::FocusWindow(window);
  if (outer)
    setenv("DISPLAY", outerDisplay.c_str(), 1);
  else
    unsetenv("DISPLAY");
  ASSERT_TRUE(focused);
  ASSERT_TRUE(WaitForText(p, log, "Scene : title", 60)) << ReadText(log) << p.Stderr();
  server.Kill();
  p.Wait(60);
  EXPECT_FALSE(p.signalled);
  EXPECT_EQ(p.exitCode, 1) << p.Stderr();
  const std::string text = ReadText(log);
  // Mostly the window thread meets the loss first and closes in order; when
  // the video system's wake-up connection meets it first, the program ends
  // at once after the log line.
  const size_t lost = text.find("Window : the connection to the display was lost");
  EXPECT_NE(lost, std::string::npos) << text;
  const size_t done = text.find("Exit : done");
  EXPECT_TRUE(done == std::string::npos || done > lost) << text;
  EXPECT_NE(p.Stderr().find("the connection to the display was lost"), std::string::npos) << p.Stderr();
}

}  // namespace
}  // namespace display_xvfb_test
