// ctest-label: app
// Every drawing mode a game can choose, on a virtual X server of 1280 x 960
// without a window manager: one player run per mode shows the title, the
// challenge list and a play screen. Each, once faded in (the menus with their
// cursor drawn), shows its text in the text colour (white) with no dark bars
// behind it: the title menu's labels, the challenge list and the status bar's
// numbers. Around its menu the title shows the game's title picture pixel for
// pixel, in its own colours (within what 16-bit colour keeps). A resizable
// window made 960 x 720 shows the picture over the whole window. The pictures
// are read from the window and taken back to the frame's 640 x 480 pixels
// through the placement the player uses. The 16-bit window modes run on a
// 16-bit desktop of their own, as a window takes the desktop's depth.
//
// With BRINDLE_MODES_SHOTS naming a folder, each screen checked is saved
// there as a binary PPM of the window, for a look at it.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "media/graphics/Bmp.h"
#include "platform/FrameMailbox.h"
#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualX.h"
#include "tests/support/Wait.h"

namespace modes_xvfb_test {
namespace {

namespace fs = std::filesystem;
using namespace apptest;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Mode {
  const char* name;
  const char* direct3D;
  const char* windowMode;  // 0 full screen, 1 window, 2 resizable window
  const char* bpp;
  const char* modeLine;  // what the log says of the mode
  const char* bppLine;
};

struct Box {
  int x0, y0, x1, y1;
};
// Where the texts stand in the frame: inside the title menu's box, the
// challenge list's heading and first row, the status bar's three numbers
// (coins, items, lives).
constexpr Box kTitleMenu{200, 246, 500, 460};
constexpr Box kChallengeList{40, 20, 600, 360};
constexpr Box kChallengeCursor{30, 160, 66, 200};  // left of the first row
constexpr Box kStatusNumbers[] = {{60, 0, 90, 40}, {190, 0, 220, 40}, {545, 0, 575, 40}};
// The title menu's box with its frame and a margin: what lies outside is the title picture.
constexpr Box kTitleMenuBox{184, 232, 524, 476};

bool IsText(uint32_t rgb) { return (rgb >> 16 & 255) >= 0xD0 && (rgb >> 8 & 255) >= 0xD0 && (rgb & 255) >= 0xD0; }
// The menu cursor's yellow.
bool IsCursor(uint32_t rgb) { return (rgb >> 16 & 255) > 0xC0 && (rgb >> 8 & 255) > 0xA0 && (rgb & 255) < 0x80; }
bool IsDark(uint32_t rgb) { return (rgb >> 16 & 255) < 0x40 && (rgb >> 8 & 255) < 0x40 && (rgb & 255) < 0x40; }

struct Count {
  int text = 0, dark = 0, all = 0;
};

// The window's picture as the frame's pixels: each frame pixel is read at
// the centre of where the player puts it.
class FrameView {
 public:
  FrameView(testsupport::VirtualDisplay& x, testsupport::XWindowId window) : x_(x), window_(window) {}

