// ctest-label: menus
// The title scene: what each menu item starts, the items shown, where the
// cursor opens, the continue list, and the fresh save data of a new story
// and of free play.
#include <gtest/gtest.h>

#include "app/frame/SceneDirector.h"
#include "app/scenes/TitleScene.h"
#include "data/Cmd.h"
#include "data/Stage.h"
#include "engine/Names.h"
#include "tests/app/app_process.h"
#include "tests/app/scenes/menu_scene_fixture.h"

namespace {

using menutest::Calls;

// Fixture whose two title requests, the stage dialog and the replay dialog, log their name into
// dialogs_ and return openResult_, so each test decides whether the dialog succeeds and can check
// which one was asked for.
class TitleScene : public menutest::MenuSceneTest {
 protected:
  void SetUp() override {
    MenuSceneTest::SetUp();
    SetTitleRequests({[this] {
                        dialogs_.push_back("open stage");
                        return openResult_;
                      },
                      [this] {
                        dialogs_.push_back("open replay");
                        return openResult_;
                      }});
  }
  void TearDown() override {
    // Empties the requests before the base teardown, so no request that captures this fixture is
    // left behind once it is gone.
    SetTitleRequests({});
    MenuSceneTest::TearDown();
  }
  // Disables every title entry, then enables only the listed item numbers; each number must be an
  // index inside the menu.
  void EnableTitleItems(std::initializer_list<int> enabled) {
    cVector<cCmd>& menu = SystemData.m_TitleMenu;
    for (cCmd& c : menu) c.m_Enabled = 0;
    for (int i : enabled) menu[static_cast<size_t>(i)].m_Enabled = 1;
  }

  bool openResult_ = true;
  std::vector<std::string> dialogs_;
};

// State 1 is the main menu, 2 the slot list and 3 the fade-out, as the later tests comparing
// against kMainMenu, kSlotMenu and kFadeOut confirm. A refused dialog keeps the menu open but
// still sets the game type.
TEST_F(TitleScene, EveryItemStartsItsGame) {
  struct Case {
    int item;
    bool dialogResult;
    int state;     // after the confirm
    int nextMode;  // when leaving (state 3)
    int gameType;  // -1: unchanged
    const char* dialog;
    Calls calls;
  } const cases[] = {
      {0, true, 3, 1, 0, "", {"sound 1"}},
      {1, true, 2, -1, 0, "", {"sound 1"}},
      {2, true, 3, 3, 1, "", {"sound 1"}},
      {3, true, 3, 4, 2, "open stage", {"sound 1"}},
      {3, false, 1, -1, 2, "open stage", {"sound 1"}},
      {4, true, 3, 4, 3, "open replay", {"sound 1"}},
      {4, false, 1, -1, 3, "open replay", {"sound 1"}},
      {5, true, 3, 5, -1, "", {"sound 1"}},
      {6, true, 1, -1, -1, "", {"sound 1", "close"}},
  };
  // Rankings of game types 0 and 2 only.
  cVector<cMenuSetting>& rankings = nm::sys::RankingMenus(SystemData);
  // Types 0 and 2 get rankings on, 1 and 3 off, so the check on m_bRankings shows that the chosen
  // game type's setting was copied. For example, item 3 sets type 2 and rankings 1, while item 2
  // sets type 1 and rankings 0.
  for (int t = 0; t < 4; ++t) rankings[static_cast<size_t>(t)].m_On = t % 2 == 0 ? 1 : 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "item " << c.item << " dialog " << c.dialogResult);
    SceneDirector.m_nTitleItem = c.item;  // the cursor opens on it
    // Values no item writes (7, -1, 9), so an unchanged field is told apart from one set by the
    // scene.
    SceneDirector.m_nGameType = 7;
    SceneDirector.m_nNextMode = -1;
    SceneDirector.m_bRankings = 9;
    openResult_ = c.dialogResult;
    dialogs_.clear();
    cTitleScene scene;
    Open(scene);
    Frame(scene, 1);
    EXPECT_EQ(Recorded(), c.calls);
    // An empty dialog name in the table means neither request may have been called.
    EXPECT_EQ(dialogs_, c.dialog[0] ? Calls{c.dialog} : Calls{});
    EXPECT_EQ(scene.m_nState, c.state);
    EXPECT_EQ(SceneDirector.m_nTitleItem, c.item);
    EXPECT_EQ(SceneDirector.m_nNextMode, c.nextMode);
    EXPECT_EQ(SceneDirector.m_nGameType, c.gameType == -1 ? 7 : c.gameType);
    EXPECT_EQ(SceneDirector.m_bRankings, c.gameType == -1 ? 9 : (c.gameType % 2 == 0 ? 1 : 0));
  }
}

