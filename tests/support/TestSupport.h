#pragma once
// Helpers shared by the unit tests.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "platform/BuildSpeed.h"

namespace testsupport {

// Whether this is a ThreadSanitizer build: there a forked child of a
// threaded process starts no thread, so the tests that need one skip.
inline constexpr bool kUnderThreadSanitizer = platform::kUnderThreadSanitizer;

// How many times longer a program the tests start takes in this build: under
// ThreadSanitizer it runs several times slower than in the others. The waits
// for such a program scale their deadlines by it (Scaled).
inline constexpr int kSlowdown = platform::kBuildSlowdown;
constexpr int Scaled(int seconds) { return seconds * kSlowdown; }

// A fresh folder under the system's temporary folder, removed at the end of the scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// Waits for the saves handed over (platform/SaveQueue.h), then runs their
// outcomes here, as the game thread's next frame would.
void FinishSavesHere();

// Makes `folder` the project root for the scope; the previous root comes
// back at the end. Folder listings cached for either root are forgotten.
class ProjectRootScope {
 public:
  explicit ProjectRootScope(const std::filesystem::path& folder);
  ~ProjectRootScope();
  ProjectRootScope(const ProjectRootScope&) = delete;
  ProjectRootScope& operator=(const ProjectRootScope&) = delete;

 private:
  std::string previous_;
};

// A fresh temporary project folder, with the given subfolders ("data/stg4"),
// that is the project root for the scope and is removed at its end. It notes
// the current folder at the start, for tests that check nothing changes it.
class ProjectFolder {
 public:
  explicit ProjectFolder(std::initializer_list<const char*> subfolders = {});
  const std::filesystem::path& path() const { return dir_.path(); }
  std::string str() const { return dir_.str(); }
  // The native path of a file or folder inside the project.
  std::filesystem::path Native(const std::string& relative) const { return dir_.path() / relative; }
  const std::filesystem::path& startFolder() const { return startFolder_; }

 private:
  TempDir dir_;
  ProjectRootScope root_;
  std::filesystem::path startFolder_;
};

// Points the main log at a file in its own temporary folder for the scope,
// so a test can read what was logged.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> Lines() const;
  std::string Text() const;

 private:
  TempDir dir_;
  std::string previous_;
};

std::vector<unsigned char> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);

// Every entry below `root` by its relative path: its mode (kind and
// permission bits) and, for a regular file, its bytes. Links are not followed,
// so two snapshots differ when anything below `root` was written or changed.
std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& root);

// LeakSanitizer's options for a program the tests start: leaks inside system
// libraries suppressed (tests/support/lsan-system-libraries.supp), ours reported.
std::string LeakSanitizerOptions();

// ThreadSanitizer's suppressions for a program the tests start: faults inside
// system libraries (tests/support/tsan-system-libraries.supp).
std::string ThreadSanitizerOptions();

// Root of the unpacked Debian media packages, or empty when they are absent.
std::string TestMediaDir();

// Runs `body` in a child process and gives its return value; kChildKilled
// when it ended by a signal (an abort), kChildHung when it did not end within
// `seconds` (it is then killed), so a hang or a crash fails a test quickly
// instead of taking the test program with it.
constexpr int kChildKilled = -1;
constexpr int kChildHung = -2;
int RunInChild(const std::function<int()>& body, int seconds = 30);

// The id of a process that has ended and been reaped, so no process has it
// (until the system hands it out again); -1 when no process can be made.
pid_t GoneProcessId();

// The process's environment with `changes` (NAME=VALUE) set over it, and
// pointers to texts ending with a null, for a child's execve: made before
// the fork, as a forked child of a process with threads must not allocate
// (another thread may have held the allocator's lock).
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& changes);
std::vector<char*> NullEnded(std::vector<std::string>& texts);

// How many of this process's threads bear `name`.
int ThreadsNamed(const std::string& name);

// Pumps and dispatches the main thread's window messages until `done` holds
// (true) or `seconds` pass (false).
bool PumpWindowMessagesUntil(const std::function<bool()>& done, int seconds);

// A sparse file of `size` bytes (holes only; it takes no room on the disk).
void MakeSparseFile(const std::filesystem::path& path, uint64_t size);
constexpr uint64_t kOneTerabyte = uint64_t{1} << 40;

}  // namespace testsupport
