// ctest-label: app
// The single-instance guard's lock file. Without a runtime folder it lives in
// a folder of the user's own under the temporary folder, which must be a real
// folder of this user and is closed to everybody else. A copy answered Yes
// ends the holder only when it is a copy of this program, this user's, that
// the system shows holding the lock; it starts only once it holds the lock
// itself, and the holder's last lines, written before it lets go, stay out
// of the new copy's log.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/frame/AppTexts.h"
#include "app/frame/InstanceGuard.h"
#include "base/Log.h"
#include "platform/CloseSignals.h"
#include "platform/CloseWatchdog.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

namespace {

namespace fs = std::filesystem;

// "brindle-ゲーム.lock" and "brindle-ゲーム.ending.lock" in UTF-8.
constexpr char kLockName[] = "brindle-\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.lock";
constexpr char kEndingLockName[] = "brindle-\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.ending.lock";

// Sets (or, with nullopt, removes) an environment variable for the scope.
class EnvScope {
 public:
  EnvScope(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~EnvScope() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// No runtime folder; the temporary folder is a fresh one, and so is the
// project folder. Boxes are answered by `answer` and their texts kept. A
// close's limit is 1 s, so a copy that Yes cannot end is killed 3 s after
// its close request.
class InstanceGuard : public testing::Test {
 protected:
  void SetUp() override {
    platform::SetCloseWatchdogDeadlinesForTest(0, 1000);
    projectRoot_ = platform::GetProjectRoot();
    fs::create_directory(Project());
    platform::SetProjectRoot(Project().string());
    platform::SetMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
      boxes_.push_back(text);
      return answer_;
    });
  }
  void TearDown() override {
    platform::SetCloseWatchdogDeadlinesForTest(0, 0);
    ReleaseInstanceGuard();
    platform::SetMessageBoxHandler(nullptr);
    platform::SetProjectRoot(projectRoot_);
  }
  fs::path Project() const { return tmp_.path() / "project"; }
  fs::path Folder() const { return tmp_.path() / ("brindle-" + std::to_string(geteuid())); }
  fs::path LockFile() const { return Folder() / kLockName; }

