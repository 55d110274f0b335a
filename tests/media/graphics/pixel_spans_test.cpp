// ctest-label: graphics
// The device's fast row kernels against the per-pixel paths they replace:
// the kernels alone on random runs, and whole blits through the library in
// every personality and depth with random content, keys and clipping, and
// rectangles under every stage setting the library uses.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <random>
#include <vector>

#include "media/graphics/DDCore.h"
#include "media/graphics/PixelSpans.h"
#include "media/graphics/Shape.h"
#include "tests/media/graphics/GraphicsTestSupport.h"

// The file's own namespace keeps its helpers apart from other test files compiled with it.
namespace pixel_spans_test {

namespace {

// Rows made of runs of one kind each, so that the kernels meet long opaque
// stretches, long clear ones and mixed blocks at every alignment.
template <typename T>
std::vector<T> Runs(std::mt19937& rng, size_t n, const std::function<T(int kind)>& make) {
  // Builds the row run by run: each run picks a kind from 0 to 3 and a length from 1 to 70 and
  // asks `make` for every pixel, so `make` may return one fixed value per kind or a fresh random
  // one. The inner bound on `n` cuts the last run short, and `n` of 0 returns an empty vector.
  std::vector<T> v;
  while (v.size() < n) {
    int kind = int(rng() % 4), len = 1 + int(rng() % 70);
    for (int i = 0; i < len && v.size() < n; ++i) v.push_back(make(kind));
  }
  return v;
}

// Each of the 300 rounds gives both kernels the same source and identical destinations, then
// compares the whole vectors. The offset of 0 to 8 elements starts the pointers off their natural
// alignment. Because the first `off` elements are compared as well, a kernel that writes before
// its start fails as surely as one that computes a wrong pixel.
template <typename T, typename Fast, typename Ref>
void CompareKernel(const char* name, std::mt19937& rng, const std::function<T(int)>& make, Fast fast, Ref ref) {
  for (int round = 0; round < 300; ++round) {
    const int n = int(rng() % 200), off = int(rng() % 9);
    std::vector<T> src = Runs<T>(rng, size_t(n + off), make);
    // The kind is ignored here, so the destination is plain random values truncated to T,
    // unrelated to the source's runs.
    std::vector<T> dst = Runs<T>(rng, size_t(n + off), [&](int) { return T(rng()); });
    std::vector<T> want = dst;
    fast(dst.data() + off, src.data() + off, n);
    ref(want.data() + off, src.data() + off, n);
    ASSERT_EQ(dst, want) << name << " round " << round << " n " << n << " offset " << off;
  }
}

// Declared ahead so that the test below can call it before the definition.
void CompareAllKernels(std::mt19937& rng);

// Both the baseline forms and, where the processor has it, the AVX2 ones.
TEST(PixelSpans, KernelsEqualTheirPerPixelDefinitions) {
  // The fixed seed makes any failure repeat. One engine serves both passes, so the second pass
  // sees different rows from the first.
  std::mt19937 rng(33);
  for (bool baseline : {true, false}) {
    SCOPED_TRACE(baseline ? "SSE2" : "as the processor allows");
    // Every kernel is checked twice: once held to its baseline forms, once with whatever the
    // processor offers.
    DDLimitSpanKernelsToBaseline(baseline);
    CompareAllKernels(rng);
  }
  // Lifted again so that the tests after this one are not left on the baseline kernels.
  DDLimitSpanKernelsToBaseline(false);
}

void CompareAllKernels(std::mt19937& rng) {
  // The `make` functions return the key for kind 0, so about a quarter of the runs are solid key.
  // The other kinds are random and only seldom hit the key by chance.
  const uint8_t key8 = 0x5A;
  const uint16_t key16 = 0xF81F;
  const uint32_t key32 = 0x00FF00FF;
  CompareKernel<uint8_t>(
      "CopyKeyed8", rng, [&](int k) { return k == 0 ? key8 : uint8_t(rng()); },
      [&](uint8_t* d, const uint8_t* s, int n) { spans::CopyKeyed8(d, s, n, key8); },
      [&](uint8_t* d, const uint8_t* s, int n) { spanref::CopyKeyed8(d, s, n, key8); });
  CompareKernel<uint16_t>(
      "CopyKeyed16", rng, [&](int k) { return k == 0 ? key16 : uint16_t(rng()); },
      [&](uint16_t* d, const uint16_t* s, int n) { spans::CopyKeyed16(d, s, n, key16); },
      [&](uint16_t* d, const uint16_t* s, int n) { spanref::CopyKeyed16(d, s, n, key16); });
  CompareKernel<uint32_t>(
      "CopyKeyed32", rng, [&](int k) { return k == 0 ? key32 : uint32_t(rng()); },
      [&](uint32_t* d, const uint32_t* s, int n) { spans::CopyKeyed32(d, s, n, key32); },
      [&](uint32_t* d, const uint32_t* s, int n) { spanref::CopyKeyed32(d, s, n, key32); });
  // ARGB texels: opaque, clear (with colour bits), partly transparent, anything.
  auto argb = [&](int k) -> uint32_t {
    // The low 24 bits are random in every kind, so even the clear texels of kind 1 carry colour
    // bits that a kernel must not let through.
    uint32_t c = rng() & 0xFFFFFF;
    switch (k) {
      case 0: return 0xFF000000u | c;
      case 1: return c;
      // Alpha 1 to 254 is strictly between clear and opaque, so these texels always need the full
      // blend.
      case 2: return (1 + rng() % 254) << 24 | c;
      // Kind 3 mixes opaque and clear from pixel to pixel instead of in runs, which breaks up
      // blocks the kernels might otherwise treat whole.
      default: return rng() % 2 ? 0xFF000000u | c : c;
    }
  };
  // Both values of `force` go to the kernel and to its reference, so the two must agree with the
  // forcing off and on.
  for (uint32_t force : {0u, 0xFF000000u}) {
    CompareKernel<uint32_t>(
        "BlendArgb", rng, argb, [&](uint32_t* d, const uint32_t* s, int n) { spans::BlendArgb(d, s, n, force); },
        [&](uint32_t* d, const uint32_t* s, int n) { spanref::BlendArgb(d, s, n, force); });
    CompareKernel<uint32_t>(
        "CopyArgb", rng, argb, [&](uint32_t* d, const uint32_t* s, int n) { spans::CopyArgb(d, s, n, force); },
        [&](uint32_t* d, const uint32_t* s, int n) { spanref::CopyArgb(d, s, n, force); });
  }
  // The top bit is set for all of kind 0, for a random half of kind 3, and never for kinds 1 and
  // 2, so set and clear runs sit next to each other.
  auto t1555 = [&](int k) -> uint16_t {
    uint16_t c = uint16_t(rng() & 0x7FFF);
    return k == 0 || (k == 3 && rng() % 2) ? uint16_t(c | 0x8000) : c;
  };
  // These kernels take no extra argument, so the functions are passed as they stand.
  CompareKernel<uint16_t>("Select1555", rng, t1555, spans::Select1555, spanref::Select1555);
  for (bool keyed : {false, true})
    CompareKernel<uint16_t>(
        "Convert1555To565", rng, t1555,
        [&](uint16_t* d, const uint16_t* s, int n) { spans::Convert1555To565(d, s, n, keyed); },
        [&](uint16_t* d, const uint16_t* s, int n) { spanref::Convert1555To565(d, s, n, keyed); });
}

// `d3d` and `windowed` stay ints because they go straight to `gfxtest::Library`. Only `d3d` is
// read back, as a bool, when the surfaces are filled.
struct Mode {
  const char* name;
  int d3d, bpp, windowed;
};
const Mode kModes[] = {{"D3D32", 1, 32, 1}, {"D3D16 windowed", 1, 16, 1}, {"D3D16 full screen", 1, 16, 0},
                       {"DD32", 0, 32, 1},  {"DD16", 0, 16, 1},           {"DD8", 0, 8, 0}};

// Random raw pixels in the surface's own format: opaque runs, keyed runs
// (the key colour, or texels without alpha) and, at 32 bits under
// Direct3D, partly transparent texels.
void FillRandom(cPixelSurface& s, bool d3d, std::mt19937& rng) {
  // Runs restart on every row, so a row never continues the run of the row above it.
  for (int y = 0; y < s.Height(); ++y) {
    int x = 0;
    while (x < s.Width()) {
      int kind = int(rng() % 4), len = 1 + int(rng() % 60);
      for (int i = 0; i < len && x < s.Width(); ++i, ++x) {
        uint32_t raw = rng();
        // Each case keeps only the bits that the format holds. The 16-bit alpha format clears its
        // top bit for kind 1, and the default case, 32 bits with alpha, gives kind 1 alpha 0, kind
        // 2 a random alpha from 0 to 255, and the others alpha 255.
        switch (s.Format()) {
          case DDFMT_P8: raw &= 0xFF; break;
          case DDFMT_R5G6B5: raw &= 0xFFFF; break;
          case DDFMT_A1R5G5B5: raw = (raw & 0x7FFF) | (kind == 1 ? 0u : 0x8000u); break;
          case DDFMT_X8R8G8B8: raw &= 0xFFFFFF; break;
          default: raw = (raw & 0xFFFFFF) | (kind == 1 ? 0u : kind == 2 ? (rng() % 256) << 24 : 0xFF000000u); break;
        }
        // Without Direct3D the clear runs become `dwTransmitPixel` in every format, so keyed
        // copies meet long runs of that value.
        if (!d3d && kind == 1) raw = dwTransmitPixel;
        s.SetPixel(x, y, raw);
      }
    }
  }
}

// Row-major order, so equal vectors mean equal pixels at equal coordinates.
std::vector<uint32_t> Snapshot(const cPixelSurface& s) {
  std::vector<uint32_t> v;
  for (int y = 0; y < s.Height(); ++y)
    for (int x = 0; x < s.Width(); ++x) v.push_back(s.GetPixel(x, y));
  return v;
}

// The same random blits with the fast paths and with the reference paths.
std::vector<uint32_t> RunBlits(const Mode& m, bool reference) {
  // Set before the library is built, and cleared again before returning, so the next run starts on
  // the fast paths.
  DDUseReferencePixelPaths(reference);
  gfxtest::Library lib(m.d3d, m.bpp, m.windowed);
  EXPECT_TRUE(lib.ok()) << m.name;
  // The same seed in both runs gives the fast and the reference run identical surface contents and
  // an identical sequence of blits, which the comparison depends on.
  std::mt19937 rng(7);
  DDSURFACEDATA picture, sheet, half, target;
  EXPECT_TRUE(DDCreateSurface(&picture, 640, 480, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
  EXPECT_TRUE(DDCreateSurface(&sheet, 256, 256, 1, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
  EXPECT_TRUE(DDCreateSurface(&half, 320, 240, 1, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
  EXPECT_TRUE(DDCreateSurface(&target, 200, 150, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
  const bool d3d = m.d3d != 0;
  FillRandom(*picture.Pixels(), d3d, rng);
  FillRandom(*sheet.Pixels(), d3d, rng);
  FillRandom(*half.Pixels(), d3d, rng);
  FillRandom(*BackBuffer.Pixels(), d3d, rng);
  FillRandom(*target.Pixels(), d3d, rng);
  // Whole frames first (the opaque copies), then sprites and stretches anywhere.
  DDBlt(&BackBuffer, 0, 0, 640, 480, &picture, 0, 0, 0);
  DDBltStretch(&BackBuffer, 0, 0, 640, 480, &half, 0, 0, 320, 240, 1);
  DDSURFACEDATA* sources[] = {&picture, &sheet, &half};
  for (int i = 0; i < 400; ++i) {
    DDSURFACEDATA* src = sources[rng() % 3];
    DDSURFACEDATA* dst = rng() % 4 == 0 ? &target : &BackBuffer;
    // x runs from -60 to 699 and y from -60 to 539, so rectangles cross every edge of the back
    // buffer and the 200x150 target. The sources also start from -20, so they cross the sources'
    // edges as well.
    int x = int(rng() % 760) - 60, y = int(rng() % 600) - 60, w = 1 + int(rng() % 200), h = 1 + int(rng() % 160);
    int sx = int(rng() % 300) - 20, sy = int(rng() % 300) - 20;
    int keyed = int(rng() % 3);  // 2: the flag is on only when it is 1
    if (rng() % 3 == 0) {
      // Half plus one roughly doubles the source, for example w 100 reads 51 source columns. The
      // random choice gives arbitrary ratios in either direction.
      int sw = rng() % 2 ? w / 2 + 1 : 1 + int(rng() % 200), sh = rng() % 2 ? h / 2 + 1 : 1 + int(rng() % 160);
      DDBltStretch(dst, x, y, w, h, src, sx, sy, sw, sh, keyed);
    } else {
      DDBlt(dst, x, y, w, h, src, sx, sy, keyed);
    }
  }
  // Copies with the alpha stage off (the screen effects' and the virtual
  // back buffer's), and fills, some of them queued.
  for (int i = 0; i < 150; ++i) {
    DDSURFACEDATA* src = sources[rng() % 3];
    DDSURFACEDATA* dst = rng() % 4 == 0 ? &target : &BackBuffer;
    int x = int(rng() % 760) - 60, y = int(rng() % 600) - 60, w = 1 + int(rng() % 300), h = 1 + int(rng() % 240);
    const int kind = int(rng() % 4);
    if (kind == 0) {
      DDFillRect(dst, x, y, w, h, rng() % 256);
    } else if (kind == 1) {
      // Half the colours are forced opaque. The rest carry whatever alpha the engine gives.
      const uint32_t argb = rng() % 2 ? rng() | 0xFF000000u : rng();
      const bool queued = rng() % 2 != 0;
      // A queued fill is bracketed on its own, so the batched path must give the same pixels as an
      // immediate fill once the batch ends.
      if (queued) DDBeginFillBatch();
      DDFillRectARGB(dst, x, y, w, h, argb);
      if (queued) DDEndFillBatch();
    } else {
      int sx = int(rng() % 300) - 20, sy = int(rng() % 300) - 20, keyed = int(rng() % 3);
      // The alpha op is off only around this one blit and is reset straight after, so the fills
      // and the first loop keep the default stage.
      DDSetBltAlphaOp(DTOP_DISABLE);
      if (kind == 2)
        DDBlt(dst, x, y, w, h, src, sx, sy, keyed);
      else
        DDBltStretch(dst, x, y, w, h, src, sx, sy, 1 + int(rng() % 300), 1 + int(rng() % 240), keyed);
      DDResetBltAlphaOp();
    }
  }
  // The back buffer comes first and the target is appended after it, so an index past the back
  // buffer's size points into the target.
  std::vector<uint32_t> out = Snapshot(*BackBuffer.Pixels());
  std::vector<uint32_t> second = Snapshot(*target.Pixels());
  out.insert(out.end(), second.begin(), second.end());
  // Only the four surfaces created here are released. `BackBuffer` belongs to the library.
  for (DDSURFACEDATA* s : {&picture, &sheet, &half, &target}) DDReleaseSurface(s);
  DDUseReferencePixelPaths(false);
  return out;
}

TEST(PixelSpans, BlitsMatchTheReferencePathsInEveryMode) {
  for (const Mode& m : kModes) {
    // Each `RunBlits` call builds a fresh library, so the four runs per mode do not share state.
    // The baseline pass gives only a verdict, while the full-kernel pass counts the differing
    // pixels for the message.
    DDLimitSpanKernelsToBaseline(true);
    EXPECT_TRUE(RunBlits(m, false) == RunBlits(m, true)) << m.name << " with the SSE2 kernels";
    DDLimitSpanKernelsToBaseline(false);
    std::vector<uint32_t> fast = RunBlits(m, false), ref = RunBlits(m, true);
    ASSERT_EQ(fast.size(), ref.size()) << m.name;
    size_t differ = 0, first = fast.size();
    for (size_t i = 0; i < fast.size(); ++i)
      if (fast[i] != ref[i]) {
        ++differ;
        // `first` starts at the vector's size, so it is reported unchanged when no pixel differs.
        first = std::min(first, i);
      }
    EXPECT_EQ(differ, 0u) << m.name << ": first difference at pixel " << first;
  }
}

}  // namespace

namespace {

// Random quads (rotated, sheared, degenerate, partly off the target) through
// the device with its fast rasteriser and with the per-pixel reference.
// Random rectangles through the device under random stage settings (texel
// or diffuse or factor colour, alpha off or from any argument, with and
// without a texture, blending or not), onto the back buffer or onto the
// texture itself, against the per-pixel path.
TEST(PixelSpans, RectsMatchThePerPixelPathInEveryStage) {
  struct Target {
    DDFORMAT back, texture;
  };
  // Back buffers with and without alpha meet textures with and without alpha, and the 16-bit
  // formats meet a 1555 texture.
  const Target targets[] = {{DDFMT_X8R8G8B8, DDFMT_A8R8G8B8}, {DDFMT_X8R8G8B8, DDFMT_X8R8G8B8},
                            {DDFMT_A8R8G8B8, DDFMT_A8R8G8B8}, {DDFMT_A8R8G8B8, DDFMT_X8R8G8B8},
                            {DDFMT_A1R5G5B5, DDFMT_A1R5G5B5}, {DDFMT_R5G6B5, DDFMT_A1R5G5B5}};
  struct Arg {
    uint32_t op, arg1, arg2;
  };
  const Arg colours[] = {
      {DTOP_SELECTARG1, DTTA_TEXTURE, DTTA_DIFFUSE},       {DTOP_SELECTARG2, DTTA_DIFFUSE, DTTA_TEXTURE},
      {DTOP_MODULATE, DTTA_TEXTURE, DTTA_DIFFUSE},         {DTOP_SELECTARG2, DTTA_TEXTURE, DTTA_TFACTOR},
      {DTOP_SELECTARG1, DTTA_DIFFUSE, DTTA_TEXTURE},       {DTOP_DISABLE, DTTA_TEXTURE, DTTA_DIFFUSE},
      {DTOP_BLENDTEXTUREALPHA, DTTA_DIFFUSE, DTTA_TFACTOR}};
  const Arg alphas[] = {{DTOP_DISABLE, DTTA_TEXTURE, DTTA_DIFFUSE},
                        {DTOP_SELECTARG1, DTTA_TEXTURE, DTTA_DIFFUSE},
                        {DTOP_SELECTARG2, DTTA_TEXTURE, DTTA_TFACTOR},
                        {DTOP_SELECTARG1, DTTA_DIFFUSE, DTTA_TEXTURE},
                        {DTOP_MODULATE, DTTA_TEXTURE, DTTA_DIFFUSE}};
  // Each round draws one seed and reseeds `r` with it in both passes, so the fast and the
  // reference pass build the same device, texture and rectangles.
  std::mt19937 rng(13);
  for (const Target& t : targets) {
    for (int round = 0; round < 80; ++round) {
      std::vector<uint32_t> results[2];
      const uint32_t seed = rng();
      for (int reference = 0; reference < 2; ++reference) {
        DDUseReferencePixelPaths(reference != 0);
        std::mt19937 r(seed);
        cVirtualDevice dev(t.back, 96, 80);
        std::shared_ptr<cTexture> tex;
        // In a quarter of the rounds the texture is a render target in the back buffer's format
        // and becomes the render target. The rectangles then read from and write to the same
        // surface, and its pixels are added to the result.
        const bool selfCopy = r() % 4 == 0;
        ASSERT_EQ(
            dev.CreateTexture(1 + int(r() % 120), 1 + int(r() % 100), selfCopy ? uint32_t(DTUSAGE_RENDERTARGET) : 0u,
                              selfCopy ? t.back : t.texture, selfCopy ? DDPOOL_DEFAULT : DDPOOL_MANAGED, &tex),
            DD_OK);
        FillRandom(*tex->level0, true, r);
        FillRandom(*dev.GetBackBuffer(), true, r);
        if (selfCopy) {
          ASSERT_EQ(dev.SetRenderTarget(tex->level0), DD_OK);
        }
        // One round in five has no texture, so the texture arguments are read with none bound.
        dev.SetTexture(r() % 5 == 0 ? nullptr : tex);
        for (int q = 0; q < 8; ++q) {
          const Arg& c = colours[r() % std::size(colours)];
          const Arg& a = alphas[r() % std::size(alphas)];
          // The stage is reset for every rectangle so that fields not set below do not carry over
          // from the previous one.
          dev.Stage() = DTSTAGE{};
          dev.Stage().colorOp = c.op;
          dev.Stage().colorArg1 = c.arg1;
          dev.Stage().colorArg2 = c.arg2;
          dev.Stage().alphaOp = a.op;
          dev.Stage().alphaArg1 = a.arg1;
          dev.Stage().alphaArg2 = a.arg2;
          // White, opaque random, clear random with colour bits, or anything at all. The same
          // choice feeds both the texture factor and the rectangle's colour.
          auto colour = [&r] {
            switch (r() % 4) {
              case 0: return 0xFFFFFFFFu;
              case 1: return uint32_t(r()) | 0xFF000000u;
              case 2: return uint32_t(r()) & 0x00FFFFFFu;
              default: return uint32_t(r());
            }
          };
          dev.SetTextureFactor(colour());
          dev.SetAlphaBlend(r() % 3 != 0);
          // Widths and heights can be 0. Source sizes are either the destination's own or range
          // from -40 up, so zero and negative source sizes reach `DrawRect` too.
          const int x = int(r() % 130) - 20, y = int(r() % 110) - 20, w = int(r() % 110), h = int(r() % 90);
          const int sx = int(r() % 160) - 30, sy = int(r() % 140) - 30;
          const int sw = r() % 2 ? w : int(r() % 160) - 40, sh = r() % 2 ? h : int(r() % 140) - 40;
          dev.DrawRect(x, y, w, h, sx, sy, sw, sh, colour());
        }
        results[reference] = Snapshot(*dev.GetBackBuffer());
        if (selfCopy) {
          const std::vector<uint32_t> own = Snapshot(*tex->level0);
          results[reference].insert(results[reference].end(), own.begin(), own.end());
        }
      }
      // Cleared so that the tests after this one run on the fast paths.
      DDUseReferencePixelPaths(false);
      ASSERT_EQ(results[0], results[1]) << "format " << t.back << " texture " << t.texture << " round " << round;
    }
  }
}

TEST(PixelSpans, QuadsMatchThePerPixelRasteriser) {
  struct Target {
    DDFORMAT back, texture;
  };
  // A subset of the rectangle test's targets: 32 bits with an alpha texture, and both 16-bit back
  // buffers with a 1555 texture.
  const Target targets[] = {
      {DDFMT_X8R8G8B8, DDFMT_A8R8G8B8}, {DDFMT_A1R5G5B5, DDFMT_A1R5G5B5}, {DDFMT_R5G6B5, DDFMT_A1R5G5B5}};
  std::mt19937 rng(11);
  for (const Target& t : targets) {
    for (int round = 0; round < 60; ++round) {
      std::vector<uint32_t> results[2];
      const uint32_t seed = rng();
      for (int reference = 0; reference < 2; ++reference) {
        DDUseReferencePixelPaths(reference != 0);
        std::mt19937 r(seed);
        cVirtualDevice dev(t.back, 96, 80);
        std::shared_ptr<cTexture> tex;
        ASSERT_EQ(dev.CreateTexture(1 + int(r() % 70), 1 + int(r() % 70), 0, t.texture, DDPOOL_MANAGED, &tex), DD_OK);
        FillRandom(*tex->level0, true, r);
        FillRandom(*dev.GetBackBuffer(), true, r);
        dev.SetTexture(tex);
        dev.SetAlphaBlend(r() % 4 != 0);
        // A third of the rounds modulate the texture by the diffuse colour. The rest select the
        // texture alone, for colour and alpha alike.
        if (r() % 3 == 0) {
          dev.Stage().colorOp = DTOP_MODULATE;
          dev.Stage().alphaOp = DTOP_MODULATE;
        } else {
          dev.Stage().colorOp = DTOP_SELECTARG1;
          dev.Stage().alphaOp = DTOP_SELECTARG1;
        }
        for (int q = 0; q < 6; ++q) {
          // A rotated rectangle, or four free corners.
          DTVERTEX v[4];
          // One colour for the whole quad is either white or random, used when `oneColour` holds.
          // Otherwise each corner draws its own.
          const uint32_t one = r() % 2 ? 0xFFFFFFFFu : r();
          const bool oneColour = r() % 3 != 0;
          if (r() % 2) {
            // The angle is in whole degrees, converted to radians. The centre spans -12 to 107 and
            // -10 to 89, and the half sizes reach 60 by 50, so many quads cross the 96x80 target.
            const double angle = double(r() % 360) * 3.14159265358979 / 180, cx = double(r() % 120) - 12,
                         cy = double(r() % 100) - 10, hw = 1 + r() % 60, hh = 1 + r() % 50;
            // The corner order (-,-), (-,+), (+,-), (+,+) matches `us` and `vs` below, so each
            // corner gets the matching texture corner.
            const double dx[4] = {-hw, -hw, hw, hw}, dy[4] = {-hh, hh, -hh, hh};
            for (int i = 0; i < 4; ++i)
              v[i] = {float(cx + dx[i] * std::cos(angle) - dy[i] * std::sin(angle)),
                      float(cy + dx[i] * std::sin(angle) + dy[i] * std::cos(angle)),
                      0.0f,
                      1.0f,
                      0,
                      0,
                      0};
          } else {
            // Free corners in tenths of a pixel, x from -20.0 to 119.9 and y from -20.0 to 99.9.
            // This allows crossed, degenerate and sub-pixel quads.
            for (int i = 0; i < 4; ++i)
              v[i] = {float(int(r() % 1400) - 200) / 10.0f, float(int(r() % 1200) - 200) / 10.0f, 0.0f, 1.0f, 0, 0, 0};
          }
          const float us[4] = {0, 0, 1, 1}, vs[4] = {0, 1, 0, 1};
          for (int i = 0; i < 4; ++i) {
            v[i].diffuse = oneColour ? one : uint32_t(r());
            // Each corner's coordinate is scaled by 0.5, 1 or 1.5 on its own, so texture
            // coordinates can pass 1 and the mapping can be skewed.
            v[i].u = us[i] * float(1 + r() % 3) / 2;
            v[i].v = vs[i] * float(1 + r() % 3) / 2;
          }
          dev.DrawQuad(v);
        }
        // Only the back buffer is compared, because the quads are never drawn into the texture.
        results[reference] = Snapshot(*dev.GetBackBuffer());
      }
      DDUseReferencePixelPaths(false);
      ASSERT_EQ(results[0], results[1]) << "format " << t.back << " round " << round;
    }
  }
}

}  // namespace

}  // namespace pixel_spans_test
