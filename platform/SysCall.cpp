/*
 * Wraps the disk system calls so that each one first asks the installed fault hook and is then
 * made again while it fails with EINTR. Faulted serves the calls that return a status or a
 * descriptor. Counted serves reads and writes, whose byte count the hook may halve. ReadAllAt and
 * WriteWhole loop over Counted until the whole count has moved or the file ends. The hook is one
 * atomic function pointer shared by every thread.
 */
#include "platform/SysCall.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace platform {
namespace {

// One write call's most.
constexpr size_t kMaxWriteChunk = size_t{1} << 30;

// SetDiskFaultHook stores this with release and Fault loads it with acquire, so a thread that sees
// a new hook also sees what was written before the hook was set.
std::atomic<DiskFaultHook> g_faultHook{nullptr};

// The hook's answer for a call: 0 when there is none.
int Fault(DiskCall call, int fd, const char* name) {
  const DiskFaultHook hook = g_faultHook.load(std::memory_order_acquire);
  return hook ? hook(call, fd, name) : 0;
}

// Makes a call after asking the hook; a fault fails it with its error.
template <class Call>
auto Faulted(DiskCall kind, int fd, const char* name, Call call) -> decltype(call()) {
  // The hook is asked inside the retried lambda. An answer of EINTR therefore leads RetryEintr to
  // ask the hook again before any real call is made.
  return RetryEintr([&]() -> decltype(call()) {
    const int fault = Fault(kind, fd, name);
    if (fault > 0) {
      errno = fault;
      return -1;
    }
    return call();
  });
}

// The count a read or write of `size` is made with: half of it when the hook
// cuts it short.
template <class Call>
ssize_t Counted(DiskCall kind, int fd, size_t size, Call call) {
  return RetryEintr([&]() -> ssize_t {
    const int fault = Fault(kind, fd, nullptr);
    if (fault > 0) {
      errno = fault;
      return -1;
    }
    // A short-count answer halves the request, so 10 bytes becomes a call for 5, while a 1-byte
    // request stays 1. Any other non-positive answer makes the call with the full size.
    return call(fault == kShortCount && size > 1 ? size / 2 : size);
  });
}

int64_t NowNs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // For example, 2 s and 5 ns gives 2000000005.
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

int OpenAt(int dir, const char* name, int flags, unsigned mode) {
  return Faulted(DiskCall::Open, dir, name, [&] { return openat(dir, name, flags, static_cast<mode_t>(mode)); });
}

int MakeFolderAt(int dir, const char* name, unsigned mode) {
  return Faulted(DiskCall::MakeFolder, dir, name, [&] { return mkdirat(dir, name, static_cast<mode_t>(mode)); });
}

ssize_t ReadSome(int fd, void* data, size_t size) {
  return Counted(DiskCall::Read, fd, size, [&](size_t count) { return read(fd, data, count); });
}

ssize_t ReadAllAt(int fd, void* data, size_t size, off_t offset) {
  auto* p = static_cast<unsigned char*>(data);
  size_t got = 0;
  while (got < size) {
    // Each pass reads at the offset plus what has arrived so far. With an offset of 100 and 40
    // bytes in, the next pread starts at 140 and asks for size minus 40.
    const off_t at = offset + static_cast<off_t>(got);
    const ssize_t n =
        Counted(DiskCall::Read, fd, size - got, [&](size_t count) { return pread(fd, p + got, count, at); });
    if (n < 0) return -1;
    // Zero means end of file, so the bytes read so far are returned, which may be fewer than size.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

namespace {
// Writes all of `size` with `put(p, count)`, one call at a time.
template <class Put>
bool WriteWhole(int fd, const void* data, size_t size, Put put) {
  const auto* p = static_cast<const unsigned char*>(data);
  size_t done = 0;
  while (done < size) {
    // Each call asks for at most kMaxWriteChunk bytes, so 3 GiB takes at least three calls.
    const ssize_t n = Counted(DiskCall::Write, fd, std::min(size - done, kMaxWriteChunk),
                              [&](size_t count) { return put(p + done, count, done); });
    if (n <= 0) {
      // Without this, a write that takes nothing would leave done unchanged and the loop would
      // never end.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

bool WriteAll(int fd, const void* data, size_t size) {
  return WriteWhole(fd, data, size, [fd](const void* p, size_t count, size_t) { return write(fd, p, count); });
}

bool WriteAllAt(int fd, const void* data, size_t size, off_t offset) {
  // Each pwrite lands at offset plus the bytes already written, and the descriptor's file position
  // is not used.
  return WriteWhole(fd, data, size, [fd, offset](const void* p, size_t count, size_t done) {
    return pwrite(fd, p, count, offset + static_cast<off_t>(done));
  });
}

int SyncFile(int fd) {
  return Faulted(DiskCall::Sync, fd, nullptr, [fd] { return fsync(fd); });
}

int SyncFileSystem(int fd) {
  return Faulted(DiskCall::SyncFileSystem, fd, nullptr, [fd] { return syncfs(fd); });
}

int TruncateFile(int fd, off_t size) {
  return Faulted(DiskCall::Truncate, fd, nullptr, [fd, size] { return ftruncate(fd, size); });
}

int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  return Faulted(DiskCall::Rename, fromDir, from, [&] {
    return flags != 0 ? renameat2(fromDir, from, toDir, to, flags) : renameat(fromDir, from, toDir, to);
  });
}

int ReadFolderEntry(DIR* folder, struct dirent*& entry) {
  // Starting at EINTR makes the loop run at least once. The loop goes on only while the hook or
  // readdir reports EINTR. Any other hook error ends it with entry null. The end of the listing
  // gives 0 with entry null.
  int error = EINTR;
  for (int tries = 0; tries < kEntryTries && error == EINTR; ++tries) {
    entry = nullptr;
    error = Fault(DiskCall::List, dirfd(folder), nullptr);
    if (error > 0) continue;
    // readdir tells its end and its failure apart only by errno.
    errno = 0;
    entry = readdir(folder);
    error = entry ? 0 : errno;
  }
  return error;
}

void SleepWhole(long long ms) {
  if (ms <= 0) return;
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += static_cast<time_t>(ms / 1000);
  // For example, 1500 ms adds 1 s and 500000000 ns. The carry below keeps tv_nsec under one
  // second.
  until.tv_nsec += static_cast<long>(ms % 1000) * 1000000;
  if (until.tv_nsec >= 1000000000) {
    until.tv_nsec -= 1000000000;
    ++until.tv_sec;
  }
  // An absolute end: a signal's interruption resumes towards the same end.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

bool WaitReadable(int fd, int ms) {
  // A negative ms counts as 0, which gives a single poll with no wait.
  const int64_t end = NowNs() + static_cast<int64_t>(std::max(ms, 0)) * 1000000;
  for (;;) {
    const int64_t left = std::max<int64_t>(end - NowNs(), 0);
    pollfd p{fd, POLLIN, 0};
    // The remaining time is rounded up to whole milliseconds, so 1.5 ms left waits 2 ms rather
    // than truncating toward a zero-timeout spin.
    const int r = poll(&p, 1, static_cast<int>((left + 999999) / 1000000));
    if (r > 0) return true;
    // After EINTR the remaining time is computed again from the fixed end, and the wait gives up
    // once nothing is left.
    if (r == 0 || errno != EINTR || left == 0) return false;
  }
}

void SetDiskFaultHook(DiskFaultHook hook) { g_faultHook.store(hook, std::memory_order_release); }

}  // namespace platform
