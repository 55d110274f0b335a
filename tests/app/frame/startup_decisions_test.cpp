// ctest-label: app
// What start-up decides before the graphics library starts: the screen mode
// from the settings and the system data, and the start file.
#include <gtest/gtest.h>

#include <string>

#include "app/frame/App.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "tests/support/TestSupport.h"

namespace {

// One row of the screen-mode decision table: the settings' Direct3D, WindowMode, Bpp and VSync
// values, the desktop's depth, the system data's depth code for each back end and its full-colour
// flag, then the mode the rows expect back.
struct ModeCase {
  const char* name;
  int32_t direct3D, windowMode, bpp, vsync;
  int desktop;
  int32_t depthD3D, depthDD;
  bool fullColour;
  // expected
  int32_t windowed, outVsync, outBpp;
  int message;  // 0 accepted, 1 window text, 2 general text
  bool thick;
};

class ScreenMode : public ::testing::TestWithParam<ModeCase> {};

// Copies each row's inputs into sScreenInputs, so DecideScreenMode sees nothing but the row.
TEST_P(ScreenMode, DecisionTable) {
  const ModeCase& c = GetParam();
  sScreenInputs in;
  in.direct3D = c.direct3D;
  in.windowMode = c.windowMode;
  in.bpp = c.bpp;
  in.vsync = c.vsync;
  in.desktopBpp = c.desktop;
  in.depthD3D = c.depthD3D;
  in.depthDD = c.depthDD;
  in.fullColour = c.fullColour;
  const sScreenMode m = DecideScreenMode(in);
  EXPECT_EQ(m.windowed, c.windowed);
  EXPECT_EQ(m.vsync, c.outVsync);
  EXPECT_EQ(m.bpp, c.outBpp);
  // Accepted is checked against the message rather than stored in the row, so a row cannot expect
  // a refused mode with message 0 or an accepted one with a message.
  EXPECT_EQ(m.accepted, c.message == 0);
  EXPECT_EQ(m.message, c.message);
  EXPECT_EQ(m.thickFrame, c.thick);
}

// Worked rows: full screen under Direct3D with Bpp 0 and code 1 gives 16, while Bpp 16 with code 0
// stays 16; VSync 2 gives 1 under Direct3D but 0 in DirectDraw full screen; a window asking 32 on
// a 16-bit desktop gets message 1; WindowMode 2 alone gives the thick frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenMode,
    ::testing::Values(
        // name, d3d, wmode, bpp, vsync, desktop, d3dCode, ddCode, fullColour -> windowed, vsync, bpp, msg, thick
        ModeCase{"D3DWindowAutoVsync", 1, 1, 0, 2, 32, 0, 0, true, 1, 1, 32, 0, false},
        ModeCase{"D3DResizableWindow", 1, 2, 0, 0, 32, 0, 0, true, 1, 0, 32, 0, true},
        ModeCase{"D3DFullScreenCode1Is16", 1, 0, 0, 2, 32, 1, 0, true, 0, 1, 16, 0, false},
        ModeCase{"D3DFullScreenOtherCodeIs32", 1, 0, 0, 1, 32, 0, 0, true, 0, 1, 32, 0, false},
        ModeCase{"D3DNo8Bit", 1, 0, 8, 1, 32, 0, 0, false, 0, 1, 8, 2, false},
        ModeCase{"DDWindowNoVsync", 0, 1, 0, 1, 32, 0, 0, true, 1, 0, 32, 0, false},
        ModeCase{"DDFullAutoVsyncOff", 0, 0, 0, 2, 32, 0, 0, true, 0, 0, 32, 0, false},
        ModeCase{"DDFull256Code2Is8", 0, 0, 0, 1, 32, 0, 2, false, 0, 1, 8, 0, false},
        ModeCase{"DDFullColourCode2Is32", 0, 0, 0, 1, 32, 0, 2, true, 0, 1, 32, 0, false},
        ModeCase{"DDFullCode1Is16", 0, 0, 0, 1, 32, 0, 1, true, 0, 1, 16, 0, false},
        ModeCase{"DDFullColourNo8", 0, 0, 8, 1, 32, 0, 0, true, 0, 1, 8, 2, false},
        ModeCase{"WindowDepthMustMatchDesktop", 1, 1, 32, 1, 16, 0, 0, true, 1, 1, 32, 1, false},
        ModeCase{"Window8BitRefused", 0, 1, 8, 0, 8, 0, 0, false, 1, 0, 8, 2, false},
        ModeCase{"FullScreen24Refused", 0, 0, 24, 1, 32, 0, 0, true, 0, 1, 24, 2, false},
        ModeCase{"ExplicitBppWins", 1, 0, 16, 1, 32, 0, 0, true, 0, 1, 16, 0, false}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

// The length limit sits between 259 bytes, kept whole, and 260 bytes, which gives the empty text;
// a lone quote is no pair and stays.
TEST(StartFile, CommandLineQuotesAndLength) {
  EXPECT_EQ(StartFileFromCommandLine("\"data\\stg4\\a.stg4_001\""), "data\\stg4\\a.stg4_001");
  EXPECT_EQ(StartFileFromCommandLine("data\\stg4\\a.stg4_001"), "data\\stg4\\a.stg4_001");
  EXPECT_EQ(StartFileFromCommandLine("\""), "\"");
  EXPECT_EQ(StartFileFromCommandLine(std::string(259, 'a')), std::string(259, 'a'));
  EXPECT_EQ(StartFileFromCommandLine(std::string(260, 'a')), "");
}

// The quote rule strips one pair of double quotes around the whole text,
// however short: "" becomes the empty text; a lone or unpaired quote stays.
TEST(StartFile, WithoutQuotesStripsOnePairAroundTheWholeText) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"\"\"", ""},   {"\"a\"", "a"},       {"\"", "\""}, {"\"a", "\"a"},
      {"a\"", "a\""}, {"\"a\"b\"", "a\"b"}, {"", ""},     {"a", "a"},
  };
  // The input is streamed after each check, so a failure names the case that broke.
  for (const auto& c : cases) EXPECT_EQ(WithoutQuotes(c.in), c.out) << c.in;
}

