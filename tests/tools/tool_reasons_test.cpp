// ctest-label: tools
// A tool that fails says why: each failing step of make-sample-project, of
// brindle-data and of brindle-run carries the reason (the system's error
// text, or what is wrong with the file), the disk's faults coming through
// the disk hook or from a folder standing where a file goes (which holds
// for root too). A close signal ends a tool with status 128 + its number
// and a line naming it, and leaves no temporary of a save behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/Replay.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "media/input/Input.h"
#include "platform/FileSystem.h"
#include "platform/SaveQueue.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/Wait.h"
#include "tests/tools/sample_fixture.h"
#include "tools/toolkit/DataKinds.h"
#include "tools/toolkit/PrivateLog.h"
#include "tools/toolkit/SampleProject.h"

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
const std::string kNotAFolder = std::strerror(ENOTDIR);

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
  // The runs' logs go into the test's folder, removed at its end.
  const std::string run = "TMPDIR=" + Quoted(tmp.path()) + " " + bin + "/brindle-run ",
                    stage = " 'data\\stg4\\World1-1.stg4_000' --frames 3";
  // A regular file on a path's way; a path of more than 259 bytes.
  const fs::path afile = tmp.path() / "afile", longOut = tmp.path() / std::string(150, 'd') / std::string(150, 'e');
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
      {"brindle-data: check of a path through a file", [&] { testsupport::WriteFileBytes(afile, {'x'}); },
       bin + "/brindle-data check " + Quoted(afile / "p"),
       "brindle-data: no project folder at " + (afile / "p").string() + ": cannot be looked at (" + kNotAFolder + ")"},
      {"brindle-data: check of a file", [] {}, bin + "/brindle-data check " + Quoted(afile),
       "brindle-data: no project folder at " + afile.string() + ": not a folder"},
      {"brindle-run: a project path through a file", [] {}, run + Quoted(afile / "p") + stage,
       "brindle-run: no project folder at " + (afile / "p").string() + ": " + (afile / "p" / "data").string() +
           ": cannot be looked at (" + kNotAFolder + ")"},
      {"brindle-data: an output path longer than 259 bytes", [] {},
       bin + "/brindle-data resave sound " + Quoted(sampletest::SampleDir() / "data" / "database" / "Sound.dat") + " " +
           Quoted(longOut),
       "brindle-data: cannot write " + longOut.string() + ": the path is longer than 259 bytes"},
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

// A database folder that is a file is one failure of the check, by that
// reason: no database file is named "missing" for it.
TEST(ToolReasons, TheCheckTellsOnceThatTheDatabaseFolderIsNoFolder) {
  testsupport::TempDir tmp;
  const fs::path project = tmp.path() / "p";
  fs::copy(sampletest::SampleDir(), project, fs::copy_options::recursive);
  fs::remove_all(project / "data" / "database");
  testsupport::WriteFileBytes(project / "data" / "database", {'x'});
  int status = -1;
  const std::string out =
      sampletest::CommandOutput(std::string(BRINDLE_TOOLS_BIN) + "/brindle-data check " + Quoted(project), &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "FAIL data\\database\n    why: not a folder\n");
}

// brindle-run takes its close signals as its first step: SIGTERM ends a run
// with status 143 and its line, its log kept. The run's frames go to a pipe
// nobody reads, so it waits there (a frame's line is some 500 bytes, and the
// sample's play goes on for thousands of frames) and cannot have ended
// before the signal comes.
TEST(ToolReasons, ARunEndedBySigtermSaysSo) {
  testsupport::TempDir tmp;
  const fs::path temp = tmp.path() / "temp", err = tmp.path() / "err.txt";
  fs::create_directories(temp);
  const std::string exe = std::string(BRINDLE_TOOLS_BIN) + "/brindle-run", project = sampletest::SampleDir().string();
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGTERM, SIG_DFL);
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &term, nullptr);
    setenv("TMPDIR", temp.c_str(), 1);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errFd < 0 || dup2(out[1], 1) < 0 || dup2(errFd, 2) < 0) _exit(120);
    execl(exe.c_str(), exe.c_str(), project.c_str(), "data\\stg4\\World1-1.stg4_000", "--frames", "100000000",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  // The run's frames have begun; it waits once the pipe is full.
  const bool waiting = testsupport::WaitFor(
      [&] {
        int queued = 0;
        return ioctl(out[0], FIONREAD, &queued) == 0 && queued > 0;
      },
      std::chrono::seconds(testsupport::Scaled(120)));
  EXPECT_TRUE(waiting) << "the run wrote no frames";
  kill(pid, SIGTERM);
  int status = 0;
  const bool ended = testsupport::WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; },
                                          std::chrono::seconds(testsupport::Scaled(120)));
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(out[0]);
  EXPECT_TRUE(ended);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  const std::vector<unsigned char> errBytes = testsupport::ReadFileBytes(err);
  EXPECT_EQ(std::string(errBytes.begin(), errBytes.end()), "brindle-run: ended by SIGTERM\n");
  // The run's log stays for the user to read.
  int logs = 0;
  for (const auto& e : fs::directory_iterator(temp)) logs += fs::exists(e.path() / "brindle-run.txt") ? 1 : 0;
  EXPECT_EQ(logs, 1);
}

