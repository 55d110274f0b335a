#include "platform/FileSystem.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/CodePage.h"
#include "platform/SafeFile.h"
#include "platform/SysCall.h"

namespace platform {
namespace {

// The root and the folder cache are also used by a save worker that a drain
// gave up on, which may still be writing while the program ends: they are
// never destroyed.
std::mutex g_rootMutex;
std::string& g_root = *new std::string;
std::atomic<bool> g_confined{false};

std::mutex g_hookMutex;
std::function<bool(const std::string&)> g_copyFault;
std::function<uint64_t(const std::string&)> g_freeSpace;
int (*g_statvfs)(int, struct statvfs*) = nullptr;

std::string Root() {
  {
    std::lock_guard<std::mutex> lock(g_rootMutex);
    if (!g_root.empty()) return g_root;
  }
  std::error_code ec;
  return TrimNative(std::filesystem::current_path(ec).string());
}

// ---- name folding ---------------------------------------------------------

// ASCII A-Z and full-width Ａ-Ｚ (U+FF21..FF3A) to lower case, on UTF-8 text.
std::string FoldUtf8(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if (c == 0xEF && i + 2 < out.size() && static_cast<unsigned char>(out[i + 1]) == 0xBC) {
      unsigned char t = static_cast<unsigned char>(out[i + 2]);
      if (t >= 0xA1 && t <= 0xBA) {
        out[i + 1] = static_cast<char>(0xBD);
        out[i + 2] = static_cast<char>(t - 0xA1 + 0x81);
      }
      i += 2;
    }
  }
  return out;
}

// The same on code-page-932 text: single-byte A-Z and the double-byte
// full-width capitals 0x8260..0x8279 (lower case at 0x8281..0x829A).
std::string FoldCp932(const std::string& s) {
  std::string out = s;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (Cp932CharSize(out, i) == 2) {
      unsigned char t = static_cast<unsigned char>(out[i + 1]);
      if (c == 0x82 && t >= 0x60 && t <= 0x79) out[i + 1] = static_cast<char>(t + 0x21);
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    }
  }
  return out;
}

// ---- splitting -----------------------------------------------------------

