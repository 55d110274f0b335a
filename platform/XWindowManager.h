#pragma once
// What a window manager on X does with the main window that SDL does not
// tell: the frame it puts around the window, whether it maps the window at
// all, its name, and the window's name for window managers that read only
// WM_NAME. Off X these do nothing.
#include <functional>
#include <string>

struct SDL_Window;

namespace platform {

// The client area's offset from the outer corner of the frame a reparenting
// window manager put the window in, read from the window tree. False when
// the window is not on X or has no such frame (no window manager, or not
// shown yet).
bool XFrameOffset(SDL_Window* window, int* left, int* top);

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
// `timeoutMs` pass. Once mapped, SDL's own show returns without waiting.
XMapResult MapXWindowWithin(SDL_Window* window, int timeoutMs, const std::function<bool()>& stop);

// Sets WM_NAME and WM_ICON_NAME from a UTF-8 title as compound text (STRING
// when the title is Latin-1), which every window manager reads right, and
// _NET_WM_ICON_NAME as UTF-8; SDL fills only WM_NAME, with the title's bytes
// typed as Latin-1. Returns once the server has it.
void SetXWindowName(SDL_Window* window, const std::string& utf8);

}  // namespace platform
