// Faults injected into the player program itself, for the fault sweep
// (tests/app/sweep). Linked only into the test program brindle-faults, which
// is the player with this file added; it is never installed.
//
// Allocations: operator new and its whole family are replaced here, and the
// program's own calls of malloc, calloc and realloc reach __wrap_* through
// the linker's --wrap (a preloaded library would have to come before the
// sanitizer's run-time, which must come first). Thread starts: pthread_create
// and pthread_setname_np are defined here, so every start (std::thread's,
// SDL's) comes through, and passed on to the next definition (the
// sanitizer's, then the C library's).
//
// Set by the environment:
//   BRINDLE_FAULT_ALLOC=NAME:N   refuse the Nth allocation made on the thread
//                                named NAME ("*": any thread) once armed;
//                                NAME:N+ refuses the Nth and every later one.
//   BRINDLE_FAULT_ALLOC_EXIT=S   the allocation BRINDLE_FAULT_ALLOC names calls
//                                exit(S) instead, as a library that gives up
//                                does, once the program has hooked a
//                                library's exit (before, it is made).
//   BRINDLE_FAULT_THREAD=N       refuse the Nth thread start (from 1).
//   BRINDLE_FAULT_DISK=KIND:N    fail the Nth disk call (from 1) of the first
//                                copy (default read, data.partial written and
//                                renamed) and of the saves (the save worker's
//                                under user_data):
//                                KIND EIO or ENOSPC fails it with that error,
//                                EINTR interrupts it once, short makes a read
//                                or write take half its count (a call of
//                                another kind is then made whole). Counted
//                                through the program's own disk hook
//                                (platform/SysCall.h), in every run.
//   BRINDLE_FAULT_LIST=KIND:N:K  fail the Kth readdir (from 1) of the Nth
//                                listing (from 1) of the first copy (a folder
//                                of default or data.partial listed; one made
//                                again from its start counts anew): KIND EIO
//                                fails it with that error, EINTR interrupts
//                                it. Counted through the same hook.
//                                EINTR:*:K is a storm instead: at every
//                                listing of the program's, runs of K readdir
//                                calls interrupted, each followed by 2K made
//                                (one in three).
//   BRINDLE_FAULT_LOG_OPEN=KIND:N[+]  fail the Nth try (from 1) of an open of
//                                the log (BRINDLE_FAULT_LOG): KIND EIO fails
//                                it, EINTR interrupts it; with "+", every
//                                later try too (EINTR: every other one, so
//                                each open from there on is interrupted
//                                once). Counted through the program's disk
//                                hook, in every run.
//   BRINDLE_FAULT_FONT_HOLD=1    the first call of fontconfig's
//                                FcConfigSubstitute (a font lookup) waits
//                                inside fontconfig until a configuration is
//                                destroyed, then goes on with it; the
//                                destruction waits for that call (each at
//                                most the step's limit).
//   BRINDLE_FAULT_CENSUS=FILE    count into FILE (faults::Census, made by the sweep).
//   BRINDLE_FAULT_LOG=FILE       the run's log, which the tour reads.
//   BRINDLE_FAULT_TOUR=STEP;...  a tour the program is driven through, on a
//                                thread of its own that is never faulted and
//                                that the program's end (exit or _exit) joins:
//     log:TEXT[#N]      wait until the log holds TEXT N times (1)
//     until:KEY:TEXT[#N] tap KEY until the log holds TEXT N times
//     tap:KEY           press and release KEY (z, x, Up, Down, Left, Right):
//                       held by the game thread for a few of its frames,
//                       as the key's state the game reads
//     row:N             tap Down or Up until the menu cursor is on row N
//                       (the cursor as the game thread publishes it once a
//                       frame)
//     depth:KEY:N       tap KEY until N menu levels are open
//     sleep:MS          wait
//     file:PATH         wait until PATH (from the log's folder) is a file made
//                       since the tour began (its inode differs)
//     thread:NAME       wait until a thread has named itself NAME
//     arm               count allocations for BRINDLE_FAULT_ALLOC from here
//                       (a tour without it is armed from the start)
//     exit:N            call exit(N), as a library that gives up does
//     fontheld          wait until a thread is held inside fontconfig
//                       (BRINDLE_FAULT_FONT_HOLD)
//     close             a close request (SIGTERM)
//   BRINDLE_FAULT_ACT_AT=TEXT and BRINDLE_FAULT_ACTED=FILE  the sweep acts
//                                once the log holds TEXT and makes FILE when
//                                it has: the tour takes no step past TEXT
//                                before FILE exists (at most the step's limit).
//   BRINDLE_FAULT_XSERVER=PID:NAME  the X server PID ends (SIGKILL, then up to
//                                10 s until it is gone) on the thread that joins
//                                the thread that last named itself NAME, before
//                                the join (counted as injected; once): the loss
//                                is met by that thread's next call into the
//                                window system.
//   BRINDLE_FAULT_SAVE_HOLD=PATH:FILE  each rename into place of PATH (from
//                                the log's folder) waits until FILE exists, at
//                                most the step's limit (counted as injected):
//                                a save in flight, its temporary written,
//                                that the sweep lets land when it has sent
//                                its signal.
//   BRINDLE_FAULT_STEP_SECONDS=S  a step that waits gives up after S seconds
//                                (60); the tour then notes where it stuck and
//                                asks for the close, so the program still ends.
//
// Recorded in the census too: each file renamed into place under the log's
// folder's user_data (renameat and renameat2 are defined here), with a hash
// of its bytes just after, which is what a save the program tells done
// left; and the program's own work once its log's last line is an "Exit :"
// line (a thread started or joined, a file renamed), which an orderly end
// never does; and each static object of the program's own whose destructor
// is registered after the program hooked a library's exit (__cxa_atexit and
// on_exit are defined here).
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "app/play/MenuCursor.h"
#include "platform/Keyboard.h"
#include "platform/SysCall.h"
#include "platform/Window.h"
#include "tests/support/faults/FaultCensus.h"

extern "C" {
// This module's handle, which the static objects of its own register with.
extern void* __dso_handle;

void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* p, size_t size);
void* __wrap_malloc(size_t size);
void* __wrap_calloc(size_t count, size_t size);
void* __wrap_realloc(void* p, size_t size);
}

