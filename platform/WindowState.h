#pragma once
// The main window's state and the helpers that platform/Window*.cpp share;
// no other file includes this. Main thread only, but where an atomic says
// otherwise.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/CloseSignals.h"  // a close signal's request, taken by the event loop
#include "platform/Window.h"

// SDL's types, declared here so that this header includes no library header.
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace platform::window_impl {

// A window's place and size.
struct ClientRect {
  int x = 0, y = 0, w = 0, h = 0;
};

struct MainWindow {
  HWND hwnd = nullptr;
  WNDPROC proc;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  SDL_Texture* reduced = nullptr;  // the frame averaged down, when shown smaller
  uint32_t style = 0;
  bool active = false;
  std::vector<uint32_t> frame;  // the frame on screen, shown again after an expose
  bool haveFrame = false;
  std::optional<POINT> pendingCursor;   // a pointer move asked for while hidden
  std::optional<POINT> pendingPlace;    // the client corner asked for while hidden
  std::optional<ClientRect> uncovered;  // covering the display: the client's place and size before
  int boxW = 0, boxH = 0;               // a box's own window: the frame's corner it shows 1:1
  std::optional<POINT> keptPlace;       // the client corner that a window manager arriving later keeps
  bool framed = false;                  // in a window manager's frame
  // Put in a frame by a window manager that came while it was shown, and
  // not shown there yet: the client corner it keeps.
  std::optional<std::optional<POINT>> newFrame;
  // Put in a new frame while later notices of the window were still to be
  // handled: the client corner kept then, held until the manager's word on
  // where it put the client.
  std::optional<POINT> adopted;
  // Being put back there: the manager may still change its frame meanwhile,
  // so each move it reports is answered, a few times at most.
  std::optional<POINT> placing;
  int placingTries = 0;
  // Until when a place whose request is held (the manager still putting the
  // client in its frame) is asked for again each turn (0: none held).
  long long placingHeldUntil = 0;
  std::optional<POINT> clientAt;  // the client corner last read from the server
  // In a frame: the client's corner less the frame's outer corner and the
  // client's corner on the screen, both at the last look while the client
  // was in its place, and that frame's X window id.
  struct InFrame {
    POINT offset;
    POINT at;
    unsigned long frame = 0;
  };
  std::optional<InFrame> inFrame;
  unsigned long focusBefore = 0;  // a box's own window: the X focus it took (0: none taken)
  // Shown and not given the focus since: when it asks for it again, and until
  // when it does (0: it does not).
  long long focusAgainAt = 0, focusAskedUntil = 0;
};
extern MainWindow g_main;  // main thread only

extern std::atomic<HWND> g_mainHwnd;
extern std::atomic<bool> g_sdlUp;
extern std::atomic<uint32_t> g_mainThreadId;
extern std::atomic<uint32_t> g_wakeEvent;
extern std::atomic<bool> g_wakePending;
extern std::string g_error;

// A window the window manager did not show in time is given up like a lost one.
constexpr int kShowTimeoutMs = 5000;
// How often a window not given the focus since it was shown asks for it.
constexpr int kFocusAgainMs = 250;

// platform/WindowSystem.cpp: what was lost of the display or the window, or
// nullptr; whether anything was (any thread); the off-screen drivers; the
// main window's procedure (boxes asked for by other threads included); a
// loss told once, closing the program; an unshown window given up.
const char* WindowLoss();
bool DisplayLost();
bool OffScreenDriver();
LRESULT MainProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l);
void NoticeLoss(const char* lost);
void GiveUpUnshownWindow();

// platform/Window.cpp: the guards of the calls on the main window.
// IsMain: the window exists; it guards the reads of what the video system
// keeps of it (place, size, flags, title), which ask the server nothing and
// stay true after a loss, so that the close still saves the place.
// MainIsLive: the window exists and neither it nor its display is lost; it
// guards every call that reaches the window system. IsShownMain: the main
// window, while it can still be shown.
bool IsMain(HWND hwnd);
bool MainIsLive();
bool IsShownMain(HWND hwnd);
RECT Insets();
void ApplyTrackLimits();

// platform/WindowEvents.cpp.
void Post(UINT msg, WPARAM w, LPARAM l);
void ShowFrame();
void SetActive(bool active);

// platform/WindowX.cpp: the window's place and its frame on X.
void MoveClientTo(POINT p);
void PlaceOnceShown();
void KeepPlaceInNewFrame();
// A window just shown (or put in a new manager's frame) takes the focus: it
// asks for it, and asks again every kFocusAgainMs (AskForTheFocusAgain, each
// turn of events) until it has it, for kShowTimeoutMs at most, since a
// manager may give it to a window that comes after it (or to nobody)
// meanwhile.
void TakeTheFocusOnShow();
void AskForTheFocusAgain();
// A place whose request was held is asked for again each turn of events
// until it is asked, for kShowTimeoutMs at most.
void AskForAHeldPlaceAgain();
void HandleXEvent(const SDL_Event& e);
// The client area's corner on the screen: read from the server on X (and
// kept, for when it can no longer be asked), SDL's otherwise.
POINT ClientCorner();
bool MapMainWindow();
bool ShowSdlWindow();
void CoverDisplay(bool on);

}  // namespace platform::window_impl
