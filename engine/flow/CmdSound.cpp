// The sound, music, code and loop commands.
#include "data/CommandTables.h"
#include "engine/Names.h"
#include "engine/Services.h"
#include "engine/flow/MiscCommands.h"
#include "engine/objects/CharaBase.h"
#include "engine/script/Expr.h"

namespace {
// The sound command's sound number (0 plays nothing), the music command's
// music number (0 stops the music) and the value handed on with it.
constexpr int kSoundParamNumber = 0;
enum : int { kBgmParamNumber = 0, kBgmParamExtra = 1 };
}  // namespace

void DoPlaySound(cCharaBase* chara, cFlowCmd* cmd) {
  if (!cmd) return;
  if (nm::cmd::SoundOnScreenOnly(*cmd) && chara && !chara->IsOnScreen()) return;
  PlayStageSE(static_cast<int16_t>(cmd->m_Params.At(kSoundParamNumber)));
}

void DoPlayBgm(cCharaBase*, cFlowCmd* cmd) {
  if (!cmd) return;
  const auto& p = cmd->m_Params;
  RequestStageBgm(p.At(kBgmParamNumber), p.At(kBgmParamExtra));
}

// The result (0 after an error) is not used: an erroneous text never stops the flow.
void DoRunCode(cCharaBase* chara, cFlowCmd* cmd) {
  if (!cmd) return;
  RunCode(cmd->m_Text, chara);
}

namespace {
void CmdPlaySound(cCharaBase* chara, cCmdRun* run) { DoPlaySound(chara, run->lpCmd); }
void CmdPlayBgm(cCharaBase* chara, cCmdRun* run) { DoPlayBgm(chara, run->lpCmd); }
void CmdRunCode(cCharaBase* chara, cCmdRun* run) { DoRunCode(chara, run->lpCmd); }
// Loops are expanded when flows are built; a loop command left over does nothing.
void CmdLoop(cCharaBase*, cCmdRun*) {}
}  // namespace

void RegisterSoundCommands() {
  CommandTable[cmdkind::kPlaySound] = CmdPlaySound;
  CommandTable[cmdkind::kPlayBgm] = CmdPlayBgm;
  CommandTable[cmdkind::kRunCode] = CmdRunCode;
  CommandTable[cmdkind::kLoop] = CmdLoop;
}

void RegisterMiscCommands() {
  RegisterWarpCommands();
  RegisterGraphicCommands();
  RegisterSoundCommands();
  RegisterItemCommands();
}
