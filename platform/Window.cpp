#include "platform/Window.h"

#include <SDL.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/CloseWatchdog.h"
#include "platform/CodePage.h"
#include "platform/ControlChars.h"
#include "platform/DisplayReach.h"
#include "platform/FrameMailbox.h"
#include "platform/FrameScaling.h"
#include "platform/Joystick.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"
#include "platform/TextInput.h"
#include "platform/XErrors.h"
#include "platform/XWindowManager.h"

namespace platform {
namespace {

// A message box asked for by another thread, shown by the main window's thread.
constexpr UINT kMsgShowBox = 0xC0DE;
struct BoxRequest {
  const std::string* text;
  const std::string* caption;
  unsigned type;
};

struct MainWindow {
  HWND hwnd = nullptr;
  WNDPROC proc;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Texture* reduced = nullptr;  // the frame averaged down, when shown smaller
  uint32_t style = 0;
  bool active = false;
  std::vector<uint32_t> frame;  // the frame on screen, shown again after an expose
  bool haveFrame = false;
  std::optional<POINT> pendingCursor;  // a pointer move asked for while hidden
  std::optional<POINT> pendingPlace;   // the client corner asked for while hidden
  std::optional<SDL_Rect> uncovered;   // covering the display: the client's place and size before
  int boxW = 0, boxH = 0;              // a box's own window: the frame's corner it shows 1:1
  std::optional<POINT> keptPlace;      // the client corner that a window manager arriving later keeps
  bool framed = false;                 // in a window manager's frame
  // Put in a frame by a window manager that came while it was shown, and
  // not shown there yet: the client corner it keeps.
  std::optional<std::optional<POINT>> newFrame;
  // Being put back there: the manager may still change its frame meanwhile,
  // so each move it reports is answered, a few times at most.
  std::optional<POINT> placing;
  int placingTries = 0;
  unsigned long focusBefore = 0;  // a box's own window: the X focus it took (0: none taken)
};
MainWindow g_main;  // main thread only

std::atomic<HWND> g_mainHwnd{nullptr};
std::atomic<bool> g_sdlUp{false};
std::atomic<uint32_t> g_mainThreadId{0};
std::atomic<uint32_t> g_wakeEvent{0};
std::atomic<bool> g_wakePending{false};
std::atomic<uint64_t> g_presented{0};
std::string g_error;
bool g_droppingKeys = false;  // main thread: DropQueuedKeys is draining SDL's queue

// SIGTERM and SIGINT (Ctrl+C) are close requests, not an abrupt end, from
// InstallCloseSignals to the program's end.
volatile sig_atomic_t g_closeSignal = 0;
std::atomic<bool> g_signalsInstalled{false};

// Told once when the display or the main window is lost (main thread).
std::function<void(const std::string&)> g_lostHandler;
// The program's end when a connection to the display breaks (any thread).
std::function<int()> g_displayGoneEnd;
std::atomic<bool> g_lostNoticed{false};

// A window the window manager did not show in time is given up like a lost
// one; the text says why (main thread writes it once, before the flag).
constexpr int kShowTimeoutMs = 5000;
std::string g_notShownText;
std::atomic<bool> g_notShown{false};

// The desktop where no display can tell its size.
constexpr RECT kNoDisplayDesktop{0, 0, 1024, 768};

std::mutex g_overrideMutex;
std::optional<RECT> g_desktopOverride, g_workOverride;

extern "C" void OnCloseSignal(int number) {
  g_closeSignal = 1;
  ArmCloseWatchdog(number == SIGINT ? "SIGINT" : "SIGTERM");
}

// What was lost of the display or the window, or nullptr.
const char* WindowLoss() {
  if (const char* lost = XWindowLoss()) return lost;
  return g_notShown.load() ? g_notShownText.c_str() : nullptr;
}

// Once the display or the window is lost the video system is no longer
// called on them: some of its calls wait for the server's answer for ever.
// Any thread.
bool DisplayLost() { return WindowLoss() != nullptr; }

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

LPARAM MakeLParam(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}

int StderrBox(const std::string& text, const std::string& caption, unsigned type) {
  return AnswerUnshownBox(text, caption, type);
}

// The video system draws nowhere anybody sees (the dummy and offscreen drivers).
bool OffScreenDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return !driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0;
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

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == kMsgShowBox) {
    const auto* r = reinterpret_cast<const BoxRequest*>(l);
    return ShowBox(*r->text, *r->caption, r->type);
  }
  WNDPROC proc = g_main.proc;
  return proc ? proc(hwnd, msg, w, l) : 0;
}

