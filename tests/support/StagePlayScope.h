#pragma once
// A test playing a stage built in code: saves the stage, the system data and
// the game's save, plays without a replay with one player's input, and when
// the scope ends lets go of the running world and puts the three back.
// Declared after the world a fixture plays, so that it ends first.
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/World.h"
#include "tests/support/EngineFakes.h"

namespace testsupport {

class StagePlayScope {
 public:
  StagePlayScope() : stage_(Stage), system_(SystemData), save_(SaveData) {
    SystemData.m_Replay = 0;
    PlayerInput.assign(1, cInput());
  }
  ~StagePlayScope() {
    ReleaseRunningWorld();
    Stage = stage_;
    SystemData = system_;
    SaveData = save_;
  }
  StagePlayScope(const StagePlayScope&) = delete;
  StagePlayScope& operator=(const StagePlayScope&) = delete;

 private:
  cStage stage_;
  cSystem system_;
  cSaveData save_;
};

}  // namespace testsupport
