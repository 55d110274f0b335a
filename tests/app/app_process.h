#pragma once
// Running the player program as a process on a generated sample project:
// its exit code, its standard error and its main log.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/FontFace.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

namespace apptest {

inline std::string BinDir() { return BRINDLE_BIN_DIR; }

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteText(const std::filesystem::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// A folder removed when the test program that made it ends (not when a forked child does).
struct OwnedTempDir {
  explicit OwnedTempDir(std::filesystem::path p) : path(std::move(p)) {}
  OwnedTempDir(const OwnedTempDir&) = delete;
  OwnedTempDir& operator=(const OwnedTempDir&) = delete;
  ~OwnedTempDir() {
    std::error_code ec;
    if (!path.empty() && getpid() == owner) std::filesystem::remove_all(path, ec);
  }
  const std::filesystem::path path;
  const pid_t owner = getpid();
};

// The sample project, generated once per test program, copied per use.
inline const std::filesystem::path& SampleProject() {
  static const OwnedTempDir dir([] {
    std::filesystem::path d =
        std::filesystem::temp_directory_path() / ("brindle-app-sample-" + std::to_string(getpid()));
    std::filesystem::remove_all(d);
    const std::string cmd = BinDir() + "/tools/make-sample-project '" + d.string() + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0) {
      std::filesystem::remove_all(d);
      return std::filesystem::path();
    }
    return d;
  }());
  return dir.path;
}

// user_data/Boot.dat answering the launch dialog's drawing-mode question:
// version 791, two fields (Direct3D or DirectDraw, do not ask again), no strings.
inline void WriteBootAnswer(const std::filesystem::path& project, bool direct3D) {
  const unsigned char boot[] = {0x17, 0x03, 0, 0, 2, 0, 0, 0, static_cast<unsigned char>(direct3D ? 1 : 0), 0, 0, 0,
                                1,    0,    0, 0, 0, 0, 0, 0};
  std::filesystem::create_directories(project / "user_data");
  WriteText(project / "user_data" / "Boot.dat", std::string(reinterpret_cast<const char*>(boot), sizeof boot));
}

inline void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
}

struct RunResult {
  int exitCode = -1;
  bool signalled = false;
  bool startedUp = false;  // the log reached "Start-up : done"
  std::string stderrText;
  std::string log;
};

// Reads the font configuration and the list of installed fonts once per
// test program, before its first copy of the program starts. On a machine
// where nothing has read them yet, the first reader builds the font caches
// (every installed font scanned), which under the sanitizers and a full
// machine takes longer than a start is waited for; each copy started before
// the caches exist builds them again.
inline void MakeFontCaches() {
  static const bool made = [] {
    platform::FindFontFile("MS Gothic", platform::JapaneseSample());
    return true;
  }();
  (void)made;
}

// A started copy of the program (`program`, from the build folder: the
// player, or the player with faults injected, tests/brindle-faults).
class Process {
 public:
  Process(const std::vector<std::string>& args, const std::vector<std::string>& env,
          const std::filesystem::path& errFile, const std::string& program = "brindle")
      : err_(errFile) {
    MakeFontCaches();
    std::vector<std::string> changes{"LSAN_OPTIONS=" + testsupport::LeakSanitizerOptions()};
    changes.insert(changes.end(), env.begin(), env.end());
    std::vector<std::string> environment = testsupport::EnvironmentWith(changes);
    std::vector<std::string> words{BinDir() + "/" + program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> envp = testsupport::NullEnded(environment);
    std::vector<char*> argv = testsupport::NullEnded(words);
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        dup2(fd, 2);
        dup2(fd, 1);
      }
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
  }
  ~Process() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  // Whether it is still running; collects the exit status when it is not.
  bool Running() {
    if (done_) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      Collect(status);
      return false;
    }
    return true;
  }
  // Waits for the end up to `seconds` (scaled for a slower build); then
  // kills it (signalled stays true).
  void Wait(int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(testsupport::Scaled(seconds));
    while (Running() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Running()) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      Collect(status);
    }
  }
  int exitCode = -1;
  bool signalled = false;
  std::string Stderr() const { return ReadText(err_); }

 private:
  void Collect(int status) {
    done_ = true;
    if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
    signalled = WIFSIGNALED(status);
  }
  pid_t pid_ = -1;
  bool done_ = false;
  std::filesystem::path err_;
};