  testsupport::TempDir tmp_;
  EnvScope runtime_{"XDG_RUNTIME_DIR", std::nullopt};
  EnvScope tmpdir_{"TMPDIR", tmp_.str()};
  int answer_ = platform::IDNO;
  std::vector<std::string> boxes_;
  std::string projectRoot_;
};

// Whether some open file description holds the lock on `path`.
bool LockedByOther(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return locked;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// With a runtime folder the lock file is made in it, and held.
TEST_F(InstanceGuard, LockFileInTheRuntimeFolder) {
  const fs::path run = tmp_.path() / "run";
  fs::create_directory(run);
  EnvScope runtime("XDG_RUNTIME_DIR", run.string());
  ASSERT_TRUE(TakeInstanceGuard());
  EXPECT_TRUE(LockedByOther(run / kLockName));
  EXPECT_FALSE(fs::exists(LockFile()));
}

// A write of the pid that a signal interrupts, or that is cut short, is
// carried on: both lock files hold the whole pid, and nothing is noted.
TEST_F(InstanceGuard, AnInterruptedOrShortPidWriteIsCarriedOn) {
  for (const int answer : {EINTR, platform::kShortCount}) {
    SCOPED_TRACE(answer);
    ReleaseInstanceGuard();
    testsupport::DiskFaultScope fault(platform::DiskCall::Write, answer, 2);
    testsupport::LogCapture log;
    ASSERT_TRUE(TakeInstanceGuard());
    EXPECT_EQ(fault.Met(), 2);
    EXPECT_EQ(ReadAll(LockFile()), std::to_string(getpid()) + "\n");
    EXPECT_EQ(ReadAll(ProjectLockPath()), std::to_string(getpid()) + "\n");
    EXPECT_EQ(log.Text(), "");
  }
}

// What is already at the folder's place decides whether the guard is kept.
enum class Before { Nothing, OwnOpenFolder, OwnGroupFolder, SymlinkToFolder, File, OtherUsersFolder };

struct FolderCase {
  const char* name;
  Before before;
  bool guarded;
};

TEST_F(InstanceGuard, TheLockFolderIsARealFolderOfTheUsersOwn) {
  const FolderCase cases[] = {
      {"created when missing", Before::Nothing, true},
      {"an own folder open to others is closed", Before::OwnOpenFolder, true},
      {"an own folder open to its group is closed", Before::OwnGroupFolder, true},
      {"a symbolic link to a folder is refused", Before::SymlinkToFolder, false},
      {"a file is refused", Before::File, false},
      {"another user's folder is refused", Before::OtherUsersFolder, false},
  };
  const fs::path elsewhere = tmp_.path() / "elsewhere";
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Folder());
    fs::remove_all(elsewhere);
    fs::create_directory(elsewhere);
    chmod(elsewhere.c_str(), 0777);
    switch (c.before) {
      case Before::Nothing: break;
      case Before::OwnOpenFolder:
        fs::create_directory(Folder());
        chmod(Folder().c_str(), 0777);
        break;
      case Before::OwnGroupFolder:
        fs::create_directory(Folder());
        chmod(Folder().c_str(), 0770);
        break;
      case Before::SymlinkToFolder: fs::create_directory_symlink(elsewhere, Folder()); break;
      case Before::File: std::ofstream(Folder()) << "x"; break;
      case Before::OtherUsersFolder:
        // Only the superuser can make a folder that another user owns.
        if (geteuid() != 0) continue;
        fs::create_directory(Folder());
        ASSERT_EQ(chown(Folder().c_str(), 65534, 65534), 0);
        break;
    }
    testsupport::LogCapture log;
    EXPECT_TRUE(AcquireInstanceGuard());
    EXPECT_TRUE(boxes_.empty());
    struct stat st;
    if (c.guarded) {
      ASSERT_EQ(lstat(Folder().c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      EXPECT_EQ(st.st_uid, geteuid());
      EXPECT_TRUE(LockedByOther(LockFile()));
      EXPECT_EQ(ReadAll(LockFile()), std::to_string(getpid()) + "\n");
      EXPECT_EQ(log.Text(), "");
    } else {
      EXPECT_FALSE(fs::exists(elsewhere / kLockName));
      EXPECT_FALSE(LockedByOther(LockFile()));
      EXPECT_NE(log.Text().find("Instance : no lock file: "), std::string::npos) << log.Text();
    }
    ReleaseInstanceGuard();
    if (c.before == Before::OtherUsersFolder) {
      ASSERT_EQ(chown(Folder().c_str(), geteuid(), getegid()), 0);
    }
  }
}

// Who the lock holder becomes once it holds the lock: itself, user 65534
// wholly, user 65534 as its effective user only (its real user stays), or
// another program (`sleep`, the lock's descriptor kept, SIGTERM held back).
enum class Become { Self, OtherUser, OtherEffectiveUser, AnotherProgram };

// What the holder writes into the lock file: its pid text and a line end,
// that text cut short (no line end), or nothing.
enum class Written { Line, CutShort, Nothing };

// What the holder does with a SIGTERM: ends (after appending "Exit : done"
// to the log), keeps it held back and goes on holding the lock, or hands the
// lock on to a child of its own (which stays) and goes on without it; or, as
// a copy that was saving does, lands its save 4 s later and ends as asked, or
// gives its save up and ends saying so (exit code 1); or, as a copy still at
// its launch dialog does, ends there.
enum class OnClose { Exit, Ignore, HandOn, SaveSlowly, GiveSaveUp, AtLaunchDialog };

// The log lines of a copy that gave a save up at its close.
constexpr char kGivenUp[] = "Saves : 1 not finished (the close leaves no more time): user_data/Window.dat";
constexpr char kGivenUpExit[] = "Exit : saves not finished; the program ends";

// Whether `pid` has `sig` waiting for it (sent, held back, not yet taken).
bool SignalPending(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
      if ((std::strtoull(line.c_str() + 7, nullptr, 16) >> (sig - 1)) & 1) return true;
  return false;
}

// In a child: it is killed when `parent` ends (a test that fails by a crash
// leaves nothing running). False when `parent` has already ended.
bool EndWithTheTest(pid_t parent) { return prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == parent; }

// A process started by the test that holds the lock as the running copy
// does. It writes `pidText` (its own pid when empty) into the lock file as
// `written` says, then becomes whom `become` says. On SIGTERM it does what
// `onClose` says; the lock goes with the process (and its children, which
// share its process group and end with it).
class LockHolder {
 public:
  LockHolder(const fs::path& lockFile, const std::string& log, Become become, const std::string& pidText = "",
             Written written = Written::Line, OnClose onClose = OnClose::Exit) {
    int ready[2];
    // Close-on-exec: a child that becomes another program tells it by the
    // pipe's end, once its exec has happened.
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &old);
    char* const sleepArgs[] = {const_cast<char*>("sleep"), const_cast<char*>("1000"), nullptr};
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
      if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) _exit(2);
      char text[48];
      size_t n = 0;
      if (pidText.empty()) {
        char digits[16];
        size_t d = 0;
        for (unsigned v = static_cast<unsigned>(getpid()); v != 0; v /= 10)
          digits[d++] = static_cast<char>('0' + v % 10);
        while (d) text[n++] = digits[--d];
      } else {
        for (char ch : pidText) text[n++] = ch;
      }
      if (written == Written::Line) text[n++] = '\n';
      if (written == Written::Nothing) n = 0;
      if (pwrite(fd, text, n, 0) != static_cast<ssize_t>(n)) _exit(3);
      if (become == Become::OtherUser && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(4);
      if (become == Become::OtherEffectiveUser && setresuid(getuid(), 65534, getuid()) != 0) _exit(4);
      // A change of user clears the signal on the test's end: set it after.
      if (!EndWithTheTest(test)) _exit(8);
      if (become == Become::AnotherProgram) {
        execvp("sleep", sleepArgs);
        _exit(7);
      }
      if (write(ready[1], "r", 1) != 1) _exit(5);
      int sig = 0;
      sigwait(&term, &sig);
      if (onClose == OnClose::Ignore) {
        for (;;) pause();
      }
      if (onClose == OnClose::HandOn) {
        const pid_t holder = getpid();
        if (fork() == 0) {
          if (!EndWithTheTest(holder)) _exit(8);
          for (;;) pause();
        }
        close(fd);
        for (;;) pause();
      }
      if (onClose == OnClose::SaveSlowly) sleep(4);
      std::string last = "Exit : done\n";
      if (onClose == OnClose::SaveSlowly) last = "Saves : done\nExit : closed by another copy\n";
      if (onClose == OnClose::GiveSaveUp) last = std::string(kGivenUp) + "\n" + kGivenUpExit + "\n";
      if (onClose == OnClose::AtLaunchDialog) last = "Exit : ended at the launch dialog\n";
      const int out = open(log.c_str(), O_WRONLY | O_APPEND);
      if (out >= 0 && write(out, last.data(), last.size()) != static_cast<ssize_t>(last.size())) _exit(6);
      _exit(onClose == OnClose::GiveSaveUp ? 1 : 0);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    close(ready[1]);
    char r = 0;
    const ssize_t got = read(ready[0], &r, 1);
    ready_ = got == 1 || (become == Become::AnotherProgram && got == 0 && waitpid(pid_, nullptr, WNOHANG) == 0);
    close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    if (!ended_) waitpid(pid_, nullptr, 0);
  }
  bool Ready() const { return ready_; }
  pid_t Pid() const { return pid_; }
  bool Running() {
    if (ended_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
    return !ended_;
  }
  // Its exit code once it has ended of itself (waiting up to five seconds);
  // -1 while it runs or when it was killed.
  int ExitCode() {
    for (int i = 0; i < 500 && Running(); ++i) usleep(10 * 1000);
    return ended_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  // The signal that ended it (waiting up to five seconds); 0 while it runs or
  // when it ended of itself.
  int EndingSignal() {
    for (int i = 0; i < 500 && Running(); ++i) usleep(10 * 1000);
    return ended_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
  }
  // Whether it was sent a close or a kill: one is waiting for it, or it has
  // ended.
  bool Signalled() { return !Running() || SignalPending(pid_, SIGTERM) || SignalPending(pid_, SIGKILL); }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
  bool ended_ = false;
  int status_ = 0;
};

TEST_F(InstanceGuard, YesClosesTheRunningCopyWhoseLastLinesStayOutOfTheNewLog) {
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  testsupport::LogCapture log;
  WriteLog("%s", "App : ver 791");
  LockHolder running(LockFile(), GetLogPath(), Become::Self);
  ASSERT_TRUE(running.Ready());
  answer_ = platform::IDYES;
  EXPECT_TRUE(AcquireInstanceGuard());
  EXPECT_EQ(boxes_, std::vector<std::string>{apptext::kRestartQuestion});
  // It closed of itself after writing its line; then this copy took the lock.
  EXPECT_EQ(running.ExitCode(), 0);
  EXPECT_EQ(ReadAll(LockFile()), std::to_string(getpid()) + "\n");
  EXPECT_TRUE(LockedByOther(LockFile()));
  // Playing, it no longer ends anybody: a later copy is asked, not told.
  EXPECT_FALSE(LockedByOther(Folder() / kEndingLockName));
  EXPECT_FALSE(LockedByOther(Project() / "brindle.ending.lock"));
  WriteLog("%s", "Mode : Window");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"App : ver 791", "Mode : Window"}));
}

