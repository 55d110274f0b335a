/*
 * Runs the program's modal dialogs and feeds them keys. HookProc forwards keys to the active
 * dialog as posted messages; special keys go as WM_HOOKKEY and return through Dispatch as
 * WM_KEYDOWN. DoModal hides or disables the window list passed as user data, according to its
 * flags, and runs the template. RestoreWindows undoes this both after the run and on WM_DESTROY.
 * Dispatch runs the base window's handling first, then routes notifications, scroll and key
 * messages to the bindings in m_Ctrls.
 */
#include "base/Dlg.h"

#include <map>

#include "base/Log.h"
#include "platform/Keyboard.h"

using namespace platform;
using namespace dlgmsg;

namespace {

// The one hook of the program and the Ctrl state it sees; window thread only.
bool g_hookInstalled = false;
// Set on Ctrl's key-down and cleared on its key-up. While it is set, a hook installed with
// m_bCtrlBlocks drops plain key-down and key-up posts, though special keys still arrive as
// WM_HOOKKEY.
bool g_ctrlDown = false;
// The "cHook" window property: which binding serves a dialog window.
std::map<HWND, cHook*> g_hookProps;

// Space, the four arrows, Delete and F1 through F8: these skip the Ctrl check and go out as
// WM_HOOKKEY.
bool IsSpecialKey(int vk) {
  return vk == VK_SPACE || vk == VK_LEFT || vk == VK_UP || vk == VK_RIGHT || vk == VK_DOWN || vk == VK_DELETE ||
         (vk >= VK_F1 && vk <= VK_F1 + 7);
}

}  // namespace

// ---------------------------------------------------------------- hook

bool cHook::Install(HWND dlg, int bCtrlBlocks) {
  m_hWnd = dlg;
  m_bCtrlBlocks = bCtrlBlocks;
  // Replaces any earlier binding for the same window; HookProc finds the binding through this map
  // by the active window's handle.
  g_hookProps[dlg] = this;
  g_hookInstalled = true;  // keys reach the modal loop of our own dialogs, so this cannot fail
  return true;
}

LRESULT cHook::HookProc(int code, WPARAM wParam, LPARAM lParam) {
  // Always returns 0; its only effect is posting copies of the key to the dialog.
  if (code < 0 || code == 3 || !g_hookInstalled) return 0;
  cDlgWindow* active = cDlgWindow::Active();
  if (!active) return 0;
  auto it = g_hookProps.find(active->Handle());
  // An entry whose binding now serves another window is ignored, so nothing is posted to the wrong
  // handle.
  if (it == g_hookProps.end() || !it->second || it->second->m_hWnd != active->Handle()) return 0;
  const cHook& hook = *it->second;
  const HWND dlg = hook.m_hWnd;
  const int vk = static_cast<int>(wParam);

  // Bit 31 of lParam marks a key-up. Ctrl's release clears the flag before the check, so the
  // release of Ctrl itself is still posted.
  if (static_cast<uint32_t>(lParam) & 0x80000000u) {
    if (vk == VK_CONTROL) g_ctrlDown = false;
    if (!(hook.m_bCtrlBlocks && g_ctrlDown)) PostMessage(dlg, WM_KEYUP, wParam, lParam);
    return 0;
  }
  if (vk == VK_RETURN) {
    // Enter during a composition belongs to the input method.
    if (active->IsComposing()) return 0;
  } else if (vk == VK_TAB) {
    // A Tab key-down is never posted.
    return 0;
  } else {
    // During a composition the special keys fall through to the plain WM_KEYDOWN path.
    if (!active->IsComposing() && IsSpecialKey(vk)) {
      PostMessage(dlg, WM_HOOKKEY, wParam, lParam);
      return 0;
    }
    // The flag is set before the check below, so a blocking hook also drops Ctrl's own key-down.
    if (vk == VK_CONTROL) g_ctrlDown = true;
  }
  if (!(hook.m_bCtrlBlocks && g_ctrlDown)) PostMessage(dlg, WM_KEYDOWN, wParam, lParam);
  return 0;
}

void cHook::UnhookAll() {
  g_hookInstalled = false;
  g_hookProps.clear();
  g_ctrlDown = false;
}

