/*
 * Runs the story world map. The hero stays drawn at one screen spot while a 20 by 15 cell view of
 * chips and points scrolls under him. Each point shows the first of its nodes whose switch,
 * variable and total-score conditions hold. Standing on a stage node that is neither pass-through
 * nor cleared, or confirming a replayable one, opens a two-row box that loads the node's stage;
 * its first row fills the save data through StartNodeStage and fades to play. Entering the scene
 * may autosave after play or start a node's stage at once. The ranking panel lives in a work
 * surface, redrawn when the node or the ranking buttons change.
 */
#include "app/scenes/WorldMapScene.h"

#include <algorithm>
#include <new>
#include <string>

#include "app/frame/AppTexts.h"
#include "app/frame/ProgramObjects.h"
#include "app/frame/SceneDirector.h"
#include "app/play/PlayTransitions.h"
#include "app/play/RankingDraw.h"
#include "app/scenes/MenuSceneFrame.h"
#include "app/scenes/MenuScenes.h"
#include "app/scenes/SceneMusic.h"
#include "base/LoadTexts.h"
#include "base/Log.h"
#include "base/RunFailure.h"
#include "base/Text.h"
#include "data/Cond.h"
#include "data/Ranking.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/StageLoad.h"
#include "data/System.h"
#include "data/WorldMap.h"
#include "engine/Names.h"
#include "engine/ScreenSize.h"
#include "engine/Services.h"
#include "engine/World.h"
#include "media/graphics/Palette.h"
#include "media/input/Input.h"
#include "media/sound/DSound.h"

// ConfirmBox recomputes WorldConfirmPos.x each frame; WorldRankingPos is where the ranking panel
// is shown.
ScreenPos WorldConfirmPos{0, 260}, WorldRankingPos{367, 64};
// Counts frames 0 to 79 for the hero's two walk frames in DrawHero.
int32_t HeroAnimCount = 0;
// 1 when ConfirmBox loaded the node's stage, which the box's first row needs before it can start
// play.
int32_t NodeStageLoaded = 0;
// The view origin last recorded for the map surface; MoveOnMap redraws only when the view differs
// from it.
ScreenPos LastViewOrigin{-1, -1};
// The point and node indices of the stage being played, read back by CurrentNodeClearAction after
// the scene is left.
sStageNodeRef CurrentStageNode;