namespace {

using faults::Census;

// Made before the tour's thread starts (in a constructor of this file).
constinit Census g_privateCensus{};
Census* g_census = &g_privateCensus;

struct AllocFault {
  bool active = false;
  bool anyThread = false;
  bool sticky = false;
  uint64_t nth = 0;
  char name[faults::kNameBytes] = {};
};
AllocFault g_alloc;
// BRINDLE_FAULT_ALLOC_EXIT: the status the allocation fault exits with (0: it refuses).
int g_allocExit = 0;
// Set once the program has hooked a library's exit (its first on_exit).
std::atomic<bool> g_exitHooked{false};
// BRINDLE_FAULT_FONT_HOLD: 0 off, 1 armed, 2 a lookup waits inside
// fontconfig, 3 it goes on, 4 its call has returned.
std::atomic<int> g_fontHold{0};
std::atomic<bool> g_fontConfigDestroyed{false};
uint32_t g_threadFault = 0;  // the start refused, from 1; 0: none
// BRINDLE_FAULT_DISK: the call failed (from 1; 0: none) and its answer.
uint32_t g_diskFaultAt = 0;
int g_diskFault = 0;
// BRINDLE_FAULT_LIST: the listing (from 1; 0: none), the readdir in it
// (from 1) and the answer.
uint32_t g_listFaultAt = 0;
uint32_t g_listFaultCall = 0;
int g_listFault = 0;
// EINTR:*:K: the storm's runs of interrupted calls (0: no storm).
uint32_t g_listStorm = 0;
// The calling thread's listing of the first copy (from 1) and its readdir
// calls so far: a listing is done before the next begins on its thread.
thread_local uint32_t t_listing = 0;
thread_local uint32_t t_listingCalls = 0;
// The calling thread's readdir calls in its listing under way, any folder's,
// and whether its last one was interrupted (the next makes it again).
thread_local uint32_t t_stormCalls = 0;
thread_local bool t_listInterrupted = false;
// BRINDLE_FAULT_XSERVER: the X server's pid (0: none) and the thread whose join ends it.
pid_t g_xServer = 0;
char g_xServerAtJoin[faults::kNameBytes] = {};
std::atomic<bool> g_xServerEnded{false};
// The thread that last named itself so (its name is gone once it has ended,
// which it may have before its join).
std::atomic<pthread_t> g_xServerThread{};
std::atomic<bool> g_xServerThreadNamed{false};
std::atomic<bool> g_armed{true};
// BRINDLE_FAULT_SAVE_HOLD: the file whose renames wait (from the project
// folder; empty: none) and the file that lets them go on.
char g_saveHoldPath[256] = {};
char g_saveHoldRelease[4096] = {};
std::atomic<uint64_t> g_anyArmed{0};
std::atomic<int> g_state{0};  // 0 not read, 1 being read, 2 ready

// The calling thread: its entry in the census (-1: not looked up since it
// was named), its start's index (from 1; 0 for the first thread) and
// whether it is the tour's own thread, which is never counted.
thread_local int t_slot = -1;
thread_local uint32_t t_start = 0;
thread_local bool t_exempt = false;
thread_local bool t_busy = false;

std::atomic_flag g_nameLock = ATOMIC_FLAG_INIT;

void CopyName(char (&to)[faults::kNameBytes], const char* from) {
  const size_t n = strnlen(from, faults::kNameBytes - 1);
  std::memcpy(to, from, n);
  to[n] = '\0';
}

void MyName(char (&name)[faults::kNameBytes]) {
  name[0] = '\0';
  pthread_getname_np(pthread_self(), name, sizeof name);
  name[faults::kNameBytes - 1] = '\0';
}

int FindName(const char* name) {
  const uint32_t n = g_census->names.load(std::memory_order_acquire);
  for (uint32_t i = 0; i < n; ++i)
    if (std::strncmp(g_census->threads[i].name, name, faults::kNameBytes) == 0) return static_cast<int>(i);
  return -1;
}

int SlotOf(const char* name) {
  int slot = FindName(name);
  if (slot >= 0) return slot;
  while (g_nameLock.test_and_set(std::memory_order_acquire)) {
  }
  slot = FindName(name);
  if (slot < 0) {
    const uint32_t n = g_census->names.load(std::memory_order_relaxed);
    if (n < faults::kMaxThreadNames) {
      CopyName(g_census->threads[n].name, name);
      g_census->names.store(n + 1, std::memory_order_release);
      slot = static_cast<int>(n);
    } else {
      slot = faults::kMaxThreadNames - 1;  // the rest share the last entry
    }
  }
  g_nameLock.clear(std::memory_order_release);
  return slot;
}

faults::ThreadCount& MyCount() {
  if (t_slot < 0) {
    char name[faults::kNameBytes];
    MyName(name);
    t_slot = SlotOf(name);
  }
  return g_census->threads[t_slot];
}

uint64_t ParseNumber(const char* s, const char** end) {
  uint64_t n = 0;
  while (*s >= '0' && *s <= '9') n = n * 10 + static_cast<uint64_t>(*s++ - '0');
  *end = s;
  return n;
}

void MapCensus(const char* path) {
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) >= sizeof(Census)) {
    void* p = mmap(nullptr, sizeof(Census), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) g_census = static_cast<Census*>(p);
  }
  close(fd);
}

// BRINDLE_FAULT_LIST=KIND:N:K.
void ReadListSettings() {
  const char* list = std::getenv("BRINDLE_FAULT_LIST");
  if (!list || !*list) return;
  const char* colon = std::strchr(list, ':');
  if (!colon) return;
  const size_t len = static_cast<size_t>(colon - list);
  auto is = [&](const char* kind) { return std::strlen(kind) == len && std::strncmp(list, kind, len) == 0; };
  g_listFault = is("EIO") ? EIO : is("EINTR") ? EINTR : 0;
  const char* end = nullptr;
  if (g_listFault == EINTR && std::strncmp(colon + 1, "*:", 2) == 0) {
    g_listStorm = static_cast<uint32_t>(ParseNumber(colon + 3, &end));
    return;
  }
  const uint32_t at = static_cast<uint32_t>(ParseNumber(colon + 1, &end));
  if (g_listFault == 0 || *end != ':') return;
  g_listFaultCall = static_cast<uint32_t>(ParseNumber(end + 1, &end));
  g_listFaultAt = g_listFaultCall > 0 ? at : 0;
}

void ReadLogOpenSettings();

