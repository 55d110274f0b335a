#pragma once
// The one place our calls that a signal may interrupt (EINTR) or that may do
// less than asked go through. Each is tried again when interrupted; writes
// are carried on to their whole count, and the reads that need a whole
// count say so. A close is never tried again: after EINTR its descriptor is
// gone. The disk calls pass a hook first, which only the fault-injecting
// test build sets: it may fail a call with an error or cut its count short.
#include <dirent.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace platform {

// The disk calls, as the fault hook is told them.
enum class DiskCall : unsigned char {
  Open,            // openat
  Read,            // read, pread
  Write,           // write, pwrite
  Sync,            // fsync
  SyncFileSystem,  // syncfs
  Rename,          // renameat, renameat2
  MakeFolder,      // mkdirat
  List,            // readdir
  Truncate,        // ftruncate
};

// Calls `call` again for as long as it fails with EINTR (returns -1 with
// errno EINTR).
template <class Call>
auto RetryEintr(Call call) -> decltype(call()) {
  for (;;) {
    const auto result = call();
    if (!(result == -1 && errno == EINTR)) return result;
  }
}

// openat, tried again when interrupted; the descriptor or -1 with errno.
int OpenAt(int dir, const char* name, int flags, unsigned mode = 0);
// mkdirat, tried again when interrupted; 0 or -1 with errno.
int MakeFolderAt(int dir, const char* name, unsigned mode);
// One read of at most `size` bytes, tried again when interrupted: the bytes
// read (0 at the end, and fewer than asked is no failure) or -1 with errno.
ssize_t ReadSome(int fd, void* data, size_t size);
// Reads from `offset` until `size` bytes are in or the file ends: the bytes
// read, or -1 with errno.
ssize_t ReadAllAt(int fd, void* data, size_t size, off_t offset);
// Writes all of `size` bytes (at the file's position, or at `offset`); false
// with errno set otherwise (EIO for a write that takes nothing).
bool WriteAll(int fd, const void* data, size_t size);
bool WriteAllAt(int fd, const void* data, size_t size, off_t offset);
// fsync and syncfs; 0 or -1 with errno.
int SyncFile(int fd);
int SyncFileSystem(int fd);
// ftruncate, tried again when interrupted; 0 or -1 with errno.
int TruncateFile(int fd, off_t size);
// renameat, or renameat2 with `flags` when they are not 0; 0 or -1 with errno.
int RenameAt(int fromDir, const char* from, int toDir, const char* to, unsigned flags = 0);
// The next entry of an open folder's listing (readdir): 0 with the entry in
// `entry`, null at the listing's end, or the error. An interrupted call is
// made again where the listing stood (the stream keeps its place when the
// call under it fails), up to kEntryTries times in a row; still interrupted
// then, it is a listing that cannot go on: EINTR, and the caller makes it
// again from its start (ListFolderAt).
constexpr int kEntryTries = 64;
int ReadFolderEntry(DIR* folder, struct dirent*& entry);
// Sleeps `ms`, the whole of it whatever signals come meanwhile. Allocates
// nothing.
void SleepWhole(long long ms);
// Waits up to `ms` until `fd` can be read from; a signal meanwhile shortens
// nothing. True when it can.
bool WaitReadable(int fd, int ms);

// What the fault hook answers for a call: 0 lets it be made, an errno value
// fails it with that error, kShortCount makes a read or write take half of
// its count (a call of one byte, or of another kind, is then made whole).
constexpr int kShortCount = -1;
// Told each disk call before it is made: its kind, its descriptor (the
// folder's, for the calls that name an entry) and the entry's name (null
// for the calls on a descriptor). Null removes it. Runs on the calling
// thread; must allocate nothing.
using DiskFaultHook = int (*)(DiskCall call, int fd, const char* name);
void SetDiskFaultHook(DiskFaultHook hook);

}  // namespace platform
