/*
 * Draws into a width-by-height grid of one-byte palette indices and writes it out as an 8-bit
 * Windows bitmap. Drawing ends in Set or Fill, which clip to the picture, so shapes and text may
 * run off any edge. Text looks each character up in a small built-in table of 5 by 7 dot glyphs,
 * draws each dot as a scale-by-scale square and advances six dots per character. EncodeBmp writes
 * the two headers, the 256-entry colour table and then the rows bottom-up, each padded to four
 * bytes.
 */
#include "tools/toolkit/Image.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace tools {
namespace {

// 5 x 7 glyphs, one string of 7 rows of 5 dots per character.
struct Glyph {
  char c;
  // 35 characters read row by row, '#' drawn and anything else left blank, so dot (gx, gy) is
  // rows[gy * 5 + gx].
  const char* rows;
};
constexpr Glyph kGlyphs[] = {
    {'A', ".###.#...##...#######...##...##...#"},
    {'B', "####.#...#####.#...##...##...#####."},
    {'C', ".###.#...##....#....#....#...#.###."},
    {'D', "####.#...##...##...##...##...#####."},
    {'E', "######....####.#....#....#....#####"},
    {'F', "######....####.#....#....#....#...."},
    {'G', ".###.#...##....#.####...##...#.####"},
    {'H', "#...##...#######...##...##...##...#"},
    {'I', ".###...#....#....#....#....#...###."},
    {'J', "..###...#....#....#....#.#..#..##.."},
    {'K', "#...##..#.#.#..##...#.#..#..#.#...#"},
    {'L', "#....#....#....#....#....#....#####"},
    {'M', "#...###.###.#.##...##...##...##...#"},
    {'N', "#...###..##.#.##..###...##...##...#"},
    {'O', ".###.#...##...##...##...##...#.###."},
    {'P', "####.#...##...#####.#....#....#...."},
    {'Q', ".###.#...##...##...##.#.##..#..##.#"},
    {'R', "####.#...##...#####.#.#..#..#.#...#"},
    {'S', ".#####....#.....###.....#....#####."},
    {'T', "#####..#....#....#....#....#....#.."},
    {'U', "#...##...##...##...##...##...#.###."},
    {'V', "#...##...##...##...##...#.#.#...#.."},
    {'W', "#...##...##...##.#.##.#.##.#.#.#.#."},
    {'X', "#...##...#.#.#...#...#.#.#...##...#"},
    {'Y', "#...##...#.#.#...#....#....#....#.."},
    {'Z', "#####....#...#...#...#...#....#####"},
    {'0', ".###.#...##..###.#.###..##...#.###."},
    {'1', "..#...##....#....#....#....#...###."},
    {'2', ".###.#...#....#...#...#...#...#####"},
    {'3', "#####...#...#.....#.....##...#.###."},
    {'4', "...#...##..#.#.#..#.#####...#....#."},
    {'5', "######....####.....#....##...#.###."},
    {'6', "..##..#...#....####.#...##...#.###."},
    {'7', "#####....#...#...#...#....#....#..."},
    {'8', ".###.#...##...#.###.#...##...#.###."},
    {'9', ".###.#...##...#.####....#...#..##.."},
    {'-', "...............#####..............."},
    {'.', "..............................##..."},
    {'!', "..#....#....#....#....#.........#.."},
    {':', ".......##....##.........##....##..."},
    {'/', ".....#...#...#...#...#...#........."},
    {'+', "......#....#..#####..#....#........"},
    {'?', ".###.#...#....#...#...#.........#.."},
    {'\'',
     "..#....#...#......................"
     "."},
};

const char* FindGlyph(char c) {
  // Lower-case letters use the upper-case glyphs; the cast through unsigned char keeps toupper
  // defined for bytes above 127.
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return g.rows;
  return nullptr;  // space and anything unknown: blank
}

}  // namespace