bool HasDrive(const std::string& p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// Splits at '\' and '/' outside double-byte characters and drops empty and
// "." components; ".." stays.
std::vector<std::string> SplitRaw(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  auto flush = [&] {
    if (!cur.empty() && cur != ".") parts.push_back(cur);
    cur.clear();
  };
  for (size_t i = 0; i < path.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(path[i]);
    if (Cp932CharSize(path, i) == 2) {
      cur += path[i];
      cur += path[++i];
    } else if (b == '\\' || b == '/') {
      flush();
    } else {
      cur += path[i];
    }
  }
  flush();
  return parts;
}

// Applies ".." to the components from `first` on; false when it would climb
// above them.
bool ApplyParents(const std::vector<std::string>& raw, size_t first, std::vector<std::string>& parts) {
  parts.clear();
  for (size_t i = first; i < raw.size(); ++i) {
    if (raw[i] != "..") {
      parts.push_back(raw[i]);
    } else if (parts.empty()) {
      return false;
    } else {
      parts.pop_back();
    }
  }
  return true;
}

// The components of a path, ".." applied. False when ".." would climb
// above the start.
bool SplitInternal(const std::string& path, std::vector<std::string>& parts) {
  return ApplyParents(SplitRaw(path), 0, parts);
}

// True when a code-page-932 name has no separator of its own (a native name
// may contain a backslash) and is no "." or "..".
bool IsSingleComponent(const std::string& cp932) {
  std::vector<std::string> parts;
  return SplitInternal(cp932, parts) && parts.size() == 1 && parts[0] == cp932;
}

// ---- folder listings -----------------------------------------------------

struct Listing {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  std::vector<std::string> names;  // native names, sorted
  std::unordered_map<std::string, size_t> exact;
  std::unordered_map<std::string, size_t> foldedUtf8;
  std::unordered_map<std::string, size_t> foldedRaw;
};

std::mutex g_cacheMutex;
std::map<std::string, Listing>& g_cache = *new std::map<std::string, Listing>;
constexpr size_t kMaxCachedFolders = 512;
// Folder change times are coarse (a clock tick, two seconds on FAT): a
// listing is reused only when it was taken well after the folder's last
// change, so a later change is sure to show a different time.
constexpr long kTrustSeconds = 2;

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The folder the calling thread's last path could not be resolved in, with
// the reason ("/p/data cannot be listed (...)"); empty when none. A name is
// never matched against a part of a folder.
thread_local std::string t_listFailure;

bool ReadListing(const std::string& folder, Listing& l) {
  const int fd = OpenAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool listed = ListFolderAt(fd, l.names);
  const int error = errno;
  close(fd);
  if (!listed) {
    t_listFailure = folder + " " + ListErrorReason(error);
    return false;
  }
  for (size_t i = 0; i < l.names.size(); ++i) {
    l.exact.emplace(l.names[i], i);
    l.foldedUtf8.emplace(FoldUtf8(l.names[i]), i);  // the first in byte order wins
    l.foldedRaw.emplace(FoldCp932(l.names[i]), i);
  }
  return true;
}

// The listing of a native folder, or null when it is not a readable folder.
// Call with g_cacheMutex held.
const Listing* GetListing(const std::string& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  auto it = g_cache.find(folder);
  if (it != g_cache.end() && it->second.dev == st.st_dev && it->second.ino == st.st_ino &&
      SameTime(it->second.mtime, st.st_mtim))
    return &it->second;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  Listing l;
  l.dev = st.st_dev;
  l.ino = st.st_ino;
  l.mtime = st.st_mtim;
  if (!ReadListing(folder, l)) return nullptr;
  bool trusted = now.tv_sec > st.st_mtim.tv_sec + kTrustSeconds;
  if (it != g_cache.end()) g_cache.erase(it);
  if (!trusted) {
    // Kept only for this lookup.
    static thread_local Listing scratch;
    scratch = std::move(l);
    return &scratch;
  }
  if (g_cache.size() >= kMaxCachedFolders) g_cache.clear();
  return &g_cache.emplace(folder, std::move(l)).first->second;
}

// Native name of internal component `comp` inside `folder`.
std::string MatchComponent(const std::string& folder, const std::string& comp) {
  std::string utf8 = Cp932ToUtf8(comp);
  // A name that is there as written needs no listing: folders such as /tmp
  // hold thousands of names and change too often for a listing to be kept.
  struct stat st {};
  if (!utf8.empty() && lstat((folder == "/" ? "/" + utf8 : folder + "/" + utf8).c_str(), &st) == 0) return utf8;
  const Listing* l = GetListing(folder);
  if (!l) return utf8;
  if (l->exact.count(utf8)) return utf8;
  auto f = l->foldedUtf8.find(FoldUtf8(utf8));
  if (f != l->foldedUtf8.end()) return l->names[f->second];
  // Names stored as raw code-page-932 bytes (unpacked without conversion).
  if (l->exact.count(comp)) return comp;
  auto r = l->foldedRaw.find(FoldCp932(comp));
  if (r != l->foldedRaw.end()) return l->names[r->second];
  return utf8;
}

std::string ParentOf(const std::string& native) {
  size_t p = native.rfind('/');
  if (p == std::string::npos) return ".";
  if (p == 0) return "/";
  return native.substr(0, p);
}

void ForgetFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  g_cache.erase(folder);
}

// The save queue's answers for the files it has not written yet; none
// before its first save, when nothing can be waiting.
std::atomic<const PendingSaves*> g_pendingSaves{nullptr};

bool PendingSaveOf(const std::string& native) {
  const PendingSaves* p = g_pendingSaves.load();
  return p && p->pending(native);
}

bool PendingSaveBytesOf(const std::string& native, std::vector<unsigned char>& bytes) {
  const PendingSaves* p = g_pendingSaves.load();
  return p && p->bytes(native, bytes);
}

std::vector<std::string> PendingSaveNamesIn(const std::string& folder) {
  const PendingSaves* p = g_pendingSaves.load();
  return p ? p->names(folder) : std::vector<std::string>();
}

