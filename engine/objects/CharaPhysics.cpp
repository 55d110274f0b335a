// Movement and physics shared by the running characters: unit conversions,
// the move and jump initialisation of command runs, gravity, landing and
// ceiling contact, riding, hit and skill points with their gauges, and
// knock-back with its decay.
#include <algorithm>
#include <cstdint>
#include <functional>

#include "base/Text.h"
#include "data/CommandTables.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/StepMath.h"
#include "engine/World.h"
#include "engine/flow/FlowRun.h"
#include "engine/flow/Triggers.h"
#include "engine/objects/BlockMap.h"
#include "engine/objects/CharaBase.h"
#include "engine/objects/CharaMath.h"

namespace {

// value + step × clone index, both signed 16-bit.
int CloneScaled(int16_t base, int16_t step, int16_t clone) { return step * clone + base; }

// Values within 1e-8 of zero count as having no sign in Opposite.
constexpr double kEps = 1e-8;

// This is true only when both values have a sign beyond kEps and the signs differ. For example,
// (0.5, −0.3) is true, but (0.5, −1e-9) and (0, −2) are false.
bool Opposite(double a, double b) { return (a > kEps && b < -kEps) || (a < -kEps && b > kEps); }

void StartGauge(GaugeAnim& g, int delta, int value, int max) {
  // A zero delta leaves the gauge running as it was.
  if (delta == 0) return;
  // A maximum of 0 or below (bad data) has no bar to animate.
  if (max <= 0) return;
  g.nFrames = 120;
  // The bar is 50 units long, and the product is taken in 64 bits so a large value cannot
  // overflow. For example, value 30 with max 60 starts at 25.
  g.nStartLength = static_cast<int32_t>(static_cast<int64_t>(value) * 50 / max);
  g.dChange = static_cast<double>(delta) * 50 / max;
  g.dPerFrame = g.dChange * (1.0 / 60);
}

// HP or SP + delta, an increase limited to the room left, clamped to 0..max
// (in 64 bits: data may hold any int32). Returns the delta used.
int AddClamped(int32_t& value, int delta, int32_t max) {
  int64_t d = delta;
  // Only an increase is trimmed, to max − value. For example, value 90, max 100 and delta +25 use
  // 10 and end at 100. A decrease is not trimmed: value 5 and delta −20 clamp to 0 but still
  // return −20.
  if (d > 0) d = std::min<int64_t>(d, static_cast<int64_t>(max) - value);
  int64_t v = static_cast<int64_t>(value) + d;
  v = std::min<int64_t>(v, max);
  v = std::max<int64_t>(v, 0);
  value = static_cast<int32_t>(v);
  return static_cast<int>(d);
}

}  // namespace

double ScaleAccel(int16_t a) { return ScaleAccel(a, Stage.m_SubStepsSq); }

// The last argument tells JumpStartSpeed whether this object is the hero.
double cCharaBase::JumpSpeed(double h) const {
  return JumpStartSpeed(h, Stage.m_GravityStep, Stage.m_Gravity, m_nObjKind == kObjHero);
}

double cCharaBase::JumpSpeedHbl(int8_t k) const { return JumpSpeed(HblToPixels(k)); }

int cCharaBase::FramesFromSpeed(double v) { return FramesToApex(v, Stage.m_GravityStep, SubStepsFAtLeastOne()); }

// The chain runs from height (in Hbl units) to pixels, then to a start speed, then to frames to
// the apex, then to time units.
int cCharaBase::JumpFrames(int8_t k) const { return JumpTimeUnits(FramesFromSpeed(JumpSpeedHbl(k)), SubSteps()); }

// ------------------------------------------------------- move initialisation