namespace {

constexpr int kWorldBack = 54, kWorldChips = 52, kWorldEvents = 53, kAccessory = 49, kWindow = 45, kMapSurface = 67;
constexpr int kWorldMapPictures[] = {kWorldBack, kWorldChips, kWorldEvents, kAccessory, kWindow, kMapSurface};
// The hero's fixed screen spot: 288 = 9 * 32 and 224 = 7 * 32, so the view origin is the hero's
// cell minus 9 columns and 7 rows.
constexpr int kHeroX = 288, kHeroY = 224;
// The world map's cells are squares of this many pixels, and so are the
// chip and point pictures drawn into them.
constexpr int kWorldCellPixels = 32;
// "ステージファイル %s が読み込めません！"
constexpr const char kStageUnreadable[] =
    "\x83X\x83"
    "e\x81[\x83W\x83t\x83@\x83"
    "C\x83\x8b %s \x82\xaa\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x81I";
// "∞"
constexpr const char kInfinity[] = "\x81\x87";

bool WorldMapHasSurface(const DDSURFACEDATA& sd) { return HasPicture(sd); }
bool WorldMapCanDraw() { return HasPicture(BackBuffer); }

int Width() { return WorldMap.m_Width; }
int Height() { return WorldMap.m_Height; }

// The chip kind of a cell, the cell clamped to the map; null when the map is
// empty or the cell names no chip kind.
const cWorldChip* ChipAt(int col, int row) {
  const int w = Width(), h = Height();
  if (w <= 0 || h <= 0) return nullptr;
  col = std::clamp(col, 0, w - 1);
  row = std::clamp(row, 0, h - 1);
  // The shift is clamped to 0..30 so it stays defined. The index is row << shift plus col: shift
  // 7, row 2 and col 5 give 261.
  const int shift = std::clamp<int>(nm::wmap::RowShift(WorldMap), 0, 30);
  const int64_t index = (int64_t{row} << shift) + col;
  const cVector<int32_t>& cells = WorldMap.m_Cells;
  if (index < 0 || index >= static_cast<int64_t>(cells.size())) return nullptr;
  const int32_t kind = cells[static_cast<size_t>(index)];
  const cVector<cWorldChip>& chips = WorldMap.m_Chips;
  if (kind < 0 || static_cast<size_t>(kind) >= chips.size()) return nullptr;
  return &chips[static_cast<size_t>(kind)];
}

// A node's switch counts as on when the save data records that story stage as cleared.
bool SwitchOn(int s) { return nm::save::StoryStageCleared(SaveData, s); }

int32_t CommonVar(int v) {
  const cVector<int32_t>& vars = nm::save::CommonVars(SaveData);
  return v >= 0 && static_cast<size_t>(v) < vars.size() ? vars[static_cast<size_t>(v)] : 0;
}

bool StoryRankingMenuOn() {
  const cVector<cMenuSetting>& menus = nm::sys::RankingMenus(SystemData);
  return !menus.empty() && nm::sys::MenuOn(menus[0]) != 0;
}

// The story type's value is the list's first entry; an empty list gives 0.
int32_t StoryGameValue(const cVector<int32_t>& list) { return list.empty() ? 0 : list[0]; }

void WorldMapPostClose() { WindowRequests().RequestClose(); }

std::string StageUnreadableText(const std::string& file) { return FormatString(kStageUnreadable, file.c_str()); }

const std::string& WorldMapLabel(int k) {
  static const std::string& empty = *new std::string;
  const cVector<std::string>& labels = SystemData.m_Labels;
  return k >= 0 && static_cast<size_t>(k) < labels.size() ? labels[static_cast<size_t>(k)] : empty;
}

}  // namespace

// Without carried lives this gives the story's initial count. With them it gives one more than the
// lives left, capped at kInfiniteLives: 2 left give 3, matching a setting that is m_Lives + 1.
int32_t StoryStageStartLives(bool carry, bool infinite, int32_t lives, int32_t storyLives) {
  if (!carry) return storyLives;
  if (infinite) return kInfiniteLives;
  return lives >= kInfiniteLives ? kInfiniteLives : lives + 1;
}

// The clear action of the node recorded by StartNodeStage; 0 when the save data's node flag is off
// or the recorded indices no longer fit the map.
int CurrentNodeClearAction() {
  if (nm::save::CurrentNodeFlag(SaveData) == 0) return 0;
  const cVector<cWorldPoint>& points = WorldMap.m_Points;
  const sStageNodeRef r = CurrentStageNode;
  if (r.point < 0 || static_cast<size_t>(r.point) >= points.size()) return 0;
  const cVector<cWorldNode>& nodes = nm::wmap::PointNodes(points[static_cast<size_t>(r.point)]);
  if (r.node < 0 || static_cast<size_t>(r.node) >= nodes.size()) return 0;
  return nodes[static_cast<size_t>(r.node)].m_AfterClear;
}

// ---------------------------------------------------------------- node rules

cWorldNode* cWorldMapScene::SelectNode(cWorldPoint* point) {
  // Nodes are tried in order, and the first whose conditions all hold wins. A positive switch must
  // be cleared, a nonzero variable must pass its comparison, and the map total score must reach
  // m_MinTotal. When none passes, the point shows nothing.
  if (!point) return nullptr;
  for (cWorldNode& n : nm::wmap::PointNodes(*point)) {
    const int s = n.m_NeedSwitch;
    if (s > 0 && !SwitchOn(s)) continue;
    const int v = n.m_CondVar;
    if (v != 0 && !CompareCond(n.m_CondOp, CommonVar(v), n.m_CondValue)) continue;
    if (nm::save::MapTotalScore(SaveData) < n.m_MinTotal) continue;
    return &n;
  }
  return nullptr;
}

