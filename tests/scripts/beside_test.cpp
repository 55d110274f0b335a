// ctest-label: scripts
// scripts/beside.sh, the builds scripts/test runs beside the tests: a build
// that fails is told with its errors and fails the wait, one runs at the
// lowest priority, and stopping one ends everything it started.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TestSupport.h"

namespace beside_test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct ScriptRun {
  int status = -1;
  std::string output;
};

// Runs `script` in bash with scripts/beside.sh sourced and T set to `dir`.
ScriptRun Bash(const fs::path& dir, const std::string& script) {
  const char* source = std::getenv("BRINDLE_SOURCE_DIR");
  const fs::path lib = fs::path(source ? source : "") / "scripts/beside.sh";
  const fs::path file = dir / "script.sh";
  std::ofstream(file) << "set -u\nT='" << dir.string() << "'\nsource '" << lib.string() << "'\n" << script << "\n";
  const fs::path log = dir / "script.log";
  const int status = std::system(("bash '" + file.string() + "' >'" + log.string() + "' 2>&1").c_str());
  return ScriptRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(log)};
}

TEST(Beside, TheWaitTellsAFailedBuildWithItsErrorsAndItsStatus) {
  struct Case {
    const char* command;
    int status;
    bool told;
  } cases[] = {
      {"sh -c 'echo \"[1/2] Building\"; echo \"x.cpp:3:1: error: slip\"; exit 2'", 2, true},
      {"sh -c 'echo \"[2/2] Linking\"'", 0, false},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    const ScriptRun run = Bash(dir.path(), std::string("beside_start \"$T/build.log\" ") + c.command +
                                               "\nbeside_wait \"$beside_pid\" \"$T/build.log\" \"The release build\""
                                               "\necho \"status $?\"");
    SCOPED_TRACE(c.command);
    EXPECT_NE(run.output.find("status " + std::to_string(c.status)), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("x.cpp:3:1: error: slip") != std::string::npos, c.told) << run.output;
    EXPECT_EQ(run.output.find("The release build failed (see " + dir.str() + "/build.log)") != std::string::npos,
              c.told)
        << run.output;
  }
}

// Its own nice value, and its session's where the kernel schedules sessions
// as groups (autogroup): a build at nice 19 in a group at nice 0 would take
// its group's share of the cores from the tests.
TEST(Beside, ABuildRunsAtTheLowestPriority) {
  testsupport::TempDir dir;
  // The nice value is the 19th field of /proc/PID/stat.
  const ScriptRun run = Bash(dir.path(),
                             "beside_start \"$T/build.log\" sh -c 'cut -d\" \" -f19 /proc/self/stat; "
                             "sed \"s/.* nice /group /\" /proc/self/autogroup 2>/dev/null || echo no groups'\n"
                             "beside_wait \"$beside_pid\" \"$T/build.log\" build\ncat \"$T/build.log\"");
  EXPECT_EQ(run.status, 0) << run.output;
  const bool groups = fs::exists("/proc/self/autogroup");
  EXPECT_EQ(run.output, groups ? "19\ngroup 19\n" : "19\nno groups\n");
}

TEST(Beside, StoppingABuildEndsWhatItStarted) {
  testsupport::TempDir dir;
  // The build starts a compiler of its own (a long sleep) and says its id;
  // the stop comes while both run. Each end is awaited for at most 10 s.
  const ScriptRun run = Bash(dir.path(), R"(
beside_start "$T/build.log" sh -c 'sleep 300 & echo $! >"$1/compiler"; wait' sh "$T"
for i in $(seq 100); do [ -s "$T/compiler" ] && break; sleep 0.1; done
beside_stop "$beside_pid"
for i in $(seq 100); do kill -0 "$beside_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$beside_pid" 2>/dev/null; then kill -9 "$beside_pid"; echo "build still runs"
else wait "$beside_pid"; echo "build ended $?"; fi
c=$(cat "$T/compiler")
ended() { s=$(awk '{ print $3 }' "/proc/$c/stat" 2>/dev/null); [ -z "$s" ] || [ "$s" = Z ]; }
for i in $(seq 100); do ended && break; sleep 0.1; done
if ended; then echo "compiler ended"; else kill -9 "$c"; echo "compiler still runs"; fi
)");
  EXPECT_NE(run.output.find("build ended 143"), std::string::npos) << run.output;  // by SIGTERM
  EXPECT_NE(run.output.find("compiler ended"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace beside_test
