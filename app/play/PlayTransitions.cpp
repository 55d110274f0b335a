/*
 * Carries play from one stage to the next and loads the play pictures. LoadNextStage chooses the
 * next director mode from the title item that started play, the chaining settings and a node-clear
 * hook, and updates the save along the way. Ranking registration writes the tables and runs a
 * modal loop on a worker thread. The loaders fill pairs of parallel surface and bitmap lists with
 * a fixed number of entries per database item, so the index of an item's surface can be computed.
 */
#include "app/play/PlayTransitions.h"

#include <algorithm>

#include "app/frame/MainWnd.h"
#include "app/frame/ProgramObjects.h"
#include "app/frame/SaveFailedBox.h"
#include "app/frame/SceneDirector.h"
#include "app/play/MenuCursor.h"
#include "app/play/PlayScene.h"
#include "base/Log.h"
#include "base/Paths.h"
#include "base/Thread.h"
#include "data/Database.h"
#include "data/Effect.h"
#include "data/Option.h"
#include "data/Ranking.h"
#include "data/Replay.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/StageLoad.h"
#include "data/System.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/Services.h"
#include "media/graphics/Bmp.h"
#include "platform/Messages.h"

namespace {
constexpr const char* kStageExt = "stg4";
constexpr int kVideoMemory = 0, kSystemMemory = 1;

std::function<int()>& NodeClearAction() {
  // Never destroyed, so it can still be used during exit. It stays empty until
  // SetStageNodeClearAction is called.
  static auto& action = *new std::function<int()>;
  return action;
}

void ClearRecordings() {
  Replay.Clear();
  PrevReplay.Clear();
}

// Drops the last character, whatever it is. Example: "st." becomes "st".
std::string CutDot(std::string s) {
  if (!s.empty()) s.pop_back();
  return s;
}
}  // namespace

void SetStageNodeClearAction(std::function<int()> action) { NodeClearAction() = std::move(action); }

int BuildNextStagePathFor(std::string& out, int chaining, int clearDest, const std::string& explicitName,
                          const std::string& baseName, int part) {
  out.clear();
  // No chaining, or a clear destination of 0, means there is no next stage and `out` stays empty.
  if (chaining == 0 || clearDest == 0) return 0;
  std::string path;
  if (!explicitName.empty())
    path = CutDot(explicitName) + "." + kStageExt;
  else
    path = CutDot(baseName) + "-" + std::to_string(part) + "." + kStageExt;
  std::string found;
  if (FindLatestNumberedFileString(found, path, kStageExt)) {
    out = found;
    return 1;
  }
  return 0;
}

int cPlayScene::BuildNextStagePath(std::string& out, int part) {
  return BuildNextStagePathFor(out, nm::save::NextPartChain(SaveData), m_nClearDest, m_NextStageName,
                               nm::save::StageBaseName(SaveData), part);
}

int cPlayScene::IsFinalStage(int part) {
  std::string tmp;
  // A stage is final when no next path can be found for the given part.
  return BuildNextStagePath(tmp, part) ? 0 : 1;
}

