/*
 * Runs GUI tests against a private X server and gives them ways to look at it and act on it.
 * RerunUnderVirtualX starts an Xvfb (OwnXServer) and runs the current gtest test again in a child
 * process against that server; the marker variable makes the child run the test body itself.
 * VirtualDisplay loads libX11 through dlopen on first use and reads pixels, window state and key
 * state over its own connection, while the free functions drive input through the xdotool program.
 * Four window managers can hold the screen: NeverMappingWindowManager on a thread of this process,
 * LateMappingWindowManager and FramingWindowManager in forked children that share a page of atomic
 * counters with the test, and OwnWindowManager, which runs a real manager program. The forked
 * managers take requests as a pair of counters: the test raises an "asked" counter and the child
 * raises the matching "done" counter once it has served the request.
 */
#include "tests/support/VirtualX.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace testsupport {

namespace {

// Only whether the variable is present matters (OnVirtualX); its value is never read.
constexpr const char* kChildVar = "BRINDLE_TEST_ON_VIRTUAL_X";

std::string SelfPath() {
  char buf[4096];
  // readlink writes no terminating null, so the string is built from the returned length; a
  // failure (-1) or an empty result gives an empty path, which RerunUnderVirtualX reports as a
  // failure.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// `current` with `extra` appended as one more sanitizer option.
std::string WithOption(const char* var, const std::string& extra) {
  // An unset or empty variable gives just `extra`; otherwise the two are joined by ':', so "a=1"
  // with "b=2" gives "a=1:b=2".
  const char* current = std::getenv(var);
  return current && *current ? std::string(current) + ":" + extra : extra;
}

// Single-quotes `s` for the shell: each quote inside becomes '\'' (close, escaped quote, reopen),
// so it's becomes 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

// True only in the child that RerunUnderVirtualX starts, which sets the marker variable.
bool OnVirtualX() { return std::getenv(kChildVar) != nullptr; }

bool RerunUnderVirtualX(const VirtualXOptions& options) {
  // In the child the caller goes on and runs the test body; a true return everywhere else tells
  // the caller that the test was handled here, by a rerun or by a failure.
  if (OnVirtualX()) return false;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // current_test_info is null outside a running test, and the rerun's filter needs the test's
  // name.
  if (!test) {
    ADD_FAILURE() << "RerunUnderVirtualX is called outside a test";
    return true;
  }
  // The shell's `command -v` checks that both programs are on PATH; any other exit status counts
  // as missing.
  if (std::system("command -v Xvfb >/dev/null && command -v xdotool >/dev/null") != 0) {
    ADD_FAILURE() << "Xvfb and xdotool are needed (scripts/setup installs them)";
    return true;
  }
  const std::string self = SelfPath();
  if (self.empty()) {
    ADD_FAILURE() << "the test program cannot find itself";
    return true;
  }
  // A "Suite.Name" filter runs only this test in the child.
  const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
  // The server is a local of this call, so it lasts through the whole run of the child below.
  OwnXServer server(options);
  if (server.Display().empty()) {
    ADD_FAILURE() << "Xvfb did not start";
    return true;
  }
  // The child gets the marker, the new server's display, sanitizer options quoted for the shell,
  // the x11 video driver and the software renderer. It then runs this same program filtered to
  // this one test. LeakSanitizer's options replace the environment's own, while ThreadSanitizer's
  // are appended to them.
  const std::string cmd = std::string("env ") + kChildVar + "=1" + " DISPLAY=" + server.Display() +
                          " LSAN_OPTIONS=" + Quoted(LeakSanitizerOptions()) +
                          " TSAN_OPTIONS=" + Quoted(WithOption("TSAN_OPTIONS", ThreadSanitizerOptions())) +
                          " SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software " + Quoted(self) +
                          " --gtest_filter=" + Quoted(filter);
  // std::system returns a wait status: only a normal exit with status 0 passes, so a signal or a
  // failed test in the child fails this test. True is returned either way.
  const int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << "the test failed on the virtual X server (its output is above)";
  return true;
}

// libX11's calls, through dlopen. `resolved` once the library and every call are found.
struct X11Calls {
  // Members are initialised in declaration order, so `lib` and `resolved` must stay above the call
  // pointers: each Get below reads both.
  void* lib = dlopen("libX11.so.6", RTLD_NOW);
  bool resolved = lib != nullptr;
  template <class F>
  F Get(const char* name) {
    // Without the library every call is null, and any symbol that is not found clears `resolved`
    // for good.
    const F call = lib ? reinterpret_cast<F>(dlsym(lib, name)) : nullptr;
    resolved = resolved && call;
    return call;
  }
  decltype(&XOpenDisplay) OpenDisplay = Get<decltype(&XOpenDisplay)>("XOpenDisplay");
  decltype(&XCloseDisplay) CloseDisplay = Get<decltype(&XCloseDisplay)>("XCloseDisplay");
  decltype(&XSync) Sync = Get<decltype(&XSync)>("XSync");
  decltype(&XFlush) Flush = Get<decltype(&XFlush)>("XFlush");
  decltype(&XSetErrorHandler) SetErrorHandler = Get<decltype(&XSetErrorHandler)>("XSetErrorHandler");
  decltype(&XSelectInput) SelectInput = Get<decltype(&XSelectInput)>("XSelectInput");
  decltype(&XPending) Pending = Get<decltype(&XPending)>("XPending");
  decltype(&XNextEvent) NextEvent = Get<decltype(&XNextEvent)>("XNextEvent");
  decltype(&XSendEvent) SendEvent = Get<decltype(&XSendEvent)>("XSendEvent");
  decltype(&XInternAtom) InternAtom = Get<decltype(&XInternAtom)>("XInternAtom");
  decltype(&XGetAtomName) GetAtomName = Get<decltype(&XGetAtomName)>("XGetAtomName");
  decltype(&XChangeProperty) ChangeProperty = Get<decltype(&XChangeProperty)>("XChangeProperty");
  decltype(&XGetWindowProperty) GetWindowProperty = Get<decltype(&XGetWindowProperty)>("XGetWindowProperty");
  decltype(&XGetWMName) GetWMName = Get<decltype(&XGetWMName)>("XGetWMName");
  decltype(&Xutf8TextPropertyToTextList) TextPropertyToUtf8 =
      Get<decltype(&Xutf8TextPropertyToTextList)>("Xutf8TextPropertyToTextList");
  decltype(&XFreeStringList) FreeStringList = Get<decltype(&XFreeStringList)>("XFreeStringList");
  decltype(&XFree) Free = Get<decltype(&XFree)>("XFree");
  decltype(&XGetImage) GetImage = Get<decltype(&XGetImage)>("XGetImage");
  decltype(&XGetWindowAttributes) GetWindowAttributes = Get<decltype(&XGetWindowAttributes)>("XGetWindowAttributes");
  decltype(&XGetGeometry) GetGeometry = Get<decltype(&XGetGeometry)>("XGetGeometry");
  decltype(&XTranslateCoordinates) TranslateCoordinates =
      Get<decltype(&XTranslateCoordinates)>("XTranslateCoordinates");
  decltype(&XQueryTree) QueryTree = Get<decltype(&XQueryTree)>("XQueryTree");
  decltype(&XGetInputFocus) GetInputFocus = Get<decltype(&XGetInputFocus)>("XGetInputFocus");
  decltype(&XQueryKeymap) QueryKeymap = Get<decltype(&XQueryKeymap)>("XQueryKeymap");
  decltype(&XStringToKeysym) StringToKeysym = Get<decltype(&XStringToKeysym)>("XStringToKeysym");
  decltype(&XKeysymToKeycode) KeysymToKeycode = Get<decltype(&XKeysymToKeycode)>("XKeysymToKeycode");
  decltype(&XSetInputFocus) SetInputFocus = Get<decltype(&XSetInputFocus)>("XSetInputFocus");
  decltype(&XCreateSimpleWindow) CreateSimpleWindow = Get<decltype(&XCreateSimpleWindow)>("XCreateSimpleWindow");
  decltype(&XDestroyWindow) DestroyWindow = Get<decltype(&XDestroyWindow)>("XDestroyWindow");
  decltype(&XMapWindow) MapWindow = Get<decltype(&XMapWindow)>("XMapWindow");
  decltype(&XUnmapWindow) UnmapWindow = Get<decltype(&XUnmapWindow)>("XUnmapWindow");
  decltype(&XReparentWindow) ReparentWindow = Get<decltype(&XReparentWindow)>("XReparentWindow");
  decltype(&XConfigureWindow) ConfigureWindow = Get<decltype(&XConfigureWindow)>("XConfigureWindow");
  decltype(&XMoveResizeWindow) MoveResizeWindow = Get<decltype(&XMoveResizeWindow)>("XMoveResizeWindow");
  decltype(&XMoveWindow) MoveWindow = Get<decltype(&XMoveWindow)>("XMoveWindow");
  decltype(&XResizeWindow) ResizeWindow = Get<decltype(&XResizeWindow)>("XResizeWindow");
  decltype(&XAddToSaveSet) AddToSaveSet = Get<decltype(&XAddToSaveSet)>("XAddToSaveSet");
};

namespace {

// Loaded on first use and kept for the process's life; null when libX11 or
// any of its calls is missing.
const X11Calls* LoadX11() {
  // A function-local static is built once, even with several threads calling. A failed load is
  // kept too, so it is never retried, and the library handle is never closed.
  static const X11Calls calls;
  return calls.resolved ? &calls : nullptr;
}

}  // namespace

VirtualDisplay::~VirtualDisplay() {
  // display_ is set only after x11_ was loaded, so x11_ is valid here.
  if (display_) x11_->CloseDisplay(static_cast<Display*>(display_));
}

// Only the first call tries to load and connect; later calls reuse that outcome, a failure
// included. OpenDisplay(nullptr) connects to the display named by DISPLAY.
const X11Calls* VirtualDisplay::Open() {
  if (!tried_) {
    tried_ = true;
    x11_ = LoadX11();
    if (x11_) display_ = x11_->OpenDisplay(nullptr);
  }
  return display_ ? x11_ : nullptr;
}

bool VirtualDisplay::Ok() { return Open() != nullptr; }

// Gives empty pixels (no rows) when there is no connection, when the size is not positive or when
// the server refuses the image, for example for a rectangle that lies partly off the screen.
ScreenPixels VirtualDisplay::ReadScreen(int x, int y, int width, int height) {
  ScreenPixels out;
  const X11Calls* x11 = Open();
  if (!x11 || width <= 0 || height <= 0) return out;
  Display* d = static_cast<Display*>(display_);
  // Sync waits until the server has handled this connection's earlier requests, so the image
  // reflects them.
  x11->Sync(d, False);
  XImage* image = x11->GetImage(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return out;
  out.width = width;
  out.height = height;
  // One 0xRRGGBB value per pixel, with rows packed one after another: pixel (x, y) is rgb[y *
  // width + x].
  out.rgb.resize(static_cast<size_t>(width) * height);
  // A channel's place in a pixel, from the image's mask; read widened to 8
  // bits (a 16-bit screen's 5- and 6-bit fields too).
  struct Channel {
    unsigned long mask = 0;
    int shift = 0;
    uint32_t max = 1;
  };
  // shift is the lowest set bit of the mask and bits is the length of its run: the 16-bit green
  // mask 0x07E0 gives shift 5, 6 bits and max 63. A zero mask keeps max at 1, so widen never
  // divides by zero and gives 0.
  auto channelOf = [](unsigned long mask) {
    Channel c;
    c.mask = mask;
    if (!mask) return c;
    int bits = 0;
    while (!((mask >> c.shift) & 1)) ++c.shift;
    while ((mask >> (c.shift + bits)) & 1) ++bits;
    c.max = (1u << bits) - 1;
    return c;
  };
  // Scales 0..max to 0..255, rounding to the nearest value: for a 5-bit channel, 31 gives
  // (31*255+15)/31 = 255 and 16 gives 4095/31 = 132.
  auto widen = [](unsigned long pixel, const Channel& c) -> uint32_t {
    const uint32_t v = static_cast<uint32_t>((pixel & c.mask) >> c.shift);
    return (v * 255 + c.max / 2) / c.max;
  };
  const Channel red = channelOf(image->red_mask), green = channelOf(image->green_mask),
                blue = channelOf(image->blue_mask);
  // A 24-bit screen's rows in this machine's byte order are the pixels
  // themselves: copied whole (tests poll the screen by whole windows).
  const bool plain = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                     image->blue_mask == 0xFF &&
                     (image->byte_order == LSBFirst) == (std::endian::native == std::endian::little);
  for (int yy = 0; yy < height; ++yy) {
    uint32_t* row = out.rgb.data() + static_cast<size_t>(yy) * width;
    if (plain) {
      // The source advances by bytes_per_line, which may exceed 4 * width, while the output rows
      // are packed.
      std::memcpy(row, image->data + static_cast<size_t>(yy) * image->bytes_per_line, sizeof(uint32_t) * width);
      // The top byte of a 32-bit pixel carries no colour, so it is cleared to keep values
      // comparable with those of the per-pixel path.
      for (int xx = 0; xx < width; ++xx) row[xx] &= 0xFFFFFF;
      continue;
    }
    for (int xx = 0; xx < width; ++xx) {
      // XGetPixel and XDestroyImage are macros that call through the image's own function table,
      // and DefaultRootWindow reads the Display struct, so none of them needs an entry in
      // X11Calls.
      const unsigned long pixel = XGetPixel(image, xx, yy);
      row[xx] = widen(pixel, red) << 16 | widen(pixel, green) << 8 | widen(pixel, blue);
    }
  }
  XDestroyImage(image);
  return out;
}

bool VirtualDisplay::WindowOrigin(XWindowId window, int* x, int* y) {
  const X11Calls* x11 = Open();
  if (!x11) return false;
  Display* d = static_cast<Display*>(display_);
  ::Window child;
  // Translates the window's (0, 0) into root coordinates. TranslateCoordinates returns 0 when the
  // two windows are on different screens, and then the result is false.
  return x11->TranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, x, y, &child) != 0;
}

ScreenPixels VirtualDisplay::ReadWindow(XWindowId window, int width, int height) {
  int x = 0, y = 0;
  // The rectangle is read from the root at the window's place, so whatever covers the window on
  // the screen is what comes back, and the caller chooses the size.
  if (!WindowOrigin(window, &x, &y)) return {};
  return ReadScreen(x, y, width, height);
}

bool VirtualDisplay::WindowSize(XWindowId window, int* width, int* height) {
  const X11Calls* x11 = Open();
  if (!x11) return false;
  XWindowAttributes attrs;
  // width and height are written only when the attributes were read.
  if (x11->GetWindowAttributes(static_cast<Display*>(display_), window, &attrs) == 0) return false;
  *width = attrs.width;
  *height = attrs.height;
  return true;
}

// Builds the WM_PROTOCOLS/WM_DELETE_WINDOW client message that a window manager sends when a
// window is closed. With an empty event mask the server delivers it to the client that created the
// window.
bool VirtualDisplay::SendCloseRequest(XWindowId window) {
  const X11Calls* x11 = Open();
  if (!x11) return false;
  Display* d = static_cast<Display*>(display_);
  XEvent close{};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = x11->InternAtom(d, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(x11->InternAtom(d, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  // The result only tells whether Xlib could turn the event into the wire format; delivery is not
  // confirmed. Sync makes sure the server has the event before the return.
  const bool sent = x11->SendEvent(d, window, False, NoEventMask, &close) != 0;
  x11->Sync(d, False);
  return sent;
}

// Sends a client-made ConfigureNotify to `to` that tells of `about` at (x, y), with a fixed size
// of 100x100. The server marks it as sent by a client, as it does a manager's notice of a move,
// and only clients that select StructureNotify on `to` get it.
bool VirtualDisplay::SendMoveNotice(XWindowId to, XWindowId about, int x, int y) {
  const X11Calls* x11 = Open();
  if (!x11) return false;
  Display* d = static_cast<Display*>(display_);
  XEvent notice{};
  notice.xconfigure.type = ConfigureNotify;
  notice.xconfigure.event = to;
  notice.xconfigure.window = about;
  notice.xconfigure.x = x;
  notice.xconfigure.y = y;
  notice.xconfigure.width = 100;
  notice.xconfigure.height = 100;
  const bool sent = x11->SendEvent(d, to, False, StructureNotifyMask, &notice) != 0;
  x11->Sync(d, False);
  return sent;
}

XWindowId VirtualDisplay::FocusHolder() {
  const X11Calls* x11 = Open();
  if (!x11) return 0;
  ::Window focus = None;
  int revert = 0;
  // The holder may also be None or PointerRoot, which come back as they are; the revert mode is
  // discarded.
  x11->GetInputFocus(static_cast<Display*>(display_), &focus, &revert);
  return focus;
}

bool VirtualDisplay::KeyDown(const std::string& keysymName) {
  const X11Calls* x11 = Open();
  if (!x11) return false;
  Display* d = static_cast<Display*>(display_);
  // A name that is not a keysym, or a keysym bound to no key, gives keycode 0 and the result
  // false.
  const KeySym sym = x11->StringToKeysym(keysymName.c_str());
  const unsigned code = sym == NoSymbol ? 0 : x11->KeysymToKeycode(d, sym);
  char keys[32] = {};
  if (code == 0 || code > 255 || !x11->QueryKeymap(d, keys)) return false;
  // QueryKeymap fills 32 bytes, one bit per keycode, with keycode k at bit k % 8 of byte k / 8:
  // keycode 38 is bit 6 of byte 4.
  return (keys[code / 8] >> (code % 8)) & 1;
}

bool VirtualDisplay::SetInputFocus(XWindowId window) {
  const X11Calls* x11 = Open();
  if (!x11) return false;
  Display* d = static_cast<Display*>(display_);
  // Focus reverts to the pointer's root when the window stops being viewable. Errors arrive
  // asynchronously, so the result is true whenever there is a connection.
  x11->SetInputFocus(d, window, RevertToPointerRoot, CurrentTime);
  x11->Sync(d, False);
  return true;
}

XWindowId VirtualDisplay::MakeShownWindow(int x, int y, int width, int height) {
  const X11Calls* x11 = Open();
  if (!x11) return 0;
  Display* d = static_cast<Display*>(display_);
  // A child of the root with no border and a white background, mapped and synced. With a manager
  // holding the redirect, the map is only a request that the manager may hold back.
  const ::Window w = x11->CreateSimpleWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                                             static_cast<unsigned>(height), 0, 0, 0xFFFFFF);
  x11->MapWindow(d, w);
  x11->Sync(d, False);
  return w;
}

bool VirtualDisplay::DestroyOwnWindow(XWindowId window) {
  const X11Calls* x11 = Open();
  if (!x11) return false;
  // Sync makes sure the server has handled the request before the return.
  x11->DestroyWindow(static_cast<Display*>(display_), window);
  x11->Sync(static_cast<Display*>(display_), False);
  return true;
}

bool VirtualDisplay::UnmapOwnWindow(XWindowId window) {
  const X11Calls* x11 = Open();
  if (!x11) return false;
  x11->UnmapWindow(static_cast<Display*>(display_), window);
  x11->Sync(static_cast<Display*>(display_), False);
  return true;
}

bool VirtualDisplay::Viewable(XWindowId window) {
  const X11Calls* x11 = Open();
  if (!x11) return false;
  XWindowAttributes attrs;
  // IsViewable needs the window and every one of its ancestors to be mapped.
  return x11->GetWindowAttributes(static_cast<Display*>(display_), window, &attrs) != 0 &&
         attrs.map_state == IsViewable;
}

namespace {
// Declared here for TopLevel; it is defined with the child managers below, which install it as
// well.
int IgnoreXError(Display*, XErrorEvent*);
}  // namespace

XWindowId VirtualDisplay::TopLevel(XWindowId window) {
  const X11Calls* x11 = Open();
  if (!x11) return 0;
  Display* d = static_cast<Display*>(display_);
  // A frame read as the parent may be gone by the next look (its manager
  // ended): that look fails, and the walk tells 0, instead of ending the
  // process by Xlib's own handler.
  auto previous = x11->SetErrorHandler(IgnoreXError);
  ::Window top = window;
  // Climbs at most 16 parents and stops at the root's direct child, which is the frame when a
  // manager has reparented the window. A window that is already a child of the root comes back as
  // it is, and a failed look gives 0.
  for (int depth = 0; depth < 16; ++depth) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!x11->QueryTree(d, top, &root, &parent, &children, &count)) {
      top = 0;
      break;
    }
    // QueryTree allocates the list of children, which is freed on every step even though only the
    // parent is used.
    if (children) x11->Free(children);
    if (parent == root || parent == 0) break;
    top = parent;
  }
  // The previous handler is restored, so this connection keeps ignoring errors only while the walk
  // runs.
  x11->SetErrorHandler(previous);
  return top;
}

std::vector<std::string> VirtualDisplay::WmState(XWindowId window) {
  std::vector<std::string> names;
  const X11Calls* x11 = Open();
  if (!x11) return names;
  Display* d = static_cast<Display*>(display_);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Asks for up to 64 items of type ATOM from offset 0, without deleting the property; a window
  // without the property, or any other failure, gives an empty list.
  if (x11->GetWindowProperty(d, window, x11->InternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                             &format, &count, &after, &data) != Success ||
      !data)
    return names;
  // Xlib hands items of format 32 back as longs, which is why the data is read as an array of
  // Atom.
  if (format == 32) {
    const Atom* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      char* name = x11->GetAtomName(d, atoms[i]);
      // An atom with no name gives an empty string, so the list keeps its length and order.
      names.push_back(name ? name : "");
      if (name) x11->Free(name);
    }
  }
  x11->Free(data);
  return names;
}

bool VirtualDisplay::WmName(XWindowId window, std::string* utf8, std::string* type) {
  const X11Calls* x11 = Open();
  if (!x11) return false;
  Display* d = static_cast<Display*>(display_);
  XTextProperty name{};
  // type is filled from the encoding atom even when the conversion below fails.
  if (!x11->GetWMName(d, window, &name) || !name.value) return false;
  char* atom = x11->GetAtomName(d, name.encoding);
  *type = atom ? atom : "";
  if (atom) x11->Free(atom);
  char** list = nullptr;
  int count = 0;
  // Negative statuses are errors. A positive status counts characters that could not be converted,
  // and that name is still returned. Only the first string of the list is kept.
  const int status = x11->TextPropertyToUtf8(d, &name, &list, &count);
  x11->Free(name.value);
  if (status < Success || !list) return false;
  utf8->assign(count > 0 ? list[0] : "");
  x11->FreeStringList(list);
  return true;
}

XWindowId FindSdlWindow() {
  SDL_Window* sdlWindow = nullptr;
  // Looks through ids 1 to 63 and takes the first SDL window of this process that exists.
  for (Uint32 id = 1; id < 64 && !sdlWindow; ++id) sdlWindow = SDL_GetWindowFromID(id);
  if (!sdlWindow) return 0;
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo needs info.version filled first. The id is given only under the x11 video
  // subsystem.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return info.info.x11.window;
}

XWindowId FindWindowOfProcess(pid_t pid, int seconds, bool onlyVisible) {
  // --sync makes xdotool wait until a window matches, and `timeout` bounds that wait to `seconds`.
  // Matching by pid relies on the _NET_WM_PID property the window sets. The first id printed is
  // taken; no match, a timeout or a popen failure gives 0.
  const std::string cmd = "timeout " + std::to_string(seconds) + " xdotool search --sync " +
                          (onlyVisible ? "--onlyvisible " : "") + "--pid " + std::to_string(pid) + " 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return 0;
  unsigned long id = 0;
  if (std::fscanf(p, "%lu", &id) != 1) id = 0;
  pclose(p);
  return id;
}

// The shell receives `args` as they are, so callers must quote text with spaces or shell signs
// themselves (TypeText uses Quoted). True only when xdotool exits with status 0.
bool Xdotool(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }

namespace {
std::string Id(XWindowId window) { return std::to_string(window); }
}  // namespace

bool FocusWindow(XWindowId window, int x, int y) {
  // Moves the pointer to (x, y) inside the window, then focuses it and waits until the focus has
  // moved.
  return Xdotool("mousemove --window " + Id(window) + " " + std::to_string(x) + " " + std::to_string(y) +
                 " windowfocus --sync " + Id(window));
}

bool SendKeys(XWindowId window, const std::string& keys, int delayMs) {
  // `keys` stays unquoted, so each word is a separate key name and each is sent after `delayMs`
  // milliseconds.
  return Xdotool("windowfocus --sync " + Id(window) + " key --delay " + std::to_string(delayMs) + " " + keys);
}

bool TypeText(XWindowId window, const std::string& text, int delayMs) {
  // The text is quoted as one argument, so spaces and shell signs are typed as they are.
  return Xdotool("windowfocus --sync " + Id(window) + " type --delay " + std::to_string(delayMs) + " " + Quoted(text));
}

bool ClickAt(XWindowId window, int x, int y) {
  const bool moved = Xdotool("mousemove --window " + Id(window) + " " + std::to_string(x) + " " + std::to_string(y));
  // The pause lets the pointer's move reach the window before the press. The click happens even
  // when the move failed, but then the result is false.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return Xdotool("mousedown 1 mouseup 1") && moved;
}

// Depth 24 and no extra flags, so this server runs without -noreset, unlike one built from
// VirtualXOptions.
OwnXServer::OwnXServer(int width, int height, const std::string& output) : OwnXServer(width, height, 24, {}, output) {}

// -noreset: a server that resets when its last client leaves refuses or
// drops the connection a test opens next, while it resets.
OwnXServer::OwnXServer(const VirtualXOptions& options, const std::string& output)
    : OwnXServer(
          options.width, options.height, options.depth,
          [&] {
            std::vector<std::string> more{"-noreset"};
            // -br gives a black root window and -r turns key repeat off.
            if (options.blackRoot) more.push_back("-br");
            if (!options.keyRepeat) more.push_back("-r");
            return more;
          }(),
          output) {}

OwnXServer::OwnXServer(int width, int height, int depth, const std::vector<std::string>& more,
                       const std::string& output) {
  int ready[2];
  if (pipe(ready) != 0) return;
  // Xvfb's screen size as width x height x depth: 1024, 768, 24 give "1024x768x24".
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  const std::string fd = std::to_string(ready[1]);
  // -displayfd makes Xvfb pick a free display number and write it, ending with a newline, to the
  // given descriptor. The child keeps the write end open across exec for this. -nolisten tcp keeps
  // the server to local connections.
  std::vector<const char*> argv{"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp"};
  for (const std::string& arg : more) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    // The server's stdout and stderr go to `output`; when it cannot be opened they stay the test's
    // own.
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execvp("Xvfb", const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  // The parent closes its write end so that the read below sees the end of the file when Xvfb
  // exits, or exec fails with status 127, before writing a number. Otherwise the read would wait
  // forever.
  close(ready[1]);
  if (pid_ < 0) {
    close(ready[0]);
    return;
  }
  std::string number;
  // Collects digits up to the newline: "5\n" gives the display ":5". No digits means that the
  // server did not start, so it is reaped and display_ stays empty for the callers to test.
  char c;
  while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (number.empty())
    Kill();
  else
    display_ = ":" + number;
}

void OwnXServer::Kill(int signal) {
  // waitpid reaps the server, and pid_ = -1 makes any later call do nothing.
  if (pid_ <= 0) return;
  kill(pid_, signal);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

namespace {
// Xlib's error handler is a plain function with no user pointer, so the outcome passes through
// this flag. Every TakeManagerPart in the process shares it.
std::atomic<bool> g_redirectRefused{false};
int NoteRedirectRefused(Display*, XErrorEvent*) {
  g_redirectRefused = true;
  return 0;
}

// Takes a window manager's part on `d`: the redirect of the root's children,
// with the error handler set before set again after. False when another
// manager holds it. With a name, the manager names itself on the root window
// through a check window, as managers that follow the desktop conventions do.
bool TakeManagerPart(const X11Calls& x, Display* d, const std::string& name) {
  const ::Window root = DefaultRootWindow(d);
  g_redirectRefused = false;
  auto previous = x.SetErrorHandler(NoteRedirectRefused);
  // Only one client at a time may select SubstructureRedirect on the root; a second gets
  // BadAccess, which arrives asynchronously. Sync brings that error in while NoteRedirectRefused
  // is still the handler.
  x.SelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
  x.Sync(d, False);
  x.SetErrorHandler(previous);
  if (g_redirectRefused) return false;
  if (!name.empty()) {
    // The check window is 1x1 at (-10, -10) and never mapped. Both it and the root point to it
    // through _NET_SUPPORTING_WM_CHECK, and its _NET_WM_NAME holds the name. This is the same pair
    // OwnWindowManager's probe reads.
    const ::Window check = x.CreateSimpleWindow(d, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom checkAtom = x.InternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom nameAtom = x.InternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = x.InternAtom(d, "UTF8_STRING", False);
    for (const ::Window on : {root, check})
      x.ChangeProperty(d, on, checkAtom, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&check),
                       1);
    x.ChangeProperty(d, check, nameAtom, utf8, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(name.data()),
                     static_cast<int>(name.size()));
    x.Sync(d, False);
  }
  return true;
}
}  // namespace

struct NeverMappingWindowManager::State {
  // The state sits behind a pointer so the thread's lambda can hold a reference to it; that
  // reference stays valid until the destructor has joined the thread.
  const X11Calls* x11 = LoadX11();
  Display* display = nullptr;
  // A byte written to stop[1] wakes the thread's poll and ends it.
  int stop[2] = {-1, -1};
  std::thread thread;
  std::atomic<int> mapRequests{0};

  // Takes every event; map requests are counted and dropped.
  void Run() {
    // Pending is read first because Xlib may already hold events it read from the socket, which a
    // poll on the socket would not report. The poll then waits, with no timeout, for the server or
    // for the stop pipe.
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {stop[0], POLLIN, 0}};
    for (;;) {
      while (x11->Pending(display)) {
        XEvent e;
        x11->NextEvent(display, &e);
        // Holding the redirect means that a client's map becomes a MapRequest, and here it is
        // never answered, so such windows stay unmapped.
        if (e.type == MapRequest) ++mapRequests;
      }
      // An interrupted poll is retried. Any other poll failure ends the thread, as does any event
      // on the stop pipe, a hang-up included.
      if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
      if (fds[1].revents) return;
    }
  }
};

NeverMappingWindowManager::NeverMappingWindowManager(const std::string& displayName, const std::string& name)
    : state_(new State) {
  State& s = *state_;
  if (!s.x11 || pipe(s.stop) != 0) return;
  // The display is opened by the name passed in, not from DISPLAY.
  s.display = s.x11->OpenDisplay(displayName.c_str());
  if (!s.display || !TakeManagerPart(*s.x11, s.display, name)) return;
  s.thread = std::thread([&s] { s.Run(); });
  // ok_ is set only when every step worked and the thread runs; anything set up before a failed
  // step is freed by the destructor.
  ok_ = true;
}

NeverMappingWindowManager::~NeverMappingWindowManager() {
  State& s = *state_;
  if (s.thread.joinable()) {
    const char c = 0;
    if (write(s.stop[1], &c, 1) != 1) std::perror("NeverMappingWindowManager");
    // The thread is joined before the display is closed, since the thread reads events from it.
    s.thread.join();
  }
  if (s.display) s.x11->CloseDisplay(s.display);
  for (const int fd : s.stop)
    if (fd >= 0) close(fd);
  delete state_;
}

int NeverMappingWindowManager::MapRequests() const { return state_->mapRequests.load(); }

namespace {
// The child's own handler: a request on a window that went meanwhile fails quietly.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Forks a window manager of our own: `serve(ready, page)` runs in the child
// on a page of Shared that both processes see, answers 'y' on `ready` once
// it manages windows ('n' when it cannot) and never returns. The child's pid
// and the page are handed back (for EndManager) even when it failed; true
// once it answered 'y'.
template <class Shared, class Serve>
bool ForkManager(const Serve& serve, pid_t* pid, void** page) {
  // A shared anonymous mapping stays shared across fork, so the atomics of Shared, built in it by
  // placement new, are seen by both processes.
  void* shared = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return false;
  *page = new (shared) Shared;
  int ready[2];
  // When the pipe fails, *page is already set, so EndManager still frees it.
  if (pipe(ready) != 0) return false;
  *pid = fork();
  if (*pid == 0) {
    close(ready[0]);
    serve(ready[1], static_cast<Shared*>(*page));
    // serve never returns, and _exit here is a backstop that runs none of the exit handlers of the
    // parent's copy of the program.
    _exit(1);
  }
  // With its write end closed in the parent, the read returns 0 if the child dies before
  // answering, instead of blocking. Only an answer of 'y' counts as success.
  close(ready[1]);
  char answer = 0;
  const bool ok = *pid > 0 && read(ready[0], &answer, 1) == 1 && answer == 'y';
  close(ready[0]);
  return ok;
}

// Ends a manager ForkManager started and frees its page.
template <class Shared>
void EndManager(pid_t pid, void* page) {
  if (pid > 0) {
    // SIGKILL and a blocking waitpid end and reap the child. The page is unmapped without running
    // Shared's destructor.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  if (page) munmap(page, sizeof(Shared));
}

struct LateCounts {
  std::atomic<int> mapRequests{0};
  std::atomic<int> focusRequests{0};
};

// The child's whole life: answers "y" on `ready` once it manages windows ("n"
// when it cannot), then serves until it is killed.
[[noreturn]] void ServeLateMapping(const X11Calls* x11, const std::string& displayName, int dropped,
                                   const std::string& name, int focusDropped, int ready, LateCounts* counts) {
  auto say = [ready](char c) {
    // A parent that no longer reads makes the child exit with status 2.
    if (write(ready, &c, 1) != 1) _exit(2);
  };
  Display* d = x11 ? x11->OpenDisplay(displayName.c_str()) : nullptr;
  if (!d) {
    say('n');
    _exit(1);
  }
  // Set before the manager's part, which sets it again once it holds the redirect.
  x11->SetErrorHandler(IgnoreXError);
  if (!TakeManagerPart(*x11, d, name)) {
    say('n');
    _exit(1);
  }
  // Clients ask the manager for focus with _NET_ACTIVE_WINDOW client messages.
  const Atom active = x11->InternAtom(d, "_NET_ACTIVE_WINDOW", False);
  x11->Sync(d, False);
  say('y');
  for (;;) {
    XEvent e;
    x11->NextEvent(d, &e);
    if (e.type == MapRequest) {
      // The first `dropped` map requests are swallowed and the later ones are granted: with
      // dropped 2, requests 1 and 2 are ignored and the third maps the window. Every request is
      // counted.
      if (++counts->mapRequests > dropped) x11->MapWindow(d, e.xmaprequest.window);
    } else if (e.type == ConfigureRequest) {
      const XConfigureRequestEvent& r = e.xconfigurerequest;
      // Configure requests are passed on unchanged, since the redirect would otherwise hold them.
      // The fields follow XWindowChanges's order: x, y, width, height, border_width, sibling,
      // stack_mode.
      XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
      x11->ConfigureWindow(d, r.window, static_cast<unsigned>(r.value_mask), &changes);
    } else if (e.type == ClientMessage && e.xclient.message_type == active) {
      // Focus requests are dropped the same way, counted first and granted once their count passes
      // focusDropped.
      if (++counts->focusRequests > focusDropped)
        x11->SetInputFocus(d, e.xclient.window, RevertToPointerRoot, CurrentTime);
    }
    // Flush sends this pass's requests before the next wait for an event.
    x11->Flush(d);
  }
}
}  // namespace

LateMappingWindowManager::LateMappingWindowManager(const std::string& display, int dropped, const std::string& name,
                                                   int focusDropped) {
  // LoadX11 returns null when libX11 is missing, and the child then answers 'n'.
  const X11Calls* x11 = LoadX11();  // before the fork: the child loads nothing
  ok_ = ForkManager<LateCounts>(
      [&](int ready, LateCounts* counts) {
        ServeLateMapping(x11, display, dropped, name, focusDropped, ready, counts);
      },
      &pid_, &counts_);
}

LateMappingWindowManager::~LateMappingWindowManager() { EndManager<LateCounts>(pid_, counts_); }

int LateMappingWindowManager::MapRequests() const {
  // counts_ is null when the shared page could not be mapped, and then nothing has been counted.
  return counts_ ? static_cast<const LateCounts*>(counts_)->mapRequests.load() : 0;
}

int LateMappingWindowManager::FocusRequests() const {
  return counts_ ? static_cast<const LateCounts*>(counts_)->focusRequests.load() : 0;
}

namespace {
// The test writes a request's parameters, then raises the asked counter. The child serves at most
// one request of each kind per pass of its loop, then raises the done counter, so a test waits for
// done to reach asked. dx and dy are shared by moves, size changes and new frames: a second
// request asked before the first was served uses the newer values.
struct FramerShared {
  std::atomic<int> growthsAsked{0};
  std::atomic<int> growthsDone{0};
  std::atomic<bool> keepClient{false};  // the next growths keep the client's place, not the frame's corner
  std::atomic<int> step{1};             // the next growths' pixels (-1: the title shrinks)
  std::atomic<int> hidesAsked{0};
  std::atomic<int> hidesDone{0};
  // Frames moved, or clients sized within their frames, by (dx, dy).
  std::atomic<int> dx{0}, dy{0};
  std::atomic<int> movesAsked{0};
  std::atomic<int> movesDone{0};
  std::atomic<int> sizesAsked{0};
  std::atomic<int> sizesDone{0};
  // Clients moved into new frames with this border and title.
  std::atomic<int> newBorder{0}, newTitle{0};
  std::atomic<int> reframesAsked{0};
  std::atomic<int> reframesDone{0};
  std::atomic<int> focusRequests{0};
};

// The child's whole life: answers "y" on `ready` once it manages windows ("n"
// when it cannot), then serves until it is killed.
[[noreturn]] void ServeFraming(const X11Calls* x11, const std::string& displayName, int border, int title,
                               FramingWindowManager::Adopt adopt, int focusDropped, int ready, FramerShared* shared) {
  auto say = [ready](char c) {
    if (write(ready, &c, 1) != 1) _exit(2);
  };
  Display* d = x11 ? x11->OpenDisplay(displayName.c_str()) : nullptr;
  if (!d) {
    say('n');
    _exit(1);
  }
  // Set before the manager's part, which sets it again once it holds the redirect.
  x11->SetErrorHandler(IgnoreXError);
  if (!TakeManagerPart(*x11, d, "framer")) {
    say('n');
    _exit(1);
  }
  const ::Window root = DefaultRootWindow(d);
  const Atom active = x11->InternAtom(d, "_NET_ACTIVE_WINDOW", False);
  struct Framed {
    ::Window client, frame;
    // The client sits inside the frame at (border, border + title) from this corner.
    int x, y;       // the frame's outer corner
    unsigned w, h;  // the client's size
  };
  std::vector<Framed> framed;
  // The client's place on the screen, told as a manager does.
  auto tell = [&](const Framed& f) {
    XEvent notice{};
    notice.xconfigure.type = ConfigureNotify;
    notice.xconfigure.event = f.client;
    notice.xconfigure.window = f.client;
    // The client's place on the screen: a frame at (100, 50) with border 2 and title 20 tells
    // (102, 72).
    notice.xconfigure.x = f.x + border;
    notice.xconfigure.y = f.y + border + title;
    notice.xconfigure.width = static_cast<int>(f.w);
    notice.xconfigure.height = static_cast<int>(f.h);
    x11->SendEvent(d, f.client, False, StructureNotifyMask, &notice);
  };
  // Puts a client of the root in a new frame whose outer corner is at (x, y).
  // The client is in the manager's save-set: when the manager ends, the
  // server hands it back to the root where it is on the screen.
  // Taking the client's requests late, the client is put at (inX, inY) in
  // the frame meanwhile.
  auto frameClient = [&](::Window client, int x, int y, unsigned w, unsigned h, bool late = false, int inX = 0,
                         int inY = 0) -> Framed& {
    // The frame is created unmapped and is as tall as the client plus the title; the callers map
    // it.
    const ::Window frame = x11->CreateSimpleWindow(d, root, x, y, w, h + static_cast<unsigned>(title),
                                                   static_cast<unsigned>(border), 0x808080, 0x404040);
    // The client's own requests on its place come to the manager.
    x11->SelectInput(d, frame, late ? SubstructureNotifyMask : SubstructureRedirectMask | SubstructureNotifyMask);
    x11->AddToSaveSet(d, client);
    x11->ReparentWindow(d, client, frame, late ? inX : 0, late ? inY : title);
    framed.push_back({client, frame, x, y, w, h});
    // The reference points into `framed` and stays valid only until the next push_back or erase,
    // so callers use it at once.
    return framed.back();
  };
  using Adopt = FramingWindowManager::Adopt;
  // In the late modes the client's requests are taken one second after the start (takeAt).
  const bool late = adopt == Adopt::SettledLate || adopt == Adopt::TakenLate;
  const auto takeAt = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  bool taken = !late;
  // Unframed leaves the windows already on the screen alone; only windows mapped later get frames.
  if (adopt != Adopt::Unframed) {
    const bool keep = adopt == Adopt::ClientKept;
    ::Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (x11->QueryTree(d, root, &rootReturn, &parent, &children, &count)) {
      for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a{};
        // Windows with override-redirect and windows that are not viewable are not framed.
        if (!x11->GetWindowAttributes(d, children[i], &a) || a.override_redirect || a.map_state != IsViewable) continue;
        const bool settled = adopt == Adopt::TakenLate;
        // ClientKept puts the frame so that the client stays where it was: with border 2 and title
        // 20, a client at (100, 80) gets its frame at (98, 58) and still shows at (100, 80).
        // Otherwise the frame takes the client's old corner. In late mode TakenLate puts the
        // client at (0, title) in the frame, and SettledLate at (a.x, a.y - title).
        Framed& f = frameClient(children[i], keep ? a.x - border : a.x, keep ? a.y - border - title : a.y,
                                static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), late,
                                settled ? 0 : a.x, settled ? title : a.y - title);
        x11->MapWindow(d, f.frame);
        // Late clients are not told here; at takeAt only SettledLate clients are told.
        // FrameAtClientUntold clients are framed but never told of their place.
        if (!late && adopt != Adopt::FrameAtClientUntold) tell(f);
      }
      if (children) x11->Free(children);
    }
  }
  x11->Sync(d, False);
  // 'y' comes only after Sync, so the frames exist on the server when the test goes on.
  say('y');
  // Still framing, the manager moves the client about in the frame.
  int nudges = 0;
  auto nudgeAt = std::chrono::steady_clock::now();
  for (;;) {
    // SettledLate moves the clients up to 10 times, 50 ms apart, before takeAt. Each move places
    // them at coordinates taken from the frame's corner, alternating by one pixel in y.
    if (!taken && adopt == Adopt::SettledLate && nudges < 10 && std::chrono::steady_clock::now() >= nudgeAt) {
      ++nudges;
      nudgeAt += std::chrono::milliseconds(50);
      for (const Framed& f : framed) x11->MoveWindow(d, f.client, f.x, f.y - title + nudges % 2);
      x11->Sync(d, False);
    }
    // From takeAt the frames redirect their clients' requests, and SettledLate clients are put at
    // (0, title) and told.
    if (!taken && std::chrono::steady_clock::now() >= takeAt) {
      taken = true;
      for (Framed& f : framed) {
        x11->SelectInput(d, f.frame, SubstructureRedirectMask | SubstructureNotifyMask);
        if (adopt == Adopt::SettledLate) {
          x11->MoveWindow(d, f.client, 0, title);
          tell(f);
        }
      }
      x11->Sync(d, False);
    }
    if (shared->movesDone.load() < shared->movesAsked.load()) {
      for (Framed& f : framed) {
        // Frames move by (dx, dy) and the clients keep their place inside them; each client is
        // told its new place on the screen.
        f.x += shared->dx.load();
        f.y += shared->dy.load();
        x11->MoveWindow(d, f.frame, f.x, f.y);
        tell(f);
      }
      x11->Sync(d, False);
      ++shared->movesDone;
    }
    if (shared->sizesDone.load() < shared->sizesAsked.load()) {
      // Only the server's notice of the new size reaches the client.
      for (Framed& f : framed) {
        f.w = static_cast<unsigned>(static_cast<int>(f.w) + shared->dx.load());
        f.h = static_cast<unsigned>(static_cast<int>(f.h) + shared->dy.load());
        x11->ResizeWindow(d, f.frame, f.w, f.h + static_cast<unsigned>(title));
        x11->ResizeWindow(d, f.client, f.w, f.h);
      }
      x11->Sync(d, False);
      ++shared->sizesDone;
    }
    if (shared->reframesDone.load() < shared->reframesAsked.load()) {
      // The new border and title also apply to every frame made and every notice sent from then
      // on.
      border = shared->newBorder.load();
      title = shared->newTitle.load();
      for (Framed& f : framed) {
        const ::Window old = f.frame;
        f.x += shared->dx.load();
        f.y += shared->dy.load();
        // The client is reparented into the new frame before the old frame is destroyed, so it
        // never falls back to the root in between.
        f.frame = x11->CreateSimpleWindow(d, root, f.x, f.y, f.w, f.h + static_cast<unsigned>(title),
                                          static_cast<unsigned>(border), 0x808080, 0x404040);
        x11->SelectInput(d, f.frame, SubstructureRedirectMask | SubstructureNotifyMask);
        x11->ReparentWindow(d, f.client, f.frame, 0, title);
        x11->MapWindow(d, f.frame);
        x11->DestroyWindow(d, old);
        tell(f);
      }
      x11->Sync(d, False);
      ++shared->reframesDone;
    }
    if (shared->growthsDone.load() < shared->growthsAsked.load()) {
      const int step = shared->step.load();
      // The title grows or shrinks by step. With keepClient the frame moves up by the same step:
      // title 20 to 21 moves the frame's y from 50 to 49, and the client stays at y 50 + border +
      // 20.
      title += step;
      const bool keep = shared->keepClient.load();
      for (Framed& f : framed) {
        if (keep) f.y -= step;
        x11->MoveResizeWindow(d, f.frame, f.x, f.y, f.w, f.h + static_cast<unsigned>(title));
        x11->MoveWindow(d, f.client, 0, title);
        tell(f);
      }
      x11->Sync(d, False);
      ++shared->growthsDone;
    }
    if (shared->hidesDone.load() < shared->hidesAsked.load()) {
      for (const Framed& f : framed) {
        // Each client is unmapped and mapped again around a Sync, so it sees the unmap before the
        // map.
        x11->UnmapWindow(d, f.client);
        x11->UnmapWindow(d, f.frame);
      }
      x11->Sync(d, False);
      for (const Framed& f : framed) {
        x11->MapWindow(d, f.client);
        x11->MapWindow(d, f.frame);
      }
      x11->Sync(d, False);
      ++shared->hidesDone;
    }
    if (!x11->Pending(d)) {
      pollfd fd{ConnectionNumber(d), POLLIN, 0};
      // When no event is waiting, the loop waits at most 20 ms, so the shared counters and the
      // late timers are checked at least that often.
      poll(&fd, 1, 20);
      continue;
    }
    XEvent e;
    x11->NextEvent(d, &e);
    if (e.type == MapRequest) {
      const ::Window client = e.xmaprequest.window;
      Framed* f = nullptr;
      for (Framed& each : framed)
        if (each.client == client) f = &each;
      if (!f) {
        ::Window rootReturn = 0;
        int cx = 0, cy = 0;
        unsigned cw = 0, ch = 0, bw = 0, depth = 0;
        // An unknown client gets a frame at its own corner; one that went before its geometry
        // could be read is skipped.
        if (!x11->GetGeometry(d, client, &rootReturn, &cx, &cy, &cw, &ch, &bw, &depth)) continue;
        f = &frameClient(client, cx, cy, cw, ch);
      }
      x11->MapWindow(d, f->client);
      x11->MapWindow(d, f->frame);
      tell(*f);
    } else if (e.type == ConfigureRequest) {
      const XConfigureRequestEvent& r = e.xconfigurerequest;
      Framed* f = nullptr;
      for (Framed& each : framed)
        if (each.client == r.window) f = &each;
      if (!f) {
        // Requests from windows without a frame are passed on unchanged.
        XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
        x11->ConfigureWindow(d, r.window, static_cast<unsigned>(r.value_mask), &changes);
      } else {
        // For a framed client the requested position becomes the frame's corner and the requested
        // size the client's size; border and stacking changes are ignored. A client asking for
        // (100, 100) ends up shown at (100 + border, 100 + border + title).
        if (r.value_mask & CWX) f->x = r.x;
        if (r.value_mask & CWY) f->y = r.y;
        if (r.value_mask & CWWidth) f->w = static_cast<unsigned>(r.width);
        if (r.value_mask & CWHeight) f->h = static_cast<unsigned>(r.height);
        x11->MoveResizeWindow(d, f->frame, f->x, f->y, f->w, f->h + static_cast<unsigned>(title));
        x11->ResizeWindow(d, f->client, f->w, f->h);
        tell(*f);
      }
    } else if (e.type == DestroyNotify) {
      // A client that has gone takes its frame with it (its id may come again).
      for (size_t i = 0; i < framed.size(); ++i)
        if (framed[i].client == e.xdestroywindow.window) {
          // The frame's SubstructureNotify brings the client's DestroyNotify here, and the search
          // stops at the first match.
          x11->DestroyWindow(d, framed[i].frame);
          framed.erase(framed.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
    } else if (e.type == ClientMessage && e.xclient.message_type == active) {
      // Focus requests are counted and granted only once their count passes focusDropped.
      if (++shared->focusRequests > focusDropped)
        x11->SetInputFocus(d, e.xclient.window, RevertToPointerRoot, CurrentTime);
    }
    x11->Flush(d);
  }
}
}  // namespace

FramingWindowManager::FramingWindowManager(const std::string& display, int border, int title, Adopt adopt,
                                           int focusDropped) {
  // LoadX11 returns null when libX11 is missing, and the child then answers 'n'.
  const X11Calls* x11 = LoadX11();  // before the fork: the child loads nothing
  ok_ = ForkManager<FramerShared>(
      [&](int ready, FramerShared* shared) {
        ServeFraming(x11, display, border, title, adopt, focusDropped, ready, shared);
      },
      &pid_, &shared_);
}

int FramingWindowManager::FocusRequests() const {
  return shared_ ? static_cast<const FramerShared*>(shared_)->focusRequests.load() : 0;
}

FramingWindowManager::~FramingWindowManager() { EndManager<FramerShared>(pid_, shared_); }

void FramingWindowManager::GrowTitle(bool keepClient) {
  if (!shared_) return;
  auto* shared = static_cast<FramerShared*>(shared_);
  // The parameters are written before the counter is raised. With sequentially consistent atomics,
  // a child that sees the new count also sees these values.
  shared->keepClient = keepClient;
  shared->step = 1;
  ++shared->growthsAsked;
}

void FramingWindowManager::ShrinkTitle() {
  if (!shared_) return;
  auto* shared = static_cast<FramerShared*>(shared_);
  shared->keepClient = false;
  // A shrink never keeps the client's place, so the frame's corner stays put.
  shared->step = -1;
  ++shared->growthsAsked;
}

// Counts grows and shrinks together, as both use the same pair of counters.
int FramingWindowManager::Growths() const {
  return shared_ ? static_cast<const FramerShared*>(shared_)->growthsDone.load() : 0;
}

void FramingWindowManager::HideAndShow() {
  // Nothing happens when the shared page could not be mapped.
  if (shared_) ++static_cast<FramerShared*>(shared_)->hidesAsked;
}

int FramingWindowManager::HidesAndShows() const {
  return shared_ ? static_cast<const FramerShared*>(shared_)->hidesDone.load() : 0;
}

void FramingWindowManager::MoveFrames(int dx, int dy) {
  if (!shared_) return;
  auto* shared = static_cast<FramerShared*>(shared_);
  // dx and dy are shared with ResizeClientsQuietly and MoveIntoNewFrames; a request asked before
  // the previous one was served changes the values that one uses.
  shared->dx = dx;
  shared->dy = dy;
  ++shared->movesAsked;
}

int FramingWindowManager::Moves() const {
  return shared_ ? static_cast<const FramerShared*>(shared_)->movesDone.load() : 0;
}

void FramingWindowManager::ResizeClientsQuietly(int dw, int dh) {
  if (!shared_) return;
  auto* shared = static_cast<FramerShared*>(shared_);
  // The width and height changes travel in dx and dy, the same fields that moves use.
  shared->dx = dw;
  shared->dy = dh;
  ++shared->sizesAsked;
}

int FramingWindowManager::QuietResizes() const {
  return shared_ ? static_cast<const FramerShared*>(shared_)->sizesDone.load() : 0;
}

void FramingWindowManager::MoveIntoNewFrames(int dx, int dy, int border, int title) {
  if (!shared_) return;
  auto* shared = static_cast<FramerShared*>(shared_);
  // Each client is reparented at (0, title) in its new frame; the frame's corner moves by (dx,
  // dy).
  shared->dx = dx;
  shared->dy = dy;
  shared->newBorder = border;
  shared->newTitle = title;
  ++shared->reframesAsked;
}

int FramingWindowManager::NewFrameMoves() const {
  return shared_ ? static_cast<const FramerShared*>(shared_)->reframesDone.load() : 0;
}

const char* WindowManagerProgram(WindowManagerKind kind) {
  switch (kind) {
    case WindowManagerKind::Fluxbox: return "fluxbox";
    case WindowManagerKind::IceWM: return "icewm";
    case WindowManagerKind::Openbox: break;
  }
  // Openbox, and any value not listed, runs openbox.
  return "openbox";
}

OwnWindowManager::OwnWindowManager(WindowManagerKind kind, const std::string& output) {
  // A fresh home folder gives the manager its own settings, apart from the user's. When mkdtemp
  // fails nothing is started, and the destructor removes the folder when one was made.
  char home[] = "/tmp/brindle-wm-XXXXXX";
  if (!mkdtemp(home)) return;
  home_ = home;
  const char* program = WindowManagerProgram(kind);
  pid_ = fork();
  if (pid_ == 0) {
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    setenv("HOME", home, 1);
    // Openbox gets --sm-disable. execlp returns only when it fails, so the plain call is tried
    // next and then _exit(127).
    if (kind == WindowManagerKind::Openbox) execlp(program, program, "--sm-disable", nullptr);
    execlp(program, program, nullptr);
    _exit(127);
  }
  if (pid_ < 0) return;
  // It manages windows once it has named itself on the root window.
  const std::string named =
      std::string(
          "id=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # //p'); "
          "[ -n \"$id\" ] && xprop -id \"$id\" _NET_WM_NAME 2>/dev/null | grep -qi ") +
      program;
  // Every 50 ms for up to 30 s, the shell probe reads the root's check window and looks for the
  // program's name, in any case, in its _NET_WM_NAME.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ok_ && std::chrono::steady_clock::now() < until) {
    ok_ = std::system(named.c_str()) == 0;
    if (!ok_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A child that has ended, an exec failure included, is reaped; pid_ = -1 tells the destructor
    // that nothing is left to end.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
  }
}

OwnWindowManager::~OwnWindowManager() {
  if (pid_ > 0) {
    // SIGTERM comes first, then the child is checked every 20 ms; SIGKILL follows only when it is
    // still running after the wait.
    kill(pid_, SIGTERM);
    // A manager stuck in its own ending is killed after 10 s.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  if (!home_.empty()) {
    std::error_code ec;
    // The error code makes a failed removal silent instead of throwing.
    std::filesystem::remove_all(home_, ec);
  }
}

}  // namespace testsupport
