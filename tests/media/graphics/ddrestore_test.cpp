// ctest-label: graphics
#include <gtest/gtest.h>

#include "tests/media/graphics/GraphicsTestSupport.h"

// The file's own namespace keeps its helpers apart from other test files compiled with it.
namespace ddrestore_test {

namespace {
using gfxtest::Library;
using gfxtest::MakeBmp;
using gfxtest::Pixel;

TEST(DeviceLoss, Direct3DRestoreBringsEverySurfaceBack) {
  gfxtest::Project project;
  std::string path = project.Bitmap("r.bmp", MakeBmp(16, 2, 24, gfxtest::Gradient(16, 2)));
  DDSetPresentSink([](const uint32_t*, int, int) {});
  int lost = 0, restored = 0;
  // The lost hook is expected to run at least once and the restored hook exactly once across the
  // loss below.
  DDSetFontRestoreHooks([&] { ++lost; }, [&] { ++restored; });
  Library lib(1, 32, 1);
  // This transparent colour is what an empty render target is cleared to when it comes back.
  lpDTCon->argbTransmit = 0xFF00FF00;
  DDSURFACEDATA empty, file, sys;
  ASSERT_TRUE(DDCreateSurface(&empty, 8, 8, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
  // The 8 asks for mirrored cells 8 pixels wide, in the same position where the surface tests pass
  // 32 to get nMirrorW 32.
  ASSERT_EQ(DDCreateSurfaceFromFile(&file, path, 1, 32, 0, 0, 0, 0, 8, 0, 0), 0);
  ASSERT_TRUE(DDCreateSurface(&sys, 4, 4, 0, 1, DTMEMORYTYPE_SYSTEM, 0, 0));
  sys.Pixels()->FillRaw(nullptr, 0xFF445566);
  PalTable[3] = {1, 2, 3, 0};
  DDFillRect(&empty, 0, 0, 8, 8, 3);
  // Ids, list order and one mirrored pixel are recorded before the loss so that the checks after
  // the restore can show they came back unchanged.
  std::vector<int> ids = {empty.lpDT->nSurfaceId, file.lpDT->nSurfaceId, sys.lpDT->nSurfaceId};
  std::vector<DDSURFACEDATA*> order(SurfaceList.begin(), SurfaceList.end());
  uint32_t mirrored = Pixel(file, 0, 0);

  EXPECT_EQ(DDFlip(60, 0, nullptr), 1);
  DDSimulateDeviceLoss(true);
  // With the device lost and held, DDFlip returns 0.
  EXPECT_EQ(DDFlip(60, 0, nullptr), 0);
  // Another program still holds the display: the restore keeps failing.
  EXPECT_EQ(DDRestoreSurface(), 0);
  EXPECT_EQ(DDRestoreSurface(), 0);
  DDEndDeviceLossHold();
  // Once the hold ends, the next restore succeeds, after two failed attempts.
  EXPECT_EQ(DDRestoreSurface(), 1);
  EXPECT_GE(lost, 1);
  EXPECT_EQ(restored, 1);
  EXPECT_EQ(DDFlip(60, 0, nullptr), 1);

  EXPECT_EQ(std::vector<DDSURFACEDATA*>(SurfaceList.begin(), SurfaceList.end()), order);
  EXPECT_EQ(std::vector<int>({empty.lpDT->nSurfaceId, file.lpDT->nSurfaceId, sys.lpDT->nSurfaceId}), ids);
  EXPECT_EQ(Pixel(empty, 3, 3), 0xFF00FF00u) << "empty surfaces come back cleared to the transparent colour";
  EXPECT_EQ(empty.bLost, 1);
  EXPECT_EQ(Pixel(file, 0, 0), mirrored) << "file surfaces come back with their pictures and mirror cells";
  EXPECT_EQ(file.bLost, 0);
  EXPECT_EQ(Pixel(sys, 1, 1), 0xFF445566u) << "system-memory textures keep their contents";
  // The BackBuffer record now points at the device's new back buffer.
  EXPECT_EQ(BackBuffer.Pixels(), lpDevice->GetBackBuffer().get());
  // Drawing works again.
  DDFillRect(&empty, 0, 0, 1, 1, 3);
  EXPECT_EQ(Pixel(empty, 0, 0), 0xFF010203u);
  DDReleaseSurface(&empty);
  DDReleaseSurface(&file);
  DDReleaseSurface(&sys);
  DDSetFontRestoreHooks(nullptr, nullptr);
  DDSetPresentSink(nullptr);
}

// Every activation of a full screen asks for a restore. A device that was
// never lost keeps its surfaces: drawing goes on into the same pictures and
// the presented frame still shows them.
TEST(DeviceLoss, RestoreOfADeviceThatWasNeverLostKeepsEverySurface) {
  gfxtest::Project project;
  std::string path = project.Bitmap("k.bmp", MakeBmp(8, 8, 24, gfxtest::Gradient(8, 8)));
  testsupport::LogCapture log;
  std::vector<uint32_t> shown;
  DDSetPresentSink([&](const uint32_t* argb, int w, int h) { shown.assign(argb, argb + size_t(w) * h); });
  Library lib(1, 32, 0);  // full screen
  ASSERT_TRUE(lib.ok());
  DDSURFACEDATA target, file;
  ASSERT_TRUE(DDCreateSurface(&target, 8, 8, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
  ASSERT_EQ(DDCreateSurfaceFromFile(&file, path, 0, 32, 0, 0, 0, 0, 0, 0, 0), 0);
  PalTable[5] = {10, 20, 30, 0};
  PalTable[6] = {40, 50, 60, 0};
  DDFillRect(&target, 0, 0, 8, 8, 5);
  const uint32_t picture = Pixel(file, 3, 2);

  // Three restores in a row, as three activations would request, each return 1.
  for (int activation = 0; activation < 3; ++activation) EXPECT_EQ(DDRestoreSurface(), 1);

  EXPECT_EQ(Pixel(target, 4, 4), 0xFF0A141Eu) << "a render target keeps its picture";
  EXPECT_EQ(Pixel(file, 3, 2), picture) << "a file surface keeps its picture";
  EXPECT_EQ(DDFillRect(&target, 0, 0, 1, 1, 6), 1) << "a render target can still be drawn to";
  // Entry 6 is 40, 50, 60, so the pixel reads 0xFF28323C.
  EXPECT_EQ(Pixel(target, 0, 0), 0xFF28323Cu);
  EXPECT_EQ(DDFillRect(&BackBuffer, 0, 0, 640, 480, 6), 1);
  EXPECT_EQ(DDFlip(60, 0, nullptr), 1);
  ASSERT_EQ(shown.size(), 640u * 480u);
  // The centre pixel, at row 240 and column 320, shows entry 6; alpha is masked off and only the
  // colour bits are compared.
  EXPECT_EQ(shown[240 * 640 + 320] & 0xFFFFFFu, 0x28323Cu) << "the presented frame shows what was drawn";
  // No line containing Err was logged during the restores, the fill or the flip.
  EXPECT_EQ(log.Text().find("Err"), std::string::npos) << log.Text();
  DDReleaseSurface(&target);
  DDReleaseSurface(&file);
  DDSetPresentSink(nullptr);
}

TEST(DeviceLoss, DirectDrawRestoreReloadsVideoSurfacesAndFlagsEmptyOnes) {
  gfxtest::Project project;
  std::vector<uint32_t> idx(16);
  // Index values run from 1 to 16 across the 4 x 4 bitmap; the checks after the reload expect 1 at
  // (0, 0) and 16 at (3, 3).
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = uint32_t(i + 1);
  std::string path = project.Bitmap("d.bmp", MakeBmp(4, 4, 8, idx, std::vector<uint32_t>(256, 0)));
  DDSURFACEDATA table[3];
  DDBITMAPDATA bitmaps[3];
  bitmaps[0].strFile = path;
  // E with a size makes an empty surface; entry 2 also sets nDDMemory 1, which places it in system
  // memory.
  bitmaps[1].strFile = "E";
  bitmaps[1].nWidth = bitmaps[1].nHeight = 4;
  bitmaps[2].strFile = "E";
  bitmaps[2].nWidth = bitmaps[2].nHeight = 4;
  bitmaps[2].nDDMemory = 1;
  Library lib(0, 8, 0, table, bitmaps, 3);
  const int all[] = {0, 1, 2};
  ASSERT_TRUE(DDLoadBitmaps(table, all, 3));
  // Set in the work palette before the loss; the restore carries it into the hardware palette, as
  // the peRed check shows.
  PalWork[7] = {7, 7, 7, 1};
  DDSimulateSurfaceLoss();
  EXPECT_EQ(PrimarySD.Pixels()->IsLost(), DDERR_SURFACELOST);
  // While lost, the file surface no longer reads its index 1.
  EXPECT_NE(Pixel(table[0], 0, 0), 1u);
  EXPECT_NE(DDBlt(&BackBuffer, 0, 0, 4, 4, &table[0], 0, 0, 0), 0) << "blits fail while lost";
  EXPECT_TRUE(DDRestore());
  EXPECT_EQ(PrimarySD.Pixels()->IsLost(), DD_OK);
  EXPECT_EQ(Pixel(table[0], 0, 0), 1u);
  EXPECT_EQ(Pixel(table[0], 3, 3), 16u);
  EXPECT_EQ(table[0].bLost, 0);
  // The empty video surface could not be refilled, so it is flagged; the reloaded file surface is
  // not.
  EXPECT_EQ(table[1].bLost, 1);
  EXPECT_EQ(table[2].bLost, 0) << "system memory is neither reloaded nor flagged";
  EXPECT_EQ(lpDDPalette->entries[7].peRed, 7);
  EXPECT_EQ(DDBlt(&BackBuffer, 0, 0, 4, 4, &table[0], 0, 0, 0), 0);
  // Under the other personality the restore of each is a logged no-op.
  EXPECT_EQ(DDRestoreSurface(), 1);
}

}  // namespace

}  // namespace ddrestore_test
