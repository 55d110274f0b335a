#pragma once
// What the fault-injecting player (brindle-faults, FaultInjection.cpp) counts
// while it runs, laid out in a file the sweep maps: every thread name with
// its allocations, every thread start with the thread that made it and
// the name it took, the files landed in user_data, the disk calls of the
// first copy and of the saves, and work done after the Exit line. A run that ends with _exit still leaves its counts,
// as the program writes them straight into the shared mapping.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace faults {

constexpr int kNameBytes = 16;  // a thread name with its NUL, as the system keeps it
constexpr int kMaxThreadNames = 64;
constexpr int kMaxStarts = 256;
constexpr int kMaxLandings = 64;
constexpr int kPathBytes = 160;
constexpr int kWhatBytes = 64;
constexpr int kMaxDiskCalls = 8192;
constexpr int kMaxListings = 1024;
constexpr int kMaxLateStatics = 8;
// A disk call's entry in the census: its kind (platform::DiskCall), with
// kSaveCall added for a save's (one under user_data; else the first copy's).
constexpr uint8_t kSaveCall = 0x80;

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

// A file renamed into place under the project's user_data (a save's bytes
// reaching the disk, or a file kept aside): its path from the project
// folder and its bytes as they were just after the rename.
struct Landing {
  char path[kPathBytes];
  uint64_t size;
  uint64_t hash;                   // FNV-1a of the bytes
  std::atomic<uint32_t> recorded;  // 1 once path, size and hash are written
};

// FNV-1a over bytes, continued from `hash`.
constexpr uint64_t kHashStart = 14695981039346656037ull;
inline uint64_t HashBytes(uint64_t hash, const void* bytes, size_t size) {
  const auto* b = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ b[i]) * 1099511628211ull;
  return hash;
}

struct Census {
  std::atomic<uint32_t> names;
  std::atomic<uint32_t> starts;
  std::atomic<uint32_t> injected;   // faults injected (allocations refused, starts refused)
  std::atomic<uint32_t> tourStep;   // the driver's step reached
  std::atomic<uint32_t> tourStuck;  // 1 + the step the driver gave up at, or 0
  std::atomic<uint32_t> landings;
  // Work of the program's own done once its log's last line was an "Exit :"
  // line (a thread joined, a file renamed), and the first such, by name.
  std::atomic<uint32_t> afterExit;
  char afterExitWhat[kWhatBytes];
  // The listings of the first copy, each with its readdir calls, in the
  // order they were made (BRINDLE_FAULT_LIST counts them so).
  std::atomic<uint32_t> listings;
  uint16_t listingCalls[kMaxListings];
  ThreadCount threads[kMaxThreadNames];
  Landing landingList[kMaxLandings];
  ThreadStart startList[kMaxStarts];
  // The disk calls of the first copy of default to data and of the saves,
  // in the order they were made (BRINDLE_FAULT_DISK counts them so).
  std::atomic<uint32_t> diskCalls;
  uint8_t diskList[kMaxDiskCalls];

  // The tries of an open of the log (BRINDLE_FAULT_LOG_OPEN counts them so).
  std::atomic<uint32_t> logOpens;

  // Static objects of the program's own whose destructor was registered
  // after the program hooked a library's exit (on_exit): such an exit
  // destroys them before the hook runs, under threads that may still use
  // them. The first ones' registering calls, as offsets in the program.
  std::atomic<uint32_t> lateStatics;
  uint64_t lateStaticAt[kMaxLateStatics];
  // A library's exit made at an allocation (BRINDLE_FAULT_ALLOC_EXIT): 1
  // when the log's last line was an "Exit :" line by then.
  std::atomic<uint32_t> exitAfterTheEnd;
  // A thread held inside fontconfig's lookup (BRINDLE_FAULT_FONT_HOLD).
  std::atomic<uint32_t> fontHeld;
};

}  // namespace faults
