/*
 * Runs the per-pixel loops of the blur, mosaic, lens, rotation, colour scale and blend effects
 * over PixelView buffers. Each kernel reads a source view and writes a destination view under one
 * PixelRules, which gives the pixel width, the Direct3D or DirectDraw personality, the transparent
 * key and the channel layouts. Blur, mosaic, lens, colour scale and blend clip every coordinate
 * against both views in 64-bit arithmetic, so offsets near the int limits do not wrap. The
 * transparent flag counts only when it is 1, and then keyed source pixels are left undrawn.
 * BlurPixels reaches the same sums as BlurPixelsDirect through running column and row sums, and
 * falls back to the direct loop when the two views share memory.
 */
#include "media/graphics/EffectPixels.h"

#include <algorithm>
#include <vector>

namespace {
// Only these pixel widths have paths below; the kernels that check this draw nothing for any other
// value.
bool Known(int bpp) { return bpp == 8 || bpp == 16 || bpp == 32; }

// Extracts one channel by shifting it down and masking with the channel's maximum, which serves as
// the bit mask; e.g. shift 11 and max 31 take bits 11 to 15 of a 16-bit pixel.
uint32_t Field(uint32_t p, int32_t shift, int32_t max) { return (p >> shift) & uint32_t(max); }

// The channel sums and pixel count of a box of pixels; uint32 wraps alike
// whatever the order of the additions and subtractions.
struct BoxSum {
  // n counts the pixels that contributed, so keyed pixels, which add an empty sum, change neither
  // the count nor the mean.
  uint32_t r = 0, g = 0, b = 0, n = 0;
  BoxSum& operator+=(const BoxSum& o) {
    r += o.r;
    g += o.g;
    b += o.b;
    n += o.n;
    return *this;
  }
  // Subtraction lets a running sum drop a row or column that has left the window; it undoes the
  // matching addition exactly, so the result equals a fresh sum.
  BoxSum& operator-=(const BoxSum& o) {
    r -= o.r;
    g -= o.g;
    b -= o.b;
    n -= o.n;
    return *this;
  }
};

// One pixel of the blur's box, or an empty sum for a keyed one.
BoxSum BoxPixel(uint32_t p, bool keyed, const PixelRules& rules) {
  // A keyed pixel adds nothing, not even to the count, so the mean is taken over the window's
  // unkeyed pixels only.
  if (keyed && rules.IsTransparent(p)) return {};
  int cr, cg, cb;
  rules.Read(p, &cr, &cg, &cb);
  return {uint32_t(cr), uint32_t(cg), uint32_t(cb), 1};
}
}  // namespace

// Sums every window from scratch. For each destination pixel on the rectangle, the destination and
// the source, it adds the unkeyed source pixels of rows row - ry to row + ry - 1 and columns col -
// rx to col + rx - 1 that lie inside the rectangle and the source, and composes their mean. For rx
// = 2 and col = 0, columns -2 and -1 are skipped, leaving columns 0 and 1.
void BlurPixelsDirect(const PixelView& dst, int x, int y, int w, int h, int rx, int ry, const PixelView& src, int sx,
                      int sy, int bTransparent, const PixelRules& rules) {
  // A zero radius gives an empty window; negative radii end the same way, since the loops from -r
  // to r - 1 never run and the count stays 0.
  if (rx == 0 || ry == 0) return;
  // The blur handles only 16 and 32 bpp; 8-bit and unknown widths draw nothing.
  if (rules.nBpp != 16 && rules.nBpp != 32) return;
  const bool keyed = FlagOn(bTransparent);
  for (int row = 0; row < h; ++row) {
    const int64_t destY = int64_t(y) + row;
    if (destY < 0 || destY >= dst.height) continue;
    for (int col = 0; col < w; ++col) {
      const int64_t destX = int64_t(x) + col;
      if (destX < 0 || destX >= dst.width) continue;
      // The window is clipped to the rectangle and to the source surface.
      const int64_t cxs = int64_t(sx) + col, cys = int64_t(sy) + row;
      if (cxs < 0 || cys < 0 || cxs >= src.width || cys >= src.height) continue;
      // A keyed centre pixel is left as it is, whatever its neighbours hold.
      if (keyed && rules.IsTransparent(src.Get(int(cxs), int(cys)))) continue;
      BoxSum sum;
      for (int dy = -ry; dy < ry; ++dy) {
        const int r = row + dy;
        if (r < 0) continue;
        // Rows grow with dy, so once one is past the rectangle every later one is too: break
        // rather than continue.
        if (r >= h) break;
        const int64_t srow = int64_t(sy) + r;
        if (srow < 0 || srow >= src.height) continue;
        for (int dx = -rx; dx < rx; ++dx) {
          const int c = col + dx;
          if (c < 0) continue;
          if (c >= w) break;
          const int64_t scol = int64_t(sx) + c;
          if (scol < 0 || scol >= src.width) continue;
          sum += BoxPixel(src.Get(int(scol), int(srow)), keyed, rules);
        }
      }
      // Every pixel of the window was keyed or off the source, so there is nothing to average.
      if (sum.n == 0) continue;
      dst.Set(
          int(destX), int(destY),
          rules.Compose(int(sum.r / sum.n), int(sum.g / sum.n), int(sum.b / sum.n), dst.Get(int(destX), int(destY))));
    }
  }
}

