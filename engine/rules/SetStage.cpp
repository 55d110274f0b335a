// Building the running world of a stage: SetStage and its helpers.
#include <cstdint>

#include "base/FrameTimer.h"
#include "base/LoadTexts.h"
#include "base/Log.h"
#include "base/Text.h"
#include "base/Thread.h"
#include "data/Replay.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/ScreenSize.h"
#include "engine/Services.h"
#include "engine/World.h"
#include "engine/flow/Triggers.h"
#include "engine/objects/CharaMath.h"
#include "engine/objects/Hits.h"
#include "engine/objects/MapMemo.h"
#include "engine/rules/Rules.h"
#include "engine/script/Expr.h"
#include "platform/Clock.h"

namespace {

// Whether the play is the title screen's replay playback.
bool ReplayPlayback() { return SceneValues().GameType() == kGameTypeReplay; }

}  // namespace

cList<cChara>::iterator RemoveCharaNode(cList<cChara>& list, cList<cChara>::iterator node) {
  node->DetachLinks();
  cPlayWorld& w = CurrentWorld();
  int side = node->m_nBlockSide;
  if (!LeaveFaction(&*node) && side >= 0 && side < kFactions) {
    CharaPtrList& faction = w.m_FactionCharas[static_cast<size_t>(side)];
    for (auto it = faction.begin(); it != faction.end(); ++it) {
      if (*it == &*node) {
        faction.erase(it);
        break;
      }
    }
  }
  return list.erase(node);
}

void BuildShotHitMask(cVector<int32_t>& mask, int k, int n) {
  // A negative count from broken data would step backwards out of the mask;
  // it checks every sub-step like 0.
  if (k < 0) k = 0;
  mask.assign(static_cast<size_t>(n < 0 ? 0 : n), k == 0 ? 1 : 0);
  if (k == 0 || n <= 0) return;
  // With at least as many checks as sub-steps the step is at most 1 and
  // every sub-step is marked; the walk would take k turns.
  if (k >= n) {
    mask.assign(static_cast<size_t>(n), 1);
    return;
  }
  double step = static_cast<double>(n) / k;
  double p = 0.0;
  int count = 0;
  while (TruncToInt(p) < n) {
    mask[static_cast<size_t>(TruncToInt(p))] = 1;
    count = count + 1;
    p = p + step;
  }
  if (count < k) mask.back() = 1;
}

