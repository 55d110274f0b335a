// ctest-label: base
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "base/Log.h"
#include "base/RunFailure.h"
#include "base/SystemReport.h"
#include "base/Thread.h"
#include "platform/Clock.h"
#include "platform/CloseRequest.h"
#include "platform/MessageBox.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

namespace {

TEST(Log, InitTruncatesAndLinesAppend) {
  testsupport::TempDir dir;
  auto path = (dir.path() / "Report_Game.txt").string();
  std::ofstream(path) << "old contents\n";
  ASSERT_EQ(InitLog(path), 1);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  EXPECT_EQ(WriteLog("App : ver %s", "791"), 1);
  EXPECT_EQ(WriteLogText("second"), 1);
  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(all, "App : ver 791\nsecond\n");
  InitLog("");
}

TEST(Log, DeletedLogIsNotRecreated) {
  testsupport::LogCapture log;
  auto path = GetLogPath();
  std::filesystem::remove(path);
  EXPECT_EQ(WriteLog("lost"), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A log that refuses writes (here a file past the process's file size
// limit, as a full disk would) loses the line and says so on stderr once,
// not once per line; the log counts as open so boxes that go with lines
// still come up.
TEST(Log, UnwritableLogIsSaidOnStderrOnce) {
  testsupport::TempDir dir;
  const std::string path = (dir.path() / "Report_Game.txt").string();
  ASSERT_EQ(InitLog(path), 1);
  ASSERT_EQ(WriteLogText(std::string(100, 'a')), 1);  // the log is 101 bytes long
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 100;
  void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  const int first = WriteLog("first"), second = WriteLog("second");
  const std::string err = testing::internal::GetCapturedStderr();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  InitLog("");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(err, "Cannot write the log " + path + ": " + std::string(std::strerror(EFBIG)) + "\n");
  EXPECT_EQ(std::filesystem::file_size(path), 101u);
}

// Report_Game.txt comes from the project folder, which may come from a
// stranger: a symbolic link there (to a file outside or to nothing), a FIFO,
// a device or a folder is refused with its reason, and left as it was; the
// link's target is neither written nor created, and a FIFO is not waited on.
TEST(Log, NeverOpenedThroughALinkOrASpecialFile) {
  struct Case {
    const char* name;
    // Puts the hostile entry at `log`, `outside` being a file outside the project.
    void (*plant)(const std::filesystem::path& log, const std::filesystem::path& outside);
    const char* why;
  } const cases[] = {
      {"link to a file outside",
       [](const std::filesystem::path& log, const std::filesystem::path& outside) {
         std::filesystem::create_symlink(outside, log);
       },
       "it is a symbolic link"},
      {"dangling link",
       [](const std::filesystem::path& log, const std::filesystem::path& outside) {
         std::filesystem::create_symlink(outside.parent_path() / "created-by-the-log", log);
       },
       "it is a symbolic link"},
      {"FIFO",
       [](const std::filesystem::path& log, const std::filesystem::path&) { ASSERT_EQ(mkfifo(log.c_str(), 0600), 0); },
       "it is a FIFO"},
      // Making a device node needs privileges: the case names /dev/null itself.
      {"device", [](const std::filesystem::path&, const std::filesystem::path&) {}, "it is a device"},
      {"folder",
       [](const std::filesystem::path& log, const std::filesystem::path&) { std::filesystem::create_directory(log); },
       "it is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::filesystem::path project = dir.path() / "project", outside = dir.path() / "outside.txt";
    std::filesystem::create_directory(project);
    std::ofstream(outside) << "the user's own file\n";
    const std::filesystem::path log =
        std::string(c.name) == "device" ? std::filesystem::path("/dev/null") : project / "Report_Game.txt";
    c.plant(log, outside);
    EXPECT_EQ(InitLog(log.string()), 0);
    EXPECT_EQ(LogOpenFailure(), log.string() + ": " + c.why);
    EXPECT_EQ(GetLogPath(), "");
    EXPECT_EQ(WriteLog("a line"), 0);
    std::ifstream in(outside);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "the user's own file\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "created-by-the-log"));
  }
}

// A log replaced by a link while the program runs is not written through it.
TEST(Log, LogReplacedByALinkIsNotWrittenThroughIt) {
  testsupport::TempDir dir;
  const std::filesystem::path log = dir.path() / "Report_Game.txt", outside = dir.path() / "outside.txt";
  ASSERT_EQ(InitLog(log.string()), 1);
  ASSERT_EQ(WriteLog("first"), 1);
  std::ofstream(outside) << "kept\n";
  std::filesystem::remove(log);
  std::filesystem::create_symlink(outside, log);
  testing::internal::CaptureStderr();
  EXPECT_EQ(WriteLog("second"), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  InitLog("");
  std::ifstream in(outside);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "kept\n");
  EXPECT_EQ(err, "Cannot write the log " + log.string() + ": it is a symbolic link\n");
}

// A log shipped as a second name (a hard link) of a file outside is made
// afresh, so the file outside keeps its contents; a log that gains a second
// name while the program runs is no longer written, and stderr says why.
TEST(Log, NeverWrittenThroughASecondName) {
  testsupport::TempDir dir;
  const std::filesystem::path log = dir.path() / "Report_Game.txt", outside = dir.path() / "outside.txt",
                              second = dir.path() / "second-name.txt";
  auto text = [](const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  std::ofstream(outside) << "the user's own file\n";
  std::filesystem::create_hard_link(outside, log);
  ASSERT_EQ(InitLog(log.string()), 1);
  ASSERT_EQ(WriteLog("first"), 1);
  EXPECT_EQ(text(outside), "the user's own file\n");
  EXPECT_EQ(text(log), "first\n");
  EXPECT_EQ(std::filesystem::hard_link_count(log), 1u);

  std::filesystem::create_hard_link(log, second);
  testing::internal::CaptureStderr();
  EXPECT_EQ(WriteLog("second"), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  InitLog("");
  EXPECT_EQ(text(second), "first\n");
  EXPECT_EQ(err, "Cannot write the log " + log.string() + ": it has a second name (a hard link)\n");
}

std::string FileText(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// How many of the process's descriptors are open on `path`.
int DescriptorsOf(const std::string& path) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path(), ec) == path) ++n;
  }
  return n;
}

// Interrupts each open once for its scope: an open tried again after its
// interruption goes through.
class EachOpenInterruptedOnce {
 public:
  EachOpenInterruptedOnce() {
    g_opens = 0;
    g_interrupted = 0;
    platform::SetDiskFaultHook([](platform::DiskCall call, int, const char*) {
      if (call != platform::DiskCall::Open) return 0;
      const bool again = g_opens++ % 2 == 1;
      if (again) return 0;
      ++g_interrupted;
      return EINTR;
    });
  }
  ~EachOpenInterruptedOnce() { platform::SetDiskFaultHook(nullptr); }
  EachOpenInterruptedOnce(const EachOpenInterruptedOnce&) = delete;
  EachOpenInterruptedOnce& operator=(const EachOpenInterruptedOnce&) = delete;
  int Interrupted() const { return g_interrupted; }
  int Tries() const { return g_opens; }

 private:
  static inline std::atomic<int> g_opens{0}, g_interrupted{0};
};

// Each open of the log (its making and the descriptor kept for the last
// words, a line's, the run's last line's), interrupted once, is made again:
// every line lands and nothing is said on stderr.
TEST(Log, AnInterruptedOpenOfTheLogIsMadeAgain) {
  const struct Case {
    const char* name;
    std::function<void(const std::string& path, std::unique_ptr<EachOpenInterruptedOnce>& faults)> run;
  } cases[] = {
      {"its making",
       [](const std::string& path, std::unique_ptr<EachOpenInterruptedOnce>& faults) {
         faults = std::make_unique<EachOpenInterruptedOnce>();
         ASSERT_EQ(InitLog(path), 1);
         EXPECT_EQ(faults->Tries(), 4);
         faults.reset();
         WriteLog("a line");
         WriteLastLogLineNow("Exit : done");
       }},
      {"a line's",
       [](const std::string& path, std::unique_ptr<EachOpenInterruptedOnce>& faults) {
         ASSERT_EQ(InitLog(path), 1);
         faults = std::make_unique<EachOpenInterruptedOnce>();
         EXPECT_EQ(WriteLog("a line"), 1);
         EXPECT_EQ(faults->Tries(), 2);
         faults.reset();
         WriteLastLogLine("Exit : done");
       }},
      {"the run's last line's",
       [](const std::string& path, std::unique_ptr<EachOpenInterruptedOnce>& faults) {
         ASSERT_EQ(InitLog(path), 1);
         WriteLog("a line");
         faults = std::make_unique<EachOpenInterruptedOnce>();
         EXPECT_EQ(WriteLastLogLine("Exit : done"), 1);
         EXPECT_EQ(faults->Tries(), 2);
         faults.reset();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "Report_Game.txt").string();
    std::unique_ptr<EachOpenInterruptedOnce> faults;
    testing::internal::CaptureStderr();
    c.run(path, faults);
    const std::string err = testing::internal::GetCapturedStderr();
    faults.reset();
    InitLog("");
    EXPECT_EQ(FileText(path), "a line\nExit : done\n");
    EXPECT_EQ(err, "");
  }
}

// A log whose open fails for good (an error of the disk): the lines are
// dropped and stderr says so once, not once per line; the run's last line
// still lands through the descriptor kept since the log was made. Its
// making failing ends the log with the reason.
TEST(Log, ALogThatCannotBeOpenedIsSaidOnStderrOnceAndItsLastLineLands) {
  testsupport::TempDir dir;
  const std::string path = (dir.path() / "Report_Game.txt").string();
  {
    testsupport::DiskFaultScope fault(platform::DiskCall::Open, EIO);
    EXPECT_EQ(InitLog(path), 0);
    EXPECT_EQ(fault.Met(), 1);
  }
  EXPECT_EQ(LogOpenFailure(), path + ": " + std::strerror(EIO));
  EXPECT_EQ(WriteLog("nowhere"), 0);

  ASSERT_EQ(InitLog(path), 1);
  ASSERT_EQ(WriteLog("first"), 1);
  std::string err;
  {
    testsupport::DiskFaultScope fault(platform::DiskCall::Open, EIO, -1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WriteLog("second"), 0);
    EXPECT_EQ(WriteLogText("third"), 0);
    EXPECT_EQ(WriteLastLogLine("Exit : done"), 1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fault.Met(), 3);
  }
  // The descriptor kept stays open, the log's, until the log is made again,
  // which closes it: never a descriptor closed twice.
  EXPECT_EQ(DescriptorsOf(path), 1);
  InitLog("");
  EXPECT_EQ(DescriptorsOf(path), 0);
  EXPECT_EQ(err, "Cannot write the log " + path + ": " + std::strerror(EIO) + "\n");
  EXPECT_EQ(FileText(path), "first\nExit : done\n");
}

// The descriptor kept since the log was made is no way around the log's
// checks: once the log is deleted, or has a second name, the run's last
// line is not written through it either.
TEST(Log, TheLastLineNeverGoesThroughAKeptDescriptorTheLogsChecksRefuse) {
  const struct Case {
    const char* name;
    void (*change)(const std::filesystem::path& log, const std::filesystem::path& other);
    const char* other;  // what `other` holds at the end ("": absent)
  } cases[] = {
      {"deleted", [](const std::filesystem::path& log, const std::filesystem::path&) { std::filesystem::remove(log); },
       ""},
      {"given a second name",
       [](const std::filesystem::path& log, const std::filesystem::path& other) {
         std::filesystem::create_hard_link(log, other);
       },
       "first\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::filesystem::path log = dir.path() / "Report_Game.txt", other = dir.path() / "other.txt";
    ASSERT_EQ(InitLog(log.string()), 1);
    ASSERT_EQ(WriteLog("first"), 1);
    c.change(log, other);
    testing::internal::CaptureStderr();
    {
      testsupport::DiskFaultScope fault(platform::DiskCall::Open, EIO, -1);
      EXPECT_EQ(WriteLastLogLine("Exit : done"), 0);
    }
    testing::internal::GetCapturedStderr();
    InitLog("");
    EXPECT_EQ(std::filesystem::exists(other) ? FileText(other) : std::string(), c.other);
    EXPECT_FALSE(std::filesystem::exists(log) && c.other[0] == '\0');
  }
}

// The answers the disk hook gives the log's writes and cuts, in turn, while
// armed (0: the call is made); every other call is made.
struct DiskAnswers {
  std::vector<int> writes, cuts;
};
class LogDiskFaults {
 public:
  explicit LogDiskFaults(const DiskAnswers& answers) {
    g_answers = &answers;
    g_writes = 0;
    g_cuts = 0;
    platform::SetDiskFaultHook([](platform::DiskCall call, int, const char*) {
      if (call == platform::DiskCall::Write) return Next(g_answers->writes, g_writes);
      if (call == platform::DiskCall::Truncate) return Next(g_answers->cuts, g_cuts);
      return 0;
    });
  }
  ~LogDiskFaults() { platform::SetDiskFaultHook(nullptr); }
  LogDiskFaults(const LogDiskFaults&) = delete;
  LogDiskFaults& operator=(const LogDiskFaults&) = delete;
  // How many cuts were asked for.
  static int Cuts() { return g_cuts; }

 private:
  static int Next(const std::vector<int>& answers, std::atomic<int>& taken) {
    const size_t at = static_cast<size_t>(taken++);
    return at < answers.size() ? answers[at] : 0;
  }
  static inline const DiskAnswers* g_answers = nullptr;
  static inline std::atomic<int> g_writes{0}, g_cuts{0};
};

// A full disk takes part of a line (a short write, then ENOSPC): that part
// is cut off again, so the log holds whole lines only. When the cut fails
// too (EIO, EPERM), what the torn line lacks is written first once the disk
// takes it, so the line is completed where it stands and no line starts
// after its part before; the run's last line torn so has its rest tried
// once more at once. The run's last line, or out of memory's last words,
// that the disk does not take leave the log ending with its last whole line.
TEST(Log, AFullDiskLeavesWholeLinesOnly) {
  const int kShort = platform::kShortCount;
  const DiskAnswers fullDisk{{kShort, ENOSPC}, {}};
  const DiskAnswers fullDiskNoCut{{kShort, ENOSPC}, {EIO}};
  const DiskAnswers fullDiskCutRefused{{kShort, ENOSPC}, {EPERM}};
  // The torn line's rest lands with the next line, which a full disk then
  // tears in turn (and its part is cut off).
  const DiskAnswers twiceFull{{kShort, ENOSPC, 0, kShort, ENOSPC}, {EIO, 0}};
  // The next line's try finds the disk still full: nothing of the rest lands.
  const DiskAnswers restRefused{{kShort, ENOSPC, ENOSPC}, {EIO}};
  // The rest is torn itself: half of it lands ("map ").
  const DiskAnswers restTorn{{kShort, ENOSPC, kShort, ENOSPC}, {EIO}};
  // The rest refused once more, then taken.
  const DiskAnswers restRefusedThenTaken{{kShort, ENOSPC, ENOSPC, 0}, {EIO}};
  // The disk takes the rest the moment after the tear.
  const DiskAnswers restAtOnce{{kShort, ENOSPC, 0}, {EIO}};
  const std::string longLine = std::string(20000, 'a');
  const struct Case {
    const char* name;
    const DiskAnswers& answers;
    // The line written while the answers are armed, and what follows with
    // the disk back.
    std::function<void()> faulted, after;
    std::string log;
    bool told;  // standard error names the full disk (the last words allocate nothing to say it)
    int cuts = 1;
  } cases[] = {
      {"a line, then space comes back", fullDisk, [] { WriteLog("Scene : map menu"); },
       [] {
         WriteLog("Scene : stage 1");
         WriteLastLogLine("Exit : done");
       },
       "Scene : title\nScene : stage 1\nExit : done\n", true},
      {"a line in the middle whose part cannot be cut off", fullDiskNoCut, [] { WriteLog("Scene : map menu"); },
       [] {
         WriteLog("Scene : stage 1");
         WriteLastLogLine("Exit : done");
       },
       "Scene : title\nScene : map menu\nScene : stage 1\nExit : done\n", true},
      {"a cut refused (EPERM)", fullDiskCutRefused, [] { WriteLog("Scene : map menu"); },
       [] {
         WriteLog("Scene : stage 1");
         WriteLastLogLine("Exit : done");
       },
       "Scene : title\nScene : map menu\nScene : stage 1\nExit : done\n", true},
      {"the rest refused by a full disk at the next line", restRefused,
       [] {
         WriteLog("Scene : map menu");
         WriteLog("Scene : stage 1");
       },
       [] {
         WriteLog("Scene : map");
         WriteLastLogLine("Exit : done");
       },
       "Scene : title\nScene : map menu\nScene : map\nExit : done\n", true},
      {"the rest torn itself", restTorn,
       [] {
         WriteLog("Scene : map menu");
         WriteLog("Scene : stage 1");
       },
       [] {
         WriteLog("Scene : map");
         WriteLastLogLine("Exit : done");
       },
       "Scene : title\nScene : map menu\nScene : map\nExit : done\n", true},
      {"a second line cut short after a part that cannot be cut off", twiceFull,
       [] {
         WriteLog("Scene : map menu");
         WriteLog("Scene : stage 1");
       },
       [] {
         WriteLog("Scene : map");
         WriteLastLogLine("Exit : done");
       },
       "Scene : title\nScene : map menu\nScene : map\nExit : done\n", true, 2},
      {"a tear between two lines of one entry", fullDiskNoCut, [] { WriteLogText("Scene : a\nScene : b"); },
       [] { WriteLastLogLine("Exit : done"); }, "Scene : title\nScene : a\nExit : done\n", true},
      {"the rest refused to out of memory's last words, then taken", restRefusedThenTaken,
       [] {
         WriteLog("Save : story 1");
         EXPECT_EQ(WriteLastLogLineNow("Exit : out of memory"), 0) << "the last words were not written";
       },
       [] {}, "Scene : title\nSave : story 1\n", true},
      {"a line over the rest's room", fullDiskNoCut, [&longLine] { WriteLogText(longLine); },
       [] { WriteLastLogLine("Exit : done"); }, "Scene : title\n" + std::string(10000 + 8191, 'a') + "\nExit : done\n",
       true},
      {"the last line but one, then the run's last line", fullDiskNoCut, [] { WriteLog("Save : story 1"); },
       [] { WriteLastLogLine("Exit : done"); }, "Scene : title\nSave : story 1\nExit : done\n", true},
      {"the last line but one, then out of memory's last words", fullDiskNoCut, [] { WriteLog("Save : story 1"); },
       [] { WriteLastLogLineNow("Exit : out of memory"); }, "Scene : title\nSave : story 1\nExit : out of memory\n",
       true},
      {"the run's last line torn, its rest taken at once", restAtOnce, [] { WriteLastLogLine("Exit : done"); }, [] {},
       "Scene : title\nExit : done\n", false},
      {"out of memory's last words torn, their rest taken at once", restAtOnce,
       [] { WriteLastLogLineNow("Exit : out of memory"); }, [] {}, "Scene : title\nExit : out of memory\n", false},
      {"a new log after one that ends in a part", fullDiskNoCut, [] { WriteLog("Scene : map menu"); },
       [] {
         InitLog(GetLogPath());
         WriteLog("Scene : stage 1");
       },
       "Scene : stage 1\n", true},
      {"the run's last line", fullDisk, [] { WriteLastLogLine("Exit : done"); }, [] {}, "Scene : title\n", true},
      {"out of memory's last words", fullDisk, [] { WriteLastLogLineNow("Exit : out of memory"); }, [] {},
       "Scene : title\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::string path = (dir.path() / "Report_Game.txt").string();
    ASSERT_EQ(InitLog(path), 1);
    WriteLog("Scene : title");
    testing::internal::CaptureStderr();
    {
      LogDiskFaults faults(c.answers);
      c.faulted();
      EXPECT_EQ(LogDiskFaults::Cuts(), c.cuts) << "each part written is cut off";
    }
    const std::string err = testing::internal::GetCapturedStderr();
    c.after();
    InitLog("");
    EXPECT_EQ(FileText(path), c.log);
    EXPECT_EQ(err.find(std::strerror(ENOSPC)) != std::string::npos, c.told) << err;
  }
}

// The same on a real full disk: a small tmpfs of its own (a mount namespace
// of a child process, which needs the rights to mount), the log 4 bytes
// short of a page and every other page taken, so a line's first 4 bytes
// land and the rest meets ENOSPC. The child leaves the log's text beside the
// mount; its exit code says how far it came.
constexpr int kCannotMount = 77;
int FullTmpfsChild(const std::filesystem::path& mountAt, const std::filesystem::path& copy, bool spaceComesBack) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", mountAt.c_str(), "tmpfs", 0, "size=256k") != 0)
    return kCannotMount;
  const long page = sysconf(_SC_PAGESIZE);
  const std::string log = (mountAt / "Report_Game.txt").string();
  if (InitLog(log) != 1) return 2;
  // One line of page - 4 bytes, its line end included.
  WriteLogText("Start-up : " + std::string(static_cast<size_t>(page) - 4 - 12, 'a'));
  const int filler = open((mountAt / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
  if (filler < 0) return 3;
  const std::vector<char> block(static_cast<size_t>(page), 'f');
  while (write(filler, block.data(), block.size()) > 0) {
  }
  if (errno != ENOSPC) return 4;
  close(filler);
  WriteLog("Scene : map menu");
  if (spaceComesBack) {
    unlink((mountAt / "filler").c_str());
    WriteLog("Scene : stage 1");
  }
  WriteLastLogLine("Exit : done");
  InitLog("");
  std::ifstream in(log, std::ios::binary);
  std::ofstream(copy, std::ios::binary) << in.rdbuf();
  return 0;
}

TEST(Log, AFullTmpfsLeavesWholeLinesOnly) {
  const struct Case {
    const char* name;
    bool spaceComesBack;
    std::vector<std::string> linesAfterStartUp;
  } cases[] = {
      {"space comes back", true, {"Scene : stage 1", "Exit : done"}},
      {"space stays taken", false, {}},
  };
  const std::string startUp = "Start-up : " + std::string(static_cast<size_t>(sysconf(_SC_PAGESIZE)) - 4 - 12, 'a');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const std::filesystem::path mountAt = dir.path() / "disk", copy = dir.path() / "log.txt";
    std::filesystem::create_directory(mountAt);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(FullTmpfsChild(mountAt, copy, c.spaceComesBack));
    int status = 0;
    if (!testsupport::WaitFor([&] { return waitpid(child, &status, WNOHANG) == child; })) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      FAIL() << "the child on the full disk did not end";
    }
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kCannotMount) GTEST_SKIP() << "a tmpfs cannot be mounted here (it needs root)";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::string after;
    for (const std::string& line : c.linesAfterStartUp) after += line + "\n";
    const std::string text = FileText(copy);
    ASSERT_EQ(text.substr(0, startUp.size() + 1), startUp + "\n");
    EXPECT_EQ(text.substr(startUp.size() + 1), after);
  }
}

// A name from a data file cannot start a line of its own in the log: the
// control characters of string arguments are escaped, the format's own line
// breaks kept; a box nobody sees keeps its lines, other control characters
// escaped.
TEST(Log, ControlCharactersFromNamesAreEscaped) {
  testsupport::LogCapture log;
  WriteLog("%s missing", "x\necho evil\n#\x1b[2J.wav");
  WriteLog("first of two lines\n%s", "second");
  platform::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return platform::IDOK; });
  WriteLogBox("%s box", "b\r\n.bmp");
  platform::SetMessageBoxHandler(nullptr);
  platform::AnswerUnshownBox("text\nbelow\x1b[2J", "\x83\x47\x83\x89\x81\x5B", platform::MB_OK);
  EXPECT_EQ(log.Text(),
            "x\\necho evil\\n#\\x1b[2J.wav missing\n"
            "first of two lines\nsecond\n"
            "b\\r\n.bmp box\n"
            "[\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC] text\nbelow\\x1b[2J\n");
}

TEST(Log, FailedInitDropsLines) {
  EXPECT_EQ(InitLog("/nonexistent-folder/x/Report_Game.txt"), 0);
  EXPECT_EQ(GetLogPath(), "");
  EXPECT_EQ(WriteLog("nowhere"), 0);
}

TEST(Log, TextsAreDataNotFormats) {
  testsupport::LogCapture log;
  int shown = 0;
  platform::SetMessageBoxHandler([&](const std::string&, const std::string&, unsigned) {
    ++shown;
    return platform::IDOK;
  });
  WriteLogText("100% %n %s");
  WriteLogBox("%s", "50% %n");
  platform::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(shown, 1);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "100% %n %s");
  EXPECT_EQ(lines[1], "50% %n");
}

TEST(Log, LinesFromManyThreadsStayIntact) {
  testsupport::LogCapture log;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 1000; ++i) WriteLog("thread %d line %04d end", t, i);
    });
  for (auto& th : threads) th.join();
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 4000u);
  std::set<std::string> unique(lines.begin(), lines.end());
  EXPECT_EQ(unique.size(), 4000u);
  for (auto& l : lines) EXPECT_EQ(l.size(), std::string("thread 0 line 0000 end").size());
}