namespace {
// floor(n / d) for n < 2^24 and 0 < d < 2^16 by one multiplication:
// m = ceil(2^40 / d) leaves an error below 1 / d.
struct Divider {
  // d caches the divisor whose reciprocal m holds, so a run of equal counts pays for one 64-bit
  // division.
  uint32_t d = 0;
  uint64_t m = 0;
  // Example: by = 3 gives m = 2^40 / 3 rounded up, and n = 8 gives (8 m) >> 40 = 2. Divisors of
  // 65536 or more take a plain division, outside the range m is exact for.
  uint32_t operator()(uint32_t n, uint32_t by) {
    if (by >= 65536u) return n / by;
    if (by != d) {
      d = by;
      m = ((uint64_t(1) << 40) + by - 1) / by;
    }
    return static_cast<uint32_t>((uint64_t(n) * m) >> 40);
  }
};

// Each view spans max(pitch, width) * height pixels from bits; two half-open byte ranges overlap
// when each starts before the other ends. A view with no memory overlaps nothing.
bool Overlap(const PixelView& a, const PixelView& b) {
  if (!a.bits || !b.bits) return false;
  auto span = [](const PixelView& v) {
    return static_cast<size_t>(std::max(v.pitch, v.width)) * size_t(std::max(v.height, 0)) * size_t(v.bytesPerPixel);
  };
  const uint8_t *a0 = a.bits, *a1 = a.bits + span(a), *b0 = b.bits, *b1 = b.bits + span(b);
  return a0 < b1 && b0 < a1;
}
}  // namespace

