#pragma once
// The main log Report_Game.txt. Texts are
// code-page-932; the main log is written in UTF-8 with "\n" ends.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Text.h"

// The boxes that go with log lines (WriteLogBox, ErrorBox...), which most
// callers of the log use too.
#include "base/BoxRouting.h"

// Makes the main log afresh: the old file under its name is removed and a
// new one created exclusively, so a file that was a second name (a hard
// link) of another is left as it was. 1 on success, 0 otherwise (later lines
// are dropped, the last words too; LogOpenFailure says why). A symbolic link, a FIFO, a device or
// a folder under the log's name is refused and left as it is.
int InitLog(const std::string& nativePath);
// The run's log's name, in the project folder.
constexpr const char kRunLogName[] = "Report_Game.txt";
// The run's log's native path: kRunLogName in the project folder, its
// name matched in any case. False when the path is too long.
bool RunLogPath(std::string& native);
// Why the last InitLog failed (the path and the reason), empty after a success.
std::string LogOpenFailure();
// Native path of the main log, empty when InitLog failed.
std::string GetLogPath();

// A format's text for the log: the string arguments (names from data files)
// with their control characters escaped ("\n", "\x1b"), so they cannot start
// a line of their own; the format's own line breaks stay. Cut at
// bufferSize - 1 bytes. keepLineBreaks: the arguments' line breaks stay too
// (a box's text keeps its lines).
std::string VFormatLogText(const char* format, va_list args, size_t bufferSize = kFormatBufferSize,
                           bool keepLineBreaks = false);

// One entry each (WriteLogText's text as given: the program's own). The file is never re-created: a deleted log stays
// deleted, and one replaced by a link or a special file, or given a second name, is not written. A text written again
// within a second of its last line is only counted; the count is written with its next line, or after the second once
// another line comes, or at FlushLogRepeats. A line that cannot be written is dropped; standard error says so once
// for the log InitLog made. A line is whole or absent: the part of it a full disk took is cut off again, and when
// that cut fails what the line lacks is written before anything else once the disk takes it (no line is written
// after the part before; a rest over 8 KiB is cut there and the line ended).
int WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
int WriteLogText(const std::string& text);
// Writes the counts still held back, each on a line of its own.
void FlushLogRepeats();
// Writes the run's last line (the program's own text), after the counts
// still held back; every line after it is dropped. One the disk does not
// take whole leaves the log ending with its last whole line (a part that
// cannot be cut off has its rest tried once more at once). When the log's name
// cannot be opened (no descriptor left, a disk error), the line goes through
// the descriptor kept since InitLog, if that is still the log's one-name
// file. 0 when a last line was written already or there is no log.
int WriteLastLogLine(const std::string& text);
// The same for an end that may allocate nothing and take no lock a failing
// thread may hold (out of memory, a library's exit): `text` (ASCII, at most
// 510 bytes) is written at once on the log's descriptor kept open since
// InitLog. The log is closed first: a line another thread is making is
// dropped, one it is writing to the file goes first (waited for 2 s at
// most).
int WriteLastLogLineNow(const char* text);
// For tests: called by every write to the log's file after it counts itself
// in flight and before it looks whether the log is closed (null: none).
void SetLogWriteStepHookForTest(void (*hook)());
