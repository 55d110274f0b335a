// ctest-label: paths
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/SysCall.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A temporary project folder as the root of relative paths.
class ProjectDir : public ::testing::Test {
 protected:
  fs::path Native(const std::string& rel) const { return dir_.Native(rel); }
  void Touch(const std::string& rel, const std::string& text = "x") const {
    fs::create_directories(Native(rel).parent_path());
    std::ofstream(Native(rel), std::ios::binary) << text;
  }
  std::string Resolve(const std::string& internal) const {
    std::string native;
    if (!platform::ToNativePath(internal, native)) return "<refused>";
    std::string root = dir_.str() + "/";
    return native.compare(0, root.size(), root) == 0 ? native.substr(root.size()) : native;
  }
  testsupport::ProjectFolder dir_;
};

TEST_F(ProjectDir, ResolvesLikeWindows) {
  Touch("BMP/Plt/palette.BMP", "pal");
  Touch("img/\xE3\x82\xBD.bmp");  // img/ソ.bmp (UTF-8)
  Touch(
      "\xE8\x83\x8C\xE6\x99\xAF\xE3\x81\x9D\xE3\x81\xAE"
      "1.bmp");  // 背景その1.bmp (UTF-8)
  Touch("Data/a.txt");
  Touch("Data/A.TXT");
  Touch("fw/\xEF\xBC\xA1\xEF\xBC\xA2.txt");  // fw/ＡＢ.txt
  Touch("raw/\x83\x5C\x82\xA0.dat");         // a name kept as raw code-page-932 bytes (ソあ)

  struct {
    const char* internal;
    const char* native;
  } cases[] = {
      {"bmp\\plt\\Palette.bmp", "BMP/Plt/palette.BMP"},
      {"bmp/plt/PALETTE.BMP", "BMP/Plt/palette.BMP"},
      {"IMG\\\x83\x5C.bmp", "img/\xE3\x82\xBD.bmp"},  // ソ = 83 5C is one character, not a folder
      {"\x94\x77\x8C\x69\x82\xBB\x82\xCC"
       "1.bmp",
       "\xE8\x83\x8C\xE6\x99\xAF\xE3\x81\x9D\xE3\x81\xAE"
       "1.bmp"},
      {"data\\a.txt", "Data/a.txt"},  // exact case wins over folded
      {"data\\A.TXT", "Data/A.TXT"},
      {"data\\A.txt", "Data/A.TXT"},                                    // neither exact: the first in byte order
      {"FW\\\x82\x81\x82\x82.TXT", "fw/\xEF\xBC\xA1\xEF\xBC\xA2.txt"},  // ａｂ.TXT finds ＡＢ.txt
      {"raw\\\x83\x5C\x82\xA0.DAT", "raw/\x83\x5C\x82\xA0.dat"},
      {"bmp\\.\\plt\\..\\plt\\\\palette.bmp", "BMP/Plt/palette.BMP"},
      {"bmp\\new\\File.txt", "BMP/new/File.txt"},  // missing parts keep their converted names
      {"..\\..\\x", "<refused>"},
      {"bmp\\..\\..\\x", "<refused>"},
      {"..", "<refused>"},
      {"C:\\game\\data\\x", "<refused>"},
      {"", "<refused>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Resolve(c.internal), c.native) << c.internal;

  std::vector<unsigned char> bytes;
  ASSERT_TRUE(platform::ReadWholeFile("BMP\\PLT\\Palette.Bmp", bytes, platform::FileKind::Picture));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "pal");
  EXPECT_TRUE(platform::IsRegularFile("raw\\\x83\x5C\x82\xA0.dat"));
  EXPECT_TRUE(platform::IsFolder("bmp\\PLT\\"));
  EXPECT_FALSE(platform::PathExists("bmp\\plt\\missing.bmp"));
}

TEST_F(ProjectDir, RefusesPathsOver259Bytes) {
  std::string ok(platform::kMaxPath, 'a');
  std::string tooLong(platform::kMaxPath + 1, 'a');
  EXPECT_NE(Resolve(ok), "<refused>");
  EXPECT_EQ(Resolve(tooLong), "<refused>");
  EXPECT_FALSE(platform::WriteWholeFileAtomic(tooLong, "x", 1));
  EXPECT_EQ(Resolve(std::string("a\0b", 3)), "<refused>");
}

TEST_F(ProjectDir, CreationReusesFoldersThatDifferOnlyInCase) {
  fs::create_directories(Native("User_Data"));
  ASSERT_TRUE(platform::WriteWholeFileAtomic("user_data\\x", "1", 1));
  EXPECT_TRUE(fs::is_regular_file(Native("User_Data/x")));
  EXPECT_TRUE(platform::CreateFolder("user_data\\"));
  EXPECT_TRUE(platform::CreateFolder("USER_DATA\\rpl4\\"));
  EXPECT_TRUE(fs::is_directory(Native("User_Data/rpl4")));
  // Writing X replaces x instead of adding a second file.
  ASSERT_TRUE(platform::WriteWholeFileAtomic("user_data\\X", "2", 1));
  ASSERT_TRUE(platform::WriteWholeFileAtomic("User_data\\Log.TXT", "3", 1));
  std::vector<std::string> top, inner;
  for (auto& e : fs::directory_iterator(dir_.path())) top.push_back(e.path().filename().string());
  for (auto& e : fs::directory_iterator(Native("User_Data"))) inner.push_back(e.path().filename().string());
  std::sort(inner.begin(), inner.end());
  EXPECT_EQ(top, std::vector<std::string>{"User_Data"});
  EXPECT_EQ(inner, (std::vector<std::string>{"Log.TXT", "rpl4", "x"}));
  EXPECT_EQ(testsupport::ReadFileBytes(Native("User_Data/x")), std::vector<unsigned char>{'2'});
  std::string native;
  ASSERT_TRUE(platform::ToNativePath("USER_DATA\\LOG.txt", native));
  EXPECT_TRUE(fs::remove(native));
  EXPECT_FALSE(fs::exists(Native("User_Data/Log.TXT")));
}

// A folder that is not there afterwards says why: what holds its name, the
// folder above it, the path, or the system's error.
TEST_F(ProjectDir, FolderNotMadeSaysWhy) {
  enum class Held { Nothing, File, LinkToFolder, DanglingLink };
  struct Case {
    const char* name;
    Held held;  // what holds the name user_data
    std::string folder;
    std::string reason;
  } const cases[] = {
      {"a file holds the name", Held::File, "user_data", "a file that is no folder has its name"},
      {"a link to a folder holds the name", Held::LinkToFolder, "user_data", "it is a symbolic link"},
      {"a dangling link holds the name", Held::DanglingLink, "user_data", "it is a symbolic link"},
      {"the folder above is a file", Held::File, "user_data\\story", "no file can be made there: Not a directory"},
      {"the folder above is missing", Held::Nothing, "user_data\\story",
       "no file can be made there: No such file or directory"},
      {"a name longer than the system's", Held::Nothing, std::string(256, 'n'), "File name too long"},
      {"a path too long", Held::Nothing, std::string(300, 'n'), "path longer than 259 bytes"},
  };
  fs::create_directories(Native("elsewhere"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Native("user_data"));
    if (c.held == Held::File) Touch("user_data");
    if (c.held == Held::LinkToFolder) fs::create_directory_symlink(Native("elsewhere"), Native("user_data"));
    if (c.held == Held::DanglingLink) fs::create_symlink(Native("nowhere"), Native("user_data"));
    std::string reason;
    EXPECT_FALSE(platform::CreateFolder(c.folder, &reason));
    EXPECT_EQ(reason, c.reason);
  }
  fs::remove_all(Native("user_data"));
  std::string reason = "untouched";
  EXPECT_TRUE(platform::CreateFolder("user_data", &reason));
  EXPECT_TRUE(platform::CreateFolder("user_data", &reason));
  EXPECT_EQ(reason, "untouched");
  EXPECT_TRUE(fs::is_directory(Native("user_data")));
}

TEST_F(ProjectDir, NewNamesAreWrittenInUtf8) {
  ASSERT_TRUE(platform::CreateFolder("\x83\x5C\x83\x74\x83\x67"));                                // ソフト
  ASSERT_TRUE(platform::WriteWholeFileAtomic("\x83\x5C\x83\x74\x83\x67\\\x95\x5C.txt", "t", 1));  // ソフト\表.txt
  EXPECT_TRUE(fs::is_regular_file(Native("\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88/\xE8\xA1\xA8.txt")));
  EXPECT_EQ(platform::ListFolder("\x83\x5C\x83\x74\x83\x67\\"), std::vector<std::string>{"\x95\x5C.txt"});
}

TEST_F(ProjectDir, ListFolderGivesCodePage932Names) {
  Touch("d/\xE8\x83\x8C\xE6\x99\xAF.bmp");  // 背景.bmp
  Touch("d/\x83\x5C.raw");                  // raw bytes stay raw
  Touch("d/b.txt");
  Touch("d/back\\slash");  // unreachable through internal paths: left out
  auto names = platform::ListFolder("D\\");
  EXPECT_EQ(names, (std::vector<std::string>{"b.txt", "\x83\x5C.raw", "\x94\x77\x8C\x69.bmp"}));
  for (const auto& n : names) EXPECT_TRUE(platform::IsRegularFile("d\\" + n)) << n;
  EXPECT_TRUE(platform::ListFolder("missing\\").empty());
}

// A folder whose listing fails is named with the reason, never taken for an
// empty one: its listing gives no names and says why, and a name matched in
// any case there is refused with that reason instead of taken as written. An
// interrupted listing is made again.
TEST_F(ProjectDir, AFolderThatCannotBeListedIsNamedNotTakenForAnEmptyOne) {
  Touch("Stage/a.txt", "a");
  Touch("Stage/b.txt", "b");
  const std::string stage = fs::canonical(Native("Stage")).string();
  const std::string told = dir_.str() + "/Stage cannot be listed (Input/output error)";
  std::string why = "untouched";
  {
    testsupport::DiskFaultScope fault(platform::DiskCall::List, EIO, 1, 0, stage);
    EXPECT_EQ(platform::ListFolder("stage", &why), std::vector<std::string>{});
    EXPECT_EQ(fault.Met(), 1);
  }
  EXPECT_EQ(why, told);
  {
    testsupport::DiskFaultScope fault(platform::DiskCall::List, EIO, 1, 2, stage);
    std::string native;
    EXPECT_FALSE(platform::ToNativePath("Stage\\A.TXT", native));
    EXPECT_EQ(platform::PathRefusal("Stage\\A.TXT"), "unreachable: " + told);
    EXPECT_EQ(fault.Met(), 1);
  }
  {
    testsupport::DiskFaultScope fault(platform::DiskCall::List, EIO, 1, 0, stage);
    std::vector<unsigned char> bytes;
    EXPECT_FALSE(platform::ReadWholeFile("Stage\\B.TXT", bytes, &why, platform::FileKind::Text));
    EXPECT_EQ(why, "unreachable: " + told);
    EXPECT_EQ(fault.Met(), 1);
  }
  {
    testsupport::DiskFaultScope fault(platform::DiskCall::List, EINTR, 1, 1, stage);
    EXPECT_EQ(platform::ListFolder("stage", &why), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(why, "");
    EXPECT_EQ(fault.Met(), 1);
  }
  // Without a fault: found in any case, and a missing folder is no failure.
  std::string native;
  EXPECT_TRUE(platform::ToNativePath("Stage\\A.TXT", native));
  EXPECT_EQ(native, dir_.str() + "/Stage/a.txt");
  EXPECT_EQ(platform::ListFolder("missing", &why), std::vector<std::string>{});
  EXPECT_EQ(why, "");
}

TEST_F(ProjectDir, SeesChangesMadeBehindItsBack) {
  Touch("bmp/a.bmp");
  // Make the folder look long unchanged, so its listing is kept.
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Native("bmp").c_str(), old, 0), 0);
  EXPECT_TRUE(platform::PathExists("bmp\\A.bmp"));
  EXPECT_FALSE(platform::PathExists("bmp\\B.bmp"));
  Touch("bmp/b.BMP");
  EXPECT_TRUE(platform::PathExists("bmp\\B.bmp"));
  fs::remove(Native("bmp/a.bmp"));
  EXPECT_FALSE(platform::PathExists("bmp\\A.bmp"));
}