void ConvertMoveSpec(cCmdRun* run, cFlowCmd* cmd, int16_t clone) {
  const auto& mv = cmd->m_pMove;
  if (!mv) return;
  const int step = mv->m_DistanceStep;
  const int base = mv->m_Distance;
  // When the step is 0, the clone index plays no part.
  const int scaled = step == 0 ? base : CloneScaled(mv->m_Distance, mv->m_DistanceStep, clone);
  // Unit 1 is taken as pixels; any other unit multiplies by 16. For example, distance 3, step 2,
  // clone 4 and unit 0 give 11, then d 176.
  const double d = mv->m_DistanceUnit == 1 ? scaled : 16.0 * scaled;
  // Mode 1 derives the speed from the time and mode 2 derives the time from the speed. Any other
  // mode keeps both as the command set them.
  switch (nm::move::TimeMode(*mv)) {
    case 1:
      // A time of 0 covers the distance in the one execution it gets.
      run->dSpeed = d / (run->nFrames != 0 ? run->nFrames : 1);
      break;
    case 2: {
      // No speed never arrives: the command ends at once.
      int frames = run->dSpeed != 0 ? TruncToInt(d / run->dSpeed) : 0;
      // A negative distance or speed gives a negative count. It is flipped positive unless the
      // system allows negative times.
      if (frames < 0 && !nm::sys::NegativeTime(SystemData)) frames = -frames;
      run->nFrames = frames;
      break;
    }
    default: break;
  }
}

void InitMoveTimed(cCmdRun* run, cCharaBase* chara) {
  const auto& mv = run->lpCmd->m_pMove;
  // The character's spawn tag serves as the clone index, and time mode 0 leaves the run's speed
  // and frames untouched.
  if (mv && nm::move::TimeMode(*mv) != 0) ConvertMoveSpec(run, run->lpCmd, chara->m_nSpawnTag);
}

void InitMoveHoming(cCmdRun* run, cCharaBase* chara) {
  const auto& mv = run->lpCmd->m_pMove;
  if (!mv) return;
  // Example: Slow 2, step 1, tag 3 and 4 sub-steps give a radius of 20.
  run->nRadius = CloneScaled(nm::move::Slow(*mv), nm::move::SlowStep(*mv), chara->m_nSpawnTag) * SubSteps();
  if (nm::move::TimeMode(*mv) != 0) ConvertMoveSpec(run, run->lpCmd, chara->m_nSpawnTag);
}

void InitMoveCircle(cCmdRun* run, cCharaBase* chara) {
  const auto& mv = run->lpCmd->m_pMove;
  if (!mv) return;
  const int n = SubSteps();
  const int16_t clone = chara->m_nSpawnTag;
  int offset = 0;
  // Facing 1 with MirrorX swaps move kinds 0 and 1 and turns both angles by 180. MirrorY swaps the
  // kinds again, so with both set the kind is restored but the 180 offset stays.
  if (chara->m_Def.m_Facing == 1) {
    if (mv->m_MirrorX) {
      run->nMoveKind = run->nMoveKind == 0 ? 1 : run->nMoveKind == 1 ? 0 : run->nMoveKind;
      offset = 180;
    }
    if (mv->m_MirrorY) run->nMoveKind = run->nMoveKind == 0 ? 1 : run->nMoveKind == 1 ? 0 : run->nMoveKind;
  }
  // The radius is kept in 0..20 cells before scaling. For example, 3 cells with 2 sub-steps give
  // 3·16·2 = 96.
  const int radius = std::clamp(CloneScaled(nm::move::Slow(*mv), nm::move::SlowStep(*mv), clone), 0, 20);
  run->nRadius = radius * 16 * n;
  run->nAngleFrom = (offset + CloneScaled(mv->m_Angle, mv->m_AngleStep, clone)) * n;
  run->nAngleTo = (offset + CloneScaled(mv->m_Distance, mv->m_DistanceStep, clone)) * n;
  // The sweep compares the raw Distance and Angle fields rather than the clone-scaled ones. For
  // example, Angle 0, Distance 90 and 2 sub-steps give angles 0 to 180 and a sweep of 180.
  const int angle = mv->m_Distance > mv->m_Angle ? run->nAngleTo - run->nAngleFrom : run->nAngleFrom - run->nAngleTo;
  const double N = SubStepsFAtLeastOne();
  switch (nm::move::TimeMode(*mv)) {
    // Here mode 0 derives the speed from the time, unlike ConvertMoveSpec. For example, a sweep of
    // 180 over 30 frames with 2 sub-steps gives 3. Mode 1's frame count is always made
    // non-negative.
    case 0: run->dSpeed = static_cast<double>(angle) / (run->nFrames != 0 ? run->nFrames : 1) / N; break;
    case 1: {
      int frames = run->dSpeed != 0 ? TruncToInt(angle / run->dSpeed / N) : 0;
      run->nFrames = frames < 0 ? -frames : frames;
      break;
    }
    default: break;
  }
}

