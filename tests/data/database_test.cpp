// ctest-label: data
#include "data/Database.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "data/FlowCmd.h"
#include "data/ReadContext.h"
#include "platform/CodePage.h"
#include "tests/data/database_test_bytes.h"

// The file's own namespace keeps its helpers apart from other test files compiled with it.
namespace database_test {

namespace {
using dbtest::FileBytes;
using dbtest::Project;

// A sword command's time as a stage read takes it: the sword type's frame
// durations from the read context, summed.
int SwordTimeOf(const cDatabase& db, int swordType) {
  // The context is filled afresh from the database on each call, so the result follows the current
  // sword types; SwordTime then adds up whatever durations the context gives for the type.
  cReadContext context;
  FillReadContext(db, context);
  return SwordTime(context.swordFrameDurations(swordType));
}

// " の読み込みに失敗しました！"
const std::string kFailedTail =
    " \x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94\x73\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x49";
// "ソフトより上位のバージョンのファイルは使用できません。"
const std::string kNewerLine =
    "\x83\x5C\x83\x74\x83\x67\x82\xE6\x82\xE8\x8F\xE3\x88\xCA\x82\xCC\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93\x82\xCC"
    "\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCD\x8E\x67\x97\x70\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42";

// DbList::Count lies one past the last list, so each loop from 0 to kLists - 1 visits every list
// once.
constexpr int kLists = static_cast<int>(DbList::Count);

DbList ListAt(int i) { return static_cast<DbList>(i); }

// Lowest byte first, as the version word at the head of each file is read; e.g. 792 = 0x318 gives
// 0x18, 0x03, 0x00, 0x00.
std::vector<unsigned char> U32Bytes(uint32_t v) {
  return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v >> 16),
          static_cast<unsigned char>(v >> 24)};
}

// A database whose every list differs from the defaults, so a load that
// replaces a list can be told from one that does not.
cDatabase DistinctDatabase() {
  // Every size differs from the constructor's (1 anime set, 2 animes, 2 of most others, 1 sword
  // type). The kinds 5 and 6 on element 0 differ both from the default 1 and from the 0 that
  // loading forces.
  cDatabase db;
  db.m_AnimeSets.resize(2);
  db.m_AnimeSets[1].m_Name = "set1";
  db.m_AnimeList.resize(5);
  db.m_AnimeList[4].m_Name = "anime4";
  db.m_BmpCharaExcs.resize(3);
  db.m_BmpCharaExcs[2].m_DrawValue1 = 1;
  db.m_SwordTypes.resize(3);
  db.m_Effects.resize(3);
  db.m_CharaEffects.resize(3);
  db.m_CharaEffects[0].m_EffectKind = 5;
  db.m_ScrEffects.resize(3);
  db.m_ScrEffects[0].m_EffectKind = 6;
  db.m_Pictures.resize(3);
  db.m_Sounds.resize(3);
  db.m_Bgms.resize(3);
  return db;
}

// Later tests compare against these defaults, e.g. the lists a stopped load never reached must
// still serialize like a default-built database.
TEST(Database, DefaultsAsTheConstructorMakesThem) {
  cDatabase db;
  ASSERT_EQ(db.m_AnimeSets.size(), 1u);
  EXPECT_EQ(db.m_AnimeSets[0].m_Animes.size(), 4u);
  ASSERT_EQ(db.m_AnimeList.size(), 2u);
  EXPECT_EQ(db.m_AnimeList[0].m_Name, "\x82\xC8\x82\xB5");  // なし
  EXPECT_EQ(db.m_AnimeList[1].m_Name,
            "\x83\x41\x83\x4E\x83\x56\x83\x87\x83\x93"
            "A");  // アクションA
  ASSERT_EQ(db.m_BmpCharaExcs.size(), 2u);
  EXPECT_EQ(db.m_BmpCharaExcs[1].m_DrawValue1, 0);
  EXPECT_EQ(db.m_BmpCharaExcs[1].m_DrawValue2, 2);
  ASSERT_EQ(db.m_SwordTypes.size(), 1u);
  ASSERT_EQ(db.m_SwordTypes[0].m_SwordFrames.size(), 1u);
  EXPECT_EQ(db.m_SwordTypes[0].m_SwordFrames[0].m_Param3, 1);
  EXPECT_EQ(db.m_SwordTypes[0].m_SwordFrames[0].m_Param7, 1);
  ASSERT_EQ(db.m_Effects.size(), 2u);
  EXPECT_EQ(db.m_Effects[1].m_EffectW, 32);
  EXPECT_EQ(db.m_Effects[1].m_EffectH, 32);
  ASSERT_EQ(db.m_Effects[1].m_EffectFrames.size(), 1u);
  EXPECT_EQ(db.m_Effects[1].m_EffectFrames[0].m_Duration, 1);
  ASSERT_EQ(db.m_CharaEffects.size(), 2u);
  ASSERT_EQ(db.m_ScrEffects.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(db.m_CharaEffects[static_cast<size_t>(i)].m_EffectKind, 1);
    EXPECT_EQ(db.m_ScrEffects[static_cast<size_t>(i)].m_EffectKind, 1);
  }
  EXPECT_EQ(db.m_Pictures.size(), 2u);
  EXPECT_EQ(db.m_Sounds.size(), 2u);
  EXPECT_EQ(db.m_Bgms.size(), 2u);
}

