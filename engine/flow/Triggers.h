#pragma once
// Flow triggers and key conditions.
#include <cstdint>

class cCharaBase;
class cFlowRun;
class cGameObj;
class cInput;
class cKeyCond;

// Flow triggers: the event a flow waits for, raised on the character it
// happens to. Events 16 and 17 are raised on the block character ridden.
enum : int {
  kTriggerAlways = 0,
  kTriggerDamaged = 1,
  kTriggerImpacted = 2,
  kTriggerDeath = 3,
  kTriggerTouchChara = 4,
  kTriggerTouchBlockChara = 5,
  kTriggerOnBlockChara = 6,
  kTriggerShotHit = 7,
  kTriggerTouchItem = 8,
  kTriggerBlock = 9,
  kTriggerBlockLeftOrRight = 10,
  kTriggerBlockLeft = 11,
  kTriggerBlockRight = 12,
  kTriggerBlockAboveOrBelow = 13,
  kTriggerBlockAbove = 14,
  kTriggerBlockBelow = 15,
  kTriggerRiddenByHero = 16,
  kTriggerRiddenByChara = 17,
  kTriggerAttackDamaged = 18,
  kTriggerAttackImpacted = 19,
  kTriggerAttackHit = 20,
  kTriggerBeforeStage = 21,
  kTriggerFlowControlOnly = 22,
};

void ClearFlowTriggers(cCharaBase* chara);
// Called with every event raised on a character, before its flows see it
// (tools that trace a run install one; null: none).
using EventObserver = void (*)(const cCharaBase& chara, int key);
void SetEventObserver(EventObserver observer);
// The observer SetEventObserver installed (null: none).
extern EventObserver InstalledEventObserver;
void RaiseEvent(cCharaBase* chara, int key);
// Events raised so far, and the block map's writes (cBlockMap raises it with
// each): while the count stays the same, no flow has been started by an
// event (so no command has run from one) and no cell has been written. The
// map passes' notes hold only while it stands.
extern uint64_t EventsRaised;
void RaiseEventWith(cCharaBase* chara, int key, cGameObj* partner, uint8_t arg);
int CheckFlowKeyConditions(cCharaBase* chara, cFlowRun* run);
int CheckKeyCondition(const cInput& input, const cKeyCond& cond);
int FirstPressedKey(const cInput& input);
