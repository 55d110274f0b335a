// ctest-label: graphics
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "media/graphics/Bmp.h"
#include "media/graphics/DDDevice.h"
#include "tests/media/graphics/GraphicsTestSupport.h"

// The file's own namespace keeps its helpers apart from other test files compiled with it.
namespace bmp_test {

namespace {
using gfxtest::BmpOptions;
using gfxtest::MakeBmp;

// Decodes the same bytes with SDL and checks every pixel's colour (and, for
// palettised pictures, every palette number) against ours.
void ExpectSameAsSdl(const std::vector<uint8_t>& bytes, const cBitmapImage& ours, const std::string& what) {
  // SDL_LoadBMP_RW is passed 1 so it closes the memory stream it was handed; the byte count is
  // narrowed to int for SDL_RWFromConstMem.
  SDL_Surface* s = SDL_LoadBMP_RW(SDL_RWFromConstMem(bytes.data(), int(bytes.size())), 1);
  ASSERT_NE(s, nullptr) << what << ": " << SDL_GetError();
  ASSERT_EQ(s->w, ours.nWidth) << what;
  ASSERT_EQ(s->h, ours.nHeight) << what;
  // Palette numbers are compared only when SDL kept the picture at 8 bits with a palette; its rows
  // lie pitch bytes apart, so a pixel's number sits at y * pitch + x.
  if (s->format->BitsPerPixel == 8 && s->format->palette) {
    ASSERT_TRUE(ours.IsPalettised()) << what;
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x)
        ASSERT_EQ(static_cast<const uint8_t*>(s->pixels)[y * s->pitch + x], ours.IndexAt(x, y))
            << what << " " << x << "," << y;
  }
  // Converting to ARGB8888 gives one 32-bit word per pixel whatever the file's depth, so each
  // colour can be compared with At() once the top byte is masked off.
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
  ASSERT_NE(c, nullptr);
  int mismatches = 0;
  // Reporting stops after five differing pixels: the break leaves the row and this loop's
  // condition ends the rest, so one wrong picture doesn't flood the log.
  for (int y = 0; y < c->h && mismatches < 5; ++y)
    for (int x = 0; x < c->w; ++x) {
      // Each row starts pitch bytes after the last, which can be more than 4 * w, and is then
      // indexed in 32-bit words.
      uint32_t v = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(c->pixels) + y * c->pitch)[x];
      if ((v & 0xFFFFFF) != ours.At(x, y)) {
        ADD_FAILURE() << what << " pixel " << x << "," << y << " sdl " << std::hex << (v & 0xFFFFFF) << " ours "
                      << ours.At(x, y);
        if (++mismatches >= 5) break;
      }
    }
  SDL_FreeSurface(c);
  SDL_FreeSurface(s);
}