bool cWorldMapScene::IsCleared(const cWorldNode* node) { return node && SwitchOn(node->m_ClearSwitch); }

bool cWorldMapScene::IsPassable(const cWorldNode* node) {
  // A pass-through node, or a cleared one, lets the hero walk on without the confirm box.
  return node && (nm::node::PassThrough(*node) != 0 || IsCleared(node));
}

bool cWorldMapScene::IsBlocked(int col, int row, const cWorldNode* node) {
  // A node decides on its own, and kind 2 blocks, so a point can open a cell whose chip blocks;
  // without a node the chip decides.
  if (node) return nm::node::Kind(*node) == 2;
  const cWorldChip* chip = ChipAt(col, row);
  return chip && nm::wmap::ChipBlocked(*chip) != 0;
}

// ---------------------------------------------------------------- the scene

cWorldMapScene::cWorldMapScene() = default;

cWorldMapScene::~cWorldMapScene() { ReleaseMenuPictures(kWorldMapPictures, 6, true); }

int cWorldMapScene::Step() {
  MenuInput(15);
  static int (cWorldMapScene::*const kHandlers[])() = {&cWorldMapScene::StFadeIn, &cWorldMapScene::Main,
                                                       &cWorldMapScene::ConfirmBox, &cWorldMapScene::StFadeOut};
  return RunHandlers(this, kHandlers);
}

void cWorldMapScene::FindHereNode() {
  const MenuLevel& c = MenuCursor.Current();
  m_pPoint = nm::wmap::FindPointAt(WorldMap, c.nColumn, c.nRow);
  m_pNode = SelectNode(m_pPoint);
}

bool cWorldMapScene::OnStageNode() const { return m_pNode && nm::node::Kind(*m_pNode) == 0; }

void cWorldMapScene::SetHeroCell(int col, int row) {
  MenuLevel& c = MenuCursor.Current();
  c.nColumn = col;
  c.nRow = row;
  c.nX = kHeroX;
  c.nY = kHeroY;
  m_nViewX = col - 9;
  m_nViewY = row - 7;
}

void cWorldMapScene::RedrawMapSurface() {
  DrawMapSurface(&SurfaceTable[kMapSurface]);
  LastViewOrigin = {m_nViewX, m_nViewY};
}

void cWorldMapScene::Enter() {
  RequestSceneMusic(kMusicWorldMap);
  // The back picture's file is set before loading, so this map's picture is the one loaded.
  BitmapTable[kWorldBack].strFile = WorldMap.m_BackPictureFile;
  LoadMenuPictures(kWorldMapPictures, 6);
  MenuCursor.Reset();
  SaveData.RecalcTotal();
  int col = SaveData.m_MapX, row = SaveData.m_MapY;
  // A position from a story slot may lie outside this map.
  if (Width() > 0) col = std::clamp(col, 0, Width() - 1);
  if (Height() > 0) row = std::clamp(row, 0, Height() - 1);
  SetHeroCell(col, row);
  m_nFacing = nm::save::MapFacing(SaveData);
  FindHereNode();
  // The start cell is also the cell to step back to from a blocked move or a closed box on a
  // blocking node.
  m_SavedLevel = MenuCursor.Current();
  BuildRankingPanel();
  if (OnStageNode()) OnNodeChanged();
  const int slot = nm::save::LastStorySlot(SaveData);
  // A slot outside the list (a damaged story file) is never written.
  if (SaveData.m_AutoSave && SceneDirector.m_nPrevMode == kModePlay && slot >= 0 &&
      static_cast<size_t>(slot) < StorySlots.size())
    SaveData.SaveStory(slot);  // a failure is logged
  DrawMapSurface(&SurfaceTable[kMapSurface]);
  m_nSubState = 0;
}

