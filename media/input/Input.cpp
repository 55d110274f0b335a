/*
 * Reads one player's input each frame from a joystick and the keyboard into m_wDir (direction
 * bits), m_nDirCode (1 to 9, where 5 is no direction, left and right add -1 and +1, and up and
 * down add -3 and +3) and m_wButton (eight button bits). Poll uses the fixed mapping and
 * PollKeyConfig uses the global KeyConfig; each returns 0 without touching the state when the
 * other one is in effect. UpdateHistory keeps run-length rings of the two words, and
 * UpdateCommandHistory keeps on/off runs per direction and button value. ApplyRepeat turns held
 * directions into auto-repeat pulses, and Trigger lets a press pass only once. After a failed
 * read, the joystick is skipped for a number of calls counted in m_nJoyRetry.
 */
#include "media/input/Input.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "platform/FileSystem.h"
#include "platform/Keyboard.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "KeyConfig.dat is read as raw little-endian bytes");

// Zero-initialised, so bUse is 0 and Poll's fixed mapping is in effect until something sets it.
KEYCONFIG KeyConfig{};

namespace {

bool KeyDown(int vk) { return platform::IsKeyDown(vk); }

constexpr int kFixedButtonKeys[8] = {'Z', 'X', 'C', 'V', 'A', 'S', 'D', 'F'};

// Saturates, so a run held for a very long time stops at INT32_MAX instead of overflowing.
int32_t AddFrame(int32_t frames) { return frames == INT32_MAX ? frames : frames + 1; }

}  // namespace

// Twelve keyboard codes in the order of Keys; all twelve entries are used and one joystick is
// polled, but bUse stays 0.
void SetDefaultKeyConfig(KEYCONFIG& config) {
  static constexpr uint16_t kCodes[12] = {37, 39, 38, 40, 90, 88, 67, 86, 65, 83, 68, 70};
  for (int i = 0; i < 12; ++i) {
    config.Keys[i].nDevice = kKeyDeviceKeyboard;
    config.Keys[i].wCode = kCodes[i];
  }
  config.nEntries = 12;
  config.nJoysticks = 1;
  config.bUse = 0;
}

void ClampKeyConfig(KEYCONFIG& config) {
  // The loaded file is checked, but the global may be set by any code: the
  // button loop indexes the twelve entries by this count, and the joystick
  // loop a table of 16.
  config.nEntries = std::clamp<int32_t>(config.nEntries, 4, 12);
  config.nJoysticks = std::clamp<int32_t>(config.nJoysticks, 0, platform::kMaxJoysticks);
}

// The checks run on a copy and the first failure is returned, so `config` changes only when all
// pass. All twelve entries are checked, even those at or past nEntries. A joystick entry's wCode
// is not checked.
std::string KeyConfigReason(const std::vector<unsigned char>& bytes, KEYCONFIG& config) {
  if (bytes.size() != sizeof(KEYCONFIG))
    return "is " + std::to_string(bytes.size()) + " bytes, a key configuration is " + std::to_string(sizeof(KEYCONFIG));
  KEYCONFIG read;
  std::memcpy(&read, bytes.data(), sizeof read);
  if (read.nEntries < 4 || read.nEntries > 12) return "has " + std::to_string(read.nEntries) + " entries, not 4 to 12";
  if (read.nJoysticks < 0 || read.nJoysticks > platform::kMaxJoysticks)
    return "has " + std::to_string(read.nJoysticks) + " joysticks, not 0 to " + std::to_string(platform::kMaxJoysticks);
  if (read.bUse != 0 && read.bUse != 1) return "has the use flag " + std::to_string(read.bUse) + ", not 0 or 1";
  for (int i = 0; i < 12; ++i) {
    const KEYASSIGN& k = read.Keys[i];
    const std::string entry = "entry " + std::to_string(i);
    if (k.nDevice == kKeyDeviceKeyboard) {
      if (k.wCode < 1 || k.wCode > 255)
        return entry + " has the key code " + std::to_string(k.wCode) + ", not 1 to 255";
    } else if (k.nDevice < 0 || k.nDevice >= platform::kMaxJoysticks) {
      return entry + " has the device " + std::to_string(k.nDevice) +
             ", neither the keyboard (8) nor a joystick (0 to " + std::to_string(platform::kMaxJoysticks - 1) + ")";
    }
  }
  config = read;
  return std::string();
}

