/*
 * Runs the main window's procedure on the window thread and serves the requests that game threads
 * send to it: name entry, the stage and replay file dialogs, replay saving, sound, music and
 * device restore. A game thread calls SendWindowRequest, which clears a done flag and sends
 * synchronously. The matching On handler does the work and stores DialogResult and DialogDone
 * before the send returns. Optional behaviour comes from sWindowRequestHooks, kept under a mutex
 * and copied out whole for each use, so no hook is called with the lock held. Closing saves the
 * window rectangle, then either asks the pause thread's sub-loop to quit or stops the music, ends
 * the workers and destroys the window.
 */
#include "app/frame/MainWnd.h"

#include <mutex>
#include <new>

#include "app/dialogs/NameEntryDlg.h"
#include "app/frame/DataGlobals.h"
#include "app/frame/IniSettings.h"
#include "app/frame/ProgramObjects.h"
#include "app/frame/SaveFailedBox.h"
#include "app/frame/SceneDirector.h"
#include "app/frame/WindowData.h"
#include "base/FileDialog.h"
#include "base/Log.h"
#include "base/UserFiles.h"
#include "engine/Names.h"
#include "engine/World.h"
#include "media/graphics/DDCore.h"

using namespace platform;

namespace {

std::mutex g_hookMutex;
sWindowRequestHooks g_hooks;

// Returns a copy taken under the lock, so callers can run the hooks after the lock is released
// while SetWindowRequestHooks replaces the stored set.
sWindowRequestHooks Hooks() {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  return g_hooks;
}

// "err V[%d] ( %d , %d )" to the log and WM_CLOSE: an index outside a table.
void ReportIndex(int index, int size, int element) {
  WriteLog("err V[%d] ( %d , %d )", index, size, element);
  // Posting queues the close instead of running OnClose inside the handler that found the bad
  // index.
  PostMessage(MainWndHandle.load(), WM_CLOSE, 0, 0);
}

// Used only as the third figure in the log line when a sound slot is outside SoundEntries.
constexpr int kSoundElementSize = 284;

}  // namespace

void SetWindowRequestHooks(sWindowRequestHooks hooks) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_hooks = std::move(hooks);
}

sWindowRequestHooks GetWindowRequestHooks() { return Hooks(); }

// Routes every message to the one MainWnd object; Init installs this function as that object's
// procedure.
LRESULT StaticWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return MainWnd.WndProc(hwnd, message, wParam, lParam);
}

void cMainWnd::Init() {
  cWnd::Init(0, nullptr, nullptr);
  m_lpfnProc = StaticWndProc;
}

void SuspendAllThreads() {
  GameWorker.Suspend();
  PauseWorker.Suspend();
  RankingWorker.Suspend();
  StageLoadWorker.Suspend();
}

void ResumeAllThreads() {
  GameWorker.Resume();
  PauseWorker.Resume();
  RankingWorker.Resume();
  StageLoadWorker.Resume();
}

// Only a request whose flag is DialogDone yields a result; any other flag, or none, gives 0.
// Example: during the send OnOpenStage stores DialogResult 1 and DialogDone 1, so the caller gets
// 1.
int32_t SendWindowRequest(UINT message, WPARAM wParam, LPARAM lParam, std::atomic<int32_t>* doneFlag) {
  // Cleared before the send so a flag left set by an earlier request is not read as this one's.
  if (doneFlag) doneFlag->store(0);
  SendMessage(MainWndHandle.load(), message, wParam, lParam);
  // The flag is set when the send returns; a send released because the
  // window or this thread is shutting down leaves it clear, so no wait here.
  return doneFlag == &DialogDone && DialogDone.load() ? DialogResult.load() : 0;
}

