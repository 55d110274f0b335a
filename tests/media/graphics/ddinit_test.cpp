// ctest-label: graphics
#include <gtest/gtest.h>

#include "base/Log.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "tests/media/graphics/GraphicsTestSupport.h"

// The file's own namespace keeps its helpers apart from other test files compiled with it.
namespace ddinit_test {

namespace {
using gfxtest::Library;

// Points the virtual display at a test's settings for one scope. The destructor puts back a
// default-constructed DDVIRTUALDISPLAY, so the next test starts from defaults even when an ASSERT
// leaves the block early.
struct DisplayScope {
  explicit DisplayScope(const DDVIRTUALDISPLAY& d) { DDSetVirtualDisplay(d); }
  ~DisplayScope() { DDSetVirtualDisplay(DDVIRTUALDISPLAY{}); }
};

// Each row starts the library with one personality (d3d 1 for Direct3D, 0 for DirectDraw), one
// depth and one window flag. It then checks formats, pixel layouts and the start-up log, and after
// the Library is gone it checks that teardown cleared every global.
TEST(DDInit, MatrixOfPersonalityDepthAndWindow) {
  struct Row {
    int d3d, bpp, windowed;
    bool ok;
    DDFORMAT back;     // Direct3D back buffer or DirectDraw primary
    DDFORMAT texture;  // Direct3D only
    PIXELLAYOUT layout;
    PIXELLAYOUT backLayout;  // Direct3D 16 only
    std::vector<std::string> log;
  };
  // Each layout gives the red, green, blue and alpha shifts, then their maxima, in the order
  // compared below. For example, a1 puts red at bit 10 with a maximum of 31 and a one-bit alpha at
  // bit 15.
  const PIXELLAYOUT argb = {16, 8, 0, 24, 255, 255, 255, 255};
  const PIXELLAYOUT a1 = {10, 5, 0, 15, 31, 31, 31, 1};
  const PIXELLAYOUT r565 = {11, 5, 0, 16, 31, 63, 31, 0};
  const PIXELLAYOUT none = {};
  const PIXELLAYOUT dd565 = {11, 5, 0, 0, 31, 63, 31, 0};
  const PIXELLAYOUT dd888 = {16, 8, 0, 0, 255, 255, 255, 0};
  // Only Direct3D at 8 bpp fails, and its log stops after the VSync line. At 16 bpp Direct3D
  // differs by window: a window gets an A1R5G5B5 back buffer, full screen gets an R5G6B5 one with
  // its own backLayout, and textures stay A1R5G5B5 in both.
  std::vector<Row> rows = {
      {1, 32, 1, true, DDFMT_X8R8G8B8, DDFMT_A8R8G8B8, argb, none, {"VSync : 0", "Device HAL-HARD", "X8R8G8B8"}},
      {1, 32, 0, true, DDFMT_X8R8G8B8, DDFMT_A8R8G8B8, argb, none, {"VSync : 0", "Device HAL-HARD", "X8R8G8B8"}},
      {1, 16, 1, true, DDFMT_A1R5G5B5, DDFMT_A1R5G5B5, a1, a1, {"VSync : 0", "Device HAL-HARD", "A1R5G5B5"}},
      {1, 16, 0, true, DDFMT_R5G6B5, DDFMT_A1R5G5B5, a1, r565, {"VSync : 0", "Device HAL-HARD", "R5G6B5"}},
      {1, 8, 1, false, DDFMT_UNKNOWN, DDFMT_UNKNOWN, none, none, {"VSync : 0"}},
      {0, 8, 0, true, DDFMT_P8, DDFMT_UNKNOWN, none, none, {"VSync : 0"}},
      {0, 8, 1, true, DDFMT_P8, DDFMT_UNKNOWN, none, none, {"VSync : 0"}},
      {0, 16, 0, true, DDFMT_R5G6B5, DDFMT_UNKNOWN, dd565, none, {"VSync : 0"}},
      {0, 16, 1, true, DDFMT_R5G6B5, DDFMT_UNKNOWN, dd565, none, {"VSync : 0"}},
      {0, 32, 0, true, DDFMT_X8R8G8B8, DDFMT_UNKNOWN, dd888, none, {"VSync : 0"}},
      {0, 32, 1, true, DDFMT_X8R8G8B8, DDFMT_UNKNOWN, dd888, none, {"VSync : 0"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "d3d " << r.d3d << " bpp " << r.bpp << " window " << r.windowed);
    // Cleared before each row so that layout values left by the previous row cannot satisfy this
    // row's checks.
    PixelLayout = {};
    BackBufferLayout = {};
    // Made before the Library so that the lines logged during start-up are captured.
    testsupport::LogCapture log;
    {
      Library lib(r.d3d, r.bpp, r.windowed);
      EXPECT_EQ(lib.ok(), r.ok);
      EXPECT_EQ(log.Lines(), r.log);
      // The continue leaves the inner block, so the Library is still destroyed, but the
      // after-teardown checks below are skipped for a row that never started.
      if (!r.ok) continue;
      EXPECT_EQ(bDDInitDone, 1);
      const PIXELLAYOUT& L = PixelLayout;
      EXPECT_EQ(std::vector<int>({L.nRShift, L.nGShift, L.nBShift, L.nAShift, L.nRMax, L.nGMax, L.nBMax, L.nAMax}),
                std::vector<int>({r.layout.nRShift, r.layout.nGShift, r.layout.nBShift, r.layout.nAShift,
                                  r.layout.nRMax, r.layout.nGMax, r.layout.nBMax, r.layout.nAMax}));
      if (r.d3d) {
        ASSERT_NE(lpDTCon, nullptr);
        EXPECT_EQ(lpDDCon, nullptr);
        EXPECT_EQ(lpDTCon->BackBufferFormat, r.back);
        EXPECT_EQ(lpDTCon->TextureFormat, r.texture);
        EXPECT_EQ(BackBufferLayout.nGMax, r.backLayout.nGMax);
        EXPECT_EQ(BackBufferLayout.nRShift, r.backLayout.nRShift);
        EXPECT_EQ(BackBuffer.Pixels()->Format(), r.back);
        EXPECT_EQ(BackBuffer.strName, "BackBuffer");
        // Surface ids are handed out in creation order: the back buffer gets 0, the virtual back
        // buffer 1 and the work surface 2, which leaves 3 as the next id.
        EXPECT_EQ(BackBuffer.lpDT->nSurfaceId, 0);
        EXPECT_EQ(VirBackBuffer.lpDT->nSurfaceId, 1);
        EXPECT_EQ(WorkSD.lpDT->nSurfaceId, 2);
        EXPECT_EQ(lpDTCon->nNextSurfaceId, 3);
        EXPECT_EQ(VirBackBuffer.strName, "VirBackBuffer");
        EXPECT_EQ(WorkSD.strName, "WorkSD");
        // After start-up the restore target is the virtual back buffer; DDSetVirBackBuffer(1)
        // switches it to BackBuffer, as the later virtual back buffer test shows.
        EXPECT_EQ(lpDTCon->lpRestTarget, &VirBackBuffer);
        EXPECT_EQ(lpDTCon->dwBltColor, 0xFFFFFFFFu);
        EXPECT_EQ(lpDTCon->dwBltColorOp, uint32_t(DTOP_MODULATE));
        EXPECT_EQ(lpDTCon->dwBltAlphaOp, uint32_t(DTOP_SELECTARG1));
        EXPECT_EQ(SurfaceList.size(), 2u);
      } else {
        ASSERT_NE(lpDDCon, nullptr);
        EXPECT_EQ(lpDTCon, nullptr);
        EXPECT_EQ(PrimarySD.Pixels()->Format(), r.back);
        EXPECT_EQ(BackBuffer.Pixels()->Format(), r.back);
        EXPECT_EQ(FadeSD.nDDMemory, 1);
        EXPECT_EQ(FadeSD.Pixels()->Pool(), DDPOOL_SYSTEMMEM);
        // Under DirectDraw the palette is attached only at 8 bpp, and a clipper exists only in a
        // window.
        EXPECT_EQ(lpDDPalette->attached, r.bpp == 8);
        EXPECT_EQ(lpDDClipper != nullptr, r.windowed == 1);
        if (r.windowed) {
          EXPECT_EQ(lpDDPalette->entries[5].peFlags, 2);
          EXPECT_EQ(lpDDPalette->entries[100].peGreen, 100);
        } else {
          EXPECT_EQ(lpDDPalette->entries[0].peBlue, 255);
        }
      }
    }
    // These checks run after the Library's destructor at the end of the block above. They confirm
    // that teardown dropped both contexts, cleared the init flag, emptied the surface list and
    // left no default-pool surfaces.
    EXPECT_EQ(lpDTCon, nullptr);
    EXPECT_EQ(lpDDCon, nullptr);
    EXPECT_EQ(bDDInitDone, 0);
    EXPECT_TRUE(SurfaceList.empty());
    EXPECT_EQ(DefaultPoolSurfaces(), 0);
  }
}

TEST(DDInit, AdapterDecidesVertexProcessingRefreshAndSupport) {
  {
    DDVIRTUALDISPLAY d;
    d.bHardwareVertexProcessing = false;
    DisplayScope scope(d);
    testsupport::LogCapture log;
    Library lib(1, 32, 1);
    EXPECT_TRUE(lib.ok());
    // Index 1 is the device line, after the VSync line at index 0. Without hardware vertex
    // processing it reads HAL-SOFT instead of HAL-HARD.
    EXPECT_EQ(log.Lines().at(1), "Device HAL-SOFT");
  }
  {
    DDVIRTUALDISPLAY d;
    d.nRefreshRate = 75;
    DisplayScope scope(d);
    testsupport::LogCapture log;
    // Asks for VSync and a refresh rate in a window. Start-up logs both settings, then a third
    // line, and clears bVSync in DDSettings; the present interval is checked alongside.
    ASSERT_TRUE(DDInit(
        {.bUseD3D = 1, .width = 640, .height = 480, .bpp = 32, .bVSync = 1, .bWindowed = 1, .bUseRefreshRate = 1}));
    EXPECT_EQ(DDSettings.bVSync, 0);
    auto lines = log.Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "VSync : 1");
    EXPECT_EQ(lines[1], "RefreshRate : 75");
    EXPECT_EQ(lines[2], "リフレッシュレートの変更に失敗しました！垂直同期が無効になります！");
    EXPECT_EQ(lpDTCon->PresentParams.PresentationInterval, 0x80000000u);
    // DDEnd is called by hand because this block calls DDInit directly rather than through a
    // Library.
    DDEnd();
  }
  {
    DDVIRTUALDISPLAY d;
    d.nDdiVersion = 8;
    DisplayScope scope(d);
    testsupport::LogCapture log;
    EXPECT_FALSE(DDInit({.bUseD3D = 1, .width = 640, .height = 480, .bpp = 32, .bWindowed = 1}));
    // The failure line ends with the driver version that was read, here 8.
    EXPECT_EQ(log.Lines().back(), "ビデオカードのドライバがDirectX9をサポートしていません！ 8");
    // DDEnd after the failed init clears whatever was set up before the driver check, so the
    // DirectDraw init that follows starts clean.
    DDEnd();
    // The application falls back to DirectDraw.
    EXPECT_TRUE(DDInit({.width = 640, .height = 480, .bpp = 32, .bWindowed = 1}));
    EXPECT_NE(lpDDCon, nullptr);
    DDEnd();
  }
  {
    // A driver whose version cannot be read is taken as new enough.
    DDVIRTUALDISPLAY d;
    d.nDdiVersion = 0;
    DisplayScope scope(d);
    EXPECT_TRUE(DDInit({.bUseD3D = 1, .width = 640, .height = 480, .bpp = 32, .bWindowed = 1}));
    EXPECT_NE(lpDTCon, nullptr);
    DDEnd();
  }
  {
    DDVIRTUALDISPLAY d;
    d.nDesktopBpp = 8;
    DisplayScope scope(d);
    // A DirectDraw window asked for 32 bpp takes the desktop's depth: with an 8-bit desktop the
    // primary is P8 and the palette is attached.
    Library lib(0, 32, 1);
    ASSERT_TRUE(lib.ok());
    EXPECT_EQ(nDesktopBpp, 8);
    EXPECT_EQ(PrimarySD.Pixels()->Format(), DDFMT_P8);
    EXPECT_TRUE(lpDDPalette->attached);
  }
}

TEST(DDInit, TextureSizeRules) {
  DDVIRTUALDISPLAY d;
  d.bPow2 = true;
  d.bSquareOnly = true;
  d.nMaxTextureWidth = 1024;
  d.nMaxTextureHeight = 512;
  DisplayScope scope(d);
  testsupport::LogCapture log;
  Library lib(1, 32, 1);
  ASSERT_TRUE(lib.ok());
  int w = 100, h = 60;
  // With bPow2 each side rounds up to a power of two, 100 to 128 and 60 to 64, and bSquareOnly
  // then raises both to the larger, 128.
  DDAdjustTextureSize(&w, &h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 128);
  // The start-up above may have logged the same lines: a later second keeps
  // the log from counting them as repeats.
  platform::SetClockSource([]() -> uint64_t { return uint64_t{1} << 40; });
  // 1024 x 512 is exactly the maximum and passes. 2048 x 600 exceeds both limits, returns 0, and
  // logs the width line and then the height line checked below.
  EXPECT_EQ(DDCheckTextureSize(1024, 512), 1);
  EXPECT_EQ(DDCheckTextureSize(2048, 600), 0);
  // Resets the clock source so that later tests run on the default clock.
  platform::SetClockSource(nullptr);
  auto lines = log.Lines();
  EXPECT_EQ(lines[lines.size() - 2], "このビデオカードでは横幅1024を超える画像はサポートされていません！");
  EXPECT_EQ(lines.back(), "このビデオカードでは縦幅512を超える画像はサポートされていません！");
  // Without the square rule each side rounds on its own, giving a 128 x 64 texture, while nWidth
  // and nHeight keep the requested 100 x 60.
  lpDTCon->bSquareOnly = 0;
  DDSURFACEDATA sd;
  ASSERT_TRUE(DDCreateSurface(&sd, 100, 60, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
  EXPECT_EQ(sd.nWidth, 100);
  EXPECT_EQ(sd.nHeight, 60);
  EXPECT_EQ(sd.nTexWidth, 128);
  EXPECT_EQ(sd.nTexHeight, 64);
  DDReleaseSurface(&sd);
}

TEST(DDFlip, PresentsTheBackBufferAsArgbAndPacesByTheClock) {
  std::vector<uint32_t> frame;
  int width = 0, height = 0, frames = 0;
  // The sink copies each presented frame of w*h ARGB pixels, records its size and counts the
  // calls.
  DDSetPresentSink([&](const uint32_t* argb, int w, int h) {
    frame.assign(argb, argb + size_t(w) * h);
    width = w;
    height = h;
    ++frames;
  });
  int asked = 0;
  // The pacer returns false twice and true on the third call. DDFlip keeps asking until it gets
  // true, so asked ends at 3.
  DDSetFramePacer([&](int rate, int, DDSURFACEDATA*) {
    EXPECT_EQ(rate, 60);
    return ++asked >= 3;
  });
  {
    Library lib(1, 32, 1);
    ASSERT_TRUE(lib.ok());
    DDFillRect(&BackBuffer, 0, 0, 640, 480, 0);  // colour 0 is transparent: no change
    // Entry 5 is 10, 20, 30, so pixel (1, 2) inside the filled rectangle presents as 0xFF0A141E:
    // alpha FF, then 0A, 14 and 1E for red, green and blue.
    PalTable[5] = {10, 20, 30, 0};
    DDFillRect(&BackBuffer, 1, 2, 3, 4, 5);
    EXPECT_EQ(DDFlip(60, 0, nullptr), 1);
    EXPECT_EQ(asked, 3);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    EXPECT_EQ(frame[size_t(2) * 640 + 1], 0xFF0A141Eu);
    // Pixel (0, 0) was never filled and presents as opaque black.
    EXPECT_EQ(frame[0], 0xFF000000u);
  }
  DDSetFramePacer(nullptr);
  {
    // 16-bit full screen: R5G6B5 widened to ARGB.
    Library lib(1, 16, 0);
    PalTable[5] = {255, 255, 255, 0};
    DDFillRect(&BackBuffer, 0, 0, 1, 1, 5);
    EXPECT_EQ(DDFlip(60, 0, nullptr), 1);
    // White stored as R5G6B5 widens to full 8-bit channels, giving 0xFFFFFFFF.
    EXPECT_EQ(frame[0], 0xFFFFFFFFu);
  }
  {
    // DirectDraw: DDFlip does nothing; the application flips the primary,
    // and 8-bit frames go through the hardware palette.
    Library lib(0, 8, 0);
    int before = frames;
    EXPECT_EQ(DDFlip(60, 0, nullptr), 1);
    // DDFlip returned 1 but sent no frame to the sink.
    EXPECT_EQ(frames, before);
    DDFillRect(&BackBuffer, 0, 0, 640, 480, 7);
    // The presented colour comes from the hardware palette rather than PalTable: entry 7, set here
    // to 1, 2, 3, presents as 0xFF010203 at any pixel, checked at index 1234.
    lpDDPalette->entries[7] = {1, 2, 3, 1};
    ASSERT_EQ(PrimarySD.Pixels()->Flip(), DD_OK);
    EXPECT_EQ(frames, before + 1);
    EXPECT_EQ(frame[1234], 0xFF010203u);
  }
  {
    // DirectDraw window: the application blits the back buffer to the screen rectangle.
    Library lib(0, 32, 1);
    PalTable[9] = {200, 100, 50, 0};
    DDFillRect(&BackBuffer, 0, 0, 640, 480, 9);
    // Copied into a local because Blt takes a pointer to the destination rectangle.
    DDRECT r = rcScreen;
    ASSERT_EQ(PrimarySD.Pixels()->Blt(&r, BackBuffer.Pixels(), nullptr, DDBLT_WAIT, 0), DD_OK);
    // Entry 9 is 200, 100, 50, which is C8, 64, 32 in hex behind an opaque alpha.
    EXPECT_EQ(frame[100], 0xFFC86432u);
  }
  DDSetPresentSink(nullptr);
}

TEST(DDFlip, VirtualBackBufferReachesTheScreen) {
  std::vector<uint32_t> frame;
  DDSetPresentSink([&](const uint32_t* argb, int w, int h) { frame.assign(argb, argb + size_t(w) * h); });
  Library lib(1, 32, 1);
  // With the virtual back buffer on, the restore target becomes BackBuffer. DDRedirectBackBuffer
  // then swaps a pointer to BackBuffer for one to VirBackBuffer and returns 1; any other surface
  // is left as is and 0 comes back.
  DDSetVirBackBuffer(1);
  EXPECT_EQ(lpDTCon->lpRestTarget, &BackBuffer);
  DDSURFACEDATA* target = &BackBuffer;
  EXPECT_EQ(DDRedirectBackBuffer(&target), 1);
  EXPECT_EQ(target, &VirBackBuffer);
  DDSURFACEDATA* other = &WorkSD;
  EXPECT_EQ(DDRedirectBackBuffer(&other), 0);
  EXPECT_EQ(other, &WorkSD);
  PalTable[3] = {9, 8, 7, 0};
  DDFillRect(&BackBuffer, 0, 0, 10, 10, 3);  // lands in VirBackBuffer
  EXPECT_EQ(gfxtest::Pixel(VirBackBuffer, 5, 5), 0xFF090807u);
  // BackBuffer itself stays at 0 because the fill was redirected.
  EXPECT_EQ(gfxtest::Pixel(BackBuffer, 5, 5), 0u);
  EXPECT_EQ(DDFlip(60, 0, nullptr), 1);
  // DDFlip presents the virtual back buffer's contents, so the same pixel (5, 5) reaches the sink.
  EXPECT_EQ(frame[5 * 640 + 5], 0xFF090807u);
  DDSetPresentSink(nullptr);
}

TEST(DDScene, NestingAndRenderTargets) {
  Library lib(1, 32, 1);
  EXPECT_EQ(DDBeginScene(), 1);
  EXPECT_EQ(DDBeginScene(), 1);  // one scene at a time
  EXPECT_EQ(lpDTCon->bInScene, 1);
  DDEndScene();
  EXPECT_EQ(lpDTCon->bInScene, 0);
  DDEndScene();  // nothing open: nothing happens
  DDSURFACEDATA file;
  gfxtest::Project project;
  std::string path = project.Bitmap("p.bmp", gfxtest::MakeBmp(2, 2, 24, gfxtest::Gradient(2, 2)));
  ASSERT_EQ(DDCreateSurfaceFromFile(&file, path, 0, 32, 0, 0, 0, 0, 0, 0, 0), 0);
  cPixelSurface* before = lpDevice->RenderTarget();
  // A surface loaded from a file is refused as a render target: DDSetRenderTarget returns 0 and
  // the device keeps its previous target, while WorkSD is accepted.
  EXPECT_EQ(DDSetRenderTarget(0, &file), 0);
  EXPECT_EQ(lpDevice->RenderTarget(), before);
  EXPECT_EQ(DDSetRenderTarget(0, &WorkSD), 1);
  EXPECT_EQ(lpDevice->RenderTarget(), WorkSD.Pixels());
  DDReleaseSurface(&file);
}

// Full screen asks the host for the full-screen window under both back ends;
// a window never does.
TEST(DDInit, FullScreenAsksForTheFullScreenWindowUnderBothBackEnds) {
  int asked = 0;
  DDHOSTHOOKS hooks;
  // An on request adds 1 and an off request adds 100, so exactly 1 means one on and no off, and 0
  // means neither.
  hooks.SetFullScreenStyle = [&](bool on) { asked += on ? 1 : 100; };
  DDSetHostHooks(hooks);
  const struct {
    int d3d, bpp, windowed, asked;
  } rows[] = {{1, 32, 0, 1}, {1, 16, 0, 1}, {0, 32, 0, 1}, {0, 8, 0, 1}, {1, 32, 1, 0}, {0, 16, 1, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "d3d " << r.d3d << " bpp " << r.bpp << " window " << r.windowed);
    asked = 0;
    Library lib(r.d3d, r.bpp, r.windowed);
    ASSERT_TRUE(lib.ok());
    // Checked while the Library still lives, so any calls made at teardown land after the check
    // and are wiped by the reset on the next row.
    EXPECT_EQ(asked, r.asked);
  }
  DDSetHostHooks({});
}

TEST(DDMesBox, FullScreenBoxesGoThroughTheDialogMode) {
  std::vector<std::string> events;
  // The handler records each box and always answers IDNO.
  platform::SetMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
    events.push_back("box " + text);
    return platform::IDNO;
  });
  DDHOSTHOOKS hooks;
  hooks.ShowCursor = [&](bool show) { events.push_back(show ? "show" : "hide"); };
  DDSetHostHooks(hooks);
  {
    Library lib(1, 32, 0);
    events.clear();
    EXPECT_EQ(MessageBoxSafe("question", "caption", platform::MB_YESNO), 1);  // the button is not returned
    // In full screen the cursor is shown for the box and hidden again afterwards.
    EXPECT_EQ(events, (std::vector<std::string>{"show", "box question", "hide"}));
  }
  {
    Library lib(0, 16, 1);
    events.clear();
    // In a DirectDraw window the box goes straight to the handler with no cursor changes, and its
    // IDNO answer is returned.
    EXPECT_EQ(MessageBoxSafe("plain", "caption", platform::MB_YESNO), platform::IDNO);
    EXPECT_EQ(events, (std::vector<std::string>{"box plain"}));
    EXPECT_EQ(DDSetDialogMode(1), 1);
    // With dialog mode set, DDMesBox in a window still reaches the handler but returns 1, while
    // the handler answers IDNO.
    EXPECT_EQ(DDMesBox("windowed", "c", 0), 1);
    EXPECT_EQ(events.back(), "box windowed");
  }
  DDSetHostHooks({});
  platform::SetMessageBoxHandler(nullptr);
}

}  // namespace

}  // namespace ddinit_test