void ReadSettings() {
  if (const char* census = std::getenv("BRINDLE_FAULT_CENSUS"); census && *census) MapCensus(census);
  ReadListSettings();
  ReadLogOpenSettings();
  if (const char* alloc = std::getenv("BRINDLE_FAULT_ALLOC"); alloc && *alloc) {
    const char* colon = std::strrchr(alloc, ':');
    if (colon && colon != alloc) {
      const size_t len = std::min<size_t>(static_cast<size_t>(colon - alloc), faults::kNameBytes - 1);
      std::memcpy(g_alloc.name, alloc, len);
      g_alloc.name[len] = '\0';
      const char* end = nullptr;
      g_alloc.nth = ParseNumber(colon + 1, &end);
      g_alloc.sticky = *end == '+';
      g_alloc.anyThread = std::strcmp(g_alloc.name, "*") == 0;
      g_alloc.active = g_alloc.nth > 0;
    }
  }
  if (const char* status = std::getenv("BRINDLE_FAULT_ALLOC_EXIT"); status && *status) {
    const char* end = nullptr;
    g_allocExit = static_cast<int>(ParseNumber(status, &end));
  }
  if (const char* hold = std::getenv("BRINDLE_FAULT_FONT_HOLD"); hold && std::strcmp(hold, "1") == 0) g_fontHold = 1;
  if (const char* thread = std::getenv("BRINDLE_FAULT_THREAD"); thread && *thread) {
    const char* end = nullptr;
    g_threadFault = static_cast<uint32_t>(ParseNumber(thread, &end));
  }
  if (const char* disk = std::getenv("BRINDLE_FAULT_DISK"); disk && *disk) {
    const char* colon = std::strrchr(disk, ':');
    const char* end = nullptr;
    if (colon) {
      const size_t len = static_cast<size_t>(colon - disk);
      auto is = [&](const char* kind) { return std::strlen(kind) == len && std::strncmp(disk, kind, len) == 0; };
      g_diskFault = is("EIO")      ? EIO
                    : is("ENOSPC") ? ENOSPC
                    : is("EINTR")  ? EINTR
                    : is("short")  ? platform::kShortCount
                                   : 0;
      g_diskFaultAt = g_diskFault != 0 ? static_cast<uint32_t>(ParseNumber(colon + 1, &end)) : 0;
    }
  }
  if (const char* server = std::getenv("BRINDLE_FAULT_XSERVER"); server && *server) {
    const char* end = nullptr;
    const auto pid = static_cast<pid_t>(ParseNumber(server, &end));
    if (*end == ':' && end[1] && pid > 0) {
      g_xServer = pid;
      CopyName(g_xServerAtJoin, end + 1);
    }
  }
  if (const char* tour = std::getenv("BRINDLE_FAULT_TOUR"); tour && std::strstr(tour, "arm")) g_armed = false;
  if (const char* hold = std::getenv("BRINDLE_FAULT_SAVE_HOLD"); hold && *hold) {
    const char* colon = std::strchr(hold, ':');
    const size_t len = colon ? static_cast<size_t>(colon - hold) : 0;
    if (colon && len < sizeof g_saveHoldPath && std::strlen(colon + 1) < sizeof g_saveHoldRelease) {
      std::memcpy(g_saveHoldPath, hold, len);
      g_saveHoldPath[len] = '\0';
      std::strcpy(g_saveHoldRelease, colon + 1);
    }
  }
}

bool Ready() {
  int state = g_state.load(std::memory_order_acquire);
  if (state == 2) return true;
  if (state == 0 && g_state.compare_exchange_strong(state, 1)) {
    ReadSettings();
    g_state.store(2, std::memory_order_release);
    return true;
  }
  return false;  // another thread reads the settings: nothing refused meanwhile
}

bool LogEnded();

// Counts an allocation of the calling thread; true when it is to fail (or,
// with BRINDLE_FAULT_ALLOC_EXIT, exits there).
bool RefuseAllocation() {
  if (t_exempt || t_busy || !Ready()) return false;
  t_busy = true;
  faults::ThreadCount& count = MyCount();
  count.allocations.fetch_add(1, std::memory_order_relaxed);
  bool refuse = false;
  if (g_armed.load(std::memory_order_relaxed)) {
    uint64_t n = count.armedAllocations.fetch_add(1, std::memory_order_relaxed) + 1;
    if (g_alloc.active) {
      const bool mine = g_alloc.anyThread || std::strncmp(count.name, g_alloc.name, faults::kNameBytes) == 0;
      if (g_alloc.anyThread) n = g_anyArmed.fetch_add(1, std::memory_order_relaxed) + 1;
      refuse = mine && (g_alloc.sticky ? n >= g_alloc.nth : n == g_alloc.nth);
    }
  }
  if (refuse && g_allocExit > 0) {
    refuse = false;
    if (g_exitHooked.load()) {
      g_census->injected.fetch_add(1, std::memory_order_relaxed);
      g_census->exitAfterTheEnd.store(LogEnded() ? 1 : 0);
      t_busy = false;
      std::exit(g_allocExit);
    }
  }
  if (refuse) g_census->injected.fetch_add(1, std::memory_order_relaxed);
  t_busy = false;
  return refuse;
}

// A refused operator new fails as the library's does: the new handler
// first (the program's notes the failure), then bad_alloc.
[[noreturn]] void FailNew() {
  if (std::new_handler handler = std::get_new_handler()) handler();
  throw std::bad_alloc();
}

void* NewBlock(size_t size) {
  if (RefuseAllocation()) FailNew();
  void* p = __real_malloc(size ? size : 1);
  if (!p) FailNew();
  return p;
}

void* NewAligned(size_t size, std::align_val_t align) {
  if (RefuseAllocation()) FailNew();
  void* p = nullptr;
  const size_t a = std::max(static_cast<size_t>(align), sizeof(void*));
  if (posix_memalign(&p, a, size ? size : 1) != 0) FailNew();
  return p;
}

// ------------------------------------------------------------ thread starts

using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using NameFn = int (*)(pthread_t, const char*);

CreateFn RealCreate() {
  static const CreateFn real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
  return real;
}

struct Trampoline {
  std::atomic<bool> used{false};
  void* (*fn)(void*) = nullptr;
  void* arg = nullptr;
  uint32_t index = 0;
};
Trampoline g_trampolines[64];

void* StartThroughTrampoline(void* p) {
  auto* t = static_cast<Trampoline*>(p);
  void* (*fn)(void*) = t->fn;
  void* arg = t->arg;
  t_start = t->index;
  t->used.store(false, std::memory_order_release);
  return fn(arg);
}

// ------------------------------------------------------------ the tour

// Plain bytes: the tour may still read it while the static destructors run.
char g_logPath[4096];
// The log's folder, its links resolved, with its slash (empty: not known).
char g_projectFolder[4096];