// A file whose save is waiting or being written is the regular file that
// save makes.
bool StatNative(const std::string& path, struct stat& st) {
  std::string native;
  if (!ToNativePath(path, native)) return false;
  if (PendingSaveOf(native)) {
    st = {};
    st.st_mode = S_IFREG | 0666;
    st.st_nlink = 1;
    return true;
  }
  return stat(native.c_str(), &st) == 0;
}

// Splits a native path below the project folder into its folders and its
// last name; false when it does not lie below the project folder.
bool SplitBelowRoot(const std::string& native, std::vector<std::string>& folders, std::string& leaf) {
  const std::string root = Root();
  const std::string prefix = root == "/" ? root : root + "/";
  if (native.size() <= prefix.size() || native.compare(0, prefix.size(), prefix) != 0) return false;
  folders.clear();
  size_t i = prefix.size();
  for (;;) {
    const size_t j = native.find('/', i);
    if (j == std::string::npos) break;
    if (j > i) folders.push_back(native.substr(i, j - i));
    i = j + 1;
  }
  leaf = native.substr(i);
  return !leaf.empty();
}

// Opens the folder that holds native `native` for a write, reached from the
// project folder through real folders only (for a path outside it, which
// only a tool's own command line can give, as the system finds it). -1 with why.
int OpenParentForWriting(const std::string& native, std::string& leaf, std::string& why) {
  std::vector<std::string> folders;
  if (SplitBelowRoot(native, folders, leaf)) {
    const int root = OpenAt(AT_FDCWD, Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) {
      why = std::string("the project folder cannot be opened (") + std::strerror(errno) + ")";
      return -1;
    }
    const int fd = OpenFolderBelow(root, folders, why);
    close(root);
    return fd;
  }
  const size_t slash = native.rfind('/');
  leaf = slash == std::string::npos ? native : native.substr(slash + 1);
  const int fd = OpenAt(AT_FDCWD, ParentOf(native).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) why = std::string("the folder cannot be opened (") + std::strerror(errno) + ")";
  return fd;
}

}  // namespace

void SetProjectRoot(const std::string& nativeFolder) {
  std::lock_guard<std::mutex> lock(g_rootMutex);
  g_root = nativeFolder.empty() ? std::string() : TrimNative(nativeFolder);
}

std::string GetProjectRoot() { return Root(); }

void SetPendingSaves(const PendingSaves* saves) { g_pendingSaves.store(saves); }

bool IsAbsolutePath(const std::string& path) {
  return (!path.empty() && (path[0] == '\\' || path[0] == '/')) || HasDrive(path);
}

namespace {
// The native parts of the project folder's path ("." and ".." applied to the
// text; a relative root is taken from the current folder).
std::vector<std::string> RootParts() {
  std::error_code ec;
  const std::filesystem::path root = std::filesystem::absolute(Root(), ec).lexically_normal();
  std::vector<std::string> parts;
  for (const std::filesystem::path& part : root.relative_path()) {
    if (!part.empty()) parts.push_back(part.string());  // a trailing separator gives an empty part
  }
  return parts;
}
}  // namespace

bool Confine(const std::string& path, std::vector<std::string>& below) {
  below.clear();
  if (HasDrive(path)) return false;
  const std::vector<std::string> raw = SplitRaw(path);
  if (!IsAbsolutePath(path)) return ApplyParents(raw, 0, below);
  // The project folder's own parts first, each whole ("\tmp\game2\x" does not
  // begin with "/tmp/game"), then a relative path from there.
  const std::vector<std::string> root = RootParts();
  if (raw.size() < root.size()) return false;
  for (size_t i = 0; i < root.size(); ++i) {
    if (raw[i] != root[i] && Cp932ToUtf8(raw[i]) != root[i]) return false;
  }
  return ApplyParents(raw, root.size(), below);
}