namespace {

// Empties the shot, character and item containers and the per-faction lists.
void ResetContainers(cPlayWorld& w) {
  w.m_FactionShots.assign(kFactions, ShotPtrList());
  // Shots leave their owners' and targets' links first: the hero and the
  // characters are destroyed after them and would reach into freed shots.
  for (cShot& s : w.m_Shots) s.Unlink();
  w.m_Shots.clear();
  // The hero outlives the lists it joined; the characters go with them.
  for (cHero& h : Player) h.m_lpFactionList = nullptr;
  w.m_FactionCharas.assign(kFactions, CharaPtrList());
  CharaList.clear();
  ItemList.clear();
}

// Puts back the stage's scalar settings from the copy taken at load, undoing
// what the last attempt changed; the replay playback re-reads its file first.
// The path and load state stay those of the stage as loaded. False when a
// close stopped it.
bool RestoreStage() {
  if (ReplayPlayback()) {
    cStage scratch;
    if (!Replay.LoadFile(Stage.m_Path, Stage, scratch, SaveData)) WindowRequests().RequestClose();
  }
  std::string path = Stage.m_Path;
  int resolved = Stage.m_Resolved, loaded = Stage.m_Loaded;
  const bool whole = Stage.AssignScalars(StageCopy);
  Stage.m_Path = path;
  Stage.m_Resolved = resolved;
  Stage.m_Loaded = loaded;
  return whole;
}

// The replay playback takes the recorded seed and rewinds; recording keeps
// the previous recording and starts a new one with a fresh seed. Without
// playback or recording the seed keeps its value from the previous set-up
// (0 at the first).
void SeedAndRecordings(cPlayWorld& w) {
  if (ReplayPlayback()) {
    w.m_dwSeed = nm::replay::Seed(Replay);
    Replay.RewindPlayback();
  } else if (nm::sys::ReplayRecording(SystemData)) {
    PrevReplaySave = ReplaySave;
    ReplaySave = SaveData;
    PrevReplay = Replay;
    Replay.Clear();
    Replay.m_DataVersion = kDataVersion;
    w.m_dwSeed = platform::GetTickCount32();
    nm::replay::SetSeed(Replay, w.m_dwSeed);
  }
  SeedRandom(w.m_dwSeed);
}

// A stage that carries the hero's status over writes the carried statuses
// into its placed hero definition.
void CarriedStatus() {
  if (Stage.m_TakeStatus && !Stage.m_PlacedCharas.empty()) {
    SaveData.ApplyCarriedStatus(0, Stage.m_PlacedCharas.At(Stage.FindHero()));
  }
}

// Requests the stage's music: with bRequestMusic always, except that music
// the stage keeps and that already plays goes on undisturbed (keeping no
// music still sends the request for silence); without it only when the
// music changes.
void StartMusic(int bRequestMusic) {
  int m = Stage.m_Bgm, v = nm::stage::BgmExtra(Stage), k = Stage.m_BgmKeep;
  int c = nm::save::CurrentMusic(SaveData);
  if (bRequestMusic) {
    if (!(k && c == m))
      RequestStageBgm(m, v);
    else if (m == 0)
      RequestStageBgm(0, v);
  } else if (c != m) {
    RequestStageBgm(m, v);
  }
}

// The scene music index and the object ID counters start at 0, and the hit
// level sets the sub-steps; returns their count.
int ResetIdsAndHitLevel(cPlayWorld& w) {
  SceneValues().SetSceneMusic(0);
  w.m_nNextCharaId = w.m_nNextItemId = w.m_nNextShotId = 0;
  Stage.SetHitLevel(Stage.m_HitLevel);
  return Stage.m_SubSteps;
}

// Both scroll axes laid out over the map, with the stage's auto-scroll and
// limits.
void ScrollAxes(cPlayWorld& w) {
  const int W = nm::stage::MapW(Stage), H = nm::stage::MapH(Stage);
  w.m_ScrollX = cScrollAxis{};
  w.m_ScrollX.Layout(0, W, nm::stage::ExtentValueX(Stage));
  w.m_ScrollX.SetAutoSpeed(Stage.m_AutoScrollX, Stage.m_AutoSpeedX);
  w.m_ScrollX.SetBounds(Stage.m_LimitLeftCol, Stage.m_LimitRightCol, nm::stage::LimitLeftOn(Stage),
                        nm::stage::LimitRightOn(Stage));
  w.m_ScrollY = cScrollAxis{};
  w.m_ScrollY.Layout(1, H, nm::stage::ExtentValueY(Stage));
  w.m_ScrollY.SetAutoSpeed(Stage.m_AutoScrollY, Stage.m_AutoSpeedY);
  w.m_ScrollY.SetBounds(Stage.m_LimitTopRow, Stage.m_LimitBottomRow, nm::stage::LimitTopOn(Stage),
                        nm::stage::LimitBottomOn(Stage));
}

// Fills the block map with empty cells and writes the placed blocks into it.
// Its rows are padded to a power of two and carry the margins, so it holds
// more cells than the map; it may hold at most as many as the largest map
// the stage reader accepts (about 800 MB), and a larger one is refused like
// a failed allocation: the error is shown, the window asked to close, and
// false returned. A close stops it at its next placed block (false, no error).
bool BuildBlockMap(cPlayWorld& w) {
  const int s = w.m_ScrollX.m_nShift;
  // The map's shape and every cell change: nothing kept of the old map holds
  // (the map counts each change).
  BlockMap.Clear();
  int64_t rows = w.m_ScrollY.m_nCells < 0 ? 0 : w.m_ScrollY.m_nCells;
  int64_t cells = s >= 0 && s < 40 ? rows << s : -1;
  if (cells > kMaxStageCells || cells <= 0) {
    ErrorReporter().ErrorBox(kStageOutOfMemory, kErrorBoxCaption);
    WindowRequests().RequestClose();
    return false;
  }
  {
    cBlockCell empty;
    nm::block::Chip(empty) = 0;
    nm::block::HitKind(empty) = 0;
    nm::block::Protection(empty) = 0;
    BlockMap.Reshape(static_cast<size_t>(cells), empty);
  }
  for (const cBlockDef& b : Stage.m_PlacedBlocks) {
    if (ThreadStopRequested()) return false;
    int64_t index = (b.m_Col + kMapMarginCells) + (static_cast<int64_t>(b.m_Row + kMapMarginCells) << s);
    if (index < 0 || index >= cells || b.m_Col < -kMapMarginCells || b.m_Col + kMapMarginCells >= (1 << s)) index = -1;
    BlockMap.Place(static_cast<int>(index), b);
  }
  return true;
}

// Makes the one hero from the stage's placed hero definition, at the start
// position the save data overrides, with carried HP and SP and its standing
// or flying animation. A stage without any placed character has nothing to
// play; an empty hero stands at cell 0 instead of indexing an empty list.
cHero& PlaceHero(cPlayWorld& w) {
  w.m_nHeroes = 1;
  Player.assign(1, cHero());
  cHero& hero = Player[0];
  cCharaDef fallback;
  cCharaDef& d = Stage.m_PlacedCharas.empty() ? fallback : Stage.m_PlacedCharas.At(Stage.FindHero());
  if (Stage.m_PlacedCharas.empty())
    WriteLog("SetStage : the stage has no placed character; the hero takes default settings");
  bool override = nm::save::StartOverride(SaveData) != 0;
  if (override && nm::save::StartFacing(SaveData) != nm::save::kStartFacingAsAtClear)
    d.m_Facing = static_cast<int8_t>(nm::save::StartFacing(SaveData));
  hero.Setup(w.m_nNextCharaId++, &d, CellCentre(d.m_Col + kMapMarginCells), CellCentre(d.m_Row + kMapMarginCells), 0);
  // The override is written into the stage's placed hero definition, which
  // a restored stage does not undo.
  if (override) {
    d.m_Col = static_cast<int16_t>(nm::save::StartX(SaveData));
    d.m_Row = static_cast<int16_t>(nm::save::StartY(SaveData));
  }
  hero.PlaceAtBlock(d.m_Col, d.m_Row);
  {
    double dx = d.CalcX(0, d.m_Facing), dy = d.CalcY(0, d.m_Facing);
    hero.m_dX += dx;
    hero.m_dRight += dx;
    hero.m_dY += dy;
    hero.m_dBottom += dy;
  }
  if (Stage.m_TakeStatus) SaveData.GetCarriedValues(0, hero.m_nHp, hero.m_nSp);
  hero.m_Anim.Play(hero.StillAnim(), 1);
  return hero;
}

// The view centred on the hero, kept within the scroll limits.
void CentreCamera(cPlayWorld& w, cHero& hero) {
  w.m_ScrollX.m_dPos = hero.m_dX - kScreenWidth / 2 + hero.m_nW / 2;
  w.m_ScrollX.Clamp();
  w.m_ScrollY.m_dPos = hero.m_dY - kScreenHeight / 2 + hero.m_nH / 2;
  w.m_ScrollY.Clamp();
  hero.UpdateScreenPos();
}

// The sight overlay for a hero with limited sight. Sight changes made during
// play rebuild the overlay too.
void PrepareSight(const cHero& hero) {
  if (!SightRebuildHook) SightRebuildHook = RebuildHeroSight;
  if (nm::chara::SightMode(hero.m_Def) != kSightWholeScreen) CreateSightSurfaces(&SightDarkSD, &SightCircleSD);
}

// The stage characters in placement order, each with the item it holds,
// then the items that no character holds; false when a close stopped it.
bool PlaceCharasAndItems(cPlayWorld& w) {
  cVector<uint8_t> held(Stage.m_PlacedItems.size(), 0);
  for (cCharaDef& c : Stage.m_PlacedCharas) {
    if (ThreadStopRequested()) return false;
    if (nm::chara::Kind(c) != kObjStageChara) continue;
    int i = c.m_HeldItem;
    if (i == -1) {
      PlaceCharaAtCell(CharaList, c.m_Col, c.m_Row, &w.m_nNextCharaId, &c, nullptr);
      continue;
    }
    cItem item;
    item.InitFromDef(w.m_nNextItemId, &Stage.m_PlacedItems.At(i), 1);
    w.m_nNextItemId++;
    PlaceCharaAtCell(CharaList, c.m_Col, c.m_Row, &w.m_nNextCharaId, &c, &item);
    if (i >= 0 && static_cast<size_t>(i) < held.size()) held[static_cast<size_t>(i)] = 1;
  }
  for (size_t i = 0; i < Stage.m_PlacedItems.size(); ++i) {
    if (ThreadStopRequested()) return false;
    if (held[i]) continue;
    cItemDef& def = Stage.m_PlacedItems[i];
    PlaceItemAtCell(ItemList, def.m_Col, def.m_Row, &w.m_nNextItemId, &def);
  }
  return true;
}

// The hero, then every character in list order, joins its faction's list;
// false when a close stopped it.
bool JoinFactions(cPlayWorld& w, cHero& hero) {
  auto addFaction = [&w](cCharaBase* c) {
    int side = c->m_nBlockSide;
    if (side >= 0 && side < kFactions) JoinFaction(w.m_FactionCharas[static_cast<size_t>(side)], c);
  };
  addFaction(&hero);
  for (cChara& c : CharaList) {
    if (ThreadStopRequested()) return false;
    addFaction(&c);
  }
  return true;
}

// Whether the removal areas of characters, block characters and items have
// any edge switched on.
void RemovalSwitches(cPlayWorld& w) {
  w.m_bRemoveCharas = nm::area::AnyEdgeOn(Stage.m_RemoveAreas[nm::area::kCharas]);
  w.m_bRemoveBlockCharas = nm::area::AnyEdgeOn(Stage.m_RemoveAreas[nm::area::kBlockCharas]);
  w.m_bRemoveItems = nm::area::AnyEdgeOn(Stage.m_RemoveAreas[nm::area::kItems]);
}

// Messages, effects, the screen effect and colour, a pending wait and the
// stage pictures of the last attempt are dropped.
void ClearScreenState(cPlayWorld& w) {
  w.m_Messages.clear();
  w.m_Effects.clear();
  w.m_ScrEffect = cScrEffectPlayer{};
  w.m_ScreenColor.Reset();
  w.m_ModalWait.nCount = 0;
  ClearStagePictures(&w);
  ClearMessageSurfaces();
}

// The attempt's result, state frames, time limit, frame and play-time
// counters, activity groups, clear destination and sub-step counters.
void ResetAttemptCounters(cPlayWorld& w) {
  w.m_nClearResult = kClearResultNone;
  w.m_nStateFrames = w.m_nStateFrames2 = 0;
  if (Stage.m_TimeLimitOn) {
    w.m_bNoTimeLimit = 0;
    w.m_nTime = Stage.m_TimeLimit;
  } else {
    w.m_nTime = 999;
    w.m_bNoTimeLimit = 1;
  }
  w.m_nFrameCount = w.m_nPlayTime = 0;
  w.m_GroupActive.assign(kActivityGroups, 0);
  w.m_nClearDest = 0;
  w.m_nSubStep = w.m_nSubStepTotal = 0;
}

// The stage score starts at 0, and so do the ranking totals of a replay or
// of a stage file the editor started; the common variables are saved as the
// checkpoint.
void ResetScoreAndCheckpoint() {
  nm::save::StageScore(SaveData) = 0;
  if (ReplayPlayback() || (SceneValues().StartedByEditor() && SceneValues().StartFilePlay()))
    for (int i = 0; i < kRankCategories; ++i) nm::save::RankTotal(SaveData, i) = 0;
  SaveData.SaveCheckpoint();
}

void ClearInputHistories() {
  for (cInput& in : PlayerInput) {
    in.ClearHistory();
    in.ResetCommandHistory();
  }
}

// The shared second counter restarts at the stage's frame rate, the palette
// is restored and the director runs at that rate. Background layers keep no
// scroll state apart from their offsets, which a restart leaves as they are.
void RestartClock() {
  CountCycle(0, static_cast<uint32_t>(Stage.m_FrameRate));
  SceneValues().RestorePalette();
  SceneValues().SetFrameRate(Stage.m_FrameRate);
}

// False when a close stopped it.
bool ClearTargets(cHero& hero) {
  hero.InitTargets(nullptr);
  for (cChara& c : CharaList) {
    if (ThreadStopRequested()) return false;
    c.InitTargets(nullptr);
  }
  return true;
}

// The hero and then each character raise the before-start trigger; only
// active characters do unless the system data starts these flows for all.
// A character that vanished is removed, one left without HP is defeated
// (which may end the stage) and removed. False when a close stopped it.
bool RunBeforeStartFlows(cHero& hero) {
  bool all = nm::sys::StartFlowsOfInactive(SystemData);
  if (!all) UpdateActiveObjects();
  RaiseEvent(&hero, kTriggerBeforeStage);
  for (auto it = CharaList.begin(); it != CharaList.end();) {
    if (ThreadStopRequested()) return false;
    if (!all && !it->m_bActive) {
      ++it;
      continue;
    }
    RaiseEvent(&*it, kTriggerBeforeStage);
    if (it->m_bVanished) {
      it = RemoveCharaNode(CharaList, it);
    } else if (it->m_nHp <= 0) {
      DefeatAndCheckEnd(&*it, CharaList);
      it = RemoveCharaNode(CharaList, it);
    } else {
      ++it;
    }
  }
  return true;
}

// A close (the game thread told to end) ends the set-up at its next
// element, as it ends the stage's load: what is placed stays, the rest is
// skipped, and the thread takes its quit after the frame.
void SetUpStoppedByClose() { WriteLog("%s", "SetStage : the set-up ends for the close"); }

}  // namespace

