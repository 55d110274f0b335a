// ctest-label: paths
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "data/DataPaths.h"
#include "data/Wording.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/FolderWatch.h"
#include "tests/support/TestSupport.h"

// The file's own namespace keeps its helpers apart from other test files compiled with it.
namespace datapaths_test {

namespace fs = std::filesystem;

namespace {

template <typename T, size_t N>
constexpr size_t Count(T (&)[N]) {
  return N;
}

std::string Utf8(const char* cp932) { return platform::Cp932ToUtf8(cp932); }

TEST(DataTables, SizesAndEntries) {
  EXPECT_EQ(Count(kPathTable), 48u);
  EXPECT_EQ(Count(kExtTable), 4u);
  EXPECT_EQ(Count(kFontFaceTable), 123u);

  EXPECT_STREQ(kPathTable[PATH_DATA], "data\\");
  EXPECT_STREQ(kPathTable[PATH_DEFAULT], "default\\");
  EXPECT_STREQ(kPathTable[PATH_COMMON_PALETTE], "data\\CommonPalette.cplt4");
  EXPECT_STREQ(kPathTable[12], "default\\stg4\\Default.stg4_***");
  EXPECT_STREQ(kPathTable[PATH_DB_BGM], "data\\database\\Bgm.dat");
  EXPECT_STREQ(kPathTable[PATH_SYSTEM], "data\\System.dat");
  EXPECT_STREQ(kPathTable[PATH_CHALLENGE_STAGE_PREFIX], "data\\stg4\\c");
  EXPECT_STREQ(kPathTable[PATH_STORY_SLOT], "user_data\\story\\Story");
  EXPECT_STREQ(kPathTable[PATH_CHALLENGE], "user_data\\challenge\\Challenge.dat");
  EXPECT_STREQ(kPathTable[47], "user_data\\Window.dat");

  EXPECT_STREQ(kExtTable[EXT_COMMON_PALETTE], "cplt4");
  EXPECT_STREQ(kExtTable[EXT_STAGE], "stg4");
  EXPECT_STREQ(kExtTable[EXT_RANKING], "rkg");

  struct {
    int index;
    const char* utf8;
  } faces[] = {
      {0, "System"},    {24, "Courier New"},    {59, "ＭＳ ゴシック"}, {60, "ＭＳ Ｐゴシック"},   {63, "ＭＳ Ｐ明朝"},
      {86, "HGｺﾞｼｯｸE"}, {96, "HG正楷書体-PRO"}, {100, "メイリオ"},     {119, "HGS創英ﾌﾟﾚｾﾞﾝｽEB"}, {121, "Sydnie"},
      {122, ""},
  };
  for (const auto& f : faces) EXPECT_EQ(Utf8(GetFontFace(f.index)), f.utf8) << f.index;
  EXPECT_STREQ(GetFontFace(-1), "");
  EXPECT_STREQ(GetFontFace(123), "");
  for (int i = 0; i < 122; ++i) EXPECT_NE(kFontFaceTable[i][0], '\0') << i;
}

TEST(DataTables, WordingTablesEndWithAnEmptyText) {
  struct {
    const char* const* table;
    size_t size;
    int spot;
    const char* utf8;
  } tables[] = {
      {kNodeKindWords, Count(kNodeKindWords), 0, "ワールド"},
      {kAfterClearWords, Count(kAfterClearWords), 1, "2周目へ突入"},
      {kColourModeWords, Count(kColourModeWords), 1, "1677万色(24bit) カラーパレットなし"},
      {kPaletteDepthWords, Count(kPaletteDepthWords), 2, "8bit(256色)"},
      {kFullColourDepthWords, Count(kFullColourDepthWords), 1, "16bit(32768色)"},
      {kComparisonWords, Count(kComparisonWords), 7, "の倍数でない"},
      {kArithmeticWords, Count(kArithmeticWords), 5, "÷ X の余り"},
      {kConditionWords, Count(kConditionWords), 1, "でないなら"},
      {kCharaVariableWords, Count(kCharaVariableWords), 7, "8 キャラ変数-8"},
      {kColourWords, Count(kColourWords), 9, "4色"},
  };
  size_t sizes[] = {4, 4, 3, 4, 3, 9, 8, 3, 9, 11};
  for (size_t t = 0; t < std::size(tables); ++t) {
    EXPECT_EQ(tables[t].size, sizes[t]) << t;
    EXPECT_STREQ(tables[t].table[tables[t].size - 1], "") << t;
    for (size_t i = 0; i + 1 < tables[t].size; ++i) EXPECT_NE(tables[t].table[i][0], '\0') << t << ":" << i;
    EXPECT_EQ(Utf8(tables[t].table[tables[t].spot]), tables[t].utf8) << t;
  }
}

class DefaultData : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetMessageBoxHandler([this](const std::string& text, const std::string& caption, unsigned type) {
      ++questions_;
      text_ = text;
      caption_ = caption;
      type_ = type;
      return answer_;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxHandler(nullptr);
    platform::SetCopyFaultHook(nullptr);
  }
  fs::path Native(const std::string& rel) const { return dir_.Native(rel); }
  void Write(const std::string& rel, const std::string& text) const {
    fs::create_directories(Native(rel).parent_path());
    std::ofstream(Native(rel), std::ios::binary) << text;
  }
  // Relative path -> contents of every file below `top`.
  std::map<std::string, std::string> Tree(const std::string& top) const {
    std::map<std::string, std::string> files;
    if (!fs::exists(Native(top))) return files;
    for (auto& e : fs::recursive_directory_iterator(Native(top))) {
      std::string rel = fs::relative(e.path(), Native(top)).string();
      if (e.is_directory()) {
        files[rel + "/"] = "";
      } else {
        auto b = testsupport::ReadFileBytes(e.path());
        files[rel] = std::string(b.begin(), b.end());
      }
    }
    return files;
  }
  void MakeDefault() const {
    Write("default/System.dat", "system");
    Write("default/database/Bgm.dat", "bgm");
    Write("default/stg4/\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xBC\xE3\x82\xB8.stg4_001", "stage");  // ステージ.stg4_001
    fs::create_directories(Native("default/work"));
  }
  testsupport::ProjectFolder dir_;
  int answer_ = platform::IDYES;
  int questions_ = 0;
  std::string text_, caption_;
  unsigned type_ = 0;
};

TEST_F(DefaultData, PresentDataAsksNothing) {
  fs::create_directories(Native("Data"));  // any case
  EXPECT_EQ(CreateDefaultData(), DataFolder::Present);
  EXPECT_EQ(questions_, 0);
}

TEST_F(DefaultData, NeitherFolderFailsWithoutAQuestion) {
  EXPECT_EQ(CreateDefaultData(), DataFolder::NoDefault);
  EXPECT_EQ(questions_, 0);
  Write("default", "a file, not a folder");
  EXPECT_EQ(CreateDefaultData(), DataFolder::NoDefault);
  EXPECT_EQ(questions_, 0);
}

TEST_F(DefaultData, YesCopiesTheWholeTree) {
  MakeDefault();
  auto before = Tree("default");
  ASSERT_EQ(CreateDefaultData(), DataFolder::Made);
  EXPECT_EQ(questions_, 1);
  EXPECT_EQ(Utf8(text_.c_str()), "データが存在しません！デフォルトデータを作成しますか？\n");
  EXPECT_EQ(Utf8(caption_.c_str()), "デフォルトデータ作成の確認");
  EXPECT_EQ(type_ & 0xF, platform::MB_YESNO);
  EXPECT_EQ(Tree("data"), before);
  EXPECT_EQ(Tree("default"), before);
  EXPECT_FALSE(fs::exists(Native("data.partial")));
  // The next start finds data\ and asks nothing.
  EXPECT_EQ(CreateDefaultData(), DataFolder::Present);
  EXPECT_EQ(questions_, 1);
}

// Where nobody could answer (drawn off screen), the question is not put and
// the answer is Yes.
TEST_F(DefaultData, NotAskingCopiesAsYesDoes) {
  MakeDefault();
  answer_ = platform::IDNO;
  ASSERT_EQ(CreateDefaultData(false), DataFolder::Made);
  EXPECT_EQ(questions_, 0);
  EXPECT_EQ(Tree("data"), Tree("default"));
}

TEST_F(DefaultData, NoLeavesEverythingAloneAndSaysItWasDeclined) {
  MakeDefault();
  answer_ = platform::IDNO;
  std::string why = "untouched";
  EXPECT_EQ(CreateDefaultData(true, &why), DataFolder::Declined);
  EXPECT_EQ(questions_, 1);
  EXPECT_EQ(why, "untouched");
  EXPECT_FALSE(fs::exists(Native("data")));
  EXPECT_FALSE(fs::exists(Native("data.partial")));
  // The box then says the copy was declined, not that default\ is at fault.
  EXPECT_EQ(Utf8(kDataFolderDeclined),
            "「data」フォルダを作成しませんでした。\n「default」フォルダからのコピーが取り消されました。");
}

TEST_F(DefaultData, FailedCopyLeavesNoDataAndKeepsDefault) {
  MakeDefault();
  auto before = Tree("default");
  // Fail on the last file copied, after others are in place.
  platform::SetCopyFaultHook([](const std::string& file) { return file.find("stg4_001") != std::string::npos; });
  std::string why;
  EXPECT_EQ(CreateDefaultData(true, &why), DataFolder::CopyFailed);
  EXPECT_EQ(why, Native("default/stg4/\xE3\x82\xB9\xE3\x83\x86\xE3\x83\xBC\xE3\x82\xB8.stg4_001").string() +
                     " cannot be copied");
  EXPECT_FALSE(fs::exists(Native("data")));
  EXPECT_FALSE(fs::exists(Native("data.partial")));
  EXPECT_EQ(Tree("default"), before);
  EXPECT_EQ(Utf8(kDefaultDataFailed),
            "「data」フォルダの作成に失敗…\n「default」フォルダに問題がある可能性があります。");

  // A later attempt starts afresh from the leftover-free state.
  platform::SetCopyFaultHook(nullptr);
  EXPECT_EQ(CreateDefaultData(), DataFolder::Made);
  EXPECT_EQ(Tree("data"), before);
}

// Each step of the copy that fails keeps its reason to the box: the last
// rename's too. The copy's own calls, interrupted, are made again.
TEST_F(DefaultData, AFailedStepOfTheCopyIsToldWithItsReason) {
  const struct {
    const char* name;
    platform::DiskCall call;
    int answer;
    std::string why;  // empty: the copy is made
  } cases[] = {
      {"rename, EIO", platform::DiskCall::Rename, EIO, "data.partial cannot be renamed to data: Input/output error"},
      {"rename, ENOSPC", platform::DiskCall::Rename, ENOSPC,
       "data.partial cannot be renamed to data: No space left on device"},
      {"flush, EIO", platform::DiskCall::SyncFileSystem, EIO, "data.partial not made durable: Input/output error"},
      {"rename, interrupted", platform::DiskCall::Rename, EINTR, ""},
      {"flush, interrupted", platform::DiskCall::SyncFileSystem, EINTR, ""},
      {"reads cut short", platform::DiskCall::Read, platform::kShortCount, ""},
  };
  MakeDefault();
  const auto before = Tree("default");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Native("data"));
    std::string why;
    DataFolder made;
    {
      testsupport::DiskFaultScope fault(c.call, c.answer, c.answer == platform::kShortCount ? -1 : 1);
      made = CreateDefaultData(false, &why);
      EXPECT_GE(fault.Met(), 1);
    }
    EXPECT_FALSE(fs::exists(Native("data.partial")));
    if (c.why.empty()) {
      EXPECT_EQ(made, DataFolder::Made);
      EXPECT_EQ(Tree("data"), before);
    } else {
      EXPECT_EQ(made, DataFolder::CopyFailed);
      // A failed flush names the copy by its native path.
      EXPECT_EQ(why, c.why.starts_with("data.partial not") ? dir_.str() + "/" + c.why : c.why);
      EXPECT_FALSE(fs::exists(Native("data")));
    }
  }
}