int LoadKeyConfig(const std::string& path, KEYCONFIG& config) {
  // Read only when it is a regular file of a sensible size: a FIFO or a
  // device there is refused at once, never waited on, and the log says why.
  // A missing file is the usual case: the defaults, without a word.
  std::vector<unsigned char> bytes;
  std::string why;
  // A false result with the reason "missing" returns quietly; any other reason from the read, or
  // from the content check, reaches the log below.
  if (platform::ReadWholeFile(path, bytes, &why, platform::FileKind::UserRecord))
    why = KeyConfigReason(bytes, config);
  else if (why == "missing")
    return 0;
  if (!why.empty()) {
    WriteLog("Key configuration %s refused (%s): the default keys are used", path.c_str(), why.c_str());
    return 0;
  }
  return 1;
}

// ClearHistory zeroes the rings; the command histories are sized to 10 direction and 9 button
// histories and then filled by ResetCommandHistory.
cInput::cInput() {
  ClearHistory();
  m_DirHistory.resize(kDirHistories);
  m_ButtonHistory.resize(kButtonHistories);
  ResetCommandHistory();
}

// Game button i reads joystick button bit i.
void cInput::InitButtonMasks() {
  for (int i = 0; i < 8; ++i) m_wButtonMask[i] = static_cast<uint16_t>(1u << i);
}

void cInput::SetRepeat(uint32_t delay, uint32_t interval) {
  m_nRepeatDelay = delay;
  m_nRepeatInterval = interval;
}

// Once a read has failed, the next 2*retry calls each count down and skip the joystick. With retry
// 3, six calls are skipped before it is tried again. While reads succeed, it is always due.
bool cInput::JoystickDue() {
  if (!m_bJoyOK && m_nJoyRetry > 0) {
    --m_nJoyRetry;
    return false;
  }
  return true;
}

void cInput::JoystickFailed(int retry) {
  m_bJoyOK = 0;
  m_nJoyRetry = 2 * retry;
}

// Bit 0 of flags enables the joystick and bit 1 the keyboard. A deflected joystick keeps the
// keyboard from setting the direction, and any joystick button keeps it from setting the buttons.
int cInput::Poll(int joystick, int flags, int retry) {
  if (KeyConfig.bUse) return 0;
  bool joyOwnsDir = false;
  bool joyOwnsButtons = false;
  if (JoystickDue()) {
    platform::JoyState joy;
    if (joystick < 0 || !platform::ReadJoystick(static_cast<unsigned>(joystick), joy)) {
      JoystickFailed(retry);
    } else {
      m_bJoyOK = 1;
      if (flags & 1) {
        int code = 5;
        uint16_t bits = 0;
        // An axis at or under 10000 counts as left or up, one above 55534 as right or down, and
        // values in between as centred. For example, left with up gives code 4 - 3 = 1.
        if (joy.x <= 10000) {
          bits = DIR_LEFT;
          code = 4;
        } else if (joy.x > 55534) {
          bits = DIR_RIGHT;
          code = 6;
        }
        if (joy.y <= 10000) {
          bits |= DIR_UP;
          code -= 3;
        } else if (joy.y > 55534) {
          bits |= DIR_DOWN;
          code += 3;
        }
        m_wDir = bits;
        m_nDirCode = code;
        joyOwnsDir = code != 5;
        uint16_t buttons = 0;
        for (int i = 0; i < 8; ++i)
          if (joy.buttons & m_wButtonMask[i]) buttons |= static_cast<uint16_t>(1u << i);
        m_wButton = buttons;
        joyOwnsButtons = buttons != 0;
      }
    }
  }
  if (flags & 2) {
    if (!joyOwnsDir) {
      int code = 5;
      uint16_t bits = 0;
      // Opposite keys cancel in the code: left with right gives 5 - 1 + 1 = 5, while both bits
      // stay set.
      if (KeyDown(platform::VK_LEFT)) bits |= DIR_LEFT, code -= 1;
      if (KeyDown(platform::VK_RIGHT)) bits |= DIR_RIGHT, code += 1;
      if (KeyDown(platform::VK_UP)) bits |= DIR_UP, code -= 3;
      if (KeyDown(platform::VK_DOWN)) bits |= DIR_DOWN, code += 3;
      m_wDir = bits;
      m_nDirCode = code;
    }
    if (!joyOwnsButtons) {
      uint16_t buttons = 0;
      for (int i = 0; i < 8; ++i)
        if (KeyDown(kFixedButtonKeys[i])) buttons |= static_cast<uint16_t>(1u << i);
      m_wButton = buttons;
    }
  }
  return 1;
}

