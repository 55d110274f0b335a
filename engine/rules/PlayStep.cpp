// The play state's frame and its sub-steps, in the one order replays rely on.
#include "engine/rules/PlayStep.h"

#include <climits>

#include "data/Replay.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/Services.h"
#include "engine/World.h"
#include "engine/flow/Triggers.h"
#include "engine/objects/BlockCharaCache.h"
#include "engine/objects/BlockMap.h"
#include "engine/objects/CharaFlowUpdate.h"
#include "engine/objects/CharaLoopMoves.h"
#include "engine/objects/Hits.h"
#include "engine/objects/MapView.h"
#include "engine/rules/Rules.h"
#include "engine/shots/Shot.h"

namespace {

constexpr int32_t kUnlimited = INT_MAX;

using CharaIt = cList<cChara>::iterator;

// Outcome of one sub-step: keep going, or the frame ends with this result.
struct StepEnd {
  bool ended = false;
  PlayFrameResult result = kFrameDone;
};
StepEnd Continue() { return {}; }
StepEnd End(PlayFrameResult r) { return {true, r}; }

// HitBlockCharas's own first checks, without the call: with no block
// character listed, a flyer's pass and that of a walker which neither rides
// nor touches a wall meet nothing and change nothing.
bool BlockCharaPassIdle(const cChara& c) {
  if (!NoBlockCharas()) return false;
  return c.IsFlying() || (!c.m_bRiding && !c.m_nWallL && !c.m_nWallR && !c.m_nWallU && !c.m_nWallD);
}

class FrameRunner {
 public:
  explicit FrameRunner(cPlayWorld& w) : w_(w), hero_(Player[0]) {}

  StepEnd HeroDeath() {
    PlaySE(kSeHeroDefeated);
    if (Defeat(&hero_) == kClearResultCleared) {
      EndStage();
      w_.SetSceneState(cPlayWorld::kStageEnd, 0);
    }
    return End(kFrameHeroDeath);
  }
  StepEnd StageEnd() {
    EndStage();
    w_.SetSceneState(cPlayWorld::kStageEnd, 0);
    return End(kFrameStageEnd);
  }
  // After a clear result from a rule.
  StepEnd OnRuleResult(int r) {
    if (r == kClearResultCleared) return StageEnd();
    if (r == kClearResultHeroDies) return HeroDeath();
    return Continue();
  }

  StepEnd SubStep() {
    UpdateActiveObjectsOfSubStep();
    Timers();
    UpdateInvincibility(&hero_);
    hero_.ClearWallFlags();
    hero_.SavePrevBox();
    hero_.KeepFootBlock();
    w_.m_ScrollX.Update();
    w_.m_ScrollY.Update();
    StepEnd e;
    if (hero_.m_bDead == 0 && (e = CharactersOf<true>()).ended) return e;
    if (hero_.m_bDead == 0 && (e = HeroStep()).ended) return e;
    if (hero_.m_bDead == 0 && (e = CharactersOf<false>()).ended) return e;
    Shots();
    if (w_.m_nSubStep == 1 && hero_.m_bDead == 0) RemovalAreas();
    if (hero_.m_bDead == 0) {
      if ((e = OnRuleResult(ApplyFootBlockItem(&hero_))).ended) return e;
      if ((e = OnRuleResult(HitShotsAndCharas())).ended) return e;
    }
    if (hero_.m_bDead == 0 && (e = OnRuleResult(PickUpItems(&hero_))).ended) return e;
    return Continue();
  }

 private:
  // The life timers, then each remaining character's per-sub-step counters
  // and saved box. One pass over CharaList: a removal touches no other
  // character's counters or box, so the order of the two parts per
  // character does not matter.
  void Timers() {
    const bool timers = hero_.m_bDead == 0;
    for (CharaIt it = CharaList.begin(); it != CharaList.end();) {
      cChara& c = *it;
      if (timers && c.m_nLife != kUnlimited && c.m_bDead == 0 && --c.m_nLife < 0) {
        it = RemoveCharaNode(CharaList, it);
        continue;
      }
      UpdateInvincibility(&c);
      c.ClearWallFlags();
      c.SavePrevBox();
      ++it;
    }
    // A character owed its screen state from here on finds its box at the
    // pass in the box saved just now.
    ActivityPasses.boxesSaved = true;
    if (!timers) return;
    for (auto it = ItemList.begin(); it != ItemList.end();) {
      if (it->m_nLife != kUnlimited && --it->m_nLife < 0)
        it = ItemList.erase(it);
      else
        ++it;
    }
  }

