#pragma once
// Why no display could be opened, told in words a user can act on: the
// display named by DISPLAY (or WAYLAND_DISPLAY) and what stands in the way.
#include <string>

namespace platform {

// The reason for the display names given (either may be null or empty):
// "no display is named (DISPLAY and WAYLAND_DISPLAY are not set)", or
// "cannot open display :N: no X server answers" and the like for the X
// display; a Wayland display's reason follows an X one after "; ". Only
// local sockets are tried: a display on another host is named without one.
// runtimeDir: where Wayland's sockets are ($XDG_RUNTIME_DIR).
std::string NoDisplayReason(const char* display, const char* waylandDisplay, const char* runtimeDir);

}  // namespace platform
