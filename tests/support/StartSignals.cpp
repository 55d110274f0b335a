#include "tests/support/StartSignals.h"

#include <signal.h>

namespace testsupport {
namespace {

// Read before main, before any test installs a handler.
sigset_t ReadIgnored() {
  sigset_t ignored;
  sigemptyset(&ignored);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction now {};
    if (sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN)
      sigaddset(&ignored, sig);
  }
  return ignored;
}
const sigset_t g_ignoredAtStart = ReadIgnored();

}  // namespace

bool IgnoredAtStart(int sig) { return sig != SIGTERM && sig != SIGINT && sigismember(&g_ignoredAtStart, sig) == 1; }

}  // namespace testsupport
