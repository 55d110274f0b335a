// Surface records: creation (empty and from bitmap files) under both
// personalities, bitmap copies with colour keys and mirrored cells, the
// surface tables and lists, palette maps and release.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "base/Log.h"
#include "base/Thread.h"
#include "media/graphics/Bmp.h"
#include "media/graphics/DDInternal.h"

namespace {

// Largest side, in pixels, CreateEmptyDD accepts for either dimension.
constexpr int kMaxSurfaceSide = 16384;

// Memory kind 0 selects the default (video) pool, every other value system memory.
DDPOOL PoolOfMemory(int nDDMemory) { return nDDMemory == 0 ? DDPOOL_DEFAULT : DDPOOL_SYSTEMMEM; }

// Where a mirrored copy puts column (or row) v of cells of size c; c = 0 keeps it.
int MirrorIndex(int v, int c) { return c > 0 ? c * (v / c + 1) - v % c - 1 : v; }

// Fills a texture level from a bitmap; pixels of the key colour become transparent black.
// False when the thread is being stopped part way (the load then fails).
bool FillTexture(cPixelSurface& level, const cBitmapImage& bmp, uint32_t keyArgb) {
  // Only the overlap of texture and bitmap is filled; a texture padded larger keeps its other
  // pixels.
  int w = std::min(level.Width(), bmp.nWidth), h = std::min(level.Height(), bmp.nHeight);
  // 32-bit textures take the bitmap's colours as they are, a row at a time.
  if (level.Format() == DDFMT_A8R8G8B8 || level.Format() == DDFMT_X8R8G8B8) {
    for (int y = 0; y < h; ++y) {
      // The stop request is checked on rows 0, 64, 128 and so on, not on every row.
      if ((y & 63) == 0 && ThreadStopRequested()) return false;
      uint8_t* row = level.Row(y);
      const uint32_t* src = bmp.pixels.data() + static_cast<size_t>(y) * bmp.nWidth;
      for (int x = 0; x < w; ++x) {
        // Alpha is forced opaque before the comparison because keyArgb also carries a full alpha
        // byte.
        const uint32_t argb = 0xFF000000u | src[x];
        const uint32_t raw = argb == keyArgb ? 0u : argb;
        std::memcpy(row + static_cast<size_t>(x) * 4, &raw, 4);
      }
    }
    return true;
  }
  for (int y = 0; y < h; ++y) {
    if ((y & 63) == 0 && ThreadStopRequested()) return false;
    for (int x = 0; x < w; ++x) {
      uint32_t argb = 0xFF000000u | bmp.At(x, y);
      level.SetPixel(x, y, argb == keyArgb ? 0u : ArgbToFormat(level.Format(), argb));
    }
  }
  return true;
}

// The texture size of a surface of *width x *height, written back; a size
// the device cannot draw is logged with the surface's name (its file).
void FitTextureSize(int* width, int* height, const char* name) {
  // The adjusted size is used even when the check fails; the failure is only logged.
  DDAdjustTextureSize(width, height);
  if (DDCheckTextureSize(*width, *height)) return;
  // "上記の理由でテクスチャの描画が失敗する可能性があります。(%s)"
  WriteLog(
      "\x8F\xE3\x8BL\x82\xCC\x97\x9D\x97R\x82\xC5\x83"
      "e\x83N\x83X\x83`\x83\x83\x82\xCC\x95`"
      "\x89\xE6\x82\xAA\x8E\xB8\x94s\x82\xB7\x82\xE9\x89\xC2\x94\x5C\x90\xAB\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82"
      "\xB7\x81"
      "B(%s)",
      name);
}

// A fresh Direct3D record (not a restore): names, memory kind, no textures
// yet, and an id of its own unless it borrows another surface's.
void ResetD3DRecord(DDSURFACEDATA* lpSD, const char* name, const std::string& file, int bTransparent, int nD3DType,
                    int bAlias) {
  DTDATA* dt = lpSD->lpDT;
  lpSD->strName = std::string(name);
  lpSD->strFile = file;
  dt->nMemoryType = nD3DType;
  dt->lpSurface.reset();
  dt->lpSystemSurface.reset();
  dt->lpTexture.reset();
  dt->bTransparent = bTransparent == 1;
  // An alias keeps the id already in its record and takes no new one from nNextSurfaceId.
  if (!bAlias) dt->nSurfaceId = lpDTCon->nNextSurfaceId++;
}

bool CreateEmptyD3D(DDSURFACEDATA* lpSD, int width, int height, int bTransparent, int nDDMemory, int nD3DType,
                    int bAlias, int bRestore) {
  DTDATA* dt = lpSD->lpDT;
  if (!bRestore) ResetD3DRecord(lpSD, "OffScreen", "E", bTransparent, nD3DType, bAlias);
  // An alias makes no texture: only its sizes and memory kind are recorded.
  if (bAlias) {
    lpSD->nWidth = lpSD->nTexWidth = width;
    lpSD->nHeight = lpSD->nTexHeight = height;
    lpSD->nDDMemory = nDDMemory;
    return true;
  }
  int tw = width, th = height;
  // "空" (empty) names a surface without a file.
  FitTextureSize(&tw, &th, "\x8B\xF3");
  // The plain video type is made as a render target.
  if (dt->nMemoryType == DTMEMORYTYPE_VIDEO_NORT) dt->nMemoryType = DTMEMORYTYPE_VIDEO_RT;
  DDFORMAT fmt = lpDTCon->TextureFormat;
  if (dt->nMemoryType == DTMEMORYTYPE_VIDEO_RT) {
    dt->bRenderTarget = 1;
    DDRESULT hr = lpDevice->CreateTexture(tw, th, DTUSAGE_RENDERTARGET, fmt, DDPOOL_DEFAULT, &dt->lpTexture);
    // Only out-of-video-memory falls back to system memory; any other failure fails the creation.
    if (hr == D3DERR_OUTOFVIDEOMEMORY) {
      // "VRAM不足のためシステムメモリにテクスチャを作成します。(空)"
      WriteLog(
          "VRAM\x95s\x91\xAB\x82\xCC\x82\xBD\x82\xDF\x83V\x83X\x83"
          "e\x83\x80\x83\x81\x83\x82\x83\x8A\x82\xC9\x83"
          "e\x83N\x83X\x83`\x83\x83\x82\xF0\x8D\xEC\x90\xAC\x82\xB5\x82\xDC\x82\xB7\x81"
          "B(\x8B\xF3)");
      dt->nMemoryType = DTMEMORYTYPE_SYSTEM;
    } else if (hr != DD_OK) {
      return false;
    }
  }
  // A restored system-memory surface keeps its texture.
  if (dt->nMemoryType == DTMEMORYTYPE_SYSTEM && (!bRestore || !dt->lpTexture)) {
    dt->bRenderTarget = 0;
    DDRESULT hr = lpDevice->CreateTexture(tw, th, DTUSAGE_DYNAMIC, fmt, DDPOOL_SYSTEMMEM, &dt->lpTexture);
    if (hr != DD_OK) {
      WriteLog("D3DXCreateTexture Err hr = %x", static_cast<unsigned>(hr));
      DDTextureErrorBox();
      return false;
    }
  }
  if (!dt->lpTexture || !dt->lpTexture->level0) {
    WriteLog("GetSurfaceLevel Err hr = %x", static_cast<unsigned>(D3DERR_INVALIDCALL));
    return false;
  }
  cPixelSurface& level = *dt->lpTexture->level0;
  dt->lpSurface = dt->lpTexture->level0;
  dt->Desc = {level.Format(), dt->lpTexture->usage, level.Pool(), level.Width(), level.Height()};
  // A render target also gets a system-memory plain surface of the same size, made only on first
  // creation; a restore keeps the one it had.
  if (dt->nMemoryType == DTMEMORYTYPE_VIDEO_RT && !bRestore) {
    DDRESULT hr = lpDevice->CreateOffscreenPlainSurface(level.Width(), level.Height(), fmt, DDPOOL_SYSTEMMEM,
                                                        &dt->lpSystemSurface);
    if (hr != DD_OK) {
      WriteLog("CreateOffscreenPlainSurface Err hr = %x", static_cast<unsigned>(hr));
      DDTextureErrorBox();
      return false;
    }
  }
  lpSD->nWidth = width;
  lpSD->nHeight = height;
  lpSD->nTexWidth = level.Width();
  lpSD->nTexHeight = level.Height();
  // The new surface is cleared to the back buffer's transmit colour, then the previous render
  // target is set back.
  if (DDSetRenderTarget(0, lpSD)) {
    lpDevice->Clear(nullptr, DDTransmitClearColor(&BackBuffer));
    DDSetRenderTarget(0, lpDTCon->lpRestTarget);
  }
  // A restore is already in SurfaceList, so only fresh surfaces are added.
  if (!bRestore) SurfaceList.push_back(lpSD);
  return true;
}

bool CreateEmptyDD(DDSURFACEDATA* lpSD, int width, int height, int bTransparent, int nDDMemory) {
  DDFORMAT fmt = DDDisplayFormat();
  bool usable =
      fmt != DDFMT_UNKNOWN && width > 0 && height > 0 && width <= kMaxSurfaceSide && height <= kMaxSurfaceSide;
  // Bytes are counted in 64 bits so a large width times height cannot overflow.
  int64_t bytes = int64_t(width) * height * FormatBytesPerPixel(fmt);
  int memory = nDDMemory == 0 ? 0 : 1;
  // Video memory falls back to system memory when it cannot take the bytes; a size or format that
  // is unusable fails in both kinds, e.g. a width of 20000.
  if (memory == 0 && (!usable || !VideoMemoryFits(bytes))) {
    // Out of video memory: system memory instead.
    if (!usable) {
      WriteLog("CreateSurface Video -> System Err");
      return false;
    }
    memory = 1;
  } else if (!usable) {
    WriteLog("CreateSurface System Err");
    return false;
  }
  lpSD->lpDD->lpSurface = std::make_shared<cPixelSurface>(fmt, width, height, PoolOfMemory(memory));
  // A failed colour key is only logged; the surface is still made.
  if (bTransparent == 1 && lpSD->lpDD->lpSurface->SetColorKey(DDCKEY_SRCBLT, dwTransmitPixel, dwTransmitPixel) != DD_OK)
    WriteLog("SetColorKey Err");
  lpSD->nWidth = lpSD->nTexWidth = width;
  lpSD->nHeight = lpSD->nTexHeight = height;
  lpSD->nDDMemory = memory;
  // New surfaces start filled with 0 over their full size.
  DDFillRect(lpSD, 0, 0, width, height, 0);
  return true;
}

// The locked copies and the drawn copy of the DirectDraw personality.
bool CopyBitmapImage(DDSURFACEDATA* lpSD, const cBitmapImage& bmp, const std::string& file, int nBpp, int bPaletteMap,
                     int nMirrorW, int nMirrorH) {
  if (!lpSD->lpDD || !lpSD->lpDD->lpSurface) return false;
  cPixelSurface& s = *lpSD->lpDD->lpSurface;
  const int W = s.Width(), H = s.Height();
  // The 8-bit path copies palette indices; a size mismatch is only logged, and surfaces not in
  // DDFMT_P8 get no pixels from this branch.
  if (nBpp == 8) {
    // A true-colour picture has no palette numbers to copy.
    if (!bmp.IsPalettised()) {
      WriteLog("CopyBitmap Err %s Surface(%d,%d) Bmp(%d,%d)", file.c_str(), W, H, bmp.nWidth, bmp.nHeight);
      return false;
    }
    DDLOCKDESC desc;
    void* bits = nullptr;
    if (!DDLock(lpSD, &desc, &bits, nBpp)) return false;
    if (W != bmp.nWidth || H != bmp.nHeight) {
      WriteLog("CopyBitmap Err %s Surface(%d,%d) Bmp(%d,%d) (the sizes differ, nothing copied)", file.c_str(), W, H,
               bmp.nWidth, bmp.nHeight);
    } else if (s.Format() == DDFMT_P8) {
      for (int y = 0; y < H; ++y) {
        int dy = MirrorIndex(y, nMirrorH);
        // A mirrored index can pass the edge: with H = 10 and cells of 4, y = 8 maps to 11, and
        // the copy stops there.
        if (dy >= H) break;
        for (int x = 0; x < W; ++x) {
          int dx = MirrorIndex(x, nMirrorW);
          if (dx >= W) break;
          s.SetPixel(dx, dy, bmp.IndexAt(x, y));
        }
      }
    }
    s.UnlockRect();
  } else if (nBpp == 16 && (bmp.nBitCount == 24 || bmp.nBitCount == 32) && s.BytesPerPixel() == 2) {
    DDLOCKDESC desc;
    void* bits = nullptr;
    if (!DDLock(lpSD, &desc, &bits, nBpp)) return false;
    const DDRGBTRIPLE key = lpDDCon ? lpDDCon->rgbTransmit16 : DDRGBTRIPLE{};
    const PIXELLAYOUT& L = PixelLayout;
    int w = std::min(W, bmp.nWidth), h = std::min(H, bmp.nHeight);
    for (int y = 0; y < h; ++y) {
      int dy = MirrorIndex(y, nMirrorH);
      if (dy >= H) break;
      for (int x = 0; x < w; ++x) {
        int dx = MirrorIndex(x, nMirrorW);
        if (dx >= W) break;
        uint32_t rgb = bmp.At(x, y);
        uint32_t r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
        uint32_t px;
        // Only pixels exactly equal to the 16-bit transmit colour become dwTransmitPixel.
        if (r == key.rgbtRed && g == key.rgbtGreen && b == key.rgbtBlue) {
          px = dwTransmitPixel;
        } else {
          // Each channel is scaled from 0..255 to 0..max of its field; with a 5-bit red field r =
          // 255 gives 31 and r = 128 gives 15.
          px = (b * uint32_t(L.nBMax) / 255) << L.nBShift | (g * uint32_t(L.nGMax) / 255) << L.nGShift |
               (r * uint32_t(L.nRMax) / 255) << L.nRShift;
          // Only real key pixels may come out transparent: step off the key.
          if (px == dwTransmitPixel)
            px = ((px >> L.nBShift) & uint32_t(L.nBMax)) == uint32_t(L.nBMax) ? px - 1 : px + 1;
        }
        s.SetPixel(dx, dy, px);
      }
    }
    s.UnlockRect();
  } else {
    // Drawn copy: whole picture, or every whole cell mirrored into place.
    int cw = nMirrorW > 0 ? nMirrorW : bmp.nWidth, ch = nMirrorH > 0 ? nMirrorH : bmp.nHeight;
    bool mirrored = nMirrorW > 0 || nMirrorH > 0;
    int w = std::min(W, bmp.nWidth), h = std::min(H, bmp.nHeight);
    auto convert = [&](int x, int y) -> uint32_t {
      uint32_t rgb = bmp.At(x, y);
      switch (s.Format()) {
        case DDFMT_X8R8G8B8: return rgb;
        // A true-colour picture on an 8-bit surface has no indices and comes out as 0.
        case DDFMT_P8: return bmp.IsPalettised() ? bmp.IndexAt(x, y) : 0;
        default: return ArgbToFormat(s.Format(), 0xFF000000u | rgb);
      }
    };
    for (int y = 0; y < h; ++y) {
      // A partial last cell is left out: with a height of 10 and cells of 4, y = 8 would need rows
      // up to 12, so rows 8 and 9 are not copied.
      if (mirrored && (y / ch + 1) * ch > bmp.nHeight) break;
      int dy = nMirrorH > 0 ? MirrorIndex(y, ch) : y;
      if (dy >= H) break;
      for (int x = 0; x < w; ++x) {
        if (mirrored && (x / cw + 1) * cw > bmp.nWidth) break;
        int dx = nMirrorW > 0 ? MirrorIndex(x, cw) : x;
        if (dx >= W) break;
        s.SetPixel(dx, dy, convert(x, y));
      }
    }
  }
  // Sizes recorded are the bitmap's, which may differ from the surface's own width and height.
  lpSD->nWidth = lpSD->nTexWidth = bmp.nWidth;
  lpSD->nHeight = lpSD->nTexHeight = bmp.nHeight;
  lpSD->nMirrorW = nMirrorW;
  lpSD->nMirrorH = nMirrorH;
  lpSD->strFile = file;
  // Palette maps are built only for non-8-bit surfaces; otherwise any old map is dropped.
  if (bPaletteMap && nBpp != 8) return DDBuildPaletteMap(lpSD);
  lpSD->lpDD->PaletteMap.clear();
  lpSD->lpDD->nPaletteMapPitch = 0;
  return true;
}

// The bytes of a surface of `format`, rows padded to four bytes.
uint64_t SurfaceBytes(DDFORMAT format, int width, int height) {
  // Each row is rounded up to four bytes: width 3 at 2 bytes is 6, rounded to 8, so 5 rows take 40
  // bytes; negative sizes count as 0.
  const uint64_t pitch = (static_cast<uint64_t>(std::max(width, 0)) * FormatBytesPerPixel(format) + 3) & ~uint64_t{3};
  return pitch * static_cast<uint64_t>(std::max(height, 0));
}

// A file surface of the Direct3D personality made from its decoded picture;
// `claim` (the picture's part of the pixel budget) is given back once the
// texture, which counts itself, is made.
int CreateFromImageD3D(DDSURFACEDATA* lpSD, const cBitmapImage& bmp, const std::string& file, int bTransparent,
                       int nBpp, int nDDMemory, int nD3DType, int bAlias, int bPaletteMap, int nMirrorW, int nMirrorH,
                       int bRestore, cPixelClaim& claim);

int CreateFromFileD3D(DDSURFACEDATA* lpSD, const std::string& file, int bTransparent, int nBpp, int nDDMemory,
                      int nD3DType, int bAlias, int bPaletteMap, int nMirrorW, int nMirrorH, int bRestore) {
  if (!bRestore) ResetD3DRecord(lpSD, "OffScreenFromFile", file, bTransparent, nD3DType, bAlias);
  // An alias borrows another surface's texture and makes none; a restore
  // keeps a system-memory texture it had.
  DTDATA* dt = lpSD->lpDT;
  // A kept or borrowed texture adds no bytes, so the picture is budgeted at 0 for it.
  const bool keepsTexture = bAlias || (bRestore && dt->nMemoryType == DTMEMORYTYPE_SYSTEM && dt->lpTexture);
  const PictureSurfaceBytes surfaceBytes = [keepsTexture](int width, int height) -> uint64_t {
    if (keepsTexture) return 0;
    DDAdjustTextureSize(&width, &height);
    return SurfaceBytes(lpDTCon->TextureFormat, width, height);
  };
  cBitmapImage bmp;
  cPixelClaim claim;
  std::string why;
  if (!LoadBmpFileClaimed(file, bmp, surfaceBytes, claim, &why)) {
    if (!file.empty()) WriteLog("LoadImage Err %s (%s)", file.c_str(), why.c_str());
    // 8 is the code DDCheckResult reads as a picture that cannot be loaded.
    return 8;
  }
  return CreateFromImageD3D(lpSD, bmp, file, bTransparent, nBpp, nDDMemory, nD3DType, bAlias, bPaletteMap, nMirrorW,
                            nMirrorH, bRestore, claim);
}

int CreateFromImageD3D(DDSURFACEDATA* lpSD, const cBitmapImage& bmp, const std::string& file, int bTransparent,
                       int nBpp, int nDDMemory, int nD3DType, int bAlias, int bPaletteMap, int nMirrorW, int nMirrorH,
                       int bRestore, cPixelClaim& claim) {
  DTDATA* dt = lpSD->lpDT;
  // An alias takes only the picture's sizes; its texture comes from the surface it borrows.
  if (bAlias) {
    lpSD->nWidth = lpSD->nTexWidth = bmp.nWidth;
    lpSD->nHeight = lpSD->nTexHeight = bmp.nHeight;
  } else {
    int tw = bmp.nWidth, th = bmp.nHeight;
    FitTextureSize(&tw, &th, file.c_str());
    // The key applies to every file surface, transparent or not.
    const DDRGBTRIPLE& k = nBpp == 16 ? lpDTCon->rgbTransmit16 : lpDTCon->rgbTransmit;
    // The key gets full alpha so it matches the opaque pixels FillTexture compares.
    uint32_t key = 0xFF000000u | uint32_t(k.rgbtRed) << 16 | uint32_t(k.rgbtGreen) << 8 | k.rgbtBlue;
    if (dt->nMemoryType == DTMEMORYTYPE_VIDEO_NORT) {
      // The plain video type is made as a render-target texture.
      dt->nMemoryType = DTMEMORYTYPE_VIDEO_RT;
    }
    bool created = false;
    DDFORMAT fmt = lpDTCon->TextureFormat;
    if (dt->nMemoryType == DTMEMORYTYPE_VIDEO_RT) {
      dt->bRenderTarget = 0;
      // File textures in video memory are made in the managed pool with no usage flags and
      // bRenderTarget 0.
      DDRESULT hr = lpDevice->CreateTexture(tw, th, 0, fmt, DDPOOL_MANAGED, &dt->lpTexture);
      if (hr == D3DERR_OUTOFVIDEOMEMORY) {
        // "VRAM不足のためシステムメモリにテクスチャを作成します。(%s)"
        WriteLog(
            "VRAM\x95s\x91\xAB\x82\xCC\x82\xBD\x82\xDF\x83V\x83X\x83"
            "e\x83\x80\x83\x81\x83\x82\x83\x8A\x82\xC9\x83"
            "e\x83N\x83X\x83`\x83\x83\x82\xF0\x8D\xEC\x90\xAC\x82\xB5\x82\xDC\x82\xB7\x81"
            "B(%s)",
            file.c_str());
        dt->nMemoryType = DTMEMORYTYPE_SYSTEM;
      } else if (hr != DD_OK) {
        // "テクスチャの作成に失敗。(%s)"
        WriteLog(
            "\x83"
            "e\x83N\x83X\x83`\x83\x83\x82\xCC\x8D\xEC\x90\xAC\x82\xC9\x8E\xB8\x94s\x81"
            "B(%s)",
            file.c_str());
        // The device's result is returned as the int code.
        return hr;
      } else {
        created = true;
      }
    }
    // A restored system-memory texture is kept and, since created stays false, not refilled.
    if (dt->nMemoryType == DTMEMORYTYPE_SYSTEM && (!bRestore || !dt->lpTexture)) {
      dt->bRenderTarget = 0;
      DDRESULT hr = lpDevice->CreateTexture(tw, th, DTUSAGE_DYNAMIC, fmt, DDPOOL_SYSTEMMEM, &dt->lpTexture);
      if (hr != DD_OK) {
        WriteLog("D3DXCreateTextureFromFileEx Err %x %s", static_cast<unsigned>(hr), file.c_str());
        DDTextureErrorBox();
        return hr;
      }
      created = true;
    }
    if (!dt->lpTexture || !dt->lpTexture->level0) return D3DERR_INVALIDCALL;
    cPixelSurface& level = *dt->lpTexture->level0;
    if (created && !FillTexture(level, bmp, key)) {
      WriteLog("LoadImage Err %s (loading stopped)", file.c_str());
      return 8;
    }
    dt->lpSurface = dt->lpTexture->level0;
    dt->Desc = {level.Format(), dt->lpTexture->usage, level.Pool(), level.Width(), level.Height()};
    lpSD->nWidth = bmp.nWidth;
    lpSD->nHeight = bmp.nHeight;
    lpSD->nTexWidth = level.Width();
    lpSD->nTexHeight = level.Height();
  }
  // The claim is given back only after the texture exists, so the pixels are never counted twice.
  claim.Release();
  int result = 0;
  if ((nMirrorW || nMirrorH) && !bAlias) {
    // The unmirrored copy the cells are drawn from is made from the picture
    // already decoded: the file is neither read nor claimed twice.
    DDSURFACEDATA temp;
    // The scratch record is made with no mirroring, so the nested call does not recurse further;
    // it adds itself to SurfaceList, and DDReleaseSurface below takes it out again.
    DDAllocSurfaceData(&temp);
    ResetD3DRecord(&temp, "OffScreenFromFile", file, bTransparent, nD3DType, 0);
    cPixelClaim none;
    int r =
        CreateFromImageD3D(&temp, bmp, file, bTransparent, nBpp, nDDMemory, nD3DType, 0, bPaletteMap, 0, 0, 0, none);
    // A mirror failure gives result 1, which DDCheckResult counts as success; the mirrored surface
    // itself stays made.
    if (r != 0 || !CreateMirror(lpSD, &temp, nMirrorW, nMirrorH)) {
      WriteLog("CreateMirror Err");
      result = 1;
    }
    DDReleaseSurface(&temp);
  }
  if (!bRestore && !bAlias) SurfaceList.push_back(lpSD);
  lpSD->nMirrorW = nMirrorW;
  lpSD->nMirrorH = nMirrorH;
  lpSD->nDDMemory = nDDMemory;
  if (bPaletteMap && nBpp != 8 && !bAlias) {
    DDBuildPaletteMap(lpSD);
  } else if (!bRestore) {
    // A restore passes no map request; the map it had stays valid.
    dt->PaletteMap.clear();
    dt->nPaletteMapPitch = 0;
  }
  return result;
}

}  // namespace