// The two guards of the calls on the main window. IsMain: the window
// exists; it guards the reads of what the video system keeps of it (place,
// size, flags, title), which ask the server nothing and stay true after a
// loss, so that the close still saves the place. MainIsLive: the window
// exists and neither it nor its display is lost; it guards every call that
// reaches the window system. A caller a guard refuses gives its own failure
// value; teardown still runs without those calls.
bool IsMain(HWND hwnd) { return hwnd && hwnd == g_main.hwnd && g_main.window; }
bool MainIsLive() { return g_main.window && !DisplayLost(); }

// The main window, while it can still be shown.
bool IsShownMain(HWND hwnd) { return IsMain(hwnd) && MainIsLive(); }

void Post(UINT msg, WPARAM w, LPARAM l) {
  if (g_main.hwnd) PostMessage(g_main.hwnd, msg, w, l);
}

RECT Insets() { return GetFrameInsets(g_main.style, false); }

void ApplyTrackLimits() {
  RECT desk;
  GetDesktopRect(desk);
  MINMAXINFO mmi;
  std::memset(&mmi, 0, sizeof mmi);
  mmi.ptMinTrackSize = {1, 1};
  mmi.ptMaxTrackSize = {desk.right - desk.left, desk.bottom - desk.top};
  MainProc(g_main.hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  const RECT in = Insets();
  const int fw = in.left + in.right, fh = in.top + in.bottom;
  SDL_SetWindowMinimumSize(g_main.window, std::max(1, mmi.ptMinTrackSize.x - fw),
                           std::max(1, mmi.ptMinTrackSize.y - fh));
  SDL_SetWindowMaximumSize(g_main.window, std::max(1, mmi.ptMaxTrackSize.x - fw),
                           std::max(1, mmi.ptMaxTrackSize.y - fh));
}

void ShowFrame() {
  if (!MainIsLive() || !g_main.renderer) return;
  SDL_SetRenderDrawColor(g_main.renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_main.renderer);
  if (g_main.haveFrame && g_main.texture && g_main.boxW > 0) {
    const SDL_Rect corner{0, 0, g_main.boxW, g_main.boxH};
    SDL_RenderCopy(g_main.renderer, g_main.texture, &corner, &corner);
  } else if (g_main.haveFrame && g_main.texture) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(g_main.renderer, &w, &h);
    const bool whole = g_main.frame.size() >= static_cast<size_t>(kFrameWidth) * kFrameHeight;
    CopyFrameScaled(g_main.renderer, g_main.texture, w, h, whole ? g_main.frame.data() : nullptr, &g_main.reduced);
  }
  // The software renderer's present waits for the server (XSync).
  WindowSystemCall call("SDL_RenderPresent");
  SDL_RenderPresent(g_main.renderer);
}

// Set by the window's events of one turn; the turn ends with one showing.
bool g_repaintPending = false;

bool PresentNewFrame() {
  if (!MainIsLive() || !g_main.texture || !MainFrameMailbox().Take(g_main.frame)) return false;
  SDL_UpdateTexture(g_main.texture, nullptr, g_main.frame.data(), kFrameWidth * 4);
  g_main.haveFrame = true;
  ShowFrame();
  g_presented.fetch_add(1);
  return true;
}

void SetActive(bool active) {
  if (active == g_main.active) return;
  g_main.active = active;
  if (active) {
    Post(WM_ACTIVATEAPP, 1, 0);
    Post(WM_ACTIVATE, 1, 0);
    Post(WM_SETFOCUS, 0, 0);
  } else {
    // Keys let go while another window has the focus never report it.
    ResetKeyboardState();
    Post(WM_ACTIVATE, 0, 0);
    Post(WM_ACTIVATEAPP, 0, 0);
    Post(WM_KILLFOCUS, 0, 0);
  }
}

WPARAM MouseKeys() {
  WPARAM k = 0;
  if (IsKeyDown(VK_LBUTTON)) k |= MK_LBUTTON;
  if (IsKeyDown(VK_RBUTTON)) k |= MK_RBUTTON;
  if (IsKeyDown(VK_MBUTTON)) k |= MK_MBUTTON;
  if (IsKeyDown(VK_SHIFT)) k |= MK_SHIFT;
  if (IsKeyDown(VK_CONTROL)) k |= MK_CONTROL;
  return k;
}

void MoveClientTo(POINT p);
void KeepPlaceInNewFrame();