void cWorldMapScene::FadeIn() {
  if (DDSettings.nBpp == 8) DrawRankingPanel();
  // Node info stays hidden while returning through the pause or continue menu.
  DrawScreen(nm::save::BackToMap(SaveData) ? 0 : 1);
  if (!MenuFadeIn()) return;
  m_nState = kMain;
  // The stage was left through the pause or continue menu. The flag is
  // cleared even off a stage node, so that it cannot send the hero back on a
  // later entry.
  const bool backToMap = nm::save::BackToMap(SaveData) != 0;
  nm::save::BackToMap(SaveData) = 0;
  if (!OnStageNode()) return;
  if (backToMap) {
    if (!IsCleared(m_pNode)) {
      SetHeroCell(nm::save::PrevCellX(SaveData), nm::save::PrevCellY(SaveData));
      FindHereNode();
      RedrawMapSurface();
    }
    return;
  }
  // Otherwise, entering on a stage node that is neither pass-through nor cleared starts its stage
  // at once, unless the map menu was just closed.
  if (SceneDirector.m_nPrevMode == kModeMapMenu || IsPassable(m_pNode)) return;
  const std::string file = m_pNode->m_StageFile;
  if (!LoadStageForPlay(file, 1, &StageCopy)) {
    // The program closes as a failure, saying why (in the log, in brackets);
    // the scene waits in Main instead of retrying.
    const cReadFailure& failure = LastReadFailure();
    const std::string why = failure.Failed() ? failure.Text() : std::string("failed");
    WriteLog("%s (%s)", StageUnreadableText(file).c_str(), why.c_str());
    const std::string text = StageUnreadableText(file) + "\n" + why;
    ErrorReporter().ErrorBox(text, kErrorBoxCaption);
    MarkRunFailed(text);
    WorldMapPostClose();
    return;
  }
  // Stored as the previous cell, so a back-to-map return on an uncleared node puts the hero here.
  StartNodeStage();
  nm::save::PrevCellX(SaveData) = MenuCursor.Current().nColumn;
  nm::save::PrevCellY(SaveData) = MenuCursor.Current().nRow;
  m_nSubState = 0;
  SceneDirector.m_nNextMode = kModePlay;
  m_nState = kFadeOut;
}

void cWorldMapScene::FadeOut() {
  DrawScreen(1);
  MenuFadeOut(kModeWorldMap, true);
}

int cWorldMapScene::StFadeIn() {
  FadeIn();
  return 0;
}

int cWorldMapScene::StFadeOut() {
  FadeOut();
  return 0;
}

void cWorldMapScene::MoveOnMap(const cInput& input) {
  const uint16_t d = input.m_wDir;
  MenuLevel& c = MenuCursor.Current();
  // Any direction stores the current cell first, as the place to return to if the move is blocked
  // or the box refused.
  if (d & (cInput::DIR_LEFT | cInput::DIR_RIGHT | cInput::DIR_UP | cInput::DIR_DOWN)) {
    nm::save::PrevCellX(SaveData) = c.nColumn;
    nm::save::PrevCellY(SaveData) = c.nRow;
    m_SavedLevel = c;
  }
  // Only one direction moves per frame, in the order left, right, up, down; the map edges stop the
  // hero.
  if (d & cInput::DIR_LEFT) {
    m_nFacing = 2;
    if (c.nColumn > 0) --c.nColumn;
  } else if (d & cInput::DIR_RIGHT) {
    m_nFacing = 3;
    if (c.nColumn < Width() - 1) ++c.nColumn;
  } else if (d & cInput::DIR_UP) {
    m_nFacing = 1;
    if (c.nRow > 0) --c.nRow;
  } else if (d & cInput::DIR_DOWN) {
    m_nFacing = 0;
    if (c.nRow < Height() - 1) ++c.nRow;
  }
  FindHereNode();
  if (IsBlocked(c.nColumn, c.nRow, m_pNode)) {
    // The hero stays but keeps the new facing.
    c = m_SavedLevel;
  } else {
    m_nViewX = c.nColumn - 9;
    m_nViewY = c.nRow - 7;
    nm::save::SetMapFacing(SaveData, m_nFacing);
    if (m_nViewX != LastViewOrigin.x || m_nViewY != LastViewOrigin.y) DrawMapSurface(&SurfaceTable[kMapSurface]);
    LastViewOrigin = {m_nViewX, m_nViewY};
  }
  c.nX = kHeroX;
  c.nY = kHeroY;
}

