// ctest-label: app
// What the player takes as its project folder: one whose data folder (or,
// before the first start, default folder) holds the system data file, in any
// case. Anything else is refused with exit code 1 and a message, and nothing
// is written anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"

namespace project_folder_test {

namespace fs = std::filesystem;
using namespace apptest;

namespace {

// Every entry below `root`: its kind and, for a file, its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    tree[rel] = e.is_directory() ? std::string("<folder>") : ReadText(e.path());
  }
  return tree;
}

struct Refused {
  const char* name;
  // Builds the fixture in `root` (the run starts in root/cwd, which is no
  // project) and returns the argument given to the program ("" for none).
  std::string (*build)(const fs::path& root);
};

fs::path Folder(const fs::path& p) {
  fs::create_directories(p);
  return p;
}

const Refused kRefused[] = {
    {"EmptyDataFolder",
     [](const fs::path& root) {
       Folder(root / "game" / "Data");
       return (root / "game").string();
     }},
    {"DefaultFolderWithoutSystemData",
     [](const fs::path& root) {
       WriteText(Folder(root / "game" / "default") / "readme.txt", "x");
       return (root / "game").string();
     }},
    {"SystemDataThatIsAFolder",
     [](const fs::path& root) {
       Folder(root / "game" / "data" / "System.dat");
       return (root / "game").string();
     }},
    {"SystemDataBesideTheDataFolder",
     [](const fs::path& root) {
       Folder(root / "game" / "data");
       WriteText(root / "game" / "System.dat", "x");
       return (root / "game").string();
     }},
    // A lone file from outside any project, beside a "default" folder.
    {"LoneFileBesideADefaultFolder",
     [](const fs::path& root) {
       WriteText(Folder(root / "etc" / "default") / "locale", "x");
       WriteText(root / "etc" / "passwd", "root:x:0:0\n");
       return (root / "etc" / "passwd").string();
     }},
    {"LoneFileUnderAnEmptyDataFolder",
     [](const fs::path& root) {
       Folder(root / "game" / "Data");
       WriteText(root / "game" / "Stage.stg4_791", "x");
       return (root / "game" / "Stage.stg4_791").string();
     }},
    // No argument: the current folder must be a project.
    {"CurrentFolderWithAnEmptyDataFolder",
     [](const fs::path& root) {
       Folder(root / "cwd" / "data");
       return std::string();
     }},
};

