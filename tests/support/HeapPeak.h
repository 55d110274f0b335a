#pragma once
// The most heap a piece of code holds at once (no timing, no sampling):
// every allocation and free of every thread while a HeapPeak lives is
// counted. The sanitizer builds count by their runtime's allocation hooks
// (malloc too); the others by a counting operator new and delete
// (tests/support/heap/CountingNew.cpp), which the build links into every
// test program whose sources include this header.
//
//     testsupport::HeapPeak peak;   // starts counting
//     Work();
//     EXPECT_LE(peak.Bytes(), bound);
#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer runtime's (GCC ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#define BRINDLE_HEAP_HOOKS 1
#else
#define BRINDLE_HEAP_HOOKS 0
#endif

namespace testsupport {

namespace heappeak {
// What the hooks count while a HeapPeak lives: bytes allocated since its
// start less bytes freed (blocks older than the start count as freed too,
// so the figure may go below zero), and the highest it reached.
inline std::atomic<bool> g_on{false};
inline std::atomic<long long> g_live{0};
inline std::atomic<long long> g_peak{0};

inline void Add(long long bytes) {
  const long long now = g_live.fetch_add(bytes, std::memory_order_relaxed) + bytes;
  long long peak = g_peak.load(std::memory_order_relaxed);
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
}
#if BRINDLE_HEAP_HOOKS
inline void OnMalloc(const volatile void*, size_t size) {
  if (g_on.load(std::memory_order_relaxed)) Add(static_cast<long long>(size));
}
inline void OnFree(const volatile void* p) {
  if (g_on.load(std::memory_order_relaxed) && p) Add(-static_cast<long long>(__sanitizer_get_allocated_size(p)));
}
inline bool Install() {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  return installed;
}
#else
// Defined with the counting operator new and delete.
bool CountingNewLinked();
inline void Count(long long bytes) {
  if (g_on.load(std::memory_order_relaxed)) Add(bytes);
}
inline bool Install() { return CountingNewLinked(); }
#endif
}  // namespace heappeak

class HeapPeak {
 public:
  HeapPeak() {
    counts_ = heappeak::Install();
    heappeak::g_live = 0;
    heappeak::g_peak = 0;
    heappeak::g_on = true;
  }
  ~HeapPeak() { heappeak::g_on = false; }
  HeapPeak(const HeapPeak&) = delete;
  HeapPeak& operator=(const HeapPeak&) = delete;

  // Whether this build counts at all.
  bool Counts() const { return counts_; }
  // The most held at once since the start, above what was held then.
  size_t Bytes() const { return static_cast<size_t>(heappeak::g_peak.load()); }

 private:
  bool counts_ = false;
};

}  // namespace testsupport
