/*
 * Evaluates three kinds of script condition for a character: a status value (or the stage's
 * auto-scroll speed), a state flag, and the distance to another character. Each check first picks
 * its subject (the caller, a target slot 1..4, or for distance the first player) and returns 0
 * when that subject is missing. The result is then compared or negated according to the
 * condition's op. The distance check refreshes screen boxes before it measures, so it reads this
 * frame's positions.
 */
#include "engine/objects/StateConditions.h"

#include <cmath>

#include "data/Cond.h"
#include "data/Replay.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/Services.h"
#include "engine/World.h"
#include "engine/objects/Motion.h"
#include "engine/script/StatusOps.h"

namespace {

// Subject 1..4: the character in that target slot (null when empty).
cCharaBase* SubjectTarget(cCharaBase* self, int subject) {
  // With two targets, subject 3 gives index 2, which is not below size 2, so the result is null.
  return self->m_Targets.size() > static_cast<size_t>(subject - 1) ? self->m_Targets[subject - 1] : nullptr;
}

// The distance subject's screen box is refreshed unless the switch says not
// to, or a replay recorded by data version 781 or older is played back.
bool RefreshSubject() {
  if (nm::sys::DistanceNoRefresh(SystemData)) return false;
  if (SceneValues().GameType() == kGameTypeReplay && Replay.m_DataVersion <= 781) return false;
  return true;
}

// The hero keeps its screen box by its own rule.
void UpdateScreen(cCharaBase* c) {
  if (cHero* hero = dynamic_cast<cHero*>(c))
    hero->UpdateScreenPos();
  else
    c->UpdateScreenPos();
}

}  // namespace

int CheckStatusCondition2(cCharaBase* self, const cCond& c) {
  const int value = nm::cond::StateValue(c);
  // Subject 5 reads the stage's auto-scroll speed instead of a character, and only types 0 and 1
  // are defined for it.
  if (nm::cond::Subject(c) == 5) {
    if (nm::cond::Type(c) == 0) return CompareByOp(Stage.m_AutoSpeedX, value, c.m_Op);
    if (nm::cond::Type(c) == 1) return CompareByOp(Stage.m_AutoSpeedY, value, c.m_Op);
    return 0;
  }
  cCharaBase* who = self;
  if (nm::cond::Subject(c) >= 1 && nm::cond::Subject(c) <= 4) {
    who = SubjectTarget(self, nm::cond::Subject(c));
    if (!who) return 0;
  }
  const cCharaDef& d = who->m_Def;
  int32_t a;
  switch (nm::cond::Type(c)) {
    // The cast reads the field as an unsigned byte, 0..255, before the comparison.
    case 1: a = static_cast<uint8_t>(d.m_Transparent); break;
    case 2: a = d.m_FixedFacing; break;
    case 3: a = d.m_Fly; break;
    case 4: a = d.m_Invincible; break;
    case 5: a = d.m_Size; break;
    case 6: a = static_cast<uint8_t>(d.m_ScrollSync); break;
    default: return 0;
  }
  return CompareByOp(a, value, c.m_Op);
}

int CheckStatusCondition3(cCharaBase* self, const cCond& c) {
  cCharaBase* who = self;
  if (nm::cond::Subject(c) >= 1 && nm::cond::Subject(c) <= 4) {
    who = SubjectTarget(self, nm::cond::Subject(c));
    if (!who) {
      if (nm::cond::Type(c) != 4) return 0;
      return c.m_Op == 1 ? 1 : 0;  // "exists" is false, then the negation
    }
  }
  if (!who) return 0;
  int result = 0;
  switch (nm::cond::Type(c)) {
    // Type 2 counts a non-flyer as grounded when it rides, or when it neither jumps nor falls.
    case 0: result = who->m_bFaceRight == 0; break;
    case 1: result = who->m_bFaceRight == 1; break;
    case 2: result = who->m_Def.m_Fly == 0 && (who->m_bRiding || (!who->m_bJumping && !who->m_bFalling)); break;
    // The hero uses its own on-screen test; other characters use the stored flag.
    case 3: result = dynamic_cast<cHero*>(who) ? who->IsOnScreen() != 0 : who->OnScreenFlag() != 0; break;
    case 4: result = !who->m_bDead; break;
    default: result = 0; break;
  }
  // Op 1 negates the result; any other op keeps it as it is.
  if (c.m_Op == 1) result = !result;
  return result ? 1 : 0;
}

int CheckDistanceCondition(cCharaBase* self, const cCond& c) {
  // A negative range counts as 0; a huge one is held where the span
  // arithmetic cannot overflow.
  int64_t r = static_cast<int64_t>(nm::cond::Distance(c)) * 16 + nm::cond::ExtraPixels(c);
  const int range = static_cast<int>(r < 0 ? 0 : r > 1000000 ? 1000000 : r);
  cCharaBase* subject = nullptr;
  if (nm::cond::Subject(c) == 0)
    subject = Player.empty() ? nullptr : &Player.At(0);
  else if (nm::cond::Subject(c) >= 1 && nm::cond::Subject(c) <= 4)
    subject = SubjectTarget(self, nm::cond::Subject(c));
  if (!subject) return 0;
  // The caller's screen box is always refreshed; the subject's only when RefreshSubject allows it.
  UpdateScreen(self);
  if (RefreshSubject()) UpdateScreen(subject);
  const bool faceRight = self->m_bFaceRight == 1;
  int within = 0;
  auto spanX = [&](int lo, int hi, int both) {
    return SpanOverlap(self->ScrLeft(), self->PicW(), subject->ScrLeft(), subject->ScrRight(), subject->PicOfsX(), lo,
                       hi, both, 0, subject);
  };
  auto spanY = [&](int lo, int hi, int both) {
    return SpanOverlap(self->ScrTop(), self->PicH(), subject->ScrTop(), subject->ScrBottom(), subject->PicOfsY(), lo,
                       hi, both, 1, subject);
  };
  switch (nm::cond::DirectionMode(c)) {
    case 0: within = spanX(range, range, 1); break;
    // Modes 1, 2, 4 and 5 give the full range to one side and 0 to the other, and swap the sides
    // by facing.
    case 1: within = faceRight ? spanX(0, range, 0) : spanX(range, 0, 0); break;
    case 2: within = faceRight ? spanX(range, 0, 0) : spanX(0, range, 0); break;
    case 3: within = spanY(range, range, 1); break;
    case 4: within = faceRight ? spanY(0, range, 0) : spanY(range, 0, 0); break;
    case 5: within = faceRight ? spanY(range, 0, 0) : spanY(0, range, 0); break;
    case 6: {
      // Centres use half the size rounded down: width 32 puts the centre at x + 16.
      const double ax = self->m_dX + (self->m_nW >> 1), ay = self->m_dY + (self->m_nH >> 1);
      const double bx = subject->m_dX + (subject->m_nW >> 1), by = subject->m_dY + (subject->m_nH >> 1);
      const double dx = bx - ax, dy = by - ay;
      // Mode 6 counts as within when the straight-line distance between centres is at most the
      // range.
      within = range >= std::sqrt(dx * dx + dy * dy);
      break;
    }
    default: within = 0; break;
  }
  // Op 0 asks for within; any other op asks for not within.
  if (c.m_Op == 0) return within ? 1 : 0;
  return within ? 0 : 1;
}
