// ctest-label: base
// Rules of CONTRIBUTING.md that a scan of the sources can keep true: the
// engine's accessors of record members are CamelCase and never differ from
// their member by a type prefix or a plural alone; globals declared in the
// layers' headers carry no type prefix but those the guide lists; tests
// pause only in the files the guide lists. The lists are read from
// CONTRIBUTING.md itself, so the guide and the check cannot drift apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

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

// The names of the variables declared at the start of a line by `extern` or
// a non-constexpr `inline` in `text`.
std::vector<std::string> DeclaredGlobals(const std::string& text) {
  std::vector<std::string> names;
  static const std::regex decl(R"((?:^|\n)(?:extern|inline) ([^;(]*);)");
  static const std::regex last(R"((\w+)\s*(?:\[[^\]]*\])?\s*(?:=.*|\{.*)?$)");
  for (std::sregex_iterator it(text.begin(), text.end(), decl), stop; it != stop; ++it) {
    std::string body = (*it)[1];
    if (body.rfind("constexpr", 0) == 0 || body.rfind("\"C\"", 0) == 0) continue;
    size_t from = 0;
    while (from <= body.size()) {
      size_t comma = body.find(',', from);
      if (body.find('<', from) < comma && body.find('>', from) > comma) comma = body.find(',', body.find('>', from));
      const std::string part = body.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      std::smatch m;
      if (std::regex_search(part, m, last)) names.push_back(m[1]);
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  return names;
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
  EXPECT_EQ(DeclaredGlobals("extern int bCodeError;\n"
                            "extern cVector<cScrEffectMotion> ScrEffectMotions, ScrEffectMotionsRev;\n"
                            "extern std::map<int, int> Pairs;\n"
                            "extern DDPALENTRY PalTable[256];\n"
                            "inline bool MapPassesPlainOnly = false;\n"
                            "inline constexpr int kCells = 3;\n"
                            "inline int Twice(int v) { return 2 * v; }\n"
                            "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t);\n"),
            (std::vector<std::string>{"bCodeError", "ScrEffectMotions", "ScrEffectMotionsRev", "Pairs", "PalTable",
                                      "MapPassesPlainOnly"}));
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

TEST(SourceNames, GlobalsCarryNoTypePrefixButThoseTheGuideLists) {
  const fs::path root = SourceRoot();
  ASSERT_FALSE(root.empty()) << "BRINDLE_SOURCE_DIR is not set";
  const std::set<std::string> kept = QuotedInParagraph(ReadText(root / "CONTRIBUTING.md"), "keep their type prefixes");
  ASSERT_FALSE(kept.empty()) << "CONTRIBUTING.md lists no kept prefixes";
  std::set<std::string> found, seen;
  for (const char* dir : {"app", "base", "data", "engine", "media", "platform", "player"})
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      if (!entry.is_regular_file() || entry.path().extension() != ".h") continue;
      for (const std::string& name : DeclaredGlobals(ReadText(entry.path()))) {
        seen.insert(name);
        if (TypePrefixed(name) && !kept.contains(name))
          found.insert(fs::relative(entry.path(), root).generic_string() + ": " + name);
      }
    }
  EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
  for (const std::string& name : kept)
    if (TypePrefixed(name)) {
      EXPECT_TRUE(seen.contains(name)) << name << " is listed but no longer declared";
    }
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