// Each list has its own file in the project's database folder; a list that
// took another list's entry would read and overwrite that file.
TEST(Database, EachListHasItsOwnFile) {
  const struct {
    DbList list;
    const char* path;
  } cases[] = {
      {DbList::AnimeSet, "data\\database\\AnimeSet.dat"},
      {DbList::Anime, "data\\database\\Anime.dat"},
      {DbList::BmpCharaExc, "data\\database\\Bmp_CharaExc.dat"},
      {DbList::SwordType, "data\\database\\SwordType.dat"},
      {DbList::Effect, "data\\database\\Effect.dat"},
      {DbList::CharaEffect, "data\\database\\CharaEffect.dat"},
      {DbList::ScrEffect, "data\\database\\ScrEffect.dat"},
      {DbList::Picture, "data\\database\\Picture.dat"},
      {DbList::Sound, "data\\database\\Sound.dat"},
      {DbList::Bgm, "data\\database\\Bgm.dat"},
  };
  // The build fails if DbList gains a list without a row here.
  static_assert(std::size(cases) == kLists);
  for (const auto& c : cases) EXPECT_STREQ(DbFilePath(c.list), c.path);
  // DbList::Count is not a list and maps to no file path.
  EXPECT_STREQ(DbFilePath(DbList::Count), "");
}

TEST(Database, DefaultPictureFileBytes) {
  cDatabase db;
  // version 791, two elements of {one field: tag 0; two empty strings}
  FileBytes expected(791);
  // The default database holds two pictures, so the element count that follows the version word is
  // 2.
  expected.U32(2);
  for (int i = 0; i < 2; ++i) expected.Ints({0}).Strings({"", ""});
  EXPECT_EQ(db.ListToBytes(DbList::Picture), expected.bytes());
}