int cPlayScene::LoadNextStage() {
  cSaveData& s = SaveData;
  // A status-giving stage stores every hero's HP, SP, effect, the time, the lives and the music
  // for the next stage.
  if (Stage.m_GiveStatus) {
    for (size_t i = 0; i < Player.size(); ++i) {
      cHero& h = Player[i];
      s.StoreCarriedStatus(static_cast<int>(i), h.m_Def, h.m_nHp, h.m_nSp, h.m_CharaEffect.m_nIndex,
                           h.m_CharaEffect.m_nMode, h.m_CharaEffect.m_bRepeat, m_nTime, s.m_Lives,
                           nm::save::CurrentMusic(s));
    }
  }
  // Part is saved here, so paths that do not go on to the next part can restore it after nextPart
  // changed it.
  const int p = nm::save::Part(s);
  // The next part, when chaining asks for one and its file loads.
  auto nextPart = [&]() -> bool {
    if (!nm::save::NextPartChain(s) || m_nClearDest == 0) return false;
    // Part is set before the load. A failed load leaves it at the destination until the caller
    // restores p.
    nm::save::Part(s) = m_nClearDest;
    std::string path;
    BuildNextStagePath(path, m_nClearDest);
    if (path.empty() || !LoadStageForPlay(path, 1, &StageCopy)) return false;
    ClearRecordings();
    return true;
  };
  const int item = SceneDirector.m_nTitleItem;
  // These three title items go straight to the next part when one loads; otherwise they fall
  // through to their own case below.
  if (item == kTitleNewStory || item == kTitleContinue || item == kTitleChallenge) {
    if (nextPart()) return kModePlay;
  }
  if (item == kTitleNewStory || item == kTitleContinue) {
    const int idx = nm::save::StageIndex(s);
    cVector<int32_t>& sw = s.m_Switches;
    if (idx >= 0 && static_cast<size_t>(idx) < sw.size()) sw[idx] = 1;
    s.UpdateStageRecord(nm::save::StageBaseName(s), nm::save::StageKey(s), nm::save::StartVarFlag(s),
                        nm::save::StartVarNumber(s), nm::save::StartVarValue(s), nm::save::TotalScore(s));
    // With no hook the action is 0, which returns to the world map. Action 1 starts the next round
    // first, and action 2 goes to the title.
    const int action = NodeClearAction() ? NodeClearAction()() : 0;
    if (action == 1) {
      s.StartNextRound();
      nm::save::Part(s) = p;
      return kModeWorldMap;
    }
    if (action == 2) {
      MenuCursor.Current().nRow = item;
      return kModeTitle;
    }
    nm::save::Part(s) = p;
    return kModeWorldMap;
  }
  if (item == kTitleChallenge) {
    const int n = nm::save::StageIndex(s);
    cVector<cChallengeRecord>& recs = s.m_ChallengeRecords;
    if (n >= 1 && static_cast<size_t>(n - 1) < recs.size()) {
      cChallengeRecord& r = recs[n - 1];
      r.m_Cleared = 1;
      const int32_t total = nm::save::TotalScore(s);
      // Only an improvement counts. Example: best 500 and total 800 add 300 to the map total and
      // make 800 the new best.
      if (total > r.m_Best) {
        nm::save::MapTotalScore(s) += total - r.m_Best;
        r.m_Best = total;
      }
    }
    int32_t& open = nm::save::ChallengeOpenCount(s);
    // Example: stage 3 with 3 open opens 4, but never more than the system's challenge count.
    if (n >= open) open = std::min<int32_t>(n + 1, SystemData.m_ChallengeCount);
    s.SaveChallenge();  // a failure is logged
    nm::save::Part(s) = p;
    return kModeChallenge;
  }
  if (item == kTitleFree) {
    // Chained free play goes on to the next part or back to the title. Otherwise, and in
    // start-file play, the same stage is played again.
    if (nm::save::NextPartChain(s) && !SceneDirector.m_Startup.m_bStartFilePlay.load()) {
      if (nextPart()) return kModePlay;
      nm::save::Part(s) = p;
      return kModeTitle;
    }
    nm::save::StartOverride(s) = 0;
    return kModePlay;
  }
  // Any other title item restores the checkpoint with true and plays again.
  s.RestoreCheckpoint(true);
  return kModePlay;
}

bool SaveRankingPlace() {
  const int gameType = SceneDirector.m_nGameType;
  const std::string& base = nm::save::StageBaseName(SaveData);
  const int flag = nm::save::StartVarFlag(SaveData), number = nm::save::StartVarNumber(SaveData),
            value = nm::save::StartVarValue(SaveData);
  std::string path;
  // The path is used only for the failure box; Ranking.Save takes the same key values itself.
  BuildRankingPath(path, gameType, base, flag, number, value);
  return Ranking.Save(gameType, base, flag, number, value, [path](bool ok, const std::string& why) {
    if (ok) {
      PlaySE(kSeRankingRegistered);
    } else {
      ShowSaveFailed(path, why);
    }
  }) != 0;
}

