#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/CloseWatchdog.h"
#include "platform/ControlChars.h"
#include "platform/DisplayReach.h"
#include "platform/FrameMailbox.h"
#include "platform/Joystick.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "platform/WindowState.h"
#include "platform/XErrors.h"
#include "platform/XWindowManager.h"

// The window system's start and end, the loss of the display or the window,
// the desktop's metrics, and the boxes.
namespace platform {
namespace window_impl {

MainWindow g_main;  // main thread only

std::atomic<HWND> g_mainHwnd{nullptr};
std::atomic<bool> g_sdlUp{false};
std::atomic<uint32_t> g_mainThreadId{0};
std::atomic<uint32_t> g_wakeEvent{0};
std::atomic<bool> g_wakePending{false};
std::string g_error;

}  // namespace window_impl
namespace {

// Told once when the display or the main window is lost (main thread).
std::function<void(const std::string&)> g_lostHandler;
// The program's end when a connection to the display breaks (any thread).
std::function<int()> g_displayGoneEnd;
std::atomic<bool> g_lostNoticed{false};

// A window the window manager did not show in time is given up like a lost
// one; the text says why (main thread writes it once, before the flag).
std::string g_notShownText;
std::atomic<bool> g_notShown{false};

// The desktop where no display can tell its size.
constexpr RECT kNoDisplayDesktop{0, 0, 1024, 768};

std::mutex g_overrideMutex;
std::optional<RECT> g_desktopOverride, g_workOverride;

// A message box asked for by another thread, shown by the main window's thread.
constexpr UINT kMsgShowBox = 0xC0DE;
struct BoxRequest {
  const std::string* text;
  const std::string* caption;
  unsigned type;
};

}  // namespace

namespace window_impl {

// What was lost of the display or the window, or nullptr.
const char* WindowLoss() {
  if (const char* lost = XWindowLoss()) return lost;
  return g_notShown.load() ? g_notShownText.c_str() : nullptr;
}

// Once the display or the window is lost the video system is no longer
// called on them: some of its calls wait for the server's answer for ever.
// Any thread.
bool DisplayLost() { return WindowLoss() != nullptr; }

// The video system draws nowhere anybody sees (the dummy and offscreen drivers).
bool OffScreenDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return !driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
}

}  // namespace window_impl

using namespace window_impl;

namespace {

// Posts and sends to the main thread, and new frames, wake its SDL wait.
void Wake() {
  uint32_t type = g_wakeEvent.load();
  // A lost display's connections are not used again: the main thread then
  // waits on its message queue alone.
  if (!type || !g_sdlUp.load() || DisplayLost()) return;
  if (g_wakePending.exchange(true)) return;  // one wake event in flight is enough
  SDL_Event e;
  SDL_zero(e);
  e.type = type;
  if (SDL_PushEvent(&e) != 1) g_wakePending = false;
}

int StderrBox(const std::string& text, const std::string& caption, unsigned type) {
  return AnswerUnshownBox(text, caption, type);
}

bool BoxesCanShow() { return g_sdlUp.load() && !DisplayLost() && !OffScreenDriver(); }

// Main thread only. Every box is the program's own, drawn with its font in
// our window, so its code-page-932 text reads right whatever the locale and
// the X server's fonts, and it runs in our event loop, where a signal's close
// request still ends it. Where it cannot be shown, the text goes to standard
// error and the log.
int ShowBox(const std::string& text, const std::string& caption, unsigned type) {
  const int answer = ShowOwnBox(text, caption, type);
  return answer > 0 ? answer : StderrBox(text, caption, type);
}

int BoxHandler(const std::string& text, const std::string& caption, unsigned type) {
  if (!BoxesCanShow()) return StderrBox(text, caption, type);
  if (GetCurrentThreadId() == g_mainThreadId.load()) return ShowBox(text, caption, type);
  // SDL video belongs to the main thread: ask it, and wait until it answers
  // or its window or queue goes away.
  HWND main = g_mainHwnd.load();
  if (!main) return StderrBox(text, caption, type);
  BoxRequest request{&text, &caption, type};
  LRESULT result = SendMessage(main, kMsgShowBox, 0, reinterpret_cast<LPARAM>(&request));
  return result > 0 ? static_cast<int>(result) : StderrBox(text, caption, type);
}

}  // namespace

