/*
 * Turns a failed allocation into a message on standard error and exit status 1, in two ways: a
 * terminate handler for a std::bad_alloc no one caught on any thread, and RunProgram's catch
 * around a main. Both paths meet in EndOutOfMemory, which reads the program name and the
 * last-words hook set beforehand.
 */
#include "platform/OutOfMemory.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

namespace platform {
namespace {

const char* g_program = "brindle";
std::atomic<void (*)()> g_lastWords{nullptr};

// The words on standard error, the program's last lines, and the end: the
// threads still running are ended with the process, never unwound under.
[[noreturn]] void EndOutOfMemory() {
  ReportOutOfMemory(g_program);
  // Swapped out for nullptr, so the hook runs at most once even if two threads end this way.
  if (auto lastWords = g_lastWords.exchange(nullptr)) {
    try {
      lastWords();
    } catch (...) {
    }
  }
  // _exit does not flush stdio buffers, so they are flushed first.
  std::fflush(nullptr);
  _exit(1);
}

[[noreturn]] void OutOfMemoryTerminate() {
  const std::exception_ptr e = std::current_exception();
  bool outOfMemory = false;
  if (e) {
    try {
      // Rethrown only to learn its type; no exception, or any other type, falls through to abort.
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (...) {
    }
  }
  if (outOfMemory) EndOutOfMemory();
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
    EndOutOfMemory();
  }
}

void SetOutOfMemoryLastWords(void (*lastWords)()) { g_lastWords = lastWords; }

}  // namespace platform