void cWorldMapScene::OpenConfirmBox() {
  SaveData.m_MapX = MenuCursor.Current().nColumn;
  SaveData.m_MapY = MenuCursor.Current().nRow;
  // The box gets its own cursor level, which CloseConfirmBox pops.
  MenuCursor.Push(0);
  m_nSubState = 0;
  m_nState = kConfirmBox;
}

void cWorldMapScene::CloseConfirmBox() {
  // The box's level is closed either way, so the cursor stack never grows
  // with boxes opened and closed.
  MenuCursor.Pop(1);
  // On a point that blocks the way the hero goes back to the cell he came from.
  if (!IsPassable(m_pNode)) MenuCursor.Current() = m_SavedLevel;
  m_nSubState = 0;
  m_nState = kMain;
}

void cWorldMapScene::RankingButtons(uint16_t buttons) {
  // Button bit 4 flips the panel on or off while the story ranking menu is on, and forces it off
  // otherwise. Bit 8 steps the ranking category when the type has at least two menu items.
  if (buttons & 4) {
    if (StoryRankingMenuOn()) {
      PlaySE(kSeRankingSwitched);
      int32_t& shown = nm::save::RankingDisplay(SaveData);
      shown = shown ? 0 : 1;
      DrawRankingPanel();
    } else if (nm::save::RankingDisplay(SaveData)) {
      nm::save::RankingDisplay(SaveData) = 0;
      DrawRankingPanel();
    }
  } else if ((buttons & 8) && StoryRankingMenuOn()) {
    if (SystemData.GetMenuItemCount(SceneDirector.m_nGameType) >= 2) {
      PlaySE(kSeRankingSwitched);
      MoveSystemMenuCursor(SaveData, SceneDirector.m_nGameType, 1);
    }
    DrawRankingPanel();
  }
}

int cWorldMapScene::Main() {
  const cInput& in = PlayerOneInput();
  MoveOnMap(in);
  DS_PlayCursor(in.m_wDir, 3, 0);
  FindHereNode();
  const uint16_t b = in.m_wButton;
  if (OnStageNode()) {
    const MenuLevel& c = MenuCursor.Current();
    // OnNodeChanged runs once for each stage-node cell the hero arrives on, not every frame.
    if (c.nColumn != m_NodeLevel.nColumn || c.nRow != m_NodeLevel.nRow) {
      OnNodeChanged();
      m_NodeLevel = c;
    }
    // A node that still blocks opens the box as soon as the hero stands on it.
    if (!IsPassable(m_pNode)) {
      OpenConfirmBox();
      return 0;
    }
    if (b & 1) {
      // Confirming opens the box again, except on a cleared node that allows no replay, where it
      // does nothing.
      if (!(IsCleared(m_pNode) && nm::node::Replay(*m_pNode) == 0)) {
        OpenConfirmBox();
        return 0;
      }
    } else {
      RankingButtons(b);
    }
  }
  if (b & 2) {
    PlaySE(kSePause);  // the map menu opens
    SaveData.m_MapX = MenuCursor.Current().nColumn;
    SaveData.m_MapY = MenuCursor.Current().nRow;
    m_nSubState = 0;
    SceneDirector.m_nNextMode = kModeMapMenu;
    m_nState = kFadeOut;
    return 0;
  }
  DrawScreen(1);
  return 0;
}