  // A character's HP ran out in its flows. Sets `it` to the next node.
  StepEnd FlowDefeat(CharaIt& it) {
    int r = DefeatAndCheckEnd(&*it, CharaList);
    if (nm::sys::ShowDefeat(SystemData)) {
      if (r == kClearResultCleared) {
        it = RemoveCharaNode(CharaList, it);
        return End(kFrameStageEnd);
      }
      PlaySE(kSeCharaDefeated);
      ++it;
    } else {
      it = RemoveCharaNode(CharaList, it);
    }
    if (r != kClearResultNone) return End(r == kClearResultCleared ? kFrameStageEnd : kFrameStopped);
    return Continue();
  }

  // One pass over the active, living, operating characters of one kind: the
  // block characters (kBlocks), whose pass comes before the hero's step in
  // a sub-step, or the others, whose pass follows it.
  template <bool kBlocks>
  StepEnd CharactersOf() {
    // Without block characters in CharaList their pass would only skip.
    if (kBlocks && NoBlockCharas()) return Continue();
    return CharaMovesPlainOnly ? Characters<kBlocks, true>() : Characters<kBlocks, false>();
  }

  // The pass, with the moves' plain form (kPlainMoves) or their fast form.
  template <bool kBlocks, bool kPlainMoves>
  StepEnd Characters() {
    const LoopMoveBounds bounds = CurrentLoopMoveBounds();
    // The first passes' notes let a recheck that cannot change anything
    // skip itself: only this character's movement runs in between. Kept
    // outside the loop: each character's HitMapX and HitMapY write their
    // flags before any recheck reads them, and the rest only with them.
    MapPassNote xNote, yNote;
    for (CharaIt it = CharaList.begin(); it != CharaList.end();) {
      cChara& c = *it;
      if ((c.m_Def.m_BlockChara != 0) != kBlocks || c.m_bDead != 0 || !c.m_bActive || !c.m_bOperating) {
        ++it;
        continue;
      }
      if (StageCharaSubStepFlows(&c)) {
        if (!kBlocks && c.m_bRemovePending) {
          it = RemoveCharaNode(CharaList, it);
          continue;
        }
        StepEnd e = FlowDefeat(it);
        if (e.ended) return e;
        continue;
      }
      if (w_.m_bCheckDeaths && CheckDeaths()) return End(kFrameStopped);
      bool dying = false, remove = false;
      if (!kBlocks && c.m_bRiding) RideBlockChara(&c, CharaList);
      // The moves hand the map passes the box's edges they truncated.
      BoxTruncs edges;
      const int x = kPlainMoves ? PlainCharaMoveX(c, edges) : MoveCharaXInWorld(c, edges, bounds);
      if (x == kMoveXRemoved) remove = true;
      if (HitMapX(&c, &xNote, edges) == kMapHitDies) dying = true;
      // A clear side pass moved nothing, and gravity and the Y move touch
      // no X field: edges.x and edges.right still hold. Else read again.
      if (!xNote.clear) {
        edges.x = TruncToInt(c.m_dX);
        edges.right = TruncToInt(c.m_dRight);
      }
      const int y =
          kPlainMoves ? PlainCharaMoveY(c, edges, true, bounds.gravityStep) : MoveCharaYInWorld<true>(c, edges, bounds);
      if (y == kMoveFellOut)
        dying = true;
      else if (y == kMoveYRemoved)
        remove = true;
      if (HitMapY(&c, &yNote, xNote, edges) == kMapHitDies) dying = true;
      if constexpr (!kBlocks) {
        if (!BlockCharaPassIdle(c) && HitBlockCharas(&c) == kMapHitDies) dying = true;
        RecheckMaps(&c, xNote, yNote);
        if ((c.m_nWallL && c.m_nWallR) || (c.m_nWallU && c.m_nWallD)) dying = true;
      }
      if (dying) {
        PlaySE(kSeCharaDefeated);
        int r = DefeatAndCheckEnd(&c, CharaList);
        if (r == kClearResultCleared) {
          RemoveCharaNode(CharaList, it);
          return End(kFrameStageEnd);
        }
        if (r != kClearResultNone) return End(kFrameStopped);
        ++it;
      } else if (remove) {
        it = RemoveCharaNode(CharaList, it);
      } else {
        c.DecayImpacts();
        ++it;
      }
    }
    return Continue();
  }

  bool Crushed() const {
    return ((hero_.m_nWallL && hero_.m_nWallR) || (hero_.m_nWallU && hero_.m_nWallD)) && hero_.m_nCrushGrace == 0;
  }
  bool MayDie() const { return hero_.m_bDead == 0 && hero_.m_nCrushGrace == 0; }

