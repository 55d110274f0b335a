/*
 * Turns a client size, style and set of bars into an outer window size, places and moves windows
 * within the work area, and routes messages to virtual handlers. It also tracks the mouse inside a
 * mouse area with held, pressed and released states. CalcFrame recomputes the frame metrics and
 * mouse area after every change of style, size or position. Dispatch finishes the layout once the
 * tool bar and status bar handles it expects exist. The pressed latches and previous held states
 * are program-wide, not per window.
 */
#include "base/Wnd.h"

#include <atomic>

#include "base/Log.h"
#include "platform/Keyboard.h"

using namespace platform;

namespace {
// Shared by every window, as they always were.
int g_prevLeft = 0, g_prevRight = 0;
int g_latchLeft = 0, g_latchRight = 0;

// `pressed` is 1 only on the call where `down` is first seen with the latch clear, and the latch
// holds until a call sees the button up. Calls with down, down, up, down give pressed 1, 0, 0, 1.
void Edge(bool down, int& latch, int& pressed) {
  if (down && !latch) {
    latch = 1;
    pressed = 1;
  } else {
    if (!down) latch = 0;
    pressed = 0;
  }
}
}  // namespace

void ResetMouseEdgeLatches() { g_prevLeft = g_prevRight = g_latchLeft = g_latchRight = 0; }

