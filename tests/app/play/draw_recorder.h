/*
 * Swaps the global DrawKernels table for recording lambdas while a Recorder is alive, so play
 * drawing code can be tested by what it asks for rather than by pixels. Each replaced kernel
 * formats its arguments with N, S and Join and appends one line to the shared Calls() log; tests
 * clear that log, run a draw, and compare the strings. The constructor saves the whole table first
 * and clears the log, and the destructor puts the saved table back. Because of this, only one
 * Recorder should be alive at a time, and copying is disabled.
 */
#pragma once
// Replaces the play drawing's graphics calls with recorders for its scope.
// Each call appends a short text such as "blt back 0 0 640 480 <- work 0 0";
// surfaces are named by their strName.
#include <cstdio>
#include <string>
#include <vector>

#include "app/play/DrawKernels.h"

namespace drawtest {

// The captureless lambdas below have no state of their own, so they all write to this
// function-local static. It outlives every Recorder; each Recorder constructor clears it, and
// tests clear it again between cases.
inline std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

// A null pointer logs as "null" and a surface with an empty strName logs as "?". This keeps every
// argument position present in the line.
inline std::string N(const DDSURFACEDATA* s) { return s ? (s->strName.empty() ? "?" : s->strName) : "null"; }

// Joins the parts with single spaces through a fold expression, so Join("fill", "back", "64")
// gives "fill back 64". A space is added only once out is non-empty. If the first part is an empty
// string, the second part therefore gets no leading space.
template <class... A>
std::string Join(const A&... a) {
  std::string out;
  ((out += (out.empty() ? std::string() : std::string(" ")) + std::string(a)), ...);
  return out;
}
inline std::string S(int v) { return std::to_string(v); }

class Recorder {
 public:
  // saved_ is copied in the initializer, before any kernel is overwritten, so the destructor
  // restores the exact table that was in place on entry.
  Recorder() : saved_(DrawKernels) {
    Calls().clear();
    auto& k = DrawKernels;
    // Blt, BltStretch, BltEx, BltStretchEx, FillRect, Turn, BltCircle and ChangeColor return 0;
    // Split returns 1; the rest return true or nothing. The code under test sees these fixed
    // results in place of real outcomes.
    k.Blt = [](DDSURFACEDATA* d, int x, int y, int w, int h, DDSURFACEDATA* s, int sx, int sy, int t) {
      Calls().push_back(Join("blt", N(d), S(x), S(y), S(w), S(h), "<-", N(s), S(sx), S(sy), "t" + S(t)));
      return 0;
    };
    k.BltStretch = [](DDSURFACEDATA* d, int x, int y, int w, int h, DDSURFACEDATA* s, int sx, int sy, int sw, int sh,
                      int t) {
      Calls().push_back(
          Join("stretch", N(d), S(x), S(y), S(w), S(h), "<-", N(s), S(sx), S(sy), S(sw), S(sh), "t" + S(t)));
      return 0;
    };
    // The DDBLTCOLOR argument is not logged, so a "bltex" line only shows that the colour variant
    // was chosen. CharaDrawPattern is how tests read the colour itself.
    k.BltEx = [](DDSURFACEDATA* d, int x, int y, int w, int h, DDSURFACEDATA* s, int sx, int sy, int t,
                 const DDBLTCOLOR*) {
      Calls().push_back(Join("bltex", N(d), S(x), S(y), S(w), S(h), "<-", N(s), S(sx), S(sy), "t" + S(t)));
      return 0;
    };
    k.BltStretchEx = [](DDSURFACEDATA* d, int x, int y, int w, int h, DDSURFACEDATA* s, int sx, int sy, int sw, int sh,
                        int t, const DDBLTCOLOR*) {
      Calls().push_back(
          Join("stretchex", N(d), S(x), S(y), S(w), S(h), "<-", N(s), S(sx), S(sy), S(sw), S(sh), "t" + S(t)));
      return 0;
    };
    k.FillRect = [](DDSURFACEDATA* d, int x, int y, int w, int h, uint32_t c) {
      // The colour is cast to int before printing, so values above INT_MAX appear negative, e.g.
      // 0xFF000000 logs as c-16777216; palette indices such as 218 print unchanged.
      Calls().push_back(Join("fill", N(d), S(x), S(y), S(w), S(h), "c" + S(static_cast<int>(c))));
      return 0;
    };
    k.FillSurface = [](DDSURFACEDATA* d, uint32_t c) {
      Calls().push_back(Join("fillall", N(d), "c" + S(static_cast<int>(c))));
    };
    k.Split = [](DDSURFACEDATA* d, int x, int y, int w, int h, int band, int shift, DDSURFACEDATA* s, int sx, int sy,
                 int t, int v) {
      Calls().push_back(Join("split", N(d), S(x), S(y), S(w), S(h), "band" + S(band), "shift" + S(shift), "<-", N(s),
                             S(sx), S(sy), "t" + S(t), "v" + S(v)));
      return 1;
    };
    // The amplitude is truncated to an int for the log, so 2.9 and 2.0 both record as "amp2".
    k.Wave = [](DDSURFACEDATA* d, int x, int y, int w, int h, int waves, double amp, int phase, int band,
                DDSURFACEDATA* s, int sx, int sy, int t, int v) {
      Calls().push_back(Join("wave", N(d), S(x), S(y), S(w), S(h), "n" + S(waves), "amp" + S(static_cast<int>(amp)),
                             "ph" + S(phase), "band" + S(band), "<-", N(s), S(sx), S(sy), "t" + S(t), "v" + S(v)));
    };
    k.Burst = [](DDSURFACEDATA* d, int x, int y, int w, int h, DDSURFACEDATA* s, int sx, int sy, int dist, int t) {
      Calls().push_back(
          Join("burst", N(d), S(x), S(y), S(w), S(h), "<-", N(s), S(sx), S(sy), "d" + S(dist), "t" + S(t)));
    };
    // Only the first source and its coordinates are logged; the second source and its two
    // coordinates are ignored, along with the unnamed parameters.
    k.Turn = [](DDSURFACEDATA* d, int x, int y, int w, int h, DDSURFACEDATA* f, int fsx, int fsy, DDSURFACEDATA*, int,
                int, int sw, int sh, int t, int phase, int dir) {
      Calls().push_back(Join("turn", N(d), S(x), S(y), S(w), S(h), "<-", N(f), S(fsx), S(fsy), S(sw), S(sh), "t" + S(t),
                             "ph" + S(phase), "dir" + S(dir)));
      return 0;
    };
    k.Rotate = [](DDSURFACEDATA* d, int cx, int cy, int w, int h, int px, int py, int angle, DDSURFACEDATA* s, int sx,
                  int sy, int t) {
      Calls().push_back(Join("rotate", N(d), S(cx), S(cy), S(w), S(h), S(px), S(py), "a" + S(angle), "<-", N(s), S(sx),
                             S(sy), "t" + S(t)));
      return true;
    };
    k.BltCircle = [](DDSURFACEDATA* d, int cx, int cy, int hw, int hh, int r, int step, DDSURFACEDATA* s, int scx,
                     int scy, int t) {
      Calls().push_back(Join("circle", N(d), S(cx), S(cy), S(hw), S(hh), "r" + S(r), "step" + S(step), "<-", N(s),
                             S(scx), S(scy), "t" + S(t)));
      return 0;
    };
    k.Lens = [](DDSURFACEDATA* d, int cx, int cy, int r, int str, DDSURFACEDATA* s, int scx, int scy, int t, int c) {
      Calls().push_back(Join("lens", N(d), S(cx), S(cy), "r" + S(r), "d" + S(str), "<-", N(s), S(scx), S(scy),
                             "t" + S(t), "c" + S(c)));
      return true;
    };
    k.Mosaic = [](DDSURFACEDATA* d, int x, int y, int w, int h, int n, DDSURFACEDATA* s, int sx, int sy, int t) {
      Calls().push_back(Join("mosaic", N(d), S(x), S(y), S(w), S(h), "n" + S(n), "<-", N(s), S(sx), S(sy), "t" + S(t)));
      return true;
    };
    k.Blur = [](DDSURFACEDATA* d, int x, int y, int w, int h, int rx, int ry, DDSURFACEDATA* s, int sx, int sy, int t) {
      Calls().push_back(
          Join("blur", N(d), S(x), S(y), S(w), S(h), "r" + S(rx), S(ry), "<-", N(s), S(sx), S(sy), "t" + S(t)));
      return true;
    };
    // The palette and table pointers are dropped; only the target colour and the count identify
    // the call.
    k.ColorScale = [](DDSURFACEDATA* d, int x, int y, int w, int h, DDSURFACEDATA* s, int sx, int sy, int t,
                      const DDPALENTRY*, const uint8_t*, int target, int n) {
      Calls().push_back(Join("colorscale", N(d), S(x), S(y), S(w), S(h), "<-", N(s), S(sx), S(sy), "t" + S(t),
                             "c" + S(target), "n" + S(n)));
      return true;
    };
    // The byte table passed to the half blend is not recorded.
    k.BltHalf = [](DDSURFACEDATA* d, int x, int y, int w, int h, DDSURFACEDATA* s, int sx, int sy, int t,
                   const uint8_t*) {
      Calls().push_back(Join("half", N(d), S(x), S(y), S(w), S(h), "<-", N(s), S(sx), S(sy), "t" + S(t)));
      return true;
    };
    // The state setters log just their operand and the resets log a fixed word, so a test can
    // check that each Set is paired with its Reset.
    k.SetBltAlphaOp = [](uint32_t op) { Calls().push_back("alphaop " + S(static_cast<int>(op))); };
    k.ResetBltAlphaOp = [] { Calls().push_back("alphaop reset"); };
    // Unlike FillRect, this goes through std::to_string on the unsigned value, so large colours
    // print without a sign.
    k.SetBltColor = [](uint32_t c) { Calls().push_back("bltcolor " + std::to_string(c)); };
    k.ResetBltColor = [] { Calls().push_back("bltcolor reset"); };
    k.SetBltColorOp = [](uint32_t op) { Calls().push_back("colorop " + S(static_cast<int>(op))); };
    k.ResetBltColorOp = [] { Calls().push_back("colorop reset"); };
    k.SetVirBackBuffer = [](int on) { Calls().push_back("virback " + S(on)); };
    k.ChangeColor = [](DDSURFACEDATA* d, int x, int y, int w, int h, int a, uint8_t r, uint8_t g, uint8_t b) {
      Calls().push_back(Join("tint", N(d), S(x), S(y), S(w), S(h), "a" + S(a), S(r), S(g), S(b)));
      return 0;
    };
    // The colour is written as eight uppercase hex digits, e.g. 0xFF102030 becomes "fillargb back
    // FF102030".
    k.FillSurfaceARGB = [](DDSURFACEDATA* d, uint32_t c) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%08X", c);
      Calls().push_back(Join("fillargb", N(d), hex));
    };
    // The blend weight is logged with an "a" prefix after the transparency flag.
    k.BltBlend = [](DDSURFACEDATA* d, int x, int y, int w, int h, DDSURFACEDATA* s, int sx, int sy, int t,
                    const uint8_t*, int weight) {
      Calls().push_back(
          Join("blend", N(d), S(x), S(y), S(w), S(h), "<-", N(s), S(sx), S(sy), "t" + S(t), "a" + S(weight)));
      return true;
    };
    // The value, the digit count and the centring flag are logged together at the end, after the
    // "v" marker on the value.
    k.DrawNumber = [](DDSURFACEDATA* d, int x, int y, int dw, int dh, DDSURFACEDATA* s, int sx, int sy, int t,
                      int value, int digits, int centre) {
      Calls().push_back(Join("number", N(d), S(x), S(y), S(dw), S(dh), "<-", N(s), S(sx), S(sy), "t" + S(t),
                             "v" + S(value), S(digits), S(centre)));
    };
  }
  // Puts back the table saved at construction, including any kernels the test itself replaced
  // after the Recorder was created.
  ~Recorder() { DrawKernels = saved_; }
  // Copying would restore the table twice and could overwrite a newer Recorder's state, so it is
  // deleted.
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

 private:
  // A full copy of the kernel table taken before recording began.
  cDrawKernels saved_;
};

}  // namespace drawtest