// Allocates only the record of the current personality, and only when absent, so repeated calls
// keep the existing one.
void DDAllocSurfaceData(DDSURFACEDATA* lpSD) {
  if (!lpSD) return;
  if (DDSettings.bUseD3D) {
    if (!lpSD->lpDT) lpSD->lpDT = new DTDATA;
  } else {
    if (!lpSD->lpDD) lpSD->lpDD = new DDDATA;
  }
}

// Direct3D is used whenever lpDTCon exists; otherwise the DirectDraw path needs lpDD.
bool DDCreateSurface(DDSURFACEDATA* lpSD, int width, int height, int bTransparent, int nDDMemory, int nD3DType,
                     int bAlias, int bRestore) {
  if (!lpSD) return false;
  DDAllocSurfaceData(lpSD);
  if (lpDTCon) {
    if (!lpDevice || !lpSD->lpDT) return false;
    return CreateEmptyD3D(lpSD, width, height, bTransparent, nDDMemory, nD3DType, bAlias, bRestore);
  }
  if (!lpSD->lpDD) return false;
  return CreateEmptyDD(lpSD, width, height, bTransparent, nDDMemory);
}

int DDCreateSurfaceFromFile(DDSURFACEDATA* lpSD, const std::string& file, int bTransparent, int nBpp, int nDDMemory,
                            int nD3DType, int bAlias, int bPaletteMap, int nMirrorW, int nMirrorH, int bRestore) {
  // 4 reports that the surface cannot be made.
  if (!lpSD) return 4;
  DDAllocSurfaceData(lpSD);
  if (lpDTCon) {
    if (!lpDevice || !lpSD->lpDT) return 4;
    return CreateFromFileD3D(lpSD, file, bTransparent, nBpp, nDDMemory, nD3DType, bAlias, bPaletteMap, nMirrorW,
                             nMirrorH, bRestore);
  }
  const PictureSurfaceBytes surfaceBytes = [](int width, int height) {
    return SurfaceBytes(DDDisplayFormat(), width, height);
  };
  cBitmapImage bmp;
  cPixelClaim claim;
  std::string why;
  if (!LoadBmpFileClaimed(file, bmp, surfaceBytes, claim, &why)) return 8;  // callers name the file and why
  // The surface takes the picture's exact size and is always a fresh one here, whatever bRestore
  // was passed.
  if (!DDCreateSurface(lpSD, bmp.nWidth, bmp.nHeight, bTransparent, nDDMemory, nD3DType, bAlias, 0)) return 4;
  // The claim is given back once the surface exists, as on the Direct3D path.
  claim.Release();
  lpSD->strName = std::string("OffScreenFromFile");
  if (!CopyBitmapImage(lpSD, bmp, file, nBpp, bPaletteMap, nMirrorW, nMirrorH)) return 8;
  lpSD->nMirrorW = nMirrorW;
  lpSD->nMirrorH = nMirrorH;
  lpSD->nWidth = lpSD->nTexWidth = bmp.nWidth;
  lpSD->nHeight = lpSD->nTexHeight = bmp.nHeight;
  lpSD->strFile = file;
  lpSD->nDDMemory = nDDMemory;
  return 0;
}