TEST_F(ProjectDir, AbsolutePaths) {
  Touch("Sub/File.txt");
  std::string internal;
  ASSERT_TRUE(platform::NativeToInternalPath(dir_.str(), internal));
  std::string root;
  ASSERT_TRUE(platform::GetCurrentFolderPath(root));
  EXPECT_EQ(root, internal);
  EXPECT_EQ(root[0], '\\');
  EXPECT_TRUE(platform::IsRegularFile(root + "\\sub\\file.TXT"));
  EXPECT_TRUE(platform::IsRegularFile(dir_.str() + "/Sub/File.txt"));  // native form too
  EXPECT_TRUE(platform::IsAbsolutePath("\\x"));
  EXPECT_TRUE(platform::IsAbsolutePath("/x"));
  EXPECT_TRUE(platform::IsAbsolutePath("c:\\x"));
  EXPECT_FALSE(platform::IsAbsolutePath("data\\x"));
  EXPECT_FALSE(platform::NativeToInternalPath("relative/x", internal));
  EXPECT_FALSE(platform::NativeToInternalPath("/tmp/\xF0\x9F\x98\x80", internal));  // no code-page-932 form
}

// What a path names decides whether it is read: only a regular file is, and
// anything else is refused by kind, without waiting on a FIFO or reading a
// device. The refusal names the same kind the check without opening gives.
TEST_F(ProjectDir, OnlyRegularFilesAreReadAndOtherEntriesAreRefusedByKind) {
  Touch("data/Plain.dat", "abc");
  Touch("data/Empty.dat", "");
  fs::create_directories(Native("data/Folder.dat"));
  ASSERT_EQ(mkfifo(Native("data/Pipe.dat").c_str(), 0644), 0);
  fs::create_symlink("Loop.dat", Native("data/Loop.dat"));
  fs::create_symlink("/dev/zero", Native("data/Zero.dat"));
  const struct {
    const char* path;
    const char* why;  // empty: read
    size_t size;
  } cases[] = {
      {"data\\Plain.dat", "", 3},
      {"data\\Empty.dat", "", 0},
      {"data\\None.dat", "missing", 0},
      {"data\\None\\Deeper.dat", "missing", 0},
      {"data\\Plain.dat\\x", "missing", 0},
      {"data\\Folder.dat", "is a folder", 0},
      {"data\\Pipe.dat", "is a FIFO", 0},
      {"data\\Zero.dat", "is a device", 0},
      {"data\\Loop.dat", "is a symbolic link loop", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::FileProblem(c.path), c.why);
    std::vector<unsigned char> bytes{1, 2};
    std::string why = "unchanged";
    const bool read = platform::ReadWholeFile(c.path, bytes, &why, platform::FileKind::Record);
    EXPECT_EQ(read, *c.why == 0);
    if (*c.why == 0) {
      EXPECT_EQ(bytes.size(), c.size);
      EXPECT_EQ(why, "unchanged");
    } else {
      EXPECT_EQ(why, c.why);
      EXPECT_EQ(bytes, (std::vector<unsigned char>{1, 2}));  // a refusal leaves the buffer alone
    }
  }
  // A path too long for a file is no file either.
  EXPECT_EQ(platform::FileProblem(std::string(300, 'a')), "path longer than 259 bytes");
}

