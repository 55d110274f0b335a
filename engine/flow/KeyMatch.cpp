/*
 * Matches a flow's key conditions against the recorded key histories, one history per slot. A
 * KeyCursors array holds a position in each history; InitKeyCursors puts every cursor at now,
 * ShiftKeyHistory moves all of them together, and MatchKeyStep tests one condition there and
 * reports the frames the step took. MatchKeyHistory tests the newest condition at now, then shifts
 * back by each step's length before testing the next older one. CheckKeyCondition and
 * FirstPressedKey read run 0 of each history only.
 */
#include "engine/flow/KeyMatch.h"

#include <climits>

#include "engine/Names.h"

namespace {

const cInput::cHistory kNoHistory;

// Lengths are int32 in the record; sums are kept in 64 bits and stored back
// clamped so that a hostile length cannot wrap.
int32_t ClampToInt32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

int MirrorKeySlot(int slot) {
  switch (slot) {
    case kKeyLeft: return kKeyRight;
    case kKeyRight: return kKeyLeft;
    case kKeyLeftUp: return kKeyRightUp;
    case kKeyRightUp: return kKeyLeftUp;
    case kKeyLeftDown: return kKeyRightDown;
    case kKeyRightDown: return kKeyLeftDown;
    default: return slot;
  }
}

// Slot 12, for example, reads button history 2; a history vector shorter than expected yields the
// shared empty history.
const cInput::cHistory& KeyHistory(const cInput& input, int slot) {
  if (slot < 0 || slot >= kKeySlots) return kNoHistory;
  const cVector<cInput::cHistory>& v = slot < kDirKeySlots ? input.m_DirHistory : input.m_ButtonHistory;
  const size_t i = static_cast<size_t>(slot < kDirKeySlots ? slot : slot - kDirKeySlots);
  return i < v.size() ? v[i] : kNoHistory;
}

// Reads past either end give an inactive run of length 0, so cursors can move past the recorded
// runs without failing.
cInput::sCmdRun KeyRun(const cInput::cHistory& history, int j) {
  if (j < 0 || static_cast<size_t>(j) >= history.size()) return cInput::sCmdRun{0, 0};
  return history[static_cast<size_t>(j)];
}

KeyCursors InitKeyCursors(const cInput& input) {
  KeyCursors c;
  for (int h = 0; h < kKeySlots; ++h) c[static_cast<size_t>(h)] = KeyCursor{0, KeyRun(KeyHistory(input, h), 0).nFrames};
  return c;
}

void ShiftKeyHistory(const cInput& input, KeyCursors& cursors, int n) {
  for (int h = 0; h < kKeySlots; ++h) {
    const cInput::cHistory& history = KeyHistory(input, h);
    KeyCursor& c = cursors[static_cast<size_t>(h)];
    int32_t j = c.nRun;
    int64_t len = static_cast<int64_t>(c.nLength) + n;
    if (n <= 0) {
      // Example: cursor {0, 3} shifted by -5 with run 1 four frames long gives len -2, then j 1
      // and len 2.
      while (len < 0) {
        ++j;
        if (j >= cInput::kHistoryRuns) {
          j = cInput::kHistoryRuns - 1;
          break;
        }
        len += KeyRun(history, j).nFrames;
      }
      // A length of exactly 0 means none of run j lies at or before the moment, so the cursor
      // moves into the older run j + 1 at its full length when that run is recorded.
      if (len == 0) {
        if (j + 1 < cInput::kHistoryRuns && static_cast<size_t>(j + 1) < history.size()) {
          ++j;
          len = KeyRun(history, j).nFrames;
        }
      }
    } else {
      // Entering a newer run subtracts that run's own length, not the length
      // of the run left behind; recorded replays depend on these positions.
      while (len > KeyRun(history, j).nFrames) {
        // Example: cursor {1, 2} shifted by 5, run 1 four frames and run 0 six: len 7 exceeds 4,
        // so j becomes 0 and len 1.
        --j;
        if (j < 0) {
          j = 0;
          break;
        }
        len -= KeyRun(history, j).nFrames;
      }
    }
    c.nRun = j;
    c.nLength = ClampToInt32(len);
  }
}

// A held slot needs an active run, at least one frame long under m_AnyHold, else with a length
// inside [m_HoldMin, m_HoldMax]; a released slot needs an inactive run of one frame or more.
int TestKeySlot(const cInput::sCmdRun& run, int length, const cKeyCond& cond, int state) {
  const bool active = run.nState != 0;
  if (state == kKeyHeld) {
    if (!active) return 0;
    if (cond.m_AnyHold) return length >= 1;
    return cond.m_HoldMin <= length && length <= cond.m_HoldMax;
  }
  if (state == kKeyReleased) return !active && length >= 1;
  return 0;
}

int MatchKeyStep(const cInput& input, const cKeyCond& cond, const KeyCursors& cursors, bool facingLeft, int& consumed) {
  consumed = 0;
  const bool mirror = nm::key::Relative(cond) != 0 && facingLeft;
  int passed = 0, failed = 0;
  for (int k = 0; k < kKeySlots; ++k) {
    const int state = cond.KeyState(k);
    if (state == kKeyIgnored) continue;
    const int h = mirror && k < kDirKeySlots ? MirrorKeySlot(k) : k;
    const KeyCursor& c = cursors[static_cast<size_t>(h)];
    const cInput::sCmdRun run = KeyRun(KeyHistory(input, h), c.nRun);
    if (!TestKeySlot(run, c.nLength, cond, state)) {
      ++failed;
      continue;
    }
    // The first passing slot seeds the length; the mode then keeps the
    // shortest (all), the longest (any) or the last (exactly one).
    if (passed == 0 || cond.m_KeyMode == kKeyModeOne || (cond.m_KeyMode == kKeyModeAll && c.nLength < consumed) ||
        (cond.m_KeyMode == kKeyModeAny && c.nLength > consumed))
      consumed = c.nLength;
    ++passed;
  }
  // With no tested slot, all mode passes with consumed 0 while any and one modes fail; an unknown
  // mode fails.
  switch (cond.m_KeyMode) {
    case kKeyModeAll: return failed == 0;
    case kKeyModeAny: return passed > 0;
    case kKeyModeOne: return passed == 1;
    default: return 0;
  }
}

int MatchKeyHistory(const cInput& input, const std::vector<const cKeyCond*>& conds, const KeyMatchOptions& options) {
  const int m = static_cast<int>(conds.size());
  if (m == 0) return 0;
  for (const cKeyCond* k : conds)
    if (!k) return 0;
  // A negative tolerance from the data allows no gap, like 0.
  const int tolerance = options.tolerance > 0 ? options.tolerance : 0;
  KeyCursors cursors = InitKeyCursors(input);
  int consumed = 0;
  for (int i = m - 1; i >= 0; --i) {
    const cKeyCond& cond = *conds[static_cast<size_t>(i)];
    if (i == m - 1) {
      if (!MatchKeyStep(input, cond, cursors, options.facingLeft, consumed)) return 0;
      if (options.newestSuffices) return 1;
    } else if (!MatchKeyStep(input, cond, cursors, options.facingLeft, consumed)) {
      if (tolerance == 0) return 0;
      bool matched = false;
      int moved = 0;
      // The older step is sought up to `tolerance` frames further back, one frame per try; moved
      // counts the shifts made.
      while (moved < tolerance) {
        ShiftKeyHistory(input, cursors, -1);
        ++moved;
        if (MatchKeyStep(input, cond, cursors, options.facingLeft, consumed)) {
          matched = true;
          break;
        }
      }
      if (!matched) {
        // Not found: the first shift undoes the search, the second moves one frame newer than
        // where the step was due, and the step is tested there once.
        ShiftKeyHistory(input, cursors, moved);
        ShiftKeyHistory(input, cursors, 1);
        if (!MatchKeyStep(input, cond, cursors, options.facingLeft, consumed)) return 0;
        if (!options.overlap) {
          // One frame newer than the newer step's start: refuse when that
          // step also holds there, so one key state cannot serve both.
          int newerConsumed = consumed;
          if (MatchKeyStep(input, *conds[static_cast<size_t>(i + 1)], cursors, options.facingLeft, newerConsumed))
            return 0;
        }
      }
    }
    if (i == 0) return 1;
    // Moves back by the length the step took, so the next older step is tested just before this
    // one began; -INT32_MIN has no int value, so that one case shifts forward by INT32_MAX.
    ShiftKeyHistory(input, cursors, consumed == INT32_MIN ? INT32_MAX : -consumed);
  }
  return 0;
}

// Any mode returns 1 at the first passing slot and otherwise falls to the default, so it fails
// when none passes.
int CheckKeyCondition(const cInput& input, const cKeyCond& cond) {
  int passed = 0, failed = 0;
  for (int k = 0; k < kKeySlots; ++k) {
    const int state = cond.KeyState(k);
    if (state == kKeyIgnored) continue;
    const bool active = KeyRun(KeyHistory(input, k), 0).nState != 0;
    if ((state == kKeyHeld && active) || (state == kKeyReleased && !active)) {
      if (cond.m_KeyMode == kKeyModeAny) return 1;
      ++passed;
    } else {
      ++failed;
    }
  }
  switch (cond.m_KeyMode) {
    case kKeyModeAll: return failed == 0;
    case kKeyModeOne: return passed == 1;
    default: return 0;
  }
}

// Scans slots 0..9 in order, so a later slot is returned only when every earlier one is inactive.
int FirstPressedKey(const cInput& input) {
  for (int i = 0; i < kDirKeySlots; ++i)
    if (KeyRun(KeyHistory(input, i), 0).nState != 0) return i;
  return kKeyNeutral;
}