// Only 4, 8 and 9 fail; any other code, 0 and 1 included, counts as success.
bool DDCheckResult(int code) {
  switch (code) {
    case 4:                // the surface cannot be made
    case 8:                // the picture cannot be loaded
    case 9: return false;  // the colour key cannot be set
    default: return true;
  }
}

bool CopyBitmap(DDSURFACEDATA* lpSD, const std::string& file, int nBpp, int bPaletteMap, int nMirrorW, int nMirrorH) {
  // Under Direct3D, or with no file, nothing is copied and the call succeeds.
  if (lpDTCon || file.empty()) return true;
  if (!lpSD) return false;
  // The surface it is copied into is counted already.
  cBitmapImage bmp;
  cPixelClaim claim;
  std::string why;
  if (!LoadBmpFileClaimed(
          file, bmp, [](int, int) { return uint64_t{0}; }, claim, &why))
    return false;
  // The copied picture keeps the palette map request and mirror cells passed in.
  return CopyBitmapImage(lpSD, bmp, file, nBpp, bPaletteMap, nMirrorW, nMirrorH);
}

bool CreateMirror(DDSURFACEDATA* lpDstSD, DDSURFACEDATA* lpSrcSD, int nMirrorW, int nMirrorH) {
  // Only horizontal mirroring is done; any other combination returns true with the destination
  // untouched.
  if (!(nMirrorW > 0 && nMirrorH == 0)) return true;
  if (!lpDstSD || !lpSrcSD) return false;
  // The destination is cleared to the transparent colour first, so columns past the last whole
  // cell stay transparent.
  if (DDSetRenderTarget(0, lpDstSD)) {
    lpDevice->Clear(nullptr, lpDTCon->argbTransparent);
    DDSetRenderTarget(0, lpDTCon->lpRestTarget);
  }
  // One stretch per whole cell: with a 100-wide source and cells of 32, 3 cells are drawn, each
  // from its right edge with a negative width.
  for (int k = 0; k < lpSrcSD->nWidth / nMirrorW; ++k)
    DDBltStretch(lpDstSD, k * nMirrorW, 0, nMirrorW, lpSrcSD->nHeight, lpSrcSD, (k + 1) * nMirrorW, 0, -nMirrorW,
                 lpSrcSD->nHeight, 0);
  return true;
}