TEST_F(ProjectDir, NamesMatch) {
  EXPECT_TRUE(platform::NamesMatch("Stage.STG4", "stage.stg4"));
  EXPECT_TRUE(platform::NamesMatch("\x82\x60", "\x82\x81"));   // Ａ / ａ
  EXPECT_FALSE(platform::NamesMatch("\x83\x41", "\x83\x61"));  // ア / ヂ: trail bytes are not letters
  EXPECT_FALSE(platform::NamesMatch("a", "b"));
}

TEST_F(ProjectDir, CopyRenameAndRemoveTrees) {
  Touch("src/a.txt", "A");
  Touch("src/sub/\xE8\xA1\xA8.txt", "B");  // 表.txt
  ASSERT_TRUE(platform::CopyFolderTree("SRC\\", "dst\\"));
  EXPECT_EQ(testsupport::ReadFileBytes(Native("dst/sub/\xE8\xA1\xA8.txt")), std::vector<unsigned char>{'B'});
  EXPECT_FALSE(platform::CopyFolderTree("src\\", "dst\\"));  // never merges into an existing folder
  EXPECT_FALSE(platform::RenamePath("dst\\", "SRC\\"));      // never replaces
  ASSERT_TRUE(platform::RenamePath("dst\\", "moved\\"));
  EXPECT_TRUE(platform::IsRegularFile("moved\\sub\\\x95\x5C.txt"));
  ASSERT_TRUE(platform::RemoveFolderTree("MOVED\\"));
  EXPECT_FALSE(fs::exists(Native("moved")));
  EXPECT_TRUE(fs::exists(Native("src/a.txt")));

  platform::SetCopyFaultHook([](const std::string& file) { return file.find("a.txt") != std::string::npos; });
  EXPECT_FALSE(platform::CopyFolderTree("src\\", "dst2\\"));
  platform::SetCopyFaultHook(nullptr);
}

