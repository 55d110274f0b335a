/*
 * Helpers that every menu scene shares: reading player 1's input, loading and releasing the listed
 * pictures, one replaceable work surface kept at index 0 of the scene surfaces, palette fades, and
 * blits from the accessory sheet. cMenuScene::Step reads input with the scene's trigger mask and
 * then runs the fade in, Main or fade out by state. MenuFadeOut switches the director's mode only
 * once the fade has finished.
 */
#include "app/scenes/MenuSceneFrame.h"

#include "app/frame/ProgramObjects.h"
#include "app/frame/SceneDirector.h"
#include "app/play/MenuCursor.h"
#include "base/Log.h"
#include "base/RunFailure.h"
#include "engine/Services.h"
#include "engine/World.h"
#include "media/graphics/Palette.h"
#include "media/input/Input.h"

cInput* MenuInput(uint16_t triggerMask) {
  cInput* in = PlayerOneRecord();
  if (!in) return nullptr;
  // Key repeat is applied before the trigger mask on each call.
  in->ApplyRepeat();
  in->Trigger(triggerMask);
  return in;
}

// On failure the run is marked failed and the window is asked to close; the false result is the
// only signal to the caller.
bool LoadMenuPictures(const int* entries, int count) {
  if (DDLoadBitmaps(SurfaceTable, entries, count)) return true;
  // The box named the picture and why; the program ends as a failure.
  MarkRunFailed();
  WindowRequests().RequestClose();
  return false;
}

void ReleaseMenuPictures(const int* entries, int count, bool workSurface) {
  for (int i = 0; i < count; ++i) DDReleaseSurface(&SurfaceTable[entries[i]]);
  if (workSurface) {
    DDReleaseSurfaces(SceneSurfaces);
    SceneSurfaces.clear();
    SceneBitmaps.clear();
  }
}

bool HasPicture(const DDSURFACEDATA& sd) { return sd.lpDD != nullptr || sd.lpDT != nullptr; }

// Any previous work surface and its bitmaps are released first, so there is never more than one
// and it is always entry 0.
DDSURFACEDATA* MakeWorkSurface(int w, int h, int transparent) {
  DDReleaseSurfaces(SceneSurfaces);
  SceneSurfaces.clear();
  SceneBitmaps.clear();
  if (!DDAddSurface(SceneSurfaces, SceneBitmaps, w, h, transparent, 1, DTMEMORYTYPE_VIDEO_RT, 0)) {
    WindowRequests().RequestClose();
    return nullptr;
  }
  return WorkSurface();
}

DDSURFACEDATA* WorkSurface() { return SceneSurfaces.empty() ? nullptr : &SceneSurfaces[0]; }

bool MenuFadeIn() { return DDFadeIn(PalWork, 0, 255, 0, 0, 0, SceneDirector.m_nFadeSpeed, PalTable, 0); }

bool MenuFadeOut(int32_t ownMode, bool resetCursor) {
  if (!DDFadeOut(PalWork, 0, 255, 0, 0, 0, SceneDirector.m_nFadeSpeed, PalTable, 0)) return false;
  if (HasPicture(BackBuffer)) DDFillSurface(&BackBuffer, 16);
  if (resetCursor) MenuCursor.Reset();
  SceneDirector.m_nPrevMode = ownMode;
  // The previous mode is written before the current mode takes the next one, so the new scene can
  // see where it came from.
  SceneDirector.m_nMode = SceneDirector.m_nNextMode;
  return true;
}

void DrawAccessoryCell(DDSURFACEDATA* dst, int x, int y, int sx, int sy, int w, int h) {
  DDSURFACEDATA& sheet = SurfaceTable[kPicAccessory];
  // Nothing is drawn when the destination or the accessory sheet has no picture; the final 1 asks
  // the blit for the colour key.
  if (!dst || !HasPicture(*dst) || !HasPicture(sheet)) return;
  DDBlt(dst, x, y, w, h, &sheet, sx, sy, 1);
}

// The large cursor is the 32 x 32 cell at the sheet's origin, and the parked cursor is the 16 x 16
// cell at x 80.
void DrawLargeCursor(int x, int y) { DrawAccessoryCell(&BackBuffer, x, y, 0, 0, 32, 32); }

void DrawParkedCursor(int x, int y) { DrawAccessoryCell(&BackBuffer, x, y, 80, 0, 16, 16); }

int cMenuScene::Step() {
  MenuInput(m_wTriggerMask);
  // The handlers are listed in the order of State: kFadeIn, kMain, kFadeOut.
  static int (cMenuScene::*const kHandlers[])() = {&cMenuScene::StFadeIn, &cMenuScene::Main, &cMenuScene::StFadeOut};
  return RunHandlers(this, kHandlers);
}

int cMenuScene::StFadeIn() {
  FadeIn();
  return 0;
}

int cMenuScene::StFadeOut() {
  FadeOut();
  return 0;
}
