#include "tools/toolkit/PrivateLog.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/Log.h"
#include "platform/CloseSignals.h"

namespace tools {
namespace {

// The log and folder a close signal removes (empty: none), and the signals'
// actions before they were taken for it. Changed with the close signals
// blocked, so the handler never sees them half made.
constexpr size_t kPathBytes = 4096;
char g_logToRemove[kPathBytes];
char g_folderToRemove[kPathBytes];
struct sigaction g_actionsBefore[NSIG];
bool g_taken[NSIG];

// A close signal ends the tool at once: what it made under the temporary
// folder removed, then exit 128 + the signal's number, as a shell reports an
// end by that signal. Allocates nothing.
extern "C" void RemoveAndExit(int number) {
  if (g_logToRemove[0]) unlink(g_logToRemove);
  if (g_folderToRemove[0]) rmdir(g_folderToRemove);
  _exit(128 + number);
}

// Blocks the close signals for the scope.
class cCloseSignalsBlocked {
 public:
  cCloseSignalsBlocked() {
    sigset_t all;
    sigemptyset(&all);
    platform::AddCloseSignals(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~cCloseSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  cCloseSignalsBlocked(const cCloseSignalsBlocked&) = delete;
  cCloseSignalsBlocked& operator=(const cCloseSignalsBlocked&) = delete;

 private:
  sigset_t before_;
};

// Takes each close signal whose action is the default for RemoveAndExit; one
// ignored by whoever started the tool (nohup's SIGHUP) stays ignored.
void TakeCloseSignals() {
  sigset_t ours;
  sigemptyset(&ours);
  platform::AddCloseSignals(&ours);
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = RemoveAndExit;
  sa.sa_mask = ours;
  for (int number = 1; number < NSIG; ++number) {
    if (!sigismember(&ours, number) || g_taken[number]) continue;
    struct sigaction before;
    std::memset(&before, 0, sizeof before);
    if (sigaction(number, nullptr, &before) != 0 || (before.sa_flags & SA_SIGINFO) || before.sa_handler != SIG_DFL)
      continue;
    g_actionsBefore[number] = before;
    g_taken[number] = sigaction(number, &sa, nullptr) == 0;
  }
}

// Gives the close signals back their actions from before TakeCloseSignals.
void GiveBackCloseSignals() {
  for (int number = 1; number < NSIG; ++number)
    if (g_taken[number]) {
      sigaction(number, &g_actionsBefore[number], nullptr);
      g_taken[number] = false;
    }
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
  cCloseSignalsBlocked blocked;
  if (!mkdtemp(name.data())) {
    failure_ = pattern + " cannot be made (" + std::strerror(errno) + ")";
    return;
  }
  folder_ = name.data();
  path_ = folder_ + "/" + program + ".txt";
  if (!keep_ && !g_folderToRemove[0] && CopyPath(folder_, g_folderToRemove) && CopyPath(path_, g_logToRemove)) {
    removedAtSignal_ = true;
    TakeCloseSignals();
  }
  opened_ = InitLog(path_) != 0;
  if (!opened_) failure_ = LogOpenFailure();
}

cPrivateLog::~cPrivateLog() {
  if (folder_.empty()) return;
  if (opened_) InitLog("");
  if (keep_) return;
  {
    cCloseSignalsBlocked blocked;
    unlink(path_.c_str());
    rmdir(folder_.c_str());
    if (removedAtSignal_) g_logToRemove[0] = g_folderToRemove[0] = '\0';
  }
  // A close signal that came meanwhile has ended the program as any other.
  if (removedAtSignal_) {
    cCloseSignalsBlocked blocked;
    GiveBackCloseSignals();
  }
}

}  // namespace tools