// A tree's removal tries every entry of a folder, also after one that
// stays: the entries after it go, and the one that stayed is named with its
// reason. Here "a", first in byte order, cannot be listed.
TEST_F(ProjectDir, ATreeRemovalGoesOnPastAnEntryThatStays) {
  Touch("old/a/inner.txt");
  Touch("old/b.txt");
  Touch("old/c/d.txt");
  std::string why;
  {
    testsupport::DiskFaultScope fault(platform::DiskCall::List, EIO, -1, 0, Native("old/a").string());
    EXPECT_FALSE(platform::RemoveFolderTree("old", &why));
  }
  EXPECT_EQ(why, "old/a: cannot be listed (" + std::string(std::strerror(EIO)) + ")");
  EXPECT_TRUE(fs::exists(Native("old/a/inner.txt")));
  EXPECT_FALSE(fs::exists(Native("old/b.txt")));
  EXPECT_FALSE(fs::exists(Native("old/c")));
  EXPECT_TRUE(platform::RemoveFolderTree("old", &why));
  EXPECT_FALSE(fs::exists(Native("old")));
}

// The stage loader reads while the game thread saves: lookups and writes in
// one folder from several threads.
// A save killed before its rename leaves its temporary file; the next save
// of that file removes it. Those of live processes and of other files stay.
TEST_F(ProjectDir, SaveRemovesStaleTemporaryFilesOfItsFile) {
  const pid_t dead = testsupport::GoneProcessId();
  ASSERT_GT(dead, 0);
  const std::string d = std::to_string(dead), live = std::to_string(getppid());
  Touch("s/Save.dat.tmp" + d + "_0");
  Touch("s/Save.dat.tmp" + d + "_17");
  Touch("s/Save.dat.tmp" + live + "_1");
  Touch("s/Other.dat.tmp" + d + "_0");
  Touch("s/Save.dat.tmpx_0");
  ASSERT_TRUE(platform::WriteWholeFileAtomic("s\\Save.dat", "abc", 3));
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(Native("s"))) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"Save.dat", "Save.dat.tmp" + live + "_1", "Other.dat.tmp" + d + "_0",
                                          "Save.dat.tmpx_0"}));
}