TEST(Log, ShiftJisIsWrittenAsUtf8) {
  testsupport::LogCapture log;
  WriteLogText("\x83\x47\x83\x89\x81\x5B");  // エラー
  EXPECT_EQ(log.Text(), "\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC\n");
}

TEST(Log, ErrorBoxCaptionAndOutOfMemory) {
  testsupport::LogCapture log;
  std::vector<std::pair<std::string, std::string>> boxes;
  platform::SetMessageBoxHandler([&](const std::string& text, const std::string& caption, unsigned) {
    boxes.emplace_back(text, caption);
    return platform::IDOK;
  });
  ErrorBox("file %s", "a.dat");
  long closes = platform::CloseRequestCount();
  OutOfMemoryExit();
  platform::SetMessageBoxHandler(nullptr);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].first, "file a.dat");
  EXPECT_EQ(boxes[0].second, "\x83\x47\x83\x89\x81\x5B");
  EXPECT_EQ(platform::CloseRequestCount(), closes + 1);
}

// A formatted box keeps the line breaks of its arguments (other control
// characters are escaped), in the box and in the log alike.
TEST(Log, FormattedBoxesKeepLineBreaks) {
  testsupport::LogCapture log;
  std::vector<std::string> boxes;
  platform::SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
    boxes.push_back(text);
    return platform::IDOK;
  });
  ErrorBox("%s: %s", "a.dat", "first line\nsecond line");
  WriteLogBox("%s", "one\ntwo");
  platform::SetMessageBoxHandler(nullptr);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "a.dat: first line\nsecond line");
  EXPECT_EQ(boxes[1], "one\ntwo");
  EXPECT_EQ(log.Text(), "one\ntwo\n");
}

