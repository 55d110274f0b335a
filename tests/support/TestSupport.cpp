/*
 * Test helpers for the POSIX side of the program: scoped temporary folders, a swapped project root
 * and log file, raw file reads and writes, folder snapshots for comparing trees, process and
 * environment helpers for starting players, thread counting, window message pumping, sanitizer
 * option strings, and a forked runner with a time limit. Each scope class saves the state it
 * replaces in its constructor and restores it in its destructor, so scopes must end in reverse
 * order of creation.
 */
#include "tests/support/TestSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "base/Log.h"
#include "platform/FileSystem.h"
#include "platform/SaveQueue.h"
#include "platform/Window.h"

namespace testsupport {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  // The pid keeps separate test processes apart and the counter keeps scopes within one process
  // apart; removing first clears a folder left by an earlier process that had the same pid.
  path_ = std::filesystem::temp_directory_path() /
          ("brindle-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

// The old root is read in the initializer, before SetProjectRoot replaces it; forgetting the
// folder listings stops listings cached under the old root from being used for the new one.
ProjectRootScope::ProjectRootScope(const std::filesystem::path& folder) : previous_(platform::GetProjectRoot()) {
  platform::SetProjectRoot(folder.string());
  platform::ForgetFolderListings();
}

ProjectRootScope::~ProjectRootScope() {
  // Saves still waiting find their files from this root; what became of
  // them is this scope's business only.
  platform::WaitForAllSaves(60000);
  // Outcomes are dropped here rather than run; FinishSavesHere is the way to run them.
  platform::DropSaveOutcomes();
  platform::SetProjectRoot(previous_);
  platform::ForgetFolderListings();
}

// Call this before the end of a ProjectRootScope when a test needs the outcomes of its saves run
// on this thread.
void FinishSavesHere() {
  platform::WaitForAllSaves(60000);
  platform::RunSaveOutcomes();
}

ProjectFolder::ProjectFolder(std::initializer_list<const char*> subfolders)
    : root_(dir_.path()), startFolder_(std::filesystem::current_path()) {
  for (const char* sub : subfolders) std::filesystem::create_directories(dir_.path() / sub);
}

LogCapture::LogCapture() : previous_(GetLogPath()) { InitLog((dir_.path() / "Report_Game.txt").string()); }

LogCapture::~LogCapture() {
  if (previous_.empty()) {
    InitLog((dir_.path() / "unused.txt").string());
    InitLog("");
  } else {
    // Reattach without emptying the earlier log.
    std::string p = previous_;
    // The old text is read before InitLog and written back after it, so the earlier log keeps its
    // contents whatever InitLog does to the file.
    std::ifstream in(p, std::ios::binary);
    std::string keep((std::istreambuf_iterator<char>(in)), {});
    InitLog(p);
    std::ofstream(p, std::ios::binary) << keep;
  }
}

std::vector<std::string> LogCapture::Lines() const {
  std::vector<std::string> lines;
  std::ifstream in(dir_.path() / "Report_Game.txt");
  // getline drops the newlines, and a last line without one is still returned.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string LogCapture::Text() const {
  std::ifstream in(dir_.path() / "Report_Game.txt", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), {});
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Keys are paths relative to root. Values are st_mode in decimal, followed for regular files by
// ':' and the raw bytes, so two snapshots differ when a mode, a content or an entry differs.
std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const std::filesystem::directory_entry& e : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    // lstat records a symlink as a link instead of its target.
    lstat(e.path().c_str(), &st);
    std::string what = std::to_string(st.st_mode);
    if (S_ISREG(st.st_mode)) {
      const std::vector<unsigned char> bytes = ReadFileBytes(e.path());
      what += ":" + std::string(bytes.begin(), bytes.end());
    }
    tree[std::filesystem::relative(e.path(), root).string()] = what;
  }
  return tree;
}

// The child exits at once and is reaped, so the returned pid names no live process until the
// system reuses it; a failed fork returns -1.
pid_t GoneProcessId() {
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return pid;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes) {
  // An entry without '=' has the whole string as its name.
  auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> out;
  // A later entry of a name replaces an earlier one, the changes last.
  auto set = [&](const std::string& entry) {
    const std::string name = nameOf(entry);
    std::erase_if(out, [&](const std::string& e) { return nameOf(e) == name; });
    out.push_back(entry);
  };
  // For example, if environ holds PATH=/a and changes holds PATH=/b and X=1, the result ends with
  // PATH=/b and then X=1.
  for (char** e = environ; *e; ++e) set(*e);
  for (const std::string& c : changes) set(c);
  return out;
}

// The pointers point into texts, so they stay valid only while texts is neither destroyed nor
// resized.
std::vector<char*> NullEnded(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

int ThreadsNamed(const std::string& name) {
  int n = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    // Linux cuts comm to 15 characters, so a longer name never matches.
    n += std::getline(comm, line) && line == name;
  }
  return n;
}

// All pending messages are dispatched before done is checked, and then the loop waits at most 10
// ms; it returns false once the seconds have run out.
bool PumpWindowMessagesUntil(const std::function<bool()>& done, int seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    platform::MSG m;
    while (platform::PeekWindowMessage(&m)) platform::DispatchMessage(&m);
    if (done()) return true;
    platform::WaitWindowMessage(10);
  }
  return false;
}

std::string LeakSanitizerOptions() { return "suppressions=" BRINDLE_LSAN_SUPPRESSIONS ":print_suppressions=0"; }

std::string ThreadSanitizerOptions() { return "suppressions=" BRINDLE_TSAN_SUPPRESSIONS; }

std::string TestMediaDir() {
  const char* d = std::getenv("BRINDLE_TEST_MEDIA");
  if (!d || !*d || !std::filesystem::exists(d)) return {};
  return d;
}

int RunInChild(const std::function<int()>& body, int seconds) {
  // Flushing first stops the child from writing the parent's buffered output a second time.
  std::fflush(nullptr);
  const pid_t pid = fork();
  // _exit skips atexit handlers and static destructors in the child; only the low 8 bits of the
  // body's result reach the parent.
  if (pid == 0) _exit(body());
  if (pid < 0) return kChildKilled;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return kChildHung;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A child ended by a signal also gives kChildKilled.
  return WIFEXITED(status) ? WEXITSTATUS(status) : kChildKilled;
}

void MakeSparseFile(const std::filesystem::path& path, uint64_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  // ftruncate extends the file without writing data, so on file systems with holes the size costs
  // no blocks; a failed open returns without creating anything.
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) std::perror("ftruncate");
  close(fd);
}

}  // namespace testsupport