LRESULT cMainWnd::WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The handle is stored on every message, so handlers have it from the first message on,
  // including WM_CREATE.
  m_hWnd = hwnd;
  GetMouse(0, 7);
  switch (message) {
    case WM_CREATE: m_bInitialized = 1; return 0;
    // Both handles are cleared so later sends and posts to MainWndHandle have no target;
    // PostQuitMessage ends the message loop.
    case WM_DESTROY:
      m_hWnd = nullptr;
      MainWndHandle.store(nullptr);
      PostQuitMessage(0);
      return 0;
    case WM_MOVE: return 0;  // frames are always shown whole in the window
    case WM_SIZE: UpdateStyle(); return 0;
    case WM_PAINT: return 0;  // the main thread shows the newest frame itself
    case WM_CLOSE: OnClose(); return 0;
    case WM_ACTIVATEAPP:
      // The device is restored only when the application regains activation (AppActive was 0 and
      // wParam is nonzero) in full-screen mode with lpDTCon set, and the restore happens before
      // AppActive is updated.
      if (!AppActive.load() && wParam && lpDTCon && !SceneDirector.m_Startup.m_bWindowed)
        SendMessage(MainWndHandle.load(), kWmRestoreDevice, 0, 0);
      AppActive.store(static_cast<int32_t>(wParam));
      if (wParam) AppHadFocus.store(1);
      return 0;
    case WM_GETMINMAXINFO:
      if (lpDDCon) OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
      return 0;
    case WM_KEYDOWN:
      // Esc posts WM_CLOSE, so it takes the same close path as closing the window.
      if (wParam == 0x1B) PostMessage(hwnd, WM_CLOSE, 0, 0);  // Esc
      return 0;
    case WM_COMMAND:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: return 0;
    case kWmNameEntry: OnNameEntry(); return 0;
    case kWmOpenStage: OnOpenStage(); return 0;
    case kWmOpenReplay: OnOpenReplay(); return 0;
    case kWmSaveReplay: OnSaveReplay(wParam); return 0;
    case kWmPlaySound: OnPlaySound(wParam); return 0;
    case kWmPlayMusic: OnPlayMusic(wParam, lParam); return 0;
    case kWmRestoreDevice: DDRestoreSurface(); return 0;
    default: return 0;
  }
}

void cMainWnd::OnClose() {
  // The rectangle and maximised state are saved only in window mode, only while GameRunning is 1,
  // and only when the window is not minimised, so a minimised window's rectangle is never stored.
  if (IniSettings.WindowMode != 0 && GameRunning.load() == 1 && m_hWnd && !IsIconic(m_hWnd)) {
    RECT r;
    if (GetWindowRect(m_hWnd, r)) {
      WindowData.Set(r.left, r.top, r.right - r.left, r.bottom - r.top, IsZoomed(m_hWnd) ? 1 : 0);
      SaveUserFile(WindowData, kWindowDataPath);  // a failure is logged
    }
  }
  // While the pause thread exists, a close only asks its modal sub-loop to end (through the hook
  // or the play scene's quit flag, then WM_QUIT to that thread). The window stays open, and the
  // return skips the shutdown below.
  if (PauseWorker.HasThread()) {
    if (auto quit = Hooks().SetPlaySceneQuit) {
      quit();
    } else if (PlayScene) {
      PlayScene->m_bQuit.store(1);
    }
    PostThreadMessage(PauseWorker.GetThreadId(), WM_QUIT, 0, 0);
    return;
  }
  // The music stops first and the workers end in this order. Only then is the window destroyed,
  // which brings WM_DESTROY and the quit message.
  BgmManager.Stop();
  StageLoadWorker.Exit();
  PauseWorker.Exit();
  RankingWorker.Exit();
  GameWorker.Exit();
  if (m_hWnd) DestroyWindow(m_hWnd);
}

// The dialog runs modally with the device in dialog mode and all four workers suspended.
// NameEntryDone is set last, after the workers resume, so the requesting thread sees the request
// finished only once everything is back.
void cMainWnd::OnNameEntry() {
  DDSetDialogMode(1);
  SuspendAllThreads();
  auto target = Hooks().NameEntryTarget;
  std::string* name = nullptr;
  if (target) {
    name = target();
  } else if (SceneDirector.m_nTitleItem == kTitleOptions) {
    name = &OptionData.m_RankName;  // the option scene runs
  } else if (PlayScene) {
    name = &PlayScene->m_RankName;
  }
  // With nothrow, a failed allocation goes to OutOfMemoryExit instead of throwing through the
  // window procedure.
  auto* dlg = new (std::nothrow) cNameEntryDlg(kNameEntryTemplate, this, 1, &WindowUserData, name);
  if (!dlg) {
    OutOfMemoryExit();
  } else {
    dlg->DoModal(0);
    delete dlg;
  }
  DDSetDialogMode(0);
  ResumeAllThreads();
  NameEntryDone.store(1);
}

