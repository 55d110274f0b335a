// Colour blending kernels: colour scale, blend, half, the tint and the 8-bit
// blend table.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "base/Log.h"
#include "media/graphics/Effect.h"
#include "media/graphics/EffectSurface.h"
#include "platform/FileSystem.h"

// Default 64 KiB table: DDColorScale and DDBltBlend fall back to it when they are given a null
// table, and DDLoadBlendTable can fill it.
uint8_t BlendTable[65536];

bool DDLoadBlendTable(uint8_t* lpTable, const std::string& path) {
  // On the lpDTCon side this succeeds at once, and neither reads the file nor touches the table.
  if (lpDTCon) return true;
  if (!lpTable) return false;
  // A FIFO, a device or a huge file is refused with its reason, never
  // waited on; only a short file is refused for its length (it would leave
  // the table half old, half new).
  std::vector<uint8_t> bytes;
  std::string why;
  if (!platform::ReadWholeFile(path, bytes, &why, platform::FileKind::BlendTable)) {
    // A file that is simply absent fails quietly; every other refusal reason from the reader is
    // logged.
    if (why != "missing") WriteLog("%s : blend table refused (%s)", path.c_str(), why.c_str());
    return false;
  }
  const size_t got = bytes.size();
  // A file longer than kBlendTableSize is accepted; only its first kBlendTableSize bytes are
  // copied and the rest are ignored.
  if (got < static_cast<size_t>(kBlendTableSize)) {
    WriteLog("%s : blend table of %u bytes refused (%d needed)", path.c_str(), static_cast<unsigned>(got),
             kBlendTableSize);
    return false;
  }
  std::copy(bytes.begin(), bytes.begin() + kBlendTableSize, lpTable);
  return true;
}

namespace {
// The quad of (x, y, w, h) reading (sx, sy, sw, sh) of the source's texture.
void RectQuad(DTVERTEX v[4], const DDSURFACEDATA* lpSrcSD, int x, int y, int w, int h, int sx, int sy, int sw, int sh,
              uint32_t diffuse) {
  // A texture size of zero or below counts as 1, so the divisions below never divide by zero. For
  // example, sx 16 and sw 32 on a texture 64 wide give u from 0.25 to 0.75.
  const float tw = static_cast<float>(lpSrcSD->nTexWidth > 0 ? lpSrcSD->nTexWidth : 1);
  const float th = static_cast<float>(lpSrcSD->nTexHeight > 0 ? lpSrcSD->nTexHeight : 1);
  // The quad is shifted half a pixel up and left, while the texture coordinates stay at the exact
  // source edges.
  EffectRectVertices(v, static_cast<float>(x) - 0.5f, static_cast<float>(y) - 0.5f, static_cast<float>(w),
                     static_cast<float>(h), static_cast<float>(sx) / tw, static_cast<float>(sy) / th,
                     static_cast<float>(sx + sw) / tw, static_cast<float>(sy + sh) / th, diffuse);
}
}  // namespace

bool DDColorScale(DDSURFACEDATA* lpDstSD, int x, int y, int w, int h, DDSURFACEDATA* lpSrcSD, int sx, int sy,
                  int bTransparent, const DDPALENTRY* lpPalette, const uint8_t* lpTable, int nTarget, int n) {
  // Null palette and table fall back to PalWork and BlendTable. The target index is masked to
  // 0..255, so 300 reads entry 44.
  if (!lpPalette) lpPalette = PalWork;
  if (!lpTable) lpTable = BlendTable;
  const DDPALENTRY& t = lpPalette[nTarget & 255];
  if (lpDTCon) {
    // On the device side a non-positive n draws nothing. In software only n == 0 returns early,
    // and a negative n goes on to ColorScalePixels.
    if (n <= 0) return true;
    int asx = sx, asy = sy, aw = w, ah = h;
    // Only the source rectangle is mirrored; the destination rectangle passed to RectQuad stays as
    // given.
    DDAdjustMirror(lpSrcSD, &asx, &asy, &aw, &ah);
    EffectResolve(&lpDstSD, &lpSrcSD);
    // When the quad path is not taken, control falls through to the locked-pixel path below, even
    // on the device side.
    if (EffectQuadPath(lpDstSD, lpSrcSD)) {
      const uint32_t a = static_cast<uint32_t>(ColorScaleQuadAlpha(n));
      // The texture factor carries ColorScaleQuadAlpha(n) in its top byte and the target colour in
      // its low three bytes.
      lpDevice->SetTextureFactor(a << 24 | uint32_t(t.peRed) << 16 | uint32_t(t.peGreen) << 8 | t.peBlue);
      DTVERTEX v[4];
      RectQuad(v, lpSrcSD, x, y, w, h, asx, asy, aw, ah, 0xFFFFFFFFu);
      EffectDrawQuad(lpDstSD, lpSrcSD, v, TextureStage(DTOP_BLENDFACTORALPHA, DTTA_TFACTOR, DTOP_SELECTARG1));
      return true;
    }
  } else if (n == 0) {
    return true;
  }
  cEffectLocks locks;
  if (!locks.Lock(lpDstSD, lpSrcSD)) return false;
  // Surfaces of different depths are reported as success, but nothing is drawn.
  if (locks.dst.m_nBytesPerPixel != locks.src.m_nBytesPerPixel) return true;
  ColorScalePixels(EffectView(locks.dst), x, y, w, h, EffectView(locks.src), sx, sy, bTransparent, t.peRed, t.peGreen,
                   t.peBlue, lpTable, nTarget, n, EffectRules(locks.dst));
  return true;
}

