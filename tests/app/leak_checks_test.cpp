// ctest-label: app
// The leak checks the tests run the player under: the suppression file names
// only system libraries, so a leak in our own code still fails the program.
// The test runs itself again, under those options, with a test that leaks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"

namespace leak_checks_test {
namespace {

char* volatile g_dropped = nullptr;

// Run only by the test below, in a copy of this program of its own.
TEST(LeakChecks, DISABLED_LeaksOnPurpose) {
  g_dropped = new char[64];
  g_dropped[0] = 1;
  g_dropped = nullptr;
}

TEST(LeakChecks, ALeakOfOurOwnStillFails) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs the AddressSanitizer build";
#else
  testsupport::TempDir tmp;
  const std::filesystem::path err = tmp.path() / "err.txt";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string cmd = "env ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS='" + testsupport::LeakSanitizerOptions() +
                          "' '" + self +
                          "' --gtest_also_run_disabled_tests --gtest_filter=LeakChecks.DISABLED_LeaksOnPurpose > '" +
                          err.string() + "' 2>&1";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  const std::string out = apptest::ReadText(err);
  EXPECT_NE(out.find("[       OK ] LeakChecks.DISABLED_LeaksOnPurpose"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << out;
#endif
}

}  // namespace
}  // namespace leak_checks_test
