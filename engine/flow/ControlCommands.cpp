// Flow control, stage clear, game wait and message commands (kinds 16..19).
#include "engine/flow/ControlCommands.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>

#include "base/LoadTexts.h"
#include "base/Paths.h"
#include "data/FlowCmd.h"
#include "data/SaveData.h"
#include "data/WorldMap.h"
#include "engine/Names.h"
#include "engine/Services.h"
#include "engine/World.h"
#include "engine/flow/CommandSupport.h"
#include "engine/flow/Commands.h"
#include "engine/flow/Conditions.h"
#include "engine/instances/MessageText.h"
#include "engine/instances/MessageWnd.h"
#include "engine/objects/CharaBase.h"
#include "media/graphics/DDCore.h"

namespace {

// "ステージファイル " + name + " が不正です。\nステージファイルとして認識できません。"
const char kBadStagePre[] = "\x83\x58\x83\x65\x81\x5B\x83\x57\x83\x74\x83\x40\x83\x43\x83\x8B\x20";
const char kBadStageSuf[] =
    "\x20\x82\xAA\x95\x73\x90\xB3\x82\xC5\x82\xB7\x81\x42\x0A\x83\x58\x83\x65\x81\x5B\x83\x57\x83\x74\x83\x40\x83\x43"
    "\x83\x8B\x82\xC6\x82\xB5\x82\xC4\x94\x46\x8E\xAF\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42";

// Short form of CmdParam: a missing parameter reads 0.
int P(const cFlowCmd* cmd, int i) { return CmdParam(cmd, i); }

// The flow-control command's parameters, operations, scopes and owners
// (the executing character or target slot 1..4).
enum : int { kFlowParamOp = 0, kFlowParamScope = 1, kFlowParamId = 2, kFlowParamOwner = 3 };
enum : int {
  kFlowOpStart = 0,
  kFlowOpEnd = 1,
  kFlowOpPause = 2,
  kFlowOpResume = 3,
  kFlowOpDelete = 4,
  kFlowOpAbort = 5
};
enum : int { kFlowScopeThis = 0, kFlowScopeAllOthers = 1, kFlowScopeById = 2 };
// Owner slots 1..4 read m_Targets[0..3]; any other value means the executing character.
enum : int { kFlowOwnerSelf = 0, kFlowOwnerTarget1 = 1, kFlowOwnerTarget4 = 4 };

// The stage clear's parameters, destinations and start facings.
enum : int {
  kClearParamDest = 0,
  kClearParamPart = 1,
  kClearParamSetMapPos = 2,
  kClearParamMapX = 3,
  kClearParamMapY = 4,
  kClearParamSetStart = 5,
  kClearParamStartX = 6,
  kClearParamStartY = 7,
  kClearParamStartFacing = 8,
};
enum : int { kClearToNextPart = 0, kClearToPartNumber = 1, kClearToPath = 2, kClearWorld = 3 };

// The game wait's one parameter: tenths of a second.
constexpr int kGameWaitParamTime = 0;

// Removes the surface from the message lists only when there is one, then clears both pointers so
// that a second release leaves the lists alone.
void ReleaseWindow(cMessageWnd& w) {
  if (w.m_lpSD) DDRemoveSurfaceList(MessageSurfaces, MessageBitmaps, w.m_lpSD);
  w.m_lpSD = nullptr;
  w.m_lpBmp = nullptr;
}

// self is the executing character and x is the run's owner. Start, End, Pause and Abort set the
// break flag; after each command the step walk reads that flag and returns. Resume does not set
// it.
void ApplyFlowOp(cCharaBase* self, cCharaBase* x, cFlowRun& r, int op, int scope, int id) {
  switch (op) {
    case kFlowOpStart:
      // Stopping the run and removing its effects, matched by the run's serial, comes before the
      // restart from command 0.
      r.Stop(x);
      RemoveFlowEffects(x, r.nSerial);
      r.Start(x);
      r.bBreak = 1;
      break;
    case kFlowOpEnd:
      r.Stop(x);
      RemoveFlowEffects(x, r.nSerial);
      r.bBreak = 1;
      break;
    case kFlowOpPause:
      r.Pause();
      EndFlowEffects(x, r.nSerial);
      r.bBreak = 1;
      break;
    case kFlowOpResume:
      r.Resume();
      ResumeFlowEffects(x, r.nSerial);
      break;
    case kFlowOpDelete:
      // Delete only flags the run when the owner is the executing character. The owner's update
      // later erases flagged runs because m_bRemovePending is set. Another owner's runs are
      // removed in CmdFlowControl instead.
      if (x == self) {
        r.bDelete = 1;
        r.bBreak = 1;
        x->m_bRemovePending = 1;
      }
      (void)scope;
      (void)id;
      break;
    case kFlowOpAbort:
      r.Abort(x);
      RemoveFlowEffects(x, r.nSerial);
      r.bBreak = 1;
      break;
    default: break;
  }
}

}  // namespace

