// ctest-label: app window
// The player never waits on the window system without an end, each test on
// a virtual X server of its own: under a window manager that takes the
// window's map request and never maps it, the player says so and ends with
// exit code 1, and a SIGTERM during that wait ends it; a SIGTERM followed at
// once or a few milliseconds later by the X server's end (a logout) ends it
// every time with an exit, the "Exit" line last in its log; a SIGTERM sent
// before the player could take it is taken once it can.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualX.h"
#include "tests/support/Wait.h"

namespace window_wait_xvfb_test {
namespace {

namespace fs = std::filesystem;
using namespace apptest;

// A copy of the sample project that runs in a window under Direct3D (no
// launch dialog).
fs::path WindowedProject(const fs::path& dir) {
  const fs::path project = dir / "game";
  CopyTree(SampleProject(), project);
  std::string ini = ReadText(project / "System.ini");
  ini = std::regex_replace(ini, std::regex("Direct3D=[0-9]+"), "Direct3D=1");
  ini = std::regex_replace(ini, std::regex("WindowMode=[0-9]+"), "WindowMode=1");
  WriteText(project / "System.ini", ini);
  return project;
}

// The player's environment on `server`.
std::vector<std::string> EnvOn(const testsupport::OwnXServer& server, const fs::path& runtime) {
  fs::create_directories(runtime);
  std::vector<std::string> env = XEnv(runtime);
  env.push_back("DISPLAY=" + server.Display());
  return env;
}

constexpr int kEndSeconds = 60;  // only stops a hang

TEST(NeverShownWindowOnX, ThePlayerSaysSoAndEndsWithExitCodeOne) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  const struct {
    const char* managerName;  // what the manager calls itself on the root window
    const char* told;         // how the player names it
  } cases[] = {{"NeverMaps", "NeverMaps"}, {"", "unnamed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    testsupport::TempDir tmp;
    const fs::path project = WindowedProject(tmp.path());
    testsupport::OwnXServer server(640, 480);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
    testsupport::NeverMappingWindowManager wm(server.Display(), c.managerName);
    ASSERT_TRUE(wm.Ok());
    Process p({project.string()}, EnvOn(server, tmp.path() / "runtime"), tmp.path() / "err.txt");
    p.Wait(kEndSeconds);
    EXPECT_FALSE(p.signalled) << "still waiting after " << kEndSeconds << " s";
    EXPECT_EQ(p.exitCode, 1) << p.Stderr();
    EXPECT_GE(wm.MapRequests(), 1);
    const std::string said = std::string("the window was not shown within 5 seconds (window manager: ") + c.told + ")";
    const std::string log = ReadText(project / "Report_Game.txt");
    EXPECT_NE(log.find("Window : " + said), std::string::npos) << log;
    EXPECT_NE(p.Stderr().find(said), std::string::npos) << p.Stderr();
  }
}

TEST(NeverShownWindowOnX, ASigtermDuringTheWaitEndsThePlayer) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::TempDir tmp;
  const fs::path project = WindowedProject(tmp.path());
  testsupport::OwnXServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
  testsupport::NeverMappingWindowManager wm(server.Display(), "NeverMaps");
  ASSERT_TRUE(wm.Ok());
  Process p({project.string()}, EnvOn(server, tmp.path() / "runtime"), tmp.path() / "err.txt");
  // The player waits from its map request on.
  ASSERT_TRUE(testsupport::WaitFor([&] { return wm.MapRequests() >= 1 || !p.Running(); }, std::chrono::seconds(60)));
  ASSERT_TRUE(p.Running()) << p.Stderr();
  kill(p.Pid(), SIGTERM);
  p.Wait(kEndSeconds);
  EXPECT_FALSE(p.signalled) << "still running after " << kEndSeconds << " s";
  EXPECT_EQ(p.exitCode, 0) << p.Stderr();
  const std::string log = ReadText(project / "Report_Game.txt");
  EXPECT_NE(log.find("Exit : done"), std::string::npos) << log;
  EXPECT_EQ(log.find("was not shown"), std::string::npos) << "the signal did not end the wait\n" << log;
}

// A desktop session's logout: SIGTERM, and the X server ends right after.
// Every other round the server ends once the close has begun (its "Exit"
// line), when the window is being destroyed; the others at once. The player
// ends by itself each time, with a line that says how.
TEST(LogoutOnX, SigtermWithTheDisplayEndingRightAfterEndsThePlayerEveryTime) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  for (int round = 0; round < 5; ++round) {
    const bool afterExitLine = round % 2 == 1;
    SCOPED_TRACE("round " + std::to_string(round) + (afterExitLine ? ", the server ends after the Exit line" : ""));
    testsupport::TempDir tmp;
    const fs::path project = WindowedProject(tmp.path());
    const fs::path log = project / "Report_Game.txt";
    testsupport::OwnXServer server(640, 480);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
    Process p({project.string()}, EnvOn(server, tmp.path() / "runtime"), tmp.path() / "err.txt");
    ASSERT_TRUE(WaitForText(p, log, "Start-up : done", 60)) << ReadText(log) << p.Stderr();
    kill(p.Pid(), SIGTERM);
    if (afterExitLine) WaitForText(p, log, "Exit :", 30);
    server.Kill();
    p.Wait(30);
    // Xlib itself may abort a call whose reply the dying server cut short
    // ("[xcb] Too much data requested"): the player has ended then too, with
    // no line of its own.
    const bool xlibAborted = p.signalled && p.Stderr().find("[xcb]") != std::string::npos;
    EXPECT_TRUE(!p.signalled || xlibAborted) << "still running 30 s after the logout\n" << ReadText(log);
    if (xlibAborted) continue;
    EXPECT_TRUE(p.exitCode == 0 || p.exitCode == 1) << p.exitCode << p.Stderr();
    const std::string text = ReadText(log);
    EXPECT_TRUE(text.find("Exit :") != std::string::npos ||
                text.find("Window : the connection to the display was lost") != std::string::npos)
        << text;
  }
}

