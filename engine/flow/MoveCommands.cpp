// Movement command executors (kinds 2..10) and the direction and velocity
// routines they share. A move never moves the character: it adds one
// sub-step's velocity and may request a facing; MoveX/MoveY do the rest.
#include "engine/flow/MoveCommands.h"
#include "engine/ScreenSize.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "base/CheckedCaches.h"
#include "base/Containers.h"
#include "base/Text.h"
#include "data/FlowCmd.h"
#include "data/Replay.h"
#include "data/System.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/Services.h"
#include "engine/StepMath.h"
#include "engine/World.h"
#include "engine/flow/CommandSupport.h"
#include "engine/flow/Commands.h"
#include "engine/flow/GroundWalk.h"
#include "engine/objects/BlockMap.h"
#include "engine/objects/CharaBase.h"
#include "engine/objects/MapView.h"
#include "engine/objects/Motion.h"

namespace {

// Scales each axis of a diagonal so that its total stays s: (s·kK)² taken twice is s².
constexpr double kK = 0.7071067811865476;  // 1/sqrt(2)

// The straight move's mode: by direction, or to a point.
enum : int { kStraightByDirection = 0, kStraightToPoint = 1 };
// How a move's point is read: from the placement position, from the current
// position, in stage cells, in screen cells.
enum : int { kPointFromPlacement = 0, kPointRelative = 1, kPointAbsolute = 2, kPointScreen = 3 };
// The circle move's rotation: clockwise, anticlockwise, clockwise when
// facing left (else anticlockwise), anticlockwise when facing left (else
// clockwise).
enum : int {
  kCircleClockwise = 0,
  kCircleAnticlockwise = 1,
  kCircleClockwiseFacingLeft = 2,
  kCircleAnticlockwiseFacingLeft = 3
};
// The turn command's parameter and modes: face left or right, toward or away
// from target slot 1..4 (modes 2..9, toward on even modes), toward or away
// from the side of the last wall hit.
constexpr int kTurnParamMode = 0;
// Modes 2..9 pair up per slot: (mode - 2) / 2 gives slot 0 for modes 2 and 3 and slot 3 for 8 and
// 9; even modes turn toward.
enum : int {
  kTurnLeft = 0,
  kTurnRight = 1,
  kTurnTowardTarget1 = 2,
  kTurnAwayFromTarget4 = 9,
  kTurnTowardWall = 10,
  kTurnAwayFromWall = 11,
};
// The side of the last wall hit.
enum : int { kWallLeft = 0, kWallRight = 1 };
// The character's animations a move switches to: walking, flying move.
constexpr int kAnimFlyMove = 3;
// The placed facing of the character definition that means right.
constexpr int kPlacedFacingRight = 1;

bool FixedFacingOn(const cCharaBase* c) { return c->m_Def.m_FixedFacing != 0; }
bool PlacedFacingRight(const cCharaBase* c) { return c->m_Def.m_Facing == kPlacedFacingRight; }

// Null when there is no run, the run has no command, or the command has no move definition.
const cEdMove* MoveOf(const cCmdRun* run) { return run && run->lpCmd ? run->lpCmd->m_pMove.get() : nullptr; }

void ClearAnchors(cCharaBase* c) {
  c->m_bScreenAnchorX = 0;
  c->m_bScreenAnchorY = 0;
}

// A move command's opening: its move definition, with the character's screen
// anchors cleared; null (and nothing cleared) without a definition.
const cEdMove* OpenMove(cCharaBase* c, const cCmdRun* run) {
  const cEdMove* mv = MoveOf(run);
  if (mv) ClearAnchors(c);
  return mv;
}

// Slots 0..3 only; any other index gives null, and the slot's own pointer may also be null.
cCharaBase* TargetSlot(cCharaBase* c, int slot) {
  if (slot < 0 || slot > 3) return nullptr;
  return c->m_Targets[static_cast<size_t>(slot)];
}

// Keeps the low 16 bits as a signed value: 65535 reads as -1 and 32768 as -32768.
int Degrees16(int v) { return static_cast<int16_t>(v); }

}  // namespace

// --------------------------------------------------------------- directions

int InputDirIndex(uint16_t bits) {
  // Only the four direction bits count; combinations not listed, such as left with right or three
  // bits, give kInputOther.
  switch (bits & 15) {
    case 0: return kInputNeutral;
    case cInput::DIR_LEFT: return kInputLeft;
    case cInput::DIR_RIGHT: return kInputRight;
    case cInput::DIR_UP: return kInputUp;
    case cInput::DIR_DOWN: return kInputDown;
    case cInput::DIR_UP | cInput::DIR_LEFT: return kInputUpLeft;
    case cInput::DIR_DOWN | cInput::DIR_LEFT: return kInputDownLeft;
    case cInput::DIR_UP | cInput::DIR_RIGHT: return kInputUpRight;
    case cInput::DIR_DOWN | cInput::DIR_RIGHT: return kInputDownRight;
    default: return kInputOther;
  }
}