// The second Step keeps the button held, so no second close is recorded. The release frame in
// between lets the next press count, giving two sound and close pairs.
TEST_F(TitleScene, QuitAsksToCloseOncePerPress) {
  SceneDirector.m_nTitleItem = 6;
  cTitleScene scene;
  Open(scene);
  Frame(scene, 1);
  scene.Step();  // still held: no new press
  Frame(scene, 0);
  Frame(scene, 1);
  EXPECT_EQ(Recorded(), (Calls{"sound 1", "close", "sound 1", "close"}));
  EXPECT_EQ(scene.m_nState, cTitleScene::kMainMenu);
}

// Without player 1's record the menu reads an empty input: the cursor
// stays and nothing is chosen.
TEST_F(TitleScene, WithoutPlayerOnesRecordNothingIsChosen) {
  SceneDirector.m_nTitleItem = 2;
  cTitleScene scene;
  Open(scene);
  const int32_t row = MenuCursor.Current().nRow;
  // With no input records at all, three Steps must neither move the cursor nor choose anything.
  PlayerInput.clear();
  for (int i = 0; i < 3; ++i) scene.Step();
  // Puts player 1's record back before the checks, as the fixture set it up.
  PlayerInput.resize(1);
  EXPECT_EQ(scene.m_nState, cTitleScene::kMainMenu);
  EXPECT_EQ(MenuCursor.Current().nRow, row);
  EXPECT_EQ(SceneDirector.m_nTitleItem, 2);
  EXPECT_EQ(Recorded(), Calls{});
}

// BuildTitleItems lists the enabled item numbers in order and returns how many there are.
// TitleCursorRow finds an item's row in that list: item 3 sits at index 2 of {0, 2, 3, 5}.
TEST_F(TitleScene, ShownItemsAndCursorRow) {
  int32_t items[kTitleItems];
  EnableTitleItems({0, 2, 3, 5});
  ASSERT_EQ(BuildTitleItems(SystemData.m_TitleMenu, items), 4);
  EXPECT_EQ((std::vector<int32_t>(items, items + 4)), (std::vector<int32_t>{0, 2, 3, 5}));
  // After a free-play game the cursor opens on the free-play entry.
  EXPECT_EQ(TitleCursorRow(3, items, 4), 2);
  // An item not shown keeps its number as the row.
  EXPECT_EQ(TitleCursorRow(1, items, 4), 1);
  // Item 6 is not in the four-item list, so row 6 comes back even though it lies past the last
  // row.
  EXPECT_EQ(TitleCursorRow(6, items, 4), 6);
  // With every entry disabled the list still holds one item, number 0.
  EnableTitleItems({});
  ASSERT_EQ(BuildTitleItems(SystemData.m_TitleMenu, items), 1);
  EXPECT_EQ(items[0], 0);
}