void cPlayScene::RegisterRanking() {
  if (!SceneDirector.m_bRankings || !m_bNewRank || m_bRankDone) return;
  // Once per stage end, even while F3 stays held.
  m_bRankDone = 1;
  const int mode = OptionData.m_RankMode;
  // Rank modes 1 and 3 use the fixed name from the options. The others ask through the name-entry
  // window request and keep the entered name in the save.
  if (mode == 1 || mode == 3) {
    m_RankName = OptionData.m_RankName;
  } else {
    m_RankName = SaveData.m_PlayerName;
    SendWindowRequest(kWmNameEntry, 0, 0, &NameEntryDone);
    SaveData.m_PlayerName = m_RankName;
  }
  cVector<cRankTable>& tables = Ranking.m_Tables;
  // Only tables with a place (not -1) get the name, and only as many as both vectors have.
  for (size_t i = 0; i < tables.size() && i < m_RankPlaces.size(); ++i)
    if (m_RankPlaces[i] != -1) tables[i].Insert(m_RankName, m_RankValues[i]);
  SaveRankingPlace();
  if (!RankingWorker.Start(&cPlayScene::RankingLoop, this)) return;
  while (!platform::PostThreadMessage(RankingWorker.GetThreadId(), platform::WM_APP, 0, 0)) ThreadSleep(0);
  RankingWorker.Wait();
}

void BuildChipSheets() {
  DDSURFACEDATA* dst[2] = {&SurfaceTable[63], &SurfaceTable[64]};
  DDSURFACEDATA* src[2] = {&SurfaceTable[20], &SurfaceTable[21]};
  for (int k = 0; k < 2; ++k) {
    // A missing sheet is skipped. A sheet whose source is missing is still cleared to 0.
    if (!dst[k]->lpDD && !dst[k]->lpDT) continue;
    DDFillSurface(dst[k], 0);
    if (!src[k]->lpDD && !src[k]->lpDT) continue;
    for (int r = 0; r < 30; ++r) {
      const int y = 8 + 32 * r;
      for (int d = 0; d < 4; ++d) {
        // Each source row of 16×16 chips is spread out with gaps. Example: r = 1 and d = 2 copy
        // source (64, 16) to (136, 40) and source (80, 16) to (168, 40).
        DDBlt(dst[k], 8 + 64 * d, y, 16, 16, src[k], 32 * d, 16 * r, 0);
        DDBlt(dst[k], 40 + 64 * d, y, 16, 16, src[k], 16 + 32 * d, 16 * r, 0);
      }
    }
  }
}

namespace {
DDBITMAPDATA Descriptor(const std::string& file, int memory, int cell, int alias) {
  DDBITMAPDATA bd;
  bd.strFile = file;
  bd.bTransparent = 1;
  bd.nDDMemory = memory;
  bd.bAlias = alias;
  // The cell size goes into both mirror dimensions; 0 is passed for the plain copies.
  bd.nMirrorW = bd.nMirrorH = cell;
  return bd;
}

void CreateFrom(cVector<DDSURFACEDATA>& surfaces, cVector<DDBITMAPDATA>& bitmaps, const DDBITMAPDATA& bd,
                const char* kind) {
  // The surface and bitmap entries are appended even on failure, so the two lists stay the same
  // length and stay in step with the database.
  bitmaps.push_back(bd);
  surfaces.emplace_back();
  // 0 is success. An entry without a picture stays empty without a word.
  if (DDCreateSurfaceFromFile(&surfaces.back(), bd.strFile, bd.bTransparent, DDSettings.nBpp, bd.nDDMemory, bd.nD3DType,
                              bd.bAlias, bd.bPaletteMap, bd.nMirrorW, bd.nMirrorH, 0) != 0 &&
      !bd.strFile.empty()) {
    // When no reason for the failure is found, a general one is logged.
    std::string why = BmpFileFailure(bd.strFile);
    if (why.empty()) why = "the surface cannot be made";
    // "%s %s 読み込み失敗！"
    WriteLog("%s %s \x93\xc7\x82\xdd\x8d\x9e\x82\xdd\x8e\xb8\x94\x73\x81\x49 (%s)", kind, bd.strFile.c_str(),
             why.c_str());
  }
}

void Restart(cVector<DDSURFACEDATA>& surfaces, cVector<DDBITMAPDATA>& bitmaps, size_t n) {
  DDReleaseSurfaces(surfaces);
  surfaces.clear();
  bitmaps.clear();
  // Both lists are emptied first, so a reload rebuilds them from the start.
  surfaces.reserve(n);
  bitmaps.reserve(n);
}
}  // namespace

