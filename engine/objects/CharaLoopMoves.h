#pragma once
// A stage character's per-axis moves as the Characters loop runs them for
// every character every sub-step. cChara::MoveX and MoveY (the step and
// clamp of StageClamp.h) are the plain form; MoveCharaXInWorld and
// MoveCharaYInWorld are their fast form, which gives the loop only the
// reports it asks for and the truncated edges its map passes take.
#include <bit>
#include <cstdint>

#include "base/CheckedCaches.h"
#include "base/Text.h"
#include "data/Stage.h"
#include "engine/MapCell.h"
#include "engine/World.h"
#include "engine/objects/BlockMap.h"
#include "engine/objects/Chara.h"
#include "engine/objects/StageClamp.h"

// Test switch, only tests set it: the Characters loop moves every character
// by the plain MoveX and MoveY. The two forms must play alike.
inline bool CharaMovesPlainOnly = false;

// What the moves read of the stage and the world besides the character.
// Setting up the stage sets them and nothing a frame runs changes them, so
// the Characters loop reads them once a pass; the limits are held as
// doubles, the values the moves' compares convert them to.
struct LoopMoveBounds {
  const cScrollAxis* axisX = nullptr;
  const cScrollAxis* axisY = nullptr;
  double stepCap = 0, gravityStep = 0;
  double extentX = 0, extentY = 0;  // the world's size
  double upperY = 0, originY = 0;   // the map area's bottom and top

  // Bit for bit: a NaN read twice is the same NaN.
  bool operator==(const LoopMoveBounds& o) const {
    auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
    return axisX == o.axisX && axisY == o.axisY && same(stepCap, o.stepCap) && same(gravityStep, o.gravityStep) &&
           same(extentX, o.extentX) && same(extentY, o.extentY) && same(upperY, o.upperY) && same(originY, o.originY);
  }
};

inline LoopMoveBounds CurrentLoopMoveBounds() {
  const cPlayWorld& w = CurrentWorld();
  LoopMoveBounds b;
  b.axisX = &w.m_ScrollX;
  b.axisY = &w.m_ScrollY;
  b.stepCap = Stage.m_StepCap;
  b.gravityStep = Stage.m_GravityStep;
  b.extentX = w.m_ScrollX.m_nExtent;
  b.extentY = w.m_ScrollY.m_nExtent;
  b.upperY = w.m_ScrollY.m_nDefaultUpper;
  b.originY = w.m_ScrollY.m_nOrigin;
  return b;
}

// The checked form: bounds read at the pass's start against the stage and
// the world read now, so a command that changes either within a frame
// stops the first test that reaches it.
inline void CheckLoopMoveBounds(const LoopMoveBounds& kept) {
  const LoopMoveBounds now = CurrentLoopMoveBounds();
  brindle::CheckKept("the moves' bounds read once a pass (LoopMoveBounds)", kept, now, [&] {
    return FormatString("kept step %g gravity %g world %g x %g map rows %g..%g; now %g %g %g x %g %g..%g%s",
                        kept.stepCap, kept.gravityStep, kept.extentX, kept.extentY, kept.originY, kept.upperY,
                        now.stepCap, now.gravityStep, now.extentX, now.extentY, now.originY, now.upperY,
                        kept.axisX == now.axisX && kept.axisY == now.axisY ? "" : ", another world");
  });
}

// Both values 0 or -0: their bits or-ed, shifted past the sign, are 0
// exactly then (NaN is not).
inline bool BothZero(double a, double b) {
  return ((std::bit_cast<uint64_t>(a) | std::bit_cast<uint64_t>(b)) << 1) == 0;
}

// A hit box's edges from the position already truncated (ix = TruncToInt(x)).
inline void PlaceHitBoxAtX(HitBox& b, int ix) {
  b.rc.left = ix + b.nOfsX;
  b.rc.right = b.rc.left + b.nW - 1;
}

inline void PlaceHitBoxAtY(HitBox& b, int iy) {
  b.rc.top = iy + b.nOfsY;
  b.rc.bottom = b.rc.top + b.nH - 1;
}

// The velocity before the step: a knock-back replaces it, else the command
// velocity (slowed by its friction) is added.
inline void StartCharaMoveX(cChara& c) {
  if (c.m_dImpactX != 0) {
    c.m_dVX = c.m_dImpactX;
  } else if (c.m_dVX2 != 0) {
    if (c.m_bFrictionX) c.ApplyFriction(&c.m_dVX2, c.m_bFrictionX);
    c.m_dVX += c.m_dVX2;
  }
}

inline void StartCharaMoveY(cChara& c) {
  // Without a knock-back ApplyImpactY would only keep it as the last one.
  // With one, the command velocity waits unless ApplyImpactY ended it.
  if (c.m_dImpactY != 0) {
    c.ApplyImpactY();
    if (c.m_dImpactY != 0) return;
  } else {
    c.m_dPrevImpactY = c.m_dImpactY;
  }
  if (c.IsFlying() && c.m_dVY2 != 0) {
    if (c.m_bFrictionY) c.ApplyFriction(&c.m_dVY2, c.m_bFrictionY);
    c.m_dVY += c.m_dVY2;
  }
}

// ApplyCharaGravity(step), then StartCharaMoveY. A walker that neither rides
// nor has its moves disabled, without a knock-back (0 or -0), the common
// case, only gains the step and keeps the knock-back as the last one.
inline void GravityAndStartCharaMoveY(cChara& c, double step) {
  if (BothZero(c.m_dImpactY, 0.0) && (c.IsFlying() | c.m_bRiding | c.m_bMoveDisabled) == 0) {
    c.m_dVY = c.m_dVY + step;
    c.m_dPrevImpactY = c.m_dImpactY;
    return;
  }
  c.ApplyCharaGravity(step);
  StartCharaMoveY(c);
}

