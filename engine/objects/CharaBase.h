#pragma once
// The base of every running character (the hero and the stage characters):
// its own copy of its definition, the flow runs, targets and links, jump and
// fall state, hit points, knock-back, hit boxes and overlay animations.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "base/Containers.h"
#include "data/CharaDef.h"
#include "data/CommandTables.h"
#include "engine/Names.h"
#include "engine/flow/FlowRun.h"
#include "engine/instances/EffectPlayers.h"
#include "engine/objects/GameObj.h"
#include "engine/objects/LinkList.h"
#include "engine/objects/MapMemo.h"
#include "engine/objects/ObjLists.h"
#include "engine/objects/RectD.h"

class cBlockDef;
class cFlow;
class cItem;
class cShot;

struct HitBox {
  cRectD rc;
  int32_t nOfsX = 0, nOfsY = 0, nW = 0, nH = 0;
  int32_t nBaseOfsX = 0, nBaseOfsY = 0, nBaseW = 0, nBaseH = 0;
};

// {X, s} in C's m_Links: X's target slot s (0..3) points to C; s =
// kLinkChild: C is X's parent (X is C's child).
constexpr int kLinkChild = 4;
// The target slot (tg1) a character's targets start with the hero in.
constexpr int kHeroTargetSlot = 0;
struct CharaLink {
  cCharaBase* lpChara = nullptr;
  int32_t nSlot = 0;
};
// A shot link's kind: the shot targets this character, or this character
// owns the shot.
constexpr int kShotLinkTarget = 0;
constexpr int kShotLinkOwned = 4;
struct ShotLink {
  cShot* lpShot = nullptr;
  int32_t nKind = 0;
};
inline bool SameLink(const CharaLink& a, const CharaLink& b) { return a.lpChara == b.lpChara && a.nSlot == b.nSlot; }
inline bool SameLink(const ShotLink& a, const ShotLink& b) { return a.lpShot == b.lpShot && a.nKind == b.nKind; }
// For the link lists' lookup-only index, which mixes every bit of it.
inline size_t LinkHash(const CharaLink& l) {
  return reinterpret_cast<uintptr_t>(l.lpChara) ^ static_cast<uint32_t>(l.nSlot);
}
inline size_t LinkHash(const ShotLink& l) {
  return reinterpret_cast<uintptr_t>(l.lpShot) ^ static_cast<uint32_t>(l.nKind);
}

// HP or SP bar animation.
struct GaugeAnim {
  int32_t nFrames = 0;  // 120 when started
  int32_t nSpare = 0;
  double dChange = 0;
  double dPerFrame = 0;
  int32_t nStartLength = 0;
};

struct ImmunityEntry {
  int32_t nKey = 0;   // the attacker
  int32_t nLeft = 0;  // sub-steps
};

// An overlay animation running on a character.
struct CharaEffectEntry {
  cAnimPlayer anim;
  int32_t bPriority = 0;
  int32_t nCountdown = 0;  // frames
  int32_t nHold = 0;       // frames
  int32_t nRunSerial = 0;
  int32_t bEnding = 0;
};

class cCharaBase : public cGameObj {
 public:
  int32_t m_bKeepLinks = 0;
  cVector<cCharaBase*> m_Targets = cVector<cCharaBase*>(4, nullptr);  // tg1..tg4
  cCharaBase* m_lpParent = nullptr;
  cLinkList<CharaLink> m_Links;
  cLinkList<ShotLink> m_ShotLinks;
  // The faction list the character joined (JoinFaction) and its place
  // there, so that leaving costs the same however long the list; a copy
  // has joined nothing.
  CharaPtrList* m_lpFactionList = nullptr;
  CharaPtrList::iterator m_FactionPlace;
  int32_t m_bForwardToParent = 0;
  uint8_t m_nAttackNumber = 0;
  cCharaDef m_Def;
  int32_t m_nNextRunSerial = 0;
  cFlowRuns m_FlowRuns;
  cVector<uint8_t> m_FlowIdBusy, m_FlowIdStopped, m_FlowIdStarted;  // 27 each, by flow ID
  int32_t m_bFlowIdStopPending = 0;
  int32_t m_bRemovePending = 0;
  double m_dOriginX = 0, m_dOriginY = 0;
  int32_t m_bMovedThisUpdate = 0;
  double m_dImpactX = 0, m_dImpactY = 0;
  int32_t m_bImpacted = 0;
  double m_dPrevImpactY = 0;
  int32_t m_bMoveDisabled = 0;
  int32_t m_nTurnSide = -1;
  // The ground move's cells under the feet as last read (CmdMoveGroundTurn).
  GroundCellsMemo m_GroundCells;
  int32_t m_bFalling = 1;
  int32_t m_bJumpRise = 0;
  int32_t m_bJumping = 0;
  int32_t m_bJumpBlocked = 0;
  int32_t m_nAirSteps = 0;
  const cBlockDef* m_lpFootBlock = nullptr;
  const cBlockDef* m_lpLandBlock = nullptr;
  const cBlockDef* m_lpPrevLandBlock = nullptr;
  int32_t m_nStandCell = -1;  // block-map index of the cell stood on, -1 none
  int32_t m_nCrushGrace = 0;
  int32_t m_bScreenAnchorX = 0, m_bScreenAnchorY = 0;
  int32_t m_nScreenAnchorX = 0, m_nScreenAnchorY = 0;
  int32_t m_bDead = 0;
  int32_t m_nDeathFrames = 0;
  int32_t m_nWallL = 0, m_nWallR = 0, m_nWallU = 0, m_nWallD = 0;
  int32_t m_bLeftRide = 0;
  int32_t m_bRiding = 0;
  int32_t m_nRideId = 0;
  cRectD m_RideBox;

