#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/CloseWatchdog.h"
#include "platform/FrameMailbox.h"
#include "platform/FrameScaling.h"
#include "platform/Joystick.h"
#include "platform/Keyboard.h"
#include "platform/TextInput.h"
#include "platform/Window.h"
#include "platform/WindowState.h"
#include "platform/XErrors.h"
#include "platform/XWindowManager.h"

// The main thread's pump: SDL events become the main window's messages, and
// the newest frame is shown.
namespace platform {
namespace window_impl {

void Post(UINT msg, WPARAM w, LPARAM l) {
  if (g_main.hwnd) PostMessage(g_main.hwnd, msg, w, l);
}

void ShowFrame() {
  if (!MainIsLive() || !g_main.renderer) return;
  SDL_SetRenderDrawColor(g_main.renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_main.renderer);
  if (g_main.haveFrame && g_main.texture && g_main.boxW > 0) {
    const SDL_Rect corner{0, 0, g_main.boxW, g_main.boxH};
    SDL_RenderCopy(g_main.renderer, g_main.texture, &corner, &corner);
  } else if (g_main.haveFrame && g_main.texture) {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(g_main.renderer, &w, &h);
    const bool whole = g_main.frame.size() >= static_cast<size_t>(kFrameWidth) * kFrameHeight;
    CopyFrameScaled(g_main.renderer, g_main.texture, w, h, whole ? g_main.frame.data() : nullptr, &g_main.reduced);
  }
  // The software renderer's present waits for the server (XSync).
  WindowSystemCall call("SDL_RenderPresent");
  SDL_RenderPresent(g_main.renderer);
}

// Boxes ignoring the keys held as they show (HeldKeysIgnored); main thread.
int g_heldKeysIgnored = 0;

// The virtual-key code of a key by its name ("y", "Return"), or 0.
int VirtualKeyNamed(const std::string& name) {
  const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
  return key == SDLK_UNKNOWN ? 0 : VirtualKeyFromSdl(key, SDL_GetScancodeFromKey(key));
}

void DropKeyEventsQueuedNow();

// Every key down on the display now is kept from the window until let go
// (`keep`), and a key kept so that is no longer down is given back (its
// release went to another window). Off X, the keys the window saw pressed
// are kept. With `dropQueued`, the key events queued until now (SDL events
// and key messages) are dropped first: the server's answer about the keys
// comes after every event it sent before, so each is either queued by then
// or pressed afterwards.
void IgnoreKeysHeldNow(bool keep, bool dropQueued = false) {
  std::vector<std::string> names;
  const bool onX = g_main.window && XKeysDown(g_main.window, names);
  if (dropQueued) DropKeyEventsQueuedNow();
  if (!onX) {
    if (keep) SwallowHeldKeys();
    return;
  }
  std::array<bool, 256> down{};
  for (const std::string& name : names)
    if (const int vk = VirtualKeyNamed(name); vk > 0 && vk < 256) down[static_cast<size_t>(vk)] = true;
  for (int vk = 0; vk < 256; ++vk) {
    if (vk == VK_LBUTTON || vk == VK_RBUTTON || vk == VK_MBUTTON) continue;
    if (keep || !down[static_cast<size_t>(vk)]) SwallowKey(vk, down[static_cast<size_t>(vk)]);
  }
}

void SetActive(bool active) {
  if (active == g_main.active) return;
  g_main.active = active;
  // A key down as the focus comes may have been pressed since (its press
  // still queued): only the keys let go meanwhile are given back.
  if (active && g_heldKeysIgnored > 0) IgnoreKeysHeldNow(false);
  if (active) {
    // Once it has had the focus, where the user or the manager puts it stands.
    g_main.focusAskedUntil = 0;
    Post(WM_ACTIVATEAPP, 1, 0);
    Post(WM_ACTIVATE, 1, 0);
    Post(WM_SETFOCUS, 0, 0);
  } else {
    // Keys let go while another window has the focus never report it.
    ResetKeyboardState();
    Post(WM_ACTIVATE, 0, 0);
    Post(WM_ACTIVATEAPP, 0, 0);
    Post(WM_KILLFOCUS, 0, 0);
  }
}

}  // namespace window_impl

using namespace window_impl;

namespace {

std::atomic<uint64_t> g_presented{0};
bool g_droppingKeys = false;  // main thread: DropQueuedKeys is draining SDL's queue

LPARAM MakeLParam(int lo, int hi) {
  return static_cast<LPARAM>(static_cast<uint32_t>(static_cast<uint16_t>(lo)) |
                             (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
}

// Set by the window's events of one turn; the turn ends with one showing.
bool g_repaintPending = false;

bool PresentNewFrame() {
  if (!MainIsLive() || !g_main.texture || !MainFrameMailbox().Take(g_main.frame)) return false;
  SDL_UpdateTexture(g_main.texture, nullptr, g_main.frame.data(), kFrameWidth * 4);
  g_main.haveFrame = true;
  ShowFrame();
  g_presented.fetch_add(1);
  return true;
}

WPARAM MouseKeys() {
  WPARAM k = 0;
  if (IsKeyDown(VK_LBUTTON)) k |= MK_LBUTTON;
  if (IsKeyDown(VK_RBUTTON)) k |= MK_RBUTTON;
  if (IsKeyDown(VK_MBUTTON)) k |= MK_MBUTTON;
  if (IsKeyDown(VK_SHIFT)) k |= MK_SHIFT;
  if (IsKeyDown(VK_CONTROL)) k |= MK_CONTROL;
  return k;
}
void HandleWindowEvent(const SDL_WindowEvent& e) {
  if (!g_main.window || e.windowID != SDL_GetWindowID(g_main.window)) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED:
      KeepPlaceInNewFrame();
      g_repaintPending = true;
      Post(WM_PAINT, 0, 0);
      break;
    case SDL_WINDOWEVENT_MOVED: Post(WM_MOVE, 0, MakeLParam(e.data1, e.data2)); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      const WPARAM kind = (SDL_GetWindowFlags(g_main.window) & SDL_WINDOW_MAXIMIZED) ? SIZE_MAXIMIZED : SIZE_RESTORED;
      Post(WM_SIZE, kind, MakeLParam(e.data1, e.data2));
      g_repaintPending = true;
      break;
    }
    case SDL_WINDOWEVENT_MINIMIZED: Post(WM_SIZE, SIZE_MINIMIZED, 0); break;
    // Hidden by the program, a window manager or another program destroying it.
    case SDL_WINDOWEVENT_HIDDEN: ProbeWatchedXWindow(); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: SetActive(true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: SetActive(false); break;
    case SDL_WINDOWEVENT_CLOSE: Post(WM_CLOSE, 0, 0); break;
    default: break;
  }
}

void HandleKey(const SDL_KeyboardEvent& e) {
  const int vk = VirtualKeyFromSdl(e.keysym.sym, e.keysym.scancode);
  if (!vk) return;
  const bool down = e.type == SDL_KEYDOWN;
  SetKeyDown(vk, down);
  int reported = vk;  // the procedure sees the side-less modifier codes
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) reported = VK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) reported = VK_CONTROL;
  if (vk == VK_LMENU || vk == VK_RMENU) reported = VK_MENU;
  const bool sys = IsKeyDown(VK_MENU) || vk == VK_F1 + 9;
  LPARAM l = 1 | (static_cast<LPARAM>(e.keysym.scancode & 0xFF) << 16);
  if (e.repeat) l |= LPARAM{1} << 30;
  if (!down) l |= (LPARAM{1} << 30) | (LPARAM{1} << 31);
  if (IsKeyEventSwallowed(vk, down)) return;  // held over from a dialog
  if (g_droppingKeys) return;                 // typed while a dialog was open
  Post(down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP), static_cast<WPARAM>(reported), l);
}

