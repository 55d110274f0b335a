/*
 * Runs one stage of play as a state machine, from the fade-in and start pictures through play,
 * pause, stage end, continue choice and game over to the fade-out. Step dispatches to one handler
 * per state. The handlers move between states through m_nState and m_nSubState and tell the scene
 * director which mode comes next. Small decision functions (ready picture, pause items, death
 * outcome) are pure, and the handlers feed them from SystemData, SaveData and the stage. Enter
 * loads the surfaces and resets the totals; the destructor releases them and clears the heroes'
 * and characters' shot links.
 */
#include "app/play/PlayScene.h"

#include <string>

#include "app/frame/MainWnd.h"
#include "app/frame/ProgramObjects.h"
#include "app/frame/SceneDirector.h"
#include "app/play/MenuCursor.h"
#include "app/play/PlayDraw.h"
#include "app/play/PlayTransitions.h"
#include "app/play/RankingDraw.h"
#include "app/play/ReplayRequests.h"
#include "base/Log.h"
#include "base/RunFailure.h"
#include "base/Text.h"
#include "data/Ranking.h"
#include "data/Replay.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/ScreenSize.h"
#include "engine/Services.h"
#include "engine/objects/ChipSheets.h"
#include "engine/rules/PlayStep.h"
#include "engine/rules/Rules.h"
#include "media/graphics/Effect.h"
#include "media/graphics/Palette.h"
#include "media/graphics/Shape.h"
#include "media/input/Input.h"
#include "media/sound/DSound.h"
#include "platform/Keyboard.h"

ScreenPos PauseMenuPos{kScreenWidth / 2, 272}, ContinueMenuPos{kScreenWidth / 2, 272}, RankingPanelPos{184, 64};

namespace {

// Surface-table entries of the play set and of the stage's backgrounds.
constexpr int kPlaySet[] = {2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                            24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45,
                            46, 47, 49, 50, 51, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70};
// The count must match the 65 passed to DDLoadBitmaps in Enter.
static_assert(sizeof(kPlaySet) / sizeof(kPlaySet[0]) == 65, "the play set has 65 entries");
// Eight entries, matching the eight-layer loop in Enter and the 8 passed to DDLoadBitmaps.
constexpr int kBackgroundSet[] = {55, 56, 57, 58, 59, 60, 61, 62};
constexpr int kPictures = 51;

bool Replaying() { return SceneDirector.m_nTitleItem == kTitleReplay; }

bool HasSurface(const DDSURFACEDATA& sd) { return sd.lpDD || sd.lpDT; }

// Does nothing when the pictures surface failed to load, so the start and end pictures simply do
// not appear.
void BltPicture(int x, int y, int w, int h, int sx, int sy) {
  if (!HasSurface(SurfaceTable[kPictures])) return;
  DDBlt(&BackBuffer, x, y, w, h, &SurfaceTable[kPictures], sx, sy, 1);
}

void PostClose() { WindowRequests().RequestClose(); }
// A picture the scene cannot do without is missing or broken: its box has
// said which and why, and the program ends as a failure.
void CloseForMissingPicture() {
  MarkRunFailed();
  PostClose();
}

std::function<bool(const std::string&, int)>& StartFreeStageHook() {
  // The function object is allocated once and never destroyed, so the reference stays valid even
  // while statics are torn down at exit.
  static auto& hook = *new std::function<bool(const std::string&, int)>;
  return hook;
}

}  // namespace

void SetPlayStartFreeStage(std::function<bool(const std::string&, int)> start) {
  StartFreeStageHook() = std::move(start);
}

// ---------------------------------------------------------------- decisions

ReadyShow DecideReady(bool editorStartFile, bool replay, bool showStageNumber, bool showSecondStart,
                      int32_t& stateFrames, int32_t& stateFrames2) {
  // An editor start-file run shows no picture. Otherwise each picture is shown while the
  // incremented counter is below 80, i.e. 79 frames (counts 1..79), and the 80th call starts play.
  if (editorStartFile) return kReadyStart;
  if (replay) {
    if (++stateFrames < 80) return kReadyReplayLabel;
  } else if (showStageNumber) {
    if (++stateFrames < 80) return kReadyStageLabel;
  } else if (showSecondStart) {
    // This counter has its own variable. Ready resets only m_nStateFrames, so the second-start
    // picture shows once until ResetTotals clears both counters.
    if (++stateFrames2 < 80) return kReadySecondPicture;
  }
  return kReadyStart;
}