TEST(Log, SystemReportLines) {
  testsupport::LogCapture log;
  ASSERT_EQ(WriteSystemReport(), 1);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 7u);
  const char* prefixes[] = {
      "OS : ", "CPU : ", "Mem Total : ", "Mem Free : ", "Vir Total : ", "Vir Free : ", "HD Free : "};
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(lines[i].rfind(prefixes[i], 0), 0u) << lines[i];
}

// The free bytes of the folder's file system, capped at 2^31 - 1; 0 for a
// folder that cannot be asked.
TEST(Log, DiskFreeBytesAreCappedAtTheIntRange) {
  struct statvfs st {};
  ASSERT_EQ(statvfs(".", &st), 0);
  const unsigned long long bytes = static_cast<unsigned long long>(st.f_bavail) * st.f_frsize;
  const long long slack = 64ll << 20;  // other programs write meanwhile
  const int got = GetDiskFreeBytes(".");
  if (bytes >= 2147483648ull + static_cast<unsigned long long>(slack))
    EXPECT_EQ(got, 2147483647);
  else
    EXPECT_NEAR(static_cast<double>(got), static_cast<double>(bytes), static_cast<double>(slack));
  EXPECT_EQ(GetDiskFreeBytes("/no/such/folder/at/all"), 0);
}

}  // namespace

