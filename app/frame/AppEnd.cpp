#include "app/frame/AppEnd.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "app/frame/AppStartup.h"
#include "app/frame/AppTexts.h"
#include "app/frame/InstanceGuard.h"
#include "base/BoxRouting.h"
#include "base/Log.h"
#include "base/RunFailure.h"
#include "base/Thread.h"
#include "media/graphics/DDDevice.h"
#include "platform/CloseRequest.h"
#include "platform/CloseSignals.h"
#include "platform/CloseWatchdog.h"
#include "platform/CodePage.h"
#include "platform/ControlChars.h"
#include "platform/FontFace.h"
#include "platform/SaveQueue.h"
#include "platform/UnplannedEnds.h"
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
    std::fprintf(stderr, "brindle: start-up failed (see %s)\n", kRunLogName);
  else
    std::fprintf(stderr, "brindle: start-up failed: %s (see %s)\n", why.c_str(), kRunLogName);
}

// How far WinMain got, which says what its way out lets go of.
enum class eReached {
  WindowSystem,   // the window system runs; this copy holds no instance guard
  InstanceGuard,  // the guard is held (the window system may run)
  StartUp,        // InitApp ran (ExitApp is safe after any failure)
  Run,            // the game ran and ended
};

// The exit code the run's last log line goes with, once written (-1 before).
std::atomic<int> g_endCode{-1};

// How the run ended, once it has (the teardown runs before the last line):
// a display lost meanwhile ends the program with these.
std::atomic<const char*> g_runEndLine{nullptr};
std::atomic<int> g_runEndCode{0};

// Takes the engine's wiring away on the way out (PrepareProgramEnd).
void (*g_removeWiring)() = nullptr;

// Set once the way out has drained the saves: one drain per end.
bool g_drained = false;

// The run's last line of the log, with the exit code it goes with; a later
// end keeps both. The end is the program's own from here: a library's exit
// on another thread meanwhile or later is held, so the line stands.
void WriteExitLine(const char* line, int code) {
  platform::BeginOwnEnd();
  int none = -1;
  if (g_endCode.compare_exchange_strong(none, code)) WriteLastLogLine(line);
}

// The last line of an end that may allocate nothing or whose other threads
// are held (out of memory, a library's exit, the display's loss): written at
// once, taking no lock.
void WriteExitLineNow(const char* line, int code) {
  int none = -1;
  if (g_endCode.compare_exchange_strong(none, code)) WriteLastLogLineNow(line);
}

// An unplanned end's last line (exit code 1).
void WriteLastWords(const char* line) { WriteExitLineNow(line, 1); }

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
  std::fprintf(stderr, "brindle: saves not finished (see %s); the program ends\n", kRunLogName);
  EndNow("Exit : saves not finished; the program ends", 1);
}

// Every save handed over (the window's place among them) is on the disk
// before the program lets go of anything or says it is done; once per end.
void DrainSaves() {
  if (g_drained) return;
  g_drained = true;
  if (!platform::FinishSavesBeforeExit()) EndWithSavesGivenUp();
}

// The last line of a run that lost its window or display: what the terminal was told.
const char* LossExitLine() {
  static std::string& line = *new std::string;
  std::lock_guard<std::mutex> lock(g_lostMutex);
  line = "Exit : " + (g_lostWhy.empty() ? std::string("the window was lost") : g_lostWhy) + "; the program ends";
  return line.c_str();
}

// A loss of the window or the display, told to the log and the terminal; it
// names the run's end (the window system tells only the first loss). Once
// the run has ended, a loss in the teardown changes nothing of its end: it is
// only logged.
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

