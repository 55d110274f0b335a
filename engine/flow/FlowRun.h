#pragma once
// Run state of one flow of a running character, and of each of its commands.
#include <cstdint>
#include <utility>
#include <vector>

#include "base/Containers.h"

class cFlow;
class cFlowCmd;
class cKeyCond;
class cCharaBase;
class cEdMove;

// The run state of one command of a flow.
class cCmdRun {
 public:
  cFlowCmd* lpCmd = nullptr;
  int32_t bDone = 0;
  int32_t nFrames = 0;  // duration in sub-steps
  int32_t nLeft = 0;    // countdown; 0 = not started in this pass
  uint8_t nMoveKind = 0;
  double dSpeed = 0;   // pixels per sub-step
  double dSpeed2 = 0;  // inertial speed cap

  // Executor work values.
  int32_t nTargetDX = 0, nTargetDY = 0;
  int32_t nAngle = 0;
  int32_t nRadius = 0, nAngleFrom = 0, nAngleTo = 0;
  double dMoveVX = 0, dMoveVY = 0;
  int32_t nFaceReq = 0;  // 0 none, 1 face left, 2 face right (also the approach moves' direction)
  int32_t nTick = 0;
  int32_t bStarted = 0;
  double dPhaseX = 0, dPhaseY = 0;
  int32_t nLastFacing = 0;
  // Points the homing move remembered, oldest first.
  cList<std::pair<double, double>> HomingPoints;

  // nLeft = nFrames; clears bDone, nTick, bStarted and the phases. Unless the
  // command is an arrange, the current flow run's pending arranges are then
  // applied to the command and dropped.
  void Reset();
};

// Runs the command's executor once, as the play scene's current command.
void RunCmdExecutor(cCharaBase* chara, cCmdRun* c);
// The countdown after an execution: 1 when the command finished.
int CountDownCmd(cCmdRun& c);

// One entry of a run's lead-in animation timeline.
struct LeadInEntry {
  int32_t nStart = 0;
  int32_t nStart2 = 0;
  int16_t nAnimId = 0;
  int16_t nSkip = 0;
  int16_t nLength = 0;
  int16_t nTimeBase6 = 0;
  int32_t bLoops = 0;
};

// The run state of one flow.
class cFlowRun {
 public:
  int32_t nIndex = 0;
  int32_t nSerial = 0;
  cFlow* lpFlow = nullptr;
  int8_t bCondLatched = 0;
  std::vector<cKeyCond*> KeyConds;
  int32_t bKeyMatched = 0;
  int32_t bKeyLatch = 0;
  cVector<cCmdRun> CmdRuns;
  cVector<LeadInEntry> LeadIns;
  int32_t bRunning = 0;
  int32_t bPaused = 0;
  int32_t bHalted = 0;
  int32_t bDelete = 0;
  int32_t nCur = 0;
  int32_t nSteps = 0;
  int32_t nStartDir = 0;
  int32_t bTriggered = 0;
  int32_t bStartedThisFrame = 0;
  int32_t bMessageChain = 0;
  int32_t bBreak = 0;
  cList<cVector<int32_t>> Arranges;  // pending arrange entries (five ints each)

  // Operations of the flow runtime.
  void Start(cCharaBase* chara);
  void Stop(cCharaBase* chara);
  void Pause();
  void Resume();
  void Abort(cCharaBase* chara);
  // One step of the run; 1 when the flow finished.
  int Step(cCharaBase* chara);
};

// What a steady run of a character's flows steps each sub-step: a command
// the run waits on that neither ends nor starts anything in the sub-step.
struct SteadyStep {
  cFlowRun* run = nullptr;
  cCmdRun* cmd = nullptr;
};

// Where a steady run's walk finds the ground its walker's memo kept: the
// memo's cells made bounds on the feet and the box's edges (empty bounds:
// nowhere), with what else the memo is kept for (GroundWalk.h works it out
// and tests it).
struct SteadyGroundPlace {
  double leftLo = 1, leftHi = 0;    // the box's left edge (m_dX)
  double rightLo = 1, rightHi = 0;  // its right edge (m_dRight)
  double belowLo = 1, belowHi = 0;  // the point under the feet (m_dBottom + 1.1)
  uint64_t writes = 0;              // the memo's write count (0: nothing kept)
  int32_t side = 0;
  int32_t rows = 0;    // the map's rows the row was clamped to
  int32_t ground = 0;  // bit 0 under the left edge, bit 1 under the right
};

