// ctest-label: window saves
// The ends nobody plans: an allocation that fails on a thread that holds the
// log's lock or the font library's, a thread that cannot be started, an exception of another kind,
// a library that calls exit(). Each ends the program by itself with exit
// status 1 (a library's: its own), its line on standard error and its last
// line in the log. Each case runs in a child process. This program replaces
// operator new and pthread_create, so that a test can make them fail on one
// thread; it is a program of its own so no other test runs with them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "base/Log.h"
#include "base/Thread.h"
#include "platform/CloseWatchdog.h"
#include "platform/FontFace.h"
#include "platform/SaveQueue.h"
#include "platform/UnplannedEnds.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

namespace {
// Allocations through operator new on this thread: counted while
// t_countNew, and from the t_failFrom-th on (1-based; 0: none) they fail.
thread_local bool t_countNew = false;
thread_local long t_newCount = 0;
thread_local long t_failFrom = 0;
// Thread starts fail on this thread while set.
thread_local bool t_failThreadStarts = false;

// A failed allocation fails as the library's operator new does: the new
// handler first, then bad_alloc.
[[noreturn]] void FailNew() {
  if (std::new_handler handler = std::get_new_handler()) handler();
  throw std::bad_alloc();
}

void* Allocate(size_t size) {
  if (t_countNew || t_failFrom > 0) {
    ++t_newCount;
    if (t_failFrom > 0 && t_newCount >= t_failFrom) FailNew();
  }
  if (void* p = std::malloc(size ? size : 1)) return p;
  FailNew();
}
}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*fn)(void*), void* arg) {
  using CreateFn = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));
  if (t_failThreadStarts) return EAGAIN;
  return real(thread, attr, fn, arg);
}