bool cHook::IsCtrlDown() { return g_ctrlDown; }

// ---------------------------------------------------------------- window list

void cWndList::ShowAll(int show) {
  for (cWnd* w : m_Wnds)
    if (w && w->m_hWnd) ShowWindow(w->m_hWnd, show ? SW_SHOW : SW_HIDE);
  for (const sWndRecord& r : m_Records)
    if (r.hWnd) ShowWindow(r.hWnd, show ? SW_SHOW : SW_HIDE);
}

void cWndList::EnableAll(int enable) {
  constexpr uint32_t kDisabled = 0x08000000u;  // WS_DISABLED
  for (cWnd* w : m_Wnds) {
    if (!w) continue;
    if (enable)
      w->RemoveStyle(kDisabled);
    else
      w->AddStyle(kDisabled);
  }
  // Records hold raw handles, so their style bits are edited in place through the window long.
  for (const sWndRecord& r : m_Records) {
    if (!r.hWnd) continue;
    const auto style = static_cast<uint32_t>(GetWindowLong(r.hWnd, GWL_STYLE));
    SetWindowLong(r.hWnd, GWL_STYLE, static_cast<int32_t>(enable ? style & ~kDisabled : style | kDisabled));
  }
}

// ---------------------------------------------------------------- dialog

cDlg::cDlg() { m_bFromTemplate = 1; }

cDlg::~cDlg() { m_Ctrls.clear(); }

void cDlg::Create(int templateId, cWnd* owner, int bFromTemplate, void* user) {
  m_bFromTemplate = bFromTemplate;
  m_bInitialized = 0;
  m_dwModalFlags = 0;
  m_bUpdating = 0;
  Init(templateId, owner, user);
}

void cDlg::Init(int id, cWnd* owner, void* user) {
  m_hOwner = owner ? owner->m_hWnd : nullptr;
  m_lpOwner = owner;
  m_lpfnDlgProc = nullptr;
  cWnd::Init(id, m_hOwner, user);
}

intptr_t cDlg::DoModal(uint32_t flags) {
  // Returns 0 at once while this dialog already has a window.
  if (m_hWnd) return 0;
  if (cDlgWindow::Active()) {
    // One dialog at a time is drawn over the game.
    WriteLog("%s", "Dialog : DoModal while another dialog is open");
    return 0;
  }
  // Clears the previous result and the bindings; with no window yet, End ends nothing.
  End(0);
  m_dwModalFlags = flags;
  auto* list = static_cast<cWndList*>(m_lpUser);
  // Flag 2 hides and flag 4 disables every listed window for the dialog's lifetime. RestoreWindows
  // reverses exactly the flags stored here.
  if (list && (flags & 2)) list->ShowAll(0);
  if (list && (flags & 4)) list->EnableAll(0);

  intptr_t result = -1;
  if (const sDlgTemplate* tpl = FindDialogTemplate(m_nID)) {
    WNDPROC proc = m_lpfnProc;
    // Without a custom procedure, messages go to this object's WndProc.
    if (!proc) proc = [this](HWND h, UINT m, WPARAM w, LPARAM l) { return WndProc(h, m, w, l); };
    if (m_lpOwner && m_lpOwner->m_hWnd) m_hOwner = m_lpOwner->m_hWnd;
    // result stays -1 when no template matches m_nID.
    result = RunDialogBox(*tpl, m_hOwner, proc, 0);
  } else {
    WriteLog("Dialog : no template %d", m_nID);
  }

  m_hWnd = nullptr;
  RestoreWindows();
  return result;
}

int cDlg::End(intptr_t result) {
  m_nResult = result;
  // Bindings are dropped on every end; the next WM_INITDIALOG rebuilds them.
  m_Ctrls.clear();
  if (m_hWnd) return EndDialog(m_hWnd, result) ? 1 : 0;
  return 0;
}

void cDlg::RestoreWindows() {
  auto* list = static_cast<cWndList*>(m_lpUser);
  if (!list) return;
  if (m_dwModalFlags & 2) list->ShowAll(1);
  if (m_dwModalFlags & 4) list->EnableAll(1);
}

