// ctest-label: app
// The launch dialog on a virtual X server: start-up shows it before the main
// window's own first show, so the window must come up for it, with the
// pointer over Start. The test runs itself again on a virtual X server of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualX.h"
#include "tests/support/Wait.h"

namespace {

namespace fs = std::filesystem;
using namespace apptest;

// A copy of the sample project whose System.ini asks for the launch dialog
// (Direct3D=2) and which has no Boot.dat yet.
fs::path AskingProject(const fs::path& root) {
  const fs::path project = root / "game";
  CopyTree(SampleProject(), project);
  std::string ini = ReadText(project / "System.ini");
  const size_t at = ini.find("Direct3D=1");
  if (at != std::string::npos) ini.replace(at, 10, "Direct3D=2");
  WriteText(project / "System.ini", ini);
  fs::remove(project / "user_data" / "Boot.dat");
  return project;
}

// Where the pointer is on the screen; false when it cannot be read.
bool PointerAt(int* x, int* y) {
  FILE* p = popen("xdotool getmouselocation 2>/dev/null", "r");
  if (!p) return false;
  const bool ok = std::fscanf(p, "x:%d y:%d", x, y) == 2;
  pclose(p);
  return ok;
}

TEST(LaunchOnX, LaunchDialogIsShownAndReturnStartsTheGame) {
  if (testsupport::RerunUnderVirtualX({.width = 1024, .height = 768, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::TempDir tmp;
  const fs::path project = AskingProject(tmp.path());
  const fs::path runtime = tmp.path() / "runtime";
  fs::create_directories(runtime);
  const fs::path log = project / "Report_Game.txt";

  Process p({project.string()}, XEnv(runtime), tmp.path() / "err.txt");
  // Start-up waits in the dialog: the window it is drawn in is on screen.
  const testsupport::XWindowId w = testsupport::FindWindowOfProcess(p.Pid(), 30, true);
  ASSERT_NE(w, 0u) << "no visible window while the launch dialog runs\n" << ReadText(log) << p.Stderr();
  EXPECT_EQ(ReadText(log).find("Start-up : done"), std::string::npos) << "start-up did not wait for the dialog";
  // While the dialog is up, the window carries the sample game's title.
  EXPECT_EQ(WindowName(w), "Brindle Sample");
  // The pointer starts over the middle of Start: the dialog, 339 x 281
  // pixels, is centred in the client area at (150, 99); its own client area
  // begins 3 right and 19 + 3 below that, at (153, 121), and Start's middle
  // lies (120 + 75 / 2, 157 + 37 / 2) = (157, 175) into it: (310, 296).
  testsupport::VirtualDisplay x;
  int cx = 0, cy = 0, px = -1, py = -1;
  ASSERT_TRUE(x.Ok() && x.WindowOrigin(w, &cx, &cy));
  const auto until = std::chrono::steady_clock::now() + testsupport::kWaitDeadline;
  while (PointerAt(&px, &py) && !(px - cx == 310 && py - cy == 296) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(px - cx, 310);
  EXPECT_EQ(py - cy, 296);
  // Return presses the default button, Start.
  ASSERT_TRUE(testsupport::SendKeys(w, "Return"));
  ASSERT_TRUE(WaitForText(p, log, "Start-up : done", 60)) << ReadText(log) << p.Stderr();

  // The choice as a record file, worked by hand: version 791 (0x317), two
  // fields (Direct3D = 1, do-not-ask = 0), no strings.
  const std::string boot = ReadText(project / "user_data" / "Boot.dat");
  const std::string expected(
      "\x17\x03\x00\x00"
      "\x02\x00\x00\x00"
      "\x01\x00\x00\x00"
      "\x00\x00\x00\x00"
      "\x00\x00\x00\x00",
      20);
  EXPECT_EQ(boot, expected);
  kill(p.Pid(), SIGTERM);
  p.Wait(30);
  EXPECT_FALSE(p.signalled);
  EXPECT_EQ(p.exitCode, 0) << p.Stderr();
}

}  // namespace

namespace {

// Esc at the launch dialog, or SIGTERM while it is up, ends the program:
// the one start-up that ends with exit code 0 and without a failure report.
// The log says where it ended.
TEST(LaunchOnX, EscapeOrSigtermAtTheLaunchDialogEndsWithoutAFailure) {
  if (testsupport::RerunUnderVirtualX({.width = 1024, .height = 768, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  for (const bool signal : {false, true}) {
    SCOPED_TRACE(signal ? "SIGTERM" : "Escape");
    testsupport::TempDir tmp;
    const fs::path project = AskingProject(tmp.path());
    const fs::path runtime = tmp.path() / "runtime";
    fs::create_directories(runtime);
    const fs::path log = project / "Report_Game.txt";

    Process p({project.string()}, XEnv(runtime), tmp.path() / "err.txt");
    const testsupport::XWindowId w = testsupport::FindWindowOfProcess(p.Pid(), 30, true);
    ASSERT_NE(w, 0u) << ReadText(log) << p.Stderr();
    if (signal)
      kill(p.Pid(), SIGTERM);
    else
      ASSERT_TRUE(testsupport::SendKeys(w, "Escape"));
    p.Wait(30);
    EXPECT_FALSE(p.signalled);
    EXPECT_EQ(p.exitCode, 0) << p.Stderr();
    EXPECT_EQ(p.Stderr().find("start-up failed"), std::string::npos) << p.Stderr();
    const std::string text = ReadText(log);
    EXPECT_EQ(text.find("Start-up : done"), std::string::npos) << text;
    EXPECT_EQ(text.find("Start-up : failed"), std::string::npos) << text;
    EXPECT_NE(text.find("Launch : ended at the launch dialog\n"), std::string::npos) << text;
  }
}

}  // namespace

namespace {

// A key held from just before the start (the Return or Escape that started
// the program from a terminal) is no answer to the launch dialog, nor are
// its repeats: the dialog waits. Once let go, the other key pressed afresh
// answers: Escape ends the program at the dialog, Return starts the game.
TEST(LaunchOnX, AKeyHeldAsTheLaunchDialogAppearsIsNoAnswer) {
  if (testsupport::RerunUnderVirtualX({.width = 1024, .height = 768, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  const struct {
    const char* held;
    const char* fresh;
    const char* line;  // the log's line once the fresh key has answered
  } cases[] = {{"Return", "Escape", "Launch : ended at the launch dialog\n"},
               {"Escape", "Return", "Start-up : done\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    testsupport::TempDir tmp;
    const fs::path project = AskingProject(tmp.path());
    const fs::path runtime = tmp.path() / "runtime";
    fs::create_directories(runtime);
    const fs::path log = project / "Report_Game.txt";
    ASSERT_TRUE(testsupport::Xdotool(std::string("keydown ") + c.held));
    Process p({project.string()}, XEnv(runtime), tmp.path() / "err.txt");
    const testsupport::XWindowId w = testsupport::FindWindowOfProcess(p.Pid(), 30, true);
    if (w == 0) testsupport::Xdotool(std::string("keyup ") + c.held);
    ASSERT_NE(w, 0u) << "no visible window while the launch dialog runs\n" << ReadText(log) << p.Stderr();
    // Held on past the key's first repeats (the server repeats a key after
    // 660 ms, 25 times a second), over the dialog (the pointer is on Start).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(testsupport::Xdotool(std::string("keyup ") + c.held));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(p.Running()) << "the held key ended the program at the dialog\n" << ReadText(log) << p.Stderr();
    EXPECT_EQ(ReadText(log).find("Start-up : done"), std::string::npos) << "the held key started the game";
    ASSERT_TRUE(testsupport::SendKeys(w, c.fresh));
    EXPECT_TRUE(WaitForText(p, log, c.line, 60)) << ReadText(log) << p.Stderr();
    // Ended at the dialog, the program ends by itself.
    if (std::string(c.fresh) == "Return") kill(p.Pid(), SIGTERM);
    p.Wait(30);
    EXPECT_FALSE(p.signalled);
    EXPECT_EQ(p.exitCode, 0) << p.Stderr();
  }
}

}  // namespace
