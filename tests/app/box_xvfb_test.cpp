// ctest-label: app
// A second copy of the player: the restart question comes up in a small
// window of its own, drawn with the program's dialog kit, before any main
// window.
// Its keys, a click on No and the window's close button answer it; after a
// Yes the log holds the new copy's lines only. The test runs itself again
// on a virtual X server of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/frame/AppTexts.h"
#include "base/DlgMessageBox.h"
#include "base/DlgRender.h"
#include "base/DlgWindow.h"
#include "platform/FontFace.h"
#include "platform/FrameMailbox.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "tests/app/app_process.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualX.h"
#include "tests/support/Wait.h"

namespace {

namespace fs = std::filesystem;
using namespace apptest;

enum class BoxAnswer { Key, ClickNo, Close };

struct BoxStep {
  const char* name;
  BoxAnswer how;
  const char* keys;  // xdotool key names for BoxAnswer::Key
  bool restart;      // Yes: the running copy is ended and this one starts up
};

TEST(BoxOnX, SecondCopyAsksInItsOwnWindow) {
  if (testsupport::RerunUnderVirtualX({.width = 1024, .height = 768, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  const SampleGame game;
  const testsupport::TempDir& tmp = game.tmp;
  const fs::path &project = game.project, &runtime = game.runtime, &log = game.log;
  // A copy that Yes closes must let go of its lock within the guard's wait;
  // a leak check at its end can outlast that on a loaded machine.
  std::vector<std::string> env = XEnv(runtime);
  env.push_back("ASAN_OPTIONS=detect_leaks=0");

  auto running = std::make_unique<Process>(std::vector<std::string>{project.string()}, env, tmp.path() / "first.txt");
  ASSERT_TRUE(WaitForText(*running, log, "Start-up : done", 60)) << ReadText(log) << running->Stderr();

  const BoxStep steps[] = {
      {"Esc", BoxAnswer::Key, "Escape", false},         {"N", BoxAnswer::Key, "n", false},
      {"a click on No", BoxAnswer::ClickNo, "", false}, {"the close button", BoxAnswer::Close, "", false},
      {"Return", BoxAnswer::Key, "Return", true},       {"Y", BoxAnswer::Key, "y", true},
  };
  int n = 0;
  for (const BoxStep& step : steps) {
    SCOPED_TRACE(step.name);
    const fs::path errFile = tmp.path() / ("second" + std::to_string(++n) + ".txt");
    auto second = std::make_unique<Process>(std::vector<std::string>{project.string()}, env, errFile);
    const testsupport::XWindowId w = testsupport::FindWindowOfProcess(second->Pid(), 30, true);
    ASSERT_NE(w, 0u) << "no window with the question\n" << second->Stderr();
    testsupport::VirtualDisplay x;
    int width = 0, height = 0;
    ASSERT_TRUE(x.Ok() && x.WindowSize(w, &width, &height));
    // The box alone: smaller than the 640x480 picture of a main window.
    EXPECT_LT(width, 640);
    EXPECT_LT(height, 480);
    // The box's grey face fills the window: a point of the margin left of the
    // buttons, inside the 3-pixel frame, once the picture is up.
    const bool face = testsupport::WaitFor(
        [&] {
          const testsupport::ScreenPixels shot = x.ReadWindow(w, width, height);
          return !shot.empty() && shot.At(5, height - 6) == 0xD4D0C8 && shot.At(width - 6, 5) == 0xD4D0C8;
        },
        testsupport::kWaitDeadline, std::chrono::milliseconds(30));
    EXPECT_TRUE(face) << "the box is not drawn in its window";
    switch (step.how) {
      case BoxAnswer::Key: ASSERT_TRUE(testsupport::SendKeys(w, step.keys)); break;
      case BoxAnswer::ClickNo: {
        // The window is the box: its 3-pixel frame, the client, whose
        // buttons (75 x 21, 6 apart) sit 12 above the client's bottom and are
        // centred at a multiple of 3. No is the second.
        const int clientW = width - 6, clientH = height - 6;
        const int firstX = (clientW - 156) / 2 / 3 * 3;
        const int noX = 3 + firstX + 81 + 37, noY = 3 + clientH - 12 - 21 + 10;
        ASSERT_TRUE(testsupport::ClickAt(w, noX, noY));
        break;
      }
      case BoxAnswer::Close: ASSERT_TRUE(x.SendCloseRequest(w)); break;
    }
    if (!step.restart) {
      second->Wait(30);
      EXPECT_FALSE(second->signalled);
      EXPECT_EQ(second->exitCode, 0) << second->Stderr();
      // Answered in the box: the fallback that prints the question never ran.
      EXPECT_EQ(second->Stderr().find("Restart?"), std::string::npos) << second->Stderr();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      ASSERT_TRUE(running->Running()) << "the running copy was ended by a No";
    } else {
      // Yes: the running copy gets a close request and ends cleanly; this
      // copy goes on, starts its log once the closed copy has let go, and
      // starts up. The log is this copy's alone: the closed copy's last
      // lines, written before it let go, are not in it. (The closed copy's
      // log, until this copy starts its own, holds a start-up too, and ends
      // "Exit : closed by another copy".)
      running->Wait(30);
      EXPECT_FALSE(running->signalled);
      EXPECT_EQ(running->exitCode, 0) << running->Stderr();
      ASSERT_TRUE(WaitForNewCopysLog(log)) << ReadText(log) << second->Stderr();
      EXPECT_EQ(second->Stderr().find("Restart?"), std::string::npos) << second->Stderr();
      const std::string text = ReadText(log);
      EXPECT_EQ(text.rfind("App : ver 791\n", 0), 0u) << text;
      EXPECT_EQ(text.find("Exit :"), std::string::npos) << text;
      running = std::move(second);
    }
  }
  kill(running->Pid(), SIGTERM);
  running->Wait(30);
  EXPECT_FALSE(running->signalled);
  EXPECT_EQ(running->exitCode, 0) << running->Stderr();
}

// A key already down when the question appears (the Return that started the
// copy from a terminal) is no answer, nor are its repeats: the running copy
// (headless here, so that no key reaches it) goes on and the box waits. Once
// let go, even while another window had the focus, the key pressed afresh
// answers.
TEST(BoxOnX, AKeyHeldAsTheQuestionAppearsIsNoAnswer) {
  if (testsupport::RerunUnderVirtualX({.width = 1024, .height = 768, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  const SampleGame game;
  const testsupport::TempDir& tmp = game.tmp;
  const fs::path &project = game.project, &runtime = game.runtime, &log = game.log;
  std::vector<std::string> headless = HeadlessEnv(runtime), onX = XEnv(runtime);
  for (auto* env : {&headless, &onX}) env->push_back("ASAN_OPTIONS=detect_leaks=0");
  Process running({project.string()}, headless, tmp.path() / "first.txt");
  ASSERT_TRUE(WaitForText(running, log, "Start-up : done", 60)) << ReadText(log) << running.Stderr();

  const struct {
    const char* held;
    const char* fresh;  // pressed once the held key is let go
    bool restart;       // the fresh key's answer is Yes
  } cases[] = {{"y", "n", false}, {"Escape", "Escape", false}, {"Return", "Return", true}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    ASSERT_TRUE(testsupport::Xdotool(std::string("keydown ") + c.held));
    Process second({project.string()}, onX, tmp.path() / ("second" + std::to_string(++n) + ".txt"));
    const testsupport::XWindowId w = testsupport::FindWindowOfProcess(second.Pid(), 30, true);
    if (w == 0) testsupport::Xdotool(std::string("keyup ") + c.held);
    ASSERT_NE(w, 0u) << "no window with the question\n" << second.Stderr();
    // Held on past the key's first repeats (the server repeats a key after
    // 660 ms, 25 times a second).
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Let go while another window has the focus: the box never sees the
    // release, and learns of it when it takes the focus again.
    testsupport::VirtualDisplay x;
    ASSERT_TRUE(x.Ok() && x.SetInputFocus(0));
    ASSERT_TRUE(testsupport::Xdotool(std::string("keyup ") + c.held));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(running.Running()) << "the held key answered Yes";
    ASSERT_TRUE(second.Running()) << "the held key answered the question\n" << second.Stderr();
    ASSERT_TRUE(testsupport::SendKeys(w, c.fresh));
    if (!c.restart) {
      second.Wait(30);
      EXPECT_EQ(second.exitCode, 0) << second.Stderr();
      EXPECT_TRUE(running.Running()) << "the running copy was ended by a No";
      continue;
    }
    running.Wait(30);
    EXPECT_FALSE(running.signalled);
    EXPECT_EQ(running.exitCode, 0) << running.Stderr();
    // The log is this copy's once it has no Exit line.
    EXPECT_TRUE(WaitForNewCopysLog(log)) << ReadText(log) << second.Stderr();
    kill(second.Pid(), SIGTERM);
    second.Wait(30);
    EXPECT_EQ(second.exitCode, 0) << second.Stderr();
  }
}

}  // namespace

namespace {

using namespace platform;

// What the box's text item must look like: its lines drawn glyph by glyph
// by the font layer on the dialog's face, 13 pixels apart, clipped to the
// item. The lines are the test's own (in Unicode), so a box whose text is
// decoded or drawn wrong differs from them.
struct ExpectedText {
  RECT rc{};  // frame pixels
  std::vector<uint32_t> frame;
  int inkPixels = 0;
};

ExpectedText DrawWithTheFontLayer(const cDlgWindow& w, const char* fontPath, const std::vector<std::u32string>& lines) {
  ExpectedText e;
  const cDlgItem* item = w.Item(kBoxTextId);
  const std::unique_ptr<FontFace> face = FontFace::Open(fontPath, kDlgTextHeight);
  if (!item || !face) return e;
  const POINT o = w.ClientOrigin();
  e.rc = {o.x + item->m_rcClient.left, o.y + item->m_rcClient.top, o.x + item->m_rcClient.right,
          o.y + item->m_rcClient.bottom};
  constexpr uint32_t kFace = 0xFFD4D0C8;
  e.frame.assign(static_cast<size_t>(kFrameWidth) * kFrameHeight, kFace);
  int y = e.rc.top;
  for (const std::u32string& line : lines) {
    int x = e.rc.left;
    for (char32_t c : line) {
      GlyphImage g;
      if (!face->Render(c, GlyphMode::AntiAliased, g)) {
        ADD_FAILURE() << "the font has no glyph for U+" << std::hex << static_cast<uint32_t>(c);
        return e;
      }
      // Black ink over what is there, by the glyph's coverage.
      for (int gy = 0; gy < g.height; ++gy)
        for (int gx = 0; gx < g.width; ++gx) {
          const int px = x + g.left + gx, py = y + g.top + gy;
          const uint32_t a = g.coverage[static_cast<size_t>(gy * g.width + gx)];
          if (!a || px < e.rc.left || px >= e.rc.right || py < e.rc.top || py >= e.rc.bottom) continue;
          uint32_t& d = e.frame[static_cast<size_t>(py * kFrameWidth + px)];
          uint32_t out = 0xFF000000u;
          for (int shift : {16, 8, 0}) out |= (((d >> shift) & 0xFF) * (255 - a) + 127) / 255 << shift;
          d = out;
        }
      x += g.advance;
    }
    y += kDlgTextHeight + 1;
  }
  for (uint32_t px : e.frame) e.inkPixels += px != kFace;
  return e;
}

// The question a second copy asks (Japanese, then English) shown as the
// program shows every box, once in a window of its own (no main window yet)
// and once in the hidden main window of start-up. On the X server's screen,
// the box's text area is pixel for pixel what the font layer draws for the
// same lines: the glyphs, not boxes, question marks or escapes.
TEST(BoxGlyphsOnX, JapaneseAndEnglishTextShowsTheDialogFontsGlyphs) {
  if (testsupport::RerunUnderVirtualX({.width = 1024, .height = 768, .blackRoot = true})) return;
  const char* const font = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
  ASSERT_TRUE(fs::exists(font)) << "fonts-ipafont-gothic is not installed";
  SetFixedFontFile(font);
  SetDlgTextPainter(nullptr);
  ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
  InstallDialogMessageBox();

  for (const bool inMainWindow : {false, true}) {
    SCOPED_TRACE(inMainWindow ? "in the main window" : "in a window of its own");
    HWND main = nullptr;
    if (inMainWindow) {
      constexpr uint32_t kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
      const RECT in = GetFrameInsets(kStyle, false);
      main = CreateMainWindow([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, "", kStyle, 100, 100,
                              kFrameWidth + in.left + in.right, kFrameHeight + in.top + in.bottom);
      ASSERT_NE(main, nullptr) << GetWindowError();
    }
    std::atomic<bool> opened{false};
    ExpectedText expected;  // written on this thread before `opened`
    SetDialogOpenedHook([&](HWND dlg) {
      if (const cDlgWindow* w = cDlgWindow::Find(dlg))
        expected = DrawWithTheFontLayer(*w, font,
                                        {U"既に起動しています。", U"実行中のプログラムを閉じて再起動しますか？", U"",
                                         U"Running this program now. Restart?"});
      opened = true;
    });
    int mismatched = -1, compared = 0;
    std::thread looker([&] {
      if (!testsupport::WaitFor([&] { return opened.load(); })) return;
      const testsupport::XWindowId xid = testsupport::FindSdlWindow();
      testsupport::VirtualDisplay x;
      if (!xid || !x.Ok()) return;
      const int w = expected.rc.right, h = expected.rc.bottom;
      // The picture reaches the screen a moment after the box opens.
      testsupport::WaitFor(
          [&] {
            const testsupport::ScreenPixels shot = x.ReadWindow(xid, w, h);
            if (shot.empty()) return false;
            mismatched = compared = 0;
            for (int y = expected.rc.top; y < h; ++y)
              for (int xx = expected.rc.left; xx < w; ++xx) {
                ++compared;
                mismatched += shot.At(xx, y) != (expected.frame[static_cast<size_t>(y * kFrameWidth + xx)] & 0xFFFFFF);
              }
            return mismatched == 0;
          },
          std::chrono::milliseconds(5000));
      testsupport::SendKeys(xid, "Return");
    });
    const int answer = ShowMessageBox(apptext::kRestartQuestion, apptext::kDoubleStart, MB_YESNO | MB_ICONQUESTION);
    looker.join();
    SetDialogOpenedHook({});
    EXPECT_TRUE(opened.load()) << "the box was not drawn with the dialog kit";
    EXPECT_EQ(answer, IDYES);
    // The font draws ink for the lines, and the screen shows exactly that.
    EXPECT_GT(expected.inkPixels, 0);
    EXPECT_GT(compared, 0);
    EXPECT_EQ(mismatched, 0) << "of " << compared << " pixels of the text area";
    if (main) DestroyWindow(main);
  }
  ShutdownWindowSystem();
  SetFixedFontFile("");
  SetDlgTextPainter(nullptr);
}

}  // namespace

namespace {

// The top-level windows on the X server (without a window manager, the
// root's children), by id.
std::set<std::string> TopLevelWindows() {
  std::set<std::string> ids;
  FILE* p = popen("xwininfo -root -children 2>/dev/null", "r");
  if (!p) return ids;
  char line[512];
  while (std::fgets(line, sizeof line, p)) {
    char id[64];
    if (std::sscanf(line, " %63s", id) == 1 && std::strncmp(id, "0x", 2) == 0) ids.insert(id);
  }
  pclose(p);
  return ids;
}

// The box's grey face somewhere down the middle of the window: a box is up.
bool BoxFaceShown(testsupport::XWindowId w) {
  testsupport::VirtualDisplay x;
  int width = 0, height = 0;
  if (!x.Ok() || !x.WindowSize(w, &width, &height)) return false;
  const testsupport::ScreenPixels shot = x.ReadWindow(w, width, height);
  if (shot.empty()) return false;
  for (int y = 0; y < height; ++y)
    if (shot.At(width / 2, y) == 0xD4D0C8) return true;
  return false;
}

void BrokenSoundTable(const fs::path& p) { WriteText(p / "data" / "database" / "Sound.dat", "xx"); }
// System.ini without its Exit line; Boot.dat says the drawing mode is chosen.
void IniWithoutExitLine(const fs::path& p) {
  WriteText(p / "System.ini", "Direct3D=1\nWindowMode=1\n");
  WriteBootAnswer(p, true);
}
void Untouched(const fs::path&) {}
void NoBlockPicture(const fs::path& p) { fs::remove(p / "bmp" / "Block.bmp"); }

struct SignalCase {
  const char* name;
  void (*prepare)(const fs::path& project);
  bool secondCopy;    // the box is a second copy's question while a first copy runs
  const char* title;  // UTF-8: the window's title while the box is up (the box's caption)
  int exitCode;       // a failed start-up or play still fails; a question or a warning ends as a close does
  const char* startFile = nullptr;  // played at once, so that the box comes during play
};

// A box at start-up is in a window titled with its caption, and SIGTERM
// while it is up ends the program as a close request does: the box goes, the
// program ends by itself with its exit code, and no window of ours (no box,
// no box process's window) is left on the screen.
TEST(BoxSigtermOnX, SigtermWhileABoxIsUpEndsTheProgramAndLeavesNoWindow) {
  if (testsupport::RerunUnderVirtualX({.width = 1024, .height = 768, .blackRoot = true})) return;
  ASSERT_FALSE(SampleProject().empty()) << "make-sample-project failed";
  const SignalCase cases[] = {
      {"a start-up error", BrokenSoundTable, false, "エラー", 1},
      {"a start-up warning", IniWithoutExitLine, false, "エラー", 0},
      {"the second copy's question", Untouched, true, "二重起動", 0},
      {"a picture missing during play", NoBlockPicture, false, nullptr, 1, "data/stg4/c01-1.stg4_000"},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp;
    const fs::path project = tmp.path() / "game";
    const fs::path runtime = tmp.path() / "runtime";
    CopyTree(SampleProject(), project);
    fs::create_directories(runtime);
    c.prepare(project);
    const fs::path log = project / "Report_Game.txt";
    std::unique_ptr<Process> first;
    if (c.secondCopy) {
      first = std::make_unique<Process>(std::vector<std::string>{project.string()}, XEnv(runtime),
                                        tmp.path() / "first.txt");
      ASSERT_TRUE(WaitForText(*first, log, "Start-up : done", 60)) << ReadText(log) << first->Stderr();
    }
    const std::set<std::string> before = TopLevelWindows();
    std::vector<std::string> args{project.string()};
    if (c.startFile) args.push_back(c.startFile);
    Process p(args, XEnv(runtime), tmp.path() / "err.txt");
    const testsupport::XWindowId w = testsupport::FindWindowOfProcess(p.Pid(), 30, true);
    ASSERT_NE(w, 0u) << "no window with the box\n" << p.Stderr();
    ASSERT_TRUE(testsupport::WaitFor([&] { return BoxFaceShown(w); })) << "no box in the window";
    // Shown before start-up has titled the window, the box lends it its caption.
    if (c.title) {
      EXPECT_EQ(WindowName(w), c.title);
    }
    kill(p.Pid(), SIGTERM);
    p.Wait(30);
    EXPECT_FALSE(p.signalled);
    EXPECT_EQ(p.exitCode, c.exitCode) << p.Stderr();
    if (c.startFile) {
      EXPECT_NE(p.Stderr().find("brindle: failed: bmp\\Block.bmp"), std::string::npos) << p.Stderr();
    }
    // The X server forgets a client's windows once it has seen it leave; a
    // window that stays belongs to a process of ours that outlived the program.
    std::set<std::string> after;
    testsupport::WaitFor([&] { return (after = TopLevelWindows()) == before; });
    EXPECT_EQ(after, before);
    if (first) {
      EXPECT_TRUE(first->Running()) << "the running copy was ended";
      kill(first->Pid(), SIGTERM);
      first->Wait(30);
      EXPECT_EQ(first->exitCode, 0) << first->Stderr();
    }
  }
}

}  // namespace
