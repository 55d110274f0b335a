#pragma once
// The signals that ask the program to close, as SIGTERM does: every signal
// whose default would end the process, but for the faults of the program
// itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS keep their
// default and its core dump, whoever sends them), SIGKILL, which nobody can
// take, the two whose failing write tells more (SIGPIPE and SIGXFSZ are
// ignored: the write fails with EPIPE or EFBIG and its error is told), and
// the real-time signal that holds the other threads at an unplanned end.
#include <signal.h>

namespace platform {

// Adds every close signal to `set`.
void AddCloseSignals(sigset_t* set);
// The name of a close signal ("SIGHUP", "SIGRTMIN+3"), a text that lives for
// the program; "a signal" for any other number. Safe in a signal handler.
const char* CloseSignalName(int number);

}  // namespace platform
