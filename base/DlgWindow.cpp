/*
 * Runs modal dialogs drawn into the main window's frame rather than as separate system windows.
 * Templates registered by id become a cDlgWindow that owns one cDlgItem per template entry, with
 * positions converted from dialog units to pixels. RunDialogBox creates a message window for the
 * dialog procedure and routes keys, committed text, left clicks and close requests from the
 * thread's queue into the active dialog. The dialog redraws itself whenever it is marked dirty.
 * Items report changes back to the procedure by sending WM_COMMAND with the item id and a
 * notification code. All text is code page 932 bytes, and every caret and selection position is
 * kept on a character boundary.
 */
#include "base/DlgWindow.h"

#include <algorithm>
#include <map>

#include "base/Dlg.h"
#include "base/DlgRender.h"
#include "base/Log.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FrameMailbox.h"
#include "platform/Keyboard.h"
#include "platform/TextInput.h"

using namespace platform;
using namespace dlgmsg;

namespace {

// Filled by RunDialogBox before WM_INITDIALOG and erased after WM_DESTROY. Once the loop ends,
// Find, GetDlgItem and EndDialog see an unknown handle.
std::map<HWND, cDlgWindow*> g_windows;  // window thread only
// RunDialogBox saves this and restores it on return, so a nested dialog takes over and then hands
// input back to the one below it.
cDlgWindow* g_active = nullptr;
std::function<void(HWND)> g_openedHook;
// Built on first call and never freed. Registrations from other files' static initialisers
// therefore find the map constructed, and lookups during shutdown find it still alive.
std::map<int, sDlgTemplate>& Templates() {
  static auto& t = *new std::map<int, sDlgTemplate>;
  return t;
}

// Two list-box clicks on the same row less than this many milliseconds apart count as a double
// click.
constexpr uint32_t kDoubleClickMs = 500;

// The character boundary at or before pos.
int Boundary(const std::string& s, int pos) {
  // Scans from byte 0 because a second byte cannot be told from a first byte by its value alone.
  // Example: with "aXYb", where XY is one double-byte character, the starts are 0, 1, 3 and 4.
  // Boundary(s, 2) stops at 1, since the next start (3) is past 2.
  if (pos <= 0) return 0;
  if (pos >= static_cast<int>(s.size())) return static_cast<int>(s.size());
  size_t p = 0;
  while (p < s.size()) {
    const size_t next = p + static_cast<size_t>(Cp932CharSize(s, p));
    if (static_cast<int>(next) > pos) break;
    p = next;
  }
  return static_cast<int>(p);
}

// The start of the character just before pos. In "aXYb", PrevBoundary(s, 3) = Boundary(s, 2) = 1.
int PrevBoundary(const std::string& s, int pos) { return pos <= 0 ? 0 : Boundary(s, pos - 1); }

// Expects pos to already lie on a boundary and adds the size of the character that starts there.
// In "aXYb", NextBoundary(s, 1) = 3.
int NextBoundary(const std::string& s, int pos) {
  if (pos >= static_cast<int>(s.size())) return static_cast<int>(s.size());
  return pos + Cp932CharSize(s, static_cast<size_t>(pos));
}

bool IsRadio(const cDlgItem* item) { return item && item->Kind() == eDlgItemKind::Radio; }

// Together with IsMouseMessage, these are the messages RouteMessage takes over when they are
// addressed to a window other than the dialog's.
bool IsKeyboardMessage(UINT m) {
  return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP || m == WM_CHAR;
}

// Moves, double clicks, right and middle buttons are claimed too, so they never reach other
// windows, but RouteMessage acts only on left-button down and up.
bool IsMouseMessage(UINT m) {
  return m == WM_MOUSEMOVE || m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_LBUTTONDBLCLK ||
         m == WM_RBUTTONDOWN || m == WM_RBUTTONUP || m == WM_RBUTTONDBLCLK || m == WM_MBUTTONDOWN || m == WM_MBUTTONUP;
}

// Client pixels of the main window to frame pixels (the frame may be scaled
// and letterboxed in the window or on the full screen).
POINT ClientToFrame(int x, int y) {
  // Uses the same present rectangle as the drawing code and maps linearly. A point in the
  // letterbox margin comes out negative or past the frame, and HitTest simply finds nothing there.
  // With no main window or an empty client area, the point passes through unchanged.
  RECT client;
  HWND main = GetMainWindow();
  if (!main || !GetClientRect(main, client) || client.right <= 0 || client.bottom <= 0) return {x, y};
  const PresentRect r = ComputePresentRect(client.right, client.bottom);
  if (r.w <= 0 || r.h <= 0) return {x, y};
  return {(x - r.x) * kFrameWidth / r.w, (y - r.y) * kFrameHeight / r.h};
}

}  // namespace

// ---------------------------------------------------------------- templates

void RegisterDialogTemplate(int id, const sDlgTemplate& tpl) { Templates()[id] = tpl; }

