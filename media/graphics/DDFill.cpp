// Palette numbers as pixel values, and rectangle fills.
#include <algorithm>

#include "base/Log.h"
#include "media/graphics/DDInternal.h"

// Turns palette numbers into pixel values for the current depth and fills rectangles, either with
// a DirectDraw colour-fill blit or, when a Direct3D context exists, through the device. DDFillRect
// converts the palette number with PalNumToRGB and passes the value to DDFillRectARGB or FillDD.
// DDFillRectARGB resolves aliases and the virtual back buffer, then clears, queues or draws on
// render targets, and writes bytes by hand into other surfaces it locks. DDQueueFill is an
// optional hook: when it is set and returns true, the render-target fill is left to it.
bool (*DDQueueFill)(DDSURFACEDATA* lpSD, int x, int y, int w, int h, uint32_t argb) = nullptr;

uint32_t PalNumToRGB(uint32_t dwPalNum) {
  // Numbers above 255 would index past the 256-entry PalTable, so they are logged and give black.
  if (dwPalNum > 255) {
    WriteLog("PalNumToRGB : palette number %u is past 255, black taken", static_cast<unsigned>(dwPalNum));
    return 0;
  }
  const DDPALENTRY& e = PalTable[dwPalNum];
  const uint32_t rgb = uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
  // With Direct3D the result is ARGB: palette 0 gives the context's transparent colour and any
  // other entry its opaque RGB; an entry of red 255, green 128, blue 0 gives 0xFF000000 | 0xFF8000
  // = 0xFFFF8000.
  if (lpDTCon) {
    if (DDSettings.nBpp != 16 && DDSettings.nBpp != 32) return 0;
    return dwPalNum == 0 ? lpDTCon->argbTransparent : 0xFF000000u | rgb;
  }
  switch (DDSettings.nBpp) {
    // At 8 bpp the pixel value is the palette index itself; 24 and 32 bpp take plain 0xRRGGBB with
    // no alpha byte.
    case 8: return dwPalNum;
    case 16: return PackPalEntry16(e);
    case 24:
    case 32: return rgb;
    default: return 0;
  }
}

namespace {
// DirectDraw: the fill rectangle cut to the surface, then a colour-fill blit.
int FillDD(DDSURFACEDATA* lpSD, int x, int y, int w, int h, uint32_t value) {
  if (!lpSD || !lpSD->lpDD || !lpSD->lpDD->lpSurface) return DDERR_INVALIDPARAMS;
  // Both edges are cut, so a fill that sticks out on both sides still
  // fills what lies inside.
  DDRECT r{x, y, x + w, y + h};
  if (r.left < 0) r.left = 0;
  if (r.right > lpSD->nWidth) r.right = lpSD->nWidth;
  if (r.top < 0) r.top = 0;
  if (r.bottom > lpSD->nHeight) r.bottom = lpSD->nHeight;
  // A rectangle that is empty or lies wholly outside the surface counts as success without a blit.
  if (r.left >= r.right || r.top >= r.bottom) return DD_OK;
  return lpSD->lpDD->lpSurface->Blt(&r, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, value);
}
}  // namespace

int DDFillRect(DDSURFACEDATA* lpSD, int x, int y, int w, int h, uint32_t dwPalNum) {
  if (lpDTCon) return DDFillRectARGB(lpSD, x, y, w, h, PalNumToRGB(dwPalNum));
  return FillDD(lpSD, x, y, w, h, PalNumToRGB(dwPalNum));
}

void DDFillSurface(DDSURFACEDATA* lpSD, uint32_t dwPalNum) {
  if (lpSD) DDFillRect(lpSD, 0, 0, lpSD->nWidth, lpSD->nHeight, dwPalNum);
}