class RefusedProjectFolder : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedProjectFolder, ExitsWithAMessageAndWritesNothing) {
  testsupport::TempDir tmp;
  const fs::path root = tmp.path() / "root";
  const fs::path cwd = Folder(root / "cwd");
  const std::string arg = GetParam().build(root);
  const std::map<std::string, std::string> before = Tree(root);
  const fs::path start = fs::current_path();
  fs::current_path(cwd);
  Process p(arg.empty() ? std::vector<std::string>{} : std::vector<std::string>{arg},
            {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=1"},
            tmp.path() / "stderr.txt");
  fs::current_path(start);
  p.Wait(60);
  EXPECT_FALSE(p.signalled);
  EXPECT_EQ(p.exitCode, 1);
  const std::string err = p.Stderr();
  const std::string named = arg.empty() ? cwd.string() : arg;
  EXPECT_NE(err.find("brindle: " + named + " is not a game project folder"), std::string::npos) << err;
  EXPECT_NE(err.find("data/System.dat"), std::string::npos) << err;
  EXPECT_EQ(Tree(root), before);
}

INSTANTIATE_TEST_SUITE_P(Paths, RefusedProjectFolder, ::testing::ValuesIn(kRefused),
                         [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// The names of the data folder and the system data file are matched in any
// case: such a folder is taken, and start-up begins there (its log is
// written) before it fails on the broken system data.
TEST(ProjectFolder, DataFolderInAnyCaseIsTaken) {
  testsupport::TempDir tmp;
  const fs::path game = tmp.path() / "game";
  WriteText(Folder(game / "DATA") / "SYSTEM.DAT", "x");
  const RunResult r = RunHeadless(game);
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.stderrText.find("is not a game project folder"), std::string::npos) << r.stderrText;
  EXPECT_NE(r.stderrText.find("brindle: start-up failed: "), std::string::npos) << r.stderrText;
  EXPECT_EQ(r.log.rfind("App : ver 791", 0), 0u) << r.log;
}

// Runs the player on `start` (from the current folder), its standard error
// in `tmp`: it ends with exit code 1, naming `unknown`, whose "data" is a
// link to itself, as a folder that cannot be told a project or not.
void ExpectFolderNotTold(const fs::path& start, const fs::path& unknown, const fs::path& tmp) {
  Process p({start.string()}, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=1"},
            tmp / "stderr.txt");
  p.Wait(60);
  EXPECT_FALSE(p.signalled);
  EXPECT_EQ(p.exitCode, 1);
  const std::string err = p.Stderr();
  EXPECT_NE(err.find("brindle: " + unknown.string() + " cannot be told a game project folder or not: " +
                     (unknown / "data").string() + " cannot be opened (Too many levels of symbolic links)"),
            std::string::npos)
      << err;
}

// A folder the look at the project needs that cannot be opened or listed
// leaves it unknown whether the folder is a project: the program ends with
// exit code 1, naming that folder and the reason, and writes nothing; it
// never goes on as if the folder were empty.
TEST(ProjectFolder, AFolderThatCannotBeListedIsNamedWithItsReason) {
  testsupport::TempDir tmp;
  const fs::path game = tmp.path() / "game";
  WriteText(Folder(game / "default") / "System.dat", "x");
  // "data" a link to itself: opening it as a folder fails (ELOOP).
  fs::create_symlink("data", game / "data");
  const std::map<std::string, std::string> before = Tree(game / "default");
  ExpectFolderNotTold(game, game, tmp.path());
  EXPECT_EQ(Tree(game / "default"), before);
  std::vector<std::string> top;
  for (const fs::directory_entry& e : fs::directory_iterator(game)) top.push_back(e.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"data", "default"}));
}

// A stage file given alone: the walk up to its project meets a folder that
// cannot be told a project or not (its "data" a link to itself, which
// cannot be opened as a folder). The walk ends there, naming that folder
// and the reason, with exit code 1; it never goes on to the project above,
// which is left as it was.
TEST(ProjectFolder, AWalkUpFromAStageFileEndsAtAFolderThatCannotBeListed) {
  const struct {
    const char* name;
    const char* stageFolder;  // below the project folder "game"
    const char* unknown;      // the folder whose "data" is a link to itself
  } cases[] = {
      {"the stage file's own folder", "stages", "stages"},
      {"a folder between it and the project", "a/b", "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp;
    const fs::path game = tmp.path() / "game";
    WriteText(Folder(game / "data") / "System.dat", "x");
    const fs::path stage = Folder(game / c.stageFolder) / "Stage.stg4_791";
    WriteText(stage, "x");
    const fs::path unknown = game / c.unknown;
    fs::create_symlink("data", unknown / "data");
    const std::map<std::string, std::string> before = Tree(game / "data");
    const fs::path cwd = Folder(tmp.path() / "cwd");
    const fs::path start = fs::current_path();
    fs::current_path(cwd);
    ExpectFolderNotTold(stage, unknown, tmp.path());
    fs::current_path(start);
    EXPECT_EQ(Tree(game / "data"), before);
    // Nothing written in the project: no log, no user_data.
    std::set<std::string> top;
    for (const fs::directory_entry& e : fs::directory_iterator(game)) top.insert(e.path().filename().string());
    EXPECT_EQ(top, (std::set<std::string>{fs::path(c.stageFolder).begin()->string(), "data"}));
  }
}

}  // namespace

}  // namespace project_folder_test
