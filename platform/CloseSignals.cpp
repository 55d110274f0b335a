#include "platform/CloseSignals.h"

#include <pthread.h>

#include <atomic>
#include <cstring>

#include "platform/UnplannedEnds.h"

namespace platform {
namespace {

struct NamedSignal {
  int number;
  const char* name;
};
// SIGIO is also SIGPOLL.
constexpr NamedSignal kNamed[] = {
    {SIGHUP, "SIGHUP"},   {SIGINT, "SIGINT"},       {SIGQUIT, "SIGQUIT"}, {SIGUSR1, "SIGUSR1"},
    {SIGUSR2, "SIGUSR2"}, {SIGALRM, "SIGALRM"},     {SIGTERM, "SIGTERM"}, {SIGSTKFLT, "SIGSTKFLT"},
    {SIGXCPU, "SIGXCPU"}, {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGIO, "SIGIO"},
    {SIGPWR, "SIGPWR"},
};

// "SIGRTMIN", "SIGRTMIN+1" ... made when the program is built, so that a
// handler reads them without any start-up.
constexpr int kRealTimeNames = 64;
struct RealTimeNames {
  char text[kRealTimeNames][16];
};
constexpr RealTimeNames MakeRealTimeNames() {
  RealTimeNames names{};
  constexpr char kStem[] = "SIGRTMIN";
  for (int n = 0; n < kRealTimeNames; ++n) {
    char* at = names.text[n];
    for (const char* c = kStem; *c; ++c) *at++ = *c;
    if (n == 0) continue;
    *at++ = '+';
    if (n >= 10) *at++ = static_cast<char>('0' + n / 10);
    *at++ = static_cast<char>('0' + n % 10);
  }
  return names;
}
constexpr RealTimeNames kRealTime = MakeRealTimeNames();

// Set by the handler on any thread, lock-free so that a handler may write it.
std::atomic<int> g_closeAsked{0};
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<void (*)(const char*)> g_onClose{nullptr};
static_assert(std::atomic<void (*)(const char*)>::is_always_lock_free);
std::atomic<bool> g_installed{false};

extern "C" void OnCloseSignal(int number) {
  g_closeAsked = 1;
  if (auto onClose = g_onClose.load()) onClose(CloseSignalName(number));
}

}  // namespace

void AddCloseSignals(sigset_t* set) {
  for (const NamedSignal& s : kNamed) sigaddset(set, s.number);
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n)
    if (n != EndHoldSignal()) sigaddset(set, n);
}

const char* CloseSignalName(int number) {
  for (const NamedSignal& s : kNamed)
    if (s.number == number) return s.name;
  const int offset = number - SIGRTMIN;
  if (number <= SIGRTMAX && offset >= 0 && offset < kRealTimeNames && number != EndHoldSignal())
    return kRealTime.text[offset];
  return "a signal";
}

void TakeCloseSignalsWith(void (*handler)(int), bool termAndIntAlways, sigset_t* taken, CloseSignalActions* replaced) {
  sigset_t ours;
  sigemptyset(&ours);
  AddCloseSignals(&ours);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  // One handler at a time; a call it interrupts goes on where it can.
  sa.sa_mask = ours;
  sa.sa_flags = SA_RESTART;
  for (int number = 1; number < NSIG; ++number) {
    if (!sigismember(&ours, number) || (replaced && replaced->taken[number])) continue;
    struct sigaction before;
    std::memset(&before, 0, sizeof before);
    if (sigaction(number, nullptr, &before) != 0) continue;
    const bool always = termAndIntAlways && (number == SIGTERM || number == SIGINT);
    if (!always && ((before.sa_flags & SA_SIGINFO) || before.sa_handler != SIG_DFL)) continue;
    if (sigaction(number, &sa, nullptr) != 0) continue;
    if (taken) sigaddset(taken, number);
    if (replaced) {
      replaced->before[number] = before;
      replaced->taken[number] = true;
    }
  }
}

bool InstallCloseSignals(void (*onClose)(const char* signalName)) {
  if (g_installed.exchange(true)) return false;
  g_onClose = onClose;
  // SIGTERM and Ctrl+C are always ours.
  sigset_t ours;
  sigemptyset(&ours);
  TakeCloseSignalsWith(OnCloseSignal, true, &ours, nullptr);
  // A write to a display whose server has gone fails, and the connection's
  // loss is told and ends the program, instead of SIGPIPE ending it; a file
  // that would pass the size limit is not written, and the save says so.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  // A signal blocked by whoever started us, and sent meanwhile, comes now.
  pthread_sigmask(SIG_UNBLOCK, &ours, nullptr);
  return true;
}

CloseSignalsBlocked::CloseSignalsBlocked() {
  sigset_t close;
  sigemptyset(&close);
  AddCloseSignals(&close);
  sigemptyset(&before_);
  error_ = pthread_sigmask(SIG_BLOCK, &close, &before_);
}

// A mask the system gave back is always taken again.
CloseSignalsBlocked::~CloseSignalsBlocked() {
  if (error_ == 0) pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

bool CloseSignalPending() { return g_closeAsked.load() != 0; }

void TakeCloseSignal() { g_closeAsked = 0; }

}  // namespace platform
