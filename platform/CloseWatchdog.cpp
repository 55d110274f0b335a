#include "platform/CloseWatchdog.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Clock.h"
#include "platform/CloseSignals.h"
#include "platform/ThreadName.h"

namespace platform {
namespace {

// A call or a close is one 64-bit value, read and written at once, so that a
// call ending while the watchdog looks is never seen half gone: the top byte
// is the name's number in g_names (0: none), the rest the start in
// milliseconds.
using Packed = unsigned long long;
constexpr int kNameShift = 56;
constexpr Packed kTimeMask = (Packed{1} << kNameShift) - 1;
constexpr int kNameSlots = 255;

// Names are texts that live for the program, numbered as first met.
std::atomic<const char*> g_names[kNameSlots];
static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<Packed>::is_always_lock_free,
              "armed from a signal handler");

// The number of a name; 0 only when all slots are taken by others.
unsigned NameNumber(const char* name) {
  for (int i = 0; i < kNameSlots; ++i) {
    const char* seen = g_names[i].load();
    if (seen == name) return static_cast<unsigned>(i + 1);
    if (seen == nullptr) {
      const char* none = nullptr;
      if (g_names[i].compare_exchange_strong(none, name) || none == name) return static_cast<unsigned>(i + 1);
    }
  }
  return 0;
}

const char* NameOf(Packed v) {
  const unsigned n = static_cast<unsigned>(v >> kNameShift);
  return n == 0 ? nullptr : g_names[n - 1].load();
}
long long SinceOf(Packed v) { return static_cast<long long>(v & kTimeMask); }

Packed Pack(const char* name, long long since) {
  unsigned n = NameNumber(name);
  if (n == 0) n = NameNumber("a window-system call");  // never 0: names are few
  return (Packed{n} << kNameShift) | (static_cast<Packed>(since) & kTimeMask);
}

std::atomic<Packed> g_call{0};
std::atomic<Packed> g_close{0};
std::atomic<int> g_stuckCallMs{kStuckCallMs}, g_closeMs{kCloseMs};
std::atomic<long long (*)()> g_testClock{nullptr};

long long RealNow() {
  const auto test = g_testClock.load();
  return test ? test() : MonotonicMs();
}

// The watchdog's clock: the real one less the time the process was stopped
// (SIGSTOP, a debugger, a paused machine). The watchdog's thread looks every
// kLookMs; a longer gap between two looks is time the process did not run,
// of which kMaxLookGapMs counts. Between looks the clock moves at most
// kMaxLookGapMs past the last one, so no thread sees a stop's time before
// the watchdog has taken it out. While no look has been taken (the
// watchdog not running) it is the real clock less the stops taken out.
constexpr int kLookMs = 50;
constexpr long long kMaxLookGapMs = 1000;
constexpr long long kNoLook = -1;
// Written by one looking thread at a time (the watchdog's, which the close
// signals never interrupt, or a test's); read anywhere, a close signal's
// handler included: the sequence is odd while a look changes them.
std::atomic<unsigned> g_lookSeq{0};
std::atomic<long long> g_lastLook{kNoLook};  // real time of the last look
std::atomic<long long> g_stoppedMs{0};       // time taken out so far
static_assert(std::atomic<long long>::is_always_lock_free, "read from a signal handler");

long long Now() {
  for (;;) {
    const unsigned seq = g_lookSeq.load();
    const long long real = RealNow(), last = g_lastLook.load(), stopped = g_stoppedMs.load();
    if (seq % 2 != 0 || g_lookSeq.load() != seq) continue;
    return (last == kNoLook ? real : std::min(real, last + kMaxLookGapMs)) - stopped;
  }
}

// A look of the watchdog's: a gap since the last one beyond kMaxLookGapMs is
// taken out of the clock.
void Look() {
  const long long real = RealNow(), last = g_lastLook.load();
  g_lookSeq.fetch_add(1);
  if (last != kNoLook && real - last > kMaxLookGapMs) g_stoppedMs.fetch_add(real - last - kMaxLookGapMs);
  g_lastLook = real;
  g_lookSeq.fetch_add(1);
}

// No look is taken while the watchdog does not run: the clock is real again
// (less the stops taken out). One value changes: no reader can see it half
// done, so a signal that comes meanwhile is read as usual.
void StopLooking() { g_lastLook = kNoLook; }

// The watchdog's thread, its stop flag and the report hook. The thread is
// made and joined by Start/StopCloseWatchdog; it is no static object, so
// the program's end never finds it joinable.
std::mutex g_watchMutex;
std::condition_variable g_watchWake;
std::thread* g_watchThread = nullptr;
bool g_watchStop = false;
std::function<void(const std::string&)> g_watchReport;

std::string WatchSeconds(int ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", ms / 1000.0);
  return buf;
}

// The line for a hang found at `now`, or empty while nothing hangs.
std::string FoundHang(long long now) {
  const Packed callView = g_call.load(), closeView = g_close.load();
  const char* call = NameOf(callView);
  const char* cause = NameOf(closeView);
  const int stuckMs = g_stuckCallMs.load(), closeMs = g_closeMs.load();
  if (call && now - SinceOf(callView) >= stuckMs) {
    if (cause)
      return std::string("Exit : the close after ") + cause + " is stuck in " + call + " for " + WatchSeconds(stuckMs) +
             " seconds; the program ends";
    return std::string("Exit : the window system has not answered ") + call + " for " + WatchSeconds(stuckMs) +
           " seconds; the program ends";
  }
  if (cause && now - SinceOf(closeView) >= closeMs)
    return std::string("Exit : the close after ") + cause + " did not end within " + WatchSeconds(closeMs) +
           " seconds (" + (call ? std::string("stuck in ") + call : std::string("not in a window-system call")) +
           "); the program ends";
  return {};
}

// The report hook is run on a thread of its own: the log it writes to may be
// on a disk that does not answer, and the end waits for it kReportMs at most.
std::mutex g_reportMutex;
std::condition_variable g_reportDone;
bool g_reported = false;

void ReportWithin(const std::function<void(const std::string&)>& report, const std::string& line) {
  if (!report) return;
  try {
    std::thread([report, line] {
      NameThisThread("close report");
      report(line);
      std::lock_guard<std::mutex> lock(g_reportMutex);
      g_reported = true;
      g_reportDone.notify_all();
    }).detach();  // ended by the program's end, which follows
  } catch (const std::system_error&) {
    // No thread for it: told here, the end's only chance to reach the log.
    report(line);
    return;
  }
  std::unique_lock<std::mutex> lock(g_reportMutex);
  g_reportDone.wait_for(lock, std::chrono::milliseconds(kReportMs), [] { return g_reported; });
}

void WatchLoop() {
  NameThisThread("close watch");
  // A close signal's handler here would read the clock in the middle of a look.
  sigset_t closeSignals;
  sigemptyset(&closeSignals);
  AddCloseSignals(&closeSignals);
  pthread_sigmask(SIG_BLOCK, &closeSignals, nullptr);
  std::unique_lock<std::mutex> lock(g_watchMutex);
  Look();
  while (!g_watchStop) {
    g_watchWake.wait_for(lock, std::chrono::milliseconds(kLookMs));
    if (g_watchStop) break;
    Look();
    const std::string line = FoundHang(Now());
    if (line.empty()) continue;
    std::fprintf(stderr, "brindle: %s\n", line.c_str() + std::strlen("Exit : "));
    std::fflush(stderr);
    ReportWithin(g_watchReport, line);
    _exit(1);
  }
}

}  // namespace