TEST(Database, DefaultsWrittenReadBackAndWrittenAgain) {
  Project project;
  cDatabase written;
  // Save writes every list into the Project's temporary data\database folder. The files are
  // captured before any load so the bytes read back can be compared with them.
  ASSERT_TRUE(written.Save());
  std::vector<std::vector<unsigned char>> files;
  for (int i = 0; i < kLists; ++i) files.push_back(project.Read(DbFilePath(ListAt(i))));

  // Loading into a database whose lists all differ, one of them emptied, shows that Load replaces
  // each list wholly instead of merging into it.
  cDatabase read = DistinctDatabase();
  read.m_CharaEffects.clear();
  ASSERT_TRUE(read.Load());
  // No box was recorded, so every file was read.
  EXPECT_TRUE(project.boxes.empty());

  // Loading makes element 0 of the effect lists "no effect"; otherwise the
  // lists read back equal and write out byte for byte the same.
  cDatabase expected;
  // FixAfterLoad gives a fresh default the same change Load makes, so expected differs from the
  // defaults only in element 0 of the effect lists.
  expected.FixAfterLoad();
  for (int i = 0; i < kLists; ++i) {
    SCOPED_TRACE(DbFilePath(ListAt(i)));
    EXPECT_EQ(read.Count(ListAt(i)), expected.Count(ListAt(i)));
    EXPECT_EQ(read.ListToBytes(ListAt(i)), expected.ListToBytes(ListAt(i)));
    // The effect lists are skipped because their files were written before element 0 was set to
    // kind 0, so the saved bytes still hold kind 1.
    if (ListAt(i) != DbList::CharaEffect && ListAt(i) != DbList::ScrEffect) {
      EXPECT_EQ(read.ListToBytes(ListAt(i)), files[static_cast<size_t>(i)]);
    }
  }
  EXPECT_EQ(read.m_AnimeSets[0].m_Animes[3].m_Name, written.m_AnimeSets[0].m_Animes[3].m_Name);
  EXPECT_EQ(read.m_BmpCharaExcs[1].m_DrawValue2, 2);
  EXPECT_EQ(read.m_CharaEffects[0].m_EffectKind, 0);
  EXPECT_EQ(read.m_CharaEffects[1].m_EffectKind, 1);

  // A saved and reloaded database is stable.
  ASSERT_TRUE(read.Save());
  cDatabase again;
  ASSERT_TRUE(again.Load());
  for (int i = 0; i < kLists; ++i) EXPECT_EQ(again.ListToBytes(ListAt(i)), read.ListToBytes(ListAt(i)));
}

TEST(Database, MissingSwordTypeStopsTheLoad) {
  Project project;
  cDatabase source = DistinctDatabase();
  ASSERT_TRUE(source.Save());
  std::string native;
  // ToNativePath turns the backslash path inside the project into the host's path, so
  // std::filesystem can remove the file.
  ASSERT_TRUE(platform::ToNativePath("data\\database\\SwordType.dat", native));
  ASSERT_TRUE(std::filesystem::remove(native));

  cDatabase db;
  // Load stops at the first list it cannot read and returns false.
  EXPECT_FALSE(db.Load());
  ASSERT_EQ(project.boxes.size(), 1u);
  EXPECT_EQ(project.boxes[0], "data\\database\\SwordType.dat" + kFailedTail + "\nfile missing");
  // The log holds the same message, so the box's text is converted with Cp932ToUtf8 before it is
  // searched for.
  EXPECT_NE(project.log.Text().find(platform::Cp932ToUtf8("data\\database\\SwordType.dat" + kFailedTail)),
            std::string::npos);
  // The lists before it were read ...
  EXPECT_EQ(db.m_AnimeSets.size(), 2u);
  EXPECT_EQ(db.m_AnimeList.size(), 5u);
  EXPECT_EQ(db.m_AnimeList[4].m_Name, "anime4");
  EXPECT_EQ(db.m_BmpCharaExcs.size(), 3u);
  // ... it and the later ones keep their defaults, untouched by the fix-up.
  cDatabase defaults;
  // Lists from SwordType on were never read. Their bytes equal a default database's, and element 0
  // of the effect lists still has kind 1, since FixAfterLoad did not run.
  for (int i = static_cast<int>(DbList::SwordType); i < kLists; ++i)
    EXPECT_EQ(db.ListToBytes(ListAt(i)), defaults.ListToBytes(ListAt(i))) << DbFilePath(ListAt(i));
}

TEST(Database, NewerSoundFileIsRefusedWithTheTwoLineMessage) {
  Project project;
  cDatabase source = DistinctDatabase();
  ASSERT_TRUE(source.Save());
  std::vector<unsigned char> sound = project.Read("data\\database\\Sound.dat");
  std::vector<unsigned char> v792 = U32Bytes(792);
  // The version word at the head is overwritten with 792, one above the 791 the writer stores.
  std::copy(v792.begin(), v792.end(), sound.begin());
  project.Write("data\\database\\Sound.dat", sound);

  cDatabase db;
  EXPECT_FALSE(db.Load());
  ASSERT_EQ(project.boxes.size(), 1u);
  // The two lines, then the reader's reason naming the newer version.
  const std::string head = "data\\database\\Sound.dat" + kFailedTail + "\n" + kNewerLine + "\n";
  // rfind(head, 0) == 0 tests that the box's text starts with head.
  EXPECT_EQ(project.boxes[0].rfind(head, 0), 0u) << project.boxes[0];
  EXPECT_NE(project.boxes[0].find("792", head.size()), std::string::npos) << project.boxes[0];
  // Project resets NewerFile to 0, so this 1 comes from the refusal of Sound.dat.
  EXPECT_EQ(NewerFile, 1);
  // Pictures come before Sound and kept the source's 3 elements. Sound and Bgm kept their default
  // 2.
  EXPECT_EQ(db.m_Pictures.size(), 3u);
  EXPECT_EQ(db.m_Sounds.size(), 2u);
  EXPECT_EQ(db.m_Bgms.size(), 2u);
}