// Running sums: column sums over the window's rows move down one row at a
// time, and a running sum over them moves along each row. The sums are the
// direct ones exactly (uint32 arithmetic wraps alike), so the result is too.
void BlurPixels(const PixelView& dst, int x, int y, int w, int h, int rx, int ry, const PixelView& src, int sx, int sy,
                int bTransparent, const PixelRules& rules) {
  if (rx == 0 || ry == 0) return;
  if (rules.nBpp != 16 && rules.nBpp != 32) return;
  // Negative radii give empty windows: nothing is drawn.
  if (rx < 0 || ry < 0 || w <= 0 || h <= 0) return;
  // In place the direct loop reads pixels it has already blurred; keep that.
  if (Overlap(dst, src)) return BlurPixelsDirect(dst, x, y, w, h, rx, ry, src, sx, sy, bTransparent, rules);
  const bool keyed = FlagOn(bTransparent);
  // Rows and columns of the rectangle whose source pixel lies on the source.
  const int rLo = int(std::max<int64_t>(0, -int64_t(sy))), rHi = int(std::min<int64_t>(h, int64_t(src.height) - sy));
  const int cLo = int(std::max<int64_t>(0, -int64_t(sx))), cHi = int(std::min<int64_t>(w, int64_t(src.width) - sx));
  // The rectangle misses the source entirely; the direct loop would draw nothing either.
  if (rLo >= rHi || cLo >= cHi) return;
  const int n = cHi - cLo;
  // cols[c - cLo] holds, for column c, the sum of its source pixels over the current row window;
  // it is seeded once and then slid down row by row.
  std::vector<BoxSum> cols(static_cast<size_t>(n));
  // Adds one rectangle row's pixels to every column sum, or removes them; the same BoxPixel value
  // is used both ways, so a removed row cancels exactly the row once added.
  auto addRow = [&](int r, bool add) {
    const int srow = sy + r;
    for (int c = cLo; c < cHi; ++c) {
      const BoxSum p = BoxPixel(src.Get(sx + c, srow), keyed, rules);
      BoxSum& col = cols[size_t(c - cLo)];
      if (add)
        col += p;
      else
        col -= p;
    }
  };
  // The window of row r is [r - ry, r + ry); of column c, [c - rx, c + rx).
  for (int r = rLo; r < int(std::min<int64_t>(rHi, int64_t(rLo) + ry)); ++r) addRow(r, true);
  // One Divider serves the whole call, so its cached reciprocal carries over while neighbouring
  // windows share a count.
  Divider div;
  // The seeding loop above added rows rLo to rLo + ry - 1, the window of rLo clipped to the
  // rectangle. Each later row adds row + ry - 1 and drops row - 1 - ry; e.g. ry = 2 at row 5 adds
  // row 6 and drops row 2, turning rows 2 to 5 into rows 3 to 6.
  for (int row = rLo; row < rHi; ++row) {
    if (row > rLo) {
      const int64_t in = int64_t(row) + ry - 1, out = int64_t(row) - 1 - ry;
      if (in < rHi) addRow(int(in), true);
      if (out >= rLo) addRow(int(out), false);
    }
    // The column sums are slid before this test, so rows off the destination still keep the sums
    // right for the rows after them.
    const int64_t destY = int64_t(y) + row;
    if (destY < 0 || destY >= dst.height) continue;
    BoxSum sum;
    // Seeds the running sum with the columns of the window of cLo; each later column adds col + rx
    // - 1 and drops col - 1 - rx, as rows do.
    for (int c = cLo; c < int(std::min<int64_t>(cHi, int64_t(cLo) + rx)); ++c) sum += cols[size_t(c - cLo)];
    for (int col = cLo; col < cHi; ++col) {
      if (col > cLo) {
        const int64_t in = int64_t(col) + rx - 1, out = int64_t(col) - 1 - rx;
        if (in < cHi) sum += cols[size_t(in - cLo)];
        if (out >= cLo) sum -= cols[size_t(out - cLo)];
      }
      // As with rows, the running sum moves before the destination and keyed-centre tests, so
      // skipped columns do not break it.
      const int64_t destX = int64_t(x) + col;
      const uint32_t cnt = sum.n;
      if (destX < 0 || destX >= dst.width || cnt == 0) continue;
      if (keyed && rules.IsTransparent(src.Get(sx + col, sy + row))) continue;
      // Sums of more than 65535 pixels may not fit the multiplication: divide plainly.
      uint32_t qr, qg, qb;
      // With channel values up to 255, a count below 65536 keeps each sum under 2^24, the range
      // the Divider is exact for; a zero count never gets here.
      if (cnt < 65536u) {
        qr = div(sum.r, cnt);
        qg = div(sum.g, cnt);
        qb = div(sum.b, cnt);
      } else {
        qr = sum.r / cnt;
        qg = sum.g / cnt;
        qb = sum.b / cnt;
      }
      dst.Set(int(destX), int(destY), rules.Compose(int(qr), int(qg), int(qb), dst.Get(int(destX), int(destY))));
    }
  }
}

