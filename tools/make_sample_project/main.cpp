// make-sample-project DIR: writes the generated sample game project.
#include <cstdio>
#include <new>
#include <string>

#include "platform/UnplannedEnds.h"
#include "tools/toolkit/PrivateLog.h"
#include "tools/toolkit/SampleProject.h"

namespace {
int Run(int argc, char** argv);
}  // namespace

int main(int argc, char** argv) { return platform::RunProgram("make-sample-project", Run, argc, argv); }

namespace {
int Run(int argc, char** argv) {
  tools::EndAtCloseSignals("make-sample-project");
  // An option is never taken for the folder: "--help" writes no project.
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: make-sample-project DIR\n");
    return 2;
  }
  std::string error;
  if (!tools::MakeSampleProject(argv[1], &error)) {
    std::fprintf(stderr, "make-sample-project: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
}  // namespace
