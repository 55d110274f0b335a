// ctest-label: data
#include "data/Effect.h"

#include <gtest/gtest.h>

#include <array>

#include "data/Database.h"
#include "tests/data/database_test_bytes.h"

// The file's own namespace keeps its helpers apart from other test files compiled with it.
namespace effect_test {

namespace {
using dbtest::FileBytes;

// A definition body: name, kind, five parameters.
FileBytes DefinitionFile(uint32_t version, int32_t kind) {
  // The header carries the version under test, which decides whether the old-file defaults apply
  // on reading.
  FileBytes f(version);
  f.U32(2);
  // Two identical entries follow the count, and the test reads index 1. Each starts with the same
  // leading 2 that SaveToBytes writes, then the kind, parameters 91 to 95 and the name.
  for (int i = 0; i < 2; ++i) f.I32(2).I32(kind).I32(91).I32(92).I32(93).I32(94).I32(95).Strings({"def"});
  return f;
}

// Files before 511 replace one parameter with a default chosen by list and kind. For example, a
// character file at 510 with kind 4 reads the fifth value 95 as 2, while the same bytes at 511
// keep 95.
TEST(EffectDefinition, CoarsenessOfOldFilesTakesTheKindsDefault) {
  struct Case {
    bool screen;
    uint32_t version;
    int32_t kind;
    std::array<int32_t, 5> expected;
  };
  // Each row gives all five expected parameters. Kinds without a default, such as character kind 6
  // or screen kind 1, keep every value, and kind 10 changes the fourth slot rather than the fifth.
  const Case cases[] = {
      {false, 510, 4, {91, 92, 93, 94, 2}},  {false, 510, 5, {91, 92, 93, 94, 2}},
      {false, 510, 10, {91, 92, 93, 2, 95}}, {false, 511, 4, {91, 92, 93, 94, 95}},
      {false, 510, 6, {91, 92, 93, 94, 95}}, {false, 100, 10, {91, 92, 93, 2, 95}},
      {true, 300, 7, {91, 92, 93, 94, 10}},  {true, 300, 6, {91, 92, 93, 94, 8}},
      {true, 300, 10, {91, 92, 93, 8, 95}},  {true, 300, 1, {91, 92, 93, 94, 95}},
      {true, 511, 7, {91, 92, 93, 94, 95}},  {true, 510, 4, {91, 92, 93, 94, 95}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.screen ? "screen" : "chara") << " v" << c.version << " kind " << c.kind);
    cDatabase db;
    DbList list = c.screen ? DbList::ScrEffect : DbList::CharaEffect;
    ASSERT_TRUE(db.LoadListFromBytes(list, DefinitionFile(c.version, c.kind).bytes()));
    // Both lists are read through their common base, so one set of expectations covers either.
    const cEffectDefBase& def = c.screen ? static_cast<const cEffectDefBase&>(db.m_ScrEffects[1])
                                         : static_cast<const cEffectDefBase&>(db.m_CharaEffects[1]);
    EXPECT_EQ(def.m_EffectKind, c.kind);
    EXPECT_EQ(def.m_EffectName, "def");
    for (int p = 0; p < kEffectParamCount; ++p)
      EXPECT_EQ(def.m_EffectParam[p], c.expected[static_cast<size_t>(p)]) << p;
  }
}

// Unset parameters are zero, so saving kind 3 with only the fifth parameter at -1 must give the
// same bytes as a file built by hand at version 791.
TEST(EffectDefinition, TwoFieldEntries) {
  cCharaEffect def;
  def.m_EffectName = "x";
  def.m_EffectKind = 3;
  def.m_EffectParam[4] = -1;
  FileBytes expected(791);
  expected.I32(2).I32(3).I32(0).I32(0).I32(0).I32(0).I32(-1).Strings({"x"});
  EXPECT_EQ(def.SaveToBytes(), expected.bytes());
}

// An effect record body at `version` with the given frames.
void EffectBody(FileBytes& f, uint32_t version, std::initializer_list<std::pair<int, int>> frames) {
  // Bodies from 151 begin with one extra value, 66 here, before width 48, height 24 and mode 1.
  if (version >= 151)
    f.Ints({66, 48, 24, 1});
  else
    f.Ints({48, 24, 1});
  f.Strings({"fx", "bmp\\effect\\fx.bmp"});
  f.U32(static_cast<uint32_t>(frames.size()));
  // Each frame is its pattern and duration followed by an empty string list.
  for (auto [pattern, duration] : frames) f.Ints({pattern, duration}).Strings({});
}

TEST(Effect, FrameListsAndTheTagOfOldFiles) {
  struct Case {
    uint32_t version;
    int32_t tag;
  };
  // At 152 the 66 is in the bytes yet reads as tag 0; it is kept only from 153.
  for (const Case& c : {Case{150, 0}, Case{152, 0}, Case{153, 66}}) {
    SCOPED_TRACE(c.version);
    FileBytes f(c.version);
    f.U32(2);
    EffectBody(f, c.version, {{1, 2}, {3, 4}, {5, 6}});
    // A second record with no frames checks that an empty list reads back empty.
    EffectBody(f, c.version, {});
    cDatabase db;
    ASSERT_TRUE(db.LoadListFromBytes(DbList::Effect, f.bytes()));
    ASSERT_EQ(db.m_Effects.size(), 2u);
    const cEffect& e = db.m_Effects[0];
    EXPECT_EQ(e.m_Tag, c.tag);
    EXPECT_EQ(e.m_EffectW, 48);
    EXPECT_EQ(e.m_EffectH, 24);
    EXPECT_EQ(e.m_EffectMode, 1);
    EXPECT_EQ(e.m_File, "bmp\\effect\\fx.bmp");
    ASSERT_EQ(e.m_EffectFrames.size(), 3u);
    EXPECT_EQ(e.m_EffectFrames[2].m_Pattern, 5);
    EXPECT_EQ(e.m_EffectFrames[2].m_Duration, 6);
    EXPECT_TRUE(db.m_Effects[1].m_EffectFrames.empty());
  }
}

TEST(Effect, FrameVectorReplacesTheList) {
  // The vector starts with two frames, so a size of 3 after reading three shows the list is
  // replaced, not appended to.
  cVector<cEffectFrame> frames(2);
  FileBytes three(791);
  three.U32(3).Ints({7, 8}).Strings({}).Ints({9, 10}).Strings({}).Ints({11, 12}).Strings({});
  cRecordReader r;
  ASSERT_TRUE(OpenRecordBytes(three.bytes(), r));
  ASSERT_TRUE(ReadEffectFrameVector(frames, r));
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].m_Pattern, 7);
  EXPECT_EQ(frames[2].m_Duration, 12);

  // A count of zero empties the vector.
  ASSERT_TRUE(OpenRecordBytes(FileBytes(791).U32(0).bytes(), r));
  ASSERT_TRUE(ReadEffectFrameVector(frames, r));
  EXPECT_TRUE(frames.empty());

  cEffectFrame fresh;
  EXPECT_EQ(fresh.m_Pattern, 0);
  // A default frame has duration 1, not 0.
  EXPECT_EQ(fresh.m_Duration, 1);
}

}  // namespace

}  // namespace effect_test
