/*
 * Holds two replaceable box handlers and a log sink behind one mutex. Each call copies what it
 * needs under the lock and invokes it after releasing, so a handler may itself install handlers.
 * Without a handler, ShowMessageBox prints escaped UTF-8 text to standard error, hands the raw
 * text to the sink and returns an answer derived from the type.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>

#include "platform/CodePage.h"
#include "platform/ControlChars.h"

namespace platform {
namespace {
std::mutex g_mutex;
MessageBoxHandler g_handler;
MessageBoxHandler g_ownHandler;
std::function<void(const std::string&)> g_sink;
}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_handler = std::move(handler);
}

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned type) {
  MessageBoxHandler h;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    h = g_handler;
  }
  if (h) return h(text, caption, type);
  return AnswerUnshownBox(text, caption, type);
}

void SetOwnBoxHandler(MessageBoxHandler handler) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_ownHandler = std::move(handler);
}

int ShowOwnBox(const std::string& text, const std::string& caption, unsigned type) {
  MessageBoxHandler h;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    h = g_ownHandler;
  }
  return h ? h(text, caption, type) : 0;
}

void SetUnshownBoxSink(std::function<void(const std::string& line)> sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
}

int AnswerUnshownBox(const std::string& text, const std::string& caption, unsigned type) {
  // Names from data cannot steer the terminal.
  std::fprintf(stderr, "[%s] %s\n", EscapeControlChars(Cp932ToUtf8(caption), true).c_str(),
               EscapeControlChars(Cp932ToUtf8(text), true).c_str());
  std::function<void(const std::string&)> sink;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    sink = g_sink;
  }
  // The sink gets the code-page-932 text as given, without conversion or escaping.
  if (sink) sink("[" + caption + "] " + text);
  return AnswerThatLosesNothing(type);
}

int AnswerThatLosesNothing(unsigned type) {
  // Only the low four bits choose the buttons, so icon flags are ignored: MB_YESNO |
  // MB_ICONQUESTION (0x24) gives IDNO.
  switch (type & 0xF) {
    case MB_YESNO: return IDNO;
    case MB_OKCANCEL: return IDCANCEL;
    default: return IDOK;
  }
}

}  // namespace platform