int DDFillRectARGB(DDSURFACEDATA* lpSD, int x, int y, int w, int h, uint32_t dwColor) {
  // Without Direct3D the colour reaches the blit unchanged, so it must already be a pixel value
  // for the surface.
  if (!lpDTCon) return FillDD(lpSD, x, y, w, h, dwColor);
  // Alias and virtual back buffer are resolved before clipping, so the rectangle is cut against
  // the surface that is actually written.
  DDResolveAlias(&lpSD);
  DDRedirectBackBuffer(&lpSD);
  if (!lpSD || !lpSD->lpDT || !lpDevice) return 0;
  const int l = std::max(x, 0), t = std::max(y, 0);
  const int r = std::min(x + w, lpSD->nWidth), b = std::min(y + h, lpSD->nHeight);
  if (lpSD->lpDT->bRenderTarget) {
    if (l >= r || t >= b) return 0;
    DDRECT rect{l, t, r, b};
    uint32_t transparent = lpSD == &BackBuffer ? lpDTCon->argbTransmit : lpDTCon->argbTransparent;
    // A transparent render target filled with exactly its transparent colour (argbTransmit on
    // BackBuffer, argbTransparent elsewhere) is cleared, which writes that colour with its alpha
    // instead of blending it.
    if (lpSD->lpDT->bTransparent && (DDSettings.nBpp == 16 || DDSettings.nBpp == 32) && dwColor == transparent) {
      if (!DDBeginScene() || !DDSetRenderTarget(0, lpSD)) return 0;
      lpDevice->Clear(&rect, dwColor);
      DDSetRenderTarget(0, lpDTCon->lpRestTarget);
      return 1;
    }
    // Left, top, width and height passed on are already clipped.
    if (DDQueueFill && DDQueueFill(lpSD, l, t, r - l, b - t, dwColor)) return 1;
    if (!DDBeginScene() || !DDSetRenderTarget(0, lpSD)) return 0;
    lpDevice->SetTextureFactor(dwColor);
    DTSTAGE& st = lpDevice->Stage();
    st.colorOp = DTOP_SELECTARG2;
    st.colorArg2 = DTTA_TFACTOR;
    st.alphaOp = DTOP_SELECTARG2;
    st.alphaArg2 = DTTA_TFACTOR;
    lpDevice->DrawRect(l, t, r - l, b - t, 0, 0, 0, 0, dwColor);
    DDSetRenderTarget(0, lpDTCon->lpRestTarget);
    return 1;
  }
  cSurfaceLock lock;
  if (!lock.Lock(lpSD)) return 0;
  // Bounds are also held to the pitch and the pixel surface's height, so the loops stay inside the
  // locked memory.
  const int W = std::min(lock.m_lpSD->nWidth, lock.m_nPitch);
  const int H = std::min(lock.m_lpSD->nHeight, lock.m_lpSD->Pixels() ? lock.m_lpSD->Pixels()->Height() : 0);
  uint32_t value = dwColor;
  if (lock.m_nBytesPerPixel == 2) {
    const PIXELLAYOUT& L = PixelLayout;
    uint32_t a = dwColor >> 24, rr = (dwColor >> 16) & 255, g = (dwColor >> 8) & 255, bb = dwColor & 255;
    // Each 8-bit channel is scaled to its field maximum; with an nRMax of 31, red 0x80 = 128 gives
    // 128 * 31 / 255 = 15.
    value = (bb * uint32_t(L.nBMax) / 255) << L.nBShift | (g * uint32_t(L.nGMax) / 255) << L.nGShift |
            (rr * uint32_t(L.nRMax) / 255) << L.nRShift | (a * uint32_t(L.nAMax) / 255) << L.nAShift;
  }
  for (int yy = std::max(y, 0); yy < std::min(y + h, H); ++yy)
    for (int xx = std::max(x, 0); xx < std::min(x + w, W); ++xx) {
      uint8_t* p = lock.Pixel(xx, yy);
      // Bytes go out lowest first, so a 2-byte pixel takes the low 16 bits of value.
      for (int k = 0; k < lock.m_nBytesPerPixel; ++k) p[k] = static_cast<uint8_t>(value >> (8 * k));
    }
  return 1;
}

void DDFillSurfaceARGB(DDSURFACEDATA* lpSD, uint32_t dwColor) {
  if (lpSD) DDFillRectARGB(lpSD, 0, 0, lpSD->nWidth, lpSD->nHeight, dwColor);
}
