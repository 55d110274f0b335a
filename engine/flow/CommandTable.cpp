/*
 * Holds the executor tables for character and item commands, which start empty and are filled
 * during static initialization by the four Register calls. ExecCmd looks up a command's executor
 * through ExecutorFor and calls it. It does nothing for a null input or for a kind without an
 * executor. The file also holds helpers the executors share: bounds-checked parameter reads, a
 * tick counter tied to the stage's sub-steps, and a sound that can be limited to on-screen
 * characters.
 */
#include "engine/flow/Commands.h"

#include "data/CommandTables.h"
#include "data/FlowCmd.h"
#include "data/Stage.h"
#include "engine/Names.h"
#include "engine/Services.h"
#include "engine/World.h"
#include "engine/flow/CommandSupport.h"
#include "engine/flow/MiscCommands.h"
#include "engine/objects/CharaBase.h"

// Zero-initialized, so a slot that no Register call sets stays null and ExecCmd skips it.
CmdExecutor CommandTable[kCommandKinds] = {};
ItemCmdExecutor ItemCommandTable[kItemCommandKinds] = {};

// Kept out of line: the dispatch stays short.
void PadCmdParams(cFlowCmd* cmd, int count) { cmd->m_Params.resize(static_cast<size_t>(count), 0); }

void ExecCmd(cCharaBase* chara, cCmdRun* run) {
  if (!chara || !run || !run->lpCmd) return;
  if (CmdExecutor exec = ExecutorFor(run->lpCmd)) exec(chara, run);
}

void InstallCommandExecutors() {
  // Clearing first means a second call starts from empty tables, so only what the Register calls
  // set remains.
  for (CmdExecutor& e : CommandTable) e = nullptr;
  for (ItemCmdExecutor& e : ItemCommandTable) e = nullptr;
  // Kinds 0 and 1 (nothing, wait) and 39 (loop) stay empty: they only last.
  RegisterMoveCommands();
  RegisterShotCommands();
  RegisterControlCommands();
  RegisterMiscCommands();
}

int CmdSubSteps() {
  const int n = Stage.m_SubSteps;
  // A stage value of 0 or below counts as one sub-step, so a product with it is never 0.
  return n < 1 ? 1 : n;
}

int CmdParam(const cFlowCmd* cmd, int i) {
  // Out-of-range indices read 0, the same value that padding writes.
  if (!cmd || i < 0 || static_cast<size_t>(i) >= cmd->m_Params.size()) return 0;
  return cmd->m_Params[static_cast<size_t>(i)];
}

void AdvanceTick(cCmdRun* run) {
  // With 2 sub-steps the tick runs 0..11 and returns to 0 on the twelfth advance.
  if (++run->nTick >= 6 * CmdSubSteps()) run->nTick = 0;
}

void PlayCmdSound(cCharaBase* chara, const cFlowCmd* cmd) {
  if (!cmd || nm::cmd::Sound(*cmd) == 0) return;
  // A null character still plays the sound, because only a known off-screen character suppresses
  // it.
  if (nm::cmd::SoundOnScreenOnly(*cmd) != 0 && chara && !chara->OnScreenFlag()) return;
  PlayStageSE(nm::cmd::Sound(*cmd));
}

void RunModalSubLoop() { ModalLoop().RunModalWait(); }

namespace {
// The table is filled before main, so every play path finds the executors.
[[maybe_unused]] const int kTableInstalled = (InstallCommandExecutors(), 1);
}  // namespace
