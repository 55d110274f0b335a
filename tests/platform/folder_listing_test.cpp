// ctest-label: paths
// A folder's listing is whole or a failure: a readdir a signal interrupts
// (EINTR) is made again where it stood, a listing that cannot go on there
// is made again from its start, and one that fails otherwise (EIO) fails
// with its error and no names, never a part of the folder taken for all of
// it.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/SafeFile.h"
#include "platform/SysCall.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::DiskCall;
using testsupport::DiskFaultScope;

TEST(FolderListing, AnInterruptedListingIsMadeAgainAndAFailedOneFails) {
  testsupport::TempDir tmp;
  const fs::path folder = fs::canonical(tmp.path());
  // Twenty files and a folder; readdir gives them with "." and "..", 24
  // calls in all with the one that tells the end.
  std::vector<std::string> all;
  for (int i = 0; i < 20; ++i) {
    const std::string name = std::string("f") + char('0' + i / 10) + char('0' + i % 10);
    std::ofstream(folder / name) << "x";
    all.push_back(name);
  }
  fs::create_directory(folder / "sub");
  all.push_back("sub");
  const struct {
    const char* name;
    int answer;
    int times;  // < 0: every call
    int skip;   // calls made as usual first
    int error;  // 0: the listing is whole
  } cases[] = {
      {"interrupted at its first entry", EINTR, 1, 0, 0},
      {"interrupted halfway", EINTR, 1, 12, 0},
      {"interrupted where it would end", EINTR, 1, 23, 0},
      {"interrupted at the start of three tries", EINTR, 3, 0, 0},
      {"interrupted eight times in a row halfway", EINTR, 8, 12, 0},
      // Stuck at its place: the listing is made again from its start.
      {"interrupted halfway until it cannot go on", EINTR, platform::kEntryTries, 12, 0},
      {"interrupted at every try", EINTR, -1, 0, EINTR},
      {"an error at its first entry", EIO, 1, 0, EIO},
      {"an error halfway", EIO, 1, 12, EIO},
      {"an error where it would end", EIO, 1, 23, EIO},
  };
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names = {"left from before"};
    bool listed = false;
    int error = 0;
    {
      DiskFaultScope fault(DiskCall::List, c.answer, c.times, c.skip, folder.string());
      errno = 0;
      listed = platform::ListFolderAt(dir, names);
      error = errno;
      EXPECT_GE(fault.Met(), 1);
    }
    if (c.error == 0) {
      EXPECT_TRUE(listed);
      EXPECT_EQ(names, all);
    } else {
      EXPECT_FALSE(listed);
      EXPECT_EQ(error, c.error);
      EXPECT_EQ(names, std::vector<std::string>{});
    }
    // The folder's own descriptor stays open for its owner.
    EXPECT_NE(fcntl(dir, F_GETFD), -1);
  }
  // Without a fault, the same listing.
  std::vector<std::string> names;
  ASSERT_TRUE(platform::ListFolderAt(dir, names));
  EXPECT_EQ(names, all);
  close(dir);
  EXPECT_EQ(platform::ListErrorReason(EIO), "cannot be listed (Input/output error)");
}

// One readdir in three interrupted, on the calling thread: runs of 1, 2,
// ... 8 interrupted calls in turn, each followed by twice as many made.
// Allocates nothing.
std::atomic<int> g_stormCalls{0};
std::atomic<int> g_stormMet{0};
thread_local int t_stormRun = 0;   // the run under way, 1 to 8
thread_local int t_stormStep = 0;  // its calls so far, interrupted then made

int Storm(DiskCall call, int, const char*) {
  if (call != DiskCall::List) return 0;
  g_stormCalls.fetch_add(1);
  if (t_stormStep == 3 * t_stormRun) {
    t_stormRun = t_stormRun % 8 + 1;
    t_stormStep = 0;
  }
  if (t_stormStep++ >= t_stormRun) return 0;
  g_stormMet.fetch_add(1);
  return EINTR;
}

// A folder of thousands of entries, read by many calls under the system,
// lists whole through a storm of interruptions, each made again in place.
TEST(FolderListing, AFolderOfManyEntriesListsWholeUnderAStormOfInterruptions) {
  testsupport::TempDir tmp;
  const fs::path folder = fs::canonical(tmp.path());
  std::vector<std::string> all;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "entry-of-a-large-folder-" + std::to_string(10000 + i);
    std::ofstream(folder / name) << "x";
    all.push_back(name);
  }
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  std::vector<std::string> names;
  platform::SetDiskFaultHook(Storm);
  const bool listed = platform::ListFolderAt(dir, names);
  platform::SetDiskFaultHook(nullptr);
  close(dir);
  ASSERT_TRUE(listed) << std::strerror(errno);
  EXPECT_EQ(names, all);
  // The storm was one: a third of over 4500 calls (3002 entries and the
  // end, half as many again interrupted), eight in a row among them.
  EXPECT_GT(g_stormCalls.load(), 4500);
  EXPECT_GE(g_stormMet.load() * 3 + 24, g_stormCalls.load());
}

}  // namespace