void HandleWindowEvent(const SDL_WindowEvent& e) {
  if (!g_main.window || e.windowID != SDL_GetWindowID(g_main.window)) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
      KeepPlaceInNewFrame();
      g_repaintPending = true;
      Post(WM_PAINT, 0, 0);
      break;
    case SDL_WINDOWEVENT_MOVED:
      if (g_main.placing) {
        const POINT place = *g_main.placing;
        const int tries = g_main.placingTries - 1;
        if (place == POINT{e.data1, e.data2} || tries <= 0 || !MainIsLive()) {
          g_main.placing.reset();
        } else {
          MoveClientTo(place);
          g_main.placing = place;
          g_main.placingTries = tries;
        }
      } else if (g_main.framed) {
        // Moved in its frame by the user or the window manager: that place is kept.
        g_main.keptPlace = POINT{e.data1, e.data2};
      }
      Post(WM_MOVE, 0, MakeLParam(e.data1, e.data2));
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      const WPARAM kind = (SDL_GetWindowFlags(g_main.window) & SDL_WINDOW_MAXIMIZED) ? SIZE_MAXIMIZED : SIZE_RESTORED;
      Post(WM_SIZE, kind, MakeLParam(e.data1, e.data2));
      g_repaintPending = true;
      break;
    }
    case SDL_WINDOWEVENT_MINIMIZED: Post(WM_SIZE, SIZE_MINIMIZED, 0); break;
    // Hidden by the program, a window manager or another program destroying it.
    case SDL_WINDOWEVENT_HIDDEN: ProbeWatchedXWindow(); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: SetActive(true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: SetActive(false); break;
    case SDL_WINDOWEVENT_CLOSE: Post(WM_CLOSE, 0, 0); break;
    default: break;
  }
}

void HandleKey(const SDL_KeyboardEvent& e) {
  const int vk = VirtualKeyFromSdl(e.keysym.sym, e.keysym.scancode);
  if (!vk) return;
  const bool down = e.type == SDL_KEYDOWN;
  SetKeyDown(vk, down);
  int reported = vk;  // the procedure sees the side-less modifier codes
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) reported = VK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) reported = VK_CONTROL;
  if (vk == VK_LMENU || vk == VK_RMENU) reported = VK_MENU;
  const bool sys = IsKeyDown(VK_MENU) || vk == VK_F1 + 9;
  LPARAM l = 1 | (static_cast<LPARAM>(e.keysym.scancode & 0xFF) << 16);
  if (e.repeat) l |= LPARAM{1} << 30;
  if (!down) l |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  if (IsKeyEventSwallowed(vk, down)) return;  // held over from a dialog
  if (g_droppingKeys) return;                 // typed while a dialog was open
  Post(down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP), static_cast<WPARAM>(reported), l);
}

void HandleMouseButton(const SDL_MouseButtonEvent& e) {
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  int vk = 0;
  UINT msg = 0;
  switch (e.button) {
    case SDL_BUTTON_LEFT:
      vk = VK_LBUTTON;
      msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      break;
    case SDL_BUTTON_RIGHT:
      vk = VK_RBUTTON;
      msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      break;
    case SDL_BUTTON_MIDDLE:
      vk = VK_MBUTTON;
      msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      break;
    default: return;
  }
  SetKeyDown(vk, down);
  Post(msg, MouseKeys(), MakeLParam(e.x, e.y));
}

constexpr int kPlacingTries = 8;

// A window manager that starts while the window is shown puts it in a
// frame: once the window is shown there, the client area goes back where it
// was (a full screen keeps the screen, its state being on the window), and
// the window takes the focus, which the manager gives to nobody at its start.
void KeepPlaceInNewFrame() {
  if (!g_main.newFrame || !MainIsLive()) return;
  const Uint32 flags = SDL_GetWindowFlags(g_main.window);
  if (!(flags & SDL_WINDOW_SHOWN) || (flags & SDL_WINDOW_MINIMIZED)) return;
  const std::optional<POINT> place = *g_main.newFrame;
  g_main.newFrame.reset();
  if (!g_main.uncovered && !(flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) && place) {
    MoveClientTo(*place);
    g_main.placing = *place;
    g_main.placingTries = kPlacingTries;
  }
  FocusXWindow(g_main.window);
}

// The manager's own moves of the window into its frame come after this
// notice: the place to keep is the one before it.
void HandleXEvent(const SDL_Event& e) {
  bool framed = false;
  if (!g_main.window || DisplayLost() || !IsXFrameNotice(g_main.window, e, &framed)) return;
  const bool wasFramed = g_main.framed;
  g_main.framed = framed;
  if (framed && !wasFramed) g_main.newFrame = g_main.keptPlace;
  KeepPlaceInNewFrame();
}