void HandleMouseButton(const SDL_MouseButtonEvent& e) {
  const bool down = e.type == SDL_MOUSEBUTTONDOWN;
  int vk = 0;
  UINT msg = 0;
  switch (e.button) {
    case SDL_BUTTON_LEFT:
      vk = VK_LBUTTON;
      msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      break;
    case SDL_BUTTON_RIGHT:
      vk = VK_RBUTTON;
      msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      break;
    case SDL_BUTTON_MIDDLE:
      vk = VK_MBUTTON;
      msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      break;
    default: return;
  }
  SetKeyDown(vk, down);
  Post(msg, MouseKeys(), MakeLParam(e.x, e.y));
}
void HandleEvent(const SDL_Event& e, bool& moved, POINT& movedTo) {
  if (e.type == g_wakeEvent.load()) {
    g_wakePending = false;
    return;
  }
  switch (e.type) {
    case SDL_WINDOWEVENT: HandleWindowEvent(e.window); break;
    case SDL_SYSWMEVENT: {
      // A key kept from a box is given back at its release, also once the
      // box has gone: the video system drops the release of a key it never
      // saw pressed.
      std::string released;
      if (IsXKeyRelease(g_main.window, e, released)) SwallowKey(VirtualKeyNamed(released), false);
      HandleXEvent(e);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: HandleKey(e.key); break;
    case SDL_MOUSEMOTION:
      moved = true;
      movedTo = {e.motion.x, e.motion.y};
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: HandleMouseButton(e.button); break;
    case SDL_TEXTINPUT:
    case SDL_TEXTEDITING: ForwardSdlTextEvent(e, g_main.hwnd); break;
    case SDL_JOYDEVICEADDED: OpenJoystickDevice(e.jdevice.which); break;
    case SDL_JOYDEVICEREMOVED: CloseJoystickInstance(e.jdevice.which); break;
    default: break;  // SDL_QUIT: the close button and the close signals arrive as WM_CLOSE already
  }
}
bool PollEvent(SDL_Event* e) {
  WindowSystemCall call("SDL_PollEvent");
  return SDL_PollEvent(e) != 0;
}

void DrainEvents(const SDL_Event* first) {
  bool moved = false;
  POINT movedTo{0, 0};
  if (first) HandleEvent(*first, moved, movedTo);
  SDL_Event e;
  // An event may ask the server more (the window's tree, its properties).
  while (!DisplayLost() && PollEvent(&e)) HandleEvent(e, moved, movedTo);
  // One WM_MOUSEMOVE per turn, as the motions of a turn coalesce.
  if (moved) Post(WM_MOUSEMOVE, MouseKeys(), MakeLParam(movedTo.x, movedTo.y));
  // Before the game's window exists the signal waits for it; a box's own
  // window meanwhile is closed by it.
  if (CloseSignalPending() && g_main.hwnd) {
    if (g_main.boxW == 0) TakeCloseSignal();
    Post(WM_CLOSE, kCloseBySignal, 0);
  }
  if (const char* lost = WindowLoss()) NoticeLoss(lost);
  AskForTheFocusAgain();
  AskForAHeldPlaceAgain();
  PollJoysticks();
  // Shown, uncovered and resized in one turn: the window is drawn once.
  if (!PresentNewFrame() && g_repaintPending) ShowFrame();
  g_repaintPending = false;
}

}  // namespace

