// ctest-label: input
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "media/input/Input.h"
#include "platform/FileSystem.h"
#include "platform/Joystick.h"
#include "platform/Keyboard.h"
#include "tests/support/TestSupport.h"

namespace {

using platform::JoyState;

// A fake keyboard and joystick 0 for the length of a test.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetKeyboardState();
    SetDefaultKeyConfig(KeyConfig);
    platform::SetJoystickReader([this](unsigned index, JoyState& s) {
      ++reads;
      if (index >= joys.size() || !joys[index].present) return false;
      s = joys[index].state;
      return true;
    });
    input.InitButtonMasks();
    input.SetRepeat(18, 6);
  }
  void TearDown() override {
    platform::SetJoystickReader(nullptr);
    platform::ResetKeyboardState();
    SetDefaultKeyConfig(KeyConfig);
  }
  void Keys(std::initializer_list<int> down) {
    platform::ResetKeyboardState();
    for (int vk : down) platform::SetKeyDown(vk, true);
  }
  void Joy(uint32_t x, uint32_t y, uint32_t buttons = 0, unsigned index = 0) {
    if (joys.size() <= index) joys.resize(index + 1);
    joys[index] = {true, {x, y, buttons}};
  }

  struct Fake {
    bool present = false;
    JoyState state;
  };
  std::vector<Fake> joys;
  int reads = 0;
  cInput input;
};

struct FixedCase {
  const char* name;
  bool joystick;
  uint32_t x, y, joyButtons;
  std::initializer_list<int> keys;
  uint16_t dir;
  int code;
  uint16_t buttons;
};