// A character's flow runs. Every change to them goes through Edit(), which
// ends the steady run kept over them: a steady run is a stretch of sub-steps
// in which the flow update would step only commands that wait (or walk on
// the ground) and end none, so its sub-steps are worked out at once
// (TakeSteadyStep) instead of by the walk over the runs. What else such a
// sub-step reads (the character's motion and flags, the map, the switches)
// is read afresh in each. A steady sub-step's countdowns and step counts are
// owed to the runs until anyone reaches them, Read() and Edit() pay them.
class cFlowRuns {
 public:
  cFlowRuns() = default;
  // A copy keeps no steady run: the kept steps point into the object copied.
  cFlowRuns(const cFlowRuns& o) : runs_(o.Read()) {}
  cFlowRuns& operator=(const cFlowRuns& o) {
    Edit() = o.Read();
    return *this;
  }

  const cVector<cFlowRun>& Read() const {
    Pay();
    return runs_;
  }
  cVector<cFlowRun>& Edit() {
    Pay();
    steadyLeft_ = 0;
    return runs_;
  }

  // Clears every run's trigger latches for a new frame. A steady run is
  // kept: its runs of the key raised every sub-step are all running, and a
  // running run is never started, latched or not.
  void ClearTriggerLatches();

  // After a whole flow update of stage character `chara` that left it in
  // play: keeps the steady run its runs are in, if any, for as many
  // sub-steps as their countdowns allow.
  void KeepSteadyRun(const cCharaBase& chara);
  // Sub-steps the kept steady run has left (0: none).
  int SteadyLeft() const {
    Pay();
    return steadyLeft_;
  }

 private:
  friend int StageCharaSubStepFlows(cCharaBase* chara);
  static constexpr int kSteadySteps = 4;
  // The character's always-raise and flow update of one sub-step worked out
  // as a steady run's, when its steady run holds and what the sub-step reads
  // allows it; false (nothing changed) when the whole update must run.
  bool TakeSteadyStep(cCharaBase& chara);
  // `observed`: the raise is shown to the event observer.
  void ApplySteadyStep(cCharaBase& chara, bool observed);
  // The checked form: the step applied, its outcome noted and its writes put
  // back, then the sub-step worked out plainly; a difference stops the
  // program naming the character, the sub-step and what differed.
  void CheckSteadyStep(cCharaBase& chara);
  // The checked form of the walk's noted ground: the memo's answer where the
  // noted place holds (SteadyGroundUnderEdges) must be the noted one.
  void CheckSteadyGround(const cCharaBase& chara) const;
  // The steady sub-steps taken since the last payment, paid into the kept
  // commands' countdowns and their runs' step counts (none of which any
  // such sub-step ends) and into the sub-steps left.
  void Pay() const {
    if (unpaid_ != 0) PayUnpaid();
  }
  void PayUnpaid() const;

  cVector<cFlowRun> runs_;
  // Sub-steps left at the last payment; with no command counted down,
  // INT32_MAX, never paid into.
  mutable int32_t steadyLeft_ = 0;
  mutable int32_t unpaid_ = 0;  // steady sub-steps taken and not yet paid
  int32_t steadyCount_ = 0;
  cCmdRun* steadyMove_ = nullptr;  // the ground walk, null when none
  const cEdMove* steadyMoveDef_ = nullptr;
  SteadyGroundPlace steadyGround_;  // where the walk's ground holds
  SteadyStep steady_[kSteadySteps];
};

// A stage character's always-raise and flow update of a sub-step in play:
// its steady run's step when it holds, else RaiseEvent and
// StageCharaFlowUpdate. Returns what the update returns.
int StageCharaSubStepFlows(cCharaBase* chara);

// Test switch, only tests set it: no steady run is kept, every sub-step's
// flow update runs whole. The two must play alike.
extern bool SteadyFlowsPlainOnly;
