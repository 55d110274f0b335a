// ctest-label: app
// The main window's procedure on a headless window: the close protocol with
// and without the modal sub-loop running, the window placement written on
// close, the sound request's index check, and the music request table.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/dialogs/DialogTemplates.h"
#include "app/frame/App.h"
#include "app/frame/IniSettings.h"
#include "app/frame/MainWnd.h"
#include "app/frame/ProgramObjects.h"
#include "app/frame/SceneDirector.h"
#include "app/frame/WindowData.h"
#include "base/DlgWindow.h"
#include "data/Database.h"
#include "media/graphics/DDCore.h"
#include "media/graphics/DDDevice.h"
#include "platform/FileSystem.h"
#include "platform/Keyboard.h"
#include "platform/TextInput.h"
#include "platform/Window.h"
#include "tests/support/EngineFakes.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

namespace {

using namespace platform;

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateFolder("user_data");
    ASSERT_TRUE(InitWindowSystem()) << GetWindowError();
    HWND h = CreateMainWindow(StaticWndProc, "", WS_POPUP | WS_CAPTION, 100, 100, 646, 505);
    ASSERT_NE(h, nullptr) << GetWindowError();
    MainWnd.m_hWnd = h;
    MainWnd.Init();
    MainWndHandle = h;
  }
  void TearDown() override {
    if (HWND h = MainWndHandle.load()) DestroyWindow(h);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    SetWindowRequestHooks({});
    ShutdownWindowSystem();
    GameRunning = 0;
    IniSettings.WindowMode = 0;
  }
  // Dispatches what is queued for this thread; true when WM_QUIT came.
  bool Pump() {
    bool quit = false;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT)
        quit = true;
      else
        DispatchMessage(&m);
    }
    return quit;
  }
  testsupport::ProjectFolder dir_;
};

unsigned WaitForQuit(void*) {
  MSG m;
  while (testsupport::GetMessage(&m)) {
  }
  return 0;
}