// Splits the rectangle into n x n cells from its top-left corner, clipped at the right and bottom,
// and paints each cell one colour: under Direct3D and at 8 bpp the cell's top-left source pixel,
// otherwise the mean of its unkeyed source pixels. A cell whose colour is keyed, off the source or
// without unkeyed pixels is left untouched.
void MosaicPixels(const PixelView& dst, int x, int y, int w, int h, int n, const PixelView& src, int sx, int sy,
                  int bTransparent, const PixelRules& rules) {
  // A cell size of 0 or less would never move on.
  if (n <= 0 || !Known(rules.nBpp)) return;
  // Direct3D has no 8-bit path here.
  if (rules.bD3D && rules.nBpp == 8) return;
  const bool keyed = FlagOn(bTransparent);
  const bool corner = rules.bD3D || rules.nBpp == 8;
  // Cell origins run in 64 bits so += n cannot wrap near the int limit; e.g. h = 10 and n = 4 give
  // cells of 4, 4 and 2 rows.
  for (int64_t cy0 = 0; cy0 < h; cy0 += n) {
    const int ch = static_cast<int>(std::min<int64_t>(n, h - cy0));
    for (int64_t cx0 = 0; cx0 < w; cx0 += n) {
      const int cw = static_cast<int>(std::min<int64_t>(n, w - cx0));
      uint32_t colour = 0;
      bool keepByte3 = false;  // DirectDraw 32 bpp writes only bytes 2, 1, 0
      if (corner) {
        const int64_t px = sx + cx0, py = sy + cy0;
        if (px < 0 || py < 0 || px >= src.width || py >= src.height) continue;
        const uint32_t p = src.Get(int(px), int(py));
        if (keyed && rules.IsTransparent(p)) continue;
        // Direct3D 16 bpp converts the pixel, Direct3D 32 bpp forces its top byte to 0xFF, and
        // 8-bit DirectDraw copies the index unchanged.
        colour = rules.bD3D ? (rules.nBpp == 16 ? rules.Convert(p) : p | 0xFF000000u) : p;
      } else {
        uint32_t sum[3] = {0, 0, 0}, count = 0;
        const int mask[3] = {rules.layout.nRMax, rules.layout.nGMax, rules.layout.nBMax};
        for (int j = 0; j < ch; ++j) {
          const int64_t py = sy + cy0 + j;
          if (py < 0 || py >= src.height) continue;
          for (int i = 0; i < cw; ++i) {
            const int64_t px = sx + cx0 + i;
            if (px < 0 || px >= src.width) continue;
            const uint32_t p = src.Get(int(px), int(py));
            if (keyed && rules.IsTransparent(p)) continue;
            int c[3];
            rules.Read(p, &c[0], &c[1], &c[2]);
            // 16-bit channels are scaled to 0..255 before summing, so the mean is taken on that
            // scale and scaled back below; 32-bit channels are summed as read.
            for (int k = 0; k < 3; ++k) sum[k] += uint32_t(rules.nBpp == 16 ? ScaleTo255(c[k], mask[k]) : c[k]);
            ++count;
          }
        }
        if (count == 0) continue;
        int mean[3];
        for (int k = 0; k < 3; ++k) mean[k] = int(sum[k] / count);
        if (rules.nBpp == 16) {
          colour = rules.Compose(ScaleFrom255(mean[0], mask[0]), ScaleFrom255(mean[1], mask[1]),
                                 ScaleFrom255(mean[2], mask[2]), 0);
          // With keying on, a mean that lands on the key colour is not written and the cell keeps
          // its old pixels.
          if (keyed && colour == rules.transmit) continue;
        } else {
          colour = uint32_t(mean[0]) << 16 | uint32_t(mean[1]) << 8 | uint32_t(mean[2]);
          // The 32-bit mean has no top byte, so it is compared with the key's low 24 bits.
          if (keyed && colour == (rules.transmit & 0xFFFFFFu)) continue;
          keepByte3 = true;
        }
      }
      for (int j = 0; j < ch; ++j) {
        const int64_t dy = y + cy0 + j;
        if (dy < 0 || dy >= dst.height) continue;
        for (int i = 0; i < cw; ++i) {
          const int64_t dx = x + cx0 + i;
          if (dx < 0 || dx >= dst.width) continue;
          uint32_t v = colour;
          if (keepByte3) v |= dst.Get(int(dx), int(dy)) & 0xFF000000u;
          dst.Set(int(dx), int(dy), v);
        }
      }
    }
  }
}

