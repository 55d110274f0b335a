// ctest-label: paths
// The one place our interruptible calls go through: a call interrupted
// (EINTR) is made again and does its work; a read or write cut short is
// carried on to its whole count; an error is handed back with its errno; a
// sleep or a wait lasts its whole time through a storm of signals.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/SysCall.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using platform::DiskCall;
using testsupport::DiskFaultScope;

class SysCall : public testing::Test {
 public:
  void SetUp() override {
    dir_ = open(tmp_.str().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir_, 0);
    testsupport::WriteFileBytes(tmp_.path() / "in", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
  }
  void TearDown() override { close(dir_); }
  int OpenFile(const char* name, int flags) const { return openat(dir_, name, flags | O_CLOEXEC, 0600); }
  std::string Text(const char* name) const {
    const std::vector<unsigned char> bytes = testsupport::ReadFileBytes(tmp_.path() / name);
    return std::string(bytes.begin(), bytes.end());
  }

  testsupport::TempDir tmp_;
  int dir_ = -1;
};

// Each call, interrupted once, is made again and does its work: the fault
// is met once and the call seen twice.
TEST_F(SysCall, AnInterruptedCallIsMadeAgain) {
  const struct {
    const char* name;
    DiskCall call;
    std::function<bool(SysCall&)> run;  // the call made, and whether it did its work
  } cases[] = {
      {"open", DiskCall::Open,
       [](SysCall& t) {
         const int fd = platform::OpenAt(t.dir_, "made", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
         if (fd >= 0) close(fd);
         return fd >= 0 && fs::exists(t.tmp_.path() / "made");
       }},
      {"make a folder", DiskCall::MakeFolder,
       [](SysCall& t) {
         return platform::MakeFolderAt(t.dir_, "sub", 0700) == 0 && fs::is_directory(t.tmp_.path() / "sub");
       }},
      {"read", DiskCall::Read,
       [](SysCall& t) {
         const int fd = t.OpenFile("in", O_RDONLY);
         char buf[16] = {};
         const ssize_t n = platform::ReadSome(fd, buf, sizeof buf);
         close(fd);
         return n == 8 && std::string(buf, 8) == "abcdefgh";
       }},
      {"read at", DiskCall::Read,
       [](SysCall& t) {
         const int fd = t.OpenFile("in", O_RDONLY);
         char buf[16] = {};
         const ssize_t n = platform::ReadAllAt(fd, buf, 4, 2);
         close(fd);
         return n == 4 && std::string(buf, 4) == "cdef";
       }},
      {"write", DiskCall::Write,
       [](SysCall& t) {
         const int fd = t.OpenFile("out", O_WRONLY | O_CREAT);
         const bool ok = platform::WriteAll(fd, "12345", 5);
         close(fd);
         return ok && t.Text("out") == "12345";
       }},
      {"write at", DiskCall::Write,
       [](SysCall& t) {
         const int fd = t.OpenFile("in", O_WRONLY);
         const bool ok = platform::WriteAllAt(fd, "XY", 2, 3);
         close(fd);
         return ok && t.Text("in") == "abcXYfgh";
       }},
      {"flush a file", DiskCall::Sync,
       [](SysCall& t) {
         const int fd = t.OpenFile("in", O_RDONLY);
         const bool ok = platform::SyncFile(fd) == 0;
         close(fd);
         return ok;
       }},
      {"flush a file system", DiskCall::SyncFileSystem,
       [](SysCall& t) { return platform::SyncFileSystem(t.dir_) == 0; }},
      {"rename", DiskCall::Rename,
       [](SysCall& t) {
         return platform::RenameAt(t.dir_, "in", t.dir_, "renamed") == 0 && t.Text("renamed") == "abcdefgh" &&
                !fs::exists(t.tmp_.path() / "in");
       }},
      {"cut a file", DiskCall::Truncate,
       [](SysCall& t) {
         const int fd = t.OpenFile("in", O_WRONLY);
         const bool ok = platform::TruncateFile(fd, 3) == 0;
         close(fd);
         return ok && t.Text("in") == "abc";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    fs::remove_all(tmp_.path());
    fs::create_directories(tmp_.path());
    SetUp();
    DiskFaultScope fault(c.call, EINTR);
    EXPECT_TRUE(c.run(*this));
    EXPECT_EQ(fault.Met(), 1);
    EXPECT_EQ(fault.Seen(), 2);
  }
}

// A failure is handed back with its errno, and the call is not made again.
TEST_F(SysCall, AFailureIsHandedBackWithItsError) {
  {
    DiskFaultScope fault(DiskCall::Sync, EIO);
    const int fd = OpenFile("in", O_RDONLY);
    errno = 0;
    EXPECT_EQ(platform::SyncFile(fd), -1);
    EXPECT_EQ(errno, EIO);
    close(fd);
    EXPECT_EQ(fault.Seen(), 1);
  }
  {
    DiskFaultScope fault(DiskCall::Write, ENOSPC);
    const int fd = OpenFile("out", O_WRONLY | O_CREAT);
    errno = 0;
    EXPECT_FALSE(platform::WriteAll(fd, "12345", 5));
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
    EXPECT_EQ(Text("out"), "");
  }
}

// Every read and write cut short: the writes still put every byte in place,
// in order, and a whole read still gets every byte.
TEST_F(SysCall, CallsCutShortAreCarriedOnToTheirWholeCount) {
  const std::string text = "The quick brown fox jumps over the lazy dog";
  {
    DiskFaultScope fault(DiskCall::Write, platform::kShortCount, -1);
    const int fd = OpenFile("out", O_WRONLY | O_CREAT);
    EXPECT_TRUE(platform::WriteAll(fd, text.data(), text.size()));
    EXPECT_TRUE(platform::WriteAllAt(fd, "QUICK", 5, 4));
    close(fd);
    EXPECT_GT(fault.Met(), 2);
  }
  EXPECT_EQ(Text("out"), "The QUICK brown fox jumps over the lazy dog");
  DiskFaultScope fault(DiskCall::Read, platform::kShortCount, -1);
  const int fd = OpenFile("out", O_RDONLY);
  char buf[64] = {};
  EXPECT_EQ(platform::ReadAllAt(fd, buf, text.size(), 0), static_cast<ssize_t>(text.size()));
  EXPECT_EQ(std::string(buf, text.size()), "The QUICK brown fox jumps over the lazy dog");
  // Asked for more than the file holds: the bytes there are.
  EXPECT_EQ(platform::ReadAllAt(fd, buf, sizeof buf, 40), 3);
  close(fd);
  EXPECT_GT(fault.Met(), 2);
}

// Signals sent to a thread over and over while it sleeps or waits: neither
// ends early. (Only a lower bound is checked: a loaded machine may make
// either later, never shorter.)
TEST(SysCallWaits, ASleepAndAWaitLastTheirWholeTimeThroughSignals) {
  struct sigaction action {};
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: each signal interrupts the call
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  constexpr long long kMs = 300;
  for (const bool sleep : {true, false}) {
    SCOPED_TRACE(sleep ? "sleep" : "wait");
    std::atomic<bool> done{false};
    bool readable = true;
    const pthread_t self = pthread_self();
    std::thread storm([&] {
      while (!done.load()) {
        pthread_kill(self, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    const auto began = std::chrono::steady_clock::now();
    if (sleep)
      platform::SleepWhole(kMs);
    else
      readable = platform::WaitReadable(pipeFds[0], static_cast<int>(kMs));
    const auto took = std::chrono::steady_clock::now() - began;
    done = true;
    storm.join();
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), kMs);
    if (!sleep) {
      EXPECT_FALSE(readable);
    }
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
  sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace
