#pragma once
// Code-page-932 texts: conversion to and from UTF-8, and character sizes.
#include <string>
#include <string_view>

namespace platform {

// Code page 932 <-> UTF-8 at the boundary to the operating system.
// Undecodable bytes become U+FFFD; the result is never empty for non-empty input.
std::string Cp932ToUtf8(std::string_view cp932);
// Characters without a code-page-932 form become '?' unless `ok` is given,
// in which case *ok is set to false and the result is empty.
std::string Utf8ToCp932(std::string_view utf8, bool* ok = nullptr);

// True when byte b can start a double-byte character in code page 932.
inline bool IsCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool IsCp932TrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
// Bytes of the character at pos (pos < s.size()): 2 for a lead byte followed
// by a trail byte, else 1. A lead byte without a trail byte after it (at the
// end, or before any other byte) is a character of its own, and the byte
// after it starts the next one. Every walk through code-page-932 text steps
// with this, so a wrap and its painter, a caret and a backspace agree.
inline int Cp932CharSize(std::string_view s, size_t pos) {
  return (IsCp932LeadByte(static_cast<unsigned char>(s[pos])) && pos + 1 < s.size() &&
          IsCp932TrailByte(static_cast<unsigned char>(s[pos + 1])))
             ? 2
             : 1;
}
// Cp932CharSize where a lead byte takes the byte after it whatever that byte
// is (1 at the end). Only for a walk whose stored results depend on it.
inline int Cp932CharSizeAfterLead(std::string_view s, size_t pos) {
  return IsCp932LeadByte(static_cast<unsigned char>(s[pos])) && pos + 1 < s.size() ? 2 : 1;
}

}  // namespace platform