// What ClampStageXOf / ClampStageYOf write after their clamp (cChara's box
// update included). TruncToInt depends on the position alone: truncated
// once, it serves both hit boxes and the column (row).
// ix and iright are TruncToInt(c.m_dX) and TruncToInt(right).
inline void PlaceCharaXAt(cChara& c, double right, int ix, int iright) {
  c.m_dRight = right;
  PlaceHitBoxAtX(c.m_HitBoxChara, ix);
  PlaceHitBoxAtX(c.m_HitBoxShot, ix);
  c.m_nCol = CellOf(ix);
  c.m_nRightCol = CellOf(iright);
}

inline void PlaceCharaYAt(cChara& c, double bottom, int iy, int ibottom) {
  c.m_dBottom = bottom;
  PlaceHitBoxAtY(c.m_HitBoxChara, iy);
  PlaceHitBoxAtY(c.m_HitBoxShot, iy);
  c.m_nRow = CellOf(iy);
  c.m_nBottomRow = CellOf(ibottom);
}

// The rare clamp at the world's edge, out of the loop: the plain clamp,
// then the character's own, as MoveX makes them.
[[gnu::noinline]] inline void ClampCharaAtWorldX(cChara& c, const cScrollAxis& a) {
  ClampStageXOf<cChara>(c, a, kClampToWorld);
  c.ClampX();
}

// Reports as MoveCharaYInWorld: 8 for a flier, 7 for a walker at the bottom.
[[gnu::noinline]] inline int ClampCharaAtWorldY(cChara& c, const cScrollAxis& a) {
  const int side = ClampStageYOf<cChara>(c, a, kClampToWorld);
  c.ClampY();
  return c.IsFlying() ? kMoveYRemoved : side == kClampAtWorldBottom ? kMoveFellOut : 0;
}

// The plain moves with the fast form's reports and edges, for the test switch.
[[gnu::noinline]] inline int PlainCharaMoveX(cChara& c, BoxTruncs& edges) {
  const int r = c.cChara::MoveX();
  edges.x = TruncToInt(c.m_dX);
  edges.right = TruncToInt(c.m_dRight);
  return r == kMoveXRemoved ? kMoveXRemoved : 0;
}

[[gnu::noinline]] inline int PlainCharaMoveY(cChara& c, BoxTruncs& edges, bool gravity, double gravityStep) {
  if (gravity) c.ApplyCharaGravity(gravityStep);
  const int r = c.cChara::MoveY();
  edges.y = TruncToInt(c.m_dY);
  edges.bottom = TruncToInt(c.m_dBottom);
  return r == kMoveFellOut || r == kMoveYRemoved ? r : 0;
}

// MoveX with only the world's edges asked: 4 when clamped there, else 0
// (the map area's report 2 and the scroll window's 1 are left out). `edges`
// gets x and right: TruncToInt of the new m_dX and m_dRight, for the
// side-wall pass. Exact: inside the world the mode-2 clamp moves nothing and
// writes what PlaceCharaXAt writes. The plain switch is the caller's.
inline int MoveCharaXInWorld(cChara& c, BoxTruncs& edges, const LoopMoveBounds& b) {
  if constexpr (kCheckedCaches) CheckLoopMoveBounds(b);
  // Without a knock-back or a command velocity the start changes nothing.
  if (!BothZero(c.m_dImpactX, c.m_dVX2)) StartCharaMoveX(c);
  CapStepSpeed(c.m_dVX, b.stepCap);
  c.m_dX += c.m_dVX;
  const double right = c.m_dX + c.m_nW - 1.0;
  if (c.m_dX < 0 || right >= b.extentX) {
    ClampCharaAtWorldX(c, *b.axisX);
    edges.x = TruncToInt(c.m_dX);
    edges.right = TruncToInt(c.m_dRight);
    return 4;
  }
  edges.x = TruncToInt(c.m_dX);
  edges.right = TruncToInt(right);
  PlaceCharaXAt(c, right, edges.x, edges.right);
  return 0;
}

// MoveY (after ApplyCharaGravity(b.gravityStep) when `gravity`), reporting
// only 7 (a walker clamped at the world's bottom or past the map area's,
// side 6 or 5) and 8 (a flier clamped at the world's top or bottom, side 3
// or 6); else 0. `edges` gets y and bottom: TruncToInt of the new m_dY and
// m_dBottom. Exact as MoveCharaXInWorld is; the plain switch is the caller's.
template <bool gravity>
inline int MoveCharaYInWorld(cChara& c, BoxTruncs& edges, const LoopMoveBounds& b) {
  if constexpr (kCheckedCaches) CheckLoopMoveBounds(b);
  if constexpr (gravity)
    GravityAndStartCharaMoveY(c, b.gravityStep);
  else
    StartCharaMoveY(c);
  CapStepSpeed(c.m_dVY, b.stepCap);
  c.m_dY += c.m_dVY;
  const double y = c.m_dY;
  const double bottom = y + c.m_nH - 1.0;
  if (y < 0 || bottom >= b.extentY) {
    const int r = ClampCharaAtWorldY(c, *b.axisY);
    edges.y = TruncToInt(c.m_dY);
    edges.bottom = TruncToInt(c.m_dBottom);
    return r;
  }
  edges.y = TruncToInt(y);
  edges.bottom = TruncToInt(bottom);
  PlaceCharaYAt(c, bottom, edges.y, edges.bottom);
  // Side 5 comes after the map area's top (side 2) in the clamp's order:
  // a box above that top reports 2 even when its bottom is past the area.
  return !c.IsFlying() && bottom >= b.upperY && !(y < b.originY) ? 7 : 0;
}
