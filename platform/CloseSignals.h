#pragma once
// The signals that ask the program to close, as SIGTERM does: every signal
// whose default would end the process, but for the faults of the program
// itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS keep their
// default and its core dump, whoever sends them), SIGKILL, which nobody can
// take, the two whose failing write tells more (SIGPIPE and SIGXFSZ are
// ignored: the write fails with EPIPE or EFBIG and its error is told), and
// the real-time signal that holds the other threads at an unplanned end.
// Their list, their handler and its install live here; the window system
// turns the handler's request into a close of the main window.
#include <signal.h>

namespace platform {

// Adds every close signal to `set`.
void AddCloseSignals(sigset_t* set);
// The name of a close signal ("SIGHUP", "SIGRTMIN+3"), a text that lives for
// the program; "a signal" for any other number. Safe in a signal handler.
const char* CloseSignalName(int number);

// The actions an install replaced.
struct CloseSignalActions {
  struct sigaction before[NSIG];
  bool taken[NSIG];
};

// The one install of a handler for the close signals: `handler` takes each
// close signal (none twice into the same `replaced`), with every close
// signal blocked while it runs. One ignored when the program starts
// (nohup's SIGHUP, a background job's SIGINT), or that a library took
// before, stays so, but SIGTERM and SIGINT with `termAndIntAlways`. The
// signals taken are added to `taken`, and the actions they had kept in
// `replaced` (either may be null).
void TakeCloseSignalsWith(void (*handler)(int), bool termAndIntAlways, sigset_t* taken, CloseSignalActions* replaced);

// The close signals as close requests from now to the program's end (and
// unblocked on this thread, so that one sent while blocked comes at once);
// SIGPIPE and SIGXFSZ ignored. A close signal other than SIGTERM and SIGINT
// that is ignored when the program starts (nohup's SIGHUP), or that a
// library took before, stays so. The handler sets the request
// (CloseSignalPending) and then calls `onClose` (may be null) with the
// signal's name; `onClose` must be safe in a signal handler. Once per
// process: a later call changes nothing and returns false.
bool InstallCloseSignals(void (*onClose)(const char* signalName));
// The close signals blocked on the calling thread for the scope, and the
// mask it had before set again at its end (a signal blocked before stays
// blocked; one sent meanwhile comes then). A block that fails blocks
// nothing and restores nothing; Error() is its error (0 once blocked), for
// the caller to tell.
class CloseSignalsBlocked {
 public:
  CloseSignalsBlocked();
  ~CloseSignalsBlocked();
  CloseSignalsBlocked(const CloseSignalsBlocked&) = delete;
  CloseSignalsBlocked& operator=(const CloseSignalsBlocked&) = delete;
  int Error() const { return error_; }

 private:
  sigset_t before_;
  int error_ = 0;
};

// Whether a close signal asked for a close that nobody has taken yet. Any
// thread.
bool CloseSignalPending();
// The request taken: the close it asked for is under way.
void TakeCloseSignal();

}  // namespace platform