void CmdFlowControl(cCharaBase* chara, cCmdRun* run) {
  const cFlowCmd* cmd = run->lpCmd;
  if (const cCondList* conds = cmd->m_pCondList.get()) {
    // A disabled condition list lets the command run. An enabled list must hold, otherwise the
    // command does nothing.
    if (conds->m_Enabled && !CheckCondList(conds->m_Conds, conds->m_Mode, chara)) return;
  }
  const int op = P(cmd, kFlowParamOp), scope = P(cmd, kFlowParamScope), id = P(cmd, kFlowParamId),
            ownerSlot = P(cmd, kFlowParamOwner);
  cCharaBase* owner = chara;
  if (ownerSlot >= kFlowOwnerTarget1 && ownerSlot <= kFlowOwnerTarget4) {
    // For example, owner slot 3 reads m_Targets[2].
    owner = chara->m_Targets[static_cast<size_t>(ownerSlot - kFlowOwnerTarget1)];
    if (!owner) return;  // an empty slot: nothing happens
  }
  // This is null when no run is being stepped. In that case the This scope does nothing.
  cFlowRun* current = PlayScene ? PlayScene->m_pCurFlowRun : nullptr;
  // This scope and All-others scope ignore the owner slot and the ID, and act on the executing
  // character.
  if (scope == kFlowScopeThis) {
    if (current) ApplyFlowOp(chara, chara, *current, op, scope, id);
    return;
  }
  // Every run of the executing character except the current one receives the operation.
  if (scope == kFlowScopeAllOthers) {
    for (size_t i = 0; i < chara->m_FlowRuns.Edit().size(); ++i) {
      cFlowRun& r = chara->m_FlowRuns.Edit()[i];
      if (&r != current) ApplyFlowOp(chara, chara, r, op, scope, id);
    }
    return;
  }
  // Scope by ID needs a nonzero ID. Any scope value outside 0..2 does nothing.
  if (scope != kFlowScopeById || id == 0) return;
  if (op == kFlowOpDelete && owner != chara) {
    // Another character's flows with that ID go at once.
    owner->RemoveFlowsById(id);
    return;
  }
  for (size_t i = 0; i < owner->m_FlowRuns.Edit().size(); ++i) {
    cFlowRun& r = owner->m_FlowRuns.Edit()[i];
    // Runs without a flow never match an ID.
    if (r.lpFlow && r.lpFlow->m_FlowId == id) ApplyFlowOp(chara, owner, r, op, scope, id);
  }
}

int DoStageClear(cCharaBase*, cFlowCmd* cmd) {
  cPlayWorld& w = CurrentWorld();
  const int part = nm::save::Part(SaveData);
  switch (P(cmd, kClearParamDest)) {
    case kClearToNextPart:
      // Saturates: part 5 gives 6, and part INT_MAX stays INT_MAX.
      w.m_nClearDest = part < INT_MAX ? part + 1 : INT_MAX;
      w.m_NextStageName.clear();
      break;
    case kClearToPartNumber:
      w.m_nClearDest = P(cmd, kClearParamPart);
      w.m_NextStageName.clear();
      break;
    case kClearWorld:
      w.m_nClearDest = 0;
      w.m_NextStageName.clear();
      break;
    case kClearToPath:
      // The command's own text is changed in place, so the next run of this command starts from
      // the already cut name.
      w.m_nClearDest = part;
      if (!cmd->m_Text.empty()) {
        StripExtensionString(cmd->m_Text);
        cmd->m_Text += ".";
        w.m_NextStageName = cmd->m_Text;
      } else {
        // With an empty path, the destination is still the current part but the stage name is
        // cleared.
        ErrorReporter().ErrorBox(std::string(kBadStagePre) + kBadStageSuf, kErrorBoxCaption);
        w.m_NextStageName.clear();
      }
      break;
    // An unknown destination leaves the previous destination and stage name as they were.
    default: break;
  }
  if (P(cmd, kClearParamSetMapPos)) {
    // The position stays inside the map, and never below 0.
    auto clampTo = [](int v, int size) {
      // The comparison uses 64 bits so that size - 1 cannot overflow. With a width of 20, 25
      // becomes 19 and -3 becomes 0; with a width of 0, any value becomes 0.
      if (int64_t{v} >= int64_t{size} - 1) v = size > 0 ? size - 1 : 0;
      return v < 0 ? 0 : v;
    };
    SaveData.m_MapX = clampTo(P(cmd, kClearParamMapX), WorldMap.m_Width);
    SaveData.m_MapY = clampTo(P(cmd, kClearParamMapY), WorldMap.m_Height);
    nm::save::CurrentNodeFlag(SaveData) = 0;
  }
  if (P(cmd, kClearParamSetStart)) {
    nm::save::StartOverride(SaveData) = 1;
    nm::save::StartX(SaveData) = P(cmd, kClearParamStartX);
    nm::save::StartY(SaveData) = P(cmd, kClearParamStartY);
    int facing = P(cmd, kClearParamStartFacing);
    // Only the first player's facing is used; with no player the start faces left.
    if (facing == nm::save::kStartFacingAsAtClear)
      facing = Player.empty() ? nm::save::kStartFacingLeft
                              : (Player[0].m_bFaceRight ? nm::save::kStartFacingRight : nm::save::kStartFacingLeft);
    nm::save::StartFacing(SaveData) = facing;
  } else {
    // Clearing the override keeps an earlier clear's start position from applying to this one.
    nm::save::StartOverride(SaveData) = 0;
  }
  return kClearResultCleared;
}

