#include "app/frame/AppEnd.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "app/frame/App.h"
#include "base/BoxRouting.h"
#include "base/Log.h"
#include "base/RunFailure.h"
#include "base/Thread.h"
#include "media/graphics/DDDevice.h"
#include "platform/CloseRequest.h"
#include "platform/CodePage.h"
#include "platform/ControlChars.h"
#include "platform/FontFace.h"
#include "platform/OutOfMemory.h"
#include "platform/SaveQueue.h"
#include "platform/Window.h"

using namespace platform;

namespace {

// A box's text (code page 932) as one line of the terminal: its line breaks
// become spaces, other control characters (from names in data) escapes.
std::string OneLine(const std::string& text) {
  std::string line = Cp932ToUtf8(text);
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return EscapeControlChars(line);
}

// A failed start-up says why on the terminal too: the box may never be seen.
// Its last line follows once what start-up set up is let go of.
void ReportFailedStartup() {
  const std::string why = OneLine(LastBoxText());
  WriteLog("%s", "Start-up : failed");
  if (why.empty())
    std::fprintf(stderr, "brindle: start-up failed (see Report_Game.txt)\n");
  else
    std::fprintf(stderr, "brindle: start-up failed: %s (see Report_Game.txt)\n", why.c_str());
}

// The exit code the run's last log line goes with, once written (-1 before).
std::atomic<int> g_endCode{-1};

// How the run ended, once it has (the teardown runs before the last line):
// a display lost meanwhile ends the program with these.
std::atomic<const char*> g_runEndLine{nullptr};
std::atomic<int> g_runEndCode{0};

// Takes the engine's wiring away on the way out (PrepareProgramEnd).
void (*g_removeWiring)() = nullptr;

// The last line of an end that may allocate nothing or whose other threads
// are held (out of memory, a library's exit, the display's loss): written at
// once, taking no lock.
void WriteExitLineNow(const char* line, int code) {
  int none = -1;
  if (g_endCode.compare_exchange_strong(none, code)) WriteLastLogLineNow(line);
}

// The run's last line and the process's end: nothing of the program's own
// runs after it.
[[noreturn]] void EndNow(const char* line, int code) {
  WriteExitLine(line, code);
  platform::EndProcess(g_endCode.load());
}

// What was lost of the display or the window, as the terminal was told it
// (empty while nothing was).
std::mutex g_lostMutex;
std::string g_lostWhy;

// Saves the drain gave up on (their disk does not answer) are left to the
// process's end, which comes at once: nothing of the program's outlives it.
[[noreturn]] void EndWithSavesGivenUp() {
  std::fprintf(stderr, "brindle: saves not finished (see Report_Game.txt); the program ends\n");
  EndNow("Exit : saves not finished; the program ends", 1);
}

// The last line of a run that lost its window or display: what the terminal was told.
const char* LossExitLine() {
  static std::string line;
  std::lock_guard<std::mutex> lock(g_lostMutex);
  line = "Exit : " + (g_lostWhy.empty() ? std::string("the window was lost") : g_lostWhy) + "; the program ends";
  return line.c_str();
}

}  // namespace

void PrepareProgramEnd(void (*removeWiring)()) {
  g_endCode.store(-1);
  g_removeWiring = removeWiring;
}

void WriteExitLine(const char* line, int code) {
  int none = -1;
  if (g_endCode.compare_exchange_strong(none, code)) WriteLastLogLine(line);
}

void WriteLastWords(const char* line) { WriteExitLineNow(line, 1); }

// Once the run has ended, a loss in the teardown changes nothing of its end.
void TellWindowLost(const std::string& why) {
  if (g_runEndLine.load()) {
    WriteLog("Window : %s (after the run ended)", why.c_str());
    return;
  }
  WriteLog("Window : %s", why.c_str());
  std::fprintf(stderr, "brindle: %s; the program ends\n", why.c_str());
  std::lock_guard<std::mutex> lock(g_lostMutex);
  g_lostWhy = why;
}

