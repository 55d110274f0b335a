/*
 * Bind records the dialog, looks the item up by id and computes its position. Check and radio
 * bindings store their target before calling it. FromControl does nothing while the dialog's
 * m_bUpdating is set, so a read during the writing pass of UpdateControls leaves the bound value
 * alone.
 */
#include "base/Ctrl.h"

#include "base/Dlg.h"

void cCtrl::Enable(bool on) {
  if (m_hWnd) m_hWnd->Enable(on);
}

void cCtrl::Bind(cDlg* dlg, int id) {
  m_lpDlg = dlg;
  m_hDlg = dlg ? dlg->m_hWnd : nullptr;
  m_nID = static_cast<uint16_t>(id);
  m_hWnd = GetDlgItem(m_hDlg, id);
  UpdatePos();
}

void cCtrl::UpdatePos() {
  if (!m_hWnd) return;
  const cDlgWindow* w = m_hWnd->Window();
  const platform::POINT o = w ? w->ClientOrigin() : platform::POINT{0, 0};
  // With the client origin at (40, 30) and the item at (10, 5), m_nX, m_nY become (50, 35); the
  // offsets become (10, 5).
  m_nX = o.x + m_hWnd->m_rcClient.left;
  m_nY = o.y + m_hWnd->m_rcClient.top;
  // Without a dialog the offsets keep their previous values.
  if (m_hDlg) {
    m_nOffX = m_hWnd->m_rcClient.left;
    m_nOffY = m_hWnd->m_rcClient.top;
  }
}

void cCheckBind::Bind(cDlg* dlg, int id, int32_t* value) {
  m_lpValue = value;
  cCtrl::Bind(dlg, id);
}

void cCheckBind::ToControl() {
  if (m_hWnd && m_lpValue) m_hWnd->SetCheck(*m_lpValue);
}

void cCheckBind::FromControl() {
  if (!m_hWnd || !m_lpValue || (m_lpDlg && m_lpDlg->m_bUpdating)) return;
  *m_lpValue = m_hWnd->GetCheck();
}

void cRadioBind::Bind(cDlg* dlg, int id, int32_t* value, int32_t own) {
  m_lpValue = value;
  m_nValue = own;
  cCtrl::Bind(dlg, id);
}

void cRadioBind::ToControl() {
  if (m_hWnd && m_lpValue) m_hWnd->SetCheck(*m_lpValue == m_nValue ? 1 : 0);
}

void cRadioBind::FromControl() {
  if (!m_hWnd || !m_lpValue || (m_lpDlg && m_lpDlg->m_bUpdating)) return;
  // An unchecked radio writes nothing; the checked one of a group sets the shared int to its own
  // value.
  if (m_hWnd->GetCheck()) *m_lpValue = m_nValue;
}

void cScrollCtrl::Bind(cDlg* dlg, const SCROLLPARAM& param) {
  cCtrl::Bind(dlg, param.id);
  m_Param = param;
}
