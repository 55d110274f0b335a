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

// The watched connection breaks: noted, and Xlib lets the program go on (its
// calls on that connection then fail at once), unless the main thread is
// inside a call in which the video system waits for the server's events,
// which would never come: the wait would spin for ever, so the program ends
// there, after the hook has been told. Any other connection that breaks ends
// the program here too, without running destructors under threads that
// still run (the hook tells the loss only once, so a loss already told is
// not told again). The video system's connection for wake-ups goes to the
// same server and can break first, or inside the same call of the window
// thread, before that thread has closed.
int OnXIOError(void* display) {
  if (display && display == g_watchedDisplay.load() && g_keepsDisplay.load()) {
    g_loss.store(kDisplayGone);
    if (!InWaitingWindowSystemCall()) return 0;
  }
  if (auto hook = g_fatalHook.load()) hook(LossText(kDisplayGone));
  _exit(1);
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
  if (!display || !window || g_loss.load() || !x) return;
  // A round trip on the window: a destroyed one answers with an error. The
  // attributes are not read; the buffer is larger than Xlib's record.
  long attributes[64];
  x->GetWindowAttributes(display, window, attributes);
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
