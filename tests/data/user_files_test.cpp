// ctest-label: data
// The player's own files through their loads and saves: a refused file
// (newer, cut short, garbage) is named in the log with its reason and moved
// aside as NAME.refused before its replacement; a save that fails says which file
// and why, and leaves the old file as it was.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/UserFiles.h"
#include "data/DataPaths.h"
#include "data/Option.h"
#include "data/Ranking.h"
#include "data/SaveData.h"
#include "data/System.h"
#include "data/WorldMap.h"
#include "tests/support/DiskFaults.h"
#include "tests/support/SaveGate.h"
#include "tests/support/TestSupport.h"

namespace user_files_test {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {

// One kind of user file: where it lives, and its own load and save.
struct Kind {
  const char* name;
  const char* native;    // inside the project folder
  const char* internal;  // as the log names it
  std::function<bool()> save;
  std::function<bool()> load;
};

// Hands a save over through `save`, waits for it and says whether it was made.
bool Saved(const std::function<bool(platform::SaveOutcome)>& save) {
  bool told = false, made = false;
  const bool handed = save([&](bool ok, const std::string&) {
    told = true;
    made = ok;
  });
  testsupport::FinishSavesHere();
  EXPECT_TRUE(told);
  return handed == made && made;
}

std::vector<Kind> Kinds() {
  return {
      {"options", "user_data/Option.dat", "user_data\\Option.dat",
       [] {
         return Saved([](platform::SaveOutcome told) {
           cOption o;
           o.m_RankName = "new";
           return SaveUserFile(o, kPathTable[PATH_OPTION], told);
         });
       },
       [] {
         cOption o;
         return LoadUserFile(o, kPathTable[PATH_OPTION]) && o.m_RankName == "new";
       }},
      {"story slot", "user_data/story/Story05.dat", "user_data\\story\\Story05.dat",
       [] {
         return Saved([](platform::SaveOutcome told) {
           cSaveData s;
           s.m_Score = 77;
           return s.SaveStory(4, told);
         });
       },
       [] {
         cSaveData s;
         return s.LoadStory(4) && s.m_Score == 77;
       }},
      // The slot list reads every slot the same way.
      {"story slot list", "user_data/story/Story07.dat", "user_data\\story\\Story07.dat",
       [] {
         return Saved([](platform::SaveOutcome told) {
           cSaveData s;
           return s.SaveStory(6, told);
         });
       },
       [] {
         ScanStorySlots(StorySlots);
         return StorySlots[6].m_Exists == 1;
       }},
      {"challenge", "user_data/challenge/Challenge.dat", "user_data\\challenge\\Challenge.dat",
       [] {
         return Saved([](platform::SaveOutcome told) {
           cSaveData s;
           s.m_ChallengeLevel = 2;
           return s.SaveChallenge(told);
         });
       },
       [] {
         cSaveData s;
         return s.LoadChallenge() && s.m_ChallengeLevel == 2;
       }},
      {"ranking", "user_data/free/Stage1.rkg", "user_data\\free\\Stage1.rkg",
       [] {
         return Saved([](platform::SaveOutcome told) {
           cRanking r;
           r.m_Tables[0].m_Rows[0].m_Used = 1;
           r.m_Tables[0].m_Rows[0].m_RankName = "abc";
           return r.Save(2, "Stage1.", 0, 0, 0, told) == 1;
         });
       },
       [] {
         cRanking r;
         return r.Load(2, "Stage1.", 0, 0, 0) == 1 && r.m_Tables[0].m_Rows[0].m_RankName == "abc";
       }},
  };
}

// A damage done to a good file image, and what the reason then says.
struct Damage {
  const char* name;
  Bytes (*apply)(Bytes good);
  const char* reason;
};

const Damage kDamages[] = {
    {"newer",
     [](Bytes b) {
       b[0] = 0x18;  // version 792
       return b;
     },
     "version word: 792 is newer than this program's 791"},
    {"cut short",
     [](Bytes b) {
       b.resize(b.size() - 3);
       return b;
     },
     ", at byte "},
    {"garbage",
     [](Bytes) {
       return Bytes{'x', 'x'};
     },
     "version word: needs 4 bytes, 2 left, at byte 0"},
};

class UserFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    system_.m_ChallengeCount = 3;
    SaveContext() = cSaveContext{&system_, &map_, nullptr, 0, false};
    StorySlots.assign(kStorySlots, cSaveSlot());
  }
  void TearDown() override {
    SaveContext() = cSaveContext{};
    StorySlots.assign(kStorySlots, cSaveSlot());
  }
  fs::path At(const char* native) const { return dir_.path() / native; }
  // The log line that names `file` and holds `text`, or "".
  static std::string LineWith(const testsupport::LogCapture& log, const std::string& file, const std::string& text) {
    for (const std::string& line : log.Lines())
      if (line.find(file) != std::string::npos && line.find(text) != std::string::npos) return line;
    return "";
  }

