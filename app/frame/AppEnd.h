#pragma once
// The program's end on the window thread: the hooks of every end, installed
// here; the run's last log line and exit code (one per run, the first
// end's); the display's loss; saves the drain gave up on; and the one way
// out of WinMain, through which each of its exits goes, letting go of what
// it set up, the saves drained first (once, before ExitApp). The order of
// the whole end is in CONTRIBUTING.md ("How the program ends").
#include <string>

// ---- The ends' hooks ----

// The player's first hooks, from its first moment: the close signals
// (platform/CloseSignals.h) close the program in order and start the close's
// deadline (platform/CloseWatchdog.h), and a library that calls exit() ends
// the program with its line, not a crash (platform/UnplannedEnds.h).
void TakeTheEndsFromTheStart();

// A new run, before anything else of WinMain: no last line written yet and
// no drain made; `removeWiring` (may be null) takes the engine's wiring away
// on the way out. The close signals are taken (if the program has not taken
// them yet), and the ends met on the way write the
// run's last line once the log is open: out of memory and the other unplanned
// ends, the loss of the window or the display, a close or a window-system
// call that hangs.
void PrepareProgramEnd(void (*removeWiring)());
// Start-up is done: a library's exit ends the program before the statics
// made so far are destroyed.
void EndAtLibraryExitAfterStartup();

// ---- The ways out of WinMain, each returning its exit code ----

// Another copy runs and the user kept it (or it could not be closed): exit
// code 0, its log untouched.
int EndKeepingTheRunningCopy();
// The log cannot be made (said on the terminal): exit code 1.
int EndWithoutALog();
// The window system cannot start (said on the terminal): exit code 1, and
// once the log is open its line.
int EndWithoutAWindow();
// The end of a start-up that returned false: ended at the launch dialog
// (exit code 0), or failed (1, and said on the terminal).
int EndStoppedStartup();
// The game thread cannot start, for the system's reason `why` (exit code 1,
// said on the terminal and in the Exit line).
int EndWithoutTheGameThread(const std::string& why);
// The end after the window thread's WM_QUIT with `exitCode`: the saves
// drained, then the run's last lines.
int EndAfterTheRun(int exitCode);
