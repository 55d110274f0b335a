/*
 * Connects the play scene to the main window: a scene factory that builds cPlayScene for the play
 * mode, and the replay-save hooks.
 */
#include <new>

#include "app/frame/MainWnd.h"
#include "app/frame/SceneDirector.h"
#include "app/play/PlayScene.h"
#include "app/play/ReplayRequests.h"
#include "data/Replay.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "engine/Names.h"

sWindowRequestHooks PlaySceneWindowHooks() {
  sWindowRequestHooks hooks;
  hooks.ChooseReplaySaveFile = [](std::string& path) {
    return ChooseReplaySaveFile(path, nm::save::StageBaseName(SaveData)) != 0;
  };
  hooks.SaveReplay = [](const std::string& path, platform::WPARAM which, platform::SaveOutcome told) {
    // Request 0 saves the current attempt with ReplaySave, and any other value saves the previous
    // one with PrevReplaySave.
    cReplay& r = which == 0 ? Replay : PrevReplay;
    const cSaveData& save = which == 0 ? ReplaySave : PrevReplaySave;
    return r.SaveFile(path, Stage, StageCopy, save, std::move(told));
  };
  return hooks;
}

void InstallPlayScene(std::function<cScene*(int32_t mode)> others) {
  SetSceneFactory([others](int32_t mode) -> cScene* {
    // With nothrow, an allocation failure gives the factory's caller a null scene instead of an
    // exception.
    if (mode == kModePlay) return new (std::nothrow) cPlayScene();
    if (others) return others(mode);
    return new (std::nothrow) cStandInScene(mode);
  });
  SetWindowRequestHooks(PlaySceneWindowHooks());
}