void HandleEvent(const SDL_Event& e, bool& moved, POINT& movedTo) {
  if (e.type == g_wakeEvent.load()) {
    g_wakePending = false;
    return;
  }
  switch (e.type) {
    case SDL_WINDOWEVENT: HandleWindowEvent(e.window); break;
    case SDL_SYSWMEVENT: HandleXEvent(e); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: HandleKey(e.key); break;
    case SDL_MOUSEMOTION:
      moved = true;
      movedTo = {e.motion.x, e.motion.y};
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: HandleMouseButton(e.button); break;
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING: ForwardSdlTextEvent(e, g_main.hwnd); break;
    case SDL_JOYDEVICEADDED: OpenJoystickDevice(e.jdevice.which); break;
    case SDL_JOYDEVICEREMOVED: CloseJoystickInstance(e.jdevice.which); break;
    default: break;  // SDL_QUIT: the close button and SIGTERM arrive as WM_CLOSE already
  }
}

// A lost display or window closes the program as a close signal does; told once.
void NoticeLoss(const char* lost) {
  if (g_lostNoticed.exchange(true)) return;
  ArmCloseWatchdog("the loss of the window");
  if (g_lostHandler) g_lostHandler(lost);
  Post(WM_CLOSE, kCloseBySignal, 0);
}

bool PollEvent(SDL_Event* e) {
  WindowSystemCall call("SDL_PollEvent");
  return SDL_PollEvent(e) != 0;
}

void DrainEvents(const SDL_Event* first) {
  bool moved = false;
  POINT movedTo{0, 0};
  if (first) HandleEvent(*first, moved, movedTo);
  SDL_Event e;
  // An event may ask the server more (the window's tree, its properties).
  while (!DisplayLost() && PollEvent(&e)) HandleEvent(e, moved, movedTo);
  // One WM_MOUSEMOVE per turn, as the motions of a turn coalesce.
  if (moved) Post(WM_MOUSEMOVE, MouseKeys(), MakeLParam(movedTo.x, movedTo.y));
  // Before the game's window exists the signal waits for it; a box's own
  // window meanwhile is closed by it.
  if (g_closeSignal && g_main.hwnd) {
    if (g_main.boxW == 0) g_closeSignal = 0;
    Post(WM_CLOSE, kCloseBySignal, 0);
  }
  if (const char* lost = WindowLoss()) NoticeLoss(lost);
  PollJoysticks();
  // Shown, uncovered and resized in one turn: the window is drawn once.
  if (!PresentNewFrame() && g_repaintPending) ShowFrame();
  g_repaintPending = false;
}

}  // namespace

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
  // SIGTERM and SIGINT are ours (WM_CLOSE), not SDL's SDL_QUIT.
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
  if (driver && std::strcmp(driver, "x11") == 0) SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  g_sdlUp = true;
  EnsureMessageQueue();
  g_mainThreadId = GetCurrentThreadId();
  SetQueueWakeHook(g_mainThreadId.load(), Wake);
  MainFrameMailbox().SetWakeHook(Wake);
  SetMessageBoxHandler(BoxHandler);
  InstallCloseSignals();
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

void InstallCloseSignals() {
  if (g_signalsInstalled.exchange(true)) return;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnCloseSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // A signal blocked by whoever started us, and sent meanwhile, comes now.
  sigset_t ours;
  sigemptyset(&ours);
  sigaddset(&ours, SIGTERM);
  sigaddset(&ours, SIGINT);
  pthread_sigmask(SIG_UNBLOCK, &ours, nullptr);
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

namespace {
// The SDL window, renderer and frame texture of the main window (or of a
// box's own window); false with g_error set.
bool CreateSdlWindow(const std::string& titleCp932, int x, int y, int cw, int ch, Uint32 flags) {
  const std::string title = Cp932ToUtf8(titleCp932);
  SDL_Window* win = SDL_CreateWindow(title.c_str(), x, y, cw, ch, flags);
  if (!win) {
    g_error = SDL_GetError();
    return false;
  }
  SetXWindowName(win, title);
  SDL_Renderer* ren = SDL_CreateRenderer(win, -1, 0);
  if (!ren) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
  SDL_Texture* tex =
      ren ? SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kFrameWidth, kFrameHeight)
          : nullptr;
  if (!tex) {
    g_error = SDL_GetError();
    if (ren) SDL_DestroyRenderer(ren);
    SDL_DestroyWindow(win);
    return false;
  }
  g_main.window = win;
  g_main.renderer = ren;
  g_main.texture = tex;
  WatchXWindow(win);
  return true;
}
}  // namespace