int ConvertDirection(int inputIndex, int unclear, int faceRight) {
  static const int kTable[10] = {kDirNone,   kDirLeft,     kDirRight,   kDirUp,        kDirDown,
                                 kDirUpLeft, kDirDownLeft, kDirUpRight, kDirDownRight, kDirNone};
  // In a replay the recorded data version overrides `unclear`: up to 777 it becomes 1, 778 and 779
  // give 0, and later versions keep the caller's value.
  if (SceneValues().GameType() == kGameTypeReplay) {
    const uint32_t v = Replay.m_DataVersion;
    if (v <= 777)
      unclear = 1;
    else if (v <= 779)
      unclear = 0;
  }
  const int facing = faceRight ? kDirRight : kDirLeft;
  // Neutral and indexes outside the range give the current facing; an unclear input gives no
  // direction only when `unclear` is set.
  if (inputIndex < kInputNeutral || inputIndex > kInputOther) return facing;
  if (inputIndex == kInputNeutral) return facing;
  if (inputIndex == kInputOther) return unclear ? kDirNone : facing;
  return kTable[inputIndex];
}

// Front and back follow the facing (facing right, front is right and front-Y is down); fixed
// directions pass through; the input kind reads the hero's live direction or the current flow
// run's starting direction, neutral meaning the facing.
int ResolveDirection(cCharaBase* chara, int kind, int live, int unclear, int diagonal) {
  const bool right = chara->m_bFaceRight != 0;
  switch (kind) {
    case kDirKindFront: return right ? kDirRight : kDirLeft;
    case kDirKindBack: return right ? kDirLeft : kDirRight;
    case kDirKindFrontY: return right ? kDirDown : kDirUp;
    case kDirKindBackY: return right ? kDirUp : kDirDown;
    case kDirLeft:
    case kDirRight:
    case kDirUp:
    case kDirDown:
    case kDirUpLeft:
    case kDirDownLeft:
    case kDirUpRight:
    case kDirDownRight: return kind;
    case kDirKindInput: {
      int index = kInputNeutral;
      if (live) {
        if (const cInput* input = HeroInput()) index = InputDirIndex(input->m_wDir);
      } else if (PlayScene && PlayScene->m_pCurFlowRun) {
        index = PlayScene->m_pCurFlowRun->nStartDir;
      }
      int d = ConvertDirection(index, unclear, right);
      // Without diagonals only the horizontal part of a diagonal remains: up-left becomes left.
      if (!diagonal) {
        if (d == kDirUpLeft || d == kDirDownLeft)
          d = kDirLeft;
        else if (d == kDirUpRight || d == kDirDownRight)
          d = kDirRight;
      }
      return d;
    }
    default: return kDirNone;
  }
}

// --------------------------------------------------------------- velocities

void SetMoveVelocity(cCharaBase* chara, cCmdRun* run, double s, int kind) {
  // Cleared first, so a direction that resolves to none returns at the default with zero velocity
  // and no facing request written.
  run->dMoveVX = 0;
  run->dMoveVY = 0;
  const int fly = chara->IsFlying();
  // Not live, an unclear input means no direction, and diagonals are allowed only for a flying
  // character.
  const int d = ResolveDirection(chara, kind, 0, 1, fly);
  int req = kFaceKeep;
  switch (d) {
    case kDirLeft:
      run->dMoveVX = -s;
      req = kFaceLeft;
      break;
    case kDirRight:
      run->dMoveVX = s;
      req = kFaceRight;
      break;
    case kDirUp:
      // On the ground up and down give no velocity, yet kFaceKeep is still written as the request
      // below.
      if (fly) run->dMoveVY = -s;
      break;
    case kDirDown:
      if (fly) run->dMoveVY = s;
      break;
    case kDirUpLeft:
      run->dMoveVX = -s * kK;
      if (fly) run->dMoveVY = -s * kK;
      req = kFaceLeft;
      break;
    case kDirDownLeft:
      run->dMoveVX = -s * kK;
      run->dMoveVY = s * kK;
      req = kFaceLeft;
      break;
    case kDirUpRight:
      run->dMoveVX = s * kK;
      run->dMoveVY = -s * kK;
      req = kFaceRight;
      break;
    case kDirDownRight:
      run->dMoveVX = s * kK;
      run->dMoveVY = s * kK;
      req = kFaceRight;
      break;
    default: return;
  }
  // A fixed-facing character keeps whatever request the run held.
  if (!FixedFacingOn(chara)) run->nFaceReq = req;
}