// Points into the registry; a later registration under the same id overwrites the template it
// points at.
const sDlgTemplate* FindDialogTemplate(int id) {
  auto it = Templates().find(id);
  return it == Templates().end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- items

cDlgItem::cDlgItem(cDlgWindow* window, const sDlgItemTemplate& tpl)
    : m_lpWindow(window),
      m_nID(tpl.id),
      m_Kind(tpl.kind),
      m_strText(tpl.text),
      m_bVisible(!tpl.hidden),
      m_bTabStop(tpl.tabStop) {
  // The rectangle is relative to the dialog's client origin, not the frame; ClientOrigin adds the
  // frame position whenever frame pixels are needed.
  const int x = DluToPixelsX(tpl.x), y = DluToPixelsY(tpl.y);
  m_rcClient = {x, y, x + DluToPixelsX(tpl.cx), y + DluToPixelsY(tpl.cy)};
}

// The kinds that show a pressed state under the mouse and are activated by Space or by a release
// over them.
bool cDlgItem::IsButtonLike() const {
  return m_Kind == eDlgItemKind::Button || m_Kind == eDlgItemKind::DefButton || m_Kind == eDlgItemKind::CheckBox ||
         m_Kind == eDlgItemKind::Radio;
}

// Sent, not posted: the procedure runs before Notify returns and may call back into this item.
// Nothing is sent before RunDialogBox sets the handle, which covers the items built in the
// constructor.
void cDlgItem::Notify(int code) {
  if (m_lpWindow && m_lpWindow->m_hWnd) SendMessage(m_lpWindow->m_hWnd, WM_COMMAND, MakeWParam(m_nID, code), 0);
}

// Selection and scroll are reset because the old byte positions may not be boundaries in the new
// text.
void cDlgItem::SetText(const std::string& cp932) {
  m_strText = cp932;
  m_nSelStart = m_nSelEnd = 0;
  m_nScroll = 0;
  if (m_lpWindow) m_lpWindow->Invalidate();
  if (m_Kind == eDlgItemKind::Edit) Notify(EN_UPDATE);
}

// m_nSelStart is the anchor and m_nSelEnd the caret; they are not put in order here. Example:
// "aXYb" with SetSel(2, -1) gives start Boundary(2) = 1 and end 4.
void cDlgItem::SetSel(int start, int end) {
  const int len = static_cast<int>(m_strText.size());
  if (start < 0) {  // (-1, ...) removes the selection
    m_nSelStart = m_nSelEnd;
  } else {
    if (end < 0 || end > len) end = len;
    m_nSelStart = Boundary(m_strText, std::min(start, len));
    m_nSelEnd = Boundary(m_strText, end);
  }
  MakeSelVisible();
  if (m_lpWindow) m_lpWindow->Invalidate();
}

// Puts the pair in order, since Shift with the arrows can leave the anchor after the caret.
void cDlgItem::GetSel(int& start, int& end) const {
  start = std::min(m_nSelStart, m_nSelEnd);
  end = std::max(m_nSelStart, m_nSelEnd);
}

// No notification is sent; only Click reports BN_CLICKED.
void cDlgItem::SetCheck(int check) {
  m_nCheck = check;
  if (m_lpWindow) m_lpWindow->Invalidate();
}

// A disabled focused item loses focus by direct assignment, not through SetFocus, so no
// EN_KILLFOCUS is sent. Show does the same.
void cDlgItem::Enable(bool on) {
  m_bEnabled = on;
  if (!on && m_lpWindow && m_lpWindow->m_lpFocus == this) m_lpWindow->m_lpFocus = nullptr;
  if (m_lpWindow) m_lpWindow->Invalidate();
}

void cDlgItem::Show(bool on) {
  m_bVisible = on;
  if (!on && m_lpWindow && m_lpWindow->m_lpFocus == this) m_lpWindow->m_lpFocus = nullptr;
  if (m_lpWindow) m_lpWindow->Invalidate();
}

// The caret lands after the inserted text, and an empty string deletes the selection. Example:
// "abcd" with selection 1..3 and "X" gives "aXd" with the caret at 2.
void cDlgItem::ReplaceSel(const std::string& cp932) {
  int a, b;
  GetSel(a, b);
  m_strText.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), cp932);
  m_nSelStart = m_nSelEnd = a + static_cast<int>(cp932.size());
  MakeSelVisible();
  if (m_lpWindow) m_lpWindow->Invalidate();
  Notify(EN_UPDATE);
}

