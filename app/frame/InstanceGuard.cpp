// The single-instance guard: a lock file in the user's runtime folder,
// brindle-ゲーム.lock, keeps a second copy from starting. The running copy
// holds an exclusive lock on it and keeps its process id in it. A second
// copy asks whether to restart; Yes asks the running copy to close (SIGTERM,
// which it handles as a close request) and kills it only when it has not let
// go of the lock after the wait. The pid in the file is only a hint: a
// process is signalled only while the system shows it holding that very
// lock, running this very program, as this user. Otherwise, and when the
// lock stays held after the close, the end failed and this copy does not
// start.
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
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/frame/AppTexts.h"
#include "app/frame/InstanceGuard.h"
#include "base/Log.h"
#include "platform/CloseSignals.h"
#include "platform/CloseWatchdog.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/SafeFile.h"
#include "platform/SysCall.h"

namespace {

int g_lockFd = -1;
int g_projectLockFd = -1;
// Lines about lock files written before a log was open.
std::vector<std::string> g_pendingNotes;
// A copy asked to close lets its saves under way land and ends within the
// close's limit (more in a slower build, BuildSpeed.h), or its watchdog ends
// it a second after; it is given that, and a second more to be gone, before
// it is killed.
int CloseWaitMs() { return platform::CloseLimitMs() + platform::kReportMs + 1000; }
constexpr int kKillWaitMs = 1000;

bool TryLock(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

// The pid a lock file names: its first line, digits ended by a line end. A
// file still empty, cut short or holding anything else names nobody (0).
pid_t ReadPid(int fd) {
  char buf[32] = {};
  const ssize_t n = platform::ReadAllAt(fd, buf, sizeof buf - 1, 0);
  long v = 0;
  ssize_t i = 0;
  for (; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) {
    v = v * 10 + (buf[i] - '0');
    if (v >= (1L << 30)) return 0;
  }
  if (i == 0 || i >= n || buf[i] != '\n') return 0;
  return static_cast<pid_t>(v);
}

// A file of /proc read whole, up to `limit` bytes; empty when it cannot be read.
std::string ReadProcFile(const std::string& path, size_t limit = 64 * 1024) {
  const int fd = platform::OpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  std::string text;
  char buf[4096];
  for (ssize_t n; text.size() < limit && (n = platform::ReadSome(fd, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

// Whether a running process is this user's: its real and effective users
// are ours. False when there is no such process.
bool IsOwnProcess(pid_t pid) {
  std::istringstream status(ReadProcFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream ids(line.substr(4));
    long long real = -1, effective = -1;
    ids >> real >> effective;
    return real == static_cast<long long>(geteuid()) && effective == real;
  }
  return false;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether one of the process's descriptors is the lock file `lock` and holds
// its lock: the system lists an flock held for writing on that descriptor.
bool HoldsLock(const std::string& proc, const struct stat& lock) {
  const int dir = platform::OpenAt(AT_FDCWD, (proc + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  std::vector<std::string> fds;
  const bool listed = platform::ListFolderAt(dir, fds);
  close(dir);
  if (!listed) return false;
  for (const std::string& fd : fds) {
    struct stat st;
    if (stat((proc + "/fd/" + fd).c_str(), &st) != 0 || !SameFile(st, lock)) continue;
    std::istringstream info(ReadProcFile(proc + "/fdinfo/" + fd));
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("lock:", 0) != 0) continue;
      std::istringstream words(line.substr(5));
      std::string number, kind, mode, access;
      words >> number >> kind >> mode >> access;
      if (kind == "FLOCK" && access == "WRITE") return true;
    }
  }
  return false;
}

// Whether process `pid` is a copy of this program, this user's, that holds
// the lock on the open lock file `lockFd`.
bool IsCopyHoldingLock(pid_t pid, int lockFd) {
  if (pid <= 0 || pid == getpid() || !IsOwnProcess(pid)) return false;
  const std::string proc = "/proc/" + std::to_string(pid);
  struct stat self, other, lock;
  if (stat("/proc/self/exe", &self) != 0 || stat((proc + "/exe").c_str(), &other) != 0 || !SameFile(self, other))
    return false;
  return fstat(lockFd, &lock) == 0 && HoldsLock(proc, lock);
}

// A running copy holding a lock: its lock files, its pid and a handle on
// that very process (-1 where the system gives none), so a signal never
// reaches a later process given the same pid.
struct Holder {
  std::vector<int> lockFds;
  pid_t pid = 0;
  int pidFd = -1;
};

// The copy named in the lock file `lockFd`, found only when it holds the lock.
bool FindHolder(int lockFd, Holder& h) {
  const pid_t pid = ReadPid(lockFd);
  if (pid <= 0) return false;
  const int pidFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidFd < 0 && errno == ESRCH) return false;
  if (!IsCopyHoldingLock(pid, lockFd)) {
    if (pidFd >= 0) close(pidFd);
    return false;
  }
  h = {{lockFd}, pid, pidFd};
  return true;
}

// Signals the holder found; through its handle the signal fails (ESRCH)
// once that process has ended, whoever has its pid since. Without a handle
// the check just made is all there is.
bool SignalHolder(const Holder& h, int sig) {
  if (h.pidFd >= 0) return syscall(SYS_pidfd_send_signal, h.pidFd, sig, nullptr, 0) == 0;
  return kill(h.pid, sig) == 0;
}

// Without a runtime folder the lock's folder is made under the temporary
// folder; it must be a real folder of this user that nobody else can enter.
std::string LockFolder() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return dir;
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && *tmp == '/' ? tmp : "/tmp";
  return base + "/brindle-" + std::to_string(geteuid());
}

std::string LockFileName() { return "brindle-" + platform::Cp932ToUtf8(apptext::kMutexName) + ".lock"; }
// Beside it, the lock of the copy that ends the running one.
std::string EndingLockFileName() { return "brindle-" + platform::Cp932ToUtf8(apptext::kMutexName) + ".ending.lock"; }

// A lock file of the lock folder opened (created when missing) for reading
// and writing, or -1 with the reason.
int OpenLockFile(const std::string& name, std::string& why) {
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
  const int fd = platform::OpenAt(dirFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  close(dirFd);
  if (fd < 0) {
    why = "cannot open " + folder + "/" + name;
    return -1;
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    why = folder + "/" + name + " is not a file of this user";
    return -1;
  }
  return fd;
}

constexpr char kProjectLockName[] = "brindle.lock";
constexpr char kProjectEndingLockName[] = "brindle.ending.lock";

// A lock file of the project opened (created when missing) for reading and
// writing without following a link, or -1 with the reason.
int OpenProjectLockFile(const std::string& path, std::string& why) {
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
// Beside each, its ending lock: held (LOCK_EX) by the one copy that ends the
// running one, from the user's Yes until it holds the locks or gives up, and
// shared (LOCK_SH) for a moment by a copy that takes free locks without
// asking. So one copy waits out the running copy's close at a time, and
// nobody takes the locks it waits for.
struct Locks {
  int runtime = -1;
  int project = -1;
  int runtimeEnding = -1;
  int projectEnding = -1;
  void Close() {
    for (int* fd : {&runtime, &project, &runtimeEnding, &projectEnding}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }
  void LetGoOfEnding() {
    for (int* fd : {&runtimeEnding, &projectEnding}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }
  // Takes both, or one where the other is missing; false when another copy
  // holds either.
  bool TakeFree() const { return (runtime < 0 || TryLock(runtime)) && (project < 0 || TryLock(project)); }
  // Both ending locks the `how` way (LOCK_EX or LOCK_SH), or none; false
  // when another copy holds either so that they cannot be had.
  bool TakeEnding(int how) const {
    if (runtimeEnding >= 0 && flock(runtimeEnding, how | LOCK_NB) != 0) return false;
    if (projectEnding < 0 || flock(projectEnding, how | LOCK_NB) == 0) return true;
    if (runtimeEnding >= 0) flock(runtimeEnding, LOCK_UN);
    return false;
  }
  void UnlockEnding() const {
    for (int fd : {runtimeEnding, projectEnding})
      if (fd >= 0) flock(fd, LOCK_UN);
  }
  // Whether a copy is ending the running one (holds an ending lock LOCK_EX).
  bool EndingUnderWay() const {
    if (!TakeEnding(LOCK_SH)) return true;
    UnlockEnding();
    return false;
  }
};

// Waits until both locks are this copy's, up to `ms`.
// A close of this copy (a close signal) ends the wait at once.
bool WaitForLocks(const Locks& l, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!l.TakeFree() && std::chrono::steady_clock::now() < until && !platform::CloseSignalPending())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return l.TakeFree();
}

Locks OpenLocks(bool note) {
  Locks l;
  std::string why;
  l.runtime = OpenLockFile(LockFileName(), why);
  // Without a lock file there is no guard of its kind; the program still runs.
  if (l.runtime < 0 && note) Note("Instance : no lock file: " + why);
  l.project = OpenProjectLockFile(ProjectLockPath(), why);
  if (l.project < 0 && note) Note("Instance : no lock file in the project: " + why);
  // Without an ending lock, copies that meet only there are not kept apart
  // while one ends the running copy.
  if (l.runtime >= 0) {
    l.runtimeEnding = OpenLockFile(EndingLockFileName(), why);
    if (l.runtimeEnding < 0 && note) Note("Instance : no ending lock file: " + why);
  }
  if (l.project >= 0) {
    l.projectEnding = OpenProjectLockFile(platform::GetProjectRoot() + "/" + kProjectEndingLockName, why);
    if (l.projectEnding < 0 && note) Note("Instance : no ending lock file in the project: " + why);
  }
  return l;
}

// This copy holds the locks from here on; its pid is in both files. The
// ending locks are let go: the running copy is this one now.
void Keep(Locks& l) {
  for (int fd : {l.runtime, l.project})
    if (fd >= 0) WritePid(fd);
  g_lockFd = l.runtime;
  g_projectLockFd = l.project;
  l.LetGoOfEnding();
}

// Takes the ending locks for good once the user said Yes: false when
// another copy has them, ending the running copy. A copy that holds them
// shared for a moment, taking free locks, is waited for, a second at most.
bool TakeEndingForGood(const Locks& l) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!l.TakeEnding(LOCK_EX)) {
    if (l.EndingUnderWay() || std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// What the closed copy's log tells of what it could not finish, as lines of
// this copy's log: its lines from `from` on that say which saves were not
// finished, and its Exit line unless it is an orderly one; a log that
// cannot be read, said so. Its last 64 KiB at most are read, and only from
// a regular file.
std::vector<std::string> ClosedCopysTellings(const std::string& log, off_t from) {
  std::vector<std::string> told;
  auto unread = [&told](int error) {
    told.push_back(std::string("Instance : the closed copy's log cannot be read: ") + std::strerror(error));
    return told;
  };
  const int fd = platform::OpenAt(AT_FDCWD, log.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? told : unread(errno);
  struct stat st;
  std::string text;
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    return unread(error);
  }
  if (S_ISREG(st.st_mode) && st.st_size > from) {
    const off_t start = std::max(from, st.st_size - off_t{64 * 1024});
    text.resize(static_cast<size_t>(st.st_size - start));
    const ssize_t n = platform::ReadAllAt(fd, text.data(), text.size(), start);
    if (n < 0) {
      const int error = errno;
      close(fd);
      return unread(error);
    }
    text.resize(static_cast<size_t>(n));
  }
  close(fd);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const bool unsaved = line.rfind("Saves : ", 0) == 0 && line.find(" not finished") != std::string::npos;
    const bool orderly =
        line == apptext::kExitDone || line == apptext::kExitClosedByAnotherCopy || line == apptext::kExitAtLaunchDialog;
    if (unsaved || (line.rfind("Exit : ", 0) == 0 && !orderly))
      told.push_back("Instance : the closed copy's log: " + line);
  }
  return told;
}

// Written into the running copy's lock file just before it is asked to close.
constexpr char kClosedMark[] = "closed by another copy\n";

void MarkClosedByAnotherCopy(int fd, pid_t running) {
  const std::string text = std::to_string(running) + "\n" + kClosedMark;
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
  // While a copy ends the running one, the locks it waits for are its own.
  if (!l.TakeEnding(LOCK_SH) || !l.TakeFree()) {
    l.Close();
    return false;
  }
  Keep(l);
  return true;
}

bool AcquireInstanceGuard() {
  if (TakeInstanceGuard()) return true;
  Locks l = OpenLocks(false);
  auto anotherEnding = [&l] {
    MessageBoxSafe(apptext::kAnotherCopyEnding, apptext::kDoubleStart, platform::MB_OK);
    l.Close();
    return false;
  };
  // A copy already ending the running one is not asked about twice: this
  // copy is told so and ends. Otherwise none takes the locks as they are
  // looked at.
  if (!l.TakeEnding(LOCK_SH)) return anotherEnding();
  const bool projectHeld = l.project >= 0 && !TryLock(l.project);
  const bool runtimeHeld = l.runtime >= 0 && !TryLock(l.runtime);
  if (projectHeld || runtimeHeld) {
    // Nothing is held while the question is up: a copy answered Yes
    // meanwhile finds only the running copy holding the locks.
    for (int fd : {l.project, l.runtime})
      if (fd >= 0) flock(fd, LOCK_UN);
    l.UnlockEnding();
    const int answer = MessageBoxSafe(apptext::kRestartQuestion, apptext::kDoubleStart,
                                      platform::MB_YESNO | platform::MB_ICONQUESTION);
    if (answer != platform::IDYES) {
      l.Close();
      return false;
    }
    // One copy ends the running one at a time: one answered Yes first.
    if (!TakeEndingForGood(l)) return anotherEnding();
    // A copy that let go while the box was up leaves nothing to end.
    if (l.TakeFree()) {
      Keep(l);
      return true;
    }
    // Every lock still held must be a copy's found through the system; then
    // each copy is asked to close once, whichever locks it holds.
    std::vector<Holder> holders;
    bool found = true;
    for (int fd : {l.project, l.runtime}) {
      if (fd < 0 || TryLock(fd)) continue;
      Holder h;
      if (!FindHolder(fd, h)) {
        found = false;
        break;
      }
      const auto same = std::find_if(holders.begin(), holders.end(), [&](const Holder& o) { return o.pid == h.pid; });
      if (same == holders.end()) {
        holders.push_back(h);
        continue;
      }
      same->lockFds.push_back(fd);
      if (h.pidFd >= 0) close(h.pidFd);
    }
    auto letGo = [&] {
      for (const Holder& h : holders)
        if (h.pidFd >= 0) close(h.pidFd);
      l.Close();
      return false;
    };
    auto endFailed = [&] {
      MessageBoxSafe(apptext::kEndFailed, apptext::kDoubleStart, platform::MB_OK);
      return letGo();
    };
    if (!found) return endFailed();
    // Everything in the log so far is this copy's; what the closing copy
    // still writes lands after it. Before this copy has a log, the closing
    // copy's is the project's, when it plays this project (a copy of another
    // project holds only the runtime lock, and its log is elsewhere).
    const std::string log = GetLogPath();
    struct stat logStat;
    const off_t ownLog = !log.empty() && stat(log.c_str(), &logStat) == 0 ? logStat.st_size : -1;
    std::string closedLog = log;
    if (log.empty() && !(projectHeld && RunLogPath(closedLog))) closedLog.clear();
    // Each copy learns from its lock file who closed it. One that has ended
    // since it was found (ESRCH) needs no asking.
    for (const Holder& h : holders) {
      for (int fd : h.lockFds) MarkClosedByAnotherCopy(fd, h.pid);
      if (!SignalHolder(h, SIGTERM) && errno != ESRCH) return endFailed();
    }
    std::vector<std::string> told;
    if (!WaitForLocks(l, CloseWaitMs())) {
      // Closed while it waited, this copy ends and kills nobody: the running
      // copy carries on with the close it was asked for.
      if (platform::CloseSignalPending()) return letGo();
      // Killed only while it is still the copy that holds its lock.
      for (const Holder& h : holders) {
        if (!IsCopyHoldingLock(h.pid, h.lockFds.front()) || !SignalHolder(h, SIGKILL)) continue;
        told.push_back("Instance : the running copy (pid " + std::to_string(h.pid) + ") did not end within " +
                       std::to_string(CloseWaitMs() / 1000) +
                       " s of its close and was killed; anything it had not saved is lost");
      }
      WaitForLocks(l, kKillWaitMs);
    }
    // This copy starts only once it holds every lock it has.
    if (!l.TakeFree()) return endFailed();
    for (const Holder& h : holders)
      if (h.pidFd >= 0) close(h.pidFd);
    // The closed copy lets go of the lock after its last line, so its lines
    // are all in: they belong to its run, not to this one's log, which tells
    // only what it could not finish.
    if (!closedLog.empty()) {
      const std::vector<std::string> closedTold = ClosedCopysTellings(closedLog, std::max(ownLog, off_t{0}));
      told.insert(told.end(), closedTold.begin(), closedTold.end());
    }
    if (ownLog >= 0 && truncate(log.c_str(), ownLog) != 0)
      WriteLog("%s", "Instance : the closed copy's lines stay in the log");
    for (const std::string& line : told) Note(line);
    Keep(l);
    return true;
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
