#include "platform/XErrors.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// The leading fields of Xlib's error event, as its protocol defines them.
struct XErrorFields {
  int type;
  void* display;
  unsigned long resourceid;
  unsigned long serial;
  unsigned char error_code;
  unsigned char request_code;
  unsigned char minor_code;
};
using XErrorHandlerFn = int (*)(void*, XErrorFields*);
using XSetErrorHandlerFn = XErrorHandlerFn (*)(XErrorHandlerFn);
using XIOErrorHandlerFn = int (*)(void*);
using XSetIOErrorHandlerFn = XIOErrorHandlerFn (*)(XIOErrorHandlerFn);
using XIOErrorExitHandlerFn = void (*)(void*, void*);
using XSetIOErrorExitHandlerFn = void (*)(void*, XIOErrorExitHandlerFn, void*);

constexpr unsigned char kBadWindow = 3;
constexpr unsigned char kBadDrawable = 9;
constexpr unsigned char kSendEventRequest = 25;

// Read by whichever thread meets an error on its display.
std::atomic<XErrorHandlerFn> g_next{nullptr};
thread_local bool t_passingOn = false;

// The main window's connection and X window, and what of them was lost.
std::atomic<void*> g_watchedDisplay{nullptr};
std::atomic<unsigned long> g_watchedWindow{0};
std::atomic<bool> g_keepsDisplay{false};  // its broken connection does not end the program
std::atomic<int> g_loss{0};
constexpr int kWindowDestroyed = 1, kDisplayGone = 2;
std::atomic<void (*)(const char*)> g_fatalHook{nullptr};

const char* LossText(int loss) {
  switch (loss) {
    case kWindowDestroyed: return "the window was destroyed by another program";
    case kDisplayGone: return "the connection to the display was lost";
    default: return nullptr;
  }
}

int FilterXError(void* display, XErrorFields* e) {
  if (e && e->error_code == kBadWindow && e->request_code == kSendEventRequest) return 0;
  if (display && display == g_watchedDisplay.load()) {
    const unsigned long window = g_watchedWindow.load();
    if (e && window && e->resourceid == window && (e->error_code == kBadWindow || e->error_code == kBadDrawable)) {
      int none = 0;
      g_loss.compare_exchange_strong(none, kWindowDestroyed);
    }
    // What is done to a lost window until the program has closed fails quietly.
    if (g_loss.load()) return 0;
  }
  // A chain of handlers that leads back here ends instead of going round.
  const XErrorHandlerFn next = g_next.load();
  if (!next || t_passingOn) return 0;
  t_passingOn = true;
  const int r = next(display, e);
  t_passingOn = false;
  return r;
}

// The watched connection breaks: noted, and Xlib lets the program go on (its
// calls on that connection then fail at once). Any other connection that
// breaks ends the program here, without running destructors under threads
// that still run, after the hook has been told (the hook tells the loss only
// once, so a loss already told is not told again). The video system's
// connection for wake-ups goes to the same server and can break first, or
// inside the same call of the window thread, before that thread has closed.
int OnXIOError(void* display) {
  if (display && display == g_watchedDisplay.load() && g_keepsDisplay.load()) {
    g_loss.store(kDisplayGone);
    return 0;
  }
  if (auto hook = g_fatalHook.load()) hook(LossText(kDisplayGone));
  _exit(1);
}

void KeepGoingAfterIOError(void*, void*) {}

void* XLib() { return dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD); }

void SetIOHandler(void* lib) {
  if (auto set = reinterpret_cast<XSetIOErrorHandlerFn>(dlsym(lib, "XSetIOErrorHandler"))) set(OnXIOError);
}

}  // namespace

namespace {
// Puts the filter in front of the handler in place through `lib`; false
// without XSetErrorHandler.
bool SetFilter(void* lib) {
  auto set = reinterpret_cast<XSetErrorHandlerFn>(dlsym(lib, "XSetErrorHandler"));
  if (!set) return false;
  XErrorHandlerFn previous = set(FilterXError);
  if (previous != FilterXError) g_next = previous;
  SetIOHandler(lib);
  return true;
}
}  // namespace

void InstallXErrorFilter() {
  // Only where the video system has already brought Xlib in.
  void* lib = XLib();
  if (!lib) return;
  SetFilter(lib);
  dlclose(lib);
}

bool InstallXErrorFilterBeforeVideo() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && *driver && std::strcmp(driver, "x11") != 0) return false;
  // Loaded here and kept for the program's life, so that it stays loaded
  // however often the video system loads and unloads it.
  static void* const lib = dlopen("libX11.so.6", RTLD_LAZY);
  if (!lib) return false;
  // Xlib asks for its thread set-up before any other call; the video
  // system makes the same call when it starts.
  if (auto initThreads = reinterpret_cast<int (*)()>(dlsym(lib, "XInitThreads"))) initThreads();
  return SetFilter(lib);
}

void WatchXWindow(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  void* lib = XLib();
  if (!lib) return;
  void* display = info.info.x11.display;
  if (display != g_watchedDisplay.load()) {
    // Without the exit handler (Xlib before 1.7) a broken connection ends the program.
    auto setExit = reinterpret_cast<XSetIOErrorExitHandlerFn>(dlsym(lib, "XSetIOErrorExitHandler"));
    if (setExit) setExit(display, KeepGoingAfterIOError, nullptr);
    g_keepsDisplay = setExit != nullptr;
    g_watchedDisplay = display;
  }
  g_watchedWindow = info.info.x11.window;
  // The video system may have put in its own handler for broken connections.
  SetIOHandler(lib);
  dlclose(lib);
}

void ProbeWatchedXWindow() {
  void* display = g_watchedDisplay.load();
  const unsigned long window = g_watchedWindow.load();
  if (!display || !window || g_loss.load()) return;
  void* lib = XLib();
  if (!lib) return;
  // A round trip on the window: a destroyed one answers with an error.
  using GetAttributesFn = int (*)(void*, unsigned long, XWindowAttributes*);
  if (auto get = reinterpret_cast<GetAttributesFn>(dlsym(lib, "XGetWindowAttributes"))) {
    XWindowAttributes attributes;
    get(display, window, &attributes);
  }
  dlclose(lib);
}

const char* XWindowLoss() { return LossText(g_loss.load()); }

void ForgetWatchedXWindow() {
  g_watchedDisplay = nullptr;
  g_watchedWindow = 0;
  g_keepsDisplay = false;
  g_loss = 0;
}

void SetXFatalHook(void (*hook)(const char* why)) { g_fatalHook = hook; }

}  // namespace platform