void SetCloseWatchdogReport(std::function<void(const std::string& line)> report) {
  std::lock_guard<std::mutex> lock(g_watchMutex);
  g_watchReport = std::move(report);
}

bool StartCloseWatchdog() {
  std::lock_guard<std::mutex> lock(g_watchMutex);
  if (g_watchThread) return true;
  g_watchStop = false;
  auto* thread = new std::thread;
  try {
    *thread = std::thread(WatchLoop);
  } catch (const std::system_error&) {
    // The program goes on unwatched (CloseWatchdogRunning says so).
    delete thread;
    return false;
  }
  g_watchThread = thread;
  return true;
}

bool CloseWatchdogRunning() {
  std::lock_guard<std::mutex> lock(g_watchMutex);
  return g_watchThread != nullptr;
}

void StopCloseWatchdog() {
  std::thread* thread = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_watchMutex);
    if (!g_watchThread) return;
    g_watchStop = true;
    thread = g_watchThread;
  }
  g_watchWake.notify_all();
  thread->join();
  delete thread;
  {
    std::lock_guard<std::mutex> lock(g_watchMutex);
    g_watchThread = nullptr;
  }
  StopLooking();
  g_close = 0;
}

void ArmCloseWatchdog(const char* cause) {
  Packed none = 0;
  g_close.compare_exchange_strong(none, Pack(cause, Now()));
}

bool CloseWatchdogArmed() { return g_close.load() != 0; }

int CloseLimitMs() { return g_closeMs.load(); }

void SetCloseWatchdogDeadlinesForTest(int stuckCallMs, int closeMs) {
  g_stuckCallMs = stuckCallMs > 0 ? stuckCallMs : kStuckCallMs;
  g_closeMs = closeMs > 0 ? closeMs : kCloseMs;
}

void SetCloseWatchdogClockForTest(long long (*now)()) { g_testClock = now; }

std::string CloseWatchdogFindingForTest() {
  Look();
  return FoundHang(Now());
}

long long CloseWatchdogNowMs() { return Now(); }

// The calls of one thread at a time are watched: a call made while another
// thread's is under way is not (the window's thread makes nearly all).
// t_callEra changes when the thread's calls stop being watched inside them,
// so their objects' ends leave the watch alone.
thread_local int t_callDepth = 0;
thread_local unsigned t_callEra = 0;

void EndCallWatchOnThisThread(const char* closeCause) {
  ArmCloseWatchdog(closeCause);
  if (t_callDepth == 0) return;
  t_callDepth = 0;
  ++t_callEra;
  g_call = 0;
}

WindowSystemCall::WindowSystemCall(const char* name) : outer_(g_call.load()), era_(t_callEra), watched_(false) {
  if (t_callDepth > 0) {
    g_call = Pack(name, SinceOf(outer_));
  } else {
    Packed none = 0;
    if (!g_call.compare_exchange_strong(none, Pack(name, Now()))) return;
    outer_ = 0;
  }
  watched_ = true;
  ++t_callDepth;
}

WindowSystemCall::~WindowSystemCall() {
  if (!watched_ || era_ != t_callEra) return;
  --t_callDepth;
  g_call = outer_;
}

long long CloseWatchdogMsLeft() {
  const Packed close = g_close.load();
  if (close == 0) return -1;
  const long long left = SinceOf(close) + g_closeMs.load() - Now();
  return left > 0 ? left : 0;
}

}  // namespace platform
