#pragma once
// Where a box goes: the full-screen box the graphics library installs, the
// window system's box, or (on a thread being stopped) the log. Also the
// boxes that go with a log line.
#include <functional>
#include <string>

int MessageBoxSafe(const std::string& text, const std::string& caption, unsigned type);
// The text of the last box asked for through MessageBoxSafe (code page 932;
// empty when none was since the last clear): what a failed start-up reports.
std::string LastBoxText();
void ClearLastBoxText();
// Whether this thread's last box was put up for the user, not just logged
// because the thread was being stopped.
bool LastBoxWasShown();
void SetFullScreenMessageBox(std::function<int(const std::string&, const std::string&, unsigned)> box);
// A box captioned "エラー". The formatted ones (ErrorBox, WriteLogBox...) take
// their string arguments (names from data files) with control characters
// other than line breaks escaped: a box keeps its lines.
void ErrorBoxText(const std::string& text);
void ErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OutOfMemoryExit();

// A main-log line and an error box of the same text; neither when the main
// log cannot be written.
int WriteLogBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
// WriteLogBox whose main-log line also carries `detail` (in brackets, when
// not empty); the box shows it on a line of its own below the text.
int WriteLogBoxDetail(const std::string& detail, const char* format, ...) __attribute__((format(printf, 2, 3)));
