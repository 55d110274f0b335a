/*
 * Adapts the engine's service interfaces to this program. Four stateless adapters forward sound,
 * music and close requests to the main window, scene values to the scene director and play scene,
 * errors to message boxes, and key queries to the keyboard state. InstallEngineServices packs them
 * into one set and sets it, then installs the play scene, the start-up hooks and the title scene,
 * in that order. RemoveEngineServices swaps in an empty set.
 */
#include "app/EngineWiring.h"

#include <algorithm>

#include "app/frame/MainWnd.h"
#include "app/frame/PaletteVariants.h"
#include "app/frame/SceneDirector.h"
#include "app/play/PlayScene.h"
#include "app/scenes/MenuScenes.h"
#include "app/scenes/TitleScene.h"
#include "base/Log.h"
#include "engine/EngineTables.h"
#include "engine/Services.h"
#include "media/graphics/DDCore.h"
#include "platform/Keyboard.h"
#include "platform/MessageBox.h"

namespace {

class AppWindowRequests : public IWindowRequests {
 public:
  void PlaySound(int slot) override {
    SendWindowRequest(kWmPlaySound, static_cast<platform::WPARAM>(slot), 0, nullptr);
  }
  void PlayMusic(int kind, int number) override {
    SendWindowRequest(kWmPlayMusic, static_cast<platform::WPARAM>(kind), number, nullptr);
  }
  // Posted rather than sent: the close is queued for the main window and the call returns at once,
  // whichever thread asks.
  void RequestClose() override { platform::PostMessage(MainWndHandle.load(), platform::WM_CLOSE, 0, 0); }
};

class AppSceneValues : public ISceneValues {
 public:
  int GameType() const override { return SceneDirector.m_nGameType; }
  int FrameRate() const override { return SceneDirector.m_nFrameRate; }
  bool StartedByEditor() const override { return LaunchedByEditor.load() != 0; }
  bool StartFilePlay() const override { return SceneDirector.m_Startup.m_bStartFilePlay.load() != 0; }
  void SetSceneMusic(int index) override { SceneDirector.m_nSceneBgm = index; }
  bool RankingsOn() const override { return SceneDirector.m_bRankings != 0; }
  bool IsFinalStage(int part) const override {
    // A null PlayScene, or one that is not a cPlayScene, counts as the final stage.
    auto* scene = dynamic_cast<cPlayScene*>(PlayScene);
    return !scene || scene->IsFinalStage(part) != 0;
  }
  void SetFrameRate(int fps) override { SceneDirector.m_nFrameRate = fps; }
  void RestorePalette() override {
    // Only an 8-bit screen has a palette to restore: the 256 saved entries are copied into the
    // working table and, when a palette object exists, loaded into it.
    if (DDSettings.nBpp != 8) return;
    std::copy(PalTable, PalTable + 256, PalWork);
    if (lpDDPalette) lpDDPalette->SetEntries(0, 256, PalWork);
  }
};

class AppErrors : public IErrorReporter {
 public:
  void ErrorBox(const std::string& text, const std::string& caption) override {
    MessageBoxSafe(text, caption, platform::MB_OK | platform::MB_ICONERROR);
  }
  void OutOfMemory() override { OutOfMemoryExit(); }
};

class AppKeys : public IKeyState {
 public:
  bool IsDown(Key key) override {
    // An unlisted key falls back to space; the 0x8000 bit of GetAsyncKeyState is set while the key
    // is held.
    int vk = platform::VK_SPACE;
    switch (key) {
      case kF1: vk = platform::VK_F1; break;
      case kF2: vk = platform::VK_F2; break;
      case kF3: vk = platform::VK_F3; break;
      case kSpace: vk = platform::VK_SPACE; break;
    }
    return (platform::GetAsyncKeyState(vk) & 0x8000) != 0;
  }
};

// The adapters hold no state; their addresses are handed to the engine and stay valid for the
// whole run.
AppWindowRequests g_window;
AppSceneValues g_scene;
AppErrors g_errors;
AppKeys g_keys;

}  // namespace

cEngineServices DirectorServices(IWindowRequests* window, IErrorReporter* errors) {
  cEngineServices s;
  s.window = window;
  // The scene adapter is always the shared one; keys and modal keep their defaults here.
  s.scene = &g_scene;
  s.errors = errors;
  return s;
}

void InstallEngineServices() {
  cEngineServices s = DirectorServices(&g_window, &g_errors);
  s.keys = &g_keys;
  s.modal = &PlaySceneModalLoop();
  SetEngineServices(s);
  InstallPlayScene(NewMenuScene);
  // The engine's tables, filled at start-up (the runtime tables once the
  // database is loaded), and the palette variant of an 8-bit screen.
  sStartupHooks hooks;
  hooks.BuildParamTable = InstallEngineTables;
  hooks.BuildRuntimeTables = BuildEngineRuntimeTables;
  // Turns LoadHbtPalette's int answer into the hook's bool.
  hooks.LoadHbtPalette = [](int palette) { return LoadHbtPalette(palette) != 0; };
  SceneDirector.m_Startup.SetHooks(hooks);
  // After the tables: the title adds its free-play start to the same hooks.
  InstallTitleScene();
}

// The engine's services become a default-constructed set, dropping the pointers to these adapters.
void RemoveEngineServices() { SetEngineServices(cEngineServices()); }

sEngineWiring PlayerWiring() { return {InstallEngineServices, RemoveEngineServices}; }
