// ctest-label: app sweep
// The fault sweep: the real player (brindle-faults, the player with
// tests/support/faults/FaultInjection.cpp) is driven headless through the
// sample's tours — start-up, the title, a new game, the world map, the map
// menu and a story save; a stage with its tune; the options, their save and
// the title's Quit — while, one run at a time, an allocation fails (each
// thread's first ones, then at a stride over all of its allocations, and from
// one point on for good), a thread cannot be started, a disk call of the
// first copy of default into data or of a save fails (an error, a full disk,
// an interruption, a short count), an open of the log is interrupted or
// fails (from one point on, too), the process is stopped for 7 s and
// continued, a close request comes at a scene, or a signal whose default
// would end a process comes at a scene or while the close waits for a save
// (which must land, its temporary gone), or a library calls exit() at an
// allocation (which must end with its status and its Exit line). Every run
// must end by one rule: by itself within a bounded wait, with status 0 or 1
// (a library's exit: its own), no signal, no sanitizer report; the log's
// last line an "Exit :" line, naming out of memory when a refused
// allocation ended the run and the system's reason when a refused thread
// start did; standard error's last line agreeing with it; no static object
// of the program's own given a destructor after the program hooked a
// library's exit (which would destroy it first); no user file that was there
// before the run torn or lost; every file a save landed in user_data (its
// rename, after which the save is told done) holding that save's bytes at
// the end; and nothing of the program's own done after its Exit line (a
// thread started or joined, a file renamed). A stop or a close changes
// nothing of that and ends "Exit : done". Runs on an X server of their own
// have it end at each scene: they end with status 1 and the display's loss;
// one whose X server the program ends in its teardown, after a close, ends
// "Exit : done" and 0 all the same.
//
// The quick form runs here; BRINDLE_SWEEP=long (scripts/fault-sweep) tries
// ten first allocations and forty stride points per thread, every fifth of
// the main thread's first 800 (a library's exit at each of them too), every
// thread start, and a stop, a close and the X server's end at every scene of every
// tour, every signal at every scene and while the close waits for a save,
// and each disk fault at the copy's first ten calls, forty at a stride and
// every call of the saves, and each open of the log.
//
// A listing of a folder of the first copy fails too (readdir's EIO, or an
// interruption), at its middle call in the quick form, at its first, middle
// and last in the long: a failed one ends start-up with status 1, the folder
// and the error named and no data made; an interrupted one changes nothing,
// nor does a storm of interruptions at every listing of the first start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/SaveData.h"
#include "platform/SysCall.h"
#include "platform/UnplannedEnds.h"
#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualX.h"
#include "tests/support/faults/FaultCensus.h"

