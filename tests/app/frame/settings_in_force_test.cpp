// ctest-label: app
// What start-up hands on from the settings: the DirectDraw stretching that
// decides which copies of the chip sheets the drawing takes, and the
// language of the file choosers and the program's dialogs.
#include <gtest/gtest.h>

#include <string>

#include "app/dialogs/DialogSettings.h"
#include "app/frame/App.h"
#include "app/frame/IniSettings.h"
#include "app/frame/ProgramObjects.h"
#include "base/DlgWindow.h"
#include "base/FileDialog.h"
#include "engine/objects/ChipSheets.h"
#include "media/graphics/DDCore.h"
#include "tests/base/dialog_test_support.h"
#include "tests/support/TestSupport.h"

namespace {

struct StretchCase {
  const char* name;
  int32_t setting;  // DD_VideoStretch as read from System.ini
  int screenBpp;
  bool direct3D;
  bool firstCopies;  // expected: the drawing takes the first copies
};

class VideoStretchInForce : public ::testing::TestWithParam<StretchCase> {
 protected:
  void TearDown() override {
    sIniSettings off;
    ApplySettingsInForce(off, 32, false);
  }
};

// Block chip 17 lies in sheet 2 (first copy) or 3 (second); character chip 0
// in sheet 4 or its second copy 22; the stretched overlay sheet is 43 or 44
// and the first work surface 67 or 68.
TEST_P(VideoStretchInForce, ChoosesTheCopiesOfTheChipSheets) {
  const StretchCase& c = GetParam();
  // No back end runs in this program: the choice rests on the switch alone.
  ASSERT_EQ(lpDTCon, nullptr);
  sIniSettings ini;
  ini.DD_VideoStretch = c.setting;
  ApplySettingsInForce(ini, c.screenBpp, c.direct3D);
  EXPECT_EQ(ini.DD_VideoStretch != 0, c.firstCopies) << "the setting holds what is in force";

  ChipSource block;
  GetChipRect(&block, kChipOwnerOther, kChipBlock, 17, 0, nullptr, 0);
  EXPECT_EQ(block.lpChosen, &SurfaceTable[c.firstCopies ? 2 : 3]);
  ChipSource chara;
  GetChipRect(&chara, kChipOwnerOther, kChipChara, 0, 0, nullptr, 0);
  EXPECT_EQ(chara.lpChosen, &SurfaceTable[c.firstCopies ? 4 : 22]);
  SelectChipSheets();
  EXPECT_EQ(ChipStretchSheets[0], &SurfaceTable[c.firstCopies ? 43 : 44]);
  EXPECT_EQ(ChipStretchSheets[1], &SurfaceTable[c.firstCopies ? 67 : 68]);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, VideoStretchInForce,
    ::testing::Values(StretchCase{"DirectDrawStretchOn", 1, 32, false, true},
                      StretchCase{"DirectDraw16BitStretchOn", 1, 16, false, true},
                      StretchCase{"AnyNonZeroIsOn", 2, 32, false, true}, StretchCase{"StretchOff", 0, 32, false, false},
                      StretchCase{"Direct3D", 1, 32, true, false}, StretchCase{"EightBitScreen", 1, 8, false, false}),
    [](const ::testing::TestParamInfo<StretchCase>& info) { return std::string(info.param.name); });

// The chooser's own labels (here the save chooser's name label) and the
// program's dialogs follow the English setting.
TEST(SettingsInForce, EnglishSwitchesTheFileChoosersOwnLabels) {
  testsupport::ProjectFolder project({"data", "data/stg4"});
  const struct {
    int32_t english;
    std::string label;
  } cases[] = {
      {1, "File name:"}, {0, "\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc\x3a"},  // ファイル名:
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.english);
    sIniSettings ini;
    ini.English = c.english;
    ApplyLanguageSetting(ini);
    EXPECT_EQ(DialogSettings.english, c.english != 0) << "the launch and name-entry dialogs' labels";
    dlgtest::DialogHarness h;
    std::string label;
    std::string path;
    SetDialogOpenedHook([&](platform::HWND d) {
      label = GetDlgItem(d, kFileDlgNameLabel)->Text();
      h.Key(platform::VK_ESCAPE);
    });
    EXPECT_FALSE(SaveFileDialog(&h.owner, path, "data\\stg4\\", "Save", "StageFile ( *.stg4_* )\0*.stg4_*\0",
                                "stg4_791", false));
    SetDialogOpenedHook({});
    EXPECT_EQ(label, c.label);
  }
  ApplyLanguageSetting(sIniSettings{});
}

}  // namespace
