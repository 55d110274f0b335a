// ctest-label: base
// Rules of CONTRIBUTING.md that clang-tidy (scripts/check-names) cannot
// hold, kept by a scan of the sources: the engine's accessors of record
// members are CamelCase and never differ from their member by a type prefix
// or a plural alone; a file's own globals take g_ or t_; only platform/*.cpp
// include the media, font and text-conversion libraries; tests pause only in
// the files the guide lists; only the files the guide names list a folder;
// the type-prefixed globals the guide lists are those .clang-tidy lets
// through. The lists are read from CONTRIBUTING.md
// itself, so the guide and the checks cannot drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Layers whose sources the naming and include rules hold.
constexpr const char* kProgramFolders[] = {"app", "base", "data", "engine", "media", "platform", "player", "tools"};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path SourceRoot() {
  const char* source = std::getenv("BRINDLE_SOURCE_DIR");
  return source ? fs::path(source) : fs::path();
}

// Every `quoted` word of the paragraph or list item of `guide` that holds
// `marker`.
std::set<std::string> QuotedInParagraph(const std::string& guide, const std::string& marker) {
  std::set<std::string> words;
  const size_t at = guide.find(marker);
  if (at == std::string::npos) return words;
  auto after = [&](const char* sep) {
    const size_t p = guide.rfind(sep, at);
    return p == std::string::npos ? 0 : p + 1;
  };
  const size_t begin = std::max(after("\n\n"), after("\n- "));
  const size_t end = std::min({guide.find("\n\n", at), guide.find("\n- ", at), guide.size()});
  const std::string para = guide.substr(begin, end - begin);
  static const std::regex quoted("`([^`]+)`");
  for (std::sregex_iterator it(para.begin(), para.end(), quoted), stop; it != stop; ++it) words.insert((*it)[1]);
  return words;
}

// A name without `m_`, without a leading run of lower-case letters (a type
// prefix) and without a plural ending: two names equal after this differ
// only by a type prefix or a plural.
std::string Stem(std::string name) {
  if (name.rfind("m_", 0) == 0) name.erase(0, 2);
  size_t i = 0;
  while (i < name.size() && std::islower(static_cast<unsigned char>(name[i]))) ++i;
  if (i < name.size()) name.erase(0, i);
  for (const char* end : {"List", "s"})
    if (name.size() > std::string(end).size() && name.ends_with(end)) {
      name.erase(name.size() - std::string(end).size());
      break;
    }
  return name;
}

// "name" for each accessor of an engine names header that breaks the rule:
// a name not starting with a capital letter, or a one-line accessor whose
// name is its member's but for a type prefix or a plural.
std::vector<std::string> AccessorFaults(const std::string& header) {
  std::vector<std::string> found;
  static const std::regex named(R"((?:^|\n)BRINDLE_NAME\((\w+), \w+, (\w+)\))");
  for (std::sregex_iterator it(header.begin(), header.end(), named), stop; it != stop; ++it) {
    const std::string fn = (*it)[1], member = (*it)[2];
    if (!std::isupper(static_cast<unsigned char>(fn[0]))) found.push_back(fn + ": not CamelCase");
    if (Stem(fn) == Stem(member)) found.push_back(fn + ": only " + member + " again");
  }
  static const std::regex function(R"(\ninline [^\n(]*?\b(\w+)\()");
  for (std::sregex_iterator it(header.begin(), header.end(), function), stop; it != stop; ++it) {
    const std::string fn = (*it)[1];
    if (!std::isupper(static_cast<unsigned char>(fn[0]))) found.push_back(fn + ": not CamelCase");
  }
  return found;
}

// Removes each bracketed part of `text` that opens with `open`, nested ones
// included.
std::string WithoutBrackets(const std::string& text, char open, char close) {
  std::string out;
  int depth = 0;
  for (char c : text) {
    if (c == open) ++depth;
    if (depth == 0) out += c;
    if (c == close && depth > 0) --depth;
  }
  return out;
}

