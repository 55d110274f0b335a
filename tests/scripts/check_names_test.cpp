// ctest-label: scripts long
// scripts/check-names run on a small tree built here: a member whose type
// letter does not say its type is named with its rule, the check reads a
// build folder configured outside the tree (unity or plain), a batch of
// sources that does not compile as one still has every name judged, a real
// compile error fails as such, and a kept result never hides a change.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace check_names_test {
namespace {

namespace fs = std::filesystem;

// The exit status and combined output of one check run. The status is -1 when bash did not exit
// normally, for instance when a signal ended it.
struct CheckRun {
  int status = -1;
  std::string output;
};

// Creates the parent folders first, so a path such as engine/Members.h can be written into a fresh
// tree.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Reads the whole file as bytes. A file that cannot be opened gives an empty string.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Both tools must be on PATH. system returns 0 only when both command -v lookups succeed.
bool HaveTools() {
  return std::system("command -v clang-tidy >/dev/null 2>&1 && command -v clang-query >/dev/null 2>&1") == 0;
}

// A tree holding the check and its rules, its program sources under
// `tree`, its build folders beside it (outside the tree).
class CheckTree {
 public:
  CheckTree() : tree_(dir_.path() / "tree"), builds_(dir_.path() / "builds") {
    const char* source = std::getenv("BRINDLE_SOURCE_DIR");
    const fs::path root = source ? fs::path(source) : fs::path();
    for (const char* f : {"scripts/check-names", "scripts/names.query", ".clang-tidy"}) {
      fs::create_directories((tree_ / f).parent_path());
      fs::copy_file(root / f, tree_ / f);
    }
    fs::create_directories(tree_ / "fuzz");
    // Every compile database below gets a tools entry from this file. fuzz/ sources have no entry
    // of their own and are read with the tools' flags.
    Write("tools/Tool.cpp", "int ToolMain() { return 0; }\n");
  }
  const fs::path& tree() const { return tree_; }
  void Write(const std::string& rel, const std::string& text) { WriteText(tree_ / rel, text); }

  // A build folder whose compile commands compile each of `sources` alone.
  fs::path Plain(const std::string& name, const std::vector<std::string>& sources) {
    // Each source gets its own entry, and Tool.cpp comes last. That last entry closes the trailing
    // comma, so {"engine/A.cpp"} gives "[A entry,Tool entry]".
    const fs::path build = builds_ / name;
    std::string db = "[";
    for (const std::string& s : sources) db += Entry(build, tree_ / s) + ",";
    db += Entry(build, tree_ / "tools/Tool.cpp") + "]";
    WriteText(build / "compile_commands.json", db);
    return build;
  }

  // A unity build folder: one unit including all of `sources`, one of the tools.
  fs::path Unity(const std::string& name, const std::vector<std::string>& sources) {
    // The unit's path follows CMake's CMakeFiles/<target>.dir/Unity layout. The database names
    // only the two units, never the sources they include by absolute path.
    const fs::path build = builds_ / name;
    const fs::path unit = build / "CMakeFiles/lib.dir/Unity/unity_0_cxx.cxx";
    std::string text;
    for (const std::string& s : sources) text += "#include \"" + (tree_ / s).string() + "\"\n";
    WriteText(unit, text);
    const fs::path tools = build / "CMakeFiles/tools.dir/Unity/unity_0_cxx.cxx";
    WriteText(tools, "#include \"" + (tree_ / "tools/Tool.cpp").string() + "\"\n");
    WriteText(build / "compile_commands.json", "[" + Entry(build, unit) + "," + Entry(build, tools) + "]");
    return build;
  }

  CheckRun Check(const fs::path& build) {
    const fs::path log = dir_.path() / "check.log";
    // Two jobs, with stdout and stderr sent to one log that is read back once bash has ended.
    const std::string cmd = "BRINDLE_CHECK_JOBS=2 bash '" + (tree_ / "scripts/check-names").string() + "' '" +
                            build.string() + "' >'" + log.string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    CheckRun run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.output = ReadText(log);
    return run;
  }