// The velocity is vx = -s·cos and vy = -s·sin of the angle, so 0 degrees is left, 90 up, 180
// right, 270 down; example: right with offset 30 gives 210 degrees, vx 0.87s and, when flying, vy
// 0.5s downward.
void SetMoveVelocityAngled(cCharaBase* chara, cCmdRun* run, double s, int kind, int offset) {
  const int fly = chara->IsFlying();
  const int d = ResolveDirection(chara, kind, 0, 1, fly);
  // req -1 marks an unresolved direction: the request is left alone and base 0 sends the move
  // left.
  int base = 0, req = -1;
  switch (d) {
    case kDirLeft:
      base = 0;
      req = kFaceLeft;
      break;
    case kDirRight:
      base = 180;
      req = kFaceRight;
      break;
    case kDirUp:
      base = 90;
      req = kFaceKeep;
      break;
    case kDirDown:
      base = 270;
      req = kFaceKeep;
      break;
    case kDirUpLeft:
      base = 45;
      req = kFaceLeft;
      break;
    case kDirDownLeft:
      base = 315;
      req = kFaceLeft;
      break;
    case kDirUpRight:
      base = 135;
      req = kFaceRight;
      break;
    case kDirDownRight:
      base = 225;
      req = kFaceRight;
      break;
    default: break;
  }
  if (req >= 0 && !FixedFacingOn(chara)) run->nFaceReq = req;
  const double theta = (base + Degrees16(offset)) * kPi / 180.0;
  run->dMoveVX = -s * std::cos(theta);
  run->dMoveVY = fly ? -s * std::sin(theta) : 0.0;
}

void InitMoveAngle(cCharaBase* chara, cCmdRun* run, const cEdMove& mv) {
  // Each spawn tag adds one step: angle 30, step 20 and tag 3 give 90, which mirroring for a
  // right-placed character turns into 270; only values of 360 and up are reduced, so a negative
  // sum stays negative.
  int a = mv.m_Angle + mv.m_AngleStep * chara->m_nSpawnTag;
  if (mv.m_MirrorAngle && PlacedFacingRight(chara)) a = 360 - a;
  while (a >= 360) a -= 360;
  run->nAngle = a;
}

void InitMoveTarget(cCharaBase* chara, cCmdRun* run, const cEdMove& mv) {
  // The offset is the start of the block cell plus dots; a right-placed character mirrors it on
  // each axis whose mirror flag is set.
  run->nTargetDX = CellStart(mv.m_TargetBlockX) + mv.m_TargetDotX;
  run->nTargetDY = CellStart(mv.m_TargetBlockY) + mv.m_TargetDotY;
  if (PlacedFacingRight(chara)) {
    if (mv.m_MirrorX) run->nTargetDX = -run->nTargetDX;
    if (mv.m_MirrorY) run->nTargetDY = -run->nTargetDY;
  }
}

void SetMoveVelocityToPoint(cCharaBase* chara, cCmdRun* run, double s, int tx, int ty, const cEdMove& mv) {
  const cPlayWorld& w = CurrentWorld();
  // The picture's centre in stage coordinates: screen position plus the scroll position on each
  // axis.
  const double cx = chara->ScrLeft() + chara->PicW() / 2 + w.m_ScrollX.m_dPos;
  const double cy = chara->ScrTop() + chara->PicH() / 2 + w.m_ScrollY.m_dPos;
  double dx = 0, dy = 0;
  switch (nm::move::PosMode(mv)) {
    case kPointFromPlacement:
      dx = tx + chara->m_dOriginX - cx;
      dy = ty + chara->m_dOriginY - cy;
      break;
    case kPointRelative:
      dx = tx;
      dy = ty;
      break;
    case kPointAbsolute:
      dx = CellStart(w.m_ScrollX.m_nMargin) + tx + kCellPixels / 2 - cx;
      dy = CellStart(w.m_ScrollY.m_nMargin) + ty + kCellPixels / 2 - cy;
      break;
    case kPointScreen:
      dx = w.m_ScrollX.m_dPos + tx + kCellPixels / 2 - cx;
      dy = w.m_ScrollY.m_dPos + ty + kCellPixels / 2 - cy;
      break;
    default: break;  // no other mode has a target offset
  }
  // A disabled axis is left out of the distance too, so the whole speed goes to the other axis: dx
  // 30, dy 40 with Y off gives vx s.
  if (!mv.m_UseX) dx = 0;
  if (!mv.m_UseY) dy = 0;
  const double dist = std::sqrt(dx * dx + dy * dy);
  if (dist == 0) {
    run->dMoveVX = 0;
    run->dMoveVY = 0;
  } else {
    // NoVX and NoVY zero an axis after the split, so the other keeps only its share: dx 30, dy 40,
    // s 5 gives vx 3 and vy 4, and NoVX leaves vy 4 alone.
    run->dMoveVX = nm::move::NoVX(mv) ? 0.0 : s * dx / dist;
    run->dMoveVY = nm::move::NoVY(mv) ? 0.0 : s * dy / dist;
  }
  if (!FixedFacingOn(chara))
    run->nFaceReq = run->dMoveVX < -1e-8 ? kFaceLeft : run->dMoveVX > 1e-8 ? kFaceRight : kFaceKeep;
  if (nm::move::Arrive(mv) && s != 0) {
    // Whole sub-steps of speed s that fit in the distance: distance 50 at speed 4 gives 12; values
    // past the int32 range are clamped.
    const double calls = std::floor(std::fabs(dist) / std::fabs(s));
    run->nLeft = calls > 2147483647.0 ? 2147483647 : static_cast<int32_t>(calls);
    // Less than one step away: the move stops on each used, unlocked axis, and the horizontal stop
    // also drops the facing request.
    if (nm::move::StopOnArrival(mv) && run->nLeft < 1) {
      if (mv.m_UseX && !nm::move::NoVX(mv)) {
        run->dMoveVX = 0;
        if (!FixedFacingOn(chara)) run->nFaceReq = kFaceKeep;
      }
      if (mv.m_UseY && !nm::move::NoVY(mv)) run->dMoveVY = 0;
    }
  }
}

