// The flow runtime: starting, stepping, stopping, pausing and halting flow
// runs, the per-command countdown, and the flow part of a character's update.
#include "engine/flow/FlowRun.h"

#include <cstdint>
#include <vector>

#include "base/Log.h"
#include "data/CommandTables.h"
#include "data/Flow.h"
#include "engine/Names.h"
#include "engine/World.h"
#include "engine/flow/Commands.h"
#include "engine/flow/ControlCommands.h"
#include "engine/flow/FlowRuntimeParts.h"
#include "engine/flow/FlowUpdate.h"
#include "engine/flow/MoveCommands.h"
#include "engine/flow/ParamTable.h"
#include "engine/objects/CharaBase.h"
#include "engine/objects/CharaFlowUpdate.h"

namespace {

// Command kinds from flow control on take no time: each finishes in the
// call that starts it.
constexpr int kFirstInstantKind = cmdkind::kFlowControl;

bool NoWait(const cFlowCmd* cmd) { return cmd && nm::cmd::NoWait(*cmd) == 1; }

// A message command that hands its window on to the next message command.
bool IsChainMessage(const cFlowCmd* cmd) {
  if (!cmd || nm::cmd::Kind(*cmd) != cmdkind::kMessage) return false;
  return cmd->m_Params.At(kMsgParamErase) == 0 && cmd->m_Params.At(kMsgParamDisplay) == kShowUntilKey;
}

// The start of the character's run vector when `run` is one of its runs,
// else null (a run stepped for a character that does not own it).
const cFlowRun* OwnerBase(const cCharaBase* chara, const cFlowRun* run) {
  if (!chara || chara->m_FlowRuns.empty()) return nullptr;
  const cFlowRun* base = chara->m_FlowRuns.data();
  const std::less<const cFlowRun*> before;
  return !before(run, base) && before(run, base + chara->m_FlowRuns.size()) ? base : nullptr;
}

}  // namespace

void SetFlowIdFlag(cVector<uint8_t>& flags, int id) {
  if (id > 0 && static_cast<size_t>(id) < flags.size()) flags[static_cast<size_t>(id)] = 1;
}

void MarkFlowIdStopped(cCharaBase* chara, int id) {
  if (!chara || id <= 0) return;
  SetFlowIdFlag(chara->m_FlowIdStopped, id);
  chara->m_bFlowIdStopPending = 1;
}

// --- cCmdRun ---

void cCmdRun::Reset() {
  nLeft = nFrames;
  bDone = 0;
  nTick = 0;
  bStarted = 0;
  dPhaseX = 0;
  dPhaseY = 0;
  if (lpCmd && nm::cmd::Kind(*lpCmd) == cmdkind::kArrange) return;
  cPlayWorld* scene = PlayScene;
  cFlowRun* flowRun = scene ? scene->m_pCurFlowRun : nullptr;
  if (!flowRun) return;
  if (lpCmd && !flowRun->Arranges.empty()) ApplyFlowArranges(lpCmd, scene->m_pCurChara, flowRun);
  flowRun->Arranges.clear();
}

int CountDownCmd(cCmdRun& c) {
  // An executor may leave any countdown; 64 bits keep INT32_MIN from wrapping.
  const int64_t left = static_cast<int64_t>(c.nLeft) - 1;
  if (left > 0) {
    c.nLeft = static_cast<int32_t>(left);
    return 0;
  }
  c.nLeft = 0;
  return 1;
}

void RunCmdExecutor(cCharaBase* chara, cCmdRun* c) {
  if (PlayScene) PlayScene->m_pCurCmdRun = c;
  ExecCmd(chara, c);
}

// --- cFlowRun ---

namespace {

// Where a run is while its commands execute. A command may add or erase runs
// of the character that owns it; after each command the run is found again
// by its serial, and the walk goes on with the run's new place or ends when
// it was erased.
class RunPlace {
 public:
  RunPlace(cFlowRun* run, cCharaBase* chara)
      : run_(run), chara_(chara), base_(OwnerBase(chara, run)), serial_(run->nSerial) {}
  cFlowRun* Get() const { return run_; }
  // False when the run no longer exists.
  bool Refind() {
    if (!base_) return true;
    // run_ never lies below base_ (it was inside the vector that starts
    // there), so while the vector has not moved, run_ is still one of its
    // runs when it lies below the end.
    const cVector<cFlowRun>& runs = chara_->m_FlowRuns;
    if (runs.data() == base_ && run_ < base_ + runs.size() && run_->nSerial == serial_) return true;
    const int i = FindFlowRun(chara_, -1, serial_);
    if (i < 0) return false;
    cFlowRun* const old = run_;
    run_ = &chara_->m_FlowRuns[static_cast<size_t>(i)];
    base_ = chara_->m_FlowRuns.data();
    if (PlayScene && PlayScene->m_pCurFlowRun == old) PlayScene->m_pCurFlowRun = run_;
    return true;
  }

