// ctest-label: scripts
// scripts/check-frame-cost run with bench/frame_instructions.sh as they are,
// copied into a small tree of their own, over a stand-in bench and a
// stand-in callgrind that reports counts set here, frame by frame: the first
// 4 frames and a steady frame (the mean of the 64 after them) are each held
// to their kept figure, 3 % over failing; a case that cannot be counted
// fails. Neither valgrind nor a release build is needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scripts/script_tree.h"
#include "tests/support/TestSupport.h"

namespace check_frame_cost_test {
namespace {

namespace fs = std::filesystem;
using script_tree::ScriptRun;

// A case of the stand-in bench: the instructions each of its first 4 frames
// takes, then each frame after them, and how many frames its run dumps (it
// is asked for 68; -1 makes the run fail).
struct BenchCase {
  std::string name;
  long long first;
  long long steady;
  int dumps = 68;
};

// Copies the check and the counting script into `dir`/tree, writes the kept
// figures, a bench that lists `cases` and a valgrind that dumps their
// frames, and runs the check on the stand-in build folder.
ScriptRun RunCheck(const fs::path& dir, const std::string& kept, const std::vector<BenchCase>& cases) {
  script_tree::CopyIntoTree(dir, {"scripts/check-frame-cost", "bench/frame_instructions.sh"});
  script_tree::WriteText(dir / "tree/bench/frame-instructions.txt", kept);
  std::string list, counts;
  for (const BenchCase& c : cases) {
    list += "printf '%s/iterations:%s\\n' '" + c.name + "' \"$BRINDLE_FRAME_ITERATIONS\"\n";
    // Only a run of 68 frames is known to the stand-in.
    counts += "  '^" + c.name + "/iterations:68$') " +
              (c.dumps < 0 ? std::string("exit 1")
                           : "frames " + std::to_string(c.first) + " " + std::to_string(c.steady) + " " +
                                 std::to_string(c.dumps)) +
              " ;;\n";
  }
  script_tree::WriteText(dir / "build/bench/bench_engine_frame_bench",
                         "#!/bin/sh\n[ \"$1\" = --benchmark_list_tests ] || exit 0\n" + list, true);
  // frames FIRST STEADY DUMPS: a dump a frame, as --dump-after writes them.
  script_tree::WriteValgrind(dir,
                             "frames() {\n  i=1\n  while [ $i -le $3 ]; do\n    v=$2; [ $i -le 4 ] && v=$1\n"
                             "    echo \"totals: $v\" >\"$out.$i\"\n    i=$((i + 1))\n  done\n}\n"
                             "case $filter in\n" +
                                 counts + "  *) exit 1 ;;\nesac\n");
  return script_tree::RunInTree(dir, "scripts/check-frame-cost", "'" + (dir / "build").string() + "'", "FIRST STEADY");
}

TEST(CheckFrameCost, AFigureDearerThanItsKeptOneByMoreThanThreePercentFails) {
  // Kept at 100 M instructions over the first frames, 120 M a steady frame.
  const std::string kept = "# kept figures\nBM_Frame/250 100.00 120.00\n";
  const std::string first = "BM_Frame/250: the first 4 frames ";
  const std::string steady = "BM_Frame/250: a steady frame ";
  struct Case {
    const char* what;
    long long first, steady;
    int status;
    std::vector<std::string> told;
  } const cases[] = {
      {"both the same",
       100000000LL,
       120000000LL,
       0,
       {first + "100.00 M instructions per frame, kept 100.00 M\n",
        steady + "120.00 M instructions per frame, kept 120.00 M\n"}},
      {"a steady frame far over the kept one",
       100000000LL,
       300000000LL,
       1,
       {first + "100.00 M instructions per frame, kept 100.00 M\n",
        steady + "300.00 M instructions per frame, kept 120.00 M: more than 3 % above (FAILED)"}},
      {"a steady frame 3.2 % over",
       100000000LL,
       123840000LL,
       1,
       {steady + "123.84 M instructions per frame, kept 120.00 M: more than 3 % above (FAILED)"}},
      {"a steady frame 2.9 % over",
       100000000LL,
       123480000LL,
       0,
       {steady + "123.48 M instructions per frame, kept 120.00 M\n"}},
      {"the first frames 3.2 % over",
       103200000LL,
       120000000LL,
       1,
       {first + "103.20 M instructions per frame, kept 100.00 M: more than 3 % above (FAILED)",
        steady + "120.00 M instructions per frame, kept 120.00 M\n"}},
      {"the first frames 2 % over",
       102000000LL,
       120000000LL,
       0,
       {first + "102.00 M instructions per frame, kept 100.00 M\n"}},
      {"the first frames 2.9 % over",
       102900000LL,
       120000000LL,
       0,
       {first + "102.90 M instructions per frame, kept 100.00 M\n"}},
      {"both far under",
       10000000LL,
       12000000LL,
       0,
       {first + "10.00 M instructions per frame, kept 100.00 M\n",
        steady + "12.00 M instructions per frame, kept 120.00 M\n"}},
  };
  script_tree::ExpectCases(cases, [&](const fs::path& dir, const Case& c) {
    return RunCheck(dir, kept, {{"BM_Frame/250", c.first, c.steady}});
  });
}

// Every kept case is counted: one over its figure fails the run even when
// the others pass, and so does one the bench lacks, one whose count fails or
// dumps fewer frames than it was asked for, a kept line short of a figure,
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
       "BM_A 10.00 11.00\nBM_B 20.00 21.00\n",
       {{"BM_A", 10000000LL, 11000000LL}, {"BM_B", 20000000LL, 21000000LL}},
       0,
       {"BM_A: a steady frame 11.00 M instructions per frame, kept 11.00 M\n",
        "BM_B: a steady frame 21.00 M instructions per frame, kept 21.00 M\n"}},
      {"the second over",
       "BM_A 10.00 11.00\nBM_B 20.00 21.00\n",
       {{"BM_A", 10000000LL, 11000000LL}, {"BM_B", 20000000LL, 22000000LL}},
       1,
       {"BM_A: a steady frame 11.00 M instructions per frame, kept 11.00 M\n",
        "BM_B: a steady frame 22.00 M instructions per frame, kept 21.00 M: more than 3 % above (FAILED)"}},
      {"a case the bench lacks",
       "BM_A 10.00 11.00\nBM_Gone 20.00 21.00\n",
       {{"BM_A", 10000000LL, 11000000LL}},
       1,
       {"BM_A: a steady frame 11.00 M instructions per frame, kept 11.00 M\n", "BM_Gone: the bench has no such case"}},
      {"a case whose count fails",
       "BM_A 10.00 11.00\nBM_B 20.00 21.00\n",
       {{"BM_A", 10000000LL, 11000000LL}, {"BM_B", 20000000LL, 21000000LL, -1}},
       1,
       {"BM_B/iterations:68: the run failed", "BM_B: not counted"}},
      {"a case whose run dumps a frame short",
       "BM_A 10.00 11.00\n",
       {{"BM_A", 10000000LL, 11000000LL, 67}},
       1,
       {"BM_A/iterations:68: 67 frames counted of 68", "BM_A: not counted"}},
      {"a kept case without its steady figure",
       "BM_A 10.00\n",
       {{"BM_A", 10000000LL, 11000000LL}},
       1,
       {"bench/frame-instructions.txt: BM_A keeps no first frames' and steady frame's figures"}},
      {"no case kept",
       "# nothing kept\n\n",
       {{"BM_A", 10000000LL, 11000000LL}},
       1,
       {"bench/frame-instructions.txt holds no case"}},
  };
  script_tree::ExpectCases(cases, [](const fs::path& dir, const Case& c) { return RunCheck(dir, c.kept, c.bench); });
}

TEST(CheckFrameCost, ABuildWithoutTheBenchFails) {
  testsupport::TempDir dir;
  RunCheck(dir.path(), "BM_A 10.00 11.00\n", {{"BM_A", 10000000LL, 11000000LL}});
  script_tree::ExpectFailsWithoutProgram(dir.path(), "scripts/check-frame-cost", "bench_engine_frame_bench");
}

}  // namespace
}  // namespace check_frame_cost_test
