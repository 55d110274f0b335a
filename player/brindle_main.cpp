// brindle [PROJECT_DIR] [STAGE_FILE] [--started-by-editor]
// A folder argument is the project folder (the program changes into it);
// otherwise the project is the current folder, or, for a stage file given
// alone, the project folder that holds it. A stage file is played at once in
// free mode; a relative one is taken from the project folder. A path that is
// neither a project folder nor inside one is refused before anything is
// written, and so is a stage file outside the project folder, however it is
// written (absolute, relative, with ".."; links followed).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "app/EngineWiring.h"
#include "app/frame/App.h"
#include "app/frame/AppEnd.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/SafeFile.h"
#include "platform/SysCall.h"
#include "platform/UnplannedEnds.h"

namespace {

// Whether the name `name` is `lowerName` in any case.
bool NameIs(std::string name, const char* lowerName) {
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name == lowerName;
}

int Usage() {
  std::fprintf(stderr, "usage: brindle [PROJECT_DIR] [STAGE_FILE] [--started-by-editor]\n");
  return 2;
}

// A folder's descriptor and names.
struct Listed {
  int fd = -1;
  std::vector<std::string> names;
  Listed() = default;
  Listed(const Listed&) = delete;
  Listed& operator=(const Listed&) = delete;
  ~Listed() {
    if (fd >= 0) close(fd);
  }
};

// Lists the folder `name` of the open folder `base` (links followed, as the
// command line's paths are). False when it is no folder, and false with
// `why` naming `shown` when it is one that cannot be opened or listed.
bool ListIn(int base, const std::string& name, const std::string& shown, Listed& out, std::string& why) {
  out.fd = platform::OpenAt(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (out.fd < 0) {
    if (errno != ENOTDIR && errno != ENOENT) why = shown + " cannot be opened (" + std::strerror(errno) + ")";
    return false;
  }
  if (!platform::ListFolderAt(out.fd, out.names)) {
    why = shown + " " + platform::ListErrorReason(errno);
    return false;
  }
  return true;
}

// Whether `dir` holds a folder named `name` (in any case, as projects come
// from Windows) that holds the system data file. A folder on the way that
// cannot be listed leaves it unknown: false with why.
bool HoldsSystemData(const std::filesystem::path& dir, const char* name, std::string& why) {
  Listed top;
  if (!ListIn(AT_FDCWD, dir.string(), dir.string(), top, why)) return false;
  for (const std::string& entry : top.names) {
    if (!NameIs(entry, name)) continue;
    Listed sub;
    if (!ListIn(top.fd, entry, (dir / entry).string(), sub, why)) {
      if (!why.empty()) return false;
      continue;
    }
    for (const std::string& file : sub.names) {
      struct stat st {};
      if (NameIs(file, "system.dat") && fstatat(sub.fd, file.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) return true;
    }
  }
  return false;
}

// A project folder's "data" folder holds the system data file; before its
// first start only the "default" folder that start-up copies into "data" may.
// False with why when a folder it needs cannot be listed.
bool IsProjectFolder(const std::filesystem::path& dir, std::string& why) {
  why.clear();
  return HoldsSystemData(dir, "data", why) || (why.empty() && HoldsSystemData(dir, "default", why));
}

// A folder that could not be told a project folder or not, and why.
int NotKnownAProject(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "brindle: %s cannot be told a game project folder or not: %s. Nothing was written.\n",
               path.c_str(), why.c_str());
  return 1;
}

int NotAProject(const std::string& path) {
  std::fprintf(stderr,
               "brindle: %s is not a game project folder nor a file inside one.\n"
               "A project folder holds the game's data folder with its system data file data/System.dat\n"
               "(or, before its first start, default/System.dat), and its bmp/ and sound folders;\n"
               "give that folder, or a stage file inside it. Nothing was written.\n",
               path.c_str());
  return 1;
}

// The internal path, relative to the project folder, of a start file given
// on the command line (a relative one is taken from the project folder);
// false when it does not lie inside the project folder.
bool StartFileInProject(const std::string& file, std::string& internal) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(platform::GetProjectRoot(), ec);
  if (ec) return false;
  const fs::path given =
      (file.front() == '/' ? fs::path(file) : fs::path(platform::GetProjectRoot()) / file).lexically_normal();
  // The folders on the way are resolved, links included; the file itself is
  // the project's entry, read (or refused) as any name in the project is.
  fs::path folder = fs::weakly_canonical(given.parent_path(), ec);
  if (ec) folder = given.parent_path();
  const fs::path full = folder / given.filename();
  const fs::path rel = full.lexically_relative(root);
  if (rel.empty() || *rel.begin() == ".." || rel == ".") return false;
  std::string absolute;
  // A name without a code-page-932 form goes on as it is, to be named as missing.
  internal = platform::NativeToInternalPath("/" + rel.string(), absolute) ? absolute.substr(1) : rel.string();
  return true;
}

int OutsideProject(const std::string& file) {
  std::fprintf(stderr, "brindle: the stage file %s is %s %s; give one inside it. Nothing was written.\n", file.c_str(),
               platform::kOutsideProject, platform::GetProjectRoot().c_str());
  return 1;
}

int Run(int argc, char** argv);

}  // namespace