namespace window_impl {

// Key events already queued (SDL events not yet pumped, key and typed text
// messages) are dropped; the key state still follows them.
void DropKeyEventsQueuedNow() {
  if (g_sdlUp.load()) {
    g_droppingKeys = true;
    DrainEvents(nullptr);
    g_droppingKeys = false;
  }
  constexpr UINT kKeyFirst = 0x0100, kKeyLast = 0x0109;
  // A quit comes whatever the range asked for: it stays.
  for (const auto& [first, last] : {std::pair{kKeyFirst, kKeyLast}, std::pair{WM_TEXT_COMMIT, WM_TEXT_COMPOSITION}})
    for (MSG m; PeekMessage(&m, nullptr, first, last, PM_REMOVE);) {
      if (m.message != WM_QUIT) continue;
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
}

}  // namespace window_impl

HeldKeysIgnored::HeldKeysIgnored() {
  ++g_heldKeysIgnored;
  IgnoreKeysHeldNow(true, true);
}

HeldKeysIgnored::~HeldKeysIgnored() { --g_heldKeysIgnored; }

void PumpWindowEvents() {
  if (g_sdlUp.load()) DrainEvents(nullptr);
}

void DropQueuedKeys() {
  DropKeyEventsQueuedNow();
  SwallowHeldKeys();
}

bool PeekWindowMessage(MSG* msg) {
  PumpWindowEvents();
  return PeekMessage(msg, nullptr, 0, 0, PM_REMOVE);
}

bool WaitWindowMessage(uint32_t timeoutMs) {
  if (!g_sdlUp.load()) return WaitMessage(timeoutMs);
  MSG m;
  PumpWindowEvents();
  if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) return true;
  const uint64_t start = SDL_GetTicks64();
  for (;;) {
    const uint64_t elapsed = SDL_GetTicks64() - start;
    if (timeoutMs != UINT32_MAX && elapsed >= timeoutMs) return false;
    // Short slices: a close signal sets only a flag.
    const uint64_t left = timeoutMs == UINT32_MAX ? 50 : timeoutMs - elapsed;
    const int slice = static_cast<int>(std::min<uint64_t>(left, 50));
    SDL_Event e;
    bool got = false;
    if (DisplayLost()) {
      WaitMessage(static_cast<uint32_t>(slice));  // only the queue is left
      DrainEvents(nullptr);
    } else {
      {
        WindowSystemCall call("SDL_WaitEventTimeout");
        got = SDL_WaitEventTimeout(&e, slice) != 0;
      }
      DrainEvents(got ? &e : nullptr);
    }
    // PM_NOREMOVE also runs the sends that woke us.
    if (PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE) || got) return true;
  }
}

uint64_t PresentedFrameCount() { return g_presented.load(); }

bool CopyShownFrame(std::vector<uint32_t>& frame) {
  if (!g_main.haveFrame) return false;
  frame = g_main.frame;
  return true;
}

}  // namespace platform
