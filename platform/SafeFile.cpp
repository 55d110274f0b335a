#include "platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

#include "platform/CloseSignals.h"
#include "platform/Memory.h"
#include "platform/SysCall.h"

namespace platform {
namespace {

// A temporary's number has eight digits, which keeps its name within the
// system's limit for any name a 259-byte path can end in.
constexpr uint64_t kTempNumberRange = 100000000;
// Names tried for a save's temporary before the save gives up: a clash is
// a file planted under a guessed name, or a leftover.
constexpr int kTempNameAttempts = 16;
// A project's folders are never nested this deep; a copy stops there.
constexpr int kMaxCopyDepth = 32;
// Times a listing that cannot go on (a readdir interrupted at its place
// kEntryTries times in a row) is made again from its start before it fails.
constexpr int kListAttempts = 8;
// The block a file is read or copied by.
constexpr size_t kCopyBlock = 64 * 1024;
// A folder made by a copy is the user's own, so its owner may always fill
// it; the group and others get at most what they had on the source.
constexpr mode_t kOwnerFolderBits = S_IRWXU;

// The file systems whose files are the kernel's: their sizes say nothing
// of what they yield (a /proc file of size 0 reads for ever, pagemap holds
// terabytes), and reading some has effects.
constexpr unsigned long kKernelFileSystems[] = {
    PROC_SUPER_MAGIC,
    SYSFS_MAGIC,
    DEBUGFS_MAGIC,
    TRACEFS_MAGIC,
    SECURITYFS_MAGIC,
    SELINUX_MAGIC,
    SMACK_MAGIC,
    PSTOREFS_MAGIC,
    EFIVARFS_MAGIC,
    CGROUP_SUPER_MAGIC,
    CGROUP2_SUPER_MAGIC,
    BINFMTFS_MAGIC,
    NSFS_MAGIC,
    BPF_FS_MAGIC,
    0x62656570 /* configfs */,
    0x65735543 /* fusectl */,
};

// The temporaries of the saves under way, for a close signal's handler that
// ends the program (RemoveSaveTemporaries). A slot is Free, Opening (its
// name set, the file being created), or Open (the file made). A thread
// moves its slot to Opening and back with the close signals blocked, so a
// handler never waits for itself; a handler on another thread waits for
// an Opening to end.
enum TempSlotState : int { kSlotFree, kSlotClaimed, kSlotOpening, kSlotOpen };
constexpr int kTempSlots = 16;
// Enough for any name the system takes (255 bytes) and its end.
constexpr size_t kTempNameBytes = 256;
struct TempSlot {
  std::atomic<int> state{kSlotFree};
  std::atomic<unsigned> claims{0};  // a handler's copy of the name is whole when this stays
  int dir = -1;
  char name[kTempNameBytes] = {};
};
TempSlot g_tempSlots[kTempSlots];
static_assert(std::atomic<int>::is_always_lock_free);
// Set by RemoveSaveTemporaries: no save makes a temporary after it.
std::atomic<bool> g_savesEnding{false};
// How long a handler waits for a temporary being created, at the most.
constexpr int kOpeningWaitMs = 2000;

// A save's temporary, known to RemoveSaveTemporaries from before it is
// created until it is renamed or removed. With no slot free the save goes
// on unknown to it.
class TempInFlight {
 public:
  // Creates `temp` in `dir` as OpenAt does: the descriptor, or -1 with
  // errno (EINTR once the saves are ending).
  int Create(int dir, const std::string& temp, int flags, mode_t mode) {
    CloseSignalsBlocked blocked;
    // Unblocked, a handler on this thread could wait for its own slot.
    if (blocked.Error() != 0) {
      errno = blocked.Error();
      return -1;
    }
    if (temp.size() < kTempNameBytes) {
      for (TempSlot& s : g_tempSlots) {
        int expected = kSlotFree;
        if (s.state.compare_exchange_strong(expected, kSlotClaimed)) {
          s.claims.fetch_add(1);
          slot_ = &s;
          break;
        }
      }
    }
    if (slot_) {
      slot_->dir = dir;
      std::memcpy(slot_->name, temp.c_str(), temp.size() + 1);
      slot_->state.store(kSlotOpening);
    }
    // After the slot says Opening: either a handler sees it and waits, or
    // this sees the end and makes nothing.
    if (g_savesEnding.load()) {
      Release();
      errno = EINTR;
      return -1;
    }
    const int fd = OpenAt(dir, temp.c_str(), flags, mode);
    const int error = errno;
    if (slot_) {
      if (fd >= 0)
        slot_->state.store(kSlotOpen);
      else
        Release();
    }
    errno = error;
    return fd;
  }
  // The temporary is renamed or removed: nothing left to remove.
  void Release() {
    if (slot_) slot_->state.store(kSlotFree);
    slot_ = nullptr;
  }
  ~TempInFlight() { Release(); }