bool DDBuildPaletteMap(DDSURFACEDATA* lpSD) {
  cSurfaceLock lock;
  if (!lock.Lock(lpSD)) return false;
  DDSURFACEDATA* sd = lock.m_lpSD;
  const int w = std::min(sd->nWidth, sd->Pixels()->Width()), h = std::min(sd->nHeight, sd->Pixels()->Height());
  // One byte per pixel, indexed by the lock's byte pitch, so the map is at least as wide as the
  // pixel rows; entries not written stay 0.
  std::vector<uint8_t> map(static_cast<size_t>(lock.m_nPitch) * h, 0);
  std::unordered_map<uint32_t, uint8_t> found;
  bool d3d = lpDTCon != nullptr;
  bool transparent = d3d && sd->lpDT && sd->lpDT->bTransparent;
  auto lookup = [&](uint32_t px) -> uint8_t {
    // Each distinct pixel value searches the palette once; later hits come from found.
    auto it = found.find(px);
    if (it != found.end()) return it->second;
    uint8_t index = 0;
    // The first matching palette entry wins; a colour with no match maps to index 0.
    for (int i = 0; i < 256; ++i) {
      const DDPALENTRY& e = PalTable[i];
      bool match;
      if (lock.m_nBytesPerPixel == 2 && d3d) {
        const PIXELLAYOUT& L = PixelLayout;
        // Fields are widened to 0..255 before comparing: a 5-bit value of 31 gives 255, 16 gives
        // 131.
        uint32_t r = ((px >> L.nRShift) & L.nRMax) * 255 / L.nRMax, g = ((px >> L.nGShift) & L.nGMax) * 255 / L.nGMax,
                 b = ((px >> L.nBShift) & L.nBMax) * 255 / L.nBMax;
        match = e.peRed == r && e.peGreen == g && e.peBlue == b;
      } else if (lock.m_nBytesPerPixel == 2) {
        match = PackPalEntry16(e) == px;
      } else {
        match = e.peRed == ((px >> 16) & 255) && e.peGreen == ((px >> 8) & 255) && e.peBlue == (px & 255);
      }
      if (match) {
        index = static_cast<uint8_t>(i);
        break;
      }
    }
    found.emplace(px, index);
    return index;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = lock.Pixel(x, y);
      uint32_t px = 0;
      if (lock.m_nBytesPerPixel == 2) {
        px = uint32_t(p[0]) | uint32_t(p[1]) << 8;
      } else if (lock.m_nBytesPerPixel == 4) {
        px = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      } else {
        // 1-byte surfaces leave their map entries at 0.
        continue;
      }
      // On a transparent Direct3D surface, pixel value 0 (transparent black) maps straight to
      // index 0.
      map[static_cast<size_t>(y) * lock.m_nPitch + x] = (transparent && px == 0) ? 0 : lookup(px);
    }
  // The map goes to whichever personality's data the record has, with the pitch it was built with.
  if (sd->lpDT) {
    sd->lpDT->PaletteMap = std::move(map);
    sd->lpDT->nPaletteMapPitch = lock.m_nPitch;
  } else if (sd->lpDD) {
    sd->lpDD->PaletteMap = std::move(map);
    sd->lpDD->nPaletteMapPitch = lock.m_nPitch;
  }
  return true;
}

