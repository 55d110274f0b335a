// Invincibility, immunity, damage exchange, defeat and the overlay
// animations of a character.
#include <algorithm>
#include <climits>

#include "data/SaveData.h"
#include "data/Stage.h"
#include "engine/Names.h"
#include "engine/StepMath.h"
#include "engine/World.h"
#include "engine/flow/Triggers.h"
#include "engine/objects/CharaBase.h"
#include "engine/rules/Rules.h"
#include "engine/shots/Shot.h"

namespace {

bool IsHero(const cCharaBase* c) { return c->m_nObjKind == kObjHero; }

// Damage after defence: a positive power loses the defence, kept in 0..999999;
// zero or negative powers pass unchanged (a negative one heals).
int DamageAfterDefence(int power, int defence) {
  // Example: power 50 against defence 20 gives 30, and against defence 80 gives 0. A negative
  // defence raises the damage, but never past 999999.
  if (power <= 0) return power;
  int64_t a = static_cast<int64_t>(power) - defence;
  return static_cast<int>(std::clamp<int64_t>(a, 0, 999999));
}

void AddEffect(int number, const cRectD& a, const cRectD& b, int scale) {
  // Without a play scene, or with effect number 0, nothing is spawned.
  if (!PlayScene || number == 0) return;
  cEffectInst e;
  e.Spawn(number, a, b, scale);
  PlayScene->m_Effects.push_back(e);
}

cRectD ShotRect(const cGameObj* o) { return cRectD{o->m_dX, o->m_dY, o->m_dRight, o->m_dBottom}; }

// Raises `key` on the victim with the attacker, or, when the attacker
// forwards its events, with its parent and `forwardKey` on the parent.
void RaisePair(cCharaBase* victim, cCharaBase* attacker, int key, int forwardKey) {
  // When forwarding, the victim sees the parent as its attacker, and the parent receives
  // forwardKey along with the attacker's attack number.
  if (attacker && attacker->m_lpParent && attacker->m_bForwardToParent) {
    RaiseEventWith(victim, key, attacker->m_lpParent, 0);
    RaiseEventWith(attacker->m_lpParent, forwardKey, victim, attacker->m_nAttackNumber);
  } else {
    RaiseEventWith(victim, key, attacker, 0);
  }
}

}  // namespace

void StartInvincible(cCharaBase* chara) {
  int frames = IsHero(chara) ? Stage.m_HeroInvincibleFrames : Stage.m_CharaInvincibleFrames;
  // This replaces any count still running. The frames are multiplied by sub-steps in 64 bits and
  // clamped to int; for example, 60 frames with 2 sub-steps give 120.
  chara->m_nInvincible = ClampToInt(int64_t{SubSteps()} * frames);
}

void AddHitImmunity(cCharaBase* chara, int key) {
  StartInvincible(chara);
  int frames = IsHero(chara) ? Stage.m_HeroImmuneFrames : Stage.m_CharaImmuneFrames;
  // Each call adds its own entry, so a repeated key gets separate entries that count down
  // independently.
  chara->m_Immunity.push_back(ImmunityEntry{key, ClampToInt(int64_t{SubSteps()} * frames)});
}

void CountDownInvincibility(cCharaBase* chara) {
  // Counts at or below zero (the most negative one too) end without a step.
  chara->m_nInvincible = chara->m_nInvincible > 1 ? chara->m_nInvincible - 1 : 0;
  for (auto it = chara->m_Immunity.begin(); it != chara->m_Immunity.end();) {
    // An entry set to n is removed on the n-th call.
    if (it->nLeft <= 1) {
      it = chara->m_Immunity.erase(it);
    } else {
      --it->nLeft;
      ++it;
    }
  }
}

int cCharaBase::IsImmuneTo(int key) const {
  // Invincibility covers every key.
  if (IsInvincible()) return 1;
  for (const ImmunityEntry& e : m_Immunity)
    if (e.nKey == key) return 1;
  return 0;
}

// A negative power heals; the most negative one heals as far as it can
// instead of overflowing.
namespace {
int HpChangeOf(int damage) { return damage == INT_MIN ? INT_MAX : -damage; }
}  // namespace

