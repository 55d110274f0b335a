#include "platform/XWindowManager.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <array>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/CloseWatchdog.h"
#include "platform/SysCall.h"
#include "platform/XErrors.h"
#include "platform/XLib.h"

namespace platform {
namespace {

// How often a map that has not been done is asked for again.
constexpr int kMapAgainMs = 250;

// The window's X display and id with Xlib's calls; false off X.
bool XWindowOf(SDL_Window* window, Display** display, Window* xwindow, const XLibCalls** calls) {
  const XWindowHandle handle = XHandleOf(window);
  *calls = LoadedXLib();
  if (!handle || !*calls) return false;
  *display = static_cast<Display*>(handle.display);
  *xwindow = handle.window;
  return true;
}

// The window that _NET_SUPPORTING_WM_CHECK on the root names, when it is
// still one of the root's children (a name left by a manager that has ended
// names no window there); 0 otherwise.
Window ManagerWindow(const XLibCalls& x, Display* d) {
  const Atom check = x.InternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return 0;
  const Window root = x.RootWindowOf(d);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (x.GetWindowProperty(d, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) != Success ||
      !data) {
    return 0;
  }
  const Window manager = format == 32 && count == 1 ? *reinterpret_cast<Window*>(data) : 0;
  x.Free(data);
  if (!manager) return 0;
  Window rootReturn = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!x.QueryTree(d, root, &rootReturn, &parent, &children, &n)) return 0;
  bool found = false;
  for (unsigned i = 0; i < n && !found; ++i) found = children[i] == manager;
  if (children) x.Free(children);
  return found ? manager : 0;
}

int IsMapNotifyOf(Display*, XEvent* e, XPointer window) {
  return e->type == MapNotify && e->xmap.window == *reinterpret_cast<Window*>(window);
}

}  // namespace

namespace {
// The window's parent and the root; false when the tree cannot be read.
bool ParentOf(const XLibCalls& x, Display* d, Window w, Window* parent, Window* root) {
  Window* children = nullptr;
  unsigned count = 0;
  if (!x.QueryTree(d, w, root, parent, &children, &count)) return false;
  if (children) x.Free(children);
  return true;
}

// The window's ancestor just below the root: its frame, or the window itself
// when nothing frames it; 0 when the tree cannot be read.
Window TopLevelOf(const XLibCalls& x, Display* d, Window w) {
  Window top = w;
  for (int depth = 0; depth < 16; ++depth) {
    Window root = 0, parent = 0;
    if (!ParentOf(x, d, top, &parent, &root)) return 0;
    if (parent == root || parent == 0) break;
    top = parent;
  }
  return top;
}
}  // namespace

namespace {
// The client's corner less its frame's outer corner (x, y of a child of the
// root: the frame's own border included), and the client's corner on the
// screen as that corner plus that offset. Each is one request to the server:
// a manager that changes its frame round the client (the frame's corner
// kept) or moves the frame (the client kept in it) between the two leaves
// them agreeing, where a corner read apart from the offset would not.
bool ClientInFrame(const XLibCalls& x, Display* d, Window w, int* left, int* top, Window* frameOut = nullptr,
                   int* screenX = nullptr, int* screenY = nullptr) {
  const Window frame = TopLevelOf(x, d, w);
  if (frame == 0 || frame == w) return false;
  XWindowAttributes outer{};
  int inX = 0, inY = 0;
  Window child = 0;
  if (!x.GetWindowAttributes(d, frame, &outer) || !x.TranslateCoordinates(d, w, frame, 0, 0, &inX, &inY, &child))
    return false;
  *left = inX + outer.border_width;
  *top = inY + outer.border_width;
  if (frameOut) *frameOut = frame;
  if (screenX) *screenX = outer.x + *left;
  if (screenY) *screenY = outer.y + *top;
  return true;
}
}  // namespace

bool XFrameOffset(SDL_Window* window, int* left, int* top, unsigned long* frame) {
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x)) return false;
  Window in = 0;
  if (!ClientInFrame(*x, d, w, left, top, &in)) return false;
  if (frame) *frame = in;
  return true;
}

