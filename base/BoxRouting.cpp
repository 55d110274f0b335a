/*
 * Every box passes through MessageBoxSafe. It records the text for LastBoxText, then picks a
 * route: a thread being stopped logs the text and gets the platform's no-loss answer; otherwise
 * the box goes to the installed full-screen box, or to the platform box when none is installed.
 * The formatted variants build their text with VFormatLogText and end in ErrorBoxText. Two
 * separate mutexes guard the installed box and the last text, and the shown flag is kept per
 * thread.
 */
#include "base/BoxRouting.h"

#include <cstdarg>
#include <mutex>

#include "base/LoadTexts.h"
#include "base/Log.h"
#include "base/Thread.h"
#include "platform/CloseRequest.h"
#include "platform/ControlChars.h"
#include "platform/MessageBox.h"

namespace {
// Guards g_fullScreenBox, which SetFullScreenMessageBox may replace from one thread while another
// thread is putting up a box.
std::mutex g_boxMutex;
std::function<int(const std::string&, const std::string&, unsigned)> g_fullScreenBox;

std::mutex g_lastBoxMutex;
std::string g_lastBoxText;
// Per thread, so LastBoxWasShown answers for the caller's own last box even while other threads
// put up theirs.
thread_local bool t_lastBoxShown = false;

constexpr size_t kBoxBuffer = 1024;
}  // namespace

void SetFullScreenMessageBox(std::function<int(const std::string&, const std::string&, unsigned)> box) {
  std::lock_guard<std::mutex> lock(g_boxMutex);
  g_fullScreenBox = std::move(box);
}

std::string LastBoxText() {
  std::lock_guard<std::mutex> lock(g_lastBoxMutex);
  return g_lastBoxText;
}

void ClearLastBoxText() {
  std::lock_guard<std::mutex> lock(g_lastBoxMutex);
  g_lastBoxText.clear();
}

bool LastBoxWasShown() { return t_lastBoxShown; }

int MessageBoxSafe(const std::string& text, const std::string& caption, unsigned type) {
  {
    std::lock_guard<std::mutex> lock(g_lastBoxMutex);
    // Recorded before the stop check, so a box that only went to the log is still what LastBoxText
    // reports.
    g_lastBoxText = text;
  }
  // A thread being stopped for a close has nobody to answer it: the text
  // goes to the log and the box answers as if it had been declined.
  if (ThreadStopRequested()) {
    t_lastBoxShown = false;
    WriteLog("[%s] %s", caption.c_str(), text.c_str());
    return platform::AnswerThatLosesNothing(type);
  }
  t_lastBoxShown = true;
  std::function<int(const std::string&, const std::string&, unsigned)> box;
  {
    std::lock_guard<std::mutex> lock(g_boxMutex);
    // Copied out under the lock and called after it is released, so an open box never holds
    // g_boxMutex while it waits for an answer.
    box = g_fullScreenBox;
  }
  if (box) return box(text, caption, type);
  return platform::ShowMessageBox(text, caption, type);
}

void ErrorBoxText(const std::string& text) { MessageBoxSafe(text, kErrorBoxCaption, platform::MB_OK); }

void ErrorBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormatLogText(format, args, kBoxBuffer, true);
  va_end(args);
  ErrorBoxText(text);
}

void OutOfMemoryExit() {
  ErrorBoxText(kOutOfMemoryText);
  platform::RequestMainWindowClose();
}

int WriteLogBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormatLogText(format, args, kBoxBuffer, true);
  va_end(args);
  if (!WriteLogText(text)) return 0;
  ErrorBoxText(text);
  return 1;
}

int WriteLogBoxDetail(const std::string& detail, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormatLogText(format, args, kBoxBuffer, true);
  va_end(args);
  // An empty escaped detail leaves both the log line and the box as the bare text, with no empty
  // brackets or blank line.
  const std::string why = platform::EscapeControlChars(detail, true);
  if (!WriteLogText(why.empty() ? text : text + " (" + why + ")")) return 0;
  // The box names the reason too, on a line of its own.
  ErrorBoxText(why.empty() ? text : text + "\n" + why);
  return 1;
}
