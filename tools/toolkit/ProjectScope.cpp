/*
 * cRootScope points the platform's project root at another folder for its lifetime, then puts the
 * old root back. It clears the cached folder listings both times, so listings made under one root
 * are not reused under the other. FindProjectRootOf walks up from a file's folder to the nearest
 * folder that holds data/database. cProjectScope, given a non-empty root, saves the common palette
 * and both contexts, then loads that project's database, palette, system and world map. It
 * restores the saved globals when destroyed.
 */
#include "tools/toolkit/ProjectScope.h"

#include <filesystem>

#include "platform/FileSystem.h"

namespace tools {

cRootScope::cRootScope(const std::string& nativeRoot) : old_(platform::GetProjectRoot()) {
  platform::SetProjectRoot(nativeRoot);
  platform::ForgetFolderListings();
}

cRootScope::~cRootScope() {
  platform::SetProjectRoot(old_);
  platform::ForgetFolderListings();
}

std::string FindProjectRootOf(const std::string& internalPath) {
  namespace fs = std::filesystem;
  std::string native;
  if (!platform::ToNativePath(internalPath, native)) return {};
  std::error_code ec;
  // parent_path turns the file's absolute path into its folder, which is where the climb starts.
  fs::path dir = fs::absolute(fs::path(native), ec).parent_path();
  for (; !dir.empty(); dir = dir.parent_path()) {
    if (fs::is_directory(dir / "data" / "database", ec)) return dir.string();
    // At the filesystem root, parent_path returns the same path, so this break ends the climb
    // there.
    if (dir == dir.parent_path()) break;
  }
  return {};
}

cProjectScope::cProjectScope(const std::string& root) {
  if (root.empty()) return;
  active_ = true;
  savedPalette_ = CommonPalette;
  savedContext_ = DefaultReadContext();
  savedSaveContext_ = SaveContext();
  cRootScope scope(root);
  // NewerFile and FileVersion are saved here and written back after the loads, so loading this
  // project's files leaves them as they were.
  const uint32_t newer = static_cast<uint32_t>(NewerFile);
  const uint32_t version = FileVersion;
  for (int i = 0; i < static_cast<int>(DbList::Count); ++i)
    database_.LoadList(static_cast<DbList>(i), DbFilePath(static_cast<DbList>(i)));
  database_.FixAfterLoad();
  FillReadContext(database_, DefaultReadContext());
  cCommonPalette palette;
  // The global palette is replaced only when the file loads. Otherwise the current palette stays
  // in place.
  if (palette.Load("data\\CommonPalette.cplt4")) CommonPalette = palette;
  system_.Load("data\\System.dat", &DefaultReadContext());
  FillReadContext(system_, DefaultReadContext());
  worldMap_.Load("data\\WorldMap.dat");
  // The save context now points at members of this object. The destructor restores the saved
  // context, so the pointers do not outlive the members.
  SaveContext().system = &system_;
  SaveContext().worldMap = &worldMap_;
  NewerFile = static_cast<int>(newer);
  FileVersion = version;
}

cProjectScope::~cProjectScope() {
  if (!active_) return;
  CommonPalette = savedPalette_;
  DefaultReadContext() = savedContext_;
  SaveContext() = savedSaveContext_;
}

}  // namespace tools
