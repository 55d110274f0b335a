#pragma once
// What a window manager on X does with the main window that SDL does not
// tell: the frame it puts around the window, whether it maps the window at
// all, its name, and the window's name for window managers that read only
// WM_NAME. Off X these do nothing.
#include <functional>
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

namespace platform {

// The client area's offset from the outer corner of the frame a reparenting
// window manager put the window in, read from the window tree. False when
// the window is not on X or has no such frame (no window manager, or not
// shown yet). `frame`, when given, is set to the frame's X window id.
bool XFrameOffset(SDL_Window* window, int* left, int* top, unsigned long* frame = nullptr);

// The client area's corner on the screen, read from the server (the window
// tree, whatever frames it); false when the window is not on X.
bool XClientOrigin(SDL_Window* window, int* x, int* y);

// Where the client area is: its corner on the screen and, when a reparenting
// window manager frames it, its offset from the frame's outer corner and the
// frame's X window id (0 when unframed), the corner and the offset from one
// look at the frame. False when the window is not on X.
struct XClientPlace {
  int x = 0, y = 0;
  int left = 0, top = 0;
  unsigned long frame = 0;
};
bool ReadXClientPlace(SDL_Window* window, XClientPlace* place);

// Asks for the client area's corner to be at x, y on the screen. Unframed,
// the window is moved there. In a frame, the request is moved up and left
// by where the client sits in its frame, from the frame's outer corner (its
// own border included), as a window manager puts the frame's outer corner
// where a window asks to be (north-west gravity). Held, no request made,
// while the client is in a frame whose manager does not yet take its
// requests (one still putting it there): the server would move the client
// within the frame instead. NotOnX when the window is not on X.
enum class XClientMove { Asked, Held, NotOnX };
XClientMove MoveXClient(SDL_Window* window, int x, int y);

// True when `event` (an SDL_SYSWMEVENT) tells that the window was moved or
// sized (a ConfigureNotify of the window, the server's or a window
// manager's). *told: the event is a window manager's, whose x, y (*x, *y)
// are the client area's corner on the screen when it was sent.
bool IsXMoveNotice(SDL_Window* window, const SDL_Event& event, bool* told, int* x, int* y);

// True unless the window is on X without a window manager that follows the
// desktop conventions (EWMH): only such a manager makes a window full screen
// when asked.
bool FullScreenByWindowManager(SDL_Window* window);

// The running window manager's name (_NET_WM_NAME of the window that
// _NET_SUPPORTING_WM_CHECK names), "unnamed" for one that gives none, "none"
// when no program manages windows.
std::string XWindowManagerName(SDL_Window* window);

// How asking for the window to be mapped ended.
enum class XMapResult {
  Mapped,    // it is mapped (or it is not on X: nothing was asked)
  Stopped,   // `stop` held first
  Lost,      // the connection broke or the window was destroyed
  TimedOut,  // the window manager did not map it in time
};
// Asks for the window to be mapped and raised, as SDL does to show it, and
// waits until it is, `stop` holds, the window or its connection is lost, or
// `timeoutMs` pass; the request is made again every quarter second meanwhile,
// since a window manager that is still starting drops one. Once mapped, SDL's
// own show returns without waiting.
XMapResult MapXWindowWithin(SDL_Window* window, int timeoutMs, const std::function<bool()>& stop);

// Gives the shown window the input focus: asked of a window manager that
// follows the desktop conventions, taken directly otherwise (where nobody
// else hands it out). A window that is not viewable yet is left as it is.
void FocusXWindow(SDL_Window* window);
// The window that has the input focus now (0 for none, 1 for the pointer's
// window), on the window's display; 0 off X.
unsigned long XFocusHolder(SDL_Window* window);
// Where no window manager hands the focus on: while the window still has the
// focus, it goes back to `holder` (what XFocusHolder told before the window
// took it), as the window is about to close.
void GiveXFocusBack(SDL_Window* window, unsigned long holder);
// Marks the window as full screen (_NET_WM_STATE_FULLSCREEN) or not: asked of
// a window manager that follows the desktop conventions, and otherwise set
// on the window, where a manager that starts later reads it and shows the
// window unframed over the whole screen.
void SetXFullScreenState(SDL_Window* window, bool on);
// True when `event` (an SDL_SYSWMEVENT, which the window system turns on
// under X) may tell that the window was put into another parent (an unmap
// or a reparent of the window); `framed` then tells whether it is in a
// window manager's frame: after a reparent, in the parent the notice names
// (not the root); after an unmap, in the tree read now.
bool IsXFrameNotice(SDL_Window* window, const SDL_Event& event, bool* framed);

// True when a notice that the window was unmapped or put into another
// parent has come from the server and is still to be handled (in the video
// system's queue or Xlib's): the window tree read now may show a frame that
// the notices handled so far do not tell of.
bool XFrameNoticeQueued(SDL_Window* window);
// The same for any notice of the window, its moves' included: the window
// tree read now may be ahead of the notices handled so far.
bool XNoticeQueued(SDL_Window* window);

// The video system takes from Xlib's queue, unsaid, the reparent notice that
// follows an unmap notice of its window (and the map notice after it). While
// this is on, the unmap's SDL_SYSWMEVENT is handed on as that reparent
// instead: the parent it tells is the window's at the time, which the window
// tree read when the notice is handled may no longer show.
void TellXReparentsBehindUnmaps(bool on);

// The keys down now on the window's display, whichever window has the
// focus, by their names as the video system spells them ("y", "Return",
// "Keypad Enter"): false off X.
bool XKeysDown(SDL_Window* window, std::vector<std::string>& names);
// The name the video system gives the key of X's `keysym`, named `name`.
std::string SdlKeyName(unsigned long keysym, const std::string& name);
// True when `event` (an SDL_SYSWMEVENT) is a key's release on the window's
// display; `name` is then the key's name as the video system spells it. The video system drops the
// release of a key it never saw pressed; this one is told all the same.
bool IsXKeyRelease(SDL_Window* window, const SDL_Event& event, std::string& name);

// Sets WM_NAME and WM_ICON_NAME from a UTF-8 title as compound text (STRING
// when the title is Latin-1), which every window manager reads right, and
// _NET_WM_ICON_NAME as UTF-8; SDL fills only WM_NAME, with the title's bytes
// typed as Latin-1. Returns once the server has it.
void SetXWindowName(SDL_Window* window, const std::string& utf8);

}  // namespace platform