TEST(BmpReader, EveryFormatOfOurOwnDecodesAsWritten) {
  // For example, 13 pixels at 8 bits fill 13 bytes, padded to 16; at 24 bits they fill 39, padded
  // to 40; at 4 bits 7, padded to 8.
  const int w = 13, h = 5;  // odd width: row padding in every format
  std::vector<uint32_t> pal;
  // Entry i holds red i, green 255 - i and blue i * 7 mod 256, so no two entries are equal; entry
  // 2 is 0x02FD0E.
  for (int i = 0; i < 256; ++i) pal.push_back(uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i * 7 & 255));
  struct Case {
    const char* name;
    int bpp;
    BmpOptions opt;
    int colours;
  };
  std::vector<Case> cases = {
      {"1-bit", 1, {}, 0},
      {"4-bit", 4, {}, 0},
      {"4-bit short table", 4, {}, 9},
      {"8-bit", 8, {}, 0},
      {"8-bit short table", 8, {}, 40},
      {"8-bit top-down", 8, {}, 0},
      {"24-bit", 24, {}, 0},
      {"24-bit top-down", 24, {}, 0},
      {"32-bit", 32, {}, 0},
  };
  // These options are set by index, so they must follow the order of the list above; the colours
  // field of each Case only bounds the pixel values through limit.
  cases[2].opt.colours = 9;
  cases[4].opt.colours = 40;
  cases[5].opt.topDown = true;
  cases[7].opt.topDown = true;
  for (const Case& c : cases) {
    std::vector<uint32_t> px(size_t(w) * h);
    // limit is how many palette numbers the pixels may use: the short table's count, or 2^bpp,
    // e.g. 16 for a full 4-bit table; deeper formats don't use it.
    int limit = c.bpp <= 8 ? (c.colours ? c.colours : 1 << c.bpp) : 0;
    for (size_t i = 0; i < px.size(); ++i)
      px[i] = c.bpp <= 8 ? uint32_t((i * 5 + 3) % limit) : uint32_t((i * 2654435761u) & 0xFFFFFF);
    auto bytes = MakeBmp(w, h, c.bpp, px, pal, c.opt);
    cBitmapImage img;
    std::string why;
    // When DecodeBmp returns false it has put its reason in why, printed here beside the case
    // name.
    ASSERT_TRUE(DecodeBmp(bytes.data(), bytes.size(), img, &why)) << c.name << ": " << why;
    EXPECT_EQ(img.nBitCount, c.bpp) << c.name;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // px is indexed top row first for bottom-up and top-down files alike, so the decoder must
        // hand back row 0 as the top row either way.
        uint32_t v = px[size_t(y) * w + x];
        if (c.bpp <= 8) {
          ASSERT_EQ(img.IndexAt(x, y), v) << c.name;
          // A palette picture answers both its number and the colour the table gives that number.
          ASSERT_EQ(img.At(x, y), pal[v]) << c.name;
        } else {
          // Only the low 24 bits are compared, so the top byte of a 32-bit pixel doesn't count.
          ASSERT_EQ(img.At(x, y), v & 0xFFFFFF) << c.name;
        }
      }
    ExpectSameAsSdl(bytes, img, c.name);
  }
}

TEST(BmpReader, SixteenBitFormatsExpandFieldsWithTheOneRule) {
  // 555 without bit fields, and 565 through bit fields.
  std::vector<uint32_t> px = {0x0000, 0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x4210};
  auto b555 = MakeBmp(6, 1, 16, px);
  cBitmapImage img;
  ASSERT_TRUE(DecodeBmp(b555.data(), b555.size(), img, nullptr));
  EXPECT_EQ(img.At(0, 0), 0x000000u);
  EXPECT_EQ(img.At(1, 0), 0xFFFFFFu);
  EXPECT_EQ(img.At(2, 0), 0xFF0000u);
  EXPECT_EQ(img.At(3, 0), 0x00FF00u);
  EXPECT_EQ(img.At(4, 0), 0x0000FFu);
  // 0x4210 holds 16 in each 5-bit field; the expected byte comes from ExpandChannel rather than a
  // written number, so each field must go through that one rule.
  uint32_t half = ExpandChannel(16, 31);
  EXPECT_EQ(img.At(5, 0), half << 16 | half << 8 | half);

  BmpOptions o;
  // Compression 3 is BMP bit fields: the three masks say where red, green and blue lie, here 5, 6
  // and 5 bits.
  o.compression = 3;
  o.masks[0] = 0xF800;
  o.masks[1] = 0x07E0;
  o.masks[2] = 0x001F;
  auto b565 = MakeBmp(3, 1, 16, {0xF800, 0x07E0, 0x0020}, {}, o);
  ASSERT_TRUE(DecodeBmp(b565.data(), b565.size(), img, nullptr));
  EXPECT_EQ(img.At(0, 0), 0xFF0000u);
  EXPECT_EQ(img.At(1, 0), 0x00FF00u);
  // Under the 565 masks 0x0020 is green 1 of 63, so only the green byte is set.
  EXPECT_EQ(img.At(2, 0), ExpandChannel(1, 63) << 8);

  // 32-bit bit fields in another channel order.
  o.masks[0] = 0x000000FF;
  o.masks[1] = 0x0000FF00;
  o.masks[2] = 0x00FF0000;
  // With red in the low byte and blue in the third, 0x00332211 reads as red 0x11, green 0x22, blue
  // 0x33; compression is still 3 from above.
  auto b32 = MakeBmp(1, 1, 32, {0x00332211}, {}, o);
  ASSERT_TRUE(DecodeBmp(b32.data(), b32.size(), img, nullptr));
  EXPECT_EQ(img.At(0, 0), 0x112233u);
}

