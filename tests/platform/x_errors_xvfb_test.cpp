// ctest-label: window
// The X error filter on a real X server: a SendEvent to a window that no
// longer exists (what a late wake-up does) is dropped, and any other error
// still reaches the handler that was in place before; a server that goes away
// under several connections leaves the program to close in order. The test
// runs itself again on a virtual X server of its own.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <SDL.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/CloseWatchdog.h"
#include "platform/FrameMailbox.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "platform/XErrors.h"
#include "tests/support/VirtualX.h"
#include "tests/support/Wait.h"

// Last (and the file built on its own): its X headers define names such as
// None and Bool as macros.
#include <SDL_syswm.h>

namespace {

using namespace platform;

int g_errorsSeen = 0;
unsigned char g_lastRequest = 0, g_lastError = 0;

// The leading fields of an X error event: type, display, resource, serial,
// then the error and request codes.
struct ErrorHead {
  int type;
  void* display;
  unsigned long resourceid;
  unsigned long serial;
  unsigned char error_code;
  unsigned char request_code;
};
using Handler = int (*)(void*, ErrorHead*);

// The Xlib calls the tests make, opened with `mode` (RTLD_NOLOAD: the copy the
// video system loaded). A test that opens it closes it with dlclose(lib).
struct Xlib {
  explicit Xlib(int mode) : lib(dlopen("libX11.so.6", mode)) {}
  void* lib;
  Handler (*setHandler)(Handler) = Symbol<Handler (*)(Handler)>("XSetErrorHandler");
  void* (*open)(const char*) = Symbol<void* (*)(const char*)>("XOpenDisplay");
  int (*close)(void*) = Symbol<int (*)(void*)>("XCloseDisplay");
  int (*send)(void*, unsigned long, int, long,
              void*) = Symbol<int (*)(void*, unsigned long, int, long, void*)>("XSendEvent");
  int (*map)(void*, unsigned long) = Symbol<int (*)(void*, unsigned long)>("XMapWindow");
  int (*sync)(void*, int) = Symbol<int (*)(void*, int)>("XSync");
  int (*destroy)(void*, unsigned long) = Symbol<int (*)(void*, unsigned long)>("XDestroyWindow");
  bool Resolved() const { return setHandler && open && close && send && map && sync && destroy; }

 private:
  template <class F>
  F Symbol(const char* name) const {
    return lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
  }
};

int CountError(void*, ErrorHead* e) {
  ++g_errorsSeen;
  g_lastRequest = e->request_code;
  g_lastError = e->error_code;
  return 0;
}

TEST(XErrorFilter, DropsOnlyASendEventToAGoneWindow) {
  if (testsupport::RerunUnderVirtualX()) return;
  ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  Xlib x(RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(x.lib, nullptr);
  ASSERT_TRUE(x.Resolved());

  // The counting handler stands for what was in place; the filter goes in front.
  x.setHandler(CountError);
  InstallXErrorFilter();
  void* d = x.open(nullptr);
  ASSERT_NE(d, nullptr);
  constexpr unsigned long kGone = 0x3fffff0;  // no client owns this id
  long event[24] = {33, 0, 0, 0, 0, 0, 32};   // a client message of 32-bit data (type ... format)
  x.send(d, kGone, 0, 0, event);
  x.sync(d, 0);
  EXPECT_EQ(g_errorsSeen, 0) << "the SendEvent's BadWindow was not dropped: request " << int(g_lastRequest) << " error "
                             << int(g_lastError);
  x.map(d, kGone);
  x.sync(d, 0);
  EXPECT_EQ(g_errorsSeen, 1) << "another error did not reach the earlier handler";
  EXPECT_EQ(g_lastRequest, 8);  // MapWindow
  x.close(d);
  dlclose(x.lib);
  ShutdownWindowSystem();
}

// The X connection and window of the program's one SDL window.
void ReadOurWindowInfo(SDL_SysWMinfo* info) {
  SDL_Window* window = nullptr;
  for (Uint32 id = 1; id < 64 && !window; ++id) window = SDL_GetWindowFromID(id);
  ASSERT_NE(window, nullptr);
  SDL_VERSION(&info->version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(window, info));
}

// An error on the main window's own connection whose resource is another
// window (here one no client owns) is not the loss of ours: nothing is lost,
// the program is not asked to close, and the error goes on to the handler
// that was in place before.
TEST(XErrorFilter, AnErrorAboutAnotherWindowIsNotTheLossOfOurs) {
  if (testsupport::RerunUnderVirtualX()) return;
  ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  Xlib x(RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(x.lib, nullptr);
  ASSERT_TRUE(x.Resolved());
  x.setHandler(CountError);
  InstallXErrorFilter();
  g_errorsSeen = 0;
  HWND main = CreateMainWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, "", WS_POPUP, 0, 0, 64, 64);
  ASSERT_NE(main, nullptr) << GetWindowError();
  SDL_SysWMinfo info;
  ASSERT_NO_FATAL_FAILURE(ReadOurWindowInfo(&info));
  void* ours = info.info.x11.display;

  x.map(ours, 0x3fffff0);
  x.sync(ours, 0);
  EXPECT_EQ(XWindowLoss(), nullptr) << XWindowLoss();
  EXPECT_EQ(g_errorsSeen, 1) << "the error did not reach the earlier handler";
  EXPECT_EQ(g_lastRequest, 8);  // MapWindow
  WaitWindowMessage(0);
  EXPECT_FALSE(MainWindowLost());
  MSG m{};
  bool closeAsked = false;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) closeAsked = closeAsked || m.message == WM_CLOSE;
  EXPECT_FALSE(closeAsked);
  DestroyWindow(main);
  dlclose(x.lib);
  ShutdownWindowSystem();
}

}  // namespace

