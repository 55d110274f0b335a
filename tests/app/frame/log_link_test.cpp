// ctest-label: app
// A project from a stranger whose Report_Game.txt is a symbolic link (to a
// file outside the project or to nothing) or a FIFO: the player says why on
// standard error and exits 1 at once, and nothing outside the project is
// written or created.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"

namespace log_link_test {

namespace fs = std::filesystem;
using namespace apptest;

namespace {

TEST(LogLink, HostileLogIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    void (*plant)(const fs::path& log, const fs::path& outside);
    const char* why;
  } const cases[] = {
      {"link to a file outside", [](const fs::path& log, const fs::path& outside) { fs::create_symlink(outside, log); },
       "it is a symbolic link"},
      {"dangling link",
       [](const fs::path& log, const fs::path& outside) {
         fs::create_symlink(outside.parent_path() / "created-by-the-player", log);
       },
       "it is a symbolic link"},
      {"FIFO", [](const fs::path& log, const fs::path&) { ASSERT_EQ(mkfifo(log.c_str(), 0600), 0); }, "it is a FIFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp;
    const fs::path game = tmp.path() / "game", outside = tmp.path() / "outside.txt";
    fs::create_directories(game / "data");
    // The log is made before anything of the project is read.
    WriteText(game / "data" / "System.dat", "x");
    WriteText(outside, "the user's own file\n");
    c.plant(game / "Report_Game.txt", outside);
    fs::create_directories(game / ".runtime");
    Process p({game.string()}, HeadlessEnv(game / ".runtime"), tmp.path() / "stderr.txt");
    p.Wait(60);
    EXPECT_FALSE(p.signalled) << "the player hung";
    EXPECT_EQ(p.exitCode, 1);
    const std::string err = p.Stderr();
    EXPECT_NE(err.find("brindle: cannot create the log Report_Game.txt in " + game.string() + ": " +
                       (game / "Report_Game.txt").string() + ": " + c.why),
              std::string::npos)
        << err;
    EXPECT_EQ(ReadText(outside), "the user's own file\n");
    EXPECT_FALSE(fs::exists(tmp.path() / "created-by-the-player"));
    EXPECT_TRUE(fs::is_symlink(game / "Report_Game.txt") || fs::is_fifo(game / "Report_Game.txt"));
  }
}

}  // namespace

}  // namespace log_link_test