namespace unplanned_ends_test {
namespace {

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The child's standard error goes to `err`; its last words to standard
// error too, written as the log's are: at once, allocating nothing.
void SendErrorsTo(const std::filesystem::path& err) {
  if (!std::freopen(err.c_str(), "w", stderr)) _exit(99);
  platform::SetUnplannedEndLastWords([](const char* line) {
    // Allocating nothing: the thread's allocations may still fail.
    (void)!write(STDERR_FILENO, line, std::strlen(line));
    (void)!write(STDERR_FILENO, "\n", 1);
  });
}

// A directory iterator that takes an error code reads its first entry in a
// function of the library's that throws nothing: the last allocation of its
// making is refused.
void FailInsideTheLibrarysDirectoryIterator() {
  std::error_code ec;
  t_countNew = true;
  const long before = t_newCount;
  { std::filesystem::directory_iterator counted("/", ec); }
  t_countNew = false;
  t_failFrom = t_newCount + (t_newCount - before);
  std::filesystem::directory_iterator refused("/", ec);
}

// Whatever reaches main's end or the terminate handler ends the program with
// status 1, its line, and the last words' line; never an abort.
TEST(UnplannedEnds, AnExceptionOfAnyKindEndsWithStatusOneAndItsLines) {
  const struct Case {
    const char* name;
    void (*fail)();
    bool onAnotherThread;
    const char* expected;
  } cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }, false,
       "brindle: out of memory (an allocation failed); stopped.\nExit : out of memory\n"},
      // The bad_alloc meets a function that throws nothing inside the
      // library's directory iterator that takes an error code: the
      // terminate handler has no current exception then.
      {"out of memory where the library throws nothing", FailInsideTheLibrarysDirectoryIterator, false,
       "brindle: out of memory (an allocation failed); stopped.\nExit : out of memory\n"},
      {"out of memory where the library throws nothing, on another thread", FailInsideTheLibrarysDirectoryIterator,
       true, "brindle: out of memory (an allocation failed); stopped.\nExit : out of memory\n"},
      {"a thread that cannot start", [] { std::thread([] {}).join(); }, false,
       "brindle: a thread could not be started (Resource temporarily unavailable); stopped.\n"
       "Exit : a thread could not be started (Resource temporarily unavailable)\n"},
      {"a thread that cannot start, on another thread", [] { std::thread([] {}).join(); }, true,
       "brindle: a thread could not be started (Resource temporarily unavailable); stopped.\n"
       "Exit : a thread could not be started (Resource temporarily unavailable)\n"},
      {"another error", [] { throw std::runtime_error("bad\nthing"); }, false,
       "brindle: an unexpected error ended the program (bad?thing); stopped.\n"
       "Exit : an unexpected error ended the program\n"},
      {"another error, on another thread", [] { throw std::logic_error("wrong"); }, true,
       "brindle: an unexpected error ended the program (wrong); stopped.\n"
       "Exit : an unexpected error ended the program\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::filesystem::path err = dir.path() / "stderr.txt";
    static void (*fail)() = nullptr;
    static bool onAnotherThread = false;
    fail = c.fail;
    onAnotherThread = c.onAnotherThread;
    const int code = testsupport::RunInChild([&err] {
      SendErrorsTo(err);
      char name[] = "brindle";
      char* argv[] = {name, nullptr};
      return platform::RunProgram(
          "brindle",
          [](int, char**) -> int {
            if (!onAnotherThread) {
              t_failThreadStarts = true;
              fail();
              return 0;
            }
            std::thread([] {
              t_failThreadStarts = true;
              fail();
            }).join();
            return 0;
          },
          1, argv);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ReadText(err), c.expected);
  }
}

// The end of a second thread, started while the first thread's end is under
// way (from its last words, after the other threads were held).
void (*g_secondEnd)() = nullptr;
std::atomic<pid_t> g_secondThread{0};

// Whether thread `tid` of this process waits in pause(), where a thread held
// for the end stays.
bool WaitsInPause(pid_t tid) {
#ifdef SYS_pause
  constexpr long kPause = SYS_pause;
#else
  constexpr long kPause = SYS_ppoll;
#endif
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long call = -1;
  return static_cast<bool>(in >> call) && call == kPause;
}

// Out of memory on the main thread; while its end is under way, a second
// thread meets an end of its own. The first end is the program's: one line
// on standard error, one Exit line, status 1; the second thread is held
// before it says anything, and a library's exit there neither runs the
// static objects' destructors nor gives its own status.
TEST(UnplannedEnds, ASecondEndWhileTheFirstIsUnderWayIsHeldUnsaid) {
  const struct Case {
    const char* name;
    void (*end)();
  } cases[] = {
      {"out of memory", [] { throw std::bad_alloc(); }},
      {"an unexpected error", [] { throw std::runtime_error("second"); }},
      {"a thread that cannot start",
       [] {
         t_failThreadStarts = true;
         std::thread([] {}).join();
       }},
      {"a library's exit", [] { std::exit(3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::filesystem::path err = dir.path() / "stderr.txt";
    g_secondEnd = c.end;
    const int code = testsupport::RunInChild([&err] {
      if (!std::freopen(err.c_str(), "w", stderr)) return 99;
      platform::EndAtLibraryExit();
      platform::SetUnplannedEndLastWords([](const char* line) {
        std::thread([] {
          g_secondThread = static_cast<pid_t>(syscall(SYS_gettid));
          g_secondEnd();
        }).detach();
        if (!testsupport::WaitFor([] {
              const pid_t tid = g_secondThread.load();
              return tid != 0 && WaitsInPause(tid);
            }))
          (void)!write(STDERR_FILENO, "the second end was not held\n", 28);
        (void)!write(STDERR_FILENO, line, std::strlen(line));
        (void)!write(STDERR_FILENO, "\n", 1);
      });
      char name[] = "brindle";
      char* argv[] = {name, nullptr};
      return platform::RunProgram(
          "brindle", [](int, char**) -> int { throw std::bad_alloc(); }, 1, argv);
    });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ReadText(err), "brindle: out of memory (an allocation failed); stopped.\nExit : out of memory\n");
  }
}

// The number of operator new calls of one WriteLog on a thread of its own,
// after a first line (what a first line makes once is made by then).
int AllocationsOfAWriteLog(const std::filesystem::path& log) {
  return testsupport::RunInChild([&log] {
    if (!InitLog(log.string())) return 100;
    WriteLog("%s", "Scene : title");
    long count = 0;
    std::thread([&count] {
      t_countNew = true;
      WriteLog("Scene : %s", "stage 1");
      t_countNew = false;
      count = t_newCount;
    }).join();
    return static_cast<int>(count);
  });
}

// An allocation that fails on a second thread inside WriteLog (its lock
// held, the stack not unwound) and every one after it on that thread: the
// program ends with status 1, standard error says out of memory, and the
// log's last line is "Exit : out of memory", for each allocation the line
// makes. The last words neither wait for the lock nor allocate.
TEST(UnplannedEnds, OutOfMemoryInsideTheLogsLockOnAnotherThreadEndsWithItsLastLine) {
  testsupport::TempDir dir;
  const int allocations = AllocationsOfAWriteLog(dir.path() / "count.txt");
  ASSERT_GT(allocations, 2) << "a line of the log allocates";
  ASSERT_LT(allocations, 100);
  for (int n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("failing from allocation " + std::to_string(n));
    const std::filesystem::path log = dir.path() / ("log" + std::to_string(n) + ".txt");
    const std::filesystem::path err = dir.path() / ("err" + std::to_string(n) + ".txt");
    const int code = testsupport::RunInChild(
        [&log, &err, n] {
          if (!std::freopen(err.c_str(), "w", stderr)) return 99;
          platform::CatchUnplannedEnds("brindle");
          if (!InitLog(log.string())) return 100;
          platform::SetUnplannedEndLastWords([](const char* line) { WriteLastLogLineNow(line); });
          WriteLog("%s", "Scene : title");
          std::thread([n] {
            t_failFrom = n;
            WriteLog("Scene : %s", "stage 1");
          }).join();
          return 0;
        },
        20);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ReadText(log), "Scene : title\nExit : out of memory\n");
    EXPECT_EQ(ReadText(err), "brindle: out of memory (an allocation failed); stopped.\n");
  }
}

// Out of memory on one thread while another writes the log on and on and
// the main thread waits to join them: the other threads are held before the
// last words (the writer once it takes signals again), so nothing of the program's runs after its Exit line, which
// is the log's last. The end is let wait a second after the last words:
// a thread that runs on meanwhile ends the child with status 2.
TEST(UnplannedEnds, NothingRunsAfterOutOfMemorysLastWords) {
  testsupport::TempDir dir;
  const std::filesystem::path log = dir.path() / "log.txt";
  const std::filesystem::path err = dir.path() / "err.txt";
  static std::atomic<long> rounds{0};
  const int code = testsupport::RunInChild(
      [&log, &err] {
        if (!std::freopen(err.c_str(), "w", stderr)) return 99;
        platform::CatchUnplannedEnds("brindle");
        if (!InitLog(log.string())) return 100;
        platform::SetUnplannedEndLastWords([](const char* line) {
          WriteLastLogLineNow(line);
          const long before = rounds.load();
          testsupport::WaitFor([before] { return rounds.load() > before + 2; }, std::chrono::milliseconds(1000));
          if (rounds.load() != before) _exit(2);
        });
        // It takes signals only between its rounds: the end waits for it.
        std::thread writer([] {
          sigset_t all, before;
          sigfillset(&all);
          for (;;) {
            pthread_sigmask(SIG_BLOCK, &all, &before);
            WriteLog("Scene : round %ld", rounds.load());
            rounds.fetch_add(1);
            pthread_sigmask(SIG_SETMASK, &before, nullptr);
          }
        });
        if (!testsupport::WaitFor([] { return rounds.load() > 10; })) return 101;
        std::thread([] { throw std::bad_alloc(); }).join();
        writer.join();
        return 0;
      },
      20);
  EXPECT_EQ(code, 1) << "2: a thread ran on after the last words";
  const std::string text = ReadText(log);
  EXPECT_TRUE(text.ends_with("\nExit : out of memory\n")) << text.substr(text.size() > 200 ? text.size() - 200 : 0);
  EXPECT_EQ(ReadText(err), "brindle: out of memory (an allocation failed); stopped.\n");
}

// A thread detached from its start: no join is owed, whenever it is held.
bool StartDetached(void* (*run)(void*), void* arg) {
  pthread_attr_t detached;
  pthread_attr_init(&detached);
  pthread_attr_setdetachstate(&detached, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = pthread_create(&thread, &detached, run, arg) == 0;
  pthread_attr_destroy(&detached);
  return started;
}

// Holds the other threads as an end of the program's own does, then looks
// for 300 ms whether `rounds` still moves: 2 if it does, 0 if not.
int HoldAndSeeWhetherRoundsMove(const std::atomic<long>& rounds) {
  platform::HoldOtherThreadsForTheEnd();
  const long held = rounds.load();
  const bool ranOn = testsupport::WaitFor([&] { return rounds.load() != held; }, std::chrono::milliseconds(300));
  return ranOn ? 2 : 0;
}

// The hold before an end of the program's own (a display lost): once it has
// returned, no other thread runs on: neither those counting nor one that
// keeps starting threads, nor the threads it started.
TEST(UnplannedEnds, AfterTheHoldForAnEndNoOtherThreadRuns) {
  const int code = testsupport::RunInChild([] {
    static std::atomic<long> rounds{0};
    for (int i = 0; i < 4; ++i)
      std::thread([] {
        for (;;) rounds.fetch_add(1);
      }).detach();
    // Each thread it starts is detached from its start and counts once; the
    // next starts when it has (a starter held at any point leaves no thread
    // finished and unjoined).
    std::thread([] {
      for (;;) {
        std::atomic<bool> counted{false};
        auto count = [](void* flag) -> void* {
          rounds.fetch_add(1);
          static_cast<std::atomic<bool>*>(flag)->store(true);
          return nullptr;
        };
        if (!StartDetached(count, &counted)) continue;
        while (!counted.load()) {
        }
      }
    }).detach();
    if (!testsupport::WaitFor([] { return rounds.load() > 1000; })) return 101;
    return HoldAndSeeWhetherRoundsMove(rounds);
  });
  EXPECT_EQ(code, 0) << "2: a thread ran on after the hold";
}

// Threads started while the hold runs are held as well, up to three
// generations: each link of a chain takes no signal until the hold has sent
// it one, then starts the next link and takes it, so the hold finds the
// first link on its first look, the second on its second and the last on
// its third. Each link counts until it is held.
TEST(UnplannedEnds, TheHoldFindsThreadsStartedWhileItHolds) {
  if (testsupport::kUnderThreadSanitizer)
    GTEST_SKIP() << "ThreadSanitizer never hands a signal that waited while the thread blocked it to its handler "
                    "once the thread lets it through: the links run on";
  const int code = testsupport::RunInChild([] {
    static std::atomic<long> rounds{0};
    struct Link {
      // A new thread takes its starter's signal mask: every signal blocked.
      static bool Start(intptr_t linksAfter) { return StartDetached(Run, reinterpret_cast<void*>(linksAfter)); }
      static bool SignalWaiting() {
        sigset_t pending;
        sigpending(&pending);
        for (int s = 1; s < NSIG; ++s)
          if (sigismember(&pending, s) == 1) return true;
        return false;
      }
      static void* Run(void* linksAfter) {
        do rounds.fetch_add(1);
        while (!SignalWaiting());
        if (reinterpret_cast<intptr_t>(linksAfter) > 0 && !Start(reinterpret_cast<intptr_t>(linksAfter) - 1))
          _exit(101);
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_UNBLOCK, &all, nullptr);
        for (;;) rounds.fetch_add(1);
      }
    };
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    const bool started = Link::Start(2);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!started || !testsupport::WaitFor([] { return rounds.load() > 1000; })) return 101;
    return HoldAndSeeWhetherRoundsMove(rounds);
  });
  EXPECT_EQ(code, 0) << "2: a thread started while the hold ran ran on after it";
}

// A font opened while its allocations fail, from each of them on: the
// program ends out of memory, never waiting for the lock the opening holds.
TEST(UnplannedEnds, AFontOpenedOutOfMemoryEndsAsOutOfMemory) {
  const char* const font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
  if (!std::filesystem::exists(font)) GTEST_SKIP() << "fonts-ipafont-gothic is not installed";
  const int allocations = testsupport::RunInChild([font] {
    t_countNew = true;
    const bool opened = platform::FontFace::Open(font, 16) != nullptr;
    t_countNew = false;
    return opened ? static_cast<int>(t_newCount) : 0;
  });
  ASSERT_GT(allocations, 2) << "opening a font allocates";
  ASSERT_LT(allocations, 100);
  testsupport::TempDir dir;
  for (int n = 1; n <= allocations; ++n) {
    SCOPED_TRACE("failing from allocation " + std::to_string(n));
    const std::filesystem::path err = dir.path() / ("err" + std::to_string(n) + ".txt");
    const int code = testsupport::RunInChild(
        [&err, font, n] {
          platform::CatchUnplannedEnds("brindle");
          SendErrorsTo(err);
          t_failFrom = n;
          (void)platform::FontFace::Open(font, 16);
          return 0;
        },
        20);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ReadText(err), "brindle: out of memory (an allocation failed); stopped.\nExit : out of memory\n");
  }
}