HWND CreateMainWindow(WNDPROC proc, const std::string& titleCp932, uint32_t style, int x, int y, int w, int h) {
  if (!g_sdlUp.load() || g_main.hwnd) {
    g_error = g_main.hwnd ? "the main window exists already" : "the window system is not started";
    return nullptr;
  }
  style &= ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  const RECT in = GetFrameInsets(style, false);
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
  if (!(style & WS_CAPTION)) flags |= SDL_WINDOW_BORDERLESS;
  const int cw = std::max(1, w - in.left - in.right), ch = std::max(1, h - in.top - in.bottom);
  if (!CreateSdlWindow(titleCp932, x + in.left, y + in.top, cw, ch, flags)) return nullptr;
  g_main.keptPlace = POINT{x + in.left, y + in.top};
  g_main.style = style;
  g_main.proc = std::move(proc);
  g_main.active = false;
  g_main.haveFrame = false;
  g_main.hwnd = CreateMessageWindow(MainProc);
  g_mainHwnd = g_main.hwnd;
  ApplyTrackLimits();
  MainProc(g_main.hwnd, WM_CREATE, 0, 0);
  return g_main.hwnd;
}

HWND CreateBoxWindow(WNDPROC proc, const std::string& titleCp932, int clientW, int clientH) {
  if (!g_sdlUp.load() || g_main.hwnd) {
    g_error = g_main.hwnd ? "the main window exists already" : "the window system is not started";
    return nullptr;
  }
  const int cw = std::clamp(clientW, 1, kFrameWidth), ch = std::clamp(clientH, 1, kFrameHeight);
  // Above other windows, such as a running copy's full screen, so that the question is seen.
  if (!CreateSdlWindow(titleCp932, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cw, ch,
                       SDL_WINDOW_HIDDEN | SDL_WINDOW_ALWAYS_ON_TOP))
    return nullptr;
  g_main.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  g_main.proc = std::move(proc);
  g_main.active = false;
  g_main.haveFrame = false;
  g_main.boxW = cw;
  g_main.boxH = ch;
  g_main.hwnd = CreateMessageWindow(MainProc);
  g_mainHwnd = g_main.hwnd;
  MainProc(g_main.hwnd, WM_CREATE, 0, 0);
  return g_main.hwnd;
}

HWND GetMainWindow() { return g_mainHwnd.load(); }

std::string GetWindowError() { return g_error; }

bool DestroyWindow(HWND hwnd) {
  if (!IsMain(hwnd)) return false;
  MainProc(hwnd, WM_DESTROY, 0, 0);
  g_mainHwnd = nullptr;
  DestroyMessageWindow(hwnd);
  // A box's last picture is not the next window's first.
  if (g_main.boxW > 0) MainFrameMailbox().Take(g_main.frame);
  // Each call only while nothing is lost: a connection found broken in one
  // is not waited on by the next.
  {
    WindowSystemCall call("SDL_DestroyRenderer");
    if (MainIsLive() && g_main.reduced) SDL_DestroyTexture(g_main.reduced);
    if (MainIsLive()) SDL_DestroyTexture(g_main.texture);
    if (MainIsLive()) SDL_DestroyRenderer(g_main.renderer);
  }
  // Where nobody hands the focus on, a box gives back what it took.
  if (MainIsLive() && g_main.boxW > 0 && g_main.focusBefore) GiveXFocusBack(g_main.window, g_main.focusBefore);
  if (MainIsLive()) {
    // A shown window is unmapped first, and SDL waits for the server's notice of it.
    WindowSystemCall call("SDL_DestroyWindow");
    SDL_DestroyWindow(g_main.window);
  }
  g_main = MainWindow{};
  return true;
}

