#pragma once
// Direction and velocity routines of the movement commands (also used by the
// warp command and the firing code).
#include <cstdint>

#include "engine/objects/Directions.h"

class cCharaBase;
class cCmdRun;
class cEdMove;

// A move's facing request.
enum : int { kFaceKeep = 0, kFaceLeft = 1, kFaceRight = 2 };
// The input direction index: neutral, the eight directions, and any other
// combination (left and right held together, for one).
enum : int {
  kInputNeutral = 0,
  kInputLeft = 1,
  kInputRight = 2,
  kInputUp = 3,
  kInputDown = 4,
  kInputUpLeft = 5,
  kInputDownLeft = 6,
  kInputUpRight = 7,
  kInputDownRight = 8,
  kInputOther = 9,
};
// Input index to a code.
// While a replay plays back, the unclear flag comes from its data version:
// up to 777 set, 778 and 779 clear, 780 on the argument.
int ConvertDirection(int inputIndex, int unclear, int faceRight);
// The input index of direction bits (left 1, right 2, up 4, down 8).
int InputDirIndex(uint16_t bits);
// Direction kind 0..12 of the move parameters to a code.
int ResolveDirection(cCharaBase* chara, int kind, int live, int unclear, int diagonal);

void SetMoveVelocity(cCharaBase* chara, cCmdRun* run, double speed, int kind);
void SetMoveVelocityAngled(cCharaBase* chara, cCmdRun* run, double speed, int kind, int offset);
void SetMoveVelocityToPoint(cCharaBase* chara, cCmdRun* run, double speed, int tx, int ty, const cEdMove& mv);
void InitMoveAngle(cCharaBase* chara, cCmdRun* run, const cEdMove& mv);
void InitMoveTarget(cCharaBase* chara, cCmdRun* run, const cEdMove& mv);
void ApplyMoveStep(cCharaBase* chara, double vx, double vy, int request, cCmdRun* run, const cEdMove& mv, int force);

void CmdMoveStraight(cCharaBase* chara, cCmdRun* run);
void CmdMoveGroundTurn(cCharaBase* chara, cCmdRun* run);
void CmdMoveCircle(cCharaBase* chara, cCmdRun* run);
void CmdMoveCharge(cCharaBase* chara, cCmdRun* run);
void CmdMoveHoming(cCharaBase* chara, cCmdRun* run);
void CmdMoveStayOnScreen(cCharaBase* chara, cCmdRun* run);
void CmdStopMove(cCharaBase* chara, cCmdRun* run);
void CmdTurn(cCharaBase* chara, cCmdRun* run);
void CmdJump(cCharaBase* chara, cCmdRun* run);
