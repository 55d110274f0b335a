#pragma once
// A script of ours run as it is, copied into a small tree of its own, over
// stand-in programs (a bench, valgrind, a fuzzer) written by the test in a
// folder found first on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace script_tree {

namespace fs = std::filesystem;

inline void WriteText(const fs::path& path, const std::string& text, bool executable = false) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  if (executable) chmod(path.c_str(), 0755);
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct ScriptRun {
  int status = -1;
  std::string output;
};

// Copies `files` of the source tree into `dir`/tree.
inline void CopyIntoTree(const fs::path& dir, std::initializer_list<const char*> files) {
  const char* source = std::getenv("BRINDLE_SOURCE_DIR");
  const fs::path root = source ? fs::path(source) : fs::path();
  for (const char* f : files) {
    fs::create_directories((dir / "tree" / f).parent_path());
    fs::copy_file(root / f, dir / "tree" / f);
  }
}

// Runs `dir`/tree/`script` with `args` (quoted by the caller) in bash, with
// `dir`/bin first on PATH and none of the variables `unset` (space
// separated) of the test's own environment.
inline ScriptRun RunInTree(const fs::path& dir, const std::string& script, const std::string& args,
                           const std::string& unset = "") {
  std::string env = "env";
  for (size_t at = 0, end; at < unset.size(); at = end + 1) {
    end = unset.find(' ', at);
    if (end == std::string::npos) end = unset.size();
    if (end > at) env += " -u " + unset.substr(at, end - at);
  }
  const fs::path log = dir / "script.log";
  const std::string cmd = env + " PATH='" + (dir / "bin").string() + ":/usr/bin:/bin' bash '" +
                          (dir / "tree" / script).string() + "' " + args + " >'" + log.string() + "' 2>&1";
  const int status = std::system(cmd.c_str());
  return ScriptRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(log)};
}

// The run ended with `status` and its output holds each of `told`.
inline void ExpectRun(const ScriptRun& run, int status, const std::vector<std::string>& told) {
  EXPECT_EQ(run.status, status) << run.output;
  for (const std::string& line : told)
    EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
}

// The lines a case's run tells: one, or several.
inline std::vector<std::string> ToldLines(const char* line) { return {line}; }
inline std::vector<std::string> ToldLines(const std::vector<std::string>& lines) { return lines; }

// Runs each case of a table (its `what`, `status` and `told`) in a folder
// of its own: `run(dir, c)` runs the script, which ends with the case's
// status and tells each of its lines.
template <class Cases, class Run>
void ExpectCases(const Cases& cases, Run run) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    ExpectRun(run(dir.path(), c), c.status, ToldLines(c.told));
  }
}

// `script` of the tree, run on the build folder `dir`/build once its
// `program` (under bench/) is gone, fails and names the program.
inline void ExpectFailsWithoutProgram(const fs::path& dir, const std::string& script, const std::string& program) {
  fs::remove(dir / "build/bench" / program);
  ExpectRun(RunInTree(dir, script, "'" + (dir / "build").string() + "'"), 1, {program + ": no such program"});
}

// A stand-in valgrind in `dir`/bin, called as valgrind --tool=callgrind
// --callgrind-out-file=FILE ... BENCH --benchmark_filter=REGEX: it sets $out
// to FILE and $filter to REGEX, then runs `body` (shell).
inline void WriteValgrind(const fs::path& dir, const std::string& body) {
  WriteText(dir / "bin/valgrind",
            "#!/bin/sh\nout=\nfilter=\nfor a; do\n  case $a in\n    --callgrind-out-file=*) out=${a#*=} ;;\n"
            "    --benchmark_filter=*) filter=${a#*=} ;;\n  esac\ndone\n" +
                body,
            true);
}

}  // namespace script_tree