 private:
  // The box at the sub-step's start; an owed screen state is worked out from
  // it (PrevBox(), SavePrevBox()).
  cRectD m_PrevBox;

 public:
  int32_t m_nHp = 0, m_nSp = 0;
  GaugeAnim m_HpGauge, m_SpGauge;
  cVector<int32_t> m_Vars = cVector<int32_t>(9, 0);
  int32_t m_nInvincible = 0;
  cList<ImmunityEntry> m_Immunity;
  cList<CharaEffectEntry> m_Effects;
  cCharaEffectPlayer m_CharaEffect;
  int32_t m_bVanished = 0;
  int32_t m_nSight = 0;
  HitBox m_HitBoxChara;
  HitBox m_HitBoxShot;

  cCharaBase();
  cCharaBase(const cCharaBase& other);
  cCharaBase& operator=(const cCharaBase& other);
  ~cCharaBase() override;

  // The magnification: the definition's signed size byte, at least 1.
  int Scale() const { return nm::chara::Magnification(m_Def); }

  // --- positioning slots ---
  void KeepFootOnScale(int nNew, int nOld) override;
  void SetCenter(int x, int y) override;
  void SetCenterAndStop(int x, int y, cCmdRun* run) override;
  void SetCenterX(int x) override;
  void SetCenterXAndStop(int x, cCmdRun* run) override;
  void SetCenterY(int y) override;
  void SetCenterYAndStop(int y, cCmdRun* run) override;

  // --- slots 13..20 ---
  virtual void Assign(const cCharaBase& other);
  virtual cItem* GetHeldItem() { return nullptr; }
  virtual int ClampX() { return 0; }
  virtual int ClampY() { return 0; }
  virtual int MoveX() { return 0; }
  virtual int MoveY() { return 0; }
  virtual int UpdateFlows(int bDying) { return 0; }
  // The jump command's run (its speed, frame count, parameters and jumped flag).
  virtual void Jump(cCmdRun* run) {}

  // --- running character core ---
  void InitFromDef(const cCharaDef* def, double originX, double originY, int16_t clone);
  void SetHitOffsets(int bottomAligned, int width, int height);
  int AddFlows(const cVector<cFlow>& flows, int insert, int position);
  void RemoveFlow(int index);
  // The index of the first run removed, -1 when none (ID 0 removes all and gives 0).
  int RemoveFlowsById(int id);
  void RebindFlowRuns();
  void SetBaseAnimSet(int id, int force);
  void InitTargets(cCharaBase* parent);
  void DetachLinks();