void InitJumpCmd(cCmdRun* run, cCharaBase* chara) {
  cFlowCmd& cmd = *run->lpCmd;
  const int8_t height = static_cast<int8_t>(cmd.m_Params.At(kJumpParamHeight));
  run->dSpeed = chara->JumpSpeedHbl(height);
  // The computed time is written back into the command's time base. nFrames is then that time base
  // × sub-steps × 6; for example, 5 with 2 sub-steps gives 60.
  nm::cmd::TimeBase(cmd) = static_cast<int16_t>(chara->JumpFrames(height));
  run->nFrames = nm::cmd::TimeBase(cmd) * SubSteps() * 6;
}

// This table is indexed by command kind, and a null entry means the kind needs no move
// initialisation.
MoveInit MoveInitTable[kCharaCmdKinds] = {
    nullptr,        nullptr,       InitMoveTimed, InitMoveTimed, InitMoveCircle, InitMoveTimed,
    InitMoveHoming, InitMoveTimed, nullptr,       nullptr,       InitJumpCmd,
};

// ------------------------------------------------------------------ placing

void cCharaBase::PlaceAtBlockX(int col) {
  // Without a play scene, the default map margin is used. The object is placed as if at scale 1
  // and then moved to keep its centre at the current scale.
  const int margin = PlayScene ? PlayScene->m_ScrollX.m_nMargin : kMapMarginCells;
  m_dX = CellStart(col + margin) + m_nBasePicOfsX + 0.5;
  KeepCenterX(Scale(), 1);
  ClampX();
}

void cCharaBase::PlaceAtBlockY(int row) {
  const int margin = PlayScene ? PlayScene->m_ScrollY.m_nMargin : kMapMarginCells;
  // Like PlaceAtBlockX, the row is placed at scale 1, and then the foot is kept for the current
  // scale.
  m_dY = CellStart(row + margin) + m_nBasePicOfsY;
  KeepFootOnScale(Scale(), 1);
  ClampY();
}

void cCharaBase::PlaceAtBlock(int col, int row) {
  PlaceAtBlockX(col);
  PlaceAtBlockY(row);
}

void cCharaBase::KeepFootOnScale(int nNew, int nOld) {
  if (nNew == nOld) return;
  const int d = nNew - nOld;
  // With foot scaling, the top moves up by d base heights; for example, scale 1 to 3 with base
  // height 32 moves up 64. Otherwise it moves by d × (picture height − picture offset Y).
  if (nm::sys::FootScaling(SystemData)) {
    m_dY = m_dY - d * m_nBaseH;
  } else {
    m_dY = m_dY - d * m_nBasePicH + d * m_nBasePicOfsY;
  }
  ClampY();
}

// ------------------------------------------------------- gravity and contact

void cCharaBase::ApplyCharaGravity() { ApplyCharaGravity(Stage.m_GravityStep); }

