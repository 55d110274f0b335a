#include "base/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

#include "base/Paths.h"
#include "base/Text.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/ControlChars.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/SafeFile.h"
#include "platform/SaveQueue.h"
#include "platform/SysCall.h"

namespace {
std::mutex g_logMutex;
using LogLock = std::lock_guard<std::mutex>;
std::string g_logPath;
// The log is closed: its last line is written or being written, and every
// other line is dropped. Set before the last line is written.
std::atomic<bool> g_logEnded{false};
// Writes to the log's file in flight (lseek and write). A writer counts
// itself in, then looks at g_logEnded; the last words set g_logEnded, then
// wait for this count to reach 0: either the writer sees the log closed, or
// the last words see its write and go after it.
std::atomic<int> g_writesInFlight{0};
// Called by a writer between counting itself in flight and its look at
// g_logEnded (tests pause it there; null: none).
std::atomic<void (*)()> g_writeStepHook{nullptr};
// The log kept open from InitLog on for WriteLastLogLineNow (-1: none).
std::atomic<int> g_lastLineFd{-1};
std::string g_openFailure;
// Set once a write to the current log failed and was reported on stderr.
bool g_writeFailReported = false;
// The log ends in a part of a line that a failed write left and that could
// not be cut off: what that line lacks, its line end included, which the
// next write puts down first. Written under g_logMutex, or by the last words
// once the writes in flight are done; plain bytes, so the last words
// allocate nothing. A rest longer than the buffer is cut to fit and ended.
constexpr size_t kTornRestSize = 8192;
char g_tornRest[kTornRestSize];
std::atomic<size_t> g_tornRestBytes{0};

// A log that cannot be written is said once on stderr, so a full disk does
// not leave an empty log without a word. Called with g_logMutex held.
void ReportWriteFailure(const std::string& why) {
  if (g_writeFailReported) return;
  g_writeFailReported = true;
  std::fprintf(stderr, "Cannot write the log %s: %s\n", platform::EscapeControlChars(g_logPath).c_str(), why.c_str());
}

// Why a log file is not written through: not a regular file, or a file with
// a second name (a hard link to a file that may lie anywhere); empty when it
// may be written.
std::string RefusedLogReason(const struct stat& st) {
  std::string why = platform::NotAFileReason(st);
  if (why.empty()) why = platform::SecondNameReason(st);
  return why.empty() ? why : "it " + why;
}

// The log opened for writing, never through a symbolic link and only when it
// is a regular file of one name: a link's target is neither created nor
// written, and a FIFO or device is refused before it is opened (non-blocking
// all the same, should one be put in its place meanwhile). `create`: the log
// is made afresh, its old file removed first, so a file of several names
// under its name is never written through. The open goes through SysCall
// (tried again when interrupted, and the disk hook's to fail). -1 with `why`
// otherwise.
int OpenLogFile(const std::string& path, bool create, std::string& why) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    why = platform::NotAFileReason(st);
    if (!why.empty()) {
      why = "it " + why;
      return -1;
    }
    if (create && unlink(path.c_str()) != 0 && errno != ENOENT) {
      why = std::string("the old log cannot be removed (") + std::strerror(errno) + ")";
      return -1;
    }
  } else if (errno != ENOENT || !create) {
    why = std::strerror(errno);
    return -1;
  }
  const int flags = O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0);
  const int fd = platform::OpenAt(AT_FDCWD, path.c_str(), flags, 0666);
  if (fd < 0) {
    const int error = errno;
    why = error == ELOOP ? "it is a symbolic link" : std::strerror(error);
    return -1;
  }
  if (fstat(fd, &st) != 0 || !(why = RefusedLogReason(st)).empty()) {
    if (why.empty()) why = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

// A line met again within a second of its last writing is counted instead
// of written, so an error met every frame leaves at most one line a second.
// The count goes out with the line's next writing, or on its own once the
// second is over and another line is written, or at FlushLogRepeats.
struct RepeatedLine {
  uint64_t writtenAt = 0;
  int count = 0;  // met since writtenAt, not written
};
constexpr uint64_t kRepeatWindowMs = 1000;
// Under g_logMutex: the lines written in the last second, by text and in the
// order written (an entry of `g_writeOrder` whose line was written again
// since is passed over).
std::map<std::string, RepeatedLine> g_recentLines;
std::deque<std::pair<uint64_t, std::string>> g_writeOrder;

bool WindowOver(uint64_t writtenAt, uint64_t now) { return now < writtenAt || now - writtenAt >= kRepeatWindowMs; }

std::string CountedLine(const std::string& text, int count, const char* when) {
  return text + " (repeated " + std::to_string(count) + (count == 1 ? " time " : " times ") + when + " its last line)";
}

// The counts of lines whose second is over (all with `everything`), as
// UTF-8 lines in the order the lines were written; their records go, except
// that of `keep`. Called with g_logMutex held.
std::string TakeRepeatCounts(uint64_t now, const std::string* keep, bool everything) {
  std::string out;
  while (!g_writeOrder.empty() && (everything || WindowOver(g_writeOrder.front().first, now))) {
    const auto& [writtenAt, text] = g_writeOrder.front();
    auto it = g_recentLines.find(text);
    if (it != g_recentLines.end() && it->second.writtenAt == writtenAt && !(keep && *keep == text)) {
      if (it->second.count > 0) out += platform::Cp932ToUtf8(CountedLine(text, it->second.count, "after")) + '\n';
      g_recentLines.erase(it);
    }
    g_writeOrder.pop_front();
  }
  return out;
}

// Keeps what the line that `data` tore after `landed` bytes lacks: the rest
// of that line, its line end included (nothing when the tear fell between
// two lines). Allocates nothing.
void KeepTornRest(const char* data, size_t size, size_t landed) {
  if (landed == 0 || landed >= size || data[landed - 1] == '\n') return;
  const char* lineEnd = static_cast<const char*>(std::memchr(data + landed, '\n', size - landed));
  // Without its line end, the line is ended here.
  const size_t lineRest = lineEnd ? static_cast<size_t>(lineEnd - (data + landed)) : size - landed;
  const size_t kept = std::min(lineRest, kTornRestSize - 1);
  std::memcpy(g_tornRest, data + landed, kept);
  g_tornRest[kept] = '\n';
  g_tornRestBytes = kept + 1;
}

// Puts down what a torn line at the log's end (`end`, moved past it) lacks,
// as far as the disk takes it: 0, or the errno of the failed write, what
// landed of the rest no longer lacking. Allocates nothing.
int CompleteTornLine(int fd, off_t& end) {
  const size_t rest = g_tornRestBytes.load();
  if (rest == 0) return 0;
  if (platform::WriteAll(fd, g_tornRest, rest)) {
    g_tornRestBytes = 0;
    end += static_cast<off_t>(rest);
    return 0;
  }
  const int error = errno;
  const off_t reached = lseek(fd, 0, SEEK_CUR);
  if (reached > end && reached - end < static_cast<off_t>(rest)) {
    const size_t landed = static_cast<size_t>(reached - end);
    std::memmove(g_tornRest, g_tornRest + landed, rest - landed);
    g_tornRestBytes = rest - landed;
  }
  return error;
}

// Writes `size` bytes at the end of `fd` so that the log holds whole lines
// only: what a failed write put down (a full disk takes part of a line) is
// cut off again, back to the length the file had. While that cut fails, the
// log's end is a part of a line: what it lacks is put down before anything
// else once the disk takes it, and nothing is written after it before. 0,
// or the errno of the failed write (`torn`: it left a part of these bytes).
// Allocates nothing.
int AppendWhole(int fd, const char* data, size_t size, bool& torn) {
  torn = false;
  off_t end = lseek(fd, 0, SEEK_END);
  if (end < 0) return errno;
  if (const int error = CompleteTornLine(fd, end); error != 0) return error;
  if (platform::WriteAll(fd, data, size)) return 0;
  const int error = errno;
  const off_t reached = lseek(fd, 0, SEEK_CUR);
  if (reached == end) return error;
  // Cut only while nothing came after it: the last words do not wait for
  // ever on a write stuck in the disk, and are not cut off once they have
  // landed before the size is read.
  struct stat st {};
  if (reached >= 0 && fstat(fd, &st) == 0 && st.st_size == reached && platform::TruncateFile(fd, end) == 0)
    return error;
  torn = true;
  if (reached > end && reached - end < static_cast<off_t>(size)) {
    KeepTornRest(data, size, static_cast<size_t>(reached - end));
  } else {
    // How much landed is not known: the part is ended where it is.
    g_tornRest[0] = '\n';
    g_tornRestBytes = 1;
  }
  return error;
}

// `size` bytes at the end of the log's file `fd`, unless the log is closed
// (the run's own last line is written all the same): 0, or the errno of a
// failed write. Allocates nothing.
int WriteAtTheEnd(int fd, const char* data, size_t size, bool lastLine) {
  g_writesInFlight.fetch_add(1);
  if (auto hook = g_writeStepHook.load()) hook();
  const bool open = lastLine || !g_logEnded.load();
  bool torn = false;
  int error = open ? AppendWhole(fd, data, size, torn) : 0;
  // Nothing is written after the run's last line: what the log's last line
  // lacks is tried once more at once (and when it was this line's, the
  // line is written whole then).
  if (error != 0 && lastLine && g_tornRestBytes.load() > 0) {
    off_t end = lseek(fd, 0, SEEK_END);
    if (end >= 0 && CompleteTornLine(fd, end) == 0 && torn) error = 0;
  }
  g_writesInFlight.fetch_sub(1);
  return error;
}

// The descriptor kept since InitLog, while it is still the log's one-name
// regular file (a deleted or replaced log has no name left); -1 otherwise.
int KeptLogFile() {
  const int fd = g_lastLineFd.load();
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && st.st_nlink == 1 && RefusedLogReason(st).empty() ? fd : -1;
}

// Writes UTF-8 lines to the end of the log (`lastLine`: the run's last
// line, written though the log is closed, and through the descriptor kept
// since InitLog when the log's name cannot be opened); false when it cannot
// be opened. Called with g_logMutex held.
bool AppendToFile(const std::string& utf8, bool lastLine = false) {
  std::string why;
  int fd = OpenLogFile(g_logPath, false, why);
  const bool kept = fd < 0 && lastLine && (fd = KeptLogFile()) >= 0;
  if (fd < 0) {
    ReportWriteFailure(why);
    return false;
  }
  int error = WriteAtTheEnd(fd, utf8.data(), utf8.size(), lastLine);
  if (!kept && close(fd) != 0 && error == 0) error = errno;
  if (error != 0) ReportWriteFailure(std::strerror(error));
  return true;
}

// Appends one entry; the file must exist already.
int AppendLine(const std::string& text) {
  LogLock lock(g_logMutex);
  if (g_logPath.empty()) return 0;
  if (g_logEnded) return 1;
  const uint64_t now = platform::GetTickCount64();
  std::string out = TakeRepeatCounts(now, &text, false);
  auto [it, fresh] = g_recentLines.try_emplace(text);
  RepeatedLine& seen = it->second;
  if (!fresh && !WindowOver(seen.writtenAt, now)) {
    ++seen.count;
  } else {
    out += platform::Cp932ToUtf8(seen.count > 0 ? CountedLine(text, seen.count, "since") : text) + '\n';
    seen = RepeatedLine{now, 0};
    g_writeOrder.emplace_back(now, text);
  }
  // An opened log counts as written, so the error box that goes with a line
  // still comes up on a full disk; so does a line that was only counted.
  return out.empty() || AppendToFile(out) ? 1 : 0;
}
// One conversion of `spec` (a printf conversion without '*', ending in its
// conversion character) with the next argument of its type; a string
// argument comes with its control characters escaped.
std::string FormatOne(const std::string& spec, const std::string& length, char conversion, va_list& args,
                      bool keepLineBreaks) {
  char buf[kFormatBufferSize];
  int n = -1;
  switch (conversion) {
    case 'd':
    case 'i':
      if (length == "ll" || length == "j")
        n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, long long));
      else if (length == "l" || length == "z" || length == "t")
        n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, long));
      else
        n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, int));
      break;
    case 'u':
    case 'o':
    case 'x':
    case 'X':
      if (length == "ll" || length == "j")
        n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, unsigned long long));
      else if (length == "l" || length == "z" || length == "t")
        n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, unsigned long));
      else
        n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, unsigned));
      break;
    case 'c': n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, int)); break;
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      if (length == "L")
        n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, long double));
      else
        n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, double));
      break;
    case 'p': n = std::snprintf(buf, sizeof buf, spec.c_str(), va_arg(args, void*)); break;
    case 's': {
      const char* text = va_arg(args, const char*);
      const std::string escaped = platform::EscapeControlChars(text ? text : "(null)", keepLineBreaks);
      n = std::snprintf(buf, sizeof buf, spec.c_str(), escaped.c_str());
      break;
    }
    default: return {};  // %n and unknown conversions write nothing
  }
  if (n < 0) return {};
  return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}
}  // namespace

