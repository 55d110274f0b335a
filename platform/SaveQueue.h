#pragma once
// Saves made durable beside the frame. The frame hands a file's new bytes
// over and goes on; one worker thread, started at the first save, writes
// them as WriteWholeFileAtomic does (temporary file, flush, rename, folder
// flush), so a power loss still leaves the old file or the new one. Saves of
// one file are made in the order given, even across a worker the exit gave
// up on (a newer save of its file waits until it has ended), and bytes still
// waiting are replaced by newer ones for the same file. When no worker can
// be started, the save is made on the calling thread, which waits for it. Until the disk has them, the newest bytes
// handed over are the file's contents: a read gets them from here at once
// (FileSystem.h's reads and listings ask). What became of each save is told
// later, on the thread that calls RunSaveOutcomes (the game thread, once a
// frame).
#include <functional>
#include <string>
#include <vector>

namespace platform {

// What became of a save: true, with what is left undone if anything ("not
// made durable: Input/output error": the file holds the new bytes), or false
// with why ("not written: No space left on device").
using SaveOutcome = std::function<void(bool ok, const std::string& reason)>;

// A save's file, its native path resolved once when the save is made.
struct SaveTarget {
  std::string path;    // internal, for the log
  std::string native;  // empty when the path has none (the save then fails with why)
  // Set when the file there is refused: just before the save, the worker
  // renames it to `keepAsNative`, a name in the same folder (replacing an
  // older one), and logs it with `keepAs` (internal) and `refusal`, why it
  // was refused. A rename that fails fails the save.
  std::string keepAs;
  std::string keepAsNative;
  std::string refusal;
};

// The target of a save of the internal `path`; false, with why ("the path
// is outside the project folder"), when it has no native path.
bool ResolveSaveTarget(const std::string& path, SaveTarget& target, std::string* why);

// Hands `bytes` over to be written to `target` with at most the permission
// bits `mode`. `outcome`, when set, is run by RunSaveOutcomes once the save
// is done; a save whose waiting bytes were replaced is told the result of
// the save that replaced them.
void QueueSave(SaveTarget target, std::vector<unsigned char> bytes, unsigned mode, SaveOutcome outcome);
// The same for the internal `path`, resolved here.
void QueueSave(const std::string& path, std::vector<unsigned char> bytes, unsigned mode, SaveOutcome outcome);

// Whether a save of the native file `native` is waiting or being written.
bool SavePendingNative(const std::string& native);
// The newest bytes handed over for the native file `native` while its save
// is waiting or being written: true with them in `bytes`, else false and
// `bytes` untouched.
bool PendingSaveBytes(const std::string& native, std::vector<unsigned char>& bytes);
// The native names of the files in the native folder `folder` whose saves
// are waiting or being written (a listing shows them before the disk does).
std::vector<std::string> PendingSaveNames(const std::string& folder);

// Waits until every save handed over is done, at most `limitMs` without one
// finishing. False when saves are still waiting.
bool WaitForAllSaves(int limitMs);

// For a program that must know at once (a tool): `save` hands its bytes over
// with the outcome it is given; then every save is waited for and the
// outcomes run. True when `save` handed over and the save was made; else
// `reason`, when given, says why ("not written: No space left on device").
bool SaveAndWait(const std::function<bool(SaveOutcome told)>& save, std::string* reason = nullptr, int limitMs = 60000);
// Runs, on the calling thread, the outcomes of the saves done since the last
// call, in the order the saves were made. The number run.
int RunSaveOutcomes();

// Before the program ends: waits for every save, ends the worker and runs
// the outcomes. The log says "Saves : waiting for N" when there are any,
// then either "Saves : done" or "Saves : N not finished (why): PATHS", once.
// The wait ends when kSaveDrainIdleMs pass without a save finishing, and,
// while a close is under way (CloseWatchdog.h), kSaveDrainMarginMs before
// the close's limit, so the program still ends by itself. Saves not made
// are told so to their outcomes; a save stuck in the disk is left to the
// process's end, which should then come at once (false: given up). A later
// call with nothing handed over since says nothing. Time the process was
// stopped is not counted (CloseWatchdogNowMs).
constexpr int kSaveDrainIdleMs = 10000;
constexpr int kSaveDrainMarginMs = 2000;
bool FinishSavesBeforeExit();

// Where the queue's lines go (the main log); standard error until set. Its
// lines have their control characters escaped.
void SetSaveLog(void (*log)(const std::string& line));

// For tests: forgets the outcomes not yet run (those of saves made by an
// earlier test).
void DropSaveOutcomes();

// For tests: called on the worker before each save with its internal path;
// a test holds saves by blocking in it. Empty to remove.
void SetSaveWorkerHook(std::function<void(const std::string& path)> hook);

// For tests: the exit's drain reads its time from `nowMs` and the close's
// time left from `closeMsLeft` (-1 when no close is under way) in place of
// the monotonic clock and CloseWatchdogMsLeft; null puts both back.
void SetSaveDrainClockForTest(long long (*nowMs)(), long long (*closeMsLeft)());

// For benchmarks: while on, QueueSave writes at once on the calling thread,
// which then waits for the disk; outcomes are still told by RunSaveOutcomes.
void SetSavesInline(bool on);

}  // namespace platform
