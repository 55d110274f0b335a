/*
 * Splits and rebuilds code-page-932 path strings. LastSeparator and ExtensionDot find the file
 * name and its extension with a scan that steps over double-byte characters. Components splits a
 * path into names and feeds both MakeRelativePath and MakeAbsolutePath, which compare against or
 * build on the current folder from the platform layer. The extension helpers copy src first so
 * dest may be the same string, and they refuse results longer than kMaxPath.
 * FindLatestNumberedFile lists the folder once, collects the three-digit suffixes of matching
 * names, and tries them highest first.
 */
#include "base/Paths.h"

#include <algorithm>
#include <vector>

#include "base/Text.h"
#include "platform/FileSystem.h"

namespace {

using platform::kMaxPath;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Position of the last separator that is not the second byte of a
// double-byte character, or npos. Scans forward: walking backward cannot
// tell a trail byte from a lead byte.
size_t LastSeparator(const std::string& path) {
  size_t last = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i) {
    // A lead byte takes its trail byte with it, so a trail byte of 0x5C is never counted as a
    // backslash.
    if (IsDoubleByteChar(path.c_str() + i)) {
      ++i;
    } else if (IsSeparator(path[i])) {
      last = i;
    }
  }
  return last;
}

// The last "." of the file name, or npos. A dot in a folder name does not count.
size_t ExtensionDot(const std::string& path) {
  size_t sep = LastSeparator(path);
  size_t start = sep == std::string::npos ? 0 : sep + 1;
  size_t dot = path.rfind('.');  // 0x2E is never a trail byte
  // A dot before the name's start belongs to a folder: for "a.b\c", dot 1 lies before start 4, so
  // the result is npos.
  return (dot == std::string::npos || dot < start) ? std::string::npos : dot;
}

// Components of a path (lead-byte aware), empty ones and "." dropped.
std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < path.size(); ++i) {
    if (IsDoubleByteChar(path.c_str() + i)) {
      cur += path[i];
      cur += path[++i];
    } else if (IsSeparator(path[i])) {
      // Doubled separators and "." give no component; ".." is kept for the caller to resolve. For
      // example, "\a\\.\b" gives {"a","b"}.
      if (!cur.empty() && cur != ".") parts.push_back(cur);
      cur.clear();
    } else {
      cur += path[i];
    }
  }
  if (!cur.empty() && cur != ".") parts.push_back(cur);
  return parts;
}

bool EndsWithSeparator(const std::string& path) {
  size_t sep = LastSeparator(path);
  return sep != std::string::npos && sep + 1 == path.size();
}

// Whether pos starts a character (lead-byte aware).
bool IsCharBoundary(const std::string& s, size_t pos) {
  size_t i = 0;
  while (i < pos) i += IsDoubleByteChar(s.c_str() + i) ? 2 : 1;
  return i == pos;
}

}  // namespace

int MakeRelativePath(std::string& path) {
  if (!platform::IsAbsolutePath(path)) return 1;
  // Absolute but not rooted at a separator means a drive form, which has no relative form here.
  if (path[0] != '\\' && path[0] != '/') return 0;  // a drive: no relative form here
  std::string current;
  if (!platform::GetCurrentFolderPath(current)) return 0;
  std::vector<std::string> from = Components(current);
  std::vector<std::string> to = Components(path);
  size_t common = 0;
  while (common < from.size() && common < to.size() && platform::NamesMatch(from[common], to[common])) ++common;
  std::string out;
  // With the current folder "\home\me\game", "\home\me\game\data\x" gives ".\data\x" (all of the
  // current folder is shared), and "\home\me\other\x" gives "..\other\x" (one ".." per unshared
  // current component).
  if (common == from.size()) {
    out = ".";
  } else {
    for (size_t i = common; i < from.size(); ++i) out += i == common ? ".." : "\\..";
  }
  for (size_t i = common; i < to.size(); ++i) out += "\\" + to[i];
  // The trailing backslash is kept only when a component follows the prefix.
  if (EndsWithSeparator(path) && common < to.size()) out += "\\";
  if (out.size() > kMaxPath) return 0;
  path = out;
  return 1;
}

int MakeRelativePathString(std::string& path) { return MakeRelativePath(path); }