// Works on a clamped copy of KeyConfig, so a bad global cannot index past the tables; `count` is
// unused. The retry countdown is shared by all joysticks. After one read fails, each later
// joystick in the loop is skipped and uses up one count.
int cInput::PollKeyConfig(int count, int retry) {
  if (!KeyConfig.bUse) return 0;
  KEYCONFIG config = KeyConfig;
  ClampKeyConfig(config);
  platform::JoyState joy[platform::kMaxJoysticks];
  bool joyOK[platform::kMaxJoysticks] = {};
  for (int j = 0; j < config.nJoysticks; ++j) {
    if (!JoystickDue()) continue;
    if (platform::ReadJoystick(static_cast<unsigned>(j), joy[j])) {
      m_bJoyOK = 1;
      joyOK[j] = true;
    } else {
      JoystickFailed(retry);
    }
  }
  auto down = [&](const KEYASSIGN& k) {
    if (k.nDevice == kKeyDeviceKeyboard) return KeyDown(k.wCode);
    // A device that is neither the keyboard nor a polled joystick is never pressed.
    if (k.nDevice < 0 || k.nDevice >= config.nJoysticks || !joyOK[k.nDevice]) return false;
    const platform::JoyState& s = joy[k.nDevice];
    return TestJoyAxis(s, k.wCode) != 0 || (k.wCode & s.buttons) != 0;
  };
  // The count of configuration records is always 1; more records do not exist.
  (void)count;
  int code = 5;
  uint16_t bits = 0;
  // Here left wins over right and up over down, unlike Poll's keyboard, where opposite keys
  // cancel.
  if (down(config.Keys[0]))
    bits |= DIR_LEFT, code -= 1;
  else if (down(config.Keys[1]))
    bits |= DIR_RIGHT, code += 1;
  if (down(config.Keys[2]))
    bits |= DIR_UP, code -= 3;
  else if (down(config.Keys[3]))
    bits |= DIR_DOWN, code += 3;
  uint16_t buttons = 0;
  // Entries 4 onward become button bits 0 onward. With nEntries 6, only bits 0 and 1 can be set.
  for (int i = 4; i < config.nEntries; ++i)
    if (down(config.Keys[i])) buttons |= static_cast<uint16_t>(1u << (i - 4));
  m_wDir = bits;
  m_nDirCode = code;
  m_wButton = buttons;
  return 1;
}

// Any code other than the four axis codes gives 0.
int cInput::TestJoyAxis(const platform::JoyState& joy, int code) {
  switch (code) {
    case kJoyAxisLeft: return joy.x <= 10000;
    case kJoyAxisRight: return joy.x > 55534;
    case kJoyAxisUp: return joy.y <= 10000;
    case kJoyAxisDown: return joy.y > 55534;
    default: return 0;
  }
}

// Left wins over right and up over down. For example, DIR_RIGHT|DIR_DOWN (10) gives 6 + 3 = 9.
int cInput::GetDirection(uint16_t bits) {
  int code = (bits & DIR_LEFT) ? 4 : (bits & DIR_RIGHT) ? 6 : 5;
  if (bits & DIR_UP)
    code -= 3;
  else if (bits & DIR_DOWN)
    code += 3;
  return code;
}

void cInput::ClearDirection() {
  m_wDir = 0;
  m_nDirCode = 5;
}

void cInput::ClearButtons() { m_wButton = 0; }

// Ring 0 holds m_wDir runs and ring 1 m_wButton runs; after the clear, the newest run is state 0
// with 0 frames.
void cInput::ClearHistory() {
  std::memset(m_Rings, 0, sizeof m_Rings);
  m_nRingPos[0] = m_nRingPos[1] = 0;
}

// An unchanged word lengthens the newest run; a changed one starts a 1-frame run in the next slot,
// overwriting the oldest of the 32. The first call after a clear with nothing held makes slot 0
// state 0 with 1 frame.
void cInput::UpdateHistory() {
  const uint16_t words[2] = {m_wDir, m_wButton};
  for (int r = 0; r < 2; ++r) {
    sRingRun& newest = m_Rings[r][m_nRingPos[r]];
    if (newest.wState == words[r]) {
      newest.nFrames = AddFrame(newest.nFrames);
    } else {
      m_nRingPos[r] = (m_nRingPos[r] + 1) % kRingSize;
      m_Rings[r][m_nRingPos[r]] = {words[r], 1};
    }
  }
}

// framesAgo 0 is the newest frame, and a ring other than 0 or 1 gives 0. Example: the newest run
// is 3 frames of A and the one before is 5 frames of B. framesAgo 2 leaves remainder 3, which is
// within A. framesAgo 3 leaves 4 - 3 = 1 after stepping back, which is within B. A negative
// framesAgo gives the newest state.
uint16_t cInput::GetHistory(int ring, int framesAgo) const {
  if (ring < 0 || ring > 1) return 0;
  int pos = m_nRingPos[ring];
  int64_t remainder = int64_t{framesAgo} + 1;
  // Steps back run by run; after 32 steps without finding the frame it is
  // back at the newest run.
  for (int i = 0; i < kRingSize; ++i) {
    const sRingRun& run = m_Rings[ring][pos];
    if (remainder > run.nFrames) {
      remainder -= run.nFrames;
      pos = (pos + kRingSize - 1) % kRingSize;
    }
  }
  return m_Rings[ring][pos].wState;
}

