#pragma once
// What the fault-injecting player (brindle-faults, FaultInjection.cpp) counts
// while it runs, laid out in a file the sweep maps: every thread name with
// its allocations, and every thread start with the thread that made it and
// the name it took. A run that ends with _exit still leaves its counts, as
// the program writes them straight into the shared mapping.
#include <atomic>
#include <cstdint>

namespace faults {

constexpr int kNameBytes = 16;  // a thread name with its NUL, as the system keeps it
constexpr int kMaxThreadNames = 64;
constexpr int kMaxStarts = 256;

struct ThreadCount {
  char name[kNameBytes];
  std::atomic<uint64_t> allocations;       // since the start
  std::atomic<uint64_t> armedAllocations;  // since the tour armed the faults
};

struct ThreadStart {
  char creator[kNameBytes];
  char name[kNameBytes];         // the name the thread gave itself; the creator's while it gave none
  std::atomic<uint32_t> armed;   // made after the tour armed the faults
  std::atomic<uint32_t> failed;  // refused by the injected fault
};

struct Census {
  std::atomic<uint32_t> names;
  std::atomic<uint32_t> starts;
  std::atomic<uint32_t> injected;   // faults injected (allocations refused, starts refused)
  std::atomic<uint32_t> tourStep;   // the driver's step reached
  std::atomic<uint32_t> tourStuck;  // 1 + the step the driver gave up at, or 0
  ThreadCount threads[kMaxThreadNames];
  ThreadStart startList[kMaxStarts];
};

}  // namespace faults
