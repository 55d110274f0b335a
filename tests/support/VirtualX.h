#pragma once
// Tests that need a real X display. Such a test starts with
//
//   if (testsupport::RerunUnderVirtualX()) return;
//
// which, in the test program as ctest starts it, runs this very test again in
// a child program on a fresh virtual X server (OwnXServer) and reports the
// child's result; in the child it returns false and the test goes on, with
// SDL set to draw on X in software. The display is opened through dlopen, so
// test programs need no link with Xlib, and this header pulls in no X header.
#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// X window ids as Xlib's `Window`.
using XWindowId = unsigned long;

struct VirtualXOptions {
  int width = 1280;
  int height = 1024;
  bool blackRoot = false;  // the server's root window black instead of its grey pattern
  bool keyRepeat = true;   // false: held keys give one press and one release, no repeats
  int depth = 24;          // the desktop's colour depth
};

// False in the child on the virtual server. In the parent: checks that
// Xvfb and xdotool exist, runs the current test in a child on a server of
// its own (OwnXServer, so that tests started together never pick the same
// display number) with leak checks off (X libraries leave allocations the
// checker cannot attribute) and ThreadSanitizer told about Mesa's races,
// records a failure when the child fails, and returns true.
bool RerunUnderVirtualX(const VirtualXOptions& options = {});

// True in the child program started by RerunUnderVirtualX.
bool OnVirtualX();

// Pixels read back from the screen, 0xRRGGBB each.
struct ScreenPixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;
  bool empty() const { return rgb.empty(); }
  uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// A virtual X server of a test's own, which the test can take away. Xvfb
// picks a free display number and says it once it takes clients.
class OwnXServer {
 public:
  // Its output goes to `output`.
  OwnXServer(int width, int height, const std::string& output = "/dev/null");
  // With the screen and keyboard of `options`; it never resets when its last
  // client leaves.
  explicit OwnXServer(const VirtualXOptions& options, const std::string& output = "/dev/null");
  ~OwnXServer() { Kill(); }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& Display() const { return display_; }
  pid_t Pid() const { return pid_; }
  // Ends the server with `signal` and reaps it; its clients' connections break.
  void Kill(int signal = SIGTERM);

 private:
  OwnXServer(int width, int height, int depth, const std::vector<std::string>& more, const std::string& output);
  pid_t pid_ = -1;
  std::string display_;
};

// The window managers the tests run, each framing windows with its own
// borders and title bar.
enum class WindowManagerKind { Openbox, Fluxbox, IceWM };
// "openbox", "fluxbox", "icewm": the program's name.
const char* WindowManagerProgram(WindowManagerKind kind);

// A window manager on the display of DISPLAY for the object's life, with a
// home folder of its own (its settings made afresh). Ok() once it manages
// windows.
class OwnWindowManager {
 public:
  explicit OwnWindowManager(WindowManagerKind kind = WindowManagerKind::Openbox,
                            const std::string& output = "/dev/null");
  ~OwnWindowManager();
  OwnWindowManager(const OwnWindowManager&) = delete;
  OwnWindowManager& operator=(const OwnWindowManager&) = delete;
  bool Ok() const { return ok_; }

 private:
  pid_t pid_ = -1;
  bool ok_ = false;
  std::string home_;
};

// A window manager that takes the map requests of other programs' windows
// and never maps them (nor answers their other requests), on `display` for
// the object's life, as one that declines a window does. With a name it
// names itself on the root window as managers that follow the desktop
// conventions do. Ok() once it holds the root's redirection.
class NeverMappingWindowManager {
 public:
  explicit NeverMappingWindowManager(const std::string& display, const std::string& name = "");
  ~NeverMappingWindowManager();
  NeverMappingWindowManager(const NeverMappingWindowManager&) = delete;
  NeverMappingWindowManager& operator=(const NeverMappingWindowManager&) = delete;
  bool Ok() const { return ok_; }
  // Map requests taken so far.
  int MapRequests() const;

 private:
  struct State;
  State* state_ = nullptr;
  bool ok_ = false;
};