namespace window_impl {

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == kMsgShowBox) {
    const auto* r = reinterpret_cast<const BoxRequest*>(l);
    return ShowBox(*r->text, *r->caption, r->type);
  }
  WNDPROC proc = g_main.proc;
  return proc ? proc(hwnd, msg, w, l) : 0;
}

// A lost display or window closes the program as a close signal does; told once.
void NoticeLoss(const char* lost) {
  if (g_lostNoticed.exchange(true)) return;
  ArmCloseWatchdog("the loss of the window");
  if (g_lostHandler) g_lostHandler(lost);
  Post(WM_CLOSE, kCloseBySignal, 0);
}

// The window manager did not show the main window in time: it is given up
// as lost, which is told at once, and the program closes.
void GiveUpUnshownWindow() {
  g_notShownText = "the window was not shown within " + std::to_string(kShowTimeoutMs / 1000) +
                   " seconds (window manager: " + EscapeControlChars(XWindowManagerName(g_main.window)) + ")";
  g_notShown = true;
  NoticeLoss(g_notShownText.c_str());
}

}  // namespace window_impl

bool DrawsOffScreen() { return OffScreenDriver(); }

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      RECT d;
      GetDesktopRect(d);
      return index == SM_CXSCREEN ? d.right - d.left : d.bottom - d.top;
    }
    case SM_CXVSCROLL: return 17;
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 19;
    case SM_CXDLGFRAME: return 3;
    case SM_CYDLGFRAME: return 3;
    case SM_CYMENU: return 19;
    case SM_CXFRAME: return 4;
    case SM_CYFRAME: return 4;
    default: return 0;
  }
}

RECT GetFrameInsets(uint32_t style, bool menu) {
  RECT r{0, 0, 0, 0};
  if (style & WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
  if (style & WS_THICKFRAME) {
    r.left += GetSystemMetrics(SM_CXFRAME);
    r.right += GetSystemMetrics(SM_CXFRAME);
    r.top += GetSystemMetrics(SM_CYFRAME);
    r.bottom += GetSystemMetrics(SM_CYFRAME);
  } else if (style & WS_DLGFRAME) {
    r.left += GetSystemMetrics(SM_CXDLGFRAME);
    r.right += GetSystemMetrics(SM_CXDLGFRAME);
    r.top += GetSystemMetrics(SM_CYDLGFRAME);
    r.bottom += GetSystemMetrics(SM_CYDLGFRAME);
  }
  if (style & WS_HSCROLL) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  if (style & WS_VSCROLL) r.right += GetSystemMetrics(SM_CXVSCROLL);
  if (menu) r.top += GetSystemMetrics(SM_CYMENU);
  return r;
}

void GetDesktopRect(RECT& rect) {
  {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    if (g_desktopOverride) {
      rect = *g_desktopOverride;
      return;
    }
  }
  SDL_Rect b;
  const int display = g_main.window ? std::max(0, SDL_GetWindowDisplayIndex(g_main.window)) : 0;
  WindowSystemCall call("SDL_GetDisplayBounds");
  if (g_sdlUp.load() && !DisplayLost() && SDL_GetDisplayBounds(display, &b) == 0) {
    rect = {b.x, b.y, b.x + b.w, b.y + b.h};
  } else {
    rect = kNoDisplayDesktop;
  }
}

void GetWorkArea(RECT& rect) {
  {
    std::lock_guard<std::mutex> lock(g_overrideMutex);
    if (g_workOverride) {
      rect = *g_workOverride;
      return;
    }
  }
  SDL_Rect b;
  const int display = g_main.window ? std::max(0, SDL_GetWindowDisplayIndex(g_main.window)) : 0;
  // The work area is read from the server (_NET_WORKAREA).
  WindowSystemCall call("SDL_GetDisplayUsableBounds");
  if (g_sdlUp.load() && !DisplayLost() && SDL_GetDisplayUsableBounds(display, &b) == 0) {
    rect = {b.x, b.y, b.x + b.w, b.y + b.h};
  } else {
    GetDesktopRect(rect);
  }
}

int GetDesktopBitsPerPixel() {
  SDL_DisplayMode mode;
  const int display = g_main.window ? std::max(0, SDL_GetWindowDisplayIndex(g_main.window)) : 0;
  if (!g_sdlUp.load() || DisplayLost() || SDL_GetDesktopDisplayMode(display, &mode) != 0 ||
      SDL_BYTESPERPIXEL(mode.format) == 0)
    return 32;
  return SDL_BYTESPERPIXEL(mode.format) * 8;
}

void SetDesktopRectForTest(const RECT* rect) {
  std::lock_guard<std::mutex> lock(g_overrideMutex);
  g_desktopOverride = rect ? std::optional<RECT>(*rect) : std::nullopt;
}

void SetWorkAreaForTest(const RECT* rect) {
  std::lock_guard<std::mutex> lock(g_overrideMutex);
  g_workOverride = rect ? std::optional<RECT>(*rect) : std::nullopt;
}

bool InitWindowSystem() {
  if (g_sdlUp.load()) return true;
  // The close signals are ours (WM_CLOSE), not SDL's SDL_QUIT.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Frames are finished in software; the window only copies and scales them.
  // A GL renderer would cost a third of a second and 80 MB of driver at start.
  // The environment (SDL_RENDER_DRIVER, SDL_FRAMEBUFFER_ACCELERATION) still wins.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const bool xFilterFirst = InstallXErrorFilterBeforeVideo();
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
  const char* hint = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const bool named = (asked && *asked) || (hint && *hint);
  const char* namedDriver = asked && *asked ? asked : hint;
  const bool namedDisplayDriver =
      named && (SDL_strcasecmp(namedDriver, "x11") == 0 || SDL_strcasecmp(namedDriver, "wayland") == 0);
  // A display that cannot be opened is named with the reason, unless the
  // driver asked for is not one that needs a display.
  auto noDisplay = [] {
    return NoDisplayReason(SDL_getenv("DISPLAY"), SDL_getenv("WAYLAND_DISPLAY"), SDL_getenv("XDG_RUNTIME_DIR"));
  };
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    g_error = named && !namedDisplayDriver ? std::string(SDL_GetError()) : noDisplay();
    return false;
  }
  // Without a display SDL falls back to drawing off screen, and the program
  // would run unseen for ever. Tests ask for such a driver by name; that stays.
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!named && driver && OffScreenDriver()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    g_error = noDisplay();
    return false;
  }
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) std::fprintf(stderr, "Joystick : %s\n", SDL_GetError());
  g_wakeEvent = SDL_RegisterEvents(1);
  if (g_wakeEvent.load() == static_cast<uint32_t>(-1)) g_wakeEvent = 0;
  if (!xFilterFirst && driver && std::strcmp(driver, "x11") == 0) InstallXErrorFilter();
  // The window manager's frame arriving round a shown window is seen in X's own events.
  if (driver && std::strcmp(driver, "x11") == 0) {
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    TellXReparentsBehindUnmaps(true);
  }
  g_sdlUp = true;
  EnsureMessageQueue();
  g_mainThreadId = GetCurrentThreadId();
  SetQueueWakeHook(g_mainThreadId.load(), Wake);
  MainFrameMailbox().SetWakeHook(Wake);
  SetMessageBoxHandler(BoxHandler);
  StartCloseWatchdog();
  return true;
}