// A listing of default\'s folders that fails fails the copy, by the folder's
// name and the reason, while it is weighed and while it is copied: the data
// folder is never made short, none is left, and the next start makes it whole. An
// interrupted listing is made again and the copy is whole.
TEST_F(DefaultData, AFolderListingThatFailsFailsTheCopyByItsName) {
  MakeDefault();
  const auto before = Tree("default");
  const std::string defaultFolder = fs::canonical(Native("default")).string();
  // readdir's calls, with "." and ".." and the one that tells the end: the
  // weighing lists default (4 entries, 7 calls), database, stg4 (4 each)
  // and work (3): 18; the copy then lists default (7) and database.
  const struct {
    const char* name;
    int answer;
    int skip;
    std::string why;  // after the project's native path and "/"; empty: the copy is made
  } cases[] = {
      {"default weighed, EIO", EIO, 0, "default cannot be listed (Input/output error)"},
      {"default/database weighed, EIO", EIO, 8, "default/database cannot be listed (Input/output error)"},
      {"default/database copied, EIO", EIO, 26, "default/database cannot be listed (Input/output error)"},
      {"default copied, EIO, halfway", EIO, 21, "default cannot be listed (Input/output error)"},
      {"default weighed, interrupted", EINTR, 3, ""},
      {"default/database copied, interrupted", EINTR, 26, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Native("data"));
    std::string why;
    DataFolder made;
    {
      testsupport::DiskFaultScope fault(platform::DiskCall::List, c.answer, 1, c.skip, defaultFolder);
      made = CreateDefaultData(false, &why);
      EXPECT_EQ(fault.Met(), 1);
    }
    EXPECT_FALSE(fs::exists(Native("data.partial")));
    EXPECT_EQ(Tree("default"), before);
    if (c.why.empty()) {
      EXPECT_EQ(made, DataFolder::Made);
      EXPECT_EQ(Tree("data"), before);
    } else {
      EXPECT_EQ(made, DataFolder::CopyFailed);
      EXPECT_EQ(why, dir_.str() + "/" + c.why);
      EXPECT_FALSE(fs::exists(Native("data")));
      // The next start makes it whole.
      EXPECT_EQ(CreateDefaultData(false), DataFolder::Made);
      EXPECT_EQ(Tree("data"), before);
    }
  }
}