 private:
  // One compile_commands.json object. -I on the tree lets includes like "engine/Members.h"
  // resolve. The object is the file name plus .o, e.g. Members.cpp.o.
  std::string Entry(const fs::path& build, const fs::path& file) const {
    const std::string object = file.filename().string() + ".o";
    return "{\"directory\": \"" + build.string() + "\", \"command\": \"/usr/bin/c++ -I" + tree_.string() +
           " -std=c++20 -o " + object + " -c " + file.string() + "\", \"file\": \"" + file.string() + "\"}";
  }

  // dir_ is declared before tree_ and builds_, so it is constructed first. Both of the others are
  // built from dir_.path() in the constructor's initializer list.
  testsupport::TempDir dir_;
  fs::path tree_;
  fs::path builds_;
};

// A declaration placed in cMembers and the message the check must print for its line. An empty
// rule means the line must draw no finding at all.
struct Member {
  const char* declaration;
  const char* rule;     // empty: the guide allows it
  bool hidden = false;  // declared private
};

// Order matters: entry i lands on line kFirstMemberLine + i of engine/Members.h. The test walks
// the array in the same order to find each member's lines.
const Member kMembers[] = {
    {"bool m_nFlag;", "m_n is an integer"},
    {"std::string m_nText;", "m_n is an integer"},
    {"std::atomic<bool> m_nAtomicFlag;", "m_n is an integer"},
    {"bool m_nFlags[2];", "m_n is an integer"},
    {"std::vector<bool> m_nFlagList;", "m_n is an integer"},
    {"double m_nRatio;", "m_n is an integer"},
    {"std::unique_ptr<int> m_nOwned;", "m_n is an integer"},
    {"std::shared_ptr<int> m_nShared;", "m_n is an integer"},
    {"std::string m_bText;", "m_b is a flag"},
    {"std::unique_ptr<bool> m_bOwned;", "m_b is a flag"},
    {"bool m_dwFlag;", "m_dw is unsigned of 32 or 64 bits"},
    {"std::string m_dwText;", "m_dw is unsigned of 32 or 64 bits"},
    {"uint16_t m_dwNarrow;", "m_dw is unsigned of 32 or 64 bits"},
    {"const int m_dwConstSigned = 0;", "m_dw is unsigned of 32 or 64 bits"},
    {"int m_wSigned[3];", "m_w is unsigned of 16 bits"},
    {"std::atomic<bool> m_wAtomicFlag;", "m_w is unsigned of 16 bits"},
    {"uint32_t m_wWide;", "m_w is unsigned of 16 bits"},
    {"int m_byWide;", "m_by is an integer of 8 bits"},
    {"bool m_byFlag;", "m_by is an integer of 8 bits"},
    {"int m_strCount;", "m_str is a string"},
    {"std::unique_ptr<std::string> m_strOwned;", "m_str is a string"},
    {"int m_dCount;", "m_d is floating"},
    {"std::unique_ptr<double> m_dOwned;", "m_d is floating"},
    {"int m_pCount;", "m_p and m_lp are pointers"},
    {"std::optional<int*> m_pMaybe;", "m_p and m_lp are pointers"},
    {"bool m_hModule;", "m_h is a handle"},
    {"int m_rcBox;", "m_rc is a rectangle"},
    {"int m_rcThree[3];", "m_rc is a rectangle"},
    {"int* m_lpfnNot;", "m_lpfn is a function"},
    {"int* m_pszCount;", "m_psz is a pointer to characters"},
    {"int m_iCount;", "invalid case style for public member 'm_iCount'"},
    {"int m_fRatio;", "invalid case style for public member 'm_fRatio'"},
    {"int m_iHidden;", "invalid case style for private member 'm_iHidden'", true},
    {"int m_nCount;", ""},
    {"long m_nTicks[4];", ""},
    {"eMode m_nMode;", ""},
    {"eKind m_nKind;", ""},
    {"std::vector<int> m_nList;", ""},
    {"std::deque<int> m_nQueue;", ""},
    {"std::array<int, 2> m_nPair;", ""},
    {"std::atomic<int> m_nAtomic;", ""},
    {"bool m_bFlag;", ""},
    {"int m_bOldFlag;", ""},
    {"eKind m_bKindFlag;", ""},
    {"std::atomic<bool> m_bAtomicFlag;", ""},
    {"unsigned m_dwSize;", ""},
    {"uint64_t m_dwTick;", ""},
    {"unsigned short m_wWord[2];", ""},
    {"std::vector<uint16_t> m_wList;", ""},
    {"std::atomic<unsigned> m_dwAtomic;", ""},
    // A member set once, at its making, keeps its letter.
    {"const uint32_t m_dwConstSize = 0;", ""},
    {"const uint64_t m_dwConstTick = 0;", ""},
    {"const unsigned long long m_dwConstWide = 0;", ""},
    {"const uint16_t m_wConstWord = 0;", ""},
    {"const uint8_t m_byConstRed = 0;", ""},
    {"const int8_t m_byConstSigned = 0;", ""},
    {"const char m_byConstChar = 0;", ""},
    {"uint8_t m_byRed;", ""},
    {"int8_t m_bySigned;", ""},
    {"std::string m_strName;", ""},
    {"std::vector<std::string> m_strNames;", ""},
    {"double m_dRatio;", ""},
    {"int* m_pCount2;", ""},
    {"std::unique_ptr<int> m_lpOwned;", ""},
    {"std::vector<int*> m_lpList;", ""},
    {"Window* m_hWnd;", ""},
    {"std::shared_ptr<int> m_hThread;", ""},
    {"RECT m_rcClient;", ""},
    {"int m_rcSides[4];", ""},
    {"int (*m_lpfnProc)();", ""},
    {"std::function<int(int)> m_lpfnCall;", ""},
    {"const char* m_pszName;", ""},
    {"int m_Plain;", ""},
    {"int m_nHidden;", "", true},
    {"int m_PlainHidden;", "", true},
};
// Each on its own line of engine/Members.h, from line 15 on.
constexpr int kFirstMemberLine = 15;
std::string MembersHeader() {
  std::string text =
      "#pragma once\n#include <array>\n#include <atomic>\n#include <cstdint>\n#include <deque>\n"
      "#include <functional>\n#include <memory>\n#include <optional>\n#include <string>\n#include <vector>\n"
      "enum eMode { kOne, kTwo };\nenum class eKind { kA, kB };\nstruct RECT { int left, top, right, bottom; };\n"
      "struct Window; class cMembers {\n";
  for (const Member& m : kMembers) text += std::string(m.hidden ? "  private: " : "  public: ") + m.declaration + "\n";
  return text + "};\n";
}

// The lines of the check's output that name `at` (file:line:), or empty.
std::string LinesNaming(const std::string& output, const std::string& at) {
  std::string named;
  // Walks the output one line at a time. A last line with no newline ends at output.size().
  for (size_t start = 0; start < output.size();) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string line = output.substr(start, end - start);
    if (line.rfind(at, 0) == 0) named += line + "\n";
    // Skips the newline. After the last line, start passes size() and the loop stops.
    start = end + 1;
  }
  return named;
}