TEST(Database, MissingFileAfterARefusedNewerOneGetsTheOneLineMessage) {
  Project project;
  NewerFile = 1;  // left over from an earlier refused file
  cDatabase db;
  EXPECT_FALSE(db.Load());
  ASSERT_EQ(project.boxes.size(), 1u);
  // Even with NewerFile already 1, a missing file gets no second line: that line belongs only to a
  // file refused as newer.
  EXPECT_EQ(project.boxes[0], "data\\database\\AnimeSet.dat" + kFailedTail + "\nfile missing");
}

TEST(Database, BrokenFilesAreRefusedAndLeaveTheListAlone) {
  struct Case {
    const char* what;
    DbList list;
    std::vector<unsigned char> bytes;
  };
  // Each image breaks the layout in one way. Counts such as 0xFFFFFFFF or 0x10000000 ask for far
  // more elements than the bytes could hold, and each must be refused without changing the list.
  std::vector<Case> cases = {
      {"count beyond the file", DbList::Anime, FileBytes(791).U32(0xFFFFFFFFu).bytes()},
      {"count with too few bytes", DbList::Picture, FileBytes(791).U32(3).Ints({0}).Strings({"a", "b"}).bytes()},
      {"body cut short", DbList::Sound, FileBytes(791).U32(1).Ints({0}).I32(2).I32(5).bytes()},
      {"string length beyond the file", DbList::Bgm, FileBytes(791).U32(1).Ints({0}).I32(2).I32(1000).I32(1).bytes()},
      {"surplus field entries", DbList::Picture, FileBytes(791).U32(1).Ints({0, 0}).Strings({"", ""}).bytes()},
      {"surplus strings", DbList::Picture, FileBytes(791).U32(1).Ints({0}).Strings({"", "", ""}).bytes()},
      {"negative field count", DbList::Picture, FileBytes(791).U32(1).I32(-1).Strings({"", ""}).bytes()},
      {"frame count beyond the file", DbList::SwordType,
       FileBytes(791).U32(1).Ints({0}).Strings({"", "", ""}).U32(0x10000000u).bytes()},
      {"animation count beyond the file", DbList::AnimeSet,
       FileBytes(791).U32(1).Ints({4, 8, 0}).Strings({"s"}).U32(0x7FFFFFFFu).bytes()},
      {"no count", DbList::Effect, FileBytes(791).bytes()},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh database, so a change left by one case cannot hide in the next.
    cDatabase db = DistinctDatabase();
    std::vector<unsigned char> before = db.ListToBytes(c.list);
    EXPECT_FALSE(db.LoadListFromBytes(c.list, c.bytes));
    // Equal serialized bytes show that a refused load left the list exactly as it was.
    EXPECT_EQ(db.ListToBytes(c.list), before);
  }
}

TEST(Database, BrokenFileStopsTheLoadWithTheOneLineMessage) {
  Project project;
  cDatabase source;
  ASSERT_TRUE(source.Save());
  // An element count of 0xFFFFFFFF with no bytes after it, which the reader refuses.
  project.Write("data\\database\\Anime.dat", FileBytes(791).U32(0xFFFFFFFFu).bytes());
  cDatabase db;
  EXPECT_FALSE(db.Load());
  ASSERT_EQ(project.boxes.size(), 1u);
  // The one-line message, then the reader's reason below it.
  const std::string head = "data\\database\\Anime.dat" + kFailedTail + "\n";
  EXPECT_EQ(project.boxes[0].rfind(head, 0), 0u) << project.boxes[0];
  // Something follows the head: the reader's reason.
  EXPECT_GT(project.boxes[0].size(), head.size());
  // The Anime list keeps its two default entries.
  EXPECT_EQ(db.m_AnimeList.size(), 2u);
}

