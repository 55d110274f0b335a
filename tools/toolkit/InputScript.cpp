#include "tools/toolkit/InputScript.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <utility>

#include "media/input/Input.h"

namespace tools {
namespace {

// The character as the error shows it: itself when printable, else its code.
std::string Shown(char c) {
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
          f.buttons |= static_cast<uint16_t>(1u << (c - '1'));
          break;
        }
        if (error)
          *error = std::to_string(i + 1) + ": " + Shown(c) +
                   " is neither a direction letter (L R U D) nor a button digit (1 to 8)";
        return false;
    }
  }
  out = f;
  return true;
}

bool ReadInputScript(const std::string& path, std::vector<cScriptFrame>& out, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return fail("cannot read the input file " + path + ": a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read the input file " + path);
  std::vector<cScriptFrame> frames;
  std::string line, why;
  for (size_t number = 1; std::getline(in, line); ++number) {
    cScriptFrame f;
    if (!ParseInputLine(line, f, &why)) return fail(path + ":" + std::to_string(number) + ":" + why);
    frames.push_back(f);
  }
  if (in.bad()) return fail("cannot read the input file " + path + ": read error");
  out = std::move(frames);
  return true;
}

}  // namespace tools