TEST(BmpReader, RunLengthFilesMatchSdl) {
  // RLE8: a run, an absolute run (odd, padded), end of line, a delta, end of bitmap.
  BmpOptions o8;
  // Compression 1 is RLE8. The bytes read in pairs: 4,9 a run of four 9s; 0,3 then 1,2,3 and a pad
  // 0 an absolute run; 0,0 end of line; 0,2 then 2,1 a delta; 2,7 a run of two 7s; 0,1 end of
  // bitmap.
  o8.compression = 1;
  o8.rle = {4, 9, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 2, 1, 2, 7, 0, 1};
  // Ten entries cover numbers 0 to 9, all that the run data uses.
  std::vector<uint32_t> pal = {0x000000, 0x110000, 0x220000, 0x330000, 0, 0, 0, 0x770000, 0, 0x990000};
  auto bytes8 = MakeBmp(8, 3, 8, {}, pal, o8);
  cBitmapImage img;
  std::string why;
  ASSERT_TRUE(DecodeBmp(bytes8.data(), bytes8.size(), img, &why)) << why;
  // Bottom row (y = 2): 9 9 9 9 1 2 3 0; the delta skips 2 right and 1 up, so
  // row y = 0 gets 7 7 at x = 2..3.
  EXPECT_EQ(img.IndexAt(0, 2), 9);
  EXPECT_EQ(img.IndexAt(4, 2), 1);
  EXPECT_EQ(img.IndexAt(6, 2), 3);
  EXPECT_EQ(img.IndexAt(2, 0), 7);
  EXPECT_EQ(img.IndexAt(3, 0), 7);
  // The delta jumps over row y = 1, so its pixels keep 0.
  EXPECT_EQ(img.IndexAt(0, 1), 0);
  ExpectSameAsSdl(bytes8, img, "RLE8");

  BmpOptions o4;
  // Compression 2 is RLE4: 5,0x12 writes five pixels alternating 1 and 2; 0,3 then 0x34,0x50 three
  // absolute pixels 3, 4, 5 in two bytes, needing no pad; 0,0 ends the line; 2,0x77 gives two 7s
  // on row 0; 0,1 ends the bitmap.
  o4.compression = 2;
  o4.rle = {5, 0x12, 0, 3, 0x34, 0x50, 0, 0, 2, 0x77, 0, 1};
  auto bytes4 = MakeBmp(8, 2, 4, {}, pal, o4);
  ASSERT_TRUE(DecodeBmp(bytes4.data(), bytes4.size(), img, &why)) << why;
  std::vector<int> bottom = {1, 2, 1, 2, 1, 3, 4, 5};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(img.IndexAt(x, 1), bottom[size_t(x)]) << x;
  EXPECT_EQ(img.IndexAt(0, 0), 7);
  EXPECT_EQ(img.IndexAt(1, 0), 7);
  ExpectSameAsSdl(bytes4, img, "RLE4");
}