// Nothing calls the video system again, so the program ends on the thread
// that met the break (the loss is told already, and the call it was met in is
// no longer watched). The saves handed over are finished first, within their
// own limits and the close's; a run that had ended keeps its line and code.
int EndWithTheDisplayGone() {
  static std::atomic<bool> ending{false};
  // A second thread that meets the break waits for the first one's end.
  if (ending.exchange(true))
    for (;;) ThreadSleep(1000);
  const char* line = g_runEndLine.load();
  const int code = line ? g_runEndCode.load() : 1;
  if (!line) {
    platform::FinishSavesBeforeExit();
    line = "Exit : the connection to the display was lost; the program ends";
  }
  FlushLogRepeats();
  std::fflush(nullptr);
  // Nothing of the program's runs after its last line.
  platform::HoldOtherThreadsForTheEnd();
  WriteExitLineNow(line, code);
  return g_endCode.load();
}

// A failed start-up lets the guard go at once; after a run it is let go when
// the process ends, after anything it still writes, so a copy waiting to
// start takes over a finished log.
int LeaveProgram(eReached reached, int exitCode) {
  if (reached >= eReached::StartUp) {
    ExitApp();
    SetCloseRequestHandler({});
    if (g_removeWiring) g_removeWiring();
  }
  // A start-up that ends early may have saved (the launch dialog's choice).
  if (!platform::FinishSavesBeforeExit()) EndWithSavesGivenUp();
  FinishFontConfigLoad();
  DDSetPresentSink({});
  ShutdownWindowSystem();
  if (reached == eReached::InstanceGuard || reached == eReached::StartUp) ReleaseInstanceGuard();
  return exitCode;
}

// What start-up set up is let go of (a display lost meanwhile ends with
// `line` and `code`), then the run's last line. Nothing of the program's own
// runs after it (the player's main ends the process at once).
int EndRun(eReached reached, int code, const char* line) {
  g_runEndCode = code;
  g_runEndLine = line;
  code = LeaveProgram(reached, code);
  WriteExitLine(line, code);
  std::fflush(nullptr);
  return g_endCode.load();
}

int EndStoppedStartup() {
  // Only a start-up the user ended at the launch dialog has not failed.
  if (!StartupEndedAtLaunchDialog()) {
    ReportFailedStartup();
    return EndRun(eReached::StartUp, 1, "Exit : start-up failed");
  }
  if (MainWindowLost()) return EndRun(eReached::StartUp, 1, LossExitLine());
  return EndRun(eReached::StartUp, 0, "Exit : ended at the launch dialog");
}

int EndAfterTheRun(int exitCode) {
  // Every save handed over (the window's place among them) is on the disk
  // before the program says it is done.
  if (!platform::FinishSavesBeforeExit()) EndWithSavesGivenUp();
  const bool windowLost = MainWindowLost();
  // The run's last lines: the fonts' use, then how it ended.
  LogFontUse();
  FlushLogRepeats();
  // A run ended by a failure (a picture or stage it needs, shown in a box)
  // ends as a failure, and says why on the terminal too.
  const std::string failure = RunFailure();
  if (!failure.empty()) {
    std::fprintf(stderr, "brindle: failed: %s (see Report_Game.txt)\n", OneLine(failure).c_str());
    exitCode = 1;
  }
  if (windowLost) exitCode = 1;
  const char* line = !failure.empty() ? "Exit : failed" : windowLost ? LossExitLine() : "Exit : done";
  // A close asked by another copy of the game is an orderly end, told as such.
  if (failure.empty() && !windowLost && ClosedByAnotherCopy()) {
    std::fprintf(stderr, "brindle: closed by another copy of the game\n");
    line = "Exit : closed by another copy";
  }
  return EndRun(eReached::Run, exitCode, line);
}