int TakeBodyAttack(cCharaBase* victim, cCharaBase* attacker) {
  int a = DamageAfterDefence(attacker->m_Def.m_BodyPower, victim->m_Def.m_Defence);
  // The damage is not forced, so an invincible definition takes no damage. The effect and the
  // knock-back still follow, even when the HP reaches 0, and the result is ChangeHp's defeat flag.
  int r = victim->ChangeHp(HpChangeOf(a), 0, 1);
  AddEffect(nm::chara::BodyHitEffect(attacker->m_Def), victim->m_HitBoxChara.rc, attacker->m_HitBoxChara.rc,
            attacker->Scale());
  victim->ApplyImpactFromChara(attacker);
  return r;
}

int TakeShotDamage(cCharaBase* victim, cShot* shot) {
  int a = DamageAfterDefence(nm::shot::Power(shot->m_ShotDef), victim->m_Def.m_Defence);
  int r = victim->ChangeHp(HpChangeOf(a), 0, 1);
  AddEffect(shot->m_ShotDef.m_HitEffect, victim->m_HitBoxShot.rc, ShotRect(shot),
            std::max<int>(shot->m_ShotDef.m_ShotSize, 1));
  victim->ApplyImpactFromShot(shot);
  return r;
}

void RaiseBodyHitEvents(cCharaBase* victim, cCharaBase* attacker) {
  // Damage and impact events are independent: each fires only when its own power is nonzero.
  if (attacker->m_Def.m_BodyPower != 0) RaisePair(victim, attacker, kTriggerDamaged, kTriggerAttackDamaged);
  if (attacker->m_Def.m_BodyImpact != 0) RaisePair(victim, attacker, kTriggerImpacted, kTriggerAttackImpacted);
}

void RaiseShotHitEvents(cCharaBase* victim, cShot* shot) {
  auto raise = [&](int key, int forwardKey) {
    // The victim always receives the owner, which may be null. The owner is told only when the
    // shot asks for hit events, and the argument is passed as a byte.
    RaiseEventWith(victim, key, shot->m_lpOwner, 0);
    if (shot->m_lpOwner && shot->m_bHitEvent)
      RaiseEventWith(shot->m_lpOwner, forwardKey, victim, static_cast<uint8_t>(shot->m_byHitEventArg));
  };
  if (nm::shot::Power(shot->m_ShotDef) != 0) raise(kTriggerDamaged, kTriggerAttackDamaged);
  if (nm::shot::Impact(shot->m_ShotDef) != 0) raise(kTriggerImpacted, kTriggerAttackImpacted);
}

int Defeat(cCharaBase* chara) {
  RaiseEvent(chara, kTriggerDeath);
  // The flows are updated after the death event, before the score and item are handled.
  chara->UpdateFlows(1);
  // The sum is formed in 64 bits and kept in 0..999999.
  int64_t score = static_cast<int64_t>(nm::save::StageScore(SaveData)) + nm::chara::DefeatScore(chara->m_Def);
  nm::save::StageScore(SaveData) = static_cast<int32_t>(std::clamp<int64_t>(score, 0, 999999));
  int itemResult = kClearResultNone;
  // The held item goes to the first player. With no player, the item result is 0.
  if (cItem* held = chara->GetHeldItem()) itemResult = Player.empty() ? 0 : ApplyItem(held, &Player[0]);
  // On a clear, this returns before the character is detached or marked dead.
  if (CurrentWorld().m_nClearResult == kClearResultCleared || itemResult == kClearResultCleared)
    return kClearResultCleared;
  chara->DetachLinks();
  chara->m_bDead = 1;
  chara->m_CharaEffect.Start(nm::chara::DeathEffect(chara->m_Def), nm::chara::DeathEffectMode(chara->m_Def), 0);
  return 0;
}