class CheckNames : public ::testing::Test {
 protected:
  // Without the tools, every test in the fixture is skipped rather than failed.
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "clang-tidy and clang-query are not installed (scripts/setup installs them)";
  }
};

TEST_F(CheckNames, TheTypeLetterIsHeldAgainstTheTypeInAPlainAndAUnityFolderOutsideTheTree) {
  CheckTree tree;
  tree.Write("engine/Members.h", MembersHeader());
  tree.Write("engine/Members.cpp", "#include \"engine/Members.h\"\nint use_members() { return 0; }\n");
  // fuzz/ has no commands of its own: it is read with the tools' flags.
  tree.Write("fuzz/Harness.cpp", "class cHarness {\n  bool m_nFuzz;\n};\n");
  for (const fs::path& build :
       {tree.Plain("plain", {"engine/Members.cpp"}), tree.Unity("unity", {"engine/Members.cpp"})}) {
    SCOPED_TRACE(build.string());
    const CheckRun run = tree.Check(build);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("fuzz/Harness.cpp:2:3: error: m_n is an integer"), std::string::npos) << run.output;
    // clang-tidy's rules beside clang-query's.
    EXPECT_NE(run.output.find("engine/Members.cpp:2:5: error: invalid case style for function 'use_members'"),
              std::string::npos)
        << run.output;
    // Advances once per member, in step with the header's one-member-per-line layout.
    int line = kFirstMemberLine;
    for (const Member& m : kMembers) {
      const std::string named = LinesNaming(run.output, "engine/Members.h:" + std::to_string(line++) + ":");
      // A non-empty rule must appear as an error on that member's line. Extra findings on the line
      // are not checked.
      if (*m.rule) {
        EXPECT_NE(named.find(std::string(": error: ") + m.rule), std::string::npos) << m.declaration << "\n"
                                                                                    << run.output;
      } else {
        // An allowed member must draw no line of output at all.
        EXPECT_EQ(named, "") << m.declaration << "\n" << run.output;
      }
    }
  }
}