void BuildPauseItems(cVector<cCmd>& items, const cVector<std::string>& labels, const PauseRules& r) {
  items.assign(4, cCmd());
  for (int i = 0; i < 4; ++i) {
    const size_t k = static_cast<size_t>(nm::sys::kPauseLabelFirst + i);
    // A label index beyond the list gives an empty text rather than an error.
    items[i] = cCmd(1, k < labels.size() ? labels[k] : std::string());
  }
  // Items 2 (restart from checkpoint) and 3 (back to the world map) depend on the game type. Type
  // 0 needs both its switch and a cleared stage. Type 1 allows only item 2, with its switch and
  // the challenge flag. Every other type keeps item 2 and disables item 3.
  switch (r.gameType) {
    case 0:
      if (!(r.retryInStory && r.stageCleared)) items[2].m_Enabled = 0;
      if (!(r.leaveInStory && r.stageCleared)) items[3].m_Enabled = 0;
      break;
    case 1:
      if (!(r.retryInChallenge && r.challengeFlag)) items[2].m_Enabled = 0;
      items[3].m_Enabled = 0;
      break;
    default: items[3].m_Enabled = 0; break;
  }
}

DeathOutcome DecideDeathOutcome(bool replay, int loseLifeResult, bool story, bool continueSwitch) {
  // The order matters: a replay restarts even with no lives, and only a non-replay with no life
  // left ends the game.
  if (replay) return kDeathReplayRestart;
  if (loseLifeResult == 0) return kDeathGameOver;
  if (story && continueSwitch) return kDeathContinueMenu;
  return kDeathRetry;
}

// ---------------------------------------------------------------- the scene

cPlayScene::cPlayScene() {
  m_ScreenColor.m_nPrevAlpha = 255;
  nm::save::CurrentMusic(SaveData) = 0;
  // Registers this scene as the program-wide play world. The destructor unregisters it only if it
  // is still this one.
  PlayScene = this;
}

cPlayScene::~cPlayScene() {
  for (int i : kPlaySet) DDReleaseSurface(&SurfaceTable[i]);
  DDReleaseSurfaces(StageBmpSurfaces);
  DDReleaseSurfaces(SwordSurfaces);
  DDReleaseSurfaces(EffectSurfaces);
  DDReleaseSurfaceList(PictureSurfaces);
  PictureSurfaces.clear();
  PictureBitmaps.clear();
  DDReleaseSurfaces(SceneSurfaces);
  DDReleaseSurfaceList(MessageSurfaces);
  // The shots go with the scene; the characters, which outlive it, must not
  // keep pointing at them.
  for (cChara& c : CharaList) c.m_ShotLinks.clear();
  for (cHero& h : Player) h.m_ShotLinks.clear();
  if (PlayScene == this) PlayScene = nullptr;
}

int cPlayScene::Step() {
  // One handler per scene state, in the states' order. RunHandlers runs the one for the current
  // state.
  static int (cPlayScene::*const kHandlers[])() = {&cPlayScene::StFadeIn, &cPlayScene::Ready,    &cPlayScene::Play,
                                                   &cPlayScene::Pause,    &cPlayScene::StageEnd, &cPlayScene::Continue,
                                                   &cPlayScene::GameOver, &cPlayScene::StFadeOut};
  return RunHandlers(this, kHandlers);
}

void cPlayScene::Enter() {
  // Five rank slots, one per ranking table that RegisterRanking may fill.
  m_RankPlaces.resize(5, 0);
  m_RankValues.resize(5, 0);
  SelectChipSheets();
  const cVector<cBackLayer>& layers = Stage.BackLayers();
  for (int i = 0; i < 8; ++i) {
    DDBITMAPDATA& bd = BitmapTable[kBackgroundSet[i]];
    // Missing or fill-only layers get an empty file name, so no bitmap is loaded for them.
    if (static_cast<size_t>(i) < layers.size() && !nm::layer::FillOnly(layers[i])) {
      bd.strFile = nm::layer::Image(layers[i]);
      DDIsBitmapLarger(&bd.nDDMemory, bd.strFile, kScreenWidth, kScreenHeight);
    } else {
      bd.strFile = "";
    }
  }
  // Arriving from another mode loads the whole play set and the database pictures, resets the
  // totals and consumes one life. Coming back from play, e.g. for a chained next part, reloads
  // only the backgrounds and keeps the totals.
  if (SceneDirector.m_nPrevMode != kModePlay) {
    if (!DDLoadBitmaps(SurfaceTable, kPlaySet, 65)) {
      // On a load failure the program is closed and the cursor and sub-state are left untouched.
      CloseForMissingPicture();
      return;
    }
    // It must follow DDLoadBitmaps because it copies from surfaces 20 and 21.
    BuildChipSheets();
    LoadStageBitmaps();
    LoadSwordImages();
    LoadEffectImages();
    ResetTotals();
    LoseLife(SaveData);
    SetStage(this, 0, 1);
  } else {
    if (!DDLoadBitmaps(SurfaceTable, kBackgroundSet, 8)) {
      CloseForMissingPicture();
      return;
    }
    SetStage(this, 1, 1);
  }
  MenuCursor.Reset();
  m_nSubState = 0;
}