 private:
  TempSlot* slot_ = nullptr;
};

std::mutex g_seamMutex;
std::function<uint64_t()> g_tempNumber;
std::function<void(FlushStep)> g_flushObserver;

void Tell(FlushStep step) {
  std::function<void(FlushStep)> observer;
  {
    std::lock_guard<std::mutex> lock(g_seamMutex);
    observer = g_flushObserver;
  }
  if (observer) observer(step);
}

int Flush(int fd, FlushStep step) {
  Tell(step);
  return SyncFile(fd);
}

std::string Errno(int error) { return std::strerror(error); }

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// A number nobody can guess ahead, for a temporary file's name.
uint64_t Unpredictable() {
  {
    std::lock_guard<std::mutex> lock(g_seamMutex);
    if (g_tempNumber) return g_tempNumber();
  }
  uint64_t v = 0;
  if (getrandom(&v, sizeof v, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof v)) return v;
  // No entropy yet (early boot): the exclusive create still refuses any
  // planted name, so a guessable name only costs a retry.
  static std::atomic<uint64_t> counter{0};
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (static_cast<uint64_t>(t.tv_nsec) << 20) ^ counter++;
}

}  // namespace

const FileKindRow& FileKindOf(FileKind kind) {
  for (const FileKindRow& row : kFileKinds)
    if (row.kind == kind) return row;
  return kFileKinds[0];
}

uint64_t SizeLimit(FileKind kind) { return FileKindOf(kind).limit; }

std::string TooLargeReason(uint64_t size, FileKind kind) {
  return "is " + std::to_string(size) + " bytes, over the limit of " + std::to_string(SizeLimit(kind)) + " bytes for " +
         FileKindOf(kind).name;
}

bool IsTooLargeReason(const std::string& reason) {
  return reason.starts_with("is ") && reason.find(" bytes, over the limit of ") != std::string::npos;
}

std::string NotAFileReason(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return std::string();
  if (S_ISLNK(st.st_mode)) return "is a symbolic link";
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (S_ISFIFO(st.st_mode)) return "is a FIFO";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device";
  return "is not a regular file";
}

std::string OpenedFileReason(int fd, struct stat& st) {
  if (fstat(fd, &st) != 0) return OpenErrorReason(errno);
  std::string why = NotAFileReason(st);
  if (!why.empty()) return why;
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0) return OpenErrorReason(errno);
  for (const unsigned long magic : kKernelFileSystems)
    if (static_cast<unsigned long>(fs.f_type) == magic) return "is a kernel file (/proc or /sys)";
  return std::string();
}

std::string SecondNameReason(const struct stat& st) {
  return st.st_nlink > 1 ? "has a second name (a hard link)" : std::string();
}

std::string OpenErrorReason(int error) {
  if (error == ENOENT || error == ENOTDIR) return "missing";
  if (error == ELOOP) return "is a symbolic link loop";
  return "unreadable (" + Errno(error) + ")";
}

bool ListFolderAt(int dir, std::vector<std::string>& names) {
  names.clear();
  // Listed through a copy of the descriptor: closing the listing leaves `dir` open.
  const int listFd = fcntl(dir, F_DUPFD_CLOEXEC, 0);
  DIR* d = listFd >= 0 ? fdopendir(listFd) : nullptr;
  if (!d) {
    const int error = errno;
    if (listFd >= 0) close(listFd);
    errno = error;
    return false;
  }
  int error = EINTR;
  for (int attempt = 0; attempt < kListAttempts && error == EINTR; ++attempt) {
    names.clear();
    rewinddir(d);
    dirent* e = nullptr;
    while ((error = ReadFolderEntry(d, e)) == 0 && e) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(std::move(n));
    }
  }
  closedir(d);
  // A listing cut short is no listing: what needed it fails.
  if (error != 0) {
    names.clear();
    errno = error;
    return false;
  }
  std::sort(names.begin(), names.end());
  return true;
}

std::string ListErrorReason(int error) { return "cannot be listed (" + Errno(error) + ")"; }

