#pragma once
// Program entry: WinMain on the main thread and the game loop of GameWorker
// (app/frame/App.cpp), start-up (app/frame/AppStartup.h) and the program's
// end (app/frame/AppEnd.h), and the single-instance guard
// (app/frame/InstanceGuard.cpp).
#include <string>

#include "app/frame/AppStartup.h"

// The show state of a program the editor starts.
inline constexpr int kShowStartedByEditor = 5;

// How the program was started (the command line, parsed by main).
struct sLaunch {
  std::string stageFile;  // code-page-932 internal path, or empty
  int showState = 1;      // kShowStartedByEditor when the editor started it
};

// The engine's wiring to the window and the scenes, made above app/frame
// (app/EngineWiring.h): installed once the window system runs, removed on the
// way out. A null function is skipped.
struct sEngineWiring {
  void (*install)() = nullptr;
  void (*remove)() = nullptr;
};

// The process's exit code: the WM_QUIT's wParam after a run; 1 when start-up
// fails (its reason in a box, on standard error and in the log); 0 when the
// user ends start-up at the launch dialog or keeps the running copy.
int WinMain(const sLaunch& launch, const sEngineWiring& wiring);
// GameWorker's procedure; always 1.
int GameLoop();
// The single-instance guard: a lock file, brindle-ゲーム.lock, keeps a second
// copy from starting. It lies in the user's runtime folder ($XDG_RUNTIME_DIR),
// or without one in a 0700 folder of the user's own under the temporary
// folder ($TMPDIR or /tmp, brindle-<user id>). A second lock file,
// brindle.lock in the project folder, keeps copies on one project apart
// whatever their runtime folders. Returns false when this copy must end.
bool AcquireInstanceGuard();
// Takes the guard only when no other copy holds either lock, without asking;
// false (holding nothing) when one does.
bool TakeInstanceGuard();
void ReleaseInstanceGuard();
// Writes the lines about lock files that could not be made, held back while
// no log was open.
void LogInstanceGuardNotes();
// True when a second copy answered Yes and asked this one to close.
bool ClosedByAnotherCopy();
// The project folder's lock file.
std::string ProjectLockPath();