void cPlayScene::ResetTotals() {
  cSaveData& s = SaveData;
  // The start variable is written only outside replays and only when its index is inside the
  // common variables.
  if (SceneDirector.m_nTitleItem != kTitleReplay && nm::save::StartVarFlag(s)) {
    cVector<int32_t>& vars = nm::save::CommonVars(s);
    const int idx = nm::save::StartVarNumber(s);
    if (idx >= 0 && static_cast<size_t>(idx) < vars.size()) vars[idx] = nm::save::StartVarValue(s);
  }
  s.m_Lives = nm::save::LivesSetting(s);
  nm::save::StageScore(s) = 0;
  for (int k = 0; k < 5; ++k) nm::save::RankTotal(s, k) = 0;
  nm::save::StartOverride(s) = 0;
  m_ScrollX.m_dPos = 0.0;
  m_ScrollY.m_dPos = 0.0;
  m_nSubState = 0;
  m_nStateFrames = m_nStateFrames2 = 0;
  m_bHoldButtons = 0;
  m_bRankDone = 0;
  m_Messages.clear();
  // A replay being played keeps its recordings; every other start drops both.
  if (!Replaying()) {
    Replay.Clear();
    PrevReplay.Clear();
  }
  if (SceneDirector.m_Startup.m_bStartFilePlay.load()) nm::save::Part(s) = 1;
  if (SceneDirector.m_bRankings)
    Ranking.Load(SceneDirector.m_nGameType, nm::save::StageBaseName(s), nm::save::StartVarFlag(s),
                 nm::save::StartVarNumber(s), nm::save::StartVarValue(s));
}

int cPlayScene::LoseLife(cSaveData& save) {
  int32_t& lives = save.m_Lives;
  // Start-file play and the value 999999 never lose a life. Example: 1 life gives 0 lives and
  // returns 1; the next death finds 0 and returns 0, which is game over.
  if (SceneDirector.m_Startup.m_bStartFilePlay.load() || lives == 999999) return 1;
  if (lives <= 0) return 0;
  --lives;
  return 1;
}

void cPlayScene::DrawFrame(int bPlay, int bFreeze, int bTick, int bSysText) {
  DrawPlayFrame(*this, bPlay, bFreeze, bTick, bSysText);
}

void cPlayScene::FadeIn() {
  DrawFrame(0, 1, 0, 1);
  // DDFadeIn returns true once the fade has finished, and only then does Ready take over.
  if (DDFadeIn(PalWork, 0, 255, 0, 0, 0, SceneDirector.m_nFadeSpeed, PalTable, 0)) m_nState = kReady;
}

void cPlayScene::FadeOut() {
  // Nothing happens until the fade-out has finished.
  if (!DDFadeOut(PalWork, 0, 255, 0, 0, 0, SceneDirector.m_nFadeSpeed, PalTable, 0)) return;
  if (HasSurface(BackBuffer)) DDFillSurface(&BackBuffer, 16);
  // Free play with no chained part, or start-file play, asks the hook to start the stage again.
  // With no hook, or a failed start, the window is closed.
  if ((SceneDirector.m_nTitleItem == kTitleFree && nm::save::NextPartChain(SaveData) == 0) ||
      SceneDirector.m_Startup.m_bStartFilePlay.load()) {
    nm::save::NextPartChain(SaveData) = 0;
    auto& start = StartFreeStageHook();
    if (!start || !start(Stage.m_Path, 0)) PostClose();
  }
  // Hands the chosen mode to the director and leaves this scene with state -1.
  SceneDirector.m_nFrameRate = 60;
  SceneDirector.m_nMode = SceneDirector.m_nNextMode;
  SceneDirector.m_nPrevMode = kModePlay;
  m_nState = -1;
}