// The last line of a log, or empty.
std::string LastLine(const std::string& text) {
  std::istringstream in(text);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

// A logout's SIGTERM and the X server's end a few milliseconds apart (the
// pause between them is what is tested), or once the close has written its
// "Exit" line (-1): the player ends each time with exit code 0 or 1, and its
// log's last line is its "Exit" line, the loss of the display (when told)
// before it.
void CheckEachSpreadOfSignalAndServerEnd() {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  for (const int delayMs : {0, 5, 10, 20, 50, -1}) {
    SCOPED_TRACE(delayMs < 0 ? std::string("the server ends after the Exit line")
                             : "the server ends " + std::to_string(delayMs) + " ms after SIGTERM");
    testsupport::TempDir tmp;
    const fs::path project = WindowedProject(tmp.path());
    const fs::path log = project / "Report_Game.txt";
    testsupport::OwnXServer server(640, 480);
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
    Process p({project.string()}, EnvOn(server, tmp.path() / "runtime"), tmp.path() / "err.txt");
    ASSERT_TRUE(WaitForText(p, log, "Start-up : done", 60)) << ReadText(log) << p.Stderr();
    kill(p.Pid(), SIGTERM);
    if (delayMs < 0)
      WaitForText(p, log, "Exit :", 30);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    server.Kill();
    p.Wait(30);
    // Xlib's own check of a reply the dying server cut short aborts inside
    // Xlib ("[xcb] Too much data requested"), before any handler is told.
    if (p.signalled && p.Stderr().find("[xcb]") != std::string::npos) continue;
    EXPECT_FALSE(p.signalled) << "ended by a signal or still running\n" << p.Stderr() << ReadText(log);
    EXPECT_TRUE(p.exitCode == 0 || p.exitCode == 1) << p.exitCode << p.Stderr();
    const std::string text = ReadText(log);
    const std::string last = LastLine(text);
    EXPECT_EQ(last.rfind("Exit : ", 0), 0u) << text;
    const size_t lost = text.find("Window : the connection to the display was lost");
    EXPECT_TRUE(lost == std::string::npos || lost < text.rfind(last)) << text;
  }
}

// Each spread twice, in two suites (a CTest test each): seventeen starts of
// the player in one would outlast a test's time on a busy machine.
TEST(LogoutSpreadOnX, EachSpreadOfSignalAndServerEndIsAnExitWithItsLastLine) { CheckEachSpreadOfSignalAndServerEnd(); }
TEST(LogoutSpreadAgainOnX, EachSpreadOfSignalAndServerEndIsAnExitWithItsLastLine) {
  CheckEachSpreadOfSignalAndServerEnd();
}

// A SIGTERM that comes while the player cannot take it yet (blocked by
// whoever started it, sent before its code runs) is taken once it can: the
// run closes in order, with its last line.
TEST(SignalAtStartOnX, ASigtermBeforeThePlayerRunsClosesItInOrder) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::TempDir tmp;
  const fs::path project = WindowedProject(tmp.path());
  testsupport::OwnXServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &before), 0);
  Process p({project.string()}, EnvOn(server, tmp.path() / "runtime"), tmp.path() / "err.txt");
  kill(p.Pid(), SIGTERM);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  p.Wait(kEndSeconds);
  EXPECT_FALSE(p.signalled) << "still running after " << kEndSeconds << " s\n" << p.Stderr();
  EXPECT_EQ(p.exitCode, 0) << p.Stderr();
  const std::string text = ReadText(project / "Report_Game.txt");
  EXPECT_EQ(LastLine(text), "Exit : done") << text;
}

// An X server that is stopped, not gone, and a SIGTERM: the close cannot
// end, and the line that ends the program names the window-system call the
// window's thread is held in.
TEST(FrozenServerOnX, TheEndAfterASigtermNamesTheCallTheWindowIsHeldIn) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  testsupport::TempDir tmp;
  const fs::path project = WindowedProject(tmp.path());
  const fs::path log = project / "Report_Game.txt";
  testsupport::OwnXServer server(640, 480);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start (scripts/setup installs it)";
  Process p({project.string()}, EnvOn(server, tmp.path() / "runtime"), tmp.path() / "err.txt");
  ASSERT_TRUE(WaitForText(p, log, "Start-up : done", 60)) << ReadText(log) << p.Stderr();
  kill(server.Pid(), SIGSTOP);
  kill(p.Pid(), SIGTERM);
  p.Wait(kEndSeconds);
  kill(server.Pid(), SIGCONT);
  EXPECT_FALSE(p.signalled) << "still running after " << kEndSeconds << " s";
  EXPECT_EQ(p.exitCode, 1) << p.Stderr();
  const std::string said = p.Stderr();
  // The call is the video system's or one of Xlib's own (the window's place
  // is read from the server), whichever the close reached first.
  const auto namesACall = [](const std::string& text, const std::string& before) {
    return text.find(before + "SDL_") != std::string::npos || text.find(before + "X") != std::string::npos;
  };
  EXPECT_TRUE(namesACall(said, "brindle: the close after SIGTERM is stuck in ")) << said;
  EXPECT_EQ(said.find("not in a window-system call"), std::string::npos) << said;
  const std::string last = LastLine(ReadText(log));
  EXPECT_TRUE(last.rfind("Exit : the close after SIGTERM is stuck in ", 0) == 0 &&
              namesACall(last, "Exit : the close after SIGTERM is stuck in "))
      << ReadText(log);
}

}  // namespace
}  // namespace window_wait_xvfb_test