cIndexedImage::cIndexedImage(int width, int height, uint8_t fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

void cIndexedImage::Set(int x, int y, uint8_t c) {
  // Points outside the picture are dropped silently.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = c;
}

void cIndexedImage::Fill(int x, int y, int w, int h, uint8_t c) {
  // The rectangle is clipped to the picture, e.g. Fill(-2, 0, 5, 1) on a 10-wide picture covers x
  // 0 to 2; an empty clip writes nothing, since the row loop does not run or the count is held at
  // zero.
  int x0 = std::max(x, 0), y0 = std::max(y, 0);
  int x1 = std::min(x + w, width_), y1 = std::min(y + h, height_);
  for (int yy = y0; yy < y1; ++yy)
    std::fill_n(pixels_.begin() + static_cast<ptrdiff_t>(yy) * width_ + x0, std::max(0, x1 - x0), c);
}

void cIndexedImage::Frame(int x, int y, int w, int h, uint8_t c) {
  // Four one-dot-thick edges; where w or h is 1, opposite edges paint the same dots.
  Fill(x, y, w, 1, c);
  Fill(x, y + h - 1, w, 1, c);
  Fill(x, y, 1, h, c);
  Fill(x + w - 1, y, 1, h, c);
}

void cIndexedImage::Disc(int cx, int cy, int r, uint8_t c) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      if (dx * dx + dy * dy <= r * r + r) Set(cx + dx, cy + dy, c);
}

// Every byte, including spaces and ones without a glyph, advances six dots (five plus a gap), so
// this equals Text's return for the same text and scale.
int cIndexedImage::TextWidth(std::string_view text, int scale) { return static_cast<int>(text.size()) * 6 * scale; }

int cIndexedImage::Text(int x, int y, std::string_view text, uint8_t c, int scale) {
  int pen = x;
  for (char ch : text) {
    if (const char* rows = FindGlyph(ch))
      for (int gy = 0; gy < 7; ++gy)
        for (int gx = 0; gx < 5; ++gx)
          if (rows[gy * 5 + gx] == '#') Fill(pen + gx * scale, y + gy * scale, scale, scale, c);
    // The pen advances for blank characters too, so spacing stays fixed.
    pen += 6 * scale;
  }
  return pen - x;
}

std::vector<unsigned char> cIndexedImage::EncodeBmp(const cPalette& palette) const {
  // Rows are padded to a multiple of four bytes, e.g. width 10 gives stride 12 with two zero bytes
  // per row.
  const uint32_t stride = (static_cast<uint32_t>(width_) + 3u) & ~3u;
  // 14-byte file header, 40-byte info header and 256 four-byte colour entries: 1078 bytes before
  // the pixels.
  const uint32_t headerBytes = 14 + 40 + 256 * 4;
  const uint32_t imageBytes = stride * static_cast<uint32_t>(height_);
  std::vector<unsigned char> out;
  out.reserve(headerBytes + imageBytes);
  // The bitmap format is little-endian, so the low byte is written first.
  auto u16 = [&out](uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
  };
  auto u32 = [&u16](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // File header.
  out.push_back('B');
  out.push_back('M');
  u32(headerBytes + imageBytes);
  // Two reserved 16-bit fields, then the offset of the pixel data.
  u32(0);
  u32(headerBytes);
  // Info header: positive height, so rows are stored bottom-up.
  u32(40);
  u32(static_cast<uint32_t>(width_));
  u32(static_cast<uint32_t>(height_));
  // One plane, 8 bits per pixel.
  u16(1);
  u16(8);
  u32(0);  // uncompressed
  u32(imageBytes);
  u32(2835);  // 72 dots per inch
  u32(2835);
  // 256 colours used; 0 important colours means all are.
  u32(256);
  u32(0);
  // Each 0x00RRGGBB entry is stored as blue, green, red, then a zero byte.
  for (uint32_t rgb : palette) {
    out.push_back(static_cast<unsigned char>(rgb));        // blue
    out.push_back(static_cast<unsigned char>(rgb >> 8));   // green
    out.push_back(static_cast<unsigned char>(rgb >> 16));  // red
    out.push_back(0);
  }
  // Last row first, as the positive height in the info header requires.
  for (int y = height_ - 1; y >= 0; --y) {
    const uint8_t* row = pixels_.data() + static_cast<size_t>(y) * width_;
    out.insert(out.end(), row, row + width_);
    out.insert(out.end(), stride - static_cast<uint32_t>(width_), 0);
  }
  return out;
}

}  // namespace tools
