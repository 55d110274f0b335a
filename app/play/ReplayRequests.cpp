/*
 * Saves recordings as replay files and opens replays through requests to the window thread.
 * RequestSaveReplay runs once per call, presumably per frame, and turns an F1 or F2 press into a
 * save request. ReplayKeys carries the held flag and the refusal cool-down between calls.
 * ChooseReplaySaveFile proposes a free name in the replay folder and runs the save dialog.
 */
#include "app/play/ReplayRequests.h"

#include "app/frame/IniSettings.h"
#include "app/frame/MainWnd.h"
#include "app/frame/ProgramObjects.h"
#include "app/frame/SceneDirector.h"
#include "base/FileDialog.h"
#include "base/Paths.h"
#include "data/Ranking.h"
#include "data/Replay.h"
#include "data/SaveData.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/Services.h"
#include "media/graphics/DDCore.h"
#include "platform/FileSystem.h"

ReplayKeyState ReplayKeys;

namespace {
constexpr const char* kReplayFolder = "user_data\\rpl4\\";
}  // namespace

int RequestSaveReplay() {
  // Nothing happens on the replay title item or while recording is off.
  if (SceneDirector.m_nTitleItem == kTitleReplay || !nm::sys::ReplayRecording(SystemData)) return 0;
  if (ReplayKeys.nCoolDown > 0) --ReplayKeys.nCoolDown;
  IKeyState& keys = KeyState();
  const bool f1 = keys.IsDown(IKeyState::kF1);
  // F1 wins when both keys are down.
  const bool f2 = !f1 && keys.IsDown(IKeyState::kF2);
  if (!f1 && !f2) {
    ReplayKeys.bSaveHeld = false;
    return 0;
  }
  // A held key does not reopen the dialog: the next save needs a new press.
  if (ReplayKeys.bSaveHeld) return 0;
  const cReplay& source = f1 ? Replay : PrevReplay;
  if (nm::replay::IsEmpty(source)) {
    // The cool-down falls by one per call, so the refusal sound plays at most once every 60 calls.
    if (ReplayKeys.nCoolDown <= 0) {
      PlaySE(kSeRefused);
      ReplayKeys.nCoolDown = 60;
    }
    return 0;
  }
  PlaySE(kSeConfirm);
  // Set before the request, so a key still held on the next call sends nothing. Parameter 0 saves
  // the current recording, 1 the previous one.
  ReplayKeys.bSaveHeld = true;
  SendWindowRequest(kWmSaveReplay, f1 ? 0 : 1, 0, &DialogDone);
  return 1;
}

int RequestOpenReplay() { return SendWindowRequest(kWmOpenReplay, 0, 0, &DialogDone) != 0 ? 1 : 0; }

std::string ProposeReplayName(const std::string& baseName, int tagOn, int tagNo, int tagSub,
                              bool (*exists)(const std::string& path)) {
  if (baseName.empty()) return "";
  std::string file = baseName;
  StripDirectory(file);
  std::string path = std::string(kReplayFolder) + file;
  AppendStageSuffix(path, tagOn, tagNo, tagSub);
  std::string withExt;
  ChangeExtension(withExt, path, ReplayExtension().c_str());
  std::string proposal;
  // Tries the 81 suffix pairs 0..8 by 0..8 in order. When all are taken, the last pair tried, (8,
  // 8), is proposed.
  for (int a = 0; a <= 8; ++a) {
    for (int b = 0; b <= 8; ++b) {
      InsertNumberSuffix(proposal, withExt, a, b);
      if (!exists(proposal)) goto found;
    }
  }
found:
  StripDirectory(proposal);
  return proposal;
}

int ChooseReplaySaveFile(std::string& out, const std::string& baseName) {
  out = ProposeReplayName(baseName, nm::save::StartVarFlag(SaveData), nm::save::StartVarNumber(SaveData),
                          nm::save::StartVarValue(SaveData),
                          [](const std::string& p) { return platform::PathExists(p); });
  // Dialog mode stays on only while the save dialog runs.
  DDSetDialogMode(1);
  static const char kFilter[] = "ReplayFile ( *.rpl4_791 )\0*.rpl4_791\0";
  // "リプレイファイルの保存"
  const char* title = IniSettings.English
                          ? "Save replay file"
                          : "\x83\x8A\x83\x76\x83\x8C\x83\x43\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x95\xDB\x91\xB6";
  const bool chosen = SaveFileDialog(&MainWnd, out, kReplayFolder, title, kFilter, ReplayExtension(), true);
  DDSetDialogMode(0);
  return chosen ? 1 : 0;
}
