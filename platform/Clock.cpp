/*
 * Returns the program's millisecond ticks from a test's clock when one is set, and otherwise from
 * a steady clock counted from its first read; MonotonicMs reads the system's monotonic clock
 * whichever source is set.
 */
#include "platform/Clock.h"

#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/SysCall.h"

namespace platform {
namespace {
std::atomic<ClockSource> g_source{nullptr};

uint64_t RealMs() {
  using namespace std::chrono;
  // The start is fixed by the first call, so the real count begins near zero there.
  static const auto start = steady_clock::now();
  return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}
}  // namespace

uint64_t GetTickCount64() {
  ClockSource s = g_source.load(std::memory_order_acquire);
  return s ? s() : RealMs();
}

uint32_t GetTickCount32() { return static_cast<uint32_t>(GetTickCount64()); }

void SleepMs(uint32_t ms) { SleepWhole(ms); }

long long MonotonicMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void SetClockSource(ClockSource source) { g_source.store(source, std::memory_order_release); }

}  // namespace platform
