/*
 * Drives palette effects for two render paths. With 8-bit DirectDraw and no lpDTCon,
 * LoadHbtPalette loads a numbered blend table and the palette, rearranges entries 16 to 207 into
 * variant n and uploads them. CycleBlinkColors then rotates eight groups of four entries from 208
 * on every sixth call. With lpDTCon set, CycleBlinkColors instead steps nine pulse values between
 * 0 and 255 and writes them into BlinkColors 1 to 9 as add or subtract colours. ResetBlinkColors
 * clears all of this state.
 */
#include "app/frame/PaletteVariants.h"

#include <algorithm>
#include <cstdio>

#include "app/frame/AppTexts.h"
#include "base/LoadTexts.h"
#include "base/Log.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/Services.h"
#include "media/graphics/Bmp.h"
#include "media/graphics/DDCore.h"
#include "media/graphics/Effect.h"
#include "media/graphics/Palette.h"

cBlinkColor BlinkColors[10];

namespace {

constexpr int kVariantFirst = 16, kVariantCount = 192;
constexpr int kCycleFirst = 208, kCycleGroups = 8;
constexpr int32_t kOpAdd = 7, kOpSubtract = 10;

// Direction 0 means rising and 1 means falling.
int32_t g_PulseValue[9], g_PulseDir[9];
int32_t g_PulsePhase = 0;
int32_t g_CycleFrames = 0;

uint32_t Argb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r & 255) << 16 | (g & 255) << 8 | (b & 255); }

}  // namespace

// A step that would reach or pass the bound is undone and the direction flips instead. The
// function returns 1 only on the turn from falling to rising. Example: value 250, step 10, high
// 255 gives 260, which is at least 255, so value stays 250 and direction becomes 1.
int BounceStep(int32_t& value, int32_t& direction, int step, int low, int high) {
  const int32_t before = value;
  if (direction == 0) {
    value += step;
    if (value >= high) {
      value = before;
      direction = 1;
    }
    return 0;
  }
  value -= step;
  if (value <= low) {
    value = before;
    direction = 0;
    return 1;
  }
  return 0;
}

// Two digits at least: n 3 gives "bmp\hbt\hbt03.dat".
std::string HbtFileName(int n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", n);
  return std::string("bmp\\hbt\\hbt") + digits + ".dat";
}

// For n 1 to 11, the 192 entries rotate by 16n places (new k takes old (k+16n) mod 192). For n 12
// to 23, one 16-entry block is repeated twelve times: n 12 uses old 0 to 15 and n 23 uses old 176
// to 191. Other n, and entries outside 16 to 207, are left unchanged.
void BuildPaletteVariant(DDPALENTRY* pal, int n) {
  if (n <= 0 || n > 23) return;
  DDPALENTRY old[kVariantCount];
  std::copy(pal + kVariantFirst, pal + kVariantFirst + kVariantCount, old);
  if (n < 12) {
    for (int k = 0; k < kVariantCount; ++k) pal[kVariantFirst + k] = old[(k + 16 * n) % kVariantCount];
  } else {
    const int from = 16 * (n - 11) - kVariantFirst;  // index into old
    for (int k = 0; k < kVariantCount; ++k) pal[kVariantFirst + k] = old[from + k % 16];
  }
}

int LoadHbtPalette(int n) {
  // Outside 8-bit DirectDraw there is nothing to load, and this counts as success.
  if (lpDTCon != nullptr || DDSettings.nBpp != 8) return 1;
  const std::string file = HbtFileName(n);
  if (!DDLoadBlendTable(BlendTable, file)) {
    ErrorReporter().ErrorBox(file + apptext::kTableLoadFailed, kErrorBoxCaption);
    return 0;
  }
  std::string palette = "bmp\\plt\\Palette.bmp";
  if (DDSettings.lpBitmapTable && DDSettings.nSurfaceCount > 0) palette = DDSettings.lpBitmapTable[0].strFile;
  if (!DDLoadPaletteFromFile(PalTable, palette, DDSettings.bWindowed)) {
    WriteLog("%s%s (%s)", palette.c_str(), apptext::kTableLoadFailed, BmpFileFailure(palette).c_str());
    return 0;
  }
  BuildPaletteVariant(PalTable, n);
  // PalTable keeps the variant; PalWork is the copy that cycling rotates and uploads.
  std::copy(PalTable, PalTable + 256, PalWork);
  if (lpDDPalette) lpDDPalette->SetEntries(0, 255, PalWork);
  return 1;
}

void CycleBlinkColors() {
  if (lpDTCon == nullptr) {
    if (!nm::sys::ColourCycling(SystemData) || DDSettings.nBpp != 8) return;
    if (++g_CycleFrames < 6) return;
    g_CycleFrames = 0;
    // Each group of four turns one place down: the first entry wraps to the end.
    for (int g = 0; g < kCycleGroups; ++g)
      DDRotatePalette(PalWork, kCycleFirst + 4 * g, kCycleFirst + 4 * g + 3, 1, 1, PalWork);
    if (lpDDPalette) lpDDPalette->SetEntries(kCycleFirst, 4 * kCycleGroups, PalWork + kCycleFirst);
    return;
  }
  const int step = SystemData.m_BlinkStep;
  uint32_t c[9];
  // The phase is read before stepping, so colour 9 uses this frame's phase, and a turn takes
  // effect next frame.
  const int32_t phase = g_PulsePhase;
  for (int i = 0; i < 9; ++i) {
    c[i] = static_cast<uint32_t>(g_PulseValue[i]);
    const int turned = BounceStep(g_PulseValue[i], g_PulseDir[i], step, 0, 255);
    // The phase goes 0, 1, 2, 3, 0 each time pulse 8 turns from falling to rising.
    if (i == 8 && turned) g_PulsePhase = g_PulsePhase >= 3 ? 0 : g_PulsePhase + 1;
  }
  BlinkColors[1] = {Argb(c[0], c[0], c[0]), kOpAdd};
  BlinkColors[2] = {Argb(c[1], c[1], c[1]), kOpSubtract};
  BlinkColors[3] = {Argb(c[2], 0, 0), kOpAdd};
  BlinkColors[4] = {Argb(0, c[3], 0), kOpAdd};
  BlinkColors[5] = {Argb(0, 0, c[4]), kOpAdd};
  BlinkColors[6] = {Argb(c[5], c[5], 0), kOpAdd};
  BlinkColors[7] = {Argb(c[6], 0, c[6] >> 2), kOpAdd};
  BlinkColors[8] = {Argb(c[7] >> 2, 0, c[7]), kOpAdd};
  static constexpr uint32_t kPhaseMask[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
  const uint32_t* m = kPhaseMask[phase & 3];
  BlinkColors[9] = {Argb(c[8] * m[0], c[8] * m[1], c[8] * m[2]), kOpAdd};
}

void ResetBlinkColors() {
  std::fill(g_PulseValue, g_PulseValue + 9, 0);
  std::fill(g_PulseDir, g_PulseDir + 9, 0);
  g_PulsePhase = 0;
  g_CycleFrames = 0;
  for (auto& b : BlinkColors) b = {};
}
