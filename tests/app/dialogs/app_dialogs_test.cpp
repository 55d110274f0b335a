// ctest-label: app
// The launch dialog and the name-entry dialog of the player, run modally on
// the test thread with scripted input: their bindings, the file the launch
// dialog writes, the three-character limit and the English texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/dialogs/BootData.h"
#include "app/dialogs/BootDlg.h"
#include "app/dialogs/DialogSettings.h"
#include "app/dialogs/DialogTemplates.h"
#include "app/dialogs/NameEntryDlg.h"
#include "base/DlgRender.h"
#include "base/DlgTemplate.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/FontFace.h"
#include "tests/base/dialog_test_support.h"
#include "tests/support/TestSupport.h"

namespace {

using dlgtest::DialogHarness;
using namespace platform;
using namespace dlgmsg;

class AppDialogs : public ::testing::Test {
 protected:
  void SetUp() override { platform::CreateFolder("user_data"); }
  void TearDown() override { DialogSettings = sDialogSettings{}; }
  // The harness registers its own look-alike templates; ours replace them.
  DialogHarness& Harness() {
    RegisterAppDialogTemplates();
    return h_;
  }
  testsupport::ProjectFolder dir_;
  DialogHarness h_;
};

TEST_F(AppDialogs, TemplatesCarryTheirTexts) {
  RegisterAppDialogTemplates();
  const sDlgTemplate* boot = FindDialogTemplate(::kBootTemplate);
  ASSERT_NE(boot, nullptr);
  auto text = [](const sDlgTemplate* t, int id) {
    for (const sDlgItemTemplate& i : t->items)
      if (i.id == id) return platform::Cp932ToUtf8(i.text);
    return std::string("?");
  };
  EXPECT_EQ(text(boot, 1000), "ゲーム開始");
  EXPECT_EQ(text(boot, 1001), "ゲーム中止");
  EXPECT_EQ(text(boot, 1006), "描画モード");
  EXPECT_EQ(text(boot, 1005), "詳細な設定は環境設定ファイル\n「System.ini」で行って下さい。");
  EXPECT_EQ(text(boot, 1004), "次回からこのダイアログを表示しない");
  const sDlgTemplate* name = FindDialogTemplate(kNameEntryTemplate);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(text(name, 1007), "登録名(3文字まで)");
  EXPECT_EQ(text(name, 1000), "OK");
  EXPECT_FALSE(name->caption);
  // The name-entry box is 110 × 65 dialog units.
  EXPECT_EQ(name->cx, 110);
  EXPECT_EQ(name->cy, 65);
}

TEST_F(AppDialogs, LaunchDefaultsThenDirectDrawAndDoNotAskAreSaved) {
  DialogHarness& h = Harness();
  cBootData data;
  ::cBootDlg dlg(::kBootTemplate, &h.owner, 1, nullptr, &data);
  int d3dChecked = -1, askChecked = -1;
  const intptr_t r = h.Run(dlg, [&](HWND d) {
    cDlgWindow* w = cDlgWindow::Find(d);
    d3dChecked = w->Item(1002)->GetCheck();
    askChecked = w->Item(1004)->GetCheck();
    h.Click(d, 1003);
    h.Click(d, 1004);
    h.Click(d, 1000);
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(d3dChecked, 1);
  EXPECT_EQ(askChecked, 0);
  cBootData stored;
  ASSERT_TRUE(stored.Load(kBootDataPath));
  EXPECT_EQ(stored.m_nDrawMode, 0);
  EXPECT_EQ(stored.m_bDoNotAsk, 1);
}

// A choice that cannot be written (a folder in place of the file) is
// logged with the file and the reason; the game still starts.
TEST_F(AppDialogs, LaunchChoiceThatCannotBeSavedIsLogged) {
  testsupport::LogCapture log;
  std::filesystem::create_directories(dir_.path() / "user_data" / "Boot.dat" / "inside");
  DialogHarness& h = Harness();
  cBootData data;
  ::cBootDlg dlg(::kBootTemplate, &h.owner, 1, nullptr, &data);
  const intptr_t r = h.Run(dlg, [&](HWND d) { h.Click(d, 1000); });
  EXPECT_EQ(r, 1);
  testsupport::FinishSavesHere();
  EXPECT_NE(
      log.Text().find("User file user_data\\Boot.dat not saved: not put in place of the old file: Is a directory"),
      std::string::npos)
      << log.Text();
}

// A Boot.dat this player refuses is kept as Boot.dat.refused before the
// choice replaces it.
TEST_F(AppDialogs, LaunchChoiceKeepsARefusedFile) {
  testsupport::LogCapture log;
  const std::filesystem::path file = dir_.path() / "user_data" / "Boot.dat";
  testsupport::WriteFileBytes(file, {'x', 'y', 'z'});
  DialogHarness& h = Harness();
  cBootData data;
  ::cBootDlg dlg(::kBootTemplate, &h.owner, 1, nullptr, &data);
  EXPECT_EQ(h.Run(dlg, [&](HWND d) { h.Click(d, 1000); }), 1);
  testsupport::FinishSavesHere();
  EXPECT_EQ(testsupport::ReadFileBytes(file.string() + ".refused"), (std::vector<unsigned char>{'x', 'y', 'z'}));
  cBootData stored;
  EXPECT_TRUE(stored.Load("user_data\\Boot.dat"));
  EXPECT_NE(log.Text().find("User file user_data\\Boot.dat refused (version word: needs 4 bytes, 3 left, at byte 0) "
                            "is kept as user_data\\Boot.dat.refused"),
            std::string::npos)
      << log.Text();
}

TEST_F(AppDialogs, LaunchCancelSavesNothing) {
  DialogHarness& h = Harness();
  cBootData data;
  ::cBootDlg dlg(::kBootTemplate, &h.owner, 1, nullptr, &data);
  const intptr_t r = h.Run(dlg, [&](HWND d) {
    h.Click(d, 1003);
    h.Click(d, 1001);
  });
  EXPECT_EQ(r, 0);
  EXPECT_FALSE(platform::IsRegularFile(kBootDataPath));
}

TEST_F(AppDialogs, LaunchInEnglish) {
  DialogSettings.english = true;
  DialogHarness& h = Harness();
  cBootData data;
  ::cBootDlg dlg(::kBootTemplate, &h.owner, 1, nullptr, &data);
  std::string start, cancel, group, note, ask;
  h.Run(dlg, [&](HWND d) {
    cDlgWindow* w = cDlgWindow::Find(d);
    start = w->Item(1000)->Text();
    cancel = w->Item(1001)->Text();
    group = w->Item(1006)->Text();
    note = w->Item(1005)->Text();
    ask = w->Item(1004)->Text();
    h.Close();
  });
  EXPECT_EQ(start, "Start");
  EXPECT_EQ(cancel, "Cancel");
  EXPECT_EQ(group, "Drawing mode");
  EXPECT_EQ(note, "Configure the detail settings at\n\"System.ini\".");
  EXPECT_EQ(ask, "Do not ask this dialog again");
}

// The note that points to System.ini, in either language and with either
// Japanese gothic the dialogs may find (proportional or fixed), sits inside
// the "drawing mode" group box: each of its lines is no wider than the note's
// item, whose rectangle lies within the group's frame, below the group's
// caption, with room for every line.
TEST_F(AppDialogs, LaunchNoteFitsInsideItsGroupBox) {
  const char* const fonts[] = {"/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf",
                               "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"};
  for (const char* font : fonts) {
    ASSERT_TRUE(std::filesystem::exists(font)) << "fonts-ipafont-gothic is not installed: " << font;
    SetFixedFontFile(font);
    SetDlgTextPainter(nullptr);  // the dialogs' own painter, over the pinned file
    for (bool english : {false, true}) {
      SCOPED_TRACE(std::string(font) + (english ? ", English" : ", Japanese"));
      DialogSettings.english = english;
      DialogHarness& h = Harness();
      cBootData data;
      ::cBootDlg dlg(::kBootTemplate, &h.owner, 1, nullptr, &data);
      std::string note;
      RECT noteRc{}, groupRc{};
      h.Run(dlg, [&](HWND d) {
        cDlgWindow* w = cDlgWindow::Find(d);
        note = w->Item(1005)->Text();
        noteRc = w->Item(1005)->m_rcClient;
        groupRc = w->Item(1006)->m_rcClient;
        h.Close();
      });
      ASSERT_FALSE(note.empty());
      // The group's frame is two pixels wide and starts half a text line
      // down; its caption takes the first text line.
      EXPECT_GT(noteRc.left, groupRc.left + 1);
      EXPECT_LE(noteRc.right, groupRc.right - 2);
      EXPECT_GE(noteRc.top, groupRc.top + kDlgTextHeight);
      EXPECT_LE(noteRc.bottom, groupRc.bottom - 2);
      int lines = 0;
      size_t start = 0;
      for (;;) {
        const size_t end = note.find('\n', start);
        const std::string line = note.substr(start, end == std::string::npos ? std::string::npos : end - start);
        ++lines;
        EXPECT_LE(DlgTextWidth(line), noteRc.right - noteRc.left) << platform::Cp932ToUtf8(line);
        if (end == std::string::npos) break;
        start = end + 1;
      }
      // A static steps 13 pixels a line; the last line needs its 12.
      EXPECT_LE(lines * (kDlgTextHeight + 1) - 1, noteRc.bottom - noteRc.top) << lines << " lines";
    }
  }
  SetFixedFontFile("");
  SetDlgTextPainter(nullptr);
}

// The launch dialog, 222 x 171 dialog units, is 333 x 256 pixels inside, 339
// x 281 with its 3-pixel frame and 19-pixel caption: centred in the 640 x
// 480 frame at (150, 99), margins 150 and 151 across, 99 and 100 down. Start
// has the focus (and shows its mark) from the first frame, and the pointer
// starts over its middle: Start is (120, 157) 75 x 37 in the client, which
// begins at (153, 121), so (153 + 157, 121 + 175) = (310, 296).
TEST_F(AppDialogs, LaunchIsCentredWithStartFocused) {
  DialogHarness& h = Harness();
  cBootData data;
  ::cBootDlg dlg(::kBootTemplate, &h.owner, 1, nullptr, &data);
  int x = -1, y = -1, w = -1, hh = -1;
  bool startFocused = false;
  h.Run(dlg, [&](HWND d) {
    cDlgWindow* win = cDlgWindow::Find(d);
    x = win->FrameX();
    y = win->FrameY();
    w = win->OuterWidth();
    hh = win->OuterHeight();
    startFocused = win->Focus() != nullptr && win->Focus() == win->Item(1000);
    h.Close();
  });
  EXPECT_EQ(x, 150);
  EXPECT_EQ(y, 99);
  EXPECT_EQ(640 - x - w, 151);
  EXPECT_EQ(480 - y - hh, 100);
  EXPECT_TRUE(startFocused);
  const sDlgTemplate* tpl = FindDialogTemplate(::kBootTemplate);
  ASSERT_NE(tpl, nullptr);
  const POINT pointer = StartButtonCentre(*tpl);
  EXPECT_EQ(pointer.x, 310);
  EXPECT_EQ(pointer.y, 296);
}

// The one check box, "do not ask again", writes the boot data's flag.
TEST_F(AppDialogs, TheCheckBoxIsBoundToDoNotAsk) {
  cBootData data;
  ::cBootDlg dlg(::kBootTemplate, nullptr, 1, nullptr, &data);
  ASSERT_EQ(dlg.m_CheckBinds.size(), 1u);
  EXPECT_EQ(dlg.m_CheckBinds[0]->m_nID, 1004);
  EXPECT_EQ(dlg.m_CheckBinds[0]->m_lpValue, &data.m_bDoNotAsk);
}

// A launch dialog whose template lacks the System.ini note (1005) cannot
// show its English text: it says so in the log and asks the owner, the main
// window, to close.
TEST_F(AppDialogs, AMissingNoteClosesTheOwner) {
  DialogSettings.english = true;
  const sDlgTemplate* boot = FindDialogTemplate(::kBootTemplate);
  ASSERT_NE(boot, nullptr);
  sDlgTemplate lacking = *boot;
  std::erase_if(lacking.items, [](const sDlgItemTemplate& item) { return item.id == 1005; });
  ASSERT_EQ(lacking.items.size() + 1, boot->items.size());
  constexpr int kLackingTemplate = 9103;
  RegisterDialogTemplate(kLackingTemplate, lacking);
  DialogHarness& h = Harness();
  testsupport::LogCapture log;
  cBootData data;
  ::cBootDlg dlg(kLackingTemplate, &h.owner, 1, nullptr, &data);
  // Nothing here closes it: the owner's close ends the dialog (Run fails
  // the test when it has to end it itself).
  h.Run(dlg, [](HWND) {});
  EXPECT_NE(log.Text().find("コントロールID 【1005】 が見つかりません"), std::string::npos) << log.Text();
}

TEST_F(AppDialogs, NameEntryStartsSelectedAndTakesThreeCharacters) {
  DialogHarness& h = Harness();
  std::string name = "aaa";
  cNameEntryDlg dlg(kNameEntryTemplate, &h.owner, 1, nullptr, &name);
  int selStart = -1, selEnd = -1;
  std::string shown;
  const intptr_t r = h.Run(dlg, [&](HWND d) {
    cDlgWindow* w = cDlgWindow::Find(d);
    shown = w->Item(1003)->Text();
    w->Item(1003)->GetSel(selStart, selEnd);
    h.Type("\xE3\x82\xAB");  // カ replaces the selected name
    h.Type("bc");
    h.Type("d");  // a fourth character is refused
    h.Key(VK_RETURN);
  });
  EXPECT_EQ(shown, "aaa");
  EXPECT_EQ(selStart, 0);
  EXPECT_EQ(selEnd, 3);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(name,
            "\x83\x4a"
            "bc");
}

TEST_F(AppDialogs, NameEntryClosedKeepsTheName) {
  DialogHarness& h = Harness();
  std::string name = "xyz";
  cNameEntryDlg dlg(kNameEntryTemplate, &h.owner, 1, nullptr, &name);
  const intptr_t r = h.Run(dlg, [&](HWND) {
    h.Type("q");
    h.Close();
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(name, "xyz");
}

TEST_F(AppDialogs, NameEntryLabelInEnglishAndWithoutATarget) {
  DialogSettings.english = true;
  DialogHarness& h = Harness();
  cNameEntryDlg dlg(kNameEntryTemplate, &h.owner, 1, nullptr, nullptr);
  std::string label, ok;
  const intptr_t r = h.Run(dlg, [&](HWND d) {
    cDlgWindow* w = cDlgWindow::Find(d);
    label = w->Item(1007)->Text();
    ok = w->Item(1000)->Text();
    h.Key(VK_RETURN);
  });
  EXPECT_EQ(r, 1);
  EXPECT_EQ(label, "     Name");
  EXPECT_EQ(ok, "OK");
}

}  // namespace