// Lookups and creations resolve alike; creators drop the cached listing.
bool ToNativePath(const std::string& path, std::string& native) {
  t_listFailure.clear();
  if (path.empty() || path.size() > kMaxPath || HasDrive(path)) return false;
  if (path.find('\0') != std::string::npos) return false;
  // Confined, the walk starts at the project folder and looks at nothing
  // outside it; a tool's own absolute path starts at the native root.
  const bool fromRoot = IsAbsolutePath(path) && !g_confined;
  std::vector<std::string> parts;
  if (fromRoot ? !SplitInternal(path, parts) : !Confine(path, parts)) return false;
  std::string cur = fromRoot ? std::string("/") : Root();
  {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    for (const std::string& comp : parts) {
      std::string name = MatchComponent(cur, comp);
      if (!t_listFailure.empty()) return false;
      cur = cur == "/" ? "/" + name : cur + "/" + name;
    }
  }
  native = cur;
  return true;
}

bool ConfineToProject(bool confined) { return g_confined.exchange(confined); }

namespace {
// Why ToNativePath refuses a path, as said of it after "is".
std::string RefusedAs(const std::string& path) {
  if (path.empty()) return "empty";
  if (path.find('\0') != std::string::npos) return "missing";
  if (path.size() > kMaxPath) return "longer than " + std::to_string(kMaxPath) + " bytes";
  if (!t_listFailure.empty()) return "unreachable: " + t_listFailure;
  return kOutsideProject;
}
}  // namespace

std::string PathRefusal(const std::string& path) {
  if (path.empty()) return "the path is empty";
  const std::string why = RefusedAs(path);
  return path.find('\0') == std::string::npos && path.size() > kMaxPath ? "path " + why : why;
}

std::string PathRefusalOf(const std::string& subject, const std::string& path) {
  return (subject.empty() || path.empty() ? std::string("the path") : subject) + " is " + RefusedAs(path);
}