std::string TrimNative(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

int OpenRegularFile(const std::string& native, FileKind kind, std::string* why) {
  auto refuse = [&](const std::string& r) {
    if (why) *why = r;
    return -1;
  };
  // Opened without waiting, so a FIFO never blocks; only a regular file is
  // read, so a device never feeds us for ever.
  Fd fd(OpenAt(AT_FDCWD, native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.fd < 0) return refuse(OpenErrorReason(errno));
  struct stat st {};
  const std::string kindReason = OpenedFileReason(fd.fd, st);
  if (!kindReason.empty()) return refuse(kindReason);
  const uint64_t size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  if (size > SizeLimit(kind)) return refuse(TooLargeReason(size, kind));
  const int out = fd.fd;
  fd.fd = -1;
  return out;
}

bool ReadRegularFile(const std::string& native, FileKind kind, std::vector<unsigned char>& bytes, std::string* why) {
  auto refuse = [&](const std::string& r) {
    if (why) *why = r;
    return false;
  };
  Fd fd(OpenRegularFile(native, kind, why));
  if (fd.fd < 0) return false;
  struct stat st {};
  if (fstat(fd.fd, &st) != 0) return refuse("unreadable (" + Errno(errno) + ")");
  const uint64_t size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  std::vector<unsigned char> data;
  data.reserve(static_cast<size_t>(size));
  if (size > 0) AdviseLargeBlock(data.data(), data.capacity());
  // One byte more than the file holds, so its end is seen in one read; the
  // block is never cleared, as every read overwrites it.
  const size_t block = static_cast<size_t>(std::min<uint64_t>(size + 1, kCopyBlock));
  const auto buf = std::make_unique_for_overwrite<unsigned char[]>(block);
  for (;;) {
    const ssize_t n = ReadSome(fd.fd, buf.get(), block);
    if (n > 0) {
      // A file that grows while it is read is held to the same limit.
      if (data.size() + static_cast<size_t>(n) > SizeLimit(kind))
        return refuse(TooLargeReason(data.size() + static_cast<size_t>(n), kind));
      data.insert(data.end(), buf.get(), buf.get() + n);
    } else if (n == 0) {
      break;
    } else {
      return refuse("unreadable (" + Errno(errno) + ")");
    }
  }
  bytes.swap(data);
  return true;
}

int OpenFolderBelow(int base, const std::vector<std::string>& parts, std::string& why) {
  int fd = fcntl(base, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) {
    why = "the project folder cannot be opened (" + Errno(errno) + ")";
    return -1;
  }
  std::string walked;
  for (const std::string& part : parts) {
    walked += walked.empty() ? part : "/" + part;
    const int next = OpenAt(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int error = errno;
      struct stat st {};
      if (fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        why = walked + " is a symbolic link";
      else
        why = "no file can be made there: " + Errno(error);
      close(fd);
      return -1;
    }
    close(fd);
    fd = next;
  }
  return fd;
}

bool WriteFileAtomicAt(int dir, const std::string& name, const void* data, size_t size, mode_t mode, std::string& why) {
  std::string temp;
  int fd = -1;
  TempInFlight inFlight;
  for (int attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
    temp = name + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(Unpredictable() % kTempNumberRange);
    fd = inFlight.Create(dir, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    why = "no file can be made there: " + Errno(errno);
    return false;
  }
  bool ok = WriteAll(fd, data, size);
  if (!ok) why = "not written: " + Errno(errno);
  // On the disk before it takes the old file's place, so a power loss leaves
  // the old file or the new one, never an empty one.
  if (ok && Flush(fd, FlushStep::File) != 0) {
    why = "not written: " + Errno(errno);
    ok = false;
  }
  if (close(fd) != 0 && ok) {
    why = "not written: " + Errno(errno);
    ok = false;
  }
  if (ok && RenameAt(dir, temp.c_str(), dir, name.c_str()) != 0) {
    why = "not put in place of the old file: " + Errno(errno);
    ok = false;
  }
  if (!ok) {
    unlinkat(dir, temp.c_str(), 0);
    return false;
  }
  inFlight.Release();
  Tell(FlushStep::Renamed);
  // The rename itself is on the disk only once the folder is. The file holds
  // the new bytes either way: a failed flush is told, not a failed save.
  why.clear();
  if (Flush(dir, FlushStep::Folder) != 0 && errno != EINVAL && errno != EROFS)
    why = "not made durable: " + Errno(errno);
  return true;
}

void RemoveSaveTemporaries() {
  g_savesEnding.store(true);
  for (TempSlot& s : g_tempSlots) {
    // One being created is waited for (it cannot be this thread's: the
    // close signals are blocked there meanwhile).
    for (int waited = 0; s.state.load() == kSlotOpening && waited < kOpeningWaitMs; ++waited) {
      struct timespec ms = {0, 1000000};
      nanosleep(&ms, nullptr);
    }
    // The name is copied while the slot holds it: a save that ends
    // meanwhile may claim the slot again and write another name there.
    const unsigned claims = s.claims.load();
    const int state = s.state.load();
    if (state != kSlotOpen && state != kSlotOpening) continue;
    char name[kTempNameBytes];
    const int dir = s.dir;
    for (size_t i = 0; i < kTempNameBytes; ++i) name[i] = s.name[i];
    name[kTempNameBytes - 1] = '\0';
    if (s.claims.load() == claims && s.state.load() == state) unlinkat(dir, name, 0);
  }
}

bool RemoveTreeAt(int dir, const std::string& name, std::string* why) {
  // The first failure below is the one told.
  auto fail = [&](const std::string& what, const std::string& reason) {
    if (why && why->empty()) *why = what + ": " + reason;
    return false;
  };
  struct stat st {};
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT || fail(name, "cannot be looked at (" + Errno(errno) + ")");
  if (!S_ISDIR(st.st_mode))
    return unlinkat(dir, name.c_str(), 0) == 0 || fail(name, "cannot be removed (" + Errno(errno) + ")");
  Fd sub(OpenAt(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (sub.fd < 0) return fail(name, "cannot be opened (" + Errno(errno) + ")");
  std::vector<std::string> names;
  if (!ListFolderAt(sub.fd, names)) return fail(name, ListErrorReason(errno));
  bool ok = true;
  std::string below;
  for (const std::string& n : names) ok = RemoveTreeAt(sub.fd, n, why ? &below : nullptr) && ok;
  if (!ok) {
    if (why && why->empty()) *why = name + "/" + below;
    return false;
  }
  return unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || fail(name, "cannot be removed (" + Errno(errno) + ")");
}

FileKind KindOfFileName(const std::string& name, const std::string& folder) {
  auto lowered = [](std::string text) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
  };
  const std::string lower = lowered(name);
  auto endsWith = [&](const char* tail) { return lower.ends_with(tail); };
  // "NAME.stg4_000": an extension followed by a number of any length.
  auto numbered = [&](const char* extension) {
    const size_t at = lower.rfind(extension);
    if (at == std::string::npos || at == 0) return false;
    const size_t digits = at + std::char_traits<char>::length(extension);
    return digits < lower.size() && lower.find_first_not_of("0123456789", digits) == std::string::npos;
  };
  if (endsWith(".bmp")) return FileKind::Picture;
  if (endsWith(".wav")) return FileKind::Sound;
  if (endsWith(".mid")) return FileKind::MidiTune;
  if (endsWith(".ogg")) return FileKind::OggTune;
  if (endsWith(".sf2")) return FileKind::SoundFont;
  if (endsWith(".ini") || endsWith(".txt")) return FileKind::Text;
  if (lower.starts_with("hbt") && endsWith(".dat")) return FileKind::BlendTable;
  if (numbered(".stg4_")) return FileKind::Stage;
  if (numbered(".rpl4_")) return FileKind::Replay;
  if (endsWith(".cplt4") || lower == "system.dat" || lower == "worldmap.dat") return FileKind::SystemData;
  if (endsWith(".rkg")) return FileKind::Ranking;
  if (lower == "option.dat" || lower == "keyconfig.dat" || lower == "boot.dat" || lower == "window.dat")
    return FileKind::UserRecord;
  if (lower == "challenge.dat" || (lower.starts_with("story") && endsWith(".dat"))) return FileKind::Save;
  if (lowered(folder) == "database" && endsWith(".dat")) return FileKind::Database;
  return FileKind::Record;
}

namespace {
// The last name of a native path.
std::string LeafOf(const std::string& native) {
  const size_t slash = native.rfind('/');
  return slash == std::string::npos ? native : native.substr(slash + 1);
}
}  // namespace

bool MeasureTreeAt(int from, const std::string& name, const std::string& native, int depth, TreeSize& size,
                   std::string& why) {
  const std::string src = native + "/" + name;
  if (depth > kMaxCopyDepth) {
    why = src + " lies too deep";
    return false;
  }
  auto fail = [&](const std::string& what) {
    why = src + " " + what;
    return false;
  };
  struct stat st {};
  if (fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(OpenErrorReason(errno));
  ++size.entries;
  if (S_ISDIR(st.st_mode)) {
    Fd in(OpenAt(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (in.fd < 0) return fail(OpenErrorReason(errno));
    std::vector<std::string> names;
    if (!ListFolderAt(in.fd, names)) return fail(ListErrorReason(errno));
    for (const std::string& n : names)
      if (!MeasureTreeAt(in.fd, n, src, depth + 1, size, why)) return false;
    return true;
  }
  const std::string kind = NotAFileReason(st);
  if (!kind.empty()) return fail(kind);
  const uint64_t bytes = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  const FileKind fileKind = KindOfFileName(name, LeafOf(native));
  if (bytes > SizeLimit(fileKind)) return fail(TooLargeReason(bytes, fileKind));
  size.bytes += bytes;
  return true;
}

bool CopyTreeAt(int from, const std::string& name, int to, const std::string& toName, const std::string& native,
                const std::function<bool(const std::string&)>& fault, int depth, std::string& why) {
  const std::string src = native + "/" + name;
  if (depth > kMaxCopyDepth) {
    why = src + " lies too deep";
    return false;
  }
  auto fail = [&](const std::string& what) {
    why = src + " " + what;
    return false;
  };
  auto failed = [&](int error) { return fail("cannot be copied (" + Errno(error) + ")"); };
  struct stat st {};
  if (fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fail(OpenErrorReason(errno));
  if (S_ISDIR(st.st_mode)) {
    Fd in(OpenAt(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (in.fd < 0 || fstat(in.fd, &st) != 0) return failed(errno);
    if (MakeFolderAt(to, toName.c_str(), (st.st_mode & 0777) | kOwnerFolderBits) != 0) return failed(errno);
    Fd out(OpenAt(to, toName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (out.fd < 0) return failed(errno);
    std::vector<std::string> names;
    if (!ListFolderAt(in.fd, names)) return fail(ListErrorReason(errno));
    for (const std::string& n : names)
      if (!CopyTreeAt(in.fd, n, out.fd, n, src, fault, depth + 1, why)) return false;
    return true;
  }
  // A link is never copied as what it points to: that could be anything of
  // the user's outside the project.
  std::string kind = NotAFileReason(st);
  if (!kind.empty()) return fail(kind);
  if (fault && fault(src)) return fail("cannot be copied");
  Fd in(OpenAt(from, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (in.fd < 0) return fail(OpenErrorReason(errno));
  struct stat opened {};
  kind = OpenedFileReason(in.fd, opened);
  if (!kind.empty()) return fail(kind);
  // Each file is held to its kind's limit before anything of it is written,
  // and while it is copied, so one that grows meanwhile stops there.
  const FileKind fileKind = KindOfFileName(name, LeafOf(native));
  const uint64_t limit = SizeLimit(fileKind);
  const uint64_t size = opened.st_size > 0 ? static_cast<uint64_t>(opened.st_size) : 0;
  if (size > limit) return fail(TooLargeReason(size, fileKind));
  // At most the source's permission bits: a private file stays private.
  Fd out(OpenAt(to, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, opened.st_mode & 0777));
  if (out.fd < 0) return failed(errno);
  const auto buf = std::make_unique_for_overwrite<unsigned char[]>(kCopyBlock);
  uint64_t copied = 0;
  for (;;) {
    const ssize_t n = ReadSome(in.fd, buf.get(), kCopyBlock);
    if (n == 0) break;
    if (n < 0) return failed(errno);
    copied += static_cast<uint64_t>(n);
    if (copied > limit) return fail(TooLargeReason(copied, fileKind));
    if (!WriteAll(out.fd, buf.get(), static_cast<size_t>(n))) return failed(errno);
  }
  return true;
}

bool FlushFileSystemOf(int fd, std::string& why) {
  Tell(FlushStep::FileSystem);
  if (SyncFileSystem(fd) == 0) return true;
  why = "not made durable: " + Errno(errno);
  return false;
}

void SetTempNumberSource(std::function<uint64_t()> source) {
  std::lock_guard<std::mutex> lock(g_seamMutex);
  g_tempNumber = std::move(source);
}

void SetFlushObserver(std::function<void(FlushStep)> observer) {
  std::lock_guard<std::mutex> lock(g_seamMutex);
  g_flushObserver = std::move(observer);
}

}  // namespace platform