namespace {
// Puts the client area's corner at p. A window manager puts its frame's
// corner where a window is asked to be, so inside a frame the window is
// asked to be that far up and left of p; SDL takes off the frame it knows
// of itself. A hidden window has no frame yet: it goes where asked, and
// again once it is shown.
void MoveClientTo(POINT p) {
  g_main.keptPlace = p;
  g_main.placing.reset();
  int left = 0, top = 0;
  if (XFrameOffset(g_main.window, &left, &top)) {
    int knownTop = 0, knownLeft = 0, knownBottom = 0, knownRight = 0;
    if (SDL_GetWindowBordersSize(g_main.window, &knownTop, &knownLeft, &knownBottom, &knownRight) != 0)
      knownTop = knownLeft = 0;
    SDL_SetWindowPosition(g_main.window, p.x - left + knownLeft, p.y - top + knownTop);
    g_main.pendingPlace.reset();
    return;
  }
  SDL_SetWindowPosition(g_main.window, p.x, p.y);
  if (!(SDL_GetWindowFlags(g_main.window) & SDL_WINDOW_SHOWN)) g_main.pendingPlace = p;
}

// Once shown, a window placed while hidden is put where it was asked to be
// (a full-screen window keeps the screen).
void PlaceOnceShown() {
  if (!g_main.pendingPlace) return;
  const POINT p = *g_main.pendingPlace;
  g_main.pendingPlace.reset();
  if (!(SDL_GetWindowFlags(g_main.window) & SDL_WINDOW_FULLSCREEN)) MoveClientTo(p);
}

// The window manager did not show the main window in time: it is given up
// as lost, which is told at once, and the program closes.
void GiveUpUnshownWindow() {
  g_notShownText = "the window was not shown within " + std::to_string(kShowTimeoutMs / 1000) +
                   " seconds (window manager: " + EscapeControlChars(XWindowManagerName(g_main.window)) + ")";
  g_notShown = true;
  NoticeLoss(g_notShownText.c_str());
}

// Maps the main window, waiting for the window manager no longer than
// kShowTimeoutMs, nor once a close is under way. False when it is not
// mapped.
bool MapMainWindow() {
  const XMapResult r =
      MapXWindowWithin(g_main.window, kShowTimeoutMs, [] { return g_closeSignal != 0 || CloseWatchdogArmed(); });
  if (r == XMapResult::TimedOut) GiveUpUnshownWindow();
  return r == XMapResult::Mapped;
}

// SDL_ShowWindow waits for the map without an end; it is called once the
// window is mapped, when it returns at once. False when not shown.
bool ShowSdlWindow() {
  if (!(SDL_GetWindowFlags(g_main.window) & SDL_WINDOW_SHOWN)) {
    if (!MapMainWindow()) return false;
    // A window manager that maps a window frames it first.
    int left = 0, top = 0;
    g_main.framed = XFrameOffset(g_main.window, &left, &top);
  }
  WindowSystemCall call("SDL_ShowWindow");
  SDL_ShowWindow(g_main.window);
  return true;
}
}  // namespace

bool ShowWindow(HWND hwnd, int command) {
  if (!IsShownMain(hwnd)) return false;
  const bool wasVisible = (SDL_GetWindowFlags(g_main.window) & SDL_WINDOW_SHOWN) != 0;
  // A window that can never get the focus counts as active while it is shown
  // and not minimised, so the game runs headless as it does on a desktop.
  if (OffScreenDriver()) SetActive(command != SW_HIDE && command != SW_MINIMIZE && command != SW_SHOWMINIMIZED);
  if (command == SW_HIDE) {
    WindowSystemCall call("SDL_HideWindow");
    SDL_HideWindow(g_main.window);
    return wasVisible;
  }
  if (!ShowSdlWindow()) return wasVisible;
  PlaceOnceShown();
  switch (command) {
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: {
      WindowSystemCall call("SDL_MinimizeWindow");
      SDL_MinimizeWindow(g_main.window);
      break;
    }
    case SW_SHOWMAXIMIZED: {
      WindowSystemCall call("SDL_MaximizeWindow");
      SDL_MaximizeWindow(g_main.window);
      break;
    }
    case SW_RESTORE:
      // A minimised window is mapped again first: SDL would wait for that without an end too.
      if (MapMainWindow()) {
        WindowSystemCall call("SDL_RestoreWindow");
        SDL_RestoreWindow(g_main.window);
      }
      break;
    default: SDL_RaiseWindow(g_main.window); break;
  }
  // Shown, the window takes the focus, also where no window manager gives it.
  if (!wasVisible && command != SW_SHOWMINIMIZED && command != SW_MINIMIZE) FocusXWindow(g_main.window);
  return wasVisible;
}

namespace {
void WarpCursor(POINT p) {
  int wx = 0, wy = 0, cw = 0, ch = 0;
  SDL_GetWindowPosition(g_main.window, &wx, &wy);
  SDL_GetWindowSize(g_main.window, &cw, &ch);
  const PresentRect r = ComputePresentRect(cw, ch);
  if (r.w <= 0 || r.h <= 0) return;
  SDL_WarpMouseInWindow(g_main.window, r.x + (p.x - wx) * r.w / kFrameWidth, r.y + (p.y - wy) * r.h / kFrameHeight);
}
}  // namespace

bool SetCursorPos(int x, int y) {
  if (!MainIsLive()) return false;
  WindowSystemCall call("SDL_WarpMouseInWindow");
  if (SDL_GetWindowFlags(g_main.window) & SDL_WINDOW_SHOWN) {
    g_main.pendingCursor.reset();
    WarpCursor({x, y});
  } else {
    g_main.pendingCursor = POINT{x, y};
  }
  return true;
}

