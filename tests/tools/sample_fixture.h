#pragma once
// The generated sample project, made once per test program, and helpers to
// work on copies of it.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/FileSystem.h"
#include "tests/support/TestSupport.h"
#include "tools/toolkit/SampleProject.h"

namespace sampletest {

// The pristine sample; tests must not change it (they copy it first).
inline const std::filesystem::path& SampleDir() {
  static testsupport::TempDir dir;
  static const std::filesystem::path path = [] {
    std::filesystem::path p = dir.path() / "sample";
    std::string error;
    if (!tools::MakeSampleProject(p.string(), &error)) throw std::runtime_error(error);
    return p;
  }();
  return path;
}

// Points the project root at a folder for the scope.
using ProjectRoot = testsupport::ProjectRootScope;

// The native form of a project path inside `dir`.
inline std::filesystem::path Native(const std::filesystem::path& dir, std::string projectPath) {
  for (char& c : projectPath)
    if (c == '\\') c = '/';
  return dir / projectPath;
}

// A shell command's standard output; *status is its exit code (-1 when it
// did not exit).
inline std::string CommandOutput(const std::string& command, int* status) {
  std::string out;
  *status = -1;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

}  // namespace sampletest