namespace {
// The path is cleared first, so a cancelled dialog leaves it empty. IniSettings.English chooses
// the English or the Japanese title, and dialog mode is on only while the box is open.
bool ChooseFile(cWnd* owner, std::string& path, const char* folder, const char* titleEn, const char* titleJa,
                const char* filter, const char* defExt) {
  DDSetDialogMode(1);
  path.clear();
  const bool chosen =
      OpenFileDialog(owner, path, 260, folder, IniSettings.English ? titleEn : titleJa, filter, defExt, false, nullptr);
  DDSetDialogMode(0);
  return chosen;
}
}  // namespace

// The result is 1 only when a file was chosen and the StartFreeStage hook exists and accepts it
// with fromStartFile 0. A cancel, a missing hook or a refusal each give 0.
void cMainWnd::OnOpenStage() {
  std::string path;
  // Description and pattern are each ended by an embedded NUL; the array's own terminator closes
  // the list.
  static const char kFilter[] = "StageFile ( *.stg4_*;*.rpl4_* )\0*.stg4_*;*.rpl4_*\0";
  // "ステージファイルの読み込み"
  if (!ChooseFile(
          this, path, "data\\stg4\\", "Load stage file",
          "\x83\x58\x83\x65\x81\x5B\x83\x57\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD",
          kFilter, "stg4_*;rpl4_*")) {
    DialogResult.store(0);
  } else {
    // A file that cannot be played has shown its box; the title goes on.
    auto start = Hooks().StartFreeStage;
    DialogResult.store(start && start(path, 0) ? 1 : 0);
  }
  DialogDone.store(1);
}

void cMainWnd::OnOpenReplay() {
  std::string path;
  static const char kFilter[] = "ReplayFile ( *.rpl4_* )\0*.rpl4_*\0";
  // "リプレイファイルの読み込み"
  if (!ChooseFile(
          this, path, "user_data\\rpl4", "Load replay file",
          "\x83\x8A\x83\x76\x83\x8C\x83\x43\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD",
          kFilter, "rpl4_*")) {
    DialogResult.store(0);
  } else if (Replay.LoadFile(path, Stage, StageCopy, SaveData)) {
    Stage.m_Path = path;
    DialogResult.store(1);
  } else {
    // A replay that cannot be read is reported and the title goes on:
    // "%s の読み込みに失敗…".
    ErrorBox("%s \x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94\x73\x81\x63", path.c_str());
    DialogResult.store(0);
  }
  DialogDone.store(1);
}

// DialogResult 1 means the replay was handed over, not that it was written; the real outcome
// arrives later through told.
void cMainWnd::OnSaveReplay(WPARAM which) {
  // A single copy is taken, so both hooks used below come from the same set.
  const sWindowRequestHooks hooks = Hooks();
  std::string path;
  if (!hooks.ChooseReplaySaveFile || !hooks.ChooseReplaySaveFile(path)) {
    DialogResult.store(0);
  } else {
    // A replay that cannot be written is logged and told, a frame or two
    // later when its save fails on the disk, and play goes on.
    platform::SaveOutcome told = [path](bool ok, const std::string& reason) {
      if (ok) {
        // A success that carries a reason is logged as a note; a plain success is silent.
        if (!reason.empty()) WriteLog("Replay %s saved, %s", path.c_str(), reason.c_str());
        return;
      }
      WriteLog("Replay %s not saved: %s", path.c_str(), reason.c_str());
      ShowSaveFailed(path, reason);
    };
    if (hooks.SaveReplay) {
      hooks.SaveReplay(path, which, told);
    } else {
      // Without a SaveReplay hook the failure is told at once, on this thread, so the player still
      // sees the box.
      told(false, "replays cannot be saved here");
    }
    DialogResult.store(1);
  }
  DialogDone.store(1);
}

