#pragma once
// The main log Report_Game.txt, the switched-off debug log and error boxes.
// Texts are code-page-932; the main log is written in UTF-8 with "\n" ends.
#include <cstdint>
#include <functional>
#include <string>

// Creates or empties the main log. 1 on success, 0 otherwise (later lines are dropped).
int InitLog(const std::string& nativePath);
// Native path of the main log, empty when InitLog failed.
std::string GetLogPath();

// One line each. The file is never re-created: a deleted log stays deleted.
// A text written again within a second of its last line is only counted; the
// count is written with its next line, or after the second once another line
// comes, or at FlushLogRepeats.
int WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
int WriteLogText(const std::string& text);
// Writes the counts still held back, each on a line of its own.
void FlushLogRepeats();
int WriteLogBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
// WriteLogBox whose main-log line also carries `detail` (in brackets, when
// not empty); the box shows it on a line of its own below the text.
int WriteLogBoxDetail(const std::string& detail, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The debug log is always off in this program; these keep their call sites.
void SetDebugLog(int enable, const std::string& fileName);
int WriteDebugString(const std::string& text);
void WriteDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A debug line, then WM_CLOSE to the main window. The text is data, never a format.
void FatalLog(const std::string& text);
// Marks the run as failed (its caller asks the main window to close): the
// program then ends with a non-zero code, telling why on standard error.
// `why` (code page 932) is the last box's text when empty; the first is kept.
void MarkRunFailed(const std::string& why = std::string());
// What MarkRunFailed kept; empty while the run has not failed.
std::string RunFailure();
void ClearRunFailure();

// Boxes. In full screen the graphics library installs its own box.
int MessageBoxSafe(const std::string& text, const std::string& caption, unsigned type);
// The text of the last box asked for through MessageBoxSafe (code page 932;
// empty when none was since the last clear): what a failed start-up reports.
std::string LastBoxText();
void ClearLastBoxText();
void SetFullScreenMessageBox(std::function<int(const std::string&, const std::string&, unsigned)> box);
void ErrorBoxText(const std::string& text);
void ErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
void DebugErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OutOfMemoryExit();

// Machine facts for the system report.
struct CpuInfo {
  std::string vendor;
  std::string brand;
  double clockHz = 0;
};
std::string GetOSName(int* major = nullptr, int* minor = nullptr);
void GetCpuInfo(CpuInfo& info);
int GetDiskFreeBytes(const char* nativeDirectory);
int WriteSystemReport();