TEST(TitleMenuLayout, PictureAndTextMenus) {
  // A 256-pixel game-mode picture: the menu starts at x 160 and is 288 wide.
  EXPECT_EQ(TitleMenuX(256), 160);
  EXPECT_EQ(TitleMenuWidth(true, 256, 9), 288);
  // Text: the longest label at 32 pixels a character, the cursor column and the frame.
  EXPECT_EQ(TitleMenuWidth(false, 256, 6), 6 * 32 + 34);
  EXPECT_EQ(TitleMenuWidth(false, 0, 0), 34);
}

TEST_F(TitleScene, CursorOnAHiddenItemWrapsToTheTop) {
  // Item 5 is hidden, so the cursor row starts out of range, and the first frame wraps it to row
  // 0. One step down reaches item 2, which leaves with next mode 3 as in the item table.
  EnableTitleItems({0, 2});
  SceneDirector.m_nTitleItem = 5;
  cTitleScene scene;
  Open(scene);
  EXPECT_EQ(scene.m_nItemCount, 2);
  Frame(scene, 0);
  EXPECT_EQ(MenuCursor.Current().nRow, 0);
  Frame(scene, 0, cInput::DIR_DOWN);
  Frame(scene, 1);
  EXPECT_EQ(SceneDirector.m_nTitleItem, 2);
  EXPECT_EQ(SceneDirector.m_nNextMode, 3);
}

TEST_F(TitleScene, WithEveryItemHiddenTheOneItemStartsANewStory) {
  // Only item 0 remains, so the stored item 4 is replaced by 0 on confirm and a new story starts
  // with next mode 1.
  EnableTitleItems({});
  SceneDirector.m_nTitleItem = 4;
  cTitleScene scene;
  Open(scene);
  Frame(scene, 1);
  EXPECT_EQ(SceneDirector.m_nTitleItem, 0);
  EXPECT_EQ(SceneDirector.m_nNextMode, 1);
  EXPECT_EQ(scene.m_nState, cTitleScene::kFadeOut);
}

TEST_F(TitleScene, MenuPositionsAndMovesWrap) {
  cTitleScene scene;
  Open(scene);
  // All seven items are shown. Rows are 32 pixels apart, so row 6 lies 192 below TitleMenuPos.y,
  // and moving down from there wraps back to row 0.
  Frame(scene, 0, cInput::DIR_UP);  // from row 0 to the last of seven
  EXPECT_EQ(MenuCursor.Current().nRow, 6);
  EXPECT_EQ(MenuCursor.Current().nX, TitleMenuPos.x);
  EXPECT_EQ(MenuCursor.Current().nY, TitleMenuPos.y + 6 * 32);
  Frame(scene, 0, cInput::DIR_DOWN);
  EXPECT_EQ(MenuCursor.Current().nRow, 0);
}

// No challenge file exists in the temporary folder, so the records are resized to m_ChallengeCount
// (12) and zeroed, one challenge is open, and lives drop to 0.
TEST_F(TitleScene, ChallengeWithoutProgressStartsFresh) {
  SystemData.m_ChallengeCount = 12;
  SaveData.m_Lives = 77;
  SaveData.m_ChallengeRecords.assign(3, cChallengeRecord());
  SaveData.m_ChallengeRecords[1].m_Best = 500;
  SceneDirector.m_nTitleItem = 2;
  cTitleScene scene;
  Open(scene);
  Frame(scene, 1);
  const cVector<cChallengeRecord>& recs = SaveData.m_ChallengeRecords;
  ASSERT_EQ(recs.size(), 12u);
  for (const cChallengeRecord& r : recs) {
    EXPECT_EQ(r.m_Cleared, 0);
    EXPECT_EQ(r.m_Best, 0);
  }
  EXPECT_EQ(nm::save::ChallengeOpenCount(SaveData), 1);
  EXPECT_EQ(SaveData.m_Lives, 0);
}