bool DDBltBlend(DDSURFACEDATA* lpDstSD, int x, int y, int w, int h, DDSURFACEDATA* lpSrcSD, int sx, int sy,
                int bTransparent, const uint8_t* lpTable, int nWeight) {
  if (!lpTable) lpTable = BlendTable;
  if (lpDTCon) {
    int asx = sx, asy = sy, aw = w, ah = h;
    DDAdjustMirror(lpSrcSD, &asx, &asy, &aw, &ah);
    EffectResolve(&lpDstSD, &lpSrcSD);
    if (EffectQuadPath(lpDstSD, lpSrcSD)) {
      // The vertex alpha is the inverse of the weight's low byte: weight 0 gives 255, 128 gives
      // 127, and 300 (low byte 44) gives 211.
      const uint32_t alpha = ~static_cast<uint32_t>(nWeight) & 0xFFu;
      DTVERTEX v[4];
      RectQuad(v, lpSrcSD, x, y, w, h, asx, asy, aw, ah, alpha << 24 | 0xFFFFFFu);
      bool restored = false;
      EffectDrawQuad(lpDstSD, lpSrcSD, v, TextureStage(DTOP_MODULATE, DTTA_DIFFUSE, DTOP_MODULATE), &restored);
      // When EffectDrawQuad reports that it restored state, the stage is set back to taking its
      // alpha from the texture alone.
      if (restored) {
        lpDevice->Stage().alphaOp = DTOP_SELECTARG1;
        lpDevice->Stage().alphaArg1 = DTTA_TEXTURE;
      }
      return true;
    }
  }
  cEffectLocks locks;
  if (!locks.Lock(lpDstSD, lpSrcSD)) return false;
  if (locks.dst.m_nBytesPerPixel != locks.src.m_nBytesPerPixel) return true;
  BlendPixels(EffectView(locks.dst), x, y, w, h, EffectView(locks.src), sx, sy, bTransparent, lpTable,
              EffectRules(locks.dst));
  return true;
}

bool DDBltHalf(DDSURFACEDATA* lpDstSD, int x, int y, int w, int h, DDSURFACEDATA* lpSrcSD, int sx, int sy,
               int bTransparent, const uint8_t* lpTable) {
  // Weight 128 gives a vertex alpha of 127 on the quad path; in software the table decides the
  // mix.
  return DDBltBlend(lpDstSD, x, y, w, h, lpSrcSD, sx, sy, bTransparent, lpTable, 128);
}

int DDChangeColor(DDSURFACEDATA* lpDstSD, int x, int y, int nWidth, int nHeight, int nAlpha, uint8_t bRed,
                  uint8_t bGreen, uint8_t bBlue) {
  // The destination is also the source, so the tint samples the surface it draws on.
  return DDChangeColorEx(lpDstSD, x, y, nWidth, nHeight, lpDstSD, nAlpha, bRed, bGreen, bBlue);
}

// The position and size arguments are ignored: the quad always covers the whole destination.
int DDChangeColorEx(DDSURFACEDATA* lpDstSD, int, int, int, int, DDSURFACEDATA* lpSrcSD, int nAlpha, uint8_t bRed,
                    uint8_t bGreen, uint8_t bBlue) {
  // Without lpDTCon nothing is drawn, yet 1 is still returned.
  if (!lpDTCon) {
    return 1;
  }
  if (!lpDstSD || !lpSrcSD) return 1;
  EffectResolve(&lpDstSD, &lpSrcSD);
  // nAlpha is inverted into the top byte: 0 draws the colour fully opaque and 255 draws it fully
  // transparent.
  const uint32_t colour =
      (~static_cast<uint32_t>(nAlpha) & 0xFFu) << 24 | uint32_t(bRed) << 16 | uint32_t(bGreen) << 8 | uint32_t(bBlue);
  const bool textured = lpSrcSD->lpDT && lpSrcSD->lpDT->lpTexture;
  DTVERTEX v[4];
  const float tw = static_cast<float>(lpSrcSD->nTexWidth > 0 ? lpSrcSD->nTexWidth : 1);
  const float th = static_cast<float>(lpSrcSD->nTexHeight > 0 ? lpSrcSD->nTexHeight : 1);
  // Texture coordinates run from 0 to the destination size over the source texture size. For
  // example, a destination 640 wide on a texture 1024 wide reaches u 0.625.
  EffectRectVertices(v, -0.5f, -0.5f, static_cast<float>(lpDstSD->nWidth), static_cast<float>(lpDstSD->nHeight), 0.0f,
                     0.0f, static_cast<float>(lpDstSD->nWidth) / tw, static_cast<float>(lpDstSD->nHeight) / th, colour);
  DTSTAGE stage = TextureStage(DTOP_MODULATE, DTTA_DIFFUSE, DTOP_MODULATE);
  if (!textured) {
    // The device back buffer is no texture, so there is nothing to sample.
    // Draw the colour itself at the same opacity, as the virtual
    // back buffer's blend does.
    stage.colorOp = DTOP_SELECTARG2;
    stage.alphaOp = DTOP_SELECTARG2;
  }
  EffectDrawQuad(lpDstSD, lpSrcSD, v, stage);
  return 1;
}