void ApplyMoveStep(cCharaBase* chara, double vx, double vy, int request, cCmdRun* run, const cEdMove& mv, int force) {
  // force lets a fixed-facing character turn (the ground move passes 1); m_KeepFacing blocks
  // turning either way.
  if ((!FixedFacingOn(chara) || force) && !mv.m_KeepFacing) {
    if (request == kFaceLeft)
      chara->m_bFaceRight = 0;
    else if (request == kFaceRight)
      chara->m_bFaceRight = 1;
  }
  if (!mv.m_Inertia) {
    chara->m_dVX += vx;
    chara->m_dVY += vy;
  } else {
    // With inertia the requested velocity is spread over 60 times the sub-step count and
    // accumulated in the secondary velocity, capped at ±dSpeed2: v 3 with 2 sub-steps adds 0.025
    // per call.
    const double n = CmdSubSteps();
    const double cap = run->dSpeed2;
    auto axis = [&](double v, double& cv, int32_t& friction) {
      double step = v / (60 * n);
      // Pushing against the current motion is scaled by TurnBrake; pushing with it, or from zero,
      // clears that axis's friction flag.
      if ((cv < 0 && v > 0) || (cv > 0 && v < 0))
        step *= nm::move::TurnBrake(mv);
      else
        friction = 0;
      cv += step;
      if (cv > cap) cv = cap;
      if (cv < -cap) cv = -cap;
    };
    axis(vx, chara->m_dVX2, chara->m_bFrictionX);
    axis(vy, chara->m_dVY2, chara->m_bFrictionY);
  }
  if (!nm::move::NoMoveAnim(mv)) {
    chara->m_bMovedThisUpdate = 1;
    // Changing to the animation already playing does nothing.
    const int anim = chara->IsFlying() ? kAnimFlyMove : kAnimWalk;
    if (chara->m_Anim.m_nAnim != anim) chara->m_Anim.Change(anim, 1);
  }
}

// --------------------------------------------------------------- executors

void CmdMoveStraight(cCharaBase* chara, cCmdRun* run) {
  const cEdMove* mv = OpenMove(chara, run);
  if (!mv) return;
  const int fly = chara->IsFlying();
  // The first call fixes the velocity: toward a point, along a direction turned by the angle, or
  // along the plain direction; later calls reuse it from the run.
  if (!run->bStarted) {
    run->bStarted = 1;
    InitMoveAngle(chara, run, *mv);
    if (nm::move::Mode(*mv) == kStraightToPoint) {
      InitMoveTarget(chara, run, *mv);
      SetMoveVelocityToPoint(chara, run, run->dSpeed, run->nTargetDX, run->nTargetDY, *mv);
    } else if (run->nAngle != 0) {
      SetMoveVelocityAngled(chara, run, run->dSpeed, run->nMoveKind, run->nAngle);
    } else {
      SetMoveVelocity(chara, run, run->dSpeed, run->nMoveKind);
    }
    // A grounded character never keeps vertical speed from the setup.
    if (!fly) run->dMoveVY = 0;
  } else {
    if (!fly) run->dMoveVY = 0;
    // Reverses the stored velocity when the facing differs from the last call's; only for
    // m_FixedFacing 1, and outside by-direction mode only when the system switch allows it.
    if (nm::move::ReverseOnTurn(*mv) && chara->m_Def.m_FixedFacing == 1 && chara->m_bFaceRight != run->nLastFacing &&
        (nm::sys::ReverseOnTurnInEveryMode(SystemData) || nm::move::Mode(*mv) == kStraightByDirection)) {
      run->dMoveVX = -run->dMoveVX;
      run->dMoveVY = -run->dMoveVY;
    }
  }
  // Axis locks apply on every call unless the system switch turns them off for this move.
  if (!nm::sys::StraightMoveIgnoresAxisLocks(SystemData)) {
    if (nm::move::NoVX(*mv)) run->dMoveVX = 0;
    if (nm::move::NoVY(*mv)) run->dMoveVY = 0;
  }
  ApplyMoveStep(chara, run->dMoveVX, run->dMoveVY, run->nFaceReq, run, *mv, 0);
  // Saved after the step so the next call can see a facing change.
  run->nLastFacing = chara->m_bFaceRight;
}