TEST(Database, ListsTakeTheFileCountReusingExistingElements) {
  // 1 is fewer than the default two and 5 is more, so the list is checked both shrinking and
  // growing.
  for (uint32_t count : {1u, 5u}) {
    FileBytes f(791);
    f.U32(count);
    // options 2, 1 and 2 bytes wide; no frames
    for (uint32_t i = 0; i < count; ++i) f.I32(3).I16(3).I8(4).I16(5).Strings({"n"}).U32(0);
    cDatabase db;
    ASSERT_TRUE(db.LoadListFromBytes(DbList::Anime, f.bytes()));
    EXPECT_EQ(db.m_AnimeList.size(), count);
    EXPECT_TRUE(db.m_AnimeList.back().m_Frames.empty());
    // At count 5 the last element is a new one, and it still takes 4 from the file's one-byte
    // option.
    EXPECT_EQ(db.m_AnimeList.back().m_Option2, 4);
  }
}

TEST(Database, PictureTagIsClearedBelow153) {
  // 150 and 152 fall on either side of the tag's first appearance at 151, 153 is where its value
  // is first kept, and 791 is the current version.
  for (uint32_t version : {150u, 152u, 153u, 791u}) {
    SCOPED_TRACE(version);
    FileBytes f(version);
    f.U32(2);
    for (int i = 0; i < 2; ++i) {
      // Files before 151 carry no field for the tag, so the field list is empty.
      if (version >= 151)
        f.Ints({77});
      else
        f.Ints({});
      f.Strings({"pic", "bmp\\picture\\a.bmp"});
    }
    cDatabase db;
    // Element 1 already holds a tag, which shows that an old file clears it rather than keeping
    // it.
    db.m_Pictures[1].m_Tag = 55;
    ASSERT_TRUE(db.LoadListFromBytes(DbList::Picture, f.bytes()));
    for (auto& p : db.m_Pictures) {
      // E.g. at 152 the stored 77 is read but set to 0, while at 153 it stays 77.
      EXPECT_EQ(p.m_Tag, version >= 153 ? 77 : 0);
      EXPECT_EQ(p.m_File, "bmp\\picture\\a.bmp");
    }
  }
}

TEST(Database, BmpCharaExcBefore172KeepsItsDrawValues) {
  // v171: tag only (from 152); the drawing values keep what the element had.
  FileBytes f(171);
  f.U32(3);
  for (int i = 0; i < 3; ++i) f.Ints({9}).Strings({"name", "file.bmp"});
  cDatabase db;
  db.m_BmpCharaExcs[1].m_DrawValue1 = 1;
  db.m_BmpCharaExcs[1].m_DrawValue2 = 3;
  ASSERT_TRUE(db.LoadListFromBytes(DbList::BmpCharaExc, f.bytes()));
  ASSERT_EQ(db.m_BmpCharaExcs.size(), 3u);
  // Element 0 is reused and keeps the constructor's 2.
  EXPECT_EQ(db.m_BmpCharaExcs[0].m_DrawValue2, 2);
  EXPECT_EQ(db.m_BmpCharaExcs[1].m_DrawValue1, 1);  // reused element
  EXPECT_EQ(db.m_BmpCharaExcs[1].m_DrawValue2, 3);
  EXPECT_EQ(db.m_BmpCharaExcs[2].m_DrawValue1, 0);  // new element
  EXPECT_EQ(db.m_BmpCharaExcs[2].m_DrawValue2, 2);
  for (auto& b : db.m_BmpCharaExcs) EXPECT_EQ(b.m_Tag, 9);
  EXPECT_EQ(db.m_BmpCharaExcs[2].m_File, "file.bmp");

  // v172 has them; v151 has no tag either.
  FileBytes g(172);
  // At 172 the three fields are the tag, then DrawValue1 and DrawValue2.
  g.U32(1).Ints({9, 1, 4}).Strings({"n", "f"});
  ASSERT_TRUE(db.LoadListFromBytes(DbList::BmpCharaExc, g.bytes()));
  ASSERT_EQ(db.m_BmpCharaExcs.size(), 1u);
  EXPECT_EQ(db.m_BmpCharaExcs[0].m_DrawValue1, 1);
  EXPECT_EQ(db.m_BmpCharaExcs[0].m_DrawValue2, 4);
  FileBytes h(151);
  // At 151 there are no fields, and the tag becomes 0 although the element held 9 from the load
  // before.
  h.U32(1).Ints({}).Strings({"n", "f"});
  ASSERT_TRUE(db.LoadListFromBytes(DbList::BmpCharaExc, h.bytes()));
  EXPECT_EQ(db.m_BmpCharaExcs[0].m_Tag, 0);
}