int cCharaBase::IsOnGround() const {
  // Riding counts as standing on ground, and having no foot block counts as being in the air.
  if (m_bRiding) return 1;
  if (!m_lpFootBlock) return 0;
  // The foot block is normally a cell of the block map (whose conditions
  // count); any other definition is tested by its hit kind and exception.
  const std::less_equal<const cBlockDef*> le;
  if (!BlockMap.empty() && le(&BlockMap.front(), m_lpFootBlock) && le(m_lpFootBlock, &BlockMap.back())) {
    // Only a pointer inside BlockMap's storage is cast to a cell, so the cell's own side
    // conditions decide.
    return static_cast<const cBlockCell*>(m_lpFootBlock)->HitType(m_nBlockSide) != 0 ? 1 : 0;
  }
  // A block whose exception side equals the object's block side never counts as ground.
  if (nm::block::ExceptionSide(*m_lpFootBlock) == m_nBlockSide) return 0;
  return nm::block::HitKind(*m_lpFootBlock) != 0 ? 1 : 0;
}

void cCharaBase::Land() {
  m_dVY = 0;
  m_dVY2 = 0;
  m_nWallD = 1;
  m_nAirSteps = 0;
  m_bFalling = 0;
  m_bJumping = 0;
  m_bJumpRise = 0;
  m_bImpacted = 0;
  // The hero keeps m_bJumpBlocked through a landing.
  if (m_nObjKind != kObjHero) m_bJumpBlocked = 0;
  // This lifts the object by the bottom edge's pixel offset in its cell plus 1. For example, a
  // bottom 5 pixels into a cell moves up 6, onto the row above that cell.
  m_dY -= PixelInCell(TruncToInt(m_dBottom)) + 1;
  ClampY();
  // The three events are raised in this order: any block, above or below, then below.
  RaiseEvent(this, kTriggerBlock);
  RaiseEvent(this, kTriggerBlockAboveOrBelow);
  RaiseEvent(this, kTriggerBlockBelow);
}

void cCharaBase::HitCeiling() {
  // The chained assignment sets all four flags to 1.
  m_bJumpRise = m_bJumping = m_nWallU = m_bJumpBlocked = 1;
  m_dVY = 0;
  m_dVY2 = 0;
  // Unless the system keeps ceiling impacts, the vertical knock-back is cleared as well.
  if (!nm::sys::CeilingImpact(SystemData)) m_dImpactY = 0;
  // This pushes the top down to the start of the next cell. For example, a top 10 pixels into a
  // cell moves down kCellPixels − 10.
  m_dY += kCellPixels - PixelInCell(TruncToInt(m_dY));
  ClampY();
  RaiseEvent(this, kTriggerBlock);
  RaiseEvent(this, kTriggerBlockAboveOrBelow);
  RaiseEvent(this, kTriggerBlockAbove);
}

void cCharaBase::LeaveRide(int set) {
  m_bRiding = 0;
  // The vertical speed is kept only while a vertical impact is moving the object.
  if (m_dImpactY == 0) m_dVY = 0;
  if (set) m_bLeftRide = 1;
}

void cCharaBase::RestorePrevBox() {
  // All four edges are restored, so the box size comes back along with the position.
  m_dX = m_PrevBox.left;
  m_dY = m_PrevBox.top;
  m_dRight = m_PrevBox.right;
  m_dBottom = m_PrevBox.bottom;
}

// -------------------------------------------------------------- HP and SP

int cCharaBase::ChangeHp(int delta, int force, int showGauge) {
  // A definition marked invincible ignores zero and negative changes unless forced.
  if (!force && delta <= 0 && m_Def.m_Invincible != 0) return 0;
  const int used = AddClamped(m_nHp, delta, m_Def.m_MaxHp);
  // Reaching 0 returns 1 and starts no gauge. Otherwise the gauge animates the change actually
  // used.
  if (m_nHp <= 0) {
    m_nHp = 0;
    return 1;
  }
  if (showGauge) StartHpGauge(used);
  return 0;
}

void cCharaBase::StartHpGauge(int delta) { StartGauge(m_HpGauge, delta, m_nHp, m_Def.m_MaxHp); }