std::string ReadFile(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[8192];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

size_t Count(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// Set when the program ends: the tour's waits end at once and it returns.
std::atomic<bool> g_tourStop{false};

// Waits `ms`, or less once the program ends.
void Sleep(int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (auto now = std::chrono::steady_clock::now(); now < until && !g_tourStop.load();
       now = std::chrono::steady_clock::now())
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(20)));
}

// The menu cursor as the game thread last published it (before a frame's
// step; see PublishMenuCursor): the tour reads these, never the cursor.
std::atomic<int32_t> g_cursorRow{0};
std::atomic<uint64_t> g_cursorDepth{0};
std::atomic<uint64_t> g_cursorPublished{0};  // how many times

// The key a tap name stands for; 0 for none.
int KeyOf(const std::string& name) {
  static const struct {
    const char* name;
    int vk;
  } keys[] = {{"z", 'Z'},
              {"x", 'X'},
              {"Up", platform::VK_UP},
              {"Down", platform::VK_DOWN},
              {"Left", platform::VK_LEFT},
              {"Right", platform::VK_RIGHT}};
  for (const auto& k : keys)
    if (name == k.name) return k.vk;
  return 0;
}

// A tap is held by the game thread for a count of its frames, fewer than a
// menu's repeat delay (18), so that one tap moves a menu once however late
// the window thread takes events or shows frames: on a loaded X server a
// shown frame may be a hundred steps. The tour asks for it here; the game
// thread presses the key before a frame's step and lets it go kTapFrames
// frames later (TakeTapStep).
constexpr uint32_t kTapFrames = 4;
std::atomic<int> g_tapKey{0};          // the key asked for; 0 once let go
std::atomic<uint32_t> g_tapFrames{0};  // frames it is still to be held
std::atomic<uint64_t> g_tapsDone{0};

// Waits up to `ms` for `pred`.
template <class Pred>
bool WaitAtMost(int ms, Pred pred) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= until || g_tourStop.load()) return false;
    Sleep(5);
  }
  return true;
}

// Whether the program has shown `n` frames since `shown`: the last of them
// was made after whatever the program had taken when `shown` was read.
bool FramesShownSince(uint64_t shown, uint64_t n) { return platform::PresentedFrameCount() >= shown + n; }

// A tap of KEY, held for kTapFrames of the game's frames; the tour goes on
// once three more frames have begun, so what it reads next is the
// program's state after the tap. Each wait has its bound: a program whose
// frames do not run (a box, a stall) still ends the tap.
void Tap(const std::string& key) {
  const int vk = KeyOf(key);
  if (!vk) return;
  const uint64_t done = g_tapsDone.load();
  g_tapFrames.store(kTapFrames);
  g_tapKey.store(vk);
  if (!WaitAtMost(5000, [&] { return g_tapsDone.load() > done; })) {
    // Not taken: asked back, and let go should the game thread have pressed it meanwhile.
    if (g_tapKey.exchange(0)) platform::SetKeyDown(vk, false);
    return;
  }
  const uint64_t published = g_cursorPublished.load();
  WaitAtMost(2000, [&] { return g_cursorPublished.load() >= published + 3; });
}

// A menu is read once the scene that logged its line has run a few frames
// (its cursor is set as it begins).
void AfterFramesShown() {
  const uint64_t shown = platform::PresentedFrameCount();
  const uint64_t published = g_cursorPublished.load();
  WaitAtMost(2000, [&] { return FramesShownSince(shown, 3) && g_cursorPublished.load() >= published + 3; });
}

// "TEXT#N" is TEXT, N times.
void SplitCount(const std::string& arg, std::string& text, size_t& n) {
  const size_t hash = arg.rfind('#');
  n = 1;
  text = arg;
  if (hash != std::string::npos && hash + 1 < arg.size() &&
      arg.find_first_not_of("0123456789", hash + 1) == std::string::npos) {
    n = std::stoul(arg.substr(hash + 1));
    text = arg.substr(0, hash);
  }
}

bool LogHolds(const std::string& arg) {
  std::string text;
  size_t n;
  SplitCount(arg, text, n);
  return Count(ReadFile(g_logPath), text) >= n;
}

int g_stepSeconds = 60;

template <class Pred>
bool WaitUntil(Pred pred, int everyMs = 50) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(g_stepSeconds);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= until || g_tourStop.load()) return false;
    Sleep(everyMs);
  }
  return true;
}

// Whether a thread of the process has named itself `name` (as the system
// tells, so nothing the program writes is read meanwhile).
bool ThreadRuns(const std::string& name) {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return false;
  bool found = false;
  while (const dirent* e = readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    std::string comm = ReadFile(std::string("/proc/self/task/") + e->d_name + "/comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == name) {
      found = true;
      break;
    }
  }
  closedir(tasks);
  return found;
}

// The tour's thread id, once it runs.
std::atomic<pid_t> g_tourTid{0};

// Where the sweep acts (a signal, a stop, a close, the display's end): a
// log line, and the file it makes once it has. The tour goes on past that
// line only then, so a sweep slow to read the log never finds the program
// already past it.
// Set before the tour starts (StartTour).
char g_actAt[512];
char g_actedPath[4096];

void AwaitTheSweep() {
  if (!g_actAt[0] || Count(ReadFile(g_logPath), g_actAt) == 0) return;
  WaitUntil([] {
    struct stat st {};
    return stat(g_actedPath, &st) == 0;
  });
  g_actAt[0] = '\0';
}