std::string VFormatLogText(const char* format, va_list args, size_t bufferSize, bool keepLineBreaks) {
  va_list ap;
  va_copy(ap, args);
  std::string out;
  for (const char* f = format; *f && out.size() < bufferSize;) {
    if (*f != '%') {
      out += *f++;
      continue;
    }
    if (f[1] == '%') {
      out += '%';
      f += 2;
      continue;
    }
    // %[flags][width][.precision][length]conversion; a '*' takes an int.
    std::string spec = "%";
    ++f;
    while (*f && std::strchr("-+ #0'", *f)) spec += *f++;
    auto number = [&]() {
      if (*f == '*') {
        spec += std::to_string(va_arg(ap, int));
        ++f;
      }
      while (*f >= '0' && *f <= '9') spec += *f++;
    };
    number();
    if (*f == '.') {
      spec += *f++;
      number();
    }
    std::string length;
    while (*f && std::strchr("hlLzjt", *f)) length += *f++;
    if (!*f) break;
    const char conversion = *f++;
    out += FormatOne(spec + length + conversion, length, conversion, ap, keepLineBreaks);
  }
  va_end(ap);
  if (out.size() >= bufferSize) out.resize(bufferSize > 0 ? bufferSize - 1 : 0);
  return out;
}

bool RunLogPath(std::string& native) {
  std::string path = kRunLogName;
  MakeAbsolutePath(path);
  return platform::ToNativePath(path, native);
}

