#include "app/frame/App.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/frame/AppEnd.h"
#include "app/frame/AppTexts.h"
#include "app/frame/InstanceGuard.h"
#include "app/frame/MainWnd.h"
#include "app/frame/ProgramObjects.h"
#include "app/frame/SceneDirector.h"
#include "app/frame/WindowFlags.h"
#include "base/BoxRouting.h"
#include "base/DlgMessageBox.h"
#include "base/FrameTimer.h"
#include "base/Log.h"
#include "base/Paths.h"
#include "base/RunFailure.h"
#include "base/SerialRecord.h"
#include "base/SystemReport.h"
#include "base/Thread.h"
#include "media/graphics/DDDevice.h"
#include "platform/CloseRequest.h"
#include "platform/CloseWatchdog.h"
#include "platform/CodePage.h"
#include "platform/ControlChars.h"
#include "platform/FileSystem.h"
#include "platform/FontFace.h"
#include "platform/FrameMailbox.h"
#include "platform/Window.h"

using namespace platform;
using namespace apptext;

namespace {

int GameLoopProc(void*) { return GameLoop(); }
unsigned GameThread(void*) { return static_cast<unsigned>(GameLoopProc(nullptr)); }

}  // namespace

int GameLoop() {
  for (;;) {
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return 1;
      continue;  // the start probe and any other message: dropped
    }
    if (GameWaitsForTheFocus()) {
      ThreadSleep(1);
      continue;
    }
    if (!SceneDirector.Frame()) {
      PostMessage(MainWndHandle.load(), WM_CLOSE, 0, 0);
      return 1;
    }
  }
}

namespace {

// The parts of WinMain, in the order it runs them.

// The run's log, kRunLogName in the project folder, headed by the
// program's version and the system report. Without a log nothing could be
// told later: false, after saying so on the terminal.
bool OpenRunLog() {
  std::string nativeLog;
  const bool named = RunLogPath(nativeLog);
  errno = 0;
  if (!named || !InitLog(nativeLog)) {
    // A link, FIFO or device under the log's name is left as it is, and said.
    std::string why = !named ? "its path is too long" : LogOpenFailure();
    if (why.empty()) why = errno != 0 ? std::strerror(errno) : "unknown error";
    std::fprintf(stderr, "brindle: cannot create the log %s in %s: %s\n", kRunLogName,
                 EscapeControlChars(GetProjectRoot()).c_str(), why.c_str());
    return false;
  }
  WriteLog("App : ver %u", static_cast<unsigned>(kDataVersion));
  WriteSystemReport();
  return true;
}

// The window system, and the boxes drawn with our dialog kit. False, after
// saying why on the terminal and in the log, when nothing can be shown.
bool StartWindowSystem() {
  if (!InitWindowSystem()) {
    const std::string why = GetWindowError();
    WriteLog("Window : %s", why.c_str());
    std::fprintf(stderr, "brindle: cannot open a window: %s\n", why.c_str());
    return false;
  }
  InstallDialogMessageBox();
  // The fonts of InitApp need the font configuration; reading it takes about
  // as long as opening the window, so it is read meanwhile. (Not before the
  // window system starts: its input method reads a file a character at a
  // time, which costs more once a second thread exists.)
  StartFontConfigLoad();
  return true;
}

// How the graphics library reaches the window: finished 640x480 frames go to
// the main window's mailbox, frames are paced by our timer, and the library
// may minimise, restore or switch the window to full screen.
void ConnectGraphicsToWindow() {
  DDSetPresentSink([](const uint32_t* argb, int width, int height) {
    if (width == kFrameWidth && height == kFrameHeight) MainFrameMailbox().Post(argb, width * 4);
  });
  DDSetFramePacer([](int rate, int show, DDSURFACEDATA* font) { return PaceFrame(rate, show != 0, font); });
  DDHOSTHOOKS host;
  host.ShowWindow = [](int cmd) {
    constexpr int kShowMinimisedInactive = 7;  // the library's other command is 1, normal
    if (HWND h = MainWndHandle.load())
      platform::ShowWindow(h, cmd == kShowMinimisedInactive ? SW_MINIMIZE : SW_SHOWNORMAL);
  };
  host.SetFullScreenStyle = [](bool on) {
    if (HWND h = MainWndHandle.load()) SetFullScreen(h, on);
  };
  DDSetHostHooks(host);
}

// Close requests from code below the application reach the main window (or
// wait for it), and the engine's wiring is installed.
void ConnectEngine(const sEngineWiring& wiring) {
  RouteCloseRequestsToMainWindow();
  if (wiring.install) wiring.install();
}

// GameWorker, started and sent its start probe. False, after a box, when it
// cannot start: the probe could never be taken, so the program ends in order
// instead of waiting.
bool StartGameThread() {
  GameRunning.store(1);
  if (!GameWorker.Start(GameThread, nullptr)) {
    ErrorBoxText(kThreadFailed);
    return false;
  }
  // The game thread's queue exists once it has run; ended threads refuse too.
  while (!PostThreadMessage(GameWorker.GetThreadId(), WM_APP, 0, 0) && GameWorker.HasThread()) ThreadSleep(0);
  return true;
}

// The window thread's messages until WM_QUIT; its wParam is the exit code.
int RunWindowMessages() {
  for (;;) {
    MSG msg;
    if (PeekWindowMessage(&msg)) {
      if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);
      DispatchMessage(&msg);
    } else {
      // Waiting for the focus: sleep until something happens; otherwise a
      // short wait that still wakes for a new frame at once.
      WaitWindowMessage(GameWaitsForTheFocus() ? 100 : 1);
    }
  }
}

}  // namespace

