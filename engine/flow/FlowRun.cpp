// The flow runtime: starting, stepping, stopping, pausing and halting flow
// runs, the per-command countdown, and the flow part of a character's update.
#include "engine/flow/FlowRun.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/CheckedCaches.h"
#include "base/Log.h"
#include "data/CommandTables.h"
#include "data/Flow.h"
#include "engine/Names.h"
#include "engine/World.h"
#include "engine/flow/Commands.h"
#include "engine/flow/ControlCommands.h"
#include "engine/flow/FlowRuntimeParts.h"
#include "engine/flow/FlowUpdate.h"
#include "engine/flow/GroundWalk.h"
#include "engine/flow/MoveCommands.h"
#include "engine/flow/ParamTable.h"
#include "engine/flow/Triggers.h"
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
  if (!chara || chara->m_FlowRuns.Read().empty()) return nullptr;
  const cFlowRun* base = chara->m_FlowRuns.Read().data();
  const std::less<const cFlowRun*> before;
  return !before(run, base) && before(run, base + chara->m_FlowRuns.Read().size()) ? base : nullptr;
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
    const cVector<cFlowRun>& runs = chara_->m_FlowRuns.Edit();
    if (runs.data() == base_ && run_ < base_ + runs.size() && run_->nSerial == serial_) return true;
    const int i = FindFlowRun(chara_, -1, serial_);
    if (i < 0) return false;
    cFlowRun* const old = run_;
    run_ = &chara_->m_FlowRuns.Edit()[static_cast<size_t>(i)];
    base_ = chara_->m_FlowRuns.Edit().data();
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