// A static object's destructor; it must never run after a library's exit.
struct Destroyed {
  ~Destroyed() { (void)!write(STDERR_FILENO, "destroyed\n", 10); }
};
Destroyed g_destroyed;

// A library that calls exit() on a thread of its own ends the program with
// its status and its lines before any static object is destroyed, while
// other threads go on. The program's own exit after its run is left alone.
TEST(UnplannedEnds, ALibrarysExitEndsBeforeTheStaticsAreDestroyed) {
  testsupport::TempDir dir;
  const std::filesystem::path err = dir.path() / "stderr.txt";
  const int code = testsupport::RunInChild([&err]() -> int {
    SendErrorsTo(err);
    platform::CatchUnplannedEnds("brindle");
    static Destroyed madeBefore;
    platform::EndAtLibraryExit();
    std::thread([] { std::exit(3); }).join();
    for (;;) pause();
  });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(ReadText(err),
            "brindle: a library ended the program with exit status 3; stopped.\n"
            "Exit : a library ended the program with exit status 3\n");

  const std::filesystem::path own = dir.path() / "own.txt";
  const int ownCode = testsupport::RunInChild([&own]() -> int {
    SendErrorsTo(own);
    platform::EndAtLibraryExit();
    char name[] = "brindle";
    char* argv[] = {name, nullptr};
    std::exit(platform::RunProgram(
        "brindle", [](int, char**) { return 4; }, 1, argv));
  });
  EXPECT_EQ(ownCode, 4);
  EXPECT_EQ(ReadText(own), "destroyed\n") << "the program's own exit was taken for a library's";
}