namespace fault_sweep_test {
namespace {

namespace fs = std::filesystem;
using apptest::ReadText;
using Clock = std::chrono::steady_clock;

// A run ends by itself well inside this: a tour takes about ten seconds, a
// step that waits in vain gives up after kStepSeconds and asks for the close,
// which has its own limits (a few seconds, 13 s for saves stuck in the disk).
// Both are longer for a program under ThreadSanitizer.
constexpr int kStepSeconds = testsupport::Scaled(20);
constexpr int kRunLimitSeconds = testsupport::Scaled(120);
constexpr int kStopSeconds = 7;

struct Tour {
  const char* name;
  std::vector<std::string> args;     // after the project folder
  std::string steps;                 // BRINDLE_FAULT_TOUR
  std::vector<std::string> scenes;   // log lines a stop or a close comes at
  std::string userFile;              // a file the tour saves, read back
  std::vector<std::string> threads;  // threads it starts, by the names the program gives them
  bool withoutData = false;          // run without data, which the start copies from default
};

const Tour kStory{"story",
                  {},
                  "log:Scene : title;sleep:1000;until:z:Scene : world map;sleep:1500;until:x:Scene : map menu;"
                  "depth:z:2;depth:z:3;row:0;depth:z:2;"
                  "file:user_data/story/Story01.dat;sleep:500;close",
                  {"Scene : title", "Scene : world map", "Scene : map menu"},
                  "user_data/story/Story01.dat",
                  {"close watch", "font warm", "game", "tune loader", "synth load", "save worker"}};
const Tour kStage{"stage", {"data/stg4/Sample-1.stg4_000"}, "log:Scene : play;sleep:2000;close", {"Scene : play"}, "",
                  {}};
// A close at the title once its tune's loader runs: the run's end joins
// the loader after the run has ended, before the window system shuts down.
const Tour kTitleClose{"title close",     {}, "log:Scene : title;thread:tune loader;sleep:1000;close",
                       {"Scene : title"}, "", {"tune loader"}};
const Tour kOptions{"options",
                    {},
                    "log:Scene : title;sleep:1000;row:5;until:z:Scene : option;sleep:1000;until:x:Scene : title#2;"
                    "sleep:1000;row:6;until:z:Exit :",
                    {"Scene : title", "Scene : option"},
                    "user_data/Option.dat",
                    {"close watch", "game", "tune loader", "save worker"}};

struct Fault {
  explicit Fault(std::string l, std::string a = {}) : label(std::move(l)), alloc(std::move(a)) {}
  std::string label;
  std::string alloc;   // BRINDLE_FAULT_ALLOC
  uint32_t start = 0;  // BRINDLE_FAULT_THREAD
  // Whether the run surely reaches the fault: a thread start, or an
  // allocation in the first half of a clean run's (their number varies
  // with the frames a run happens to take).
  bool reached = false;
  std::string list;     // BRINDLE_FAULT_LIST: a listing of the first copy that fails
  std::string logOpen;  // BRINDLE_FAULT_LOG_OPEN
  std::string stopAt;   // a log line: stopped there for kStopSeconds, then continued
  std::string closeAt;  // a log line: SIGTERM there
  // A log line: the run is on an X server of its own, which ends there.
  std::string displayEndAt;
  // A thread's name: the run is on an X server of its own, which the
  // program ends just before it joins that thread (BRINDLE_FAULT_XSERVER).
  std::string displayEndAtJoin;
  // A signal (SignalFaults): sent when the log holds signalAt, and, with
  // holdSave, when the close waits for that save (held in flight until the
  // signal has been taken).
  int signal = 0;
  std::string signalAt;
  std::string holdSave;
  std::string disk;  // BRINDLE_FAULT_DISK
  // A library's exit with this status at the allocation `alloc` names
  // (BRINDLE_FAULT_ALLOC_EXIT; 0: the allocation is refused).
  int exitStatus = 0;
  // The first font lookup held inside fontconfig (BRINDLE_FAULT_FONT_HOLD).
  bool fontHold = false;
};

// A file renamed into place under user_data: what the disk held just after.
struct Landed {
  bool recorded = false;  // false: the run ended before its bytes were read
  uint64_t size = 0, hash = 0;
};

struct ThreadCensus {
  std::map<std::string, uint64_t> allocations;              // armed ones, by thread name
  std::vector<std::pair<std::string, std::string>> starts;  // creator, name
  uint32_t injected = 0;
  uint32_t logOpens = 0;  // tries of an open of the log
  uint32_t stuckAt = 0;
  std::map<std::string, Landed> lastLanded;  // each file's newest landing, by relative path
  uint32_t landings = 0;
  uint32_t afterExit = 0;  // the program's own work after its Exit line
  std::string afterExitWhat;
  std::vector<uint64_t> lateStaticAt;  // faults::Census::lateStaticAt
  uint32_t lateStatics = 0;
  bool exitAfterTheEnd = false;
  bool fontHeld = false;
  std::map<std::string, int> landingCounts;  // landings, by relative path
  std::vector<uint8_t> diskCalls;            // faults::Census::diskList
  std::vector<uint16_t> listingCalls;        // faults::Census::listingCalls
};

struct Outcome {
  bool ended = false;  // by itself, within kRunLimitSeconds
  bool signalled = false;
  int signal = 0;
  int exitCode = -1;
  std::string err, log;
  ThreadCensus census;
  std::map<std::string, std::string> files;  // user files after the run, by relative path
  double seconds = 0;
  bool displayEnded = false;
  int signalsSent = 0;
  std::string copyProblem;  // a tour without data: what is amiss with the copy, if anything
};

bool LongForm() {
  const char* form = std::getenv("BRINDLE_SWEEP");
  return form && std::string(form) == "long";
}

std::string FaultsBin() { return apptest::BinDir() + "/tests/brindle-faults"; }

std::map<std::string, std::string> UserFiles(const fs::path& project) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  if (!fs::exists(project / "user_data", ec)) return files;
  for (const auto& e : fs::recursive_directory_iterator(project / "user_data", ec))
    if (e.is_regular_file()) files[fs::relative(e.path(), project).generic_string()] = ReadText(e.path());
  return files;
}

ThreadCensus ReadCensus(const fs::path& file) {
  ThreadCensus c;
  const int fd = open(file.c_str(), O_RDONLY);
  if (fd < 0) return c;
  void* p = mmap(nullptr, sizeof(faults::Census), PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return c;
  const auto* census = static_cast<const faults::Census*>(p);
  const uint32_t names = std::min<uint32_t>(census->names.load(), faults::kMaxThreadNames);
  for (uint32_t i = 0; i < names; ++i)
    c.allocations[census->threads[i].name] += census->threads[i].armedAllocations.load();
  const uint32_t starts = std::min<uint32_t>(census->starts.load(), faults::kMaxStarts);
  for (uint32_t i = 0; i < starts; ++i) c.starts.emplace_back(census->startList[i].creator, census->startList[i].name);
  c.injected = census->injected.load();
  c.logOpens = census->logOpens.load();
  c.lateStatics = census->lateStatics.load();
  c.lateStaticAt.assign(census->lateStaticAt,
                        census->lateStaticAt + std::min<uint32_t>(c.lateStatics, faults::kMaxLateStatics));
  c.exitAfterTheEnd = census->exitAfterTheEnd.load() != 0;
  c.fontHeld = census->fontHeld.load() != 0;
  c.stuckAt = census->tourStuck.load();
  c.landings = std::min<uint32_t>(census->landings.load(), faults::kMaxLandings);
  for (uint32_t i = 0; i < c.landings; ++i) {
    const faults::Landing& l = census->landingList[i];
    Landed& last = c.lastLanded[std::string(l.path, strnlen(l.path, sizeof l.path))];
    last.recorded = l.recorded.load() != 0;
    last.size = l.size;
    last.hash = l.hash;
    ++c.landingCounts[std::string(l.path, strnlen(l.path, sizeof l.path))];
  }
  const uint32_t diskCalls = std::min<uint32_t>(census->diskCalls.load(), faults::kMaxDiskCalls);
  c.diskCalls.assign(census->diskList, census->diskList + diskCalls);
  const uint32_t listings = std::min<uint32_t>(census->listings.load(), faults::kMaxListings);
  c.listingCalls.assign(census->listingCalls, census->listingCalls + listings);
  c.afterExit = census->afterExit.load();
  c.afterExitWhat.assign(census->afterExitWhat, strnlen(census->afterExitWhat, sizeof census->afterExitWhat));
  munmap(p, sizeof(faults::Census));
  return c;
}

// ------------------------------------------------------------ signals

// The signals whose default would end a process, by name: the close signals
// (the real-time ones but for the end's hold: in the quick form only the
// first and the last) and the two that are ignored (SIGPIPE, SIGXFSZ). The
// program's own faults (SIGSEGV, SIGABRT...) keep their default.
struct SignalToTry {
  int number;
  std::string name;
  bool representative;  // of its kind, tried in the quick form where not all are
};
std::vector<SignalToTry> SignalsToTry() {
  std::vector<SignalToTry> all = {
      {SIGHUP, "SIGHUP", true},        {SIGINT, "SIGINT", false},       {SIGQUIT, "SIGQUIT", false},
      {SIGUSR1, "SIGUSR1", false},     {SIGUSR2, "SIGUSR2", true},      {SIGALRM, "SIGALRM", true},
      {SIGTERM, "SIGTERM", false},     {SIGSTKFLT, "SIGSTKFLT", false}, {SIGXCPU, "SIGXCPU", false},
      {SIGVTALRM, "SIGVTALRM", false}, {SIGPROF, "SIGPROF", false},     {SIGIO, "SIGIO", true},
      {SIGPWR, "SIGPWR", false},       {SIGPIPE, "SIGPIPE", true},      {SIGXFSZ, "SIGXFSZ", false},
  };
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) {
    if (n == platform::EndHoldSignal() || (!LongForm() && n != SIGRTMIN && n != SIGRTMAX)) continue;
    all.push_back(
        {n, n == SIGRTMIN ? std::string("SIGRTMIN") : "SIGRTMIN+" + std::to_string(n - SIGRTMIN), n == SIGRTMAX});
  }
  return all;
}

// Whether `sig` waits to be taken by process `pid`; false once it has ended.
bool SignalPending(pid_t pid, int sig) {
  const std::string status = ReadText("/proc/" + std::to_string(pid) + "/status");
  if (status.empty() || status.find("State:\tZ") != std::string::npos) return false;
  for (const char* field : {"ShdPnd:\t", "SigPnd:\t"}) {
    const size_t at = status.find(field);
    if (at == std::string::npos) continue;
    const unsigned long long mask = std::stoull(status.substr(at + std::strlen(field), 16), nullptr, 16);
    if (mask & (1ULL << (sig - 1))) return true;
  }
  return false;
}

// A run's signals: at its scene, and, with a held save, once the close waits
// for it; the save is let go once the signal has been taken, so that it is
// in flight when the signal comes.
struct SignalSteps {
  bool atScene = false, atWait = false;
  int sent = 0;
  // True when the signal at the scene was sent just now.
  bool Step(const Fault& f, pid_t pid, const fs::path& log, const fs::path& release) {
    if (!f.signal) return false;
    bool justSent = false;
    if (!atScene && !f.signalAt.empty() && ReadText(log).find(f.signalAt) != std::string::npos) {
      atScene = true;
      kill(pid, f.signal);
      ++sent;
      justSent = true;
    }
    if (!atWait && !f.holdSave.empty() && ReadText(log).find("Saves : waiting for") != std::string::npos) {
      atWait = true;
      kill(pid, f.signal);
      ++sent;
      const auto until = Clock::now() + std::chrono::seconds(kStepSeconds);
      while (SignalPending(pid, f.signal) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      apptest::WriteText(release, "");
    }
    return justSent;
  }
};

// What is amiss with the copy of default to data after a run, if anything:
// data is there whole (default's files, byte for byte; the start adds empty
// folders of its own) or not at all, and no partial copy is left.
std::string CopyProblem(const fs::path& project) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(project / "data.partial", ec))) return "a partial copy data.partial is left";
  if (!fs::exists(fs::symlink_status(project / "data", ec))) return {};
  auto files = [](const fs::path& top) {
    std::map<std::string, std::string> all;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(top, ec))
      if (e.is_regular_file()) all[fs::relative(e.path(), top).generic_string()] = ReadText(e.path());
    return all;
  };
  return files(project / "data") == files(project / "default") ? std::string() : "data is not default's whole copy";
}

