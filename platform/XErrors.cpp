#include "platform/XErrors.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/CloseWatchdog.h"
#include "platform/XLib.h"

namespace platform {
namespace {

using XErrorHandlerFn = XLibCalls::ErrorHandler;

constexpr unsigned char kBadWindow = 3;
constexpr unsigned char kBadMatch = 8;
constexpr unsigned char kBadDrawable = 9;
constexpr unsigned char kSendEventRequest = 25;
constexpr unsigned char kSetInputFocusRequest = 42;

// Read by whichever thread meets an error on its display.
std::atomic<XErrorHandlerFn> g_next{nullptr};
thread_local bool t_passingOn = false;

// The main window's connection and X window, and what of them was lost.
std::atomic<void*> g_watchedDisplay{nullptr};
std::atomic<unsigned long> g_watchedWindow{0};
std::atomic<bool> g_keepsDisplay{false};  // its broken connection does not end the program
std::atomic<int> g_loss{0};
constexpr int kWindowDestroyed = 1, kDisplayGone = 2;
std::atomic<int (*)(const char*)> g_fatalHook{nullptr};
// A connection to the display broke: for the program's life.
std::atomic<bool> g_broken{false};
thread_local bool t_inOwnRoundTrip = false;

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
  // A focus handed to a window that was unmapped or destroyed meanwhile is not given; nothing else changes.
  if (e && e->request_code == kSetInputFocusRequest && (e->error_code == kBadMatch || e->error_code == kBadWindow))
    return 0;
  // A chain of handlers that leads back here ends instead of going round.
  const XErrorHandlerFn next = g_next.load();
  if (!next || t_passingOn) return 0;
  t_passingOn = true;
  const int r = next(display, e);
  t_passingOn = false;
  return r;
}

// A connection to the display breaks. From then on nothing calls the video
// system or Xlib again: a call the video system is inside goes on with the
// broken connection's empty answers and can crash, so the program ends here,
// on the thread that met it, after the hook has told the loss and written
// the run's last lines. Only a break met inside our own round trip on the
// watched connection (ProbeWatchedXWindow), whose failure is ours to take,
// is noted and lets the program close in order. The video system's
// connection for wake-ups goes to the same server and can break first.
int OnXIOError(void* display) {
  g_broken.store(true);
  g_loss.store(kDisplayGone);
  if (t_inOwnRoundTrip && display && display == g_watchedDisplay.load() && g_keepsDisplay.load()) return 0;
  // The call that met the break never returns: its 5 s rule ends here, and
  // the close, which the hook's drain of the saves keeps within, counts.
  EndCallWatchOnThisThread("the loss of the display");
  auto hook = g_fatalHook.load();
  _exit(hook ? hook(LossText(kDisplayGone)) : 1);
}

void KeepGoingAfterIOError(void*, void*) {}

// Puts the filter in front of the handler in place, and ours for broken connections.
void SetFilter(const XLibCalls& x) {
  XErrorHandlerFn previous = x.SetErrorHandler(FilterXError);
  if (previous != FilterXError) g_next = previous;
  x.SetIOErrorHandler(OnXIOError);
}

}  // namespace

void InstallXErrorFilter() {
  // Only where the video system has already brought Xlib in.
  if (const XLibCalls* x = LoadedXLib()) SetFilter(*x);
}

bool InstallXErrorFilterBeforeVideo() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  if (driver && *driver && std::strcmp(driver, "x11") != 0) return false;
  // Loaded here and kept for the program's life, so that it stays loaded
  // however often the video system loads and unloads it.
  const XLibCalls* x = LoadXLib();
  if (!x) return false;
  // Xlib asks for its thread set-up before any other call; the video
  // system makes the same call when it starts.
  x->InitThreads();
  SetFilter(*x);
  return true;
}

void WatchXWindow(SDL_Window* window) {
  const XWindowHandle handle = XHandleOf(window);
  const XLibCalls* x = LoadedXLib();
  if (!handle || !x) return;
  if (handle.display != g_watchedDisplay.load()) {
    // Without the exit handler (Xlib before 1.7) a broken connection ends the program.
    if (x->SetIOErrorExitHandler) x->SetIOErrorExitHandler(handle.display, KeepGoingAfterIOError, nullptr);
    g_keepsDisplay = x->SetIOErrorExitHandler != nullptr;
    g_watchedDisplay = handle.display;
  }
  g_watchedWindow = handle.window;
  // The video system may have put in its own handler for broken connections.
  x->SetIOErrorHandler(OnXIOError);
}

void ProbeWatchedXWindow() {
  void* display = g_watchedDisplay.load();
  const unsigned long window = g_watchedWindow.load();
  const XLibCalls* x = LoadedXLib();
  if (!display || !window || g_loss.load() || g_broken.load() || !x) return;
  // A round trip on the window: a destroyed one answers with an error. The
  // attributes are not read; the buffer is larger than Xlib's record.
  long attributes[64];
  t_inOwnRoundTrip = true;
  x->GetWindowAttributes(display, window, attributes);
  t_inOwnRoundTrip = false;
}

const char* XWindowLoss() { return g_broken.load() ? LossText(kDisplayGone) : LossText(g_loss.load()); }

bool XConnectionBroken() { return g_broken.load(); }

void ForgetWatchedXWindow() {
  g_watchedDisplay = nullptr;
  g_watchedWindow = 0;
  g_keepsDisplay = false;
  g_loss = 0;
}

void SetXFatalHook(int (*hook)(const char* why)) { g_fatalHook = hook; }

}  // namespace platform