bool ReadXClientPlace(SDL_Window* window, XClientPlace* place) {
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x) || XWindowLoss()) return false;
  WindowSystemCall call("XTranslateCoordinates");
  *place = {};
  Window frame = 0;
  if (ClientInFrame(*x, d, w, &place->left, &place->top, &frame, &place->x, &place->y)) {
    place->frame = frame;
    return true;
  }
  Window child = 0;
  return x->TranslateCoordinates(d, w, x->RootWindowOf(d), 0, 0, &place->x, &place->y, &child) != 0;
}

bool XClientOrigin(SDL_Window* window, int* ox, int* oy) {
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x) || XWindowLoss()) return false;
  WindowSystemCall call("XTranslateCoordinates");
  Window child = 0;
  return x->TranslateCoordinates(d, w, x->RootWindowOf(d), 0, 0, ox, oy, &child) != 0;
}

namespace {
// Whether the window's requests on its place go to a window manager or are
// carried out by the server: a window of the root's goes to whoever holds
// the root's redirection (if anyone); a window in a frame, only once its
// manager holds the frame's.
bool ParentTakesRequests(const XLibCalls& x, Display* d, Window w) {
  Window root = 0, parent = 0;
  if (!ParentOf(x, d, w, &parent, &root) || parent == root || parent == 0) return true;
  XWindowAttributes in{};
  return !x.GetWindowAttributes(d, parent, &in) || (in.all_event_masks & SubstructureRedirectMask) != 0;
}
}  // namespace

XClientMove MoveXClient(SDL_Window* window, int cx, int cy) {
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x) || XWindowLoss()) return XClientMove::NotOnX;
  WindowSystemCall call("XMoveWindow");
  if (!ParentTakesRequests(*x, d, w)) return XClientMove::Held;
  int left = 0, top = 0;
  if (!ClientInFrame(*x, d, w, &left, &top)) left = top = 0;
  x->MoveWindow(d, w, cx - left, cy - top);
  x->Flush(d);
  return XClientMove::Asked;
}

bool IsXMoveNotice(SDL_Window* window, const SDL_Event& event, bool* told, int* ox, int* oy) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& e = event.syswm.msg->msg.x11.event;
  if (e.type != ConfigureNotify) return false;
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x) || e.xconfigure.window != w) return false;
  // A manager's notice (sent, not the server's) gives the place on the screen.
  *told = e.xconfigure.send_event != 0;
  *ox = e.xconfigure.x;
  *oy = e.xconfigure.y;
  return true;
}

bool FullScreenByWindowManager(SDL_Window* window) {
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x)) return true;
  return ManagerWindow(*x, d) != 0;
}

std::string XWindowManagerName(SDL_Window* window) {
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x)) return "none";
  if (const Window manager = ManagerWindow(*x, d)) {
    const Atom name = x->InternAtom(d, "_NET_WM_NAME", False), utf8 = x->InternAtom(d, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (x->GetWindowProperty(d, manager, name, 0, 64, False, utf8, &type, &format, &count, &after, &data) == Success &&
        data) {
      if (format == 8) text.assign(reinterpret_cast<const char*>(data), count);
      x->Free(data);
    }
    if (!text.empty()) return text;
  }
  // A program that takes the root's map requests manages windows, named or not.
  XWindowAttributes root{};
  if (x->GetWindowAttributes(d, x->RootWindowOf(d), &root) && (root.all_event_masks & SubstructureRedirectMask))
    return "unnamed";
  return "none";
}

XMapResult MapXWindowWithin(SDL_Window* window, int timeoutMs, const std::function<bool()>& stop) {
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x)) return XMapResult::Mapped;
  const long long until = MonotonicMs() + timeoutMs;
  XWindowAttributes attributes{};
  if (XWindowLoss()) return XMapResult::Lost;
  {
    WindowSystemCall call("XGetWindowAttributes");
    if (x->GetWindowAttributes(d, w, &attributes) && attributes.map_state != IsUnmapped) return XMapResult::Mapped;
  }
  long long askedAt = 0;
  for (;;) {
    const long long now = MonotonicMs();
    if (XWindowLoss()) return XMapResult::Lost;
    // A window manager that is still starting drops a map request that
    // reaches it meanwhile: the request is made again until one is taken.
    if (askedAt == 0 || now - askedAt >= kMapAgainMs) {
      WindowSystemCall call("XMapRaised");
      x->MapRaised(d, w);
      x->Flush(d);
      askedAt = now;
    }
    attributes = {};
    bool read = false;
    {
      WindowSystemCall call("XGetWindowAttributes");
      read = x->GetWindowAttributes(d, w, &attributes) != 0;
    }
    if (XWindowLoss() || !read) return XMapResult::Lost;
    if (attributes.map_state != IsUnmapped) {
      // The map's notice is the show's own, as when SDL waits for it.
      XEvent notice;
      x->CheckIfEvent(d, &notice, reinterpret_cast<int (*)(void*, void*, char*)>(IsMapNotifyOf),
                      reinterpret_cast<char*>(&w));
      return XMapResult::Mapped;
    }
    if (stop && stop()) return XMapResult::Stopped;
    const long long left = until - MonotonicMs();
    if (left <= 0) return XMapResult::TimedOut;
    // Woken by the server's next message, or a signal.
    WaitReadable(x->ConnectionFd(d), static_cast<int>(left < 20 ? left : 20));
  }
}

