#pragma once
// The ends nobody plans, for every program: an allocation that fails, a
// thread that cannot be started, any other exception that reaches the
// terminate handler, and a library that calls exit(). Each ends the program
// with its line on standard error and the program's last words, never an
// abort: the words were made ready at start, and are written with write(2),
// taking no lock and allocating nothing. (The player's box for a lack of
// memory it can go on from is OutOfMemoryExit in base/BoxRouting.h.)

namespace platform {

// From here on, an allocation that fails in any thread ends the program with
// exit status 1 and "PROGRAM: out of memory (an allocation failed); stopped."
// on standard error, not an abort; so does a std::system_error that says a
// thread could not be started ("PROGRAM: a thread could not be started
// (REASON); stopped.", the system's text of its errno). Any other exception
// that reaches the terminate handler ends it with exit status 1 and
// "PROGRAM: an unexpected error ended the program (WHAT); stopped.".
void CatchUnplannedEnds(const char* program);
// A program's main: CatchUnplannedEnds(program), then run(argc, argv), whose
// exceptions end it as the terminate handler does.
int RunProgram(const char* program, int (*run)(int, char**), int argc, char** argv);
// Run once before such an end, on the thread that met it, after the words on
// standard error, with the run's last line: "Exit : out of memory", "Exit :
// a thread could not be started (REASON)", "Exit : an unexpected error
// ended the program" or "Exit : a library ended the program with exit status
// N" (nullptr: none). It may allocate nothing and take no lock that any
// thread may hold. Before it, every other thread is held where it is (a
// signal whose handler never returns; a thread that has not taken it within
// 2 s runs on), so nothing of the program's runs after the last line, and
// the end is an exit that unwinds nothing under them.
void SetUnplannedEndLastWords(void (*lastWords)(const char* exitLine));

// Every other thread of the process held where it is, as before the last
// words above, for another end of the program's own (a display lost inside
// the video system): its last line may then take no lock a held thread may
// hold. A thread that comes to an end of its own meanwhile or later is held
// too (the first end is the program's). Allocates nothing.
void HoldOtherThreadsForTheEnd();
// The program ends by its own hand on this thread from here (its last line
// is under way): a library's exit() on this thread is the program's own,
// and an end on another thread, a library's exit or an unplanned one, is
// held before it says anything. A thread that comes here after another
// thread's end began is held itself. Allocates nothing.
void BeginOwnEnd();
// The real-time signal that holds a thread so; it is not a close signal.
// Safe in a signal handler.
int EndHoldSignal();
// From here on, a call of exit() that is not the program's own (a library's,
// such as an OpenMP runtime out of memory) ends the process before any static
// object is destroyed: "PROGRAM: a library ended the program with exit status
// N; stopped." on standard error, the last words, then _exit(N). Call early
// in main; a later call moves the end in front of the statics made since.
void EndAtLibraryExit();
// The program's own end (as BeginOwnEnd): standard output and error
// flushed, the leak check made in a sanitizer build, then _exit(code), so
// nothing of the program's runs after its last line (no static destructor,
// no thread left behind).
[[noreturn]] void EndProcess(int code);

}  // namespace platform
