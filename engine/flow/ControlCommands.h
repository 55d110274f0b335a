#pragma once
// Flow control, stage clear, game wait and message commands. The Do* bodies
// take the command alone so that item commands can run them too.
#include "engine/ClearResult.h"
#include "engine/instances/ShowMode.h"

class cCharaBase;
class cCmdRun;
class cFlowCmd;

// The message command's parameters.
enum : int {
  kMsgParamPlace = 0,
  kMsgParamBlockX = 1,
  kMsgParamBlockY = 2,
  kMsgParamOffsetX = 3,
  kMsgParamOffsetY = 4,
  kMsgParamKeepOnScreen = 5,
  kMsgParamDisplay = 6,
  kMsgParamTime = 7,
  kMsgParamStopGame = 8,
  kMsgParamExpandVars = 9,
  kMsgParamFixed = 10,
  kMsgParamRefresh = 11,
  kMsgParamHasId = 12,
  kMsgParamId = 13,
  kMsgParamFrame = 14,
  kMsgParamErase = 15,
  kMsgParamRefreshFrames = 16,
  kMsgParamOneFrame = 17,
};

void CmdFlowControl(cCharaBase* chara, cCmdRun* run);
void CmdStageClear(cCharaBase* chara, cCmdRun* run);
void CmdGameWait(cCharaBase* chara, cCmdRun* run);
void CmdMessage(cCharaBase* chara, cCmdRun* run);

// Fills the next-stage fields of the scene and the save data; always
// kClearResultCleared. A path destination cuts the command text's extension
// and appends ".".
int DoStageClear(cCharaBase* chara, cFlowCmd* cmd);
// Freezes the game for parameter 0 tenths of a second.
void DoGameWait(cCharaBase* chara, cFlowCmd* cmd);
// Shows, replaces or erases a message window; chain: the previous command of
// the flow was a key-waiting message (no key delay, no opening sound).
void DoMessage(cCharaBase* chara, cFlowCmd* cmd, int chain);
