// ctest-label: window
// The close watchdog: a call into the window system that does not return,
// or a close after a signal that does not end, ends the program with exit
// code 1 after its line (what it was stuck in) has gone to the report hook;
// a call that returns and a close that ends leave the program alone. Each
// case runs in a child process, with deadlines made short for the test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "platform/CloseWatchdog.h"
#include "platform/Window.h"
#include "tests/support/TestSupport.h"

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
          if (c.armed) ArmCloseWatchdog("SIGTERM");
          if (c.inCall) {
            WindowSystemCall call("SDL_TestCall");
            Hang();
          }
          Hang();
        },
        &reported);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(reported, c.line);
  }
}

// The window system's SIGTERM handler arms the watchdog.
TEST(CloseWatchdog, ASigtermStartsTheCloseDeadline) {
  std::string reported;
  const int code = RunReporting(
      []() -> int {
        if (!InitWindowSystem()) return 2;
        SetCloseWatchdogDeadlinesForTest(kNever, kShort);
        std::raise(SIGTERM);
        Hang();
      },
      &reported);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(reported,
            "Exit : the close after SIGTERM did not end within 0.2 seconds (not in a window-system call); the "
            "program ends\n");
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

}  // namespace
}  // namespace close_watchdog_test
