// ctest-label: window
// Why no display could be opened, in words that name the display and the
// reason: nothing named, a display number where no X server answers, one
// whose server answers but refuses us, a name that is no display name, and
// a Wayland display without a compositor.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/DisplayReach.h"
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

}  // namespace