TEST_F(TitleScene, ChallengeProgressIsLoaded) {
  SystemData.m_ChallengeCount = 4;
  cSaveData progress;
  progress.m_ChallengeRecords.assign(4, cChallengeRecord());
  progress.m_ChallengeRecords[2].m_Cleared = 1;
  progress.m_ChallengeRecords[2].m_Best = 1234;
  nm::save::ChallengeOpenCount(progress) = 3;
  // The folders are made first because SaveChallenge writes under user_data\challenge. Item 2 then
  // reads back record 2's best of 1234 and the open count of 3.
  platform::CreateFolder("user_data");
  platform::CreateFolder("user_data\\challenge");
  ASSERT_TRUE(progress.SaveChallenge());
  SceneDirector.m_nTitleItem = 2;
  cTitleScene scene;
  Open(scene);
  Frame(scene, 1);
  ASSERT_EQ(SaveData.m_ChallengeRecords.size(), 4u);
  EXPECT_EQ(SaveData.m_ChallengeRecords[2].m_Best, 1234);
  EXPECT_EQ(nm::save::ChallengeOpenCount(SaveData), 3);
}

// ---------------------------------------------------------------- continue

class TitleSlots : public TitleScene {
 protected:
  void SetUp() override {
    TitleScene::SetUp();
    platform::CreateFolder("user_data");
    platform::CreateFolder("user_data\\story");
  }
  // The slot list open, the cursor on its first row.
  void OpenSlots(cTitleScene& scene) {
    // Item 1 opens the slot list. ClearCalls drops the confirm sound so each test sees only its
    // own calls.
    SceneDirector.m_nTitleItem = 1;
    Open(scene);
    Frame(scene, 1);
    ASSERT_EQ(scene.m_nState, cTitleScene::kSlotMenu);
    fake_.ClearCalls();
  }
};

TEST_F(TitleSlots, LoadsAnExistingSlot) {
  cSaveData saved;
  saved.Reset();
  nm::save::CommonVars(saved)[5] = 42;
  saved.m_MapX = 0;
  ASSERT_TRUE(saved.SaveStory(2));
  // Waits until the slot file is written so that the slot list read on opening finds it. Two steps
  // down reach row 2, which is slot 2.
  testsupport::FinishSavesHere();
  cTitleScene scene;
  OpenSlots(scene);
  Frame(scene, 0, cInput::DIR_DOWN);
  Frame(scene, 0, cInput::DIR_DOWN);
  Frame(scene, 1);
  EXPECT_EQ(Recorded(), Calls{"sound 1"});
  EXPECT_EQ(nm::save::CommonVars(SaveData)[5], 42);
  EXPECT_EQ(SceneDirector.m_nNextMode, 1);
  EXPECT_EQ(scene.m_nState, cTitleScene::kFadeOut);
}

// Row 0 has no file, so the confirm plays sound 3 and the list stays open.
TEST_F(TitleSlots, AnEmptySlotIsRefused) {
  cTitleScene scene;
  OpenSlots(scene);
  Frame(scene, 1);
  EXPECT_EQ(Recorded(), Calls{"sound 3"});
  EXPECT_EQ(scene.m_nState, cTitleScene::kSlotMenu);
}

TEST_F(TitleSlots, ASlotBrokenAfterTheListWasReadIsRefusedAndTheGameKept) {
  cSaveData saved;
  saved.Reset();
  ASSERT_TRUE(saved.SaveStory(0));
  testsupport::FinishSavesHere();
  cTitleScene scene;
  OpenSlots(scene);
  ASSERT_TRUE(StorySlots[0].m_Exists);
  // Slot 0's file is Story01.dat; slot files are numbered from 1. Overwriting it with three bytes
  // after the list was read makes the load fail. The running game's variable 1 (9) must survive,
  // and the slot is marked absent.
  testsupport::WriteFileBytes(dir_.path() / "user_data" / "story" / "Story01.dat", {1, 2, 3});
  nm::save::CommonVars(SaveData)[1] = 9;
  Frame(scene, 1);
  EXPECT_EQ(Recorded(), Calls{"sound 3"});
  EXPECT_EQ(nm::save::CommonVars(SaveData)[1], 9);
  EXPECT_EQ(StorySlots[0].m_Exists, 0);
  EXPECT_EQ(scene.m_nState, cTitleScene::kSlotMenu);
}