void cDlg::OnControlCommand(WPARAM wParam, LPARAM lParam) {
  const int id = LoWord(wParam), code = HiWord(wParam);
  // Only the first binding with this id whose kind and code match is notified. Kinds 2 and 3 take
  // EN_UPDATE and EN_KILLFOCUS, kind 7 takes code 1, and kind 8 takes codes 1 and 5.
  for (int i = 0; static_cast<size_t>(i) < m_Ctrls.size(); ++i) {
    cCtrl* c = m_Ctrls.At(i);
    if (!c || c->m_nID != id) continue;
    const int kind = c->m_nKind;
    bool matched = true;
    if ((kind == 2 || kind == 3) && code == EN_UPDATE)
      c->OnChange();
    else if ((kind == 2 || kind == 3) && code == EN_KILLFOCUS)
      c->OnKillFocus();
    else if (kind == 7 && code == 1)
      c->OnChange();
    else if (kind == 8 && code == 1)
      c->OnChange();
    else if (kind == 8 && code == 5)
      c->OnKillFocus();
    else
      matched = false;
    if (matched) break;
  }
  // After every command, each kind-8 binding gets AfterCommand, whether or not it was the one
  // notified.
  for (int i = 0; static_cast<size_t>(i) < m_Ctrls.size(); ++i) {
    cCtrl* c = m_Ctrls.At(i);
    if (c && c->m_nKind == 8) c->AfterCommand();
  }
}

void cDlg::UpdateControls() {
  // Raised for the writing pass, so FromControl of check and radio bindings leaves their ints
  // unchanged meanwhile.
  m_bUpdating = 1;
  for (int i = 0; static_cast<size_t>(i) < m_Ctrls.size(); ++i)
    if (cCtrl* c = m_Ctrls.At(i)) c->ToControl();
  m_bUpdating = 0;
}

void cDlg::UpdateData() {
  for (int i = 0; static_cast<size_t>(i) < m_Ctrls.size(); ++i)
    if (cCtrl* c = m_Ctrls.At(i)) c->FromControl();
}

void cDlg::Refresh() {
  for (int i = 0; static_cast<size_t>(i) < m_Ctrls.size(); ++i) {
    cCtrl* c = m_Ctrls.At(i);
    if (c && c->m_nKind == 8) c->Redraw();
  }
}