 private:
  cFlowRun* run_;
  cCharaBase* chara_;
  const cFlowRun* base_;
  int32_t serial_;
};

// Executes command i of the run and counts it down: 1 when it finished, 0
// when not, -1 when the command erased the run. The executor runs before
// the run is found again, as it may have moved it.
int ExecuteAt(RunPlace& place, cCharaBase* chara, int i) {
  RunCmdExecutor(chara, &place.Get()->CmdRuns[static_cast<size_t>(i)]);
  if (!place.Refind()) return -1;
  return CountDownCmd(place.Get()->CmdRuns[static_cast<size_t>(i)]);
}

}  // namespace

void cFlowRun::Start(cCharaBase* chara) {
  bRunning = 1;
  nCur = 0;
  nSteps = 0;
  bMessageChain = 0;
  for (cCmdRun& c : CmdRuns) c.bDone = 0;
  bStartedThisFrame = 1;
  if (!lpFlow) return;
  // The busy flag belongs to the run's owner, which is the character given.
  if (nm::flow::Trigger(*lpFlow) == kTriggerAlways && chara) {
    const int id = FlowIdOf(*lpFlow);
    SetFlowIdFlag(chara->m_FlowIdBusy, id);
    SetFlowIdFlag(chara->m_FlowIdStarted, id);
  }
  if (nm::flow::Trigger(*lpFlow) != kTriggerBeforeStage || CmdRuns.empty()) return;

  // A before-stage flow runs its instant commands now and never steps.
  if (PlayScene) PlayScene->m_pCurFlowRun = this;
  bBreak = 0;
  RunPlace place(this, chara);
  for (int i = 0; static_cast<size_t>(i) < place.Get()->CmdRuns.size(); ++i) {
    place.Get()->nCur = i;
    cCmdRun& c = place.Get()->CmdRuns[static_cast<size_t>(i)];
    if (!c.lpCmd || nm::cmd::Kind(*c.lpCmd) < kFirstInstantKind || !NoWait(c.lpCmd)) continue;
    c.Reset();
    const int finished = ExecuteAt(place, chara, i);
    if (finished < 0) return;
    if (!finished) WriteLog("Flow : instant command %d did not finish in the call that started it", i);
    if (place.Get()->bBreak) break;
    place.Get()->CmdRuns[static_cast<size_t>(i)].bDone = 1;
  }
  place.Get()->Stop(chara);
}

namespace {

// The end of a step that did not finish the flow on the way: 1 when the
// last command is done, else the step is counted.
int EndStep(cFlowRun& run, int last) {
  if (last >= 0 && run.CmdRuns[static_cast<size_t>(last)].bDone) return 1;
  ++run.nSteps;
  return 0;
}

}  // namespace

// The walk over the commands up to the frontier nCur: each command not done
// executes (reset first when it starts); a no-wait command opens the next
// one at once, another holds the frontier until it finishes and then ends
// the step; the flow finishes when its last command does. A command may
// move or erase this run, so after the first execution the run is reached
// through `place` only.
int cFlowRun::Step(cCharaBase* chara) {
  if (PlayScene) PlayScene->m_pCurFlowRun = this;
  bBreak = 0;
  const int last = static_cast<int>(CmdRuns.size()) - 1;
  RunPlace place(this, chara);
  for (int i = 0; i <= place.Get()->nCur; ++i) {
    cFlowRun& run = *place.Get();
    if (i > last || run.CmdRuns[static_cast<size_t>(i)].bDone) continue;
    cCmdRun& c = run.CmdRuns[static_cast<size_t>(i)];
    if (c.nLeft == 0) {
      c.Reset();
      if (!IsChainMessage(c.lpCmd) && !NoWait(c.lpCmd)) run.bMessageChain = 0;
    }
    const int finished = ExecuteAt(place, chara, i);
    if (finished < 0) return 0;
    cFlowRun& now = *place.Get();
    cCmdRun& ran = now.CmdRuns[static_cast<size_t>(i)];
    const cFlowCmd* cmd = ran.lpCmd;  // the flows may have been rebound
    if (NoWait(cmd)) {
      if (finished) {
        ran.bDone = 1;
        if (i == last) return 1;
      }
      if (i == now.nCur) now.nCur = i + 1;
      if (now.bBreak) return 0;
      continue;
    }
    if (!finished) {
      if (now.bBreak) return 0;
      continue;
    }
    ran.bDone = 1;
    if (IsChainMessage(cmd)) now.bMessageChain = 1;
    if (i == last) return 1;
    ++now.nCur;
    break;
  }
  return EndStep(*place.Get(), last);
}