void DoGameWait(cCharaBase*, cFlowCmd* cmd) {
  cPlayWorld& w = CurrentWorld();
  // A wait too long (or too negative) for an int is the longest one.
  const int frames = static_cast<int>(std::clamp<int64_t>(int64_t{P(cmd, kGameWaitParamTime)} * 6, INT_MIN, INT_MAX));
  // A textless timed window is pushed for the wait, and the sub-loop runs until the wait ends. The
  // window at the back is removed afterwards.
  w.m_Messages.emplace_back();
  w.m_Messages.back().Init(kMsgWndNone, "", 0, 0, 0, kMsgAtScreenCentre, 0, 0, 0, 0, 0, 1, kShowTimed, frames, 1, 0, 0,
                           0, 0, 0, 0, 0, 0);
  // The fields are set one by one here: no key wait, no key delay, and a count that starts at 0.
  w.m_ModalWait.nKind = kModalGameWait;
  w.m_ModalWait.nKeyDelay = 0;
  w.m_ModalWait.bWaitKey = 0;
  w.m_ModalWait.nFrames = frames;
  w.m_ModalWait.nCount = 0;
  RunModalSubLoop();
  if (!w.m_Messages.empty()) w.m_Messages.pop_back();
}

void DoMessage(cCharaBase* chara, cFlowCmd* cmd, int chain) {
  cPlayWorld& w = CurrentWorld();
  if (w.m_bQuit) return;
  const bool withId = P(cmd, kMsgParamHasId) != 0;
  const bool erase = P(cmd, kMsgParamErase) != 0;
  auto place = w.m_Messages.end();
  bool reuse = false;
  // This is a linear search; the first window with a matching ID wins.
  if (withId) {
    auto found = w.m_Messages.begin();
    for (; found != w.m_Messages.end(); ++found) {
      if (found->m_bHasId && found->m_nMessageId == P(cmd, kMsgParamId)) break;
    }
    if (found != w.m_Messages.end()) {
      if (erase) {
        ReleaseWindow(*found);
        w.m_Messages.erase(found);
        return;
      }
      // The text is measured as it will be shown, after any variable expansion. A window of the
      // same size is reused, and Init is told so through its last argument.
      std::string text = cmd->m_Text;
      if (P(cmd, kMsgParamExpandVars)) ExpandMessageVars(text);
      int width = 0, height = 0;
      MeasureMessageText(text, &width, &height);
      if (width == found->m_nWidth && height == found->m_nHeight) {
        place = found;
        reuse = true;
      } else {
        ReleaseWindow(*found);
        // A window of a different size is released and replaced by a fresh window at the same
        // place in the list, which keeps the windows' order.
        place = w.m_Messages.insert(w.m_Messages.erase(found), cMessageWnd{});
      }
    } else if (erase) {
      // Erasing an ID that no window has does nothing.
      return;
    }
  } else if (erase) {
    // Erase without an ID has nothing to match, so nothing happens.
    return;
  }
  // Seconds to frames in 32-bit arithmetic: a time from a file too large
  // for it wraps instead of overflowing.
  const int time =
      P(cmd, kMsgParamOneFrame) ? 1 : static_cast<int32_t>(static_cast<uint32_t>(P(cmd, kMsgParamTime)) * 6u);
  const int pos = P(cmd, kMsgParamPlace);
  int follow = 0;
  // Self positions follow the executing character's ID, and hero positions follow the first
  // player's ID. Any other position, or a missing character, follows nothing (0).
  if (pos >= kMsgAboveSelf && pos <= kMsgOnSelf)
    follow = chara ? chara->m_nID : 0;
  else if (pos >= kMsgAboveHero && pos <= kMsgOnHero)
    follow = Player.empty() ? 0 : Player[0].m_nID;
  // When no window was reused or replaced, the new window goes at the end.
  if (place == w.m_Messages.end()) {
    w.m_Messages.emplace_back();
    place = std::prev(w.m_Messages.end());
  }
  cMessageWnd& wnd = *place;
  wnd.Init(kMsgWndText, cmd->m_Text.c_str(), 0, 0, 0, pos, P(cmd, kMsgParamBlockX), P(cmd, kMsgParamBlockY),
           P(cmd, kMsgParamOffsetX), P(cmd, kMsgParamOffsetY), P(cmd, kMsgParamKeepOnScreen), P(cmd, kMsgParamFixed),
           P(cmd, kMsgParamDisplay), time, P(cmd, kMsgParamStopGame), follow, chain, P(cmd, kMsgParamExpandVars),
           P(cmd, kMsgParamRefresh), P(cmd, kMsgParamRefreshFrames), P(cmd, kMsgParamFrame), P(cmd, kMsgParamHasId),
           P(cmd, kMsgParamId), reuse ? 1 : 0);
  // The ID fields are written after Init so that later messages with this ID find the window.
  wnd.m_bHasId = P(cmd, kMsgParamHasId) != 0 ? 1 : 0;
  wnd.m_nMessageId = P(cmd, kMsgParamId);
  // A message that does not stop the game stays in the list after this returns.
  if (!P(cmd, kMsgParamStopGame)) return;
  const int display = P(cmd, kMsgParamDisplay);
  // Until-key waits for a key with no frame count. The opening sound plays only for the first
  // message of a chain.
  if (display == kShowUntilKey) {
    w.m_ModalWait.SetModalWait(kModalMessage, 1, 0, chain);
    if (!chain) PlaySE(kSeMessageOpen);
  } else if (display == kShowTimed) {
    w.m_ModalWait.SetModalWait(kModalMessage, 0, time, chain);
  } else {
    // Shown until the stage ends: the freeze has nothing to wait for, so it
    // is a wait of zero frames instead of the previous request.
    w.m_ModalWait.SetModalWait(kModalMessage, 0, 0, chain);
  }
  // The window is found again by its address once the sub-loop returns.
  const cMessageWnd* shown = &wnd;
  RunModalSubLoop();
  // The sub-loop may have ended the window itself: remove it only if it is there.
  for (auto it = w.m_Messages.begin(); it != w.m_Messages.end(); ++it) {
    if (&*it == shown) {
      ReleaseWindow(*it);
      w.m_Messages.erase(it);
      break;
    }
  }
}