// The lock is held but the process named in it is another user's: the copy
// is not signalled, the end failed, and this copy ends. As the superuser the
// holder becomes another user; otherwise the first process (the system's)
// is named.
TEST_F(InstanceGuard, AnotherUsersProcessIsNeverSignalled) {
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  testsupport::LogCapture log;
  const bool root = geteuid() == 0;
  LockHolder running(LockFile(), GetLogPath(), root ? Become::OtherUser : Become::Self, root ? "" : "1");
  ASSERT_TRUE(running.Ready());
  answer_ = platform::IDYES;
  EXPECT_FALSE(AcquireInstanceGuard());
  EXPECT_EQ(boxes_, (std::vector<std::string>{apptext::kRestartQuestion, apptext::kEndFailed}));
  usleep(200 * 1000);
  EXPECT_TRUE(running.Running()) << "the other user's process was ended";
  EXPECT_EQ(log.Text().find("Exit : done"), std::string::npos);
  EXPECT_TRUE(LockedByOther(LockFile()));
}

// A process whose real user is ours but whose effective user is another is
// not this user's: it is not signalled either.
TEST_F(InstanceGuard, AProcessWithAnotherEffectiveUserIsNeverSignalled) {
  if (geteuid() != 0) GTEST_SKIP() << "only the superuser can start a process with another effective user";
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  testsupport::LogCapture log;
  LockHolder running(LockFile(), GetLogPath(), Become::OtherEffectiveUser);
  ASSERT_TRUE(running.Ready());
  answer_ = platform::IDYES;
  EXPECT_FALSE(AcquireInstanceGuard());
  EXPECT_EQ(boxes_, (std::vector<std::string>{apptext::kRestartQuestion, apptext::kEndFailed}));
  usleep(200 * 1000);
  EXPECT_TRUE(running.Running()) << "a process with another effective user was ended";
  EXPECT_TRUE(LockedByOther(LockFile()));
}