void cInput::ResetCommandHistory() {
  for (cHistory& h : m_DirHistory) h.assign(kHistoryRuns, sCmdRun{0, 0});
  for (cHistory& h : m_ButtonHistory) h.assign(kHistoryRuns, sCmdRun{0, 0});
}

// history.front() is the newest run. With masked 1, `value` holds when any of its bits is in
// `word`; otherwise `word` must equal it exactly. A change of state drops the oldest run and puts
// a 1-frame run in front, so the size stays 32.
void cInput::PushCommandHistory(cHistory& history, uint16_t word, uint16_t value, int masked) {
  // Brings any history that is not 32 runs long back to 32, so front() exists.
  if (history.size() != kHistoryRuns) history.resize(kHistoryRuns, sCmdRun{0, 0});
  const bool holds = masked == 1 ? (word & value) != 0 : word == value;
  sCmdRun& newest = history.front();
  if (newest.nState == 0 && holds) {
    history.pop_back();
    history.insert(history.begin(), sCmdRun{1, 1});
  } else if (newest.nState == 1 && !holds) {
    history.pop_back();
    history.insert(history.begin(), sCmdRun{0, 1});
  } else {
    newest.nFrames = AddFrame(newest.nFrames);
  }
}

void cInput::UpdateCommandHistory() {
  // Exact words for no direction, the four single directions and the four diagonals (5 = left|up,
  // 9 = left|down, 6 = right|up, 10 = right|down). Direction history 9 is any direction, button
  // history 0 is no button, and button history i is button i - 1 held, with others allowed.
  static constexpr uint16_t kDirValues[9] = {0, 1, 2, 4, 8, 5, 9, 6, 10};
  for (int i = 0; i < 9; ++i) PushCommandHistory(m_DirHistory.At(i), m_wDir, kDirValues[i], 0);
  PushCommandHistory(m_DirHistory.At(9), m_wDir, 15, 1);
  PushCommandHistory(m_ButtonHistory.At(0), m_wButton, 0, 0);
  for (int i = 1; i <= 8; ++i)
    PushCommandHistory(m_ButtonHistory.At(i), m_wButton, static_cast<uint16_t>(1u << (i - 1)), 1);
}

// m_wDirTrail keeps the last four direction words, four bits each. An axis whose bits match the
// previous frame counts up and is masked out unless the count has reached the delay and is a
// multiple of the interval. A change resets the count and passes through. With delay 20 and
// interval 4, the press passes, then counts 20, 24, 28 and so on.
void cInput::ApplyRepeat() {
  m_wDirTrail = static_cast<uint16_t>((m_wDirTrail << 4) | m_wDir);
  // An interval of 0 would divide by zero; it repeats on every call instead.
  const uint32_t interval = m_nRepeatInterval ? m_nRepeatInterval : 1;
  auto axis = [&](uint16_t mask, uint32_t& counter) {
    if (((m_wDirTrail >> 4) & mask) == (m_wDirTrail & mask)) {
      ++counter;
      if (!(counter >= m_nRepeatDelay && counter % interval == 0)) m_wDir &= static_cast<uint16_t>(~mask);
    } else {
      counter = 0;
    }
  };
  axis(DIR_LEFT | DIR_RIGHT, m_nRepeatH);
  axis(DIR_UP | DIR_DOWN, m_nRepeatV);
}

// A mask of 0 means all eight buttons. When the latch is clear, the first masked button that is
// down latches it and returns with m_wButton unchanged, so the press passes once. While latched,
// the masked buttons are cleared from m_wButton on every call. Only a call with no masked button
// down releases the latch.
void cInput::Trigger(uint16_t mask) {
  if (mask == 0) mask = 0xFF;
  const bool anyDownOnEntry = (m_wButton & mask) != 0;
  for (int n = 0; n < 8; ++n) {
    const uint16_t bit = static_cast<uint16_t>(1u << n);
    if (!(mask & bit)) continue;
    const bool latchAtStart = m_bTriggerLatch != 0;
    if (latchAtStart && (m_wButton & bit)) m_wButton &= static_cast<uint16_t>(~bit);
    if ((m_wButton & bit) && !latchAtStart) {
      m_bTriggerLatch = 1;
      return;
    }
  }
  if (anyDownOnEntry)
    m_wButton &= static_cast<uint16_t>(~mask);
  else
    m_bTriggerLatch = 0;
}