// A connection to the display broke inside the video system: nothing calls
// it again, so the program ends on the thread that met the break (the loss is
// told already, and the call it was met in is no longer watched). The saves
// handed over are finished first, within their own limits and the close's; a
// run that had ended keeps its line and code. Returns the exit code.
int EndWithTheDisplayGone() {
  static std::atomic<bool> ending{false};
  // A second thread that meets the break waits for the first one's end.
  if (ending.exchange(true))
    for (;;) ThreadSleep(1000);
  const char* line = g_runEndLine.load();
  const int code = line ? g_runEndCode.load() : 1;
  if (!line) {
    // Any thread: it waits for the saves with a drain the window thread
    // may have begun.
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

// The one way out of WinMain: the saves drained, then what WinMain set up let
// go of. A failed start-up lets the guard go at once; after a run it is let
// go when the process ends, after anything it still writes, so a copy
// waiting to start takes over a finished log.
int LeaveProgram(eReached reached, int exitCode) {
  // A start-up that ends early may have saved (the launch dialog's choice).
  DrainSaves();
  if (reached >= eReached::StartUp) {
    ExitApp();
    SetCloseRequestHandler({});
    if (g_removeWiring) g_removeWiring();
  }
  FinishFontConfigLoad();
  DDSetPresentSink({});
  ShutdownWindowSystem();
  if (reached == eReached::InstanceGuard || reached == eReached::StartUp) ReleaseInstanceGuard();
  return exitCode;
}

// What WinMain set up is let go of (a display lost meanwhile ends with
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

// The close signals close the program in order and start the close's
// deadline. Once per process: a later call changes nothing.
void TakeTheCloseSignals() { platform::InstallCloseSignals(platform::ArmCloseWatchdog); }

}  // namespace

void TakeTheEndsFromTheStart() {
  TakeTheCloseSignals();
  platform::EndAtLibraryExit();
}

void PrepareProgramEnd(void (*removeWiring)()) {
  g_endCode.store(-1);
  g_runEndLine.store(nullptr);
  g_drained = false;
  g_removeWiring = removeWiring;
  TakeTheCloseSignals();
  // Out of memory and the other unplanned ends write the run's last line.
  platform::SetUnplannedEndLastWords(WriteLastWords);
  // A display that goes away or a window another program destroys closes
  // the program (exit code 1); the log and the terminal say why.
  SetWindowLostHandler(TellWindowLost);
  SetDisplayGoneEnd(EndWithTheDisplayGone);
  // A close or a window-system call that hangs ends the program; the log keeps why.
  platform::SetCloseWatchdogReport([](const std::string& line) { WriteExitLine(line.c_str(), 1); });
}

void EndAtLibraryExitAfterStartup() { platform::EndAtLibraryExit(); }

int EndKeepingTheRunningCopy() { return LeaveProgram(eReached::WindowSystem, 0); }

int EndWithoutALog() { return LeaveProgram(eReached::InstanceGuard, 1); }

// Before the log is open (the question about a running copy comes first),
// the line has nowhere to go and the guard is not held yet.
int EndWithoutAWindow() { return EndRun(eReached::InstanceGuard, 1, "Exit : failed (no window can be opened)"); }

int EndStoppedStartup() {
  // Only a start-up the user ended at the launch dialog has not failed.
  if (!StartupEndedAtLaunchDialog()) {
    ReportFailedStartup();
    return EndRun(eReached::StartUp, 1, "Exit : start-up failed");
  }
  if (MainWindowLost()) return EndRun(eReached::StartUp, 1, LossExitLine());
  return EndRun(eReached::StartUp, 0, apptext::kExitAtLaunchDialog);
}

int EndWithoutTheGameThread(const std::string& why) {
  WriteLog("%s", "Start-up : failed");
  std::fprintf(stderr, "brindle: the game thread could not be started (%s); stopped.\n", why.c_str());
  // Kept for the run's end, which may read it from another thread.
  static std::string& line = *new std::string;
  line = "Exit : a thread could not be started (" + why + ")";
  return EndRun(eReached::StartUp, 1, line.c_str());
}

int EndAfterTheRun(int exitCode) {
  DrainSaves();
  const bool windowLost = MainWindowLost();
  // The run's last lines: the fonts' use, then how it ended.
  LogFontUse();
  FlushLogRepeats();
  // A run ended by a failure (a picture or stage it needs, shown in a box)
  // ends as a failure, and says why on the terminal too.
  const std::string failure = RunFailure();
  if (!failure.empty()) {
    std::fprintf(stderr, "brindle: failed: %s (see %s)\n", OneLine(failure).c_str(), kRunLogName);
    exitCode = 1;
  }
  if (windowLost) exitCode = 1;
  const char* line = !failure.empty() ? "Exit : failed" : windowLost ? LossExitLine() : apptext::kExitDone;
  // A close asked by another copy of the game is an orderly end, told as such.
  if (failure.empty() && !windowLost && ClosedByAnotherCopy()) {
    std::fprintf(stderr, "brindle: closed by another copy of the game\n");
    line = apptext::kExitClosedByAnotherCopy;
  }
  return EndRun(eReached::Run, exitCode, line);
}