void* TourMain(void* arg) {
  t_exempt = true;
  // An empty mask, so that a mask seen later is a signal handler's.
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  g_tourTid.store(static_cast<pid_t>(syscall(SYS_gettid)));
  const std::string tour = static_cast<const char*>(arg);
  std::vector<std::string> steps;
  for (size_t at = 0; at <= tour.size();) {
    size_t end = tour.find(';', at);
    if (end == std::string::npos) end = tour.size();
    if (end > at) steps.push_back(tour.substr(at, end - at));
    at = end + 1;
  }
  const std::string log = g_logPath;
  const std::string folder = log.substr(0, log.rfind('/') + 1);
  // The files the tour waits for, as they are before it begins.
  std::vector<ino_t> inodes(steps.size(), 0);
  for (size_t i = 0; i < steps.size(); ++i) {
    struct stat st {};
    if (steps[i].rfind("file:", 0) == 0 && stat((folder + steps[i].substr(5)).c_str(), &st) == 0) inodes[i] = st.st_ino;
  }
  for (size_t i = 0; i < steps.size(); ++i) {
    AwaitTheSweep();
    g_census->tourStep.store(static_cast<uint32_t>(i + 1));
    const std::string& step = steps[i];
    const size_t colon = step.find(':');
    const std::string verb = step.substr(0, colon);
    const std::string rest = colon == std::string::npos ? std::string() : step.substr(colon + 1);
    bool ok = true;
    if (verb == "log") {
      ok = WaitUntil([&] { return LogHolds(rest); });
    } else if (verb == "until") {
      const size_t second = rest.find(':');
      const std::string key = rest.substr(0, second);
      const std::string text = rest.substr(second + 1);
      ok = WaitUntil(
          [&] {
            if (LogHolds(text)) return true;
            Tap(key);
            for (int i = 0; i < 10; ++i) {
              if (LogHolds(text)) return true;
              Sleep(50);
            }
            return false;
          },
          0);
    } else if (verb == "row") {
      // The menu's cursor only moves by these taps.
      const int row = std::atoi(rest.c_str());
      AfterFramesShown();
      ok = WaitUntil(
          [&] {
            const int now = g_cursorRow.load();
            if (now == row) return true;
            Tap(now < row ? "Down" : "Up");
            return false;
          },
          0);
    } else if (verb == "depth") {
      const size_t second = rest.find(':');
      const std::string key = rest.substr(0, second);
      const size_t depth = std::strtoul(rest.c_str() + second + 1, nullptr, 10);
      AfterFramesShown();
      ok = WaitUntil(
          [&] {
            const size_t now = g_cursorDepth.load();
            if (now == depth) return true;
            Tap(key);
            return g_cursorDepth.load() == depth;
          },
          0);
    } else if (verb == "tap") {
      Tap(rest);
    } else if (verb == "sleep") {
      Sleep(std::atoi(rest.c_str()));
    } else if (verb == "file") {
      ok = WaitUntil([&] {
        struct stat st {};
        return stat((folder + rest).c_str(), &st) == 0 && st.st_ino != inodes[i];
      });
    } else if (verb == "thread") {
      ok = WaitUntil([&] { return ThreadRuns(rest); });
    } else if (verb == "arm") {
      g_armed = true;
    } else if (verb == "close") {
      kill(getpid(), SIGTERM);
    } else if (verb == "fontheld") {
      ok = WaitUntil([] { return g_fontHold.load() == 2; });
    } else if (verb == "exit") {
      // As a library that gives up calls it, from a thread of its own.
      std::exit(std::atoi(rest.c_str()));
    }
    if (g_tourStop.load()) break;  // the program ended first
    if (!ok) {
      g_census->tourStuck.store(static_cast<uint32_t>(i + 1));
      kill(getpid(), SIGTERM);
      break;
    }
  }
  return nullptr;
}

// The tour's thread, joined by the program's end (StopTour), whichever way
// it ends: exit, or _exit (the program's own immediate ends).
pthread_t g_tourThread;
pid_t g_tourProcess = 0;
std::atomic<bool> g_tourRunning{false};
using ExitFn = void (*)(int);
ExitFn g_realExit = nullptr;

// The start of a file of /proc in `text`, ended by a zero: false when it
// cannot be read or is empty. Allocates nothing.
template <size_t N>
bool ReadProcText(const char* path, char (&text)[N]) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = read(fd, text, N - 1);
  close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  return true;
}

// Whether the tour's thread is inside a signal handler: its mask, empty
// while it tours, is then the handler's. An end that holds the other
// threads holds it there, and it never ends. Allocates nothing.
bool TourHeld() {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/status", static_cast<int>(g_tourTid.load()));
  char text[4096];
  if (!ReadProcText(path, text)) return false;
  const char* mask = std::strstr(text, "SigBlk:");
  if (!mask) return false;
  for (mask += 7; *mask == ' ' || *mask == '\t'; ++mask) {
  }
  for (; *mask && *mask != '\n'; ++mask)
    if (*mask != '0') return true;
  return false;
}

// Ends the tour's waits and joins its thread, for at most a few seconds (a
// tap in flight ends first), unless the end holds it. Once.
void StopTour() {
  g_tourStop.store(true);
  if (getpid() != g_tourProcess || !g_tourRunning.exchange(false)) return;  // a forked child has no tour
  if (TourHeld()) return;
  timespec until{};
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += 10;
  pthread_timedjoin_np(g_tourThread, nullptr, &until);
}

// The tour starts with the program, on a thread that is neither counted
// nor refused anything.
__attribute__((constructor)) void StartTour() {
  Ready();
  g_realExit = reinterpret_cast<ExitFn>(dlsym(RTLD_NEXT, "_exit"));
  const char* tour = std::getenv("BRINDLE_FAULT_TOUR");
  const char* log = std::getenv("BRINDLE_FAULT_LOG");
  if (!tour || !*tour || !log || !*log) return;
  t_exempt = true;
  if (std::strlen(log) >= sizeof g_logPath) return;
  if (const char* seconds = std::getenv("BRINDLE_FAULT_STEP_SECONDS"); seconds && std::atoi(seconds) > 0)
    g_stepSeconds = std::atoi(seconds);
  std::strcpy(g_logPath, log);
  const char* actAt = std::getenv("BRINDLE_FAULT_ACT_AT");
  const char* acted = std::getenv("BRINDLE_FAULT_ACTED");
  if (actAt && acted && std::strlen(actAt) < sizeof g_actAt && std::strlen(acted) < sizeof g_actedPath) {
    std::strcpy(g_actAt, actAt);
    std::strcpy(g_actedPath, acted);
  }
  char folder[4096];
  std::strcpy(folder, log);
  *std::strrchr(folder, '/') = '\0';
  if (realpath(folder, g_projectFolder) && std::strlen(g_projectFolder) + 2 < sizeof g_projectFolder)
    std::strcat(g_projectFolder, "/");
  else
    g_projectFolder[0] = '\0';
  g_tourProcess = getpid();
  if (RealCreate()(&g_tourThread, nullptr, TourMain, const_cast<char*>(tour)) == 0) g_tourRunning.store(true);
  t_exempt = false;
}

__attribute__((destructor)) void EndTour() { StopTour(); }

// Presses or lets go the tour's tap, on the game thread before a frame's
// step: held for the steps of kTapFrames frames.
void TakeTapStep() {
  const int vk = g_tapKey.load();
  if (!vk) return;
  const uint32_t left = g_tapFrames.load();
  if (left == kTapFrames) platform::SetKeyDown(vk, true);
  if (left > 0) {
    g_tapFrames.store(left - 1);
    return;
  }
  platform::SetKeyDown(vk, false);
  if (g_tapKey.exchange(0)) g_tapsDone.fetch_add(1);
}