// A process of the user's that a lock file may name while it holds no lock:
// another program (`sleep`), a copy of this program, or a copy of this
// program that has the lock file open without its lock. Each holds SIGTERM
// back, so one sent to it stays to be seen.
enum class Bystanding { AnotherProgram, Copy, CopyWithTheLockFileOpen };

class Bystander {
 public:
  Bystander(Bystanding kind, const fs::path& lockFile) {
    int ready[2];
    // Close-on-exec: a child that becomes another program tells it by the
    // pipe's end, once its exec has happened.
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    char* const sleepArgs[] = {const_cast<char*>("sleep"), const_cast<char*>("1000"), nullptr};
    const pid_t test = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      if (!EndWithTheTest(test)) _exit(8);
      sigset_t term;
      sigemptyset(&term);
      sigaddset(&term, SIGTERM);
      sigprocmask(SIG_BLOCK, &term, nullptr);
      if (kind == Bystanding::CopyWithTheLockFileOpen && open(lockFile.c_str(), O_RDWR | O_CREAT, 0600) < 0) _exit(2);
      if (kind == Bystanding::AnotherProgram) {
        execvp("sleep", sleepArgs);
        _exit(4);
      }
      if (write(ready[1], "r", 1) != 1) _exit(3);
      close(ready[1]);
      for (;;) pause();
    }
    close(ready[1]);
    char r = 0;
    const ssize_t got = read(ready[0], &r, 1);
    ready_ = got == 1 || (kind == Bystanding::AnotherProgram && got == 0 && waitpid(pid_, nullptr, WNOHANG) == 0);
    close(ready[0]);
  }
  ~Bystander() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  bool Ready() const { return ready_; }
  pid_t Pid() const { return pid_; }
  // Whether it was sent a close or a kill: one is waiting for it, or it has
  // ended.
  bool Signalled() {
    if (!ended_ && waitpid(pid_, nullptr, WNOHANG) == pid_) ended_ = true;
    return ended_ || SignalPending(pid_, SIGTERM) || SignalPending(pid_, SIGKILL);
  }

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
  bool ended_ = false;
};

// The lock is held, Yes is answered, but the system does not show the
// process the lock file names as a copy of this program holding that lock:
// the file is empty, cut short or names nobody, or names another process of
// the user's, or another program holds the lock. Nobody is signalled, the
// end failed, and this copy does not start beside the holder.
TEST_F(InstanceGuard, OnlyACopyHoldingTheLockIsEverSignalled) {
  enum class Named { AsWritten, StartingCopy, Bystander, Holder };
  struct HolderCase {
    const char* name;
    Become holder;
    Named named;
    std::string pidText;  // for Named::AsWritten
    Written written;
    Bystanding bystanding;  // for Named::Bystander
    bool projectLock;       // the project's lock is held, not the runtime one
  };
  const HolderCase cases[] = {
      {"an empty file", Become::Self, Named::AsWritten, "", Written::Nothing, {}, false},
      {"no pid", Become::Self, Named::AsWritten, "none", Written::Line, {}, false},
      {"a number too large for a pid",
       Become::Self,
       Named::AsWritten,
       "9999999999999999999999999",
       Written::Line,
       {},
       false},
      {"the holder's pid cut short", Become::Self, Named::Holder, "", Written::CutShort, {}, false},
      {"the starting copy's own pid", Become::Self, Named::StartingCopy, "", Written::Line, {}, false},
      {"another program of the user's", Become::Self, Named::Bystander, "", Written::Line, Bystanding::AnotherProgram,
       false},
      {"a copy without the lock file", Become::Self, Named::Bystander, "", Written::Line, Bystanding::Copy, false},
      {"a copy with the lock file open, unlocked", Become::Self, Named::Bystander, "", Written::Line,
       Bystanding::CopyWithTheLockFileOpen, false},
      {"another program holds the lock, naming another of the user's", Become::AnotherProgram, Named::Bystander, "",
       Written::Line, Bystanding::AnotherProgram, false},
      {"another program holds the lock, naming itself",
       Become::AnotherProgram,
       Named::Holder,
       "",
       Written::Line,
       {},
       false},
      {"another program holds the project's lock, naming another of the user's", Become::AnotherProgram,
       Named::Bystander, "", Written::Line, Bystanding::AnotherProgram, true},
  };
  for (const HolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Folder());
    fs::remove(Project() / "brindle.lock");
    ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
    const fs::path lockFile = c.projectLock ? Project() / "brindle.lock" : LockFile();
    boxes_.clear();
    testsupport::LogCapture log;
    Bystander bystander(c.bystanding, lockFile);
    ASSERT_TRUE(bystander.Ready());
    std::string pidText = c.pidText;
    if (c.named == Named::StartingCopy) pidText = std::to_string(getpid());
    if (c.named == Named::Bystander) pidText = std::to_string(bystander.Pid());
    std::optional<LockHolder> running;
    running.emplace(lockFile, GetLogPath(), c.holder, pidText, c.written);
    ASSERT_TRUE(running->Ready());
    const std::string before = ReadAll(lockFile);
    ASSERT_EQ(before.empty(), c.written == Written::Nothing);
    answer_ = platform::IDYES;
    EXPECT_FALSE(AcquireInstanceGuard());
    EXPECT_EQ(boxes_, (std::vector<std::string>{apptext::kRestartQuestion, apptext::kEndFailed}));
    EXPECT_FALSE(bystander.Signalled()) << "the process the lock file names was signalled";
    EXPECT_FALSE(running->Signalled()) << "the lock's holder was signalled";
    EXPECT_EQ(ReadAll(lockFile), before) << "the holder's lock file was written";
    EXPECT_TRUE(LockedByOther(lockFile));
    EXPECT_EQ(log.Text(), "");
    // This copy holds neither lock: once the holder is gone, both are free.
    running.reset();
    EXPECT_FALSE(LockedByOther(LockFile()));
    EXPECT_FALSE(LockedByOther(Project() / "brindle.lock"));
  }
}