FILE* OpenFileForReading(const std::string& path) {
  std::string native;
  if (!ToNativePath(path, native)) return nullptr;
  // Opened without waiting: only a regular file is handed out.
  const int fd = OpenAt(AT_FDCWD, native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (!OpenedFileReason(fd, st).empty()) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

namespace {
// The native path of an internal one, or why there is none.
bool NativeForReading(const std::string& path, std::string& native, std::string& why) {
  if (ToNativePath(path, native)) return true;
  why = PathRefusal(path);
  return false;
}
}  // namespace

std::string FileProblem(const std::string& path) {
  std::string native, why;
  if (!NativeForReading(path, native, why)) return why;
  if (PendingSaveOf(native)) return {};
  // Opened only as a place (no read, so a FIFO is not waited on), for the
  // same check as a read's.
  const int fd = OpenAt(AT_FDCWD, native.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return OpenErrorReason(errno);
  struct stat st {};
  const std::string reason = OpenedFileReason(fd, st);
  close(fd);
  return reason;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes, FileKind kind) {
  return ReadWholeFile(path, bytes, nullptr, kind);
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes, std::string* why, FileKind kind) {
  std::string native, reason;
  if (!NativeForReading(path, native, reason)) {
    if (why) *why = reason;
    return false;
  }
  // Until the disk has a save's bytes, they are the file's contents.
  std::vector<unsigned char> pending;
  if (PendingSaveBytesOf(native, pending)) {
    if (pending.size() > SizeLimit(kind)) {
      if (why) *why = TooLargeReason(pending.size(), kind);
      return false;
    }
    bytes = std::move(pending);
    return true;
  }
  return ReadRegularFile(native, kind, bytes, why);
}

namespace {
// The process id of a save's temporary file "NAME.tmpPID_N", or 0 when
// `entry` is not one. With `name` given, only those of the file `name`.
pid_t TempFileOwner(const std::string& entry, const std::string* name) {
  const size_t dot = entry.rfind(".tmp");
  if (dot == std::string::npos || dot == 0) return 0;
  if (name && (dot != name->size() || entry.compare(0, dot, *name) != 0)) return 0;
  const std::string rest = entry.substr(dot + 4);
  const size_t bar = rest.find('_');
  if (bar == 0 || bar == std::string::npos || bar + 1 == rest.size() || bar > 9) return 0;
  if (rest.find_first_not_of("0123456789") != bar || rest.find_first_not_of("0123456789", bar + 1) != std::string::npos)
    return 0;
  return static_cast<pid_t>(std::stol(rest.substr(0, bar)));
}

bool OwnerIsGone(pid_t pid) { return pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the stale temporary files in the open folder `dir`, of the file
// `name` only when given. A link is removed itself, never followed.
int RemoveStaleIn(int dir, const std::string* name) {
  std::vector<std::string> names;
  if (!ListFolderAt(dir, names)) return 0;
  int removed = 0;
  for (const std::string& n : names)
    if (OwnerIsGone(TempFileOwner(n, name))) removed += unlinkat(dir, n.c_str(), 0) == 0 ? 1 : 0;
  return removed;
}
}  // namespace

bool IsSaveTempName(const std::string& name) { return TempFileOwner(name, nullptr) > 0; }

int RemoveStaleSaveTemps(const std::string& folder) {
  std::string native, leaf, why;
  if (!ToNativePath(folder, native)) return 0;
  // The folder itself is opened too: its name is no file's.
  const int parent = OpenParentForWriting(native + "/.", leaf, why);
  if (parent < 0) return 0;
  const int removed = RemoveStaleIn(parent, nullptr);
  close(parent);
  if (removed > 0) ForgetFolder(native);
  return removed;
}

bool WriteWholeFileAtomic(const std::string& path, const void* data, size_t size, std::string* reason, unsigned mode) {
  std::string native;
  if (!ToNativePath(path, native)) {
    if (reason) *reason = PathRefusalOf("the path", path);
    return false;
  }
  return WriteNativeFileAtomic(native, data, size, reason, mode);
}

bool WriteNativeFileAtomic(const std::string& native, const void* data, size_t size, std::string* reason,
                           unsigned mode) {
  std::string leaf, why;
  const int dir = OpenParentForWriting(native, leaf, why);
  bool ok = dir >= 0 && WriteFileAtomicAt(dir, leaf, data, size, static_cast<mode_t>(mode & 0777), why);
  // Temporaries of earlier saves of this file whose process is gone (a
  // save killed before its rename); those of live processes, this one
  // included, may be saves in flight and stay.
  if (ok) RemoveStaleIn(dir, &leaf);
  if (dir >= 0) close(dir);
  // A save made tells what is left undone, if anything.
  if (reason) *reason = why;
  ForgetFolder(ParentOf(native));
  return ok;
}

bool KeepAsideNative(const std::string& native, const std::string& keptNative, std::string* reason) {
  std::string leaf, why;
  auto fail = [&](const std::string& r) {
    if (reason) *reason = r;
    return false;
  };
  if (ParentOf(native) != ParentOf(keptNative)) return fail("not in the same folder");
  const int dir = OpenParentForWriting(native, leaf, why);
  if (dir < 0) return fail(why);
  const std::string keptLeaf = keptNative.substr(keptNative.rfind('/') + 1);
  // The name moves; the entry is never read, copied or followed: a link
  // stays a link, a file with a second name keeps its data where it is.
  const bool ok = RenameAt(dir, leaf.c_str(), dir, keptLeaf.c_str()) == 0;
  if (!ok) why = errno == ENOENT ? std::string("missing") : std::string("not moved: ") + std::strerror(errno);
  close(dir);
  ForgetFolder(ParentOf(native));
  return ok || fail(why);
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return StatNative(path, st);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return StatNative(path, st) && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return StatNative(path, st) && S_ISDIR(st.st_mode);
}

bool CreateFolder(const std::string& path, std::string* reason) {
  std::string native, leaf, why;
  if (!ToNativePath(path, native)) {
    if (reason) *reason = PathRefusal(path);
    return false;
  }
  // Made and checked through real folders: a link in its place is no folder.
  const int parent = OpenParentForWriting(native, leaf, why);
  if (parent < 0) {
    if (reason) *reason = why;
    return false;
  }
  const bool made = MakeFolderAt(parent, leaf.c_str(), 0777) == 0;
  const int madeError = errno;
  if (made) ForgetFolder(ParentOf(native));
  const int fd = OpenAt(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int openError = errno;
  if (fd < 0 && reason) {
    struct stat st {};
    const bool present = fstatat(parent, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (present && S_ISLNK(st.st_mode))
      *reason = "it is a symbolic link";
    else if (present && !S_ISDIR(st.st_mode))
      *reason = "a file that is no folder has its name";
    else
      *reason = std::strerror(made || madeError == EEXIST ? openError : madeError);
  }
  close(parent);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

std::vector<std::string> ListFolder(const std::string& path, std::string* why) {
  std::vector<std::string> names;
  std::string native;
  if (why) why->clear();
  if (!ToNativePath(path, native)) {
    if (why && !t_listFailure.empty()) *why = t_listFailure;
    return names;
  }
  // A file whose save is waiting or being written is listed before the disk
  // has it (under the name the save resolved, an existing file's own).
  std::vector<std::string> entries = PendingSaveNamesIn(TrimNative(native));
  {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    const Listing* l = GetListing(native);
    if (!l) {
      if (why && !t_listFailure.empty()) *why = t_listFailure;
      return names;
    }
    entries.insert(entries.end(), l->names.begin(), l->names.end());
  }
  for (const std::string& n : entries) {
    bool ok = false;
    std::string cp = Utf8ToCp932(n, &ok);
    if (ok && IsSingleComponent(cp))
      names.push_back(cp);
    else if (IsSingleComponent(n))
      names.push_back(n);
    // else: a name no internal path can reach (a backslash in it), left out
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool NativeToInternalPath(const std::string& native, std::string& internal) {
  if (native.empty() || native[0] != '/') return false;
  std::string out;
  size_t i = 0;
  while (i < native.size()) {
    size_t j = native.find('/', i);
    if (j == std::string::npos) j = native.size();
    std::string comp = native.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    bool ok = false;
    std::string cp = Utf8ToCp932(comp, &ok);
    if (!ok || !IsSingleComponent(cp)) return false;
    out += '\\';
    out += cp;
  }
  internal = out.empty() ? "\\" : out;
  return true;
}

bool GetCurrentFolderPath(std::string& internal) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(Root(), ec);
  if (ec) return false;
  return NativeToInternalPath(p.lexically_normal().string(), internal);
}

bool NamesMatch(const std::string& a, const std::string& b) { return a == b || FoldCp932(a) == FoldCp932(b); }

bool RenamePath(const std::string& from, const std::string& to, std::string* reason) {
  std::string src, dst, srcLeaf, dstLeaf, why;
  if (!ToNativePath(from, src) || !ToNativePath(to, dst)) {
    if (reason) *reason = src.empty() ? PathRefusalOf(from, from) : PathRefusalOf(to, to);
    return false;
  }
  src = TrimNative(src);
  dst = TrimNative(dst);
  const int srcDir = OpenParentForWriting(src, srcLeaf, why);
  const int dstDir = srcDir >= 0 ? OpenParentForWriting(dst, dstLeaf, why) : -1;
  struct stat st {};
  int r = -1;
  if (dstDir >= 0 && fstatat(dstDir, dstLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    why = "it exists";
  } else if (dstDir >= 0) {
    r = RenameAt(srcDir, srcLeaf.c_str(), dstDir, dstLeaf.c_str(), RENAME_NOREPLACE);
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) r = RenameAt(srcDir, srcLeaf.c_str(), dstDir, dstLeaf.c_str());
    if (r != 0) why = std::strerror(errno);
  }
  if (srcDir >= 0) close(srcDir);
  if (dstDir >= 0) close(dstDir);
  ForgetFolderListings();
  if (r != 0 && reason) *reason = why;
  return r == 0;
}

bool CopyFolderTree(const std::string& from, const std::string& to, std::string* reason) {
  std::string src, dst, srcLeaf, dstLeaf, why;
  auto fail = [&](const std::string& r) {
    if (reason) *reason = r;
    return false;
  };
  if (!ToNativePath(from, src)) return fail(PathRefusalOf(from, from));
  if (!ToNativePath(to, dst)) return fail(PathRefusalOf(to, to));
  src = TrimNative(src);
  dst = TrimNative(dst);
  const int srcDir = OpenParentForWriting(src, srcLeaf, why);
  const int dstDir = srcDir >= 0 ? OpenParentForWriting(dst, dstLeaf, why) : -1;
  struct stat st {};
  bool ok = dstDir >= 0;
  if (ok && (fstatat(srcDir, srcLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))) {
    why = src + " is no folder";
    ok = false;
  }
  if (ok && fstatat(dstDir, dstLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    why = dst + " exists";
    ok = false;
  }
  std::function<bool(const std::string&)> fault;
  std::function<uint64_t(const std::string&)> freeSpace;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    fault = g_copyFault;
    freeSpace = g_freeSpace;
  }
  // Every entry is checked and the whole copy weighed before anything is
  // written, so a file over its limit or a copy the disk cannot hold leaves
  // no partial copy filling the user's disk.
  TreeSize size;
  ok = ok && MeasureTreeAt(srcDir, srcLeaf, ParentOf(src), 0, size, why);
  if (ok) {
    const uint64_t need = CopySpaceNeeded(size);
    uint64_t free = UINT64_MAX;  // no figure to go by: the copy's own errors tell
    uint64_t freeEntries = UINT64_MAX;
    struct statvfs vfs {};
    int (*statFolder)(int, struct statvfs*) = nullptr;
    {
      std::lock_guard<std::mutex> lock(g_hookMutex);
      statFolder = g_statvfs;
    }
    if ((statFolder ? statFolder(dstDir, &vfs) : fstatvfs(dstDir, &vfs)) == 0) {
      free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
      // A file system that counts no inodes (f_files 0) has no such limit.
      if (vfs.f_files != 0) freeEntries = vfs.f_favail;
    }
    if (freeSpace) free = freeSpace(ParentOf(dst));
    if (free < need) {
      why = dst + " needs " + std::to_string(need) + " bytes of free space (" + std::to_string(size.bytes) +
            " of files and a margin), and its disk has " + std::to_string(free);
      ok = false;
    } else if (freeEntries < CopyEntriesNeeded(size)) {
      why = dst + " needs " + std::to_string(CopyEntriesNeeded(size)) + " free inodes (" +
            std::to_string(size.entries) + " files and folders and a margin), and its disk has " +
            std::to_string(freeEntries);
      ok = false;
    }
  }
  // The copy takes the target's name as it goes; the whole of it is put on
  // the disk once, when it is done.
  ok = ok && CopyTreeAt(srcDir, srcLeaf, dstDir, dstLeaf, ParentOf(src), fault, 0, why);
  if (ok && !FlushFileSystemOf(dstDir, why)) {
    why = dst + " " + why;
    ok = false;
  }
  if (srcDir >= 0) close(srcDir);
  if (dstDir >= 0) close(dstDir);
  ForgetFolderListings();
  return ok || fail(why);
}

bool RemoveFolderTree(const std::string& path, std::string* reason) {
  std::string native, leaf, why;
  if (!ToNativePath(path, native)) {
    if (reason) *reason = PathRefusal(path);
    return false;
  }
  native = TrimNative(native);
  const int dir = OpenParentForWriting(native, leaf, why);
  const bool ok = dir >= 0 && RemoveTreeAt(dir, leaf, &why);
  if (dir >= 0) close(dir);
  ForgetFolderListings();
  if (!ok && reason) *reason = why;
  return ok;
}

void ForgetFolderListings() {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  g_cache.clear();
}

void SetCopyFaultHook(std::function<bool(const std::string& nativeFile)> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_copyFault = std::move(hook);
}

void SetFreeSpaceHook(std::function<uint64_t(const std::string& nativeFolder)> hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_freeSpace = std::move(hook);
}

uint64_t CopySpaceNeeded(const TreeSize& size) { return size.bytes + size.entries * kCopyEntryBytes + kCopyMargin; }

uint64_t CopyEntriesNeeded(const TreeSize& size) { return size.entries + kCopyEntryMargin; }

void SetStatvfsForTest(int (*statFolder)(int fd, struct statvfs* vfs)) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_statvfs = statFolder;
}

}  // namespace platform