// Publishes the menu cursor for the tour, on the game thread before each
// frame's step (the game's call of RunSaveOutcomes reaches it through the
// linker's --wrap).
void PublishMenuCursor() {
  static thread_local int onGameThread = -1;
  if (onGameThread < 0) {
    char name[faults::kNameBytes];
    MyName(name);
    onGameThread = std::strcmp(name, "game") == 0;
  }
  if (!onGameThread) return;
  TakeTapStep();
  g_cursorRow.store(MenuCursor.Current().nRow);
  g_cursorDepth.store(MenuCursor.Depth());
  g_cursorPublished.fetch_add(1);
}

// ------------------------------------------------------------ landings and the Exit line

// Whether the log's last line is an "Exit :" line; reads its end, allocating nothing.
bool LogEnded() {
  if (!g_logPath[0]) return false;
  const int fd = open(g_logPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char tail[512];
  ssize_t n = 0;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    const off_t size = static_cast<off_t>(sizeof tail);
    n = pread(fd, tail, sizeof tail, st.st_size > size ? st.st_size - size : 0);
  }
  close(fd);
  while (n > 0 && (tail[n - 1] == '\n' || tail[n - 1] == '\r')) --n;
  ssize_t begin = n;
  while (begin > 0 && tail[begin - 1] != '\n') --begin;
  return n - begin >= 7 && std::memcmp(tail + begin, "Exit : ", 7) == 0;
}

// Work of the program's own (not the tour's) done after its Exit line.
void NoteAfterExit(const char* what) {
  if (t_exempt || !LogEnded()) return;
  if (g_census->afterExit.fetch_add(1) == 0) {
    const size_t n = strnlen(what, faults::kWhatBytes - 1);
    std::memcpy(g_census->afterExitWhat, what, n);
    g_census->afterExitWhat[n] = '\0';
  }
}

// `name` as seen from `dir` (a folder's descriptor or AT_FDCWD) as a full path.
bool FullPath(int dir, const char* name, char (&full)[4096]) {
  if (name[0] == '/') {
    if (std::strlen(name) >= sizeof full) return false;
    std::strcpy(full, name);
    return true;
  }
  ssize_t n = -1;
  if (dir == AT_FDCWD) {
    if (!getcwd(full, sizeof full)) return false;
    n = static_cast<ssize_t>(std::strlen(full));
  } else {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    n = readlink(link, full, sizeof full - 1);
  }
  if (n < 0 || static_cast<size_t>(n) + 1 + std::strlen(name) + 1 > sizeof full) return false;
  full[n] = '/';
  std::strcpy(full + n + 1, name);
  return true;
}

// Whether process `pid` is gone: absent, or a zombie its parent has not reaped
// yet (its connections are closed by then). Allocates nothing.
bool ProcessGone(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  char text[512];
  if (!ReadProcText(path, text)) return true;
  const char* paren = std::strrchr(text, ')');  // the state follows the name
  return paren && paren[1] == ' ' && (paren[2] == 'Z' || paren[2] == 'X');
}

// BRINDLE_FAULT_XSERVER: notes the calling thread when `name` is the one named.
void NoteXServerThread(const char* name) {
  if (g_xServer <= 0 || std::strncmp(name, g_xServerAtJoin, faults::kNameBytes - 1) != 0) return;
  g_xServerThread.store(pthread_self());
  g_xServerThreadNamed.store(true);
}

// BRINDLE_FAULT_XSERVER: ends the X server before `thread` is joined, once,
// when it is the thread named.
void EndXServerBeforeJoin(pthread_t thread) {
  if (!g_xServerThreadNamed.load() || !pthread_equal(thread, g_xServerThread.load()) || g_xServerEnded.exchange(true))
    return;
  kill(g_xServer, SIGKILL);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ProcessGone(g_xServer) && std::chrono::steady_clock::now() < until) usleep(1000);
  g_census->injected.fetch_add(1);
}

// BRINDLE_FAULT_SAVE_HOLD: a rename into place of the held file waits for
// the release. Allocates nothing.
void HoldSave(int dir, const char* name) {
  char full[4096];
  const size_t folder = std::strlen(g_projectFolder);
  if (!Ready() || !g_saveHoldPath[0] || folder == 0 || !FullPath(dir, name, full) ||
      std::strncmp(full, g_projectFolder, folder) != 0 || std::strcmp(full + folder, g_saveHoldPath) != 0)
    return;
  g_census->injected.fetch_add(1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(g_stepSeconds);
  while (access(g_saveHoldRelease, F_OK) != 0 && std::chrono::steady_clock::now() < until) usleep(5000);
}

// Records a file renamed into place under the project's user_data.
void NoteLanding(int dir, const char* name) {
  NoteAfterExit("a file renamed");
  char full[4096];
  const size_t folder = std::strlen(g_projectFolder);
  if (folder == 0 || !FullPath(dir, name, full) || std::strncmp(full, g_projectFolder, folder) != 0 ||
      std::strncmp(full + folder, "user_data/", 10) != 0)
    return;
  const uint32_t i = g_census->landings.fetch_add(1);
  if (i >= faults::kMaxLandings) return;
  faults::Landing& landing = g_census->landingList[i];
  const size_t n = std::min(std::strlen(full + folder), sizeof landing.path - 1);
  std::memcpy(landing.path, full + folder, n);
  landing.path[n] = '\0';
  uint64_t hash = faults::kHashStart, size = 0;
  const int fd = open(full, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;  // gone already: left unrecorded
  char buf[4096];
  for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;) {
    hash = faults::HashBytes(hash, buf, static_cast<size_t>(got));
    size += static_cast<uint64_t>(got);
  }
  close(fd);
  landing.size = size;
  landing.hash = hash;
  landing.recorded.store(1);
}

// Whether `path` is `part` or lies below it.
bool Below(const char* path, const char* part) {
  const size_t n = std::strlen(part);
  return std::strncmp(path, part, n) == 0 && (path[n] == '\0' || path[n] == '/');
}

// The path of what descriptor `fd` has open, into `full`; false when the
// system cannot tell it. Allocates nothing.
bool OpenPath(int fd, char (&full)[4096]) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, full, sizeof full - 1);
  if (n < 0) return false;
  full[n] = '\0';
  return true;
}

// The storm's answer for the next readdir of the calling thread's listing
// under way (BRINDLE_FAULT_LIST=EINTR:*:K): runs of K interrupted, then 2K
// made.
int StormFault(bool starts) {
  if (g_listStorm == 0) return 0;
  if (starts) t_stormCalls = 0;
  if (t_stormCalls++ % (3 * g_listStorm) >= g_listStorm) return 0;
  g_census->injected.fetch_add(1);
  return EINTR;
}

