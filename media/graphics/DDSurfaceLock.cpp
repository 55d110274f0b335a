// Pixel access under both personalities.
#include "base/Log.h"
#include "media/graphics/DDInternal.h"

// Gives the CPU direct access to a surface's pixels under either personality. When lpDTCon is set,
// Lock resolves aliases and back-buffer redirection, then locks the device surface itself; a
// render target other than BackBuffer is instead read back into its system-memory copy, and that
// copy is locked. Otherwise Lock goes through DDLock. Lock records the locked surface, the base
// pointer, the bytes per pixel and the pitch in pixels. Unlock releases the lock and, for a
// render-target copy, sends the pixels back with UpdateSurface. DDIsFullScreenBack is true only
// for BackBuffer when not windowed.
int DDIsFullScreenBack(const DDSURFACEDATA* lpSD) { return lpSD == &BackBuffer && DDSettings.bWindowed == 0; }

bool cSurfaceLock::Lock(DDSURFACEDATA* lpSD) {
  // Releasing any earlier lock first means one object never holds two surfaces locked at once.
  Unlock();
  if (!lpSD) return false;
  DDLOCKEDRECT locked{0, nullptr};
  cPixelSurface* surface = nullptr;
  if (lpDTCon) {
    DDResolveAlias(&lpSD);
    DDRedirectBackBuffer(&lpSD);
    DTDATA* dt = lpSD->lpDT;
    if (!dt || !lpDevice) return false;
    // A render target's pixels are read through its system-memory copy, while the back buffer is
    // locked directly.
    if (dt->bRenderTarget && lpSD != &BackBuffer) {
      if (!dt->lpSurface || !dt->lpSystemSurface ||
          lpDevice->GetRenderTargetData(dt->lpSurface.get(), dt->lpSystemSurface.get()) != DD_OK) {
        WriteLog("Lock : %s render target cannot be read back", lpSD->strName.c_str());
        return false;
      }
      if (dt->lpSystemSurface->LockRect(&locked) != DD_OK) {
        WriteLog("Lock : %s system copy cannot be locked", lpSD->strName.c_str());
        return false;
      }
      surface = dt->lpSystemSurface.get();
    } else {
      if (!dt->lpSurface) return false;
      if (dt->lpSurface->LockRect(&locked) != DD_OK) {
        WriteLog("Lock : %s cannot be locked", lpSD->strName.c_str());
        return false;
      }
      surface = dt->lpSurface.get();
    }
  } else {
    DDLOCKDESC desc;
    void* bits = nullptr;
    if (!lpSD->lpDD || !lpSD->lpDD->lpSurface) return false;
    if (!DDLock(lpSD, &desc, &bits, DDSettings.nBpp)) return false;
    surface = lpSD->lpDD->lpSurface.get();
    locked.Pitch = desc.lPitch;
    locked.pBits = desc.lpSurface;
  }
  // The pixel size is the locked surface's own, so indexing never leaves it.
  m_nBytesPerPixel = surface->BytesPerPixel();
  m_nBpp = m_nBytesPerPixel * 8;
  m_lpSD = lpSD;
  m_lpLocked = surface;
  m_lpBits = static_cast<uint8_t*>(locked.pBits);
  // Pitch is kept in pixels: a 1024-byte pitch at 4 bytes per pixel gives 256. A pixel size of
  // zero gives 0 rather than a division.
  m_nPitch = m_nBytesPerPixel ? locked.Pitch / m_nBytesPerPixel : 0;
  return true;
}

void cSurfaceLock::Unlock() {
  if (!m_lpSD) return;
  if (lpDTCon) {
    if (m_lpSD == &BackBuffer) {
      if (m_lpLocked->UnlockRect() != DD_OK) WriteLog("Unlock : the back buffer cannot be unlocked");
    } else if (m_lpSD->lpDT && m_lpSD->lpDT->bRenderTarget) {
      if (m_lpLocked->UnlockRect() != DD_OK) {
        WriteLog("Unlock : %s system copy cannot be unlocked", m_lpSD->strName.c_str());
      } else if (!m_lpSD->lpDT->lpSurface || !lpDevice ||
                 lpDevice->UpdateSurface(m_lpLocked, m_lpSD->lpDT->lpSurface.get()) != DD_OK) {
        WriteLog("Unlock : %s system copy cannot be sent back to the render target", m_lpSD->strName.c_str());
      }
    } else if (m_lpLocked->UnlockRect() != DD_OK) {
      WriteLog("Unlock : %s cannot be unlocked", m_lpSD->strName.c_str());
    }
  } else {
    m_lpLocked->UnlockRect();
  }
  // Cleared even when unlocking failed, so a second Unlock returns at once.
  m_lpSD = nullptr;
  m_lpLocked = nullptr;
  m_lpBits = nullptr;
}