// Visits the destination pixels of the square of side 2R + 1 centred on (cx, cy); those within
// distance R are filled from the source pixel at (scx, scy) plus the offset LensOffset gives for
// (dx, dy). DirectDraw copies any pixel other than the key, Direct3D 16 bpp converts it, and
// Direct3D 32 bpp copies pixels with a nonzero top byte.
void LensPixels(const PixelView& dst, int cx, int cy, int R, int d, int64_t S, const PixelView& src, int scx, int scy,
                int bTransparent, int bClear, const PixelRules& rules) {
  if (!Known(rules.nBpp) || (rules.bD3D && rules.nBpp == 8)) return;
  const bool keyed = FlagOn(bTransparent);
  // Only Direct3D 32 bpp clears: it writes 0 outside the circle and wherever no drawable source
  // pixel lands; other modes leave those pixels as they were.
  const bool clear32 = bClear && rules.bD3D && rules.nBpp == 32;
  const int64_t R2 = int64_t(R) * R;
  // Only the part of the square that lies on the destination is visited.
  const int64_t dyLo = std::max<int64_t>(-R, -int64_t(cy)), dyHi = std::min<int64_t>(R, int64_t(dst.height) - 1 - cy);
  // Clipping the loop bounds instead of testing each pixel keeps destX and destY on the
  // destination; a negative R makes both ranges empty.
  const int64_t dxLo = std::max<int64_t>(-R, -int64_t(cx)), dxHi = std::min<int64_t>(R, int64_t(dst.width) - 1 - cx);
  for (int64_t dy = dyLo; dy <= dyHi; ++dy) {
    const int destY = static_cast<int>(cy + dy);
    for (int64_t dx = dxLo; dx <= dxHi; ++dx) {
      const int destX = static_cast<int>(cx + dx);
      const int64_t r2 = dx * dx + dy * dy;
      // Distances are compared squared; e.g. R = 3 keeps (2, 2) since 8 <= 9 and drops (3, 1)
      // since 10 > 9.
      if (r2 > R2) {
        if (clear32) dst.Set(destX, destY, 0);
        continue;
      }
      int ox, oy;
      LensOffset(int(dx), int(dy), d, S, &ox, &oy);
      const int64_t px = int64_t(scx) + ox, py = int64_t(scy) + oy;
      const bool inside = px >= 0 && py >= 0 && px < src.width && py < src.height;
      // A position off the source is never drawn from: each branch below tests inside before using
      // p.
      const uint32_t p = inside ? src.Get(int(px), int(py)) : 0;
      if (!rules.bD3D) {
        // The key test holds here whatever the flag says.
        if (inside && p != rules.transmit) dst.Set(destX, destY, p);
      } else if (rules.nBpp == 16) {
        if (inside && !(keyed && rules.IsTransparent(p))) dst.Set(destX, destY, rules.Convert(p));
      } else if (inside && (p >> 24) != 0) {
        dst.Set(destX, destY, p);
      } else if (bClear) {
        dst.Set(destX, destY, 0);
      }
    }
  }
}

void RotatePixels(const PixelView& dst, int cx, int cy, int w, int h, int px, int py, int angle, const PixelView& src,
                  int sx, int sy, int bTransparent, const PixelRules& rules) {
  if (!Known(rules.nBpp)) return;
  const bool keyed = FlagOn(bTransparent);
  // RotateCoefficients turns the angle into the terms ForEachRotatedPixel uses to pair destination
  // pixels (dx, dy) with source pixels (u, v); each pair reaches the lambda, which writes the
  // converted source pixel.
  const RotateFixed f = RotateCoefficients(angle);
  ForEachRotatedPixel(cx, cy, w, h, px, py, f, dst.width, dst.height, sx, sy, src.width, src.height,
                      [&](int dx, int dy, int u, int v) {
                        const uint32_t p = src.Get(u, v);
                        // Keying here compares the raw pixel with the key itself, not through
                        // IsTransparent.
                        if (keyed && p == rules.transmit) return;
                        dst.Set(dx, dy, rules.Convert(p));
                      });
}