void cFlowRun::Stop(cCharaBase* chara) {
  if (!bRunning) return;
  bRunning = 0;
  Arranges.clear();
  for (cCmdRun& c : CmdRuns) c.nLeft = 0;
  if (lpFlow) MarkFlowIdStopped(chara, FlowIdOf(*lpFlow));
}

void cFlowRun::Pause() { bPaused = 1; }

void cFlowRun::Resume() { bPaused = 0; }

void cFlowRun::Abort(cCharaBase* chara) {
  bHalted = 1;
  if (!bRunning) return;
  for (cCmdRun& c : CmdRuns) c.nLeft = 0;
  if (lpFlow) MarkFlowIdStopped(chara, FlowIdOf(*lpFlow));
}

// --- the flow update ---

int FindFlowRun(const cCharaBase* chara, int hint, int32_t serial) {
  if (!chara) return -1;
  const cVector<cFlowRun>& runs = chara->m_FlowRuns;
  if (hint >= 0 && static_cast<size_t>(hint) < runs.size() && runs[static_cast<size_t>(hint)].nSerial == serial)
    return hint;
  for (size_t i = 0; i < runs.size(); ++i)
    if (runs[i].nSerial == serial) return static_cast<int>(i);
  return -1;
}

namespace {

void ClearCurrent() {
  if (!PlayScene) return;
  PlayScene->m_pCurChara = nullptr;
  PlayScene->m_pCurFlowRun = nullptr;
  PlayScene->m_pCurCmdRun = nullptr;
}

}  // namespace

bool FlowStepsPlainOnly = false;

