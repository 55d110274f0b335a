#include "base/RunFailure.h"

#include <mutex>

#include "base/BoxRouting.h"
#include "base/Thread.h"

namespace {
std::mutex g_runFailureMutex;
std::string g_runFailure;
}  // namespace

void MarkRunFailed(const std::string& why) {
  // A load cut short because the program is being closed has not failed; a
  // failure whose box was up when the close came has.
  if (ThreadStopRequested() && !LastBoxWasShown()) return;
  std::string text = why.empty() ? LastBoxText() : why;
  // A run that failed says so even when no text tells why.
  if (text.empty()) text = "failed";
  {
    std::lock_guard<std::mutex> lock(g_runFailureMutex);
    if (g_runFailure.empty()) g_runFailure = std::move(text);
  }
}

std::string RunFailure() {
  std::lock_guard<std::mutex> lock(g_runFailureMutex);
  return g_runFailure;
}

void ClearRunFailure() {
  std::lock_guard<std::mutex> lock(g_runFailureMutex);
  g_runFailure.clear();
}
