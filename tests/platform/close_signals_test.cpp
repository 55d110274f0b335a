// ctest-label: platform
// The close signals' install: one per process. A second install is refused
// and changes nothing: its hook is never called, and a close signal still
// asks for the close. The install takes only the signals at their default,
// but SIGTERM and SIGINT when asked for always. A block of the close
// signals for a scope holds them alone and gives back the mask it found.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

#include "platform/CloseSignals.h"
#include "platform/UnplannedEnds.h"
#include "tests/support/TestSupport.h"

namespace close_signals_test {
namespace {

using namespace platform;

std::atomic<int> g_secondHookCalls{0};
void FirstHook(const char*) {}
void SecondHook(const char*) { g_secondHookCalls.fetch_add(1); }

TEST(CloseSignalInstall, ASecondInstallIsRefusedAndChangesNothing) {
  const int code = testsupport::RunInChild([] {
    InstallCloseSignals(FirstHook);  // taken unless this process took them before
    if (InstallCloseSignals(SecondHook)) return 10;
    if (CloseSignalPending()) return 11;
    // SIGTERM is always taken: it asks for the close, and the process goes on.
    std::raise(SIGTERM);
    if (!CloseSignalPending()) return 12;
    if (g_secondHookCalls.load() != 0) return 13;
    TakeCloseSignal();
    if (CloseSignalPending()) return 14;
    return 0;
  });
  EXPECT_EQ(code, 0) << "10: the second install was taken; 11: a close asked before any signal; 12: SIGTERM asked "
                        "for no close; 13: the second install's hook ran; 14: the request stayed once taken";
}

// What a close signal did before the install: its default, ignored, or a
// library's handler, plain or with SA_SIGINFO.
enum class Before { Default, Ignored, Plain, WithInfo };

std::atomic<int> g_libraryCalls{0};
void LibraryPlain(int) { g_libraryCalls.fetch_add(1); }
void LibraryWithInfo(int, siginfo_t*, void*) { g_libraryCalls.fetch_add(1); }
void Ours(int) {}

bool SetBefore(int sig, Before before) {
  struct sigaction sa {};
  sigemptyset(&sa.sa_mask);
  if (before == Before::WithInfo) {
    sa.sa_flags = SA_SIGINFO;
    sa.sa_sigaction = LibraryWithInfo;
  } else {
    sa.sa_handler = before == Before::Default ? SIG_DFL : before == Before::Ignored ? SIG_IGN : LibraryPlain;
  }
  return sigaction(sig, &sa, nullptr) == 0;
}

// Whether the signal's action now is what `before` made it.
bool StillBefore(int sig, Before before) {
  struct sigaction now {};
  if (sigaction(sig, nullptr, &now) != 0) return false;
  switch (before) {
    case Before::Default: return !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_DFL;
    case Before::Ignored: return !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN;
    case Before::Plain: return !(now.sa_flags & SA_SIGINFO) && now.sa_handler == LibraryPlain;
    case Before::WithInfo: return (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == LibraryWithInfo;
  }
  return false;
}

// The install takes a close signal only while it has its default: one
// ignored when the program starts, and one a library took first (a plain
// handler or one with SA_SIGINFO), keeps its action, and a library's
// handler still runs; but SIGTERM and SIGINT are taken whatever they had
// when asked for always. Each signal taken is told, and its action before
// kept.
TEST(CloseSignalInstall, TakesOnlySignalsAtTheirDefaultButTermAndIntWhenAskedForAlways) {
  const struct Case {
    const char* name;
    int sig;
    Before before;
    bool termAndIntAlways;
    bool taken;
  } cases[] = {
      {"SIGQUIT at its default", SIGQUIT, Before::Default, false, true},
      {"SIGHUP ignored", SIGHUP, Before::Ignored, false, false},
      {"SIGUSR1 a library's", SIGUSR1, Before::Plain, false, false},
      {"SIGUSR2 a library's with SA_SIGINFO", SIGUSR2, Before::WithInfo, false, false},
      {"SIGTERM a library's", SIGTERM, Before::Plain, false, false},
      {"SIGINT a library's with SA_SIGINFO", SIGINT, Before::WithInfo, false, false},
      {"SIGTERM a library's, always taken", SIGTERM, Before::Plain, true, true},
      {"SIGINT ignored, always taken", SIGINT, Before::Ignored, true, true},
      {"SIGUSR1 a library's beside the always taken", SIGUSR1, Before::Plain, true, false},
      {"SIGRTMIN+1 a library's with SA_SIGINFO beside the always taken", SIGRTMIN + 1, Before::WithInfo, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int code = testsupport::RunInChild([&c] {
      if (!SetBefore(c.sig, c.before)) return 10;
      sigset_t taken;
      sigemptyset(&taken);
      static CloseSignalActions replaced{};
      TakeCloseSignalsWith(Ours, c.termAndIntAlways, &taken, &replaced);
      if ((sigismember(&taken, c.sig) == 1) != c.taken) return 11;
      if (replaced.taken[c.sig] != c.taken) return 12;
      if (!c.taken) {
        if (!StillBefore(c.sig, c.before)) return 13;
        if (c.before != Before::Ignored && c.before != Before::Default) {
          std::raise(c.sig);
          if (g_libraryCalls.load() != 1) return 14;
        }
        return 0;
      }
      struct sigaction now {};
      sigaction(c.sig, nullptr, &now);
      if ((now.sa_flags & SA_SIGINFO) || now.sa_handler != Ours) return 15;
      // The action kept is the one it had.
      if (sigaction(c.sig, &replaced.before[c.sig], nullptr) != 0) return 16;
      return StillBefore(c.sig, c.before) ? 0 : 17;
    });
    EXPECT_EQ(code, 0)
        << "10: no action set before; 11: taken or not, against the case; 12: its action before "
           "kept or not, against the case; 13: a signal not taken changed; 14: the library's handler "
           "did not run; 15: a signal taken has another handler; 16, 17: the action kept is not the one it had";
  }
}

// The thread's mask now.
sigset_t MaskNow() {
  sigset_t now;
  sigemptyset(&now);
  pthread_sigmask(SIG_SETMASK, nullptr, &now);
  return now;
}
bool Blocked(int sig) {
  const sigset_t now = MaskNow();
  return sigismember(&now, sig) == 1;
}

std::atomic<int> g_usr2Calls{0};
void CountUsr2(int) { g_usr2Calls.fetch_add(1); }

// While blocked, every close signal is held and nothing else is: a fault
// of the program, the ignored SIGPIPE and SIGXFSZ, a signal that ends
// nothing, and the signal that holds the threads at an unplanned end keep
// their state.
TEST(CloseSignalBlock, HoldsTheCloseSignalsAndNoOther) {
  const struct Case {
    const char* name;
    int sig;
    bool held;
  } cases[] = {
      {"SIGHUP", SIGHUP, true},       {"SIGINT", SIGINT, true},       {"SIGQUIT", SIGQUIT, true},
      {"SIGUSR1", SIGUSR1, true},     {"SIGUSR2", SIGUSR2, true},     {"SIGALRM", SIGALRM, true},
      {"SIGTERM", SIGTERM, true},     {"SIGSTKFLT", SIGSTKFLT, true}, {"SIGXCPU", SIGXCPU, true},
      {"SIGVTALRM", SIGVTALRM, true}, {"SIGPROF", SIGPROF, true},     {"SIGIO", SIGIO, true},
      {"SIGPWR", SIGPWR, true},       {"SIGRTMAX", SIGRTMAX, true},   {"SIGSEGV", SIGSEGV, false},
      {"SIGBUS", SIGBUS, false},      {"SIGILL", SIGILL, false},      {"SIGFPE", SIGFPE, false},
      {"SIGABRT", SIGABRT, false},    {"SIGTRAP", SIGTRAP, false},    {"SIGSYS", SIGSYS, false},
      {"SIGPIPE", SIGPIPE, false},    {"SIGXFSZ", SIGXFSZ, false},    {"SIGCHLD", SIGCHLD, false},
      {"SIGCONT", SIGCONT, false},    {"SIGWINCH", SIGWINCH, false},  {"the hold signal", EndHoldSignal(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(Blocked(c.sig));
    {
      const CloseSignalsBlocked blocked;
      EXPECT_EQ(blocked.Error(), 0);
      EXPECT_EQ(Blocked(c.sig), c.held);
    }
    EXPECT_FALSE(Blocked(c.sig));
  }
}

// The end sets the mask the thread had: a close signal blocked before stays
// blocked, an inner scope leaves the outer one's block, and a close signal
// sent meanwhile comes at the end that unblocks it, not before.
TEST(CloseSignalBlock, TheEndSetsTheMaskHadBefore) {
  const int code = testsupport::RunInChild([] {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = CountUsr2;
    if (sigaction(SIGUSR2, &sa, nullptr) != 0) return 10;
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &hup, nullptr);
    {
      const CloseSignalsBlocked outer;
      {
        const CloseSignalsBlocked inner;
        std::raise(SIGUSR2);
      }
      if (!Blocked(SIGTERM)) return 11;
      if (g_usr2Calls.load() != 0) return 12;
    }
    if (g_usr2Calls.load() != 1) return 13;
    if (Blocked(SIGTERM) || Blocked(SIGUSR2)) return 14;
    if (!Blocked(SIGHUP)) return 15;
    return 0;
  });
  EXPECT_EQ(code, 0) << "10: no handler set; 11: the inner end unblocked the outer block; 12: the signal came while "
                        "blocked; 13: the signal did not come at the end; 14: a close signal stayed blocked; 15: a "
                        "signal blocked before was unblocked";
}

}  // namespace
}  // namespace close_signals_test
