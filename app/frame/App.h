#pragma once
// Program entry: WinMain on the main thread and the game loop of GameWorker
// (app/frame/App.cpp). WinMain stands on start-up (app/frame/AppStartup.h),
// the single-instance guard (app/frame/InstanceGuard.h) and the program's
// end (app/frame/AppEnd.h), through which each of its exits goes.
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