TEST_F(TitleSlots, PagingAndCancelBackToTheMenuRow) {
  cTitleScene scene;
  OpenSlots(scene);
  // The first step right sets the top to 9 with the cursor on row 9, at the list's first screen
  // line. Twenty more steps stop at top 89 and row 98.
  Frame(scene, 0, cInput::DIR_RIGHT);
  EXPECT_EQ(scene.m_nSlotRows, 10);
  EXPECT_EQ(scene.m_nSlotTop, 9);
  EXPECT_EQ(MenuCursor.Current().nRow, 9);
  EXPECT_EQ(MenuCursor.Current().nY, TitleSlotPos.y);
  for (int i = 0; i < 20; ++i) Frame(scene, 0, cInput::DIR_RIGHT);
  EXPECT_EQ(scene.m_nSlotTop, 89);
  EXPECT_EQ(MenuCursor.Current().nRow, 98);
  // Cancel plays sound 2 and returns to the main menu with the cursor on the continue item's row
  // 1.
  Frame(scene, 2);
  EXPECT_EQ(Recorded().back(), "sound 2");
  EXPECT_EQ(scene.m_nState, cTitleScene::kMainMenu);
  EXPECT_EQ(MenuCursor.Depth(), 1u);
  EXPECT_EQ(MenuCursor.Current().nRow, 1);  // the continue item, as it was
}

// ---------------------------------------------------------------- fresh save data

TEST_F(TitleScene, NewStoryGameValues) {
  struct Case {
    int32_t lives, infinite, startLives, livesNow;
  } const cases[] = {{3, 0, 3, 2}, {1, 0, 1, 0}, {3, 1, 999999, 999999}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lives);
    SystemData.m_InitialLives[0] = c.lives;
    SystemData.m_InfiniteLives[0] = c.infinite;
    WorldMap.m_Width = WorldMap.m_Height = 20;
    WorldMap.m_StartX = 4;
    WorldMap.m_StartY = 7;
    // Leftovers of a previous game.
    SaveData.m_Switches.assign(1000, 1);
    SaveData.m_Vars.assign(1001, 5);
    SaveData.m_CarryFlags.assign(25, 1);
    SaveData.m_Carry.resize(3);
    SaveData.m_StageRecords.resize(2);
    SaveData.m_ChallengeRecords.resize(2);
    nm::save::CycleCounter(SaveData) = 4;
    nm::save::LastStorySlot(SaveData) = 3;
    SaveData.m_PlayerName = "xyz";
    nm::save::ChallengeOpenCount(SaveData) = 9;
    SaveData.m_AutoSave = 1;
    NewStoryGame();
    const cSaveData& s = SaveData;
    ASSERT_EQ(s.m_Switches.size(), 1000u);
    EXPECT_EQ(s.m_Switches[0], 1);
    EXPECT_EQ(std::count(s.m_Switches.begin(), s.m_Switches.end(), 0), 999);
    ASSERT_EQ(s.m_Vars.size(), 1001u);
    EXPECT_EQ(std::count(s.m_Vars.begin(), s.m_Vars.end(), 0), 1001);
    ASSERT_EQ(s.m_CarryFlags.size(), 25u);
    EXPECT_EQ(std::count(s.m_CarryFlags.begin(), s.m_CarryFlags.end(), 0), 25);
    EXPECT_EQ(s.m_Carry.size(), 1u);
    EXPECT_TRUE(s.m_StageRecords.empty());
    EXPECT_TRUE(s.m_ChallengeRecords.empty());
    EXPECT_EQ(nm::save::ChallengeOpenCount(s), 1);
    EXPECT_EQ(nm::save::LastStorySlot(s), -1);
    EXPECT_EQ(s.m_PlayerName, "aaa");
    EXPECT_EQ(s.m_AutoSave, 0);
    // The map position comes from the world map's start cell (4, 7).
    EXPECT_EQ(s.m_MapX, 4);
    EXPECT_EQ(s.m_MapY, 7);
    EXPECT_EQ(nm::save::CycleCounter(s), 0);
    EXPECT_EQ(nm::save::LivesSetting(s), c.startLives);
    EXPECT_EQ(s.m_Lives, c.livesNow);
  }
}