namespace {

// The ground move in every case once its definition is known. The common
// case below sends here all it does not cover before it writes anything.
[[gnu::noinline]] void GroundTurnGeneral(cCharaBase* chara, cCmdRun* run, const cEdMove& mv) {
  ClearAnchors(chara);
  double vx = chara->FacingSign() * run->dSpeed;
  int req = kFaceKeep;
  // With any impact velocity the move neither reads the ground nor turns: it walks on at speed in
  // the facing direction.
  if (chara->m_dImpactX == 0 && chara->m_dImpactY == 0) {
    if (chara->m_nTurnSide < 0) {
      // One view of the map serves both cells: nothing between the two
      // reads changes the map's shape or storage.
      const MapView map;
      // Below 0 the floor differs from the truncation; from 0 up they agree.
      const double below = chara->m_dBottom + 1.1;
      int row = CellOfTruncated(below >= 0 ? static_cast<int>(below) : static_cast<int>(std::floor(below)));
      if (row > map.rows - 1) row = map.rows - 1;
      // The clamp leaves row below rows: only a row above the map is outside
      // (both cells then class 0, as MapView::Index gives -1 for each).
      if (row >= 0) {
        const int side = chara->m_nBlockSide;
        const int left = map.Class(map.Index(CellOfTruncated(static_cast<int>(chara->m_dX)), row), side);
        const int right = map.Class(map.Index(CellOfTruncated(static_cast<int>(chara->m_dRight)), row), side);
        // Ground under one edge only: turn toward it.
        if ((left > 0) != (right > 0)) req = left > 0 ? kFaceLeft : kFaceRight;
      }
    } else {
      // A pending wall turn reverses the facing request and the velocity, then, when riding, adds
      // the ride's offset d, doubled when d is below 0 while facing right or above 0 while facing
      // left.
      req = chara->m_bFaceRight ? kFaceLeft : kFaceRight;
      vx = -vx;
      if (chara->m_bRiding && chara->m_nRideId) {
        if (cCharaBase* ride = FindCharaById(chara->m_nRideId)) {
          const double d = ride->m_dX - chara->m_RideBox.left;
          if ((chara->m_bFaceRight && d < 0) || (!chara->m_bFaceRight && d > 0))
            vx = 2 * d + vx;
          else
            vx = vx + d;
        }
      }
      // The turn is used up: the next call takes the ordinary path.
      chara->m_nTurnSide = -1;
    }
  }
  // force 1: even a fixed-facing character follows the request.
  ApplyMoveStep(chara, vx, 0, req, run, mv, 1);
}

// The ground under the feet's cells colL and colR of `row` (inside the map
// or not) for `side`: bit 0 under the left edge, bit 1 under the right; -1
// when either cell has conditions, whose answer the general form asks. A
// read only: no condition is asked.
[[gnu::always_inline]] inline int GroundCells(const cPlayWorld* w, int colL, int colR, int row, int side) {
  // Reads both cells by index; MapCellIndex gives -1 for a cell outside the map, and only in-map
  // indices are bounds-checked.
  const int shift = w->m_ScrollX.m_nShift, rows = w->m_ScrollY.m_nCells;
  const cBlockCell* base = BlockMap.data();
  const long size = static_cast<long>(BlockMap.size());
  const long li = MapCellIndex(colL, row, shift, rows, size);
  const long ri = MapCellIndex(colR, row, shift, rows, size);
  if (li >= 0) brindle::CheckIndex("block map", li, size);
  if (ri >= 0) brindle::CheckIndex("block map", ri, size);
  // A cell outside the map (index -1) has no conditions and class 0 for
  // every side: tested by index, as a static stand-in cell's first-use
  // guard would be a call.
  if ((li >= 0 && base[li].HasConds()) || (ri >= 0 && base[ri].HasConds())) return -1;
  const bool left = li >= 0 && base[li].PlainClass(side) > 0;
  const bool right = ri >= 0 && base[ri].PlainClass(side) > 0;
  return (left ? 1 : 0) | (right ? 2 : 0);
}

// GroundCells, kept in the walker's memo when neither cell has conditions.
// Apart, so that the kept case saves no registers.
[[gnu::noinline]] int ReadGroundCells(cCharaBase* chara, const cPlayWorld* w, int colL, int colR, int row, int side) {
  const int ground = GroundCells(w, colL, colR, row, side);
  // Only a condition-free answer is kept; with conditions nothing is stored, so each such call
  // reads afresh and takes the general form.
  if (ground >= 0) chara->m_GroundCells.Keep(colL, colR, row, side, (ground & 1) != 0, (ground & 2) != 0);
  return ground;
}

}  // namespace

#ifdef BRINDLE_CHECKED_CACHES
// Defined only where it is called: players' builds never check.
[[gnu::noinline]] void CheckKeptGround(const cPlayWorld* w, const GroundCellsMemo& memo) {
  // Compares the memo's bits with a fresh read; a mismatch, including -1 for cells that now have
  // conditions, stops the test with both cells described.
  const int kept = (memo.left ? 1 : 0) | (memo.right ? 2 : 0);
  const int read = GroundCells(w, memo.colL, memo.colR, memo.row, memo.side);
  brindle::CheckKept("the ground move's memo (GroundCellsMemo)", kept, read, [&] {
    return FormatString("side %d: kept ground left %d right %d (-1: conditions), read %d: ", memo.side, kept & 1,
                        kept >> 1, read) +
           CellAsRead(memo.colL, memo.row, memo.side) + ", " + CellAsRead(memo.colR, memo.row, memo.side);
  });
}
#endif

