// ctest-label: scripts
// scripts/fuzz run as it is, copied into a small tree of its own, over
// stand-in harnesses and seed writers: every fuzzer writes its own log and
// saves its inputs under its own prefix, a finding is told with the log of
// the fuzzer that found it, and a tag two fuzzers would share fails the run
// before any starts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/scripts/script_tree.h"
#include "tests/support/TestSupport.h"

namespace fuzz_test {
namespace {

namespace fs = std::filesystem;
using script_tree::ScriptRun;

// The kinds of data file the stand-in seed writer makes corpora for, and
// the harness and corpus ("data_fuzzer stage") whose run finds a failure.
struct Fuzzers {
  std::string kinds = "stage world-map replay";
  std::string failing;
  bool seedsWritten = true;     // by make-sample-project, the first
  bool genSeedsWritten = true;  // by the generated stages' seed writer, the last
};

// Each stand-in harness says "HARNESS CORPUS PREFIX" on its output and in
// `dir`/started, and fails when it is the one `failing` names.
ScriptRun RunFuzz(const fs::path& dir, const Fuzzers& f) {
  script_tree::CopyIntoTree(dir, {"scripts/fuzz"});
  const fs::path fuzz = dir / "fuzz";
  const std::string harness =
      "#!/bin/sh\nprefix=\nfor a; do case $a in -artifact_prefix=*) prefix=${a#*=} ;; esac; corpus=$a; done\n"
      "line=\"${0##*/} $(basename \"$corpus\") $prefix\"\necho \"$line\"\necho \"$line\" >>'" +
      (dir / "started").string() + "'\n[ \"${0##*/} $(basename \"$corpus\")\" = '" + f.failing +
      "' ] && exit 1\nexit 0\n";
  for (const char* h : {"record_fuzzer", "runcode_fuzzer", "stage_fuzzer", "data_fuzzer"})
    script_tree::WriteText(fuzz / h, harness, true);
  script_tree::WriteText(fuzz / "record_fuzz_seeds", "#!/bin/sh\nmkdir -p \"$1\"\n", true);
  script_tree::WriteText(fuzz / "stage_fuzz_seeds",
                         f.genSeedsWritten ? "#!/bin/sh\nmkdir -p \"$1\"\n" : "#!/bin/sh\nexit 1\n", true);
  script_tree::WriteText(fuzz / "data_fuzz_seeds", "#!/bin/sh\nfor k in " + f.kinds + "; do mkdir -p \"$2/$k\"; done\n",
                         true);
  script_tree::WriteText(dir / "build/tools/make-sample-project",
                         f.seedsWritten ? "#!/bin/sh\nmkdir -p \"$1\"\n" : "#!/bin/sh\nexit 1\n", true);
  script_tree::WriteText(dir / "started", "");
  return script_tree::RunInTree(dir, "scripts/fuzz", "'" + fuzz.string() + "' '" + (dir / "build").string() + "' 100",
                                "BRINDLE_STAGE_FUZZ_RUNS BRINDLE_GEN_STAGE_FUZZ_RUNS BRINDLE_RUNCODE_FUZZ_RUNS");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each fuzzer started holds its log alone: the log named after its saved
// inputs' prefix ($fuzz/TAG- and $fuzz/run-TAG.log) is its own line.
TEST(Fuzz, EveryFuzzerWritesItsOwnLogAndSavesUnderItsOwnPrefix) {
  testsupport::TempDir dir;
  const ScriptRun run = RunFuzz(dir.path(), {});
  ASSERT_EQ(run.status, 0) << run.output;
  const std::vector<std::string> started = Lines(script_tree::ReadText(dir.path() / "started"));
  // The play of a stage, of generated stages, the record reader, the
  // expression evaluator and the three data kinds' readers.
  EXPECT_EQ(started.size(), 7u) << run.output;
  const std::string prefixStart = (dir.path() / "fuzz").string() + "/";
  for (const std::string& line : started) {
    SCOPED_TRACE(line);
    const size_t at = line.rfind(' ' + prefixStart);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(line.back(), '-');
    const std::string tag = line.substr(at + 1 + prefixStart.size(), line.size() - at - 2 - prefixStart.size());
    EXPECT_EQ(script_tree::ReadText(dir.path() / ("fuzz/run-" + tag + ".log")), line + "\n");
  }
}

TEST(Fuzz, AFindingIsToldWithTheLogOfTheFuzzerThatFoundIt) {
  struct Case {
    const char* failing;
    const char* tag;
  } const cases[] = {
      {"data_fuzzer stage", "stage"},
      {"stage_fuzzer stage-corpus", "stage-play"},
      {"record_fuzzer corpus", "record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    testsupport::TempDir dir;
    Fuzzers f;
    f.failing = c.failing;
    const ScriptRun run = RunFuzz(dir.path(), f);
    const std::string fuzz = (dir.path() / "fuzz").string();
    script_tree::ExpectRun(run, 1,
                           {"The fuzzer of " + std::string(c.tag) + " found a failure: input saved under " + fuzz +
                            "/ (log " + fuzz + "/run-" + c.tag + ".log)"});
    EXPECT_EQ(run.output.find("The fuzzer of", run.output.find("The fuzzer of") + 1), std::string::npos) << run.output;
    EXPECT_EQ(script_tree::ReadText(fuzz + "/run-" + c.tag + ".log"),
              std::string(c.failing) + " " + fuzz + "/" + c.tag + "-\n");
  }
}

TEST(Fuzz, ATagTwoFuzzersWouldShareFailsTheRunBeforeAnyStarts) {
  // A data kind named after another fuzzer's tag.
  for (const char* kind : {"record", "stage-play", "gen-stage"}) {
    SCOPED_TRACE(kind);
    testsupport::TempDir dir;
    Fuzzers f;
    f.kinds = std::string("stage ") + kind;
    const ScriptRun run = RunFuzz(dir.path(), f);
    script_tree::ExpectRun(run, 1, {"Two fuzzers share the tag " + std::string(kind)});
    EXPECT_EQ(script_tree::ReadText(dir.path() / "started"), "");
  }
}

TEST(Fuzz, SeedsThatCannotBeWrittenSkipTheFuzzing) {
  for (const bool first : {true, false}) {
    SCOPED_TRACE(first ? "the first seeds" : "the generated stages' seeds");
    testsupport::TempDir dir;
    Fuzzers f;
    (first ? f.seedsWritten : f.genSeedsWritten) = false;
    const ScriptRun run = RunFuzz(dir.path(), f);
    EXPECT_EQ(run.status, 3) << run.output;
    EXPECT_EQ(script_tree::ReadText(dir.path() / "started"), "");
  }
}

}  // namespace
}  // namespace fuzz_test
