/*
 * Answers chosen disk calls with a set fault while a scope lives. Each constructor resets the
 * shared atomics, then installs Answer as the disk hook. Answer, run for each hooked call, filters
 * by call kind, target and folder, lets the first g_skip matches through, then returns g_answer
 * while g_left lasts, counting seen and met calls. The destructor removes the hook, and Met and
 * Seen read the counters.
 */
#include "tests/support/DiskFaults.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>

namespace testsupport {
namespace {

// -1 outside a scope; the destructor sets it back.
std::atomic<int> g_call{-1};
std::atomic<int> g_answer{0};
std::atomic<int> g_left{0};
std::atomic<int> g_met{0};
std::atomic<int> g_seen{0};
std::atomic<DiskTarget> g_target{DiskTarget::Any};
std::atomic<int> g_skip{0};
// The folder the calls answered lie in or below; empty: anywhere. Set
// before the hook is, read by it without allocating.
char g_below[PATH_MAX] = {};

// Whether the call's folder (a name's), or the file on its descriptor, lies
// in or below g_below.
bool InFolder(int fd, const char* name) {
  if (g_below[0] == '\0') return true;
  char path[PATH_MAX];
  if (fd == AT_FDCWD && name) {
    std::snprintf(path, sizeof path, "%s", name);
  } else {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink writes no terminator, so one byte is kept free for the one added below.
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0) return false;
    path[n] = '\0';
  }
  const size_t len = std::strlen(g_below);
  // The match must end at a separator: with g_below "/tmp/a", "/tmp/a/x" matches but "/tmp/ab"
  // does not.
  return std::strncmp(path, g_below, len) == 0 && (path[len] == '\0' || path[len] == '/');
}

bool OnTarget(int fd, const char* name) {
  const DiskTarget target = g_target.load();
  // A call by name has no descriptor to fstat, so only descriptor calls are filtered by target.
  if (target == DiskTarget::Any || name) return true;
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return target == DiskTarget::Folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

int Answer(platform::DiskCall call, int fd, const char* name) {
  if (static_cast<int>(call) != g_call.load() || !OnTarget(fd, name) || !InFolder(fd, name)) return 0;
  // Every matching call is counted; with skip 2, the calls seen as 0 and 1 pass untouched.
  if (g_seen.fetch_add(1) < g_skip.load()) return 0;
  // The compare-exchange retries on a stale count, so two threads cannot both take the last
  // answer.
  int left = g_left.load();
  // A negative count answers every call.
  while (left != 0 && !g_left.compare_exchange_weak(left, left > 0 ? left - 1 : left)) {
  }
  if (left == 0) return 0;
  g_met.fetch_add(1);
  return g_answer.load();
}

}  // namespace

DiskFaultScope::DiskFaultScope(platform::DiskCall call, int answer, int times, DiskTarget target) {
  g_call = static_cast<int>(call);
  g_answer = answer;
  g_left = times;
  g_target = target;
  g_met = 0;
  g_seen = 0;
  g_skip = 0;
  g_below[0] = '\0';
  platform::SetDiskFaultHook(Answer);
}

DiskFaultScope::DiskFaultScope(platform::DiskCall call, int answer, int times, int skip, const std::string& below) {
  g_call = static_cast<int>(call);
  g_answer = answer;
  g_left = times;
  g_target = DiskTarget::Any;
  g_met = 0;
  g_seen = 0;
  g_skip = skip;
  // A folder longer than the buffer is cut to PATH_MAX - 1 characters.
  std::snprintf(g_below, sizeof g_below, "%s", below.c_str());
  platform::SetDiskFaultHook(Answer);
}

DiskFaultScope::~DiskFaultScope() {
  platform::SetDiskFaultHook(nullptr);
  g_call = -1;
}

int DiskFaultScope::Met() const { return g_met.load(); }
int DiskFaultScope::Seen() const { return g_seen.load(); }

}  // namespace testsupport
