// ctest-label: window
// The main window's pump on SDL's dummy driver: SDL events, close signals and
// other threads' requests become window messages on the main thread.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/CloseSignals.h"
#include "platform/CloseWatchdog.h"
#include "platform/FrameMailbox.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"
#include "platform/TextInput.h"
#include "platform/UnplannedEnds.h"
#include "platform/Window.h"
#include "tests/support/StartSignals.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

namespace {

using namespace platform;

struct Seen {
  UINT msg;
  WPARAM w;
  LPARAM l;
};

class WindowPump : public ::testing::Test {
 protected:
  void SetUp() override {
    // As the player takes them: once for the process.
    InstallCloseSignals(ArmCloseWatchdog);
    ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
    hwnd = CreateMainWindow(
        [this](HWND, UINT m, WPARAM w, LPARAM l) -> LRESULT {
          seen.push_back({m, w, l});
          return m == WM_USER + 1 ? static_cast<LRESULT>(w * 2) : 0;
        },
        "\x83\x65\x83\x58\x83\x67", WS_POPUP | WS_CAPTION, 100, 100, 646, 505);  // "テスト"
    ASSERT_NE(hwnd, nullptr) << GetWindowError();
  }
  void TearDown() override {
    if (hwnd) DestroyWindow(hwnd);
    ShutdownWindowSystem();
  }
  // Pumps and dispatches until a message with that number arrives (or 5 s pass).
  const Seen* PumpUntil(UINT msg) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t from = seen.size();
    while (std::chrono::steady_clock::now() < until) {
      WaitWindowMessage(20);
      MSG m;
      while (PeekWindowMessage(&m)) DispatchMessage(&m);
      for (size_t i = from; i < seen.size(); ++i)
        if (seen[i].msg == msg) return &seen[i];
    }
    return nullptr;
  }
  void PushWindowEvent(Uint8 event) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    // The one window of this process.
    for (Uint32 id = 1; id < 64; ++id)
      if (SDL_GetWindowFromID(id)) e.window.windowID = id;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  void PushKey(Uint32 type, SDL_Keycode key, SDL_Scancode scan, Uint8 repeat = 0) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = key;
    e.key.keysym.scancode = scan;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }

  // Key messages that reached the window from `from` on.
  std::vector<Seen> KeysSince(size_t from) const {
    std::vector<Seen> keys;
    for (size_t i = from; i < seen.size(); ++i)
      if (seen[i].msg == WM_KEYDOWN || seen[i].msg == WM_KEYUP) keys.push_back(seen[i]);
    return keys;
  }

  HWND hwnd = nullptr;
  std::vector<Seen> seen;
};

TEST_F(WindowPump, CreationSendsMinMaxThenCreate) {
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].msg, WM_GETMINMAXINFO);
  EXPECT_EQ(seen[1].msg, WM_CREATE);
  RECT r;
  ASSERT_TRUE(GetClientRect(hwnd, r));
  EXPECT_EQ(r, (RECT{0, 0, 640, 480})) << "outer 646x505 less the caption and dialog frame";
  EXPECT_EQ(GetMainWindow(), hwnd);
}

TEST_F(WindowPump, ActivationCloseAndPaint) {
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  const Seen* s = PumpUntil(WM_ACTIVATEAPP);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, 1u);

  SetKeyDown('Z', true);
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  s = PumpUntil(WM_ACTIVATEAPP);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, 0u);
  EXPECT_FALSE(IsKeyDown('Z')) << "keys are let go with the focus";

  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  EXPECT_NE(PumpUntil(WM_PAINT), nullptr);
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_NE(PumpUntil(WM_CLOSE), nullptr);
}

// A window no one sees can never get the focus: it counts as active while it
// is shown normally (restored or maximised too), and not while it is hidden
// or minimised, however it was minimised.
TEST_F(WindowPump, AHeadlessWindowIsActiveOnlyWhileShownNotMinimised) {
  const struct {
    const char* name;
    int command;
    bool active;
  } steps[] = {
      {"shown", SW_SHOWNORMAL, true},
      {"shown minimised", SW_SHOWMINIMIZED, false},
      {"restored", SW_RESTORE, true},
      {"minimised", SW_MINIMIZE, false},
      {"shown", SW_SHOW, true},
      {"hidden", SW_HIDE, false},
      {"maximised", SW_SHOWMAXIMIZED, true},
      {"shown minimised", SW_SHOWMINIMIZED, false},
  };
  bool active = false;  // as the window's messages tell it
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    const size_t from = seen.size();
    ShowWindow(hwnd, s.command);
    // The activation messages are posted by ShowWindow itself.
    MSG m;
    while (PeekWindowMessage(&m)) DispatchMessage(&m);
    for (size_t i = from; i < seen.size(); ++i)
      if (seen[i].msg == WM_ACTIVATEAPP) active = seen[i].w != 0;
    EXPECT_EQ(active, s.active);
  }
}

