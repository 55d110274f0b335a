#include "platform/OutOfMemory.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace platform {
namespace {

const char* g_program = "brindle";

[[noreturn]] void OutOfMemoryTerminate() {
  const std::exception_ptr e = std::current_exception();
  bool outOfMemory = false;
  if (e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (...) {
    }
  }
  if (outOfMemory) _exit(ReportOutOfMemory(g_program));
  std::abort();
}

}  // namespace

int ReportOutOfMemory(const char* program) {
  std::fprintf(stderr, "%s: out of memory (an allocation failed); stopped.\n", program);
  std::fflush(stderr);
  return 1;
}

void ExitOnOutOfMemory(const char* program) {
  g_program = program;
  std::set_terminate(OutOfMemoryTerminate);
}

int RunProgram(const char* program, int (*run)(int, char**), int argc, char** argv) {
  ExitOnOutOfMemory(program);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    return ReportOutOfMemory(program);
  }
}

}  // namespace platform