// A copy of the sample project in a fresh temporary folder, beside a runtime
// folder of its own.
struct SampleGame {
  SampleGame() {
    CopyTree(SampleProject(), project);
    std::filesystem::create_directories(runtime);
  }
  testsupport::TempDir tmp;
  const std::filesystem::path project = tmp.path() / "game";
  const std::filesystem::path runtime = tmp.path() / "runtime";
  const std::filesystem::path log = project / "Report_Game.txt";
};

// Whether the log became a second copy's within a minute: its start-up done,
// and no Exit line of the copy it closed.
inline bool WaitForNewCopysLog(const std::filesystem::path& log) {
  return testsupport::WaitFor(
      [&] {
        const std::string text = ReadText(log);
        return text.find("Exit :") == std::string::npos && text.find("Start-up : done") != std::string::npos;
      },
      std::chrono::seconds(60));
}

// The player's environment on a virtual X server: software drawing, no sound.
inline std::vector<std::string> XEnv(const std::filesystem::path& runtime) {
  return {"SDL_VIDEODRIVER=x11", "SDL_RENDER_DRIVER=software", "SDL_AUDIODRIVER=dummy",
          "XDG_RUNTIME_DIR=" + runtime.string(), "ASAN_OPTIONS=detect_leaks=1"};
}

// The player's environment without any display or sound device.
inline std::vector<std::string> HeadlessEnv(const std::filesystem::path& runtime) {
  return {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + runtime.string(),
          "ASAN_OPTIONS=detect_leaks=1"};
}

// Waits until the file contains the text, the process ends, or `seconds`
// (scaled for a slower build) pass without the file growing: a loaded
// machine slows the program down, and each line it writes shows it is still
// on its way. Three times as long in all stops a program that writes for ever.
inline bool WaitForText(Process& p, const std::filesystem::path& file, const std::string& text, int seconds) {
  using Clock = std::chrono::steady_clock;
  const auto quiet = std::chrono::seconds(testsupport::Scaled(seconds));
  const auto start = Clock::now();
  auto grew = start;
  size_t size = 0;
  for (;;) {
    const std::string now = ReadText(file);
    if (now.find(text) != std::string::npos) return true;
    if (!p.Running()) return ReadText(file).find(text) != std::string::npos;
    const auto at = Clock::now();
    if (now.size() != size) {
      size = now.size();
      grew = at;
    }
    if (at - grew >= quiet || at - start >= 3 * quiet) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Runs the program on `project` headless; a copy that starts up is asked to
// close (SIGTERM, a close request) once its log says so.
inline RunResult RunHeadless(const std::filesystem::path& project, const std::vector<std::string>& extraArgs = {}) {
  std::vector<std::string> args{project.string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  const std::filesystem::path runtime = project / ".runtime";
  std::filesystem::create_directories(runtime);
  Process p(args, HeadlessEnv(runtime), project / ".stderr.txt");
  RunResult r;
  r.startedUp = WaitForText(p, project / "Report_Game.txt", "Start-up : done", 60);
  if (p.Running()) kill(p.Pid(), SIGTERM);
  p.Wait(30);
  r.exitCode = p.exitCode;
  r.signalled = p.signalled;
  r.stderrText = p.Stderr();
  r.log = ReadText(project / "Report_Game.txt");
  return r;
}

// The title of X window `window` as a window manager reads it (UTF-8); empty
// when it has none or it cannot be read.
inline std::string WindowName(unsigned long window) {
  FILE* p = popen(("xdotool getwindowname " + std::to_string(window) + " 2>/dev/null").c_str(), "r");
  if (!p) return {};
  std::string name;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) name += buf;
  pclose(p);
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

}  // namespace apptest