bool DDLoadBitmaps(DDSURFACEDATA* lpSurfaceTable, const int* indices, int count) {
  if (!lpSurfaceTable || !DDSettings.lpBitmapTable) return false;
  for (int k = 0; k < count; ++k) {
    // An index outside the table stops the whole load; surfaces loaded before it stay loaded.
    int i = indices[k];
    if (i < 0 || i >= DDSettings.nSurfaceCount) {
      WriteLog("DDLoadBitmaps Err %d", i);
      return false;
    }
    DDSURFACEDATA* sd = &lpSurfaceTable[i];
    // Each slot is released before it is made again, so reloading a slot does not keep its old
    // texture.
    DDReleaseSurface(sd);
    const DDBITMAPDATA& bd = DDSettings.lpBitmapTable[i];
    if (bd.strFile == "E") {
      if (!DDCreateSurface(sd, bd.nWidth, bd.nHeight, bd.bTransparent, bd.nDDMemory, bd.nD3DType, bd.bAlias, 0) &&
          !bd.bOptional) {
        OutOfMemoryExit();
        return false;
      }
    } else {
      int r = DDCreateSurfaceFromFile(sd, bd.strFile, bd.bTransparent, DDSettings.nBpp, bd.nDDMemory, bd.nD3DType,
                                      bd.bAlias, bd.bPaletteMap, bd.nMirrorW, bd.nMirrorH, 0);
      // A failed file surface that is not optional is reported and stops the load.
      if (!DDCheckResult(r) && !bd.bOptional) {
        // "%s の読み込みに失敗！", and why: in the log, and on a line of its own in the box.
        const std::string text = bd.strFile + " \x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94s\x81I";
        const std::string why = BmpFileFailure(bd.strFile);
        WriteLog("%s", (why.empty() ? text : text + " (" + why + ")").c_str());
        ErrorBoxText(why.empty() ? text : text + "\n" + why);
        return false;
      }
    }
  }
  return true;
}