// The common case (CommonGroundPlace, cells without conditions) makes no
// call but the animation change, so it saves no registers; the rest goes to
// GroundTurnGeneral, which repeats every read from the start.
void CmdMoveGroundTurn(cCharaBase* chara, cCmdRun* run) {
  const cEdMove* mv = MoveOf(run);
  // A flying character gets nothing from this move, not even its anchors cleared.
  if (!mv || chara->IsFlying()) return;
  const cPlayWorld* w = PlayScene;
  GroundPlace place;
  if (!CommonGroundPlace(chara, w, *mv, place)) return GroundTurnGeneral(chara, run, *mv);
  // Ground under each edge (class above 0); none in a row above the map.
  bool left = false, right = false;
  if (place.row >= 0) {
    const int side = chara->m_nBlockSide;
    // The same two cells read with no map write since give what they gave:
    // they had no conditions, and their class and the map's shape change
    // only with a write.
    const GroundCellsMemo& memo = chara->m_GroundCells;
    if (memo.Holds(place.colL, place.colR, place.row, side)) {
      if constexpr (kCheckedCaches) CheckKeptGround(w, memo);
      left = memo.left;
      right = memo.right;
    } else {
      const int ground = ReadGroundCells(chara, w, place.colL, place.colR, place.row, side);
      // A cell with conditions: nothing has been written yet, so the general form starts from the
      // character as it was.
      if (ground < 0) return GroundTurnGeneral(chara, run, *mv);
      left = (ground & 1) != 0;
      right = (ground & 2) != 0;
    }
  }
  // A row above the map leaves both flags false: the character walks on without turning.
  WalkOnGround(chara, run, *mv, left, right);
}

void CmdMoveCircle(cCharaBase* chara, cCmdRun* run) {
  const cEdMove* mv = MoveOf(run);
  // A zero radius does nothing, anchors included.
  if (!mv || run->nRadius == 0) return;
  ClearAnchors(chara);
  if (!run->bStarted) {
    run->bStarted = 1;
    // Both phases start at the same angle; the vertical wave's offset of 90 or 270 sets the
    // direction of travel around the circle.
    run->dPhaseX = run->dPhaseY = run->nAngleFrom;
  }
  int r = run->nMoveKind;
  // The facing-dependent modes resolve on each call, so turning mid-circle reverses the rotation.
  if (r == kCircleClockwiseFacingLeft)
    r = chara->m_bFaceRight ? kCircleAnticlockwise : kCircleClockwise;
  else if (r == kCircleAnticlockwiseFacingLeft)
    r = chara->m_bFaceRight ? kCircleClockwise : kCircleAnticlockwise;
  const double offset = r == kCircleAnticlockwise ? 90 : 270;
  const double n = CmdSubSteps();
  double vx = 0, vy = 0;
  const double wx = WaveCos(run->nRadius, 1, &run->dPhaseX, n * run->dSpeed, 0);
  const double wy = WaveCos(run->nRadius, 1, &run->dPhaseY, n * run->dSpeed, offset);
  // Each axis respects its lock; vertical motion only for a flying character.
  if (!nm::move::NoVX(*mv)) vx = -run->dSpeed * wx;
  if (chara->IsFlying() && !nm::move::NoVY(*mv)) vy = -run->dSpeed * wy;
  ApplyMoveStep(chara, vx, vy, kFaceKeep, run, *mv, 0);
}

namespace {

// A locked axis selects the approach along the other axis alone; with neither locked the approach
// is two-dimensional.
void ApproachTarget(cCharaBase* chara, cCmdRun* run, const cEdMove& mv, cGameObj* target, double x, double y) {
  const int stop = nm::move::StopOnArrival(mv);
  if (nm::move::NoVX(mv))
    chara->ApproachPointY(run, target, y, chara->ScrollSync(), stop);
  else if (nm::move::NoVY(mv))
    chara->ApproachPointX(run, target, x, chara->ScrollSync(), stop);
  else
    chara->ApproachPoint2D(run, target, x, y, chara->ScrollSync(), stop);
}

}  // namespace