int InitLog(const std::string& nativePath) {
  // A box that nobody can see still leaves its text in the log.
  static const bool sinkInstalled = [] {
    // Its lines kept, other control characters escaped.
    platform::SetUnshownBoxSink([](const std::string& line) { AppendLine(platform::EscapeControlChars(line, true)); });
    platform::SetSaveLog([](const std::string& line) { AppendLine(platform::EscapeControlChars(line)); });
    return true;
  }();
  (void)sinkInstalled;
  LogLock lock(g_logMutex);
  g_logPath.clear();
  g_logEnded = false;
  g_openFailure.clear();
  g_writeFailReported = false;
  g_tornRestBytes = 0;
  g_recentLines.clear();
  g_writeOrder.clear();
  // The last log's descriptor goes with it, whether or not a new one is made.
  if (const int old = g_lastLineFd.exchange(-1); old >= 0) close(old);
  std::string why;
  const int fd = OpenLogFile(nativePath, true, why);
  if (fd < 0) {
    g_openFailure = platform::EscapeControlChars(nativePath) + ": " + why;
    return 0;
  }
  close(fd);
  g_logPath = nativePath;
  // Opened now: the last words open nothing.
  g_lastLineFd = OpenLogFile(nativePath, false, why);
  return 1;
}

std::string LogOpenFailure() {
  LogLock lock(g_logMutex);
  return g_openFailure;
}