namespace {

// The video system puts back, as it shuts down, the handler it found when it
// started; its own connections are closed after that, which is when a late
// wake-up's BadWindow is read. The filter must be that handler: a SendEvent
// to a gone window after two starts and shutdowns (a box's window, then the
// main window) is still dropped, where Xlib's default handler would exit.
TEST(XErrorFilter, StaysInPlaceAfterTheWindowSystemShutsDown) {
  if (testsupport::RerunUnderVirtualX()) return;
  // A connection of the test's own stays open throughout: the server resets
  // when its last client leaves, and refuses connections while it does.
  Xlib x(RTLD_LAZY);
  ASSERT_NE(x.lib, nullptr);
  ASSERT_TRUE(x.Resolved());
  void* d = x.open(nullptr);
  ASSERT_NE(d, nullptr);
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
    ShutdownWindowSystem();
  }
  long event[24] = {33, 0, 0, 0, 0, 0, 32};
  x.send(d, 0x3fffff0, 0, 0, event);
  x.sync(d, 0);  // the error is read here
  x.close(d);
  dlclose(x.lib);
}

}  // namespace

namespace {

// True once process `pid` has ended (gone, or a zombie its parent has not
// reaped yet).
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return true;
  const size_t paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z';
}

// The server goes away. The main window's connection is found broken: the
// program goes on, and the loss is told once, on the next turn of the window
// thread, which gets a close request. Another connection of the program (the
// video system keeps one for wake-ups) found broken before that turn ends the
// program at once with exit code 1, but tells the loss first. From then on
// no call reaches the lost display (some would wait for its answer for ever):
// the window's calls fail, frames and boxes are not shown, and the window
// and the window system still close, leaving the video system's connections
// to the end of the process.
int g_toldPipe = -1;
std::atomic<int> g_toldCount{0};
int g_destroyed = 0, g_ownBoxes = 0;

// The program's side, in a process of its own (the lost display's
// connections stay open to its end, as in the program).
// A side's start: Xlib at hand, the pipe the loss is told through (its
// write end in g_toldPipe) and the window system up on X.
void StartSide(const Xlib& x, int told[2]) {
  ASSERT_NE(x.lib, nullptr);
  ASSERT_TRUE(x.Resolved());
  ASSERT_EQ(pipe(told), 0);
  g_toldPipe = told[1];
  ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
}