namespace {
DDBITMAPDATA ListDescriptor(int bTransparent, int nDDMemory, int nD3DType, int bAlias) {
  // Only these four fields are set; every other field keeps its default.
  DDBITMAPDATA bd;
  bd.bTransparent = bTransparent;
  bd.nDDMemory = nDDMemory;
  bd.nD3DType = nD3DType;
  bd.bAlias = bAlias;
  return bd;
}
}  // namespace

bool DDAddSurface(cVector<DDSURFACEDATA>& surfaces, cVector<DDBITMAPDATA>& bitmaps, int width, int height,
                  int bTransparent, int nDDMemory, int nD3DType, int bAlias) {
  // Growing the vector moves its records; the restore list and the aliases
  // must follow them, or they would point at freed memory.
  uintptr_t oldBegin = reinterpret_cast<uintptr_t>(surfaces.data());
  uintptr_t oldEnd = oldBegin + surfaces.size() * sizeof(DDSURFACEDATA);
  surfaces.push_back(DDSURFACEDATA{});
  bitmaps.push_back(ListDescriptor(bTransparent, nDDMemory, nD3DType, bAlias));
  uintptr_t newBegin = reinterpret_cast<uintptr_t>(surfaces.data());
  // Pointers into the old block move by the same offset: a record 2 entries in keeps its 2 *
  // sizeof offset from the new start. An empty vector had nothing to follow.
  if (oldBegin != newBegin && oldEnd != oldBegin) {
    auto follow = [&](DDSURFACEDATA*& p) {
      uintptr_t a = reinterpret_cast<uintptr_t>(p);
      if (a >= oldBegin && a < oldEnd) p = reinterpret_cast<DDSURFACEDATA*>(newBegin + (a - oldBegin));
    };
    // Only SurfaceList entries and lpAlias fields inside this vector are updated; other pointers
    // to the records are not.
    for (DDSURFACEDATA*& p : SurfaceList) follow(p);
    for (DDSURFACEDATA& sd : surfaces)
      if (sd.lpAlias) follow(sd.lpAlias);
  }
  // The descriptor is pushed before creation, so it stays even when DDCreateSurface fails.
  return DDCreateSurface(&surfaces.back(), width, height, bTransparent, nDDMemory, nD3DType, bAlias, 0);
}

