#pragma once
// What the launch and name-entry dialogs take from start-up: the language of
// their labels and how the main window is shown. Start-up sets them on the
// window thread once it has read System.ini and chosen the screen mode; the
// dialogs read nothing else of the program's frame.

struct sDialogSettings {
  bool english = false;   // English labels (System.ini's English)
  bool windowed = false;  // the main window is a window on the desktop: a dialog opens over it
};
extern sDialogSettings DialogSettings;