void cMainWnd::OnPlaySound(WPARAM slot) {
  // An empty table ignores the request without logging anything.
  if (SoundEntries.empty()) return;
  size_t i = slot;
  // A slot past the end is logged and closes the window, but entry 0 is still played. Example:
  // slot 9 with 5 entries logs "err V[9] ( 5 , 284 )" and plays entry 0.
  if (i >= SoundEntries.size()) {
    ReportIndex(static_cast<int>(slot), static_cast<int>(SoundEntries.size()), kSoundElementSize);
    i = 0;
  }
  DS_Play(SoundEntries[i], 0);
}

// Decides without side effects. Kinds 0 to 3 are scene music: the scene table's number picks the
// file and the scene loop table gives the loop. Kind 4 is stage music: number picks the file and
// stageLoop gives the loop. Any other kind returns kNone.
sMusicAction DecideMusic(WPARAM kind, LPARAM number, const cVector<int32_t>& sceneBgm,
                         const cVector<uint8_t>& sceneBgmLoop, const cVector<cBgm>& bgms, int32_t stageLoop) {
  sMusicAction a;
  // Only the first bad index is recorded; later ones fall back silently. The result is -1 for an
  // empty list, so callers use 0 or an empty file name.
  auto pick = [&a](auto& list, int64_t index, int element) -> int64_t {
    if (index >= 0 && index < static_cast<int64_t>(list.size())) return index;
    if (!a.indexError) {
      a.indexError = true;
      a.errIndex = static_cast<int>(index);
      a.errSize = static_cast<int>(list.size());
      a.errElement = element;
    }
    return list.empty() ? -1 : 0;
  };
  auto fileOf = [&](int64_t n) {
    const int64_t i = pick(bgms, n, 72);
    return i < 0 ? std::string() : bgms[static_cast<size_t>(i)].m_File;
  };
  // Example: kind 2 with sceneBgm {0,5,3,0} gives n 3 and slot 2. If bgms has only 3 entries,
  // index 3 is recorded as the error (3, 3, 72) and bgms[0]'s file is used.
  if (kind <= 3) {
    const int64_t k = pick(sceneBgm, static_cast<int64_t>(kind), 4);
    const int32_t n = k < 0 ? 0 : sceneBgm[static_cast<size_t>(k)];
    // A zero in the scene table stops the music without changing any slot's file.
    if (n == 0) {
      a.action = sMusicAction::kStop;
      return a;
    }
    a.slot = static_cast<int>(kind);
    a.file = fileOf(n);
    a.setSlotFile = true;
    const int64_t l = pick(sceneBgmLoop, static_cast<int64_t>(kind), 1);
    a.loop = l < 0 ? 0 : sceneBgmLoop[static_cast<size_t>(l)];
    a.action = sMusicAction::kPlay;
  } else if (kind == 4) {
    a.slot = 4;
    a.file = fileOf(number);
    a.setSlotFile = true;
    a.loop = stageLoop;
    // Number 0 stops the music but still sets slot 4's file, to bgms[0]'s when that list is not
    // empty.
    a.action = number == 0 ? sMusicAction::kStop : sMusicAction::kPlay;
  }
  return a;
}

void cMainWnd::OnPlayMusic(WPARAM kind, LPARAM number) {
  // The stage music number is stored in the save data before deciding, even when it is 0.
  if (kind == 4) nm::save::CurrentMusic(SaveData) = static_cast<int32_t>(number);
  const sMusicAction a = DecideMusic(kind, number, SystemData.m_SceneBgm, SystemData.m_SceneBgmLoop, Database.m_Bgms,
                                     nm::save::MusicExtra(SaveData));
  // The steps run in a fixed order: report the error, set the slot's file, then stop or play on
  // that slot.
  if (a.indexError) ReportIndex(a.errIndex, a.errSize, a.errElement);
  if (a.setSlotFile) BgmManager.SetBgm(a.slot, a.file);
  if (a.action == sMusicAction::kStop) BgmManager.Stop();
  if (a.action == sMusicAction::kPlay) BgmManager.Play(0, a.slot, a.loop, 1);
}