// Each exit goes through the program's end (AppEnd.h), which lets go of
// what was set up so far.
int WinMain(const sLaunch& launch, const sEngineWiring& wiring) {
  // From here on every end (a close signal, out of memory, the window's
  // loss...) closes the program in order, with its lines.
  PrepareProgramEnd(wiring.remove);
  // Player 1's input record, copied from a freshly initialised one.
  if (PlayerInput.empty()) PlayerInput.assign(1, cInput());
  // Lock files keep a second copy from starting (InstanceGuard.h). Whether
  // this copy runs is settled before its log empties a running copy's: when
  // one runs, the window system comes first for the question's box, and this
  // copy ends, the log untouched, when the user keeps the running one or it
  // cannot be closed.
  const bool asked = !TakeInstanceGuard();
  if (asked) {
    if (!StartWindowSystem()) return EndWithoutAWindow();
    if (!AcquireInstanceGuard()) return EndKeepingTheRunningCopy();
  }
  if (!OpenRunLog()) return EndWithoutALog();
  LogInstanceGuardNotes();
  ClearRunFailure();
  LaunchedByEditor.store(launch.showState == kShowStartedByEditor ? 1 : 0);
  if (!asked && !StartWindowSystem()) return EndWithoutAWindow();
  // Without its thread the watchdog ends no hang, and the log says so.
  if (!CloseWatchdogRunning()) WriteLog("%s", "Watchdog : its thread cannot start; the program goes on unwatched");
  ConnectGraphicsToWindow();
  ConnectEngine(wiring);
  const std::string& cmd = launch.stageFile;
  ClearLastBoxText();
  if (!InitApp(cmd.empty() ? nullptr : cmd.c_str(), launch.showState)) return EndStoppedStartup();
  WriteLog("%s", "Start-up : done");
  // The font configuration is read by now: its warm-up thread ends with start-up.
  FinishFontConfigLoad();
  EndAtLibraryExitAfterStartup();
  if (!StartGameThread()) return EndWithoutTheGameThread(GameWorker.StartFailure());
  return EndAfterTheRun(RunWindowMessages());
}
