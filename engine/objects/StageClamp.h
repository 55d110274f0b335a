#pragma once
// The step and clamp of an object's box against the stage, written once as
// templates over the object's type. cGameObj's members use them with the
// box update dispatched virtually; a caller that knows the exact type (whose
// box update is final) gets the whole step inlined.
#include <cmath>

#include "base/Text.h"
#include "engine/MapCell.h"
#include "engine/objects/GameObj.h"
#include "engine/rules/ScrollAxis.h"

// What one axis's clamp reports on each side: the horizontal clamp reports
// the same on both, the vertical one tells the bottom from the top.
struct ClampReports {
  int pastScroll, pastMap, atWorld;
};
inline constexpr ClampReports kClampReportsNear{kClampPastScroll, kClampPastMap, kClampAtWorldEdge};
inline constexpr ClampReports kClampReportsBottom{kClampPastScrollBottom, kClampPastMapBottom, kClampAtWorldBottom};

// One axis's clamp: the box from pos, `size` pixels long, held in nMode's
// range of axis `a`. Reports the first range the box lies past (kClamp...),
// with `far`'s report where that is on the far side (right or bottom). Only
// the world range reports where it held the box; the map range reports only
// a box inside it that lies past the scroll area.
inline int ClampAxis(double& pos, int size, const cScrollAxis& a, int nMode, const ClampReports& far) {
  const ClampReports& near = kClampReportsNear;
  auto pastScroll = [&] {
    return pos < a.m_nLower ? near.pastScroll : pos + size - 1 >= a.m_nUpper ? far.pastScroll : kClampInside;
  };
  switch (nMode) {
    case kClampToScroll:
      if (a.m_nLower > pos)
        pos = a.m_nLower;
      else if (pos + size - 1 >= a.m_nUpper)
        pos = a.m_nUpper - size;
      return kClampInside;
    case kClampToMap:
      if (a.m_nOrigin > pos)
        pos = a.m_nOrigin;
      else if (pos + size - 1 >= a.m_nDefaultUpper)
        pos = a.m_nDefaultUpper - size;
      else
        return pastScroll();
      return kClampInside;
    case kClampToWorld:
      if (pos < 0) {
        pos = 0;
        return near.atWorld;
      }
      if (pos + size - 1 >= a.m_nExtent) {
        pos = a.m_nExtent - size;
        return far.atWorld;
      }
      if (pos < a.m_nOrigin) return near.pastMap;
      if (pos + size - 1 >= a.m_nDefaultUpper) return far.pastMap;
      return pastScroll();
    default: return kClampInside;
  }
}

template <class Obj>
int ClampStageXOf(Obj& o, const cScrollAxis& a, int nMode) {
  const int result = ClampAxis(o.m_dX, o.m_nW, a, nMode, kClampReportsNear);
  o.m_dRight = o.m_dX + o.m_nW - 1.0;
  o.UpdateBoxX();
  o.m_nCol = CellOf(TruncToInt(o.m_dX));
  o.m_nRightCol = CellOf(TruncToInt(o.m_dRight));
  return result;
}

template <class Obj>
int ClampStageYOf(Obj& o, const cScrollAxis& a, int nMode) {
  const int result = ClampAxis(o.m_dY, o.m_nH, a, nMode, kClampReportsBottom);
  o.m_dBottom = o.m_dY + o.m_nH - 1.0;
  o.UpdateBoxY();
  o.m_nRow = CellOf(TruncToInt(o.m_dY));
  o.m_nBottomRow = CellOf(TruncToInt(o.m_dBottom));
  return result;
}

// A step's speed limited to -cap..cap (NaN is left as it is). |v| > cap
// holds exactly when v > cap or v < -cap, and is false for a NaN v or cap:
// one compare for the common speed within the cap.
inline void CapStepSpeed(double& v, double cap) {
  if (std::fabs(v) > cap) v = v > cap ? cap : -cap;
}

// The speed-capped step of an object, reporting as the clamp: `cap` is
// the stage's step cap.
template <class Obj>
int StepXOf(Obj& o, const cScrollAxis& a, double cap, int nMode) {
  CapStepSpeed(o.m_dVX, cap);
  o.m_dX += o.m_dVX;
  return ClampStageXOf<Obj>(o, a, nMode);
}

template <class Obj>
int StepYOf(Obj& o, const cScrollAxis& a, double cap, int nMode) {
  CapStepSpeed(o.m_dVY, cap);
  o.m_dY += o.m_dVY;
  return ClampStageYOf<Obj>(o, a, nMode);
}
