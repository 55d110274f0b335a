// Screen fades: a black overlay under Direct3D, a palette blend at 8 bits and
// a pixel blend from the FadeSD snapshot at 16 and 32 bits under DirectDraw.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/Log.h"
#include "media/graphics/Palette.h"

namespace {

// One angle per fade and personality, in degrees; each completed fade puts
// its angle back to the start.
struct FadeAngles {
  // Out fades count down from 90 and in fades up from 0; sin A is the picture's share, so 90 shows
  // it whole and 0 shows only the fade colour or black.
  double d3dOut = 90, d3dIn = 0, ddOut = 90, ddIn = 0;
};
// Each personality keeps its own angles, so a fade under one does not move the other's.
FadeAngles g_angles;

double SinDeg(double a) { return std::sin(a * std::numbers::pi / 180.0); }

// Direct3D: black with alpha 255 - trunc(255 sin A) over the whole back buffer.
bool DrawOverlay(double angle) {
  DDSURFACEDATA* target = &BackBuffer;
  DDRedirectBackBuffer(&target);
  if (!lpDevice || !DDBeginScene() || !DDSetRenderTarget(0, target)) return false;
  // Example: A = 30 gives sin A = 0.5, 127.5 truncates to 127 and alpha is 128; A = 90 gives alpha
  // 0, A = 0 opaque black.
  const uint32_t alpha = 255u - static_cast<uint32_t>(static_cast<int>(255.0 * SinDeg(angle)));
  // Colour and alpha both come from the diffuse colour and no texture is bound, so the rectangle
  // is flat black at the given alpha.
  DTSTAGE& st = lpDevice->Stage();
  st.colorOp = DTOP_SELECTARG2;
  st.colorArg2 = DTTA_DIFFUSE;
  st.alphaOp = DTOP_SELECTARG2;
  st.alphaArg2 = DTTA_DIFFUSE;
  lpDevice->SetTexture(nullptr);
  lpDevice->DrawRect(0, 0, target->nWidth, target->nHeight, 0, 0, 0, 0, alpha << 24);
  // The render target is switched back after drawing; its result decides whether the frame counts.
  return DDSetRenderTarget(0, lpDTCon->lpRestTarget) != 0;
}

// DirectDraw: the frame at angle A.
void DrawDD(double angle, DDPALENTRY* lpPal, int first, int last, int r, int g, int b, const DDPALENTRY* lpSrcPal) {
  // k rises from 0 at 0 degrees to 256 at 90; e.g. 30 degrees gives 128, an even mix.
  const int k = static_cast<int>(256.0 * SinDeg(angle));
  if (DDSettings.nBpp == 8) {
    DDBlendPalette(lpPal, first, last, k, r, g, b, lpSrcPal);
    // The hardware palette is updated only when it exists and the range lies within 0..255.
    if (lpDDPalette && lpPal && first >= 0 && last <= 255 && first <= last)
      lpDDPalette->SetEntries(first, last - first + 1, lpPal + first);
  } else {
    DDFadeUnPal(&BackBuffer, k, r, g, b, &FadeSD);
  }
}

void Snapshot() {
  // 16 and 32 bpp fade from this copy of the back buffer, so each frame mixes the colour into the
  // original picture rather than into the last frame; 8 bpp fades the palette and needs no copy.
  if (DDSettings.nBpp != 8) DDBlt(&FadeSD, 0, 0, BackBuffer.nWidth, BackBuffer.nHeight, &BackBuffer, 0, 0, 0);
}

}  // namespace

void DDResetFadeAngles() { g_angles = FadeAngles{}; }

bool DDFadeOut(DDPALENTRY* lpPal, int first, int last, int r, int g, int b, double dSpeed, const DDPALENTRY* lpSrcPal,
               int bFinish) {
  double& a = lpDTCon ? g_angles.d3dOut : g_angles.ddOut;
  if (lpDTCon) {
    // A failed frame leaves the angle as it was, so the next call repeats it.
    if (!DrawOverlay(bFinish ? 0 : a)) return false;
    if (bFinish) a = 0;
  } else {
    // The angle is 90 only on a fade's first frame, so the snapshot is taken once per fade.
    if (a == 90) Snapshot();
    if (bFinish) a = 0;
    DrawDD(a, lpPal, first, last, r, g, b, lpSrcPal);
  }
  // Example: dSpeed 30 draws at 90, 60, 30 and 0; the call that draws at 0 returns true and
  // rewinds the angle for the next fade.
  if (a > 0) {
    a -= dSpeed;
    if (a < 0) a = 0;
    return false;
  }
  a = 90;
  return true;
}

