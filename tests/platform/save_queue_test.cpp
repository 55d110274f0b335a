// ctest-label: paths saves threads
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "platform/FileSystem.h"
#include "platform/SaveQueue.h"
#include "tests/support/SaveGate.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

using testsupport::SaveGate;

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

// While a save is being written (the worker held), a read of the file is
// answered at once from the queue with the newest bytes handed over: those
// being written, then those of a save waiting behind it. Until the disk has
// it, a new file is there for every look-up and listing.
TEST_F(SaveQueue, AReadOfAFileWithASavePendingGetsTheNewestBytesAtOnce) {
  testsupport::WriteFileBytes(project_.Native("user_data/Option.dat"), B("old"));
  SaveGate gate;
  platform::QueueSave("user_data\\Option.dat", B("new1"), 0666, {});
  ASSERT_TRUE(gate.Taken(1));  // being written, held
  Bytes read;
  std::string why;
  ASSERT_TRUE(platform::ReadWholeFile("user_data\\option.dat", read, &why, platform::FileKind::Record)) << why;
  EXPECT_EQ(std::string(read.begin(), read.end()), "new1");
  platform::QueueSave("user_data\\Option.dat", B("new2"), 0666, {});  // waits behind new1
  ASSERT_TRUE(platform::ReadWholeFile("user_data\\Option.dat", read, &why, platform::FileKind::Record)) << why;
  EXPECT_EQ(std::string(read.begin(), read.end()), "new2");
  EXPECT_EQ(Text("user_data/Option.dat"), "old");  // the disk has neither yet

  // A file the disk does not have yet.
  platform::QueueSave("user_data\\Story01.dat", B("slot"), 0666, {});
  EXPECT_TRUE(platform::PathExists("user_data\\Story01.dat"));
  EXPECT_TRUE(platform::IsRegularFile("user_data\\story01.dat"));
  EXPECT_EQ(platform::FileProblem("user_data\\Story01.dat"), "");
  EXPECT_EQ(platform::ListFolder("user_data"), (std::vector<std::string>{"Option.dat", "Story01.dat"}));
  ASSERT_TRUE(platform::ReadWholeFile("user_data\\Story01.dat", read, &why, platform::FileKind::Record)) << why;
  EXPECT_EQ(std::string(read.begin(), read.end()), "slot");
  // Handed-over bytes keep their kind's limit (64 KiB for a user record).
  platform::QueueSave("user_data\\Window.dat", Bytes(64 * 1024 + 1, 'w'), 0666, {});
  EXPECT_FALSE(platform::ReadWholeFile("user_data\\Window.dat", read, &why, platform::FileKind::UserRecord));
  EXPECT_EQ(why, "is 65537 bytes, over the limit of 65536 bytes for user records");
  EXPECT_EQ(std::string(read.begin(), read.end()), "slot");  // left as it was

  gate.Open();
  ASSERT_TRUE(platform::WaitForAllSaves(60000));
  EXPECT_EQ(Text("user_data/Option.dat"), "new2");
  EXPECT_EQ(Text("user_data/Story01.dat"), "slot");
}