void FocusXWindow(SDL_Window* window) {
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x) || XWindowLoss()) return;
  WindowSystemCall call("XSetInputFocus");
  if (ManagerWindow(*x, d)) {
    // The manager hands out the focus: an application's request for it.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = x->InternAtom(d, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 1;
    e.xclient.data.l[1] = CurrentTime;
    x->SendEvent(d, x->RootWindowOf(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    x->Flush(d);
    return;
  }
  // Only a viewable window takes the focus; one that is not yet takes it
  // when it is shown again.
  XWindowAttributes attributes{};
  if (!x->GetWindowAttributes(d, w, &attributes) || attributes.map_state != IsViewable) return;
  // When the window goes, the focus goes back to the root, where keys reach
  // the window under the pointer, instead of to nothing.
  x->SetInputFocus(d, w, RevertToParent, CurrentTime);
  x->Flush(d);
}

unsigned long XFocusHolder(SDL_Window* window) {
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x) || XWindowLoss()) return 0;
  WindowSystemCall call("XGetInputFocus");
  Window holder = None;
  int revert = 0;
  x->GetInputFocus(d, &holder, &revert);
  return holder;
}

void GiveXFocusBack(SDL_Window* window, unsigned long holder) {
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x) || XWindowLoss() || holder == static_cast<unsigned long>(w)) return;
  WindowSystemCall call("XSetInputFocus");
  // A window manager hands the focus on by itself.
  if (ManagerWindow(*x, d)) return;
  XWindowAttributes root{};
  if (x->GetWindowAttributes(d, x->RootWindowOf(d), &root) && (root.all_event_masks & SubstructureRedirectMask)) return;
  Window now = None;
  int revert = 0;
  x->GetInputFocus(d, &now, &revert);
  // Only a focus that is still ours is handed back.
  if (now != w) return;
  // A holder that is gone by now fails quietly (platform/XErrors.h).
  x->SetInputFocus(d, static_cast<Window>(holder), RevertToPointerRoot, CurrentTime);
  x->Sync(d, False);
}

void SetXFullScreenState(SDL_Window* window, bool on) {
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x) || XWindowLoss()) return;
  WindowSystemCall call("XChangeProperty");
  const Atom state = x->InternAtom(d, "_NET_WM_STATE", False);
  const Atom full = x->InternAtom(d, "_NET_WM_STATE_FULLSCREEN", False);
  if (state == None || full == None) return;
  if (ManagerWindow(*x, d)) {
    // The manager keeps the state of a window it manages; it is asked.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = state;
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD or _NET_WM_STATE_REMOVE
    e.xclient.data.l[1] = static_cast<long>(full);
    e.xclient.data.l[3] = 1;
    x->SendEvent(d, x->RootWindowOf(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    x->Flush(d);
    return;
  }
  // Without one the window carries it, for a manager that comes later.
  std::vector<Atom> atoms;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (x->GetWindowProperty(d, w, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) == Success &&
      data) {
    if (format == 32) {
      const Atom* held = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; ++i)
        if (held[i] != full) atoms.push_back(held[i]);
    }
    x->Free(data);
  }
  if (on) atoms.push_back(full);
  x->ChangeProperty(d, w, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(atoms.data()),
                    static_cast<int>(atoms.size()));
  x->Flush(d);
}

