// ctest-label: app
// How the player program ends from outside: Ctrl+C, a closed terminal and the
// other close signals are an orderly close like SIGTERM, and without any display it says so and fails instead of
// running unseen.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/app_process.h"
#include "tests/support/StartSignals.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

namespace {

namespace fs = std::filesystem;
using namespace apptest;

// Ctrl+C and a closed terminal's SIGHUP close as SIGTERM does; so does
// Ctrl+C when the player was started ignoring SIGINT, as a shell's
// background job is.
TEST(CloseSignals, CtrlCAndAClosedTerminalCloseInOrder) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  const struct Case {
    int sig;
    bool ignoredByTheStarter;
  } cases[] = {{SIGINT, false}, {SIGHUP, false}, {SIGINT, true}};
  for (const Case& c : cases) {
    const int sig = c.sig;
    SCOPED_TRACE(std::string(strsignal(sig)) + (c.ignoredByTheStarter ? ", ignored by the starter" : ""));
    // A SIGHUP ignored by whoever started the tests (nohup) stays ignored.
    if (testsupport::IgnoredAtStart(sig)) continue;
    testsupport::TempDir tmp;
    const fs::path project = tmp.path() / "game";
    CopyTree(SampleProject(), project);
    const fs::path runtime = tmp.path() / "runtime";
    fs::create_directories(runtime);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    if (c.ignoredByTheStarter) sigaction(sig, &ignore, &before);
    Process p({project.string()}, HeadlessEnv(runtime), tmp.path() / "err.txt");
    if (c.ignoredByTheStarter) sigaction(sig, &before, nullptr);
    ASSERT_TRUE(WaitForText(p, project / "Report_Game.txt", "Start-up : done", 60)) << p.Stderr();
    kill(p.Pid(), sig);
    p.Wait(30);
    EXPECT_FALSE(p.signalled) << "the signal ended the program on the spot";
    EXPECT_EQ(p.exitCode, 0) << p.Stderr();
    // The orderly close writes the window placement and its last log line.
    EXPECT_NE(ReadText(project / "Report_Game.txt").find("Exit : done"), std::string::npos);
    EXPECT_TRUE(fs::exists(project / "user_data" / "Window.dat"));
  }
}

