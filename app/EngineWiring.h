#pragma once
// The program's composition root: the engine's wiring to the window and the
// scenes (engine/Services.h). Sound and music requests and the close request
// go to the main window, the director's values come from the scene director
// and the play scene, error boxes are shown as boxes, and the fixed play keys
// are read from the keyboard state; the play and title scenes add their
// hooks. It sits above app/frame, app/play and app/scenes, which it joins.
#include "app/frame/App.h"
#include "engine/Services.h"

void InstallEngineServices();
void RemoveEngineServices();
// The wiring WinMain installs once the window system runs.
sEngineWiring PlayerWiring();

// The seams the player and brindle-run share: the director's values (game
// type, rankings, the final stage, the 8-bit palette), with the caller's
// window requests and error reporter. No modal loop and no keys: those need
// the player's window, and the player adds its own.
cEngineServices DirectorServices(IWindowRequests* window, IErrorReporter* errors);
