// ctest-label: platform
// The close signals' install: one per process. A second install is refused
// and changes nothing: its hook is never called, and a close signal still
// asks for the close.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

#include "platform/CloseSignals.h"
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

}  // namespace
}  // namespace close_signals_test
