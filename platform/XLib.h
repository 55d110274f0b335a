#pragma once
// Xlib, opened at run time once for the program, and the X display and
// window of an SDL window. Xlib's types are written plainly here (a display
// is void*, a window or atom unsigned long) so that no X header is needed.
#include <cstdint>

struct SDL_Window;

namespace platform {

using XId = unsigned long;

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

// The Xlib calls the platform makes.
struct XLibCalls {
  using ErrorHandler = int (*)(void*, XErrorFields*);
  using IOErrorHandler = int (*)(void*);
  using IOErrorExitHandler = void (*)(void*, void*);
  int (*InitThreads)() = nullptr;
  ErrorHandler (*SetErrorHandler)(ErrorHandler) = nullptr;
  IOErrorHandler (*SetIOErrorHandler)(IOErrorHandler) = nullptr;
  // Absent before Xlib 1.7: a broken connection then always ends the program.
  void (*SetIOErrorExitHandler)(void*, IOErrorExitHandler, void*) = nullptr;
  int (*GetWindowAttributes)(void*, XId, void* attributes) = nullptr;
  int (*QueryTree)(void*, XId, XId* root, XId* parent, XId** children, unsigned* count) = nullptr;
  int (*TranslateCoordinates)(void*, XId from, XId to, int x, int y, int* toX, int* toY, XId* child) = nullptr;
  int (*Free)(void*) = nullptr;
  int (*Utf8TextListToTextProperty)(void*, char** list, int count, int style, void* property) = nullptr;
  void (*SetWMName)(void*, XId, void* property) = nullptr;
  void (*SetWMIconName)(void*, XId, void* property) = nullptr;
  int (*ChangeProperty)(void*, XId, XId property, XId type, int format, int mode, const unsigned char* data,
                        int count) = nullptr;
  int (*Flush)(void*) = nullptr;
  int (*Sync)(void*, int discard) = nullptr;
  XId (*InternAtom)(void*, const char* name, int onlyIfExists) = nullptr;
  int (*GetWindowProperty)(void*, XId, XId property, long offset, long length, int remove, XId type, XId* typeOut,
                           int* format, unsigned long* count, unsigned long* after, unsigned char** data) = nullptr;
  XId (*RootWindowOf)(void*) = nullptr;
  int (*MapRaised)(void*, XId) = nullptr;
  int (*MoveWindow)(void*, XId, int x, int y) = nullptr;
  int (*CheckIfEvent)(void*, void* event, int (*predicate)(void*, void*, char*), char* arg) = nullptr;
  int (*ConnectionFd)(void*) = nullptr;
  int (*SendEvent)(void*, XId, int propagate, long mask, void* event) = nullptr;
  int (*SetInputFocus)(void*, XId focus, int revertTo, unsigned long time) = nullptr;
  int (*GetInputFocus)(void*, XId* focus, int* revertTo) = nullptr;
  int (*QueryKeymap)(void*, char keys[32]) = nullptr;
  XId (*KeycodeToKeysym)(void*, unsigned char keycode, int group, int level) = nullptr;
  char* (*KeysymToString)(XId keysym) = nullptr;
};

// Xlib's calls once the video system has loaded it (nothing is loaded
// here); nullptr before that, off X, or when a call is missing. The library
// stays loaded for the program's life once found.
const XLibCalls* LoadedXLib();
// The same, loading Xlib when it is not loaded yet.
const XLibCalls* LoadXLib();

// An SDL window's X display and window.
struct XWindowHandle {
  void* display = nullptr;
  XId window = 0;
  explicit operator bool() const { return display && window; }
};
// Empty when the window is not on X or Xlib is not loaded. Main thread.
XWindowHandle XHandleOf(SDL_Window* window);

}  // namespace platform
