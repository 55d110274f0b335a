#include "platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>

#include "platform/Memory.h"

namespace platform {
namespace {

constexpr uint64_t kKiB = uint64_t{1} << 10;
constexpr uint64_t kMiB = uint64_t{1} << 20;

const char* KindName(FileKind kind) {
  switch (kind) {
    case FileKind::Record: return "data files";
    case FileKind::Picture: return "pictures";
    case FileKind::Sound: return "sounds";
    case FileKind::Music: return "music";
    case FileKind::Text: return "text files";
    case FileKind::BlendTable: return "blend tables";
    case FileKind::UserRecord: return "user records";
    case FileKind::SoundFont: return "SoundFonts";
  }
  return "files";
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

bool WriteAll(int fd, const unsigned char* p, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, p, std::min<size_t>(size, size_t{1} << 30));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A number nobody can guess ahead, for a temporary file's name.
uint64_t Unpredictable() {
  uint64_t v = 0;
  if (getrandom(&v, sizeof v, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof v)) return v;
  // No entropy yet (early boot): the exclusive create still refuses any
  // planted name, so a guessable name only costs a retry.
  static std::atomic<uint64_t> counter{0};
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (static_cast<uint64_t>(t.tv_nsec) << 20) ^ counter++;
}

const char* g_program = "brindle";

[[noreturn]] void OutOfMemoryTerminate() {
  const std::exception_ptr e = std::current_exception();
  bool outOfMemory = false;
  if (e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    } catch (...) {
    }
  }
  if (outOfMemory) _exit(OutOfMemoryExit(g_program));
  std::abort();
}

}  // namespace

uint64_t SizeLimit(FileKind kind) {
  switch (kind) {
    case FileKind::Record: return 1024 * kMiB;
    case FileKind::Picture: return 65 * kMiB;  // the largest bitmap decoded, 2^24 pixels of 32 bits, is 64 MiB
    case FileKind::Sound: return 256 * kMiB;   // all sounds held together stay within 256 MiB

    case FileKind::Music: return 512 * kMiB;
    case FileKind::Text: return 16 * kMiB;
    case FileKind::BlendTable: return 1 * kMiB;
    case FileKind::UserRecord: return 64 * kKiB;
    case FileKind::SoundFont: return 256 * kMiB;
  }
  return 16 * kMiB;
}

std::string TooLargeReason(uint64_t size, FileKind kind) {
  return "is " + std::to_string(size) + " bytes, over the limit of " + std::to_string(SizeLimit(kind)) + " bytes for " +
         KindName(kind);
}

std::string NotAFileReason(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return std::string();
  if (S_ISDIR(st.st_mode)) return "is a folder";
  if (S_ISFIFO(st.st_mode)) return "is a FIFO";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device";
  return "is not a regular file";
}

int OpenRegularFile(const std::string& native, FileKind kind, std::string* why) {
  auto refuse = [&](const std::string& r) {
    if (why) *why = r;
    return -1;
  };
  // Opened without waiting, so a FIFO never blocks; only a regular file is
  // read, so a device never feeds us for ever.
  Fd fd(open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return refuse("missing");
    if (error == ELOOP) return refuse("is a symbolic link loop");
    return refuse("unreadable (" + Errno(error) + ")");
  }
  struct stat st {};
  if (fstat(fd.fd, &st) != 0) return refuse("unreadable (" + Errno(errno) + ")");
  const std::string kindReason = NotAFileReason(st);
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
  unsigned char buf[65536];
  for (;;) {
    const ssize_t n = read(fd.fd, buf, sizeof buf);
    if (n > 0) {
      // A file that grows while it is read is held to the same limit.
      if (data.size() + static_cast<size_t>(n) > SizeLimit(kind))
        return refuse(TooLargeReason(data.size() + static_cast<size_t>(n), kind));
      data.insert(data.end(), buf, buf + n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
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
    const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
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
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    // Eight digits keep the name within the system's limit for any name a
    // 259-byte path can end in.
    temp = name + ".tmp" + std::to_string(getpid()) + "_" + std::to_string(Unpredictable() % 100000000);
    fd = openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    why = "no file can be made there: " + Errno(errno);
    return false;
  }
  bool ok = WriteAll(fd, static_cast<const unsigned char*>(data), size);
  if (!ok) why = "not written: " + Errno(errno);
  // On the disk before it takes the old file's place, so a power loss leaves
  // the old file or the new one, never an empty one.
  if (ok && fsync(fd) != 0) {
    why = "not written: " + Errno(errno);
    ok = false;
  }
  if (close(fd) != 0 && ok) {
    why = "not written: " + Errno(errno);
    ok = false;
  }
  if (ok && renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
    why = "not put in place of the old file: " + Errno(errno);
    ok = false;
  }
  if (!ok) {
    unlinkat(dir, temp.c_str(), 0);
    return false;
  }
  // The rename itself is on the disk only once the folder is.
  if (fsync(dir) != 0 && errno != EINVAL && errno != EROFS) {
    why = "not made durable: " + Errno(errno);
    return false;
  }
  return true;
}

bool RemoveTreeAt(int dir, const std::string& name) {
  struct stat st {};
  if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return unlinkat(dir, name.c_str(), 0) == 0;
  const int sub = openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return false;
  DIR* d = fdopendir(sub);
  if (!d) {
    close(sub);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  bool ok = true;
  for (const std::string& n : names) ok = RemoveTreeAt(dirfd(d), n) && ok;
  closedir(d);
  return ok && unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0;
}

bool CopyTreeAt(int from, int to, const std::string& name, const std::string& native,
                const std::function<bool(const std::string&)>& fault, int depth, std::string& why) {
  const std::string src = native + "/" + name;
  // A project is never this deep.
  if (depth > 32) {
    why = src + " lies too deep";
    return false;
  }
  struct stat st {};
  if (fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    why = src + " cannot be read (" + Errno(errno) + ")";
    return false;
  }
  // A link is never copied as what it points to: that could be anything of
  // the user's outside the project.
  if (S_ISLNK(st.st_mode)) {
    why = src + " is a symbolic link";
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    Fd in(openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (in.fd < 0 || mkdirat(to, name.c_str(), 0777) != 0) {
      why = src + " cannot be copied (" + Errno(errno) + ")";
      return false;
    }
    Fd out(openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const int listFd = fcntl(in.fd, F_DUPFD_CLOEXEC, 0);
    DIR* d = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (out.fd < 0 || !d) {
      if (listFd >= 0 && !d) close(listFd);
      why = src + " cannot be copied (" + Errno(errno) + ")";
      return false;
    }
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(std::move(n));
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names)
      if (!CopyTreeAt(in.fd, out.fd, n, src, fault, depth + 1, why)) return false;
    return true;
  }
  const std::string kind = NotAFileReason(st);
  if (!kind.empty()) {
    why = src + " " + kind;
    return false;
  }
  if (fault && fault(src)) {
    why = src + " cannot be copied";
    return false;
  }
  Fd in(openat(from, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  struct stat opened {};
  if (in.fd < 0 || fstat(in.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    why = src + " cannot be read";
    return false;
  }
  // At most the source's permission bits: a private file stays private.
  Fd out(openat(to, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, opened.st_mode & 0777));
  if (out.fd < 0) {
    why = src + " cannot be copied (" + Errno(errno) + ")";
    return false;
  }
  unsigned char buf[65536];
  for (;;) {
    const ssize_t n = read(in.fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || !WriteAll(out.fd, buf, static_cast<size_t>(n))) {
      why = src + " cannot be copied (" + Errno(errno) + ")";
      return false;
    }
  }
  if (fsync(out.fd) != 0) {
    why = src + " cannot be copied (" + Errno(errno) + ")";
    return false;
  }
  return true;
}

int OutOfMemoryExit(const char* program) {
  std::fprintf(stderr, "%s: out of memory (an allocation failed); stopped.\n", program);
  std::fflush(stderr);
  return 1;
}

void ExitOnOutOfMemory(const char* program) {
  g_program = program;
  std::set_terminate(OutOfMemoryTerminate);
}

int RunProgram(const char* program, int (*run)(int, char**), int argc, char** argv) {
  ExitOnOutOfMemory(program);
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    return OutOfMemoryExit(program);
  }
}

}  // namespace platform
