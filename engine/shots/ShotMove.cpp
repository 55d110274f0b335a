/*
 * Steers a shot according to the move kind in its definition: it can aim once at a target, home in
 * over a span of sub-steps, weave in a wave, or drop into a fall. RunShotMove picks the routine
 * from m_ShotMove. The aim, home and fall routines share m_nCount, m_nTurnStart, m_nTurnEnd and
 * m_bTurnDone as a per-shot timer, which they set up on the call where m_nCount is 0. Targets come
 * from small finders: the first player, the nearest character of a faction group, or the shot's
 * own target if it is still alive. When m_bAccel is set, each new velocity also goes through
 * SplitSpeed into m_dVX2/m_dVY2.
 */
#include "engine/shots/ShotMove.h"

#include <cmath>

#include "base/Text.h"
#include "data/Stage.h"
#include "engine/Names.h"
#include "engine/StepMath.h"
#include "engine/World.h"
#include "engine/objects/CharaBase.h"
#include "engine/objects/Motion.h"
#include "engine/shots/Shot.h"

namespace {

// The flight speed per sub-step, fixed in the first sub-step.
void ComputeSpeed(cShot* s) {
  // Example: ShotSpeed 30, ShotSpeedStep 5 and spawn tag 2 give 40 * 0.1 = 4 per step, which is
  // then shared out over SubStepsF() sub-steps.
  s->m_dSpeed = (s->m_ShotDef.m_ShotSpeed + s->m_ShotDef.m_ShotSpeedStep * s->m_nSpawnTag) * 0.1 / SubStepsF();
}

// A distance in half-blocks as sub-steps at the shot's speed.
int DistanceSteps(const cShot* s, int halfBlocks) {
  // A zero speed would divide by zero, so it counts as no distance.
  if (s->m_dSpeed == 0) return 0;
  // Example: 3 half-blocks at a speed of 2 give 16 * 3 / 2 = 24 sub-steps.
  return TruncToInt(16.0 * halfBlocks / s->m_dSpeed);
}

// Null when no player exists.
cCharaBase* HeroTarget() { return Player.empty() ? nullptr : &Player[0]; }

// The nearest character of faction group g; a group outside the lists has none.
cCharaBase* NearestOfGroup(cShot* s, int group) {
  const cVector<CharaPtrList>& lists = CurrentWorld().m_FactionCharas;
  if (group < 0 || static_cast<size_t>(group) >= lists.size()) return nullptr;
  // The screen position is refreshed before it is compared with the characters' positions.
  s->UpdateScreenPos();
  return FindNearestCharaToMe(*s, lists[static_cast<size_t>(group)]);
}

cCharaBase* LiveTarget(cShot* s) { return s->m_lpTarget && !s->m_lpTarget->m_bDead ? s->m_lpTarget : nullptr; }

void AimAt(cShot* s, cCharaBase* target) {
  s->UpdateScreenPos();
  int dir = 0;
  // The direction result is not used; only the velocity toward the target's centre is kept, and it
  // is written straight into the flight velocity.
  ApproachCore(&s->m_dFlyVX, &s->m_dFlyVY, &dir, target, s->ScreenCenterX(), s->ScreenCenterY(),
               target->ScreenCenterX(), target->ScreenCenterY(), s->m_dSpeed, s->ScrollSync(), 0, 0);
  if (s->m_bAccel) s->SplitSpeed(&s->m_dVX2, &s->m_dVY2, s->m_dFlyVX, s->m_dFlyVY);
}

template <class Find>
void Aim(cShot* s, Find find) {
  // Once the turn has happened, later calls do nothing and m_nCount stops advancing.
  if (s->m_bTurnDone) return;
  if (s->m_nCount == 0) {
    ComputeSpeed(s);
    if (nm::shot::MoveParam(s->m_ShotDef, 0) != 0)
      s->m_nTurnStart = DistanceSteps(s, nm::shot::MoveParam(s->m_ShotDef, 0));
  }
  // The aim happens on exactly one count. The turn is marked done even when the finder returns
  // null, so a shot without a target flies on unchanged.
  if (s->m_nCount == s->m_nTurnStart) {
    if (cCharaBase* t = find()) AimAt(s, t);
    s->m_bTurnDone = 1;
  }
  ++s->m_nCount;
}

template <class Find>
void Home(cShot* s, Find find) {
  if (s->m_bTurnDone) return;
  if (s->m_nCount == 0) {
    ComputeSpeed(s);
    if (nm::shot::MoveParam(s->m_ShotDef, 0) != 0)
      s->m_nTurnStart = DistanceSteps(s, nm::shot::MoveParam(s->m_ShotDef, 0));
    if (nm::shot::MoveParam(s->m_ShotDef, 1) != 0)
      s->m_nTurnEnd = DistanceSteps(s, nm::shot::MoveParam(s->m_ShotDef, 1));
  }
  // The end check comes before the start check, so when m_nTurnEnd is at or below m_nTurnStart the
  // shot never turns.
  if (s->m_nCount >= s->m_nTurnEnd) {
    s->m_bTurnDone = 1;
    ++s->m_nCount;
    return;
  }
  // From m_nTurnStart up to m_nTurnEnd, the shot re-aims on every sub-step at whatever target the
  // finder returns.
  if (s->m_nCount >= s->m_nTurnStart) {
    if (cCharaBase* t = find()) {
      s->UpdateScreenPos();
      HomingTurn(s, t);
    }
  }
  ++s->m_nCount;
}

}  // namespace