// The disk hook's part for readdir: counts the listings of the first copy
// with their calls, and fails the one BRINDLE_FAULT_LIST names, or every
// listing's calls in its storm. Allocates nothing.
int ListFaultOf(int fd) {
  if (t_exempt || !Ready()) return 0;
  // A listing's first readdir reads its folder from the start (ListFolderAt
  // rewinds it before each try); one interrupted there is made again there.
  const bool starts = lseek(fd, 0, SEEK_CUR) == 0 && !t_listInterrupted;
  const int storm = StormFault(starts);
  const size_t folder = std::strlen(g_projectFolder);
  if (folder == 0) return storm;
  char full[4096];
  if (!OpenPath(fd, full)) return storm;
  if (std::strncmp(full, g_projectFolder, folder) != 0) return storm;
  const char* inside = full + folder;
  if (!Below(inside, "data.partial") && !Below(inside, "default")) return storm;
  if (starts || t_listing == 0) {
    t_listing = g_census->listings.fetch_add(1) + 1;
    t_listingCalls = 0;
  }
  ++t_listingCalls;
  if (t_listing <= faults::kMaxListings)
    g_census->listingCalls[t_listing - 1] = static_cast<uint16_t>(std::min<uint32_t>(t_listingCalls, UINT16_MAX));
  if (t_listing != g_listFaultAt || t_listingCalls != g_listFaultCall) return storm;
  g_census->injected.fetch_add(1);
  return g_listFault;
}

int ListFault(int fd) {
  const int answer = ListFaultOf(fd);
  t_listInterrupted = answer == EINTR;
  return answer;
}

// ------------------------------------------------------------ the log's opens

// BRINDLE_FAULT_LOG_OPEN: the try failed (from 1; 0: none), its answer, and
// whether the later tries fail too.
uint32_t g_logOpenFaultAt = 0;
int g_logOpenFault = 0;
bool g_logOpenFaultOn = false;

void ReadLogOpenSettings() {
  const char* fault = std::getenv("BRINDLE_FAULT_LOG_OPEN");
  const char* colon = fault ? std::strrchr(fault, ':') : nullptr;
  if (!colon) return;
  const size_t len = static_cast<size_t>(colon - fault);
  auto is = [&](const char* kind) { return std::strlen(kind) == len && std::strncmp(fault, kind, len) == 0; };
  g_logOpenFault = is("EIO") ? EIO : is("EINTR") ? EINTR : 0;
  const char* end = nullptr;
  g_logOpenFaultAt = g_logOpenFault != 0 ? static_cast<uint32_t>(ParseNumber(colon + 1, &end)) : 0;
  g_logOpenFaultOn = end && *end == '+';
}

// The disk hook's answer for an open of `name` from `dir` when it is one of
// the log's (counted in the census; 0 or the fault's error), or -1 for any
// other open. The log goes by the path the tour was given, or by its name in
// the project folder resolved. Allocates nothing.
int LogOpenFault(int dir, const char* name) {
  char full[4096];
  if (!g_logPath[0] || !FullPath(dir, name, full)) return -1;
  const char* slash = std::strrchr(g_logPath, '/');
  const char* base = slash ? slash + 1 : g_logPath;
  const size_t folder = std::strlen(g_projectFolder);
  if (std::strcmp(full, g_logPath) != 0 &&
      !(folder > 0 && std::strncmp(full, g_projectFolder, folder) == 0 && std::strcmp(full + folder, base) == 0))
    return -1;
  const uint32_t n = g_census->logOpens.fetch_add(1) + 1;
  if (g_logOpenFaultAt == 0 || n < g_logOpenFaultAt || (n > g_logOpenFaultAt && !g_logOpenFaultOn)) return 0;
  if (g_logOpenFault == EINTR && (n - g_logOpenFaultAt) % 2 == 1) return 0;
  g_census->injected.fetch_add(1);
  return g_logOpenFault;
}

// The program's disk hook: counts the calls of the first copy and of the
// saves, and fails the one BRINDLE_FAULT_DISK names; the log's opens are
// LogOpenFault's. Allocates nothing.
int DiskFault(platform::DiskCall call, int fd, const char* name) {
  if (call == platform::DiskCall::List) return ListFault(fd);
  if (t_exempt || !Ready()) return 0;
  if (call == platform::DiskCall::Open && name)
    if (const int answer = LogOpenFault(fd, name); answer >= 0) return answer;
  const size_t folder = std::strlen(g_projectFolder);
  char full[4096];
  if (folder == 0) return 0;
  if (name) {
    if (!FullPath(fd, name, full)) return 0;
  } else if (!OpenPath(fd, full)) {
    return 0;
  }
  if (std::strncmp(full, g_projectFolder, folder) != 0) return 0;
  const char* inside = full + folder;
  // A save's calls are the save worker's; start-up's folders are not saves.
  char thread[faults::kNameBytes];
  MyName(thread);
  const bool save = Below(inside, "user_data") && std::strcmp(thread, "save worker") == 0;
  if (!save && !Below(inside, "data.partial") && !Below(inside, "default")) return 0;
  const uint32_t n = g_census->diskCalls.fetch_add(1) + 1;
  if (n <= faults::kMaxDiskCalls)
    g_census->diskList[n - 1] = static_cast<uint8_t>(static_cast<uint8_t>(call) | (save ? faults::kSaveCall : 0));
  if (n != g_diskFaultAt) return 0;
  const bool counted = call == platform::DiskCall::Read || call == platform::DiskCall::Write;
  if (g_diskFault == platform::kShortCount && !counted) return 0;
  g_census->injected.fetch_add(1);
  return g_diskFault;
}

// The hook is the program's from its start; the tour's folder, which it
// goes by, is known once the tour starts (a run without one counts nothing).
__attribute__((constructor)) void HookDisk() { platform::SetDiskFaultHook(DiskFault); }

// ------------------------------------------------------------ a library's exit

// A static object's destructor registered by the program's own code (its
// module's handle) once a library's exit is hooked: the call that made it,
// as an offset in the program. Allocates nothing.
void NoteLateStatic(void* dso, void* caller) {
  if (!g_exitHooked.load() || dso != &__dso_handle) return;
  const uint32_t n = g_census->lateStatics.fetch_add(1);
  Dl_info info{};
  if (n < faults::kMaxLateStatics && dladdr(caller, &info) != 0)
    g_census->lateStaticAt[n] = static_cast<uint64_t>(static_cast<char*>(caller) - static_cast<char*>(info.dli_fbase));
}

}  // namespace

