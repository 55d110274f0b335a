#pragma once
// Ends the program when a call into the window system or a close hangs: a
// call into the window system that has not returned after kStuckCallMs, or
// a close begun by a signal or a lost window that has not ended the program
// after kCloseMs. The line that says what it was stuck in goes to standard
// error first, then to the report hook (the log) from a thread of its own
// that is given kReportMs at most, and the program ends with exit code 1.
#include <functional>
#include <string>

#include "platform/BuildSpeed.h"

namespace platform {

// In a slower build (BuildSpeed.h) the limits are as many times longer.
constexpr int kStuckCallMs = 5000 * kBuildSlowdown;
constexpr int kCloseMs = 15000 * kBuildSlowdown;
constexpr int kReportMs = 1000;

// Told the line ("Exit : ...") just before the end, on a thread of its own
// that the end does not wait for longer than kReportMs.
void SetCloseWatchdogReport(std::function<void(const std::string& line)> report);
// The watchdog's thread runs between these (with the window system); the
// stop joins it. Any thread but the watchdog's. A thread that cannot be
// started leaves the program unwatched: false.
bool StartCloseWatchdog();
void StopCloseWatchdog();
bool CloseWatchdogRunning();
// A close the user did not ask for in the window has begun: `cause` (a text
// that lives for the program, such as "SIGTERM") names it; the first cause
// and its time count, a later one changes neither. Safe in a signal handler.
void ArmCloseWatchdog(const char* cause);
bool CloseWatchdogArmed();
// The close's limit in force (kCloseMs unless a test set another).
int CloseLimitMs();
// Other deadlines for tests; 0 puts back the default.
void SetCloseWatchdogDeadlinesForTest(int stuckCallMs, int closeMs);
// A clock of the test's own for the watchdog's times; nullptr puts back the real one.
void SetCloseWatchdogClockForTest(long long (*now)());
// The line the watchdog would end the program with now, or empty, after a
// look as the watchdog's thread takes one every 50 ms (not while it runs).
std::string CloseWatchdogFindingForTest();

// The watchdog's clock, in milliseconds: time the process was stopped
// (SIGSTOP, a debugger) is not counted. The watchdog's thread finds a stop
// as a gap between its looks; of a gap, 1 s counts.
long long CloseWatchdogNowMs();

// The display was lost inside a call of this thread's, which will not
// return: its calls are no longer watched, and the close (named by
// `closeCause`, a text that lives for the program) counts from now, unless
// one is under way already.
void EndCallWatchOnThisThread(const char* closeCause);

// A call into the window system, for the object's life, on the thread that
// makes it. An inner call keeps the outer one's start: the outer has not
// returned either. While one thread's call is watched, another thread's
// calls are not.
class WindowSystemCall {
 public:
  explicit WindowSystemCall(const char* name);
  ~WindowSystemCall();
  WindowSystemCall(const WindowSystemCall&) = delete;
  WindowSystemCall& operator=(const WindowSystemCall&) = delete;

 private:
  unsigned long long outer_;
  unsigned era_;
  bool watched_;
};

// Milliseconds left before the close under way reaches kCloseMs (0 once
// past it), or -1 when no close is under way: the exit's save drain ends
// before it.
long long CloseWatchdogMsLeft();

}  // namespace platform
