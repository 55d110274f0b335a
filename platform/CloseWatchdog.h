#pragma once
// Ends the program when a call into the window system or a close hangs: a
// call of the main thread into the window system that has not returned
// after kStuckCallMs, or a close begun by a signal or a lost window that has
// not ended the program after kCloseMs. The line that says what it was stuck
// in goes to the report hook (the log) and standard error, and the program
// ends at once with exit code 1.
#include <functional>
#include <string>

namespace platform {

constexpr int kStuckCallMs = 5000;
constexpr int kCloseMs = 15000;

// Told the line ("Exit : ...") just before the end, on the watchdog's thread.
void SetCloseWatchdogReport(std::function<void(const std::string& line)> report);
// The watchdog's thread runs between these (with the window system).
void StartCloseWatchdog();
void StopCloseWatchdog();
// A close the user did not ask for in the window has begun: `cause` (a text
// that lives for the program, such as "SIGTERM") names it; the first cause
// counts. Safe in a signal handler.
void ArmCloseWatchdog(const char* cause);
bool CloseWatchdogArmed();
// Other deadlines for tests; 0 puts back the default.
void SetCloseWatchdogDeadlinesForTest(int stuckCallMs, int closeMs);

// A call of the main thread into the window system, for the object's life.
// `waitsForEvents`: the video system may wait in it for the server's events,
// which a broken connection never brings.
class WindowSystemCall {
 public:
  explicit WindowSystemCall(const char* name, bool waitsForEvents = false);
  ~WindowSystemCall();
  WindowSystemCall(const WindowSystemCall&) = delete;
  WindowSystemCall& operator=(const WindowSystemCall&) = delete;

 private:
  const char* outerName_;
  long long outerSince_;
  bool outerWaits_;
};
// True inside a WindowSystemCall that waits for events; any thread may ask.
bool InWaitingWindowSystemCall();

// Milliseconds left before the close under way reaches kCloseMs (0 once
// past it), or -1 when no close is under way: the exit's save drain ends
// before it.
long long CloseWatchdogMsLeft();

}  // namespace platform
