// ctest-label: tools
// The tools' logs are made in a folder of their own that only this user can
// enter, under a name nobody can guess: a link or a second name planted in
// the temporary folder under the name a log once had is never written
// through, and no other user can read the log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Log.h"
#include "platform/CloseSignals.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"
#include "tests/tools/sample_fixture.h"
#include "tools/toolkit/PrivateLog.h"

namespace {

namespace fs = std::filesystem;

std::string Text(const fs::path& p) {
  const std::vector<unsigned char> b = testsupport::ReadFileBytes(p);
  return std::string(b.begin(), b.end());
}

// Sets TMPDIR for the scope.
class TempFolderScope {
 public:
  explicit TempFolderScope(const fs::path& folder) {
    if (const char* old = std::getenv("TMPDIR")) {
      old_ = old;
      hadOld_ = true;
    }
    setenv("TMPDIR", folder.c_str(), 1);
  }
  ~TempFolderScope() {
    if (hadOld_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

 private:
  std::string old_;
  bool hadOld_ = false;
};

TEST(PrivateLog, IsMadeInAFolderOfItsOwnForThisUserAlone) {
  testsupport::TempDir tmp;
  TempFolderScope temp(tmp.path());
  const std::string previous = GetLogPath();
  fs::path folder, kept;
  {
    tools::cPrivateLog log("brindle-test", false);
    tools::cPrivateLog other("brindle-test", true);
    ASSERT_TRUE(log.Opened()) << log.Failure();
    ASSERT_TRUE(other.Opened()) << other.Failure();
    EXPECT_EQ(GetLogPath(), other.Path());
    folder = fs::path(log.Path()).parent_path();
    kept = other.Path();
    EXPECT_EQ(folder.parent_path(), tmp.path());
    EXPECT_EQ(folder.filename().string().rfind("brindle-test-", 0), 0u) << folder;
    EXPECT_NE(folder, fs::path(kept).parent_path());
    EXPECT_EQ(fs::path(kept).filename(), "brindle-test.txt");
    struct stat st {};
    ASSERT_EQ(lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, geteuid());
    WriteLog("%s", "a line");
  }
  // Unless kept, the log and its folder go at the end; the kept one holds the run's lines.
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(Text(kept), "a line\n");
  EXPECT_EQ(GetLogPath(), "");
  if (!previous.empty()) InitLog(previous);
}

// The check's log was once /tmp/brindle-data-PID.txt: a second name of the
// user's file planted there (the process id is known before the program
// starts) is left alone, and the check leaves nothing behind.
TEST(PrivateLog, CheckNeverWritesThroughANamePlantedInTheTemporaryFolder) {
  testsupport::TempDir tmp;
  const fs::path temp = tmp.path() / "temp", victim = tmp.path() / "victim.txt", out = tmp.path() / "out.txt";
  fs::create_directories(temp);
  testsupport::WriteFileBytes(victim, {'m', 'i', 'n', 'e'});
  const std::string project = sampletest::SampleDir().string();
  const std::string exe = std::string(BRINDLE_TOOLS_BIN) + "/brindle-data";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const std::string pidText = std::to_string(getpid());
    const fs::path planted = temp / ("brindle-data-" + pidText + ".txt");
    if (link(victim.c_str(), planted.c_str()) != 0) _exit(120);
    if (symlink(victim.c_str(), (temp / ("brindle-data-" + pidText)).c_str()) != 0) _exit(121);
    setenv("TMPDIR", temp.c_str(), 1);
    if (!freopen(out.c_str(), "w", stdout)) _exit(122);
    execl(exe.c_str(), exe.c_str(), "check", project.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Text(out), "OK\n");
  EXPECT_EQ(Text(victim), "mine");
  // Only the two planted names are left.
  int entries = 0;
  for (const auto& e : fs::directory_iterator(temp)) {
    ++entries;
    EXPECT_EQ(e.path().filename().string().rfind("brindle-data-" + std::to_string(pid), 0), 0u) << e.path();
  }
  EXPECT_EQ(entries, 2);
}

// A copy of the sample whose check prints far more than a pipe holds (64
// KiB): 250 tunes of long names, each empty, so each is named as a failure
// on a line of about 500 bytes.
const fs::path& NoisyProject() {
  static testsupport::TempDir dir;
  static const fs::path project = [] {
    const fs::path p = dir.path() / "noisy";
    fs::copy(sampletest::SampleDir(), p, fs::copy_options::recursive);
    for (int i = 0; i < 250; ++i)
      testsupport::WriteFileBytes(p / "bgm" / (std::string(230, 't') + std::to_string(i) + ".ogg"), {});
    return p;
  }();
  return project;
}

// How a check started by CheckSignalled ended.
struct SignalledCheck {
  bool folderMade = false, ended = false;
  int status = 0;
  std::string out, err;
  bool leftNothing = false;  // the temporary folder empty at the end
};

// Runs brindle-data check on NoisyProject with its own temporary folder,
// the close signals at their default but `ignored`, sends `sig` once its
// log's folder is there, then reads its standard output (a pipe nobody reads
// before, so the check cannot have finished before the signal comes) to its
// end.
SignalledCheck CheckSignalled(int sig, int ignored = 0) {
  SignalledCheck run;
  const std::string project = NoisyProject().string();
  const std::string exe = std::string(BRINDLE_TOOLS_BIN) + "/brindle-data";
  sigset_t closeSignals;
  sigemptyset(&closeSignals);
  platform::AddCloseSignals(&closeSignals);
  testsupport::TempDir tmp;
  const fs::path temp = tmp.path() / "temp", err = tmp.path() / "err.txt";
  fs::create_directories(temp);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return run;
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    // Whatever runs the tests may have blocked or ignored a signal.
    for (int n = 1; n < NSIG; ++n)
      if (sigismember(&closeSignals, n)) signal(n, n == ignored ? SIG_IGN : SIG_DFL);
    sigprocmask(SIG_UNBLOCK, &closeSignals, nullptr);
    setenv("TMPDIR", temp.c_str(), 1);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errFd < 0 || dup2(out[1], 1) < 0 || dup2(errFd, 2) < 0) _exit(120);
    execl(exe.c_str(), exe.c_str(), "check", project.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  // The deadlines only catch a hang: a loaded machine may be slow to start
  // the check and to run it.
  const std::chrono::seconds deadline(testsupport::Scaled(120));
  run.folderMade = testsupport::WaitFor(
      [&] {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(temp, ec))
          if (e.path().filename().string().rfind("brindle-data-", 0) == 0) return true;
        return false;
      },
      deadline);
  if (run.folderMade) kill(pid, sig);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  // Every byte read is kept: the pipe is read until it is empty for now
  // (EAGAIN) or has ended (0), never once more past either.
  bool outEnded = false;
  run.ended = testsupport::WaitFor(
      [&] {
        char buf[65536];
        while (!outEnded) {
          const ssize_t n = read(out[0], buf, sizeof buf);
          if (n > 0) {
            run.out.append(buf, static_cast<size_t>(n));
            continue;
          }
          if (n < 0 && errno == EINTR) continue;
          outEnded = n == 0 || errno != EAGAIN;
          break;
        }
        return outEnded && waitpid(pid, &run.status, WNOHANG) == pid;
      },
      deadline);
  if (!run.ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &run.status, 0);
  }
  close(out[0]);
  run.err = Text(err);
  run.leftNothing = fs::is_empty(temp);
  return run;
}

// brindle-data check ended by each close signal (of the real-time ones,
// the first and the last) while its log's folder is there: it exits with
// status 128 + the signal's number, says by which signal, and leaves
// nothing under the temporary folder.
TEST(PrivateLog, CheckEndedByACloseSignalLeavesNothingBehind) {
  sigset_t closeSignals;
  sigemptyset(&closeSignals);
  platform::AddCloseSignals(&closeSignals);
  int tried = 0;
  for (int sig = 1; sig < NSIG; ++sig) {
    // Of the real-time signals, which are taken by the same loop, the first and the last.
    if (!sigismember(&closeSignals, sig) || (sig > SIGRTMIN && sig < SIGRTMAX)) continue;
    SCOPED_TRACE(platform::CloseSignalName(sig));
    ++tried;
    const SignalledCheck run = CheckSignalled(sig);
    EXPECT_TRUE(run.folderMade) << "the check made no log folder";
    EXPECT_TRUE(run.ended) << "the check did not end after the signal";
    EXPECT_TRUE(WIFEXITED(run.status)) << "ended by signal " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0);
    EXPECT_EQ(WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1, 128 + sig) << run.err;
    EXPECT_EQ(run.err, std::string("brindle-data: ended by ") + platform::CloseSignalName(sig) + "\n");
    EXPECT_TRUE(run.leftNothing);
  }
  // The thirteen named close signals, SIGRTMIN and SIGRTMAX.
  EXPECT_EQ(tried, 15);
}

// A close signal ignored when the check starts (nohup's SIGHUP, a
// background job's SIGINT) stays ignored: the check runs to its end,
// naming the 250 failures, exit status 1, and its folder goes as after any
// run.
TEST(PrivateLog, ACloseSignalIgnoredWhenTheCheckStartsStaysIgnored) {
  for (int sig : {SIGHUP, SIGINT}) {
    SCOPED_TRACE(platform::CloseSignalName(sig));
    const SignalledCheck run = CheckSignalled(sig, sig);
    EXPECT_TRUE(run.folderMade) << "the check made no log folder";
    EXPECT_TRUE(run.ended) << "the check did not end";
    EXPECT_TRUE(WIFEXITED(run.status)) << "ended by signal " << (WIFSIGNALED(run.status) ? WTERMSIG(run.status) : 0);
    EXPECT_EQ(WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1, 1) << run.err;
    size_t failures = 0;
    for (size_t at = run.out.find("FAIL "); at != std::string::npos; at = run.out.find("FAIL ", at + 1)) ++failures;
    EXPECT_EQ(failures, 250u);
    EXPECT_TRUE(run.leftNothing);
  }
}

}  // namespace