TEST(BmpReader, BrokenAndHostileFilesAreRefused) {
  // A valid 4 x 4 8-bit file; each case below spoils a copy of it in one place.
  auto good = MakeBmp(4, 4, 8, std::vector<uint32_t>(16, 1), {0, 0xFFFFFF});
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  // set32 writes v little-endian at byte at. The offsets used are BMP header fields: 10 pixel data
  // offset, 14 info header size, 18 width, 22 height, 28 bit count, 30 compression, 46 colours
  // used.
  auto set32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  std::vector<Case> cases = {
      {"empty", [](auto& b) { b.clear(); }},
      {"not BM", [](auto& b) { b[0] = 'X'; }},
      {"truncated pixels", [](auto& b) { b.erase(b.end() - 5, b.end()); }},
      {"truncated header", [](auto& b) { b.resize(30); }},
      {"unknown header size", [&](auto& b) { set32(b, 14, 41); }},
      {"zero width", [&](auto& b) { set32(b, 18, 0); }},
      {"negative width", [&](auto& b) { set32(b, 18, uint32_t(-4)); }},
      {"zero height", [&](auto& b) { set32(b, 22, 0); }},
      {"huge size",
       [&](auto& b) {
         // 100000 x 100000 pixels at 4 bytes each is 4e10 bytes, far over the 536870912-byte
         // budget the budget test names.
         set32(b, 18, 100000);
         set32(b, 22, 100000);
       }},
      {"bit count 7", [&](auto& b) { b[28] = 7; }},
      {"jpeg inside", [&](auto& b) { set32(b, 30, 4); }},
      {"pixel offset past the end", [&](auto& b) { set32(b, 10, 0x7FFFFFF0); }},
      {"colour table past the end",
       [&](auto& b) {
         // 256 table entries need 1024 bytes after the 54 header bytes, but the file is cut to
         // 154.
         set32(b, 46, 256);
         b.resize(14 + 40 + 100);
       }},
  };
  for (const Case& c : cases) {
    auto b = good;
    c.spoil(b);
    cBitmapImage img;
    std::string why;
    EXPECT_FALSE(DecodeBmp(b.data(), b.size(), img, &why)) << c.name;
    // A refusal must also say why.
    EXPECT_FALSE(why.empty()) << c.name;
  }
  // Run-length files: a claimed picture of 2000 x 2000 with no end mark, a
  // run that ends early, top-down RLE, and non-contiguous bit fields.
  BmpOptions o;
  o.compression = 1;
  // Two runs of 255 give 510 of the 4,000,000 pixels claimed, and the data then ends.
  o.rle = {255, 1, 255, 1};
  auto big = MakeBmp(2000, 2000, 8, {}, {0}, o);
  cBitmapImage img;
  EXPECT_FALSE(DecodeBmp(big.data(), big.size(), img, nullptr));
  // An absolute run of 9 pixels with only 2 bytes after it.
  o.rle = {0, 9, 1, 2};
  auto shortAbs = MakeBmp(8, 2, 8, {}, {0}, o);
  EXPECT_FALSE(DecodeBmp(shortAbs.data(), shortAbs.size(), img, nullptr));
  o.rle = {2, 1, 0, 1};
  auto rleTop = MakeBmp(2, 1, 8, {}, {0}, o);
  // Height -1 marks a top-down picture, which this RLE file then claims to be.
  set32(rleTop, 22, uint32_t(-1));
  EXPECT_FALSE(DecodeBmp(rleTop.data(), rleTop.size(), img, nullptr));
  BmpOptions bf;
  bf.compression = 3;
  // 0xF0F0 has a gap between its set bits, so the red field is not one block.
  bf.masks[0] = 0xF0F0;
  bf.masks[1] = 0x0F00;
  bf.masks[2] = 0x000F;
  auto holes = MakeBmp(1, 1, 16, {0}, {}, bf);
  EXPECT_FALSE(DecodeBmp(holes.data(), holes.size(), img, nullptr));
  // A refused file leaves the target as it was.
  cBitmapImage kept;
  ASSERT_TRUE(DecodeBmp(good.data(), good.size(), kept, nullptr));
  // The good decode set kept to 4 x 4; the refused one must leave it so.
  EXPECT_FALSE(DecodeBmp(big.data(), big.size(), kept, nullptr));
  EXPECT_EQ(kept.nWidth, 4);
}

