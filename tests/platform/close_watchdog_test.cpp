// ctest-label: window threads
// The close watchdog: a call into the window system that does not return,
// or a close after a signal that does not end, ends the program with exit
// code 1 after its line (what it was stuck in) has gone to the report hook;
// a call that returns and a close that ends leave the program alone. Each
// case runs in a child process, with deadlines made short for the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/CloseSignals.h"
#include "platform/CloseWatchdog.h"
#include "platform/UnplannedEnds.h"
#include "platform/Window.h"
#include "tests/support/StartSignals.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

namespace close_watchdog_test {
namespace {

using namespace platform;

constexpr int kShort = 200, kNever = 600000;  // milliseconds

int g_reportFd = -1;

// Runs `body` in a child whose report hook writes to a pipe: the child's exit
// code, and the lines it reported.
int RunReporting(const std::function<int()>& body, std::string* reported) {
  int fds[2];
  if (pipe(fds) != 0) return testsupport::kChildKilled;
  const int code = testsupport::RunInChild([&] {
    close(fds[0]);
    g_reportFd = fds[1];
    SetCloseWatchdogReport([](const std::string& line) {
      const std::string text = line + "\n";
      if (write(g_reportFd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
    });
    return body();
  });
  close(fds[1]);
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) reported->append(buf, static_cast<size_t>(n));
  close(fds[0]);
  return code;
}

// Waits for the watchdog's end.
[[noreturn]] void Hang() {
  for (;;) pause();
}

TEST(CloseWatchdog, AHangEndsTheProgramSayingWhatItWasStuckIn) {
  const struct Case {
    const char* name;
    int stuckCallMs, closeMs;
    bool armed, inCall;
    const char* line;
  } cases[] = {
      {"a call that does not return", kShort, kNever, false, true,
       "Exit : the window system has not answered SDL_TestCall for 0.2 seconds; the program ends\n"},
      {"a close after SIGTERM stuck in a call", kShort, kNever, true, true,
       "Exit : the close after SIGTERM is stuck in SDL_TestCall for 0.2 seconds; the program ends\n"},
      {"a close after SIGTERM that does not end", kNever, kShort, true, false,
       "Exit : the close after SIGTERM did not end within 0.2 seconds (not in a window-system call); the program "
       "ends\n"},
      {"a close after SIGTERM that does not end inside a call", kNever, kShort, true, true,
       "Exit : the close after SIGTERM did not end within 0.2 seconds (stuck in SDL_TestCall); the program ends\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reported;
    const int code = RunReporting(
        [&c]() -> int {
          SetCloseWatchdogDeadlinesForTest(c.stuckCallMs, c.closeMs);
          StartCloseWatchdog();
          // The short deadline's clock starts last: a pause between the two
          // steps cannot let the other cause be found first.
          std::optional<WindowSystemCall> call;
          if (c.inCall && c.closeMs == kShort) call.emplace("SDL_TestCall");
          if (c.armed) ArmCloseWatchdog("SIGTERM");
          if (c.inCall && !call) call.emplace("SDL_TestCall");
          Hang();
        },
        &reported);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(reported, c.line);
  }
}

// A close signal, taken as the player takes them, arms the watchdog, naming the signal.
TEST(CloseWatchdog, ACloseSignalStartsTheCloseDeadline) {
  const struct Case {
    int number;
    std::string name;
  } cases[] = {
      {SIGTERM, "SIGTERM"},           {SIGHUP, "SIGHUP"},
      {SIGQUIT, "SIGQUIT"},           {SIGRTMIN, "SIGRTMIN"},
      {SIGRTMIN + 12, "SIGRTMIN+12"}, {SIGRTMAX, "SIGRTMIN+" + std::to_string(SIGRTMAX - SIGRTMIN)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One ignored by whoever started this program stays ignored.
    if (testsupport::IgnoredAtStart(c.number)) continue;
    std::string reported;
    const int code = RunReporting(
        [&c]() -> int {
          InstallCloseSignals(ArmCloseWatchdog);
          if (!InitWindowSystem()) return 2;
          SetCloseWatchdogDeadlinesForTest(kNever, kShort);
          std::raise(c.number);
          Hang();
        },
        &reported);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(reported, "Exit : the close after " + c.name +
                            " did not end within 0.2 seconds (not in a window-system call); the program ends\n");
  }
}

// The watchdog's thread never runs a close signal's handler, which would
// read its clock in the middle of a look: it blocks every close signal, but
// not the signal that holds it at an unplanned end.
TEST(CloseWatchdog, ItsThreadBlocksEveryCloseSignal) {
  const int closing[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPROF, SIGRTMIN, SIGRTMAX};
  ASSERT_TRUE(StartCloseWatchdog());
  // The watchdog's thread's blocked signals, once it has named itself.
  auto blocked = []() -> unsigned long long {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(task.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name != "close watch") continue;
      std::ifstream status(task.path() / "status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    }
    return 0;
  };
  auto all = [&] {
    const unsigned long long mask = blocked();
    for (int sig : closing)
      if (!(mask & (1ULL << (sig - 1)))) return false;
    return !(mask & (1ULL << (EndHoldSignal() - 1)));
  };
  const bool found = testsupport::WaitFor(all);
  const unsigned long long mask = blocked();
  StopCloseWatchdog();
  EXPECT_TRUE(found) << std::hex << "blocked: " << mask;
}

TEST(CloseWatchdog, ACallThatReturnsAndACloseThatEndsAreLeftAlone) {
  std::string reported;
  const int code = RunReporting(
      [] {
        StartCloseWatchdog();
        { WindowSystemCall call("SDL_TestCall"); }
        ArmCloseWatchdog("SIGTERM");
        StopCloseWatchdog();
        return 0;
      },
      &reported);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(reported, "");
}

// The watchdog's clock, moved by the test.
std::atomic<long long> g_now{0};
long long TestNow() { return g_now.load(); }

// Writes a line of the test's own to what the child reports.
void Note(const std::string& text) {
  const std::string line = text + "\n";
  if (write(g_reportFd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
}

// What the watchdog finds at each of `steps` (a time and what happens then),
// in a child, one line each ("-" for nothing found). Up to each step the
// watchdog looks every 50 ms, as its thread does, unless the process was
// stopped until then.
struct Step {
  long long now;
  std::function<void()> happens;
  bool stoppedUntilThen = false;
};
std::string FindingsAt(const std::vector<Step>& steps) {
  std::string reported;
  const int code = RunReporting(
      [&steps] {
        SetCloseWatchdogClockForTest(TestNow);
        // The times below are worked for the limits of 5 and 15 s, which
        // the ThreadSanitizer build makes longer.
        if (platform::kUnderThreadSanitizer) SetCloseWatchdogDeadlinesForTest(5000, 15000);
        for (const Step& step : steps) {
          if (!step.stoppedUntilThen)
            for (long long t = g_now.load() + 50; t < step.now; t += 50) {
              g_now = t;
              (void)CloseWatchdogFindingForTest();
            }
          g_now = step.now;
          if (step.happens) step.happens();
          const std::string found = CloseWatchdogFindingForTest();
          const std::string line = (found.empty() ? "-" : found) + "\n";
          if (write(g_reportFd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 3;
        }
        return 0;
      },
      &reported);
  EXPECT_EQ(code, 0);
  return reported;
}

// An inner call does not restart the outer one's clock: both have not returned.
TEST(CloseWatchdog, AnInnerCallKeepsTheOuterCallsStart) {
  std::optional<WindowSystemCall> outer, inner;
  const std::string found = FindingsAt({
      {1000, [&] { outer.emplace("SDL_Outer"); }},
      {4000, [&] { inner.emplace("SDL_Inner"); }},
      {5999, nullptr},
      {6000, nullptr},
      {6001, [&] { inner.reset(); }},
      {6002, [&] { outer.reset(); }},
  });
  EXPECT_EQ(found,
            "-\n-\n-\n"
            "Exit : the window system has not answered SDL_Inner for 5 seconds; the program ends\n"
            "Exit : the window system has not answered SDL_Outer for 5 seconds; the program ends\n"
            "-\n");
}

// The first cause and its time count: a second SIGTERM does not put the close's end off.
TEST(CloseWatchdog, ASecondSignalDoesNotPostponeTheClose) {
  const std::string found = FindingsAt({
      {1000, [] { ArmCloseWatchdog("SIGTERM"); }},
      {15000, [] { ArmCloseWatchdog("SIGINT"); }},
      {15999, nullptr},
      {16000, nullptr},
  });
  EXPECT_EQ(found,
            "-\n-\n-\n"
            "Exit : the close after SIGTERM did not end within 15 seconds (not in a window-system call); the program "
            "ends\n");
}

// Time the process was stopped (Ctrl+Z and fg, a debugger, a paused
// machine) is no call's wait nor the close's: of the watchdog's gap 1 s
// counts. A call of 1 s before a stop of 7 s has waited 2 s when the process
// continues, and 5 s three seconds later; the close's time left is the same
// read before the watchdog's first look after the stop as after it.
TEST(CloseWatchdog, TimeTheProcessWasStoppedIsNoWait) {
  std::optional<WindowSystemCall> call;
  const std::string found = FindingsAt({
      {1000, [&] { call.emplace("SDL_WaitEventTimeout"); }},
      {2000, [] { ArmCloseWatchdog("SIGTERM"); }},
      {9000, [] { Note(std::to_string(CloseWatchdogMsLeft())); }, true},
      {9000, [] { Note(std::to_string(CloseWatchdogMsLeft())); }, true},
      {11999, nullptr},
      {12000, nullptr},
  });
  EXPECT_EQ(found,
            "-\n-\n"
            "14000\n-\n"  // 1 s of the stop counted, before the watchdog's look
            "14000\n-\n"  // and after it
            "-\n"
            "Exit : the close after SIGTERM is stuck in SDL_WaitEventTimeout for 5 seconds; the program ends\n");
}

// Past the close's limit no time is left: 0, never less; -1 while no close is under way.
TEST(CloseWatchdog, TheTimeLeftOfACloseEndsAtZero) {
  const std::string found = FindingsAt({
      {1000, [] { Note(std::to_string(CloseWatchdogMsLeft())); }},
      {2000, [] { ArmCloseWatchdog("SIGTERM"); }},
      {16999, [] { Note(std::to_string(CloseWatchdogMsLeft())); }},
      {17000, [] { Note(std::to_string(CloseWatchdogMsLeft())); }},
      {20000, [] { Note(std::to_string(CloseWatchdogMsLeft())); }},
  });
  EXPECT_EQ(found,
            "-1\n-\n-\n1\n-\n0\n"
            "Exit : the close after SIGTERM did not end within 15 seconds (not in a window-system call); the program "
            "ends\n"
            "0\n"
            "Exit : the close after SIGTERM did not end within 15 seconds (not in a window-system call); the program "
            "ends\n");
}

// The display lost inside a call that will never return: the call's 5 s
// rule ends for that thread and the close counts from the loss, so the
// saves' drain keeps its own limits, and the end names the loss. The call's
// end, should it come, changes nothing; a later call is watched afresh.
TEST(CloseWatchdog, ADisplayLostInsideACallEndsTheCallsRuleAndStartsTheClose) {
  std::optional<WindowSystemCall> outer, inner;
  const std::string found = FindingsAt({
      {1000, [&] { outer.emplace("SDL_WaitEventTimeout"); }},
      {1500, [&] { inner.emplace("SDL_PollEvent"); }},
      {2000, [] { EndCallWatchOnThisThread("the loss of the display"); }},
      {8000, [&] { inner.reset(); }},
      {9000, [&] { outer.reset(); }},
      {10000, [&] { inner.emplace("SDL_Later"); }},
      {14999, nullptr},
      {15000, nullptr},
      {15001, [&] { inner.reset(); }},
      {16999, nullptr},
      {17000, nullptr},
  });
  EXPECT_EQ(found,
            "-\n-\n-\n-\n-\n-\n-\n"
            "Exit : the close after the loss of the display is stuck in SDL_Later for 5 seconds; the program ends\n"
            "-\n-\n"
            "Exit : the close after the loss of the display did not end within 15 seconds (not in a window-system "
            "call); the program ends\n");
}

// Back-to-back calls, each ending at once, are never seen half gone (a name
// with no start would look as old as the clock): the watchdog looks all the
// while one thread makes them, the clock standing far past every deadline's
// distance from zero.
TEST(CloseWatchdog, BackToBackCallsAreNeverTakenForAHang) {
  std::string reported;
  const int code = RunReporting(
      [] {
        SetCloseWatchdogClockForTest(TestNow);
        g_now = 1000000;
        std::atomic<bool> done{false};
        std::thread caller([&done] {
          for (int i = 0; i < 300000; ++i) WindowSystemCall call(i % 2 ? "SDL_First" : "SDL_Second");
          done = true;
        });
        int looks = 0, found = 0;
        while (!done.load() || looks == 0) {
          ++looks;
          if (!CloseWatchdogFindingForTest().empty()) ++found;
        }
        caller.join();
        return found == 0 ? 0 : 4;
      },
      &reported);
  EXPECT_EQ(code, 0) << "a call that had ended was taken for a hang";
}

// The line goes to standard error first; a log that does not take it (its
// disk stalled) holds the end back kReportMs at most.
TEST(CloseWatchdog, AReportThatNeverReturnsDoesNotHoldTheEndBack) {
  testsupport::TempDir dir;
  const std::string err = (dir.path() / "stderr.txt").string();
  const int code = testsupport::RunInChild(
      [&err] {
        if (!std::freopen(err.c_str(), "w", stderr)) return 99;
        SetCloseWatchdogReport([](const std::string&) { Hang(); });
        SetCloseWatchdogDeadlinesForTest(kShort, kNever);
        StartCloseWatchdog();
        WindowSystemCall call("SDL_TestCall");
        Hang();
      },
      30);
  EXPECT_EQ(code, 1);
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "brindle: the window system has not answered SDL_TestCall for 0.2 seconds; the program ends\n");
}

// An allocation that fails after the window system (and the watchdog's
// thread) started ends the program with exit status 1 and its last words,
// however main then returns, never an abort.
TEST(CloseWatchdog, OutOfMemoryWithTheWindowSystemUpEndsWithExitOne) {
  testsupport::TempDir dir;
  const std::string err = (dir.path() / "stderr.txt").string();
  const int code = testsupport::RunInChild(
      [&err] {
        if (!std::freopen(err.c_str(), "w", stderr)) return 99;
        // Allocating nothing: the other threads are held wherever they are.
        SetUnplannedEndLastWords([](const char* line) {
          if (write(STDERR_FILENO, line, std::strlen(line)) < 0 || write(STDERR_FILENO, "\n", 1) < 0) _exit(98);
        });
        char name[] = "brindle";
        char* argv[] = {name, nullptr};
        // As main returns: the program's static objects are destroyed.
        std::exit(platform::RunProgram(
            "brindle",
            [](int, char**) -> int {
              if (!InitWindowSystem()) return 2;
              throw std::bad_alloc();
            },
            1, argv));
      },
      30);
  EXPECT_EQ(code, 1);
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "brindle: out of memory (an allocation failed); stopped.\nExit : out of memory\n");
}

}  // namespace
}  // namespace close_watchdog_test