// Off X the window is where it was last put, hidden or shown, and a full
// screen's client area starts at the screen's corner (its mouse points are
// counted from there), then goes back where it was.
TEST_F(WindowPump, OffXTheClientAreaIsWhereItWasPutAndAFullScreensAtTheCorner) {
  const RECT in = GetFrameInsets(WS_POPUP | WS_CAPTION, false);
  auto corner = [&] {
    POINT p{0, 0};
    EXPECT_TRUE(ClientToScreen(hwnd, p));
    return p;
  };
  ASSERT_TRUE(SetWindowPos(hwnd, 40, 30, 646, 505));
  EXPECT_EQ(corner(), (POINT{40 + in.left, 30 + in.top}));
  ShowWindow(hwnd, SW_SHOWNORMAL);
  EXPECT_EQ(corner(), (POINT{40 + in.left, 30 + in.top}));
  ASSERT_TRUE(SetWindowPos(hwnd, 120, 90, 646, 505));
  EXPECT_EQ(corner(), (POINT{120 + in.left, 90 + in.top}));
  ASSERT_TRUE(SetFullScreen(hwnd, true));
  EXPECT_EQ(corner(), (POINT{0, 0}));
  ASSERT_TRUE(SetFullScreen(hwnd, false));
  EXPECT_EQ(corner(), (POINT{120 + in.left, 90 + in.top}));
}
TEST_F(WindowPump, KeysAndMouseButtonsFillTheKeyStateAndPost) {
  PushKey(SDL_KEYDOWN, SDLK_z, SDL_SCANCODE_Z);
  const Seen* s = PumpUntil(WM_KEYDOWN);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, static_cast<WPARAM>('Z'));
  EXPECT_TRUE(IsKeyDown('Z'));
  PushKey(SDL_KEYUP, SDLK_z, SDL_SCANCODE_Z);
  ASSERT_NE(PumpUntil(WM_KEYUP), nullptr);
  EXPECT_FALSE(IsKeyDown('Z'));

  PushKey(SDL_KEYDOWN, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT);
  s = PumpUntil(WM_KEYDOWN);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->w, static_cast<WPARAM>(VK_SHIFT));
  EXPECT_TRUE(IsKeyDown(VK_RSHIFT));
  PushKey(SDL_KEYUP, SDLK_RSHIFT, SDL_SCANCODE_RSHIFT);
  PumpUntil(WM_KEYUP);

  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = 12;
  e.button.y = 34;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  s = PumpUntil(WM_LBUTTONDOWN);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->l, (34 << 16) | 12);
  EXPECT_TRUE(IsKeyDown(VK_LBUTTON));
  e.type = SDL_MOUSEBUTTONUP;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  ASSERT_NE(PumpUntil(WM_LBUTTONUP), nullptr);
  EXPECT_FALSE(IsKeyDown(VK_LBUTTON));
}

