#pragma once
// The kinds of data file the tools know: how to read one, show it as JSON
// and write it back with the project's own readers and writers.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tools/toolkit/Json.h"

namespace tools {

struct cDataKind {
  const char* name;
  const char* what;
  // Both take internal paths (code page 932, backslashes). On failure they
  // return false and say why in *error.
  std::function<bool(const std::string& path, cJsonWriter& json, std::string* error)> dump;
  std::function<bool(const std::string& path, const std::string& out, std::string* error)> resave;
};

const std::vector<cDataKind>& DataKinds();
const cDataKind* FindDataKind(const std::string& name);

// The data files of the project at the current project root that the kinds
// cover, as (project path, kind name), in start-up order. Files of
// user_data\ are listed only when present. A stage folder that cannot be
// listed gives no stages, and `why` (when given) names it with the reason.
std::vector<std::pair<std::string, std::string>> ProjectDataFiles(std::string* why = nullptr);

// Why the last record file could not be read, from the framework's globals:
// "missing", "is a folder", "version 792 is newer than this program",
// "broken or truncated: ...", or the reading's own failure ("file
// unreadable (Input/output error)"). DescribeReadFailure puts the path first.
std::string ReadFailureReason(const std::string& path);
std::string DescribeReadFailure(const std::string& path);

// A native path (relative to the current folder or absolute) as an
// internal absolute path; false, with why when asked, when it has no
// code-page-932 form or the current folder cannot be found.
bool NativeToDataPath(const std::string& native, std::string& internal, std::string* why = nullptr);

// Why the native path `folder` is no folder: "missing", "not a folder", or
// the system's error in brackets.
std::string NoFolderReason(const std::string& folder);

}  // namespace tools