TEST_F(MainWindow, CloseDuringTheModalLoopOnlyEndsThatLoop) {
  bool quitFlag = false;
  sWindowRequestHooks hooks;
  hooks.SetPlaySceneQuit = [&] { quitFlag = true; };
  SetWindowRequestHooks(hooks);
  ASSERT_TRUE(PauseWorker.Start(WaitForQuit, nullptr));
  while (!PostThreadMessage(PauseWorker.GetThreadId(), 0x8000, 0, 0)) std::this_thread::yield();
  SendMessage(MainWndHandle.load(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(quitFlag);
  PauseWorker.Wait();  // it ends on the WM_QUIT that the close posted
  EXPECT_NE(GetMainWindow(), nullptr);
  EXPECT_NE(MainWndHandle.load(), nullptr);

  // The next close (the play scene's) stops the threads and destroys the window.
  ASSERT_TRUE(GameWorker.Start(WaitForQuit, nullptr));
  while (!PostThreadMessage(GameWorker.GetThreadId(), 0x8000, 0, 0)) std::this_thread::yield();
  SendMessage(MainWndHandle.load(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(GameWorker.HasThread());
  EXPECT_EQ(MainWndHandle.load(), nullptr);
  EXPECT_EQ(MainWnd.m_hWnd, nullptr);
  EXPECT_TRUE(Pump());  // WM_DESTROY posted the quit
}

TEST_F(MainWindow, CloseInWindowModeSavesThePlacement) {
  IniSettings.WindowMode = 1;
  GameRunning = 1;
  SetWindowPos(MainWndHandle.load(), 120, 80, 646, 505);
  SendMessage(MainWndHandle.load(), WM_CLOSE, 0, 0);
  cWindowData stored;
  ASSERT_TRUE(stored.Load(kWindowDataPath));
  EXPECT_EQ(stored.m_nWidth, 646);
  EXPECT_EQ(stored.m_nHeight, 505);
  EXPECT_EQ(stored.m_bMaximised, 0);
}

// A placement that cannot be written (a folder in its place) is logged
// with the file and the reason; the close goes on.
TEST_F(MainWindow, CloseWithAPlacementThatCannotBeSavedLogsWhy) {
  testsupport::LogCapture log;
  IniSettings.WindowMode = 1;
  GameRunning = 1;
  std::filesystem::create_directories(dir_.path() / "user_data" / "Window.dat" / "inside");
  SendMessage(MainWndHandle.load(), WM_CLOSE, 0, 0);
  testsupport::FinishSavesHere();
  EXPECT_NE(
      log.Text().find("User file user_data\\Window.dat not saved: not put in place of the old file: Is a directory"),
      std::string::npos)
      << log.Text();
  EXPECT_EQ(MainWndHandle.load(), nullptr);
}

// A replay that cannot be written (its folder is missing) is logged and told
// in a box with the file and the reason by the game thread's next frame; play
// goes on.
TEST_F(MainWindow, AReplaySaveThatFailsIsLoggedAndTold) {
  testsupport::FakeEngineServices fake;
  testsupport::LogCapture log;
  sWindowRequestHooks hooks;
  hooks.ChooseReplaySaveFile = [](std::string& path) {
    path = "user_data\\rpl4\\Stage1.rpl4_791";
    return true;
  };
  hooks.SaveReplay = [](const std::string& path, WPARAM, platform::SaveOutcome told) {
    cWindowData record;
    platform::QueueSave(path, record.SaveToBytes(), 0666, std::move(told));
    return true;
  };
  SetWindowRequestHooks(hooks);
  DialogDone = 0;
  SendMessage(MainWndHandle.load(), kWmSaveReplay, 0, 0);
  EXPECT_EQ(DialogDone.load(), 1);
  ASSERT_TRUE(platform::WaitForAllSaves(60000));
  EXPECT_TRUE(fake.calls().empty());
  EXPECT_EQ(log.Text().find("not saved"), std::string::npos) << log.Text();
  SceneDirector.WaitFrame();
  const std::string reason = "no file can be made there: No such file or directory";
  EXPECT_NE(log.Text().find("Replay user_data\\rpl4\\Stage1.rpl4_791 not saved: " + reason), std::string::npos)
      << log.Text();
  // "の保存に失敗しました！"
  EXPECT_EQ(fake.calls(),
            (std::vector<std::string>{"error \x83G\x83\x89\x81[|user_data\\rpl4\\Stage1.rpl4_791 \x82\xcc\x95\xdb\x91"
                                      "\xb6\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81I\n" +
                                      reason}));
}

TEST_F(MainWindow, CloseBeforeTheGameRunsWritesNoPlacement) {
  IniSettings.WindowMode = 1;
  GameRunning = 0;
  SendMessage(MainWndHandle.load(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsRegularFile(kWindowDataPath));
}

TEST_F(MainWindow, EscPostsClose) {
  SendMessage(MainWndHandle.load(), WM_KEYDOWN, 0x1B, 0);
  MSG m;
  bool sawClose = false;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) sawClose |= m.message == WM_CLOSE;
  EXPECT_TRUE(sawClose);
}

TEST_F(MainWindow, SoundIndexOutsideTheTableIsReportedAndCloses) {
  testsupport::LogCapture log;
  SoundEntries.assign(20, DSDATA());
  SendMessage(MainWndHandle.load(), kWmPlaySound, 25, 0);
  EXPECT_NE(log.Text().find("err V[25] ( 20 , 284 )"), std::string::npos) << log.Text();
  MSG m;
  bool sawClose = false;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) sawClose |= m.message == WM_CLOSE;
  EXPECT_TRUE(sawClose);
  SoundEntries.clear();
}

TEST_F(MainWindow, NameEntryRequestEditsTheTargetAndReportsDone) {
  RegisterAppDialogTemplates();
  std::string name = "aaa";
  sWindowRequestHooks hooks;
  hooks.NameEntryTarget = [&] { return &name; };
  SetWindowRequestHooks(hooks);
  SetDialogOpenedHook([](HWND) {
    PostTextCommit(MainWndHandle.load(), "xy");
    PostMessage(MainWndHandle.load(), WM_KEYDOWN, VK_RETURN, 1);
    PostMessage(MainWndHandle.load(), WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC0000001u));
  });
  NameEntryDone = 0;
  // From a game thread, as the ranking registration sends it.
  std::thread sender([] { SendWindowRequest(kWmNameEntry, 0, 0, &NameEntryDone); });
  const auto until = std::chrono::steady_clock::now() + testsupport::kWaitDeadline;
  while (!NameEntryDone.load() && std::chrono::steady_clock::now() < until) WaitMessage(10);
  sender.join();
  SetDialogOpenedHook({});
  EXPECT_EQ(NameEntryDone.load(), 1);
  EXPECT_EQ(name, "xy");
}

// The game waits out of the focus only once the window has had it.
TEST_F(MainWindow, ActivationFollowsTheMessage) {
  AppHadFocus = 0;
  SendMessage(MainWndHandle.load(), WM_ACTIVATEAPP, 0, 0);
  EXPECT_FALSE(GameWaitsForTheFocus());
  SendMessage(MainWndHandle.load(), WM_ACTIVATEAPP, 1, 0);
  EXPECT_EQ(AppActive.load(), 1);
  EXPECT_FALSE(GameWaitsForTheFocus());
  SendMessage(MainWndHandle.load(), WM_ACTIVATEAPP, 0, 0);
  EXPECT_EQ(AppActive.load(), 0);
  EXPECT_TRUE(GameWaitsForTheFocus());
}

// A full screen under Direct3D asks for a device restore each time it
// becomes active. A device that was not lost keeps its pictures; one that
// was lost comes back, and frames drawn after either reach the screen.
TEST_F(MainWindow, FullScreenActivationRestoresOnlyALostDevice) {
  std::vector<uint32_t> shown;
  DDSetPresentSink([&](const uint32_t* argb, int w, int h) { shown.assign(argb, argb + size_t(w) * h); });
  ASSERT_TRUE(DDInit({.bUseD3D = 1, .hWnd = MainWndHandle.load(), .width = 640, .height = 480, .bpp = 32}));
  SceneDirector.m_Startup.m_bWindowed = 0;
  DDSURFACEDATA picture;
  ASSERT_TRUE(DDCreateSurface(&picture, 8, 8, 0, 0, DTMEMORYTYPE_VIDEO_RT, 0, 0));
  PalTable[1] = {0x11, 0x22, 0x33, 0};
  PalTable[2] = {0x44, 0x55, 0x66, 0};
  DDFillRect(&picture, 0, 0, 8, 8, 1);
  // Draws a frame from the picture and returns the pixel it put on screen.
  auto presented = [&]() -> uint32_t {
    shown.clear();
    if (!DDBlt(&BackBuffer, 0, 0, 8, 8, &picture, 0, 0, 0) || DDFlip(60, 0, nullptr) != 1 ||
        shown.size() != 640u * 480u)
      return 0;
    return shown[4 * 640 + 4] & 0xFFFFFFu;
  };
  const struct {
    const char* what;
    bool lose;
    uint32_t picture;  // what the picture holds after the activation
  } steps[] = {
      {"the first activation", false, 0x112233},
      {"an activation after the focus went elsewhere", false, 0x112233},
      // A restored render target comes back cleared to the transparent colour.
      {"an activation after the device was lost", true, 0x000000},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    SendMessage(MainWndHandle.load(), WM_ACTIVATEAPP, 0, 0);
    if (step.lose) DDSimulateDeviceLoss(false);
    SendMessage(MainWndHandle.load(), WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(AppActive.load(), 1);
    EXPECT_EQ(presented(), step.picture);
    EXPECT_EQ(DDFillRect(&picture, 0, 0, 8, 8, 2), 1);
    EXPECT_EQ(presented(), 0x445566u) << "drawing goes on";
    DDFillRect(&picture, 0, 0, 8, 8, 1);
  }
  DDReleaseSurface(&picture);
  DDEnd();
  DDSetPresentSink(nullptr);
  SendMessage(MainWndHandle.load(), WM_ACTIVATEAPP, 0, 0);
}

// ---- the music request, decided on the data

cVector<cBgm> Tunes(int n) {
  cVector<cBgm> v;
  for (int i = 0; i < n; ++i) {
    cBgm b;
    b.m_File = i ? "bgm\\t" + std::to_string(i) + ".mid" : "";
    v.push_back(b);
  }
  return v;
}

TEST(MusicRequest, Table) {
  const cVector<int32_t> scene(std::vector<int32_t>{2, 0, 3, 1});
  const cVector<uint8_t> loops(std::vector<uint8_t>{1, 0, 0, 1});
  const cVector<cBgm> tunes = Tunes(4);
  struct Case {
    const char* name;
    WPARAM kind;
    LPARAM number;
    sMusicAction::Kind action;
    int slot;
    const char* file;
    int loop;
    bool error;
  } cases[] = {
      {"title plays its tune with its loop flag", 0, 0, sMusicAction::kPlay, 0, "bgm\\t2.mid", 1, false},
      {"a scene entry 0 stops the music", 1, 0, sMusicAction::kStop, 0, "", 0, false},
      {"options", 3, 0, sMusicAction::kPlay, 3, "bgm\\t1.mid", 1, false},
      {"stage music with the stored loop flag", 4, 2, sMusicAction::kPlay, 4, "bgm\\t2.mid", 7, false},
      {"stage music 0 stops", 4, 0, sMusicAction::kStop, 4, "", 7, false},
      {"stage music outside the list uses entry 0", 4, 9, sMusicAction::kPlay, 4, "", 7, true},
      {"another kind does nothing", 5, 1, sMusicAction::kNone, 0, "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sMusicAction a = DecideMusic(c.kind, c.number, scene, loops, tunes, 7);
    EXPECT_EQ(a.action, c.action);
    if (c.action != sMusicAction::kNone && !(c.kind <= 3 && c.action == sMusicAction::kStop)) {
      EXPECT_EQ(a.slot, c.slot);
      EXPECT_EQ(a.file, c.file);
      EXPECT_EQ(a.loop, c.loop);
    }
    EXPECT_EQ(a.indexError, c.error);
  }
}

TEST(MusicRequest, SceneListTooShortReportsTheIndex) {
  const cVector<int32_t> scene(std::vector<int32_t>{2});
  const cVector<uint8_t> loops(std::vector<uint8_t>{1});
  const sMusicAction a = DecideMusic(2, 0, scene, loops, Tunes(3), 0);
  EXPECT_TRUE(a.indexError);
  EXPECT_EQ(a.errIndex, 2);
  EXPECT_EQ(a.errSize, 1);
  EXPECT_EQ(a.errElement, 4);
  EXPECT_EQ(a.action, sMusicAction::kPlay);  // entry 0 of each list stands in
  EXPECT_EQ(a.file, "bgm\\t2.mid");
}

}  // namespace