void StartFlowCmdAnims(cCharaBase* chara) {
  for (cFlowRun& run : chara->m_FlowRuns.Edit()) {
    if (!run.bRunning || run.bPaused) continue;
    for (const LeadInEntry& e : run.LeadIns) {
      // Only lead-ins that start on the run's current step are added, so each one is added on the
      // step where it begins.
      if (e.nStart != run.nSteps) continue;
      CharaEffectEntry entry;
      InitAnimRun(entry.anim);
      entry.bPriority = 1;
      entry.nCountdown = e.nLength;
      entry.nHold = e.nTimeBase6;  // already the time base × 6
      entry.nRunSerial = run.nSerial;
      entry.bEnding = 0;
      // An animation ID outside the table plays nothing.
      if (e.nAnimId >= 0 && static_cast<size_t>(e.nAnimId) < AnimeTable.size())
        entry.anim.m_Patterns.assign(1, AnimeTable[static_cast<size_t>(e.nAnimId)]);
      chara->m_Effects.push_back(entry);
      cAnimPlayer& anim = chara->m_Effects.back().anim;
      anim.Play(0, 1);
      // A skip advances the new animation by that many frames.
      if (e.nSkip != 0) anim.m_nFrames += e.nSkip;
      if (e.nTimeBase6 >= 2 && e.bLoops && !anim.m_Patterns.empty()) {
        for (AnimEntry& p : anim.m_Patterns[0]) {
          if (p.nFlag) {
            // A looping lead-in lengthens the first flagged entry by its hold − 1. For example, a
            // duration of 4 with a hold of 6 becomes 9.
            p.nDuration = ClampToInt(int64_t{p.nDuration} + e.nTimeBase6 - 1);  // held at the int's top
            break;
          }
        }
      }
    }
  }
}

void RemoveFlowEffects(cCharaBase* chara, int serial) {
  // Every entry of the run is removed at once, whether it is ending or not.
  chara->m_Effects.remove_if([serial](const CharaEffectEntry& e) { return e.nRunSerial == serial; });
}

void EndFlowEffects(cCharaBase* chara, int serial) {
  for (auto it = chara->m_Effects.begin(); it != chara->m_Effects.end();) {
    if (it->nRunSerial == serial) {
      // An entry whose hold + countdown − 1 is negative is removed. For example, hold 0 with
      // countdown 0 gives −1 and the entry goes. Hold 6 with countdown −3 gives 2, so the entry is
      // kept and marked ending.
      if (static_cast<int64_t>(it->nHold) + it->nCountdown - 1 < 0) {
        it = chara->m_Effects.erase(it);
        continue;
      }
      it->bEnding = 1;
    }
    ++it;
  }
}

void ResumeFlowEffects(cCharaBase* chara, int serial) {
  for (CharaEffectEntry& e : chara->m_Effects)
    if (e.nRunSerial == serial) e.bEnding = 0;
}

int UpdateCharaEffects(cCharaBase* chara, int frozen) {
  if (!frozen) {
    chara->m_Anim.Step();
    for (auto it = chara->m_Effects.begin(); it != chara->m_Effects.end();) {
      // Ending entries neither step nor count down, and they are never chosen below.
      if (!it->bEnding) {
        it->anim.Step();
        const cAnimPlayer& a = it->anim;
        bool ended = a.m_nAnim >= 0 && static_cast<size_t>(a.m_nAnim) < a.m_Patterns.size() && a.m_nEntry >= 0 &&
                     static_cast<size_t>(a.m_nEntry) < a.m_Patterns[static_cast<size_t>(a.m_nAnim)].size() &&
                     a.m_Patterns[static_cast<size_t>(a.m_nAnim)][static_cast<size_t>(a.m_nEntry)].nPattern == kAnimEnd;
        // An entry is removed when its current pattern is the end marker.
        if (ended) {
          it = chara->m_Effects.erase(it);
          continue;
        }
        --it->nCountdown;
      }
      ++it;
    }
  }
  const CharaEffectEntry* choice = nullptr;
  int a = INT_MAX;
  bool e = false;
  for (const CharaEffectEntry& entry : chara->m_Effects) {
    if (entry.bEnding) continue;
    const int c = entry.nCountdown;
    // Example: with P1 at 5, P2 at −2, P3 at −1 (all priority) and then non-priority N at 0, the
    // choice goes P1, then P2 (lower), then P3 (a second non-positive one sets e), then N (closer
    // to zero). N wins.
    if (e) {
      if (c <= 0 && c > a) {
        choice = &entry;
        a = c;
      }
    } else if (entry.bPriority) {
      if (c <= 0 && a <= 0) {
        choice = &entry;
        a = c;
        e = true;
      } else if (c < a) {
        choice = &entry;
        a = c;
      }
    } else if (!choice) {
      choice = &entry;
      a = INT_MAX;
    }
  }
  if (choice) return choice->anim.GetPattern();
  // With no usable overlay, the character's own animation pattern is shown.
  return chara->m_Anim.GetPattern();
}
