#include <SDL.h>

#include <optional>

#include "platform/Clock.h"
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

// Puts the client area's corner at p. On X the request is made with the
// frame the window is in now, and checked against where the client is at
// each move the server tells of, a few times at most, since a window manager
// may still change its frame meanwhile. A hidden window has no frame yet: it
// goes where asked, and again once it is shown.
void MoveClientTo(POINT p) {
  g_main.keptPlace = p;
  g_main.adopted.reset();
  g_main.placing.reset();
  g_main.clientAt.reset();
  const bool shown = (SDL_GetWindowFlags(g_main.window) & SDL_WINDOW_SHOWN) != 0;
  const XClientMove move = MoveXClient(g_main.window, p.x, p.y);
  if (move == XClientMove::NotOnX) {
    g_main.placingHeldUntil = 0;
    SDL_SetWindowPosition(g_main.window, p.x, p.y);
    if (!shown) g_main.pendingPlace = p;
    return;
  }
  if (move == XClientMove::Held) {
    if (!g_main.placingHeldUntil) g_main.placingHeldUntil = MonotonicMs() + kShowTimeoutMs;
  } else {
    g_main.placingHeldUntil = 0;
  }
  int left = 0, top = 0;
  if (XFrameOffset(g_main.window, &left, &top)) {
    g_main.pendingPlace.reset();
    g_main.placing = p;
    g_main.placingTries = kPlacingTries;
    return;
  }
  if (!shown) g_main.pendingPlace = p;
}

void AskForAHeldPlaceAgain() {
  if (!g_main.placingHeldUntil) return;
  if (!g_main.placing || !MainIsLive() || MonotonicMs() >= g_main.placingHeldUntil) {
    // Never taken: the client stays where its manager puts it.
    g_main.placingHeldUntil = 0;
    g_main.placing.reset();
    return;
  }
  const int tries = g_main.placingTries;
  MoveClientTo(*g_main.placing);
  g_main.placingTries = tries;
}

POINT ClientCorner() {
  if (!g_main.pendingPlace) {
    int x = 0, y = 0;
    if (MainIsLive() && XClientOrigin(g_main.window, &x, &y)) g_main.clientAt = POINT{x, y};
    if (g_main.clientAt) return *g_main.clientAt;
  }
  if (g_main.pendingPlace) return *g_main.pendingPlace;
  int x = 0, y = 0;
  SDL_GetWindowPosition(g_main.window, &x, &y);
  return {x, y};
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
      MapXWindowWithin(g_main.window, kShowTimeoutMs, [] { return CloseSignalPending() || CloseWatchdogArmed(); });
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
// was (a full screen made by the manager keeps the screen, its state being
// on the window), and the window takes the focus, which the manager gives to
// nobody at its start: it asks until it has it, as on a show, since a
// manager still starting may drop an ask. With notices of the window still
// to be handled, the tree read now may be ahead of them (the user may have
// dragged the new frame already): the client is put back by what the
// manager's word on its place tells. A window covering the display by itself goes back over it at
// once, whatever the manager moved since: its place is the display's.
void KeepPlaceInNewFrame() {
  if (!g_main.newFrame || !MainIsLive()) return;
  const Uint32 flags = SDL_GetWindowFlags(g_main.window);
  if (!(flags & SDL_WINDOW_SHOWN) || (flags & SDL_WINDOW_MINIMIZED)) return;
  const std::optional<POINT> place = *g_main.newFrame;
  g_main.newFrame.reset();
  if (!(flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN)) && place) {
    if (!g_main.uncovered && XNoticeQueued(g_main.window)) {
      g_main.adopted = place;
    } else {
      MoveClientTo(*place);
    }
  }
  TakeTheFocusOnShow();
}

void TakeTheFocusOnShow() {
  FocusXWindow(g_main.window);
  const long long now = MonotonicMs();
  g_main.focusAgainAt = now + kFocusAgainMs;
  g_main.focusAskedUntil = now + kShowTimeoutMs;
}

void AskForTheFocusAgain() {
  if (!g_main.focusAskedUntil) return;
  const long long now = MonotonicMs();
  const Uint32 flags = MainIsLive() ? SDL_GetWindowFlags(g_main.window) : 0;
  // Hidden, minimised or lost since, or asked long enough (given the focus,
  // it asks no more: SetActive).
  if (!(flags & SDL_WINDOW_SHOWN) || (flags & SDL_WINDOW_MINIMIZED) || now >= g_main.focusAskedUntil) {
    g_main.focusAskedUntil = 0;
    return;
  }
  if (now < g_main.focusAgainAt) return;
  g_main.focusAgainAt = now + kFocusAgainMs;
  FocusXWindow(g_main.window);
}