int cWorldMapScene::ConfirmBox() {
  const cInput& in = PlayerOneInput();
  // On the first box frame the stage is loaded once and a failure is reported; the cursor starts
  // on row 1, which closes the box.
  if (m_nSubState == 0) {
    PlaySE(kSeConfirm);
    const std::string file = m_pNode ? m_pNode->m_StageFile : std::string();
    NodeStageLoaded = LoadStageForPlay(file, 1, &StageCopy) ? 1 : 0;
    if (!NodeStageLoaded) ErrorReporter().ErrorBox(StageUnreadableText(file), kErrorBoxCaption);
    MenuCursor.Current().nRow = 1;
    m_nSubState = 1;
  }
  WorldConfirmPos.x = CalcLabelBoxX(304, 10, 2, 1);
  MenuCursor.MoveGrid(in, WorldConfirmPos.x, WorldConfirmPos.y, 0, 16, 1, 2);
  DS_PlayCursor(in.m_wDir, 2, 0);
  const uint16_t b = in.m_wButton;
  if (b & 1) {
    PlaySE(kSeConfirm);
    // Row 0 starts play only when the load succeeded; any other confirm closes the box.
    if (MenuCursor.Current().nRow == 0 && NodeStageLoaded) {
      nm::save::SetMapFacing(SaveData, m_nFacing);
      StartNodeStage();
      m_nSubState = 0;
      SceneDirector.m_nNextMode = kModePlay;
      m_nState = kFadeOut;
      return 0;
    }
    CloseConfirmBox();
    return 0;
  }
  if (b & 2) {
    PlaySE(kSeCancel);
    CloseConfirmBox();
    return 0;
  }
  RankingButtons(b);
  DrawScreen(1);
  if (WorldMapCanDraw()) {
    DrawLabelBox(WorldConfirmPos.x, WorldConfirmPos.y, 10, 2, 1);
    DrawSmallCursor(MenuCursor.Current().nX, MenuCursor.Current().nY);
  }
  return 0;
}

void cWorldMapScene::OnNodeChanged() {
  if (!m_pNode) return;
  cWorldNode& n = *m_pNode;
  // The stage name is set from the node before its best and rankings are read, as both are keyed
  // by the save data's stage.
  SaveData.SetStageName(n.m_StageFile, nm::node::StartVarFlag(n), nm::node::StartVarNumber(n),
                        nm::node::StartVarValue(n));
  m_nNodeBest = SaveData.GetStageBest(nm::save::StageKey(SaveData));
  if (SceneDirector.m_bRankings) {
    Ranking.Load(SceneDirector.m_nGameType, nm::save::StageBaseName(SaveData), nm::save::StartVarFlag(SaveData),
                 nm::save::StartVarNumber(SaveData), nm::save::StartVarValue(SaveData));
    MoveSystemMenuCursor(SaveData, SceneDirector.m_nGameType, 0);
    if (WorkSurface()) DrawRankingPanel();
  }
}

void cWorldMapScene::StartNodeStage() {
  if (!m_pNode) return;
  cSaveData& s = SaveData;
  const cVector<cWorldPoint>& points = WorldMap.m_Points;
  CurrentStageNode = sStageNodeRef();
  // Pointers are turned back into indices only when they lie inside the map's own lists, so a
  // stale pointer never yields an index.
  if (m_pPoint && !points.empty() && m_pPoint >= &points[0] && m_pPoint < &points[0] + points.size()) {
    CurrentStageNode.point = static_cast<int32_t>(m_pPoint - &points[0]);
    const cVector<cWorldNode>& nodes = nm::wmap::PointNodes(*m_pPoint);
    if (!nodes.empty() && m_pNode >= &nodes[0] && m_pNode < &nodes[0] + nodes.size())
      CurrentStageNode.node = static_cast<int32_t>(m_pNode - &nodes[0]);
  }
  nm::save::CurrentNodeFlag(s) = CurrentStageNode.node >= 0 ? 1 : 0;
  SetStageNodeClearAction(&CurrentNodeClearAction);
  const cWorldNode& n = *m_pNode;
  s.SetStageName(Stage.m_Path, nm::node::StartVarFlag(n), nm::node::StartVarNumber(n), nm::node::StartVarValue(n));
  nm::save::Part(s) = 1;
  // The stage index is the node's clear switch, the switch whose clear marks the node cleared.
  nm::save::StageIndex(s) = n.m_ClearSwitch;
  // A story stage of several parts goes on to its next part when its clear
  // command names one.
  nm::save::NextPartChain(s) = 1;
  nm::save::LivesSetting(s) =
      StoryStageStartLives(SystemData.m_CarryLives != 0, StoryGameValue(SystemData.m_InfiniteLives) != 0, s.m_Lives,
                           StoryGameValue(SystemData.m_InitialLives));
}

