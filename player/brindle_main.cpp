// brindle [PROJECT_DIR] [STAGE_FILE] [--started-by-editor]
// A folder argument is the project folder (the program changes into it);
// otherwise the project is the current folder, or, for a stage file given
// alone, the project folder that holds it. A stage file is played at once in
// free mode; a relative one is taken from the project folder. A path that is
// neither a project folder nor inside one is refused before anything is
// written, and so is a stage file outside the project folder, however it is
// written (absolute, relative, with ".."; links followed).
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "app/EngineWiring.h"
#include "app/frame/App.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/OutOfMemory.h"
#include "platform/Window.h"

namespace {

// Whether the last component of `path` is `lowerName` in any case.
bool NameIs(const std::filesystem::path& path, const char* lowerName) {
  std::string name = path.filename().string();
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  return name == lowerName;
}

int Usage() {
  std::fprintf(stderr, "usage: brindle [PROJECT_DIR] [STAGE_FILE] [--started-by-editor]\n");
  return 2;
}

// Whether `dir` holds a folder named `name` (in any case, as projects come
// from Windows) that holds the system data file.
bool HoldsSystemData(const std::filesystem::path& dir, const char* name) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!NameIs(it->path(), name) || !it->is_directory(ec)) continue;
    std::error_code inner;
    for (std::filesystem::directory_iterator f(it->path(), inner), fend; !inner && f != fend; f.increment(inner))
      if (NameIs(f->path(), "system.dat") && f->is_regular_file(inner)) return true;
  }
  return false;
}

// A project folder's "data" folder holds the system data file; before its
// first start only the "default" folder that start-up copies into "data" may.
bool IsProjectFolder(const std::filesystem::path& dir) {
  return HoldsSystemData(dir, "data") || HoldsSystemData(dir, "default");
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
  // A close signal (SIGTERM, Ctrl+C, a closed terminal...) from the first moment closes the run in order.
  platform::InstallCloseSignals();
  // A library that calls exit() ends the program with its line, not a crash.
  platform::EndAtLibraryExit();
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
  size_t next = 0;
  if (next < args.size() && std::filesystem::is_directory(args[next], ec)) {
    if (!IsProjectFolder(args[next])) return NotAProject(args[next]);
    if (chdir(args[next].c_str()) != 0) {
      std::fprintf(stderr, "brindle: cannot enter %s\n", args[next].c_str());
      return 1;
    }
    ++next;
  } else if (next < args.size() && !IsProjectFolder(std::filesystem::current_path(ec))) {
    // A stage file given alone: its project is the nearest folder above it
    // that is one.
    const std::filesystem::path file = std::filesystem::absolute(args[next], ec);
    std::filesystem::path project;
    if (std::filesystem::is_regular_file(file, ec)) {
      for (auto dir = file.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        if (IsProjectFolder(dir)) {
          project = dir;
          break;
        }
        if (dir == dir.root_path()) break;
      }
    }
    if (project.empty()) return NotAProject(args[next]);
    if (chdir(project.c_str()) != 0) {
      std::fprintf(stderr, "brindle: cannot enter %s\n", project.c_str());
      return 1;
    }
    args[next] = file.string();
  } else if (!IsProjectFolder(std::filesystem::current_path(ec))) {
    return NotAProject(std::filesystem::current_path(ec).string());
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