int cPlayScene::StFadeIn() {
  FadeIn();
  return 0;
}

int cPlayScene::StFadeOut() {
  FadeOut();
  return 0;
}

int cPlayScene::Ready() {
  DrawFrame(0, 1, 0, 1);
  const ReadyShow show = DecideReady(LaunchedByEditor.load() && SceneDirector.m_Startup.m_bStartFilePlay.load(),
                                     Replaying(), Stage.m_ShowStageNumber != 0, nm::stage::ShowSecondStart(Stage) != 0,
                                     m_nStateFrames, m_nStateFrames2);
  switch (show) {
    case kReadyReplayLabel: BltPicture(256, 224, 128, 32, 0, 32); return 0;
    case kReadyStageLabel:
      BltPicture(256, 224, 128, 32, 0, 0);
      if (HasSurface(SurfaceTable[kPictures]))
        DDDrawNumber(&BackBuffer, 384, 224, 32, 32, &SurfaceTable[kPictures], 0, 128, 1, nm::save::Part(SaveData), 1,
                     0);
      return 0;
    case kReadySecondPicture: BltPicture(280, 224, 80, 32, 160, 0); return 0;
    case kReadyStart: break;
  }
  // Once the pictures are over, the first hero is put into its still animation before play starts.
  if (!Player.empty()) Player[0].m_Anim.Play(Player[0].StillAnim(), 1);
  m_nStateFrames = 0;
  m_nState = kPlay;
  return 0;
}

int cPlayScene::Play() {
  // Quit, pause and the replay keys come before the frame's input.
  if (m_bQuit) {
    PostClose();
    return 0;
  }
  if (CheckPauseKey()) {
    SetSceneState(kPause, 0);
    return 0;
  }
  if (RequestSaveReplay()) return 0;
  const PlayFrameResult frame = PlayFrame(this);
  m_nLastFrameResult = frame;
  // Only a completed frame is drawn. A stage end only writes to the log.
  if (frame == kFrameDone)
    DrawFrame(1, 0, 1, 1);
  else if (frame == kFrameStageEnd)
    WriteLog("Stage : clear %s", Stage.m_Path.c_str());
  return 0;
}