// Moves each unkeyed source pixel n halving steps toward a target and writes it at the matching
// destination pixel: at 8 bpp by n lookups in the blend table, under DirectDraw by HalveToward on
// each channel, and under Direct3D by the per-channel map MakeColorScaleD3D builds once for the
// whole call.
void ColorScalePixels(const PixelView& dst, int x, int y, int w, int h, const PixelView& src, int sx, int sy,
                      int bTransparent, int palR, int palG, int palB, const uint8_t* table, int target, int n,
                      const PixelRules& rules) {
  if (!Known(rules.nBpp) || (rules.bD3D && rules.nBpp == 8)) return;
  if (rules.nBpp == 8 && !table) return;
  const bool keyed = FlagOn(bTransparent);
  // Only the low byte of target picks the table's column.
  const int T8 = target & 255;
  const EffectLayout& L = rules.layout;
  const EffectLayout& B = rules.backLayout;
  const ColorScaleD3D cs = MakeColorScaleD3D(n, palR, palG, palB, L);
  const int mask[3] = {L.nRMax, L.nGMax, L.nBMax};
  // The target is prepared once: scaled to 0..255 for 16 bpp, whose channels are scaled the same
  // way below, and used as given for 32 bpp.
  const int t16[3] = {ScaleTo255(palR, mask[0]), ScaleTo255(palG, mask[1]), ScaleTo255(palB, mask[2])};
  const int t32[3] = {palR, palG, palB};
  for (int row = 0; row < h; ++row) {
    const int64_t dy = int64_t(y) + row, syy = int64_t(sy) + row;
    if (dy < 0 || dy >= dst.height || syy < 0 || syy >= src.height) continue;
    for (int col = 0; col < w; ++col) {
      const int64_t dx = int64_t(x) + col, sxx = int64_t(sx) + col;
      if (dx < 0 || dx >= dst.width || sxx < 0 || sxx >= src.width) continue;
      uint32_t p = src.Get(int(sxx), int(syy));
      if (keyed && rules.IsTransparent(p)) continue;
      uint32_t out;
      if (rules.nBpp == 8) {
        // Each step reads the current index's row at column T8, so n = 2 gives table[table[p * 256
        // + T8] * 256 + T8]; n <= 0 leaves the index as it was.
        for (int i = 0; i < n; ++i) p = table[p * 256 + uint32_t(T8)];
        out = p;
      } else if (!rules.bD3D) {
        if (rules.nBpp == 16 && n <= 0) {
          // No halving: the pixel itself, not its lossy round trip through 0..255.
          out = p;
        } else {
          int c[3];
          rules.Read(p, &c[0], &c[1], &c[2]);
          for (int k = 0; k < 3; ++k) {
            if (rules.nBpp == 16)
              c[k] = ScaleFrom255(HalveToward(ScaleTo255(c[k], mask[k]), t16[k], n), mask[k]);
            else
              c[k] = HalveToward(c[k], t32[k], n);
          }
          out = rules.Compose(c[0], c[1], c[2], dst.Get(int(dx), int(dy)));
        }
      } else {
        int c[3];
        rules.Read(p, &c[0], &c[1], &c[2]);
        // A 16-bit full-screen back buffer is written in its own layout B, green through
        // BackGreen, instead of through Compose.
        if (rules.nBpp == 16 && rules.fullScreenBack) {
          out = uint32_t(cs.Channel(c[0], 0)) << B.nRShift | uint32_t(cs.BackGreen(c[1])) << B.nGShift |
                uint32_t(cs.Channel(c[2], 2)) << B.nBShift;
        } else {
          out = rules.Compose(cs.Channel(c[0], 0), cs.Channel(c[1], 1), cs.Channel(c[2], 2), 0);
        }
      }
      dst.Set(int(dx), int(dy), out);
    }
  }
}