namespace {

// --- the quiet step: the fast form of cFlowRun::Step ---

// Executors that change only the character's motion and their own command
// run's work values and countdown: they never add, erase or rebind flow runs
// nor touch a run's commands, current index or break flag.
bool LeavesRunsAsTheyWere(CmdExecutor exec) {
  return exec == CmdMoveGroundTurn || exec == CmdMoveStraight || exec == CmdMoveCircle;
}

// The command of the quiet step, when the run takes one: the run's current
// command when every command before it is done, it is not done, needs no
// reset (its countdown is not 0) and does not run with the next one, and
// its executor, stored in `exec`, is none or LeavesRunsAsTheyWere. Else null.
[[gnu::always_inline]] inline cCmdRun* QuietCommandOf(cFlowRun& run, CmdExecutor& exec) {
  // Made unsigned, a negative index is past every command.
  const size_t cur = static_cast<uint32_t>(run.nCur);
  if (cur >= run.CmdRuns.size()) return nullptr;
  cCmdRun* const c = &run.CmdRuns[cur];
  if (c->bDone || c->nLeft == 0 || NoWait(c->lpCmd)) return nullptr;
  for (size_t j = 0; j < cur; ++j)
    if (!run.CmdRuns[j].bDone) return nullptr;
  exec = c->lpCmd ? ExecutorFor(c->lpCmd) : nullptr;
  return !exec || LeavesRunsAsTheyWere(exec) ? c : nullptr;
}

// EndStep of a run that has commands (c is one of them): its last command
// is the vector's back, reached without working out the count.
[[gnu::always_inline]] inline int EndQuietStep(cFlowRun& run) {
  if (run.CmdRuns.back().bDone) return 1;
  ++run.nSteps;
  return 0;
}

// cFlowRun::Step of a run whose quiet command (QuietCommandOf) is `c`;
// returns 1 when the run finished. Exact: the walk would execute c alone,
// unreset, and such an executor neither moves the run nor breaks the step.
[[gnu::always_inline]] inline int StepQuiet(cFlowRun* run, cCharaBase* chara, cCmdRun* c, CmdExecutor exec) {
  // Only an executor reads the current pointers before the next step sets
  // them or the update puts them back; every step that reads the break
  // flag clears it first.
  if (exec) {
    if (cPlayWorld* const scene = PlayScene) {
      scene->m_pCurFlowRun = run;
      scene->m_pCurCmdRun = c;
    }
    exec(chara, c);
  }
  if (!CountDownCmd(*c)) return EndQuietStep(*run);
  c->bDone = 1;
  if (IsChainMessage(c->lpCmd)) run->bMessageChain = 1;
  if (c == &run->CmdRuns.back()) return 1;
  ++run->nCur;
  return EndQuietStep(*run);
}

bool IsDeathFlow(const cFlowRun& run) { return run.lpFlow && nm::flow::Trigger(*run.lpFlow) == kTriggerDeath; }

// cFlowRun::Step of the run at index i of the character's runs. Returns 1
// when the run finished; `i` becomes the run's index after the step, or
// i - 1 when a command erased it. `deathFlow` (-1 unknown) is read before
// anything runs that could rebind the run's flow.
[[gnu::noinline]] int StepRunAt(cCharaBase* chara, size_t& i, int& deathFlow) {
  cFlowRun& run = chara->m_FlowRuns[i];
  const int32_t serial = run.nSerial;
  if (deathFlow < 0) deathFlow = IsDeathFlow(run);
  const int finished = run.Step(chara);
  const int j = FindFlowRun(chara, static_cast<int>(i), serial);
  i = static_cast<size_t>(j >= 0 ? j : static_cast<int>(i) - 1);
  return j >= 0 ? finished : 0;
}

// The update's lead-in start, when `due`: it clears `due`. Out of line, so
// that the flag stays out of the run loop's registers.
[[gnu::noinline]] void StartLeadInsOnce(cCharaBase* chara, bool& due) {
  if (!due) return;
  due = false;
  StartFlowCmdAnims(chara);
}

// StartLeadInsOnce when any run has lead-in entries; clears `due` either way.
[[gnu::noinline]] void StartLeadInsOfAny(cCharaBase* chara, bool& due) {
  if (!due) return;
  due = false;
  for (const cFlowRun& run : chara->m_FlowRuns) {
    if (!run.LeadIns.empty()) {
      StartFlowCmdAnims(chara);
      return;
    }
  }
}

// RunFlowUpdate's body for a character that is not null. With kGuarded the
// caller puts the scene's current pointers back right after (its
// CurrentObjectsGuard), so they are cleared only where something runs before
// that: the removal of runs flagged for deletion.
// kDying is bDying made a constant, so that the loop tests it only once.
template <bool kGuarded, bool kDying>
[[gnu::always_inline]] inline int FlowUpdateBody(cCharaBase* chara) {
  chara->m_bMoveDisabled = 0;
  chara->m_bMovedThisUpdate = 0;
  chara->m_bFrictionX = 1;
  chara->m_bFrictionY = 1;
  if (chara->m_nCrushGrace > 0) --chara->m_nCrushGrace;

  // The lead-in animations start before any run steps, and only runs with
  // lead-in entries can start one. The start waits for the first run with
  // entries, the first step that is not quiet, or a return from the loop: a
  // quiet step or a stop changes only its own run, which then has no entries,
  // and the character's motion, so the start finds what it would have found
  // first (and effects are touched by neither).
  bool leadInsDue = true;

  // Whether the character stays after any run's step, whatever its flow's
  // trigger: it has not vanished and has HP left (or is dying, where the
  // HP is not looked at). Only a step that is not quiet can change that.
  bool stays = !chara->m_bVanished && (kDying || chara->m_nHp > 0);
  // The runs' bounds, read again only after a step that is not quiet: a
  // quiet step (no executor, or a move) and a stop add, erase and move no run.
  cFlowRun* runs = chara->m_FlowRuns.data();
  cFlowRun* runsEnd = runs + chara->m_FlowRuns.size();
  const bool plainOnly = FlowStepsPlainOnly;
  for (cFlowRun* next = runs; next < runsEnd;) {
    cFlowRun* run = next++;
    if (!run->LeadIns.empty()) StartLeadInsOnce(chara, leadInsDue);
    if (!run->bRunning) continue;
    // A running run without commands stops, whatever its flags and flow: it
    // is looked for only where a run is not stepped or has no quiet command
    // (QuietCommandOf finds none without commands). The flags are tested at
    // once; none of these tests has a side effect.
    if ((run->bPaused | run->bHalted) != 0 || (kDying && !IsDeathFlow(*run))) {
      if (run->CmdRuns.empty()) run->Stop(chara);
      continue;
    }
    int deathFlow = kDying ? 1 : -1;  // -1: read only when needed
    CmdExecutor exec = nullptr;
    cCmdRun* const c = plainOnly ? nullptr : QuietCommandOf(*run, exec);
    if (!c && run->CmdRuns.empty()) {
      run->Stop(chara);
      continue;
    }
    const bool quiet = c != nullptr;
    int finished;
    if (quiet) {
      finished = StepQuiet(run, chara, c, exec);
    } else {
      StartLeadInsOfAny(chara, leadInsDue);
      // Found again by index, as its commands may add or erase runs. i
      // becomes SIZE_MAX when the first run was erased: the next is then
      // run 0, and no erased run is read below (finished is 0, deathFlow known).
      size_t i = static_cast<size_t>(run - runs);
      finished = StepRunAt(chara, i, deathFlow);
      runs = chara->m_FlowRuns.data();
      runsEnd = runs + chara->m_FlowRuns.size();
      next = runs + (i + 1);
      run = i + 1 != 0 ? runs + i : nullptr;
    }
    if (finished) run->Stop(chara);
    // A quiet step leaves the HP and the vanished flag alone; so does a stop.
    if (quiet && stays) continue;
    // The character may be removed once we return; leave no pointer to it.
    bool leave = chara->m_bVanished != 0;
    if (!leave && !kDying && chara->m_nHp <= 0) {
      // Still unknown only after a quiet step: the run and its flow are unchanged.
      if (deathFlow < 0) deathFlow = IsDeathFlow(*run);
      leave = !deathFlow;
    }
    if (leave) {
      StartLeadInsOfAny(chara, leadInsDue);
      if (!kGuarded) ClearCurrent();
      return 1;
    }
    stays = kDying || chara->m_nHp > 0;  // not vanished, as it did not leave
  }
  if (!kGuarded) ClearCurrent();

  // Most updates have neither pending: both flags tested at once. With
  // neither set, the removal runs nothing that could set the second.
  if ((chara->m_bRemovePending | chara->m_bFlowIdStopPending) == 0) return 0;
  if (chara->m_bRemovePending) {
    if (kGuarded) ClearCurrent();
    for (size_t i = 0; i < chara->m_FlowRuns.size();) {
      if (!chara->m_FlowRuns[i].bDelete) {
        ++i;
        continue;
      }
      const size_t before = chara->m_FlowRuns.size();
      chara->RemoveFlow(static_cast<int>(i));
      if (chara->m_FlowRuns.size() >= before) ++i;  // not erased: do not test it forever
    }
    chara->m_bRemovePending = 0;
  }

  if (chara->m_bFlowIdStopPending) {
    for (size_t id = 0; id < chara->m_FlowIdStopped.size(); ++id) {
      if (!chara->m_FlowIdStopped[id]) continue;
      chara->m_FlowIdStopped[id] = 0;
      if (id < chara->m_FlowIdBusy.size()) chara->m_FlowIdBusy[id] = 0;
    }
    chara->m_bFlowIdStopPending = 0;
  }
  return 0;
}

}  // namespace

int RunFlowUpdate(cCharaBase* chara, int bDying) {
  if (!chara) return 0;
  return bDying ? FlowUpdateBody<false, true>(chara) : FlowUpdateBody<false, false>(chara);
}

int StageCharaFlowUpdate(cCharaBase* chara, int bDying) {
  CurrentObjectsGuard guard;
  BeginFlowUpdate(chara);
  SetBaseVelocity(chara, false);
  if (bDying ? FlowUpdateBody<true, true>(chara) : FlowUpdateBody<true, false>(chara)) return 1;
  SetIdleAnimation(chara);
  return chara->m_nHp <= 0 ? 1 : 0;
}
