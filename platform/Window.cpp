#include "platform/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/CloseWatchdog.h"
#include "platform/CodePage.h"
#include "platform/FrameMailbox.h"
#include "platform/FrameScaling.h"
#include "platform/WindowState.h"
#include "platform/XErrors.h"
#include "platform/XWindowManager.h"

// The main window and a box's own window: made, shown, placed, sized and
// destroyed.
namespace platform {
namespace window_impl {

bool IsMain(HWND hwnd) { return hwnd && hwnd == g_main.hwnd && g_main.window; }
bool MainIsLive() { return g_main.window && !DisplayLost(); }

bool IsShownMain(HWND hwnd) { return IsMain(hwnd) && MainIsLive(); }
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

}  // namespace window_impl

using namespace window_impl;

namespace {
// Where nobody hands the focus on, a box's own window gives back what it
// took, to the window that had it (another program's too), before it is
// hidden or destroyed: hidden first, the focus would be nobody's.
void GiveBoxFocusBack() {
  if (!MainIsLive() || g_main.boxW == 0 || !g_main.focusBefore) return;
  GiveXFocusBack(g_main.window, g_main.focusBefore);
  g_main.focusBefore = 0;
}
}  // namespace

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
  GiveBoxFocusBack();
  if (MainIsLive()) {
    // A shown window is unmapped first, and SDL waits for the server's notice of it.
    WindowSystemCall call("SDL_DestroyWindow");
    SDL_DestroyWindow(g_main.window);
  }
  g_main = MainWindow{};
  return true;
}

bool ShowWindow(HWND hwnd, int command) {
  if (!IsShownMain(hwnd)) return false;
  const bool wasVisible = (SDL_GetWindowFlags(g_main.window) & SDL_WINDOW_SHOWN) != 0;
  // A window that can never get the focus counts as active while it is shown
  // and not minimised, so the game runs headless as it does on a desktop.
  if (OffScreenDriver()) SetActive(command != SW_HIDE && command != SW_MINIMIZE && command != SW_SHOWMINIMIZED);
  if (command == SW_HIDE) {
    GiveBoxFocusBack();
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
  if (!wasVisible && command != SW_SHOWMINIMIZED && command != SW_MINIMIZE) TakeTheFocusOnShow();
  return wasVisible;
}

namespace {
void WarpCursor(POINT p) {
  const POINT corner = ClientCorner();
  const int wx = corner.x, wy = corner.y;
  int cw = 0, ch = 0;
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
  const POINT corner = ClientCorner();
  const int x = corner.x, y = corner.y;
  int w = 0, h = 0;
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
  const POINT corner = ClientCorner();
  point.x += corner.x;
  point.y += corner.y;
  return true;
}

bool ScreenToClient(HWND hwnd, POINT& point) {
  if (!IsMain(hwnd)) return false;
  const POINT corner = ClientCorner();
  point.x -= corner.x;
  point.y -= corner.y;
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

}  // namespace platform