// Before-stage flows that start each other (or themselves) from their
// instant commands nest their starts; past this depth a start runs no
// commands, so a stage's loop of starts ends instead of exhausting the stack.
constexpr int kMaxNestedBeforeStageStarts = 64;
int g_nestedBeforeStageStarts = 0;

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
  if (g_nestedBeforeStageStarts >= kMaxNestedBeforeStageStarts) {
    WriteLog("Flow : before-stage flows started within each other %d deep; this start runs no commands",
             kMaxNestedBeforeStageStarts);
    Stop(chara);
    return;
  }
  ++g_nestedBeforeStageStarts;
  struct Nested {
    ~Nested() { --g_nestedBeforeStageStarts; }
  } nested;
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
  const cVector<cFlowRun>& runs = chara->m_FlowRuns.Read();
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
  cFlowRun& run = chara->m_FlowRuns.Edit()[i];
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
  for (const cFlowRun& run : chara->m_FlowRuns.Edit()) {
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
  cFlowRun* runs = chara->m_FlowRuns.Edit().data();
  cFlowRun* runsEnd = runs + chara->m_FlowRuns.Edit().size();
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
      runs = chara->m_FlowRuns.Edit().data();
      runsEnd = runs + chara->m_FlowRuns.Edit().size();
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
    for (size_t i = 0; i < chara->m_FlowRuns.Edit().size();) {
      if (!chara->m_FlowRuns.Edit()[i].bDelete) {
        ++i;
        continue;
      }
      const size_t before = chara->m_FlowRuns.Edit().size();
      chara->RemoveFlow(static_cast<int>(i));
      if (chara->m_FlowRuns.Edit().size() >= before) ++i;  // not erased: do not test it forever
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
  if (chara->m_nHp <= 0) return 1;
  if (!bDying) chara->m_FlowRuns.KeepSteadyRun(*chara);
  return 0;
}

// --- steady runs ---

bool SteadyFlowsPlainOnly = false;

void cFlowRuns::KeepSteadyRun(const cCharaBase& chara) {
  Pay();
  steadyLeft_ = 0;
  // A steady step is the quiet step's: with either plain form asked for,
  // every update runs whole.
  if (SteadyFlowsPlainOnly || FlowStepsPlainOnly) return;
  int32_t left = INT32_MAX;
  int count = 0;
  cCmdRun* move = nullptr;
  for (cFlowRun& run : runs_) {
    // A run with lead-in entries starts the lead-ins in every update.
    if (!run.LeadIns.empty()) return;
    if (!run.bRunning || (run.bPaused | run.bHalted) != 0) {
      // The always-raise may start an idle run of its key; the update stops
      // a running run without commands.
      const bool idle = !run.bRunning && (run.bPaused | run.bHalted) == 0;
      if (idle && run.lpFlow && nm::flow::Trigger(*run.lpFlow) == kTriggerAlways) return;
      if (run.bRunning && run.CmdRuns.empty()) return;
      continue;
    }
    CmdExecutor exec = nullptr;
    cCmdRun* const c = QuietCommandOf(run, exec);
    // Each sub-step counts the command down by one and must not end it,
    // nor find the run's last command done.
    if (!c || c->nLeft < 2 || run.CmdRuns.back().bDone || count == kSteadySteps) return;
    if (exec) {
      // One walk at most, with its move: its velocity is added to the base
      // in one step.
      if (exec != CmdMoveGroundTurn || move || !c->lpCmd->m_pMove) return;
      move = c;
    }
    left = std::min(left, c->nLeft - 1);
    steady_[count++] = {&run, c};
  }
  steadyCount_ = count;
  steadyMove_ = move;
  steadyMoveDef_ = move ? move->lpCmd->m_pMove.get() : nullptr;
  // A scene without a map (none in play) has no rows: nowhere holds.
  if (move) NoteSteadyGround(steadyGround_, chara.m_GroundCells, PlayScene ? PlayScene->m_ScrollY.m_nCells : 0);
  steadyLeft_ = left;
}

void cFlowRuns::PayUnpaid() const {
  // The kept steps' countdowns stay above 0 (each was 2 or more than the
  // sub-steps left when kept) and their step counts rise by one a sub-step.
  for (int i = 0; i < steadyCount_; ++i) {
    steady_[i].cmd->nLeft -= unpaid_;
    steady_[i].run->nSteps += unpaid_;
  }
  if (steadyCount_ != 0) steadyLeft_ -= unpaid_;
  unpaid_ = 0;
}

namespace {

// The steady step's writes, for the checked form to put back before it works
// the sub-step out plainly.
struct SteadyWrites {
  uint64_t events = 0;
  int32_t checkDeaths = 0;
  double vx = 0, vy = 0;
  int32_t moveDisabled = 0, moved = 0, frictionX = 0, frictionY = 0, crushGrace = 0;
  int32_t anchorX = 0, anchorY = 0, faceRight = 0;
  cAnimPlayer anim;
  std::vector<std::pair<int32_t, int32_t>> counts;  // each run's commands' nLeft, then its nSteps

  explicit SteadyWrites(const cCharaBase& c, const cVector<cFlowRun>& runs)
      : events(EventsRaised),
        checkDeaths(PlayScene->m_bCheckDeaths),
        vx(c.m_dVX),
        vy(c.m_dVY),
        moveDisabled(c.m_bMoveDisabled),
        moved(c.m_bMovedThisUpdate),
        frictionX(c.m_bFrictionX),
        frictionY(c.m_bFrictionY),
        crushGrace(c.m_nCrushGrace),
        anchorX(c.m_bScreenAnchorX),
        anchorY(c.m_bScreenAnchorY),
        faceRight(c.m_bFaceRight),
        anim(c.m_Anim) {
    for (const cFlowRun& r : runs) {
      for (const cCmdRun& cr : r.CmdRuns) counts.emplace_back(cr.nLeft, 0);
      counts.emplace_back(0, r.nSteps);
    }
  }
  void PutBack(cCharaBase& c, cVector<cFlowRun>& runs) const {
    EventsRaised = events;
    PlayScene->m_bCheckDeaths = checkDeaths;
    c.m_dVX = vx;
    c.m_dVY = vy;
    c.m_bMoveDisabled = moveDisabled;
    c.m_bMovedThisUpdate = moved;
    c.m_bFrictionX = frictionX;
    c.m_bFrictionY = frictionY;
    c.m_nCrushGrace = crushGrace;
    c.m_bScreenAnchorX = anchorX;
    c.m_bScreenAnchorY = anchorY;
    c.m_bFaceRight = faceRight;
    c.m_Anim = anim;
    size_t k = 0;
    for (cFlowRun& r : runs) {
      for (cCmdRun& cr : r.CmdRuns) cr.nLeft = counts[k++].first;
      r.nSteps = counts[k++].second;
    }
  }
};

// What a character's flow update of a sub-step may change, each value as
// its bits (a double's sign counts), named by a label and the run's and the
// command's index (-1: none), for the checked form's comparison.
struct OutcomeValue {
  const char* label;
  int run, cmd;
  uint64_t bits;
  bool real;
  bool operator==(const OutcomeValue& o) const {
    return bits == o.bits && run == o.run && cmd == o.cmd && std::string_view(label) == o.label;
  }
  std::string Name() const {
    if (run < 0) return cmd < 0 ? std::string(label) : label + (" " + std::to_string(cmd));
    std::string name = "run " + std::to_string(run) + " ";
    if (cmd >= 0) name += "command " + std::to_string(cmd) + " ";
    return name + label;
  }
  std::string Value() const {
    return real ? std::to_string(std::bit_cast<double>(bits)) : std::to_string(static_cast<int64_t>(bits));
  }
};
using FlowOutcome = std::vector<OutcomeValue>;

template <class T>
void Note(FlowOutcome& out, const char* label, T v, int run = -1, int cmd = -1) {
  uint64_t bits;
  if constexpr (std::is_floating_point_v<T>)
    bits = std::bit_cast<uint64_t>(static_cast<double>(v));
  else
    bits = static_cast<uint64_t>(static_cast<int64_t>(v));
  out.push_back({label, run, cmd, bits, std::is_floating_point_v<T>});
}

FlowOutcome OutcomeOf(const cCharaBase& c, int result, int steadyLeft) {
  FlowOutcome o;
  const cPlayWorld& w = *PlayScene;
  Note(o, "result", result);
  Note(o, "events raised", EventsRaised);
  Note(o, "check deaths", w.m_bCheckDeaths);
  Note(o, "current character", reinterpret_cast<uintptr_t>(w.m_pCurChara));
  Note(o, "current flow run", reinterpret_cast<uintptr_t>(w.m_pCurFlowRun));
  Note(o, "current command run", reinterpret_cast<uintptr_t>(w.m_pCurCmdRun));
  Note(o, "x", c.m_dX), Note(o, "y", c.m_dY), Note(o, "vx", c.m_dVX), Note(o, "vy", c.m_dVY);
  Note(o, "vx2", c.m_dVX2), Note(o, "vy2", c.m_dVY2);
  Note(o, "facing right", c.m_bFaceRight), Note(o, "flying", c.IsFlying());
  Note(o, "moved", c.m_bMovedThisUpdate), Note(o, "move disabled", c.m_bMoveDisabled);
  Note(o, "friction x", c.m_bFrictionX), Note(o, "friction y", c.m_bFrictionY);
  Note(o, "crush grace", c.m_nCrushGrace), Note(o, "turn side", c.m_nTurnSide);
  Note(o, "anchor x", c.m_bScreenAnchorX), Note(o, "anchor y", c.m_bScreenAnchorY);
  Note(o, "animation", c.m_Anim.m_nAnim), Note(o, "animation entry", c.m_Anim.m_nEntry);
  Note(o, "animation frames", c.m_Anim.m_nFrames);
  Note(o, "hp", c.m_nHp), Note(o, "vanished", c.m_bVanished);
  Note(o, "remove pending", c.m_bRemovePending), Note(o, "flow id stop pending", c.m_bFlowIdStopPending);
  Note(o, "ground memo writes", c.m_GroundCells.writes);
  const cVector<cFlowRun>& runs = c.m_FlowRuns.Read();
  Note(o, "runs", runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    const cFlowRun& r = runs[i];
    const int ri = static_cast<int>(i);
    Note(o, "running", r.bRunning, ri), Note(o, "paused", r.bPaused, ri), Note(o, "halted", r.bHalted, ri);
    Note(o, "current", r.nCur, ri), Note(o, "steps", r.nSteps, ri), Note(o, "chain", r.bMessageChain, ri);
    Note(o, "triggered", r.bTriggered, ri), Note(o, "started this frame", r.bStartedThisFrame, ri);
    Note(o, "key latch", r.bKeyLatch, ri), Note(o, "delete", r.bDelete, ri);
    for (size_t j = 0; j < r.CmdRuns.size(); ++j) {
      const cCmdRun& cr = r.CmdRuns[j];
      const int ci = static_cast<int>(j);
      Note(o, "done", cr.bDone, ri, ci), Note(o, "left", cr.nLeft, ri, ci), Note(o, "tick", cr.nTick, ri, ci);
      Note(o, "started", cr.bStarted, ri, ci), Note(o, "speed", cr.dSpeed, ri, ci);
    }
  }
  for (size_t id = 0; id < c.m_FlowIdBusy.size(); ++id)
    Note(o, "flow id busy", c.m_FlowIdBusy[id], -1, static_cast<int>(id));
  // Last, so that a run kept wrongly is told by what it changed.
  Note(o, "steady sub-steps left", steadyLeft);
  return o;
}

}  // namespace

[[gnu::always_inline]] inline void cFlowRuns::ApplySteadyStep(cCharaBase& chara, bool observed) {
  // RaiseEvent's count and observer (the checked form's plain raise shows
  // it); BeginFlowUpdate's (the current pointers it and the steps set are
  // put back by the update's guard).
  if (observed)
    CountAlwaysRaise(chara);
  else
    ++EventsRaised;
  PlayScene->m_bCheckDeaths = 0;
  chara.m_bMoveDisabled = 0;
  chara.m_bFrictionX = 1;
  chara.m_bFrictionY = 1;
  if (chara.m_nCrushGrace > 0) --chara.m_nCrushGrace;
  if (const cCmdRun* const walk = steadyMove_) {
    // SetBaseVelocity for a character on the ground (the walk's check found
    // it not flying: its vertical velocity is left), then WalkOnGround with
    // the noted ground, its velocity added to the base at once.
    const cEdMove& mv = *steadyMoveDef_;
    const double base = GroundBaseVelocityX(&chara);
    chara.m_bScreenAnchorX = 0;
    chara.m_bScreenAnchorY = 0;
    const double vx = chara.FacingSign() * walk->dSpeed;
    const int ground = steadyGround_.ground;
    if ((ground == 1 || ground == 2) && !mv.m_KeepFacing) chara.m_bFaceRight = ground == 2;
    chara.m_dVX = base + vx;
    chara.m_dVY += 0.0;  // kept: it turns -0 into +0
    if (!nm::move::NoMoveAnim(mv)) {
      // Moved: the idle animation is not looked at.
      chara.m_bMovedThisUpdate = 1;
      if (chara.m_Anim.m_nAnim != kAnimWalk) chara.m_Anim.Change(kAnimWalk, 1);
      ++unpaid_;
      return;
    }
  } else {
    SetBaseVelocity(&chara, false);
  }
  chara.m_bMovedThisUpdate = 0;
  // StepQuiet's countdowns and EndQuietStep's counts, none ending, are owed.
  ++unpaid_;
  SetIdleAnimation(&chara);
}

void cFlowRuns::CheckSteadyStep(cCharaBase& chara) {
  const SteadyWrites before(chara, Read());
  ApplySteadyStep(chara, false);
  const FlowOutcome steady = OutcomeOf(chara, 0, SteadyLeft());
  before.PutBack(chara, runs_);
  RaiseEvent(&chara, kTriggerAlways);
  const int result = StageCharaFlowUpdate(&chara, 0);
  const FlowOutcome plain = OutcomeOf(chara, result, SteadyLeft());
  for (size_t i = 0; i < std::max(steady.size(), plain.size()); ++i) {
    const bool both = i < steady.size() && i < plain.size();
    if (both && steady[i] == plain[i]) continue;
    std::string detail =
        "character " + std::to_string(chara.m_nID) + ", sub-step " + std::to_string(PlayScene->m_nSubStepTotal) + ": ";
    detail += both ? steady[i].Name() + " is " + steady[i].Value() + " kept, " + plain[i].Value() + " plain"
                   : std::string("the runs differ in number");
    brindle::CacheDiffers("steady flow run", detail);
  }
}

[[gnu::always_inline]] inline bool cFlowRuns::TakeSteadyStep(cCharaBase& chara) {
  if (unpaid_ >= steadyLeft_) return false;
  // What the sub-step reads besides the runs, afresh: the raise only counts;
  // a character out of play, or with removals pending, ends its update
  // otherwise; the walk needs its common case and its cells kept.
  const cPlayWorld* const w = PlayScene;
  if (!w || !AlwaysRaiseOnlyCounts()) return false;
  if ((chara.m_bVanished | chara.m_bRemovePending | chara.m_bFlowIdStopPending) != 0 || chara.m_nHp <= 0) return false;
  if (steadyMove_) {
    if (!SteadyGroundHolds(steadyGround_, &chara, w, *steadyMoveDef_)) return false;
    if constexpr (kCheckedCaches) CheckSteadyGround(chara);
  }
  if constexpr (kCheckedCaches)
    CheckSteadyStep(chara);
  else
    ApplySteadyStep(chara, true);
  return true;
}

void cFlowRuns::CheckSteadyGround(const cCharaBase& chara) const {
  brindle::CheckKept(
      "steady flow run's ground", steadyGround_.ground, SteadyGroundUnderEdges(&chara, *steadyMoveDef_), [&] {
        return "character " + std::to_string(chara.m_nID) + ", sub-step " + std::to_string(PlayScene->m_nSubStepTotal) +
               ": the noted ground (bit 0 left, bit 1 right) against the memo's (-1: it does not hold)";
      });
}

namespace {

// The whole always-raise and flow update of a sub-step, apart, so that a
// steady step saves no registers for it.
[[gnu::noinline]] int WholeSubStepFlows(cCharaBase* chara) {
  RaiseEvent(chara, kTriggerAlways);
  return StageCharaFlowUpdate(chara, 0);
}

}  // namespace

int StageCharaSubStepFlows(cCharaBase* chara) {
  if (chara->m_FlowRuns.TakeSteadyStep(*chara)) return 0;
  return WholeSubStepFlows(chara);
}
