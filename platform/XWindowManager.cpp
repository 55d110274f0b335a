#include "platform/XWindowManager.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

namespace platform {
namespace {

// The few Xlib calls used here, from the library the video system loaded.
struct XCalls {
  decltype(&XQueryTree) QueryTree = nullptr;
  decltype(&XTranslateCoordinates) TranslateCoordinates = nullptr;
  decltype(&XFree) Free = nullptr;
  decltype(&Xutf8TextListToTextProperty) Utf8ToTextProperty = nullptr;
  decltype(&XSetWMName) SetWMName = nullptr;
  decltype(&XFlush) Flush = nullptr;
  decltype(&XInternAtom) InternAtom = nullptr;
  decltype(&XGetWindowProperty) GetWindowProperty = nullptr;
  decltype(&XSetWMIconName) SetWMIconName = nullptr;
  decltype(&XChangeProperty) ChangeProperty = nullptr;
  bool ok = false;
};

const XCalls& X() {
  static const XCalls calls = [] {
    XCalls c;
    void* lib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!lib) return c;
    c.QueryTree = reinterpret_cast<decltype(c.QueryTree)>(dlsym(lib, "XQueryTree"));
    c.TranslateCoordinates = reinterpret_cast<decltype(c.TranslateCoordinates)>(dlsym(lib, "XTranslateCoordinates"));
    c.Free = reinterpret_cast<decltype(c.Free)>(dlsym(lib, "XFree"));
    c.Utf8ToTextProperty = reinterpret_cast<decltype(c.Utf8ToTextProperty)>(dlsym(lib, "Xutf8TextListToTextProperty"));
    c.SetWMName = reinterpret_cast<decltype(c.SetWMName)>(dlsym(lib, "XSetWMName"));
    c.Flush = reinterpret_cast<decltype(c.Flush)>(dlsym(lib, "XFlush"));
    c.InternAtom = reinterpret_cast<decltype(c.InternAtom)>(dlsym(lib, "XInternAtom"));
    c.GetWindowProperty = reinterpret_cast<decltype(c.GetWindowProperty)>(dlsym(lib, "XGetWindowProperty"));
    c.SetWMIconName = reinterpret_cast<decltype(c.SetWMIconName)>(dlsym(lib, "XSetWMIconName"));
    c.ChangeProperty = reinterpret_cast<decltype(c.ChangeProperty)>(dlsym(lib, "XChangeProperty"));
    c.ok = c.QueryTree && c.TranslateCoordinates && c.Free && c.Utf8ToTextProperty && c.SetWMName && c.Flush &&
           c.InternAtom && c.GetWindowProperty && c.SetWMIconName && c.ChangeProperty;
    // The library stays loaded while the video system uses it; the handle is kept.
    return c;
  }();
  return calls;
}

// The window's X display and id; false off X.
bool XWindowOf(SDL_Window* window, Display** display, Window* xwindow) {
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !X().ok) return false;
  *display = info.info.x11.display;
  *xwindow = info.info.x11.window;
  return *display && *xwindow;
}

}  // namespace

bool XFrameOffset(SDL_Window* window, int* left, int* top) {
  Display* d = nullptr;
  Window w = 0;
  if (!XWindowOf(window, &d, &w)) return false;
  // The frame is the window's ancestor just below the root.
  Window frame = w;
  for (int depth = 0; depth < 16; ++depth) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!X().QueryTree(d, frame, &root, &parent, &children, &count)) return false;
    if (children) X().Free(children);
    if (parent == root || parent == 0) break;
    frame = parent;
  }
  if (frame == w) return false;
  Window child = 0;
  return X().TranslateCoordinates(d, w, frame, 0, 0, left, top, &child) != 0;
}

bool FullScreenByWindowManager(SDL_Window* window) {
  Display* d = nullptr;
  Window w = 0;
  if (!XWindowOf(window, &d, &w)) return true;
  // The manager names its own window on the root window; a name left by a
  // manager that has ended names no window there.
  const Atom check = X().InternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  const Window root = DefaultRootWindow(d);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (X().GetWindowProperty(d, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) != Success ||
      !data) {
    return false;
  }
  const Window manager = format == 32 && count == 1 ? *reinterpret_cast<Window*>(data) : 0;
  X().Free(data);
  if (!manager) return false;
  Window rootReturn = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!X().QueryTree(d, root, &rootReturn, &parent, &children, &n)) return false;
  bool found = false;
  for (unsigned i = 0; i < n && !found; ++i) found = children[i] == manager;
  if (children) X().Free(children);
  return found;
}

void SetXWindowName(SDL_Window* window, const std::string& utf8) {
  Display* d = nullptr;
  Window w = 0;
  if (!XWindowOf(window, &d, &w)) return;
  char* list[] = {const_cast<char*>(utf8.c_str())};
  XTextProperty name{};
  if (X().Utf8ToTextProperty(d, list, 1, XStdICCTextStyle, &name) < Success) return;
  X().SetWMName(d, w, &name);
  // Task bars and icons show the icon name: the same title.
  X().SetWMIconName(d, w, &name);
  if (name.value) X().Free(name.value);
  const Atom iconName = X().InternAtom(d, "_NET_WM_ICON_NAME", False);
  const Atom utf8String = X().InternAtom(d, "UTF8_STRING", False);
  if (iconName != None && utf8String != None)
    X().ChangeProperty(d, w, iconName, utf8String, 8, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  X().Flush(d);
}

}  // namespace platform
