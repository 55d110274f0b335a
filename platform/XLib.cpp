/*
 * Opens Xlib at run time once for the program and publishes a table of its calls, and reads an SDL
 * window's X display and window. Open checks for a published table, checks again under a mutex,
 * then opens libX11 and resolves each name into one static table. Only a table with every required
 * call is published, and from then on every caller gets that same pointer.
 */
#include "platform/XLib.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace platform {
namespace {

std::mutex g_loadMutex;
// Set once under the mutex and never cleared, so the first check in Open can read it without the
// lock.
std::atomic<const XLibCalls*> g_calls{nullptr};

template <class F>
void Find(void* lib, const char* name, F& to) {
  to = reinterpret_cast<F>(dlsym(lib, name));
}

// The calls from an opened library, or nullptr when one the platform needs is
// missing. The handle is never closed.
const XLibCalls* Resolve(void* lib) {
  static XLibCalls c;
  Find(lib, "XInitThreads", c.InitThreads);
  Find(lib, "XSetErrorHandler", c.SetErrorHandler);
  Find(lib, "XSetIOErrorHandler", c.SetIOErrorHandler);
  Find(lib, "XSetIOErrorExitHandler", c.SetIOErrorExitHandler);
  Find(lib, "XGetWindowAttributes", c.GetWindowAttributes);
  Find(lib, "XQueryTree", c.QueryTree);
  Find(lib, "XTranslateCoordinates", c.TranslateCoordinates);
  Find(lib, "XFree", c.Free);
  Find(lib, "Xutf8TextListToTextProperty", c.Utf8TextListToTextProperty);
  Find(lib, "XSetWMName", c.SetWMName);
  Find(lib, "XSetWMIconName", c.SetWMIconName);
  Find(lib, "XChangeProperty", c.ChangeProperty);
  Find(lib, "XFlush", c.Flush);
  Find(lib, "XSync", c.Sync);
  Find(lib, "XInternAtom", c.InternAtom);
  Find(lib, "XGetWindowProperty", c.GetWindowProperty);
  Find(lib, "XDefaultRootWindow", c.RootWindowOf);
  Find(lib, "XMapRaised", c.MapRaised);
  Find(lib, "XMoveWindow", c.MoveWindow);
  Find(lib, "XCheckIfEvent", c.CheckIfEvent);
  Find(lib, "XConnectionNumber", c.ConnectionFd);
  Find(lib, "XSendEvent", c.SendEvent);
  Find(lib, "XSetInputFocus", c.SetInputFocus);
  Find(lib, "XGetInputFocus", c.GetInputFocus);
  Find(lib, "XQueryKeymap", c.QueryKeymap);
  Find(lib, "XkbKeycodeToKeysym", c.KeycodeToKeysym);
  Find(lib, "XKeysymToString", c.KeysymToString);
  // SetIOErrorExitHandler is left out of this check, so it may be null in a published table;
  // callers must test it.
  const bool all = c.InitThreads && c.SetErrorHandler && c.SetIOErrorHandler && c.GetWindowAttributes && c.QueryTree &&
                   c.TranslateCoordinates && c.Free && c.Utf8TextListToTextProperty && c.SetWMName && c.SetWMIconName &&
                   c.ChangeProperty && c.Flush && c.Sync && c.InternAtom && c.GetWindowProperty && c.RootWindowOf &&
                   c.MapRaised && c.MoveWindow && c.CheckIfEvent && c.ConnectionFd && c.SendEvent && c.SetInputFocus &&
                   c.GetInputFocus && c.QueryKeymap && c.KeycodeToKeysym && c.KeysymToString;
  return all ? &c : nullptr;
}

const XLibCalls* Open(int mode) {
  if (const XLibCalls* c = g_calls.load()) return c;
  std::lock_guard<std::mutex> lock(g_loadMutex);
  // The second check stops two threads that both saw nullptr from each opening and resolving the
  // library.
  if (const XLibCalls* c = g_calls.load()) return c;
  void* lib = dlopen("libX11.so.6", mode);
  if (!lib) return nullptr;
  const XLibCalls* c = Resolve(lib);
  if (!c) {
    dlclose(lib);
    return nullptr;
  }
  g_calls = c;
  return c;
}

}  // namespace

// RTLD_NOLOAD makes dlopen succeed only when libX11 is already in the process, for example loaded
// by the video system, so nothing new is loaded.
const XLibCalls* LoadedXLib() { return Open(RTLD_LAZY | RTLD_NOLOAD); }

const XLibCalls* LoadXLib() { return Open(RTLD_LAZY); }

XWindowHandle XHandleOf(SDL_Window* window) {
  if (!window) return {};
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo reads the version field, so it is filled first.
  SDL_VERSION(&info.version);
  // Any failure here gives an empty handle, which tests false.
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !LoadedXLib()) return {};
  return {info.info.x11.display, info.info.x11.window};
}

}  // namespace platform
