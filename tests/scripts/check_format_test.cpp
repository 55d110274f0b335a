// ctest-label: scripts
// scripts/check-format run as it is, copied into a small tree of its own
// that git knows: it names each file that differs from .clang-format, and a
// clang-format that cannot read its settings fails the run with its words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/scripts/script_tree.h"

namespace check_format_test {
namespace {

namespace fs = std::filesystem;

TEST(CheckFormat, NamesEachFileThatDiffersAndTellsSettingsItCannotRead) {
  const struct Case {
    const char* what;
    const char* settings;
    const char* source;
    int status;
    std::vector<std::string> told;
  } cases[] = {
      {"a file that differs",
       "BasedOnStyle: Google\n",
       "int  x;\n",
       1,
       {"These files differ from .clang-format (run clang-format -i on them):\na.cpp\n"}},
      {"settings it cannot read",
       "BasedOnStyle: [Goo\n",
       "int x;\n",
       1,
       {"Error reading", "clang-format failed (xargs status 123; see build/format.log)"}},
      {"every file as its settings have it", "BasedOnStyle: Google\n", "int x;\n", 0, {}},
  };
  script_tree::ExpectCases(cases, [](const fs::path& dir, const Case& c) {
    script_tree::CopyIntoTree(dir, {"scripts/check-format"});
    script_tree::WriteText(dir / "tree/.clang-format", c.settings);
    script_tree::WriteText(dir / "tree/a.cpp", c.source);
    const std::string git = "git -C '" + (dir / "tree").string() + "' ";
    EXPECT_EQ(std::system((git + "init -q && " + git + "add -A").c_str()), 0);
    return script_tree::RunInTree(dir, "scripts/check-format", "");
  });
}

}  // namespace
}  // namespace check_format_test
