// ctest-label: play
// The stage end: how long the clear picture holds the scene, when button 1
// is taken, and what leaving a challenge stage keeps in the save data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/frame/SceneDirector.h"
#include "app/play/MenuCursor.h"
#include "app/play/PlayScene.h"
#include "app/play/PlayTransitions.h"
#include "data/Option.h"
#include "data/Ranking.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/World.h"
#include "platform/FileSystem.h"
#include "tests/support/EngineFakes.h"
#include "tests/support/TestSupport.h"

namespace {

class StageEndState : public ::testing::Test {
 protected:
  void SetUp() override {
    PlayerInput.assign(1, cInput());
    autoEnd_ = Stage.m_AutoEnd;
    showClear_ = nm::stage::ShowClear(Stage);
    titleItem_ = SceneDirector.m_nTitleItem;
    rankings_ = SceneDirector.m_bRankings;
    replay_ = nm::sys::ReplayRecording(SystemData);
    rankMode_ = OptionData.m_RankMode;
    save_ = SaveData;
    nm::sys::ReplayRecording(SystemData) = 0;
    OptionData.m_RankMode = 0;
    SceneDirector.m_bRankings = 0;
    // Free play without chaining: leaving starts the same file again.
    SceneDirector.m_nTitleItem = 3;
    nm::save::NextPartChain(SaveData) = 0;
    scene_.SetSceneState(cPlayScene::kStageEnd, 0);
  }
  void TearDown() override {
    Stage.m_AutoEnd = autoEnd_;
    nm::stage::ShowClear(Stage) = showClear_;
    SceneDirector.m_nTitleItem = titleItem_;
    SceneDirector.m_bRankings = rankings_;
    nm::sys::ReplayRecording(SystemData) = replay_;
    OptionData.m_RankMode = rankMode_;
    SaveData = save_;
    PlayerInput.clear();
  }
  // One StageEnd frame; button 1 newly pressed when `press`.
  void Frame(bool press) {
    cInput& in = PlayerInput[0];
    in.m_wButton = press ? 1 : 0;
    in.m_wDir = 0;
    in.m_wDirTrail = 0;
    in.m_bTriggerLatch = 0;
    in.m_nRepeatH = in.m_nRepeatV = 0;
    scene_.StageEnd();
  }
  // The frame (1-based) on which the state is left, pressing from `pressFrom` on.
  int FramesToLeave(int pressFrom) {
    for (int f = 1; f <= 400; ++f) {
      Frame(f >= pressFrom);
      if (scene_.m_nState != cPlayScene::kStageEnd) return f;
    }
    return -1;
  }