TEST(BmpReader, RefusalIsLogged) {
  testsupport::LogCapture log;
  gfxtest::Project project;
  // A 5-byte file starting with BM; the log names it by its backslash project path under bmp.
  std::string path = project.Bitmap("broken.bmp", {'B', 'M', 1, 2, 3});
  cBitmapImage img;
  EXPECT_FALSE(LoadBmpFile(path, img));
  EXPECT_NE(log.Text().find("BMP Err bmp\\broken.bmp"), std::string::npos) << log.Text();
}

TEST(BmpReader, RealDebianBitmapsDecodeLikeSdl) {
  std::string media = testsupport::TestMediaDir();
  // Without the media folder setting the test is skipped rather than failed.
  if (media.empty()) GTEST_SKIP() << "BRINDLE_TEST_MEDIA not set";
  int checked = 0, eight = 0, twentyFour = 0;
  for (const char* pkg : {"pekka-kana-2-data", "lmarbles", "geki2"}) {
    std::filesystem::path root = std::filesystem::path(media) / pkg;
    if (!std::filesystem::exists(root)) continue;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
      std::string ext = e.path().extension().string();
      // Extensions are lower-cased so .BMP names are found too.
      for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
      if (!e.is_regular_file() || ext != ".bmp") continue;
      auto bytes = testsupport::ReadFileBytes(e.path());
      cBitmapImage img;
      std::string why;
      ASSERT_TRUE(DecodeBmp(bytes.data(), bytes.size(), img, &why)) << e.path() << ": " << why;
      ExpectSameAsSdl(std::vector<uint8_t>(bytes.begin(), bytes.end()), img, e.path().string());
      ++checked;
      eight += img.nBitCount == 8;
      twentyFour += img.nBitCount == 24;
    }
  }
  // An empty media folder skips; otherwise both 8-bit and 24-bit files must have been seen, so
  // both decoding paths ran.
  if (checked == 0) GTEST_SKIP() << "no bitmaps under " << media;
  EXPECT_GT(eight, 0);
  EXPECT_GT(twentyFour, 0);
}

// Pictures held together stay within the pixel budget: with all but 4 to 8
// KiB of it held by a surface, a 32 x 32 picture (4096 bytes of pixels)
// loads and a 64 x 32 one (8192) is refused with its reason; the budget is
// freed with the surface. A decoded pixel takes 4 bytes whatever the file's
// depth: an 8-bit or 4-bit picture (as the palette loader reads) counts the
// same as a 32-bit one.
TEST(BmpReader, APictureBeyondThePixelBudgetIsRefused) {
  for (const int bits : {32, 8, 4}) {
    SCOPED_TRACE(std::to_string(bits) + "-bit pictures");
    testsupport::ProjectFolder project;
    // 2^bits entries for 4 and 8 bits; the 32-bit files are written with no table.
    const std::vector<uint32_t> palette(size_t{1} << std::min(bits, 8), 0x102030);
    const std::vector<uint32_t> noPalette;
    const auto& colours = bits <= 8 ? palette : noPalette;
    testsupport::WriteFileBytes(project.Native("Fits.bmp"),
                                MakeBmp(32, 32, bits, std::vector<uint32_t>(32 * 32, 7), colours));
    testsupport::WriteFileBytes(project.Native("Over.bmp"),
                                MakeBmp(64, 32, bits, std::vector<uint32_t>(64 * 32, 7), colours));
    const uint64_t before = PixelMemoryInUse();
    // At least 8192 bytes must be left so that rows comes out 1 or more.
    ASSERT_LT(before + 8192, kPixelMemoryBudget);
    // This leaves between 4096 and 8191 bytes free: with left = budget - before, left - 4096 *
    // (left / 4096 - 1) = left % 4096 + 4096. With before = 0, left = 131072 * 4096, rows = 131071
    // and exactly 4096 bytes stay free.
    const int rows = static_cast<int>((kPixelMemoryBudget - before) / 4096) - 1;
    uint64_t held = 0;
    {
      cPixelSurface filler(DDFMT_A8R8G8B8, 1024, rows, DDPOOL_SYSTEMMEM);  // 4096 bytes a row
      held = PixelMemoryInUse();
      ASSERT_EQ(held, before + uint64_t{4096} * static_cast<uint64_t>(rows));
      cBitmapImage image;
      std::string why;
      testsupport::LogCapture log;
      EXPECT_FALSE(LoadBmpFile("Over.bmp", image, &why));
      // The reason names the picture's 8192 bytes, the whole budget and what was in use at that
      // moment.
      EXPECT_EQ(why,
                "its pixels take 8192 bytes, over what is left of the budget of 536870912 bytes for all "
                "pictures (" +
                    std::to_string(held) + " in use)");
      // The log line repeats the reason in brackets after the file name.
      EXPECT_EQ(log.Text(), "BMP Err Over.bmp (" + why + ")\n");
      // After the refusal the same image still loads the 4096-byte picture, which fits in what is
      // left.
      EXPECT_TRUE(LoadBmpFile("Fits.bmp", image, &why)) << why;
      EXPECT_EQ(image.nBitCount, bits);
    }
    // Leaving the block destroys the filler and the loaded picture, so use returns to where it
    // began.
    EXPECT_EQ(PixelMemoryInUse(), before);
    cBitmapImage image;
    // With the budget free again the larger picture loads.
    EXPECT_TRUE(LoadBmpFile("Over.bmp", image));
  }
}