bool RevealMainWindowForModal() {
  if (!MainIsLive()) return false;
  WindowSystemCall call("SDL_RaiseWindow");
  const bool hidden = (SDL_GetWindowFlags(g_main.window) & SDL_WINDOW_SHOWN) == 0;
  // A box's own window gives back the focus it takes (the video system takes
  // it when it shows a window without a window manager).
  if (hidden && g_main.boxW > 0) g_main.focusBefore = XFocusHolder(g_main.window);
  // Focus given to a window that is not shown is an X error.
  if (!ShowSdlWindow()) return hidden;
  PlaceOnceShown();
  SDL_RaiseWindow(g_main.window);
  // Without a window manager nobody else hands out the focus; keys go to the dialog.
  SDL_SetWindowInputFocus(g_main.window);
  if (g_main.pendingCursor) {
    WarpCursor(*g_main.pendingCursor);
    g_main.pendingCursor.reset();
  }
  return hidden;
}

bool SetWindowPos(HWND hwnd, int x, int y, int w, int h) {
  if (!IsShownMain(hwnd)) return false;
  WindowSystemCall call("SDL_SetWindowPosition");
  const RECT in = Insets();
  SDL_SetWindowSize(g_main.window, std::max(1, w - in.left - in.right), std::max(1, h - in.top - in.bottom));
  MoveClientTo({x + in.left, y + in.top});
  return true;
}

bool GetWindowRect(HWND hwnd, RECT& rect) {
  if (!IsMain(hwnd)) return false;
  int x, y, w, h;
  SDL_GetWindowPosition(g_main.window, &x, &y);
  SDL_GetWindowSize(g_main.window, &w, &h);
  const RECT in = Insets();
  rect = {x - in.left, y - in.top, x + w + in.right, y + h + in.bottom};
  return true;
}

bool GetClientRect(HWND hwnd, RECT& rect) {
  if (!IsMain(hwnd)) return false;
  if (g_main.boxW > 0) {
    rect = {0, 0, kFrameWidth, kFrameHeight};
    return true;
  }
  int w, h;
  SDL_GetWindowSize(g_main.window, &w, &h);
  rect = {0, 0, w, h};
  return true;
}

bool ClientToScreen(HWND hwnd, POINT& point) {
  if (!IsMain(hwnd)) return false;
  int x, y;
  SDL_GetWindowPosition(g_main.window, &x, &y);
  point.x += x;
  point.y += y;
  return true;
}

bool ScreenToClient(HWND hwnd, POINT& point) {
  if (!IsMain(hwnd)) return false;
  int x, y;
  SDL_GetWindowPosition(g_main.window, &x, &y);
  point.x -= x;
  point.y -= y;
  return true;
}

bool GetCursorPos(POINT& point) {
  if (!g_sdlUp.load() || DisplayLost()) return false;
  WindowSystemCall call("SDL_GetGlobalMouseState");
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  point = {x, y};
  return true;
}

int32_t GetWindowLong(HWND hwnd, int index) {
  if (!IsMain(hwnd) || index != GWL_STYLE) return 0;
  uint32_t style = g_main.style;
  const Uint32 f = SDL_GetWindowFlags(g_main.window);
  if (f & SDL_WINDOW_SHOWN) style |= WS_VISIBLE;
  if (f & SDL_WINDOW_MINIMIZED) style |= WS_MINIMIZE;
  if (f & SDL_WINDOW_MAXIMIZED) style |= WS_MAXIMIZE;
  return static_cast<int32_t>(style);
}