// The lock file names the starting copy, which holds the lock itself
// through a descriptor of its own: it never signals itself, and the end
// failed. (The starting copy is a child, so a signal ends only it.)
TEST_F(InstanceGuard, TheStartingCopyNeverSignalsItself) {
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  answer_ = platform::IDYES;
  const pid_t starting = fork();
  if (starting == 0) {
    const int fd = open(LockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const std::string pid = std::to_string(getpid()) + "\n";
    if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
      _exit(2);
    const bool started = AcquireInstanceGuard();
    const bool failed = boxes_ == std::vector<std::string>{apptext::kRestartQuestion, apptext::kEndFailed};
    _exit(!started && failed ? 0 : 1);
  }
  ASSERT_GT(starting, 0);
  int status = 0;
  ASSERT_EQ(waitpid(starting, &status, 0), starting);
  EXPECT_FALSE(WIFSIGNALED(status)) << "it was ended by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "it started, or gave no end-failed box";
}

// The project's own lock keeps copies on one project apart whatever their
// runtime folders: a copy that holds only brindle.lock in the project is
// met, asked about, and kept (No); this copy then holds nothing.
TEST_F(InstanceGuard, ACopyOnTheProjectIsMetWhateverItsRuntimeFolder) {
  EXPECT_EQ(ProjectLockPath(), (Project() / "brindle.lock").string());
  testsupport::LogCapture log;
  LockHolder running(Project() / "brindle.lock", GetLogPath(), Become::Self);
  ASSERT_TRUE(running.Ready());
  answer_ = platform::IDNO;
  EXPECT_FALSE(TakeInstanceGuard());
  EXPECT_TRUE(boxes_.empty()) << "taking never asks";
  EXPECT_FALSE(AcquireInstanceGuard());
  EXPECT_EQ(boxes_, std::vector<std::string>{apptext::kRestartQuestion});
  EXPECT_TRUE(running.Running());
  EXPECT_FALSE(LockedByOther(LockFile())) << "the declined copy kept the runtime lock";
}

// Yes closes the copy found through the project's lock, by the pid in it.
TEST_F(InstanceGuard, YesClosesTheCopyOnTheProject) {
  testsupport::LogCapture log;
  LockHolder running(Project() / "brindle.lock", GetLogPath(), Become::Self);
  ASSERT_TRUE(running.Ready());
  answer_ = platform::IDYES;
  EXPECT_TRUE(AcquireInstanceGuard());
  EXPECT_EQ(running.ExitCode(), 0);
  EXPECT_TRUE(LockedByOther(Project() / "brindle.lock"));
  EXPECT_EQ(ReadAll(Project() / "brindle.lock"), std::to_string(getpid()) + "\n");
}

// A copy on each lock, one on the runtime folder's and another on the
// project's: Yes closes both, and this copy then holds both.
TEST_F(InstanceGuard, YesClosesTheCopyOnEachLock) {
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  testsupport::LogCapture log;
  LockHolder onRuntime(LockFile(), GetLogPath(), Become::Self);
  LockHolder onProject(Project() / "brindle.lock", GetLogPath(), Become::Self);
  ASSERT_TRUE(onRuntime.Ready() && onProject.Ready());
  answer_ = platform::IDYES;
  EXPECT_TRUE(AcquireInstanceGuard());
  EXPECT_EQ(boxes_, std::vector<std::string>{apptext::kRestartQuestion});
  EXPECT_EQ(onRuntime.ExitCode(), 0);
  EXPECT_EQ(onProject.ExitCode(), 0);
  for (const fs::path& lockFile : {LockFile(), Project() / "brindle.lock"}) {
    EXPECT_TRUE(LockedByOther(lockFile)) << lockFile;
    EXPECT_EQ(ReadAll(lockFile), std::to_string(getpid()) + "\n") << lockFile;
  }
}

// A copy that still holds the lock when the wait after its close request
// ends is killed; then this copy starts, and its log says so. The wait is
// the close's limit (1 s here) and 2 s more.
TEST_F(InstanceGuard, ACopyThatKeepsTheLockAfterItsCloseRequestIsKilled) {
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  testsupport::LogCapture log;
  LockHolder running(LockFile(), GetLogPath(), Become::Self, "", Written::Line, OnClose::Ignore);
  ASSERT_TRUE(running.Ready());
  answer_ = platform::IDYES;
  EXPECT_TRUE(AcquireInstanceGuard());
  EXPECT_EQ(boxes_, std::vector<std::string>{apptext::kRestartQuestion});
  EXPECT_EQ(running.EndingSignal(), SIGKILL);
  EXPECT_TRUE(LockedByOther(LockFile()));
  EXPECT_EQ(ReadAll(LockFile()), std::to_string(getpid()) + "\n");
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Instance : the running copy (pid " + std::to_string(running.Pid()) +
                                                  ") did not end within 3 s of its close and was killed; anything it "
                                                  "had not saved is lost"});
}

