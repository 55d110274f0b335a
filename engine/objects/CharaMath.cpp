/*
 * Computes the stateless per-sub-step numbers the characters share: unit and acceleration
 * conversions, a jump's start speed, time to apex and duration, the sight overlay's slice, and one
 * camera axis.
 */
#include "engine/objects/CharaMath.h"
#include "engine/ScreenSize.h"

#include <cmath>

#include "base/Text.h"
#include "engine/MapCell.h"

int HblToPixels(int8_t k) { return (k * kCellPixels) / 2; }

double ScaleAccel(int16_t a, double subStepsSq) {
  // The negated test also catches NaN, which counts as 1 sub-step.
  if (!(subStepsSq >= 1)) subStepsSq = 1;
  return a * 0.01 / subStepsSq;
}

double JumpStartSpeed(double height, double gravityStep, double stageGravity, bool hero) {
  const double g = gravityStep;
  double root = g * (g + 8 * height);
  if (!(root >= 0)) root = g * g;  // as for height 0
  // With g = 1 and h = 3 the root is 5, so v = (−1 − 5) / 2 = −3; a hero on stage gravity 2 gets
  // −3 × 0.94 = −2.82.
  double v = (-g - std::sqrt(root)) * 0.5;
  if (hero) v = v * (0.99 - 0.025 * stageGravity);
  return v;
}

int FramesToApex(double speed, double gravityStep, double subStepsF) {
  if (gravityStep == 0) return TruncToInt(subStepsF);
  // With v = −3, g = 1 and N = 4 this gives 4 + 3 = 7.
  return TruncToInt(subStepsF - speed / gravityStep);
}

int JumpTimeUnits(int framesToApex, int subSteps) {
  if (subSteps < 1) subSteps = 1;
  // Integer division: 100 apex sub-steps at 4 sub-steps give 25, then 4 units, plus 1 is 5.
  return framesToApex / subSteps / 6 + 1;
}

void SightSlice(int overlayW, int overlayH, int cellW, int cellH, int scrX, int scrY, int mode, int facing, int sight,
                int* x, int* y) {
  int sx = (overlayW >> 1) - (cellW >> 1) - scrX;
  // Facing 1, cell width 32 and sight 48 shift the slice by 16 − 48 = −32.
  if (mode == kSightCircleAhead || mode == kSightSquareAhead) sx += facing * (cellW >> 1) - facing * sight;
  int sy = (overlayH >> 1) - (cellH >> 1) - scrY;
  // The upper clamp first: an overlay smaller than the view starts at 0.
  sx = sx > overlayW - kScreenWidth ? overlayW - kScreenWidth : sx;
  sy = sy > overlayH - kScreenHeight ? overlayH - kScreenHeight : sy;
  *x = sx < 0 ? 0 : sx;
  *y = sy < 0 ? 0 : sy;
}

double FollowCamera(double boxStart, int boxSize, int half, int view, int lower, int upper) {
  double pos = boxStart - (half - (boxSize >> 1));
  if (lower > pos) {
    pos = lower;
  } else if (pos + view >= upper) {
    pos = upper - view;
  }
  return pos;
}