// The result goes to the scene, where the stage loop reads it.
void CmdStageClear(cCharaBase* chara, cCmdRun* run) { CurrentWorld().m_nClearResult = DoStageClear(chara, run->lpCmd); }
void CmdGameWait(cCharaBase* chara, cCmdRun* run) { DoGameWait(chara, run->lpCmd); }
void CmdMessage(cCharaBase* chara, cCmdRun* run) {
  // Outside a flow run there is no chain.
  const int chain = PlayScene && PlayScene->m_pCurFlowRun ? PlayScene->m_pCurFlowRun->bMessageChain : 0;
  DoMessage(chara, run->lpCmd, chain);
}

namespace {
// Item kinds 2..4 run the same bodies once; a stage clear ends the item's
// list with kClearResultCleared, which ends the stage.
int ItemCmdStageClear(cCharaBase* chara, cFlowCmd* cmd, cItem*) { return DoStageClear(chara, cmd); }
int ItemCmdGameWait(cCharaBase* chara, cFlowCmd* cmd, cItem*) {
  DoGameWait(chara, cmd);
  return 0;
}
// A second message of one list opens chained to the first.
int ItemCmdMessage(cCharaBase* chara, cFlowCmd* cmd, cItem*) {
  cPlayWorld& w = CurrentWorld();
  // The flag is set after each message and is not cleared here.
  DoMessage(chara, cmd, w.m_bItemMessage);
  w.m_bItemMessage = 1;
  return 0;
}
}  // namespace

// Character kinds get the cCmdRun wrappers, and item kinds get the wrappers that take the command
// and item directly.
void RegisterControlCommands() {
  CommandTable[cmdkind::kFlowControl] = CmdFlowControl;
  CommandTable[cmdkind::kStageClear] = CmdStageClear;
  CommandTable[cmdkind::kGameWait] = CmdGameWait;
  CommandTable[cmdkind::kMessage] = CmdMessage;
  ItemCommandTable[itemcmdkind::kStageClear] = ItemCmdStageClear;
  ItemCommandTable[itemcmdkind::kGameWait] = ItemCmdGameWait;
  ItemCommandTable[itemcmdkind::kMessage] = ItemCmdMessage;
}
