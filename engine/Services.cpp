/*
 * Keeps one installed set of engine seams and hands each one out through an accessor that falls
 * back to a file-local silent object whenever the installed pointer is null, so callers always get
 * a reference. SetEngineServices copies the whole struct, so a later call replaces every seam at
 * once. The sound helpers go through WindowRequests, so they play nothing until a window seam is
 * installed.
 */
#include "engine/Services.h"

#include <cstdint>

#include "base/LoadTexts.h"
#include "data/SaveData.h"
#include "engine/Names.h"

namespace {
// Silent defaults: no window, no sound, a modal wait that ends at once.
class SilentWindow : public IWindowRequests {
 public:
  void PlaySound(int) override {}
  void PlayMusic(int, int) override {}
  void RequestClose() override {}
};
class SilentModal : public IModalLoop {
 public:
  void RunModalWait() override {}
};
class DefaultScene : public ISceneValues {
 public:
  int GameType() const override { return 0; }
  int FrameRate() const override { return 60; }
  bool StartedByEditor() const override { return false; }
  bool StartFilePlay() const override { return false; }
  void SetSceneMusic(int) override {}
};
class SilentErrors : public IErrorReporter {
 public:
  void ErrorBox(const std::string&, const std::string&) override {}
};
class NoKeys : public IKeyState {
 public:
  bool IsDown(Key) override { return false; }
};

SilentWindow g_silentWindow;
SilentModal g_silentModal;
DefaultScene g_defaultScene;
SilentErrors g_silentErrors;
NoKeys g_noKeys;
cEngineServices g_installed;
}  // namespace

// Only the pointers are copied: the objects they point to must live as long as any accessor may
// still return them.
void SetEngineServices(const cEngineServices& services) { g_installed = services; }
IWindowRequests& WindowRequests() { return g_installed.window ? *g_installed.window : g_silentWindow; }
IModalLoop& ModalLoop() { return g_installed.modal ? *g_installed.modal : g_silentModal; }
ISceneValues& SceneValues() { return g_installed.scene ? *g_installed.scene : g_defaultScene; }
IErrorReporter& ErrorReporter() { return g_installed.errors ? *g_installed.errors : g_silentErrors; }
IKeyState& KeyState() { return g_installed.keys ? *g_installed.keys : g_noKeys; }

void PlaySE(int slot) { WindowRequests().PlaySound(slot); }

void PlayStageSE(int n) {
  // The number is cut to 16 bits first, so 65536 becomes 0 and plays nothing, while 3 plays slot
  // 19.
  int16_t number = static_cast<int16_t>(n);
  if (number == 0) return;
  WindowRequests().PlaySound(number + kDatabaseSoundBase);
}

void RequestStageBgm(int n, int value) {
  // The extra value is stored whether or not a window seam is installed to play the music; kind 4
  // selects database music n.
  nm::save::MusicExtra(SaveData) = value;
  WindowRequests().PlayMusic(4, n);
}