int32_t SetWindowLong(HWND hwnd, int index, int32_t value) {
  if (!IsShownMain(hwnd) || index != GWL_STYLE) return 0;
  WindowSystemCall call("SDL_SetWindowBordered");
  const int32_t old = GetWindowLong(hwnd, index);
  // The client area keeps its size; the outer size follows the new frame.
  g_main.style = static_cast<uint32_t>(value) & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
  SDL_SetWindowResizable(g_main.window, (g_main.style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowBordered(g_main.window, (g_main.style & WS_CAPTION) ? SDL_TRUE : SDL_FALSE);
  ApplyTrackLimits();
  return old;
}

bool SetWindowText(HWND hwnd, const std::string& textCp932) {
  if (!IsShownMain(hwnd)) return false;
  WindowSystemCall call("SDL_SetWindowTitle");
  const std::string title = Cp932ToUtf8(textCp932);
  SDL_SetWindowTitle(g_main.window, title.c_str());
  SetXWindowName(g_main.window, title);
  return true;
}

bool HasWindowText(HWND hwnd) {
  if (!IsMain(hwnd)) return false;
  const char* title = SDL_GetWindowTitle(g_main.window);
  return title && *title;
}

bool IsZoomed(HWND hwnd) { return IsMain(hwnd) && (SDL_GetWindowFlags(g_main.window) & SDL_WINDOW_MAXIMIZED); }

bool IsIconic(HWND hwnd) { return IsMain(hwnd) && (SDL_GetWindowFlags(g_main.window) & SDL_WINDOW_MINIMIZED); }

namespace {
// Full screen where no window manager makes a window so: the window covers
// the display by its own place and size, without its frame, and goes back
// to its place and size after.
void CoverDisplay(bool on) {
  if (on == g_main.uncovered.has_value()) return;
  SDL_Window* w = g_main.window;
  // A window manager that comes later shows it so too.
  SetXFullScreenState(w, on);
  if (on) {
    SDL_Rect before;
    SDL_GetWindowPosition(w, &before.x, &before.y);
    SDL_GetWindowSize(w, &before.w, &before.h);
    g_main.uncovered = before;
    RECT desk;
    GetDesktopRect(desk);
    SDL_SetWindowBordered(w, SDL_FALSE);
    SDL_SetWindowMaximumSize(w, desk.right - desk.left, desk.bottom - desk.top);
    SDL_SetWindowSize(w, desk.right - desk.left, desk.bottom - desk.top);
    MoveClientTo({desk.left, desk.top});
  } else {
    const SDL_Rect before = *g_main.uncovered;
    g_main.uncovered.reset();
    SDL_SetWindowBordered(w, (g_main.style & WS_CAPTION) ? SDL_TRUE : SDL_FALSE);
    ApplyTrackLimits();
    SDL_SetWindowSize(w, before.w, before.h);
    MoveClientTo({before.x, before.y});
  }
}
}  // namespace

bool SetFullScreen(HWND hwnd, bool on) {
  if (!IsShownMain(hwnd)) return false;
  WindowSystemCall call("SDL_SetWindowFullscreen");
  // A full screen made without a window manager is ended the same way once one has come.
  if (g_main.uncovered || !FullScreenByWindowManager(g_main.window)) {
    CoverDisplay(on);
    return true;
  }
  return SDL_SetWindowFullscreen(g_main.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

void PumpWindowEvents() {
  if (g_sdlUp.load()) DrainEvents(nullptr);
}

void DropQueuedKeys() {
  if (g_sdlUp.load()) {
    g_droppingKeys = true;
    DrainEvents(nullptr);
    g_droppingKeys = false;
  }
  constexpr UINT kKeyFirst = 0x0100, kKeyLast = 0x0109;
  for (MSG m; PeekMessage(&m, nullptr, kKeyFirst, kKeyLast, PM_REMOVE);) {
  }
  SwallowHeldKeys();
}

bool PeekWindowMessage(MSG* msg) {
  PumpWindowEvents();
  return PeekMessage(msg, nullptr, 0, 0, PM_REMOVE);
}

bool WaitWindowMessage(uint32_t timeoutMs) {
  if (!g_sdlUp.load()) return WaitMessage(timeoutMs);
  MSG m;
  PumpWindowEvents();
  if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) return true;
  const uint64_t start = SDL_GetTicks64();
  for (;;) {
    const uint64_t elapsed = SDL_GetTicks64() - start;
    if (timeoutMs != UINT32_MAX && elapsed >= timeoutMs) return false;
    // Short slices: a close signal sets only a flag.
    const uint64_t left = timeoutMs == UINT32_MAX ? 50 : timeoutMs - elapsed;
    const int slice = static_cast<int>(std::min<uint64_t>(left, 50));
    SDL_Event e;
    bool got = false;
    if (DisplayLost()) {
      WaitMessage(static_cast<uint32_t>(slice));  // only the queue is left
      DrainEvents(nullptr);
    } else {
      {
        WindowSystemCall call("SDL_WaitEventTimeout");
        got = SDL_WaitEventTimeout(&e, slice) != 0;
      }
      DrainEvents(got ? &e : nullptr);
    }
    // PM_NOREMOVE also runs the sends that woke us.
    if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE) || got) return true;
  }
}

uint64_t PresentedFrameCount() { return g_presented.load(); }

bool CopyShownFrame(std::vector<uint32_t>& frame) {
  if (!g_main.haveFrame) return false;
  frame = g_main.frame;
  return true;
}

}  // namespace platform