// "line: name" for each variable a .cpp defines for itself (in an anonymous
// namespace, or `static` at file scope) without g_ or t_. Constants,
// functions, types and other declarations are left out.
std::vector<std::string> FileOwnGlobalFaults(const std::string& text) {
  static const std::regex other(
      R"(^(return|using|typedef|class|struct|enum|constexpr|const|template|friend|extern|namespace|union|inline|case|)"
      R"(public|private|protected|static_assert|BRINDLE_\w+)\b)");
  static const std::regex last(R"((\w+)\s*$)");
  std::vector<std::string> found;
  std::istringstream in(text);
  std::string line;
  int anonymous = 0, number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.rfind("namespace {", 0) == 0) {
      ++anonymous;
      continue;
    }
    if (line.rfind("}  // namespace", 0) == 0 && anonymous > 0) {
      --anonymous;
      continue;
    }
    std::string code = line.substr(0, line.find("//"));
    bool isStatic = false;
    for (bool again = true; again;) {
      again = false;
      for (const std::string word : {"static ", "thread_local "})
        if (code.rfind(word, 0) == 0) {
          code.erase(0, word.size());
          isStatic = again = true;
        }
    }
    if (!(anonymous > 0 || isStatic) || code.empty() || !std::isalpha(static_cast<unsigned char>(code[0]))) continue;
    code.erase(code.find_last_not_of(" \t") + 1);
    if (!code.ends_with(";") || std::regex_search(code, other)) continue;
    code = WithoutBrackets(WithoutBrackets(WithoutBrackets(code, '<', '>'), '{', '}'), '[', ']');
    if (code.find('(') < code.find('=')) continue;  // a function, or a value built by a call
    code.pop_back();
    // Each declarator is the last word before its '=' or ','.
    for (size_t from = 0; from <= code.size();) {
      const size_t comma = std::min(code.find(',', from), code.size());
      const std::string part = code.substr(from, comma - from);
      std::smatch m;
      const std::string declarator = part.substr(0, part.find('='));
      if (std::regex_search(declarator, m, last)) {
        const std::string n = m[1];
        if (n.rfind("g_", 0) != 0 && n.rfind("t_", 0) != 0) found.push_back(std::to_string(number) + ": " + n);
      }
      from = comma + 1;
    }
  }
  return found;
}

bool IsLibraryHeader(const std::string& header) {
  for (const char* prefix : {"SDL", "ft2build.h", "freetype/", "fontconfig/", "vorbis/", "fluidsynth", "iconv.h"})
    if (header.rfind(prefix, 0) == 0) return true;
  return false;
}

// "file: <header>" for each include of a library header in `text` but where
// `file` is a platform/*.cpp.
std::vector<std::string> LibraryIncludeFaults(const std::string& file, const std::string& text) {
  std::vector<std::string> found;
  if (file.rfind("platform/", 0) == 0 && file.ends_with(".cpp")) return found;
  static const std::regex include(R"((?:^|\n)[ \t]*#[ \t]*include[ \t]*<([^>]+)>)");
  for (std::sregex_iterator it(text.begin(), text.end(), include), stop; it != stop; ++it)
    if (IsLibraryHeader((*it)[1])) found.push_back(file + ": <" + std::string((*it)[1]) + ">");
  return found;
}

// The plain names among the alternatives of the value of `key` in a
// .clang-tidy text.
std::set<std::string> ConfigNames(const std::string& config, const std::string& key) {
  std::set<std::string> names;
  const size_t at = config.find(key + ", value: '");
  if (at == std::string::npos) return names;
  const size_t begin = at + key.size() + 10, end = config.find('\'', begin);
  std::string value = config.substr(begin, end - begin);
  static const std::regex alternative(R"((?:^\^\(|\|)(\w+)(?=\||\)\$))");
  for (std::sregex_iterator it(value.begin(), value.end(), alternative), stop; it != stop; ++it) names.insert((*it)[1]);
  return names;
}

// `text` with its comments and its strings' text blanked out, its lines kept.
std::string WithoutComments(std::string text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\'' && i + 2 < text.size() && (text[i + 2] == '\'' || text[i + 1] == '\\')) {
      // A character, '"' among them, is no string's start.
      i = text.find('\'', i + 2 + (text[i + 1] == '\\' ? 1 : 0));
      if (i == std::string::npos) break;
    } else if (text[i] == '"') {
      // An escaped quote is the string's too.
      for (++i; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') text[i++] = ' ';
        text[i] = ' ';
      }
    } else if (text.compare(i, 2, "//") == 0) {
      for (; i < text.size() && text[i] != '\n'; ++i) text[i] = ' ';
    } else if (text.compare(i, 2, "/*") == 0) {
      const size_t end = std::min(text.find("*/", i + 2), text.size() - 2) + 2;
      for (; i < end; ++i)
        if (text[i] != '\n') text[i] = ' ';
      --i;
    }
  }
  return text;
}

