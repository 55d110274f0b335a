// operator new and delete counted for HeapPeak in the builds without a
// sanitizer (whose runtime has allocation hooks of its own). Linked only
// into the test programs whose sources use HeapPeak. A block is counted by
// its usable size both ways, so what is freed matches what was counted.
#include <malloc.h>

#include <cstdlib>
#include <new>

#include "tests/support/HeapPeak.h"

#if !BRINDLE_HEAP_HOOKS

namespace {

void* Allocate(size_t size) {
  for (;;) {
    if (void* p = std::malloc(size ? size : 1)) {
      testsupport::heappeak::Count(static_cast<long long>(malloc_usable_size(p)));
      return p;
    }
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void Free(void* p) noexcept {
  if (!p) return;
  testsupport::heappeak::Count(-static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

bool testsupport::heappeak::CountingNewLinked() { return true; }

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }

#endif