  bool Read() {
    int w = 0, h = 0;
    if (!x_.WindowSize(window_, &w, &h)) return false;
    width_ = w;
    height_ = h;
    shot_ = x_.ReadWindow(window_, w, h);
    rect_ = platform::ComputePresentRect(w, h);
    return !shot_.empty() && rect_.w > 0;
  }
  uint32_t At(int fx, int fy) const {
    const int x = rect_.x + static_cast<int>((2LL * fx + 1) * rect_.w / (2 * platform::kFrameWidth));
    const int y = rect_.y + static_cast<int>((2LL * fy + 1) * rect_.h / (2 * platform::kFrameHeight));
    return shot_.At(x, y);
  }
  Count In(const Box& b) const {
    Count c;
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x) {
        const uint32_t v = At(x, y);
        c.text += IsText(v);
        c.dark += IsDark(v);
        ++c.all;
      }
    return c;
  }
  // The client area's own pixel.
  uint32_t Raw(int x, int y) const { return shot_.At(x, y); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The last picture read, to the shots folder as `<name>.ppm`.
  void Save(const std::string& name) const {
    const char* dir = std::getenv("BRINDLE_MODES_SHOTS");
    if (!dir || shot_.empty()) return;
    std::string base = name;
    for (char& c : base)
      if (c == ' ') c = '-';
    const std::string file = std::string(dir) + "/" + base + ".ppm";
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", shot_.width, shot_.height);
    for (const uint32_t v : shot_.rgb) {
      const unsigned char rgb[3] = {static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 8),
                                    static_cast<unsigned char>(v)};
      std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
  }

  // The title cursor's row (0 = the first item), from the yellow arrow left
  // of the labels; -1 when it is not seen.
  int CursorRow() const {
    for (int y = 236; y < 470; ++y)
      for (int x = 192; x < 232; ++x)
        if (IsCursor(At(x, y))) return (y - 240) / 32;
    return -1;
  }
  // The cursor shows in the box (the menu has faded in: the cursor is drawn after the fade).
  bool CursorIn(const Box& b) const {
    for (int y = b.y0; y < b.y1; ++y)
      for (int x = b.x0; x < b.x1; ++x)
        if (IsCursor(At(x, y))) return true;
    return false;
  }

 private:
  testsupport::VirtualDisplay& x_;
  testsupport::XWindowId window_;
  testsupport::ScreenPixels shot_;
  platform::PresentRect rect_{};
  int width_ = 0, height_ = 0;
};

// Waits until `done` holds, up to `seconds` (scaled for a slower build).
template <class F>
bool Eventually(F done, int seconds = 30) {
  return testsupport::WaitFor(done, std::chrono::seconds(testsupport::Scaled(seconds)), std::chrono::milliseconds(100));
}

// A key pressed for 0.15 s, nine frames, by one xdotool command: half the
// menus' key-repeat delay of 18 frames, so a tap never moves a cursor twice,
// in any build (frames are never shorter). A frame stalled past the whole
// press may miss it, so each tap is followed by a wait for what it does and
// tapped again if nothing came.
void Tap(const std::string& key) { testsupport::Xdotool("keydown " + key + " sleep 0.15 keyup " + key); }

std::string Describe(const Count& c) {
  return std::to_string(c.text) + " text pixels, " + std::to_string(c.dark) + " dark of " + std::to_string(c.all);
}

// Text in the text colour and no dark bars: at least `minText` white pixels
// and at most one pixel in a hundred dark.
bool TextShows(const Count& c, int minText) { return c.text >= minText && c.dark * 100 <= c.all; }

// Frame pixels outside the menu box more than 8 off the title picture's in
// any channel (16-bit colour keeps 5 or 6 bits of each).
int TitlePictureMisses(const FrameView& v, const cBitmapImage& title) {
  auto off = [](uint32_t a, uint32_t b, int shift) {
    return std::abs(int(a >> shift & 255) - int(b >> shift & 255)) > 8;
  };
  int misses = 0;
  for (int y = 0; y < platform::kFrameHeight; ++y)
    for (int x = 0; x < platform::kFrameWidth; ++x) {
      if (x >= kTitleMenuBox.x0 && x < kTitleMenuBox.x1 && y >= kTitleMenuBox.y0 && y < kTitleMenuBox.y1) continue;
      const uint32_t shown = v.At(x, y), wanted = title.At(x, y);
      misses += off(shown, wanted, 16) || off(shown, wanted, 8) || off(shown, wanted, 0);
    }
  return misses;
}

bool NumbersShow(const FrameView& v) {
  for (const Box& b : kStatusNumbers)
    if (v.In(b).text < 8) return false;
  return true;
}

// Presses `key` until the log holds `line` (the key may come while the scene still fades).
bool PressUntil(Process& p, const fs::path& log, const std::string& key, const std::string& line) {
  for (int i = 0; i < 8; ++i) {
    if (ReadText(log).find(line) != std::string::npos) return true;
    Tap(key);
    if (WaitForText(p, log, line, 8)) return true;
  }
  return false;
}

void RunMode(const Mode& m) {
  SCOPED_TRACE(m.name);
  testsupport::TempDir tmp;
  const fs::path project = tmp.path() / "game";
  CopyTree(SampleProject(), project);
  std::string ini = ReadText(project / "System.ini");
  ini = std::regex_replace(ini, std::regex("Direct3D=[0-9]+"), std::string("Direct3D=") + m.direct3D);
  ini = std::regex_replace(ini, std::regex("WindowMode=[0-9]+"), std::string("WindowMode=") + m.windowMode);
  ini = std::regex_replace(ini, std::regex("Bpp=[0-9]+"), std::string("Bpp=") + m.bpp);
  WriteText(project / "System.ini", ini);
  const fs::path runtime = tmp.path() / "runtime";
  fs::create_directories(runtime);
  const fs::path log = project / "Report_Game.txt";
  const std::string titleFile = ReadText(project / "bmp" / "Title.bmp");
  cBitmapImage title;
  std::string why;
  ASSERT_TRUE(DecodeBmp(reinterpret_cast<const uint8_t*>(titleFile.data()), titleFile.size(), title, &why)) << why;
  ASSERT_EQ(title.nWidth, platform::kFrameWidth);
  ASSERT_EQ(title.nHeight, platform::kFrameHeight);

  Process p({project.string()}, XEnv(runtime), tmp.path() / "err.txt");
  ASSERT_TRUE(WaitForText(p, log, "Start-up : done", 90)) << ReadText(log) << p.Stderr();
  EXPECT_NE(ReadText(log).find(m.modeLine), std::string::npos) << ReadText(log);
  EXPECT_NE(ReadText(log).find(m.bppLine), std::string::npos) << ReadText(log);
  const testsupport::XWindowId window = testsupport::FindWindowOfProcess(p.Pid(), testsupport::Scaled(30), true);
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(testsupport::FocusWindow(window));
  testsupport::VirtualDisplay x;
  ASSERT_TRUE(x.Ok());
  FrameView view(x, window);

  // The title, faded in (the cursor shows): the menu's labels and the picture around them.
  ASSERT_TRUE(WaitForText(p, log, "Scene : title", 60)) << ReadText(log);
  EXPECT_TRUE(Eventually([&] {
    return view.Read() && view.CursorRow() == 0 && TextShows(view.In(kTitleMenu), 1500) &&
           TitlePictureMisses(view, title) == 0;
  })) << "title menu: "
      << Describe(view.In(kTitleMenu)) << "; cursor row " << view.CursorRow() << "; " << TitlePictureMisses(view, title)
      << " pixels off the title picture";
  view.Save(std::string(m.name) + " 1 title");

  // Down to the third item, Challenge, by the cursor seen on the screen, its
  // row read once it stays put.
  auto settledRow = [&] {
    int row = -2, last = -3;
    Eventually([&] {
      last = row;
      row = view.Read() ? view.CursorRow() : -1;
      return row == last;
    });
    return row;
  };
  for (int i = 0; i < 20; ++i) {
    const int row = settledRow();
    if (row == 2) break;
    Tap(row >= 0 && row < 2 ? "Down" : "Up");
    Eventually([&] { return view.Read() && view.CursorRow() != row; }, 3);
  }
  ASSERT_EQ(settledRow(), 2);
  ASSERT_TRUE(PressUntil(p, log, "z", "Scene : challenge")) << ReadText(log);
  EXPECT_TRUE(Eventually([&] {
    return view.Read() && view.CursorIn(kChallengeCursor) && TextShows(view.In(kChallengeList), 800);
  })) << "challenge list: "
      << Describe(view.In(kChallengeList)) << "; cursor seen " << view.CursorIn(kChallengeCursor);
  view.Save(std::string(m.name) + " 2 challenge");

  // A play screen: the status bar's numbers.
  ASSERT_TRUE(PressUntil(p, log, "z", "Scene : play")) << ReadText(log);
  EXPECT_TRUE(Eventually([&] { return view.Read() && NumbersShow(view); }))
      << "status numbers: " << Describe(view.In(kStatusNumbers[0])) << "; " << Describe(view.In(kStatusNumbers[1]))
      << "; " << Describe(view.In(kStatusNumbers[2]));
  view.Save(std::string(m.name) + " 3 play");

  if (std::string(m.windowMode) == "2") {
    // Made 960 x 720, the window shows the picture over all of it (the
    // status bar at the top, the ground at the bottom), not a 640 x 480
    // picture in a black field.
    // (Moved to the corner first: a window reaching past the screen's edge cannot be read.)
    ASSERT_TRUE(testsupport::Xdotool("windowmove " + std::to_string(window) + " 0 0 windowsize " +
                                     std::to_string(window) + " 960 720"));
    auto lit = [](uint32_t v) { return !IsDark(v); };
    EXPECT_TRUE(Eventually([&] {
      return view.Read() && view.Width() == 960 && view.Height() == 720 && lit(view.Raw(4, 4)) &&
             lit(view.Raw(955, 715)) && lit(view.Raw(4, 715)) && lit(view.Raw(955, 4)) && NumbersShow(view);
    })) << view.Width()
        << "x" << view.Height();
    view.Save(std::string(m.name) + " 4 resized");
  }

  kill(p.Pid(), SIGTERM);
  p.Wait(30);
  EXPECT_FALSE(p.signalled);
  EXPECT_EQ(p.exitCode, 0) << p.Stderr();
}

constexpr testsupport::VirtualXOptions kScreen{.width = 1280, .height = 960, .blackRoot = true, .keyRepeat = false};
// A window takes the desktop's depth, so the 16-bit window modes run on a
// 16-bit desktop; full screen keeps the desktop's depth, so a game of 8 or 32
// bits is shown on it too.
constexpr testsupport::VirtualXOptions kSixteenBitScreen{
    .width = 1280, .height = 960, .blackRoot = true, .keyRepeat = false, .depth = 16};

// One mode on a server of its own. Each mode is a suite (one CTest test): a
// start of the player to its play screen takes up to a minute on a busy
// machine, too long for several in one test's time.
void RunModeOnX(const testsupport::VirtualXOptions& screen, const Mode& m) {
  if (testsupport::RerunUnderVirtualX(screen)) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  RunMode(m);
}

TEST(DirectDraw8BitFullScreenOnX, TitleChallengeAndPlayShowTheirText) {
  RunModeOnX(kScreen, {"DirectDraw 8 bits full screen", "0", "0", "8", "Mode : Fullscreen", "Bpp : 8"});
}
TEST(DirectDraw16BitFullScreenOnX, TitleChallengeAndPlayShowTheirText) {
  RunModeOnX(kScreen, {"DirectDraw 16 bits full screen", "0", "0", "16", "Mode : Fullscreen", "Bpp : 16"});
}
TEST(DirectDraw32BitFullScreenOnX, TitleChallengeAndPlayShowTheirText) {
  RunModeOnX(kScreen, {"DirectDraw 32 bits full screen", "0", "0", "32", "Mode : Fullscreen", "Bpp : 32"});
}
TEST(DirectDraw32BitWindowOnX, TitleChallengeAndPlayShowTheirText) {
  RunModeOnX(kScreen, {"DirectDraw 32 bits window", "0", "1", "32", "Mode : Window", "Bpp : 32"});
}
TEST(Direct3D32BitWindowOnX, TitleChallengeAndPlayShowTheirText) {
  RunModeOnX(kScreen, {"Direct3D 32 bits window", "1", "1", "32", "Mode : Window", "Bpp : 32"});
}
TEST(Direct3D32BitResizableWindowOnX, TitleChallengeAndPlayShowTheirText) {
  RunModeOnX(kScreen, {"Direct3D 32 bits resizable window", "1", "2", "32", "Mode : Window", "Bpp : 32"});
}
TEST(Direct3D16BitFullScreenOnX, TitleChallengeAndPlayShowTheirText) {
  RunModeOnX(kScreen, {"Direct3D 16 bits full screen", "1", "0", "16", "Mode : Fullscreen", "Bpp : 16"});
}
TEST(Direct3D32BitFullScreenOnX, TitleChallengeAndPlayShowTheirText) {
  RunModeOnX(kScreen, {"Direct3D 32 bits full screen", "1", "0", "32", "Mode : Fullscreen", "Bpp : 32"});
}
TEST(SixteenBitDesktopDirect3D16BitWindowOnX, TitleChallengeAndPlayShowTheirText) {
  RunModeOnX(kSixteenBitScreen, {"Direct3D 16 bits window", "1", "1", "16", "Mode : Window", "Bpp : 16"});
}
TEST(SixteenBitDesktopDirect3D16BitResizableWindowOnX, TitleChallengeAndPlayShowTheirText) {
  RunModeOnX(kSixteenBitScreen, {"Direct3D 16 bits resizable window", "1", "2", "16", "Mode : Window", "Bpp : 16"});
}
TEST(SixteenBitDesktopDirectDraw16BitWindowOnX, TitleChallengeAndPlayShowTheirText) {
  RunModeOnX(kSixteenBitScreen, {"DirectDraw 16 bits window", "0", "1", "16", "Mode : Window", "Bpp : 16"});
}
TEST(SixteenBitDesktopDirectDraw8BitFullScreenOnX, TitleChallengeAndPlayShowTheirText) {
  RunModeOnX(kSixteenBitScreen,
             {"DirectDraw 8 bits full screen on 16-bit desktop", "0", "0", "8", "Mode : Fullscreen", "Bpp : 8"});
}
TEST(SixteenBitDesktopDirect3D32BitFullScreenOnX, TitleChallengeAndPlayShowTheirText) {
  RunModeOnX(kSixteenBitScreen,
             {"Direct3D 32 bits full screen on 16-bit desktop", "1", "0", "32", "Mode : Fullscreen", "Bpp : 32"});
}

}  // namespace
}  // namespace modes_xvfb_test
