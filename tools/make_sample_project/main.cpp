// make-sample-project DIR: writes the generated sample game project.
#include <cstdio>
#include <new>
#include <string>

#include "platform/SafeFile.h"
#include "tools/toolkit/SampleProject.h"

namespace {
int Run(int argc, char** argv);
}  // namespace

int main(int argc, char** argv) {
  platform::ExitOnOutOfMemory("make-sample-project");
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return platform::OutOfMemoryExit("make-sample-project");
  }
}

namespace {
int Run(int argc, char** argv) {
  if (argc != 2) {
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
