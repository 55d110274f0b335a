#pragma once
// The input scripts of brindle-run: one line per frame, holding direction
// letters (L R U D, either case) and button digits (1 to 8) in any order,
// with or without spaces or tabs between them; '.' stands for nothing
// pressed, and so does an empty line. A line ending in a carriage return
// (a file saved with CR LF line ends) is read without it.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct cScriptFrame {
  uint16_t dir = 0;      // cInput::DIR_* bits
  uint16_t buttons = 0;  // button n is bit n - 1
};

// One line. A character that is none of the above makes it unreadable:
// false, with `error` giving its column (from 1) and the character.
bool ParseInputLine(const std::string& line, cScriptFrame& out, std::string* error);

// A whole file; false, with `error` naming the file (and the line and
// column of an unreadable line), when it cannot be opened or read.
bool ReadInputScript(const std::string& path, std::vector<cScriptFrame>& out, std::string* error);

}  // namespace tools
