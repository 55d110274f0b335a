/*
 * Turns a text input script into a list of frames, each holding direction bits and button bits,
 * with one frame per line. ReadInputScript reads the whole file and splits it at each '\n'. It
 * hands each line to ParseInputLine and puts the file name and line number in front of the
 * column-and-character error that the parser reports. The first unreadable line ends the read, and
 * the caller's vector is left as it was.
 */
#include "tools/toolkit/InputScript.h"

#include <cstdio>
#include <utility>

#include "media/input/Input.h"
#include "platform/SafeFile.h"

namespace tools {
namespace {

// The character as the error shows it: itself when printable, else its code.
std::string Shown(char c) {
  // Converting to unsigned keeps bytes above 0x7F from going negative. Only 0x21 to 0x7E are shown
  // as themselves, so a space, a tab or 0xE9 appears as, for example, "byte 0x09".
  const auto u = static_cast<unsigned char>(c);
  char buf[16];
  if (u >= 0x21 && u < 0x7F)
    std::snprintf(buf, sizeof buf, "'%c'", c);
  else
    std::snprintf(buf, sizeof buf, "byte 0x%02X", u);
  return buf;
}

}  // namespace

bool ParseInputLine(const std::string& line, cScriptFrame& out, std::string* error) {
  cScriptFrame f;
  size_t end = line.size();
  // Only a final carriage return is dropped. A carriage return anywhere else in the line reaches
  // the default case and makes the line unreadable.
  if (end > 0 && line[end - 1] == '\r') --end;
  for (size_t i = 0; i < end; ++i) {
    const char c = line[i];
    switch (c) {
      case 'L':
      case 'l': f.dir |= cInput::DIR_LEFT; break;
      case 'R':
      case 'r': f.dir |= cInput::DIR_RIGHT; break;
      case 'U':
      case 'u': f.dir |= cInput::DIR_UP; break;
      case 'D':
      case 'd': f.dir |= cInput::DIR_DOWN; break;
      case ' ':
      case '\t':
      case '.': break;
      default:
        if (c >= '1' && c <= '8') {
          // Digit '1' sets bit 0 and '8' sets bit 7, so "3" gives buttons 0x04. A repeated letter
          // or digit sets the same bit again and changes nothing.
          f.buttons |= static_cast<uint16_t>(1u << (c - '1'));
          break;
        }
        if (error)
          *error = std::to_string(i + 1) + ": " + Shown(c) +
                   " is neither a direction letter (L R U D) nor a button digit (1 to 8)";
        return false;
    }
  }
  // The output is written only once the whole line has been read, so a failed parse leaves it
  // unchanged.
  out = f;
  return true;
}

bool ReadInputScript(const std::string& path, std::vector<cScriptFrame>& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // A FIFO, a device or a huge file is refused at once, never waited on.
  std::vector<unsigned char> bytes;
  std::string why;
  if (!platform::ReadRegularFile(path, platform::FileKind::Text, bytes, &why))
    return fail("cannot read the input file " + path + ": " + why);
  std::vector<cScriptFrame> frames;
  size_t number = 1;
  // A final '\n' moves at to bytes.size() and ends the loop, so it adds no empty frame. An empty
  // file gives no frames, while a blank line in the middle gives an empty frame.
  for (size_t at = 0; at < bytes.size(); ++number) {
    size_t end = at;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    const std::string line(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(end));
    at = end + 1;
    cScriptFrame f;
    // The error reads as "path:line:column: ...", for example "a.txt:3:5: 'x' is neither ...".
    if (!ParseInputLine(line, f, &why)) return fail(path + ":" + std::to_string(number) + ":" + why);
    frames.push_back(f);
  }
  out = std::move(frames);
  return true;
}

}  // namespace tools