void CmdMoveCharge(cCharaBase* chara, cCmdRun* run) {
  const cEdMove* mv = OpenMove(chara, run);
  if (!mv) return;
  const int fly = chara->IsFlying();
  if (!run->bStarted) {
    run->bStarted = 1;
    InitMoveAngle(chara, run, *mv);
    InitMoveTarget(chara, run, *mv);
    cCharaBase* target = TargetSlot(chara, mv->m_TargetSlot);
    if (!target) {
      run->dMoveVX = run->dMoveVY = 0;
    } else {
      // A dead target at the start ends the call without a step; bStarted is already set, so later
      // calls skip the setup and apply the run's stored velocity.
      if (target->m_bDead) return;
      if (fly) {
        double tx = 0, ty = 0;
        target->MoveToPoint(&tx, &ty, run);
        ApproachTarget(chara, run, *mv, target, tx, ty);
      } else if (nm::move::NoVX(*mv)) {
        run->dMoveVX = 0;
      } else {
        // On the ground only the horizontal approach toward the target's centre plus the offset is
        // computed.
        ApproachCoreX(&run->dMoveVX, &run->dMoveVY, &run->nFaceReq, target, chara->ScreenCenterX(),
                      target->ScreenCenterX() + run->nTargetDX, run->dSpeed, chara->ScrollSync(), 0);
      }
      // A non-zero angle turns the computed direction: its angle in degrees is floored, offset by
      // nAngle and the speed recomposed; the system switch picks which axis the angle is measured
      // from.
      if (run->nAngle != 0) {
        double th;
        if (nm::sys::ChargeAngleFromVertical(SystemData)) {
          th = std::floor(std::atan2(run->dMoveVX, run->dMoveVY) * 180.0 / kPi + 90) + run->nAngle;
          run->dMoveVX = run->dSpeed * std::cos(th * kPi / 180.0);
        } else {
          th = std::floor(std::atan2(run->dMoveVY, run->dMoveVX) * 180.0 / kPi + 180) + run->nAngle;
          run->dMoveVX = -run->dSpeed * std::cos(th * kPi / 180.0);
        }
        // Vertical speed is recomposed only when flying; otherwise dMoveVY keeps the value set
        // above.
        if (fly) run->dMoveVY = -run->dSpeed * std::sin(th * kPi / 180.0);
      }
    }
  } else if (!fly) {
    // On later calls a grounded character loses any vertical speed.
    run->dMoveVY = 0;
  }
  ApplyMoveStep(chara, run->dMoveVX, run->dMoveVY, run->nFaceReq, run, *mv, 0);
}

void CmdMoveHoming(cCharaBase* chara, cCmdRun* run) {
  const cEdMove* mv = MoveOf(run);
  if (!mv) return;
  cCharaBase* target = TargetSlot(chara, mv->m_TargetSlot);
  // No target or a dead one: the call does nothing and the tick does not advance.
  if (!target || target->m_bDead) return;
  if (!run->bStarted) {
    run->bStarted = 1;
    InitMoveTarget(chara, run, *mv);
  }
  ClearAnchors(chara);
  // nRadius serves as the lag in ticks between re-aims.
  const int lag = run->nRadius;
  const int fly = chara->IsFlying();
  // A grounded move with its horizontal axis locked has nothing to do; its anchors are already
  // cleared.
  if (!fly && nm::move::NoVX(*mv)) return;
  double px = 0, py = 0;
  if (fly)
    target->MoveToPoint(&px, &py, run);
  else
    px = target->ScreenCenterX() + run->nTargetDX;
  auto approach = [&](double x, double y) {
    if (fly)
      ApproachTarget(chara, run, *mv, target, x, y);
    else
      chara->ApproachPointX(run, target, x, chara->ScrollSync(), nm::move::StopOnArrival(*mv));
  };
  // No lag: aims at the target now; with lag, tick 0 records the point and aims at it, and every
  // lag-th tick aims at the oldest recorded point and records the current one, so with lag 10 tick
  // 10 aims where the target was at tick 0.
  if (lag <= 0) {
    approach(px, py);
  } else if (run->nTick == 0) {
    run->HomingPoints.clear();
    run->HomingPoints.push_back({px, py});
    approach(px, py);
  } else if (run->nTick % lag == 0 && !run->HomingPoints.empty()) {
    const std::pair<double, double> oldest = run->HomingPoints.front();
    approach(oldest.first, oldest.second);
    run->HomingPoints.push_back({px, py});
    run->HomingPoints.pop_front();
  }
  if (!fly) run->dMoveVY = 0;
  ApplyMoveStep(chara, run->dMoveVX, run->dMoveVY, run->nFaceReq, run, *mv, 0);
  ++run->nTick;
}

