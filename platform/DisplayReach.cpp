/*
 * Puts into words why no display could be opened, by reading the display names and trying a local
 * stream socket for each. NoDisplayReason checks which names are set and joins an X reason and a
 * Wayland reason with "; ". XReason takes the display number from the name and tries the X socket
 * first in the abstract name space, then as a file. WaylandReason puts a relative name under the
 * runtime folder. SocketProblem turns a connect error into words, and a socket that does answer is
 * reported as a refusal.
 */
#include "platform/DisplayReach.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/ControlChars.h"

namespace platform {
namespace {

// 0 when a stream socket at the path answers (abstract: in the abstract
// name space, as X servers on Linux also listen), else the errno.
int ConnectLocal(const std::string& path, bool abstract) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // An abstract name starts with the zero byte already in the zeroed sun_path, and the path
  // follows it.
  const size_t at = abstract ? 1 : 0;
  // The >= test leaves at least one zero byte after the name inside sun_path.
  if (path.size() + at >= sizeof addr.sun_path) return ENAMETOOLONG;
  std::memcpy(addr.sun_path + at, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  // The length counts only the prefix and the name's bytes, so an abstract name is not padded with
  // trailing zeros.
  const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size());
  const int r = connect(fd, reinterpret_cast<const sockaddr*>(&addr), len);
  const int why = r == 0 ? 0 : errno;
  close(fd);
  return why;
}

// What stands between us and a local socket, in words; empty when it answers.
std::string SocketProblem(int error, const char* nobody) {
  switch (error) {
    case 0: return std::string();
    case ENOENT:
    case ECONNREFUSED: return nobody;
    default: return std::strerror(error);
  }
}

std::string XReason(const std::string& display) {
  const std::string named = "cannot open display " + EscapeControlChars(display) + ": ";
  // [host]:number[.screen]
  const size_t colon = display.rfind(':');
  // The last colon splits the name: "host:10.1" gives host "host" and number "10", while "host:"
  // and ":.1" are refused here or below.
  if (colon == std::string::npos || colon + 1 >= display.size()) return named + "not a display name (host:number)";
  const std::string host = display.substr(0, colon);
  std::string number;
  for (size_t i = colon + 1; i < display.size() && display[i] != '.'; ++i) {
    if (display[i] < '0' || display[i] > '9') return named + "not a display name (host:number)";
    number += display[i];
  }
  if (number.empty()) return named + "not a display name (host:number)";
  // Only an empty host, "unix" or a host starting with '/' is looked for locally; any other host
  // is named without a socket being tried.
  if (!host.empty() && host != "unix" && host[0] != '/')
    return named + "the X server on " + EscapeControlChars(host) + " cannot be reached";
  const std::string socket = "/tmp/.X11-unix/X" + number;
  int error = ConnectLocal(socket, true);
  if (error != 0) error = ConnectLocal(socket, false);
  const std::string problem = SocketProblem(error, "no X server answers");
  // The server answers but would not take us: most often its access control.
  return named + (problem.empty() ? "the X server refused the connection (see xhost and XAUTHORITY)" : problem);
}

std::string WaylandReason(const std::string& display, const char* runtimeDir) {
  const std::string named = "cannot open Wayland display " + EscapeControlChars(display) + ": ";
  std::string path = display;
  // A name that does not start with '/' is a socket in the runtime folder, so "wayland-0" under
  // "/run/user/1000" becomes "/run/user/1000/wayland-0".
  if (path[0] != '/') {
    if (!runtimeDir || !*runtimeDir) return named + "XDG_RUNTIME_DIR is not set";
    path = std::string(runtimeDir) + "/" + display;
  }
  const std::string problem = SocketProblem(ConnectLocal(path, false), "no compositor answers");
  return named + (problem.empty() ? "the compositor refused the connection" : problem);
}

}  // namespace

std::string NoDisplayReason(const char* display, const char* waylandDisplay, const char* runtimeDir) {
  const bool x = display && *display, wayland = waylandDisplay && *waylandDisplay;
  if (!x && !wayland) return "no display is named (DISPLAY and WAYLAND_DISPLAY are not set)";
  std::string why;
  if (x) why = XReason(display);
  if (wayland) why += (why.empty() ? "" : "; ") + WaylandReason(waylandDisplay, runtimeDir);
  return why;
}

}  // namespace platform
