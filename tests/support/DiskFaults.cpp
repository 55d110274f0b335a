#include "tests/support/DiskFaults.h"

#include <sys/stat.h>

#include <atomic>

namespace testsupport {
namespace {

std::atomic<int> g_call{-1};
std::atomic<int> g_answer{0};
std::atomic<int> g_left{0};
std::atomic<int> g_met{0};
std::atomic<int> g_seen{0};
std::atomic<DiskTarget> g_target{DiskTarget::Any};

bool OnTarget(int fd, const char* name) {
  const DiskTarget target = g_target.load();
  if (target == DiskTarget::Any || name) return true;
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return target == DiskTarget::Folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
}

int Answer(platform::DiskCall call, int fd, const char* name) {
  if (static_cast<int>(call) != g_call.load() || !OnTarget(fd, name)) return 0;
  g_seen.fetch_add(1);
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
  platform::SetDiskFaultHook(Answer);
}

DiskFaultScope::~DiskFaultScope() {
  platform::SetDiskFaultHook(nullptr);
  g_call = -1;
}

int DiskFaultScope::Met() const { return g_met.load(); }
int DiskFaultScope::Seen() const { return g_seen.load(); }

}  // namespace testsupport
