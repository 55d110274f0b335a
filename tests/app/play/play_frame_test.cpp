// ctest-label: play
// The Play state's ways out before the frame's rules run: the close request,
// the pause key and a replay save each end the frame without counting it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/frame/SceneDirector.h"
#include "app/play/PlayScene.h"
#include "app/play/ReplayRequests.h"
#include "data/Replay.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/Names.h"
#include "tests/support/EngineFakes.h"

namespace {

class PlayStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Player.resize(1);
    PlayerInput.resize(1);
    savedSteps_ = Stage.m_SubSteps;
    Stage.m_SubSteps = 0;  // no sub-step: only the frame's own work
    scene_.SetSceneState(cPlayScene::kPlay, 0);
    scene_.m_bNoTimeLimit = 1;
    ReplayKeys = ReplayKeyState();
    SceneDirector.m_nTitleItem = 0;
  }
  void TearDown() override {
    Stage.m_SubSteps = savedSteps_;
    nm::sys::ReplayRecording(SystemData) = 0;
    Replay.Clear();
    Player.clear();
    ReplayKeys = ReplayKeyState();
  }
  bool Called(const std::string& c) const {
    return std::find(fake_.calls().begin(), fake_.calls().end(), c) != fake_.calls().end();
  }
  testsupport::FakeEngineServices fake_;
  cPlayScene scene_;
  int32_t savedSteps_ = 0;
};

TEST_F(PlayStateTest, QuitPostsCloseAndNothingElse) {
  scene_.m_bQuit = 1;
  fake_.keysDown[IKeyState::kSpace] = true;
  scene_.Play();
  EXPECT_EQ(fake_.calls(), std::vector<std::string>{"close"});
  EXPECT_EQ(scene_.m_nPlayFrames, 0);
  EXPECT_EQ(scene_.m_nState, cPlayScene::kPlay);
}

TEST_F(PlayStateTest, SpacePausesAndRemembersTheState) {
  fake_.keysDown[IKeyState::kSpace] = true;
  scene_.m_nSubState = 3;
  scene_.Play();
  EXPECT_TRUE(Called("sound 4"));
  EXPECT_EQ(scene_.m_nState, cPlayScene::kPause);
  EXPECT_EQ(scene_.m_nSubState, 0);
  EXPECT_EQ(scene_.m_nSavedState, cPlayScene::kPlay);
  EXPECT_EQ(scene_.m_nSavedSubState, 3);
  EXPECT_EQ(scene_.m_nPlayFrames, 0);
}

TEST_F(PlayStateTest, ReplaySaveEndsTheFrame) {
  nm::sys::ReplayRecording(SystemData) = 1;
  Replay.RecordFrame(0, 0);
  fake_.keysDown[IKeyState::kF1] = true;
  scene_.Play();
  EXPECT_EQ(scene_.m_nPlayFrames, 0);
  fake_.keysDown[IKeyState::kF1] = false;
  scene_.Play();
  EXPECT_EQ(scene_.m_nPlayFrames, 1);
  EXPECT_EQ(scene_.m_nState, cPlayScene::kPlay);
}

TEST_F(PlayStateTest, HeldButtonsAreIgnoredUntilReleased) {
  scene_.m_bHoldButtons = 1;
  PlayerInput[0].m_wButton = 1;
  scene_.Play();
  EXPECT_EQ(PlayerInput[0].m_wButton, 0);
  EXPECT_EQ(scene_.m_bHoldButtons, 1);
  PlayerInput[0].m_wButton = 0;
  scene_.Play();
  EXPECT_EQ(scene_.m_bHoldButtons, 0);
  PlayerInput[0].m_wButton = 1;
  scene_.Play();
  EXPECT_EQ(PlayerInput[0].m_wButton, 1);
}

// The frame holds back the buttons of the hero's own input record and leaves
// any other record of the program alone.
TEST_F(PlayStateTest, HeldButtonsAreTakenFromTheHerosInput) {
  cInput heroInput;
  Player[0].m_lpInput = &heroInput;
  scene_.m_bHoldButtons = 1;
  heroInput.m_wButton = 1;
  PlayerInput[0].m_wButton = 2;
  scene_.Play();
  EXPECT_EQ(heroInput.m_wButton, 0);
  EXPECT_EQ(PlayerInput[0].m_wButton, 2);
  EXPECT_EQ(scene_.m_bHoldButtons, 1);
  heroInput.m_wButton = 0;
  scene_.Play();
  EXPECT_EQ(scene_.m_bHoldButtons, 0);
  Player[0].m_lpInput = nullptr;
}

// The pause menu's button 1 is read from the hero's own input record.
TEST_F(PlayStateTest, PauseReadsTheHerosInput) {
  cInput own;
  Player[0].m_lpInput = &own;
  scene_.SetSceneState(cPlayScene::kPause, 0);
  PlayerInput[0].m_wButton = 1;
  scene_.Pause();
  EXPECT_FALSE(Called("sound 1"));
  own.m_wButton = 1;
  scene_.Pause();
  EXPECT_TRUE(Called("sound 1"));
  Player[0].m_lpInput = nullptr;
}

}  // namespace