// A save not yet taken by the worker counts as pending like the one being
// written: read from the queue, and counted by the exit.
TEST_F(SaveQueue, ASaveStillWaitingInTheQueueIsPending) {
  testsupport::LogCapture log;
  SaveGate gate;
  platform::QueueSave("user_data\\A.dat", B("a"), 0666, {});
  ASSERT_TRUE(gate.Taken(1));
  platform::QueueSave("user_data\\B.dat", B("b"), 0666, {});  // waits: the worker is held on A.dat
  std::string native;
  ASSERT_TRUE(platform::ToNativePath("user_data\\B.dat", native));
  EXPECT_TRUE(platform::SavePendingNative(native));
  Bytes read;
  ASSERT_TRUE(platform::ReadWholeFile("user_data\\B.dat", read, nullptr, platform::FileKind::Record));
  EXPECT_EQ(read, B("b"));
  std::thread exiting([] { platform::FinishSavesBeforeExit(); });
  ASSERT_TRUE(testsupport::WaitFor([&] { return log.Text().find("Saves : waiting for") != std::string::npos; }));
  gate.Open();
  exiting.join();
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Saves : waiting for 2", "Saves : done"}));
  EXPECT_EQ(Text("user_data/B.dat"), "b");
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

// The exit's drain on a clock the test moves, and the close's time left
// the test sets (-1: no close under way).
std::atomic<long long> g_now{0};
std::atomic<long long> g_closeLeft{-1};
std::atomic<long long> g_clockReads{0};

long long FakeNow() {
  ++g_clockReads;
  return g_now.load();
}
long long FakeCloseLeft() { return g_closeLeft.load(); }

class SaveDrain : public SaveQueue {
 protected:
  void SetUp() override {
    SaveQueue::SetUp();
    g_now = 1000000;
    g_closeLeft = -1;
    platform::SetSaveDrainClockForTest(FakeNow, FakeCloseLeft);
  }
  void TearDown() override {
    // A test that failed midway leaves the drain waiting on the test's
    // clock: moved far on, the drain gives up and the join ends.
    g_now = 1000000 + (1LL << 40);
    if (exiting_.joinable()) exiting_.join();
    platform::SetSaveDrainClockForTest(nullptr, nullptr);
  }
  // Starts the drain on a thread of its own; true once it said how many it
  // waits for and has read the clock its limit counts from.
  bool StartDrain(testsupport::LogCapture& log) {
    exiting_ = std::thread([this] {
      platform::FinishSavesBeforeExit();
      ended_ = true;
    });
    return testsupport::WaitFor([&] { return log.Text().find("Saves : waiting for") != std::string::npos; }) && At(0);
  }
  // Sets the clock (ms after the drain's start) and returns once the drain
  // has looked at it in a whole turn of its wait.
  bool At(long long ms) {
    g_now = 1000000 + ms;
    const long long seen = g_clockReads.load();
    return testsupport::WaitFor([&] { return ended_.load() || g_clockReads.load() >= seen + 2; });
  }
  bool CloseLeft(long long ms) {
    g_closeLeft = ms;
    return At(g_now.load() - 1000000);
  }
  bool Ended() {
    return testsupport::WaitFor([&] { return ended_.load(); });
  }
  // The drain's own lines.
  static std::vector<std::string> SaveLines(const testsupport::LogCapture& log) {
    std::vector<std::string> lines;
    for (const std::string& line : log.Lines())
      if (line.rfind("Saves : ", 0) == 0) lines.push_back(line);
    return lines;
  }

  std::thread exiting_;
  std::atomic<bool> ended_{false};
};

// A disk on which no save finishes is given up after exactly 10 s without
// progress, and the log says once what was not saved; the saves not made are
// told so. A later drain has nothing to say.
TEST_F(SaveDrain, GivesUpAfterTenSecondsWithoutASaveFinishing) {
  testsupport::LogCapture log;
  SaveGate gate;
  platform::QueueSave("user_data\\A.dat", B("a"), 0666, Note("a"));
  ASSERT_TRUE(gate.Taken(1));
  platform::QueueSave("user_data\\B.dat", B("b"), 0666, Note("b"));
  ASSERT_TRUE(StartDrain(log));
  ASSERT_TRUE(At(1000));
  ASSERT_TRUE(At(9999));
  EXPECT_FALSE(ended_.load()) << "given up before 10 s";
  ASSERT_TRUE(At(10000));
  ASSERT_TRUE(Ended()) << "never given up";
  EXPECT_EQ(SaveLines(log),
            (std::vector<std::string>{"Saves : waiting for 2",
                                      "Saves : 2 not finished (no save was done for 10 s): user_data\\A.dat, "
                                      "user_data\\B.dat"}));
  // B.dat never reached the worker: told, by the drain itself.
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_EQ(told_[0].name, "b");
  EXPECT_FALSE(told_[0].ok);
  EXPECT_EQ(told_[0].reason, "not saved before the program ended");
  // Nothing is left for a second drain (the program's last one) to wait
  // for or tell.
  std::atomic<bool> secondDone{false};
  std::thread second([&] {
    platform::FinishSavesBeforeExit();
    secondDone = true;
  });
  const bool quiet = testsupport::WaitFor([&] { return secondDone.load(); });
  // The save left to the disk ends by itself once the disk answers.
  gate.Open();
  second.join();
  EXPECT_TRUE(quiet) << "the second drain waited for the save given up";
  EXPECT_EQ(SaveLines(log).size(), 2u) << log.Text();
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(project_.Native("user_data/A.dat")); }));
}