bool IsXFrameNotice(SDL_Window* window, const SDL_Event& event, bool* framed) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& e = event.syswm.msg->msg.x11.event;
  // The video system keeps to itself the reparent that follows an unmap.
  if (e.type != UnmapNotify && e.type != ReparentNotify) return false;
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x) || XWindowLoss()) return false;
  if ((e.type == UnmapNotify ? e.xunmap.window : e.xreparent.window) != w) return false;
  if (e.type == ReparentNotify) {
    *framed = e.xreparent.parent != x->RootWindowOf(d);
    return true;
  }
  int left = 0, top = 0;
  WindowSystemCall call("XQueryTree");
  *framed = XFrameOffset(window, &left, &top);
  return true;
}

namespace {
bool IsNoticeOf(const XEvent& e, Window w, bool moves) {
  return (e.type == UnmapNotify && e.xunmap.window == w) || (e.type == ReparentNotify && e.xreparent.window == w) ||
         (moves && e.type == ConfigureNotify && e.xconfigure.window == w);
}

// A look through Xlib's queue that takes nothing from it.
struct NoticeLook {
  Window window;
  bool moves;
  bool found;
};
int NoteNotice(Display*, XEvent* e, XPointer arg) {
  auto* look = reinterpret_cast<NoticeLook*>(arg);
  if (IsNoticeOf(*e, look->window, look->moves)) look->found = true;
  return False;
}

bool NoticeQueued(SDL_Window* window, bool moves) {
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x) || XWindowLoss()) return false;
  // Read from the server but not handled yet: the video system's queue.
  std::array<SDL_Event, 256> events;
  const int n =
      SDL_PeepEvents(events.data(), static_cast<int>(events.size()), SDL_PEEKEVENT, SDL_SYSWMEVENT, SDL_SYSWMEVENT);
  for (int i = 0; i < n; ++i) {
    const SDL_SysWMmsg* msg = events[static_cast<size_t>(i)].syswm.msg;
    if (msg && msg->subsystem == SDL_SYSWM_X11 && IsNoticeOf(msg->msg.x11.event, w, moves)) return true;
  }
  // Xlib's queue holds every event the server sent before its answer to the
  // program's last request.
  WindowSystemCall call("XCheckIfEvent");
  NoticeLook look{w, moves, false};
  XEvent none;
  x->CheckIfEvent(d, &none, reinterpret_cast<int (*)(void*, void*, char*)>(NoteNotice), reinterpret_cast<char*>(&look));
  return look.found;
}

// The reparent notice the video system takes with the unmap it follows, as
// the video system tells them apart: the same window and serial.
struct ReparentLook {
  Window window;
  unsigned long serial;
  bool found;
  XEvent reparent;
};
int NoteReparentBehind(Display*, XEvent* e, XPointer arg) {
  auto* look = reinterpret_cast<ReparentLook*>(arg);
  if (!look->found && e->type == ReparentNotify && e->xreparent.window == look->window &&
      e->xreparent.serial == look->serial) {
    look->found = true;
    look->reparent = *e;
  }
  return False;
}

// Runs as each event is queued, while the unmap's reparent is still in
// Xlib's queue; the message is the video system's copy, its own event untouched.
int HandOnReparentBehindUnmap(void*, SDL_Event* event) {
  if (event->type != SDL_SYSWMEVENT || !event->syswm.msg || event->syswm.msg->subsystem != SDL_SYSWM_X11) return 1;
  XEvent& e = event->syswm.msg->msg.x11.event;
  const XLibCalls* x = LoadedXLib();
  if (e.type != UnmapNotify || !x || XWindowLoss()) return 1;
  WindowSystemCall call("XCheckIfEvent");
  ReparentLook look{e.xunmap.window, e.xunmap.serial, false, {}};
  XEvent none;
  x->CheckIfEvent(e.xunmap.display, &none, reinterpret_cast<int (*)(void*, void*, char*)>(NoteReparentBehind),
                  reinterpret_cast<char*>(&look));
  if (look.found) e = look.reparent;
  return 1;
}
}  // namespace

bool XFrameNoticeQueued(SDL_Window* window) { return NoticeQueued(window, false); }

bool XNoticeQueued(SDL_Window* window) { return NoticeQueued(window, true); }

void TellXReparentsBehindUnmaps(bool on) {
  SDL_DelEventWatch(HandOnReparentBehindUnmap, nullptr);
  if (on) SDL_AddEventWatch(HandOnReparentBehindUnmap, nullptr);
}