bool DDAddSurfaceList(cList<DDSURFACEDATA>& surfaces, cList<DDBITMAPDATA>& bitmaps, int width, int height,
                      int bTransparent, int nDDMemory, int nD3DType, int bAlias) {
  surfaces.push_back(DDSURFACEDATA{});
  bitmaps.push_back(ListDescriptor(bTransparent, nDDMemory, nD3DType, bAlias));
  return DDCreateSurface(&surfaces.back(), width, height, bTransparent, nDDMemory, nD3DType, bAlias, 0);
}

bool DDInsertSurfaceList(cList<DDSURFACEDATA>& surfaces, cList<DDBITMAPDATA>& bitmaps, int index, int width, int height,
                         int bTransparent, int nDDMemory, int nD3DType, int bAlias) {
  // A negative index inserts at the front; one at or past the end appends.
  if (index < 0) index = 0;
  if (static_cast<size_t>(index) >= surfaces.size())
    return DDAddSurfaceList(surfaces, bitmaps, width, height, bTransparent, nDDMemory, nD3DType, bAlias);
  auto it = surfaces.begin();
  std::advance(it, index);
  surfaces.insert(it, DDSURFACEDATA{});
  auto bit = bitmaps.begin();
  // The descriptor goes to the same position, clamped to the end of bitmaps.
  std::advance(bit, std::min(static_cast<size_t>(index), bitmaps.size()));
  bitmaps.insert(bit, ListDescriptor(bTransparent, nDDMemory, nD3DType, bAlias));
  return DDCreateSurface(&surfaces.At(index), width, height, bTransparent, nDDMemory, nD3DType, bAlias, 0);
}

