// ctest-label: tools
// tools/include_circles.py run on small trees built here: inside app/frame a
// file includes the headers of its own room and of the rooms below only, and
// every file of app/frame has a room; the program's objects are two rooms,
// their declarations low and their definitions high.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace include_circles_test {
namespace {

namespace fs = std::filesystem;

// Each case builds a small tree of files in a fresh temporary folder and runs
// tools/include_circles.py on it through the shell. The test then checks the script's exit status
// and everything it printed. File pairs a path, relative to the tree, with that file's text. Each
// case lists its files and either the problem line expected or nullptr for a pass. A case with a
// problem needs exit status 1 and that line in the output. A passing case needs status 0 and no
// output at all.
struct File {
  const char* path;
  const char* text;
};

// status stays -1 when BRINDLE_SOURCE_DIR is unset or the script did not exit normally.
struct CheckRun {
  int status = -1;
  std::string output;
};

CheckRun RunCheck(const fs::path& root) {
  const char* source = std::getenv("BRINDLE_SOURCE_DIR");
  CheckRun run;
  if (!source) return run;
  const fs::path out = root / "check-output.txt";
  // 2>&1 sends standard error to the same file, so a message written to either stream ends up in
  // output.
  const std::string cmd = "python3 '" + (fs::path(source) / "tools" / "include_circles.py").string() + "' '" +
                          root.string() + "' > '" + out.string() + "' 2>&1";
  const int raw = std::system(cmd.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(out, std::ios::binary);
  // The file is read in binary so line ends come back unchanged, as the exact comparisons below
  // need.
  run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

TEST(IncludeCirclesFrameRooms, AnIncludeAgainstTheRoomsOrderFailsAndOneAlongItPasses) {
  ASSERT_NE(std::getenv("BRINDLE_SOURCE_DIR"), nullptr) << "BRINDLE_SOURCE_DIR is not set";
  const struct Case {
    const char* name;
    std::vector<File> files;
    const char* problem;  // nullptr: the check passes
  } cases[] = {
      {"the end on top of WinMain",
       {{"app/frame/App.h", ""}, {"app/frame/AppEnd.cpp", "#include \"app/frame/App.h\"\n"}},
       "app/frame/AppEnd.cpp includes app/frame/App.h, a room above its own in app/frame"},
      {"WinMain on the end",
       {{"app/frame/AppEnd.h", ""}, {"app/frame/App.cpp", "#include \"app/frame/AppEnd.h\"\n"}},
       nullptr},
      {"a source on its own header",
       {{"app/frame/AppEnd.h", ""}, {"app/frame/AppEnd.cpp", "#include \"app/frame/AppEnd.h\"\n"}},
       nullptr},
      {"the end on the instance guard",
       {{"app/frame/InstanceGuard.h", ""}, {"app/frame/AppEnd.cpp", "#include \"app/frame/InstanceGuard.h\"\n"}},
       nullptr},
      {"a header on a room above it",
       {{"app/frame/AppStartup.h", ""}, {"app/frame/MainWnd.h", "#include \"app/frame/AppStartup.h\"\n"}},
       "app/frame/MainWnd.h includes app/frame/AppStartup.h, a room above its own in app/frame"},
      {"the objects' definitions on the main window",
       {{"app/frame/MainWnd.h", ""}, {"app/frame/ProgramObjects.cpp", "#include \"app/frame/MainWnd.h\"\n"}},
       nullptr},
      {"the objects' declarations on the main window",
       {{"app/frame/MainWnd.h", ""}, {"app/frame/ProgramObjects.h", "#include \"app/frame/MainWnd.h\"\n"}},
       "app/frame/ProgramObjects.h includes app/frame/MainWnd.h, a room above its own in app/frame"},
      {"the main window on the objects' declarations",
       {{"app/frame/ProgramObjects.h", ""}, {"app/frame/MainWnd.cpp", "#include \"app/frame/ProgramObjects.h\"\n"}},
       nullptr},
      {"a file in no room",
       {{"app/frame/Stray.cpp", ""}},
       "app/frame/Stray.cpp is in no room of app/frame (tools/include_circles.py, FRAME_ROOMS)"},
      {"a folder outside app/frame is not held to it",
       {{"app/frame/App.h", ""}, {"app/EngineWiring.cpp", "#include \"app/frame/App.h\"\n"}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder per case keeps one case's files out of the next case's check.
    testsupport::TempDir tmp;
    for (const File& f : c.files) {
      const fs::path path = tmp.path() / f.path;
      // Paths such as app/frame/App.h name folders the temporary folder does not yet have.
      fs::create_directories(path.parent_path());
      // An empty text makes an empty file, which then serves only as the target of another file's
      // include.
      std::ofstream(path, std::ios::binary) << f.text;
    }
    const CheckRun run = RunCheck(tmp.path());
    if (c.problem) {
      EXPECT_EQ(run.status, 1) << run.output;
      // Adding the newline means the problem must end a line, so a longer line that merely starts
      // with it does not match.
      EXPECT_NE(run.output.find(std::string(c.problem) + "\n"), std::string::npos) << run.output;
    } else {
      EXPECT_EQ(run.status, 0) << run.output;
      // A pass must also be silent: any output at all fails the case.
      EXPECT_EQ(run.output, "");
    }
  }
}

}  // namespace
}  // namespace include_circles_test