// The usable width leaves 6 pixels for the insets. The scroll first drops back to the caret if the
// caret moved left of it. It then moves right one character at a time until the text from the
// scroll to the caret fits. The caret therefore ends near the right edge after moving right.
void cDlgItem::MakeSelVisible() {
  if (m_Kind != eDlgItemKind::Edit) return;
  const int width = (m_rcClient.right - m_rcClient.left) - 6;
  m_nScroll = std::min(m_nScroll, m_nSelEnd);
  m_nScroll = Boundary(m_strText, m_nScroll);
  while (m_nScroll < m_nSelEnd && DlgTextWidth(m_strText.substr(static_cast<size_t>(m_nScroll),
                                                                static_cast<size_t>(m_nSelEnd - m_nScroll))) > width)
    m_nScroll = NextBoundary(m_strText, m_nScroll);
}

// A current selection that is still in range is kept, clamped to the last entry. The top row
// resets to 0, and SetCurSel scrolls the selection back into view.
void cDlgItem::SetEntries(std::vector<std::string> entries) {
  m_Entries = std::move(entries);
  m_nCurSel = m_Entries.empty() ? -1 : std::clamp(m_nCurSel, -1, static_cast<int>(m_Entries.size()) - 1);
  m_nTop = 0;
  SetCurSel(m_nCurSel);
}

// The rectangle height less 4 pixels of inset (MouseDown uses the top 2). The result is at least
// 1, so paging and top clamping never work with zero rows.
int cDlgItem::VisibleRows() const { return std::max(1, (m_rcClient.bottom - m_rcClient.top - 4) / DlgListRowHeight()); }

// A negative index or an empty list gives -1, and an index too large gives the last entry. The top
// row moves the least needed to show the selection, then is clamped so no blank rows show at the
// bottom. Example: 10 entries, 4 rows, top 0, SetCurSel(6) gives top 3.
void cDlgItem::SetCurSel(int index) {
  const int n = static_cast<int>(m_Entries.size());
  m_nCurSel = (index < 0 || n == 0) ? -1 : std::min(index, n - 1);
  if (m_nCurSel >= 0) {
    const int rows = VisibleRows();
    if (m_nCurSel < m_nTop) m_nTop = m_nCurSel;
    if (m_nCurSel >= m_nTop + rows) m_nTop = m_nCurSel - rows + 1;
  }
  m_nTop = std::clamp(m_nTop, 0, std::max(0, n - VisibleRows()));
  if (m_lpWindow) m_lpWindow->Invalidate();
}

// ---------------------------------------------------------------- window

cDlgWindow* cDlgWindow::Find(HWND hwnd) {
  auto it = g_windows.find(hwnd);
  return it == g_windows.end() ? nullptr : it->second;
}

cDlgWindow* cDlgWindow::Active() { return g_active; }

// Can come out negative for a dialog larger than the frame; the constructor's MoveTo clamps it.
RECT CentredDialogRect(const sDlgTemplate& tpl) {
  const int w = DluToPixelsX(tpl.cx) + 2 * kDlgFrame;
  const int h = DluToPixelsY(tpl.cy) + 2 * kDlgFrame + (tpl.caption ? kDlgCaption : 0);
  const int x = (kFrameWidth - w) / 2, y = (kFrameHeight - h) / 2;
  return {x, y, x + w, y + h};
}

// Template order matters three ways: it is the tab order, HitTest checks it in reverse, and radio
// groups are runs of adjacent radio items.
cDlgWindow::cDlgWindow(const sDlgTemplate& tpl, HWND owner)
    : m_hOwner(owner), m_strTitle(tpl.title), m_bCaption(tpl.caption) {
  m_nClientW = DluToPixelsX(tpl.cx);
  m_nClientH = DluToPixelsY(tpl.cy);
  for (const sDlgItemTemplate& t : tpl.items) m_Items.push_back(std::make_unique<cDlgItem>(this, t));
  const RECT at = CentredDialogRect(tpl);
  MoveTo(at.left, at.top);
}

cDlgWindow::~cDlgWindow() = default;

// A linear scan; if ids are duplicated, the first item in template order wins.
cDlgItem* cDlgWindow::Item(int id) const {
  for (const auto& item : m_Items)
    if (item->m_nID == id) return item.get();
  return nullptr;
}

void cDlgWindow::SetTitle(const std::string& cp932) {
  m_strTitle = cp932;
  Invalidate();
}

int cDlgWindow::OuterWidth() const { return m_nClientW + 2 * kDlgFrame; }
int cDlgWindow::OuterHeight() const { return m_nClientH + 2 * kDlgFrame + (m_bCaption ? kDlgCaption : 0); }

// The max(0, …) keeps each upper bound from falling below the lower one, which std::clamp does not
// allow. It also pins an oversized dialog to the top-left corner.
void cDlgWindow::MoveTo(int frameX, int frameY) {
  // The whole dialog stays on the frame when it fits.
  m_nX = std::clamp(frameX, 0, std::max(0, kFrameWidth - OuterWidth()));
  m_nY = std::clamp(frameY, 0, std::max(0, kFrameHeight - OuterHeight()));
  Invalidate();
}