// The disk hook of a child that holds the first write into a save's
// temporary whose path holds g_heldMarker: the child tells the test through
// g_heldTold, then waits there until a signal ends it.
char g_heldMarker[64];
int g_heldTold = -1;

int HoldTemporaryWrite(DiskCall call, int fd, const char* name) {
  if (call != DiskCall::Write || name) return 0;
  char link[64], path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 0) return 0;
  path[n] = '\0';
  if (!std::strstr(path, g_heldMarker)) return 0;
  if (write(g_heldTold, "w", 1) != 1) _exit(121);
  for (;;) pause();
}

// The save temporaries ("NAME.tmpPID_N") anywhere below `dir`.
std::vector<std::string> TemporariesBelow(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (platform::IsSaveTempName(e.path().filename().string())) found.push_back(e.path().string());
  return found;
}

// A close signal in the middle of a tool's save ends the tool with status
// 128 + the signal's number and its line, and leaves no temporary behind:
// the old file as it was, or none. Each case runs in a child what its
// program runs (the program's close signals taken as its first step, then
// its saving step), with the write into the save's temporary held by the
// disk hook until SIGTERM comes.
TEST(ToolReasons, ACloseSignalDuringASaveLeavesNoTemporaryBehind) {
  const struct Case {
    const char* name;
    const char* program;
    const char* held;  // a part of the held temporary's path
    std::function<bool(const fs::path& dir)> save;
    const char* old;  // a file of `dir` the save replaces, made with "old" in it first (none: empty)
  } cases[] = {
      {"resave's output", "brindle-data", "out.dat.tmp",
       [](const fs::path& dir) {
         std::string source, out;
         return tools::NativeToDataPath((sampletest::SampleDir() / "data" / "database" / "Sound.dat").string(),
                                        source) &&
                tools::NativeToDataPath((dir / "out.dat").string(), out) &&
                tools::FindDataKind("sound")->resave(source, out, nullptr);
       },
       "out.dat"},
      {"a run's recording", "brindle-run", ".rpl4_791.tmp",
       [](const fs::path& dir) {
         // As a run saves its recording: handed to the save worker, waited for.
         std::string out;
         if (!tools::NativeToDataPath((dir / "run.rpl4_791").string(), out)) return false;
         cReplay replay;
         cStage stage, scalars;
         cSaveData save;
         return platform::SaveAndWait(
             [&](platform::SaveOutcome told) { return replay.SaveFile(out, stage, scalars, save, std::move(told)); });
       },
       "run.rpl4_791"},
      {"a bitmap of the sample project", "make-sample-project", ".bmp.tmp",
       [](const fs::path& dir) { return tools::MakeSampleProject((dir / "p").string(), nullptr); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp;
    const fs::path dir = tmp.path() / "out", err = tmp.path() / "err.txt";
    fs::create_directories(dir);
    if (*c.old) testsupport::WriteFileBytes(dir / c.old, {'o', 'l', 'd'});
    int told[2];
    ASSERT_EQ(pipe2(told, O_CLOEXEC), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(told[0]);
      const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (errFd < 0 || dup2(errFd, 2) < 0) _exit(120);
      // Whatever runs the tests may have blocked SIGTERM or taken it.
      signal(SIGTERM, SIG_DFL);
      sigset_t term;
      sigemptyset(&term);
      sigaddset(&term, SIGTERM);
      sigprocmask(SIG_UNBLOCK, &term, nullptr);
      std::snprintf(g_heldMarker, sizeof g_heldMarker, "%s", c.held);
      g_heldTold = told[1];
      tools::EndAtCloseSignals(c.program);
      platform::SetDiskFaultHook(HoldTemporaryWrite);
      c.save(dir);
      _exit(122);  // the save was never held
    }
    close(told[1]);
    struct pollfd held = {told[0], POLLIN, 0};
    const bool wasHeld = poll(&held, 1, testsupport::Scaled(60) * 1000) == 1 && (held.revents & POLLIN);
    close(told[0]);
    EXPECT_TRUE(wasHeld) << "the save never wrote its temporary";
    // The temporary is there while its write is held.
    EXPECT_EQ(TemporariesBelow(dir).size(), wasHeld ? 1u : 0u);
    kill(pid, wasHeld ? SIGTERM : SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    const std::vector<unsigned char> errBytes = testsupport::ReadFileBytes(err);
    EXPECT_EQ(std::string(errBytes.begin(), errBytes.end()), std::string(c.program) + ": ended by SIGTERM\n");
    EXPECT_EQ(TemporariesBelow(dir), std::vector<std::string>{});
    if (*c.old) {
      EXPECT_EQ(testsupport::ReadFileBytes(dir / c.old), (std::vector<unsigned char>{'o', 'l', 'd'}));
    }
  }
}

}  // namespace
