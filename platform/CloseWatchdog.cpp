#include "platform/CloseWatchdog.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/Clock.h"

namespace platform {
namespace {

std::atomic<const char*> g_callName{nullptr};
std::atomic<long long> g_callSince{0};
std::atomic<bool> g_callWaits{false};
std::atomic<const char*> g_closeCause{nullptr};
std::atomic<long long> g_closeSince{0};
std::atomic<int> g_stuckCallMs{kStuckCallMs}, g_closeMs{kCloseMs};
static_assert(std::atomic<const char*>::is_always_lock_free && std::atomic<long long>::is_always_lock_free,
              "armed from a signal handler");

std::mutex g_watchMutex;  // the thread, its stop flag and the report hook
std::condition_variable g_watchWake;
std::thread g_watchThread;
bool g_watchStop = false;
std::function<void(const std::string&)> g_watchReport;

std::string WatchSeconds(int ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", ms / 1000.0);
  return buf;
}

// The line for a hang found now, or empty while nothing hangs.
std::string FoundHang(long long now) {
  const char* call = g_callName.load();
  const char* cause = g_closeCause.load();
  const int stuckMs = g_stuckCallMs.load(), closeMs = g_closeMs.load();
  if (call && now - g_callSince.load() >= stuckMs) {
    if (cause)
      return std::string("Exit : the close after ") + cause + " is stuck in " + call + " for " + WatchSeconds(stuckMs) +
             " seconds; the program ends";
    return std::string("Exit : the window system has not answered ") + call + " for " + WatchSeconds(stuckMs) +
           " seconds; the program ends";
  }
  if (cause && now - g_closeSince.load() >= closeMs)
    return std::string("Exit : the close after ") + cause + " did not end within " + WatchSeconds(closeMs) +
           " seconds (" + (call ? std::string("stuck in ") + call : std::string("not in a window-system call")) +
           "); the program ends";
  return {};
}

void WatchLoop() {
  std::unique_lock<std::mutex> lock(g_watchMutex);
  while (!g_watchStop) {
    g_watchWake.wait_for(lock, std::chrono::milliseconds(50));
    if (g_watchStop) break;
    const std::string line = FoundHang(MonotonicMs());
    if (line.empty()) continue;
    if (g_watchReport) g_watchReport(line);
    std::fprintf(stderr, "brindle: %s\n", line.c_str() + std::strlen("Exit : "));
    std::fflush(stderr);
    _exit(1);
  }
}

}  // namespace

void SetCloseWatchdogReport(std::function<void(const std::string& line)> report) {
  std::lock_guard<std::mutex> lock(g_watchMutex);
  g_watchReport = std::move(report);
}

void StartCloseWatchdog() {
  std::lock_guard<std::mutex> lock(g_watchMutex);
  if (g_watchThread.joinable()) return;
  g_watchStop = false;
  g_watchThread = std::thread(WatchLoop);
}

void StopCloseWatchdog() {
  {
    std::lock_guard<std::mutex> lock(g_watchMutex);
    if (!g_watchThread.joinable()) return;
    g_watchStop = true;
  }
  g_watchWake.notify_all();
  g_watchThread.join();
  g_closeCause = nullptr;
}

void ArmCloseWatchdog(const char* cause) {
  const char* none = nullptr;
  const long long now = MonotonicMs();
  if (g_closeCause.load() == nullptr) g_closeSince = now;
  g_closeCause.compare_exchange_strong(none, cause);
}

bool CloseWatchdogArmed() { return g_closeCause.load() != nullptr; }

void SetCloseWatchdogDeadlinesForTest(int stuckCallMs, int closeMs) {
  g_stuckCallMs = stuckCallMs > 0 ? stuckCallMs : kStuckCallMs;
  g_closeMs = closeMs > 0 ? closeMs : kCloseMs;
}

WindowSystemCall::WindowSystemCall(const char* name, bool waitsForEvents)
    : outerName_(g_callName.load()), outerSince_(g_callSince.load()), outerWaits_(g_callWaits.load()) {
  g_callWaits = waitsForEvents || outerWaits_;
  // An inner call keeps the outer one's start: the outer has not returned either.
  if (!outerName_) g_callSince = MonotonicMs();
  g_callName = name;
}

WindowSystemCall::~WindowSystemCall() {
  g_callName = outerName_;
  g_callSince = outerSince_;
  g_callWaits = outerWaits_;
}

bool InWaitingWindowSystemCall() { return g_callWaits.load(); }

long long CloseWatchdogMsLeft() {
  if (!g_closeCause.load()) return -1;
  const long long left = g_closeSince.load() + g_closeMs.load() - MonotonicMs();
  return left > 0 ? left : 0;
}

}  // namespace platform
