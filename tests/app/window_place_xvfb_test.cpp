// ctest-label: app
// The player program on a virtual X server, without a window manager and
// under openbox (started by the test): full screen covers the screen under
// both drawing back ends; a window goes back to where it was closed, start
// after start; a stored place off the screen is brought back onto it; a
// launch dialog ended with Esc stores no place. On a 16-bit desktop a 16-bit
// window starts, and a 32-bit one is refused with the reason in the log; on
// a 24-bit desktop a 32-bit window starts. A
// copy closed by a second copy's Yes says why, also when its close is slow.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "app/frame/AppTexts.h"
#include "platform/CodePage.h"
#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualX.h"
#include "tests/support/Wait.h"

namespace window_place_app_xvfb_test {
namespace {

namespace fs = std::filesystem;
using namespace apptest;
using Clock = std::chrono::steady_clock;

constexpr int kScreenW = 1024, kScreenH = 768;

// A copy of the sample project with these System.ini lines (the file's own
// lines are dropped, its Exit line too when `exitLine` is false).
fs::path Project(const fs::path& dir, const std::string& lines, bool exitLine = true) {
  const fs::path project = dir / "game";
  CopyTree(SampleProject(), project);
  WriteText(project / "System.ini", lines + (exitLine ? "Exit\n" : ""));
  return project;
}

template <class F>
bool Eventually(F done, int seconds = 20) {
  return testsupport::WaitFor(done, std::chrono::seconds(seconds), std::chrono::milliseconds(50));
}

// user_data/Window.dat: version 791, five fields, no strings.
std::string WindowDat(int32_t x, int32_t y, int32_t w, int32_t h, int32_t maximised) {
  std::string out;
  for (const int32_t v : {791, 5, x, y, w, h, maximised, 0})
    for (int i = 0; i < 4; ++i) out += static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return out;
}

// One start of the player on `project`: started up, its title shown, its
// window found.
struct PlayerRun {
  PlayerRun(const fs::path& project, const fs::path& tmp, const std::string& name)
      : log(project / "Report_Game.txt"), p({project.string()}, XEnv(tmp / "runtime"), tmp / (name + ".txt")) {}
  bool Up() {
    if (!WaitForText(p, log, "Scene : title", 90)) return false;
    window = testsupport::FindWindowOfProcess(p.Pid(), 30, true);
    return window != 0;
  }
  // Asks it to close as the close button does and waits for its end.
  void Close() {
    kill(p.Pid(), SIGTERM);
    p.Wait(60);
  }
  fs::path log;
  Process p;
  testsupport::XWindowId window = 0;
};

// The client area's corner on the screen, once it has stayed put at
// (wantX, wantY) for half a second (the manager may place the window first
// and the player move it after, however slow the machine); false when it
// does not settle there.
bool SettledOrigin(testsupport::VirtualDisplay& x, testsupport::XWindowId w, int* cx, int* cy, int wantX, int wantY) {
  int lastX = -100000, lastY = -100000, same = 0;
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < until) {
    if (!x.WindowOrigin(w, cx, cy)) return false;
    same = *cx == wantX && *cy == wantY && *cx == lastX && *cy == lastY ? same + 1 : 0;
    if (same >= 10) return true;
    lastX = *cx;
    lastY = *cy;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Full screen in every case, with or without a window manager.
void CheckFullScreenCoversTheScreen(bool manager) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  const struct {
    const char* name;
    const char* ini;
    bool exitLine;
  } cases[] = {
      {"Direct3D", "Direct3D=1\nWindowMode=0\nBpp=32\n", true},
      {"Direct3D 16 bits", "Direct3D=1\nWindowMode=0\nBpp=16\n", true},
      {"DirectDraw", "Direct3D=0\nWindowMode=0\nBpp=32\n", true},
      {"the defaults of a System.ini without its Exit line", "Direct3D=0\nWindowMode=1\nBpp=16\n", false},
  };
  {
    std::unique_ptr<testsupport::OwnWindowManager> wm;
    if (manager) {
      wm = std::make_unique<testsupport::OwnWindowManager>();
      ASSERT_TRUE(wm->Ok()) << "openbox did not start (scripts/setup installs it)";
    }
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      testsupport::TempDir tmp;
      fs::create_directories(tmp.path() / "runtime");
      const fs::path project = Project(tmp.path(), c.ini, c.exitLine);
      // The defaults leave the back end to the launch dialog: Direct3D, not asked again.
      if (!c.exitLine) WriteBootAnswer(project, true);
      PlayerRun run(project, tmp.path(), "err");
      if (!c.exitLine) {
        // The file is refused with a box; its lines do not count.
        const testsupport::XWindowId box = testsupport::FindWindowOfProcess(run.p.Pid(), 60, true);
        ASSERT_NE(box, 0u) << run.p.Stderr();
        int bw = 0, bh = 0;
        ASSERT_TRUE(x.WindowSize(box, &bw, &bh));
        // Answered once its grey face is drawn.
        ASSERT_TRUE(Eventually([&] {
          const testsupport::ScreenPixels shot = x.ReadWindow(box, bw, bh);
          return std::find(shot.rgb.begin(), shot.rgb.end(), 0xD4D0C8u) != shot.rgb.end();
        }));
        ASSERT_TRUE(testsupport::SendKeys(box, "Return"));
      }
      ASSERT_TRUE(run.Up()) << ReadText(run.log) << run.p.Stderr();
      EXPECT_NE(ReadText(run.log).find("Mode : Fullscreen"), std::string::npos) << ReadText(run.log);
      int w = 0, h = 0, cx = -1, cy = -1;
      EXPECT_TRUE(Eventually([&] {
        return x.WindowSize(run.window, &w, &h) && x.WindowOrigin(run.window, &cx, &cy) && w == kScreenW &&
               h == kScreenH && cx == 0 && cy == 0;
      })) << "the picture's window is "
          << w << "x" << h << " at " << cx << "," << cy;
      run.Close();
      EXPECT_EQ(run.p.exitCode, 0) << run.p.Stderr();
    }
  }
}

TEST(FullScreenOnX, CoversTheScreenUnderBothBackEndsWithoutAWindowManager) {
  if (testsupport::RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  CheckFullScreenCoversTheScreen(false);
}

TEST(FullScreenUnderAWindowManagerOnX, CoversTheScreenUnderBothBackEnds) {
  if (testsupport::RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  CheckFullScreenCoversTheScreen(true);
}

TEST(ScreenPlaceOnX, ThreeStartsLeaveTheWindowWhereTheFirstLeftIt) {
  if (testsupport::RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  for (const bool manager : {false, true}) {
    SCOPED_TRACE(manager ? "under openbox" : "without a window manager");
    std::unique_ptr<testsupport::OwnWindowManager> wm;
    if (manager) {
      wm = std::make_unique<testsupport::OwnWindowManager>();
      ASSERT_TRUE(wm->Ok()) << "openbox did not start (scripts/setup installs it)";
    }
    for (const char* mode : {"1", "2"}) {
      SCOPED_TRACE(std::string("WindowMode=") + mode);
      testsupport::TempDir tmp;
      fs::create_directories(tmp.path() / "runtime");
      const fs::path project = Project(tmp.path(), std::string("Direct3D=1\nWindowMode=") + mode + "\n");
      // The first start centres the 640x480 client area: (1024 - 640) / 2,
      // (768 - 480) / 2 less half the caption's 19 pixels, rounded down.
      int wantX = 192, wantY = 153;
      for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        PlayerRun run(project, tmp.path(), "err" + std::to_string(start));
        ASSERT_TRUE(run.Up()) << ReadText(run.log) << run.p.Stderr();
        int cx = -1, cy = -1;
        EXPECT_TRUE(SettledOrigin(x, run.window, &cx, &cy, wantX, wantY));
        EXPECT_EQ(cx, wantX);
        EXPECT_EQ(cy, wantY);
        run.Close();
        EXPECT_EQ(run.p.exitCode, 0) << run.p.Stderr();
        ASSERT_TRUE(fs::exists(project / "user_data" / "Window.dat"));
      }
    }
  }
}

TEST(StoredPlaceOnX, AStoredPlaceOffTheScreenIsBroughtBackOntoIt) {
  if (testsupport::RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::VirtualDisplay x;
  testsupport::OwnWindowManager wm;
  ASSERT_TRUE(wm.Ok()) << "openbox did not start (scripts/setup installs it)";
  ASSERT_TRUE(x.Ok());
  const struct {
    int32_t x, y;
    int wantX, wantY;  // the client area's corner: the outer 646x505 window within the screen
  } cases[] = {
      {5000, 5000, 1024 - 646 + 3, 768 - 505 + 22},
      {-3000, -3000, 3, 22},
      {100, 9000, 103, 768 - 505 + 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    testsupport::TempDir tmp;
    fs::create_directories(tmp.path() / "runtime");
    const fs::path project = Project(tmp.path(), "Direct3D=1\nWindowMode=1\n");
    fs::create_directories(project / "user_data");
    WriteText(project / "user_data" / "Window.dat", WindowDat(c.x, c.y, 646, 505, 0));
    PlayerRun run(project, tmp.path(), "err");
    ASSERT_TRUE(run.Up()) << ReadText(run.log) << run.p.Stderr();
    int cx = -1, cy = -1;
    EXPECT_TRUE(SettledOrigin(x, run.window, &cx, &cy, c.wantX, c.wantY));
    EXPECT_EQ(cx, c.wantX);
    EXPECT_EQ(cy, c.wantY);
    run.Close();
  }
}

// Esc at the launch dialog ends the program before any game ran: the stored
// place is neither made nor changed.
TEST(StoredPlaceOnX, EscAtTheLaunchDialogStoresNoPlace) {
  if (testsupport::RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::OwnWindowManager wm;
  ASSERT_TRUE(wm.Ok()) << "openbox did not start (scripts/setup installs it)";
  for (const bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "a place stored before" : "no place stored");
    testsupport::TempDir tmp;
    fs::create_directories(tmp.path() / "runtime");
    const fs::path project = Project(tmp.path(), "Direct3D=2\nWindowMode=1\n");
    const fs::path place = project / "user_data" / "Window.dat";
    const std::string before = WindowDat(40, 30, 646, 505, 0);
    if (stored) {
      fs::create_directories(project / "user_data");
      WriteText(place, before);
    }
    Process p({project.string()}, XEnv(tmp.path() / "runtime"), tmp.path() / "err.txt");
    const testsupport::XWindowId w = testsupport::FindWindowOfProcess(p.Pid(), 60, true);
    ASSERT_NE(w, 0u) << p.Stderr();
    // The dialog is up once its window shows a picture.
    ASSERT_TRUE(Eventually([&] { return ReadText(project / "Report_Game.txt").find("HD Free") != std::string::npos; }));
    ASSERT_TRUE(testsupport::SendKeys(w, "Escape"));
    p.Wait(60);
    EXPECT_EQ(p.exitCode, 0) << p.Stderr();
    if (stored) {
      EXPECT_EQ(ReadText(place), before);
    } else {
      EXPECT_FALSE(fs::exists(place));
    }
  }
}

// Lit pixels of the picture, on every second row and column.
int LitPixels(const testsupport::ScreenPixels& p) {
  int lit = 0;
  for (int y = 0; y < p.height; y += 2)
    for (int x = 0; x < p.width; x += 2) lit += p.At(x, y) > 0x202020;
  return lit;
}

TEST(DesktopDepthOnX, ASixteenBitDesktopTakesSixteenBitWindowsAndRefusesThirtyTwo) {
  if (testsupport::RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true, .depth = 16})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  for (const char* backEnd : {"1", "0"}) {
    SCOPED_TRACE(std::string("Direct3D=") + backEnd);
    testsupport::TempDir tmp;
    fs::create_directories(tmp.path() / "runtime");
    const fs::path project = Project(tmp.path(), std::string("Direct3D=") + backEnd + "\nWindowMode=1\nBpp=16\n");
    PlayerRun run(project, tmp.path(), "err");
    ASSERT_TRUE(run.Up()) << ReadText(run.log) << run.p.Stderr();
    EXPECT_NE(ReadText(run.log).find("Bpp : 16"), std::string::npos) << ReadText(run.log);
    EXPECT_TRUE(Eventually([&] { return LitPixels(x.ReadWindow(run.window, 640, 480)) >= 2000; }))
        << "the title was not shown";
    run.Close();
    EXPECT_EQ(run.p.exitCode, 0) << run.p.Stderr();
  }
  // 32 bits in a window on this desktop: the box asks to match the desktop's
  // depth, and the log says so before the failure.
  testsupport::TempDir tmp;
  fs::create_directories(tmp.path() / "runtime");
  const fs::path project = Project(tmp.path(), "Direct3D=1\nWindowMode=1\nBpp=32\n");
  const std::string reason = platform::Cp932ToUtf8(apptext::kModeTextWindowText);
  const std::string firstLine = reason.substr(0, reason.find('\n'));
  Process p({project.string()}, XEnv(tmp.path() / "runtime"), tmp.path() / "err.txt");
  const testsupport::XWindowId box = testsupport::FindWindowOfProcess(p.Pid(), 60, true);
  ASSERT_NE(box, 0u) << p.Stderr();
  const fs::path logFile = project / "Report_Game.txt";
  EXPECT_TRUE(Eventually([&] { return ReadText(logFile).find(firstLine) != std::string::npos; })) << ReadText(logFile);
  ASSERT_TRUE(testsupport::SendKeys(box, "Return"));
  p.Wait(60);
  EXPECT_EQ(p.exitCode, 1) << p.Stderr();
  const std::string log = ReadText(logFile);
  const size_t why = log.find(firstLine);
  ASSERT_NE(why, std::string::npos) << log;
  EXPECT_NE(log.find("Start-up : failed", why), std::string::npos) << log;
}

// Bpp=16 in a window on a 24-bit desktop (which reads as 32) under either
// back end: refused before the game window exists, so the box comes in a
// small window of its own (smaller than the 640x480 game window), in the
// language System.ini asks for, its caption and its text naming Bpp.
TEST(DesktopDepthOnX, ARefusedDepthIsToldInASmallBoxInTheSettingsLanguage) {
  if (testsupport::RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true, .depth = 24})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  const struct {
    const char* ini;
    const char* caption;  // UTF-8
    const char* text;     // UTF-8, in the log
  } cases[] = {
      {"English=1\nDirect3D=1\nWindowMode=1\nBpp=16\n", "Error",
       "This screen mode cannot be used (Bpp=16).\nIn a window, set Bpp in System.ini to the desktop's colour depth "
       "(32) or to 0."},
      {"English=0\nDirect3D=0\nWindowMode=1\nBpp=16\n", "エラー",
       "画面モードが不正です！\nウインドウモードではSystem.iniの設定と画面の色の設定を合わせて下さい！\nSystem.ini の "
       "Bpp を画面の色数（32）か 0 にして下さい。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    testsupport::TempDir tmp;
    fs::create_directories(tmp.path() / "runtime");
    const fs::path project = Project(tmp.path(), c.ini);
    Process p({project.string()}, XEnv(tmp.path() / "runtime"), tmp.path() / "err.txt");
    const testsupport::XWindowId box = testsupport::FindWindowOfProcess(p.Pid(), 60, true);
    ASSERT_NE(box, 0u) << p.Stderr();
    const fs::path logFile = project / "Report_Game.txt";
    EXPECT_TRUE(Eventually([&] { return ReadText(logFile).find(c.text) != std::string::npos; })) << ReadText(logFile);
    int width = 0, height = 0;
    ASSERT_TRUE(x.WindowSize(box, &width, &height));
    EXPECT_LT(width, 640);
    EXPECT_LT(height, 480);
    EXPECT_GT(width, 0);
    EXPECT_EQ(WindowName(box), c.caption);
    ASSERT_TRUE(testsupport::SendKeys(box, "Return"));
    p.Wait(60);
    EXPECT_EQ(p.exitCode, 1) << p.Stderr();
    EXPECT_NE(p.Stderr().find("start-up failed: "), std::string::npos) << p.Stderr();
  }
}

// A 24-bit desktop keeps its pixels in four bytes and reads as 32 bits: a
// 32-bit window starts on it under both back ends.
TEST(DesktopDepthOnX, ATwentyFourBitDesktopTakesThirtyTwoBitWindows) {
  if (testsupport::RerunUnderVirtualX({.width = 640, .height = 480, .blackRoot = true, .depth = 24})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  for (const char* backEnd : {"1", "0"}) {
    SCOPED_TRACE(std::string("Direct3D=") + backEnd);
    testsupport::TempDir tmp;
    fs::create_directories(tmp.path() / "runtime");
    const fs::path project = Project(tmp.path(), std::string("Direct3D=") + backEnd + "\nWindowMode=1\nBpp=32\n");
    PlayerRun run(project, tmp.path(), "err");
    ASSERT_TRUE(run.Up()) << ReadText(run.log) << run.p.Stderr();
    EXPECT_NE(ReadText(run.log).find("Bpp : 32"), std::string::npos) << ReadText(run.log);
    run.Close();
    EXPECT_EQ(run.p.exitCode, 0) << run.p.Stderr();
  }
}

// A running copy of the sample project, started up, and a second copy
// started after it, whose box asks whether to close the first; `x` is a
// connection to the display that read the box's size.
struct TwoCopies {
  testsupport::TempDir tmp;
  fs::path project;
  std::unique_ptr<Process> first, second;
  testsupport::XWindowId box = 0;
  testsupport::VirtualDisplay x;
  int width = 0, height = 0;
};

void StartTwoCopies(TwoCopies& c) {
  fs::create_directories(c.tmp.path() / "runtime");
  c.project = Project(c.tmp.path(), "Direct3D=1\nWindowMode=1\n");
  std::vector<std::string> env = XEnv(c.tmp.path() / "runtime");
  env.push_back("ASAN_OPTIONS=detect_leaks=0");
  const std::vector<std::string> args{c.project.string()};
  c.first = std::make_unique<Process>(args, env, c.tmp.path() / "first.txt");
  ASSERT_TRUE(WaitForText(*c.first, c.project / "Report_Game.txt", "Start-up : done", 90)) << c.first->Stderr();
  c.second = std::make_unique<Process>(args, env, c.tmp.path() / "second.txt");
  c.box = testsupport::FindWindowOfProcess(c.second->Pid(), 60, true);
  ASSERT_NE(c.box, 0u) << c.second->Stderr();
  ASSERT_TRUE(c.x.Ok() && c.x.WindowSize(c.box, &c.width, &c.height));
}

// Whether the box's question comes to be drawn in its grey face.
bool BoxFaceDrawn(TwoCopies& c) {
  return Eventually([&] {
    const testsupport::ScreenPixels shot = c.x.ReadWindow(c.box, c.width, c.height);
    return !shot.empty() && shot.At(5, c.height - 6) == 0xD4D0C8;
  });
}

// Yes in a second copy's box closes the running copy, which says why on its
// standard error (its log lines are the second copy's to replace).
TEST(CopiesOnX, ACopyClosedByASecondCopySaysWhy) {
  if (testsupport::RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  TwoCopies copies;
  ASSERT_NO_FATAL_FAILURE(StartTwoCopies(copies));
  const fs::path& project = copies.project;
  Process& first = *copies.first;
  Process& second = *copies.second;
  const testsupport::XWindowId box = copies.box;
  // The question is drawn in the box's grey face before it is answered.
  EXPECT_TRUE(BoxFaceDrawn(copies));
  ASSERT_TRUE(testsupport::SendKeys(box, "y"));
  first.Wait(60);
  EXPECT_EQ(first.exitCode, 0) << first.Stderr();
  EXPECT_NE(first.Stderr().find("brindle: closed by another copy of the game"), std::string::npos) << first.Stderr();
  ASSERT_TRUE(WaitForText(second, project / "Report_Game.txt", "Start-up : done", 90)) << second.Stderr();
  EXPECT_EQ(second.Stderr().find("closed by another copy"), std::string::npos) << second.Stderr();
  kill(second.Pid(), SIGTERM);
  second.Wait(60);
}

// Whether `pid` has a SIGTERM waiting for it (sent to the process, not yet taken).
bool SigtermPending(pid_t pid) {
  const std::string status = ReadText("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("ShdPnd:");
  if (at == std::string::npos) return false;
  const unsigned long long pending = std::strtoull(status.c_str() + at + 7, nullptr, 16);
  return (pending >> (SIGTERM - 1)) & 1;
}

// The running copy's close takes a second longer than it would (it is held
// stopped when the second copy's Yes asks it to close, and goes on a second
// later): the second copy waits for that orderly end, which still says why
// the copy closed, and does not kill it.
TEST(CopiesOnX, ACopyWhoseCloseTakesASecondStillSaysWhy) {
  if (testsupport::RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  TwoCopies copies;
  ASSERT_NO_FATAL_FAILURE(StartTwoCopies(copies));
  const fs::path& project = copies.project;
  Process& first = *copies.first;
  Process& second = *copies.second;
  const testsupport::XWindowId box = copies.box;
  ASSERT_TRUE(BoxFaceDrawn(copies));
  ASSERT_EQ(kill(first.Pid(), SIGSTOP), 0);
  const bool answered = testsupport::SendKeys(box, "y");
  // The close begins once the copy goes on.
  const bool asked = answered && Eventually([&] { return SigtermPending(first.Pid()); }, 60);
  if (asked) std::this_thread::sleep_for(std::chrono::seconds(1));
  kill(first.Pid(), SIGCONT);
  ASSERT_TRUE(answered);
  ASSERT_TRUE(asked) << "the running copy was not asked to close";
  first.Wait(60);
  EXPECT_FALSE(first.signalled) << first.Stderr();
  EXPECT_EQ(first.exitCode, 0) << first.Stderr();
  EXPECT_NE(first.Stderr().find("brindle: closed by another copy of the game"), std::string::npos) << first.Stderr();
  ASSERT_TRUE(WaitForText(second, project / "Report_Game.txt", "Start-up : done", 90)) << second.Stderr();
  kill(second.Pid(), SIGTERM);
  second.Wait(60);
}

// Without a window manager a second copy's box takes the focus from the
// running copy; the user answers it with N or Esc, as keys pressed on the
// keyboard go to the window with the focus, and the second copy ends. The
// running copy has the focus again.
TEST(CopiesOnX, NoOrEscInASecondCopysBoxGivesTheFocusBackToTheRunningCopy) {
  if (testsupport::RerunUnderVirtualX({.width = kScreenW, .height = kScreenH, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  for (const char* key : {"n", "Escape"}) {
    SCOPED_TRACE(key);
    testsupport::TempDir tmp;
    fs::create_directories(tmp.path() / "runtime");
    const fs::path project = Project(tmp.path(), "Direct3D=1\nWindowMode=1\n");
    std::vector<std::string> env = XEnv(tmp.path() / "runtime");
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    PlayerRun first(project, tmp.path(), "first");
    ASSERT_TRUE(first.Up()) << ReadText(first.log) << first.p.Stderr();
    ASSERT_TRUE(Eventually([&] { return x.FocusHolder() == first.window; })) << "the focus is on " << x.FocusHolder();
    Process second({project.string()}, env, tmp.path() / "second.txt");
    const testsupport::XWindowId box = testsupport::FindWindowOfProcess(second.Pid(), 60, true);
    ASSERT_NE(box, 0u) << second.Stderr();
    int width = 0, height = 0;
    ASSERT_TRUE(x.WindowSize(box, &width, &height));
    // Answered once the question is drawn and the box has the keys.
    ASSERT_TRUE(Eventually([&] {
      const testsupport::ScreenPixels shot = x.ReadWindow(box, width, height);
      return !shot.empty() && shot.At(5, height - 6) == 0xD4D0C8 && x.FocusHolder() == box;
    })) << "the focus is on "
        << x.FocusHolder();
    ASSERT_TRUE(testsupport::Xdotool(std::string("key ") + key));
    second.Wait(60);
    EXPECT_EQ(second.exitCode, 0) << second.Stderr();
    EXPECT_TRUE(Eventually([&] { return x.FocusHolder() == first.window; }))
        << "the focus is on " << x.FocusHolder() << ", not on the running copy's window " << first.window;
    EXPECT_TRUE(first.p.Running()) << first.p.Stderr();
    first.Close();
    EXPECT_EQ(first.p.exitCode, 0) << first.p.Stderr();
  }
}

}  // namespace
}  // namespace window_place_app_xvfb_test