POINT cDlgWindow::ClientOrigin() const { return {m_nX + kDlgFrame, m_nY + kDlgFrame + (m_bCaption ? kDlgCaption : 0)}; }

// A null item clears focus; a disabled or hidden item is refused. EN_KILLFOCUS goes out after
// m_lpFocus has changed, so the procedure already sees the new focus. The text-input rectangle is
// given in frame pixels over the edit.
void cDlgWindow::SetFocus(cDlgItem* item) {
  if (item && (!item->m_bEnabled || !item->m_bVisible)) return;
  cDlgItem* old = m_lpFocus;
  if (old == item) return;
  m_lpFocus = item;
  Invalidate();
  if (old && old->m_Kind == eDlgItemKind::Edit) old->Notify(EN_KILLFOCUS);
  if (item && item->m_Kind == eDlgItemKind::Edit) {
    const POINT o = ClientOrigin();
    SetTextInputRect(o.x + item->m_rcClient.left, o.y + item->m_rcClient.top,
                     item->m_rcClient.right - item->m_rcClient.left, item->m_rcClient.bottom - item->m_rcClient.top);
  }
}

// The first visible DefButton, even if it is disabled; KeyDown checks enabled before sending its
// id.
int cDlgWindow::DefaultID() const {
  for (const auto& item : m_Items)
    if (item->m_Kind == eDlgItemKind::DefButton && item->m_bVisible) return item->m_nID;
  return 1;  // IDOK
}

// The first call fixes the result; later calls, including EndDialog, are ignored. The loop exits
// once it sees m_bEnded.
void cDlgWindow::End(intptr_t result) {
  if (m_bEnded) return;
  m_bEnded = true;
  m_nResult = result;
}

// A null or unknown from starts at the first item, or the last when going backwards. The "+ n * 2"
// keeps the modulo operand non-negative: n = 5, start 0, backwards step 1 gives (0 - 1 + 10) % 5 =
// 4. Each item is tried once, and from itself comes last.
cDlgItem* cDlgWindow::NextTabStop(cDlgItem* from, bool backwards) const {
  const int n = static_cast<int>(m_Items.size());
  if (n == 0) return nullptr;
  int start = -1;
  for (int i = 0; i < n; ++i)
    if (m_Items[static_cast<size_t>(i)].get() == from) start = i;
  for (int step = 1; step <= n; ++step) {
    int i = start < 0 ? (backwards ? n - step : step - 1) : (start + (backwards ? -step : step) + n * 2) % n;
    cDlgItem* c = m_Items[static_cast<size_t>(i)].get();
    if (!c->m_bTabStop || !c->m_bEnabled || !c->m_bVisible) continue;
    // A radio group is one stop: its checked button (or its first).
    if (IsRadio(c) && !c->m_nCheck) {
      bool otherChecked = false;
      for (int j = i - 1; j >= 0 && IsRadio(m_Items[static_cast<size_t>(j)].get()); --j)
        otherChecked |= m_Items[static_cast<size_t>(j)]->m_nCheck != 0;
      for (int j = i + 1; j < n && IsRadio(m_Items[static_cast<size_t>(j)].get()); ++j)
        otherChecked |= m_Items[static_cast<size_t>(j)]->m_nCheck != 0;
      const bool first = i == 0 || !IsRadio(m_Items[static_cast<size_t>(i - 1)].get());
      if (otherChecked || !first) continue;
    }
    return c;
  }
  return nullptr;
}

// The group is the largest run of adjacent radio items around item. The others are unchecked
// through SetCheck, so only the clicked one is reported.
void cDlgWindow::CheckRadio(cDlgItem* item) {
  auto it = std::find_if(m_Items.begin(), m_Items.end(), [&](const auto& p) { return p.get() == item; });
  if (it == m_Items.end()) return;
  auto first = it, last = it;
  while (first != m_Items.begin() && IsRadio((first - 1)->get())) --first;
  while (last + 1 != m_Items.end() && IsRadio((last + 1)->get())) ++last;
  for (auto i = first; i <= last; ++i) (*i)->SetCheck(i == it ? 1 : 0);
}

// The check state changes before BN_CLICKED is sent, so the procedure reads the new state. Kinds
// other than buttons, checkboxes and radios return without notifying.
void cDlgWindow::Click(cDlgItem* item) {
  if (!item || !item->m_bEnabled || !item->m_bVisible) return;
  switch (item->m_Kind) {
    case eDlgItemKind::CheckBox: item->SetCheck(item->m_nCheck ? 0 : 1); break;
    case eDlgItemKind::Radio: CheckRadio(item); break;
    case eDlgItemKind::Button:
    case eDlgItemKind::DefButton: break;
    default: return;
  }
  item->Notify(BN_CLICKED);
}