// What a dialog's end leaves: the key that ended it still held, its repeats
// and a whole keystroke waiting in SDL's queue, a key message posted.
TEST_F(WindowPump, KeysQueuedWhenADialogEndsNeverReachTheProgram) {
  PushKey(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  PushKey(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 1);
  PushKey(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A);
  PushKey(SDL_KEYUP, SDLK_a, SDL_SCANCODE_A);
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  ASSERT_TRUE(PostMessage(hwnd, WM_KEYDOWN, 'B', 1));
  const size_t from = seen.size();
  DropQueuedKeys();
  EXPECT_TRUE(IsKeyDown(VK_ESCAPE)) << "the key state follows the dropped events";
  EXPECT_FALSE(IsKeyDown('A'));
  EXPECT_NE(PumpUntil(WM_CLOSE), nullptr) << "other events go on as usual";

  // Later repeats and the release of the held key stay the dialog's; each
  // batch ends with a paint, so that all of it has been pumped.
  PushKey(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 1);
  PushKey(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 1);
  PushKey(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  ASSERT_NE(PumpUntil(WM_PAINT), nullptr);
  for (const Seen& k : KeysSince(from)) ADD_FAILURE() << "key message " << k.msg << " for " << k.w;
  EXPECT_FALSE(IsKeyDown(VK_ESCAPE));

  // A fresh press is the program's again.
  PushKey(SDL_KEYDOWN, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  PushKey(SDL_KEYUP, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  ASSERT_NE(PumpUntil(WM_PAINT), nullptr);
  const std::vector<Seen> keys = KeysSince(from);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].msg, WM_KEYDOWN);
  EXPECT_EQ(keys[0].w, static_cast<WPARAM>(VK_ESCAPE));
  EXPECT_EQ(keys[1].msg, WM_KEYUP);
}

// What a dialog's start or end drops is keys and typed text only: text
// typed in SDL's queue and a text message posted never reach the window,
// and a quit asked for meanwhile stays, with its code, whatever the
// message range looked at.
TEST_F(WindowPump, TypedTextIsDroppedAndAQuitStays) {
  EnableTextInput(true);
  SDL_Event e;
  SDL_zero(e);
  e.type = SDL_TEXTINPUT;
  std::snprintf(e.text.text, sizeof e.text.text, "%s", "ab");
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  ASSERT_TRUE(PostTextCommit(hwnd, "cd"));
  PostQuitMessage(3);
  const size_t from = seen.size();
  DropQueuedKeys();
  EnableTextInput(false);
  bool quit = false;
  WPARAM code = 0;
  for (MSG m; !quit && PeekWindowMessage(&m);) {
    if (m.message == WM_QUIT) {
      quit = true;
      code = m.wParam;
    } else {
      DispatchMessage(&m);
    }
  }
  EXPECT_TRUE(quit) << "the quit was dropped";
  EXPECT_EQ(code, 3u);
  PushWindowEvent(SDL_WINDOWEVENT_EXPOSED);
  ASSERT_NE(PumpUntil(WM_PAINT), nullptr);
  for (size_t i = from; i < seen.size(); ++i)
    EXPECT_NE(seen[i].msg, static_cast<UINT>(WM_TEXT_COMMIT)) << "typed text reached the window";
}

// Every signal whose default would end the process, but for the program's
// own faults, asks for an orderly close as SIGTERM does, marked as a signal's:
// Ctrl+C, a closed terminal, Ctrl+\\, the timers, the real-time signals.
TEST_F(WindowPump, CloseSignalsBecomeClose) {
  std::vector<int> numbers{SIGTERM,   SIGINT,  SIGHUP, SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,
                           SIGVTALRM, SIGPROF, SIGIO,  SIGSTKFLT, SIGPWR,  SIGXCPU};
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n)
    if (n != EndHoldSignal()) numbers.push_back(n);
  for (int sig : numbers) {
    SCOPED_TRACE(sig);
    if (testsupport::IgnoredAtStart(sig)) {
      // Ignored by whoever started this program: it stays so.
      struct sigaction now {};
      ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
      EXPECT_EQ(now.sa_handler, SIG_IGN);
      continue;
    }
    std::raise(sig);
    const Seen* s = PumpUntil(WM_CLOSE);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, kCloseBySignal);
  }
}

// A read that a close signal interrupts goes on: the signal asks for the
// close and takes nothing from the call under way.
TEST_F(WindowPump, ACallACloseSignalInterruptsGoesOn) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::atomic<pid_t> tid{0};
  std::atomic<ssize_t> got{-2};
  std::atomic<int> error{0};
  std::thread reader([&] {
    tid = static_cast<pid_t>(syscall(SYS_gettid));
    char c = 0;
    const ssize_t n = read(ends[0], &c, 1);
    error = errno;
    got = n;
  });
  // Until the reader waits in read(2) (system call 0).
  const bool reading = testsupport::WaitFor([&] {
    const pid_t t = tid.load();
    if (t == 0) return false;
    std::ifstream call("/proc/self/task/" + std::to_string(t) + "/syscall");
    std::string number;
    call >> number;
    return number == "0";
  });
  EXPECT_TRUE(reading);
  syscall(SYS_tgkill, getpid(), tid.load(), SIGHUP);
  const Seen* s = PumpUntil(WM_CLOSE);
  EXPECT_NE(s, nullptr);
  ASSERT_EQ(write(ends[1], "x", 1), 1);
  reader.join();
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(got.load(), 1) << std::strerror(error.load());
}