// A window manager, in a child process on `display` for the object's life,
// that drops the first `dropped` map requests it takes, as one that is still
// starting does, and maps the window at each later one without a frame. It
// carries out the windows' moves and sizes, and gives the focus to a window
// that asks for it (_NET_ACTIVE_WINDOW) but for the first `focusDropped`
// asks, as one that gives the focus to a window that came after does
// meanwhile. With a name it names itself on the root window as managers that
// follow the desktop conventions do. Ok() once it holds the root's
// redirection.
class LateMappingWindowManager {
 public:
  LateMappingWindowManager(const std::string& display, int dropped, const std::string& name = "", int focusDropped = 0);
  ~LateMappingWindowManager();
  LateMappingWindowManager(const LateMappingWindowManager&) = delete;
  LateMappingWindowManager& operator=(const LateMappingWindowManager&) = delete;
  bool Ok() const { return ok_; }
  // Map requests and asks for the focus taken so far.
  int MapRequests() const;
  int FocusRequests() const;

 private:
  pid_t pid_ = -1;
  void* counts_ = nullptr;  // shared with the child
  bool ok_ = false;
};

// A window manager, in a child process on `display` for the object's life,
// named "framer" on the root window, that puts each window it is asked to
// map in a frame of its own: a border of `border` pixels round a title bar
// of `title` pixels over the client. The frame's outer corner goes where the
// window asks to be (north-west gravity), and the client is told its place
// on the screen by a sent notice. It gives the focus to a window that asks
// for it, but for the first `focusDropped` asks, which it drops as a manager
// still starting may. When it ends, the server hands its clients back to the
// root where they are on the screen. Ok() once it manages windows (the shown ones
// adopted, as `adopt` says).
class FramingWindowManager {
 public:
  // What it does with the windows already shown when it starts, as a
  // manager that takes over from another: leaves them unframed, frames each
  // with the client kept where it is on the screen, or frames each with the
  // frame's outer corner where the client's was (the client moves right and
  // down by the border and title), telling the client its new place or not.
  // Or, as a manager still framing the windows it found: frames each with
  // the frame's outer corner where the client's was, taking the client's
  // requests only a second later, the client put meanwhile in the frame at
  // its old corner on the screen less the title (and moved a pixel down and
  // back up again and again meanwhile), then moved to its place in the
  // frame and told (SettledLate); or put at its place in the frame at
  // once and told nothing (TakenLate).
  enum class Adopt { Unframed, ClientKept, FrameAtClient, FrameAtClientUntold, SettledLate, TakenLate };
  FramingWindowManager(const std::string& display, int border, int title, Adopt adopt = Adopt::Unframed,
                       int focusDropped = 0);
  ~FramingWindowManager();
  FramingWindowManager(const FramingWindowManager&) = delete;
  FramingWindowManager& operator=(const FramingWindowManager&) = delete;
  bool Ok() const { return ok_; }
  // Makes the title bar of every frame one pixel taller from its next look
  // (within 20 ms), the frame's outer corner kept, so that the client moves
  // down a pixel on the screen, as a manager does once its theme's font is
  // loaded; with `keepClient`, the frame grows upwards round the client
  // instead, which stays where it is on the screen.
  void GrowTitle(bool keepClient = false);
  // Makes the title bar of every frame one pixel shorter in the same way,
  // the frame's outer corner kept (the client moves up a pixel).
  void ShrinkTitle();
  // Asks for the focus taken so far, the dropped ones included.
  int FocusRequests() const;
  // Title bar growths and shrinks done so far.
  int Growths() const;
  // Hides every frame with its client and shows them again in the same
  // place (within 20 ms), as a manager does when the user goes to another
  // desktop and back.
  void HideAndShow();
  // Hides and shows done so far.
  int HidesAndShows() const;
  // Moves every frame by (dx, dy) and tells each client its new place, as
  // when the user drags a frame (within 20 ms).
  void MoveFrames(int dx, int dy);
  // Frame moves done so far.
  int Moves() const;
  // Makes every client dw, dh pixels larger, its frame with it and its place
  // in the frame kept (within 20 ms), telling it nothing: the server's notice
  // of the new size, whose x and y are the client's place in its frame, is
  // all the client hears.
  void ResizeClientsQuietly(int dw, int dh);
  // Quiet resizes done so far.
  int QuietResizes() const;
  // Puts every client straight into a new frame of its own (never through
  // the root), with a border of `border` pixels round a title bar of `title`
  // pixels, whose outer corner is (dx, dy) from the old frame's, destroys
  // the old frame and tells each client its new place, as a manager does
  // when the user drops a window into another group of tabs (within 20 ms).
  // Later frames have that border and title.
  void MoveIntoNewFrames(int dx, int dy, int border, int title);
  // Such moves done so far.
  int NewFrameMoves() const;