// Every arrow is consumed even when nothing moves, but other keys return false so KeyDown can
// treat Space as a click. Disabled or hidden radios are skipped, and movement wraps: at k = 0 in a
// group of 3, going back picks (0 + 2) % 3 = 2. Moving also checks and notifies, through Click.
bool cDlgWindow::RadioKey(cDlgItem* radio, int vk) {
  if (vk != VK_LEFT && vk != VK_RIGHT && vk != VK_UP && vk != VK_DOWN) return false;
  const bool back = vk == VK_LEFT || vk == VK_UP;
  auto it = std::find_if(m_Items.begin(), m_Items.end(), [&](const auto& p) { return p.get() == radio; });
  std::vector<cDlgItem*> group;
  auto first = it;
  while (first != m_Items.begin() && IsRadio((first - 1)->get())) --first;
  for (auto i = first; i != m_Items.end() && IsRadio(i->get()); ++i)
    if ((*i)->m_bEnabled && (*i)->m_bVisible) group.push_back(i->get());
  auto pos = std::find(group.begin(), group.end(), radio);
  if (group.size() < 2 || pos == group.end()) return true;
  const size_t k = static_cast<size_t>(pos - group.begin());
  cDlgItem* next = group[(k + (back ? group.size() - 1 : 1)) % group.size()];
  SetFocus(next);
  Click(next);
  return true;
}

// Shift moves only the caret and leaves the anchor in place. Backspace and Delete with no
// selection first select one whole character, so a double-byte character goes in one step. Ctrl+V
// goes through TextCommit to get the same filtering as typed text.
bool cDlgWindow::EditKey(cDlgItem* e, int vk) {
  const std::string& t = e->m_strText;
  const bool shift = IsKeyDown(VK_SHIFT) || IsKeyDown(VK_LSHIFT) || IsKeyDown(VK_RSHIFT);
  const bool ctrl = IsKeyDown(VK_CONTROL) || IsKeyDown(VK_LCONTROL) || IsKeyDown(VK_RCONTROL);
  auto moveCaret = [&](int to) {
    e->m_nSelEnd = to;
    if (!shift) e->m_nSelStart = to;
    e->MakeSelVisible();
    Invalidate();
  };
  int a, b;
  e->GetSel(a, b);
  switch (vk) {
    // Without Shift, an existing selection collapses to its near end. Otherwise, in "aXYb" with
    // the caret at 3, Left gives PrevBoundary(3) = 1.
    case VK_LEFT: moveCaret(!shift && a != b ? a : PrevBoundary(t, e->m_nSelEnd)); return true;
    case VK_RIGHT: moveCaret(!shift && a != b ? b : NextBoundary(t, e->m_nSelEnd)); return true;
    case VK_HOME: moveCaret(0); return true;
    case VK_END: moveCaret(static_cast<int>(t.size())); return true;
    case VK_BACK:
      if (a == b) {
        if (a == 0) return true;
        e->m_nSelStart = PrevBoundary(t, a);
        e->m_nSelEnd = a;
      }
      e->ReplaceSel("");
      return true;
    case VK_DELETE:
      if (a == b) {
        if (b >= static_cast<int>(t.size())) return true;
        e->m_nSelStart = a;
        e->m_nSelEnd = NextBoundary(t, a);
      }
      e->ReplaceSel("");
      return true;
    case 'V':
      if (!ctrl) return false;
      TextCommit(GetClipboardUtf8());
      return true;
    default: return false;
  }
}

// With no selection, any movement key selects row 0, except End, which selects the last row.
// Paging moves rows - 1, so one row stays in view. The change notification is sent only when the
// selection actually moves.
bool cDlgWindow::ListKey(cDlgItem* list, int vk) {
  const int n = static_cast<int>(list->m_Entries.size());
  if (n == 0) return false;
  int sel = list->m_nCurSel;
  const int rows = list->VisibleRows();
  switch (vk) {
    case VK_UP: sel = sel < 0 ? 0 : sel - 1; break;
    case VK_DOWN: sel = sel < 0 ? 0 : sel + 1; break;
    case VK_PRIOR: sel = sel < 0 ? 0 : sel - (rows - 1); break;
    case VK_NEXT: sel = sel < 0 ? 0 : sel + (rows - 1); break;
    case VK_HOME: sel = 0; break;
    case VK_END: sel = n - 1; break;
    default: return false;
  }
  sel = std::clamp(sel, 0, n - 1);
  if (sel != list->m_nCurSel) {
    list->SetCurSel(sel);
    list->Notify(1);  // LBN_SELCHANGE
  }
  return true;
}

