/*
 * Computes the motion of game objects: gravity, friction, speed splitting, wave offsets,
 * velocities toward a point with allowance for auto-scroll, span overlap tests and filtered
 * character searches. The approach methods hand a command run's velocity and facing fields to
 * ApproachCore, ApproachCoreX or ApproachCoreY. When those report arrival and the run's move stops
 * on arrival, the methods snap the object's centre to the target. Values are read from the stage
 * (sub-step count, gravity, step cap), the current world's scroll axes and the system switches.
 */
#include "engine/objects/Motion.h"

#include <cmath>
#include <cstdlib>

#include "base/Text.h"
#include "data/EdMove.h"
#include "data/FlowCmd.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/StepMath.h"
#include "engine/World.h"
#include "engine/flow/FlowRun.h"
#include "engine/objects/CharaBase.h"
#include "engine/objects/Hero.h"
#include "engine/objects/StageClamp.h"

namespace {

// Lets a flee split its speed equally over both axes with the diagonal length unchanged:
// components of |speed|/√2 give a magnitude of |speed|.
const double kOneOverSqrt2 = 1.0 / std::sqrt(2.0);

// n as a double; a stage without a sub-step count counts as one.
double N() { return Stage.m_SubStepsF > 0 ? Stage.m_SubStepsF : 1.0; }

// A scroll axis counts as moving only with a nonzero auto speed and not at its limit, so SpeedX
// and SpeedY give 0 for a stopped scroll.
bool Moves(const cScrollAxis& a) { return a.m_dAutoSpeed != 0 && a.m_bAtLimit == 0; }
double SpeedX() { return Moves(CurrentWorld().m_ScrollX) ? CurrentWorld().m_ScrollX.m_dAutoSpeed : 0.0; }
double SpeedY() { return Moves(CurrentWorld().m_ScrollY) ? CurrentWorld().m_ScrollY.m_dAutoSpeed : 0.0; }
bool RelativeSwitch() { return nm::sys::ScrollRelativeMove(SystemData); }

// 1 for a negative velocity, 2 for a positive one, 0 for zero.
int DirOf(double vx) { return vx < 0 ? 1 : vx > 0 ? 2 : 0; }

// Velocity whose difference with the scroll (sx, sy) points along (dx, dy),
// with the magnitude of (*vx, *vy). False when a divisor is zero on the
// way (the velocities stay as far as computed).
enum class Intercept { Done, ZeroDivisor, NoSolution };
// Solves for vx, the larger axis of d, in vx² + (sy + (vx − sx)·dy/dx)² = u², a quadratic w·v² −
// x·v + c = 0. It then derives tau from vx − sx = dx/tau, and vy from it, so that v − s = d/tau.
// With no scroll, d = (4, 3) and u = 5: w = 25/16, x = 0 and disc = 4·w·25, so v = 4, tau = 1 and
// vy = 3. A negative discriminant means the speed cannot keep pace with the scroll along d.
Intercept SolveIntercept(double* vx, double* vy, double dx, double dy, double sx, double sy) {
  double u2 = *vx * *vx + *vy * *vy;
  // Dividing by the square of the larger component keeps the divisor as far from zero as d allows.
  if (std::fabs(dy) < std::fabs(dx)) {
    double dx2 = dx * dx;
    if (dx2 == 0) return Intercept::ZeroDivisor;
    double w = 1 + dy * dy / dx2;
    double x = (2 * dy * dy * sx - 2 * dx * dy * sy) / dx2;
    double c = (sy * dx - sx * dy) * (sy * dx - sx * dy) / dx2 - u2;
    double disc = x * x - 4 * w * c;
    if (disc < 0) return Intercept::NoSolution;
    if (w == 0) return Intercept::ZeroDivisor;
    double v = (x + std::sqrt(disc)) / (2 * w);
    if (dx < 0) v = -v;
    *vx = v;
    // Equal speeds leave no relative motion along this axis, so tau has no value.
    if (*vx == sx) return Intercept::ZeroDivisor;
    double tau = dx / (*vx - sx);
    if (tau == 0) return Intercept::ZeroDivisor;
    *vy = (dy + tau * sy) / tau;
  } else {
    double dy2 = dy * dy;
    if (dy2 == 0) return Intercept::ZeroDivisor;
    double w = 1 + dx * dx / dy2;
    double x = (2 * dx * dx * sy - 2 * dx * dy * sx) / dy2;
    double c = (sy * dx - sx * dy) * (sy * dx - sx * dy) / dy2 - u2;
    double disc = x * x - 4 * w * c;
    if (disc < 0) return Intercept::NoSolution;
    if (w == 0) return Intercept::ZeroDivisor;
    double v = (x + std::sqrt(disc)) / (2 * w);
    if (dy < 0) v = -v;
    *vy = v;
    if (*vy == sy) return Intercept::ZeroDivisor;
    double tau = dy / (*vy - sy);
    if (tau == 0) return Intercept::ZeroDivisor;
    *vx = (dx + tau * sx) / tau;
  }
  return Intercept::Done;
}

// False for a null run, a run without a command or a command without a move.
bool StopsAtTarget(const cCmdRun* run) {
  const cEdMove* move = run && run->lpCmd ? run->lpCmd->m_pMove.get() : nullptr;
  return move && nm::move::StopOnArrival(*move) != 0;
}

// Heroes keep their own screen position update. The target passed in may be null.
void RefreshScreen(cGameObj* obj) {
  if (!obj) return;
  if (auto* hero = dynamic_cast<cHero*>(obj))
    hero->UpdateScreenPos();
  else
    obj->UpdateScreenPos();
}

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

// ------------------------------------------------------------ object steps

int cGameObj::StepY(int nMode) { return StepYOf(*this, CurrentWorld().m_ScrollY, Stage.m_StepCap, nMode); }

// Fliers get no gravity. Others gain one stage gravity step of downward speed per call.
void cGameObj::ApplyGravity() {
  if (!IsFlying()) m_dVY += Stage.m_GravityStep;
}

void cGameObj::ApplyFriction(double* v, int bOn) {
  if (!bOn) return;
  if (*v > 0) {
    *v -= m_dDecel;
    if (*v < 0) *v = 0;
  } else if (*v < 0) {
    *v += m_dDecel;
    if (*v > 0) *v = 0;
  }
}

// Shares nPower over the axes in proportion to |dx| and |dy|, then turns each share d into the v ≥
// 0 with n·v² + v = 32·|d|. For example, nPower 5, dx 1, dy 7 and n = 1 give a share of 0.625, √81
// = 9 and vx = 4. A zero direction stops both axes. A zero power leaves the velocities untouched.
void cGameObj::SplitSpeed(double* vx, double* vy, int8_t nPower, double dx, double dy) {
  if (nPower == 0) return;
  double s = std::fabs(dx) + std::fabs(dy);
  if (s == 0) {
    *vx = 0;
    *vy = 0;
    return;
  }
  double n = N();
  auto velocity = [n](double d) {
    if (d == 0) return 0.0;
    double v = (std::sqrt(1 + 128 * n * std::fabs(d)) - 1) / (2 * n);
    return d < 0 ? -v : v;
  };
  *vx = velocity(nPower * dx / s);
  *vy = velocity(nPower * dy / s);
}

// Aims from the screen centre at (tx, ty). On arrival with a stop-on-arrival move, it first
// refreshes both screen positions unless bKeepScreen is set, then snaps the centre to the
// truncated target.
int cGameObj::ApproachPoint2D(cCmdRun* run, cGameObj* target, double tx, double ty, int bFlag, int bArrive,
                              int bKeepScreen) {
  int arrived = ApproachCore(&run->dMoveVX, &run->dMoveVY, &run->nFaceReq, target, ScreenCenterX(), ScreenCenterY(), tx,
                             ty, run->dSpeed, bFlag, 0, bArrive);
  if (arrived && StopsAtTarget(run)) {
    if (!bKeepScreen) {
      RefreshScreen(this);
      RefreshScreen(target);
    }
    SetCenterAndStop(TruncToInt(tx), TruncToInt(ty), run);
  }
  return arrived;
}

// As ApproachPoint2D, along x only. The y form follows the same way.
int cGameObj::ApproachPointX(cCmdRun* run, cGameObj* target, double tx, int bFlag, int bArrive, int bKeepScreen) {
  int arrived = ApproachCoreX(&run->dMoveVX, &run->dMoveVY, &run->nFaceReq, target, ScreenCenterX(), tx, run->dSpeed,
                              bFlag, bArrive);
  if (arrived && StopsAtTarget(run)) {
    if (!bKeepScreen) {
      RefreshScreen(this);
      RefreshScreen(target);
    }
    SetCenterXAndStop(TruncToInt(tx), run);
  }
  return arrived;
}

int cGameObj::ApproachPointY(cCmdRun* run, cGameObj* target, double ty, int bFlag, int bArrive, int bKeepScreen) {
  int arrived = ApproachCoreY(&run->dMoveVX, &run->dMoveVY, &run->nFaceReq, target, ScreenCenterY(), ty, run->dSpeed,
                              bFlag, bArrive);
  if (arrived && StopsAtTarget(run)) {
    if (!bKeepScreen) {
      RefreshScreen(this);
      RefreshScreen(target);
    }
    SetCenterYAndStop(TruncToInt(ty), run);
  }
  return arrived;
}

// A relative target is the run's offset from the current screen centre. An absolute axis keeps the
// value passed in.
void cGameObj::MoveToPoint(double* tx, double* ty, cCmdRun* run, int bAbsX, int bAbsY) {
  if (!bAbsX) *tx = run->nTargetDX + ScreenCenterX();
  if (!bAbsY) *ty = run->nTargetDY + ScreenCenterY();
}

// ------------------------------------------------------------- arithmetic

double WaveCos(int a, int b, double* phase, double step, double offset) {
  // k turns b degrees into radians. The result is the change of a·sin(k·t) over one sub-step,
  // a·k·cos(k·t)/n. The phase wraps by a single subtraction of 360·n.
  double n = N();
  double k = b * kPi / 180;
  double t = *phase / n + offset;
  double v = k * a * std::cos(k * t) / n;
  *phase += step;
  if (*phase >= 360 * n) *phase -= 360 * n;
  return v;
}

// The second change of a·sin(k·t) per sub-step: −a·k²·sin(k·t)/n².
double WaveSin(int a, int b, double* phase, double step, double offset) {
  double n = N();
  double k = b * kPi / 180;
  double t = *phase / n + offset;
  double v = -(a * k * k * std::sin(k * t)) / (n * n);
  *phase += step;
  if (*phase >= 360 * n) *phase -= 360 * n;
  return v;
}

// A negative speed, unless bNoFlee is set, flees diagonally. Otherwise the speed is spread along
// the unit vector to the target. The scroll speed is then added, subtracted or solved around,
// depending on the relative-move switch and whether the target scrolls with the screen.
int ApproachCore(double* vx, double* vy, int* dir, cGameObj* target, double x, double y, double tx, double ty,
                 double speed, int bFlag, int bNoFlee, int bArrive) {
  double dx = tx - x, dy = ty - y;
  double sx = SpeedX(), sy = SpeedY();
  *vx = 0;
  *vy = 0;
  // A target level with the object on an axis counts as behind it, so the flee takes the positive
  // direction there.
  if (!bNoFlee && speed < 0) {
    double s = -speed * kOneOverSqrt2;
    *vx = x >= tx ? s : -s;
    *vy = y >= ty ? s : -s;
    *dir = DirOf(*vx);
    // Unlike the chase below, the scroll is subtracted here when bFlag and the target's scroll
    // sync differ.
    if (RelativeSwitch()) {
      *vx += sx;
      *vy += sy;
    } else if (target && ((bFlag && !target->ScrollSync()) || (!bFlag && target->ScrollSync()))) {
      *vx -= sx;
      *vy -= sy;
    }
    return 0;
  }
  // On the target itself, d becomes 1 so that the velocity comes out as zero rather than a
  // division by zero.
  double d = std::sqrt(dx * dx + dy * dy);
  if (d == 0) d = 1;
  *vx = speed * dx / d;
  *vy = speed * dy / d;
  if (RelativeSwitch()) {
    *vx += sx;
    *vy += sy;
  } else if (target) {
    if (!target->ScrollSync()) {
      *vx -= sx;
      *vy -= sy;
    } else if (!bFlag && (sx != 0 || sy != 0)) {
      double keepX = *vx, keepY = *vy;
      Intercept r = SolveIntercept(vx, vy, dx, dy, sx, sy);
      // Returns with dir left as it was and the velocities as far as the solver wrote them.
      if (r == Intercept::ZeroDivisor) return 0;
      // Too slow to meet a target that moves with the screen: head for
      // where it is now.
      if (r == Intercept::NoSolution) {
        *vx = keepX;
        *vy = keepY;
      }
    }
  }
  *dir = DirOf(*vx);
  // Inclusive on both axes: with dx 3, dy 4 and speed 5, the object arrives.
  if (bArrive && std::fabs(dx) <= std::fabs(speed) && std::fabs(dy) <= std::fabs(speed)) return 1;
  return 0;
}

// Ties move negative, facing 1. Unlike ApproachCore, arrival is strict: a distance equal to the
// speed is not yet arrival.
int ApproachCoreX(double* vx, double* vy, int* dir, cGameObj* target, double x, double tx, double speed, int bFlag,
                  int bArrive) {
  *vx = x < tx ? speed : -speed;
  *dir = x < tx ? 2 : 1;
  if (!bFlag && target && target->ScrollSync() && RelativeSwitch()) *vx += SpeedX();
  *vy = 0;
  return bArrive && std::fabs(x - tx) < std::fabs(speed) ? 1 : 0;
}

int ApproachCoreY(double* vx, double* vy, int* dir, cGameObj* target, double y, double ty, double speed, int bFlag,
                  int bArrive) {
  *vy = y < ty ? speed : -speed;
  *dir = 0;
  if (!bFlag && target && target->ScrollSync() && RelativeSwitch()) *vy += SpeedY();
  *vx = 0;
  return bArrive && std::fabs(y - ty) < std::fabs(speed) ? 1 : 0;
}

double PerSubStep(double x) { return x / N() * (1.0 / 60); }

// h is half the size rounded down, and c the centre. With bBoth set and no extensions, the span is
// the whole c − h .. c + h. Otherwise each end stays at c unless its extension is nonzero. For
// example, nStart 10, nSize 32, nExtLo 0 and nExtHi 8 give lo 26 and hi 50.
void CalcSpan(int* lo, int* hi, int nStart, int nSize, int nExtLo, int nExtHi, int bBoth) {
  int h = nSize >> 1;
  int c = nStart + h;
  if (bBoth && nExtLo == 0 && nExtHi == 0) {
    *lo = c - h;
    *hi = c + h;
    return;
  }
  *lo = nExtLo != 0 ? c - h - nExtLo : c;
  *hi = nExtHi != 0 ? c + h + nExtHi : c;
}

// Overlap of the span with the partner's pLo..pHi shifted by pOfs. The height rule drops the shift
// from the upper test when the partner's box height plus pOfs plus 1 reaches its picture height.
int SpanOverlap(int nStart, int nSize, int pLo, int pHi, int pOfs, int nExtLo, int nExtHi, int bBoth, int bHeightRule,
                const cGameObj* partner) {
  int lo = 0, hi = 0;
  CalcSpan(&lo, &hi, nStart, nSize, nExtLo, nExtHi, bBoth);
  bool first = lo <= pHi - pOfs;
  if (!nm::sys::DistanceSpanSwitch(SystemData) && bHeightRule && partner &&
      TruncToInt(partner->m_dBottom - partner->m_dY) + pOfs + 1 >= partner->PicH())
    first = lo <= pHi;
  return first && pLo + pOfs <= hi ? 1 : 0;
}

// ---------------------------------------------------------------- searches

int PassesCharaFilter(const cCharaBase* c, const CharaFilter& f) {
  // Null never matches. The tests stop at the first failing one.
  if (!c) return 0;
  if (f.bFaction && nm::chara::SearchFaction(c->m_Def) != f.nFaction) return 0;
  if (c->m_bDead) return 0;
  if (f.bExclId && c->m_nID == f.nId) return 0;
  if (f.bExclInv1 && c->m_Def.m_Invincible == nm::chara::kInvincibleShotsHit) return 0;
  if (f.bExclInv2 && c->m_Def.m_Invincible == nm::chara::kInvincibleShotsPass) return 0;
  if (f.bExclBlock && c->m_Def.m_BlockChara) return 0;
  // Comparison codes 0 to 5 are ==, !=, >=, <=, > and <. Code 6 is "divides evenly" and code 7 is
  // "does not". A zero divisor counts as dividing for 6 and not for 7. Any other code matches
  // nothing.
  if (f.bVar) {
    // A variable number outside the character's variables matches nothing.
    if (f.nVar < 0 || static_cast<size_t>(f.nVar) >= c->m_Vars.size()) return 0;
    int64_t v = c->m_Vars[static_cast<size_t>(f.nVar)];
    int64_t b = f.nValue;
    bool ok = false;
    switch (f.nCmp) {
      case 0: ok = v == b; break;
      case 1: ok = v != b; break;
      case 2: ok = v >= b; break;
      case 3: ok = v <= b; break;
      case 4: ok = v > b; break;
      case 5: ok = v < b; break;
      case 6: ok = b == 0 || Abs64(v) % Abs64(b) == 0; break;
      case 7: ok = b != 0 && Abs64(v) % Abs64(b) != 0; break;
      default: ok = false; break;
    }
    if (!ok) return 0;
  }
  return 1;
}

// Distance is |Δx| + |Δy| between screen centres, in 64 bits. Ties keep the earlier character in
// the list. Mode 0 tries active on-screen characters first, then active off-screen ones. Mode 1
// takes any active character and mode 2 only on-screen ones. Other modes find nothing.
cCharaBase* FindNearestChara(int x, int y, const CharaPtrList& list, int nMode, const CharaFilter& filter) {
  auto nearest = [&](auto&& accept) -> cCharaBase* {
    cCharaBase* best = nullptr;
    int64_t bestDist = 0;
    for (cCharaBase* c : list) {
      if (!PassesCharaFilter(c, filter) || !accept(c)) continue;
      int64_t d =
          Abs64(static_cast<int64_t>(c->ScreenCenterX()) - x) + Abs64(static_cast<int64_t>(c->ScreenCenterY()) - y);
      if (!best || d < bestDist) {
        best = c;
        bestDist = d;
      }
    }
    return best;
  };
  switch (nMode) {
    case 0:
      if (cCharaBase* c = nearest([](cCharaBase* c) { return c->m_bActive && c->OnScreenFlag(); })) return c;
      return nearest([](cCharaBase* c) { return c->m_bActive && !c->OnScreenFlag(); });
    case 1: return nearest([](cCharaBase* c) { return c->m_bActive != 0; });
    case 2: return nearest([](cCharaBase* c) { return c->m_bActive && c->OnScreenFlag(); });
    default: return nullptr;
  }
}

// Skips only invincibility kInvincibleShotsPass. Mode 2 applies when the stage counts on-screen
// hits only, mode 0 otherwise.
cCharaBase* FindNearestCharaTo(int x, int y, const CharaPtrList& list) {
  CharaFilter f;
  f.bExclInv2 = 1;
  return FindNearestChara(x, y, list, Stage.m_OnScreenHitsOnly ? 2 : 0, f);
}

cCharaBase* FindNearestCharaToMe(const cGameObj& me, const CharaPtrList& list) {
  return FindNearestCharaTo(me.ScreenCenterX(), me.ScreenCenterY(), list);
}

// The first character in list order that passes the filter.
cCharaBase* FindCharaInList(const CharaPtrList& list, const CharaFilter& filter) {
  for (cCharaBase* c : list)
    if (PassesCharaFilter(c, filter)) return c;
  return nullptr;
}

// Before initialisation, the index is returned unchanged. Otherwise the preferred surface is taken
// when it is in the table and holds pixels, else the other one. The fallback itself is not tested.
// For example, index 3 with bPreferAlt and surface 21 empty gives 3.
int PickSurfaceIndex(int nIndex, int bPreferAlt) {
  if (!bDDInitDone) return nIndex;
  auto holds = [](int i) { return i >= 0 && i < kSurfaceTableSize && SurfaceTable[i].Pixels() != nullptr; };
  if (!bPreferAlt) return holds(nIndex) ? nIndex : nIndex + 18;
  return holds(nIndex + 18) ? nIndex + 18 : nIndex;
}