  testsupport::FakeEngineServices fake_;
  cPlayScene scene_;
  int32_t autoEnd_ = 0, showClear_ = 0, titleItem_ = 0, rankings_ = 0, replay_ = 0, rankMode_ = 0;
  cSaveData save_;
};

// The clear picture adds 4 to the counter each frame and the state is left
// once it reaches 200: frame f sees 4 (f - 1), so frames 1..50 show the
// picture and frame 51 is the first that may leave. Without the picture the
// first frame sets 200, so the second may leave.
TEST_F(StageEndState, FramesBeforeTheStateIsLeft) {
  struct Case {
    int autoEnd, showClear, pressFrom, leavesOn;
  } const cases[] = {
      {1, 1, 1000, 51},                 // automatic end: no key needed
      {1, 0, 1000, 2},  {0, 1, 1, 51},  // button 1 held from the start is taken on frame 51
      {0, 1, 60, 60},                   // a later press is taken at once
      {0, 0, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("auto " + std::to_string(c.autoEnd) + " clear " + std::to_string(c.showClear) + " press " +
                 std::to_string(c.pressFrom));
    Stage.m_AutoEnd = c.autoEnd;
    nm::stage::ShowClear(Stage) = c.showClear;
    scene_.SetSceneState(cPlayScene::kStageEnd, 0);
    fake_.ClearCalls();
    EXPECT_EQ(FramesToLeave(c.pressFrom), c.leavesOn);
    EXPECT_EQ(scene_.m_nState, cPlayScene::kFadeOut);
    EXPECT_EQ(scene_.m_nSubState, 0);
    EXPECT_EQ(scene_.m_nStateFrames, 0);
    EXPECT_EQ(SceneDirector.m_nNextMode, kModePlay);
    // Leaving by button 1 sounds the confirmation; the automatic end is silent.
    const std::vector<std::string> sounds =
        c.autoEnd ? std::vector<std::string>{} : std::vector<std::string>{"sound 1"};
    EXPECT_EQ(fake_.calls(), sounds);
  }
}

// The button that leaves is read from the hero's own input record: player
// 1's record held down leaves nothing while the hero's is idle.
TEST_F(StageEndState, TheButtonIsReadFromTheHerosInput) {
  Stage.m_AutoEnd = 0;
  nm::stage::ShowClear(Stage) = 0;
  cInput own;
  Player.assign(1, cHero());
  Player[0].m_lpInput = &own;
  scene_.SetSceneState(cPlayScene::kStageEnd, 0);
  EXPECT_EQ(FramesToLeave(1), -1);
  own.m_wButton = 1;
  scene_.StageEnd();
  EXPECT_EQ(scene_.m_nState, cPlayScene::kFadeOut);
  Player.clear();
}

// Game over's button 1 is read from the hero's own input record too.
TEST_F(StageEndState, GameOverReadsTheHerosInput) {
  cInput own;
  Player.assign(1, cHero());
  Player[0].m_lpInput = &own;
  scene_.SetSceneState(cPlayScene::kGameOver, 0);
  PlayerInput[0].m_wButton = 1;
  scene_.GameOver();
  EXPECT_EQ(scene_.m_nState, cPlayScene::kGameOver);
  own.m_wButton = 1;
  scene_.GameOver();
  EXPECT_EQ(scene_.m_nState, cPlayScene::kFadeOut);
  EXPECT_EQ(SceneDirector.m_nNextMode, kModeTitle);
  Player.clear();
}

// The continue menu's button 1 is read from the hero's own input record:
// on its second row it goes back to the world map.
TEST_F(StageEndState, ContinueReadsTheHerosInput) {
  cInput own;
  Player.assign(1, cHero());
  Player[0].m_lpInput = &own;
  scene_.SetSceneState(cPlayScene::kContinue, 0);
  scene_.Continue();  // the menu opens on its first row
  MenuCursor.Current().nRow = 1;
  PlayerInput[0].m_wButton = 1;
  scene_.Continue();
  EXPECT_EQ(scene_.m_nState, cPlayScene::kContinue);
  own.m_wButton = 1;
  scene_.Continue();
  EXPECT_EQ(scene_.m_nState, cPlayScene::kFadeOut);
  EXPECT_EQ(SceneDirector.m_nNextMode, kModeWorldMap);
  MenuCursor.Current().nRow = 0;
  Player.clear();
}

TEST_F(StageEndState, ThePictureCounterStepsByFour) {
  Stage.m_AutoEnd = 1;
  nm::stage::ShowClear(Stage) = 1;
  Frame(false);
  EXPECT_EQ(scene_.m_nStateFrames, 4);
  EXPECT_EQ(scene_.m_nSubState, 1);
  Frame(false);
  EXPECT_EQ(scene_.m_nStateFrames, 8);
}

TEST_F(StageEndState, SpacePausesUnlessTheEndIsAutomatic) {
  nm::stage::ShowClear(Stage) = 1;
  fake_.keysDown[IKeyState::kSpace] = true;
  Stage.m_AutoEnd = 1;
  Frame(false);
  EXPECT_EQ(scene_.m_nState, cPlayScene::kStageEnd);

  Stage.m_AutoEnd = 0;
  Frame(false);
  EXPECT_EQ(scene_.m_nState, cPlayScene::kPause);
  EXPECT_EQ(scene_.m_nSavedState, cPlayScene::kStageEnd);
  EXPECT_EQ(scene_.m_nSavedSubState, 1);
}

// Leaving a cleared challenge stage (title item 2, no next part).
class ChallengeClear : public ::testing::Test {
 protected:
  void SetUp() override {
    save_ = SaveData;
    titleItem_ = SceneDirector.m_nTitleItem;
    count_ = SystemData.m_ChallengeCount;
    SceneDirector.m_nTitleItem = 2;
    SystemData.m_ChallengeCount = 3;
    SaveData = cSaveData();
    nm::save::NextPartChain(SaveData) = 0;
    nm::save::Part(SaveData) = 6;
    SaveData.m_ChallengeRecords.resize(3);
  }
  void TearDown() override {
    SaveData = save_;
    SceneDirector.m_nTitleItem = titleItem_;
    SystemData.m_ChallengeCount = count_;
  }

  testsupport::ProjectFolder dir_{"user_data/challenge"};
  testsupport::FakeEngineServices fake_;
  cSaveData save_;
  int32_t titleItem_ = 0;
  int32_t count_ = 0;
};

TEST_F(ChallengeClear, OpensTheNextStageAndKeepsTheBestAndTheSum) {
  struct Case {
    int stage, open, best, sum, score;  // before
    int wantBest, wantSum, wantOpen;
  } const cases[] = {
      {2, 2, 300, 1000, 500, 500, 1200, 3},  // better: the sum grows by 200, stage 3 opens
      {2, 2, 300, 1000, 200, 300, 1000, 3},  // worse: best and sum kept
      {2, 2, 300, 1000, 300, 300, 1000, 3},  // equal: kept
      {1, 3, 0, 50, 40, 40, 90, 3},          // an earlier stage: nothing more opens
      {3, 3, 0, 0, 70, 70, 70, 3},           // the last stage: capped at the 3 stages
      {2, 1, 0, 0, 10, 10, 10, 3},           // beyond the opened ones: n + 1
      {1, 1, 0, 0, 10, 10, 10, 2},           // the first stage opens the second only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("stage " + std::to_string(c.stage) + " score " + std::to_string(c.score));
    cSaveData& s = SaveData;
    for (cChallengeRecord& r : s.m_ChallengeRecords) r = cChallengeRecord();
    nm::save::StageIndex(s) = c.stage;
    nm::save::ChallengeOpenCount(s) = c.open;
    s.m_ChallengeRecords[c.stage - 1].m_Best = c.best;
    nm::save::MapTotalScore(s) = c.sum;
    nm::save::TotalScore(s) = c.score;
    cPlayScene scene;
    EXPECT_EQ(scene.LoadNextStage(), kModeChallenge);

    const cChallengeRecord& r = s.m_ChallengeRecords[c.stage - 1];
    EXPECT_EQ(r.m_Cleared, 1);
    EXPECT_EQ(r.m_Best, c.wantBest);
    EXPECT_EQ(nm::save::MapTotalScore(s), c.wantSum);
    EXPECT_EQ(nm::save::ChallengeOpenCount(s), c.wantOpen);
    EXPECT_EQ(nm::save::Part(s), 6);
    for (int i = 0; i < 3; ++i) {
      if (i != c.stage - 1) {
        EXPECT_EQ(s.m_ChallengeRecords[i].m_Cleared, 0) << "record " << i;
      }
    }

    // What was kept is on disk.
    cSaveData back;
    ASSERT_TRUE(back.Load("user_data\\challenge\\Challenge.dat"));
    ASSERT_EQ(back.m_ChallengeRecords.size(), 3u);
    EXPECT_EQ(back.m_ChallengeRecords[c.stage - 1].m_Cleared, 1);
    EXPECT_EQ(back.m_ChallengeRecords[c.stage - 1].m_Best, c.wantBest);
    EXPECT_EQ(nm::save::MapTotalScore(back), c.wantSum);
    EXPECT_EQ(nm::save::ChallengeOpenCount(back), c.wantOpen);
  }
}

// Leaving a cleared story stage keeps its score as the best under the stage's
// own key with the node's start-variable tag: data\stg4\Forest-1.stg4_000
// with number 7 and value 2 is "data\stg4\Forest_c007_2.", read back by that
// key; the plain stage's record is another one and keeps its own best.
TEST(StoryClear, TheBestScoreIsKeptUnderTheStagesTaggedKey) {
  const cSaveData save = SaveData;
  const int32_t titleItem = SceneDirector.m_nTitleItem;
  testsupport::FakeEngineServices fake;
  SetStageNodeClearAction({});  // back to the map
  SceneDirector.m_nTitleItem = kTitleNewStory;
  SaveData = cSaveData();
  SaveData.Reset();
  SaveData.UpdateStageRecord("data\\stg4\\Forest.", "data\\stg4\\Forest.", 0, 0, 0, 99);
  SaveData.SetStageName("data\\stg4\\Forest-1.stg4_000", 1, 7, 2);
  nm::save::NextPartChain(SaveData) = 0;
  nm::save::StageIndex(SaveData) = 3;
  nm::save::TotalScore(SaveData) = 1234;
  cPlayScene scene;
  EXPECT_EQ(scene.LoadNextStage(), kModeWorldMap);
  ASSERT_GT(SaveData.m_Switches.size(), 3u);
  EXPECT_EQ(SaveData.m_Switches[3], 1) << "the stage's switch";
  EXPECT_EQ(SaveData.GetStageBest("data\\stg4\\Forest_c007_2."), 1234);
  EXPECT_EQ(SaveData.GetStageBest("data\\stg4\\Forest."), 99);
  ASSERT_EQ(SaveData.m_StageRecords.size(), 2u);
  const cStageRecord& r = SaveData.m_StageRecords[1];
  EXPECT_EQ(r.m_StageKey, "data\\stg4\\Forest_c007_2.");
  EXPECT_EQ(r.m_StageFile, "data\\stg4\\Forest.");
  EXPECT_EQ(r.m_Place[0], 1);
  EXPECT_EQ(r.m_Place[1], 7);
  EXPECT_EQ(r.m_Place[2], 2);
  EXPECT_EQ(r.m_Best, 1234);
  SaveData = save;
  SceneDirector.m_nTitleItem = titleItem;
}

// A new ranking place is written at once: the "registered" sound follows a
// save that worked; one that fails (a file where the ranking folder should
// be) is told in a box with the file and the reason, without the sound.
TEST(RankingPlace, SavedWithTheSoundOrToldInABox) {
  const cSaveData save = SaveData;
  const int32_t gameType = SceneDirector.m_nGameType;
  const cRanking ranking = Ranking;
  testsupport::ProjectFolder dir({"user_data/free"});
  SceneDirector.m_nGameType = 2;
  SaveData = cSaveData();
  nm::save::StageBaseName(SaveData) = "Stage1.";
  {
    testsupport::FakeEngineServices fake;
    EXPECT_TRUE(SaveRankingPlace());
    // The sound follows the save once it is made.
    EXPECT_TRUE(fake.calls().empty());
    testsupport::FinishSavesHere();
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{"sound 16"}));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "user_data" / "free" / "Stage1.rkg"));
  }
  std::filesystem::remove_all(dir.path() / "user_data" / "free");
  testsupport::WriteFileBytes(dir.path() / "user_data" / "free", {'x'});
  testsupport::FakeEngineServices fake;
  EXPECT_TRUE(SaveRankingPlace());  // handed over; the disk refuses it
  EXPECT_TRUE(fake.calls().empty());
  testsupport::FinishSavesHere();
  // "の保存に失敗しました！"
  EXPECT_EQ(fake.calls(), (std::vector<std::string>{"error \x83G\x83\x89\x81[|user_data\\free\\Stage1.rkg \x82\xcc\x95"
                                                    "\xdb\x91\xb6\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc\x82\xb5"
                                                    "\x82\xbd\x81I\nno file can be made there: Not a directory"}));
  SaveData = save;
  SceneDirector.m_nGameType = gameType;
  Ranking = ranking;
}