// Tab, Enter and Esc are handled before the focused control, so an edit never sees them. Enter
// sends BN_CLICKED for the focused button, or else the default id, straight to the procedure
// without Click. If no item has that id, it is still sent. Tab into an edit selects all its text.
void cDlgWindow::KeyDown(int vk) {
  if (m_bEnded) return;
  // While a composition is open the input method has the keys; Enter above
  // all confirms the composition, not the dialog.
  if (IsComposing()) return;
  const bool shift = IsKeyDown(VK_SHIFT) || IsKeyDown(VK_LSHIFT) || IsKeyDown(VK_RSHIFT);
  switch (vk) {
    case VK_TAB:
      if (cDlgItem* next = NextTabStop(m_lpFocus, shift)) {
        SetFocus(next);
        if (next->m_Kind == eDlgItemKind::Edit) next->SetSel(0, -1);
      }
      return;
    case VK_RETURN: {
      int id = DefaultID();
      if (m_lpFocus && (m_lpFocus->m_Kind == eDlgItemKind::Button || m_lpFocus->m_Kind == eDlgItemKind::DefButton))
        id = m_lpFocus->m_nID;
      cDlgItem* button = Item(id);
      if (button && (!button->m_bEnabled || !button->m_bVisible)) return;
      SendMessage(m_hWnd, WM_COMMAND, MakeWParam(id, BN_CLICKED), 0);
      return;
    }
    case VK_ESCAPE: SendMessage(m_hWnd, WM_CLOSE, 0, 0); return;
    default: break;
  }
  cDlgItem* f = m_lpFocus;
  if (!f || !f->m_bEnabled) return;
  switch (f->m_Kind) {
    case eDlgItemKind::Edit: EditKey(f, vk); break;
    case eDlgItemKind::ListBox: ListKey(f, vk); break;
    case eDlgItemKind::Radio:
      if (!RadioKey(f, vk) && vk == VK_SPACE) Click(f);
      break;
    case eDlgItemKind::Button:
    case eDlgItemKind::DefButton:
    case eDlgItemKind::CheckBox:
      if (vk == VK_SPACE) Click(f);
      break;
    default: break;
  }
}

// The composition is cleared even when no edit has focus. The input is dropped whole if it cannot
// be converted. Example: "ab\tc\r\nd" is cut to "ab\tc" and then cleaned to "abc". A double-byte
// character is kept whatever its first byte.
void cDlgWindow::TextCommit(const std::string& utf8) {
  if (m_bEnded) return;
  m_strComposition.clear();
  Invalidate();
  cDlgItem* f = m_lpFocus;
  if (!f || f->m_Kind != eDlgItemKind::Edit || !f->m_bEnabled || utf8.empty()) return;
  bool ok = true;
  std::string text = Utf8ToCp932(utf8, &ok);
  // A character code page 932 cannot hold would be lost in every file: refuse the input.
  if (!ok) return;
  // One line: a pasted text ends at its first line break; other control characters go.
  const size_t cut = text.find_first_of("\r\n");
  if (cut != std::string::npos) text.resize(cut);
  std::string clean;
  for (size_t i = 0; i < text.size();) {
    const int n = Cp932CharSize(text, i);
    if (n == 2 || static_cast<unsigned char>(text[i]) >= 0x20) clean.append(text, i, static_cast<size_t>(n));
    i += static_cast<size_t>(n);
  }
  if (!clean.empty()) f->ReplaceSel(clean);
}

// A non-empty composition makes IsComposing true, and KeyDown then leaves every key to the input
// method.
void cDlgWindow::TextComposition(const std::string& utf8) {
  m_strComposition = utf8.empty() ? std::string() : Utf8ToCp932(utf8);
  Invalidate();
}

// Later items in template order win where rectangles overlap. Rectangles are half-open, so the
// right and bottom edges belong to no item. Statics, group boxes and pictures never take clicks.
cDlgItem* cDlgWindow::HitTest(int x, int y) const {
  const POINT o = ClientOrigin();
  const int cx = x - o.x, cy = y - o.y;
  for (auto it = m_Items.rbegin(); it != m_Items.rend(); ++it) {
    cDlgItem* c = it->get();
    if (!c->m_bVisible || !c->m_bEnabled) continue;
    if (c->m_Kind == eDlgItemKind::Static || c->m_Kind == eDlgItemKind::GroupBox || c->m_Kind == eDlgItemKind::Picture)
      continue;
    if (cx >= c->m_rcClient.left && cx < c->m_rcClient.right && cy >= c->m_rcClient.top && cy < c->m_rcClient.bottom)
      return c;
  }
  return nullptr;
}