void CmdMoveStayOnScreen(cCharaBase* chara, cCmdRun* run) {
  const cEdMove* mv = OpenMove(chara, run);
  if (!mv) return;
  int kind = mv->m_Direction;
  const bool right = chara->m_bFaceRight != 0;
  // Front and back are resolved as in ResolveDirection; other kinds are used as they are.
  if (kind == kDirKindFront)
    kind = right ? kDirRight : kDirLeft;
  else if (kind == kDirKindBack)
    kind = right ? kDirLeft : kDirRight;
  else if (kind == kDirKindFrontY)
    kind = right ? kDirDown : kDirUp;
  else if (kind == kDirKindBackY)
    kind = right ? kDirUp : kDirDown;
  const bool goL = kind == kDirLeft || kind == kDirUpLeft || kind == kDirDownLeft;
  const bool goR = kind == kDirRight || kind == kDirUpRight || kind == kDirDownRight;
  const bool goU = kind == kDirUp || kind == kDirUpLeft || kind == kDirUpRight;
  const bool goD = kind == kDirDown || kind == kDirDownLeft || kind == kDirDownRight;
  const cPlayWorld& w = CurrentWorld();
  const double s = run->dSpeed;
  double vx = 0, vy = 0;
  const int left = chara->ScrLeft(), rightEdge = chara->ScrRight();
  const int top = chara->ScrTop(), bottom = chara->ScrBottom();
  const cScrollAxis& ax = w.m_ScrollX;
  const cScrollAxis& ay = w.m_ScrollY;
  // Without autoscroll, or with the scroll at its limit, a move is applied only from beyond an
  // edge: left only while the left edge lies past the screen width less one cell, right only while
  // the right edge is below 32.
  if (ax.m_dAutoSpeed == 0 || ax.m_bAtLimit) {
    if (goL && left > kScreenWidth - kCellPixels) vx = -s;
    if (goR && rightEdge < 32) vx = s;
    if (goU && top > kScreenHeight - kCellPixels) vy = -s;
    if (goD && bottom < 32) vy = s;
  } else {
    const double v = ax.m_dAutoSpeed, p = ax.m_dPos, b = ax.m_nExtent;
    // With autoscroll the thresholds widen by |v + 1|, the speed includes the scroll speed, and a
    // push applies only while the scroll position stays inside the stage extent.
    if (goL && left > kScreenWidth - kCellPixels - std::fabs(v + 1) && p > 0 && v + p <= b - kScreenWidth) vx = v - s;
    if (goR && rightEdge < std::fabs(v + 1) + 32 && v + p > 0 && p < b - kScreenWidth) vx = v + s;
    const double vv = ay.m_dAutoSpeed, pv = ay.m_dPos, bv = ay.m_nExtent;
    if (goU && top > kScreenHeight - kCellPixels - std::fabs(vv + 1) && pv > 0 && vv + pv <= bv - kScreenHeight)
      vy = vv - s;
    if (goD && bottom < std::fabs(vv + 1) + 32 && vv + pv > 0 && pv < bv - kScreenHeight) vy = vv + s;
  }
  if (!chara->IsFlying()) vy = 0;
  ApplyMoveStep(chara, vx, vy, run->nFaceReq, run, *mv, 0);
  ++run->nTick;
}

// Clears every velocity, impact included, and disables movement; the run's tick is not advanced.
void CmdStopMove(cCharaBase* chara, cCmdRun*) {
  chara->m_dVX = chara->m_dVY = 0;
  chara->m_dVX2 = chara->m_dVY2 = 0;
  chara->m_dImpactX = chara->m_dImpactY = 0;
  ClearAnchors(chara);
  chara->m_bMoveDisabled = 1;
}

void CmdTurn(cCharaBase* chara, cCmdRun* run) {
  // Only fixed-facing characters are turned; others return at once and the tick never advances.
  if (!FixedFacingOn(chara)) return;
  // The turn is made only on tick 0, so the sound plays once; while a target slot is empty the
  // tick stays 0.
  if (run->nTick == 0) {
    const int mode = CmdParam(run->lpCmd, kTurnParamMode);
    cCharaBase* target = nullptr;
    if (mode >= kTurnTowardTarget1 && mode <= kTurnAwayFromTarget4) {
      target = TargetSlot(chara, (mode - kTurnTowardTarget1) / 2);
      // Waits for the slot to be filled: tries again on the next sub-step.
      if (!target) return;
    }
    PlayStageSE(nm::cmd::Sound(*run->lpCmd));
    if (mode == kTurnLeft)
      chara->m_bFaceRight = 0;
    else if (mode == kTurnRight)
      chara->m_bFaceRight = 1;
    else if (target) {
      const double mine = (chara->m_dX + chara->m_dRight) / 2;
      const double theirs = (target->m_dX + target->m_dRight) / 2;
      const bool toward = (mode % 2) == 0;
      // For toward, face right when the target's centre is right of this one's, for away the
      // opposite; equal centres give left for toward and right for away.
      chara->m_bFaceRight = (theirs > mine) == toward ? 1 : 0;
    } else if (mode == kTurnTowardWall || mode == kTurnAwayFromWall) {
      // A turn side other than left or right, such as -1, leaves the facing as it is.
      if (chara->m_nTurnSide == kWallLeft || chara->m_nTurnSide == kWallRight) {
        const int side = mode == kTurnTowardWall ? chara->m_nTurnSide : 1 - chara->m_nTurnSide;
        chara->m_bFaceRight = side;
      }
    }
  }
  AdvanceTick(run);
}

void CmdJump(cCharaBase* chara, cCmdRun* run) {
  ClearAnchors(chara);
  chara->Jump(run);
  ++run->nTick;
}

void RegisterMoveCommands() {
  CommandTable[cmdkind::kMoveStraight] = CmdMoveStraight;
  CommandTable[cmdkind::kMoveGroundTurn] = CmdMoveGroundTurn;
  CommandTable[cmdkind::kMoveCircle] = CmdMoveCircle;
  CommandTable[cmdkind::kMoveCharge] = CmdMoveCharge;
  CommandTable[cmdkind::kMoveHoming] = CmdMoveHoming;
  CommandTable[cmdkind::kMoveStayOnScreen] = CmdMoveStayOnScreen;
  CommandTable[cmdkind::kStopMove] = CmdStopMove;
  CommandTable[cmdkind::kTurn] = CmdTurn;
  CommandTable[cmdkind::kJump] = CmdJump;
}