// Runs the tour once in `dir` on a copy of `prepared`, with `fault`.
Outcome RunTour(const Tour& tour, const Fault& fault, const fs::path& prepared, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir / "runtime");
  const fs::path project = dir / "game";
  apptest::CopyTree(prepared, project);
  if (tour.withoutData) fs::remove_all(project / "data");
  const fs::path census = dir / "census";
  apptest::WriteText(census, std::string(sizeof(faults::Census), '\0'));
  const fs::path log = project / "Report_Game.txt";
  const fs::path errFile = dir / "err.txt";
  std::vector<std::string> env = {
      "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + (dir / "runtime").string(),
      // A run that ends on a fault may leave what it had; the rule is its end.
      "ASAN_OPTIONS=detect_leaks=0", "BRINDLE_FAULT_CENSUS=" + census.string(), "BRINDLE_FAULT_LOG=" + log.string(),
      "BRINDLE_FAULT_STEP_SECONDS=" + std::to_string(kStepSeconds), "BRINDLE_FAULT_TOUR=" + tour.steps};
  std::unique_ptr<testsupport::OwnXServer> server;
  if (!fault.displayEndAt.empty() || !fault.displayEndAtJoin.empty()) {
    server = std::make_unique<testsupport::OwnXServer>(640, 480);
    env[0] = "SDL_VIDEODRIVER=x11";
    env.push_back("SDL_RENDER_DRIVER=software");
    env.push_back("DISPLAY=" + server->Display());
    // In a window: no launch dialog, and the window is the display's.
    std::string ini = ReadText(project / "System.ini");
    ini = std::regex_replace(ini, std::regex("Direct3D=[0-9]+"), "Direct3D=1");
    ini = std::regex_replace(ini, std::regex("WindowMode=[0-9]+"), "WindowMode=1");
    apptest::WriteText(project / "System.ini", ini);
    if (!fault.displayEndAtJoin.empty())
      env.push_back("BRINDLE_FAULT_XSERVER=" + std::to_string(server->Pid()) + ":" + fault.displayEndAtJoin);
  }
  // Under ThreadSanitizer: an end that holds the other threads where they
  // are (out of memory, a thread that cannot start, the display's loss) may
  // find one finished that its owner, held, had not joined yet.
  const bool holdsThreads =
      !fault.alloc.empty() || fault.start || !fault.displayEndAt.empty() || !fault.displayEndAtJoin.empty();
  env.push_back("TSAN_OPTIONS=" + testsupport::ThreadSanitizerOptions() +
                (holdsThreads ? ":report_thread_leaks=0" : ""));
  if (!fault.alloc.empty()) env.push_back("BRINDLE_FAULT_ALLOC=" + fault.alloc);
  if (fault.start) env.push_back("BRINDLE_FAULT_THREAD=" + std::to_string(fault.start));
  if (!fault.list.empty()) env.push_back("BRINDLE_FAULT_LIST=" + fault.list);
  if (!fault.logOpen.empty()) env.push_back("BRINDLE_FAULT_LOG_OPEN=" + fault.logOpen);
  if (!fault.holdSave.empty())
    env.push_back("BRINDLE_FAULT_SAVE_HOLD=" + fault.holdSave + ":" + (dir / "release").string());
  if (!fault.disk.empty()) env.push_back("BRINDLE_FAULT_DISK=" + fault.disk);
  if (fault.exitStatus) env.push_back("BRINDLE_FAULT_ALLOC_EXIT=" + std::to_string(fault.exitStatus));
  if (fault.fontHold) env.push_back("BRINDLE_FAULT_FONT_HOLD=1");
  // The tour waits at the line where the sweep acts until it has acted.
  const fs::path acted = dir / "acted";
  for (const std::string* at : {&fault.stopAt, &fault.closeAt, &fault.displayEndAt, &fault.signalAt})
    if (!at->empty()) {
      env.push_back("BRINDLE_FAULT_ACT_AT=" + *at);
      env.push_back("BRINDLE_FAULT_ACTED=" + acted.string());
      break;
    }
  std::vector<std::string> args{FaultsBin(), project.string()};
  args.insert(args.end(), tour.args.begin(), tour.args.end());

  std::vector<std::string> environment = testsupport::EnvironmentWith(env);
  std::vector<char*> envp = testsupport::NullEnded(environment);
  std::vector<char*> argv = testsupport::NullEnded(args);
  const auto began = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  Outcome o;
  int status = 0;
  bool reaped = false, stopped = false, closed = false, displayEnded = false;
  SignalSteps signals;
  const auto until = began + std::chrono::seconds(kRunLimitSeconds + (fault.stopAt.empty() ? 0 : kStopSeconds));
  while (Clock::now() < until) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      reaped = true;
      break;
    }
    if (!stopped && !fault.stopAt.empty() && ReadText(log).find(fault.stopAt) != std::string::npos) {
      stopped = true;
      kill(pid, SIGSTOP);
      // The stop's length is what is tried: a stopped process's time is no call's wait.
      std::this_thread::sleep_for(std::chrono::seconds(kStopSeconds));
      kill(pid, SIGCONT);
      apptest::WriteText(acted, "");
    }
    if (!closed && !fault.closeAt.empty() && ReadText(log).find(fault.closeAt) != std::string::npos) {
      closed = true;
      kill(pid, SIGTERM);
      apptest::WriteText(acted, "");
    }
    if (!displayEnded && !fault.displayEndAt.empty() && server &&
        ReadText(log).find(fault.displayEndAt) != std::string::npos) {
      displayEnded = true;
      server->Kill();
      apptest::WriteText(acted, "");
    }
    if (signals.Step(fault, pid, log, dir / "release")) apptest::WriteText(acted, "");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!reaped) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  o.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  o.ended = reaped;
  o.displayEnded = displayEnded;
  o.signalsSent = signals.sent;
  if (reaped && WIFEXITED(status)) o.exitCode = WEXITSTATUS(status);
  if (reaped && WIFSIGNALED(status)) {
    o.signalled = true;
    o.signal = WTERMSIG(status);
  }
  o.err = ReadText(errFile);
  o.log = ReadText(log);
  o.census = ReadCensus(census);
  o.files = UserFiles(project);
  if (tour.withoutData) o.copyProblem = CopyProblem(project);
  return o;
}

std::string LastLine(const std::string& text) {
  size_t end = text.find_last_not_of("\r\n");
  if (end == std::string::npos) return {};
  const size_t begin = text.rfind('\n', end);
  return text.substr(begin == std::string::npos ? 0 : begin + 1,
                     end - (begin == std::string::npos ? 0 : begin + 1) + 1);
}

bool Contains(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

// A run whose X server ends: its log's last line and standard error's.
constexpr const char* kDisplayLostLine = "Exit : the connection to the display was lost; the program ends";
constexpr const char* kDisplayLostSaid = "brindle: the connection to the display was lost; the program ends";
// A loss met in the teardown of a run that had ended: the log notes it.
constexpr const char* kLostAfterTheEnd = "Window : the connection to the display was lost (after the run ended)";
// Where a close in a window saves the window's place.
constexpr const char* kWindowPlace = "user_data/Window.dat";

// Whether a user file's bytes are whole: one of the versions the tour
// leaves (before the run, after a clean run), or, for a story slot, a slot
// that reads back.
bool Whole(const std::string& path, const std::string& bytes, const std::map<std::string, std::string>& before,
           const std::map<std::string, std::string>& clean) {
  if (auto b = before.find(path); b != before.end() && b->second == bytes) return true;
  if (auto c = clean.find(path); c != clean.end() && c->second == bytes) return true;
  if (path.find("story/Story") != std::string::npos) {
    cSaveData slot;
    return slot.LoadFromBytes(std::vector<unsigned char>(bytes.begin(), bytes.end()));
  }
  return false;
}

// A signal's run ends as a close does, "Exit : done" and 0; the save held
// while it came lands, and no save's temporary is left behind.
std::vector<std::string> SignalBreaches(const Fault& f, const Outcome& o) {
  std::vector<std::string> found;
  if (!f.signal) return found;
  const int planned = (f.signalAt.empty() ? 0 : 1) + (f.holdSave.empty() ? 0 : 1);
  if (o.signalsSent < planned)
    found.push_back(f.holdSave.empty() ? "the tour never reached \"" + f.signalAt + "\""
                                       : "the close never waited for " + f.holdSave);
  if (o.exitCode != 0 || LastLine(o.log) != "Exit : done")
    found.push_back("the signal's run ended otherwise than \"Exit : done\", 0");
  for (const auto& [path, bytes] : o.files)
    if (path.find(".tmp") != std::string::npos) found.push_back("a save's temporary is left: " + path);
  if (!f.holdSave.empty() && !(o.census.lastLanded.count(f.holdSave) && o.census.lastLanded.at(f.holdSave).recorded))
    found.push_back("the save of " + f.holdSave + " held while the signal came never landed");
  return found;
}

// Whether the run's library exit was made before the program's own end.
bool LibraryExitMade(const Fault& f, const Outcome& o) {
  return f.exitStatus && o.census.injected > 0 && !o.census.exitAfterTheEnd;
}

// A library's exit ends the program with its status, the reason on standard
// error and its Exit line last in the log (one made once the run's Exit line
// was written changes nothing of its end).
std::vector<std::string> LibraryExitBreaches(const Fault& f, const Outcome& o) {
  std::vector<std::string> found;
  if (!LibraryExitMade(f, o)) return found;
  const std::string why = "a library ended the program with exit status " + std::to_string(f.exitStatus);
  if (o.exitCode != f.exitStatus || LastLine(o.log) != "Exit : " + why)
    found.push_back("the library's exit ended otherwise than \"Exit : " + why + "\", " + std::to_string(f.exitStatus));
  if (LastLine(o.err) != "brindle: " + why + "; stopped.")
    found.push_back("standard error does not end \"brindle: " + why + "; stopped.\"");
  return found;
}

// The program's function that made a call at `offset` in brindle-faults, as
// addr2line names it (the offset alone when it cannot).
std::string FunctionAt(uint64_t offset) {
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(offset));
  std::string name;
  if (FILE* pipe = popen(("addr2line -f -C -e '" + FaultsBin() + "' " + hex + " 2>/dev/null").c_str(), "r")) {
    char line[1024];
    if (std::fgets(line, sizeof line, pipe)) name = line;
    pclose(pipe);
  }
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  return name.empty() || name == "??" ? std::string("brindle-faults+") + hex : name;
}

