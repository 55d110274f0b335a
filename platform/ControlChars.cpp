/*
 * Copies text byte by byte: printable bytes and bytes from 0x80 up pass through unchanged, and
 * every control byte or DEL is replaced by a backslash escape.
 */
#include "platform/ControlChars.h"

namespace platform {

std::string EscapeControlChars(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 0x20 && byte != 0x7F) || (keepLineBreaks && c == '\n')) {
      out += c;
      continue;
    }
    switch (byte) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\x";
        // High nibble first, then low nibble, so byte 0x1b is written as "\x1b".
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
      }
    }
  }
  return out;
}

}  // namespace platform
