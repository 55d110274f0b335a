// ctest-label: scripts
// scripts/check-frame-cost run with bench/frame_instructions.sh as they are,
// copied into a small tree of their own, over a stand-in bench and a
// stand-in callgrind that reports counts set here: a frame dearer than its
// kept figure by more than 3 % fails, one within it passes, and a case that
// cannot be counted fails. Neither valgrind nor a release build is needed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace check_frame_cost_test {
namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& path, const std::string& text, bool executable = false) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  if (executable) chmod(path.c_str(), 0755);
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A case of the stand-in bench and the instructions its counted frames take
// in all (4 frames: millions per frame times 4e6); a negative count makes
// the counting run fail.
struct BenchCase {
  std::string name;
  long long instructions;
};

struct CheckRun {
  int status = -1;
  std::string output;
};

// Copies the check and the counting script into `dir`/tree, writes the kept
// figures, a bench that lists `cases` and a valgrind that reports their
// counts, and runs the check on the stand-in build folder.
CheckRun RunCheck(const fs::path& dir, const std::string& kept, const std::vector<BenchCase>& cases) {
  const char* source = std::getenv("BRINDLE_SOURCE_DIR");
  const fs::path root = source ? fs::path(source) : fs::path();
  const fs::path tree = dir / "tree";
  for (const char* f : {"scripts/check-frame-cost", "bench/frame_instructions.sh"}) {
    fs::create_directories((tree / f).parent_path());
    fs::copy_file(root / f, tree / f);
  }
  WriteText(tree / "bench/frame-instructions.txt", kept);
  std::string list, counts;
  for (const BenchCase& c : cases) {
    list += c.name + "/iterations:4\n";
    counts += "  '^" + c.name + "/iterations:4$') " +
              (c.instructions < 0 ? std::string("exit 1")
                                  : "echo 'totals: " + std::to_string(c.instructions) + "' >\"$out\"") +
              " ;;\n";
  }
  WriteText(dir / "build/bench/bench_engine_frame_bench",
            "#!/bin/sh\n[ \"$1\" = --benchmark_list_tests ] && printf '%s' '" + list + "'\nexit 0\n", true);
  // Called as valgrind --tool=callgrind --callgrind-out-file=FILE ... BENCH --benchmark_filter=^CASE$.
  WriteText(dir / "bin/valgrind",
            "#!/bin/sh\nout=\nfilter=\nfor a; do\n  case $a in\n    --callgrind-out-file=*) out=${a#*=} ;;\n"
            "    --benchmark_filter=*) filter=${a#*=} ;;\n  esac\ndone\ncase $filter in\n" +
                counts + "  *) exit 1 ;;\nesac\n",
            true);
  const fs::path log = dir / "check.log";
  const std::string cmd = "env -u FRAMES PATH='" + (dir / "bin").string() + ":/usr/bin:/bin' bash '" +
                          (tree / "scripts/check-frame-cost").string() + "' '" + (dir / "build").string() + "' >'" +
                          log.string() + "' 2>&1";
  const int status = std::system(cmd.c_str());
  return CheckRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(log)};
}

TEST(CheckFrameCost, AFrameDearerThanItsKeptFigureByMoreThanThreePercentFails) {
  // Kept at 100 M instructions a frame; counted over 4 frames.
  const std::string kept = "# kept figures\nBM_Frame/250 100.00\n";
  struct Case {
    const char* what;
    long long instructions;
    int status;
    const char* told;
  } const cases[] = {
      {"a kept figure far under the count", 1000000000LL, 1,
       "BM_Frame/250: 250.00 M instructions per frame, kept 100.00 M: more than 3 % above (FAILED)"},
      {"3.2 % over", 412800000LL, 1,
       "BM_Frame/250: 103.20 M instructions per frame, kept 100.00 M: more than 3 % above (FAILED)"},
      {"2 % over", 408000000LL, 0, "BM_Frame/250: 102.00 M instructions per frame, kept 100.00 M\n"},
      {"2.9 % over", 411600000LL, 0, "BM_Frame/250: 102.90 M instructions per frame, kept 100.00 M\n"},
      {"the same", 400000000LL, 0, "BM_Frame/250: 100.00 M instructions per frame, kept 100.00 M\n"},
      {"a count far under the kept figure", 40000000LL, 0,
       "BM_Frame/250: 10.00 M instructions per frame, kept 100.00 M\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const CheckRun run = RunCheck(dir.path(), kept, {{"BM_Frame/250", c.instructions}});
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.told), std::string::npos) << run.output;
  }
}

// Every kept case is counted: one over its figure fails the run even when
// the others pass, and so does one the bench lacks, one whose count fails,
// and a kept file with no case at all.
TEST(CheckFrameCost, EveryKeptCaseIsCountedAndOneThatCannotBeFailsTheRun) {
  struct Case {
    const char* what;
    const char* kept;
    std::vector<BenchCase> bench;
    int status;
    std::vector<std::string> told;
  } const cases[] = {
      {"both within",
       "BM_A 10.00\nBM_B 20.00\n",
       {{"BM_A", 40000000LL}, {"BM_B", 80000000LL}},
       0,
       {"BM_A: 10.00 M instructions per frame, kept 10.00 M\n",
        "BM_B: 20.00 M instructions per frame, kept 20.00 M\n"}},
      {"the second over",
       "BM_A 10.00\nBM_B 20.00\n",
       {{"BM_A", 40000000LL}, {"BM_B", 84000000LL}},
       1,
       {"BM_A: 10.00 M instructions per frame, kept 10.00 M\n",
        "BM_B: 21.00 M instructions per frame, kept 20.00 M: more than 3 % above (FAILED)"}},
      {"a case the bench lacks",
       "BM_A 10.00\nBM_Gone 20.00\n",
       {{"BM_A", 40000000LL}},
       1,
       {"BM_A: 10.00 M instructions per frame, kept 10.00 M\n", "BM_Gone: the bench has no such case"}},
      {"a case whose count fails",
       "BM_A 10.00\nBM_B 20.00\n",
       {{"BM_A", 40000000LL}, {"BM_B", -1}},
       1,
       {"BM_B/iterations:4: the run failed", "BM_B: not counted"}},
      {"no case kept", "# nothing kept\n\n", {{"BM_A", 40000000LL}}, 1, {"bench/frame-instructions.txt holds no case"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const CheckRun run = RunCheck(dir.path(), c.kept, c.bench);
    EXPECT_EQ(run.status, c.status) << run.output;
    for (const std::string& line : c.told) EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
  }
}

TEST(CheckFrameCost, ABuildWithoutTheBenchFails) {
  testsupport::TempDir dir;
  RunCheck(dir.path(), "BM_A 10.00\n", {{"BM_A", 40000000LL}});
  fs::remove(dir.path() / "build/bench/bench_engine_frame_bench");
  const fs::path log = dir.path() / "check.log";
  const int status = std::system(("bash '" + (dir.path() / "tree/scripts/check-frame-cost").string() + "' '" +
                                  (dir.path() / "build").string() + "' >'" + log.string() + "' 2>&1")
                                     .c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
  EXPECT_NE(ReadText(log).find("bench_engine_frame_bench: no such program"), std::string::npos) << ReadText(log);
}

}  // namespace
}  // namespace check_frame_cost_test