void RunProgramSide(pid_t server) {
  Xlib x(RTLD_LAZY);
  int told[2];
  ASSERT_NO_FATAL_FAILURE(StartSide(x, told));

  // Written without allocating: a forked copy tells through it too.
  SetWindowLostHandler([](const std::string& why) {
    ++g_toldCount;
    if (g_toldPipe >= 0) {
      EXPECT_EQ(write(g_toldPipe, why.data(), why.size()), static_cast<ssize_t>(why.size()));
    }
  });
  HWND main = CreateMainWindow(
      [](HWND, UINT msg, WPARAM, LPARAM) -> LRESULT {
        g_destroyed += msg == WM_DESTROY;
        return 0;
      },
      "", WS_POPUP, 0, 0, 64, 64);
  ASSERT_NE(main, nullptr) << GetWindowError();
  SetOwnBoxHandler([](const std::string&, const std::string&, unsigned) {
    ++g_ownBoxes;
    return IDYES;
  });
  void* other = x.open(nullptr);
  ASSERT_NE(other, nullptr);

  ASSERT_EQ(kill(server, SIGKILL), 0);
  ASSERT_TRUE(testsupport::WaitFor([&] { return Ended(server); }));  // a zombie: its parent reaps it
  ProbeWatchedXWindow();                                             // the main window's connection breaks: noted only
  ASSERT_STREQ(XWindowLoss(), "the connection to the display was lost");
  EXPECT_EQ(g_toldCount.load(), 0);

  // Another connection breaks before the window thread's next turn, inside
  // a watched call: the program ends there, through the display-gone end,
  // which is held past the call's limit (0.2 s here) by the watchdog's clock
  // and finds the call no longer watched and the close under way.
  const pid_t copy = fork();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    SetCloseWatchdogDeadlinesForTest(200, 600000);
    SetDisplayGoneEnd([] {
      const long long start = CloseWatchdogNowMs();
      std::string found;
      const bool waited = testsupport::WaitFor([&] {
        found = CloseWatchdogFindingForTest();
        return !found.empty() || CloseWatchdogNowMs() >= start + 1000;
      });
      return waited && found.empty() && CloseWatchdogMsLeft() >= 0 ? 7 : 5;
    });
    WindowSystemCall call("SDL_Test");
    x.sync(other, 0);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(copy, &status, 0), copy);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
  close(told[1]);
  g_toldPipe = -1;
  char buf[256];
  const ssize_t n = read(told[0], buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "the connection to the display was lost");

  // Here the window thread turns: told once, and asked to close.
  WaitWindowMessage(0);
  EXPECT_EQ(g_toldCount.load(), 1);
  EXPECT_TRUE(MainWindowLost());
  MSG m{};
  bool closeAsked = false;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
    closeAsked = closeAsked || (m.message == WM_CLOSE && m.wParam == kCloseBySignal);
  EXPECT_TRUE(closeAsked);
  WaitWindowMessage(0);
  EXPECT_EQ(g_toldCount.load(), 1);
  close(told[0]);

  // The window is still hidden: a call that reached it would show it, move
  // it or take its style, title or pointer move.
  EXPECT_FALSE(ShowWindow(main, SW_SHOW));
  EXPECT_FALSE(RevealMainWindowForModal());
  EXPECT_FALSE(SetWindowPos(main, 10, 10, 80, 80));
  EXPECT_EQ(SetWindowLong(main, GWL_STYLE, static_cast<int32_t>(WS_POPUP | WS_CAPTION)), 0);
  EXPECT_FALSE(SetWindowText(main, "title"));
  EXPECT_FALSE(SetFullScreen(main, true));
  EXPECT_FALSE(SetCursorPos(5, 5));
  EXPECT_EQ(static_cast<uint32_t>(GetWindowLong(main, GWL_STYLE)), WS_POPUP) << "shown or restyled";
  const uint64_t presented = PresentedFrameCount();
  const std::vector<uint32_t> frame(kFrameWidth * kFrameHeight, 0xFFFFFFFFu);
  MainFrameMailbox().Post(frame.data(), kFrameWidth * 4);
  PumpWindowEvents();
  EXPECT_EQ(PresentedFrameCount(), presented);
  // A question nobody can see gets the answer that loses nothing.
  EXPECT_EQ(ShowMessageBox("text", "caption", MB_YESNO), IDNO);
  EXPECT_EQ(g_ownBoxes, 0);

  EXPECT_TRUE(DestroyWindow(main));
  EXPECT_EQ(g_destroyed, 1);
  EXPECT_EQ(GetMainWindow(), nullptr);
  ShutdownWindowSystem();
  EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  SetOwnBoxHandler(nullptr);
  SetWindowLostHandler(nullptr);
}

