#pragma once
// The application's side of the engine's seams (engine/Services.h): sound
// and music requests and the close request go to the main window, the
// director's values come from the scene director, error boxes are shown as
// boxes, and the fixed play keys are read from the keyboard state.
#include "engine/Services.h"

void InstallEngineServices();
void RemoveEngineServices();

// The seams the player and brindle-run share: the director's values (game
// type, rankings, the final stage, the 8-bit palette), with the caller's
// window requests and error reporter. No modal loop and no keys: those need
// the player's window, and the player adds its own.
cEngineServices DirectorServices(IWindowRequests* window, IErrorReporter* errors);
