// The single-instance guard: a lock file in the user's runtime folder,
// brindle-ゲーム.lock, keeps a second copy from starting. The running copy
// holds an exclusive lock on it and keeps its process id in it. A second
// copy asks whether to restart; Yes asks the running copy to close (SIGTERM,
// which it handles as a close request) and kills it only when it has not let
// go of the lock after the wait.
// Without a runtime folder the lock file lives in a 0700 folder of the
// user's own under the temporary folder. Either way copies run by other
// users never meet it, and a process of another user is never signalled.
// Copies on one project also meet at brindle.lock in the project folder,
// whatever their runtime folders; it is opened without following a link and
// written only while it is a regular file with no other name.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/frame/App.h"
#include "app/frame/AppTexts.h"
#include "base/Log.h"
#include "platform/BuildSpeed.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/SysCall.h"

namespace {

int g_lockFd = -1;
int g_projectLockFd = -1;
// Lines about lock files written before a log was open.
std::vector<std::string> g_pendingNotes;
// A clean close saves the window placement and ends four threads; give it
// time (more in a slower build, BuildSpeed.h).
constexpr int kCloseWaitMs = 3000 * platform::kBuildSlowdown;
constexpr int kKillWaitMs = 1000;

bool TryLock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

pid_t ReadPid(int fd) {
  char buf[32] = {};
  const ssize_t n = platform::ReadAllAt(fd, buf, sizeof buf - 1, 0);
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
  const int dirFd =
      platform::OpenAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (own ? O_NOFOLLOW : 0));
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
  const int fd = platform::OpenAt(dirFd, LockFileName().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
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

constexpr char kProjectLockName[] = "brindle.lock";

// The project's lock file opened (created when missing) for reading and
// writing without following a link, or -1 with the reason.
int OpenProjectLockFile(std::string& why) {
  const std::string path = ProjectLockPath();
  const int fd =
      platform::OpenAt(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    why = "cannot open " + path + " (" + (errno == ELOOP ? std::string("a symbolic link") : std::strerror(errno)) + ")";
    return -1;
  }
  struct stat st;
  // A second name could be a file anywhere: its pid is never written there.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    close(fd);
    why = path + " is not a regular file with one name";
    return -1;
  }
  return fd;
}

// A line about the lock files: to the log, or held back (once) until one is
// open.
void Note(const std::string& line) {
  if (!GetLogPath().empty())
    WriteLog("%s", line.c_str());
  else if (std::find(g_pendingNotes.begin(), g_pendingNotes.end(), line) == g_pendingNotes.end())
    g_pendingNotes.push_back(line);
}

void WritePid(int fd) {
  const std::string text = std::to_string(getpid()) + "\n";
  if (ftruncate(fd, 0) != 0 || !platform::WriteAllAt(fd, text.data(), text.size(), 0))
    Note(std::string("Instance : pid not written: ") + std::strerror(errno));
}

// The two lock files; either is -1 when it cannot be had (noted when `note`).
struct Locks {
  int runtime = -1;
  int project = -1;
  void Close() {
    if (runtime >= 0) close(runtime);
    if (project >= 0) close(project);
    runtime = project = -1;
  }
  // Takes both, or one where the other is missing; false when another copy
  // holds either.
  bool TakeFree() const { return (runtime < 0 || TryLock(runtime)) && (project < 0 || TryLock(project)); }
};

// Waits until both locks are this copy's, up to `ms`.
bool WaitForLocks(const Locks& l, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!l.TakeFree() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return l.TakeFree();
}

Locks OpenLocks(bool note) {
  Locks l;
  std::string why;
  l.runtime = OpenLockFile(why);
  // Without a lock file there is no guard of its kind; the program still runs.
  if (l.runtime < 0 && note) Note("Instance : no lock file: " + why);
  l.project = OpenProjectLockFile(why);
  if (l.project < 0 && note) Note("Instance : no lock file in the project: " + why);
  return l;
}

// This copy holds the locks from here on; its pid is in both files.
void Keep(const Locks& l) {
  for (int fd : {l.runtime, l.project})
    if (fd >= 0) WritePid(fd);
  g_lockFd = l.runtime;
  g_projectLockFd = l.project;
}

// Written into the running copy's lock file just before it is asked to close.
constexpr char kClosedMark[] = "closed by another copy\n";

void MarkClosedByAnotherCopy(int fd, pid_t running, bool closed) {
  const std::string text = std::to_string(running) + "\n" + (closed ? kClosedMark : "");
  if (ftruncate(fd, 0) != 0 || !platform::WriteAllAt(fd, text.data(), text.size(), 0))
    WriteLog("%s", "Instance : the running copy is not told why it closes");
}

}  // namespace