TEST(Database, SwordFramesBefore138HaveEightEntries) {
  // At 137 a sword type has three strings, then its frame count.
  FileBytes f(137);
  f.U32(1).Ints({}).Strings({"sword", "bmp\\sword\\a.bmp", "b.bmp"});
  f.U32(2);
  // param1, param2, position, param5, param6, width, height, param7
  f.Ints({11, 12, 3, 15, 16, 40, 24, 6}).Strings({});
  f.Ints({21, 22, 1, 25, 26, 41, 25, 7}).Strings({});
  cDatabase db;
  ASSERT_TRUE(db.LoadListFromBytes(DbList::SwordType, f.bytes()));
  ASSERT_EQ(db.m_SwordTypes.size(), 1u);
  const cSwordType& s = db.m_SwordTypes[0];
  EXPECT_EQ(s.m_Text2, "b.bmp");
  ASSERT_EQ(s.m_SwordFrames.size(), 2u);
  const cSwordFrame& a = s.m_SwordFrames[0];
  EXPECT_EQ(a.m_Param1, 11);
  EXPECT_EQ(a.m_Param2, 12);
  // Param3 and Param4 are not in the eight-entry layout and take a new frame's values.
  EXPECT_EQ(a.m_Param3, 1);  // a new frame's value
  EXPECT_EQ(a.m_Param4, 0);
  EXPECT_EQ(a.m_Position, 3);
  EXPECT_EQ(a.m_Param5, 15);
  EXPECT_EQ(a.m_Param6, 16);
  EXPECT_EQ(a.m_Width, 40);
  EXPECT_EQ(a.m_Height, 24);
  EXPECT_EQ(a.m_Param7, 6);
  EXPECT_EQ(s.m_SwordFrames[1].m_Param7, 7);
  // 13 = 6 + 7, the two frames' Param7.
  EXPECT_EQ(SwordTimeOf(db, 0), 13);

  // Written back at 791 with ten entries per frame, and read the same.
  std::vector<unsigned char> bytes = db.ListToBytes(DbList::SwordType);
  cDatabase again;
  ASSERT_TRUE(again.LoadListFromBytes(DbList::SwordType, bytes));
  // A second write gives the same bytes, so the current layout reads back unchanged.
  EXPECT_EQ(again.ListToBytes(DbList::SwordType), bytes);
  EXPECT_EQ(again.m_SwordTypes[0].m_SwordFrames[1].m_Param3, 1);
  EXPECT_EQ(again.m_SwordTypes[0].m_SwordFrames[1].m_Height, 25);
}

TEST(Database, SwordTimeThroughTheReadContext) {
  struct Case {
    std::vector<int32_t> durations;
    int expected;
  };
  // E.g. 5000 + 6000 = 11000 is capped to 9999. Negative sums are not raised: 100 - 300 stays
  // -200.
  const Case cases[] = {
      {{}, 0},
      {{1}, 1},
      {{5000, 6000}, 9999},
      {{9999, -5}, 9994},  // capped after each addition, not at the end
      {{40000}, 9999},     // no 16-bit wrap
      {{100, -300}, -200},
  };
  for (const auto& c : cases) {
    cDatabase db;
    // The one default frame is removed, so only the case's durations count.
    db.m_SwordTypes[0].m_SwordFrames.clear();
    for (int32_t d : c.durations) {
      cSwordFrame f;
      f.m_Param7 = d;
      db.m_SwordTypes[0].m_SwordFrames.push_back(f);
    }
    EXPECT_EQ(SwordTimeOf(db, 0), c.expected);
  }
  cDatabase db;
  // Indexes 1 and -1 lie outside the single default sword type and give 0.
  EXPECT_EQ(SwordTimeOf(db, 1), 0);
  EXPECT_EQ(SwordTimeOf(db, -1), 0);
  db.m_SwordTypes.clear();
  // Index 0 also gives 0 once there are no sword types at all.
  EXPECT_EQ(SwordTimeOf(db, 0), 0);
}