// The 10 s count from the last save that finished, not from the start: a
// slow disk that still makes progress is waited for.
TEST_F(SaveDrain, TheLimitCountsTheTimeWithoutProgress) {
  testsupport::LogCapture log;
  SaveGate gate;
  platform::QueueSave("user_data\\A.dat", B("a"), 0666, {});
  ASSERT_TRUE(gate.Taken(1));
  platform::QueueSave("user_data\\B.dat", B("b"), 0666, {});
  ASSERT_TRUE(StartDrain(log));
  ASSERT_TRUE(At(8000));
  gate.Release(1);  // A.dat is done at 8 s
  ASSERT_TRUE(gate.Taken(2));
  ASSERT_TRUE(At(8000));
  ASSERT_TRUE(At(17999));
  EXPECT_FALSE(ended_.load()) << "the whole wait was counted";
  ASSERT_TRUE(At(18000));
  ASSERT_TRUE(Ended());
  EXPECT_EQ(SaveLines(log), (std::vector<std::string>{"Saves : waiting for 2",
                                                      "Saves : 1 not finished (no save was done for 10 s): "
                                                      "user_data\\B.dat"}));
  EXPECT_EQ(Text("user_data/A.dat"), "a");
  gate.Open();
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(project_.Native("user_data/B.dat")); }));
}

// A save that takes a few seconds is waited for, and the log says done.
TEST_F(SaveDrain, ASlowSaveIsWaitedFor) {
  testsupport::LogCapture log;
  SaveGate gate;
  platform::QueueSave("user_data\\A.dat", B("a"), 0666, {});
  ASSERT_TRUE(gate.Taken(1));
  ASSERT_TRUE(StartDrain(log));
  ASSERT_TRUE(At(3000));
  EXPECT_FALSE(ended_.load());
  gate.Open();
  ASSERT_TRUE(Ended());
  EXPECT_EQ(SaveLines(log), (std::vector<std::string>{"Saves : waiting for 1", "Saves : done"}));
  EXPECT_EQ(Text("user_data/A.dat"), "a");
}

// While a close is under way, the drain ends kSaveDrainMarginMs (2 s)
// before the close's limit, however recent the last save, so the program
// ends by itself with its lines.
TEST_F(SaveDrain, EndsTwoSecondsBeforeTheClosesLimit) {
  testsupport::LogCapture log;
  SaveGate gate;
  platform::QueueSave("user_data\\A.dat", B("a"), 0666, {});
  ASSERT_TRUE(gate.Taken(1));
  g_closeLeft = 15000;
  ASSERT_TRUE(StartDrain(log));
  ASSERT_TRUE(CloseLeft(2001));
  EXPECT_FALSE(ended_.load()) << "ended too early";
  ASSERT_TRUE(CloseLeft(2000));
  ASSERT_TRUE(Ended()) << "ran into the close's limit";
  EXPECT_EQ(SaveLines(log), (std::vector<std::string>{"Saves : waiting for 1",
                                                      "Saves : 1 not finished (the close leaves no more time): "
                                                      "user_data\\A.dat"}));
  gate.Open();
  ASSERT_TRUE(testsupport::WaitFor([&] { return std::filesystem::exists(project_.Native("user_data/A.dat")); }));
}