// Returns 1 when lpSD was found and removed, 0 otherwise; the descriptor at its position goes with
// it when one exists.
int DDRemoveSurfaceList(cList<DDSURFACEDATA>& surfaces, cList<DDBITMAPDATA>& bitmaps, DDSURFACEDATA* lpSD) {
  size_t p = 0;
  for (auto it = surfaces.begin(); it != surfaces.end(); ++it, ++p) {
    if (&*it != lpSD) continue;
    DDReleaseSurface(lpSD);
    surfaces.erase(it);
    if (p < bitmaps.size()) {
      auto bit = bitmaps.begin();
      std::advance(bit, p);
      bitmaps.erase(bit);
    }
    return 1;
  }
  return 0;
}

void DDReleaseSurface(DDSURFACEDATA* lpSD) {
  if (!lpSD) return;
  if (lpSD->lpDT) {
    // An alias neither frees the texture nor leaves SurfaceList, since it owns neither.
    if (!lpSD->lpAlias) {
      DTDATA* dt = lpSD->lpDT;
      dt->lpTexture.reset();
      dt->lpSystemSurface.reset();
      dt->lpSurface.reset();
      int id = dt->nSurfaceId;
      // Every list entry with the same surface id is removed along with the owner itself.
      SurfaceList.remove_if([&](DDSURFACEDATA* p) { return p == lpSD || (p && p->lpDT && p->lpDT->nSurfaceId == id); });
    }
    delete lpSD->lpDT;
    lpSD->lpDT = nullptr;
  }
  // Both pointers are set to null, so a second call finds nothing to free.
  if (lpSD->lpDD) {
    delete lpSD->lpDD;
    lpSD->lpDD = nullptr;
  }
}

void DDReleaseSurfaces(cVector<DDSURFACEDATA>& surfaces) {
  // The records stay in the container; only their data is freed.
  for (int i = 0; static_cast<size_t>(i) < surfaces.size(); ++i) DDReleaseSurface(&surfaces.At(i));
}

void DDReleaseSurfaceList(cList<DDSURFACEDATA>& surfaces) {
  for (DDSURFACEDATA& sd : surfaces) DDReleaseSurface(&sd);
}

int DDIsBitmapLarger(int* pLarger, const std::string& file, int width, int height) {
  // Under Direct3D it returns 1 without writing *pLarger.
  if (lpDTCon) return 1;
  cBitmapImage bmp;
  if (!LoadBmpFile(file, bmp)) {
    // A picture that cannot be loaded gives 0, with *pLarger set to 0.
    if (pLarger) *pLarger = 0;
    return 0;
  }
  if (pLarger) *pLarger = (bmp.nWidth > width || bmp.nHeight > height) ? 1 : 0;
  return 1;
}