// Focus moves to the hit item first, which can send EN_KILLFOCUS to an edit losing it.
void cDlgWindow::MouseDown(int x, int y) {
  if (m_bEnded) return;
  cDlgItem* c = HitTest(x, y);
  if (!c) return;
  SetFocus(c);
  const POINT o = ClientOrigin();
  if (c->m_Kind == eDlgItemKind::Edit) {
    // The caret goes to the character boundary nearest to the click.
    const int want = x - o.x - c->m_rcClient.left - 3;
    int pos = c->m_nScroll;
    while (pos < static_cast<int>(c->m_strText.size())) {
      const int next = NextBoundary(c->m_strText, pos);
      const int wNext = DlgTextWidth(
          c->m_strText.substr(static_cast<size_t>(c->m_nScroll), static_cast<size_t>(next - c->m_nScroll)));
      const int wHere =
          DlgTextWidth(c->m_strText.substr(static_cast<size_t>(c->m_nScroll), static_cast<size_t>(pos - c->m_nScroll)));
      if (want < (wHere + wNext) / 2) break;
      pos = next;
    }
    c->m_nSelStart = c->m_nSelEnd = pos;
    Invalidate();
  } else if (c->m_Kind == eDlgItemKind::ListBox) {
    // The 2 is the list's top inset, as in VisibleRows.
    const int row = (y - o.y - c->m_rcClient.top - 2) / DlgListRowHeight();
    const int index = c->m_nTop + row;
    if (index < 0 || index >= static_cast<int>(c->m_Entries.size())) return;
    const uint32_t now = GetTickCount32();
    // Unsigned subtraction stays correct when the tick count wraps. After a double click the index
    // resets to -1, so a third click starts a new pair.
    const bool twice = index == m_nLastClickIndex && now - m_nLastClickTime < kDoubleClickMs;
    m_nLastClickIndex = twice ? -1 : index;
    m_nLastClickTime = now;
    if (index != c->m_nCurSel) {
      c->SetCurSel(index);
      c->Notify(1);  // LBN_SELCHANGE
    }
    if (twice) c->Notify(LBN_DBLCLK);
  } else if (c->IsButtonLike()) {
    // Activation waits for MouseUp; a release outside the item cancels it.
    m_lpPressed = c;
    c->m_bPressed = true;
    Invalidate();
  }
}

// The pressed item is cleared before anything else, so each press gets at most one click.
void cDlgWindow::MouseUp(int x, int y) {
  cDlgItem* pressed = m_lpPressed;
  m_lpPressed = nullptr;
  if (!pressed) return;
  pressed->m_bPressed = false;
  Invalidate();
  if (HitTest(x, y) == pressed) Click(pressed);
}

// Only draws when dirty. The frame is the backdrop with the dialog drawn over it, posted with a
// row stride of kFrameWidth * 4 bytes.
void cDlgWindow::Render() {
  if (!m_bDirty) return;
  m_bDirty = false;
  std::vector<uint32_t> frame;
  RenderDialogFrame(*this, m_Backdrop, frame);
  MainFrameMailbox().Post(frame.data(), kFrameWidth * 4);
}

void cDlgWindow::RouteMessage(const MSG& m) {
  // Left over for a window that is gone (such as the copies of the key that
  // ended an earlier dialog): nobody's input any more.
  if (m.hwnd && !IsMessageWindow(m.hwnd)) return;
  // Messages for the dialog's own window, and every non-input message, go through normal dispatch.
  // WM_PAINT also marks the dialog dirty, so a repaint of the main window redraws it.
  if (m.hwnd == m_hWnd || (!IsKeyboardMessage(m.message) && !IsMouseMessage(m.message) && m.message != WM_CLOSE &&
                           m.message != WM_TEXT_COMMIT && m.message != WM_TEXT_COMPOSITION)) {
    if (m.message == WM_PAINT) Invalidate();
    DispatchMessage(&m);
    return;
  }
  switch (m.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      const bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
      LPARAM l = m.lParam;
      // Bit 31 of a key message's lParam is the transition state; setting it gives the hook a
      // key-up in the usual form.
      if (!down) l |= LPARAM{1} << 31;
      // The hook copies the key to the dialog first; then the key goes on to
      // the dialog manager and the focused control.
      cHook::HookProc(0, m.wParam, l);
      if (down) KeyDown(static_cast<int>(m.wParam));
      return;
    }
    case WM_TEXT_COMMIT:
    case WM_TEXT_COMPOSITION: {
      TextInputEntry e;
      // wParam names a queued text entry; if it is already gone, the message is dropped.
      if (!TakeTextInput(m.wParam, e)) return;
      if (m.message == WM_TEXT_COMMIT)
        TextCommit(e.utf8);
      else
        TextComposition(e.utf8);
      return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      // The low and high words are signed client coordinates, so positions left of or above the
      // client area stay negative.
      const POINT p =
          ClientToFrame(static_cast<int16_t>(m.lParam & 0xFFFF), static_cast<int16_t>((m.lParam >> 16) & 0xFFFF));
      if (m.message == WM_LBUTTONDOWN)
        MouseDown(p.x, p.y);
      else
        MouseUp(p.x, p.y);
      return;
    }
    case WM_CLOSE:
      // The window's close button closes the dialog; the program stays. A
      // signal's close request ends the dialog and then the program.
      if (m.hwnd == m_hOwner || m.hwnd == GetMainWindow()) {
        // The signal's close request is remembered here and posted again once the dialog has gone,
        // in RunDialogBox.
        if (m.wParam == kCloseBySignal) m_hCloseAfter = m.hwnd;
        SendMessage(m_hWnd, WM_CLOSE, 0, 0);
        // A procedure that keeps its dialog open on WM_CLOSE still gives way.
        if (m_hCloseAfter && !m_bEnded) End(0);
      } else {
        DispatchMessage(&m);
      }
      return;
    default: return;  // other mouse and key messages belong to the dialog now
  }
}