// ------------------------------------------------------------ the replaced functions

extern "C" {

int __real__ZN8platform15RunSaveOutcomesEv();
int __wrap__ZN8platform15RunSaveOutcomesEv() {
  PublishMenuCursor();
  return __real__ZN8platform15RunSaveOutcomesEv();
}

// The first registration is the program's hook of a library's exit.
int on_exit(void (*fn)(int, void*), void* arg) noexcept {
  using OnExitFn = int (*)(void (*)(int, void*), void*);
  static const OnExitFn real = reinterpret_cast<OnExitFn>(dlsym(RTLD_NEXT, "on_exit"));
  const int result = real ? real(fn, arg) : -1;
  g_exitHooked.store(true);
  return result;
}

int __cxa_atexit(void (*fn)(void*), void* arg, void* dso) noexcept {
  using AtExitFn = int (*)(void (*)(void*), void*, void*);
  static const AtExitFn real = reinterpret_cast<AtExitFn>(dlsym(RTLD_NEXT, "__cxa_atexit"));
  NoteLateStatic(dso, __builtin_return_address(0));
  return real ? real(fn, arg, dso) : -1;
}

// A font lookup held inside fontconfig (BRINDLE_FAULT_FONT_HOLD): the first
// waits there until a configuration is destroyed, then goes on with it.
int FcConfigSubstitute(void* config, void* pattern, int kind) {
  using SubstituteFn = int (*)(void*, void*, int);
  static const SubstituteFn real = reinterpret_cast<SubstituteFn>(dlsym(RTLD_NEXT, "FcConfigSubstitute"));
  int armed = 1;
  if (!g_fontHold.compare_exchange_strong(armed, 2)) return real(config, pattern, kind);
  g_census->fontHeld.store(1);
  WaitAtMost(g_stepSeconds * 1000, [] { return g_fontConfigDestroyed.load(); });
  g_fontHold.store(3);
  const int result = real(config, pattern, kind);
  g_fontHold.store(4);
  return result;
}

// A configuration destroyed while a lookup is held waits for that lookup's
// call, which goes on with it.
void FcConfigDestroy(void* config) {
  using DestroyFn = void (*)(void*);
  static const DestroyFn real = reinterpret_cast<DestroyFn>(dlsym(RTLD_NEXT, "FcConfigDestroy"));
  real(config);
  g_fontConfigDestroyed.store(true);
  if (g_fontHold.load() >= 2) WaitAtMost(g_stepSeconds * 1000, [] { return g_fontHold.load() == 4; });
}

// The program's immediate ends join the tour first.
void _exit(int code) {
  StopTour();
  if (g_realExit) g_realExit(code);
  syscall(SYS_exit_group, code);
  __builtin_unreachable();
}

void* __wrap_malloc(size_t size) {
  if (RefuseAllocation()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __real_malloc(size);
}

void* __wrap_calloc(size_t count, size_t size) {
  if (RefuseAllocation()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __real_calloc(count, size);
}

void* __wrap_realloc(void* p, size_t size) {
  if (RefuseAllocation()) {
    errno = ENOMEM;
    return nullptr;
  }
  return __real_realloc(p, size);
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*fn)(void*), void* arg) {
  if (t_exempt || !Ready()) return RealCreate()(thread, attr, fn, arg);
  NoteAfterExit("a thread started");
  const uint32_t index = g_census->starts.fetch_add(1) + 1;
  if (index <= faults::kMaxStarts) {
    faults::ThreadStart& s = g_census->startList[index - 1];
    char creator[faults::kNameBytes];
    MyName(creator);
    CopyName(s.creator, creator);
    CopyName(s.name, creator);
    s.armed = g_armed.load() ? 1 : 0;
  }
  if (index == g_threadFault) {
    if (index <= faults::kMaxStarts) g_census->startList[index - 1].failed = 1;
    g_census->injected.fetch_add(1);
    return EAGAIN;
  }
  for (Trampoline& t : g_trampolines) {
    bool expected = false;
    if (!t.used.compare_exchange_strong(expected, true)) continue;
    t.fn = fn;
    t.arg = arg;
    t.index = index;
    const int result = RealCreate()(thread, attr, StartThroughTrampoline, &t);
    if (result != 0) t.used.store(false);
    return result;
  }
  return RealCreate()(thread, attr, fn, arg);
}

int pthread_setname_np(pthread_t thread, const char* name) {
  static const NameFn real = reinterpret_cast<NameFn>(dlsym(RTLD_NEXT, "pthread_setname_np"));
  const int result = real ? real(thread, name) : ENOSYS;
  if (result == 0 && pthread_equal(thread, pthread_self())) {
    if (Ready()) NoteXServerThread(name);
    t_slot = -1;
    if (t_start > 0 && t_start <= faults::kMaxStarts) CopyName(g_census->startList[t_start - 1].name, name);
  }
  return result;
}

int pthread_join(pthread_t thread, void** result) {
  using JoinFn = int (*)(pthread_t, void**);
  static const JoinFn real = reinterpret_cast<JoinFn>(dlsym(RTLD_NEXT, "pthread_join"));
  NoteAfterExit("a thread joined");
  EndXServerBeforeJoin(thread);
  return real ? real(thread, result) : ENOSYS;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  using RenameFn = int (*)(int, const char*, int, const char*);
  static const RenameFn real = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "renameat"));
  HoldSave(toDir, to);
  const int result = real ? real(fromDir, from, toDir, to) : (errno = ENOSYS, -1);
  if (result == 0) NoteLanding(toDir, to);
  return result;
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  using RenameFn = int (*)(int, const char*, int, const char*, unsigned);
  static const RenameFn real = reinterpret_cast<RenameFn>(dlsym(RTLD_NEXT, "renameat2"));
  HoldSave(toDir, to);
  const int result = real ? real(fromDir, from, toDir, to, flags) : (errno = ENOSYS, -1);
  if (result == 0) NoteLanding(toDir, to);
  return result;
}

}  // extern "C"

void* operator new(size_t size) { return NewBlock(size); }
void* operator new[](size_t size) { return NewBlock(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return NewBlock(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return NewBlock(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(size_t size, std::align_val_t align) { return NewAligned(size, align); }
void* operator new[](size_t size, std::align_val_t align) { return NewAligned(size, align); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return NewAligned(size, align);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return NewAligned(size, align);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