// ---------------------------------------------------------------- drawing

void cWorldMapScene::BuildRankingPanel() {
  ReleaseMenuPictures(nullptr, 0, true);
  // Without a graphics device (headless) there is no panel to make.
  if (!WorldMapCanDraw()) return;
  if (MakeWorkSurface(272, 352, 1)) DrawRankingPanel();
}

void cWorldMapScene::DrawRankingPanel() {
  DDSURFACEDATA* work = WorkSurface();
  if (!work || !WorldMapHasSurface(*work)) return;
  DDSURFACEDATA& panel = *work;
  DDFillSurface(&panel, 0);
  DrawRanking(Ranking, &panel, 0, 0, nm::save::RankingCategory(SaveData), -1);
  panel.bLost = 0;
}

void cWorldMapScene::DrawMapSurface(DDSURFACEDATA* surface) {
  if (!surface || !WorldMapHasSurface(*surface)) return;
  DDFillSurface(surface, static_cast<uint32_t>(WorldMap.m_BackColour));
  if (WorldMap.m_BackPicture && WorldMapHasSurface(SurfaceTable[kWorldBack])) {
    // A view origin left of or above the map shifts the back picture right or down. m_nViewX = -3
    // draws it from x 96 with source x 0; m_nViewX = 4 draws from x 0 with source x 128.
    const int dx = m_nViewX < 0 ? -kWorldCellPixels * m_nViewX : 0,
              dy = m_nViewY < 0 ? -kWorldCellPixels * m_nViewY : 0;
    DDBlt(surface, dx, dy, kScreenWidth, kScreenHeight, &SurfaceTable[kWorldBack],
          std::max(0, kWorldCellPixels * m_nViewX), std::max(0, kWorldCellPixels * m_nViewY), 0);
  }
  if (WorldMapHasSurface(SurfaceTable[kWorldChips])) {
    DDBeginSpriteBatch(0);
    // The view is 20 cells across and 15 down; cells outside the map keep the back colour.
    for (int i = 0; i < 15; ++i)
      for (int j = 0; j < 20; ++j) {
        const int col = m_nViewX + j, row = m_nViewY + i;
        if (col < 0 || row < 0 || col >= Width() || row >= Height()) continue;
        const cWorldChip* chip = ChipAt(col, row);
        if (!chip) continue;
        // The chip picture holds 5 pictures per row; picture 7 comes from column 2, row 1, at
        // source 64, 32.
        const int p = std::max(0, nm::wmap::ChipPicture(*chip));
        DDBlt(surface, kWorldCellPixels * j, kWorldCellPixels * i, kWorldCellPixels, kWorldCellPixels,
              &SurfaceTable[kWorldChips], (p % 5) * kWorldCellPixels, (p / 5) * kWorldCellPixels, 1);
      }
    DDEndSpriteBatch();
  }
  if (WorldMapHasSurface(SurfaceTable[kWorldEvents])) {
    DDBeginSpriteBatch(0);
    for (cWorldPoint& pt : WorldMap.m_Points) {
      const int x = nm::wmap::PointX(pt), y = nm::wmap::PointY(pt);
      if (x < m_nViewX || x >= m_nViewX + 20 || y < m_nViewY || y >= m_nViewY + 15) continue;
      // A point whose nodes all fail their conditions is not drawn; a cleared node takes the
      // second picture column.
      const cWorldNode* node = SelectNode(&pt);
      if (!node) continue;
      DDBlt(surface, kWorldCellPixels * (x - m_nViewX), kWorldCellPixels * (y - m_nViewY), kWorldCellPixels,
            kWorldCellPixels, &SurfaceTable[kWorldEvents], IsCleared(node) ? kWorldCellPixels : 0,
            kWorldCellPixels * nm::node::PictureRow(*node), 1);
    }
    DDEndSpriteBatch();
  }
  surface->bLost = 0;
}