// No static object of the program's own is made with a destructor after
// the program hooked a library's exit: that exit would destroy it first,
// under the threads that still use it.
std::vector<std::string> LateStaticBreaches(const Outcome& o) {
  std::vector<std::string> found;
  if (o.census.lateStatics == 0) return found;
  std::string where;
  for (uint64_t at : o.census.lateStaticAt) where += (where.empty() ? "" : "; ") + FunctionAt(at);
  found.push_back(std::to_string(o.census.lateStatics) +
                  " static objects registered their destructors after the library-exit hook (in " + where + ")");
  return found;
}

// The rule every run is held to; the breaches found, none when it holds.
std::vector<std::string> Breaches(const Fault& fault, const Outcome& o,
                                  const std::map<std::string, std::string>& before,
                                  const std::map<std::string, std::string>& clean) {
  std::vector<std::string> found;
  auto breach = [&](const std::string& why) { found.push_back(why); };
  if (fault.reached && o.census.injected == 0) breach("the fault was never injected");
  if (!o.ended) {
    breach("did not end by itself within " + std::to_string(kRunLimitSeconds) + " s");
    return found;
  }
  if (o.signalled) breach("ended by signal " + std::to_string(o.signal));
  const bool libraryExit = LibraryExitMade(fault, o);
  if (!o.signalled && o.exitCode != 0 && o.exitCode != 1 && !(libraryExit && o.exitCode == fault.exitStatus))
    breach("exit status " + std::to_string(o.exitCode));
  for (const std::string& b : LibraryExitBreaches(fault, o)) breach(b);
  for (const std::string& b : LateStaticBreaches(o)) breach(b);
  for (const char* report : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "terminate called",
                             "Unexpected error", "libgomp: Out of memory"})
    if (Contains(o.err, report)) breach(std::string("standard error holds \"") + report + "\"");
  const std::string last = LastLine(o.log);
  // An end before the log is opened can only be told on the terminal.
  const bool noLog = o.log.empty() && o.exitCode == 1;
  if (!noLog && last.rfind("Exit : ", 0) != 0) breach("the log ends \"" + last + "\", no Exit line");
  const std::string errLast = LastLine(o.err);
  // Before main names it, the program goes by its file's name.
  const bool told = errLast.rfind("brindle: ", 0) == 0 || errLast.rfind("brindle-faults: ", 0) == 0;
  if (o.exitCode == 0 && !o.signalled) {
    if (last != "Exit : done") breach("status 0 and the log ends \"" + last + "\"");
    if (told) breach("status 0 and standard error ends \"" + errLast + "\"");
  }
  if (o.exitCode == 1) {
    // A refused thread start is told with the system's reason.
    const std::string noThread = std::string("could not be started (") + std::strerror(EAGAIN) + ")";
    if (!told) breach("status 1 and standard error ends \"" + errLast + "\"");
    for (const std::string& why : {std::string("out of memory"), noThread})
      if (!noLog && Contains(last, why.c_str()) != Contains(errLast, why.c_str()))
        breach("the log ends \"" + last + "\" and standard error \"" + errLast + "\"");
    const std::string& expected = fault.start ? noThread : "out of memory";
    if (o.census.injected > 0 && ((!fault.alloc.empty() && !fault.exitStatus) || fault.start) &&
        !Contains(noLog ? errLast : last, expected.c_str()))
      breach("ended with status 1 after a refused " + std::string(fault.start ? "thread start" : "allocation") +
             " and the log ends \"" + last + "\"");
  }
  if (!fault.stopAt.empty() || !fault.closeAt.empty()) {
    if (o.exitCode != 0 || last != "Exit : done") breach("a stop or a close ended otherwise than \"Exit : done\", 0");
  }
  if (!fault.displayEndAt.empty()) {
    if (!o.displayEnded) breach("the tour never reached \"" + fault.displayEndAt + "\"");
    if (o.exitCode != 1 || last != kDisplayLostLine || errLast != kDisplayLostSaid)
      breach(std::string("the display's end ended otherwise than \"") + kDisplayLostLine + "\", 1");
  }
  if (!fault.displayEndAtJoin.empty()) {
    if (!Contains(o.log, kLostAfterTheEnd)) breach("the display's loss was not met after the run had ended");
    if (o.exitCode != 0 || last != "Exit : done")
      breach("a loss met after the run had ended changed its end from \"Exit : done\", 0");
    if (Contains(o.err, "connection to the display was lost"))
      breach("standard error tells the display's loss of a run that had ended");
    // The close saves the window's place; its bytes are held by the landing rule below.
    if (!o.census.lastLanded.count(kWindowPlace)) breach(std::string("the close saved no ") + kWindowPlace);
  }
  for (const auto& [path, bytes] : before) {
    auto after = o.files.find(path);
    // Without a clean run's files (a run on an X server of its own, whose
    // window place differs), a file this run saved is held by its landing.
    const bool landed = o.census.lastLanded.count(path) && o.census.lastLanded.at(path).recorded;
    if (after == o.files.end())
      breach("the user file " + path + " is lost");
    else if (!(clean.empty() && landed) && !Whole(path, after->second, before, clean))
      breach("the user file " + path + " is torn");
  }
  // A save reaches the disk by its rename, and is told done after it: from
  // then on the file holds those bytes, or a newer save's (which lands
  // later, and is the newest landing then).
  for (const auto& [path, landed] : o.census.lastLanded) {
    if (!landed.recorded) continue;
    auto after = o.files.find(path);
    if (after == o.files.end()) {
      breach("the user file " + path + " is lost after a save landed");
    } else if (after->second.size() != landed.size ||
               faults::HashBytes(faults::kHashStart, after->second.data(), after->second.size()) != landed.hash) {
      breach("the user file " + path + " is not the bytes its newest save landed (" + std::to_string(landed.size) +
             " bytes) but " + std::to_string(after->second.size()) + " other bytes");
    }
  }
  for (const std::string& b : SignalBreaches(fault, o)) breach(b);
  // Out of memory's last words and the display's loss too: the other
  // threads are held before their last line.
  if (o.census.afterExit > 0)
    breach("the program's own work went on after the log's Exit line (" + o.census.afterExitWhat + ", " +
           std::to_string(o.census.afterExit) + " in all)");
  return found;
}

// The paths (as landings name them) of the log's lines "User file PATH " +
// `told`.
std::vector<std::string> UserFilesTold(const std::string& log, const std::string& told) {
  std::vector<std::string> paths;
  const std::string head = "User file ";
  for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
    const size_t end = log.find(told, at);
    const size_t line = log.find('\n', at);
    if (end == std::string::npos || end > line) continue;
    std::string path = log.substr(at + head.size(), end - at - head.size());
    std::replace(path.begin(), path.end(), '\\', '/');
    paths.push_back(path);
  }
  return paths;
}

