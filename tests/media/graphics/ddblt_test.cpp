// ctest-label: graphics
#include <gtest/gtest.h>

#include <climits>

#include "tests/media/graphics/GraphicsTestSupport.h"

// The file's own namespace keeps its helpers apart from other test files compiled with it.
namespace ddblt_test {

namespace {
using gfxtest::Library;
using gfxtest::MakeBmp;
using gfxtest::Pixel;

// Source 16 x 4 (red = column, green = row) and a cleared 40 x 12 target.
struct BlitScene {
  gfxtest::Project project;
  DDSURFACEDATA src, dst;
  // srcTransparent goes to the file load as its transparency flag; the target is a 40 x 12 render
  // target cleared with palette entry 1.
  explicit BlitScene(int srcTransparent = 0) {
    std::string path = project.Bitmap("s.bmp", MakeBmp(16, 4, 24, gfxtest::Gradient(16, 4)));
    EXPECT_EQ(DDCreateSurfaceFromFile(&src, path, srcTransparent, DDSettings.nBpp, 0, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_TRUE(DDCreateSurface(&dst, 40, 12, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
    // Entry 1 is zeroed first, so cleared pixels have blue 0 and Column reports -1 for them.
    PalTable[1] = {0, 0, 0, 0};
    DDFillRect(&dst, 0, 0, 40, 12, 1);
  }
  ~BlitScene() {
    DDReleaseSurface(&src);
    DDReleaseSurface(&dst);
  }
  // Source column shown at destination pixel (x, y), or -1 where nothing was drawn.
  int Column(int x, int y) const {
    uint32_t p = Pixel(dst, x, y) & 0xFFFFFF;
    // A pixel counts as drawn only when its blue byte is 7; red then gives the source column.
    if ((p & 0xFF) != 7) return -1;
    return int(p >> 16);
  }
};

TEST(Blits, SameSizeDoubleHalfAndMirroredUnderBothPersonalities) {
  struct Row {
    const char* name;
    int x, w, sx, sw;
    std::vector<int> expected;  // source column at destination columns x .. x + 7
  };
  // Half takes every second source column from 1 (8 columns into 4); double repeats each; mirrored
  // starts at sx = 8 and walks left with sw = -8, giving 7 down to 0.
  std::vector<Row> rows = {
      {"same size", 2, 8, 3, 8, {3, 4, 5, 6, 7, 8, 9, 10}},
      {"double", 2, 16, 4, 8, {4, 4, 5, 5, 6, 6, 7, 7}},
      {"half", 2, 4, 0, 8, {1, 3, 5, 7, -1, -1, -1, -1}},
      {"mirrored", 2, 8, 8, -8, {7, 6, 5, 4, 3, 2, 1, 0}},
  };
  // Library takes the personality (1 Direct3D, 0 DirectDraw), the depth and the windowed flag, as
  // the key test below passes them.
  for (int d3d : {1, 0}) {
    Library lib(d3d, 32, 1);
    for (const Row& r : rows) {
      if (!d3d && r.sw < 0) continue;  // mirrored copies are a Direct3D feature
      SCOPED_TRACE(testing::Message() << (d3d ? "Direct3D " : "DirectDraw ") << r.name);
      BlitScene s;
      int result = DDBltStretch(&s.dst, r.x, 1, r.w, 2, &s.src, r.sx, 0, r.sw, 2, 0);
      EXPECT_EQ(result != 0, d3d == 1) << "DirectDraw answers 0 for success";
      std::vector<int> got;
      for (int i = 0; i < 8; ++i) got.push_back(s.Column(r.x + i, 1));
      EXPECT_EQ(got, r.expected);
      // The pixel left of the copy and row 3, just under rows 1..2, must stay clear.
      EXPECT_EQ(s.Column(r.x - 1, 1), -1);
      EXPECT_EQ(s.Column(r.x, 3), -1);
    }
  }
}

// A copy placed or sized 2^30 or more from 0 (a picture's place from a
// command can lie anywhere in the int range) draws nothing, under either
// personality, whether it reaches into the target or not.
TEST(Blits, CopiesFarOutsideTheIntRangeDrawNothing) {
  struct Row {
    const char* name;
    int x, w, sx, sw;
  };
  // Adding the first and last rows' start and size would pass INT_MAX; "wide from far left" ends
  // at x = 600, across the target, yet is still refused for its start and size.
  const Row rows[] = {
      {"past the right end", INT_MAX - 10, 20, 0, 20},
      {"at the left end", INT_MIN, 20, 0, 20},
      {"wide from far left", -2147483000, 2147483600, 0, 16},
      {"source far right", 2, 8, INT_MAX - 4, 8},
  };
  for (int d3d : {1, 0}) {
    Library lib(d3d, 32, 1);
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << (d3d ? "Direct3D " : "DirectDraw ") << r.name);
      BlitScene s;
      // Both the stretch and the plain copy are made before the whole 40 x 12 target is checked.
      DDBltStretch(&s.dst, r.x, 1, r.w, 2, &s.src, r.sx, 0, r.sw, 2, 0);
      DDBlt(&s.dst, r.x, 1, r.w, 2, &s.src, r.sx, 0, 0);
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(s.Column(x, y), -1) << x << ", " << y;
    }
  }
}

// A copy at an ordinary place whose size is 2^30 or more draws nothing
// either, from a source of that size or an ordinary one, under either
// personality; one pixel less is an ordinary copy, cut to the 16 x 4 source.
TEST(Blits, CopiesSizedFarOutsideTheIntRangeDrawNothing) {
  struct Row {
    const char* name;
    int w, h;
  };
  const Row rows[] = {
      {"width 2^30", 1 << 30, 2},
      {"height 2^30", 8, 1 << 30},
      {"width INT_MAX", INT_MAX, 2},
      {"height INT_MAX", 8, INT_MAX},
  };
  for (int d3d : {1, 0}) {
    Library lib(d3d, 32, 1);
    for (const Row& r : rows) {
      SCOPED_TRACE(testing::Message() << (d3d ? "Direct3D " : "DirectDraw ") << r.name);
      BlitScene s;
      DDBlt(&s.dst, 2, 1, r.w, r.h, &s.src, 0, 0, 0);
      DDBltStretch(&s.dst, 2, 1, r.w, r.h, &s.src, 0, 0, r.w, r.h, 0);
      DDBltStretch(&s.dst, 2, 1, r.w, r.h, &s.src, 0, 0, 16, 4, 0);  // an ordinary source
      for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(s.Column(x, y), -1) << x << ", " << y;
    }
  }
  // One pixel under 2^30 is an ordinary DirectDraw copy, cut to the 16 x 4 source and the 2 rows
  // asked, so columns 0..15 land at x = 2..17 on rows 1 and 2.
  Library lib(0, 32, 1);
  BlitScene s;
  EXPECT_EQ(DDBlt(&s.dst, 2, 1, (1 << 30) - 1, 2, &s.src, 0, 0, 0), 0);
  EXPECT_EQ(s.Column(2, 1), 0);
  EXPECT_EQ(s.Column(17, 2), 15);
  EXPECT_EQ(s.Column(18, 1), -1);
  EXPECT_EQ(s.Column(2, 3), -1);
}

TEST(Blits, DirectDrawSameSizeWithNegativeSourceStartsAtColumnZeroInPlace) {
  Library lib(0, 32, 1);
  BlitScene s;
  // A source start of -2 drops the first 2 of the 6 columns but keeps the destination at 5, so
  // columns 0..3 fill x = 5..8 and x = 9 stays clear.
  EXPECT_EQ(DDBlt(&s.dst, 5, 0, 6, 1, &s.src, -2, 0, 0), 0);
  EXPECT_EQ(s.Column(5, 0), 0);
  EXPECT_EQ(s.Column(8, 0), 3);
  EXPECT_EQ(s.Column(9, 0), -1);
  // Wholly outside: nothing.
  EXPECT_EQ(DDBlt(&s.dst, 50, 0, 4, 1, &s.src, 0, 0, 0), 0);
}

TEST(Blits, AdjustMirrorCases) {
  Library lib(1, 32, 1);
  // base only serves as alias's target; alias has 32 x 16 mirror cells, plain has a cell width but
  // no alias.
  DDSURFACEDATA base, alias, plain;
  alias.lpAlias = &base;
  alias.nMirrorW = 32;
  alias.nMirrorH = 16;
  plain.nMirrorW = 32;
  struct Row {
    DDSURFACEDATA* sd;
    int sx, sw, ex, ew;
  };
  // In the second row the cell spans 64..96 and x = 70 is 6 into it, so the mirror starts 6 in
  // from the right edge, at 96 - 6 = 90, and runs left 10.
  for (const Row& r : std::vector<Row>{
           {&alias, 64, 32, 96, -32},  // whole cell: from its right edge leftwards
           {&alias, 70, 10, 90, -10},  // part of a cell: mirrored position within it
           {&alias, 64, 48, 64, 48},   // wider than a cell: left alone
           {&plain, 64, 32, 64, 32},   // no alias: left alone
       }) {
    int sx = r.sx, sy = 16, sw = r.sw, sh = 16;
    DDAdjustMirror(r.sd, &sx, &sy, &sw, &sh);
    EXPECT_EQ(sx, r.ex);
    EXPECT_EQ(sw, r.ew);
    if (r.sd == &alias) {
      // Rows follow the same rule with 16-high cells: sy = 16, sh = 16 is one whole cell, so it
      // starts at 32 and runs upward.
      EXPECT_EQ(sy, 32);
      EXPECT_EQ(sh, -16);
    }
  }
}

TEST(Blits, AliasOfMirroredCopyDrawsTheBorrowedCellMirrored) {
  Library lib(1, 32, 1);
  BlitScene s;
  DDSURFACEDATA alias;
  // alias borrows src's pixels; nMirrorW = 8 makes columns 8..15 one cell drawn mirrored, giving
  // 15 down to 8.
  alias.lpAlias = &s.src;
  ASSERT_TRUE(DDCreateSurface(&alias, 16, 4, 0, 0, 0, 1, 0));
  alias.nMirrorW = 8;
  DDBlt(&s.dst, 0, 0, 8, 1, &alias, 8, 0, 0);
  std::vector<int> got;
  for (int i = 0; i < 8; ++i) got.push_back(s.Column(i, 0));
  EXPECT_EQ(got, (std::vector<int>{15, 14, 13, 12, 11, 10, 9, 8}));
  DDReleaseSurface(&alias);
}

TEST(Blits, OpaqueBlitOfTransparentSourceClearsToTheKeyInTheTargetsFormat) {
  gfxtest::Project project;
  std::string path = project.Bitmap("k.bmp", MakeBmp(2, 1, 24, {0xFF00FF, 0x102030}));
  struct Row {
    int bpp, windowed;
    uint32_t backExpected;  // the transparent pixel on BackBuffer, in its format
  };
  // 0xF81F is magenta in 5-6-5 with full red and blue; 0xFC1F is the value set in
  // wTransmitOpaque16 for the windowed 16-bit back buffer.
  for (const Row& r : std::vector<Row>{{32, 1, 0xFFFF00FFu}, {16, 0, 0xF81Fu}, {16, 1, 0xFC1Fu}}) {
    SCOPED_TRACE(testing::Message() << r.bpp << (r.windowed ? " window" : " full screen"));
    Library lib(1, r.bpp, r.windowed);
    // Magenta is made the key in each form lpDTCon holds it, before the file is loaded with its
    // transparency flag.
    lpDTCon->rgbTransmit = {255, 0, 255};
    lpDTCon->rgbTransmit16 = {255, 0, 255};
    lpDTCon->argbTransmit = 0xFFFF00FF;
    lpDTCon->wTransmitOpaque16 = 0xFC1F;
    DDSURFACEDATA src, rt;
    ASSERT_EQ(DDCreateSurfaceFromFile(&src, path, 1, r.bpp, 0, 0, 0, 0, 0, 0, 0), 0);
    ASSERT_TRUE(DDCreateSurface(&rt, 4, 4, 0, 0, 0, 0, 0));
    // Entry 2 (90, 90, 90) fills both targets first, so an unwritten key pixel shows as 0x5A5A5A.
    PalTable[2] = {90, 90, 90, 0};
    DDFillRect(&BackBuffer, 0, 0, 4, 4, 2);
    DDFillRect(&rt, 0, 0, 4, 4, 2);
    DDBlt(&BackBuffer, 0, 0, 2, 1, &src, 0, 0, 0);
    DDBlt(&rt, 0, 0, 2, 1, &src, 0, 0, 0);
    EXPECT_EQ(Pixel(BackBuffer, 0, 0), r.backExpected);
    // The opaque blit writes the render target's key pixel as 0, transparent black, where the back
    // buffer got the key colour itself.
    EXPECT_EQ(Pixel(rt, 0, 0), 0u);
    DDFORMAT bf = BackBuffer.Pixels()->Format();
    // The plain pixel is compared after a round trip through the back buffer's format, so 16-bit
    // rounding doesn't fail it.
    EXPECT_EQ(FormatToArgb(bf, Pixel(BackBuffer, 1, 0)) & 0xFFFFFF,
              FormatToArgb(bf, ArgbToFormat(bf, 0xFF102030)) & 0xFFFFFF);
    // A transparent blit leaves the key pixel's destination alone.
    DDFillRect(&rt, 0, 0, 4, 4, 2);
    DDBlt(&rt, 0, 0, 2, 1, &src, 0, 0, 1);
    // The fill colour is expected in the library's texture format.
    EXPECT_EQ(Pixel(rt, 0, 0), ArgbToFormat(lpDTCon->TextureFormat, 0xFF5A5A5A));
    DDReleaseSurface(&src);
    DDReleaseSurface(&rt);
  }
}

TEST(Blits, StageOperationsAndBlendingIntoDestinationAlpha) {
  Library lib(1, 32, 1);
  DDSURFACEDATA src, dst;
  ASSERT_TRUE(DDCreateSurface(&src, 2, 1, 0, 0, 0, 0, 0));
  ASSERT_TRUE(DDCreateSurface(&dst, 2, 1, 0, 0, 0, 0, 0));
  src.Pixels()->SetPixel(0, 0, 0x80FF0000);  // half-transparent red
  src.Pixels()->SetPixel(1, 0, 0xFF00FF00);
  dst.Pixels()->SetPixel(0, 0, 0x400000FF);
  dst.Pixels()->SetPixel(1, 0, 0x400000FF);
  DDBlt(&dst, 0, 0, 2, 1, &src, 0, 0, 1);
  uint32_t a = 0x80;
  // The expected value applies BlendChannel with source alpha 0x80 to every channel, alpha
  // included: half-transparent red over the destination's blue, and 0x80 over its alpha 0x40.
  uint32_t expected = BlendChannel(a, 0x40, a) << 24 | BlendChannel(0xFF, 0, a) << 16 | BlendChannel(0, 0xFF, a);
  EXPECT_EQ(Pixel(dst, 0, 0), expected);
  // The fully opaque green pixel replaces its destination outright.
  EXPECT_EQ(Pixel(dst, 1, 0), 0xFF00FF00u);
  // Vertex colour and colour operation for one blit.
  dst.Pixels()->FillRaw(nullptr, 0);
  // Modulating by 0x80 halves pixel 1's green 0xFF to 0x80.
  DDBLTCOLOR half = {0xFF808080, DTOP_MODULATE};
  DDBltEx(&dst, 0, 0, 2, 1, &src, 0, 0, 1, &half);
  EXPECT_EQ(Pixel(dst, 1, 0), 0xFF008000u);
  // The colour given to DDBltEx lasts for that blit only: the global blit colour is back to white
  // after it.
  EXPECT_EQ(lpDTCon->dwBltColor, 0xFFFFFFFFu);
  // SELECTARG2 draws the set colour in place of the texel, so pixel 1 becomes 0xFF112233.
  DDSetBltColorOp(DTOP_SELECTARG2);
  DDSetBltColor(0xFF112233);
  DDBlt(&dst, 0, 0, 2, 1, &src, 0, 0, 1);
  EXPECT_EQ(Pixel(dst, 1, 0), 0xFF112233u);
  // The operation and colour live in lpDTCon, so they are put back to their defaults here.
  DDResetBltColorOp();
  DDResetBltColor();
  DDReleaseSurface(&src);
  DDReleaseSurface(&dst);
}

TEST(Blits, SoftwarePathForPlainTexturesAndSystemSources) {
  gfxtest::Project project;
  std::string path = project.Bitmap("s.bmp", MakeBmp(4, 1, 24, {0xFF00FF, 0x010101, 0x020202, 0x030303}));
  Library lib(1, 16, 0);
  lpDTCon->rgbTransmit16 = {255, 0, 255};
  DDSURFACEDATA file, sys;
  ASSERT_EQ(DDCreateSurfaceFromFile(&file, path, 1, 16, 0, 0, 0, 0, 0, 0, 0), 0);
  ASSERT_TRUE(DDCreateSurface(&sys, 4, 1, 1, 1, DTMEMORYTYPE_SYSTEM, 0, 0));
  sys.Pixels()->SetPixel(0, 0, 0x2000);  // bit 13 alone counts as opaque
  sys.Pixels()->SetPixel(1, 0, 0x1FFF);  // transparent
  sys.Pixels()->SetPixel(2, 0, 0xFC00);  // opaque red
  // System source onto the full-screen back buffer: R5G6B5 with green doubled.
  EXPECT_EQ(DDBlt(&BackBuffer, 0, 0, 3, 1, &sys, 0, 0, 1), 1);
  EXPECT_EQ(Pixel(BackBuffer, 0, 0), 8u << 11);
  EXPECT_EQ(Pixel(BackBuffer, 1, 0), 0x0000u);
  EXPECT_EQ(Pixel(BackBuffer, 2, 0), 0xF800u);
  sys.Pixels()->SetPixel(0, 0, 0x83E0);  // opaque green 31
  DDBlt(&BackBuffer, 0, 0, 1, 1, &sys, 0, 0, 1);
  EXPECT_EQ(Pixel(BackBuffer, 0, 0), 62u << 5);
  // Into a file texture (no render target): texels copied unchanged, stretched by truncation.
  EXPECT_EQ(DDBltStretch(&file, 0, 0, 4, 1, &sys, 0, 0, 2, 1, 0), 1);
  EXPECT_EQ(Pixel(file, 0, 0), 0x83E0u);
  EXPECT_EQ(Pixel(file, 1, 0), 0x83E0u);
  EXPECT_EQ(Pixel(file, 2, 0), 0x1FFFu);
  DDReleaseSurface(&file);
  DDReleaseSurface(&sys);
}

TEST(Blits, ClipTables) {
  struct Row {
    int d3d;
    int in[8];  // x, y, w, h, sx, sy, sw, sh
    int out[8];
    int result;
  };
  // Destination 100 x 100, source 50 x 50.
  std::vector<Row> rows = {
      {0, {10, 10, 20, 20, 5, 5, 20, 20}, {10, 10, 20, 20, 5, 5, 20, 20}, 1},
      {0, {10, 10, 20, 20, -5, 0, 20, 20}, {10, 10, 15, 20, 0, 0, 15, 20}, 1},
      {0, {-5, 0, 20, 20, 0, 0, 20, 20}, {0, 0, 15, 20, 5, 0, 15, 20}, 1},
      {0, {90, 95, 20, 20, 0, 0, 20, 20}, {90, 95, 10, 5, 0, 0, 10, 5}, 1},
      {0, {100, 0, 20, 20, 0, 0, 20, 20}, {100, 0, -20, 20, 0, 0, -20, 20}, 0},
      {0, {0, 0, 0, 20, 0, 0, 20, 20}, {0, 0, 0, 20, 0, 0, 20, 20}, 0},
      {0, {-10, 0, 40, 20, 0, 0, 20, 10}, {0, 0, 30, 20, 5, 0, 15, 10}, 1},
      {1, {-10, 0, 40, 20, 0, 0, 20, 10}, {-10, 0, 40, 20, 0, 0, 20, 10}, 1},
      {0, {0, 0, 40, 40, 30, 0, 40, 20}, {0, 0, 20, 40, 30, 0, 20, 20}, 1},
      {0, {80, 0, 40, 20, 0, 0, 20, 10}, {80, 0, 20, 20, 0, 0, 10, 10}, 1},
      {0, {100, 0, 40, 20, 0, 0, 20, 10}, {100, 0, 40, 20, 0, 0, 20, 10}, 0},
      {1, {0, 0, 32, 32, 32, 0, -32, 32}, {0, 0, 32, 32, 32, 0, -32, 32}, 1},
      {1, {0, 0, 32, 32, 60, 0, -32, 32}, {0, 0, 22, 32, 50, 0, -22, 32}, 1},
      {1, {0, 0, 32, 32, 0, 0, -32, 32}, {0, 0, 0, 32, 0, 0, 0, 32}, 0},
      // Positions and sizes 2^30 or more from 0 draw nothing, at either end of
      // the int range, for same-size and scaled copies alike.
      {0, {INT_MAX - 10, 0, 20, 20, 0, 0, 20, 20}, {}, 0},
      {0, {0, 0, 20, 20, INT_MAX - 5, 0, 20, 20}, {}, 0},
      {0, {0, INT_MIN + 5, 40, 20, 0, 0, 20, 10}, {}, 0},
      {0, {-2147483000, 0, 2147483600, 20, 0, 0, 20, 10}, {}, 0},
      {1, {INT_MIN, 0, 40, 20, 0, 0, 20, 10}, {}, 0},
      {1, {0, 0, 32, 32, 1 << 30, 0, -32, 32}, {}, 0},
  };
  // From the table: a source start of -5 trims 5 from the width but keeps the destination at 10; a
  // destination start of -5 moves to 0 and shifts the source to 5; a 20 -> 40 copy at x = -10
  // loses 10 target and 5 source columns. Under Direct3D that scaled copy is left as given, and a
  // mirrored source at 60 running left 32 in a 50-wide source is cut to start at 50 with 22
  // columns.
  for (int d3d : {0, 1}) {
    Library lib(d3d, 32, 1);
    DDSURFACEDATA dst, src;
    // The surfaces are never created; only their sizes are set for the clip.
    dst.nWidth = dst.nHeight = 100;
    src.nWidth = src.nHeight = 50;
    for (size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      if (r.d3d != d3d) continue;
      int v[8];
      std::copy(r.in, r.in + 8, v);
      // DDClipBlt rewrites the eight values in place and returns nonzero when something is left to
      // draw; the values are checked only then.
      int result = DDClipBlt(&dst, &v[0], &v[1], &v[2], &v[3], &src, &v[4], &v[5], &v[6], &v[7]);
      EXPECT_EQ(result != 0, r.result != 0) << "row " << i;
      if (r.result) {
        EXPECT_EQ(std::vector<int>(v, v + 8), std::vector<int>(r.out, r.out + 8)) << "row " << i;
      }
    }
  }
}

TEST(SpriteBatch, SortedRunsDrawUnregisteredFirstThenByRegistration) {
  Library lib(1, 32, 1);
  DDSURFACEDATA a, b, c, src;
  for (DDSURFACEDATA* sd : {&a, &b, &c, &src}) ASSERT_TRUE(DDCreateSurface(sd, 8, 8, 0, 0, 0, 0, 0));
  std::vector<DTDRAWRECORD> trace;
  // The trace records each draw the device makes, with its target and rectangle, so the drawing
  // order can be read back.
  lpDevice->SetDrawTrace(&trace);
  // With 1 the queue is sorted: c, never registered, first, then a before b by registration, and
  // a's two blits in queue order.
  DDBeginSpriteBatch(1);
  DDRegisterBatchTarget(&a);
  DDRegisterBatchTarget(&b);
  DDRegisterBatchTarget(&a);  // keeps its first key
  DDBlt(&b, 0, 0, 1, 1, &src, 0, 0, 0);
  DDBlt(&a, 1, 0, 1, 1, &src, 0, 0, 0);
  DDBlt(&c, 0, 0, 1, 1, &src, 0, 0, 0);
  DDBlt(&a, 2, 0, 1, 1, &src, 0, 0, 0);
  EXPECT_TRUE(trace.empty()) << "queued, not drawn";
  DDEndSpriteBatch();
  lpDevice->SetDrawTrace(nullptr);
  ASSERT_EQ(trace.size(), 4u);
  EXPECT_EQ(trace[0].target, c.Pixels());
  EXPECT_EQ(trace[1].target, a.Pixels());
  EXPECT_EQ(trace[1].rect.left, 1);
  EXPECT_EQ(trace[2].target, a.Pixels());
  EXPECT_EQ(trace[2].rect.left, 2);
  EXPECT_EQ(trace[3].target, b.Pixels());
  // Ending the batch leaves no batch active.
  EXPECT_FALSE(DDIsSpriteBatchActive());
  for (DDSURFACEDATA* sd : {&a, &b, &c, &src}) DDReleaseSurface(sd);
}

TEST(SpriteBatch, NestedBatchFlushesWhatWasQueued) {
  Library lib(1, 32, 1);
  DDSURFACEDATA dst, src;
  ASSERT_TRUE(DDCreateSurface(&dst, 4, 4, 0, 0, 0, 0, 0));
  ASSERT_TRUE(DDCreateSurface(&src, 4, 4, 0, 0, 0, 0, 0));
  // Every source pixel is 0xFF123456, so any drawn pixel shows it.
  src.Pixels()->FillRaw(nullptr, 0xFF123456);
  DDBeginSpriteBatch(0);
  DDBlt(&dst, 0, 0, 1, 1, &src, 0, 0, 0);
  // Beginning again while a blit is queued flushes that blit, so both pixels end up filled.
  DDBeginSpriteBatch(0);
  DDBlt(&dst, 1, 0, 1, 1, &src, 0, 0, 0);
  DDEndSpriteBatch();
  EXPECT_EQ(Pixel(dst, 0, 0), 0xFF123456u);
  EXPECT_EQ(Pixel(dst, 1, 0), 0xFF123456u);
  DDReleaseSurface(&dst);
  DDReleaseSurface(&src);
}

TEST(Blits, DirectDrawLock) {
  {
    Library lib(1, 32, 1);
    DDLOCKDESC desc;
    void* bits = nullptr;
    // Under Direct3D the lock succeeds but hands back no pixel pointer.
    EXPECT_TRUE(DDLock(&BackBuffer, &desc, &bits, 32));
    EXPECT_EQ(bits, nullptr);
  }
  Library lib(0, 16, 1);
  DDLOCKDESC desc;
  void* bits = nullptr;
  ASSERT_TRUE(DDLock(&BackBuffer, &desc, &bits, 16));
  // The description reports its own size, and the pitch is 640 pixels of 2 bytes each.
  EXPECT_EQ(desc.dwSize, 124u);
  EXPECT_EQ(desc.lPitch, 640 * 2);
  EXPECT_EQ(bits, BackBuffer.Pixels()->Bits());
  EXPECT_FALSE(DDLock(&BackBuffer, &desc, &bits, 16)) << "already locked";
  BackBuffer.Pixels()->UnlockRect();
}

TEST(Fills, PaletteColoursPerPersonality) {
  PalTable[10] = {255, 128, 0, 0};
  struct Row {
    int d3d, bpp;
    uint32_t value10, value0;
  };
  // Colour 10 is 255, 128, 0: Direct3D gives it with full alpha, DirectDraw at 8 bits the palette
  // number itself, at 32 bits the plain RGB.
  for (const Row& r : std::vector<Row>{{1, 32, 0xFFFF8000u, 0u}, {0, 8, 10u, 0u}, {0, 32, 0xFF8000u, 0u}}) {
    Library lib(r.d3d, r.bpp, 1);
    EXPECT_EQ(PalNumToRGB(10), r.value10);
    // Colour 0 is checked only for Direct3D and for 8-bit DirectDraw.
    if (r.d3d || r.bpp == 8) {
      EXPECT_EQ(PalNumToRGB(0), r.value0);
    }
    // Number 300 lies beyond the table and gives 0.
    EXPECT_EQ(PalNumToRGB(300), 0u);
  }
  Library lib(1, 32, 1);
  DDSURFACEDATA sd;
  ASSERT_TRUE(DDCreateSurface(&sd, 20, 4, 1, 0, 0, 0, 0));
  // The fill from x = -10, 20 wide, is cut to x = 0..9, so x = 10 stays 0.
  DDFillRect(&sd, -10, 0, 20, 1, 10);
  EXPECT_EQ(Pixel(sd, 9, 0), 0xFFFF8000u);
  EXPECT_EQ(Pixel(sd, 10, 0), 0u);
  // Colour 0 on a transparent render target clears to transparent black; on
  // the back buffer it draws nothing.
  DDFillRect(&sd, 0, 0, 5, 1, 0);
  EXPECT_EQ(Pixel(sd, 2, 0), 0u);
  DDFillRect(&BackBuffer, 0, 0, 1, 1, 10);
  // Colour 0 on the back buffer draws nothing, so the pixel keeps colour 10.
  DDFillRect(&BackBuffer, 0, 0, 1, 1, 0);
  EXPECT_EQ(Pixel(BackBuffer, 0, 0), 0xFFFF8000u);
  DDReleaseSurface(&sd);
}

}  // namespace

}  // namespace ddblt_test