int cPlayScene::Pause() {
  if (RequestSaveReplay()) return 0;
  PauseRules rules;
  // The rules are rebuilt every frame, so the enabled items follow the current save and system
  // data.
  rules.gameType = SceneDirector.m_nGameType;
  rules.retryInStory = SystemData.m_PauseRetryStory != 0;
  rules.leaveInStory = nm::sys::PauseLeaveStory(SystemData) != 0;
  rules.stageCleared = nm::save::StoryStageCleared(SaveData, nm::save::StageIndex(SaveData));
  rules.retryInChallenge = nm::sys::RetryChallenge(SystemData) != 0;
  {
    const int n = nm::save::StageIndex(SaveData);
    const cVector<cChallengeRecord>& recs = SaveData.m_ChallengeRecords;
    // Challenge records are indexed from stage 1. Example: stage index 3 reads record 2, and index
    // 0 gives no flag.
    rules.challengeFlag = n >= 1 && static_cast<size_t>(n - 1) < recs.size() && recs[n - 1].m_Cleared != 0;
  }
  BuildPauseItems(m_PauseItems, SystemData.m_Labels, rules);
  if (m_nSubState == 0) {
    // The first frame of the pause puts the cursor on row 1.
    MenuCursor.Current().nRow = 1;
    m_nSubState = 1;
  }
  if (m_nSubState != 1) return 0;
  cInput* in = HeroInput();
  if (!in) return 0;
  in->Trigger(0);
  in->ApplyRepeat();
  PauseMenuPos.x = CalcMenuBoxX(kScreenWidth / 2, m_PauseItems);
  MenuCursor.MoveGrid(*in, PauseMenuPos.x, PauseMenuPos.y, 0, 16, 1, cCmd::GetCmdCount(m_PauseItems));
  DS_PlayCursor(in->m_wDir, 2, 0);
  // Returns to the state and sub-state saved before the pause.
  auto resume = [this] {
    m_nState = m_nSavedState;
    m_nSubState = m_nSavedSubState;
    m_bHoldButtons = 1;
  };
  if (in->m_wButton & 1) {
    const int item = cCmd::GetCmdNum(MenuCursor.Current().nRow, m_PauseItems);
    PlaySE(kSeConfirm);
    switch (item) {
      case 0:
        // Item 0 leaves play: start-file play closes the window, and any other play fades out to
        // the title with the cursor on the title item that started it.
        m_nState = kFadeOut;
        if (SceneDirector.m_Startup.m_bStartFilePlay.load()) {
          PostClose();
        } else {
          SceneDirector.m_nNextMode = kModeTitle;
          MenuCursor.Current().nRow = SceneDirector.m_nTitleItem;
          m_nSubState = 0;
        }
        break;
      case 1: resume(); break;
      // Item 2 restores the checkpoint with true and restarts the stage from its Ready pictures.
      case 2:
        m_bHoldButtons = 1;
        SaveData.RestoreCheckpoint(true);
        SetStage(this, 1, 0);
        m_nState = kReady;
        m_nSubState = 0;
        break;
      case 3:
        m_bHoldButtons = 1;
        SaveData.RestoreCheckpoint(false);
        nm::save::BackToMap(SaveData) = 1;
        SceneDirector.m_nNextMode = kModeWorldMap;
        m_nSubState = 0;
        m_nState = kFadeOut;
        break;
      default: break;
    }
    return 0;
  }
  // Button 2 cancels the menu like the resume item, only with the cancel sound.
  if (in->m_wButton & 2) {
    PlaySE(kSeCancel);
    resume();
    return 0;
  }
  // The frozen field and the menu are drawn only on frames where no button was taken.
  DrawFrame(0, 1, 0, 1);
  DrawMenuBox(&BackBuffer, PauseMenuPos.x, PauseMenuPos.y, m_PauseItems);
  DrawSmallCursor(MenuCursor.Current().nX, MenuCursor.Current().nY);
  return 0;
}

int cPlayScene::StageEnd() {
  const bool autoEnd = Stage.m_AutoEnd != 0;
  const int rankMode = OptionData.m_RankMode;
  // An auto-ending stage offers no pause, replay save or F3 ranking. F3 registers only in rank
  // modes 0 and 1.
  if (!autoEnd) {
    if (CheckPauseKey()) {
      SetSceneState(kPause, 0);
      return 0;
    }
    RequestSaveReplay();
    if ((rankMode == 0 || rankMode == 1) && KeyState().IsDown(IKeyState::kF3)) RegisterRanking();
  }
  if (m_nSubState == 0) {
    m_nStateFrames = 0;
    m_nSubState = 1;
  }
  if (m_nSubState != 1) return 0;
  cInput* in = HeroInput();
  if (in) {
    in->Trigger(0);
    in->ApplyRepeat();
  }
  const bool pressed = in && (in->m_wButton & 1);
  // The stage ends once the counter reaches 200: on its own for auto-end, or on button 1
  // otherwise. The test reads the counter from earlier frames, since it is advanced below.
  if ((autoEnd && m_nStateFrames >= 200) || (!autoEnd && pressed && m_nStateFrames >= 200)) {
    if (!autoEnd) {
      // Rank modes 2 and 3 register a new rank on this press; otherwise only the confirm sound
      // plays.
      if (m_bNewRank && (rankMode == 2 || rankMode == 3))
        RegisterRanking();
      else
        PlaySE(kSeConfirm);
    }
    SceneDirector.m_nNextMode = LoadNextStage();
    m_nStateFrames = 0;
    m_nSubState = 0;
    m_nState = kFadeOut;
    return 0;
  }
  bool hint = false;
  // The hint (label 28) shows only in the F3 rank modes, before registering, and when some table
  // has a place.
  if (!autoEnd && m_bRankDone == 0 && (rankMode == 0 || rankMode == 1))
    for (int32_t p : m_RankPlaces)
      if (p != -1) hint = true;
  if (hint) {
    DrawFrame(0, 1, 0, 0);
    const cVector<std::string>& labels = SystemData.m_Labels;
    const std::string text = labels.size() > 28 ? labels[28] : std::string();
    // The text is centred as if each character were 16 pixels wide. Example: 10 characters start
    // at kScreenWidth / 2 - 80.
    Fonts[1].DrawText(&BackBuffer, kScreenWidth / 2 - 8 * CountChars(text.c_str()), 456, text.c_str());
  } else {
    DrawFrame(0, 1, 0, 1);
  }
  if (nm::stage::ShowClear(Stage)) {
    // It gains 4 each frame, so the clear picture splits in for 25 frames (split value 96 down to
    // 4) and the end is accepted after 50. Without the picture it jumps straight to 200.
    m_nStateFrames += 4;
    if (HasSurface(SurfaceTable[kPictures])) {
      if (m_nStateFrames < 100)
        DDSplit(&BackBuffer, 256, 192, 128, 32, 4, 100 - m_nStateFrames, &SurfaceTable[kPictures], 0, 64, 1, 0);
      else
        BltPicture(256, 192, 128, 32, 0, 64);
    }
  } else {
    m_nStateFrames = 200;
  }
  if (m_nStateFrames >= 200 && SceneDirector.m_bRankings && !autoEnd)
    DrawResultsBox(&BackBuffer, 336, 224, m_RankPlaces);
  return 0;
}