// The disk's part of the rule, beside Breaches: the first copy whole or
// absent, and for a run with a disk call failed, no save's temporary left;
// an interrupted or short call changes nothing of a clean run's end; a
// failure's error is named in the log; a save told not saved landed nothing
// (fewer landings of its file than the clean run's) and one told saved,
// not made durable, landed.
std::vector<std::string> DiskBreaches(const Fault& fault, const Outcome& o, const Outcome& clean) {
  std::vector<std::string> found;
  auto breach = [&](const std::string& why) { found.push_back(why); };
  if (!o.copyProblem.empty()) breach(o.copyProblem);
  if (fault.disk.empty() || !o.ended) return found;
  for (const auto& [path, bytes] : o.files)
    if (path.find(".tmp") != std::string::npos) breach("a save's temporary " + path + " is left");
  const bool cut = fault.disk.rfind("EINTR:", 0) == 0 || fault.disk.rfind("short:", 0) == 0;
  if (cut) {
    if (o.exitCode != 0 || LastLine(o.log) != "Exit : done")
      breach("an interrupted or short call ended the run otherwise than \"Exit : done\", 0");
    for (const char* told : {"not saved", "not copied", "not made durable", "refused", "unreadable"})
      if (Contains(o.log, told) && !Contains(clean.log, told))
        breach(std::string("an interrupted or short call was told: \"") + told + "\"");
  } else if (o.census.injected > 0) {
    const std::string error = std::strerror(fault.disk.rfind("EIO:", 0) == 0 ? EIO : ENOSPC);
    // Before the log is made (the project folder's check), standard error names it.
    if (!Contains(o.log.empty() ? o.err : o.log, error.c_str()))
      breach("the log does not name the error \"" + error + "\"");
  }
  auto landings = [](const Outcome& run, const std::string& path) {
    const auto n = run.census.landingCounts.find(path);
    return n == run.census.landingCounts.end() ? 0 : n->second;
  };
  for (const std::string& path : UserFilesTold(o.log, " not saved"))
    if (landings(o, path) >= landings(clean, path)) breach("the save of " + path + " was told not saved and landed");
  for (const std::string& path : UserFilesTold(o.log, " saved, "))
    if (landings(o, path) < landings(clean, path)) breach("the save of " + path + " was told saved and did not land");
  return found;
}

// A listing's part of the rule, beside Breaches: an interrupted listing is
// made again and changes nothing of a clean run's end; one that fails fails
// the first copy (or the project folder's check before it, which has no log
// yet), which the log and standard error name with the folder and the
// error, and start-up ends with status 1, without data (never a short copy
// in its place: CopyProblem holds data to default's whole copy).
std::vector<std::string> ListBreaches(const Fault& fault, const Outcome& o) {
  std::vector<std::string> found;
  if (fault.list.empty() || !o.ended) return found;
  auto breach = [&](const std::string& why) { found.push_back(why); };
  if (o.census.injected == 0) return found;  // Breaches tells it
  if (fault.list.rfind("EINTR:", 0) == 0) {
    if (o.exitCode != 0 || LastLine(o.log) != "Exit : done")
      breach("an interrupted listing ended the run otherwise than \"Exit : done\", 0");
    if (Contains(o.log, "not copied")) breach("an interrupted listing was told: \"not copied\"");
  } else {
    if (o.exitCode != 1) breach("a failed listing ended the run with status " + std::to_string(o.exitCode) + ", not 1");
    if (!o.log.empty() && (!Contains(o.log, "/default") || !Contains(o.log, "cannot be listed (Input/output error)")))
      breach("the log does not name the folder that could not be listed and the error");
    if (!Contains(o.err, "/default") || !Contains(o.err, "cannot be listed (Input/output error)"))
      breach("standard error does not name the folder that could not be listed and the error");
    if (Contains(o.log, "data made from default")) breach("the log says data was made");
  }
  return found;
}

// ------------------------------------------------------------ the log's opens

// What the log says of a line it could not write, on standard error.
constexpr const char* kLogUnwritten = "Cannot write the log ";

// The log's part of the rule, beside Breaches, for a run with an open of the
// log failed: an interruption changes nothing (the clean run's scenes all in
// the log, "Exit : done", 0, nothing said); an error at the log's making
// ends the start, status 1, no log, standard error naming the error; one at
// a line's open (from the third on: the log's making and the descriptor it
// keeps come first) drops the line and is said once on standard error (but
// at the last line's, which the descriptor kept writes), and the run still
// ends "Exit : done", 0, its last line written.
std::vector<std::string> LogOpenBreaches(const Fault& fault, const Outcome& o, const Outcome& clean) {
  std::vector<std::string> found;
  if (fault.logOpen.empty() || !o.ended || o.census.injected == 0) return found;
  auto breach = [&](const std::string& why) { found.push_back(why); };
  const bool interrupted = fault.logOpen.rfind("EINTR:", 0) == 0;
  const uint32_t at = static_cast<uint32_t>(std::stoul(fault.logOpen.substr(fault.logOpen.find(':') + 1)));
  size_t said = 0;
  for (size_t p = o.err.find(kLogUnwritten); p != std::string::npos; p = o.err.find(kLogUnwritten, p + 1)) ++said;
  if (!interrupted && at == 1) {
    const std::string error = std::strerror(EIO);
    if (o.exitCode != 1 || !o.log.empty() || !Contains(LastLine(o.err), error.c_str()))
      breach("the log's making failed and the run did not end with status 1, no log and standard error naming \"" +
             error + "\"");
    return found;
  }
  if (o.exitCode != 0 || LastLine(o.log) != "Exit : done")
    breach("a failed open of the log ended the run otherwise than \"Exit : done\", 0");
  // The run's last try is its last line's, which the descriptor kept writes.
  const size_t sayings = interrupted || at == 2 || at == o.census.logOpens ? 0 : 1;
  if (said != sayings)
    breach("standard error says " + std::to_string(said) + " times that the log cannot be written, not " +
           std::to_string(sayings));
  if (interrupted) {
    std::istringstream lines(clean.log);
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("Scene : ", 0) == 0 && !Contains(o.log, line.c_str()))
        breach("an interrupted open of the log lost the line \"" + line + "\"");
  }
  return found;
}

// The log's opens failed: an interruption (EINTR) and an error (EIO) at
// points of the tries a clean run made (`opens`: the log's making, the
// descriptor it keeps for the last words, then one a line), and from points
// on. The long form: each open, and each kind from the first line's and from
// the last line's on (every line failing, the tour, which reads the log,
// stops and asks for the close). The quick form: the log's making and the
// first line's, the descriptor kept (EIO), and each kind from the last
// line's on.
std::vector<Fault> LogOpenFaults(uint32_t opens) {
  std::vector<Fault> faults;
  for (const char* kind : {"EINTR", "EIO"}) {
    std::set<uint32_t> points;
    if (LongForm()) {
      for (uint32_t n = 1; n <= opens; ++n) points.insert(n);
    } else {
      points = {1u, 3u};
      if (std::string(kind) == "EIO") points.insert(2u);
    }
    for (uint32_t n : points) {
      Fault f{std::string(kind) + " at the log's open " + std::to_string(n) + " of " + std::to_string(opens)};
      f.logOpen = std::string(kind) + ":" + std::to_string(n);
      // A run's lines vary with its frames: its first three opens are sure.
      f.reached = n <= 3;
      faults.push_back(f);
    }
    std::set<uint32_t> from = {opens};
    if (LongForm()) from.insert(3);
    for (uint32_t n : from) {
      Fault f{std::string(kind) + " at every open of the log from " + std::to_string(n) + " of " +
              std::to_string(opens) + " on"};
      f.logOpen = std::string(kind) + ":" + std::to_string(n) + "+";
      f.reached = n <= 3;
      faults.push_back(f);
    }
  }
  return faults;
}

std::string Describe(const Fault& f, const Outcome& o) {
  std::string s =
      f.label + ": status " + (o.signalled ? "signal " + std::to_string(o.signal) : std::to_string(o.exitCode));
  s += ", " + std::to_string(static_cast<int>(o.seconds)) + " s, log ends \"" + LastLine(o.log) + "\", stderr ends \"" +
       LastLine(o.err) + "\"";
  if (o.census.stuckAt) s += ", tour stuck at step " + std::to_string(o.census.stuckAt);
  return s;
}