// The start-up sweep of a folder removes the temporary files of every save
// whose process is gone, whatever file they were for; those of live
// processes (this one, a second copy) and names that only look alike stay.
TEST_F(ProjectDir, StartupSweepRemovesOnlyStaleSaveTemporaries) {
  const pid_t dead = testsupport::GoneProcessId();
  ASSERT_GT(dead, 0);
  const std::string d = std::to_string(dead), live = std::to_string(getppid()), self = std::to_string(getpid());
  const struct {
    std::string name;
    bool isTemp;
    bool stays;
  } cases[] = {
      {"World1_00.rpl4_791.tmp" + d + "_0", true, false},
      {"Save.dat.tmp" + d + "_12", true, false},
      {"Save.dat.tmp" + live + "_1", true, true},
      {"Save.dat.tmp" + self + "_3", true, true},
      {"Save.dat.tmpx_0", false, true},
      {"Save.dat.tmp" + d, false, true},
      {"Save.dat.tmp" + d + "_", false, true},
      {"Save.dat", false, true},
  };
  for (const auto& c : cases) Touch("s/" + c.name);
  EXPECT_EQ(platform::RemoveStaleSaveTemps("s"), 2);
  for (const auto& c : cases) {
    EXPECT_EQ(fs::exists(Native("s") / c.name), c.stays) << c.name;
    EXPECT_EQ(platform::IsSaveTempName(c.name), c.isTemp) << c.name;
  }
}

TEST_F(ProjectDir, ConcurrentLookupsAndWrites) {
  Touch("Save/Base.dat");
  std::vector<std::thread> threads;
  std::atomic<int> misses{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &misses] {
      for (int i = 0; i < 50; ++i) {
        std::string name = "save\\T" + std::to_string(t) + "_" + std::to_string(i) + ".dat";
        if (!platform::WriteWholeFileAtomic(name, "x", 1)) ++misses;
        if (!platform::IsRegularFile("SAVE\\base.DAT")) ++misses;
        if (!platform::IsRegularFile(name)) ++misses;
        platform::ListFolder("save\\");
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(misses.load(), 0);
  EXPECT_EQ(platform::ListFolder("save").size(), 201u);
}

}  // namespace