TEST_F(DefaultData, LeftoverOfAnInterruptedCopyIsReplaced) {
  MakeDefault();
  Write("data.partial/stale.txt", "old");
  ASSERT_EQ(CreateDefaultData(), DataFolder::Made);
  EXPECT_FALSE(fs::exists(Native("data/stale.txt")));
  EXPECT_EQ(Tree("data"), Tree("default"));
}

// A default folder from a stranger's archive, copied without a question (as
// headless): a link, a FIFO, a tree deeper than any project, or the default
// folder itself a link. Each is refused by the entry's name and its reason,
// without a hang (the copy runs in a child) and without reading or changing
// anything outside; no data folder, nor a partial one, is left. A leftover
// partial copy that is a link to a folder outside is removed as the link.
TEST_F(DefaultData, HostileDefaultFoldersAreRefusedByEntry) {
  testsupport::TempDir outside;
  const fs::path secret = outside.path() / "secret.txt";
  std::ofstream(secret, std::ios::binary) << "private";
  fs::permissions(secret, fs::perms(0600));
  // 33 folders below default\ (a project never goes more than 32 entries deep).
  std::string deep = "default";
  for (int i = 0; i < 33; ++i) deep += "/d";
  const struct {
    const char* name;
    std::function<void()> make;
    std::string why;  // after the project's native path and "/"
  } cases[] = {
      {"a link", [&] { fs::create_symlink(secret, Native("default/stg4/Linked.stg4_000")); },
       "default/stg4/Linked.stg4_000 is a symbolic link"},
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(Native("default/database/Fifo.dat").c_str(), 0644), 0); },
       "default/database/Fifo.dat is a FIFO"},
      {"a deep tree", [&] { fs::create_directories(Native(deep)); }, deep + " lies too deep"},
      {"a linked default folder",
       [&] {
         fs::rename(Native("default"), Native("real-default"));
         fs::create_symlink(outside.path(), Native("default"));
       },
       "default is no folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(Native("default"));
    fs::remove_all(Native("real-default"));
    MakeDefault();
    c.make();
    const auto outsideBefore = testsupport::FolderSnapshot(outside.path());
    testsupport::FolderWatch watch;
    ASSERT_TRUE(watch.Add(outside.path()));
    const std::string want = dir_.path().string() + "/" + c.why;
    const int result = testsupport::RunInChild(
        [&] {
          std::string why;
          if (CreateDefaultData(false, &why) != DataFolder::CopyFailed) return 1;
          return why == want ? 0 : 2;
        },
        60);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(fs::exists(Native("data")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Native("data.partial"))));
    EXPECT_EQ(watch.Events(), std::vector<std::string>{});
    EXPECT_EQ(testsupport::FolderSnapshot(outside.path()), outsideBefore);
    EXPECT_EQ(questions_, 0);
  }

  // A tree as deep as a project may be is copied whole, over a leftover
  // partial copy that is a link to a folder outside.
  fs::remove_all(Native("default"));
  fs::remove_all(Native("real-default"));
  MakeDefault();
  // 31 folders and a file: 32 entries deep.
  const std::string deepest = deep.substr(0, deep.size() - 4);
  Write(deepest + "/bottom.txt", "bottom");
  fs::create_symlink(outside.path(), Native("data.partial"));
  const auto outsideBefore = testsupport::FolderSnapshot(outside.path());
  ASSERT_EQ(CreateDefaultData(false), DataFolder::Made);
  EXPECT_EQ(Tree("data"), Tree("default"));
  EXPECT_EQ(Tree("data").count(deepest.substr(std::string("default/").size()) + "/bottom.txt"), 1u);
  EXPECT_EQ(testsupport::FolderSnapshot(outside.path()), outsideBefore);
}

}  // namespace

}  // namespace datapaths_test
