#include "platform/CloseSignals.h"

#include "platform/OutOfMemory.h"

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

}  // namespace

void AddCloseSignals(sigset_t* set) {
  for (const NamedSignal& s : kNamed) sigaddset(set, s.number);
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n)
    if (n != OutOfMemoryHoldSignal()) sigaddset(set, n);
}

const char* CloseSignalName(int number) {
  for (const NamedSignal& s : kNamed)
    if (s.number == number) return s.name;
  const int offset = number - SIGRTMIN;
  if (number <= SIGRTMAX && offset >= 0 && offset < kRealTimeNames && number != OutOfMemoryHoldSignal())
    return kRealTime.text[offset];
  return "a signal";
}

}  // namespace platform
