#include <SDL.h>

#include <optional>

#include "platform/CloseWatchdog.h"
#include "platform/Window.h"
#include "platform/WindowState.h"
#include "platform/XErrors.h"
#include "platform/XWindowManager.h"

// The main window's place and frame on X: the client area is put and kept
// where it was asked to be, whatever frame a window manager puts round it.
namespace platform::window_impl {
namespace {

constexpr int kPlacingTries = 8;

}  // namespace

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

// A move that SDL reports: answered while the window is being put back in
// its place; otherwise, framed, the place the user or the manager gave it.
void NoteWindowMoved(int x, int y) {
  if (g_main.placing) {
    const POINT place = *g_main.placing;
    const int tries = g_main.placingTries - 1;
    if (place == POINT{x, y} || tries <= 0 || !MainIsLive()) {
      g_main.placing.reset();
    } else {
      MoveClientTo(place);
      g_main.placing = place;
      g_main.placingTries = tries;
    }
  } else if (g_main.framed) {
    // Moved in its frame by the user or the window manager: that place is kept.
    g_main.keptPlace = POINT{x, y};
  }
}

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

}  // namespace platform::window_impl
