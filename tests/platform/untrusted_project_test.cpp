// ctest-label: paths
// A project folder from a stranger's archive: planted links, linked folders,
// private files, huge sparse files and names that lead out. Writes stay
// inside the project and never go through a link; copies never widen access;
// reads refuse what they cannot hold. Each test checks that nothing outside
// the project changed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/SafeFile.h"
#include "platform/UnplannedEnds.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/FolderWatch.h"
#include "tests/support/TestSupport.h"

namespace untrusted_project_test {

namespace fs = std::filesystem;

namespace {

std::string Text(const fs::path& p) {
  const std::vector<unsigned char> b = testsupport::ReadFileBytes(p);
  return std::string(b.begin(), b.end());
}

void Write(const fs::path& p, const std::string& text, fs::perms perms = fs::perms(0644)) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
  fs::permissions(p, perms);
}

bool IsLink(const fs::path& p) { return fs::is_symlink(fs::symlink_status(p)); }

mode_t Mode(const fs::path& p) {
  struct stat st {};
  return lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class UntrustedProject : public ::testing::Test {
 protected:
  void SetUp() override {
    Write(outside_.path() / "victim.txt", "the user's own file");
    Write(outside_.path() / "secret.txt", "private", fs::perms(0600));
  }
  fs::path Native(const std::string& rel) const { return project_.Native(rel); }
  fs::path Outside(const std::string& rel) const { return outside_.path() / rel; }
  testsupport::TempDir outside_;
  testsupport::ProjectFolder project_{"user_data"};
};

// Links planted under every name the next saves of this process could pick
// (the old names counted up from 0), and a dangling link as the save's own
// name: the saves write real files in the project and touch nothing outside.
TEST_F(UntrustedProject, SavesNeverWriteThroughAPlantedLink) {
  const std::string pid = std::to_string(getpid());
  for (int n = 0; n < 64; ++n)
    fs::create_symlink(Outside("victim.txt"), Native("user_data/Save.dat.tmp" + pid + "_" + std::to_string(n)));
  fs::create_symlink(Outside("made-by-the-save.txt"), Native("user_data/Dangling.dat"));
  const auto before = testsupport::FolderSnapshot(outside_.path());

  std::string why;
  ASSERT_TRUE(platform::WriteWholeFileAtomic("user_data\\Save.dat", "new", 3, &why)) << why;
  ASSERT_TRUE(platform::WriteWholeFileAtomic("user_data\\Dangling.dat", "new", 3, &why)) << why;

  EXPECT_EQ(testsupport::FolderSnapshot(outside_.path()), before);
  for (const char* name : {"user_data/Save.dat", "user_data/Dangling.dat"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsLink(Native(name)));
    EXPECT_EQ(Text(Native(name)), "new");
  }
}

// A project folder, or a folder in it, that is a link to a folder outside:
// no save, folder, removal or clean-up goes through it; each refusal names
// the link.
TEST_F(UntrustedProject, LinkedFoldersAreNeverWrittenThrough) {
  const pid_t dead = testsupport::GoneProcessId();
  struct Case {
    const char* link;    // made a link to the outside folder
    const char* folder;  // internal path of a folder reached through it
    const char* named;   // the link the refusal names
  } const cases[] = {
      {"user_data", "user_data", "user_data is a symbolic link"},
      {"data/replay", "data\\replay", "data/replay is a symbolic link"},
      {"data/deep", "data\\deep\\sub", "data/deep is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    fs::remove_all(Native("user_data"));
    fs::remove_all(Native("data"));
    fs::create_directories(Native(c.link).parent_path());
    testsupport::TempDir target;
    Write(target.path() / "Save.dat", "old");
    Write(target.path() / ("Save.dat.tmp" + std::to_string(dead) + "_0"), "a stale-looking file");
    fs::create_directories(target.path() / "sub");
    Write(target.path() / "sub" / ("Save.dat.tmp" + std::to_string(dead) + "_0"), "a stale-looking file");
    if (std::string(c.link) != "user_data") fs::create_directories(Native("user_data"));
    fs::create_symlink(target.path(), Native(c.link));
    const auto before = testsupport::FolderSnapshot(target.path());

    const std::string folder = c.folder;
    std::string why;
    EXPECT_FALSE(platform::WriteWholeFileAtomic(folder + "\\Save.dat", "new", 3, &why));
    EXPECT_EQ(why, c.named);
    EXPECT_FALSE(platform::CreateFolder(folder + "\\New"));
    EXPECT_EQ(platform::RemoveStaleSaveTemps(folder), 0);
    EXPECT_FALSE(platform::RemoveFolderTree(folder + "\\sub"));
    EXPECT_FALSE(platform::CopyFolderTree("user_data", folder + "\\Copy"));
    EXPECT_EQ(testsupport::FolderSnapshot(target.path()), before);
  }
  // The folder itself as a link is no folder that can be made.
  EXPECT_FALSE(platform::CreateFolder("data\\deep"));
}

// A file kept aside before it is saved over gets at most its permission
// bits, and a link is kept as the link; the copy of the default folder into
// the data folder does the same and refuses a link inside it.
TEST_F(UntrustedProject, CopiesNeverWidenAccess) {
  Write(Native("user_data/Option.dat"), "private options", fs::perms(0600));
  fs::create_symlink(Outside("secret.txt"), Native("user_data/Key.dat"));
  const auto before = testsupport::FolderSnapshot(outside_.path());
  std::string why;
  ASSERT_TRUE(platform::KeepAsideNative(Native("user_data/Option.dat"), Native("user_data/Option.dat.refused"), &why))
      << why;
  EXPECT_EQ(Text(Native("user_data/Option.dat.refused")), "private options");
  EXPECT_EQ(Mode(Native("user_data/Option.dat.refused")) & 0077, 0u);
  ASSERT_TRUE(platform::KeepAsideNative(Native("user_data/Key.dat"), Native("user_data/Key.dat.refused"), &why)) << why;
  EXPECT_TRUE(IsLink(Native("user_data/Key.dat.refused")));

  Write(Native("default/System.dat"), "system", fs::perms(0644));
  Write(Native("default/sub/Private.dat"), "private", fs::perms(0600));
  Write(Native("default/sub/Run.sh"), "run", fs::perms(0700));
  Write(Native("default/open/Readme.txt"), "open", fs::perms(0644));
  fs::permissions(Native("default/sub"), fs::perms(0700));
  fs::permissions(Native("default/open"), fs::perms(0750));
  ASSERT_TRUE(platform::CopyFolderTree("default", "data", &why)) << why;
  // Folders too: a private folder stays private, an open one no wider.
  EXPECT_EQ(Mode(Native("data/sub")) & 0077, 0u);
  EXPECT_EQ(Mode(Native("data/open")) & 0027, 0u);
  EXPECT_EQ(Text(Native("data/sub/Private.dat")), "private");
  EXPECT_EQ(Mode(Native("data/sub/Private.dat")) & 0077, 0u);
  EXPECT_EQ(Mode(Native("data/sub/Run.sh")) & 0077, 0u);
  EXPECT_EQ(Mode(Native("data/System.dat")) & 0022, 0u);

  fs::create_symlink(Outside("secret.txt"), Native("default/sub/Stolen.dat"));
  EXPECT_FALSE(platform::CopyFolderTree("default", "data2", &why));
  EXPECT_NE(why.find("Stolen.dat is a symbolic link"), std::string::npos) << why;
  EXPECT_FALSE(fs::exists(Native("data2/sub/Stolen.dat")));
  EXPECT_EQ(testsupport::FolderSnapshot(outside_.path()), before);
}

// A 1 TB sparse file of every kind is refused by its size at once, before
// anything is allocated; so is a file one byte over its kind's limit. The
// reads run in a child, so an abort or a hang fails only this test.
TEST_F(UntrustedProject, HugeFilesAreRefusedBySize) {
  const struct {
    platform::FileKind kind;
    const char* what;
  } kinds[] = {
      {platform::FileKind::Record, "data files"},
      {platform::FileKind::Stage, "stages"},
      {platform::FileKind::Replay, "replays"},
      {platform::FileKind::Database, "database files"},
      {platform::FileKind::SystemData, "system data"},
      {platform::FileKind::Save, "saves"},
      {platform::FileKind::Ranking, "rankings"},
      {platform::FileKind::Picture, "pictures"},
      {platform::FileKind::Sound, "sounds"},
      {platform::FileKind::MidiTune, "MIDI tunes"},
      {platform::FileKind::OggTune, "Ogg tunes"},
      {platform::FileKind::Text, "text files"},
      {platform::FileKind::BlendTable, "blend tables"},
      {platform::FileKind::UserRecord, "user records"},
      {platform::FileKind::SoundFont, "SoundFonts"},
  };
  fs::create_directories(Native("data"));
  testsupport::MakeSparseFile(Native("data/Huge.dat"), testsupport::kOneTerabyte);
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.what);
    const uint64_t limit = platform::SizeLimit(k.kind);
    EXPECT_GE(limit, uint64_t{64} << 10);
    testsupport::MakeSparseFile(Native("data/Over.dat"), limit + 1);
    const int result = testsupport::RunInChild([&] {
      std::vector<unsigned char> bytes{1};
      std::string hugeWhy, overWhy;
      const bool huge = platform::ReadWholeFile("data\\Huge.dat", bytes, &hugeWhy, k.kind);
      const bool over = platform::ReadWholeFile("data\\Over.dat", bytes, &overWhy, k.kind);
      const std::string limitText = "over the limit of " + std::to_string(limit) + " bytes for " + k.what;
      if (huge || hugeWhy != "is 1099511627776 bytes, " + limitText) return 1;
      if (over || overWhy != "is " + std::to_string(limit + 1) + " bytes, " + limitText) return 2;
      return bytes == std::vector<unsigned char>{1} ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
  }
}

// A file of exactly its kind's limit is read whole; one byte more is
// refused. Every kind whose limit is small enough to read in a test.
TEST_F(UntrustedProject, FilesOfExactlyTheirKindsLimitAreRead) {
  fs::create_directories(Native("data"));
  int kinds = 0;
  for (const platform::FileKindRow& row : platform::kFileKinds) {
    if (row.limit > 16 * platform::kMiB) continue;
    SCOPED_TRACE(row.name);
    ++kinds;
    testsupport::MakeSparseFile(Native("data/Exact.dat"), row.limit);
    testsupport::MakeSparseFile(Native("data/Over.dat"), row.limit + 1);
    std::vector<unsigned char> bytes;
    std::string why;
    EXPECT_TRUE(platform::ReadWholeFile("data\\Exact.dat", bytes, &why, row.kind)) << why;
    EXPECT_EQ(bytes.size(), row.limit);
    EXPECT_FALSE(platform::ReadWholeFile("data\\Over.dat", bytes, &why, row.kind));
    EXPECT_EQ(bytes.size(), row.limit) << "a refused read leaves the bytes as they were";
  }
  EXPECT_GE(kinds, 3);  // text files, blend tables, key configurations at least
}

// Files of the kernel's (/proc, /sys) are refused by their file system,
// whatever their kind and size say: through a link inside the project (which
// reads may follow), by an absolute name in a tool, and by FileProblem.
TEST_F(UntrustedProject, KernelFilesAreRefusedByKind) {
  const char* const kernelFiles[] = {"/proc/self/pagemap", "/proc/self/status", "/sys/devices/system/cpu/online"};
  fs::create_directories(Native("sound"));
  for (const char* target : kernelFiles) {
    SCOPED_TRACE(target);
    ASSERT_TRUE(fs::exists(target));
    fs::remove(Native("sound/Shot.wav"));
    fs::create_symlink(target, Native("sound/Shot.wav"));
    std::string absolute;
    ASSERT_TRUE(platform::NativeToInternalPath(target, absolute));
    std::vector<unsigned char> bytes{1};
    std::string why, absoluteWhy;
    EXPECT_FALSE(platform::ReadWholeFile("sound\\Shot.wav", bytes, &why, platform::FileKind::Sound));
    EXPECT_EQ(why, "is a kernel file (/proc or /sys)");
    EXPECT_FALSE(platform::ReadWholeFile(absolute, bytes, &absoluteWhy, platform::FileKind::Text));
    EXPECT_EQ(absoluteWhy, "is a kernel file (/proc or /sys)");
    EXPECT_EQ(bytes, std::vector<unsigned char>{1});
    EXPECT_EQ(platform::FileProblem("sound\\Shot.wav"), "is a kernel file (/proc or /sys)");
    EXPECT_EQ(platform::OpenFileForReading("sound\\Shot.wav"), nullptr);
  }
}

// A save's temporary name taken already by a plain file (planted, or left
// over) is never opened: the save goes to the next name, and the file under
// the taken name keeps its bytes.
TEST_F(UntrustedProject, ASaveNeverOpensAnExistingTemporaryName) {
  std::vector<uint64_t> numbers{7, 8};
  platform::SetTempNumberSource([&numbers] {
    const uint64_t n = numbers.front();
    if (numbers.size() > 1) numbers.erase(numbers.begin());
    return n;
  });
  const fs::path taken = Native("user_data/Option.dat.tmp" + std::to_string(getpid()) + "_7");
  Write(taken, "planted");
  std::string why;
  const bool saved = platform::WriteWholeFileAtomic("user_data\\Option.dat", "new", 3, &why);
  platform::SetTempNumberSource(nullptr);
  ASSERT_TRUE(saved) << why;
  EXPECT_EQ(Text(Native("user_data/Option.dat")), "new");
  EXPECT_EQ(Text(taken), "planted");
  EXPECT_FALSE(fs::exists(Native("user_data/Option.dat.tmp" + std::to_string(getpid()) + "_8")));
}

// A save's bytes are on the disk before they take the old file's place, and
// the folder is flushed after the rename: a power loss leaves the old file
// or the new one.
TEST_F(UntrustedProject, ASaveFlushesItsTemporaryBeforeTheRename) {
  std::vector<platform::FlushStep> steps;
  platform::SetFlushObserver([&steps](platform::FlushStep step) { steps.push_back(step); });
  std::string why;
  const bool saved = platform::WriteWholeFileAtomic("user_data\\Option.dat", "new", 3, &why);
  platform::SetFlushObserver(nullptr);
  ASSERT_TRUE(saved) << why;
  EXPECT_EQ(steps, (std::vector<platform::FlushStep>{platform::FlushStep::File, platform::FlushStep::Renamed,
                                                     platform::FlushStep::Folder}));
}

// What a save says is what became of the file. Once the rename is done the
// file holds the new bytes: a folder flush that fails then (EIO, ENOSPC)
// leaves a save that is made and says it is not made durable, and why. A
// file flush that fails, before the rename, fails the save and keeps the old
// bytes. An interrupted flush is made again. No temporary is left.
TEST_F(UntrustedProject, ASaveSaysWhatBecameOfTheFile) {
  const struct {
    const char* name;
    platform::DiskCall call;
    testsupport::DiskTarget target;
    int error;
    bool saved;
    const char* bytes;
    const char* reason;
  } cases[] = {
      {"folder flush, EIO", platform::DiskCall::Sync, testsupport::DiskTarget::Folder, EIO, true, "new",
       "not made durable: Input/output error"},
      {"folder flush, ENOSPC", platform::DiskCall::Sync, testsupport::DiskTarget::Folder, ENOSPC, true, "new",
       "not made durable: No space left on device"},
      {"folder flush, interrupted", platform::DiskCall::Sync, testsupport::DiskTarget::Folder, EINTR, true, "new", ""},
      {"file flush, EIO", platform::DiskCall::Sync, testsupport::DiskTarget::File, EIO, false, "old",
       "not written: Input/output error"},
      {"file flush, interrupted", platform::DiskCall::Sync, testsupport::DiskTarget::File, EINTR, true, "new", ""},
      {"write, ENOSPC", platform::DiskCall::Write, testsupport::DiskTarget::File, ENOSPC, false, "old",
       "not written: No space left on device"},
      {"write, interrupted", platform::DiskCall::Write, testsupport::DiskTarget::File, EINTR, true, "new", ""},
      {"write cut short", platform::DiskCall::Write, testsupport::DiskTarget::File, platform::kShortCount, true, "new",
       ""},
      {"rename, EIO", platform::DiskCall::Rename, testsupport::DiskTarget::Any, EIO, false, "old",
       "not put in place of the old file: Input/output error"},
      {"rename, interrupted", platform::DiskCall::Rename, testsupport::DiskTarget::Any, EINTR, true, "new", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(Native("user_data/Option.dat"), "old");
    std::string why = "unset";
    bool saved = false;
    {
      testsupport::DiskFaultScope fault(c.call, c.error, 1, c.target);
      saved = platform::WriteWholeFileAtomic("user_data\\Option.dat", "new", 3, &why);
      EXPECT_EQ(fault.Met(), 1);
    }
    EXPECT_EQ(saved, c.saved);
    EXPECT_EQ(why, c.reason);
    EXPECT_EQ(Text(Native("user_data/Option.dat")), c.bytes);
    EXPECT_EQ(testsupport::FolderSnapshot(Native("user_data")).size(), 1u);
  }
}

// The copy of a default folder is flushed once when it is done, not file by
// file; it is all on the disk before the copy reports success.
TEST_F(UntrustedProject, ACopyOfAFolderIsFlushedOnceWhenDone) {
  for (const char* name : {"default/System.dat", "default/a/One.dat", "default/a/b/Two.dat", "default/c/Three.dat"})
    Write(Native(name), name);
  std::vector<platform::FlushStep> steps;
  platform::SetFlushObserver([&steps](platform::FlushStep step) { steps.push_back(step); });
  std::string why;
  const bool copied = platform::CopyFolderTree("default", "data", &why);
  platform::SetFlushObserver(nullptr);
  ASSERT_TRUE(copied) << why;
  EXPECT_EQ(Text(Native("data/a/b/Two.dat")), "default/a/b/Two.dat");
  EXPECT_EQ(steps, std::vector<platform::FlushStep>{platform::FlushStep::FileSystem});
}

// A default folder holding a file over the limit of its name's kind (sparse,
// so it costs no disk here) is refused by that file's name and reason before
// anything is written: no copy of it, nor of its neighbours, is made. A file
// of exactly its limit is copied.
TEST_F(UntrustedProject, ACopyRefusesAFileOverItsKindsLimitBeforeWritingAnything) {
  platform::SetFreeSpaceHook([](const std::string&) { return testsupport::kOneTerabyte; });
  const struct Case {
    const char* name;
    platform::FileKind kind;
    const char* kindName;
  } cases[] = {
      {"bmp/Big.bmp", platform::FileKind::Picture, "pictures"},
      {"bgm/Tune.MID", platform::FileKind::MidiTune, "MIDI tunes"},
      {"bgm/Tune.ogg", platform::FileKind::OggTune, "Ogg tunes"},
      {"sound/Hit.wav", platform::FileKind::Sound, "sounds"},
      {"bmp/hbt/hbt01.dat", platform::FileKind::BlendTable, "blend tables"},
      {"System.ini", platform::FileKind::Text, "text files"},
      {"stg4/Huge.stg4_001", platform::FileKind::Stage, "stages"},
      {"stg4/Sample-1.stg4_000", platform::FileKind::Stage, "stages"},
      {"stg4/c12.STG4_123456", platform::FileKind::Stage, "stages"},
      {"stg4/Default.stg4_***", platform::FileKind::Record, "data files"},
      {"stg4/Bare.stg4_", platform::FileKind::Record, "data files"},
      {"rpl4/Run.rpl4_791", platform::FileKind::Replay, "replays"},
      {"database/Anime.dat", platform::FileKind::Database, "database files"},
      {"plt4/Anime.dat", platform::FileKind::Record, "data files"},
      {"DataBase/Sound.DAT", platform::FileKind::Database, "database files"},
      {"System.dat", platform::FileKind::SystemData, "system data"},
      {"WorldMap.dat", platform::FileKind::SystemData, "system data"},
      {"CommonPalette.cplt4", platform::FileKind::SystemData, "system data"},
      {"story/Story01.dat", platform::FileKind::Save, "saves"},
      {"challenge/Challenge.dat", platform::FileKind::Save, "saves"},
      {"story/Story.rkg", platform::FileKind::Ranking, "rankings"},
      {"KeyConfig.dat", platform::FileKind::UserRecord, "user records"},
      {"PrjOption.dat", platform::FileKind::Record, "data files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Native("default"));
    Write(Native("default/A.dat"), "first in order");
    const uint64_t limit = platform::SizeLimit(c.kind);
    fs::create_directories(Native(std::string("default/") + c.name).parent_path());
    testsupport::MakeSparseFile(Native(std::string("default/") + c.name), limit + 1);
    std::string why;
    EXPECT_FALSE(platform::CopyFolderTree("default", "data", &why));
    EXPECT_EQ(why, Native(std::string("default/") + c.name).string() + " is " + std::to_string(limit + 1) +
                       " bytes, over the limit of " + std::to_string(limit) + " bytes for " + c.kindName);
    EXPECT_FALSE(fs::exists(Native("data")));
  }
  // At its limit a blend table is copied whole.
  fs::remove_all(Native("default"));
  fs::create_directories(Native("default/bmp/hbt"));
  testsupport::MakeSparseFile(Native("default/bmp/hbt/hbt01.dat"), platform::SizeLimit(platform::FileKind::BlendTable));
  std::string why;
  EXPECT_TRUE(platform::CopyFolderTree("default", "data", &why)) << why;
  EXPECT_EQ(fs::file_size(Native("data/bmp/hbt/hbt01.dat")), platform::SizeLimit(platform::FileKind::BlendTable));
  platform::SetFreeSpaceHook(nullptr);
}

// A copy is made only when the target's disk has room for its files, a
// block for each entry and a margin; otherwise nothing is written and the
// reason gives both figures.
TEST_F(UntrustedProject, ACopyNeedsTheFreeSpaceForAllOfItFirst) {
  Write(Native("default/System.dat"), std::string(100, 's'));
  Write(Native("default/a/One.dat"), std::string(50, 'o'));
  // 150 bytes of files; four entries (default, System.dat, a, One.dat) of
  // 4096 bytes each; 64 MiB of margin.
  constexpr uint64_t kNeed = 150 + 4 * 4096 + (uint64_t{64} << 20);
  std::vector<std::string> asked;
  uint64_t free = kNeed - 1;
  platform::SetFreeSpaceHook([&](const std::string& folder) {
    asked.push_back(folder);
    return free;
  });
  std::string why;
  EXPECT_FALSE(platform::CopyFolderTree("default", "data", &why));
  EXPECT_EQ(why, Native("data").string() + " needs " + std::to_string(kNeed) +
                     " bytes of free space (150 of files and a margin), and its disk has " + std::to_string(kNeed - 1));
  EXPECT_FALSE(fs::exists(Native("data")));
  EXPECT_EQ(asked, std::vector<std::string>{project_.path().string()});
  free = kNeed;
  EXPECT_TRUE(platform::CopyFolderTree("default", "data", &why)) << why;
  platform::SetFreeSpaceHook(nullptr);
  EXPECT_EQ(Text(Native("data/a/One.dat")), std::string(50, 'o'));
}

// A disk with room for the bytes but too few free inodes for every file and
// folder of the copy and a margin stops the copy before anything is
// written; a disk that counts no inodes (f_files 0) is not weighed.
TEST_F(UntrustedProject, ACopyNeedsTheFreeInodesForAllOfItFirst) {
  Write(Native("default/System.dat"), "s");
  Write(Native("default/a/One.dat"), "o");
  // Four entries (default, System.dat, a, One.dat) and a margin of 1024.
  constexpr uint64_t kNeed = 4 + 1024;
  static uint64_t files, favail;
  platform::SetStatvfsForTest([](int, struct statvfs* vfs) {
    *vfs = {};
    vfs->f_frsize = 4096;
    vfs->f_bavail = uint64_t{1} << 30;  // 4 TiB of blocks
    vfs->f_files = files;
    vfs->f_favail = favail;
    return 0;
  });
  files = 1 << 20;
  favail = kNeed - 1;
  std::string why;
  EXPECT_FALSE(platform::CopyFolderTree("default", "data", &why));
  EXPECT_EQ(why, Native("data").string() + " needs " + std::to_string(kNeed) +
                     " free inodes (4 files and folders and a margin), and its disk has " + std::to_string(kNeed - 1));
  EXPECT_FALSE(fs::exists(Native("data")));
  files = 0;
  favail = 0;
  EXPECT_TRUE(platform::CopyFolderTree("default", "data", &why)) << why;
  fs::remove_all(Native("data"));
  files = 1 << 20;
  favail = kNeed;
  EXPECT_TRUE(platform::CopyFolderTree("default", "data", &why)) << why;
  platform::SetStatvfsForTest(nullptr);
  EXPECT_EQ(Text(Native("data/a/One.dat")), "o");
}

// A copied folder is the user's own: its owner may write in it even when
// the default folder was read-only, while the group and others keep at most
// what they had. The bits are checked themselves, as the tests may run as
// root, for whom a read-only folder is no obstacle.
TEST_F(UntrustedProject, ACopiedReadOnlyFolderIsWritableByItsOwner) {
  Write(Native("default/ro/In.dat"), "in", fs::perms(0444));
  Write(Native("default/open/In.dat"), "in", fs::perms(0444));
  fs::permissions(Native("default/ro"), fs::perms(0500));
  fs::permissions(Native("default/open"), fs::perms(0555));
  fs::permissions(Native("default"), fs::perms(0555));
  const mode_t mask = umask(022);
  std::string why;
  const bool copied = platform::CopyFolderTree("default", "data", &why);
  umask(mask);
  fs::permissions(Native("default"), fs::perms(0755));
  ASSERT_TRUE(copied) << why;
  EXPECT_EQ(Mode(Native("data")), 0755u);
  EXPECT_EQ(Mode(Native("data/ro")), 0700u);
  EXPECT_EQ(Mode(Native("data/open")), 0755u);
  EXPECT_EQ(Mode(Native("data/ro/In.dat")), 0444u);
}

// Names that climb out of the project, and (in the player, which confines
// itself) absolute names that lead out, are refused as outside the project
// folder, even when the file they name exists. An absolute name that leads
// into the project is taken.
TEST_F(UntrustedProject, NamesThatLeaveTheProjectAreRefusedAsOutside) {
  Write(Native("data/In.dat"), "in");
  const std::string up = "..\\" + Outside("victim.txt").lexically_relative(project_.path()).string();
  std::string absoluteIn, absoluteOut;
  ASSERT_TRUE(platform::NativeToInternalPath(Native("data/In.dat").string(), absoluteIn));
  ASSERT_TRUE(platform::NativeToInternalPath(Outside("victim.txt").string(), absoluteOut));
  platform::ConfineToProject(true);
  const struct {
    std::string path;
    const char* why;  // empty: read
  } cases[] = {
      {"..\\x.dat", "outside the project folder"},
      {"data\\..\\..\\x.dat", "outside the project folder"},
      {up, "outside the project folder"},
      {absoluteOut, "outside the project folder"},
      {"data\\..\\data\\In.dat", ""},
      {absoluteIn, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<unsigned char> bytes;
    std::string why;
    EXPECT_EQ(platform::ReadWholeFile(c.path, bytes, &why, platform::FileKind::Record), *c.why == 0);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(platform::FileProblem(c.path), c.why);
  }
  std::string why;
  EXPECT_FALSE(platform::WriteWholeFileAtomic(absoluteOut, "x", 1, &why));
  EXPECT_EQ(why, "the path is outside the project folder");
  platform::ConfineToProject(false);
  EXPECT_EQ(Text(Outside("victim.txt")), "the user's own file");
}

// A size as the README writes it: "1 GiB", "256 MiB", "64 KiB", else "N bytes".
std::string SizeText(uint64_t bytes) {
  const struct {
    uint64_t unit;
    const char* name;
  } units[] = {{platform::kGiB, " GiB"}, {platform::kMiB, " MiB"}, {platform::kKiB, " KiB"}};
  for (const auto& u : units)
    if (bytes >= u.unit && bytes % u.unit == 0) return std::to_string(bytes / u.unit) + u.name;
  return std::to_string(bytes) + " bytes";
}

// Each kind of file is one row of kFileKinds; README.md's table of limits
// has a line for each row, with its words and its limit.
TEST(FileKinds, ReadmeListsEachKindWithItsLimit) {
  const char* source = std::getenv("BRINDLE_SOURCE_DIR");
  ASSERT_NE(source, nullptr) << "BRINDLE_SOURCE_DIR is not set";
  const std::string readme = Text(fs::path(source) / "README.md");
  ASSERT_FALSE(readme.empty());
  for (const platform::FileKindRow& row : platform::kFileKinds) {
    const std::string line = std::string("\n  | ") + row.readme + " | " + SizeText(row.limit) + " |\n";
    EXPECT_NE(readme.find(line), std::string::npos) << "README.md lacks the line" << line;
  }
  EXPECT_EQ(SizeText(1 * platform::kGiB), "1 GiB");
  EXPECT_EQ(SizeText(256 * platform::kMiB), "256 MiB");
  EXPECT_EQ(SizeText(64 * platform::kKiB), "64 KiB");
  EXPECT_EQ(SizeText(1000), "1000 bytes");
}

// Confine decides from the text alone, so the project folder need not even
// exist: a relative name may not climb out (not even to come back in); an
// absolute one must begin with the project folder's own parts, whole part by
// whole part, and may not climb out of it either.
TEST(Confine, DecidesFromTheTextAlone) {
  testsupport::ProjectRootScope root("/no-such-parent/game");
  const struct {
    std::string path;
    bool inside;
    std::vector<std::string> below;
  } cases[] = {
      {"data\\System.dat", true, {"data", "System.dat"}},
      {"./data//x\\..\\System.dat", true, {"data", "System.dat"}},
      {"..\\x.dat", false, {}},
      {"data\\..\\..\\game\\x.dat", false, {}},
      {"\\no-such-parent\\game\\data\\x.dat", true, {"data", "x.dat"}},
      {"/no-such-parent/game", true, {}},
      {"\\no-such-parent\\.\\game\\\\x.dat", true, {"x.dat"}},
      // A sibling whose name begins with the project's, and one the
      // project's name begins with.
      {"\\no-such-parent\\game2\\x.dat", false, {}},
      {"\\no-such-parent\\gam\\x.dat", false, {}},
      {"\\no-such-parent\\game\\..\\game2\\x.dat", false, {}},
      {"\\no-such-parent\\game\\..\\game\\x.dat", false, {}},
      {"\\no-such-parent\\..\\no-such-parent\\game\\x.dat", false, {}},
      {"\\no-such-parent", false, {}},
      {"\\etc\\shadow", false, {}},
      {"\\", false, {}},
      {"C:\\no-such-parent\\game\\x.dat", false, {}},
      {"c:x.dat", false, {}},
      // The root's parts compare as written.
      {"\\NO-SUCH-PARENT\\GAME\\x.dat", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> below{"left over"};
    EXPECT_EQ(platform::Confine(c.path, below), c.inside);
    if (c.inside) {
      EXPECT_EQ(below, c.below);
    }
  }
  // Parts are found with the lead-byte-aware scan: 0x5C is the trail byte of
  // "表" (0x95 0x5C), and the root's part is compared in its native form.
  testsupport::ProjectRootScope japanese("/no-such-parent/\xE8\xA1\xA8");
  std::vector<std::string> below;
  EXPECT_TRUE(platform::Confine("\\no-such-parent\\\x95\x5C\\x.dat", below));
  EXPECT_EQ(below, std::vector<std::string>{"x.dat"});
  EXPECT_FALSE(
      platform::Confine("\\no-such-parent\\\x95\x5C"
                        "2\\x.dat",
                        below));
}

// A name that leads outside is refused before anything outside is looked
// at: no folder outside is listed (not even to find a name written in
// another case) and no file there is opened, by a read, a kind check or a
// listing. A folder beside the project whose name begins with the
// project's ("game2" beside "game") is outside. Names inside are still
// found in any case.
TEST(Confine, NamesOutsideAreRefusedWithoutALookOutside) {
  testsupport::TempDir parent, outside;
  const fs::path game = parent.path() / "game", sibling = parent.path() / "game2";
  Write(game / "data" / "In.dat", "in");
  Write(sibling / "data" / "Out.dat", "the sibling's");
  Write(outside.path() / "secret.txt", "private", fs::perms(0600));
  testsupport::ProjectRootScope root(game);
  std::string gameAbs, siblingAbs, outsideAbs;
  ASSERT_TRUE(platform::NativeToInternalPath(game.string(), gameAbs));
  ASSERT_TRUE(platform::NativeToInternalPath(sibling.string(), siblingAbs));
  ASSERT_TRUE(platform::NativeToInternalPath(outside.path().string(), outsideAbs));
  testsupport::FolderWatch watch;
  for (const fs::path& folder : {sibling, sibling / "data", outside.path()}) ASSERT_TRUE(watch.Add(folder));

  const bool wasConfined = platform::ConfineToProject(true);
  // Written in another case than on the disk, so a walk would list each folder.
  const std::string outsideNames[] = {
      siblingAbs + "\\DATA\\OUT.DAT", gameAbs + "2\\data\\Out.dat",         gameAbs + "\\..\\game2\\DATA\\OUT.DAT",
      "..\\game2\\DATA\\OUT.DAT",     "data\\..\\..\\GAME2\\data\\Out.dat", outsideAbs + "\\SECRET.TXT",
      outsideAbs + "\\secret.txt",
  };
  for (const std::string& name : outsideNames) {
    SCOPED_TRACE(name);
    std::vector<unsigned char> bytes;
    std::string why;
    EXPECT_FALSE(platform::ReadWholeFile(name, bytes, &why, platform::FileKind::Record));
    EXPECT_EQ(why, platform::kOutsideProject);
    EXPECT_EQ(platform::FileProblem(name), platform::kOutsideProject);
    EXPECT_FALSE(platform::PathExists(name));
    EXPECT_TRUE(platform::ListFolder(name + "\\..").empty());
    std::string native;
    EXPECT_FALSE(platform::ToNativePath(name, native));
    EXPECT_EQ(watch.Events(), std::vector<std::string>{});
  }
  for (const std::string& name : {gameAbs + "\\DATA\\IN.DAT", std::string("Data\\in.dat")}) {
    SCOPED_TRACE(name);
    std::vector<unsigned char> bytes;
    std::string why;
    EXPECT_TRUE(platform::ReadWholeFile(name, bytes, &why, platform::FileKind::Record)) << why;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "in");
  }
  platform::ConfineToProject(wasConfined);
  EXPECT_EQ(watch.Events(), std::vector<std::string>{});
}

// An allocation that fails in any thread ends the program with exit status 1
// and a reason on standard error, not an abort.
TEST(OutOfMemory, EndsWithExit1AndAReason) {
  testsupport::TempDir dir;
  const fs::path err = dir.path() / "stderr.txt";
  const int result = testsupport::RunInChild([&] {
    if (!std::freopen(err.c_str(), "w", stderr)) return 99;
    platform::CatchUnplannedEnds("some-tool");
    std::thread([] { throw std::bad_alloc(); }).join();
    return 0;
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Text(err), "some-tool: out of memory (an allocation failed); stopped.\n");
}

// A program's main run through RunProgram: its own result when it returns,
// exit status 1 and the same reason when an allocation fails in it.
TEST(OutOfMemory, ProgramsMainEndsWithExit1AndAReason) {
  testsupport::TempDir dir;
  const fs::path err = dir.path() / "stderr.txt";
  const auto runInChild = [&](int (*run)(int, char**)) {
    return testsupport::RunInChild([&] {
      if (!std::freopen(err.c_str(), "w", stderr)) return 99;
      char name[] = "some-tool";
      char* argv[] = {name, nullptr};
      return platform::RunProgram("some-tool", run, 1, argv);
    });
  };
  EXPECT_EQ(runInChild([](int argc, char**) { return argc + 6; }), 7);
  EXPECT_EQ(Text(err), "");
  EXPECT_EQ(runInChild([](int, char**) -> int { throw std::bad_alloc(); }), 1);
  EXPECT_EQ(Text(err), "some-tool: out of memory (an allocation failed); stopped.\n");
}

}  // namespace

}  // namespace untrusted_project_test