void LoadStageBitmaps() {
  const cVector<cBmpCharaExc>& list = Database.m_BmpCharaExcs;
  Restart(StageBmpSurfaces, StageBmpBitmaps, list.size() * 4);
  // Entry 0 gets no surfaces, so entry b starts at index (b - 1) * 4: video memory plain and by
  // cell, then system memory plain and by cell.
  for (size_t b = 1; b < list.size(); ++b) {
    const cBmpCharaExc& e = list[b];
    // Example: a custom size with multiplier 3 gives 3 * kCellPixels; a multiplier of 0 or less
    // counts as 1.
    const int cell = nm::db::ExcCustomSize(e) ? kCellPixels * std::max(1, nm::db::ExcCellMul(e)) : kCellPixels;
    const char* fail =  // "専用bmp"
        "\x90\xea\x97\x70"
        "bmp";
    CreateFrom(StageBmpSurfaces, StageBmpBitmaps, Descriptor(e.m_File, kVideoMemory, 0, 0), fail);
    CreateFrom(StageBmpSurfaces, StageBmpBitmaps, Descriptor(e.m_File, kVideoMemory, cell, 0), fail);
    CreateFrom(StageBmpSurfaces, StageBmpBitmaps, Descriptor(e.m_File, kSystemMemory, 0, 0), fail);
    CreateFrom(StageBmpSurfaces, StageBmpBitmaps, Descriptor(e.m_File, kSystemMemory, cell, 0), fail);
  }
}

void LoadSwordImages() {
  const cVector<cSwordType>& list = Database.m_SwordTypes;
  Restart(SwordSurfaces, SwordBitmaps, list.size() * 4);
  const char* fail = "\x83\x5c\x81\x5b\x83\x68";  // "ソード"
  // Every entry, including 0, gets four surfaces starting at index 4 * s: both images in video
  // memory, then both in system memory.
  for (const cSwordType& s : list) {
    CreateFrom(SwordSurfaces, SwordBitmaps, Descriptor(s.m_File, kVideoMemory, 0, 0), fail);
    CreateFrom(SwordSurfaces, SwordBitmaps, Descriptor(nm::db::SwordImage2(s), kVideoMemory, 0, 0), fail);
    CreateFrom(SwordSurfaces, SwordBitmaps, Descriptor(s.m_File, kSystemMemory, 0, 0), fail);
    CreateFrom(SwordSurfaces, SwordBitmaps, Descriptor(nm::db::SwordImage2(s), kSystemMemory, 0, 0), fail);
  }
}

void LoadEffectImages() {
  const cVector<cEffect>& list = Database.m_Effects;
  Restart(EffectSurfaces, EffectBitmaps, list.size() * 2);
  const char* fail = "\x83\x47\x83\x74\x83\x46\x83\x4e\x83\x67";  // "エフェクト"
  // Entry 0 is skipped. Entry e gets a video copy and an aliased system copy at indexes 2(e - 1)
  // and 2(e - 1) + 1.
  for (size_t e = 1; e < list.size(); ++e) {
    CreateFrom(EffectSurfaces, EffectBitmaps, Descriptor(list[e].m_File, kVideoMemory, 0, 0), fail);
    CreateFrom(EffectSurfaces, EffectBitmaps, Descriptor(list[e].m_File, kSystemMemory, 0, 1), fail);
  }
}