// Two sources with the same helper in an anonymous namespace do not compile
// as one unit: each is read alone, and the names of both are judged.
TEST_F(CheckNames, SourcesThatClashInABatchAreReadAloneAndJudgedWhole) {
  CheckTree tree;
  // Three lines that define the same Helper, so the two files clash when compiled as one unit.
  const char* helper = "namespace {\nint Helper() { return 1; }\n}  // namespace\n";
  tree.Write("engine/First.cpp", std::string(helper) + "class cFirst {\n  bool m_nFirst;\n};\n");
  tree.Write("engine/Second.cpp", std::string(helper) + "class cSecond {\n  bool m_nSecond;\n};\n");
  // The plain folder lists both sources, plus the tool entry.
  const CheckRun run = tree.Check(tree.Plain("plain", {"engine/First.cpp", "engine/Second.cpp"}));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("engine/First.cpp:5:3: error: m_n is an integer"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("engine/Second.cpp:5:3: error: m_n is an integer"), std::string::npos) << run.output;
  // The clash must not be reported to the user; each file is simply read on its own.
  EXPECT_EQ(run.output.find("do not compile"), std::string::npos) << run.output;
}

TEST_F(CheckNames, ASourceThatDoesNotCompileFailsAsSuch) {
  CheckTree tree;
  tree.Write("engine/Good.cpp", "int GoodOne() { return 1; }\n");
  tree.Write("engine/Broken.cpp", "int BrokenOne() { return undeclaredName; }\n");
  const CheckRun run = tree.Check(tree.Plain("plain", {"engine/Good.cpp", "engine/Broken.cpp"}));
  // Status 2, not 1, marks a compile failure, as opposed to names that break a rule.
  EXPECT_EQ(run.status, 2) << run.output;
  // Column 26 is where undeclaredName starts in "int BrokenOne() { return undeclaredName; }".
  EXPECT_NE(run.output.find("engine/Broken.cpp:1:26: error: use of undeclared identifier"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("no name was judged"), std::string::npos) << run.output;
}

// A second run reads its batches' findings back; a changed header or source
// is read afresh.
TEST_F(CheckNames, AKeptResultNeverHidesAChange) {
  CheckTree tree;
  tree.Write("engine/Kept.h", "#pragma once\nclass cKept {\n  int m_nCount;\n};\n");
  tree.Write("engine/Kept.cpp", "#include \"engine/Kept.h\"\nclass cOther {\n  bool m_bOn;\n};\n");
  const fs::path build = tree.Plain("plain", {"engine/Kept.cpp"});
  CheckRun run = tree.Check(build);
  // The first run is clean: int suits m_n and bool suits m_b.
  ASSERT_EQ(run.status, 0) << run.output;
  // Only the included header changes, while the listed source Kept.cpp stays the same. The finding
  // shows that a change reached through an include is read afresh.
  tree.Write("engine/Kept.h", "#pragma once\nclass cKept {\n  bool m_nCount;\n};\n");
  run = tree.Check(build);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("engine/Kept.h:3:3: error: m_n is an integer"), std::string::npos) << run.output;
  // Read back from what the last run kept: the same finding.
  run = tree.Check(build);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("engine/Kept.h:3:3: error: m_n is an integer"), std::string::npos) << run.output;
  // The header is restored and the source gets its own fault. Only the source's finding may
  // appear, so the header's old finding must not be replayed.
  tree.Write("engine/Kept.h", "#pragma once\nclass cKept {\n  int m_nCount;\n};\n");
  tree.Write("engine/Kept.cpp", "#include \"engine/Kept.h\"\nclass cOther {\n  int m_strOn;\n};\n");
  run = tree.Check(build);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("engine/Kept.cpp:3:3: error: m_str is a string"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("Kept.h"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace check_names_test
