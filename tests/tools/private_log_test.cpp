// ctest-label: tools
// The tools' logs are made in a folder of their own that only this user can
// enter, under a name nobody can guess: a link or a second name planted in
// the temporary folder under the name a log once had is never written
// through, and no other user can read the log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/Log.h"
#include "tests/support/TestSupport.h"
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

}  // namespace