 private:
  pid_t pid_ = -1;
  void* shared_ = nullptr;  // shared with the child
  bool ok_ = false;
};

struct X11Calls;  // libX11's calls (VirtualX.cpp)

// The X display, opened on first use and closed with the object. One per
// thread: Xlib connections are not shared between threads here.
class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  // False when libX11 cannot be loaded or the display cannot be opened.
  bool Ok();
  // A rectangle of the screen as shown (every window on top included);
  // empty when it cannot be read.
  ScreenPixels ReadScreen(int x, int y, int width, int height);
  // The top-left `width` x `height` pixels of a window's client area, as on screen.
  ScreenPixels ReadWindow(XWindowId window, int width, int height);
  // Where the window's client area starts on the screen.
  bool WindowOrigin(XWindowId window, int* x, int* y);
  bool WindowSize(XWindowId window, int* width, int* height);
  // What a window manager sends for the close button (WM_DELETE_WINDOW).
  bool SendCloseRequest(XWindowId window);
  // A window manager's notice of a move of window `about` to (x, y) on the
  // screen, sent to the clients that watch window `to`'s structure.
  bool SendMoveNotice(XWindowId to, XWindowId about, int x, int y);
  // The window that has the keyboard focus: 0 for none, 1 for the pointer's window.
  XWindowId FocusHolder();
  // Whether the server has the key of this name ("Return") down now. Once
  // it answers, every client has been sent its events from before.
  bool KeyDown(const std::string& keysymName);
  // Gives the focus to `window` (0 for none) as another program does.
  bool SetInputFocus(XWindowId window);
  // A plain window of this connection's own, shown at once (without a window
  // manager); 0 when it cannot be made.
  XWindowId MakeShownWindow(int x, int y, int width, int height);
  // Destroys or unmaps a window this connection made (MakeShownWindow).
  bool DestroyOwnWindow(XWindowId window);
  bool UnmapOwnWindow(XWindowId window);
  // Whether the window is shown (it and every ancestor mapped).
  bool Viewable(XWindowId window);
  // The window's ancestor just below the root (the window itself when it has no frame).
  XWindowId TopLevel(XWindowId window);
  // The names of the states in the window's _NET_WM_STATE (such as
  // "_NET_WM_STATE_FULLSCREEN"); empty when it has none.
  std::vector<std::string> WmState(XWindowId window);
  // WM_NAME as a window manager that reads only it shows it, in UTF-8, and
  // the type it is stored as; false when the window has none.
  bool WmName(XWindowId window, std::string* utf8, std::string* type);

 private:
  const X11Calls* Open();
  const X11Calls* x11_ = nullptr;
  void* display_ = nullptr;
  bool tried_ = false;
};

// The X window of this program's first SDL window, or 0.
XWindowId FindSdlWindow();
// The first X window of process `pid`, waiting up to `seconds` for it to appear; 0 if none.
// With `onlyVisible`, only a mapped (visible) window counts.
XWindowId FindWindowOfProcess(pid_t pid, int seconds = 20, bool onlyVisible = false);

// xdotool with these arguments; true when it succeeded.
bool Xdotool(const std::string& args);
// Moves the pointer to (x, y) in the window and gives it the keyboard focus.
bool FocusWindow(XWindowId window, int x = 320, int y = 240);
// Focuses the window and presses the keys (xdotool key names) one after another.
bool SendKeys(XWindowId window, const std::string& keys, int delayMs = 60);
// Focuses the window and types the text.
bool TypeText(XWindowId window, const std::string& text, int delayMs = 60);
// Moves the pointer to (x, y) in the window and clicks the left button there.
bool ClickAt(XWindowId window, int x, int y);

}  // namespace testsupport