void SetStage(cPlayWorld* world, int bLoadStage, int bRequestMusic) {
  cPlayWorld& w = *world;
  w.m_nPlayFrames = 0;
  ResetContainers(w);
  if (bLoadStage && !RestoreStage()) return SetUpStoppedByClose();
  SeedAndRecordings(w);
  CarriedStatus();
  StartMusic(bRequestMusic);
  const int n = ResetIdsAndHitLevel(w);
  ScrollAxes(w);
  if (!BuildBlockMap(w)) {
    if (ThreadStopRequested()) SetUpStoppedByClose();
    return;
  }
  cHero& hero = PlaceHero(w);
  CentreCamera(w, hero);
  PrepareSight(hero);
  w.m_StageVars.assign(kStageVars, 0);
  if (!PlaceCharasAndItems(w) || !JoinFactions(w, hero)) return SetUpStoppedByClose();
  RemovalSwitches(w);
  ClearScreenState(w);
  BuildShotHitMask(w.m_ShotHitMask, nm::stage::ShotHitChecks(Stage), n);
  ResetAttemptCounters(w);
  ResetScoreAndCheckpoint();
  ClearInputHistories();
  RestartClock();
  if (!ClearTargets(hero) || !RunBeforeStartFlows(hero)) return SetUpStoppedByClose();
  // The first activity pass, after which the frame loop takes over.
  UpdateActiveObjects();
  w.m_nStatusStyle = nm::stage::StatusWindow(Stage);
}