// The signals a running player takes (its handler) and ignores, as the
// system shows them: every close signal taken, SIGPIPE and SIGXFSZ ignored;
// a close signal ignored by whoever started it (nohup's SIGHUP) stays
// ignored, SIGTERM is taken all the same, and one it blocked is unblocked.
TEST(CloseSignals, TakenAndIgnoredAsTheProgramRuns) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  for (const bool nohup : {false, true}) {
    SCOPED_TRACE(nohup ? "started with SIGHUP and SIGTERM ignored, SIGUSR1 blocked" : "started plainly");
    testsupport::TempDir tmp;
    const fs::path project = tmp.path() / "game";
    CopyTree(SampleProject(), project);
    const fs::path runtime = tmp.path() / "runtime";
    fs::create_directories(runtime);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction hupBefore {};
    struct sigaction termBefore {};
    sigset_t usr1, maskBefore;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    if (nohup) {
      sigaction(SIGHUP, &ignore, &hupBefore);
      sigaction(SIGTERM, &ignore, &termBefore);
      pthread_sigmask(SIG_BLOCK, &usr1, &maskBefore);
    }
    Process p({project.string()}, HeadlessEnv(runtime), tmp.path() / "err.txt");
    if (nohup) {
      sigaction(SIGHUP, &hupBefore, nullptr);
      sigaction(SIGTERM, &termBefore, nullptr);
      pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
    }
    ASSERT_TRUE(WaitForText(p, project / "Report_Game.txt", "Start-up : done", 60)) << p.Stderr();
    auto bit = [](int sig) { return 1ULL << (sig - 1); };
    std::vector<int> closing{SIGTERM, SIGINT, SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,  SIGVTALRM,
                             SIGPROF, SIGIO,  SIGSTKFLT, SIGPWR,  SIGXCPU, SIGRTMIN, SIGRTMAX};
    if (!nohup) closing.push_back(SIGHUP);
    // Those ignored by whoever started the tests stay ignored in the plain run.
    std::vector<int> ignoredAtStart;
    std::erase_if(closing, [&](int sig) {
      if (!testsupport::IgnoredAtStart(sig)) return false;
      ignoredAtStart.push_back(sig);
      return true;
    });
    unsigned long long closingBits = 0;
    for (int sig : closing) closingBits |= bit(sig);
    // The masks as the system shows them once none of the close signals is
    // blocked on the main thread, for at most 5 s: a thread's start blocks
    // every signal on the thread that starts it for a moment, and one look
    // may fall in that moment.
    std::string status;
    auto mask = [&status](const char* field) {
      const size_t at = status.find(std::string(field) + ":\t");
      return at == std::string::npos ? 0ULL : std::stoull(status.substr(at + std::strlen(field) + 2, 16), nullptr, 16);
    };
    testsupport::WaitFor(
        [&] {
          status = ReadText("/proc/" + std::to_string(p.Pid()) + "/status");
          return (mask("SigBlk") & closingBits) == 0;
        },
        std::chrono::milliseconds(5000), std::chrono::milliseconds(20));
    const unsigned long long caught = mask("SigCgt"), ignored = mask("SigIgn"), blocked = mask("SigBlk");
    for (int sig : ignoredAtStart) EXPECT_TRUE(ignored & bit(sig)) << "no longer ignored: " << strsignal(sig);
    for (int sig : closing) {
      EXPECT_TRUE(caught & bit(sig)) << "not taken: " << strsignal(sig);
      EXPECT_FALSE(blocked & bit(sig)) << "blocked on the main thread: " << strsignal(sig);
    }
    for (int sig : {SIGPIPE, SIGXFSZ}) EXPECT_TRUE(ignored & bit(sig)) << "not ignored: " << strsignal(sig);
    if (nohup) {
      EXPECT_TRUE(ignored & bit(SIGHUP)) << "nohup's SIGHUP is no longer ignored";
      EXPECT_FALSE(caught & bit(SIGHUP));
    }
    kill(p.Pid(), SIGTERM);
    p.Wait(30);
    EXPECT_EQ(p.exitCode, 0) << p.Stderr();
    EXPECT_FALSE(p.signalled);
  }
}

// No driver named and no display to be opened: none named, or one where no
// X server answers. The terminal and the log name the display and the reason.
TEST(CloseSignals, NoDisplayIsToldAndFails) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  int silent = 7501;
  while (fs::exists("/tmp/.X11-unix/X" + std::to_string(silent))) ++silent;
  const std::string display = ":" + std::to_string(silent);
  const struct {
    std::string display;
    std::string reason;
  } cases[] = {
      {"", "no display is named (DISPLAY and WAYLAND_DISPLAY are not set)"},
      {display, "cannot open display " + display + ": no X server answers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display);
    testsupport::TempDir tmp;
    const fs::path project = tmp.path() / "game";
    CopyTree(SampleProject(), project);
    const fs::path runtime = tmp.path() / "runtime";
    fs::create_directories(runtime);
    Process p({project.string()},
              {"SDL_VIDEODRIVER=", "DISPLAY=" + c.display, "WAYLAND_DISPLAY=", "SDL_AUDIODRIVER=dummy",
               "XDG_RUNTIME_DIR=" + runtime.string(), "ASAN_OPTIONS=detect_leaks=1"},
              tmp.path() / "err.txt");
    p.Wait(30);
    EXPECT_FALSE(p.signalled) << "it ran on unseen";
    EXPECT_NE(p.exitCode, 0);
    EXPECT_NE(p.Stderr().find("brindle: cannot open a window: " + c.reason + "\n"), std::string::npos) << p.Stderr();
    EXPECT_NE(ReadText(project / "Report_Game.txt").find("Window : " + c.reason + "\n"), std::string::npos)
        << ReadText(project / "Report_Game.txt");
  }
}

}  // namespace