// Why a bitmap file cannot be used, as its failure box says: the kind of
// entry, or the decoder's reason, with the byte where a short file ran out.
TEST(BmpReader, FileFailuresNameTheirReason) {
  // 4 x 4 at 8 bits: headers 54 bytes, 256 colours 1024, rows of 4 bytes:
  // the pixels take bytes 1078 to 1093.
  const auto good = MakeBmp(4, 4, 8, std::vector<uint32_t>(16, 1), {0, 0xFFFFFF});
  // 54 header bytes + 1024 table bytes + 16 pixel bytes.
  ASSERT_EQ(good.size(), 1094u);
  auto cut = [&good](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(n)); };
  auto huge = good;
  // Bytes 0xA0, 0x86, 0x01 read little-endian make 0x0186A0.
  huge[18] = 0xA0;  // width 100000
  huge[19] = 0x86;
  huge[20] = 0x01;
  testsupport::ProjectFolder project;
  std::filesystem::create_directories(project.Native("bmp/Folder.bmp"));
  // mkfifo makes a named pipe, an entry that is neither a plain file nor a folder.
  ASSERT_EQ(mkfifo(project.Native("bmp/Pipe.bmp").c_str(), 0644), 0);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;  // written unless the name is made above or missing
    const char* why;
  } cases[] = {
      {"Good.bmp", good, ""},
      {"Missing.bmp", {}, "missing"},
      {"Folder.bmp", {}, "is a folder"},
      {"Pipe.bmp", {}, "is a FIFO"},
      {"Garbage.bmp", std::vector<uint8_t>(200, 'x'), "not a bitmap"},
      {"Empty.bmp", {}, "file too short, at byte 0"},
      {"CutHeader.bmp", cut(30), "header past the end, at byte 30"},
      {"CutPalette.bmp", cut(154), "colour table past the end, at byte 154"},
      {"CutPixels.bmp", cut(1089), "pixel data ends early, at byte 1089"},
      {"Huge.bmp", huge, "too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    // Missing.bmp is never written, and Folder.bmp and Pipe.bmp already exist as other kinds of
    // entry.
    if (name != "Missing.bmp" && name != "Folder.bmp" && name != "Pipe.bmp")
      testsupport::WriteFileBytes(project.Native("bmp/" + name), c.bytes);
    // BmpFileFailure takes the backslash project path and answers empty for a usable file; the cut
    // lengths land inside the header (30 < 54), the colour table (154 < 1078) and the pixels (1089
    // < 1094).
    EXPECT_EQ(BmpFileFailure("bmp\\" + name), c.why);
  }
}

}  // namespace

}  // namespace bmp_test