// The process ends as the run does, with nothing after its last line: no
// static object is destroyed after it.
int main(int argc, char** argv) { platform::EndProcess(platform::RunProgram("brindle", Run, argc, argv)); }

namespace {

int Run(int argc, char** argv) {
  // A close signal (SIGTERM, Ctrl+C, a closed terminal...) or a library's
  // exit() from the first moment ends the run with its line.
  TakeTheEndsFromTheStart();
  sLaunch launch;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--started-by-editor") {
      launch.showState = kShowStartedByEditor;
    } else if (a == "-h" || a == "--help") {
      return Usage();
    } else {
      args.push_back(a);
    }
  }
  if (args.size() > 2) return Usage();
  std::error_code ec;
  std::string why;
  size_t next = 0;
  if (next < args.size() && std::filesystem::is_directory(args[next], ec)) {
    if (!IsProjectFolder(args[next], why))
      return why.empty() ? NotAProject(args[next]) : NotKnownAProject(args[next], why);
    if (chdir(args[next].c_str()) != 0) {
      std::fprintf(stderr, "brindle: cannot enter %s\n", args[next].c_str());
      return 1;
    }
    ++next;
  } else if (next < args.size() && !IsProjectFolder(std::filesystem::current_path(ec), why)) {
    if (!why.empty()) return NotKnownAProject(std::filesystem::current_path(ec).string(), why);
    // A stage file given alone: its project is the nearest folder above it
    // that is one.
    const std::filesystem::path file = std::filesystem::absolute(args[next], ec);
    std::filesystem::path project;
    if (std::filesystem::is_regular_file(file, ec)) {
      for (auto dir = file.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        if (IsProjectFolder(dir, why)) {
          project = dir;
          break;
        }
        if (!why.empty()) return NotKnownAProject(dir.string(), why);
        if (dir == dir.root_path()) break;
      }
    }
    if (project.empty()) return NotAProject(args[next]);
    if (chdir(project.c_str()) != 0) {
      std::fprintf(stderr, "brindle: cannot enter %s\n", project.c_str());
      return 1;
    }
    args[next] = file.string();
  } else if (!IsProjectFolder(std::filesystem::current_path(ec), why)) {
    const std::string here = std::filesystem::current_path(ec).string();
    return why.empty() ? NotAProject(here) : NotKnownAProject(here, why);
  }
  platform::SetProjectRoot(std::filesystem::current_path(ec).string());
  if (next < args.size()) {
    // Paths are code page 932 inside the program.
    std::string file = WithoutQuotes(args[next++]);
    std::string internal;
    if (file.empty() || !StartFileInProject(file, internal)) return OutsideProject(file);
    launch.stageFile = internal;
  }
  if (next < args.size()) return Usage();
  // Names from the project's data files may not lead out of it either.
  platform::ConfineToProject(true);
  platform::PrepareLoadingHeap();
  return WinMain(launch, PlayerWiring());
}

}  // namespace
