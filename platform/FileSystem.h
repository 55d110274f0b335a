#pragma once
// Every file access of the program goes through here. Inside the program a
// path is code-page-932 text with backslashes, relative to the project
// folder (the current folder at start). This layer maps it to a native path:
// components are split with a lead-byte-aware scan (a trail byte can be 0x5C),
// converted with iconv CP932, and matched case-insensitively against cached
// folder listings (exact name first, then ASCII and full-width Latin folded,
// then the raw bytes), so projects made on Windows work unchanged.
//
// A path starting with '\' or '/' is absolute (from the native root; in the
// player and the data check, which confine themselves, it must lead into the
// project folder); every other path is relative to the project folder and may
// not climb out of it. Confine decides both from the text alone.
// Every write reaches its file from the project folder through real folders
// only, never through a symbolic link (SafeFile.h).
// A path with a drive letter ("C:\...") names another machine's disk and is
// refused.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/SafeFile.h"

struct statvfs;

namespace platform {

// Why a path out of the project is refused.
constexpr char kOutsideProject[] = "outside the project folder";

// Paths are limited to 259 bytes (they must fit 260-byte buffers with their NUL).
constexpr size_t kMaxPath = 259;

// The folder that relative internal paths start from; defaults to the current folder.
void SetProjectRoot(const std::string& nativeFolder);
std::string GetProjectRoot();

// Whether a path leads into the project folder, decided from its text alone,
// before anything on the disk is looked at (a look-up outside could wake an
// automounter or stall on a dead network mount). A relative path may not
// climb out of the project folder, not even to come back in; an absolute one
// must begin with the project folder's own path, whole part by whole part (a
// sibling "game2" is not inside "game"); a drive letter is refused. `below`
// gets the parts below the project folder, "." and ".." applied.
bool Confine(const std::string& path, std::vector<std::string>& below);

// Maps an internal path to a native path; the last component may be missing
// (and folders that differ only in case are reused). False when the path is
// empty, too long or would leave the project folder, or when a folder on the
// way that had to be listed to match a name cannot be.
bool ToNativePath(const std::string& path, std::string& native);
// Why ToNativePath refuses a path: "path longer than 259 bytes", "outside
// the project folder" (it climbs out, or leads out while confined), or, just
// after ToNativePath refused it on this thread, "unreachable: FOLDER cannot
// be listed (...)".
std::string PathRefusal(const std::string& path);
// The same said of `subject` ("the path is longer than 259 bytes",
// "Stage\A.txt is outside the project folder"); of "the path" when either
// is empty.
std::string PathRefusalOf(const std::string& subject, const std::string& path);
// While confined (the player, the data check), every path goes through
// Confine, so an absolute one is taken only when it leads into the project
// folder; otherwise (tools' own command lines) an absolute path is free.
// Gives the setting it replaces.
bool ConfineToProject(bool confined);

// A regular file opened for reading ("rb"), without waiting on anything
// else; null otherwise.
FILE* OpenFileForReading(const std::string& path);
// Reads a regular file whole. Anything else (a folder, a FIFO, a device) is
// refused without waiting on it, and so is a file over its kind's size limit,
// before anything is allocated; *why then says why, as FileProblem does, or
// names the size. A file whose save is waiting or being written is read
// from the save queue (its newest bytes), at once.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes, FileKind kind);
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string* why, FileKind kind);
// Why a path is no regular file that can be opened, without opening it:
// "missing", "is a folder", "is a FIFO", "is a device", "is a symbolic link
// loop", "unreadable (...)"; empty for a regular file.
std::string FileProblem(const std::string& path);
// Atomic, durable replace: written to a temporary file created exclusively
// under an unpredictable name beside the target, checked, flushed to the
// disk, then renamed over it, and the folder flushed. The folders on the way
// are reached from the project folder without following a symbolic link. A
// failure leaves the old file as it was. A success also removes the
// temporary files "NAME.tmpPID_N" that saves of the same file left behind
// when their process died. On a failure `reason`, when given, says which step
// failed and why ("not written: No space left on device", "user_data is a
// symbolic link"); on a success it is empty, or says what is left undone
// ("not made durable: Input/output error": the file holds the new bytes, but
// a power loss may still take them). The new file's permission bits are at
// most `mode`.
bool WriteWholeFileAtomic(const std::string& path, const void* data, size_t size, std::string* reason = nullptr,
                          unsigned mode = 0666);
// WriteWholeFileAtomic to a native path already resolved (a save's).
bool WriteNativeFileAtomic(const std::string& native, const void* data, size_t size, std::string* reason = nullptr,
                           unsigned mode = 0666);
