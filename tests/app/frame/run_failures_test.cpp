// ctest-label: app
// Failures on broken copies of the sample project, headless: a start file
// that is no file, or a stage that cannot be read, ends start-up with its
// reason; a picture that a scene cannot do without ends the run as a
// failure (exit code 1) with its reason in the box, the log and on standard
// error.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"

// The file's own namespace keeps its helpers apart from other test files compiled with it.
namespace run_failures_test {

namespace {

namespace fs = std::filesystem;
using namespace apptest;

// Runs the program until it ends by itself (a run that hangs is killed and
// counts as signalled).
RunResult RunToEnd(const fs::path& project, const std::vector<std::string>& extraArgs) {
  std::vector<std::string> args{project.string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  const fs::path runtime = project / ".runtime";
  fs::create_directories(runtime);
  Process p(args, HeadlessEnv(runtime), project / ".stderr.txt");
  p.Wait(120);
  RunResult r;
  r.exitCode = p.exitCode;
  r.signalled = p.signalled;
  r.stderrText = p.Stderr();
  r.log = ReadText(project / "Report_Game.txt");
  r.startedUp = r.log.find("Start-up : done") != std::string::npos;
  return r;
}

fs::path CopySample(const testsupport::TempDir& tmp) {
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  return project;
}

// What each start file is made into, and the message and reason start-up
// gives for it.
struct StartFileCase {
  const char* name;
  const char* arg;  // relative to the project
  std::function<void(const fs::path& file)> make;
  const char* message;                                   // UTF-8, the end of the box's first line
  std::function<std::string(const fs::path& file)> why;  // UTF-8, the box's second line
};

void Halve(const fs::path& f) {
  std::string bytes = ReadText(f);
  WriteText(f, bytes.substr(0, bytes.size() / 2));
}
std::function<std::string(const fs::path&)> Said(const char* why) {
  return [why](const fs::path&) { return std::string(why); };
}

class StartFileFailure : public ::testing::TestWithParam<StartFileCase> {};

// Nothing that is no regular file is opened (a FIFO would never answer, a
// device never end); the program ends with exit code 1 saying why.
TEST_P(StartFileFailure, EndsStartUpWithItsReason) {
  ASSERT_FALSE(SampleProject().empty());
  const StartFileCase& c = GetParam();
  testsupport::TempDir tmp;
  const fs::path project = CopySample(tmp);
  const fs::path file = project / c.arg;
  c.make(file);
  const std::string message = c.message;
  const std::string why = c.why(file);
  const RunResult r = RunToEnd(project, {c.arg});
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.exitCode, 1) << r.stderrText;
  EXPECT_FALSE(r.startedUp) << r.log;
  // The reason follows the message: after a space on the terminal, in
  // brackets in the log.
  EXPECT_NE(r.stderrText.find("brindle: start-up failed: "), std::string::npos) << r.stderrText;
  EXPECT_NE(r.stderrText.find(message + " " + why + " (see Report_Game.txt)"), std::string::npos) << r.stderrText;
  EXPECT_NE(r.log.find(message + " (" + why + ")"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Start-up : failed"), std::string::npos) << r.log;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, StartFileFailure,
    ::testing::Values(
        StartFileCase{"Folder", "data/stg4/Folder.stg4_000", [](const fs::path& f) { fs::create_directories(f); },
                      "Folder.stg4_000」の読み込みに失敗しました！", Said("is a folder")},
        StartFileCase{"Fifo", "data/stg4/Pipe.stg4_000",
                      [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); },
                      "Pipe.stg4_000」の読み込みに失敗しました！", Said("is a FIFO")},
        StartFileCase{"Device", "data/stg4/Zero.stg4_000",
                      [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
                      "Zero.stg4_000」の読み込みに失敗しました！", Said("is a device")},
        StartFileCase{"SymlinkLoop", "data/stg4/Loop.stg4_000",
                      [](const fs::path& f) { fs::create_symlink(f.filename(), f); },
                      "Loop.stg4_000」の読み込みに失敗しました！", Said("is a symbolic link loop")},
        // Cut in half: the four bytes where the end mark belongs start 4
        // bytes before the new end.
        StartFileCase{"TruncatedStage", "data/stg4/c01-1.stg4_000", Halve, "c01-1.stg4_000 が破損しています！",
                      [](const fs::path& f) {
                        return "ends without the stage end mark 123456789, at byte " +
                               std::to_string(fs::file_size(f) - 4);
                      }},
        // "garb" is read as the version word 0x62726167.
        StartFileCase{"GarbageStage", "data/stg4/c01-1.stg4_000", [](const fs::path& f) { WriteText(f, "garbage!"); },
                      "c01-1.stg4_000 の読み込みに失敗しました！",
                      Said("version word: 1651663207 is no version (a damaged file, or no data file), at byte 0")}),
    [](const ::testing::TestParamInfo<StartFileCase>& info) { return std::string(info.param.name); });

// A picture that a scene cannot do without, broken or missing, and what the
// box says about it.
struct PictureCase {
  const char* name;
  const char* file;  // relative to the project
  std::function<void(const fs::path& file)> spoil;
  const char* box;  // UTF-8: "FILE の読み込みに失敗！", then the reason after a space on the terminal
  std::function<std::string(const fs::path& file)> why;
  bool startFile;  // played from a start file (the play scene), or from the title
};

class PictureFailure : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureFailure, EndsTheRunAsAFailureWithItsReason) {
  ASSERT_FALSE(SampleProject().empty());
  const PictureCase& c = GetParam();
  testsupport::TempDir tmp;
  const fs::path project = CopySample(tmp);
  c.spoil(project / c.file);
  std::vector<std::string> args;
  if (c.startFile) args.push_back("data/stg4/c01-1.stg4_000");
  const RunResult r = RunToEnd(project, args);
  EXPECT_FALSE(r.signalled);
  EXPECT_EQ(r.exitCode, 1) << r.stderrText;
  // Start-up went well: the failure came with the scene.
  EXPECT_TRUE(r.startedUp) << r.log;
  const std::string box = c.box;
  const std::string why = c.why(project / c.file);
  EXPECT_NE(r.stderrText.find("brindle: failed: " + box + " " + why + " (see Report_Game.txt)"), std::string::npos)
      << r.stderrText;
  EXPECT_NE(r.log.find(box + " (" + why + ")"), std::string::npos) << r.log;
  EXPECT_NE(r.log.find("Exit : failed"), std::string::npos) << r.log;
  EXPECT_EQ(r.log.find("Exit : done"), std::string::npos) << r.log;
}

void Remove(const fs::path& f) { fs::remove(f); }
void Garbage(const fs::path& f) { WriteText(f, std::string(200, 'x')); }
// Five bytes short: the pixel rows run out at the new end of the file.
void CutFive(const fs::path& f) {
  const std::string bytes = ReadText(f);
  WriteText(f, bytes.substr(0, bytes.size() - 5));
}
INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureFailure,
    ::testing::Values(PictureCase{"BlockMissing", "bmp/Block.bmp", Remove, "bmp\\Block.bmp の読み込みに失敗！",
                                  Said("missing"), true},
                      PictureCase{"BlockNotABitmap", "bmp/Block.bmp", Garbage, "bmp\\Block.bmp の読み込みに失敗！",
                                  Said("not a bitmap"), true},
                      PictureCase{"BlockCut", "bmp/Block.bmp", CutFive, "bmp\\Block.bmp の読み込みに失敗！",
                                  [](const fs::path& f) {
                                    return "pixel data ends early, at byte " + std::to_string(fs::file_size(f));
                                  },
                                  true},
                      PictureCase{"CharacterMissing", "bmp/Character1.bmp", Remove,
                                  "bmp\\Character1.bmp の読み込みに失敗！", Said("missing"), true},
                      PictureCase{"CharacterFolder", "bmp/Character1.bmp",
                                  [](const fs::path& f) {
                                    fs::remove(f);
                                    fs::create_directories(f);
                                  },
                                  "bmp\\Character1.bmp の読み込みに失敗！", Said("is a folder"), true},
                      PictureCase{"TitleMissing", "bmp/Title.bmp", Remove, "bmp\\Title.bmp の読み込みに失敗！",
                                  Said("missing"), false}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace run_failures_test
