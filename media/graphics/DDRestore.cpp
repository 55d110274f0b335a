// Device loss: the Direct3D device reset and the DirectDraw surface restore.
#include <functional>

#include "base/Log.h"
#include "media/graphics/DDInternal.h"

namespace {
// Called around a device reset: the first before the device is reset, the second after the
// surfaces are made again.
std::function<void()> g_fontLost;
std::function<void()> g_fontRestore;
}  // namespace

void DDSetFontRestoreHooks(std::function<void()> onLost, std::function<void()> onRestore) {
  g_fontLost = std::move(onLost);
  g_fontRestore = std::move(onRestore);
}

// Returns 1 when surfaces are usable and 0 when they are not yet; under the DirectDraw personality
// (no lpDTCon) this does nothing and reports success.
int DDRestoreSurface() {
  if (!lpDTCon) {
    return 1;
  }
  if (!lpDevice) return 0;
  // Asked first: a device that was never lost keeps its surfaces (every
  // activation of a full screen asks for a restore), and one still lost keeps
  // them until it can be reset.
  const DDRESULT state = lpDevice->TestCooperativeLevel();
  if (state == DD_OK) return 1;
  if (state != D3DERR_DEVICENOTRESET) {
    WriteLog("DDRestoreSurface : the device is lost and cannot be reset yet");
    return 0;
  }
  // Video-memory textures must be released before Reset; system-memory ones keep theirs, which the
  // restore creation paths reuse.
  for (DDSURFACEDATA* sd : SurfaceList) {
    if (!sd || !sd->lpDT || sd->lpDT->nMemoryType == DTMEMORYTYPE_SYSTEM) continue;
    sd->lpDT->lpTexture.reset();
    sd->lpDT->lpSurface.reset();
  }
  if (g_fontLost) g_fontLost();
  if (BackBuffer.lpDT) BackBuffer.lpDT->lpSurface.reset();
  // On a failed reset the released textures stay released and 0 is returned, so a later call tries
  // again.
  if (lpDevice->Reset() != DD_OK) return 0;
  lpDTCon->bInScene = 0;
  DDSetDefaultStates();
  // The back buffer is taken again from the reset device before any surface is rebuilt.
  if (BackBuffer.lpDT) BackBuffer.lpDT->lpSurface = lpDevice->GetBackBuffer();
  // Loading a mirrored file adds and removes a scratch record at the end of
  // the list; list iterators stay valid through that.
  for (auto it = SurfaceList.begin(); it != SurfaceList.end(); ++it) {
    DDSURFACEDATA* sd = *it;
    if (!sd || !sd->lpDT) continue;
    DTDATA* dt = sd->lpDT;
    // File surfaces are made again from their files with bRestore set, so they are not added to
    // the list a second time.
    if (!sd->strFile.empty() && sd->strFile != "E") {
      if (DDCreateSurfaceFromFile(sd, sd->strFile, dt->bTransparent, DDSettings.nBpp, sd->nDDMemory, dt->nMemoryType, 0,
                                  0, sd->nMirrorW, sd->nMirrorH, 1) != 0)
        WriteLog("DDRestoreSurface : %s cannot be made again", sd->strFile.c_str());
    } else {
      if (!DDCreateSurface(sd, sd->nWidth, sd->nHeight, dt->bTransparent, sd->nDDMemory, dt->nMemoryType, 0, 1))
        WriteLog("DDRestoreSurface : the %dx%d surface %s cannot be made again", sd->nWidth, sd->nHeight,
                 sd->strName.c_str());
      // Empty surfaces come back cleared, so bLost marks that their drawn content is gone.
      sd->bLost = 1;
    }
  }
  if (g_fontRestore) g_fontRestore();
  if (!DDSettings.bWindowed && DDGetHostHooks().ShowWindow) DDGetHostHooks().ShowWindow(1);
  return 1;
}

// Restore for the DirectDraw personality; every path returns true. It does nothing unless the
// primary itself reports loss.
bool DDRestore() {
  if (lpDTCon) {
    return true;
  }
  if (!PrimarySD.lpDD || !PrimarySD.lpDD->lpSurface) return true;
  cPixelSurface& primary = *PrimarySD.lpDD->lpSurface;
  if (primary.IsLost() != DDERR_SURFACELOST) return true;
  primary.Restore();
  if (BackBuffer.lpDD && BackBuffer.lpDD->lpSurface && BackBuffer.lpDD->lpSurface->IsLost() == DDERR_SURFACELOST)
    BackBuffer.lpDD->lpSurface->Restore();
  for (int i = 0; DDSettings.lpSurfaceTable && i < DDSettings.nSurfaceCount; ++i) {
    DDSURFACEDATA& sd = DDSettings.lpSurfaceTable[i];
    if (!sd.lpDD || !sd.lpDD->lpSurface) continue;
    if (sd.lpDD->lpSurface->IsLost() == DDERR_SURFACELOST) sd.lpDD->lpSurface->Restore();
    // Only video-memory surfaces (nDDMemory 0) are reloaded from their files or, without one,
    // flagged bLost.
    if (sd.nDDMemory == 0) {
      if (!sd.strFile.empty() && sd.strFile != "E") {
        DDReloadSurface(&sd, DDSettings.nBpp);
      } else {
        sd.bLost = 1;
      }
    }
  }
  // In 8-bit mode the saved palette is put back on the restored surfaces.
  if (DDSettings.nBpp == 8 && lpDDPalette) lpDDPalette->SetEntries(0, 256, PalWork);
  if (g_fontRestore) g_fontRestore();
  return true;
}

bool DDReloadSurface(DDSURFACEDATA* lpSD, int nBpp) {
  if (lpDTCon) return true;
  if (!lpSD) return false;
  // A surface that had a palette map gets one built again after the copy.
  bool hadMap = lpSD->lpDD && !lpSD->lpDD->PaletteMap.empty();
  return CopyBitmap(lpSD, lpSD->strFile, nBpp, hadMap ? 1 : 0, lpSD->nMirrorW, lpSD->nMirrorH);
}

void DDSimulateDeviceLoss(bool held) {
  // Without a device these test helpers do nothing.
  if (lpDevice) lpDevice->SimulateLoss(held);
}

void DDEndDeviceLossHold() {
  if (lpDevice) lpDevice->EndLossHold();
}

void DDSimulateSurfaceLoss() { MarkVideoSurfacesLost(); }