// One copy at a time ends the running one. A second copy answered Yes
// waits out the running copy's close (which it ignores) and kills it after
// 3 s; a third copy meanwhile, asked as it starts or answered Yes after the
// second's Yes, is told that another copy is already ending the running one,
// and ends. The second plays, and its log tells of the kill.
TEST_F(InstanceGuard, OneCopyAtATimeEndsTheRunningOne) {
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  const struct {
    const char* name;
    bool askedFirst;  // the third copy's question is up before the second's Yes
    std::vector<std::string> boxes;
  } cases[] = {
      {"asked as it starts", false, {apptext::kAnotherCopyEnding}},
      {"answered Yes after the second's Yes", true, {apptext::kRestartQuestion, apptext::kAnotherCopyEnding}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(LockFile());
    const fs::path secondLog = tmp_.path() / "second.txt";
    LockHolder running(LockFile(), (tmp_.path() / "first.txt").string(), Become::Self, "", Written::Line,
                       OnClose::Ignore);
    ASSERT_TRUE(running.Ready());
    answer_ = platform::IDYES;
    boxes_.clear();
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t second = fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
      close(go[1]);
      char g = 0;
      if (!EndWithTheTest(getppid()) || read(go[0], &g, 1) != 1) _exit(3);
      if (!InitLog(secondLog.string())) _exit(4);
      _exit(AcquireInstanceGuard() ? 0 : 1);
    }
    close(go[0]);
    // The second copy has answered Yes once it has marked the running copy's lock file.
    auto secondsYes = [&] {
      const bool sent = write(go[1], "g", 1) == 1;
      close(go[1]);
      return sent && testsupport::WaitFor(
                         [&] { return ReadAll(LockFile()).find("closed by another copy") != std::string::npos; });
    };
    if (c.askedFirst) {
      platform::SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
        boxes_.push_back(text);
        if (text == apptext::kRestartQuestion) {
          EXPECT_TRUE(secondsYes());
        }
        return platform::IDYES;
      });
    } else {
      ASSERT_TRUE(secondsYes());
    }
    EXPECT_FALSE(AcquireInstanceGuard());
    EXPECT_EQ(boxes_, c.boxes);
    int status = 0;
    ASSERT_EQ(waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the second copy did not start (status " << status << ")";
    EXPECT_EQ(running.EndingSignal(), SIGKILL);
    EXPECT_NE(ReadAll(secondLog).find("Instance : the running copy (pid " + std::to_string(running.Pid()) +
                                      ") did not end within 3 s of its close and was killed"),
              std::string::npos)
        << ReadAll(secondLog);
    platform::SetMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
      boxes_.push_back(text);
      return answer_;
    });
  }
}