TEST_F(TitleScene, FreeStageThatDoesNotLoadLeavesFreshSaveData) {
  nm::save::CommonVars(SaveData)[3] = 8;
  SaveData.m_MapX = 5;
  // The file is missing and the call returns false, yet the save data has already been reset:
  // variable 3 is 0 and the name is "aaa".
  EXPECT_FALSE(StartFreeStage("data\\stg4\\missing.stg4", 1));
  EXPECT_EQ(nm::save::CommonVars(SaveData)[3], 0);
  EXPECT_EQ(SaveData.m_PlayerName, "aaa");
}

// Free play of a stage of the generated sample project.
class FreeStage : public TitleScene {
 protected:
  void SetUp() override {
    TitleScene::SetUp();
    ASSERT_FALSE(apptest::SampleProject().empty());
    // Points the project root at the generated sample. The folder listings read under the previous
    // root are dropped.
    platform::SetProjectRoot(apptest::SampleProject().string());
    platform::ForgetFolderListings();
  }
  void TearDown() override {
    // Resets the start-file play flag so later tests do not inherit it.
    SceneDirector.m_Startup.m_bStartFilePlay.store(0);
    TitleScene::TearDown();
  }
};

TEST_F(FreeStage, LoadsTheFileAndSetsTheStart) {
  // Both the _000 path with resolve 0 and the plain path with resolve 1 end at Sample-1.stg4_000.
  // Lives come from index 2 (4 start, 3 left). Infinite lives or start-file play give 999999.
  struct Case {
    const char* path;
    int resolve, startFile, infinite;
    int32_t startLives, livesNow;
  } const cases[] = {
      {"data\\stg4\\Sample-1.stg4_000", 0, 0, 0, 4, 3},
      {"data\\stg4\\Sample-1.stg4", 1, 0, 0, 4, 3},
      {"data\\stg4\\Sample-1.stg4_000", 0, 0, 1, 999999, 999999},
      {"data\\stg4\\Sample-1.stg4_000", 0, 1, 0, 999999, 999999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " " << c.startFile << c.infinite);
    SystemData.m_InitialLives[2] = 4;
    SystemData.m_InfiniteLives[2] = c.infinite;
    SceneDirector.m_Startup.m_bStartFilePlay.store(c.startFile);
    nm::save::CommonVars(SaveData)[3] = 8;
    ASSERT_TRUE(StartFreeStage(c.path, c.resolve));
    EXPECT_NE(Stage.m_Path.find("Sample-1.stg4_000"), std::string::npos);
    EXPECT_EQ(nm::save::CommonVars(SaveData)[3], 0);
    EXPECT_EQ(nm::save::StageIndex(SaveData), 1);
    EXPECT_EQ(nm::save::Part(SaveData), 1);
    EXPECT_EQ(nm::save::StartVarFlag(SaveData), 0);
    EXPECT_NE(nm::save::StageBaseName(SaveData).find("Sample"), std::string::npos);
    // The stage base name keeps "Sample" but drops the "-1" suffix.
    EXPECT_EQ(nm::save::StageBaseName(SaveData).find("-1"), std::string::npos);
    EXPECT_EQ(nm::save::LivesSetting(SaveData), c.startLives);
    EXPECT_EQ(SaveData.m_Lives, c.livesNow);
  }
}

}  // namespace