void cDlg::InitDialog(WPARAM wParam, LPARAM lParam) {
  // Rebuilt on each WM_INITDIALOG. Scroll bindings are added only for bit 0 (horizontal) and bit 1
  // (vertical) of m_dwScrollBars.
  m_Ctrls.clear();
  if (!m_lpfnDlgProc)
    m_lpfnDlgProc = m_lpfnProc ? m_lpfnProc : WNDPROC([](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
  // The live style and client size are the template's.
  if (cDlgWindow* w = Window()) {
    m_dwStyle = WS_POPUP | (w->HasCaption() ? WS_CAPTION : 0) | WS_DLGFRAME;
    m_rcClient = {0, 0, w->ClientWidth(), w->ClientHeight()};
    CalcFrame();
  }
  if (m_dwScrollBars & 1) {
    SCROLLPARAM p;
    p.bar = SB_HORZ;
    m_HScroll.Bind(this, p);
    m_Ctrls.push_back(&m_HScroll);
  }
  if (m_dwScrollBars & 2) {
    SCROLLPARAM p;
    p.bar = SB_VERT;
    m_VScroll.Bind(this, p);
    m_Ctrls.push_back(&m_VScroll);
  }
  Place();
  // -1000 in either initial coordinate leaves the placement from Place. Otherwise, with the main
  // client area at screen (100, 50), a requested (300, 200) moves the dialog to (200, 150).
  if (cDlgWindow* w = Window(); w && m_nInitX != -1000 && m_nInitY != -1000) {
    // Screen positions are meant relative to the main window's client area,
    // where the dialog is drawn.
    POINT origin{0, 0};
    HWND main = GetMainWindow();
    if (!main || !ClientToScreen(main, origin)) origin = {0, 0};
    w->MoveTo(m_nPosX - origin.x, m_nPosY - origin.y);
  }
  if (!m_Hook.Install(m_hWnd, 0)) ErrorBox("%s", "KeyboardHook\x82\xc9\x8e\xb8\x94\x73!");  // "KeyboardHookに失敗!"
  GetMouse(0, 7);
  // A non-zero width in m_rcInit overrides the template's size.
  if (Width(m_rcInit) != 0) SetSize(Width(m_rcInit), Height(m_rcInit));
}

int cDlg::Dispatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const int r = cWnd::Dispatch(hwnd, message, wParam, lParam);
  if (m_bInitialized && m_View.m_hWnd) {
    cDlgWindow* w = Window();
    if (w && (w->Focus() == m_VScroll.m_hWnd || w->Focus() == m_HScroll.m_hWnd) && w->Focus())
      w->SetFocus(m_View.m_hWnd);
  }
  switch (message) {
    case WM_DESTROY: RestoreWindows(); break;
    case WM_NOTIFY:
      // The first binding that reports the notification as handled stops the loop.
      for (int i = 0; static_cast<size_t>(i) < m_Ctrls.size(); ++i)
        if (cCtrl* c = m_Ctrls.At(i); c && c->OnNotify(wParam, lParam)) break;
      break;
    case WM_KEYDOWN: {
      struct ScrollKey {
        int vk;
        UINT msg;
        int code;
      };
      static constexpr ScrollKey kKeys[] = {{VK_PRIOR, WM_VSCROLL, SB_PAGEUP},   {VK_NEXT, WM_VSCROLL, SB_PAGEDOWN},
                                            {VK_END, WM_HSCROLL, SB_PAGEDOWN},   {VK_HOME, WM_HSCROLL, SB_PAGEUP},
                                            {VK_LEFT, WM_HSCROLL, SB_LINEUP},    {VK_UP, WM_VSCROLL, SB_LINEUP},
                                            {VK_RIGHT, WM_HSCROLL, SB_LINEDOWN}, {VK_DOWN, WM_VSCROLL, SB_LINEDOWN}};
      // Page Up and Page Down scroll vertically and Home and End horizontally, both by a page;
      // arrows scroll by a line. The scroll is posted, so it arrives after the bindings below have
      // seen the key.
      for (const ScrollKey& k : kKeys) {
        if (static_cast<int>(wParam) != k.vk) continue;
        cDlgItem* bar = k.msg == WM_VSCROLL ? m_VScroll.m_hWnd : m_HScroll.m_hWnd;
        PostMessage(hwnd, k.msg, static_cast<WPARAM>(k.code), reinterpret_cast<LPARAM>(bar));
      }
      // Every binding sees each key, together with the Ctrl state tracked by the hook.
      for (int i = 0; static_cast<size_t>(i) < m_Ctrls.size(); ++i)
        if (cCtrl* c = m_Ctrls.At(i)) c->OnKeyDown(static_cast<int>(wParam), lParam, cHook::IsCtrlDown() ? 1 : 0);
      break;
    }
    case WM_INITDIALOG: InitDialog(wParam, lParam); break;
    case WM_HSCROLL:
    case WM_VSCROLL: {
      // Our dialogs have no scroll-bar windows of their own, so there is no
      // position to step; the controls still see the message.
      for (int i = 0; static_cast<size_t>(i) < m_Ctrls.size(); ++i)
        if (cCtrl* c = m_Ctrls.At(i); c && c->OnScroll(wParam, lParam)) break;
      break;
    }
    // Special keys posted by the hook are sent back through SendMessage as WM_KEYDOWN, so they
    // take the same path as ordinary keys.
    case WM_HOOKKEY: SendMessage(hwnd, WM_KEYDOWN, wParam, lParam); break;
    default: break;
  }
  return r;
}

LRESULT cDlg::DlgWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  const int r = Dispatch(hwnd, message, wParam, lParam);
  // WM_DESTROY answers 1, and WM_CLOSE ends the dialog with result 0 and answers 1. Any other
  // message answers 1 exactly when Dispatch returned non-zero.
  if (message == WM_DESTROY) return 1;
  if (message == WM_CLOSE) {
    End(0);
    return 1;
  }
  return r ? 1 : 0;
}