void cWorldMapScene::DrawHero() {
  // One cell per facing, as MoveOnMap sets it: 0 down, 1 up, 2 left, 3 right.
  static const int kCells[4][2] = {{0, 64}, {64, 64}, {64, 96}, {0, 96}};
  const int* cell = kCells[std::clamp(m_nFacing, 0, 3)];
  // The second walk frame, 32 pixels further right in the picture, shows for 40 of every 80
  // frames.
  const int step = HeroAnimCount < 40 ? 0 : 32;
  HeroAnimCount = (HeroAnimCount + 1) % 80;
  DrawAccessoryCell(&BackBuffer, kHeroX, kHeroY, cell[0] + step, cell[1], 32, 32);
}

void cWorldMapScene::DrawScreen(int withInfo) {
  if (!WorldMapCanDraw()) return;
  DDSURFACEDATA& map = SurfaceTable[kMapSurface];
  if (map.bLost) DrawMapSurface(&map);
  if (WorldMapHasSurface(map)) DDBlt(&BackBuffer, 0, 0, kScreenWidth, kScreenHeight, &map, 0, 0, 0);
  DrawHero();
  if (nm::sys::ShowLives(SystemData)) {
    const int32_t lives = SaveData.m_Lives;
    // n is 1 for infinite lives, else CountDigits capped at 10. The box grows left from x 605: n =
    // 2 gives x 573 and width 48.
    const int n = lives == kInfiniteLives ? 1 : std::min(CountDigits(lives), 10);
    const int x = 605 - 16 * n;
    Fonts[1].DrawBox(&BackBuffer, x, 17, 16 * (n + 1), 20);
    DrawAccessoryCell(&BackBuffer, x, 19, 0, 48, 16, 16);
    if (lives == kInfiniteLives)
      Font::Printf(&Fonts[1], &BackBuffer, x + 16, 19, "%s", kInfinity);
    else
      Font::Printf(&Fonts[1], &BackBuffer, x + 16, 19, "%d", lives);
  }
  if (!withInfo || !OnStageNode()) return;
  if (StoryRankingMenuOn() && nm::save::RankingDisplay(SaveData))
    ShowWorkSurface(WorldRankingPos.x, WorldRankingPos.y, 0, [this] { DrawRankingPanel(); });
  const bool best = nm::sys::NodeBest(SystemData) && m_nNodeBest > 0;
  // With a best shown, the caption moves up 20 pixels to make room for the best line below it.
  const int y = best ? 184 : 204;
  const std::string& caption = nm::node::Caption(*m_pNode);
  const int c = CountChars(caption.c_str());
  // Centred on x 304 at 16 pixels a character; 5 characters start at x 264 and span 80 pixels.
  if (c > 0) Font::PrintfBox(&Fonts[1], &BackBuffer, 304 - 8 * c, y, 16 * c, 16, "%s", caption.c_str());
  if (best) {
    const std::string& label = WorldMapLabel(2);
    const int w = 16 * (CountChars(label.c_str()) + CountDigits(m_nNodeBest));
    Font::PrintfBox(&Fonts[1], &BackBuffer, 304 - w / 2, y + 20, w, 16, "%s%d", label.c_str(), m_nNodeBest);
  }
}

cScene* NewWorldMapScene() { return new (std::nothrow) cWorldMapScene(); }
