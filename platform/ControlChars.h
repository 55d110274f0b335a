#pragma once
// Text from data files on its way to the log or the terminal: control
// characters are written as escapes, so a name cannot start a line of its
// own or steer the terminal.
#include <string>
#include <string_view>

namespace platform {

// Code-page-932 or UTF-8 text with each C0 control character and DEL
// written as an escape: "\n", "\r", "\t", others "\x1b" (two lower-case hex
// digits); with keepLineBreaks, "\n" stays a line break (a box's text keeps
// its lines). Neither encoding uses these bytes inside a character, so a
// character is never cut.
std::string EscapeControlChars(std::string_view text, bool keepLineBreaks = false);

}  // namespace platform