// ---------------------------------------------------------------- modal run

intptr_t RunDialogBox(const sDlgTemplate& tpl, HWND owner, WNDPROC proc, LPARAM param) {
  // Only a key pressed while the dialog shows works it: one queued before
  // it appeared is dropped, and one held as it appears is kept from it.
  const HeldKeysIgnored held;
  // A dialog run from inside another (a box asked for while a dialog is
  // open) is drawn over it and takes the input until it ends.
  cDlgWindow* const outer = g_active;
  // The unique_ptr owns the window until return, which is after its handle leaves g_windows.
  auto window = std::unique_ptr<cDlgWindow>(new cDlgWindow(tpl, owner));
  cDlgWindow* w = window.get();
  w->m_hWnd = CreateMessageWindow(proc);
  // Registered before WM_INITDIALOG, so GetDlgItem and EndDialog already work inside it.
  g_windows[w->m_hWnd] = w;
  g_active = w;
  // A copy of the frame on screen now; it is drawn under the dialog and posted again at the end to
  // remove it.
  CopyShownFrame(w->m_Backdrop);
  EnableTextInput(true);
  // The dialog is drawn in the main window, which start-up keeps hidden
  // until late: it must be on screen and take the keys while the dialog runs.
  const bool revealed = RevealMainWindowForModal();

  // A nonzero reply asks for default focus: the first tab stop, unless the procedure set focus
  // itself.
  if (SendMessage(w->m_hWnd, WM_INITDIALOG, 0, param) != 0 && !w->m_lpFocus)
    w->SetFocus(w->NextTabStop(nullptr, false));
  w->Render();
  if (g_openedHook) g_openedHook(w->m_hWnd);

  bool quit = false;
  WPARAM quitCode = 0;
  // Drains the queued messages, stopping as soon as the dialog ends, then draws and waits up to
  // 100 ms. A WM_QUIT ends the dialog with 0 and is posted again after cleanup, so the outer loop
  // still sees it.
  while (!w->m_bEnded) {
    MSG m;
    while (!w->m_bEnded && PeekWindowMessage(&m)) {
      if (m.message == WM_QUIT) {
        quit = true;
        quitCode = m.wParam;
        w->End(0);
        break;
      }
      w->RouteMessage(m);
    }
    if (w->m_bEnded) break;
    w->Render();
    WaitWindowMessage(100);
  }

  // WM_DESTROY is sent while the handle is still registered, so the procedure can still reach its
  // items.
  SendMessage(w->m_hWnd, WM_DESTROY, 0, 0);
  DestroyMessageWindow(w->m_hWnd);
  g_windows.erase(w->m_hWnd);
  g_active = outer;
  // Text input stays on only while an outer dialog remains.
  EnableTextInput(outer != nullptr);
  // The main window is hidden again only if this run revealed it.
  if (revealed) ShowWindow(GetMainWindow(), SW_HIDE);
  // Keys still queued were typed into the dialog: none reaches the program.
  // The keys still down (the one that ended the dialog) keep their repeats
  // and releases from it.
  DropQueuedKeys();
  // The saved frame, which shows whatever lay under this dialog, including any outer dialog, goes
  // back on screen.
  if (!w->m_Backdrop.empty()) MainFrameMailbox().Post(w->m_Backdrop.data(), kFrameWidth * 4);
  if (w->m_hCloseAfter) PostMessage(w->m_hCloseAfter, WM_CLOSE, kCloseBySignal, 0);
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  // Read before the unique_ptr frees the window.
  return w->m_nResult;
}

cDlgItem* GetDlgItem(HWND dlg, int id) {
  cDlgWindow* w = cDlgWindow::Find(dlg);
  return w ? w->Item(id) : nullptr;
}

// Only marks the dialog; the loop leaves once the current message has been handled.
bool EndDialog(HWND dlg, intptr_t result) {
  cDlgWindow* w = cDlgWindow::Find(dlg);
  if (!w) return false;
  w->End(result);
  return true;
}

// Example: "aXYb" with maxBytes 2 gives "a", since taking XY would need 3 bytes. maxBytes 0 gives
// an empty string.
std::string CutCp932(const std::string& text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t p = 0;
  while (p < text.size()) {
    const size_t next = p + static_cast<size_t>(Cp932CharSize(text, p));
    if (next > maxBytes) break;
    p = next;
  }
  return text.substr(0, p);
}

// Called in RunDialogBox after the first draw and before the first message is taken.
void SetDialogOpenedHook(std::function<void(HWND)> hook) { g_openedHook = std::move(hook); }