bool ClosedByAnotherCopy() {
  for (int fd : {g_lockFd, g_projectLockFd}) {
    if (fd < 0) continue;
    char buf[64] = {};
    const ssize_t n = platform::ReadAllAt(fd, buf, sizeof buf - 1, 0);
    if (n > 0 && std::strstr(buf, kClosedMark) != nullptr) return true;
  }
  return false;
}

std::string ProjectLockPath() { return platform::GetProjectRoot() + "/" + kProjectLockName; }

void LogInstanceGuardNotes() {
  for (const std::string& line : g_pendingNotes) WriteLog("%s", line.c_str());
  g_pendingNotes.clear();
}

bool TakeInstanceGuard() {
  ReleaseInstanceGuard();
  Locks l = OpenLocks(true);
  if (!l.TakeFree()) {
    l.Close();
    return false;
  }
  Keep(l);
  return true;
}

bool AcquireInstanceGuard() {
  if (TakeInstanceGuard()) return true;
  Locks l = OpenLocks(false);
  const bool projectHeld = l.project >= 0 && !TryLock(l.project);
  const bool runtimeHeld = l.runtime >= 0 && !TryLock(l.runtime);
  if (projectHeld || runtimeHeld) {
    const int answer = MessageBoxSafe(apptext::kRestartQuestion, apptext::kDoubleStart,
                                      platform::MB_YESNO | platform::MB_ICONQUESTION);
    if (answer != platform::IDYES) {
      l.Close();
      return false;
    }
    // The copy on this project first: its runtime folder may be another.
    const int markFd = projectHeld ? l.project : l.runtime;
    const pid_t pid = ReadPid(markFd);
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
      if (own) MarkClosedByAnotherCopy(markFd, pid, true);
      if (!own || kill(pid, SIGTERM) != 0) {
        if (own) MarkClosedByAnotherCopy(markFd, pid, false);
        MessageBoxSafe(apptext::kEndFailed, apptext::kDoubleStart, platform::MB_OK);
        l.Close();
        return false;
      }
      if (!WaitForLocks(l, kCloseWaitMs)) {
        if (IsOwnProcess(pid)) kill(pid, SIGKILL);
        WaitForLocks(l, kKillWaitMs);
      }
      closed = true;
    }
    // When the other copy cannot be found, start-up goes on beside it.
    if (!l.TakeFree()) {
      if (closed) MarkClosedByAnotherCopy(markFd, pid, false);
      l.Close();
      return true;
    }
    // The closed copy lets go of the lock after its last line, so its lines
    // are all in: they belong to its run, not to this one's log.
    if (closed && ownLog >= 0 && truncate(log.c_str(), ownLog) != 0)
      WriteLog("%s", "Instance : the closed copy's lines stay in the log");
  }
  Keep(l);
  return true;
}

void ReleaseInstanceGuard() {
  for (int* fd : {&g_lockFd, &g_projectLockFd}) {
    if (*fd < 0) continue;
    flock(*fd, LOCK_UN);
    close(*fd);
    *fd = -1;
  }
}