// A sweep over one tour: the project prepared (a clean run leaves its user
// files, which every later run starts from, so a run can lose or tear them),
// the census of a clean run from there, then the faults `plan` makes of it.
class Sweep {
 public:
  explicit Sweep(const Tour& tour) : tour_(tour) {}

  // False, with why, when the tour does not run clean.
  bool Prepare(std::string& why) {
    if (apptest::SampleProject().empty()) {
      why = "make-sample-project failed";
      return false;
    }
    const fs::path first = dir_.path() / "first";
    Outcome seed = RunTour(tour_, Fault{"seed"}, apptest::SampleProject(), first);
    std::string seedFound;
    for (const std::string& f : Breaches(Fault{"seed"}, seed, {}, {})) seedFound += "\n  " + f;
    if (seed.exitCode != 0 || seed.census.stuckAt || !seedFound.empty()) {
      why = "the first clean run failed: " + Describe(Fault{"seed"}, seed) + seedFound + "\n" + seed.log + seed.err;
      return false;
    }
    prepared_ = dir_.path() / "prepared";
    apptest::CopyTree(apptest::SampleProject(), prepared_);
    fs::create_directories(prepared_ / "user_data");
    fs::copy(first / "game" / "user_data", prepared_ / "user_data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    before_ = UserFiles(prepared_);
    clean_ = RunTour(tour_, Fault{"census"}, prepared_, dir_.path() / "census");
    std::string found;
    for (const std::string& f : Breaches(Fault{"census"}, clean_, before_, {})) found += "\n  " + f;
    if (clean_.exitCode != 0 || clean_.census.stuckAt || !found.empty()) {
      why = "the clean run failed: " + Describe(Fault{"census"}, clean_) + found + "\n" + clean_.log + clean_.err;
      return false;
    }
    std::set<std::string> started;
    for (const auto& [creator, name] : clean_.census.starts) started.insert(name);
    for (const std::string& name : tour_.threads)
      if (!started.count(name)) {
        why = std::string("the tour ") + tour_.name + " started no thread named " + name;
        return false;
      }
    if (clean_.census.allocations["game"] == 0) {
      why = "no allocation was counted on the game thread";
      return false;
    }
    if (!tour_.userFile.empty() && !before_.count(tour_.userFile)) {
      why = std::string("the tour ") + tour_.name + " saved no " + tour_.userFile;
      return false;
    }
    return true;
  }
  const ThreadCensus& Census() const { return clean_.census; }

  // Runs every fault, two at a time (BRINDLE_SWEEP_JOBS), and fails the
  // test for each run that breaks the rule.
  void Try(const std::vector<Fault>& faults) {
    int jobs = 2;
    if (const char* j = std::getenv("BRINDLE_SWEEP_JOBS")) jobs = std::max(1, std::atoi(j));
    std::vector<Outcome> outcomes(faults.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < jobs; ++w)
      workers.emplace_back([&, w] {
        for (size_t i; (i = next.fetch_add(1)) < faults.size();)
          outcomes[i] = RunTour(tour_, faults[i], prepared_, dir_.path() / ("run" + std::to_string(w)));
      });
    for (std::thread& t : workers) t.join();
    for (size_t i = 0; i < faults.size(); ++i) {
      std::vector<std::string> found = Breaches(faults[i], outcomes[i], before_, clean_.files);
      for (std::string& f : ListBreaches(faults[i], outcomes[i])) found.push_back(std::move(f));
      for (std::string& f : DiskBreaches(faults[i], outcomes[i], clean_)) found.push_back(std::move(f));
      for (std::string& f : LogOpenBreaches(faults[i], outcomes[i], clean_)) found.push_back(std::move(f));
      std::string all;
      for (const std::string& f : found) all += "\n  " + f;
      EXPECT_TRUE(found.empty()) << tour_.name << " tour, " << Describe(faults[i], outcomes[i]) << all;
      if (std::getenv("BRINDLE_SWEEP_VERBOSE")) std::printf("%s\n", Describe(faults[i], outcomes[i]).c_str());
    }
    std::printf("%s tour: %zu faults tried\n", tour_.name, faults.size());
  }

 private:
  const Tour& tour_;
  testsupport::TempDir dir_;
  fs::path prepared_;
  std::map<std::string, std::string> before_;
  Outcome clean_;
};

// The main thread goes by the program's file name.
constexpr const char* kMainThread = "brindle-faults";
// The long form tries the main thread's start-up (its command line, the
// project's folders, the log, the window, the fonts) densely: every
// kEarlyStride-th of its first kEarlyAllocations.
constexpr uint64_t kEarlyAllocations = 800, kEarlyStride = 5;

// The allocation points tried on a thread that made `count` of them: its
// first ones and points at a stride over all of them (the long form: and
// the main thread's start-up, densely).
std::set<uint64_t> AllocationPoints(const std::string& name, uint64_t count) {
  const uint64_t first = LongForm() ? 10 : 2, strides = LongForm() ? 40 : 1;
  std::set<uint64_t> points;
  for (uint64_t n = 1; n <= std::min(first, count); ++n) points.insert(n);
  for (uint64_t k = 1; k <= strides; ++k) points.insert(std::max<uint64_t>(1, count * k / (strides + 1)));
  if (LongForm() && name == kMainThread)
    for (uint64_t n = 1; n <= std::min(kEarlyAllocations, count); n += kEarlyStride) points.insert(n);
  return points;
}

// Allocation points per thread: its first ones, points at a stride over all
// of its allocations, and a point from which every allocation fails.
std::vector<Fault> AllocationFaults(const ThreadCensus& census) {
  const uint64_t first = LongForm() ? 10 : 2, lasting = LongForm() ? 5 : 1;
  std::vector<Fault> faults;
  for (const auto& [name, count] : census.allocations) {
    if (count == 0) continue;
    for (uint64_t n : AllocationPoints(name, count)) {
      faults.emplace_back(name + " allocation " + std::to_string(n) + " of " + std::to_string(count),
                          name + ":" + std::to_string(n));
      // How far the other threads get in a tour depends on the machine's
      // speed; the game thread makes its first allocations
      // in every run.
      faults.back().reached = n <= first && name == "game";
    }
    for (uint64_t k = 1; k <= lasting; ++k) {
      const uint64_t n = std::max<uint64_t>(1, count * k / (lasting + 1));
      faults.emplace_back(name + " allocations from " + std::to_string(n) + " of " + std::to_string(count) + " on",
                          name + ":" + std::to_string(n) + "+");
    }
  }
  return faults;
}

// Every thread start fails once (the quick form: the first start of each
// thread name not in `tried`, which gains the names tried).
std::vector<Fault> ThreadStartFaults(const ThreadCensus& census, std::set<std::string>& tried) {
  std::vector<Fault> faults;
  for (size_t i = 0; i < census.starts.size(); ++i) {
    const auto& [creator, name] = census.starts[i];
    if (!tried.insert(name).second && !LongForm()) continue;
    Fault f{"start " + std::to_string(i + 1) + " (" + name + ", made by " + creator + ") refused"};
    f.start = static_cast<uint32_t>(i + 1);
    f.reached = true;
    faults.push_back(f);
  }
  return faults;
}

void SweepAllocations(const Tour& tour) {
  Sweep sweep(tour);
  std::string why;
  ASSERT_TRUE(sweep.Prepare(why)) << why;
  sweep.Try(AllocationFaults(sweep.Census()));
}

TEST(FaultSweepStory, EveryThreadsAllocationsFail) { SweepAllocations(kStory); }
TEST(FaultSweepStage, EveryThreadsAllocationsFail) { SweepAllocations(kStage); }
TEST(FaultSweepOptions, EveryThreadsAllocationsFail) { SweepAllocations(kOptions); }

// The quick form tries the story tour's threads, then those only a stage
// started from the command line starts (its loader among them); the options
// tour starts none of its own.
TEST(FaultSweepThreads, EveryThreadFailsToStart) {
  std::set<std::string> tried;
  for (const Tour* tour : {&kStory, &kStage, &kOptions}) {
    if (!LongForm() && tour == &kOptions) break;
    SCOPED_TRACE(tour->name);
    Sweep sweep(*tour);
    std::string why;
    ASSERT_TRUE(sweep.Prepare(why)) << why;
    ASSERT_FALSE(sweep.Census().starts.empty());
    sweep.Try(ThreadStartFaults(sweep.Census(), tried));
  }
}

// A stop of 7 s at a scene (the quick form: the title), and a close
// request at each scene of the story (the long form: of every tour).
TEST(FaultSweepStopsAndCloses, EndAsAPlainRunDoes) {
  for (const Tour* tour : {&kStory, &kStage, &kOptions}) {
    SCOPED_TRACE(tour->name);
    Sweep sweep(*tour);
    std::string why;
    ASSERT_TRUE(sweep.Prepare(why)) << why;
    std::vector<Fault> faults;
    for (const std::string& scene : tour->scenes) {
      Fault close{"a close at \"" + scene + "\""};
      close.closeAt = scene;
      faults.push_back(close);
      if (LongForm() || (tour == &kStory && scene == tour->scenes.front())) {
        Fault stop{"a stop of " + std::to_string(kStopSeconds) + " s at \"" + scene + "\""};
        stop.stopAt = scene;
        faults.push_back(stop);
      }
    }
    sweep.Try(faults);
    if (!LongForm()) break;
  }
}

// A library that calls exit() from a thread of its own while start-up runs,
// while the main thread is held inside fontconfig's font lookup (the
// library's static objects and ours must outlive it), or once the game runs,
// ends the program with its status, the reason on standard error and its
// Exit line last in the log.
TEST(FaultSweepLibraryExit, EndsWithItsLine) {
  ASSERT_FALSE(apptest::SampleProject().empty()) << "make-sample-project failed";
  const struct Case {
    const char* name;
    const char* steps;  // the tour, ending with the exit
    bool fontHold;
    int status;
  } cases[] = {
      {"after the version line", "log:App : ver;exit:3", false, 3},
      {"while a font lookup is inside fontconfig", "fontheld;exit:5", true, 5},
      {"at the title", "log:Scene : title;exit:4", false, 4},
  };
  testsupport::TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Tour tour{"library exit", {}, c.steps, {}, "", {}};
    Fault fault{c.name};
    fault.fontHold = c.fontHold;
    const Outcome o = RunTour(tour, fault, apptest::SampleProject(), tmp.path() / "run");
    const std::string why = "a library ended the program with exit status " + std::to_string(c.status);
    EXPECT_TRUE(o.ended);
    EXPECT_FALSE(o.signalled) << o.signal;
    EXPECT_EQ(o.exitCode, c.status) << o.err;
    EXPECT_EQ(LastLine(o.log), "Exit : " + why) << o.log;
    EXPECT_EQ(LastLine(o.err), "brindle: " + why + "; stopped.") << o.err;
    EXPECT_EQ(o.census.stuckAt, 0u) << "the tour never reached its exit";
    EXPECT_EQ(o.census.fontHeld, c.fontHold);
    for (const std::string& b : LateStaticBreaches(o)) ADD_FAILURE() << b;
  }
}

