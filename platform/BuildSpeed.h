#pragma once
// How much slower this build runs the program: a ThreadSanitizer build runs
// it about five times slower than the others, and the limits that end a hang
// (the close watchdog's) grow with it, so that a slow close is not taken for
// a hung one.

namespace platform {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kUnderThreadSanitizer = true;
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif
#else
inline constexpr bool kUnderThreadSanitizer = false;
#endif

inline constexpr int kBuildSlowdown = kUnderThreadSanitizer ? 5 : 1;

}  // namespace platform