  // --- movement and physics ---
  // The hero's (object kind 0) jump is scaled by the stage gravity.
  double JumpSpeed(double h) const;
  double JumpSpeedHbl(int8_t k) const;
  static int FramesFromSpeed(double v);
  int JumpFrames(int8_t k) const;
  void PlaceAtBlock(int col, int row);
  void PlaceAtBlockX(int col);
  void PlaceAtBlockY(int row);
  void ClearWallFlags() { m_nWallL = m_nWallR = m_nWallU = m_nWallD = 0; }
  void ApplyCharaGravity();
  // ApplyCharaGravity with the stage's gravity step given: for the hot loop.
  void ApplyCharaGravity(double step) {
    if (IsFlying() || m_bRiding || m_bMoveDisabled || m_dImpactY < 0) return;
    m_dVY = m_dVY + step;
  }
  int IsOnGround() const;
  void Land();
  void HitCeiling();
  void LeaveRide(int set);
  const cRectD& PrevBox() const { return m_PrevBox; }
  // Writes without settling an owed screen state: the sub-step's timers save
  // every box right after the activity pass, when each is still where the
  // pass found it. A settle here would work out every owed state at once.
  void SavePrevBox() { m_PrevBox = cRectD{m_dX, m_dY, m_dRight, m_dBottom}; }
  void RestorePrevBox();
  int ChangeHp(int delta, int force, int showGauge);
  void StartHpGauge(int delta);
  int ChangeSp(int delta, int showGauge);
  void StartSpGauge(int delta);
  void ApplyImpact(int8_t power, double dirX, double dirY);
  void ApplyImpactFromChara(cCharaBase* attacker);
  void ApplyImpactFromShot(cShot* shot);
  void ApplyImpactY();
  // A knock-back of 0 has nothing to decay: the common case stays inline.
  void DecayImpactX() {
    if (m_dImpactX != 0) DecayImpact(m_dImpactX);
  }
  void DecayImpactY() {
    if (m_dImpactY != 0) DecayImpact(m_dImpactY);
  }
  // Both decays. Both knock-backs at 0 (or -0) is the common case: their
  // bits or-ed, shifted past the sign, are 0 exactly then (NaN is not).
  void DecayImpacts() {
    if (((std::bit_cast<uint64_t>(m_dImpactX) | std::bit_cast<uint64_t>(m_dImpactY)) << 1) == 0) return;
    DecayImpactX();
    DecayImpactY();
  }
  // One sub-step's decay of a knock-back velocity towards 0.
  static void DecayImpact(double& v);
  int IsInvincible() const { return m_nInvincible > 0 ? 1 : 0; }
  int IsImmuneTo(int key) const;

 private:
  // Everything Assign copies but the definition.
  void CopyState(const cCharaBase& o);
};

double ScaleAccel(int16_t a);
cCharaBase* FindCharaById(int id);
void InitAnimRun(cAnimPlayer& player);

// Move initialisation (by command kind; see MoveInitTable).
void InitMoveTimed(cCmdRun* run, cCharaBase* chara);
void InitMoveCircle(cCmdRun* run, cCharaBase* chara);
void InitMoveHoming(cCmdRun* run, cCharaBase* chara);
// The jump command's parameters: the height mode, the speed at and above
// which the jump takes its height, the height (half-blocks), the speed at and
// below which it takes the low height, the low height.
enum : int {
  kJumpParamHeightMode = 0,
  kJumpParamFullSpeed = 1,
  kJumpParamHeight = 2,
  kJumpParamLowSpeed = 3,
  kJumpParamLowHeight = 4,
};
// The height modes: fixed, set by how long the key is held, by the run-up
// speed (the last two for the hero only).
enum : int { kJumpHeightFixed = 0, kJumpHeightByKey = 1, kJumpHeightBySpeed = 2 };
void InitJumpCmd(cCmdRun* run, cCharaBase* chara);
using MoveInit = void (*)(cCmdRun*, cCharaBase*);
extern MoveInit MoveInitTable[kCharaCmdKinds];
void ConvertMoveSpec(cCmdRun* run, cFlowCmd* cmd, int16_t clone);

// Status, invincibility and damage.
void StartInvincible(cCharaBase* chara);
void AddHitImmunity(cCharaBase* chara, int key);
// Counts down the invincibility and the immunities. Inline: nothing to
// count down is the common case, asked for every character every sub-step.
void CountDownInvincibility(cCharaBase* chara);
inline void UpdateInvincibility(cCharaBase* chara) {
  if (chara->m_nInvincible == 0 && chara->m_Immunity.empty()) return;
  CountDownInvincibility(chara);
}
int TakeBodyAttack(cCharaBase* victim, cCharaBase* attacker);
void RaiseBodyHitEvents(cCharaBase* victim, cCharaBase* attacker);
int TakeShotDamage(cCharaBase* victim, cShot* shot);
void RaiseShotHitEvents(cCharaBase* victim, cShot* shot);
// kClearResultCleared when the defeat ends the stage, else kClearResultNone.
int Defeat(cCharaBase* chara);
void StartFlowCmdAnims(cCharaBase* chara);
void RemoveFlowEffects(cCharaBase* chara, int serial);
void EndFlowEffects(cCharaBase* chara, int serial);
void ResumeFlowEffects(cCharaBase* chara, int serial);
int UpdateCharaEffects(cCharaBase* chara, int frozen);