int cPlayScene::Continue() {
  if (RequestSaveReplay()) return 0;
  if (m_nSubState == 0) {
    MenuCursor.Current().nRow = 0;
    m_nSubState = 1;
  }
  cInput* in = HeroInput();
  if (!in) return 0;
  in->Trigger(0);
  in->ApplyRepeat();
  // A centred box for label 23 with two rows: row 0 retries the stage, row 1 returns to the world
  // map.
  ContinueMenuPos.x = CalcLabelBoxX(kScreenWidth / 2, 23, 2, 1);
  MenuCursor.MoveGrid(*in, ContinueMenuPos.x, ContinueMenuPos.y, 0, 16, 1, 2);
  DS_PlayCursor(in->m_wDir, 2, 0);
  if (in->m_wButton & 1) {
    PlaySE(kSeConfirm);
    if (MenuCursor.Current().nRow == 0) {
      SetStage(this, 1, 0);
      m_nState = kReady;
    } else {
      nm::save::BackToMap(SaveData) = 1;
      SceneDirector.m_nNextMode = kModeWorldMap;
      m_nSubState = 0;
      m_nState = kFadeOut;
    }
    return 0;
  }
  DrawFrame(0, 1, 0, 1);
  DrawLabelBox(ContinueMenuPos.x, 272, 23, 2, 1);
  DrawSmallCursor(MenuCursor.Current().nX, MenuCursor.Current().nY);
  return 0;
}

int cPlayScene::GameOver() {
  if (CheckPauseKey()) {
    SetSceneState(kPause, 0);
    return 0;
  }
  if (RequestSaveReplay()) return 0;
  cInput* in = HeroInput();
  // Button 1 leaves for the title; pause and replay saving stay available meanwhile.
  if (in && (in->m_wButton & 1)) {
    PlaySE(kSeConfirm);
    m_nState = kFadeOut;
    SceneDirector.m_nNextMode = kModeTitle;
    return 0;
  }
  DrawFrame(0, 1, 0, 1);
  if (nm::stage::ShowGameOver(Stage)) BltPicture(248, 224, 144, 32, 0, 96);
  return 0;
}

void cPlayScene::HeroDeathEnd() {
  int lose = 1;
  // A replay never takes a life; its result is taken as 1.
  if (!Replaying()) lose = LoseLife(SaveData);
  const DeathOutcome o = DecideDeathOutcome(Replaying(), lose, SceneDirector.m_nGameType == kGameTypeStory,
                                            nm::sys::ContinueInStory(SystemData) != 0);
  switch (o) {
    case kDeathReplayRestart:
      // A replay restores the checkpoint with true and restarts the stage with SetStage(this, 1,
      // 1).
      SaveData.RestoreCheckpoint(true);
      SetStage(this, 1, 1);
      m_nState = kReady;
      return;
    case kDeathGameOver: m_nState = kGameOver; return;
    default: break;
  }
  // A stage that takes the status over drops the carried statuses on a death.
  if (Stage.m_TakeStatus) SaveData.ClearCarriedFlags();
  // The continue menu and the retry both start from the checkpoint restored with false.
  SaveData.RestoreCheckpoint(false);
  if (o == kDeathContinueMenu) {
    m_nSubState = 0;
    m_nState = kContinue;
  } else {
    SetStage(this, 1, 0);
    m_nState = kReady;
  }
}