std::string GetLogPath() {
  LogLock lock(g_logMutex);
  return g_logPath;
}

int WriteLogText(const std::string& text) { return AppendLine(text); }

void SetLogWriteStepHookForTest(void (*hook)()) { g_writeStepHook = hook; }

void FlushLogRepeats() {
  LogLock lock(g_logMutex);
  if (g_logPath.empty() || g_logEnded) return;
  const std::string out = TakeRepeatCounts(0, nullptr, true);
  if (!out.empty()) AppendToFile(out);
}

int WriteLastLogLine(const std::string& text) {
  LogLock lock(g_logMutex);
  if (g_logPath.empty() || g_logEnded.exchange(true)) return 0;
  return AppendToFile(TakeRepeatCounts(0, nullptr, true) + platform::Cp932ToUtf8(text) + '\n', true) ? 1 : 0;
}

int WriteLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = VFormatLogText(format, args);
  va_end(args);
  return AppendLine(text);
}

int WriteLastLogLineNow(const char* text) {
  const int fd = g_lastLineFd.load();
  if (fd < 0 || g_logEnded.exchange(true)) return 0;
  // Closed now: no line starts after this one. A write in flight on another
  // thread goes first, so this line is last; a write stuck in the disk is not
  // waited for long. No lock is taken: the thread that failed may hold it.
  constexpr int kTries = 2000;
  for (int i = 0; i < kTries && g_writesInFlight.load() > 0; ++i) platform::SleepWhole(1);
  char line[512];
  size_t size = 0;
  for (; text[size] && size + 1 < sizeof line; ++size) line[size] = text[size];
  line[size++] = '\n';
  // The log as InitLog made it, and never a second name of another file.
  struct stat st {};
  const bool ok =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && WriteAtTheEnd(fd, line, size, true) == 0;
  return ok ? 1 : 0;
}
