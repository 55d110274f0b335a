// ctest-label: app
// The player on a project folder from a stranger's archive, headless: links
// out of the project, a FIFO, a 1 TB sparse file and start files outside
// the project. It writes nothing outside the project, never through a link,
// and ends with a reason and an exit code below 128 instead of hanging or
// aborting.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"

namespace hostile_project_test {

namespace fs = std::filesystem;
using namespace apptest;

namespace {

class HostileProject : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
    CopyTree(SampleProject(), project_);
    fs::create_directories(outside_);
    WriteText(outside_ / "victim.txt", "the user's own file");
  }
  testsupport::TempDir tmp_;
  const fs::path project_ = tmp_.path() / "game";
  const fs::path outside_ = tmp_.path() / "outside";
};

// user_data as a link to a folder outside holding a refused window
// placement and stale-looking temporaries: start-up, the clean-up and the
// save at the close go nowhere through it, and the failed save says why.
TEST_F(HostileProject, LinkedUserDataFolderIsNeverWrittenThrough) {
  const std::string dead = std::to_string(testsupport::GoneProcessId());
  WriteText(outside_ / "Window.dat", "xx");
  WriteText(outside_ / ("Window.dat.tmp" + dead + "_0"), "stale-looking");
  WriteText(outside_ / ("Option.dat.tmp" + dead + "_1"), "stale-looking");
  fs::create_symlink(outside_, project_ / "user_data");
  const auto before = testsupport::FolderSnapshot(outside_);

  const RunResult r = RunHeadless(project_);
  EXPECT_TRUE(r.startedUp) << r.log << r.stderrText;
  EXPECT_FALSE(r.signalled);
  EXPECT_LT(r.exitCode, 128);
  EXPECT_NE(r.log.find("user_data is a symbolic link"), std::string::npos) << r.log;
  EXPECT_EQ(testsupport::FolderSnapshot(outside_), before);
}

// user_data that cannot be made at start (a file holds its name) is logged
// with its reason; the game still starts, and the file is left as it was.
TEST_F(HostileProject, UserDataNotMadeIsLoggedWithItsReason) {
  WriteText(project_ / "user_data", "not a folder");

  const RunResult r = RunHeadless(project_);
  EXPECT_TRUE(r.startedUp) << r.log << r.stderrText;
  EXPECT_FALSE(r.signalled);
  EXPECT_NE(r.log.find("Folder : user_data cannot be made: a file that is no folder has its name"), std::string::npos)
      << r.log;
  EXPECT_LT(r.log.find("Folder : user_data cannot be made"), r.log.find("Start-up : done")) << r.log;
  EXPECT_EQ(ReadText(project_ / "user_data"), "not a folder");
}

// A user file that is a link to a private file outside: when it is saved
// over, the link is kept aside as the link, never copied into the project,
// and the new file is a real one.
TEST_F(HostileProject, LinkedUserFileIsKeptAsTheLink) {
  WriteText(outside_ / "secret.txt", "xx");
  fs::permissions(outside_ / "secret.txt", fs::perms(0600));
  fs::create_directories(project_ / "user_data");
  fs::create_symlink(outside_ / "secret.txt", project_ / "user_data" / "Window.dat");
  const auto before = testsupport::FolderSnapshot(outside_);

  const RunResult r = RunHeadless(project_);
  EXPECT_TRUE(r.startedUp) << r.log << r.stderrText;
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;
  EXPECT_TRUE(fs::is_symlink(project_ / "user_data" / "Window.dat.refused"));
  EXPECT_FALSE(fs::is_symlink(project_ / "user_data" / "Window.dat"));
  EXPECT_EQ(testsupport::FolderSnapshot(outside_), before);
}

// A FIFO as the key configuration does not stall start-up; a 1 TB sparse
// system data file ends it with its size as the reason, not an abort.
TEST_F(HostileProject, SpecialAndHugeFilesEndOrPassWithAReason) {
  fs::create_directories(project_ / "user_data");
  ASSERT_EQ(mkfifo((project_ / "user_data" / "KeyConfig.dat").c_str(), 0644), 0);
  RunResult r = RunHeadless(project_);
  EXPECT_TRUE(r.startedUp) << r.log << r.stderrText;
  EXPECT_EQ(r.exitCode, 0) << r.stderrText;

  testsupport::MakeSparseFile(project_ / "data" / "System.dat", testsupport::kOneTerabyte);
  fs::remove(project_ / "Report_Game.txt");  // the wait for start-up reads the new log only
  r = RunHeadless(project_);
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.exitCode, 1) << r.stderrText;
  EXPECT_NE((r.log + r.stderrText).find("is 1099511627776 bytes, over the limit of"), std::string::npos)
      << r.log << r.stderrText;
}

// A start file may be given any way that leads into the project; one that
// lies outside it, even an existing stage, is refused as outside before
// anything is written.
TEST_F(HostileProject, StartFileOutsideTheProjectIsRefusedAsOutside) {
  fs::copy_file(project_ / "data" / "stg4" / "World1-1.stg4_000", outside_ / "World1-1.stg4_000");
  const auto before = testsupport::FolderSnapshot(outside_);
  for (const std::string& file :
       {(outside_ / "World1-1.stg4_000").string(), std::string("../outside/World1-1.stg4_000"),
        std::string("data/../../outside/World1-1.stg4_000")}) {
    SCOPED_TRACE(file);
    const RunResult r = RunHeadless(project_, {file});
    EXPECT_FALSE(r.signalled);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("brindle: the stage file " + file + " is outside the project folder"),
              std::string::npos)
        << r.stderrText;
    EXPECT_FALSE(fs::exists(project_ / "Report_Game.txt"));
  }
  for (const std::string& file : {std::string("../game/data/stg4/World1-1.stg4_000"),
                                  (project_ / "data" / "stg4" / ".." / "stg4" / "World1-1.stg4_000").string()}) {
    SCOPED_TRACE(file);
    fs::remove(project_ / "Report_Game.txt");
    const RunResult r = RunHeadless(project_, {file});
    EXPECT_TRUE(r.startedUp) << r.log << r.stderrText;
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(r.log.find("not found"), std::string::npos) << r.log;
  }
  EXPECT_EQ(testsupport::FolderSnapshot(outside_), before);
}

}  // namespace

}  // namespace hostile_project_test
