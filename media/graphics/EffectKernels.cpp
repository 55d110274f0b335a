// The locked-pixel effects: box blur, mosaic and the spherical lens.
#include "base/Log.h"
#include "media/graphics/Effect.h"
#include "media/graphics/EffectSurface.h"

bool DDBlur(DDSURFACEDATA* lpDstSD, int x, int y, int w, int h, int rx, int ry, DDSURFACEDATA* lpSrcSD, int sx, int sy,
            int bTransparent) {
  // A zero radius draws nothing but still counts as success.
  if (rx == 0 || ry == 0) return true;
  EffectResolve(&lpDstSD, &lpSrcSD);
  cEffectLocks locks;
  // A failed lock is the only false result of the blur.
  if (!locks.Lock(lpDstSD, lpSrcSD)) return false;
  const PixelRules rules = EffectRules(locks.dst);
  if (rules.nBpp == 8) return true;  // an 8-bit picture is not blurred
  // An 8-bit mode or surfaces with different pixel sizes also return true with nothing drawn.
  if (locks.dst.m_nBytesPerPixel != locks.src.m_nBytesPerPixel) return true;
  BlurPixels(EffectView(locks.dst), x, y, w, h, rx, ry, EffectView(locks.src), sx, sy, bTransparent, rules);
  return true;
}

bool DDMosaic(DDSURFACEDATA* lpDstSD, int x, int y, int w, int h, int n, DDSURFACEDATA* lpSrcSD, int sx, int sy,
              int bTransparent) {
  // A cell size of 0 or less draws nothing (a negative one would never end).
  if (n <= 0) return true;
  EffectResolve(&lpDstSD, &lpSrcSD);
  cEffectLocks locks;
  // As in the blur, only a failed lock returns false, and different pixel sizes draw nothing.
  if (!locks.Lock(lpDstSD, lpSrcSD)) return false;
  if (locks.dst.m_nBytesPerPixel != locks.src.m_nBytesPerPixel) return true;
  MosaicPixels(EffectView(locks.dst), x, y, w, h, n, EffectView(locks.src), sx, sy, bTransparent,
               EffectRules(locks.dst));
  return true;
}

bool DDLens(DDSURFACEDATA* lpDstSD, int cx, int cy, int R, int d, DDSURFACEDATA* lpSrcSD, int scx, int scy,
            int bTransparent, int bClear) {
  // The lens is checked before anything is locked: R = 3, d = 4 gives E = 5 and S = 25, while R =
  // 0 leaves E = d and the call fails.
  const LensSetup setup = LensPrepare(R, d);
  if (!setup.ok) return false;
  EffectResolve(&lpDstSD, &lpSrcSD);
  cEffectLocks locks;
  if (!locks.Lock(lpDstSD, lpSrcSD)) return false;
  // Surfaces with different pixel sizes count as success with nothing drawn, like the blur and
  // mosaic.
  if (locks.dst.m_nBytesPerPixel != locks.src.m_nBytesPerPixel) return true;
  LensPixels(EffectView(locks.dst), cx, cy, R, d, setup.S, EffectView(locks.src), scx, scy, bTransparent, bClear,
             EffectRules(locks.dst));
  return true;
}
