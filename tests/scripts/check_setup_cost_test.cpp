// ctest-label: scripts
// scripts/check-setup-cost run as it is, copied into a small tree of its
// own, over a stand-in bench and a stand-in callgrind whose set-up of a
// stage of N placed characters takes instructions set here: the difference
// of the two cases per character added is held to the kept figure, 3 % over
// failing; every kept line is counted, and a case that cannot be counted
// fails. Neither valgrind nor a release build is needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/scripts/script_tree.h"
#include "tests/support/TestSupport.h"

namespace check_setup_cost_test {
namespace {

namespace fs = std::filesystem;
using script_tree::ScriptRun;

// The stand-in bench: one set-up of a stage of N placed characters takes
// `stage` + N * `chara` instructions inside SetStage; it has a case for
// each of `counts`, and the run of a case in `failing` fails.
struct SetUpBench {
  long long stage;
  long long chara;
  std::vector<int> counts = {1000, 3000};
  std::vector<int> failing = {};
};

ScriptRun RunCheck(const fs::path& dir, const std::string& kept, const SetUpBench& bench) {
  script_tree::CopyIntoTree(dir, {"scripts/check-setup-cost"});
  script_tree::WriteText(dir / "tree/bench/setup-instructions.txt", kept);
  script_tree::WriteText(dir / "build/bench/bench_chara_setup_bench", "#!/bin/sh\nexit 0\n", true);
  std::string known, failing;
  for (int n : bench.counts) known += " " + std::to_string(n);
  for (int n : bench.failing) failing += " " + std::to_string(n);
  // The run sets up the stage BRINDLE_SETUP_ITERATIONS times and names its
  // case on its output, as the bench does.
  script_tree::WriteValgrind(dir,
                             "n=${filter#^BM_PlacedCharaSetup/}\nn=${n%%(*}\n"
                             "for f in" +
                                 failing + "; do [ \"$f\" = \"$n\" ] && exit 1; done\nfor k in" + known +
                                 "; do\n  [ \"$k\" = \"$n\" ] || continue\n  echo \"BM_PlacedCharaSetup/$n/iterations:"
                                 "$BRINDLE_SETUP_ITERATIONS\"\n  echo \"totals: $(( (" +
                                 std::to_string(bench.stage) + " + n * " + std::to_string(bench.chara) +
                                 ") * BRINDLE_SETUP_ITERATIONS ))\" >\"$out\"\ndone\nexit 0\n");
  return script_tree::RunInTree(dir, "scripts/check-setup-cost", "'" + (dir / "build").string() + "'");
}

TEST(CheckSetupCost, ASetUpDearerThanItsKeptFigureByMoreThanThreePercentFails) {
  // Kept at 16,750 instructions a placed character; the stage itself costs
  // 5 M instructions whatever its characters, which the difference cancels.
  const std::string kept = "# kept figure\n1000 3000 16750\n";
  struct Case {
    const char* what;
    long long chara;
    int status;
    const char* told;
  } const cases[] = {
      {"the same", 16750, 0, "placed character set-up: 16750 instructions, kept 16750\n"},
      {"2.9 % over", 17235, 0, "placed character set-up: 17235 instructions, kept 16750\n"},
      {"3.2 % over", 17286, 1, "placed character set-up: 17286 instructions, kept 16750: more than 3 % above (FAILED)"},
      {"half again", 25125, 1, "placed character set-up: 25125 instructions, kept 16750: more than 3 % above (FAILED)"},
      {"far under", 1000, 0, "placed character set-up: 1000 instructions, kept 16750\n"},
  };
  script_tree::ExpectCases(cases, [&](const fs::path& dir, const Case& c) {
    return RunCheck(dir, kept, {5000000, c.chara});
  });
}

// Every kept line is counted: one over its figure fails the run even when
// the other passes, and so does a case the bench lacks, one whose run
// fails, one that counts nothing inside SetStage, and a kept file with no
// line at all.
TEST(CheckSetupCost, EveryKeptLineIsCountedAndOneThatCannotBeFailsTheRun) {
  struct Case {
    const char* what;
    const char* kept;
    SetUpBench bench;
    int status;
    std::vector<std::string> told;
  } const cases[] = {
      {"both within",
       "1000 3000 16750\n500 1000 16750\n",
       {200000, 16750, {500, 1000, 3000}},
       0,
       {"placed character set-up: 16750 instructions, kept 16750\n"}},
      {"the second over",
       "1000 3000 20000\n500 1000 16000\n",
       {200000, 16750, {500, 1000, 3000}},
       1,
       {"placed character set-up: 16750 instructions, kept 20000\n",
        "placed character set-up: 16750 instructions, kept 16000: more than 3 % above (FAILED)"}},
      {"a case the bench lacks",
       "1000 2000 16750\n",
       {200000, 16750},
       1,
       {"BM_PlacedCharaSetup/2000: the bench has no such case"}},
      {"a run that fails",
       "1000 3000 16750\n",
       {200000, 16750, {1000, 3000}, {3000}},
       1,
       {"BM_PlacedCharaSetup/3000: the run failed"}},
      {"nothing counted inside SetStage",
       "1000 3000 16750\n",
       {0, 0},
       1,
       {"BM_PlacedCharaSetup/1000: no instructions counted inside SetStage"}},
      {"no line kept", "# nothing kept\n\n", {200000, 16750}, 1, {"bench/setup-instructions.txt holds no case"}},
  };
  script_tree::ExpectCases(cases, [](const fs::path& dir, const Case& c) { return RunCheck(dir, c.kept, c.bench); });
}

TEST(CheckSetupCost, ABuildWithoutTheBenchFails) {
  testsupport::TempDir dir;
  RunCheck(dir.path(), "1000 3000 16750\n", {200000, 16750});
  script_tree::ExpectFailsWithoutProgram(dir.path(), "scripts/check-setup-cost", "bench_chara_setup_bench");
}

}  // namespace
}  // namespace check_setup_cost_test