// A library's exit at points of every thread's allocations, from the
// program's hook of it on (an allocation before it is made): the quick form
// at the middle allocation of each thread of the story tour, the long form
// at the allocation sweep's points of every tour. Each ends with the exit's
// status and Exit line, or, made once the run's Exit line was written, as
// the run does.
TEST(FaultSweepLibraryExit, AtEveryThreadsAllocations) {
  constexpr int kStatus = 3;
  for (const Tour* tour : {&kStory, &kStage, &kOptions}) {
    SCOPED_TRACE(tour->name);
    Sweep sweep(*tour);
    std::string why;
    ASSERT_TRUE(sweep.Prepare(why)) << why;
    std::vector<Fault> faults;
    for (const auto& [name, count] : sweep.Census().allocations) {
      if (count == 0) continue;
      const std::set<uint64_t> points =
          LongForm() ? AllocationPoints(name, count) : std::set<uint64_t>{std::max<uint64_t>(1, count / 2)};
      for (uint64_t n : points) {
        Fault f{"a library's exit at " + name + " allocation " + std::to_string(n) + " of " + std::to_string(count),
                name + ":" + std::to_string(n)};
        f.exitStatus = kStatus;
        faults.push_back(f);
      }
    }
    sweep.Try(faults);
    if (!LongForm()) break;
  }
}

// A tour on a project without data: the start copies default to data, and
// the options tour saves Option.dat.
const Tour kFirstCopy{"first copy", {}, kOptions.steps, kOptions.scenes, kOptions.userFile, kOptions.threads, true};

// The disk faults tried: each kind at points of the calls a clean run made
// (`calls`, the census's list). The long form: the first ten calls of the
// copy and forty at a stride over it, and every call of the saves, for each
// kind. The quick form: an error (EIO) at the copy's first call of each
// kind and at every call of the saves; a full disk (ENOSPC) at the first
// write of each; an interruption at the first call of each kind; and a
// short count at the first read and write of each.
std::vector<Fault> DiskFaults(const std::vector<uint8_t>& calls) {
  const char* const kinds[] = {"EIO", "ENOSPC", "EINTR", "short"};
  std::vector<Fault> faults;
  for (const char* kind : kinds) {
    const std::string name = kind;
    std::set<uint32_t> points;
    std::set<std::pair<bool, int>> firsts;  // (a save's, the call's kind) met
    std::set<int> firstKinds;               // the calls' kinds met
    uint32_t copyCalls = 0;
    for (uint8_t c : calls) copyCalls += (c & faults::kSaveCall) ? 0 : 1;
    uint32_t copyIndex = 0;
    for (uint32_t n = 1; n <= calls.size(); ++n) {
      const bool save = (calls[n - 1] & faults::kSaveCall) != 0;
      const auto call = static_cast<platform::DiskCall>(calls[n - 1] & ~faults::kSaveCall);
      const bool counted = call == platform::DiskCall::Read || call == platform::DiskCall::Write;
      const bool first = firsts.insert({save, static_cast<int>(call)}).second;
      const bool firstOfKind = firstKinds.insert(static_cast<int>(call)).second;
      if (!save) ++copyIndex;
      bool take = false;
      if (LongForm()) {
        const uint32_t stride = std::max<uint32_t>(1, copyCalls / 40);
        take = save || copyIndex <= 10 || copyIndex % stride == 0;
      } else if (name == "EIO") {
        take = save || first;
      } else if (name == "ENOSPC") {
        take = first && call == platform::DiskCall::Write;
      } else if (name == "EINTR") {
        take = firstOfKind;
      } else {
        take = first && counted;
      }
      if (name == "short" && !counted) take = false;
      if (take) points.insert(n);
    }
    for (uint32_t n : points) {
      const bool save = (calls[n - 1] & faults::kSaveCall) != 0;
      // By platform::DiskCall.
      static const char* const kCallNames[] = {"open",   "read",       "write", "flush", "file system flush",
                                               "rename", "folder made"};
      const int kind = calls[n - 1] & ~faults::kSaveCall;
      Fault f{name + " at disk call " + std::to_string(n) + " of " + std::to_string(calls.size()) + " (" +
              (kind < 7 ? kCallNames[kind] : "?") + (save ? ", a save's)" : ", the copy's)")};
      f.disk = name + ":" + std::to_string(n);
      f.reached = true;
      faults.push_back(f);
    }
  }
  return faults;
}

// Each disk call of the first copy and of the saves fails: with an error
// (EIO), a full disk (ENOSPC), an interruption (EINTR) or a short count.
TEST(FaultSweepDisk, EveryDiskCallFails) {
  Sweep sweep(kFirstCopy);
  std::string why;
  ASSERT_TRUE(sweep.Prepare(why)) << why;
  const std::vector<uint8_t>& calls = sweep.Census().diskCalls;
  ASSERT_TRUE(std::any_of(calls.begin(), calls.end(), [](uint8_t c) { return (c & faults::kSaveCall) == 0; }))
      << "the clean run made no call of the first copy";
  ASSERT_TRUE(std::any_of(calls.begin(), calls.end(), [](uint8_t c) {
    return c == (faults::kSaveCall | static_cast<uint8_t>(platform::DiskCall::Rename));
  })) << "the clean run renamed no save into place";
  sweep.Try(DiskFaults(calls));
}