void MoveAimHero(cShot* s) {
  Aim(s, [] { return HeroTarget(); });
}
void MoveAimNearest(cShot* s) {
  Aim(s, [s] { return NearestOfGroup(s, nm::shot::MoveParam(s->m_ShotDef, 1)); });
}
void MoveAimTarget(cShot* s) {
  Aim(s, [s] { return LiveTarget(s); });
}
void MoveHomeHero(cShot* s) {
  Home(s, [] { return HeroTarget(); });
}
void MoveHomeNearest(cShot* s) {
  Home(s, [s] { return NearestOfGroup(s, nm::shot::MoveParam(s->m_ShotDef, 2)); });
}
void MoveHomeTarget(cShot* s) {
  Home(s, [s] { return LiveTarget(s); });
}

void HomingTurn(cShot* s, cCharaBase* target) {
  double vx = 0, vy = 0;
  int dir = 0;
  ApproachCore(&vx, &vy, &dir, target, s->ScreenCenterX(), s->ScreenCenterY(), target->ScreenCenterX(),
               target->ScreenCenterY(), s->m_dSpeed, s->ScrollSync(), 0, 0);
  // When accelerating, the flight velocity jumps to the new heading only on the first turn step.
  // After that, only the SplitSpeed target in m_dVX2/m_dVY2 follows the target.
  if (!s->m_bAccel || s->m_nCount == s->m_nTurnStart) {
    s->m_dFlyVX = vx;
    s->m_dFlyVY = vy;
  }
  if (s->m_bAccel) s->SplitSpeed(&s->m_dVX2, &s->m_dVY2, vx, vy);
}

void MoveWave(cShot* s) {
  cEdShot& d = s->m_ShotDef;
  const int b = nm::shot::MoveParam(d, 1);
  // With b == 0 there is also no division by b when the phase is set up.
  if (b == 0) return;  // no angular speed: the wave has no period and the shot flies straight
  const double n = SubStepsF();
  if (s->m_nCount == 0) {
    // The amplitude is scaled by 16 in the shot's own definition, once only, because m_nCount
    // becomes 1 straight afterwards.
    nm::shot::MoveParam(d, 0) = static_cast<int16_t>(nm::shot::MoveParam(d, 0) * 16);
    s->m_nCount = 1;
    // Example: a start angle of 90 on a shot facing left gives a = 270; with b = 30 the phase
    // starts at 9 * SubStepsF().
    double a = nm::shot::MoveParam(d, 2) + (s->m_bFaceRight ? 0 : 180);
    s->m_dWavePhase = n * (a / b);
    double dir = std::atan2(s->m_dFlyVY, s->m_dFlyVX);
    // atan2 returns values in (-π, π]; this maps them to [0, 2π).
    if (dir < 0) dir += 2 * kPi;
    // The wave pushes at right angles to the flight direction, 90 degrees behind it.
    double side = dir - kPi / 2;
    s->m_dWaveCos = std::cos(side);
    s->m_dWaveSin = std::sin(side);
    double w = WaveCos(nm::shot::MoveParam(d, 0), b, &s->m_dWavePhase, 1, 0);
    s->m_dFlyVX += w * s->m_dWaveCos;
    s->m_dFlyVY += w * s->m_dWaveSin;
  } else {
    double w = WaveSin(nm::shot::MoveParam(d, 0), b, &s->m_dWavePhase, 1, 0);
    auto add = [](double* v, double dv) {
      // A component that would change sign stops at zero instead. Example: v = -0.5 plus dv = 0.8
      // gives 0, not 0.3. From zero, the next push applies freely.
      double nv = *v + dv;
      *v = (*v < 0 && nv > 0) || (*v > 0 && nv < 0) ? 0 : nv;
    };
    add(&s->m_dFlyVX, w * s->m_dWaveCos);
    add(&s->m_dFlyVY, w * s->m_dWaveSin);
  }
  if (s->m_bAccel) s->SplitSpeed(&s->m_dVX2, &s->m_dVY2, s->m_dFlyVX, s->m_dFlyVY);
}

void MoveFall(cShot* s) {
  if (s->m_bTurnDone) return;
  if (s->m_nCount == 0) {
    ComputeSpeed(s);
    if (nm::shot::MoveParam(s->m_ShotDef, 0) != 0)
      s->m_nTurnStart = DistanceSteps(s, nm::shot::MoveParam(s->m_ShotDef, 0));
  }
  if (s->m_nCount >= s->m_nTurnStart) {
    // The current vertical flight speed carries over into the falling motion, so the drop starts
    // smoothly.
    s->m_dVY = s->m_dFlyVY;
    s->SetFlying(0);
    s->m_bTurnDone = 1;
  }
  ++s->m_nCount;
}

void RunShotMove(cShot* s) {
  switch (s->m_ShotDef.m_ShotMove) {
    case 1: MoveAimHero(s); break;
    case 2: MoveAimNearest(s); break;
    case 3: MoveAimTarget(s); break;
    case 4: MoveHomeHero(s); break;
    // Kinds 5 and 7 share the nearest-of-group homing; any other kind leaves the shot's motion
    // alone.
    case 5:
    case 7: MoveHomeNearest(s); break;
    case 6: MoveHomeTarget(s); break;
    case 8: MoveWave(s); break;
    case 9: MoveFall(s); break;
    default: break;
  }
}
