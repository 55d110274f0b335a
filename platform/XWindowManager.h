#pragma once
// What a window manager on X does with the main window that SDL does not
// tell: the frame it puts around the window, and the window's name for
// window managers that read only WM_NAME. Xlib is opened at run time; off X
// these do nothing.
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

// Sets WM_NAME and WM_ICON_NAME from a UTF-8 title as compound text (STRING
// when the title is Latin-1), which every window manager reads right, and
// _NET_WM_ICON_NAME as UTF-8; SDL fills only WM_NAME, with the title's bytes
// typed as Latin-1.
void SetXWindowName(SDL_Window* window, const std::string& utf8);

}  // namespace platform