namespace {
std::optional<MainWindow::InFrame> InFrameOf(const XClientPlace& at) {
  if (!at.frame) return std::nullopt;
  return MainWindow::InFrame{{at.left, at.top}, {at.x, at.y}, at.frame};
}

// The server told of a move of the window (its own or a window manager's):
// while the window is being put in its place, the client's corner is read
// and the place asked for again until it is there; otherwise, in a frame and
// neither full screen nor maximised, where the manager says the user or it
// put the client is the place kept. That place is the notice's own, not
// read now: by now the manager may have let the window go (and moved it).
// A manager that changes its frame round the client (a title bar or border
// of another size) may move the client with it: the client goes back where
// it was when that frame was last seen, however late the change comes. The
// tree read now may already be another manager's frame, whose notice is
// still to come: only a change within the same frame counts.
void FollowMove(const std::optional<POINT>& told) {
  // The corner and the place in the frame from one look: a title bar that
  // grows between two looks would make the grown place seem the old one's.
  XClientPlace at;
  if (!ReadXClientPlace(g_main.window, &at)) return;
  const int x = at.x, y = at.y;
  g_main.clientAt = POINT{x, y};
  const std::optional<MainWindow::InFrame> inFrame = InFrameOf(at);
  const std::optional<MainWindow::InFrame>& was = g_main.inFrame;
  if (g_main.placing) {
    const POINT place = *g_main.placing;
    // A move made while the request was held answers no request of ours.
    const int tries = g_main.placingTries - (g_main.placingHeldUntil ? 0 : 1);
    if (place == POINT{x, y} || tries <= 0) {
      g_main.placing.reset();
      g_main.inFrame = inFrame;
    } else {
      MoveClientTo(place);
      g_main.placingTries = tries;
    }
    return;
  }
  const Uint32 flags = SDL_GetWindowFlags(g_main.window);
  if (!g_main.framed || g_main.uncovered || (flags & (SDL_WINDOW_MAXIMIZED | SDL_WINDOW_FULLSCREEN))) {
    g_main.inFrame.reset();
    g_main.adopted.reset();
    return;
  }
  // Put in a new frame unseen: the manager's first word on the place after
  // it tells how far it moved the client by framing it, and the client goes
  // back by as much from where it is now, a drag since kept. Without that
  // word by the last notice, the client goes back to the place kept. While
  // another frame is to come, the place kept holds.
  if (g_main.adopted) {
    const POINT kept = *g_main.adopted;
    if (XFrameNoticeQueued(g_main.window)) return;
    if (told) {
      g_main.adopted.reset();
      const POINT moved{told->x - kept.x, told->y - kept.y};
      if (moved != POINT{0, 0}) {
        MoveClientTo(POINT{x - moved.x, y - moved.y});
        return;
      }
    } else if (!XNoticeQueued(g_main.window)) {
      MoveClientTo(kept);
      return;
    } else {
      return;
    }
  }
  // The window was put into another parent after this notice: the frame
  // read now (whose id may be the old frame's, reused) is not the one the
  // notice tells of. The manager's word on the place holds; where the
  // client sits in its frame is learnt afresh.
  if (XFrameNoticeQueued(g_main.window)) {
    g_main.inFrame.reset();
    if (told) g_main.keptPlace = *told;
    return;
  }
  if (inFrame && was && inFrame->frame == was->frame && inFrame->offset != was->offset) {
    // The client stays where it was (the manager may have kept it there itself).
    const POINT place = was->at;
    if (place == POINT{x, y}) {
      g_main.inFrame = inFrame;
    } else {
      MoveClientTo(place);
    }
    return;
  }
  g_main.inFrame = inFrame;
  if (told) g_main.keptPlace = *told;
}
}  // namespace

// The manager's own moves of the window into its frame come after its
// notice: the place to keep is the one before it.
void HandleXEvent(const SDL_Event& e) {
  if (!g_main.window || DisplayLost()) return;
  bool told = false;
  int tx = 0, ty = 0;
  if (IsXMoveNotice(g_main.window, e, &told, &tx, &ty)) {
    FollowMove(told ? std::optional<POINT>(POINT{tx, ty}) : std::nullopt);
    return;
  }
  bool framed = false;
  if (!IsXFrameNotice(g_main.window, e, &framed)) return;
  const bool wasFramed = g_main.framed;
  g_main.framed = framed;
  // A window its manager hides and shows again (another desktop and back)
  // stays in the frame it had: where it sat there still holds.
  if (framed != wasFramed) g_main.inFrame.reset();
  if (framed && !wasFramed) g_main.newFrame = g_main.keptPlace;
  KeepPlaceInNewFrame();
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
    const POINT corner = ClientCorner();
    ClientRect before{corner.x, corner.y, 0, 0};
    SDL_GetWindowSize(w, &before.w, &before.h);
    g_main.uncovered = before;
    RECT desk;
    GetDesktopRect(desk);
    SDL_SetWindowBordered(w, SDL_FALSE);
    SDL_SetWindowMaximumSize(w, desk.right - desk.left, desk.bottom - desk.top);
    SDL_SetWindowSize(w, desk.right - desk.left, desk.bottom - desk.top);
    MoveClientTo({desk.left, desk.top});
  } else {
    const ClientRect before = *g_main.uncovered;
    g_main.uncovered.reset();
    SDL_SetWindowBordered(w, (g_main.style & WS_CAPTION) ? SDL_TRUE : SDL_FALSE);
    ApplyTrackLimits();
    SDL_SetWindowSize(w, before.w, before.h);
    MoveClientTo({before.x, before.y});
  }
}

}  // namespace platform::window_impl