int MakeAbsolutePath(std::string& path) {
  if (platform::IsAbsolutePath(path)) return 1;
  std::string current;
  if (!platform::GetCurrentFolderPath(current)) return 0;
  std::vector<std::string> parts = Components(current);
  for (const std::string& c : Components(path)) {
    if (c == "..") {
      if (!parts.empty()) parts.pop_back();  // the root's parent is the root
    } else {
      parts.push_back(c);
    }
  }
  std::string out;
  for (const std::string& c : parts) out += "\\" + c;
  // No components left (for example ".." from "\a") gives the root "\".
  if (out.empty() || EndsWithSeparator(path)) out += "\\";
  if (out.size() > kMaxPath) return 0;
  path = out;
  return 1;
}

void StripDirectory(std::string& path) {
  size_t sep = LastSeparator(path);
  if (sep != std::string::npos) path.erase(0, sep + 1);
}

int ChangeExtension(std::string& dest, const std::string& src, const char* ext) {
  std::string copy = src;  // dest may be src
  size_t dot = ExtensionDot(copy);
  if (dot == std::string::npos) {
    dest = copy;
    return 0;
  }
  // With ext "bak", "a.txt" becomes "a.bak"; with null it becomes "a"; an empty ext leaves "a.".
  std::string out = ext ? copy.substr(0, dot + 1) + ext : copy.substr(0, dot);
  if (out.size() > kMaxPath) {
    dest = copy;
    return 0;
  }
  dest = out;
  return 1;
}

int StripExtension(std::string& path) {
  size_t dot = ExtensionDot(path);
  if (dot == std::string::npos) return 0;
  path.resize(dot);
  return 1;
}

int StripExtensionString(std::string& path) { return StripExtension(path); }

int GetExtension(std::string& dest, const std::string& path) {
  size_t dot = ExtensionDot(path);
  if (dot == std::string::npos) return 0;
  dest = path.substr(dot + 1);
  return 1;
}

int InsertNumberSuffix(std::string& dest, const std::string& src, int a, int b) {
  std::string copy = src;
  dest = copy;
  size_t dot = ExtensionDot(copy);
  // dest already holds src, so a refusal leaves it as the copy. For example, "save.dat" with 0 and
  // 3 gives "save_03.dat".
  if (dot == std::string::npos || a < 0 || a > 9 || b < 0 || b > 9) return 0;
  std::string out =
      copy.substr(0, dot) + "_" + static_cast<char>('0' + a) + static_cast<char>('0' + b) + copy.substr(dot);
  if (out.size() > kMaxPath) return 0;
  dest = out;
  return 1;
}

int FindLatestNumberedFile(std::string& dest, const std::string& path, const char* ext, std::string* why) {
  if (why) why->clear();
  std::string base;
  ChangeExtension(base, path, ext);  // without a dot the whole path is the base
  size_t sep = LastSeparator(base);
  std::string folder = sep == std::string::npos ? std::string(".") : base.substr(0, sep + 1);
  std::string name = sep == std::string::npos ? base : base.substr(sep + 1);
  // An empty name, as from "dir\", is refused; 4 bytes are the room needed for "_NNN".
  if (name.empty() || base.size() + 4 > kMaxPath) return 0;

  // One listing instead of probing a thousand names.
  std::vector<int> numbers;
  for (const std::string& entry : platform::ListFolder(folder, why)) {
    size_t n = name.size();
    // Takes only entries of exactly the name plus "_" and three digits, with the "_" on a
    // character boundary so the prefix does not end inside a double-byte character.
    if (entry.size() != n + 4 || entry[n] != '_' || !IsCharBoundary(entry, n)) continue;
    if (!std::all_of(entry.begin() + static_cast<long>(n) + 1, entry.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    if (!platform::NamesMatch(entry.substr(0, n), name)) continue;
    // "save_042" gives 42.
    numbers.push_back((entry[n + 1] - '0') * 100 + (entry[n + 2] - '0') * 10 + (entry[n + 3] - '0'));
  }
  std::sort(numbers.begin(), numbers.end(), std::greater<int>());
  // Highest first, and each number only once.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

  auto candidate = [&](int number) {
    // Built from base rather than the listed entry, so the name keeps the case of path; 42 gives
    // "_042".
    return FormatString("%s_%d%d%d", base.c_str(), number / 100, number / 10 % 10, number % 10);
  };
  for (int number : numbers) {
    std::string c = candidate(number);
    if (platform::IsRegularFile(c)) {
      dest = c;
      return 1;
    }
  }
  // A second pass takes any existing entry, such as a folder, only when no regular file was found.
  for (int number : numbers) {
    std::string c = candidate(number);
    if (platform::PathExists(c)) {
      dest = c;
      return 1;
    }
  }
  return 0;
}

int FindLatestNumberedFileString(std::string& out, const std::string& path, const char* ext, std::string* why) {
  return FindLatestNumberedFile(out, path, ext, why);
}
