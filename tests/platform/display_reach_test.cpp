// ctest-label: window
// Why no display could be opened, in words that name the display and the
// reason: nothing named, a display number where no X server answers, one
// whose server answers but refuses us (on its abstract socket or only on its
// socket file), a stale socket file, a name that is no display name, a
// Wayland display without a compositor, and the same reasons when the X
// driver is asked for by name.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/DisplayReach.h"
#include "platform/Window.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::NoDisplayReason;

// A display number with no X server's socket file, counting up from `from`.
int FreeDisplayNumber(int from) {
  int n = from;
  while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) ++n;
  return n;
}

// A stream socket listening in the abstract name space where an X server of
// display `number` would: it answers connections but speaks no X.
class AbstractListener {
 public:
  explicit AbstractListener(int number) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, path.data(), path.size());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&addr), len) == 0 && listen(fd_, 4) == 0;
  }
  ~AbstractListener() {
    if (fd_ >= 0) close(fd_);
  }
  AbstractListener(const AbstractListener&) = delete;
  AbstractListener& operator=(const AbstractListener&) = delete;
  bool Ok() const { return ok_; }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

TEST(DisplayReach, NamesTheDisplayAndTheReason) {
  const int none = FreeDisplayNumber(7301);
  const std::string silent = ":" + std::to_string(none), screen = silent + ".0", unixName = "unix" + silent;
  testsupport::TempDir runtime;
  const std::string dir = runtime.path().string();
  const struct {
    const char* display;
    const char* wayland;
    std::string reason;
  } cases[] = {
      {nullptr, nullptr, "no display is named (DISPLAY and WAYLAND_DISPLAY are not set)"},
      {"", "", "no display is named (DISPLAY and WAYLAND_DISPLAY are not set)"},
      {silent.c_str(), nullptr, "cannot open display " + silent + ": no X server answers"},
      {screen.c_str(), nullptr, "cannot open display " + silent + ".0: no X server answers"},
      {unixName.c_str(), nullptr, "cannot open display unix" + silent + ": no X server answers"},
      {"nonsense", nullptr, "cannot open display nonsense: not a display name (host:number)"},
      {":x1", nullptr, "cannot open display :x1: not a display name (host:number)"},
      {"elsewhere:0", nullptr, "cannot open display elsewhere:0: the X server on elsewhere cannot be reached"},
      {":\x1b", nullptr, "cannot open display :\\x1b: not a display name (host:number)"},
      {nullptr, "wayland-test", "cannot open Wayland display wayland-test: no compositor answers"},
      {silent.c_str(), "wayland-test",
       "cannot open display " + silent +
           ": no X server answers; cannot open Wayland display wayland-test: no "
           "compositor answers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display ? c.display : "(none)");
    EXPECT_EQ(NoDisplayReason(c.display, c.wayland, dir.c_str()), c.reason);
  }
  EXPECT_EQ(NoDisplayReason(nullptr, "wayland-test", nullptr),
            "cannot open Wayland display wayland-test: XDG_RUNTIME_DIR is not set");
}

// Something answers on the display's socket but no window could be opened:
// the server refused us, most often by its access control.
TEST(DisplayReach, AServerThatAnswersButRefusesIsToldSo) {
  const int number = FreeDisplayNumber(7401);
  AbstractListener server(number);
  ASSERT_TRUE(server.Ok()) << std::strerror(errno);
  const std::string display = ":" + std::to_string(number);
  EXPECT_EQ(NoDisplayReason(display.c_str(), nullptr, nullptr),
            "cannot open display " + display + ": the X server refused the connection (see xhost and XAUTHORITY)");
}

// A stream socket at the socket file of display `number` alone (no abstract
// name, no TCP), as a server started so listens; `stale`: closed at once,
// its file left behind, as a server that died leaves it.
class FileListener {
 public:
  FileListener(int number, bool stale) : path_("/tmp/.X11-unix/X" + std::to_string(number)) {
    std::error_code ec;
    std::filesystem::create_directories("/tmp/.X11-unix", ec);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path_.data(), path_.size());
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path_.size() + 1);
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&addr), len) == 0 && listen(fd_, 4) == 0;
    if (stale && fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~FileListener() {
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
  }
  FileListener(const FileListener&) = delete;
  FileListener& operator=(const FileListener&) = delete;
  bool Ok() const { return ok_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool ok_ = false;
};

TEST(DisplayReach, ASocketFileAloneAndAStaleOneAreToldApart) {
  const struct Case {
    const char* name;
    bool stale;
    const char* reason;
  } cases[] = {
      {"a server on its socket file alone", false, "the X server refused the connection (see xhost and XAUTHORITY)"},
      {"a stale socket file", true, "no X server answers"},
  };
  int from = 7501;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int number = FreeDisplayNumber(from);
    from = number + 1;
    FileListener server(number, c.stale);
    ASSERT_TRUE(server.Ok()) << std::strerror(errno);
    const std::string display = ":" + std::to_string(number);
    EXPECT_EQ(NoDisplayReason(display.c_str(), nullptr, nullptr), "cannot open display " + display + ": " + c.reason);
  }
}

// The X driver asked for by name (SDL_VIDEODRIVER=x11) on a display where no
// server answers: the window system's error names the display and the reason.
TEST(DisplayReach, TheNamedXDriverStillNamesTheDisplay) {
  const int none = FreeDisplayNumber(7601);
  const std::string display = ":" + std::to_string(none);
  testsupport::TempDir dir;
  const std::string told = (dir.path() / "error.txt").string();
  const int code = testsupport::RunInChild([&] {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    if (platform::InitWindowSystem()) return 2;
    std::ofstream(told) << platform::GetWindowError();
    return 0;
  });
  ASSERT_EQ(code, 0);
  std::ifstream in(told);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "cannot open display " + display + ": no X server answers");
}

}  // namespace