// Writes the average of each source pixel and the destination pixel under it; the mode picks how
// channels are read and whether a key or a key-coloured destination changes the result.
void BlendPixels(const PixelView& dst, int x, int y, int w, int h, const PixelView& src, int sx, int sy,
                 int bTransparent, const uint8_t* table, const PixelRules& rules) {
  if (!Known(rules.nBpp) || (rules.bD3D && rules.nBpp == 8)) return;
  if (rules.nBpp == 8 && !table) return;
  const bool keyed = FlagOn(bTransparent);
  const EffectLayout& L = rules.layout;
  const EffectLayout& B = rules.backLayout;
  for (int row = 0; row < h; ++row) {
    const int64_t dy = int64_t(y) + row, syy = int64_t(sy) + row;
    if (dy < 0 || dy >= dst.height || syy < 0 || syy >= src.height) continue;
    for (int col = 0; col < w; ++col) {
      const int64_t dx = int64_t(x) + col, sxx = int64_t(sx) + col;
      if (dx < 0 || dx >= dst.width || sxx < 0 || sxx >= src.width) continue;
      const uint32_t s = src.Get(int(sxx), int(syy));
      const uint32_t d = dst.Get(int(dx), int(dy));
      uint32_t out;
      // Direct3D 16 bpp reads the source in layout L; with a full-screen back buffer the
      // destination is read and the result written in layout B, red and blue averaging the two
      // fields and green adding twice the source field to the destination's before halving.
      if (rules.bD3D && rules.nBpp == 16) {
        if (keyed && rules.IsTransparent(s)) continue;
        if (rules.fullScreenBack) {
          const uint32_t r = (Field(s, L.nRShift, L.nRMax) + Field(d, B.nRShift, B.nRMax)) >> 1;
          const uint32_t g = (Field(d, B.nGShift, B.nGMax) + 2 * Field(s, L.nGShift, L.nGMax)) >> 1;
          const uint32_t b = (Field(s, L.nBShift, L.nBMax) + Field(d, B.nBShift, B.nBMax)) >> 1;
          out = r << B.nRShift | g << B.nGShift | b << B.nBShift;
        } else {
          out = rules.Compose(int((Field(s, L.nRShift, L.nRMax) + Field(d, L.nRShift, L.nRMax)) >> 1),
                              int((Field(s, L.nGShift, L.nGMax) + Field(d, L.nGShift, L.nGMax)) >> 1),
                              int((Field(s, L.nBShift, L.nBMax) + Field(d, L.nBShift, L.nBMax)) >> 1), 0);
        }
      } else if (rules.bD3D) {
        if (keyed && (s >> 24) == 0) continue;
        // Each byte is averaged on its own, e.g. red 200 over red 100 gives 150, and the top byte
        // is set to 0xFF whatever either pixel held.
        out = 0xFF000000u | (((s >> 16 & 255) + (d >> 16 & 255)) >> 1) << 16 |
              (((s >> 8 & 255) + (d >> 8 & 255)) >> 1) << 8 | (((s & 255) + (d & 255)) >> 1);
      } else if (rules.nBpp == 8) {
        // The 8-bit path keys on index 0, not on the transparent colour.
        if (keyed && s == 0) continue;
        // A destination index of 0 takes the source index as is; any other pair is looked up in
        // the blend table at row d, column s.
        out = d == 0 ? s : table[d * 256 + s];
      } else {
        if (keyed && s == rules.transmit) continue;
        // A destination holding the key colour is replaced by the source instead of averaged with
        // it; at 32 bpp the destination's top byte is kept.
        if (d == rules.transmit) {
          out = rules.nBpp == 16 ? s : (d & 0xFF000000u) | (s & 0xFFFFFFu);
        } else if (rules.nBpp == 16) {
          const int mask[3] = {L.nRMax, L.nGMax, L.nBMax};
          int sc[3], dc[3], m[3];
          rules.Read(s, &sc[0], &sc[1], &sc[2]);
          rules.Read(d, &dc[0], &dc[1], &dc[2]);
          for (int k = 0; k < 3; ++k)
            m[k] = ScaleFrom255((ScaleTo255(dc[k], mask[k]) + ScaleTo255(sc[k], mask[k])) >> 1, mask[k]);
          out = rules.Compose(m[0], m[1], m[2], d);
        } else {
          // Byte by byte as in the Direct3D branch, but the destination's top byte passes through.
          out = (d & 0xFF000000u) | (((s >> 16 & 255) + (d >> 16 & 255)) >> 1) << 16 |
                (((s >> 8 & 255) + (d >> 8 & 255)) >> 1) << 8 | (((s & 255) + (d & 255)) >> 1);
        }
      }
      dst.Set(int(dx), int(dy), out);
    }
  }
}
