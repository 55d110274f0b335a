#pragma once
// Start-up on the window thread: InitApp and ExitApp, and the decisions
// start-up takes (screen mode, start file), kept as plain functions so they
// can be tested. What start-up decides lives in the director's cStartupState
// (app/frame/StartupState.h).
#include <cstdint>
#include <string>

// One start-up on the window thread; false ends the program. The main window
// is made when start-up first needs it (the launch dialog or the screen);
// boxes before then come in a small window of their own. Every failure has shown or logged its reason by the time it
// returns.
bool InitApp(const char* commandLine, int showState);
// Safe after a start-up that failed at any point.
void ExitApp();
// The fonts' cache use, logged before the run's last line.
void LogFontUse();

struct sIniSettings;
// The settings' language, handed on as soon as System.ini is read to the
// parts that keep their own switch: the file choosers' and the launch and
// name-entry dialogs' English labels.
void ApplyLanguageSetting(const sIniSettings& ini);
// The DirectDraw stretching in force, handed on once the graphics library
// has started to the drawing's own switch. Stretching is off on an 8-bit
// screen and under Direct3D; DD_VideoStretch is rewritten to what is in force.
void ApplySettingsInForce(sIniSettings& ini, int screenBpp, bool direct3D);

// ---- Screen mode, chosen at start-up ----
struct sScreenInputs {
  int32_t direct3D = 0, windowMode = 0, bpp = 0, vsync = 0;
  int desktopBpp = 32;
  int32_t depthD3D = 0;     // the system data's Direct3D depth code
  int32_t depthDD = 0;      // the system data's DirectDraw depth code
  bool fullColour = false;  // a full-colour project (else 256 colours)
};
struct sScreenMode {
  int32_t windowed = 0;
  int32_t vsync = 0;
  int32_t bpp = 0;
  bool accepted = false;
  // The refused mode's text: 1 the window-mode text, 2 the general one.
  int message = 0;
  bool thickFrame = false;
};
sScreenMode DecideScreenMode(const sScreenInputs& in);
// What the box says of a refused mode (code page 932): in English or
// Japanese, naming Bpp in System.ini, the setting to change, and in a window
// the desktop's depth it must match.
std::string RefusedModeText(const sScreenMode& mode, int desktopBpp, bool english);

// ---- Start file, played at once when start-up ends ----
// The newest numbered stage file of the name ("%s_%d%d%d" from 999 down), or
// the name itself when none exists.
std::string ResolveStartFile(const std::string& freeStage);
// A path without the double quotes around it, if it has them.
std::string WithoutQuotes(const std::string& path);
// The command line's start file: quotes around it removed; empty when it is
// empty or longer than 259 bytes.
std::string StartFileFromCommandLine(const std::string& commandLine);

// True when the last InitApp ended because the user ended start-up at the
// launch dialog: the one start-up that ends without having failed.
bool StartupEndedAtLaunchDialog();
// Close requests from code below the application reach the main window; one
// asked for before the window exists is taken once it is made.
void RouteCloseRequestsToMainWindow();
