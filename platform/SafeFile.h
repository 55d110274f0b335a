#pragma once
// Descriptor-level file access for a project folder that may come from a
// stranger: files are read only when they are regular and within their
// kind's size limit (opened without waiting, so a FIFO never blocks), and
// files and folders are written, made and removed only through real folders
// reached without following a symbolic link. Saves are exclusive, atomic
// and durable. FileSystem.cpp builds on this; native paths only.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The kinds of file the program reads, each with its size limit.
enum class FileKind {
  Record,      // stages, replays, the database, system and user data
  Picture,     // bitmaps
  Sound,       // WAV sound effects
  Music,       // MIDI and Ogg Vorbis tunes
  Text,        // settings and input scripts
  BlendTable,  // 8-bit blend tables
  UserRecord,  // the fixed-size user records: options, keys, launch choice, window
  SoundFont,   // the project's SoundFont for MIDI
};

// The largest file of a kind that is read; a bigger one is refused.
uint64_t SizeLimit(FileKind kind);
// "is N bytes, over the limit of M bytes for KIND".
std::string TooLargeReason(uint64_t size, FileKind kind);
// What kind of entry a status names, for a refusal: empty for a regular file.
std::string NotAFileReason(const struct stat& st);

// Reads a native file whole when it is a regular file of at most the kind's
// limit; otherwise false with why ("is a FIFO", "is 1099511627776 bytes,
// over ...", "missing", ...). Nothing is allocated for a refused file and
// `bytes` is left as it was.
bool ReadRegularFile(const std::string& native, FileKind kind, std::vector<unsigned char>& bytes, std::string* why);

// Opens a native file for reading under the same checks as ReadRegularFile
// and hands back the descriptor (the caller closes it), or -1 with why. For
// readers that take the file a piece at a time (the SoundFont).
int OpenRegularFile(const std::string& native, FileKind kind, std::string* why);

// Opens the folder `parts` below the open folder `base` (one name each),
// never following a symbolic link. The descriptor, or -1 with why
// ("user_data is a symbolic link").
int OpenFolderBelow(int base, const std::vector<std::string>& parts, std::string& why);

// Writes `name` in the open folder `dir`: a temporary file with an
// unpredictable name is created exclusively beside it, written, flushed to
// the disk, renamed over `name`, and the folder flushed after. The new
// file's permission bits are `mode` (less the umask). A failure leaves the
// old file as it was, with why ("not written: No space left on device").
bool WriteFileAtomicAt(int dir, const std::string& name, const void* data, size_t size, mode_t mode, std::string& why);

// Removes the entry `name` of the open folder `dir` and, for a folder,
// everything below it; links are removed, never followed.
bool RemoveTreeAt(int dir, const std::string& name);

// Copies the entry `name` of folder `from` to the new entry `name` of folder
// `to`: folders with their contents, regular files with at most their
// source's permission bits. A link, FIFO or device is refused with why.
// `fault`, when set, is asked with the native path (`native` is that of
// `from`) of each file about to be copied; true fails that copy.
bool CopyTreeAt(int from, int to, const std::string& name, const std::string& native,
                const std::function<bool(const std::string&)>& fault, int depth, std::string& why);

// From here on, an allocation that fails in any thread ends the program with
// exit status 1 and "PROGRAM: out of memory" on standard error, not an abort.
void ExitOnOutOfMemory(const char* program);
// The same words, for a main that caught std::bad_alloc itself; returns 1.
int OutOfMemoryExit(const char* program);
// A program's main: ExitOnOutOfMemory(program), then run(argc, argv), whose
// std::bad_alloc ends it the same way.
int RunProgram(const char* program, int (*run)(int, char**), int argc, char** argv);

}  // namespace platform