// While a copy ends the running one, the locks it waits for are its: once
// the running copy has gone, a copy that starts does not take them, but is
// told that another copy is ending the running one. So is one that meets
// the ending copy only in the project.
TEST_F(InstanceGuard, TheLocksAnEndingCopyWaitsForAreNotTaken) {
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  for (const fs::path& ending : {Folder() / kEndingLockName, Project() / "brindle.ending.lock"}) {
    SCOPED_TRACE(ending.filename().string());
    const int fd = open(ending.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    boxes_.clear();
    answer_ = platform::IDYES;
    EXPECT_FALSE(TakeInstanceGuard());
    EXPECT_FALSE(AcquireInstanceGuard());
    EXPECT_EQ(boxes_, std::vector<std::string>{apptext::kAnotherCopyEnding});
    EXPECT_FALSE(LockedByOther(LockFile()));
    EXPECT_FALSE(LockedByOther(ProjectLockPath()));
    close(fd);
    // Once it has let go, the locks are free to take.
    EXPECT_TRUE(TakeInstanceGuard());
    ReleaseInstanceGuard();
  }
}

// A copy closed itself (a close signal) while it waits for the running copy
// ends at once: it kills nobody and does not start. The close's limit is ten
// minutes here, so a wait that went on would outlast the minute given.
TEST_F(InstanceGuard, ACloseOfThisCopyEndsItsWaitAndKillsNobody) {
  platform::SetCloseWatchdogDeadlinesForTest(0, 600 * 1000);
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  testsupport::LogCapture log;
  LockHolder running(LockFile(), GetLogPath(), Become::Self, "", Written::Line, OnClose::Ignore);
  ASSERT_TRUE(running.Ready());
  answer_ = platform::IDYES;
  const pid_t copy = fork();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    platform::InstallCloseSignals(nullptr);
    raise(SIGTERM);
    _exit(AcquireInstanceGuard() ? 1 : 0);
  }
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < 6000 && ended == 0; ++i) {
    ended = waitpid(copy, &status, WNOHANG);
    if (ended == 0) usleep(10 * 1000);
  }
  if (ended == 0) {
    kill(copy, SIGKILL);
    waitpid(copy, nullptr, 0);
  }
  ASSERT_EQ(ended, copy) << "the closed copy still waited a minute on";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the closed copy started (status " << status << ")";
  EXPECT_TRUE(running.Running()) << "the running copy was killed";
}

// A copy asked to close while a save waits on a slow disk is given the
// close's time (its 15 s): its save lands 4 s later and it ends as asked,
// unkilled. One that gave a save up says so in its log, which this copy's
// log repeats (its other lines stay out): the log shared (here), or, when
// the copy played this project, the project's (its name in any case),
// which this copy's replaces once it starts its own. A copy of another
// project holds only the runtime lock: its log is elsewhere, and the
// project's, from an earlier run, tells nothing. An end at the launch
// dialog is orderly, and a log that cannot be read is said so.
TEST_F(InstanceGuard, YesLetsTheRunningCopysSavesLandAndTellsWhatItGaveUp) {
  platform::SetCloseWatchdogDeadlinesForTest(0, 0);
  const std::vector<std::string> givenUp{std::string("Instance : the closed copy's log: ") + kGivenUp,
                                         std::string("Instance : the closed copy's log: ") + kGivenUpExit};
  const fs::path elsewhere = tmp_.path() / "other-project-log.txt";
  const struct {
    const char* name;
    OnClose onClose;
    bool logOpen;           // this copy's log is open as it asks
    bool projectLock;       // the copy holds the project's lock, not the runtime one
    const char* closedLog;  // without this copy's log: where the copy writes, in the project
    int exitCode;
    std::vector<std::string> told;
    bool linkedLog = false;  // the project's log is a link to `elsewhere`
  } cases[] = {
      {"a slow save", OnClose::SaveSlowly, true, false, "", 0, {}},
      {"a save given up", OnClose::GiveSaveUp, true, false, "", 1, givenUp},
      {"ended at its launch dialog", OnClose::AtLaunchDialog, true, false, "", 0, {}},
      {"a save given up, before this copy has a log", OnClose::GiveSaveUp, false, true, "Report_Game.txt", 1, givenUp},
      {"the same, the log named in another case", OnClose::GiveSaveUp, false, true, "report_game.txt", 1, givenUp},
      {"a copy of another project, before this copy has a log", OnClose::GiveSaveUp, false, false, nullptr, 1, {}},
      {"the project's log a link, before this copy has a log",
       OnClose::GiveSaveUp,
       false,
       true,
       "Report_Game.txt",
       1,
       {"Instance : the closed copy's log cannot be read: Too many levels of symbolic links"},
       true},
  };
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"Report_Game.txt", "report_game.txt"}) fs::remove(Project() / name);
    std::optional<testsupport::LogCapture> log;
    if (c.logOpen) {
      log.emplace();
      WriteLog("%s", "App : ver 791");
    }
    ASSERT_EQ(GetLogPath().empty(), !c.logOpen);
    // The project's log from an earlier run, which a copy of another project leaves as it is.
    if (!c.closedLog) std::ofstream(Project() / "Report_Game.txt") << "App : ver 791\nExit : start-up failed\n";
    const std::string closedLog = c.logOpen     ? GetLogPath()
                                  : c.closedLog ? (Project() / c.closedLog).string()
                                                : elsewhere.string();
    if (c.linkedLog) {
      std::ofstream(elsewhere) << "App : ver 791\n";
      fs::create_symlink(elsewhere, closedLog);
    } else if (!c.logOpen) {
      std::ofstream(closedLog) << "App : ver 791\nScene : title\n";
    }
    boxes_.clear();
    LockHolder running(c.projectLock ? fs::path(ProjectLockPath()) : LockFile(), closedLog, Become::Self, "",
                       Written::Line, c.onClose);
    ASSERT_TRUE(running.Ready());
    answer_ = platform::IDYES;
    EXPECT_TRUE(AcquireInstanceGuard());
    EXPECT_EQ(boxes_, std::vector<std::string>{apptext::kRestartQuestion});
    EXPECT_EQ(running.EndingSignal(), 0) << "the copy was killed";
    EXPECT_EQ(running.ExitCode(), c.exitCode);
    // As a start does: the log's first line, then the lines held back.
    if (!c.logOpen) {
      log.emplace();
      WriteLog("%s", "App : ver 791");
      LogInstanceGuardNotes();
    }
    std::vector<std::string> lines{"App : ver 791"};
    lines.insert(lines.end(), c.told.begin(), c.told.end());
    EXPECT_EQ(log->Lines(), lines);
    log.reset();
    ReleaseInstanceGuard();
    fs::remove(elsewhere);
  }
}

