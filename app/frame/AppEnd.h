#pragma once
// The program's end on the window thread: its last log line and exit code
// (one per run, the first end's), the display's loss, saves the drain gave up
// on, and the way out of WinMain that lets go of what start-up set up. The
// order of the whole end is in CONTRIBUTING.md ("How the program ends").
#include <string>

// How far WinMain got, which says what its way out lets go of.
enum class eReached {
  WindowSystem,   // the window system runs; this copy holds no instance guard
  InstanceGuard,  // the guard is held
  StartUp,        // InitApp ran (ExitApp is safe after any failure)
  Run,            // the game ran and ended
};

// A new run: no last line written yet; `removeWiring` (may be null) takes
// the engine's wiring away on the way out.
void PrepareProgramEnd(void (*removeWiring)());

// The run's last line of the log, with the exit code it goes with; a later
// end keeps both.
void WriteExitLine(const char* line, int code);
// Out of memory's last line (exit code 1): written at once, taking no lock.
void WriteLastWords(const char* line);
// A loss of the window or the display, told to the log and the terminal; it
// names the run's end (the window system tells only the first loss). After
// the run ended, only logged.
void TellWindowLost(const std::string& why);
// A connection to the display broke inside the video system: the program
// ends on the thread that met it. Returns the exit code.
int EndWithTheDisplayGone();

// The one way out of WinMain once the window system runs: lets go of what
// start-up set up and gives the exit code.
int LeaveProgram(eReached reached, int exitCode);
// The end of a run whose log is open: LeaveProgram, then the run's last line.
// Returns the exit code that line goes with.
int EndRun(eReached reached, int code, const char* line);
// The end of a start-up that returned false: ended at the launch dialog
// (exit code 0), or failed (1, and said on the terminal).
int EndStoppedStartup();
// The end after the window thread's WM_QUIT with `exitCode`: the saves
// drained, then the run's last lines.
int EndAfterTheRun(int exitCode);
