#pragma once
// The out-of-memory exit of every program: an allocation that fails ends
// it with exit status 1 and "PROGRAM: out of memory" on standard error,
// never an abort. (The player's box for a lack of memory it can go on from
// is OutOfMemoryExit in base/BoxRouting.h.)

namespace platform {

// From here on, an allocation that fails in any thread ends the program with
// exit status 1 and "PROGRAM: out of memory" on standard error, not an abort.
void ExitOnOutOfMemory(const char* program);
// The same words, for a main that caught std::bad_alloc itself; returns 1.
int ReportOutOfMemory(const char* program);
// A program's main: ExitOnOutOfMemory(program), then run(argc, argv), whose
// std::bad_alloc ends it the same way.
int RunProgram(const char* program, int (*run)(int, char**), int argc, char** argv);
// Run once before such an end, on the thread that met it, after the words
// on standard error: writes the program's last lines (nullptr: none). The
// end is an exit with status 1 that leaves the threads still running to the
// process's end, so nothing is unwound under them.
void SetOutOfMemoryLastWords(void (*lastWords)());

}  // namespace platform