namespace {
TEST(Log, BoxesNobodyCanSeeLeaveTheirTextInTheLog) {
  testsupport::LogCapture log;
  platform::SetMessageBoxHandler(nullptr);
  ErrorBox("%s", "no display here");
  EXPECT_EQ(MessageBoxSafe("copy?", "q", platform::MB_YESNO), platform::IDNO) << "nobody said yes";
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC] no display here");
  EXPECT_EQ(lines[1], "[q] copy?");
}

// A thread being stopped for a close asks nobody: its boxes go to the log
// and are declined, so no question holds the close up or is answered Yes.
std::atomic<int> g_stoppingAnswer{0};
std::atomic<bool> g_stoppingRunning{false};
unsigned AskWhileStopping(void*) {
  g_stoppingRunning = true;
  while (!ThreadStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  g_stoppingAnswer = MessageBoxSafe("overwrite?", "q", platform::MB_YESNO);
  return 0;
}

TEST(Log, BoxesOfAThreadBeingStoppedAreLoggedAndDeclined) {
  testsupport::LogCapture log;
  std::atomic<int> shown{0};
  platform::SetMessageBoxHandler([&](const std::string&, const std::string&, unsigned) {
    ++shown;
    return platform::IDYES;
  });
  g_stoppingAnswer = 0;
  g_stoppingRunning = false;
  cThread t;
  ASSERT_EQ(t.Start(&AskWhileStopping, nullptr), 1);
  while (!g_stoppingRunning) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  t.Exit();
  platform::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(shown.load(), 0);
  EXPECT_EQ(g_stoppingAnswer.load(), platform::IDNO);
  EXPECT_NE(log.Text().find("[q] overwrite?"), std::string::npos) << log.Text();
}

// A failure whose box the user had in front of them when the close came
// (a window closed instead of answering the box) still fails the run; a box
// only logged because the close came first does not.
std::atomic<bool> g_failureBoxUp{false};
unsigned FailWithBoxThenStop(void*) {
  ErrorBoxText("Block.bmp missing");  // the handler holds it until the stop comes
  MarkRunFailed();
  return 0;
}
unsigned StopThenFail(void*) {
  g_stoppingRunning = true;
  while (!ThreadStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ErrorBoxText("Block.bmp: loading stopped");
  MarkRunFailed();
  return 0;
}

TEST(Log, ARunFailsWhenTheCloseComesWhileItsFailureBoxIsUp) {
  testsupport::LogCapture log;
  ClearRunFailure();
  g_failureBoxUp = false;
  platform::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) {
    g_failureBoxUp = true;
    while (!ThreadStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return platform::IDOK;
  });
  cThread shown;
  ASSERT_EQ(shown.Start(&FailWithBoxThenStop, nullptr), 1);
  while (!g_failureBoxUp) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  shown.Exit();
  EXPECT_EQ(RunFailure(), "Block.bmp missing");

  ClearRunFailure();
  g_stoppingRunning = false;
  cThread cut;
  ASSERT_EQ(cut.Start(&StopThenFail, nullptr), 1);
  while (!g_stoppingRunning) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  cut.Exit();
  platform::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(RunFailure(), "") << "a load cut short by the close has not failed";
  EXPECT_NE(log.Text().find("loading stopped"), std::string::npos) << log.Text();
  ClearRunFailure();
}

// The "shown" mark belongs to one box: a thread that showed a warning the
// user answered, and whose next box is only logged because the close came
// first, has not failed.
std::atomic<bool> g_warningAnswered{false};
unsigned WarnThenStopThenFail(void*) {
  ErrorBoxText("Option.dat refused");  // shown and answered at once
  g_warningAnswered = true;
  while (!ThreadStopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ErrorBoxText("Block.bmp: loading stopped");
  MarkRunFailed();
  return 0;
}

TEST(Log, ABoxOnlyLoggedAtTheCloseDoesNotFailTheRunAfterAnEarlierShownBox) {
  testsupport::LogCapture log;
  ClearRunFailure();
  std::atomic<int> shown{0};
  platform::SetMessageBoxHandler([&](const std::string&, const std::string&, unsigned) {
    ++shown;
    return platform::IDOK;
  });
  g_warningAnswered = false;
  cThread t;
  ASSERT_EQ(t.Start(&WarnThenStopThenFail, nullptr), 1);
  while (!g_warningAnswered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  t.Exit();
  platform::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(shown.load(), 1) << "the warning was shown, the later box only logged";
  EXPECT_EQ(RunFailure(), "") << "a load cut short by the close has not failed";
  EXPECT_NE(log.Text().find("loading stopped"), std::string::npos) << log.Text();
  ClearRunFailure();
}

// A run keeps the first failure it met: a second one after it (a later box,
// or a text of its own) does not replace the reason told at the end.
TEST(Log, TheFirstFailureOfARunIsTheOneKept) {
  testsupport::LogCapture log;
  platform::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return platform::IDOK; });
  struct Failure {
    const char* box;  // the box shown before it, or nullptr
    const char* why;  // MarkRunFailed's text ("" takes the box's)
  };
  const struct {
    const char* name;
    std::vector<Failure> failures;
    const char* kept;
  } cases[] = {
      {"two boxes", {{"Block.bmp missing", ""}, {"Chara.bmp missing", ""}}, "Block.bmp missing"},
      {"a box, then a text", {{"Block.bmp missing", ""}, {nullptr, "stage unreadable"}}, "Block.bmp missing"},
      {"a text, then a box", {{nullptr, "stage unreadable"}, {"Block.bmp missing", ""}}, "stage unreadable"},
      {"no text at all, then a box", {{nullptr, ""}, {"Block.bmp missing", ""}}, "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearRunFailure();
    ClearLastBoxText();
    for (const Failure& f : c.failures) {
      if (f.box) ErrorBoxText(f.box);
      MarkRunFailed(f.why);
    }
    EXPECT_EQ(RunFailure(), c.kept);
  }
  platform::SetMessageBoxHandler(nullptr);
  ClearRunFailure();
  ClearLastBoxText();
}
}  // namespace

// Lines met again within a second: the time is a test clock, so the seconds
// are the table's, not the machine's.
namespace log_repeats_test {
namespace {

std::atomic<uint64_t> g_nowMs{0};
uint64_t TestNow() { return g_nowMs.load(); }

struct Write {
  uint64_t atMs;
  const char* text;  // nullptr: FlushLogRepeats
};
struct RepeatCase {
  const char* name;
  std::vector<Write> writes;
  std::vector<std::string> lines;
};

std::vector<Write> Flood(const char* text, uint64_t fromMs, uint64_t stepMs, int count) {
  std::vector<Write> w;
  for (int i = 0; i < count; ++i) w.push_back({fromMs + stepMs * static_cast<uint64_t>(i), text});
  return w;
}

std::vector<Write> Then(std::vector<Write> first, const std::vector<Write>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

TEST(Log, ALineMetAgainWithinASecondIsCountedNotWritten) {
  const char* err = "SetRenderTarget Err 8876086c ()";
  const std::vector<RepeatCase> cases = {
      {"a flood of 450 a second for two seconds leaves one line a second",
       Then(Flood(err, 0, 2, 900), {{2100, "next"}, {2500, nullptr}}),
       {err, std::string(err) + " (repeated 499 times since its last line)",
        std::string(err) + " (repeated 399 times after its last line)", "next"}},
      {"the count of a flood that stopped comes before the next other line once the second is over",
       Then(Flood("E", 100, 1, 5), {{600, "inside"}, {1100, "outside"}}),
       {"E", "inside", "E (repeated 4 times after its last line)", "outside"}},
      {"a count still held back is written by the flush",
       Then(Flood("E", 0, 10, 3), {{50, nullptr}}),
       {"E", "E (repeated 2 times after its last line)"}},
      {"two errors taking turns are counted apart",
       {{0, "A"}, {1, "B"}, {2, "A"}, {3, "B"}, {4, "A"}, {1000, "A"}, {1001, "B"}},
       {"A", "B", "A (repeated 2 times since its last line)", "B (repeated 1 time since its last line)"}},
      {"a line a second apart is written each time", {{0, "E"}, {1000, "E"}, {2000, "E"}}, {"E", "E", "E"}},
      {"different lines are all written", {{0, "a"}, {0, "b"}, {0, "a "}}, {"a", "b", "a "}},
  };
  platform::SetClockSource(&TestNow);
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::LogCapture log;
    for (const Write& w : c.writes) {
      g_nowMs = w.atMs;
      if (w.text)
        EXPECT_EQ(WriteLogText(w.text), 1) << "a counted line counts as written";
      else
        FlushLogRepeats();
    }
    EXPECT_EQ(log.Lines(), c.lines);
  }
  platform::SetClockSource(nullptr);
}

// A new log starts with nothing held back from the old one.
TEST(Log, ANewLogCarriesNoCountsOver) {
  platform::SetClockSource(&TestNow);
  g_nowMs = 5000;
  {
    testsupport::LogCapture first;
    WriteLogText("E");
    WriteLogText("E");
  }
  testsupport::LogCapture second;
  WriteLogText("E");
  FlushLogRepeats();
  platform::SetClockSource(nullptr);
  EXPECT_EQ(second.Lines(), std::vector<std::string>{"E"});
}

}  // namespace
}  // namespace log_repeats_test

// The log is closed by the run's last line, whichever way it is written:
// a line after it is dropped, and so is a second last line.
namespace log_last_line_test {
namespace {

std::atomic<bool> g_lineUnderWay{false};
std::atomic<bool> g_lineGoesOn{false};
// A clock that keeps the line reading it inside the log's work (its lock
// held, its text made) until the test lets it go on.
uint64_t HeldClock() {
  g_lineUnderWay = true;
  testsupport::WaitFor([] { return g_lineGoesOn.load(); });
  return 0;
}

TEST(Log, NoLineFollowsTheRunsLastLine) {
  const struct Case {
    const char* name;
    void (*run)();
    std::vector<std::string> lines;
  } cases[] = {
      {"a line after out of memory's last words",
       [] {
         WriteLastLogLineNow("Exit : out of memory");
         WriteLogText("Saves : user_data\\Option.dat saved");
       },
       {"Scene : title", "Exit : out of memory"}},
      // Out of memory's last words take no lock a failing thread may hold,
      // so they do not wait for this line: it is dropped.
      {"a line under way on another thread when out of memory's last words come",
       [] {
         g_lineUnderWay = false;
         g_lineGoesOn = false;
         platform::SetClockSource(&HeldClock);
         std::thread other([] { WriteLogText("Scene : stage 1"); });
         EXPECT_TRUE(testsupport::WaitFor([] { return g_lineUnderWay.load(); }));
         EXPECT_EQ(WriteLastLogLineNow("Exit : out of memory"), 1);
         g_lineGoesOn = true;
         other.join();
         platform::SetClockSource(nullptr);
       },
       {"Scene : title", "Exit : out of memory"}},
      {"out of memory's last words after the run's last line",
       [] {
         WriteLastLogLine("Exit : done");
         EXPECT_EQ(WriteLastLogLineNow("Exit : out of memory"), 0);
       },
       {"Scene : title", "Exit : done"}},
      {"the run's last line after out of memory's last words",
       [] {
         WriteLastLogLineNow("Exit : out of memory");
         EXPECT_EQ(WriteLastLogLine("Exit : done"), 0);
       },
       {"Scene : title", "Exit : out of memory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::LogCapture log;
    WriteLogText("Scene : title");
    c.run();
    EXPECT_EQ(log.Lines(), c.lines);
  }
}

// A writer paused between counting itself in flight and its look at whether
// the log is closed (the first write of a thread that sets t_pauseMyWrite).
thread_local bool t_pauseMyWrite = false;
std::atomic<bool> g_writerPaused{false};
std::atomic<bool> g_writerGoes{false};
void PauseThisWriter() {
  if (!t_pauseMyWrite) return;
  t_pauseMyWrite = false;
  g_writerPaused = true;
  // Longer than the test's own wait for the last words, so that it is the
  // test that lets the writer go.
  testsupport::WaitFor([] { return g_writerGoes.load(); }, 3 * testsupport::kWaitDeadline);
}

// Out of memory's last words come while another thread's line is between its
// two steps: counted in flight, not yet looked at the closed log. The last
// words wait for it (a write stuck is waited for 2 s at most, so they are
// written while it is still held), and the line, let go after them, sees the
// log closed: it never lands after the last line.
TEST(Log, ALineBetweenItsTwoStepsNeverLandsAfterOutOfMemorysLastWords) {
  testsupport::LogCapture log;
  WriteLogText("Scene : title");
  g_writerPaused = false;
  g_writerGoes = false;
  SetLogWriteStepHookForTest(PauseThisWriter);
  std::thread writer([] {
    t_pauseMyWrite = true;
    WriteLogText("Scene : stage 1");
  });
  EXPECT_TRUE(testsupport::WaitFor([] { return g_writerPaused.load(); }));
  std::atomic<int> written{-1};
  std::thread lastWords([&written] { written = WriteLastLogLineNow("Exit : out of memory"); });
  EXPECT_TRUE(testsupport::WaitFor([&written] { return written.load() >= 0; })) << "the last words waited on";
  g_writerGoes = true;
  writer.join();
  lastWords.join();
  SetLogWriteStepHookForTest(nullptr);
  EXPECT_EQ(written.load(), 1);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Scene : title", "Exit : out of memory"}));
}

// Out of memory's last words go through the descriptor opened at the log's
// start: once the log has gained a second name (a hard link made while the
// program runs), they are not written, and the file under the other name
// keeps what it held.
TEST(Log, OutOfMemorysLastWordsAreNotWrittenThroughASecondName) {
  testsupport::TempDir dir;
  const std::filesystem::path log = dir.path() / "Report_Game.txt", second = dir.path() / "second-name.txt";
  ASSERT_EQ(InitLog(log.string()), 1);
  ASSERT_EQ(WriteLog("Scene : title"), 1);
  std::filesystem::create_hard_link(log, second);
  EXPECT_EQ(WriteLastLogLineNow("Exit : out of memory"), 0);
  InitLog("");
  std::ifstream in(second);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "Scene : title\n");
}

// Out of memory's last words while other threads write lines without a
// pause, many times over: the log ends with them every time. (A writer's
// look at whether the log is closed meets the last words' write often
// enough that a log closed after that write shows, and so does a last line
// written over a line in flight.)
TEST(Log, OutOfMemorysLastWordsEndTheLogWhileOtherThreadsWriteOn) {
  constexpr int kRounds = 160, kWriters = 4;
  int endedRight = 0;
  for (int round = 0; round < kRounds; ++round) {
    testsupport::LogCapture log;
    std::atomic<int> lines{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> others;
    for (int i = 0; i < kWriters; ++i)
      others.emplace_back([&] {
        // Each line a new one (a line met again within a second is only
        // counted); every other round long ones, whose writes take a while.
        const std::string name(round % 2 == 1 ? 4000 : 1, 'a');
        while (!stop.load()) WriteLog("Scene : %d %s", lines.fetch_add(1), name.c_str());
      });
    EXPECT_TRUE(testsupport::WaitFor([&] { return lines.load() > 2 * kWriters; }));
    WriteLastLogLineNow("Exit : out of memory");
    // The other threads' lines go on being dropped.
    const int after = lines.load();
    EXPECT_TRUE(testsupport::WaitFor([&] { return lines.load() > after + 2; }));
    stop = true;
    for (std::thread& t : others) t.join();
    const std::vector<std::string> written = log.Lines();
    endedRight += !written.empty() && written.back() == "Exit : out of memory" ? 1 : 0;
  }
  EXPECT_EQ(endedRight, kRounds);
}

}  // namespace
}  // namespace log_last_line_test
