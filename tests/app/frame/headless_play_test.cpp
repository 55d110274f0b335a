// ctest-label: app
// The player under SDL's off-screen drivers, whose window can never get the
// focus: it counts as active, so the game runs as it does in a window.
#include <gtest/gtest.h>

#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"

namespace headless_play_test {
namespace {

namespace fs = std::filesystem;
using namespace apptest;

TEST(Headless, ThePlayerPlaysWithoutADisplay) {
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  const struct {
    const char* driver;
    std::vector<std::string> args;  // after the project folder
    const char* reached;            // the log line of the scene that runs
  } cases[] = {
      {"dummy", {}, "Scene : title"},
      {"dummy", {"data/stg4/Sample-1.stg4_000"}, "Scene : play"},
      {"offscreen", {"data/stg4/Sample-1.stg4_000"}, "Scene : play"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.driver) + (c.args.empty() ? "" : " " + c.args[0]));
    testsupport::TempDir tmp;
    const fs::path project = tmp.path() / "game";
    CopyTree(SampleProject(), project);
    const fs::path runtime = tmp.path() / "runtime";
    fs::create_directories(runtime);
    std::vector<std::string> args{project.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Process p(args,
              {std::string("SDL_VIDEODRIVER=") + c.driver, "SDL_AUDIODRIVER=dummy",
               "XDG_RUNTIME_DIR=" + runtime.string(), "ASAN_OPTIONS=detect_leaks=1"},
              tmp.path() / "err.txt");
    // The scene's line comes with the game loop's first frame.
    EXPECT_TRUE(WaitForText(p, project / "Report_Game.txt", c.reached, 60))
        << ReadText(project / "Report_Game.txt") << p.Stderr();
    kill(p.Pid(), SIGTERM);
    p.Wait(30);
    EXPECT_FALSE(p.signalled);
    EXPECT_EQ(p.exitCode, 0) << p.Stderr();
  }
}

}  // namespace
}  // namespace headless_play_test