// The previous held state is copied from this object's bLeft before bit 0 refreshes it. Without
// bit 0 in the same call, prev equals bLeft, so the released edges are always 0.
void cMouseState::Update(unsigned flags) {
  // The high bit of the key state marks the button as held now.
  const bool left = (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0;
  const bool right = (GetAsyncKeyState(VK_RBUTTON) & 0x8000) != 0;
  g_prevLeft = bLeft;
  g_prevRight = bRight;
  if (flags & 1) {
    bLeft = left;
    bRight = right;
  }
  if (flags & 2) {
    Edge(left, g_latchLeft, bLeftPressed);
    Edge(right, g_latchRight, bRightPressed);
  }
  if (flags & 4) {
    bLeftReleased = g_prevLeft == 1 && bLeft == 0;
    bRightReleased = g_prevRight == 1 && bRight == 0;
  }
}

cWnd::cWnd() = default;

cWnd::~cWnd() = default;

void cWnd::Init(int id, HWND owner, void* user) {
  // Only the low 16 bits are kept: 0x12345 becomes 0x2345.
  m_nID = id & 0xFFFF;
  m_hOwner = owner;
  m_lpUser = user;
}

// Recomputes only the inner fields. Scroll bar bit 0 adds height at the bottom and bit 1 adds
// width at the right; only a status bar mode of exactly 1 counts.
void cWnd::CalcInnerExtras() {
  sFrameMetrics& f = m_FrameMetrics;
  f.innerRight = f.innerTop = f.innerBottom = 0;
  if (m_dwScrollBars & 1) f.innerBottom += GetSystemMetrics(SM_CYHSCROLL);
  if (m_dwScrollBars & 2) f.innerRight += GetSystemMetrics(SM_CXVSCROLL);
  if (m_nStatusBar == 1) f.innerBottom += GetStatusBarHeight();
  if (m_bToolBar) f.innerTop += GetToolBarHeight();
  f.innerCxTotal = f.innerRight;
  f.innerCyTotal = f.innerTop + f.innerBottom;
}

// The tool bar height read here is 0 until the tool bar handle exists; Dispatch recomputes the
// layout once it does. Template windows skip CalcFrame, so their mouse width and height stay unset
// here.
void cWnd::Setup(const sSetup& s) {
  m_rcClient = m_rcInit = {0, 0, s.w, s.h};
  m_rcMin = {0, 0, s.minW, s.minH};
  m_rcMax = {0, 0, s.maxW, s.maxH};
  m_dwStyle = s.style;
  m_bMenu = s.bMenu;
  m_bToolBar = s.bToolBar;
  m_nStatusBar = s.nStatusBar;
  m_dwScrollBars = s.scrollBars;
  CalcInnerExtras();
  m_rcMouse[0] = 0;
  m_rcMouse[1] = GetToolBarHeight();
  if (!m_bFromTemplate) CalcFrame();
}

void cWnd::CalcFrame() {
  m_rcWindow = m_rcClient;
  // The reset also clears the inner fields, so CalcInnerExtras must run again afterwards.
  m_FrameMetrics = sFrameMetrics{};
  sFrameMetrics& f = m_FrameMetrics;
  if (m_dwStyle & WS_CAPTION) f.top += GetSystemMetrics(SM_CYCAPTION);
  if (m_dwStyle & WS_THICKFRAME) {
    f.left += GetSystemMetrics(SM_CXFRAME);
    f.right += GetSystemMetrics(SM_CXFRAME);
    f.top += GetSystemMetrics(SM_CYFRAME);
    f.bottom += GetSystemMetrics(SM_CYFRAME);
  } else if (m_dwStyle & WS_DLGFRAME) {
    f.left += GetSystemMetrics(SM_CXDLGFRAME);
    f.right += GetSystemMetrics(SM_CXDLGFRAME);
    f.top += GetSystemMetrics(SM_CYDLGFRAME);
    f.bottom += GetSystemMetrics(SM_CYDLGFRAME);
  }
  if (m_dwStyle & WS_HSCROLL) f.bottom += GetSystemMetrics(SM_CYHSCROLL);
  if (m_dwStyle & WS_VSCROLL) f.right += GetSystemMetrics(SM_CXVSCROLL);
  CalcInnerExtras();
  if (m_bMenu) {
    if (!m_bFromTemplate) {
      f.top += GetSystemMetrics(SM_CYMENU);
    } else {
      // For a template window the menu height is measured: outer height minus client height minus
      // caption minus two frame thicknesses. With 511, 461, caption 23 and frame 4: 50 - 23 - 8 =
      // 19.
      RECT window{0, 0, 0, 0}, client{0, 0, 0, 0};
      GetWindowRect(m_hWnd, window);
      GetClientRect(m_hWnd, client);
      int menu = (Height(window) - Height(client)) - GetSystemMetrics(SM_CYCAPTION);
      if (m_dwStyle & WS_THICKFRAME)
        menu -= 2 * GetSystemMetrics(SM_CXFRAME);
      else if (m_dwStyle & WS_DLGFRAME)
        menu -= 2 * GetSystemMetrics(SM_CXDLGFRAME);
      f.top += menu;
    }
  }
  f.cxTotal = f.left + f.right;
  f.cyTotal = f.top + f.bottom;
  // Only the size matters here; the origin is always 0,0. Example: client 640x480, caption 23,
  // frame 4 gives 648x511.
  m_rcWindow = {0, 0, Width(m_rcClient) + f.cxTotal, Height(m_rcClient) + f.cyTotal};
  m_rcMouse[0] = 0;
  m_rcMouse[1] = GetToolBarHeight();
  // The mouse area is the client area below the tool bar, minus the vertical scroll bar and the
  // bottom bars.
  m_rcMouse[2] = Width(m_rcClient) - f.innerCxTotal;
  m_rcMouse[3] = Height(m_rcClient) - f.innerCyTotal;
}

// Reads the live style and client rectangle, so the metrics follow changes made outside this
// object.
void cWnd::UpdateStyle() {
  m_dwStyle = static_cast<uint32_t>(GetWindowLong(m_hWnd, GWL_STYLE));
  RECT client;
  if (GetClientRect(m_hWnd, client)) m_rcClient = client;
  CalcFrame();
}

void cWnd::AddStyle(uint32_t bits) {
  SetWindowLong(m_hWnd, GWL_STYLE,
                static_cast<int32_t>(static_cast<uint32_t>(GetWindowLong(m_hWnd, GWL_STYLE)) | bits));
  UpdateStyle();
}

void cWnd::RemoveStyle(uint32_t bits) {
  SetWindowLong(m_hWnd, GWL_STYLE,
                static_cast<int32_t>(static_cast<uint32_t>(GetWindowLong(m_hWnd, GWL_STYLE)) & ~bits));
  UpdateStyle();
}

void cWnd::GetPos(POINT& point) {
  RECT r;
  if (GetWindowRect(m_hWnd, r))
    point = {r.left, r.top};
  else
    point = {m_nPosX, m_nPosY};
}

bool cWnd::GetClientArea(RECT& rect) { return m_hWnd && GetClientRect(m_hWnd, rect); }

// Keeps the current outer size; only the position changes and is stored.
void cWnd::Move(int x, int y) {
  SetWindowPos(m_hWnd, x, y, Width(m_rcWindow), Height(m_rcWindow));
  m_nPosX = x;
  m_nPosY = y;
  CalcFrame();
}

void cWnd::SetSize(int w, int h) {
  POINT p;
  GetPos(p);
  SetPosSize(p.x, p.y, w, h);
}

// w and h are the usable size. The inner bars are added to get the client size, then the frame
// totals to get the outer size: w 640 with a 17-pixel scroll bar gives client width 657.
void cWnd::SetPosSize(int x, int y, int w, int h) {
  const sFrameMetrics& f = m_FrameMetrics;
  m_rcClient = {0, 0, w + f.innerCxTotal, h + f.innerCyTotal};
  SetWindowPos(m_hWnd, x, y, Width(m_rcClient) + f.cxTotal, Height(m_rcClient) + f.cyTotal);
  CalcFrame();
}

// The anchor wins over the parent. A window without either uses its initial position; -1000 means
// it has none, and it is not moved.
void cWnd::Place() {
  int x, y;
  auto clientOf = [](cWnd* w) {
    RECT r;
    if (!w->GetClientArea(r)) r = w->m_rcClient;
    return r;
  };
  auto cornerOf = [](cWnd* w) {
    POINT p;
    w->GetPos(p);
    return p;
  };
  cWnd* base = m_lpAnchor ? m_lpAnchor : m_lpParent;
  if (base) {
    POINT p = cornerOf(base);
    x = p.x;
    y = p.y;
    if (m_bCenter) {
      const RECT theirs = clientOf(base), mine = clientOf(this);
      // Centres within the base's client size, offset from the base's outer corner: base 800 and
      // own 400 wide gives x + 200.
      x += Width(theirs) / 2 - Width(mine) / 2;
      y += Height(theirs) / 2 - Height(mine) / 2;
    }
  } else {
    if (m_nInitX == -1000 || m_nInitY == -1000) return;
    x = m_nInitX;
    y = m_nInitY;
  }
  RECT work;
  GetWorkArea(work);
  if (x < 0)
    x = 0;
  else if (x + Width(m_rcWindow) >= work.right)
    x = work.right - Width(m_rcWindow);
  if (y < 0)
    y = 0;
  else if (y + Height(m_rcWindow) >= work.bottom)
    y = work.bottom - Height(m_rcWindow);
  // A free-standing window keeps the clamped position as its new initial one.
  if (!base) {
    m_nInitX = x;
    m_nInitY = y;
  }
  Move(x, y);
}

void cWnd::CenterOnDesktop() {
  RECT desk, win;
  GetDesktopRect(desk);
  if (!GetWindowRect(m_hWnd, win)) win = m_rcWindow;
  Move((desk.right - Width(win)) / 2, (desk.bottom - Height(win)) / 2);
}

// 0 when there is no bar or its rectangle cannot be read.
int cWnd::GetToolBarHeight() {
  RECT r;
  return m_hToolBar && GetWindowRect(m_hToolBar, r) ? Height(r) : 0;
}

int cWnd::GetStatusBarHeight() {
  RECT r;
  return m_hStatusBar && GetWindowRect(m_hStatusBar, r) ? Height(r) : 0;
}

void cWnd::OnGetMinMaxInfo(MINMAXINFO* info) {
  if (!info) return;
  const sFrameMetrics& f = m_FrameMetrics;
  // The limits are usable sizes, so frame and inner extras are added to both track sizes.
  info->ptMinTrackSize = {Width(m_rcMin) + f.cxTotal + f.innerCxTotal, Height(m_rcMin) + f.cyTotal + f.innerCyTotal};
  info->ptMaxTrackSize = {Width(m_rcMax) + f.cxTotal + f.innerCxTotal, Height(m_rcMax) + f.cyTotal + f.innerCyTotal};
}

// Returns 0 and leaves m_Mouse unchanged when the point lies outside the mouse area, unless
// `force` is set. A client point of (10, 40) with a 30-pixel tool bar gives (10, 10).
int cWnd::GetMouse(int force, unsigned flags) {
  POINT p{0, 0};
  // Without a window system the point stays at the corner.
  GetCursorPos(p);
  ScreenToClient(m_hWnd, p);
  p.x -= m_rcMouse[0];
  p.y -= GetToolBarHeight();
  if (!force && (p.x < 0 || p.x >= m_rcMouse[2] || p.y < 0 || p.y >= m_rcMouse[3])) return 0;
  m_Mouse.x = p.x;
  m_Mouse.y = p.y;
  m_Mouse.Update(flags);
  return 1;
}

int cWnd::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The handle is refreshed on every message.
  m_hWnd = hwnd;
  if (message == WM_COMMAND) {
    // A command sent from inside a command handler is dropped.
    if (m_bInCommand) return 0;
    m_bInCommand = 1;
  }
  // Runs once, and only after every bar this window expects has a handle, because their heights
  // change the frame computed at Setup.
  if (!m_bLaidOut && (!m_bToolBar || m_hToolBar) && (m_nStatusBar != 1 || m_hStatusBar)) {
    m_bLaidOut = 1;
    if (m_bToolBar || m_nStatusBar == 1) {
      CalcFrame();
      Move(m_nPosX, m_nPosY);
      if (Width(m_rcInit) != 0) SetSize(Width(m_rcInit), Height(m_rcInit));
    }
  }
  // Flags 7 refresh held, pressed and released states on every message.
  GetMouse(0, 7);
  switch (message) {
    // A cleared handle makes later position and size calls use the stored values.
    case WM_DESTROY: m_hWnd = nullptr; return 1;
    case WM_MOVE: {
      POINT p;
      GetPos(p);
      m_nPosX = p.x;
      m_nPosY = p.y;
      return 1;
    }
    case WM_SIZE: {
      UpdateStyle();
      if (m_hToolBar) SendMessage(m_hToolBar, WM_SIZE, wParam, lParam);
      if (m_hStatusBar) {
        const int h = GetStatusBarHeight();
        // Keeps the status bar along the bottom edge, as wide as the mouse area.
        SetWindowPos(m_hStatusBar, 0, Height(m_rcClient) - h, m_rcMouse[2], h);
        SendMessage(m_hStatusBar, WM_SIZE, wParam, lParam);
      }
      return 1;
    }
    case WM_ACTIVATEAPP: return 1;
    case WM_PAINT: OnPaint(); return 1;
    case WM_GETMINMAXINFO: OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return 1;
    case WM_COMMAND:
      OnCommand(wParam, lParam);
      EndCommand();
      return 1;
    case WM_LBUTTONDOWN: OnLButtonDown(wParam, lParam); return 1;
    // The other mouse messages count as handled; no window acts on them.
    case WM_MOUSEMOVE:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: return 1;
    default: return 0;
  }
}