void SetXWindowName(SDL_Window* window, const std::string& utf8) {
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x)) return;
  char* list[] = {const_cast<char*>(utf8.c_str())};
  XTextProperty name{};
  if (x->Utf8TextListToTextProperty(d, list, 1, XStdICCTextStyle, &name) < Success) return;
  x->SetWMName(d, w, &name);
  // Task bars and icons show the icon name: the same title.
  x->SetWMIconName(d, w, &name);
  if (name.value) x->Free(name.value);
  const Atom iconName = x->InternAtom(d, "_NET_WM_ICON_NAME", False);
  const Atom utf8String = x->InternAtom(d, "UTF8_STRING", False);
  if (iconName != None && utf8String != None)
    x->ChangeProperty(d, w, iconName, utf8String, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  // Another client that reads the name next reads this one.
  x->Sync(d, False);
}

namespace {
// Keysym names the video system spells otherwise.
struct KeyNameAlias {
  const char* x;
  const char* sdl;
};
constexpr KeyNameAlias kSdlKeyNames[] = {
    {"KP_Enter", "Keypad Enter"}, {"Prior", "PageUp"},        {"Next", "PageDown"},
    {"Caps_Lock", "CapsLock"},    {"Num_Lock", "Numlock"},    {"Scroll_Lock", "ScrollLock"},
    {"Print", "PrintScreen"},     {"Menu", "Application"},    {"Shift_L", "Left Shift"},
    {"Shift_R", "Right Shift"},   {"Control_L", "Left Ctrl"}, {"Control_R", "Right Ctrl"},
    {"Alt_L", "Left Alt"},        {"Alt_R", "Right Alt"},     {"Super_L", "Left GUI"},
    {"Super_R", "Right GUI"},     {"KP_Insert", "Keypad 0"},  {"KP_End", "Keypad 1"},
    {"KP_Down", "Keypad 2"},      {"KP_Next", "Keypad 3"},    {"KP_Left", "Keypad 4"},
    {"KP_Begin", "Keypad 5"},     {"KP_Right", "Keypad 6"},   {"KP_Home", "Keypad 7"},
    {"KP_Up", "Keypad 8"},        {"KP_Prior", "Keypad 9"},   {"KP_Delete", "Keypad ."},
    {"KP_Decimal", "Keypad ."},   {"KP_Add", "Keypad +"},     {"KP_Subtract", "Keypad -"},
    {"KP_Multiply", "Keypad *"},  {"KP_Divide", "Keypad /"},
};

// A key on the display by its name as the video system spells it, or "".
std::string KeyName(const XLibCalls& x, Display* d, unsigned keycode) {
  if (keycode > 255) return {};
  const KeySym sym = x.KeycodeToKeysym(d, static_cast<unsigned char>(keycode), 0, 0);
  if (sym == NoSymbol) return {};
  const char* name = x.KeysymToString(sym);
  return SdlKeyName(sym, name ? name : "");
}
}  // namespace

std::string SdlKeyName(unsigned long keysym, const std::string& name) {
  // A key that types a printable ASCII character: that character.
  if (keysym >= 0x20 && keysym <= 0x7e) return std::string(1, static_cast<char>(keysym));
  if (name.size() == 4 && name.compare(0, 3, "KP_") == 0 && name[3] >= '0' && name[3] <= '9')
    return std::string("Keypad ") + name[3];
  for (const KeyNameAlias& alias : kSdlKeyNames)
    if (name == alias.x) return alias.sdl;
  return name;
}

bool IsXKeyRelease(SDL_Window* window, const SDL_Event& event, std::string& name) {
  if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& e = event.syswm.msg->msg.x11.event;
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (e.type != KeyRelease || !XWindowOf(window, &d, &w, &x)) return false;
  name = KeyName(*x, d, e.xkey.keycode);
  return !name.empty();
}

bool XKeysDown(SDL_Window* window, std::vector<std::string>& names) {
  Display* d = nullptr;
  Window w = 0;
  const XLibCalls* x = nullptr;
  if (!XWindowOf(window, &d, &w, &x)) return false;
  char keys[32] = {};
  {
    WindowSystemCall call("XQueryKeymap");
    if (!x->QueryKeymap(d, keys)) return false;
  }
  names.clear();
  for (int code = 8; code < 256; ++code) {
    if (!(keys[code / 8] & (1 << (code % 8)))) continue;
    if (std::string name = KeyName(*x, d, static_cast<unsigned>(code)); !name.empty()) names.push_back(name);
  }
  return true;
}

}  // namespace platform
