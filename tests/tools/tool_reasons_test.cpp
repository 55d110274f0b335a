// ctest-label: tools
// A tool that fails says why: each failing step of make-sample-project, of
// brindle-data and of brindle-run carries the reason (the system's error
// text, or what is wrong with the file), the disk's faults coming through
// the disk hook or from a folder standing where a file goes (which holds
// for root too).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/input/Input.h"
#include "tests/support/DiskFaults.h"
#include "tests/tools/sample_fixture.h"
#include "tools/toolkit/DataKinds.h"

namespace {

namespace fs = std::filesystem;
using platform::DiskCall;

// A fault of the disk hook for the calls in or below a folder of the case's
// own (none: `below` empty).
struct HookFault {
  DiskCall call = DiskCall::Write;
  int answer = 0;
  const char* below = "";
};

std::unique_ptr<testsupport::DiskFaultScope> Arm(const HookFault& fault, const fs::path& dir) {
  if (fault.answer == 0) return nullptr;
  return std::make_unique<testsupport::DiskFaultScope>(fault.call, fault.answer, 1, 0, (dir / fault.below).string());
}

// A folder, not empty, where the file `at` goes: the file's save cannot take
// its place, whoever runs the test.
void FolderInPlace(const fs::path& at) { fs::create_directories(at / "inside"); }

const std::string kNoSpace = std::strerror(ENOSPC);
const std::string kIsAFolder = std::strerror(EISDIR);

TEST(ToolReasons, EachFailingStepOfTheSampleProjectSaysWhy) {
  const struct Case {
    const char* name;
    std::function<void(const fs::path& dir)> plant;
    HookFault fault;
    std::string what, why;  // the message begins with `what` and ends with `why`
  } cases[] = {
      {"a folder's place taken by a file",
       [](const fs::path& dir) { std::ofstream(dir / "bgm") << "x"; },
       {},
       "cannot create bgm: ",
       "a file that is no folder has its name"},
      {"a full disk at the sounds",
       [](const fs::path&) {},
       {DiskCall::Write, ENOSPC, "wave"},
       "cannot write wave\\Cursor.wav: ",
       "not written: " + kNoSpace},
      {"a full disk at the database",
       [](const fs::path&) {},
       {DiskCall::Write, ENOSPC, "data/database"},
       "cannot write the database: data\\database\\AnimeSet.dat: ",
       "not written: " + kNoSpace},
      {"the system data's place taken by a folder",
       [](const fs::path& dir) { FolderInPlace(dir / "data" / "System.dat"); },
       {},
       "cannot write data\\System.dat: ",
       "not put in place of the old file: " + kIsAFolder},
      {"a stage's place taken by a folder",
       [](const fs::path& dir) { FolderInPlace(dir / "data" / "stg4" / "c01-1.stg4_000"); },
       {},
       "cannot write data\\stg4\\c01-1.stg4_000: ",
       "not put in place of the old file: " + kIsAFolder},
      {"an old default with a folder inside that cannot be listed",
       [](const fs::path& dir) { FolderInPlace(dir / "default"); },
       {DiskCall::List, EIO, "default/inside"},
       "cannot replace default: ",
       "default/inside: cannot be listed (" + std::string(std::strerror(EIO)) + ")"},
      {"a full disk at the copy to default",
       [](const fs::path&) {},
       {DiskCall::Write, ENOSPC, "default"},
       "cannot copy data to default: ",
       "cannot be copied (" + kNoSpace + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp;
    const fs::path dir = tmp.path() / "p";
    fs::create_directories(dir);
    c.plant(dir);
    std::string error;
    {
      const auto fault = Arm(c.fault, dir);
      EXPECT_FALSE(tools::MakeSampleProject(dir.string(), &error));
    }
    EXPECT_EQ(error.rfind(c.what, 0), 0u) << error;
    EXPECT_TRUE(error.size() >= c.why.size() && error.ends_with(c.why)) << error;
  }
}

// resave of a record, a database list and a key configuration, whose output
// cannot be written, names the output and why.
TEST(ToolReasons, ResaveSaysWhyItsOutputWasNotWritten) {
  testsupport::TempDir tmp;
  KEYCONFIG keys{};
  SetDefaultKeyConfig(keys);
  std::vector<unsigned char> keyBytes(sizeof keys);
  std::memcpy(keyBytes.data(), &keys, sizeof keys);
  testsupport::WriteFileBytes(tmp.path() / "KeyConfig.dat", keyBytes);
  const struct Kind {
    const char* kind;
    fs::path source;
  } kinds[] = {
      {"world-map", sampletest::SampleDir() / "data" / "WorldMap.dat"},
      {"sound", sampletest::SampleDir() / "data" / "database" / "Sound.dat"},
      {"key-config", tmp.path() / "KeyConfig.dat"},
  };
  const struct Fault {
    const char* name;
    bool folderInPlace;
    HookFault fault;
    std::string why;
  } faults[] = {
      {"a full disk", false, {DiskCall::Write, ENOSPC, "out"}, "not written: " + kNoSpace},
      {"a folder in the output's place", true, {}, "not put in place of the old file: " + kIsAFolder},
  };
  for (const Kind& k : kinds) {
    for (const Fault& f : faults) {
      SCOPED_TRACE(std::string(k.kind) + ", " + f.name);
      const fs::path outDir = tmp.path() / "out";
      fs::remove_all(outDir);
      fs::create_directories(outDir);
      if (f.folderInPlace) FolderInPlace(outDir / "resaved");
      std::string source, out, error;
      ASSERT_TRUE(tools::NativeToDataPath(k.source.string(), source));
      ASSERT_TRUE(tools::NativeToDataPath((outDir / "resaved").string(), out));
      {
        const auto fault = Arm(f.fault, tmp.path());
        EXPECT_FALSE(tools::FindDataKind(k.kind)->resave(source, out, &error));
      }
      EXPECT_EQ(error, "cannot write " + out + ": " + f.why);
    }
  }
}

// The programs as a user runs them: the error output's last line.
std::string LastErrorLine(const std::string& command, int* status) {
  std::string out = sampletest::CommandOutput(command + " 2>&1 >/dev/null", status);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  const size_t last = out.rfind('\n');
  return last == std::string::npos ? out : out.substr(last + 1);
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

TEST(ToolReasons, TheProgramsSayWhyTheyCannotReadOrWrite) {
  testsupport::TempDir tmp;
  const std::string bin = BRINDLE_TOOLS_BIN;
  const fs::path project = tmp.path() / "p", empty = tmp.path() / "empty", noPalette = tmp.path() / "q";
  fs::copy(sampletest::SampleDir(), project, fs::copy_options::recursive);
  fs::copy(sampletest::SampleDir(), noPalette, fs::copy_options::recursive);
  fs::create_directories(empty);
  const std::string run = bin + "/brindle-run ", stage = " 'data\\stg4\\World1-1.stg4_000' --frames 3";
  const struct Case {
    const char* name;
    std::function<void()> plant;
    std::string command, line;
    int status = 1;  // 2: a wrong command line
  } cases[] = {
      {"brindle-run: a wrong command line", [] {}, run + Quoted(project),
       "       brindle-run PROJECT_DIR --replay FILE --frames N [--until STATE:FRAME]", 2},
      {"brindle-data: a wrong command line", [] {}, bin + "/brindle-data", "       brindle-data kinds", 2},
      {"brindle-run: no data folder", [] {}, run + Quoted(empty) + stage,
       "brindle-run: no project folder at " + empty.string() + ": " + (empty / "data").string() + ": missing"},
      {"brindle-run: a database file missing", [&] { fs::remove(project / "data" / "database" / "AnimeSet.dat"); },
       run + Quoted(project) + stage,
       "brindle-run: cannot read the database of " + project.string() + ": data\\database\\AnimeSet.dat: missing"},
      {"brindle-run: the system data a folder",
       [&] {
         fs::copy_file(project / "default" / "database" / "AnimeSet.dat",
                       project / "data" / "database" / "AnimeSet.dat");
         fs::remove(project / "data" / "System.dat");
         FolderInPlace(project / "data" / "System.dat");
       },
       run + Quoted(project) + stage,
       "brindle-run: cannot read the system data of " + project.string() + ": data\\System.dat: is a folder"},
      {"brindle-run: a replay missing", [] {},
       run + Quoted(sampletest::SampleDir()) + " --replay " + Quoted(tmp.path() / "none.rpl4_791") + " --frames 3",
       "brindle-run: cannot read the replay " + (tmp.path() / "none.rpl4_791").string() + ": missing"},
      {"brindle-run: a stage cut short",
       [&] {
         testsupport::WriteFileBytes(noPalette / "data" / "stg4" / "c01-1.stg4_000", {1, 2});
       },
       run + Quoted(noPalette) + " 'data\\stg4\\c01-1.stg4_000' --frames 3",
       "brindle-run: cannot load the stage data\\stg4\\c01-1.stg4_000: version word: needs 4 bytes, 2 left, at byte 0"},
      {"brindle-run: the palette picture missing", [&] { fs::remove(noPalette / "bmp" / "plt" / "Palette.bmp"); },
       run + Quoted(noPalette) + stage,
       "brindle-run: cannot start the off-screen screen for " + noPalette.string() +
           ": bmp\\plt\\Palette.bmp: missing"},
      {"brindle-data: check of no folder", [] {}, bin + "/brindle-data check " + Quoted(tmp.path() / "none"),
       "brindle-data: no project folder at " + (tmp.path() / "none").string() + ": missing"},
      {"brindle-data: a dump of a folder", [] {}, bin + "/brindle-data dump sound " + Quoted(empty),
       "brindle-data: " + empty.string() + ": is a folder"},
      {"brindle-data: an output name without a code-page-932 form", [] {},
       bin + "/brindle-data resave sound " + Quoted(sampletest::SampleDir() / "data" / "database" / "Sound.dat") + " " +
           Quoted(tmp.path() / "\xF0\x9F\x98\x80.dat"),
       "brindle-data: bad path " + (tmp.path() / "\xF0\x9F\x98\x80.dat").string() +
           ": a name in it has no code-page-932 form, or holds a backslash"},
      {"brindle-data: a folder in the output's place", [&] { FolderInPlace(tmp.path() / "Sound.dat"); },
       bin + "/brindle-data resave sound " + Quoted(sampletest::SampleDir() / "data" / "database" / "Sound.dat") + " " +
           Quoted(tmp.path() / "Sound.dat"),
       "brindle-data: cannot write " + (tmp.path() / "Sound.dat").string() +
           ": not put in place of the old file: " + kIsAFolder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    int status = -1;
    EXPECT_EQ(LastErrorLine(c.command, &status), c.line);
    EXPECT_EQ(status, c.status);
  }
}

}  // namespace