// The worker's lines name files from data: control characters in them are
// escaped before any sink gets them. Run in a child, whose sink is its own.
TEST_F(SaveQueue, TheWorkersLinesEscapeControlCharacters) {
  if (testsupport::kUnderThreadSanitizer)
    GTEST_SKIP() << "the forked child starts a save worker, which ThreadSanitizer cannot follow after a fork";
  testsupport::WriteFileBytes(project_.Native("user_data/Bad\x1b[2JName.dat"), B("junk"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static std::vector<std::string> lines;
    static std::atomic<bool> waitingTold{false};
    platform::SetSaveLog([](const std::string& line) {
      lines.push_back(line);
      if (line.starts_with("Saves : waiting")) waitingTold = true;
    });
    // The worker keeps the file aside only once the exit's wait is told, so
    // the lines come in one order however the threads are scheduled.
    platform::SetSaveWorkerHook([](const std::string&) { testsupport::WaitFor([] { return waitingTold.load(); }); });
    platform::SaveTarget target;
    std::string why;
    if (!platform::ResolveSaveTarget("user_data\\Bad\x1b[2JName.dat", target, &why)) _exit(2);
    target.keepAs = target.path + ".refused";
    target.keepAsNative = target.native + ".refused";
    target.refusal = "damaged\nline two";
    platform::QueueSave(std::move(target), B("new"), 0666, {});
    platform::FinishSavesBeforeExit();
    const std::vector<std::string> expected = {
        "Saves : waiting for 1",
        "User file user_data\\Bad\\x1b[2JName.dat refused (damaged\\nline two) is kept as "
        "user_data\\Bad\\x1b[2JName.dat.refused before it is saved over.",
        "Saves : done"};
    for (const std::string& line : lines) std::fprintf(stderr, "%s\n", line.c_str());
    _exit(lines == expected ? 0 : 1);
  }
  int status = -1;
  pid_t done = 0;
  ASSERT_TRUE(testsupport::WaitFor([&] { return (done = waitpid(child, &status, WNOHANG)) != 0; }));
  if (done == 0) kill(child, SIGKILL);
  ASSERT_EQ(done, child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A tool's save names its reason, and its outcome holds no reference into
// the call: one told after the wait ran out is still sound.
TEST_F(SaveQueue, SaveAndWaitGivesTheReason) {
  std::filesystem::create_directories(project_.Native("user_data/Option.dat/inside"));
  std::string why;
  EXPECT_FALSE(platform::SaveAndWait(
      [](platform::SaveOutcome told) {
        platform::QueueSave("user_data\\Option.dat", B("new"), 0666, std::move(told));
        return true;
      },
      &why));
  EXPECT_EQ(why, "not put in place of the old file: Is a directory");
}

// The target of a save over a refused file, kept aside as NAME.refused.
platform::SaveTarget RefusedTarget(const std::string& path) {
  platform::SaveTarget target;
  EXPECT_TRUE(platform::ResolveSaveTarget(path, target, nullptr));
  target.keepAs = target.path + ".refused";
  target.keepAsNative = target.native + ".refused";
  target.refusal = "damaged";
  return target;
}

// A second save of a refused file, made while the first still waits, keeps
// the first's keeping aside: the refused file is kept, then saved over.
TEST_F(SaveQueue, ASecondSaveOfARefusedFileWhileTheFirstWaitsKeepsTheRefusedCopy) {
  testsupport::LogCapture log;
  testsupport::WriteFileBytes(project_.Native("user_data/Boot.dat"), B("refused"));
  {
    SaveGate gate;
    platform::QueueSave("user_data\\Other.dat", B("o"), 0666, {});
    ASSERT_TRUE(gate.Taken(1));  // Boot.dat's saves wait behind it
    platform::QueueSave(RefusedTarget("user_data\\Boot.dat"), B("first"), 0666, Note("first"));
    platform::QueueSave("user_data\\Boot.dat", B("second"), 0666, Note("second"));
    gate.Open();
    ASSERT_TRUE(platform::WaitForAllSaves(60000));
  }
  EXPECT_EQ(Text("user_data/Boot.dat.refused"), "refused");
  EXPECT_EQ(Text("user_data/Boot.dat"), "second");
  EXPECT_NE(log.Text().find("User file user_data\\Boot.dat refused (damaged) is kept as user_data\\Boot.dat.refused"),
            std::string::npos)
      << log.Text();
  EXPECT_EQ(platform::RunSaveOutcomes(), 2);
}

// A refused file that cannot be kept aside is not saved over, and the log
// does not say it was kept.
TEST_F(SaveQueue, AKeepingAsideThatFailsIsNotLoggedAsKept) {
  testsupport::LogCapture log;
  testsupport::WriteFileBytes(project_.Native("user_data/Boot.dat"), B("refused"));
  std::filesystem::create_directories(project_.Native("user_data/Boot.dat.refused/inside"));
  platform::QueueSave(RefusedTarget("user_data\\Boot.dat"), B("new"), 0666, Note("boot"));
  ASSERT_TRUE(platform::WaitForAllSaves(60000));
  EXPECT_EQ(platform::RunSaveOutcomes(), 1);
  ASSERT_EQ(told_.size(), 1u);
  EXPECT_FALSE(told_[0].ok);
  EXPECT_EQ(told_[0].reason,
            "the refused file there is not replaced, since it cannot be kept as user_data\\Boot.dat.refused (not "
            "moved: Is a directory)");
  EXPECT_EQ(log.Text().find("kept as"), std::string::npos) << log.Text();
  EXPECT_EQ(Text("user_data/Boot.dat"), "refused");
}

// A tool's wait for its save ends at its limit when no save finishes, with
// why, and not before.
TEST_F(SaveQueue, SaveAndWaitHeldPastItsLimitEndsWithWhy) {
  SaveGate gate;
  std::string why;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::SaveAndWait(
      [](platform::SaveOutcome told) {
        platform::QueueSave("user_data\\Held.dat", B("h"), 0666, std::move(told));
        return true;
      },
      &why, 1000));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(why, "not finished: no save was done for 1 s");
  gate.Open();
}

// A save the exit gave up on still holds older bytes of its file: a newer
// save of that file waits until it has ended (the worker takes a save of
// another file meanwhile), so the older bytes never land over the newer.
TEST_F(SaveDrain, ASaveGivenUpNeverLandsOverANewerOne) {
  testsupport::LogCapture log;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> taken;
  bool firstGoes = false;
  platform::SetSaveWorkerHook([&](const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex);
    taken.push_back(path);
    changed.notify_all();
    if (taken.size() == 1) changed.wait(lock, [&] { return firstGoes; });
  });
  auto takenCount = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return taken.size();
  };
  platform::QueueSave("user_data\\A.dat", B("old"), 0666, {});
  ASSERT_TRUE(testsupport::WaitFor([&] { return takenCount() == 1; }));
  ASSERT_TRUE(StartDrain(log));
  ASSERT_TRUE(At(10000));
  ASSERT_TRUE(Ended());
  platform::QueueSave("user_data\\A.dat", B("new"), 0666, {});
  platform::QueueSave("user_data\\B.dat", B("b"), 0666, {});
  ASSERT_TRUE(testsupport::WaitFor([&] { return takenCount() == 2; }));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(taken[1], "user_data\\B.dat") << "the newer save of A.dat went ahead of the older one";
    firstGoes = true;
    changed.notify_all();
  }
  ASSERT_TRUE(platform::WaitForAllSaves(60000));
  platform::SetSaveWorkerHook({});
  EXPECT_EQ(Text("user_data/A.dat"), "new");
  EXPECT_EQ(Text("user_data/B.dat"), "b");
}

TEST_F(SaveQueue, AForkedChildSavesAndEndsWithoutTheParentsWorker) {
  if (testsupport::kUnderThreadSanitizer)
    GTEST_SKIP() << "the forked child starts a save worker, which ThreadSanitizer cannot follow after a fork";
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
