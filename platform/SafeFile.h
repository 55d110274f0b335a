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

#include "platform/SysCall.h"

namespace platform {

// The kinds of file the program reads, each with its size limit.
enum class FileKind {
  Record,      // other records read whole (a refused user record kept aside)
  Stage,       // stages
  Replay,      // replays: a stage, a save and the input
  Database,    // each file of the database
  SystemData,  // the system data, the world map and the common palette
  Save,        // story and challenge saves
  Ranking,     // rankings
  Picture,     // bitmaps
  Sound,       // WAV sound effects
  MidiTune,    // MIDI tunes
  OggTune,     // Ogg Vorbis tunes
  Text,        // settings and input scripts
  BlendTable,  // 8-bit blend tables
  UserRecord,  // the fixed-size user records: options, keys, launch choice, window
  SoundFont,   // the project's SoundFont for MIDI
};

constexpr uint64_t kKiB = uint64_t{1} << 10;
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kGiB = uint64_t{1} << 30;

// One row per kind: what a refusal calls its files, its limit, and the
// words of its row in README.md's table of limits (a test checks that the
// README has each row with its limit).
struct FileKindRow {
  FileKind kind;
  const char* name;
  uint64_t limit;
  const char* readme;
};
inline constexpr FileKindRow kFileKinds[] = {
    // A real game's data files are kilobytes (a stage of the sample is
    // 25 KiB); the limits leave room for far larger games while keeping the
    // data held at once within the README's worst case.
    {FileKind::Stage, "stages", 16 * kMiB, "stages (`stg4`)"},
    {FileKind::Replay, "replays", 24 * kMiB, "replays (a stage, a save and the input)"},
    {FileKind::Database, "database files", 2 * kMiB, "each file of the database (`data/database`)"},
    {FileKind::SystemData, "system data", 8 * kMiB, "`System.dat`, `WorldMap.dat`, the common palette"},
    {FileKind::Save, "saves", 1 * kMiB, "story and challenge saves"},
    {FileKind::Ranking, "rankings", 256 * kKiB, "rankings"},
    {FileKind::Record, "data files", 24 * kMiB, "other records read whole (a refused user record kept aside)"},
    {FileKind::Picture, "pictures", 65 * kMiB,
     "pictures (`.bmp`; the largest bitmap read, 2^24 pixels of 32 bits, takes 64 MiB)"},
    {FileKind::Sound, "sounds", 256 * kMiB, "sound effects (`.wav`)"},
    {FileKind::MidiTune, "MIDI tunes", 16 * kMiB,
     "MIDI tunes (`.mid`; held converted in at most 1.5 times their size)"},
    {FileKind::OggTune, "Ogg tunes", 64 * kMiB, "Ogg Vorbis tunes (`.ogg`; held whole while they play)"},
    {FileKind::SoundFont, "SoundFonts", 256 * kMiB, "the SoundFont (the first `bgm/*.sf2`, or the system's)"},
    {FileKind::Text, "text files", 16 * kMiB, "`System.ini`, `brindle-run` input scripts"},
    {FileKind::BlendTable, "blend tables", 1 * kMiB, "blend tables (`bmp/hbt/hbtNN.dat`)"},
    {FileKind::UserRecord, "user records", 64 * kKiB,
     "`user_data/Option.dat`, `KeyConfig.dat`, `Boot.dat`, `Window.dat`"},
};

// The row of a kind.
const FileKindRow& FileKindOf(FileKind kind);
// The largest file of a kind that is read; a bigger one is refused.
uint64_t SizeLimit(FileKind kind);
// "is N bytes, over the limit of M bytes for KIND".
std::string TooLargeReason(uint64_t size, FileKind kind);
// Whether a refusal's reason is TooLargeReason's.
bool IsTooLargeReason(const std::string& reason);
// What kind of entry a status names, for a refusal ("is a FIFO", "is a
// symbolic link"): empty for a regular file.
std::string NotAFileReason(const struct stat& st);
// The one check of an opened descriptor before it is read: its status in
// `st`, and why it is refused (NotAFileReason, or "is a kernel file (/proc
// or /sys)" for a file of a kernel file system, whose size says nothing of
// what it yields); empty for a regular file that may be read.
std::string OpenedFileReason(int fd, struct stat& st);
// Why a file with a second name (a hard link) is not written through:
// "has a second name (a hard link)"; empty for a file of one name.
std::string SecondNameReason(const struct stat& st);
// Why an open of an existing file failed with `error`: "missing", "is a
// symbolic link loop", "unreadable (...)".
std::string OpenErrorReason(int error);

// The names in the open folder `dir` ("." and ".." left out), sorted byte
// for byte. A readdir a signal interrupts is made again where it stood; a
// listing that cannot go on there is made again from its start (a few
// times); one that fails otherwise, or cannot go on each time, is false
// with errno set and `names` empty: never a part taken for the whole.
bool ListFolderAt(int dir, std::vector<std::string>& names);
// Why a folder could not be listed with `error`: "cannot be listed (...)".
std::string ListErrorReason(int error);
// A native folder path without its trailing slashes ("/" stays).
std::string TrimNative(std::string folder);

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
// Once the rename is done the save is made: true, and `why` is empty, or
// says what is left undone when the folder's flush failed ("not made
// durable: Input/output error").
bool WriteFileAtomicAt(int dir, const std::string& name, const void* data, size_t size, mode_t mode, std::string& why);

// For a close signal's handler that ends the program: removes the
// temporaries of the saves under way (WriteFileAtomicAt), waiting for one
// being created, and keeps every save from making one after. The old files
// stay as they were. Safe in a signal handler.
void RemoveSaveTemporaries();

// Removes the entry `name` of the open folder `dir` and, for a folder,
// everything below it; links are removed, never followed. On a failure
// `why`, when given, names the first entry that stayed, by its path from
// `name`, and the reason ("default/stg4/World1.stg4_000: cannot be
// removed (Read-only file system)").
bool RemoveTreeAt(int dir, const std::string& name, std::string* why = nullptr);

// The kind a file of a copied folder is held to, by its name and the name
// of the folder it is in: pictures, sounds, tunes, SoundFonts, texts, blend
// tables, stages (".stg4_" and a number), replays (".rpl4_" and a number),
// rankings (".rkg") and the common palette (".cplt4") by their extensions;
// the system data, the world map, the saves and the user records by their
// names; the ".dat" files of a folder "database" as database files; anything
// else as a data file.
FileKind KindOfFileName(const std::string& name, const std::string& folder = "");
// What a copy of a tree takes: the bytes of its files and its entries
// (files and folders, the top one included).
struct TreeSize {
  uint64_t bytes = 0;
  uint64_t entries = 0;
};
// Adds up the entry `name` of folder `from` and everything below it, with
// each entry checked as CopyTreeAt checks it (its kind, and a file's size
// against the limit of KindOfFileName) before anything is copied. False
// with why naming the first refused entry.
bool MeasureTreeAt(int from, const std::string& name, const std::string& native, int depth, TreeSize& size,
                   std::string& why);
// Copies the entry `name` of folder `from` to the new entry `toName` of
// folder `to`: folders with their contents, each file and folder with at
// most its source's permission bits. A link, FIFO, device or kernel file is
// refused with why, and so is a file over the limit of its name's kind
// (KindOfFileName), before or while it is copied. Nothing is flushed: the caller flushes the whole copy
// once (FlushFileSystemOf). `fault`, when set, is asked with the native path
// (`native` is that of `from`) of each file about to be copied; true fails
// that copy.
bool CopyTreeAt(int from, const std::string& name, int to, const std::string& toName, const std::string& native,
                const std::function<bool(const std::string&)>& fault, int depth, std::string& why);
// Puts everything written to the file system of the open `fd` on the disk
// (syncfs): one flush for a whole copy. False with why.
bool FlushFileSystemOf(int fd, std::string& why);

// Test seams. The number a save's temporary name is made from
// ("NAME.tmpPID_N", N = number % 100000000); null restores the
// unpredictable one.
void SetTempNumberSource(std::function<uint64_t()> source);
// The steps that put written bytes on the disk, in the order they happen.
enum class FlushStep {
  File,        // a file flushed (fsync)
  Renamed,     // a save's temporary renamed over its file
  Folder,      // a folder flushed after a rename
  FileSystem,  // a whole file system flushed (syncfs) after a copy
};
// Told each step as it is taken; null stops it.
void SetFlushObserver(std::function<void(FlushStep)> observer);

}  // namespace platform
