#pragma once
// The caches' checked form. In a checked build (the sanitizer build the
// tests run) every read of a kept value is compared with its plain
// computation, so a writer that goes around a cache's door fails the first
// test that reaches it, listed anywhere or not. Players' builds compile the
// checks away: kCheckedCaches is false there and each check is dead code.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Log.h"

#ifdef BRINDLE_CHECKED_CACHES
inline constexpr bool kCheckedCaches = true;
#else
inline constexpr bool kCheckedCaches = false;
#endif

namespace brindle {

// Says which cache kept a value that differs from the plain computation and
// where (`detail`: the object, the cell, the kept and the plain values), on
// standard error and in the log, then stops the program: a cache that lies
// has already changed play.
// Inline, so players' builds, which never call it, hold no trace of it.
[[noreturn]] inline void CacheDiffers(const char* cache, const std::string& detail) {
  std::string text = std::string("cache differs from its plain form: ") + cache + ": " + detail;
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  WriteLogText(text);
  // Only checked builds get here; the test that reached it fails with the
  // line above.
  std::abort();
}

// In a checked build, stops with CacheDiffers when `kept` differs from
// `plain`; `detail` is called only then, to say where. Call it only inside
// `if constexpr (kCheckedCaches)`, so the plain computation is not made in
// players' builds.
template <class T, class Detail>
void CheckKept(const char* cache, const T& kept, const T& plain, Detail&& detail) {
  if (!(kept == plain)) CacheDiffers(cache, detail());
}

}  // namespace brindle
