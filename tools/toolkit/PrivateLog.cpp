#include "tools/toolkit/PrivateLog.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/Log.h"
#include "platform/CloseSignals.h"
#include "platform/SafeFile.h"

namespace tools {
namespace {

// The log and folder a close signal removes (empty: none), changed with
// the close signals blocked, so the handler never sees them half made; and
// the program's name for its last line.
constexpr size_t kPathBytes = 4096;
char g_logToRemove[kPathBytes];
char g_folderToRemove[kPathBytes];
constexpr size_t kProgramBytes = 64;
char g_program[kProgramBytes];
std::atomic<bool> g_closeSignalsTaken{false};

void WriteText(const char* text) {
  for (size_t left = std::strlen(text); left > 0;) {
    const ssize_t n = write(STDERR_FILENO, text, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

// A close signal ends the tool at once: the temporaries of its saves under
// way and what it made under the temporary folder removed, its line, then
// exit 128 + the signal's number, as a shell reports an end by that signal.
// Allocates nothing.
extern "C" void RemoveAndExit(int number) {
  platform::RemoveSaveTemporaries();
  if (g_logToRemove[0]) unlink(g_logToRemove);
  if (g_folderToRemove[0]) rmdir(g_folderToRemove);
  WriteText(g_program);
  WriteText(": ended by ");
  WriteText(platform::CloseSignalName(number));
  WriteText("\n");
  _exit(128 + number);
}

bool CopyPath(const std::string& path, char (&to)[kPathBytes]) {
  if (path.size() >= kPathBytes) return false;
  std::memcpy(to, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

cPrivateLog::cPrivateLog(const std::string& program, bool keep) : keep_(keep) {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) {
    failure_ = "no temporary folder (" + ec.message() + ")";
    return;
  }
  const std::string pattern = (temp / (program + "-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // A folder not kept is removed by a close signal too: from its making on.
  const platform::CloseSignalsBlocked blocked;
  if (blocked.Error() != 0) {
    failure_ = pattern + " is not made: the close signals cannot be blocked (" + std::strerror(blocked.Error()) + ")";
    return;
  }
  if (!mkdtemp(name.data())) {
    failure_ = pattern + " cannot be made (" + std::strerror(errno) + ")";
    return;
  }
  folder_ = name.data();
  path_ = folder_ + "/" + program + ".txt";
  if (!keep_ && !g_folderToRemove[0] && CopyPath(folder_, g_folderToRemove) && CopyPath(path_, g_logToRemove))
    removedAtSignal_ = true;
  opened_ = InitLog(path_) != 0;
  if (!opened_) failure_ = LogOpenFailure();
}

cPrivateLog::~cPrivateLog() {
  if (folder_.empty()) return;
  if (opened_) InitLog("");
  if (keep_) return;
  const platform::CloseSignalsBlocked blocked;
  if (blocked.Error() != 0)
    std::fprintf(stderr, "%s: the close signals cannot be blocked for its removal (%s)\n", folder_.c_str(),
                 std::strerror(blocked.Error()));
  unlink(path_.c_str());
  rmdir(folder_.c_str());
  if (removedAtSignal_) g_logToRemove[0] = g_folderToRemove[0] = '\0';
}

void EndAtCloseSignals(const char* program) {
  if (g_closeSignalsTaken.exchange(true)) return;
  std::snprintf(g_program, sizeof g_program, "%s", program);
  // One ignored by whoever started the tool (nohup's SIGHUP), or that a
  // library took, stays so.
  platform::TakeCloseSignalsWith(RemoveAndExit, false, nullptr, nullptr);
}

}  // namespace tools