// Once the program's own end is under way on one thread (its last line is
// being written), a library's exit on another thread is held before it says
// anything: the program ends with its own status, its line standing.
TEST(UnplannedEnds, ALibrarysExitAfterTheProgramsOwnEndBeganIsHeld) {
  testsupport::TempDir dir;
  const std::filesystem::path err = dir.path() / "stderr.txt";
  const int code = testsupport::RunInChild([&err]() -> int {
    SendErrorsTo(err);
    platform::CatchUnplannedEnds("brindle");
    platform::EndAtLibraryExit();
    platform::BeginOwnEnd();
    static std::atomic<pid_t> exiting{0};
    std::thread([] {
      exiting = static_cast<pid_t>(syscall(SYS_gettid));
      std::exit(3);
    }).detach();
    if (!testsupport::WaitFor([] { return exiting.load() != 0 && WaitsInPause(exiting.load()); })) return 2;
    (void)!write(STDERR_FILENO, "Exit : done\n", 12);
    _exit(0);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadText(err), "Exit : done\n");
}

// A cThread whose thread cannot be started says why, with the system's
// text, in the log and to its owner; a start that works clears it.
TEST(UnplannedEnds, AThreadThatCannotStartSaysWhy) {
  testsupport::LogCapture log;
  cThread worker("worker");
  t_failThreadStarts = true;
  EXPECT_EQ(worker.Start([](void*) -> unsigned { return 0; }, nullptr), 0);
  t_failThreadStarts = false;
  EXPECT_EQ(worker.StartFailure(), "Resource temporarily unavailable");
  EXPECT_EQ(log.Text(), "Thread : worker cannot start (Resource temporarily unavailable)\n");
  ASSERT_EQ(worker.Start([](void*) -> unsigned { return 0; }, nullptr), 1);
  worker.Wait();
  EXPECT_EQ(worker.StartFailure(), "");
}

// The close watchdog's thread that cannot be started leaves the program
// unwatched, and says so; a later start is watched.
TEST(UnplannedEnds, AWatchdogThatCannotStartLeavesTheProgramUnwatched) {
  const int code = testsupport::RunInChild([] {
    t_failThreadStarts = true;
    if (platform::StartCloseWatchdog()) return 2;
    if (platform::CloseWatchdogRunning()) return 3;
    t_failThreadStarts = false;
    if (!platform::StartCloseWatchdog() || !platform::CloseWatchdogRunning()) return 4;
    platform::StopCloseWatchdog();
    return 0;
  });
  EXPECT_EQ(code, 0);
}

// A save whose worker cannot be started is made on the calling thread: on
// the disk when QueueSave returns, told as made, and the log says so; the
// next save, once a thread can start, goes to a worker again.
TEST(UnplannedEnds, ASaveWhoseWorkerCannotStartIsMadeOnTheCallingThread) {
  testsupport::ProjectFolder project{"user_data"};
  const std::string file = project.Native("user_data/A.dat");
  const int code = testsupport::RunInChild([&file] {
    static std::vector<std::string> lines;
    platform::SetSaveLog([](const std::string& line) { lines.push_back(line); });
    static int told = 0;
    t_failThreadStarts = true;
    platform::QueueSave("user_data\\A.dat", {'n', 'e', 'w'}, 0666, [](bool ok, const std::string&) {
      if (ok) ++told;
    });
    t_failThreadStarts = false;
    if (ReadText(file) != "new") return 2;
    if (platform::RunSaveOutcomes() != 1 || told != 1) return 3;
    if (lines != std::vector<std::string>{"Saves : the save worker cannot start; saved on the calling thread"})
      return 4;
    platform::QueueSave("user_data\\A.dat", {'2'}, 0666, {});
    if (!platform::FinishSavesBeforeExit()) return 5;
    return ReadText(file) == "2" ? 0 : 6;
  });
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace unplanned_ends_test