  StepEnd HeroStep() {
    RaiseEvent(&hero_, kTriggerAlways);
    if (hero_.UpdateFlows(0)) return HeroDeath();
    if (w_.m_nClearResult == kClearResultCleared) return StageEnd();
    if (w_.m_nClearResult == kClearResultHeroDies) return HeroDeath();
    if (w_.m_bCheckDeaths && CheckDeaths()) return End(kFrameStopped);
    StepEnd e = OnRuleResult(ApplyFootBlockAction(&hero_));
    if (e.ended) return e;
    if (hero_.m_bRiding) RideBlockChara(&hero_, CharaList);
    hero_.MoveX();
    KeepHeroInScreenX(&hero_);
    if (HitMapX(&hero_) == kMapHitDies) return HeroDeath();
    KeepHeroInScreenX(&hero_);
    hero_.ApplyCharaGravity();
    if (hero_.MoveY() == kMoveFellOut) return HeroDeath();
    if (KeepHeroInScreenY(&hero_) == kMapHitDies) return HeroDeath();
    if (HitMapY(&hero_) == kMapHitDies) return HeroDeath();
    if (KeepHeroInScreenY(&hero_) == kMapHitDies) return HeroDeath();
    if (Crushed()) {
      hero_.RestorePrevBox();
      return HeroDeath();
    }
    if (HitBlockCharas(&hero_) == kMapHitDies && MayDie()) return HeroDeath();
    if ((hero_.m_nWallL || hero_.m_nWallR) && RecheckMapX(&hero_) == kMapHitDies && MayDie()) return HeroDeath();
    if ((hero_.m_nWallU || hero_.m_nWallD) && RecheckMapY(&hero_) == kMapHitDies && MayDie()) return HeroDeath();
    if (Crushed()) {
      hero_.RestorePrevBox();
      return HeroDeath();
    }
    hero_.DecayImpactX();
    hero_.DecayImpactY();
    return Continue();
  }

  void Shots() { StepShots(w_); }

  void RemovalAreas() {
    for (int blocks = 0; blocks < 2; ++blocks) {
      if (!(blocks ? w_.m_bRemoveBlockCharas : w_.m_bRemoveCharas)) continue;
      const cRemoveArea& area = Stage.m_RemoveAreas[blocks ? nm::area::kBlockCharas : nm::area::kCharas];
      for (CharaIt it = CharaList.begin(); it != CharaList.end();) {
        bool isBlock = it->m_Def.m_BlockChara != 0;
        if (isBlock == (blocks != 0) && it->m_bDead == 0 && it->m_bActive && it->IsOutOfRange(area))
          it = RemoveCharaNode(CharaList, it);
        else
          ++it;
      }
    }
    if (w_.m_bRemoveItems) {
      for (auto it = ItemList.begin(); it != ItemList.end();) {
        if (it->IsOutOfRange(Stage.m_RemoveAreas[nm::area::kItems]))
          it = ItemList.erase(it);
        else
          ++it;
      }
    }
  }

  cPlayWorld& w_;
  cHero& hero_;
};

}  // namespace

PlayFrameResult PlayFrame(cPlayWorld* world) {
  cPlayWorld& w = *world;
  if (w.m_bQuit) {
    WindowRequests().RequestClose();
    return kFrameQuit;
  }
  if (CheckPauseKey()) {
    w.SetSceneState(cPlayWorld::kPause, 0);
    return kFramePause;
  }
  if (Player.empty()) return kFrameStopped;
  w.m_nPlayFrames += 1;
  cHero& hero = Player[0];
  if (cInput* input = HeroInput()) {
    cInput& in = *input;
    if (SceneValues().GameType() == kGameTypeReplay) {
      in.ClearDirection();
      in.ClearButtons();
      if (Replay.PlayFrame(in.m_wDir, in.m_wButton)) {
        SaveData.RestoreCheckpoint(true);
        SetStage(&w, 1, 1);
        w.SetSceneState(cPlayWorld::kReady, 0);
        return kFrameReplayEnded;
      }
      in.m_nDirCode = cInput::GetDirection(in.m_wDir);
      in.UpdateHistory();
      in.UpdateCommandHistory();
    } else {
      if (hero.m_bClearInputDir) in.ClearDirection();
      if (hero.m_bClearInputButtons) in.ClearButtons();
      if (in.m_wButton == 0)
        w.m_bHoldButtons = 0;
      else if (w.m_bHoldButtons)
        in.m_wButton = 0;
      in.UpdateHistory();
      in.UpdateCommandHistory();
      if (nm::sys::ReplayRecording(SystemData)) Replay.RecordFrame(in.m_wDir, in.m_wButton);
    }
  }
  FrameRunner runner(w);
  CountPlayTime();
  if (TickTimeCounter(-1) && hero.m_bDead == 0) return runner.HeroDeath().result;

  ClearFlowTriggers(&hero);
  for (cChara& c : CharaList)
    if (c.m_bDead == 0) ClearFlowTriggers(&c);
  for (cChara& c : CharaList) c.m_bMovedThisUpdate = 0;
  hero.m_bMovedThisUpdate = 0;

  const int n = Stage.m_SubSteps;
  for (int c = 1; c <= n; ++c) {
    w.m_nSubStep = c;
    w.m_nSubStepTotal += 1;
    StepEnd e = runner.SubStep();
    if (e.ended) return e.result;
  }
  return kFrameDone;
}