TEST_F(InputTest, FixedMappingTable) {
  using namespace platform;
  const FixedCase cases[] = {
      {"keyboard left+right", false, 0, 0, 0, {VK_LEFT, VK_RIGHT}, 3, 5, 0},
      {"keyboard up+left", false, 0, 0, 0, {VK_UP, VK_LEFT}, 5, 1, 0},
      {"keyboard up+down+right", false, 0, 0, 0, {VK_UP, VK_DOWN, VK_RIGHT}, 14, 6, 0},
      {"X 10000 is left", true, 10000, 32768, 0, {}, 1, 4, 0},
      {"X 10001 is neutral", true, 10001, 32768, 0, {}, 0, 5, 0},
      {"X 55534 is neutral", true, 55534, 32768, 0, {}, 0, 5, 0},
      {"X 55535 is right", true, 55535, 32768, 0, {}, 2, 6, 0},
      {"Y 10000 is up", true, 32768, 10000, 0, {}, 4, 2, 0},
      {"Y 55535 is down", true, 32768, 55535, 0, {}, 8, 8, 0},
      {"joystick down-left", true, 0, 65535, 0, {}, 9, 7, 0},
      {"joystick owns the direction", true, 0, 32768, 0, {VK_RIGHT, VK_DOWN}, 1, 4, 0},
      {"neutral joystick leaves it to the keys", true, 32768, 32768, 0, {VK_RIGHT}, 2, 6, 0},
      {"keyboard buttons Z..F", false, 0, 0, 0, {'Z', 'C', 'F'}, 0, 5, 1 | 4 | 128},
      {"joystick owns the buttons", true, 32768, 32768, 2 | 8, {'Z'}, 0, 5, 2 | 8},
      {"joystick buttons 8+ are not mapped", true, 32768, 32768, 0x100, {'X'}, 0, 5, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    joys.clear();
    if (c.joystick) Joy(c.x, c.y, c.joyButtons);
    Keys(c.keys);
    cInput in;
    in.InitButtonMasks();
    ASSERT_EQ(in.Poll(0, 3, 60), 1);
    EXPECT_EQ(in.m_wDir, c.dir);
    EXPECT_EQ(in.m_nDirCode, c.code);
    EXPECT_EQ(in.m_wButton, c.buttons);
  }
}

TEST_F(InputTest, ConfiguredMappingLeftAndUpWinAndJoystickEntriesCount) {
  using namespace platform;
  KeyConfig.bUse = 1;
  EXPECT_EQ(input.Poll(0, 3, 60), 0) << "the fixed mapping steps aside";

  Keys({VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN});
  ASSERT_EQ(input.PollKeyConfig(1, 60), 1);
  EXPECT_EQ(input.m_wDir, 1 | 4);
  EXPECT_EQ(input.m_nDirCode, 1);

  Keys({VK_LEFT, VK_RIGHT});
  input.PollKeyConfig(1, 60);
  EXPECT_EQ(input.m_wDir, 1);
  EXPECT_EQ(input.m_nDirCode, 4);

  // Right on joystick 1's axis, button 2 on its button 5, button 3 on key 'Q'.
  KeyConfig.nJoysticks = 2;
  KeyConfig.Keys[1] = {1, kJoyAxisRight, {}};
  KeyConfig.Keys[5] = {1, 1 << 5, {}};
  KeyConfig.Keys[6] = {kKeyDeviceKeyboard, 'Q', {}};
  KeyConfig.nEntries = 7;
  Joy(32768, 32768, 0, 0);
  Joy(55535, 32768, 1 << 5, 1);
  Keys({'Q', 'A'});       // 'A' is button 5, beyond the entry count
  input.m_nJoyRetry = 0;  // joystick 0 failed above, while it was unplugged
  input.PollKeyConfig(1, 60);
  EXPECT_EQ(input.m_wDir, 2);
  EXPECT_EQ(input.m_nDirCode, 6);
  EXPECT_EQ(input.m_wButton, 2 | 4);

  KeyConfig.bUse = 0;
  EXPECT_EQ(input.PollKeyConfig(1, 60), 0);
}

TEST_F(InputTest, JoystickAxisCodes) {
  struct {
    uint32_t x, y;
    int code, expected;
  } const cases[] = {
      {10000, 32768, kJoyAxisLeft, 1},  {10001, 32768, kJoyAxisLeft, 0},      {55534, 32768, kJoyAxisRight, 0},
      {55535, 32768, kJoyAxisRight, 1}, {32768, 10000, kJoyAxisUp, 1},        {32768, 55535, kJoyAxisDown, 1},
      {32768, 55534, kJoyAxisDown, 0},  {0, 0, kJoyAxisLeft | kJoyAxisUp, 0}, {0, 0, 1, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(cInput::TestJoyAxis({c.x, c.y, 0}, c.code), c.expected) << c.x << "," << c.y;
  // SDL's range maps onto 0..65535 exactly.
  EXPECT_EQ(platform::JoyAxisFromSdl(-32768), 0u);
  EXPECT_EQ(platform::JoyAxisFromSdl(0), 32768u);
  EXPECT_EQ(platform::JoyAxisFromSdl(32767), 65535u);
}

TEST_F(InputTest, FailedJoystickIsPolledAgainOnThe121stCallAfter) {
  // No joystick: the first call fails and the keyboard decides.
  Keys({platform::VK_RIGHT});
  input.Poll(0, 3, 60);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(input.m_wDir, 2);
  Joy(0, 32768);
  for (int after = 1; after <= 120; ++after) input.Poll(0, 3, 60);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(input.m_wDir, 2) << "the keyboard takes over while the joystick rests";
  input.Poll(0, 3, 60);
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(input.m_wDir, 1);
  input.Poll(0, 3, 60);
  EXPECT_EQ(reads, 3) << "a good joystick is polled every call";
}

TEST_F(InputTest, CommandHistoryRuns) {
  input.ResetCommandHistory();
  input.m_wButton = 1;
  for (int i = 0; i < 40; ++i) input.UpdateCommandHistory();
  const auto& b1 = input.m_ButtonHistory.At(1);
  ASSERT_EQ(b1.size(), 32u);
  EXPECT_EQ(b1[0], (cInput::sCmdRun{1, 40}));
  EXPECT_EQ(b1[1], (cInput::sCmdRun{0, 0}));
  EXPECT_EQ(input.m_ButtonHistory.At(0)[0], (cInput::sCmdRun{0, 40})) << "no-button history did not hold";

  input.m_wButton = 0;
  input.UpdateCommandHistory();
  EXPECT_EQ(b1[0], (cInput::sCmdRun{0, 1}));
  EXPECT_EQ(b1[1], (cInput::sCmdRun{1, 40}));
  EXPECT_EQ(input.m_ButtonHistory.At(0)[0], (cInput::sCmdRun{1, 1}));

  // Direction histories: exact words, and history 9 for any direction.
  input.ResetCommandHistory();
  input.m_wDir = 1 | 4;
  input.UpdateCommandHistory();
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(input.m_DirHistory.At(i)[0].nState, (i == 5 || i == 9) ? 1 : 0) << "direction history " << i;

  // Thirty-three toggles keep exactly 32 runs; frame counts saturate.
  for (int i = 0; i < 33; ++i) cInput::PushCommandHistory(input.m_ButtonHistory.At(2), i % 2 ? 0 : 2, 2, 1);
  EXPECT_EQ(input.m_ButtonHistory.At(2).size(), 32u);
  cInput::cHistory h(32, {1, INT_MAX - 1});
  cInput::PushCommandHistory(h, 1, 1, 1);
  cInput::PushCommandHistory(h, 1, 1, 1);
  EXPECT_EQ(h[0].nFrames, INT_MAX);
}

TEST_F(InputTest, RawRingsAndGetHistory) {
  input.ClearHistory();
  // Direction 0 for 3 calls, 2 for 2 calls, 8 for 1 call.
  for (uint16_t w : {0, 0, 0, 2, 2, 8}) {
    input.m_wDir = w;
    input.UpdateHistory();
  }
  const uint16_t expected[] = {8, 2, 2, 0, 0, 0};
  for (int n = 0; n < 6; ++n) EXPECT_EQ(input.GetHistory(0, n), expected[n]) << n;

  // Further back than all runs hold: the walk wraps to the newest run.
  EXPECT_EQ(input.GetHistory(0, 1000), 8);

  // After clearing with a button held, one call back is the held word.
  input.m_wButton = 4;
  input.ClearHistory();
  input.UpdateHistory();
  EXPECT_EQ(input.GetHistory(1, 0), 4);
  EXPECT_EQ(input.GetHistory(1, 1), 4);

  // 40 changes overwrite the oldest runs of the 32-run ring.
  input.ClearHistory();
  for (int i = 1; i <= 40; ++i) {
    input.m_wButton = static_cast<uint16_t>(i);
    input.UpdateHistory();
  }
  EXPECT_EQ(input.GetHistory(1, 0), 40);
  EXPECT_EQ(input.GetHistory(1, 31), 9);
  EXPECT_EQ(input.m_nRingPos[1], 40 % 32);

  input.m_Rings[0][input.m_nRingPos[0]].nFrames = INT_MAX;
  input.UpdateHistory();
  EXPECT_EQ(input.m_Rings[0][input.m_nRingPos[0]].nFrames, INT_MAX);
}

TEST_F(InputTest, ApplyRepeatPassesOnDelayThenEveryInterval) {
  std::vector<int> passed;
  for (int call = 0; call < 40; ++call) {
    input.m_wDir = cInput::DIR_RIGHT | cInput::DIR_UP;
    input.ApplyRepeat();
    if (input.m_wDir & cInput::DIR_RIGHT) passed.push_back(call);
    EXPECT_EQ(input.m_wDir & cInput::DIR_RIGHT ? 1 : 0, input.m_wDir & cInput::DIR_UP ? 1 : 0);
  }
  EXPECT_EQ(passed, (std::vector<int>{0, 18, 24, 30, 36}));

  // A change of direction passes at once.
  input.m_wDir = cInput::DIR_LEFT;
  input.ApplyRepeat();
  EXPECT_EQ(input.m_wDir, cInput::DIR_LEFT);

  // A zero interval repeats every call after the delay instead of dividing by zero.
  cInput in;
  in.SetRepeat(2, 0);
  int count = 0;
  for (int call = 0; call < 5; ++call) {
    in.m_wDir = cInput::DIR_DOWN;
    in.ApplyRepeat();
    count += in.m_wDir != 0;
  }
  EXPECT_EQ(count, 4);  // calls 0, 2, 3, 4
}

TEST_F(InputTest, TriggerReportsOncePerPress) {
  auto step = [&](uint16_t held, uint16_t mask) {
    input.m_wButton = held;
    input.Trigger(mask);
    return input.m_wButton;
  };
  EXPECT_EQ(step(1, 3), 1);
  EXPECT_EQ(step(1, 3), 0);
  EXPECT_EQ(step(1, 3), 0);
  EXPECT_EQ(step(1 | 2, 3), 0) << "button 2 joins while 1 is held";
  EXPECT_EQ(step(2, 3), 0);
  EXPECT_EQ(step(0, 3), 0);
  EXPECT_EQ(step(2, 3), 2) << "reported again after all were up for one call";
  EXPECT_EQ(step(0, 3), 0);
  // The first report carries every button down; unmasked buttons pass through.
  EXPECT_EQ(step(1 | 4, 0), 1 | 4);
  EXPECT_EQ(step(0, 0), 0);
  EXPECT_EQ(step(4, 3), 4);
  EXPECT_EQ(step(4, 3), 4);
}

std::vector<unsigned char> DefaultKeyConfigBytes() {
  std::vector<unsigned char> b;
  for (int code : {37, 39, 38, 40, 90, 88, 67, 86, 65, 83, 68, 70}) {
    b.insert(b.end(), {8, 0, 0, 0, static_cast<unsigned char>(code), 0, 0, 0});
  }
  b.insert(b.end(), {12, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

class KeyConfigFile : public InputTest {
 protected:
  void SetUp() override { InputTest::SetUp(); }
  void TearDown() override { InputTest::TearDown(); }
  void Write(const std::vector<unsigned char>& bytes) {
    testsupport::WriteFileBytes(dir.path() / "user_data" / "KeyConfig.dat", bytes);
  }
  testsupport::ProjectFolder dir{"user_data"};
};

TEST_F(KeyConfigFile, DefaultsAreThe108ByteFile) {
  KEYCONFIG k{};
  SetDefaultKeyConfig(k);
  std::vector<unsigned char> bytes(sizeof k);
  std::memcpy(bytes.data(), &k, sizeof k);
  EXPECT_EQ(bytes, DefaultKeyConfigBytes());

  Write(DefaultKeyConfigBytes());
  KEYCONFIG loaded{};
  ASSERT_EQ(LoadKeyConfig("user_data\\KeyConfig.dat", loaded), 1);
  EXPECT_EQ(std::memcmp(&loaded, &k, sizeof k), 0);
}

TEST_F(KeyConfigFile, MissingFileLeavesTheRecordForTheDefaults) {
  testsupport::LogCapture log;
  KEYCONFIG k{};
  k.nEntries = 99;
  EXPECT_EQ(LoadKeyConfig("user_data\\KeyConfig.dat", k), 0);
  EXPECT_EQ(k.nEntries, 99);
  // The usual case (no file) goes without a word.
  EXPECT_EQ(log.Lines(), std::vector<std::string>{});
}

// A FIFO, a device or a huge file in the key configuration's place is
// refused at once, the defaults stay, and the log says why (the load runs in
// a child, so a hang or an abort fails only this test).
TEST_F(KeyConfigFile, SpecialAndHugeFilesAreRefusedAtOnceWithTheirReason) {
  const std::filesystem::path file = dir.path() / "user_data" / "KeyConfig.dat";
  const struct {
    std::function<void()> make;
    const char* why;  // the start of the reason
  } cases[] = {
      {[&] { ASSERT_EQ(mkfifo(file.c_str(), 0644), 0); }, "is a FIFO)"},
      {[&] { std::filesystem::create_symlink("/dev/zero", file); }, "is a device)"},
      {[&] { testsupport::MakeSparseFile(file, testsupport::kOneTerabyte); },
       "is 1099511627776 bytes, over the limit of "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    testsupport::LogCapture log;
    std::filesystem::remove(file);
    c.make();
    const int result = testsupport::RunInChild([] {
      KEYCONFIG k{};
      k.nEntries = 99;
      return LoadKeyConfig("user_data\\KeyConfig.dat", k) == 0 && k.nEntries == 99 ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(std::string("Key configuration user_data\\KeyConfig.dat refused (") + c.why, 0), 0u)
        << lines[0];
    EXPECT_NE(lines[0].find("): the default keys are used"), std::string::npos) << lines[0];
  }
}

// A file that is no key configuration is refused with its reason in the
// log, the record left for the defaults: of the wrong size (empty, short,
// long, text, random bytes), with counts or a use flag out of range, or an
// entry neither on the keyboard with a key code nor on a joystick.
TEST_F(KeyConfigFile, ABadFileIsRefusedWithItsReason) {
  std::vector<unsigned char> random(sizeof(KEYCONFIG));
  std::vector<unsigned char> randomLong(64 * 1024);
  uint32_t seed = 12345;
  for (auto* bytes : {&random, &randomLong})
    for (unsigned char& b : *bytes) {
      seed = seed * 1103515245u + 12345u;
      b = static_cast<unsigned char>(seed >> 16);
    }
  // Bytes 96 to 99, the entry count, read "Left": 0x7466654C.
  std::string text = "[Keys]\r\nUp=38\r\nDown=40\r\n";
  text.resize(96, '#');
  text += "Left=37\r\n";
  text.resize(108, ' ');
  const std::vector<unsigned char> defaults = DefaultKeyConfigBytes();
  const std::vector<unsigned char> shortFile(defaults.begin(), defaults.begin() + 107);
  auto with = [](size_t at, int32_t value) {
    auto bytes = DefaultKeyConfigBytes();
    std::memcpy(&bytes[at], &value, 4);
    return bytes;
  };
  const struct Case {
    const char* name;
    std::vector<unsigned char> bytes;
    std::string why;
  } cases[] = {
      {"empty", {}, "is 0 bytes, a key configuration is 108"},
      {"short", shortFile, "is 107 bytes, a key configuration is 108"},
      {"long",
       [] {
         auto b = DefaultKeyConfigBytes();
         b.push_back(0);
         return b;
       }(),
       "is 109 bytes, a key configuration is 108"},
      {"random 64 KiB", randomLong, "is 65536 bytes, a key configuration is 108"},
      {"text", std::vector<unsigned char>(text.begin(), text.end()), "has 1952867660 entries, not 4 to 12"},
      {"3 entries", with(96, 3), "has 3 entries, not 4 to 12"},
      {"13 entries", with(96, 13), "has 13 entries, not 4 to 12"},
      {"-1 joysticks", with(100, -1), "has -1 joysticks, not 0 to 16"},
      {"17 joysticks", with(100, 17), "has 17 joysticks, not 0 to 16"},
      {"use flag 2", with(104, 2), "has the use flag 2, not 0 or 1"},
      {"device 17", with(5 * 8, 17), "entry 5 has the device 17, neither the keyboard (8) nor a joystick (0 to 15)"},
      {"device -1", with(11 * 8, -1), "entry 11 has the device -1, neither the keyboard (8) nor a joystick (0 to 15)"},
      {"device 16", with(0, 16), "entry 0 has the device 16, neither the keyboard (8) nor a joystick (0 to 15)"},
      {"key code 0", with(4, 0), "entry 0 has the key code 0, not 1 to 255"},
      {"key code 256", with(7 * 8 + 4, 256), "entry 7 has the key code 256, not 1 to 255"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.bytes);
    testsupport::LogCapture log;
    KEYCONFIG k{};
    k.nEntries = 99;
    EXPECT_EQ(LoadKeyConfig("user_data\\KeyConfig.dat", k), 0);
    EXPECT_EQ(k.nEntries, 99);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Key configuration user_data\\KeyConfig.dat refused (" + c.why +
                                                    "): the default keys are used"});
  }
  // Random bytes of the right size are refused too, whatever the reason.
  Write(random);
  testsupport::LogCapture log;
  KEYCONFIG k{};
  EXPECT_EQ(LoadKeyConfig("user_data\\KeyConfig.dat", k), 0);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].rfind("Key configuration user_data\\KeyConfig.dat refused (", 0), 0u) << log.Lines()[0];
}

// The edges of each range are taken as they are.
TEST_F(KeyConfigFile, TheEdgesOfEachRangeAreTaken) {
  auto bytes = DefaultKeyConfigBytes();
  const int32_t entries = 4, joysticks = 16, use = 1, device0 = 0, device15 = 15;
  std::memcpy(&bytes[96], &entries, 4);
  std::memcpy(&bytes[100], &joysticks, 4);
  std::memcpy(&bytes[104], &use, 4);
  std::memcpy(&bytes[0], &device0, 4);
  std::memcpy(&bytes[8], &device15, 4);
  bytes[2 * 8 + 4] = 1;     // key code 1
  bytes[3 * 8 + 4] = 255;   // key code 255
  bytes[4 * 8 + 6] = 0xAB;  // the spare bytes may hold anything
  Write(bytes);
  testsupport::LogCapture log;
  KEYCONFIG k{};
  ASSERT_EQ(LoadKeyConfig("user_data\\KeyConfig.dat", k), 1);
  EXPECT_EQ(k.nEntries, 4);
  EXPECT_EQ(k.nJoysticks, 16);
  EXPECT_EQ(k.bUse, 1);
  EXPECT_EQ(k.Keys[0].nDevice, 0);
  EXPECT_EQ(k.Keys[1].nDevice, 15);
  EXPECT_EQ(k.Keys[2].wCode, 1);
  EXPECT_EQ(k.Keys[3].wCode, 255);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{});
}

// At the user records' size limit the file is read, then refused for its
// size as a key configuration; one byte more is refused unread.
TEST_F(KeyConfigFile, AtItsSizeLimitItIsReadAndOneByteOverItIsNot) {
  const uint64_t limit = platform::SizeLimit(platform::FileKind::UserRecord);
  const struct Case {
    uint64_t size;
    std::string why;
  } cases[] = {
      {limit, "is " + std::to_string(limit) + " bytes, a key configuration is 108"},
      {limit + 1, "is " + std::to_string(limit + 1) + " bytes, over the limit of " + std::to_string(limit) +
                      " bytes for user records"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::filesystem::remove(dir.path() / "user_data" / "KeyConfig.dat");
    testsupport::MakeSparseFile(dir.path() / "user_data" / "KeyConfig.dat", c.size);
    testsupport::LogCapture log;
    KEYCONFIG k{};
    EXPECT_EQ(LoadKeyConfig("user_data\\KeyConfig.dat", k), 0);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Key configuration user_data\\KeyConfig.dat refused (" + c.why +
                                                    "): the default keys are used"});
  }
}

// Counts and devices out of range in the configuration in use (set by
// code, as a loaded file can no longer hold them) are harmless to the poll.
TEST_F(KeyConfigFile, HostileCountsAndDevicesAreHarmless) {
  struct {
    int32_t entries, joysticks;
    int32_t device;
  } const cases[] = {
      {INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, INT_MIN}, {-1, -1, -1}, {13, 17, 16}, {3, 0, 0}, {12, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    SetDefaultKeyConfig(KeyConfig);
    for (KEYASSIGN& key : KeyConfig.Keys) key.nDevice = c.device;
    KeyConfig.nEntries = c.entries;
    KeyConfig.nJoysticks = c.joysticks;
    KeyConfig.bUse = 1;
    // Every key and joystick down: nothing on an unknown device counts.
    joys.assign(16, {true, {0, 0, 0xFFFFFFFFu}});
    for (int vk = 1; vk < 256; ++vk) platform::SetKeyDown(vk, true);
    cInput in;
    in.InitButtonMasks();
    ASSERT_EQ(in.PollKeyConfig(1, 60), 1);
    EXPECT_EQ(in.m_wDir, 0);
    EXPECT_EQ(in.m_nDirCode, 5);
    EXPECT_EQ(in.m_wButton, 0);
  }
  SetDefaultKeyConfig(KeyConfig);
}

}  // namespace