// A copy that hands its lock on to a process of its own after its close
// request no longer holds the lock when the wait ends: it is not killed, the
// end failed, and this copy does not start beside the lock's holder.
TEST_F(InstanceGuard, ACopyThatNoLongerHoldsTheLockIsNotKilled) {
  ASSERT_EQ(mkdir(Folder().c_str(), 0700), 0);
  testsupport::LogCapture log;
  LockHolder running(LockFile(), GetLogPath(), Become::Self, "", Written::Line, OnClose::HandOn);
  ASSERT_TRUE(running.Ready());
  answer_ = platform::IDYES;
  EXPECT_FALSE(AcquireInstanceGuard());
  EXPECT_EQ(boxes_, (std::vector<std::string>{apptext::kRestartQuestion, apptext::kEndFailed}));
  // Its close request was taken; no kill waits for it, and it runs.
  EXPECT_FALSE(running.Signalled()) << "the copy was killed after it had let go of the lock";
  EXPECT_TRUE(LockedByOther(LockFile()));
}

// The project's lock file is never reached through a link, nor written when
// it has a second name: the file elsewhere stays as it was, the runtime lock
// still guards, and the log says why.
TEST_F(InstanceGuard, TheProjectLockIsNeverALinkNorASecondName) {
  const fs::path elsewhere = tmp_.path() / "elsewhere.txt";
  const struct {
    const char* name;
    bool symbolic;
    const char* why;
  } cases[] = {{"a symbolic link", true, "a symbolic link"}, {"a hard link", false, "one name"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Project() / "brindle.lock");
    std::ofstream(elsewhere) << "keep me";
    if (c.symbolic)
      fs::create_symlink(elsewhere, Project() / "brindle.lock");
    else
      fs::create_hard_link(elsewhere, Project() / "brindle.lock");
    testsupport::LogCapture log;
    EXPECT_TRUE(AcquireInstanceGuard());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(ReadAll(elsewhere), "keep me");
    EXPECT_FALSE(LockedByOther(elsewhere));
    EXPECT_TRUE(LockedByOther(LockFile()));
    EXPECT_NE(log.Text().find("Instance : no lock file in the project: "), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find(c.why), std::string::npos) << log.Text();
    ReleaseInstanceGuard();
  }
}

// A copy answered Yes marks the running copy's lock file before its close
// request, so the running copy can say why it closes; a copy nobody closed
// does not think so.
TEST_F(InstanceGuard, TheRunningCopyLearnsThatAnotherCopyClosedIt) {
  ASSERT_TRUE(AcquireInstanceGuard());
  EXPECT_FALSE(ClosedByAnotherCopy());
  // The close request is a SIGTERM to this process: held back and waited for.
  sigset_t term, old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &term, &old), 0);
  answer_ = platform::IDYES;
  const pid_t second = fork();
  if (second == 0) {
    // The second copy. The lock's descriptor came along with the fork and
    // letting go of it here would let go of the running copy's lock.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    _exit(AcquireInstanceGuard() ? 0 : 1);
  }
  ASSERT_GT(second, 0);
  const timespec limit{30, 0};
  const int signal = sigtimedwait(&term, nullptr, &limit);
  const bool told = ClosedByAnotherCopy();
  // This copy ends: the second one takes the lock.
  ReleaseInstanceGuard();
  int status = 0;
  waitpid(second, &status, 0);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  EXPECT_EQ(signal, SIGTERM);
  EXPECT_TRUE(told);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