TEST(Database, EffectDefinitionZeroIsForcedToNoEffect) {
  Project project;
  cDatabase source;
  ASSERT_TRUE(source.Save());
  // Element 0 stored with kinds 5 and 6; an empty screen-effect list.
  FileBytes chara(791);
  chara.U32(2);
  // Element 0 is stored with kind 5, a parameter whose fifth value is 5, and the name "zero".
  chara.I32(2).I32(5).I32(1).I32(2).I32(3).I32(4).I32(5).Strings({"zero"});
  chara.I32(2).I32(7).I32(1).I32(2).I32(3).I32(4).I32(5).Strings({"one"});
  project.Write("data\\database\\CharaEffect.dat", chara.bytes());
  // The screen-effect file holds no elements, yet one element of kind 0 comes back.
  project.Write("data\\database\\ScrEffect.dat", FileBytes(791).U32(0).bytes());

  cDatabase db;
  ASSERT_TRUE(db.Load());
  ASSERT_EQ(db.m_CharaEffects.size(), 2u);
  // The stored kind 5 is forced to 0, while the parameters and the name are kept.
  EXPECT_EQ(db.m_CharaEffects[0].m_EffectKind, 0);
  EXPECT_EQ(db.m_CharaEffects[0].m_EffectParam[4], 5);
  EXPECT_EQ(db.m_CharaEffects[0].m_EffectName, "zero");
  EXPECT_EQ(db.m_CharaEffects[1].m_EffectKind, 7);
  ASSERT_EQ(db.m_ScrEffects.size(), 1u);
  EXPECT_EQ(db.m_ScrEffects[0].m_EffectKind, 0);
}

TEST(Database, CarriageReturnsAreStripped) {
  Project project;
  cDatabase source;
  // Both a CRLF pair and a lone CR are saved. On load only the \r is dropped, so "x\ry" becomes
  // "xy".
  source.m_Pictures[1].m_Name = "a\r\nb";
  source.m_SwordTypes[0].m_Text2 = "x\ry";
  source.m_AnimeSets[0].m_Animes[1].m_Name = "c\r\nd";
  ASSERT_TRUE(source.Save());
  cDatabase db;
  ASSERT_TRUE(db.Load());
  EXPECT_EQ(db.m_Pictures[1].m_Name, "a\nb");
  EXPECT_EQ(db.m_SwordTypes[0].m_Text2, "xy");
  EXPECT_EQ(db.m_AnimeSets[0].m_Animes[1].m_Name, "c\nd");
}

TEST(Database, FillReadContextSetsTheListCounts) {
  cDatabase db = DistinctDatabase();
  // 7 matches no other list's size, so a count taken from the wrong list would show.
  db.m_Bgms.resize(7);
  cReadContext context;
  FillReadContext(db, context);
  for (int i = 0; i < kLists; ++i) EXPECT_EQ(context.DbCount(ListAt(i)), db.Count(ListAt(i)));
  EXPECT_EQ(context.DbCount(DbList::Bgm), 7);
  EXPECT_EQ(context.DbCount(DbList::Anime), 5);
  // swordFrameDurations is a callable that FillReadContext must set.
  ASSERT_TRUE(context.swordFrameDurations);
  EXPECT_TRUE(context.swordFrameDurations(-1).empty());
  // An index equal to the size lies one past the end and gives no durations.
  EXPECT_TRUE(context.swordFrameDurations(static_cast<int>(db.m_SwordTypes.size())).empty());
  std::vector<int> expected;
  // The expected durations are each frame's Duration(), in frame order.
  for (const auto& f : db.m_SwordTypes[0].m_SwordFrames) expected.push_back(f.Duration());
  EXPECT_EQ(context.swordFrameDurations(0), expected);
}

}  // namespace

}  // namespace database_test