  testsupport::ProjectFolder dir_{{"user_data/story", "user_data/challenge", "user_data/free"}};
  cSystem system_;
  cWorldMap map_;
};

// Each damage in turn, so the kept copy is always the newest refused file.
TEST_F(UserFiles, RefusedFilesAreLoggedAndKeptWhenSavedOver) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    const fs::path file = At(kind.native);
    const fs::path kept = file.string() + ".refused";
    ASSERT_TRUE(kind.save());
    const Bytes good = testsupport::ReadFileBytes(file);
    ASSERT_TRUE(kind.load());
    for (const Damage& damage : kDamages) {
      SCOPED_TRACE(damage.name);
      testsupport::LogCapture log;
      const Bytes damaged = damage.apply(good);
      testsupport::WriteFileBytes(file, damaged);
      EXPECT_FALSE(kind.load());
      const std::string line = LineWith(log, std::string("User file ") + kind.internal + " refused", damage.reason);
      EXPECT_NE(line, "") << log.Text();
      EXPECT_NE(line.find(std::string(kind.internal) + ".refused"), std::string::npos) << line;
      EXPECT_EQ(testsupport::ReadFileBytes(file), damaged) << "a load leaves the file alone";

      ASSERT_TRUE(kind.save());
      EXPECT_EQ(testsupport::ReadFileBytes(kept), damaged);
      EXPECT_TRUE(kind.load()) << "the new file reads back";
      EXPECT_NE(LineWith(log, std::string(kind.internal) + " refused", "kept as"), "") << log.Text();
    }
  }
}

TEST_F(UserFiles, ReadableAndMissingFilesAreReplacedWithoutACopyOrAWord) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    testsupport::LogCapture log;
    const fs::path file = At(kind.native);
    fs::remove(file);
    EXPECT_FALSE(kind.load());
    ASSERT_TRUE(kind.save());
    ASSERT_TRUE(kind.save());  // over a file it reads
    EXPECT_FALSE(fs::exists(file.string() + ".refused"));
    EXPECT_EQ(log.Text(), "");
  }
}

// A FIFO or a device in a user file's place is refused and said to be kept
// nowhere; a save puts the new file in a FIFO's place.
TEST_F(UserFiles, AFileThatIsNoRegularFileIsNotSaidToBeKept) {
  const Kind kind = Kinds()[0];
  const struct {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
    bool saved;
  } cases[] = {
      {"FIFO", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); }, "file is a FIFO", true},
      {"device", [](const fs::path& f) { fs::create_symlink("/dev/null", f); }, "file is a device", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = At(kind.native);
    fs::remove(file);
    fs::remove(file.string() + ".refused");
    c.make(file);
    testsupport::LogCapture log;
    EXPECT_FALSE(kind.load());
    EXPECT_EQ(log.Text(), std::string("User file ") + kind.internal + " refused (" + c.reason +
                              "): its defaults are used; it is no regular file, so nothing of it is kept.\n");
    if (!c.saved) continue;
    ASSERT_TRUE(kind.save());
    EXPECT_FALSE(fs::exists(file.string() + ".refused"));
    EXPECT_TRUE(kind.load());
  }
}