int cCharaBase::ChangeSp(int delta, int showGauge) {
  const int32_t max = m_Def.m_MaxSp;
  const int used = AddClamped(m_nSp, delta, max);
  // With a maximum of 0 or below, SP has already been clamped to 0, and 1 is returned with no
  // gauge.
  if (max <= 0) return 1;
  if (showGauge) StartSpGauge(used);
  return 0;
}

void cCharaBase::StartSpGauge(int delta) { StartGauge(m_SpGauge, delta, m_nSp, m_Def.m_MaxSp); }

// ---------------------------------------------------------------- impacts

void cCharaBase::ApplyImpact(int8_t power, double dirX, double dirY) {
  if (power == 0) return;
  // The resistance is taken in 8-bit arithmetic, as stored.
  const int8_t resist = m_Def.m_ImpactResist;
  int8_t p;
  // The resistance pulls the power toward zero, and the result is narrowed to 8 bits before the
  // clamp. For example, 15 with resist 4 gives 11, 30 gives 20, and −5 with resist 8 gives 0.
  if (power > 0) {
    p = static_cast<int8_t>(power - resist);
    if (p < 0) p = 0;
    if (p > 20) p = 20;
  } else {
    p = static_cast<int8_t>(power + resist);
    if (p < -20) p = -20;
    if (p > 0) p = 0;
  }
  SplitSpeed(&m_dImpactX, &m_dImpactY, p, dirX, dirY);
  // Speeds running against the new knock-back are zeroed so that they do not cancel it.
  if (m_dVX2 != 0 && Opposite(m_dVX2, m_dImpactX)) m_dVX2 = 0;
  if (m_dVY2 != 0 && Opposite(m_dVY2, m_dImpactY)) m_dVY2 = 0;
  if (Opposite(m_dVY, m_dImpactY)) m_dVY = 0;
  m_bImpacted = 1;
}

void cCharaBase::ApplyImpactFromChara(cCharaBase* a) {
  double dy = a->m_dVY;
  // For an attacker that does not fly, a vertical speed below FallStepLimit × GravityStep gives no
  // vertical push. For example, with a limit of 8 and a step of 0.5, a VY of 3 gives 0.
  if (a->m_Def.m_Fly == 0 && a->m_dVY < Stage.m_FallStepLimit * Stage.m_GravityStep) {
    dy = 0;
  }
  ApplyImpact(a->m_Def.m_BodyImpact, a->m_dVX, dy);
}

void cCharaBase::ApplyImpactFromShot(cShot* s) {
  const int8_t power = nm::shot::Impact(s->m_ShotDef);
  // With the direction switch set, the push follows the shot's velocity. Otherwise it is purely
  // horizontal, along the shot's facing.
  if (nm::shot::ImpactDirSwitch(s->m_ShotDef)) {
    ApplyImpact(power, s->m_dVX, s->m_dVY);
  } else {
    ApplyImpact(power, s->FacingSign(), 0);
  }
}

void cCharaBase::ApplyImpactY() {
  if (m_dImpactY != 0) {
    // A flying object adds the whole impact on every call. A downward impact on the ground is
    // dropped.
    if (IsFlying()) {
      m_dVY = m_dVY + m_dImpactY;
    } else if (m_dImpactY > 0 && IsOnGround()) {
      m_dImpactY = 0;
    } else {
      // The previous call's share is swapped for the current one, so the impact is not piled up.
      // For example, VY 2 with previous 1 and current 1.5 becomes 2.5.
      m_dVY = m_dVY - m_dPrevImpactY + m_dImpactY;
    }
  }
  m_dPrevImpactY = m_dImpactY;
}

void cCharaBase::DecayImpact(double& v) {
  // This moves toward zero by 1/sub-steps without crossing it. For example, with 4 sub-steps: 0.6,
  // then 0.35, then 0.1, then 0.
  const double step = 1 / SubStepsFAtLeastOne();
  if (v > 0) {
    v -= step;
    if (v < 0) v = 0;
  } else if (v < 0) {
    v += step;
    if (v > 0) v = 0;
  }
}
