#pragma once
// Saves made durable beside the frame. The frame hands a file's new bytes
// over and goes on; one worker thread, started at the first save, writes
// them as WriteWholeFileAtomic does (temporary file, flush, rename, folder
// flush), so a power loss still leaves the old file or the new one. Saves of
// one file are made in the order given, and bytes still waiting are replaced
// by newer ones for the same file. What became of each save is told later,
// on the thread that calls RunSaveOutcomes (the game thread, once a frame).
#include <functional>
#include <string>
#include <vector>

namespace platform {

// What became of a save: true, or false with why ("not written: No space
// left on device").
using SaveOutcome = std::function<void(bool ok, const std::string& reason)>;

// Hands `bytes` over to be written to the internal `path` with at most the
// permission bits `mode`. `outcome`, when set, is run by RunSaveOutcomes
// once the save is done; a save whose waiting bytes were replaced is told
// the result of the save that replaced them.
void QueueSave(const std::string& path, std::vector<unsigned char> bytes, unsigned mode, SaveOutcome outcome);

// Whether a save of `path` is waiting or being written.
bool SavePending(const std::string& path);

// Waits until no save of the native file `native` is waiting or being
// written, at most `limitMs`; past that it logs and returns false, and the
// caller reads the file as it is.
bool WaitForPendingSave(const std::string& native, int limitMs = 5000);

// Waits until every save handed over is done, at most `limitMs` without one
// finishing. False when saves are still waiting.
bool WaitForAllSaves(int limitMs);

// For a program that must know at once (a tool): `save` hands its bytes over
// with the outcome it is given; then every save is waited for and the
// outcomes run. True when `save` handed over and the save was made.
bool SaveAndWait(const std::function<bool(SaveOutcome told)>& save, int limitMs = 60000);
// Runs, on the calling thread, the outcomes of the saves done since the last
// call, in the order the saves were made. The number run.
int RunSaveOutcomes();

// Before the program ends: waits for every save ("Saves : waiting for N",
// "Saves : done" in the log when there were any), ends the worker and runs
// the outcomes. A disk on which no save finishes for 10 s is given up, with
// a log line.
void FinishSavesBeforeExit();

// Where the queue's lines go (the main log); standard error until set.
void SetSaveLog(void (*log)(const std::string& line));

// For tests: forgets the outcomes not yet run (those of saves made by an
// earlier test).
void DropSaveOutcomes();

// For tests: called on the worker before each save with its internal path;
// a test holds saves by blocking in it. Empty to remove.
void SetSaveWorkerHook(std::function<void(const std::string& path)> hook);

// For benchmarks: while on, QueueSave writes at once on the calling thread,
// which then waits for the disk; outcomes are still told by RunSaveOutcomes.
void SetSavesInline(bool on);

}  // namespace platform
