// ctest-label: paths saves
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "platform/FileSystem.h"
#include "platform/SaveQueue.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Holds the worker before each save until released, and notes each save's
// path in the order the worker took them.
class SaveGate {
 public:
  SaveGate() {
    platform::SetSaveWorkerHook([this](const std::string& path) {
      std::unique_lock<std::mutex> lock(mutex_);
      taken_.push_back(path);
      changed_.notify_all();
      changed_.wait(lock, [this] { return open_; });
    });
  }
  ~SaveGate() {
    Open();
    platform::WaitForAllSaves(60000);
    platform::SetSaveWorkerHook({});
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until the worker holds `count` saves taken in all.
  bool Taken(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, testsupport::kWaitDeadline, [&] { return taken_.size() >= count; });
  }
  std::vector<std::string> TakenPaths() {
    std::lock_guard<std::mutex> lock(mutex_);
    return taken_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  std::vector<std::string> taken_;
};

struct Outcome {
  std::string name;
  bool ok;
  std::string reason;
};

class SaveQueue : public ::testing::Test {
 protected:
  void SetUp() override { platform::DropSaveOutcomes(); }
  platform::SaveOutcome Note(const std::string& name) {
    return [this, name](bool ok, const std::string& reason) { told_.push_back({name, ok, reason}); };
  }
  std::string Text(const std::string& rel) {
    const Bytes b = testsupport::ReadFileBytes(project_.Native(rel));
    return std::string(b.begin(), b.end());
  }

  testsupport::ProjectFolder project_{"user_data"};
  std::vector<Outcome> told_;
};

TEST_F(SaveQueue, SavesOfOneFileKeepTheirOrderAndTheNewestWaitingBytesWin) {
  {
    SaveGate gate;
    platform::QueueSave("user_data\\A.dat", B("a1"), 0666, Note("a1"));
    ASSERT_TRUE(gate.Taken(1));  // a1 is being written
    platform::QueueSave("user_data\\A.dat", B("a2"), 0666, Note("a2"));
    platform::QueueSave("user_data\\B.dat", B("b1"), 0666, Note("b1"));
    platform::QueueSave("user_data\\a.DAT", B("a3"), 0666, Note("a3"));  // the same file: names match without case
    // Nothing is told before the saves are done.
    EXPECT_EQ(platform::RunSaveOutcomes(), 0);
    EXPECT_TRUE(told_.empty());
    gate.Open();
    ASSERT_TRUE(platform::WaitForAllSaves(60000));
    // a2 was replaced while it waited: A.dat is written twice, a1 then a3,
    // in a2's place before B.dat.
    EXPECT_EQ(gate.TakenPaths(),
              (std::vector<std::string>{"user_data\\A.dat", "user_data\\a.DAT", "user_data\\B.dat"}));
  }
  EXPECT_EQ(Text("user_data/A.dat"), "a3");
  EXPECT_EQ(Text("user_data/B.dat"), "b1");
  EXPECT_EQ(platform::RunSaveOutcomes(), 4);
  std::vector<std::string> order;
  for (const Outcome& o : told_) {
    order.push_back(o.name);
    EXPECT_TRUE(o.ok) << o.name << ": " << o.reason;
  }
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "a2", "a3", "b1"}));
}

TEST_F(SaveQueue, AReadOfAFileBeingSavedWaitsForTheSave) {
  testsupport::WriteFileBytes(project_.Native("user_data/Option.dat"), B("old"));
  SaveGate gate;
  platform::QueueSave("user_data\\Option.dat", B("new"), 0666, {});
  ASSERT_TRUE(gate.Taken(1));
  std::atomic<bool> reading{false};
  Bytes read;
  std::thread reader([&] {
    reading = true;
    std::string why;
    platform::ReadWholeFile("user_data\\option.dat", read, &why, platform::FileKind::Record);
  });
  ASSERT_TRUE(testsupport::WaitFor([&] { return reading.load(); }));
  gate.Open();
  reader.join();
  EXPECT_EQ(std::string(read.begin(), read.end()), "new");
}

