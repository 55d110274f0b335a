// The single-instance guard: a lock file in the user's runtime folder,
// brindle-ゲーム.lock, keeps a second copy from starting. The running copy
// holds an exclusive lock on it and keeps its process id in it. A second
// copy asks whether to restart; Yes asks the running copy to close (SIGTERM,
// which it handles as a close request) and kills it only when it has not let
// go of the lock after the wait.
// Without a runtime folder the lock file lives in a 0700 folder of the
// user's own under the temporary folder. Either way copies run by other
// users never meet it, and a process of another user is never signalled.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/frame/App.h"
#include "app/frame/AppTexts.h"
#include "base/Log.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"

namespace {

int g_lockFd = -1;
// A clean close saves the window placement and ends four threads; give it time.
constexpr int kCloseWaitMs = 3000;
constexpr int kKillWaitMs = 1000;

bool TryLock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool WaitForLock(int fd, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  do {
    if (TryLock(fd)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < until);
  return TryLock(fd);
}

pid_t ReadPid(int fd) {
  char buf[32] = {};
  const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  const long v = std::strtol(buf, nullptr, 10);
  return v > 0 && v < (1L << 30) ? static_cast<pid_t>(v) : 0;
}

// Whether a running process is this user's: its real and effective users
// are ours. False when there is no such process.
bool IsOwnProcess(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream ids(line.substr(4));
    long long real = -1, effective = -1;
    ids >> real >> effective;
    return real == static_cast<long long>(geteuid()) && effective == real;
  }
  return false;
}

bool ProcessExists(pid_t pid) { return access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0; }

// Without a runtime folder the lock's folder is made under the temporary
// folder; it must be a real folder of this user that nobody else can enter.
std::string LockFolder() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return dir;
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
  return base + "/brindle-" + std::to_string(geteuid());
}

std::string LockFileName() { return "brindle-" + platform::Cp932ToUtf8(apptext::kMutexName) + ".lock"; }

// The lock file opened (created when missing) for reading and writing, or -1
// with the reason.
int OpenLockFile(std::string& why) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const bool own = !(runtime && *runtime);
  const std::string folder = LockFolder();
  if (own && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    why = "cannot create " + folder;
    return -1;
  }
  const int dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (own ? O_NOFOLLOW : 0));
  if (dirFd < 0) {
    why = "cannot open the folder " + folder + " (missing, not a folder or a symbolic link)";
    return -1;
  }
  struct stat st;
  if (fstat(dirFd, &st) != 0 || st.st_uid != geteuid()) {
    close(dirFd);
    why = "the folder " + folder + " belongs to another user";
    return -1;
  }
  // A folder of ours that others may enter is closed to them.
  if (own && (st.st_mode & 077) != 0 && fchmod(dirFd, 0700) != 0) {
    close(dirFd);
    why = "cannot restrict the folder " + folder;
    return -1;
  }
  const int fd = openat(dirFd, LockFileName().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  close(dirFd);
  if (fd < 0) {
    why = "cannot open " + folder + "/" + LockFileName();
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    why = folder + "/" + LockFileName() + " is not a file of this user";
    return -1;
  }
  return fd;
}

void WritePid(int fd) {
  const std::string text = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) == 0 && pwrite(fd, text.data(), text.size(), 0) < 0)
    WriteLog("%s", "Instance : pid not written");
}

// Written into the running copy's lock file just before it is asked to close.
constexpr char kClosedMark[] = "closed by another copy\n";

void MarkClosedByAnotherCopy(int fd, pid_t running, bool closed) {
  const std::string text = std::to_string(running) + "\n" + (closed ? kClosedMark : "");
  if (ftruncate(fd, 0) != 0 || pwrite(fd, text.data(), text.size(), 0) < 0)
    WriteLog("%s", "Instance : the running copy is not told why it closes");
}

}  // namespace

bool ClosedByAnotherCopy() {
  if (g_lockFd < 0) return false;
  char buf[64] = {};
  const ssize_t n = pread(g_lockFd, buf, sizeof buf - 1, 0);
  return n > 0 && std::strstr(buf, kClosedMark) != nullptr;
}

std::string InstanceLockPath() { return LockFolder() + "/" + LockFileName(); }

bool AcquireInstanceGuard() {
  ReleaseInstanceGuard();
  std::string why;
  const int fd = OpenLockFile(why);
  if (fd < 0) {
    // Without a lock file there is no guard; the program still runs.
    WriteLog("Instance : no lock file: %s", why.c_str());
    return true;
  }
  if (!TryLock(fd)) {
    const int answer = MessageBoxSafe(apptext::kRestartQuestion, apptext::kDoubleStart,
                                      platform::MB_YESNO | platform::MB_ICONQUESTION);
    if (answer != platform::IDYES) {
      close(fd);
      return false;
    }
    const pid_t pid = ReadPid(fd);
    // Everything in the log so far is this copy's; what the closing copy
    // still writes lands after it.
    const std::string log = GetLogPath();
    struct stat logStat;
    const off_t ownLog = !log.empty() && stat(log.c_str(), &logStat) == 0 ? logStat.st_size : -1;
    bool closed = false;
    if (pid > 0 && pid != getpid() && ProcessExists(pid)) {
      // Only a process of this user is ever signalled; it learns from the
      // lock file who closed it.
      const bool own = IsOwnProcess(pid);
      if (own) MarkClosedByAnotherCopy(fd, pid, true);
      if (!own || kill(pid, SIGTERM) != 0) {
        if (own) MarkClosedByAnotherCopy(fd, pid, false);
        MessageBoxSafe(apptext::kEndFailed, apptext::kDoubleStart, platform::MB_OK);
        close(fd);
        return false;
      }
      if (!WaitForLock(fd, kCloseWaitMs)) {
        if (IsOwnProcess(pid)) kill(pid, SIGKILL);
        WaitForLock(fd, kKillWaitMs);
      }
      closed = true;
    }
    // When the other copy cannot be found, start-up goes on beside it.
    if (!TryLock(fd)) {
      if (closed) MarkClosedByAnotherCopy(fd, pid, false);
      close(fd);
      return true;
    }
    // The closed copy lets go of the lock after its last line, so its lines
    // are all in: they belong to its run, not to this one's log.
    if (closed && ownLog >= 0 && truncate(log.c_str(), ownLog) != 0)
      WriteLog("%s", "Instance : the closed copy's lines stay in the log");
  }
  WritePid(fd);
  g_lockFd = fd;
  return true;
}

void ReleaseInstanceGuard() {
  if (g_lockFd < 0) return;
  flock(g_lockFd, LOCK_UN);
  close(g_lockFd);
  g_lockFd = -1;
}
