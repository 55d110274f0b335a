// ctest-label: paths
// Names from data files on their way to the log and the terminal: every C0
// control character and DEL becomes an escape; everything else, double-byte
// characters included, stays as it is.
#include <gtest/gtest.h>

#include <string>

#include "platform/ControlChars.h"

namespace {

TEST(ControlChars, EveryControlCharacterIsEscapedAndNothingElse) {
  struct Case {
    std::string text, escaped;
  } const cases[] = {
      {"plain.wav", "plain.wav"},
      {"x\necho evil\n#.wav", "x\\necho evil\\n#.wav"},
      {"a\rb\tc", "a\\rb\\tc"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      {" ~", " ~"},
      // ソ (0x83 0x5C) and ア in code page 932, エ in UTF-8: whole.
      {"\x83\x5C\x83\x41", "\x83\x5C\x83\x41"},
      {"\xE3\x82\xA8", "\xE3\x82\xA8"},
      {"a\\nb", "a\\nb"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::EscapeControlChars(c.text), c.escaped) << c.escaped;
  // A box's text keeps its line breaks, and only them.
  EXPECT_EQ(platform::EscapeControlChars("a\nb\r\x1b", true), "a\nb\\r\\x1b");
}

}  // namespace