TEST_F(SaveQueue, AReadWaitsAtMostFiveSecondsThenSaysSoAndReadsTheFileAsItIs) {
  testsupport::LogCapture log;
  testsupport::WriteFileBytes(project_.Native("user_data/Option.dat"), B("old"));
  SaveGate gate;
  platform::QueueSave("user_data\\Option.dat", B("new"), 0666, {});
  ASSERT_TRUE(gate.Taken(1));
  Bytes read;
  ASSERT_TRUE(platform::ReadWholeFile("user_data\\Option.dat", read, nullptr, platform::FileKind::Record));
  EXPECT_EQ(std::string(read.begin(), read.end()), "old");
  EXPECT_NE(log.Text().find("Saves : user_data\\Option.dat is still being saved after 5 s; it is read as it is"),
            std::string::npos)
      << log.Text();
}

TEST_F(SaveQueue, AFailedSaveIsToldOnlyWhenTheOutcomesRunWithTheReason) {
  // A folder in the file's place: the rename fails.
  std::filesystem::create_directories(project_.Native("user_data/Option.dat/inside"));
  platform::QueueSave("user_data\\Option.dat", B("new"), 0666, Note("option"));
  ASSERT_TRUE(platform::WaitForAllSaves(60000));
  EXPECT_TRUE(told_.empty());
  EXPECT_EQ(platform::RunSaveOutcomes(), 1);
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_FALSE(told_[0].ok);
  EXPECT_EQ(told_[0].reason, "not put in place of the old file: Is a directory");
  EXPECT_EQ(platform::RunSaveOutcomes(), 0);  // told once
}

TEST_F(SaveQueue, TheExitWaitsForEverySaveEndsTheWorkerAndRunsTheOutcomes) {
  testsupport::LogCapture log;
  std::atomic<bool> finished{false};
  std::thread exiting;
  {
    SaveGate gate;
    platform::QueueSave("user_data\\Window.dat", B("w"), 0666, Note("window"));
    platform::QueueSave("user_data\\Boot.dat", B("b"), 0666, Note("boot"));
    ASSERT_TRUE(gate.Taken(1));
    exiting = std::thread([&] {
      platform::FinishSavesBeforeExit();
      finished = true;
    });
    ASSERT_TRUE(testsupport::WaitFor([&] { return log.Text().find("Saves : waiting for 2") != std::string::npos; }))
        << log.Text();
    EXPECT_FALSE(finished.load());
    EXPECT_EQ(log.Text().find("Saves : done"), std::string::npos);
    gate.Open();
    exiting.join();
  }
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(Text("user_data/Window.dat"), "w");
  EXPECT_EQ(Text("user_data/Boot.dat"), "b");
  const std::string text = log.Text();
  EXPECT_LT(text.find("Saves : waiting for 2"), text.find("Saves : done")) << text;
  ASSERT_EQ(told_.size(), 2u);  // run by the exit itself
  // A save after the worker ended starts another.
  platform::QueueSave("user_data\\Window.dat", B("again"), 0666, {});
  ASSERT_TRUE(platform::WaitForAllSaves(60000));
  EXPECT_EQ(Text("user_data/Window.dat"), "again");
}

TEST_F(SaveQueue, AForkedChildSavesAndEndsWithoutTheParentsWorker) {
  // The parent's worker is running.
  platform::QueueSave("user_data\\Parent.dat", B("p"), 0666, {});
  ASSERT_TRUE(platform::WaitForAllSaves(60000));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    platform::QueueSave("user_data\\Child.dat", B("c"), 0666, {});
    platform::FinishSavesBeforeExit();
    std::vector<unsigned char> read;
    const bool ok =
        platform::ReadWholeFile("user_data\\Child.dat", read, nullptr, platform::FileKind::Record) && read == B("c");
    _exit(ok ? 0 : 1);
  }
  int status = -1;
  pid_t done = 0;
  ASSERT_TRUE(testsupport::WaitFor([&] { return (done = waitpid(child, &status, WNOHANG)) != 0; }));
  if (done == 0) kill(child, SIGKILL);
  ASSERT_EQ(done, child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
