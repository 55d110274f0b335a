// ctest-label: tools
// brindle-run's input scripts: direction letters and button digits in any
// order, with or without spaces, give the frame's input; any other
// character makes the line unreadable, and the file's reader names the file,
// line and column instead of dropping input.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "media/input/Input.h"
#include "tests/support/TestSupport.h"
#include "tools/toolkit/InputScript.h"

namespace {

constexpr uint16_t L = cInput::DIR_LEFT, R = cInput::DIR_RIGHT, U = cInput::DIR_UP, D = cInput::DIR_DOWN;
// Button n is bit n - 1.
constexpr uint16_t B1 = 0x01, B2 = 0x02, B5 = 0x10, B8 = 0x80;

TEST(InputScript, ReadableLinesGiveTheirInput) {
  struct Case {
    const char* line;
    uint16_t dir, buttons;
  } const cases[] = {
      {"", 0, 0},
      {".", 0, 0},
      {"   ", 0, 0},
      {"R", R, 0},
      {"R 1", R, B1},
      {"R1", R, B1},
      {"1R", R, B1},
      {"1 R", R, B1},
      {". 1", 0, B1},
      {"LU 28", L | U, B2 | B8},
      {"2L8U", L | U, B2 | B8},
      {"dr 5", D | R, B5},
      {"\tR\t1 ", R, B1},
      {"R1\r", R, B1},  // a file saved with CR LF line ends
      {"RR11", R, B1},
      {"LRUD", L | R | U | D, 0},
      {"12345678", 0, 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
    tools::cScriptFrame f;
    f.dir = f.buttons = 0xBEEF;  // every field must be written
    std::string error;
    ASSERT_TRUE(tools::ParseInputLine(c.line, f, &error)) << error;
    EXPECT_EQ(f.dir, c.dir);
    EXPECT_EQ(f.buttons, c.buttons);
  }
}

TEST(InputScript, OtherCharactersMakeTheLineUnreadable) {
  struct Case {
    std::string line;
    const char* error;  // column: what was found
  } const cases[] = {
      {"R0", "2: '0' is neither a direction letter (L R U D) nor a button digit (1 to 8)"},
      {"R 9", "3: '9' is neither"},
      {"X", "1: 'X' is neither"},
      {"R,1", "2: ','"},
      {"R+1", "2: '+'"},
      {"right", "2: 'i'"},
      {"R 1 # jump", "5: '#'"},
      {"R\r1", "2: byte 0x0D"},
      {std::string("R\0", 2), "2: byte 0x00"},
      {"R\xE3\x80\x80"
       "1",
       "2: byte 0xE3"},  // a full-width space
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.line));
    tools::cScriptFrame f;
    f.dir = 0x1234;
    std::string error;
    EXPECT_FALSE(tools::ParseInputLine(c.line, f, &error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(f.dir, 0x1234);  // nothing half read
  }
}

TEST(InputScript, FileReaderNamesTheLineItCannotRead) {
  testsupport::TempDir dir;
  const std::string good = (dir.path() / "good.txt").string(), bad = (dir.path() / "bad.txt").string();
  std::ofstream(good, std::ios::binary) << ".\nR1\r\n\n2 L\nU";  // no line end after the last line
  std::ofstream(bad, std::ios::binary) << "R\nR 1\nR 1 jump\nL\n";

  std::vector<tools::cScriptFrame> frames;
  std::string error;
  ASSERT_TRUE(tools::ReadInputScript(good, frames, &error)) << error;
  ASSERT_EQ(frames.size(), 5u);
  const uint16_t dirs[] = {0, R, 0, L, U}, buttons[] = {0, B1, 0, B2, 0};
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].dir, dirs[i]) << "line " << i + 1;
    EXPECT_EQ(frames[i].buttons, buttons[i]) << "line " << i + 1;
  }

  struct Case {
    std::string path, error;
  } const cases[] = {
      {bad, bad + ":3:5: 'j' is neither"},
      {(dir.path() / "missing.txt").string(),
       "cannot read the input file " + dir.path().string() + "/missing.txt: missing"},
      {dir.path().string(), "cannot read the input file " + dir.path().string() + ": is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    frames.assign(2, tools::cScriptFrame{});
    error.clear();
    EXPECT_FALSE(tools::ReadInputScript(c.path, frames, &error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(frames.size(), 2u);  // left as it was
  }
}

// A FIFO, a device or a huge file given as the input file is refused at
// once with its kind or size, never waited on or allocated for (the reads
// run in a child, so a hang or an abort fails only this test).
TEST(InputScript, SpecialAndHugeFilesAreRefusedAtOnce) {
  testsupport::TempDir dir;
  const std::string fifo = (dir.path() / "fifo.txt").string(), huge = (dir.path() / "huge.txt").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  testsupport::MakeSparseFile(huge, testsupport::kOneTerabyte);
  struct Case {
    std::string path, error;
  } const cases[] = {
      {fifo, "cannot read the input file " + fifo + ": is a FIFO"},
      {"/dev/zero", "cannot read the input file /dev/zero: is a device"},
      {huge, "cannot read the input file " + huge + ": is 1099511627776 bytes, over the limit of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const int result = testsupport::RunInChild([&] {
      std::vector<tools::cScriptFrame> frames(2);
      std::string error;
      if (tools::ReadInputScript(c.path, frames, &error)) return 1;
      if (error.rfind(c.error, 0) != 0) return 2;
      return frames.size() == 2 ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
  }
}

}  // namespace