// Moves the entry at `path` to `kept` (a name in the same folder, replaced
// if there) by a rename: nothing of it is read or copied, a symbolic link
// stays a link and a file with a second name keeps its data. False with
// why ("missing", "not moved: ...").
bool KeepAsideNative(const std::string& native, const std::string& keptNative, std::string* reason);
// Whether a native name is the temporary file "NAME.tmpPID_N" of a save.
bool IsSaveTempName(const std::string& name);
// Removes from a folder (internal path) the temporary files of saves whose
// process is gone; those of live processes (a second copy saving) stay.
// The number removed.
int RemoveStaleSaveTemps(const std::string& folder);

// The files whose saves are waiting or being written (native paths), as
// the save queue (SaveQueue.h) answers for them until the disk has them: a
// look, a read and a listing here see them first. The queue installs its
// answers before its first save; `saves` lives for the program.
struct PendingSaves {
  bool (*pending)(const std::string& native);
  // The newest bytes handed over; false, `bytes` untouched, when none wait.
  bool (*bytes)(const std::string& native, std::vector<unsigned char>& bytes);
  // The native names in the native folder `folder`.
  std::vector<std::string> (*names)(const std::string& folder);
};
void SetPendingSaves(const PendingSaves* saves);

// A file whose save is waiting or being written exists, as a regular file,
// here and in ListFolder and FileProblem.
bool PathExists(const std::string& path);
bool IsRegularFile(const std::string& path);
bool IsFolder(const std::string& path);
// Makes a folder (its parent must exist); true when it is there as a real
// folder afterwards. Otherwise `reason` says why (a link or a file in its
// place, or the system's error).
bool CreateFolder(const std::string& path, std::string* reason = nullptr);
// Names (code-page-932) of the entries of a folder, sorted. A native name
// without a code-page-932 form is returned as its raw bytes, which this layer
// resolves back to the same entry. Names no internal path can reach (with a
// backslash of their own) are left out. A folder that cannot be listed (or
// one on the way) gives no names, and `why` names it with the reason; a
// missing folder gives none, `why` empty.
std::vector<std::string> ListFolder(const std::string& path, std::string* why = nullptr);

// True for '\' or '/' at the start, and for a drive letter ("C:").
bool IsAbsolutePath(const std::string& path);
// A native absolute path as an internal one ("\home\x"); false when a
// component has no code-page-932 form.
bool NativeToInternalPath(const std::string& native, std::string& internal);
// The project folder as an internal absolute path.
bool GetCurrentFolderPath(std::string& internal);
// Whether two code-page-932 names denote the same entry for this layer
// (ASCII and full-width Latin letters compare without case).
bool NamesMatch(const std::string& a, const std::string& b);

// Renames a file or folder. Fails when the destination exists; `reason`,
// when given, then says why ("it exists", "Input/output error", "user_data
// is a symbolic link").
bool RenamePath(const std::string& from, const std::string& to, std::string* reason = nullptr);
// Copies folder `from` with all its files and subfolders to the new folder
// `to` (which must not exist). Names are copied byte for byte. False on the
// first failure; what was copied so far stays for the caller to remove.
// Links, FIFOs and devices are refused, never copied as what they lead to;
// each file gets at most its source's permission bits. Every entry is
// checked first (a file against the limit of its name's kind) and the copy
// is made only when the target's disk has CopySpaceNeeded bytes and
// CopyEntriesNeeded inodes free; otherwise nothing is written. *reason says
// why.
bool CopyFolderTree(const std::string& from, const std::string& to, std::string* reason = nullptr);
// Removes a folder and everything below it; links are removed, never
// followed. Otherwise `reason` names the first entry that stayed and why.
bool RemoveFolderTree(const std::string& path, std::string* reason = nullptr);

// Folder listings are cached and checked against the folder's change time;
// this drops them all (for callers that changed files behind this layer).
void ForgetFolderListings();

// Test seam: called with the native path of every file CopyFolderTree is
// about to copy; returning true makes that copy fail.
void SetCopyFaultHook(std::function<bool(const std::string& nativeFile)> hook);
// Test seam: the free bytes of the disk of the native folder a copy goes
// into, in place of the disk's own figure; null restores it.
void SetFreeSpaceHook(std::function<uint64_t(const std::string& nativeFolder)> hook);

// The free space a copy of `size` needs: its files' bytes, a block for each
// entry and a margin the rest of the disk keeps.
constexpr uint64_t kCopyEntryBytes = 4096;
constexpr uint64_t kCopyMargin = uint64_t{64} << 20;
uint64_t CopySpaceNeeded(const TreeSize& size);
// The free inodes a copy of `size` needs: one for each entry and a margin
// the rest of the disk keeps. A disk that counts no inodes is not weighed.
constexpr uint64_t kCopyEntryMargin = 1024;
uint64_t CopyEntriesNeeded(const TreeSize& size);
// Test seam: what CopyFolderTree asks for the figures of the target's disk
// (free bytes and inodes), in place of fstatvfs; null restores it.
void SetStatvfsForTest(int (*statFolder)(int fd, struct statvfs* vfs));

}  // namespace platform