// SIGPIPE and SIGXFSZ end nothing and close nothing: the write fails and
// says why (EPIPE, EFBIG).
TEST_F(WindowPump, AWriteOverTheFileSizeLimitFailsWithoutASignal) {
  std::raise(SIGPIPE);
  std::raise(SIGXFSZ);
  testsupport::TempDir dir;
  const std::string path = (dir.path() / "big").string();
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 4;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const ssize_t wrote = write(fd, "12345678", 8);
  errno = 0;
  const ssize_t past = write(fd, "9", 1);
  const int pastError = errno;
  setrlimit(RLIMIT_FSIZE, &before);
  close(fd);
  EXPECT_EQ(wrote, 4);
  EXPECT_EQ(past, -1);
  EXPECT_EQ(pastError, EFBIG);
  // Neither signal asked for a close: a handler's request is posted by the
  // next pump.
  MSG m;
  while (PeekWindowMessage(&m)) DispatchMessage(&m);
  for (const Seen& s : seen) EXPECT_NE(s.msg, WM_CLOSE);
}

// A write to a connection whose other end has gone (the display's, when the
// X server ends) fails with EPIPE; SIGPIPE never ends the program.
TEST_F(WindowPump, AWriteToAClosedConnectionFailsWithoutASignal) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  close(ends[1]);
  const char c = 'x';
  errno = 0;
  EXPECT_EQ(write(ends[0], &c, 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(ends[0]);
}

TEST_F(WindowPump, OtherThreadsPostSendAndPresent) {
  std::atomic<LRESULT> reply{-1};
  std::thread worker([&] {
    PostMessage(hwnd, WM_USER + 5, 3, 0);
    reply = SendMessage(hwnd, WM_USER + 1, 21, 0);
    std::vector<uint32_t> frame(static_cast<size_t>(kFrameWidth) * kFrameHeight, 0xFF336699u);
    MainFrameMailbox().Post(frame.data(), kFrameWidth * 4);
  });
  const uint64_t shown = PresentedFrameCount();
  ASSERT_NE(PumpUntil(WM_USER + 1), nullptr);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (PresentedFrameCount() == shown && std::chrono::steady_clock::now() < until) WaitWindowMessage(20);
  worker.join();
  EXPECT_EQ(reply.load(), 42);
  EXPECT_GT(PresentedFrameCount(), shown);
  bool posted = false;
  for (const Seen& s : seen) posted |= s.msg == WM_USER + 5 && s.w == 3;
  EXPECT_TRUE(posted);
}

// A box nobody sees gets the answer that loses nothing.
TEST_F(WindowPump, MessageBoxesWithoutADisplayGoToStandardError) {
  EXPECT_EQ(ShowMessageBox("text", "caption", MB_YESNO), IDNO);
  EXPECT_EQ(ShowMessageBox("text", "caption", MB_OKCANCEL), IDCANCEL);
  std::atomic<int> fromWorker{0};
  std::thread worker([&] { fromWorker = ShowMessageBox("text", "caption", MB_OK | MB_ICONERROR); });
  worker.join();  // never waits for the main thread on a display that cannot show a box
  EXPECT_EQ(fromWorker.load(), IDOK);
}

TEST_F(WindowPump, DestroySendsDestroyAndReleasesWaitingSenders) {
  std::atomic<LRESULT> reply{-1};
  std::atomic<bool> sending{false};
  std::thread worker([&] {
    sending = true;
    reply = SendMessage(hwnd, WM_USER + 1, 50, 0);
  });
  EXPECT_TRUE(testsupport::WaitFor([&] { return sending.load(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(DestroyWindow(hwnd));
  worker.join();
  EXPECT_EQ(reply.load(), 0) << "released, not left waiting";
  EXPECT_EQ(seen.back().msg, WM_DESTROY);
  EXPECT_FALSE(PostMessage(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(GetMainWindow(), nullptr);
  hwnd = nullptr;
}

// Without a main window, before the window system starts and after, the
// calls that need one do nothing and say so.
TEST(NoMainWindow, GuardedCallsDoNothing) {
  for (const bool up : {false, true}) {
    SCOPED_TRACE(up ? "the window system up" : "the window system not started");
    if (up) {
      ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
    }
    EXPECT_FALSE(SetCursorPos(5, 5));
    EXPECT_FALSE(RevealMainWindowForModal());
    RECT r{1, 2, 3, 4};
    EXPECT_FALSE(GetWindowRect(nullptr, r));
    EXPECT_FALSE(GetClientRect(nullptr, r));
    EXPECT_EQ(r, (RECT{1, 2, 3, 4}));
    EXPECT_FALSE(IsZoomed(nullptr));
    EXPECT_FALSE(SetFullScreen(nullptr, true));
  }
  ShutdownWindowSystem();
}

}  // namespace