// Each listing of the first copy (each folder of default weighed, then
// copied) fails at its middle readdir, after some of its entries: with an
// error (EIO), and interrupted (EINTR). The long form: at its first, middle
// and last readdir, for each kind. The quick form interrupts only the first
// listing (the project folder's check) and the last (the copy's). In both,
// a storm: at every listing of the first start, runs of eight readdir calls
// interrupted, each followed by sixteen made; the run plays as a clean one.
TEST(FaultSweepListings, EveryListingOfTheFirstCopyFails) {
  Sweep sweep(kFirstCopy);
  std::string why;
  ASSERT_TRUE(sweep.Prepare(why)) << why;
  const std::vector<uint16_t>& listings = sweep.Census().listingCalls;
  // default, looked into by the check of the project folder, then its
  // folders, each weighed and copied.
  ASSERT_GE(listings.size(), 3u) << "the clean run listed no folder of the first copy";
  std::vector<Fault> faults;
  for (const char* kind : {"EIO", "EINTR"}) {
    for (uint32_t n = 1; n <= listings.size(); ++n) {
      const uint32_t calls = listings[n - 1];
      if (!LongForm() && std::string(kind) == "EINTR" && n != 1 && n != listings.size()) continue;
      std::set<uint32_t> at = {(calls + 1) / 2};
      if (LongForm()) at.insert({1, calls});
      for (uint32_t k : at) {
        Fault f{std::string(kind) + " at readdir " + std::to_string(k) + " of " + std::to_string(calls) +
                " of listing " + std::to_string(n) + " of " + std::to_string(listings.size())};
        f.list = std::string(kind) + ":" + std::to_string(n) + ":" + std::to_string(k);
        f.reached = true;
        faults.push_back(f);
      }
    }
  }
  Fault storm{"a storm at every listing: 8 readdir calls interrupted, then 16 made, over and over"};
  storm.list = "EINTR:*:8";
  storm.reached = true;
  faults.push_back(storm);
  sweep.Try(faults);
}

// The X server ends at each scene of the tours (the title, a new game's
// world map, a stage, the story save's menu, the options tour's options and
// its title), each run on an X server of its own: the player
// ends by itself with status 1, its last line the display's loss, standard
// error saying the same. An X server that ends once a close has ended the
// run changes nothing of its end: "Exit : done", status 0, the window's
// place saved whole. The options tour starts from the files a headless
// run of it left (its menu rows are those of a project run before), made
// beside the other points.
TEST(FaultSweepDisplayEnds, AtEachSceneTheRunEndsAsTheLoss) {
  ASSERT_FALSE(apptest::SampleProject().empty()) << "make-sample-project failed";
  struct Point {
    const Tour* tour;
    Fault fault;
    Outcome outcome;
  };
  auto at = [](const Tour& tour, const std::string& scene) {
    Fault f{std::string("the X server ends at \"") + scene + "\""};
    f.displayEndAt = scene;
    return Point{&tour, f, {}};
  };
  // After a close the run has ended (its line and code kept) when its end
  // joins the tune's loader: the program ends the X server just before, and
  // the window system's shutdown meets the loss. The run ends as its own.
  Fault afterTheEnd{"the X server ends as the run's end joins the tune loader, after a close"};
  afterTheEnd.displayEndAtJoin = "tune loader";
  afterTheEnd.reached = true;
  std::vector<Point> fromSample = {at(kStory, "Scene : title"), at(kStory, "Scene : world map"),
                                   at(kStage, "Scene : play"), at(kStory, "Scene : map menu"),
                                   Point{&kTitleClose, afterTheEnd, {}}};
  std::vector<Point> fromSaved = {at(kOptions, "Scene : option"), at(kOptions, "Scene : title")};
  testsupport::TempDir dir;
  const fs::path saved = dir.path() / "saved";
  std::string why;
  std::atomic<size_t> next{0};
  auto runFromSample = [&](const std::string& run) {
    for (size_t i; (i = next.fetch_add(1)) < fromSample.size();)
      fromSample[i].outcome =
          RunTour(*fromSample[i].tour, fromSample[i].fault, apptest::SampleProject(), dir.path() / run);
  };
  std::thread story(runFromSample, "run0");
  const Outcome seed = RunTour(kOptions, Fault{"seed"}, apptest::SampleProject(), dir.path() / "seed");
  if (seed.exitCode == 0 && !seed.census.stuckAt) {
    apptest::CopyTree(apptest::SampleProject(), saved);
    fs::copy(dir.path() / "seed" / "game" / "user_data", saved / "user_data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // The headless window's place is none on the display: the window opens
    // where a first start's does, under the pointer, and takes the keys.
    fs::remove(saved / "user_data" / "Window.dat");
    for (Point& p : fromSaved) p.outcome = RunTour(*p.tour, p.fault, saved, dir.path() / "run1");
  }
  runFromSample("run1");
  story.join();
  ASSERT_EQ(seed.exitCode, 0) << "the options tour did not run clean: " << Describe(Fault{"seed"}, seed) << "\n"
                              << seed.log << seed.err;
  auto check = [](const Point& p, const std::map<std::string, std::string>& before) {
    const std::vector<std::string> found = Breaches(p.fault, p.outcome, before, {});
    std::string all;
    for (const std::string& f : found) all += "\n  " + f;
    EXPECT_TRUE(found.empty()) << p.tour->name << " tour, " << Describe(p.fault, p.outcome) << all << "\n"
                               << p.outcome.log << p.outcome.err;
  };
  for (const Point& p : fromSample) check(p, UserFiles(apptest::SampleProject()));
  for (const Point& p : fromSaved) check(p, UserFiles(saved));
}

// Each signal whose default would end a process, at a scene (the quick form:
// every signal at the title; the long form: at every scene of every tour),
// ends the run as a close does, or, ignored, changes nothing of it.
TEST(FaultSweepSignals, AtASceneEndAsACloseDoes) {
  for (const Tour* tour : {&kTitleClose, &kStory, &kStage, &kOptions}) {
    if (!LongForm() && tour != &kTitleClose) break;
    SCOPED_TRACE(tour->name);
    Sweep sweep(*tour);
    std::string why;
    ASSERT_TRUE(sweep.Prepare(why)) << why;
    std::vector<Fault> faults;
    for (const std::string& scene : tour->scenes)
      for (const SignalToTry& sig : SignalsToTry()) {
        Fault f{sig.name + " at \"" + scene + "\""};
        f.signal = sig.number;
        f.signalAt = scene;
        faults.push_back(f);
      }
    sweep.Try(faults);
  }
}

// Each signal while the close waits for a save (the window's place, held in
// flight until the signal has been taken; the quick form: one signal of
// each kind): the save lands, its temporary gone, and the run ends "Exit :
// done", 0.
TEST(FaultSweepSignals, WhileTheCloseWaitsForASaveTheSaveLands) {
  Sweep sweep(kTitleClose);
  std::string why;
  ASSERT_TRUE(sweep.Prepare(why)) << why;
  std::vector<Fault> faults;
  for (const SignalToTry& sig : SignalsToTry()) {
    if (!LongForm() && !sig.representative) continue;
    Fault f{sig.name + " while the close waits for " + std::string(kWindowPlace)};
    f.signal = sig.number;
    f.holdSave = kWindowPlace;
    f.reached = true;
    faults.push_back(f);
  }
  sweep.Try(faults);
}

// Each open of the log fails, interrupted or with an error, over the
// options tour (a save and its lines, the title's Quit).
TEST(FaultSweepLog, EachOpenOfTheLogFails) {
  Sweep sweep(kOptions);
  std::string why;
  ASSERT_TRUE(sweep.Prepare(why)) << why;
  ASSERT_GT(sweep.Census().logOpens, 3u) << "the clean run opened its log for no line";
  sweep.Try(LogOpenFaults(sweep.Census().logOpens));
}

}  // namespace
}  // namespace fault_sweep_test
