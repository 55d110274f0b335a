/*
 * A modal dialog that edits one short name. The constructor creates it, routes its window
 * procedure through the global NameEntryDlg, places it and the pointer, and queues an edit binding
 * for the caller's string. InitDialog turns that binding into a live edit control with its text
 * selected. OK ends the dialog with 1, 1001 with 0.
 */
#include "app/dialogs/NameEntryDlg.h"

#include "app/dialogs/DialogSettings.h"
#include "engine/ScreenSize.h"

cNameEntryDlg* NameEntryDlg = nullptr;

using namespace platform;
using dlgmsg::LoWord;

cNameEntryDlg::cNameEntryDlg(int templateId, cWnd* owner, int modal, void* user, std::string* name) {
  Create(templateId, owner, modal, user);
  NameEntryDlg = this;
  // A captureless lambda cannot hold this, so messages reach the dialog through the global; with
  // none registered they get 0.
  m_lpfnProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    return NameEntryDlg ? NameEntryDlg->WndProc(h, m, w, l) : 0;
  };
  Setup({.minW = 100, .minH = 100, .maxW = kScreenWidth, .maxH = kScreenHeight});
  POINT at{240, 220};
  // Full screen the dialog sits at 240,220; windowed, it sits at that offset from the main window:
  // a window at 100,50 gives 340,270, with the pointer at 420,335.
  if (DialogSettings.windowed && owner) {
    POINT main{0, 0};
    owner->GetPos(main);
    at.x += main.x;
    at.y += main.y;
  }
  m_nPosX = m_nInitX = at.x;
  m_nPosY = m_nInitY = at.y;
  SetCursorPos(at.x + 80, at.y + 65);  // onto the dialog
  // With a null name no edit is bound, and InitDialog sets no focus.
  if (name) {
    EDITPARAM p;
    p.id = 1003;
    p.text = name;
    p.maxChars = 4;  // bytes of the text, less one: up to 3 single-byte characters
    p.maxLineLen = 3;
    p.maxLines = 1;
    p.sjis = 1;
    m_EditParams.push_back(p);
  }
}

// The global is cleared only while it still names this dialog, so a newer one stays routed.
cNameEntryDlg::~cNameEntryDlg() {
  if (m_hWnd) End(0);
  m_Ctrls.clear();
  if (NameEntryDlg == this) NameEntryDlg = nullptr;
}

LRESULT cNameEntryDlg::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DlgWndProc(hwnd, message, wParam, lParam);
}

void cNameEntryDlg::InitDialog(WPARAM wParam, LPARAM lParam) {
  cDlg::InitDialog(wParam, lParam);
  // The bindings live in a vector sized once, so their addresses stay put.
  m_EditBinds.assign(m_EditParams.size(), cEditCtrl());
  for (size_t i = 0; i < m_EditParams.size(); ++i) {
    m_EditBinds[i].Bind(this, m_EditParams[i]);
    m_Ctrls.push_back(&m_EditBinds[i]);
  }
  UpdateControls();
  cDlgWindow* w = Window();
  // The whole text is selected from the start, so typing replaces the old name.
  if (w && !m_EditBinds.empty() && m_EditBinds[0].m_hWnd) {
    w->SetFocus(m_EditBinds[0].m_hWnd);
    m_EditBinds[0].m_hWnd->SetSel(0, -1);
  }
  if (DialogSettings.english && w)
    if (cDlgItem* label = w->Item(1007)) label->SetText("     Name");
  m_bInitialized = 1;
}

void cNameEntryDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (!cDlg::OnCommand(wParam)) return;
  cDlg::OnControlCommand(wParam, lParam);
  switch (LoWord(wParam)) {
    case 1000:
      UpdateData();
      End(1);
      break;
    case 1001: End(0); break;
    default: break;
  }
}