// "file:line: call" for each call or type in the sources below `root` (the
// program's folders) that lists a folder, but in the files `allowed`.
std::vector<std::string> FolderListingFaults(const fs::path& root, const std::set<std::string>& allowed) {
  static const std::regex listing(
      R"(\b(readdir(64)?(_r)?|(fd)?opendir|scandir(at)?|(SYS_)?getdents(64)?|n?ftw|fts_open|glob|(recursive_)?directory_iterator)\b)");
  std::vector<std::string> found;
  for (const char* dir : kProgramFolders) {
    if (!fs::is_directory(root / dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string name = fs::relative(entry.path(), root).generic_string();
      if (allowed.contains(name)) continue;
      std::istringstream text(WithoutComments(ReadText(entry.path())));
      int number = 0;
      for (std::string line; std::getline(text, line);) {
        ++number;
        // Only a line that may hold one meets the expression, which is slow.
        if (line.find("dir") == std::string::npos && line.find("ents") == std::string::npos &&
            line.find("ftw") == std::string::npos && line.find("fts_") == std::string::npos &&
            line.find("glob") == std::string::npos)
          continue;
        for (std::sregex_iterator it(line.begin(), line.end(), listing), stop; it != stop; ++it)
          found.push_back(name + ":" + std::to_string(number) + ": " + std::string((*it)[1]));
      }
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool TypePrefixed(const std::string& name) {
  static const std::regex prefixed("^(b|by|n|w|dw|lp|p|h|sz|str|d|rc)[A-Z].*");
  return std::regex_match(name, prefixed);
}

}  // namespace

TEST(SourceNames, TheChecksFindWhatTheyLookFor) {
  EXPECT_EQ(
      AccessorFaults("BRINDLE_NAME(nMapX, cSaveData, m_MapX)\n"
                     "BRINDLE_NAME(AnimeSet, cDatabase, m_AnimeSets)\n"
                     "BRINDLE_NAME(Anime, cDatabase, m_AnimeList)\n"
                     "BRINDLE_NAME(Part, cSaveData, m_AppValueB)\n"
                     "BRINDLE_NAME(Range, cEdShot, m_MoveTime)\n"
                     "\ninline int8_t byImpact(const cEdShot& s) { return 0; }\n"
                     "\ninline int8_t Impact(const cEdShot& s) { return 0; }\n"),
      (std::vector<std::string>{"nMapX: not CamelCase", "nMapX: only m_MapX again", "AnimeSet: only m_AnimeSets again",
                                "Anime: only m_AnimeList again", "byImpact: not CamelCase"}));
  EXPECT_EQ(FileOwnGlobalFaults("static int Count = 0;\n"
                                "static int g_count = 0;\n"
                                "static const int kLimit = 3;\n"
                                "static void Step(int n);\n"
                                "namespace {\n"
                                "cVector<std::string> OggNames, g_midiNames;\n"
                                "std::map<int, int> Pairs = {{1, 2}};\n"
                                "int32_t Value[9], Dir[9];  // pulse\n"
                                "thread_local int t_depth = 0;\n"
                                "constexpr int kCells = 3;\n"
                                "int Twice(int v) { return 2 * v; }\n"
                                "struct Row {\n"
                                "  int width;\n"
                                "};\n"
                                "using Rows = cVector<Row>;\n"
                                "}  // namespace\n"
                                "int Shared = 0;\n"),
            (std::vector<std::string>{"1: Count", "6: OggNames", "7: Pairs", "8: Value", "8: Dir"}));
  EXPECT_EQ(LibraryIncludeFaults("engine/A.cpp", "#include <vector>\n#  include <SDL2/SDL.h>\n#include <ft2build.h>\n"),
            (std::vector<std::string>{"engine/A.cpp: <SDL2/SDL.h>", "engine/A.cpp: <ft2build.h>"}));
  EXPECT_EQ(LibraryIncludeFaults("platform/Window.h", "#include <SDL.h>\n"),
            (std::vector<std::string>{"platform/Window.h: <SDL.h>"}));
  EXPECT_TRUE(LibraryIncludeFaults("platform/Window.cpp", "#include <SDL.h>\n#include <iconv.h>\n").empty());
  EXPECT_EQ(ConfigNames("  - { key: a.GlobalVariableIgnoredRegexp, value: '^([gt]_[A-Za-z]*|bDDInitDone|lpDD)$' }\n",
                        "a.GlobalVariableIgnoredRegexp"),
            (std::set<std::string>{"bDDInitDone", "lpDD"}));
  EXPECT_TRUE(TypePrefixed("lpDD"));
  EXPECT_TRUE(TypePrefixed("dwFileVersion"));
  EXPECT_FALSE(TypePrefixed("BlockMap"));
  EXPECT_FALSE(TypePrefixed("bar"));
}

TEST(SourceNames, EngineAccessorsAreCamelCaseAndMoreThanTheirMember) {
  const fs::path root = SourceRoot();
  ASSERT_FALSE(root.empty()) << "BRINDLE_SOURCE_DIR is not set";
  const std::string header = ReadText(root / "engine/Names.h");
  ASSERT_NE(header.find("BRINDLE_NAME("), std::string::npos);
  const std::vector<std::string> found = AccessorFaults(header);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// The type-prefixed globals clang-tidy lets through are the ones the guide lists.
TEST(SourceNames, TheGuideListsTheTypePrefixedGlobalsTheConfigAllows) {
  const fs::path root = SourceRoot();
  ASSERT_FALSE(root.empty()) << "BRINDLE_SOURCE_DIR is not set";
  std::set<std::string> listed;
  for (const std::string& name : QuotedInParagraph(ReadText(root / "CONTRIBUTING.md"), "keep their type prefixes"))
    if (TypePrefixed(name)) listed.insert(name);
  ASSERT_FALSE(listed.empty()) << "CONTRIBUTING.md lists no kept prefixes";
  EXPECT_EQ(ConfigNames(ReadText(root / ".clang-tidy"), "readability-identifier-naming.GlobalVariableIgnoredRegexp"),
            listed);
}

TEST(SourceNames, AFilesOwnGlobalsTakeGOrT) {
  const fs::path root = SourceRoot();
  ASSERT_FALSE(root.empty()) << "BRINDLE_SOURCE_DIR is not set";
  std::vector<std::string> found;
  size_t files = 0;
  for (const char* dir : kProgramFolders)
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
      ++files;
      for (const std::string& fault : FileOwnGlobalFaults(ReadText(entry.path())))
        found.push_back(fs::relative(entry.path(), root).generic_string() + ":" + fault);
    }
  ASSERT_GT(files, 0u);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

TEST(LibraryHeaders, OnlyPlatformSourcesIncludeTheLibraries) {
  const fs::path root = SourceRoot();
  ASSERT_FALSE(root.empty()) << "BRINDLE_SOURCE_DIR is not set";
  std::vector<std::string> found;
  size_t includes = 0;
  for (const char* dir : kProgramFolders)
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string name = fs::relative(entry.path(), root).generic_string();
      const std::string text = ReadText(entry.path());
      includes += LibraryIncludeFaults("scan/" + name, text).size();
      for (const std::string& fault : LibraryIncludeFaults(name, text)) found.push_back(fault);
    }
  ASSERT_GT(includes, 0u) << "the scan met no library include at all";
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

TEST(TestPauses, OnlyTheFilesTheGuideListsPause) {
  const fs::path root = SourceRoot();
  ASSERT_FALSE(root.empty()) << "BRINDLE_SOURCE_DIR is not set";
  const std::set<std::string> allowed = QuotedInParagraph(ReadText(root / "CONTRIBUTING.md"), "pause on purpose");
  ASSERT_FALSE(allowed.empty()) << "CONTRIBUTING.md lists no pausing files";
  static const std::regex pause(R"(\b(usleep|sleep_for|SDL_Delay|nanosleep)\s*\()");
  std::set<std::string> found, pausing;
  for (const auto& entry : fs::recursive_directory_iterator(root / "tests")) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const std::string name = fs::relative(entry.path(), root).generic_string();
    const std::string text = ReadText(entry.path());
    if (!std::regex_search(text, pause)) continue;
    pausing.insert(name);
    if (!allowed.contains(name)) found.insert(name);
  }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
  for (const std::string& name : allowed)
    if (name.rfind("tests/", 0) == 0) {
      EXPECT_TRUE(pausing.contains(name)) << name << " is listed but no longer pauses";
    }
}

// Only the files the guide names list a folder: a stray listing is found
// where it is, and one in a comment or a string is none.
TEST(FolderListings, AStrayListingIsFoundAndTheNamedPlacesPass) {
  testsupport::TempDir tmp;
  const fs::path root = tmp.path();
  auto write = [&](const std::string& name, const std::string& text) {
    fs::create_directories((root / name).parent_path());
    std::ofstream(root / name) << text;
  };
  write("platform/SysCall.cpp", "int F(DIR* d) { return readdir(d) != nullptr; }\n");
  write("platform/SafeFile.cpp", "DIR* d = fdopendir(fd);\n");
  write("platform/UnplannedEnds.cpp", "long n = syscall(SYS_getdents64, dir, buf, sizeof buf);\n");
  write("app/Quiet.cpp",
        "// readdir(d) is never called here\n/* nor opendir(\"x\") */\nconst char* s = \"ftw\";\n"
        "int ReadFolderEntry();\n");
  write(
      "app/frame/Stray.cpp",
      "/* Reads a folder's entries\n   one by one. */\n#include <dirent.h>\nvoid F(DIR* d) {\n  while (readdir(d)) {\n"
      "  }\n}\n");
  write("tools/Walk.h",
        "for (auto& e : std::filesystem::recursive_directory_iterator(p)) {}\n"
        "glob_t found;\nglob(\"*.dat\", 0, nullptr, &found);\n");
  write("player/Scan.cpp",
        "int n = scandir(\".\", &list, nullptr, alphasort); DIR* d = opendir(\".\");\n"
        "if (c == '\"' || c == '\\'') d = opendir(p);\n"
        "long got = getdents64(fd, buf, sizeof buf);\n");
  write("tests/Free.cpp", "DIR* d = opendir(\".\");\n");
  const std::set<std::string> allowed = {"platform/SysCall.cpp", "platform/SafeFile.cpp", "platform/UnplannedEnds.cpp"};
  EXPECT_EQ(FolderListingFaults(root, allowed),
            (std::vector<std::string>{"app/frame/Stray.cpp:5: readdir", "player/Scan.cpp:1: opendir",
                                      "player/Scan.cpp:1: scandir", "player/Scan.cpp:2: opendir",
                                      "player/Scan.cpp:3: getdents64", "tools/Walk.h:1: recursive_directory_iterator",
                                      "tools/Walk.h:3: glob"}));
  EXPECT_EQ(FolderListingFaults(root, {}),
            (std::vector<std::string>{"app/frame/Stray.cpp:5: readdir", "platform/SafeFile.cpp:1: fdopendir",
                                      "platform/SysCall.cpp:1: readdir", "platform/UnplannedEnds.cpp:1: SYS_getdents64",
                                      "player/Scan.cpp:1: opendir", "player/Scan.cpp:1: scandir",
                                      "player/Scan.cpp:2: opendir", "player/Scan.cpp:3: getdents64",
                                      "tools/Walk.h:1: recursive_directory_iterator", "tools/Walk.h:3: glob"}));
}

TEST(FolderListings, OnlyTheFilesTheGuideNamesListAFolder) {
  const fs::path root = SourceRoot();
  ASSERT_FALSE(root.empty()) << "BRINDLE_SOURCE_DIR is not set";
  std::set<std::string> allowed;
  for (const std::string& word : QuotedInParagraph(ReadText(root / "CONTRIBUTING.md"), "Every folder listing is"))
    if (word.find('/') != std::string::npos && (word.ends_with(".cpp") || word.ends_with(".h"))) allowed.insert(word);
  ASSERT_FALSE(allowed.empty()) << "CONTRIBUTING.md names no file that lists a folder";
  // One scan for both: a listing outside the files named, and a file named
  // that no longer lists (the guide naming a place that has moved).
  const std::vector<std::string> all = FolderListingFaults(root, {});
  std::vector<std::string> found;
  for (const std::string& f : all)
    if (!allowed.contains(f.substr(0, f.find(':')))) found.push_back(f);
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
  for (const std::string& name : allowed)
    EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const std::string& f) { return f.starts_with(name + ":"); }))
        << name << " is named but lists no folder";
}