// The box of a failed save names the file the ranking belongs in: in story
// play the stage's name with its start-variable tag "_c<number>_<value>"
// (three digits, then the value) in the story folder, in challenge play the
// plain name in the challenge folder.
TEST(RankingPlace, AFailedSaveNamesTheStagesOwnFile) {
  const cSaveData save = SaveData;
  const int32_t gameType = SceneDirector.m_nGameType;
  const cRanking ranking = Ranking;
  const struct {
    const char* name;
    int32_t gameType;
    const char* folder;
    int32_t flag, number, value;
    const char* file;
  } cases[] = {
      {"story, tagged", 0, "story", 1, 7, 2, "user_data\\story\\Forest_c007_2.rkg"},
      {"story, untagged", 0, "story", 0, 7, 2, "user_data\\story\\Forest.rkg"},
      {"challenge", 1, "challenge", 1, 7, 2, "user_data\\challenge\\Forest.rkg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::ProjectFolder dir({"user_data"});
    testsupport::WriteFileBytes(dir.path() / "user_data" / c.folder, {'x'});
    SceneDirector.m_nGameType = c.gameType;
    SaveData = cSaveData();
    nm::save::StageBaseName(SaveData) = "Forest.";
    nm::save::StartVarFlag(SaveData) = c.flag;
    nm::save::StartVarNumber(SaveData) = c.number;
    nm::save::StartVarValue(SaveData) = c.value;
    testsupport::FakeEngineServices fake;
    EXPECT_TRUE(SaveRankingPlace());
    testsupport::FinishSavesHere();
    // "の保存に失敗しました！"
    EXPECT_EQ(fake.calls(), (std::vector<std::string>{std::string("error \x83G\x83\x89\x81[|") + c.file +
                                                      " \x82\xcc\x95\xdb\x91\xb6\x82\xc9\x8e\xb8\x94s\x82\xb5\x82\xdc"
                                                      "\x82\xb5\x82\xbd\x81I\nno file can be made there: Not a "
                                                      "directory"}));
  }
  SaveData = save;
  SceneDirector.m_nGameType = gameType;
  Ranking = ranking;
}

}  // namespace