void ShutdownWindowSystem() {
  if (!g_sdlUp.load()) return;
  if (g_main.hwnd) DestroyWindow(g_main.hwnd);
  SetMessageBoxHandler(nullptr);
  SetQueueWakeHook(g_mainThreadId.load(), {});
  MainFrameMailbox().SetWakeHook({});
  g_sdlUp = false;
  TellXReparentsBehindUnmaps(false);
  CloseAllJoysticks();
  ResetKeyboardState();
  // A lost display's connections are left to the end of the process.
  {
    WindowSystemCall call("SDL_QuitSubSystem");
    SDL_QuitSubSystem(DisplayLost() ? SDL_INIT_JOYSTICK : SDL_INIT_JOYSTICK | SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  ForgetWatchedXWindow();
  g_notShown = false;
  g_lostNoticed = false;
  StopCloseWatchdog();
}

void SetWindowLostHandler(std::function<void(const std::string& why)> handler) {
  g_lostHandler = std::move(handler);
  // Told once, whichever way the loss is met first; then the program ends
  // on the thread that met the broken connection.
  SetXFatalHook([](const char* why) -> int {
    ArmCloseWatchdog("the loss of the display");
    if (!g_lostNoticed.exchange(true) && g_lostHandler) g_lostHandler(why);
    return g_displayGoneEnd ? g_displayGoneEnd() : 1;
  });
}

void SetDisplayGoneEnd(std::function<int()> end) { g_displayGoneEnd = std::move(end); }

bool MainWindowLost() { return g_lostNoticed; }

}  // namespace platform