bool DDFadeIn(DDPALENTRY* lpPal, int first, int last, int r, int g, int b, double dSpeed, const DDPALENTRY* lpSrcPal,
              int bFinish) {
  double& a = lpDTCon ? g_angles.d3dIn : g_angles.ddIn;
  if (lpDTCon) {
    if (!DrawOverlay(bFinish ? 90 : a)) return false;
    if (bFinish) a = 90;
  } else {
    // The angle is 0 only on a fade's first frame, so the snapshot is taken once per fade.
    if (a == 0) Snapshot();
    if (bFinish) a = 90;
    DrawDD(a, lpPal, first, last, r, g, b, lpSrcPal);
  }
  if (a < 90) {
    a += dSpeed;
    if (a > 90) a = 90;
    return false;
  }
  a = 0;
  return true;
}

// Returns 0 only when a surface fails to lock; Direct3D, unequal pixel sizes, or sizes other than
// 2 and 4 bytes return 1 without drawing.
int DDFadeUnPal(DDSURFACEDATA* lpDstSD, int nWeight, int r, int g, int b, DDSURFACEDATA* lpSrcSD) {
  if (lpDTCon) {
    return 1;
  }
  cSurfaceLock dst, src;
  if (!dst.Lock(lpDstSD) || !src.Lock(lpSrcSD)) return 0;
  const int bpp = dst.m_nBytesPerPixel;
  if (bpp != src.m_nBytesPerPixel || (bpp != 2 && bpp != 4)) return 1;
  const int k = std::clamp(nWeight, 0, 256);
  const uint32_t cr = uint32_t(r) & 255, cg = uint32_t(g) & 255, cb = uint32_t(b) & 255;
  // k is the snapshot's share out of 256; e.g. k = 128, colour 0 and source 200 give 100.
  auto mix = [k](uint32_t c, uint32_t s) { return static_cast<uint32_t>((int(c) * (256 - k) + k * int(s)) >> 8); };
  // Every pixel of the destination's size that the source has too.
  const cPixelSurface* dp = dst.m_lpSD->Pixels();
  const cPixelSurface* sp = src.m_lpSD->Pixels();
  // W and H keep every pixel inside both surfaces; a surface without pixels gives H = 0 and
  // nothing is drawn.
  const int W = std::min({dst.m_lpSD->nWidth, dst.m_nPitch, src.m_nPitch});
  const int H = std::min({dst.m_lpSD->nHeight, dp ? dp->Height() : 0, sp ? sp->Height() : 0});
  const PIXELLAYOUT& L = PixelLayout;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const uint8_t* s = src.Pixel(x, y);
      uint8_t* d = dst.Pixel(x, y);
      // 32 bpp writes bytes 2, 1 and 0 from red, green and blue and leaves byte 3 as it was.
      if (bpp == 4) {
        d[2] = static_cast<uint8_t>(mix(cr, s[2]));
        d[1] = static_cast<uint8_t>(mix(cg, s[1]));
        d[0] = static_cast<uint8_t>(mix(cb, s[0]));
      } else {
        // The two bytes form the 16-bit pixel low byte first; wide scales each field to 0..255 and
        // pack scales the mix back and shifts it into place.
        const uint32_t v = uint32_t(s[0]) | uint32_t(s[1]) << 8;
        auto wide = [v](int32_t shift, int32_t max) {
          return max > 0 ? ((v >> shift) & uint32_t(max)) * 255u / uint32_t(max) : 0u;
        };
        auto pack = [](uint32_t c, int32_t shift, int32_t max) { return (c * uint32_t(max) / 255u) << shift; };
        const uint32_t out = pack(mix(cb, wide(L.nBShift, L.nBMax)) & 0xFFFF, L.nBShift, L.nBMax) |
                             pack(mix(cg, wide(L.nGShift, L.nGMax)) & 0xFFFF, L.nGShift, L.nGMax) |
                             pack(mix(cr, wide(L.nRShift, L.nRMax)) & 0xFFFF, L.nRShift, L.nRMax);
        d[0] = static_cast<uint8_t>(out);
        d[1] = static_cast<uint8_t>(out >> 8);
      }
    }
  }
  return 1;
}
