#include "platform/UnplannedEnds.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

#include "platform/SysCall.h"

#if defined(__SANITIZE_ADDRESS__)
#define BRINDLE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRINDLE_LEAK_CHECK 1
#endif
#endif
#ifdef BRINDLE_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {
namespace {

const char* g_program = "brindle";
std::atomic<void (*)(const char*)> g_lastWords{nullptr};
// Set by the new handler: an allocation failed on this thread.
thread_local bool t_allocationFailed = false;

// The lines on standard error, made when the program starts: at the end
// nothing is allocated.
constexpr size_t kLineSize = 256;
char g_outOfMemoryLine[kLineSize];

void Say(const char* text, size_t size) { WriteAll(STDERR_FILENO, text, size); }
void Say(const char* text) { Say(text, std::strlen(text)); }

void PrepareLines() {
  std::snprintf(g_outOfMemoryLine, kLineSize, "%s: out of memory (an allocation failed); stopped.\n", g_program);
}

// ------------------------------------------------------------ the other threads held

// Threads that took the signal and are held.
std::atomic<int> g_held{0};
// The thread that ends the program (0: none yet), claimed by the first end,
// the program's own or an unplanned one: an exit() on that thread is the
// program's own, and any other end is held.
std::atomic<pid_t> g_endingThread{0};

pid_t ThisThread() { return static_cast<pid_t>(syscall(SYS_gettid)); }

[[noreturn]] void StayHere(int) {
  g_held.fetch_add(1);
  for (;;) pause();
}

void InstallHold() {
  struct sigaction action {};
  action.sa_handler = StayHere;
  sigfillset(&action.sa_mask);
  sigaction(EndHoldSignal(), &action, nullptr);
}

// Sends the hold to each thread of the process listed in /proc/self/task
// and not in `sent` (which gains them); the number sent. Allocates nothing:
// the one listing not made by ListFolderAt, whose names and stream are on
// the heap, as this end may come from a refused allocation.
int SendHoldToNewThreads(pid_t self, pid_t (&sent)[512], int& sentCount) {
  const int dir = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return 0;
  int fresh = 0;
  alignas(8) char buf[4096];
  for (long n; (n = syscall(SYS_getdents64, dir, buf, sizeof buf)) > 0;) {
    for (long at = 0; at < n;) {
      // struct linux_dirent64: inode, offset, record length, type, name.
      unsigned short length = 0;
      std::memcpy(&length, buf + at + 16, sizeof length);
      const char* name = buf + at + 19;
      at += length;
      pid_t tid = 0;
      for (const char* c = name; *c >= '0' && *c <= '9'; ++c) tid = tid * 10 + (*c - '0');
      if (tid <= 0 || tid == self || std::find(sent, sent + sentCount, tid) != sent + sentCount) continue;
      if (sentCount == 512 || syscall(SYS_tgkill, getpid(), tid, EndHoldSignal()) != 0) continue;
      sent[sentCount++] = tid;
      ++fresh;
    }
  }
  close(dir);
  return fresh;
}

uint64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// Every other thread held where it is, so nothing of the program's runs
// after its last words; a thread started meanwhile is found by the next
// look. A thread that blocks the signal, or does not take it within 2 s,
// runs on until the process ends.
void HoldOtherThreads() {
  const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
  static pid_t sent[512];
  int sentCount = 0;
  const uint64_t until = NowMs() + 2000;
  for (int look = 0; look < 3 && SendHoldToNewThreads(self, sent, sentCount) > 0; ++look) {
    while (g_held.load() < sentCount && NowMs() < until) SleepWhole(1);
  }
}

// The first thread to end the program goes on (and so does it at a later
// end of its own); another that comes to an end meanwhile or later is held
// here, before it says anything, so standard error and the log tell the
// first end alone.
void ClaimTheEnd() {
  pid_t first = 0;
  if (!g_endingThread.compare_exchange_strong(first, ThisThread()) && first != ThisThread()) StayHere(0);
}

// The program's last words, then the end: the other threads are held
// first, and ended with the process, never unwound under. After ClaimTheEnd.
[[noreturn]] void EndWith(const char* exitLine, int code) {
  HoldOtherThreads();
  if (auto lastWords = g_lastWords.exchange(nullptr)) lastWords(exitLine);
  _exit(code);
}

[[noreturn]] void EndOutOfMemory() {
  ClaimTheEnd();
  Say(g_outOfMemoryLine);
  EndWith("Exit : out of memory", 1);
}

// An exception's text on standard error, its control characters shown as
// '?', cut to fit: nothing is allocated.
[[noreturn]] void EndUnexpected(const char* what) {
  ClaimTheEnd();
  char line[kLineSize];
  int n = std::snprintf(line, sizeof line, "%s: an unexpected error ended the program (", g_program);
  size_t at = n > 0 ? static_cast<size_t>(n) : 0;
  for (const char* c = what ? what : "unknown"; *c && at + 20 < sizeof line; ++c)
    line[at++] = (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) ? '?' : *c;
  std::memcpy(line + at, "); stopped.\n", 12);
  Say(line, at + 12);
  EndWith("Exit : an unexpected error ended the program", 1);
}

// A thread that could not be started, with the system's reason (`error`,
// an errno value). Allocates nothing.
[[noreturn]] void EndWithoutAThread(int error) {
  ClaimTheEnd();
  const char* why = strerrordesc_np(error);
  if (!why) why = "unknown error";
  char line[kLineSize];
  int n = std::snprintf(line, sizeof line, "%s: a thread could not be started (%s); stopped.\n", g_program, why);
  if (n > 0) Say(line, std::min(static_cast<size_t>(n), sizeof line - 1));
  char exitLine[kLineSize];
  std::snprintf(exitLine, sizeof exitLine, "Exit : a thread could not be started (%s)", why);
  EndWith(exitLine, 1);
}

// Whatever reached the terminate handler, or a main: a std::system_error of
// EAGAIN or ENOMEM is a thread that could not be started.
[[noreturn]] void EndForException(const std::exception_ptr& e) {
  if (!e) EndUnexpected("no exception");
  try {
    std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    EndOutOfMemory();
  } catch (const std::system_error& error) {
    const int code = error.code().value();
    if (code == EAGAIN || code == ENOMEM) EndWithoutAThread(code);
    EndUnexpected(error.what());
  } catch (const std::exception& error) {
    EndUnexpected(error.what());
  } catch (...) {
    EndUnexpected("not a standard exception");
  }
}

// Called by operator new when an allocation fails, before its bad_alloc.
void NoteAllocationFailed() {
  t_allocationFailed = true;
  throw std::bad_alloc();
}

// A bad_alloc that meets a function that throws nothing (ours or the
// library's, such as a directory iterator's that takes an error code) ends
// here in flight, with no current exception: the new handler has told why.
[[noreturn]] void Terminate() {
  const std::exception_ptr e = std::current_exception();
  if (!e && t_allocationFailed && std::uncaught_exceptions() > 0) EndOutOfMemory();
  EndForException(e);
}

void CatchEveryEnd() {
  PrepareLines();
  InstallHold();
  std::set_new_handler(NoteAllocationFailed);
  std::set_terminate(Terminate);
}

void OnExit(int status, void*) {
  // A library's exit while another thread ends the program waits for that
  // end; an exit on the thread that ends it is the program's own.
  pid_t first = 0;
  if (!g_endingThread.compare_exchange_strong(first, ThisThread())) {
    if (first != ThisThread()) StayHere(0);
    return;
  }
  char line[kLineSize];
  const int n = std::snprintf(line, sizeof line, "%s: a library ended the program with exit status %d; stopped.\n",
                              g_program, status);
  if (n > 0) Say(line, std::min(static_cast<size_t>(n), sizeof line - 1));
  char exitLine[96];
  std::snprintf(exitLine, sizeof exitLine, "Exit : a library ended the program with exit status %d", status);
  EndWith(exitLine, status);
}

// Before the program's static objects are made (many allocate): one that
// fails to ends the program as out of memory too, under the program's file
// name until main names it.
__attribute__((constructor(101))) void EndEarlyFailuresToo() {
  g_program = program_invocation_short_name;
  CatchEveryEnd();
}

}  // namespace

void CatchUnplannedEnds(const char* program) {
  g_program = program;
  CatchEveryEnd();
}

int RunProgram(const char* program, int (*run)(int, char**), int argc, char** argv) {
  CatchUnplannedEnds(program);
  int code = 0;
  try {
    code = run(argc, argv);
  } catch (...) {
    EndForException(std::current_exception());
  }
  // The exit that follows is the program's own.
  ClaimTheEnd();
  return code;
}

void HoldOtherThreadsForTheEnd() {
  ClaimTheEnd();
  HoldOtherThreads();
}

void SetUnplannedEndLastWords(void (*lastWords)(const char* exitLine)) { g_lastWords = lastWords; }

void EndAtLibraryExit() { on_exit(OnExit, nullptr); }

void BeginOwnEnd() { ClaimTheEnd(); }

void EndProcess(int code) {
  ClaimTheEnd();
  std::fflush(nullptr);
#ifdef BRINDLE_LEAK_CHECK
  __lsan_do_leak_check();
#endif
  _exit(code);
}

// A thread sent this signal stays in its handler until the process ends.
int EndHoldSignal() { return SIGRTMIN + 4; }

}  // namespace platform