// A refused file that cannot be kept stays where it is: the save fails
// and says why.
TEST_F(UserFiles, ARefusedFileThatCannotBeKeptIsNotReplaced) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    testsupport::LogCapture log;
    const fs::path file = At(kind.native);
    const Bytes garbage{'x', 'x'};
    testsupport::WriteFileBytes(file, garbage);
    fs::create_directories(file.string() + ".refused" + "/inside");
    EXPECT_FALSE(kind.save());
    EXPECT_EQ(testsupport::ReadFileBytes(file), garbage);
    EXPECT_NE(LastWriteFailure().find("cannot be kept as " + std::string(kind.internal) + ".refused"),
              std::string::npos)
        << LastWriteFailure();
    EXPECT_NE(LineWith(log, std::string("User file ") + kind.internal + " not saved", LastWriteFailure()), "")
        << log.Text();
  }
}

// A refused file with a second name (a hard link to a private file
// outside) is moved aside as it is: the kept file is the outside file's own
// inode, never a copy of its bytes, and the outside file is untouched.
TEST_F(UserFiles, AHardLinkedRefusedFileIsMovedAsideNotCopied) {
  const Kind kind = Kinds()[0];
  testsupport::TempDir outside;
  const fs::path secret = outside.path() / "secret.txt";
  testsupport::WriteFileBytes(secret, {'x', 'x'});
  fs::permissions(secret, fs::perms(0600));
  const fs::path file = At(kind.native);
  fs::remove(file);
  fs::create_hard_link(secret, file);
  struct stat before {};
  ASSERT_EQ(stat(secret.c_str(), &before), 0);
  ASSERT_TRUE(kind.save());
  struct stat kept {};
  ASSERT_EQ(lstat((file.string() + ".refused").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_ino, before.st_ino);
  EXPECT_EQ(testsupport::ReadFileBytes(secret), (Bytes{'x', 'x'}));
  EXPECT_EQ(fs::hard_link_count(file), 1u);
  EXPECT_TRUE(kind.load());
}

// A refused file far over its kind's size limit (1 TB, sparse, for a 64 KiB
// record) is moved aside by a rename on the save worker: the kept file is
// the same inode with its few blocks, never read or copied, and the save
// goes on. The log tells it.
TEST_F(UserFiles, AnOversizedRefusedFileIsMovedAsideUnread) {
  const Kind kind = Kinds()[0];
  const fs::path file = At(kind.native);
  testsupport::MakeSparseFile(file, testsupport::kOneTerabyte);
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  testsupport::LogCapture log;
  ASSERT_TRUE(kind.save()) << LastWriteFailure();
  struct stat kept {};
  ASSERT_EQ(lstat((file.string() + ".refused").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_ino, before.st_ino);
  EXPECT_EQ(static_cast<uint64_t>(kept.st_size), testsupport::kOneTerabyte);
  EXPECT_EQ(kept.st_blocks, before.st_blocks);
  EXPECT_TRUE(kind.load());
  EXPECT_NE(LineWith(log, std::string("User file ") + kind.internal + " refused (file is 1099511627776 bytes, over",
                     std::string("is kept as ") + kind.internal + ".refused before it is saved over."),
            "")
      << log.Text();
  fs::remove(file.string() + ".refused");
}

// A story slot read right after its save, the save worker held: the slot
// list shows it and it loads, at once, from the bytes handed over.
TEST_F(UserFiles, ASlotReadRightAfterItsSaveIsAnsweredAtOnce) {
  testsupport::SaveGate gate;
  cSaveData saved;
  saved.m_Score = 4321;
  ASSERT_TRUE(saved.SaveStory(2));
  ASSERT_TRUE(gate.Taken(1));
  ScanStorySlots(StorySlots);
  EXPECT_EQ(StorySlots[2].m_Exists, 1);
  EXPECT_EQ(StorySlots[2].m_SavedTime.wYear, saved.m_SavedTime.wYear);
  EXPECT_EQ(StorySlots[1].m_Exists, 0);
  cSaveData loaded;
  ASSERT_TRUE(loaded.LoadStory(2));
  EXPECT_EQ(loaded.m_Score, 4321);
  EXPECT_FALSE(fs::exists(At("user_data/story/Story03.dat")));  // the disk has it only later
  gate.Open();
}

// A user file saved again while its first save (which keeps the refused
// file aside) is still being written: the second save returns at once and
// keeps nothing itself, so the kept file is the refused one, not the first
// save's.
TEST_F(UserFiles, ASaveBehindOneBeingWrittenKeepsTheRefusedFileOnce) {
  const fs::path file = At("user_data/Option.dat");
  const Bytes garbage{'x', 'x'};
  testsupport::WriteFileBytes(file, garbage);
  {
    testsupport::SaveGate gate;
    cOption first;
    first.m_RankName = "first";
    ASSERT_TRUE(SaveUserFile(first, kPathTable[PATH_OPTION]));
    ASSERT_TRUE(gate.Taken(1));
    cOption second;
    second.m_RankName = "second";
    ASSERT_TRUE(SaveUserFile(second, kPathTable[PATH_OPTION]));
    gate.Open();
  }
  testsupport::FinishSavesHere();
  EXPECT_EQ(testsupport::ReadFileBytes(file.string() + ".refused"), garbage);
  cOption o;
  ASSERT_TRUE(LoadUserFile(o, kPathTable[PATH_OPTION]));
  EXPECT_EQ(o.m_RankName, "second");
}

// Where the file cannot be written, the save fails, names the file and the
// system's reason in the log, and keeps that reason for a box. These work
// for root too: a folder in place of the file, a file in place of its folder.
TEST_F(UserFiles, SavesThatFailSayWhy) {
  const struct {
    const char* kind;
    void (*breakIt)(const fs::path& file);
    const char* reason;
  } cases[] = {
      {"options", [](const fs::path& f) { fs::create_directories(f / "inside"); }, "Is a directory"},
      {"story slot",
       [](const fs::path& f) {
         fs::remove_all(f.parent_path());
         testsupport::WriteFileBytes(f.parent_path(), {'x'});
       },
       "Not a directory"},
      {"challenge",
       [](const fs::path& f) {
         fs::remove_all(f.parent_path());
         testsupport::WriteFileBytes(f.parent_path(), {'x'});
       },
       "Not a directory"},
      {"ranking", [](const fs::path& f) { fs::create_directories(f / "inside"); }, "Is a directory"},
  };
  const std::vector<Kind> kinds = Kinds();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const Kind* kind = nullptr;
    for (const Kind& k : kinds)
      if (std::string(k.name) == c.kind) kind = &k;
    ASSERT_NE(kind, nullptr);
    testsupport::LogCapture log;
    c.breakIt(At(kind->native));
    EXPECT_FALSE(kind->save());
    EXPECT_NE(LastWriteFailure().find(c.reason), std::string::npos) << LastWriteFailure();
    EXPECT_NE(LineWith(log, std::string("User file ") + kind->internal + " not saved: ", c.reason), "") << log.Text();
  }
}

// A save whose folder flush fails after its rename holds the new bytes: it
// is told made (so the game's "saved" sound and slot list follow it), and
// the log says it is saved but not made durable, and why; never "not saved".
TEST_F(UserFiles, ASaveNotMadeDurableIsToldMadeWithAWarning) {
  for (const Kind& kind : Kinds()) {
    SCOPED_TRACE(kind.name);
    testsupport::LogCapture log;
    fs::remove(At(kind.native));
    {
      testsupport::DiskFaultScope fault(platform::DiskCall::Sync, EIO, 1, testsupport::DiskTarget::Folder);
      EXPECT_TRUE(kind.save());
      EXPECT_EQ(fault.Met(), 1);
    }
    EXPECT_TRUE(kind.load());
    EXPECT_EQ(LastWriteFailure(), "");
    EXPECT_EQ(log.Text(), std::string("User file ") + kind.internal + " saved, not made durable: Input/output error\n");
  }
}

}  // namespace

}  // namespace user_files_test