// Runs `side` as the program in a child process on an X server of its own,
// handed the server's process id; the test fails if the side did.
void RunOnOwnXServer(void (*side)(pid_t server)) {
  testsupport::OwnXServer server(320, 200);
  const std::string display = server.Display();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start (scripts/setup installs it)";
  const pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    side(server.Pid());
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(program, &status, 0), program);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program's side failed (its output is above)";
  server.Kill(SIGKILL);
}

TEST(XLoss, ALostDisplayIsToldOnceWhicheverConnectionFindsItFirst) { RunOnOwnXServer(RunProgramSide); }

// Two losses, the window destroyed by another program and then the display
// gone: the first is told, once, and the second never, whether the window
// thread turns again or a connection breaks inside the video system (which
// ends the program there).
std::string g_toldWhy;

void RunTwoLossesSide(pid_t server) {
  Xlib x(RTLD_LAZY);
  int told[2];
  ASSERT_NO_FATAL_FAILURE(StartSide(x, told));
  SetWindowLostHandler([](const std::string& why) {
    ++g_toldCount;
    g_toldWhy += why + "\n";
    if (g_toldPipe >= 0) {
      EXPECT_EQ(write(g_toldPipe, why.data(), why.size()), static_cast<ssize_t>(why.size()));
    }
  });
  HWND main = CreateMainWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, "", WS_POPUP, 0, 0, 64, 64);
  ASSERT_NE(main, nullptr) << GetWindowError();
  SDL_SysWMinfo info;
  ASSERT_NO_FATAL_FAILURE(ReadOurWindowInfo(&info));
  void* ours = info.info.x11.display;

  // Another program destroys the window; the window thread's turn tells it.
  void* other = x.open(nullptr);
  ASSERT_NE(other, nullptr);
  x.destroy(other, info.info.x11.window);
  x.sync(other, 0);
  ProbeWatchedXWindow();
  ASSERT_STREQ(XWindowLoss(), "the window was destroyed by another program");
  WaitWindowMessage(0);
  EXPECT_EQ(g_toldWhy, "the window was destroyed by another program\n");

  // Then the display goes: the window thread turns again, and a copy meets
  // the break inside the video system.
  ASSERT_EQ(kill(server, SIGKILL), 0);
  ASSERT_TRUE(testsupport::WaitFor([&] { return Ended(server); }));
  const pid_t copy = fork();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    SetDisplayGoneEnd([] { return 7; });
    WindowSystemCall call("SDL_Test");
    x.sync(ours, 0);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(copy, &status, 0), copy);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
  WaitWindowMessage(0);
  WaitWindowMessage(0);
  close(told[1]);
  g_toldPipe = -1;
  std::string all;
  char buf[256];
  for (ssize_t n; (n = read(told[0], buf, sizeof buf)) > 0;) all.append(buf, static_cast<size_t>(n));
  close(told[0]);
  EXPECT_EQ(all, "the window was destroyed by another program");
  EXPECT_EQ(g_toldWhy, "the window was destroyed by another program\n");
  EXPECT_EQ(g_toldCount.load(), 1);
  DestroyWindow(main);
  ShutdownWindowSystem();
  SetWindowLostHandler(nullptr);
}

TEST(XLoss, AWindowDestroyedThenTheDisplayGoneIsToldOnceAsTheFirst) { RunOnOwnXServer(RunTwoLossesSide); }

}  // namespace