// A refused mode's box names Bpp, the setting to change, in the settings'
// language; in a window it names the desktop's depth to match.
TEST(ScreenMode, RefusedModeTextNamesBppInTheSettingsLanguage) {
  // Only bpp and message are set; the desktop depth and the language come in as arguments, so one
  // mode yields all four texts.
  sScreenMode window;
  window.bpp = 16;
  window.message = 1;
  sScreenMode general;
  general.bpp = 24;
  general.message = 2;
  EXPECT_EQ(RefusedModeText(window, 32, true),
            "This screen mode cannot be used (Bpp=16).\nIn a window, set Bpp in System.ini to the desktop's colour "
            "depth (32) or to 0.");
  EXPECT_EQ(RefusedModeText(general, 32, true),
            "This screen mode cannot be used (Bpp=24).\nSet Bpp in System.ini to 16 or 32, and check the screen's "
            "settings.");
  // The Japanese texts are compared after Cp932ToUtf8, which lets them be written here in UTF-8.
  EXPECT_EQ(
      platform::Cp932ToUtf8(RefusedModeText(window, 16, false)),
      "画面モードが不正です！\nウインドウモードではSystem.iniの設定と画面の色の設定を合わせて下さい！\nSystem.ini "
      "の Bpp を画面の色数（16）か 0 にして下さい。");
  EXPECT_EQ(platform::Cp932ToUtf8(RefusedModeText(general, 32, false)),
            "画面モードが不正です！\nSystem.iniと画面の設定を見直して下さい！\nSystem.ini の Bpp を 16 か 32 "
            "にして下さい。");
}

// Each test gets a fresh project folder holding data\stg4, so files left by one resolution test
// cannot decide another.
class StartFileResolution : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::CreateFolder("data");
    platform::CreateFolder("data\\stg4");
    // The folder listings are forgotten after every change, here and in Touch, so the resolution
    // looks at the folder as it now stands.
    platform::ForgetFolderListings();
  }
  void Touch(const std::string& path) {
    const char b = 0;
    // A single zero byte: only the file's name and number matter to the resolution, not its
    // content.
    ASSERT_TRUE(platform::WriteWholeFileAtomic(path, &b, 1));
    platform::ForgetFolderListings();
  }
  testsupport::ProjectFolder dir_;
};

// 015 is the highest number of Forest, so it replaces the named 012 even though 012 exists.
TEST_F(StartFileResolution, NewestNumberWinsOverTheNamedOne) {
  Touch("data\\stg4\\Forest.stg4_012");
  Touch("data\\stg4\\Forest.stg4_015");
  EXPECT_EQ(ResolveStartFile("data\\stg4\\Forest.stg4_012"), "data\\stg4\\Forest.stg4_015");
}

// No file of that name exists in any number, so the name asked for comes back unchanged.
TEST_F(StartFileResolution, NameWithoutNumberedFileStaysAsItIs) {
  EXPECT_EQ(ResolveStartFile("data\\stg4\\Nothing.stg4_001"), "data\\stg4\\Nothing.stg4_001");
}

}  // namespace
