// ctest-label: data
#include "data/Stage.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "base/CheckedCaches.h"
#include "data/CommonPalette.h"
#include "tests/data/stage_test_bytes.h"
#include "tests/support/TestSupport.h"

// The file's own namespace keeps its helpers apart from other test files compiled with it.
namespace stage_test {

namespace {
using namespace stagetest;

// A context of its own, so the program-wide palettes play no part.
cReadContext TestContext() {
  // A function-local static, so the pointer stored in the returned context stays valid after the
  // call returns; every context made here shares this one default-built palette.
  static cCommonPalette common;
  cReadContext c;
  c.commonPalette = &common;
  return c;
}

// tests/fixtures of the source tree: from the environment ctest sets, else
// from where this file was compiled.
std::filesystem::path FixturesDir() {
  // An empty value counts as unset, so a blank variable falls back to the compile-time path below.
  if (const char* source = std::getenv("BRINDLE_SOURCE_DIR"); source && *source)
    return std::filesystem::path(source) / "tests" / "fixtures";
  // Two parent_path steps climb from this source file to its directory's parent, where fixtures
  // sits beside data.
  return std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures";
}

// The default argument builds a fresh context on each call. The context is taken by value, so the
// address handed to LoadFromBytes is this call's own copy and lives only for the read.
bool ReadStage(cStage& stage, const Bytes& file, cReadContext context = TestContext()) {
  return stage.LoadFromBytes(file.bytes(), &context);
}

// Write emits only the stage body, so the version word 791 is put first by hand; this makes the
// result the same shape as a whole file image and lets it be compared with StageFile output byte
// for byte.
std::vector<unsigned char> WriteStage(cStage& stage) {
  cRecordWriter w;
  w.WriteU32(791);
  stage.Write(w);
  return w.Bytes();
}

TEST(StageFile, MinimalFixtureFromScriptLoadsAndWritesBackIdentically) {
  const std::filesystem::path script = FixturesDir() / "make_min_stage.py";
  ASSERT_TRUE(std::filesystem::exists(script)) << script;
  testsupport::TempDir dir;
  const std::filesystem::path out = dir.path() / "Min.stg4_000";
  const std::string command = "python3 '" + script.string() + "' '" + out.string() + "'";
  // Needs python3 on the path; a non-zero exit status fails the test before any bytes are read.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto bytes = testsupport::ReadFileBytes(out);

  cStage stage;
  cReadContext context = TestContext();
  ASSERT_TRUE(stage.LoadFromBytes(bytes, &context));
  EXPECT_EQ(stage.m_Name, "Min stage");
  EXPECT_EQ(stage.m_Width, 20);
  EXPECT_EQ(stage.m_Height, 15);
  EXPECT_EQ(stage.FindHero(), 0);
  EXPECT_EQ(stage.m_PlacedCharas[0].m_Name, "hero");
  // 10 sub-steps give a command period of 6 × 10 = 60 and a gravity step of 0.4 / (10 × 10) =
  // 0.004, the same rule the hit-level table checks.
  EXPECT_EQ(stage.m_SubSteps, 10);
  EXPECT_EQ(stage.m_CmdStepPeriod, 60);
  EXPECT_DOUBLE_EQ(stage.m_GravityStep, 0.004);
  ASSERT_EQ(stage.m_PlacedBlocks.size(), 20u);
  // The last of the 20 blocks sits at column 19, row 14: the far corner of a 20 by 15 map.
  EXPECT_EQ(stage.m_PlacedBlocks[19].m_Col, 19);
  EXPECT_EQ(stage.m_PlacedBlocks[19].m_Row, 14);
  EXPECT_EQ(stage.m_PlacedBlocks[0].m_PalKind, PAL_STAGE);
  EXPECT_EQ(stage.m_PlacedBlocks[0].m_Hit, 1);
  ASSERT_EQ(stage.m_PlacedItems.size(), 1u);
  EXPECT_EQ(stage.m_PlacedItems[0].m_GfxIndex, 3);
  EXPECT_EQ(stage.m_PaletteBlocks[1].m_Name, "floor");
  ASSERT_EQ(stage.m_VarNames.size(), 1000u);
  EXPECT_EQ(stage.m_VarNames[0], "coins");
  ASSERT_EQ(stage.BackLayers().size(), 1u);
  EXPECT_EQ(stage.BackLayers()[0].m_File, "back.bmp");
  EXPECT_EQ(stage.m_RemoveAreas[4].m_BottomDist, 10);

  // Reading and writing back must reproduce the script's file exactly, padding and defaults
  // included.
  EXPECT_EQ(WriteStage(stage), bytes);
}

// A default stage written out: the version word fills bytes 0–3, the field-entry count fills bytes
// 4–7, the entries take the next 416 bytes, and the string count follows at offset 8 + 416.
TEST(StageFile, FieldBlockHas98EntriesIn416Bytes) {
  cStage stage;
  auto bytes = WriteStage(stage);
  int32_t entries = 0, strings = 0;
  // memcpy lifts each int32 from a byte offset with no alignment or aliasing concern.
  std::memcpy(&entries, bytes.data() + 4, 4);
  std::memcpy(&strings, bytes.data() + 8 + 416, 4);
  EXPECT_EQ(entries, 98);
  EXPECT_EQ(strings, 1);
}

TEST(StageFile, WrittenByTheBuilderAndByTheWriterAlike) {
  // The builder writes the same layout: the C++ writer reproduces it.
  StageSpec spec = PlayableStage();
  // The first block entry is given Hit 0 and GfxIndex 0, and each palette gets two entries. The
  // whole read-then-written image must then equal the builder's bytes, so every field the reader
  // could change must already hold what it would write.
  spec.paletteBlocks = {BlockBody(791, With(BlockValues(), {{"Hit", 0}, {"GfxIndex", 0}})),
                        BlockBody(791, BlockValues(), "floor")};
  spec.paletteCharas = {CharaBody(791, CharaValues()), CharaBody(791, CharaValues())};
  spec.paletteItems = {ItemBody(791, ItemValues()), ItemBody(791, ItemValues())};
  Bytes file = StageFile(spec);
  cStage stage;
  ASSERT_TRUE(ReadStage(stage, file));
  EXPECT_EQ(WriteStage(stage), file.bytes());
}

// Older layouts: what the file lacks and what the upgrade sets.
TEST(StageFile, Migrations) {
  {
    // Version 154 stores only the ground hit boxes; the flying ones must come out as copies of
    // them (20×30 and 10×22 here).
    SCOPED_TRACE("154: flying hit boxes from the ground ones, alignments 0, BGM loop on");
    StageSpec s;
    s.version = 154;
    s.fields = With(StageValues(), {{"HeroHitW", 20}, {"HeroHitH", 30}, {"CharaHitW", 10}, {"CharaHitH", 22}});
    cStage stage;
    ASSERT_TRUE(ReadStage(stage, StageFile(s)));
    EXPECT_EQ(stage.m_HeroFlyHitW, 20);
    EXPECT_EQ(stage.m_HeroFlyHitH, 30);
    EXPECT_EQ(stage.m_CharaFlyHitW, 10);
    EXPECT_EQ(stage.m_CharaFlyHitH, 22);
    EXPECT_EQ(stage.m_HeroHitAlign, 0);
    EXPECT_EQ(stage.m_HeroFlyHitAlign, 0);
    EXPECT_EQ(stage.m_CharaHitAlign, 0);
    EXPECT_EQ(stage.m_CharaFlyHitAlign, 0);
    EXPECT_EQ(stage.m_BgmLoop, 1);
  }
  {
    SCOPED_TRACE("172: no trailer, read to its end");
    StageSpec s;
    s.version = 172;
    s.trailer = false;
    cStage stage;
    // Without a trailer the read still succeeds by stopping at the end of the data.
    EXPECT_TRUE(ReadStage(stage, StageFile(s)));
  }
  {
    SCOPED_TRACE("173: the trailer is read and not looked at");
    StageSpec s;
    s.version = 173;
    // A non-zero trailer word is still accepted.
    s.trailerWord = 42;
    cStage stage;
    EXPECT_TRUE(ReadStage(stage, StageFile(s)));
  }
  {
    SCOPED_TRACE("180: three rank flags become five, the new two 0");
    StageSpec s;
    s.version = 180;
    s.rankFlags = {1, 1, 1};
    cStage stage;
    ASSERT_TRUE(ReadStage(stage, StageFile(s)));
    // The three stored flags are kept in place and two zeros are appended after them.
    EXPECT_EQ(stage.m_RankFlags, (cVector<int32_t>{1, 1, 1, 0, 0}));
    EXPECT_EQ(stage.m_ShowStatusWindow, 1);
    EXPECT_EQ(stage.m_AutoEnd, 0);
  }
  {
    SCOPED_TRACE("181 keeps what it stores");
    StageSpec s;
    s.version = 181;
    s.rankFlags = {2, 3, 4, 5, 6};
    cStage stage;
    ASSERT_TRUE(ReadStage(stage, StageFile(s)));
    EXPECT_EQ(stage.m_RankFlags, (cVector<int32_t>{2, 3, 4, 5, 6}));
  }
  {
    SCOPED_TRACE("199: size boxes set, BGM keep off, no start caption");
    StageSpec s;
    s.version = 199;
    cStage stage;
    ASSERT_TRUE(ReadStage(stage, StageFile(s)));
    EXPECT_EQ(stage.m_BgmKeep, 0);
    EXPECT_EQ(stage.m_SizeBoxColour, 5);
    EXPECT_EQ(stage.m_CharaSizeH, 30);
    EXPECT_EQ(stage.m_CharaFlySizeH, 30);
    EXPECT_EQ(stage.m_CharaFlySizeAlign, 1);
    EXPECT_EQ(stage.m_HeroSizeH, 24);
    EXPECT_EQ(stage.m_ShowStartCaption, 0);
  }
  {
    SCOPED_TRACE("753: twelve variable names padded to 1000");
    StageSpec s;
    s.version = 753;
    s.varNames.assign(12, "v");
    s.varNames[11] = "last";
    cStage stage;
    ASSERT_TRUE(ReadStage(stage, StageFile(s)));
    ASSERT_EQ(stage.m_VarNames.size(), 1000u);
    EXPECT_EQ(stage.m_VarNames[11], "last");
    // Only index 11 was stored last; index 12 onward is filled with empty names up to 1000.
    EXPECT_EQ(stage.m_VarNames[12], "");
  }
  {
    SCOPED_TRACE("791 with fewer rank flags is padded to five");
    StageSpec s;
    // The version is left at its default, which is 791 per the trace.
    s.rankFlags = {1, 1};
    cStage stage;
    ASSERT_TRUE(ReadStage(stage, StageFile(s)));
    EXPECT_EQ(stage.m_RankFlags, (cVector<int32_t>{1, 1, 0, 0, 0}));
  }
}

// A stage with every removal edge on, read before an old stage, must not
// hand its flags to the old one (a version-124 file stores only the left flag).
TEST(StageFile, OlderFileDoesNotInheritThePreviousStage) {
  StageSpec all;
  // Every removal area gets all four edges on and each distance 7, so any value left over from
  // this read shows up in the old one.
  for (auto& a : all.areas) a = {1, 1, 1, 1, 7, 7, 7, 7};
  all.fields = With(StageValues(), {{"BgmKeep", 1}, {"AutoEnd", 1}});
  StageSpec old;
  old.version = 124;

  cStage reused;
  ASSERT_TRUE(ReadStage(reused, StageFile(all)));
  // The same object is read twice: the second read of a version-124 file must reset whatever that
  // file does not store.
  ASSERT_TRUE(ReadStage(reused, StageFile(old)));
  cStage fresh;
  ASSERT_TRUE(ReadStage(fresh, StageFile(old)));
  EXPECT_EQ(reused.m_RemoveAreas[0].m_RightOn, 0);
  // Comparing the two written images checks every stored field at once, not only the right edge.
  EXPECT_EQ(WriteStage(reused), WriteStage(fresh));
}

TEST(StageFile, PaletteEntryZeroIsBlankAndEmptyPalettesGetTwo) {
  StageSpec s;
  // The file stores a single named entry with GfxIndex 9 for each kind; the reader still yields
  // two entries, and entry 0 is blank whatever the file says.
  s.paletteBlocks = {BlockBody(791, With(BlockValues(), {{"GfxIndex", 9}}), "stored")};
  s.paletteCharas = {CharaBody(791, With(CharaValues(), {{"MaxHp", 99}}), "stored")};
  cStage stage;
  ASSERT_TRUE(ReadStage(stage, StageFile(s)));
  ASSERT_EQ(stage.m_PaletteBlocks.size(), 2u);
  EXPECT_EQ(stage.m_PaletteBlocks[0].m_Name, "");
  EXPECT_EQ(stage.m_PaletteBlocks[0].m_GfxIndex, 0);
  // Entry 0 keeps the default MaxHp of 10, not the stored 99.
  EXPECT_EQ(stage.m_PaletteCharas[0].m_MaxHp, 10);
  ASSERT_EQ(stage.m_PaletteItems.size(), 2u);  // stored with none
  // The item palette was stored empty and still comes back with two entries, the second with
  // GfxKind 2.
  EXPECT_EQ(stage.m_PaletteItems[1].m_GfxKind, 2);
}

// PalKind 2 refers to this stage's palette (the test expects PAL_STAGE). Flags(11, {2}) sets only
// group 2 of 11, so only the picture fields are copied from the palette entry.
TEST(StageFile, PlacedObjectsInheritFromTheStageBeingRead) {
  StageSpec s;
  s.paletteBlocks = {BlockBody(791, BlockValues()),
                     BlockBody(791, With(BlockValues(), {{"GfxKind", 4}, {"GfxIndex", 7}, {"GfxPattern", 2}}), "src")};
  // (2, 1) taking group 2, the picture; (2, 5) is past the palette's end.
  s.placedBlocks = {BlockBody(791, With(BlockValues(), {{"PalKind", 2}, {"PalIndex", 1}}), "", 0, 0, Flags(11, {2})),
                    BlockBody(791, With(BlockValues(), {{"PalKind", 2}, {"PalIndex", 5}}), "", 1, 0, Flags(11, {2}))};
  cStage stage;
  ASSERT_TRUE(ReadStage(stage, StageFile(s)));
  const cBlockDef& b = stage.m_PlacedBlocks[0];
  EXPECT_EQ(b.m_GfxKind, 4);
  EXPECT_EQ(b.m_GfxIndex, 7);
  EXPECT_EQ(b.m_GfxPattern, 2);
  EXPECT_EQ(b.m_Name, "");  // group 0 not flagged
  EXPECT_EQ(b.m_PalKind, PAL_STAGE);
  // The failed inheritance turns the reference off and keeps the index.
  EXPECT_EQ(stage.m_PlacedBlocks[1].m_PalKind, PAL_NONE);
  // Index 5 is past the two-entry palette: the reference falls back to PAL_NONE, but the index
  // itself is kept.
  EXPECT_EQ(stage.m_PlacedBlocks[1].m_PalIndex, 5);

  // The program-wide stage (one palette entry) plays no part in writing:
  // the references into this stage's palette survive.
  auto bytes = WriteStage(stage);
  cStage again;
  cReadContext context = TestContext();
  // Reading the written bytes again must still point at entry 1 of the stage palette.
  ASSERT_TRUE(again.LoadFromBytes(bytes, &context));
  EXPECT_EQ(again.m_PlacedBlocks[0].m_PalKind, PAL_STAGE);
  EXPECT_EQ(again.m_PlacedBlocks[0].m_PalIndex, 1);
}

TEST(StageFile, BrokenMapSizesAreRefused) {
  // Zero and negative sides are refused. 65536 × 65536 is 2^32 cells, more than a 32-bit int can
  // count; 2^23 × 1 is a single very long row.
  for (auto [w, h] : {std::pair{0, 15}, {20, 0}, {-3, 15}, {20, -1}, {1 << 16, 1 << 16}, {1 << 23, 1}}) {
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    StageSpec s = PlayableStage();
    s.fields = With(StageValues(), {{"Width", w}, {"Height", h}});
    cStage stage;
    stage.m_Name = "before";
    EXPECT_FALSE(ReadStage(stage, StageFile(s)));
    // A refused read must leave the stage's previous contents untouched.
    EXPECT_EQ(stage.m_Name, "before");
  }
}

TEST(StageFile, TruncatedFilesAreRefused) {
  Bytes file = StageFile(PlayableStage());
  // Cuts fall inside the header, early in the fields, in the middle, and 13000 bytes before the
  // end; each prefix must fail.
  for (size_t cut : {size_t{6}, size_t{200}, file.bytes().size() / 2, file.bytes().size() - 13000}) {
    Bytes part;
    part.bytes().assign(file.bytes().begin(), file.bytes().begin() + static_cast<long>(cut));
    cStage stage;
    EXPECT_FALSE(ReadStage(stage, part)) << cut;
  }
}

TEST(StageFile, CancelledReadStops) {
  // Cancellation is already requested before reading starts, so the read must give up and change
  // nothing.
  std::atomic<bool> cancel{true};
  cReadContext context = TestContext();
  context.cancel = &cancel;
  cStage stage;
  stage.m_Name = "before";
  EXPECT_FALSE(ReadStage(stage, StageFile(PlayableStage()), context));
  EXPECT_EQ(stage.m_Name, "before");
}

TEST(StageValidate, Repairs) {
  cReadContext context = TestContext();
  // A Bgm list of 4 entries, so only indices 0 to 3 are valid.
  context.dbCount[static_cast<int>(DbList::Bgm)] = 4;
  struct Case {
    const char* what;
    Values fields;
    std::function<void(const cStage&)> check;
  };
  const Case cases[] = {
      {"left column past width - 20",
       {{"Width", 40}, {"LimitLeftCol", 50}},
       [](const cStage& s) { EXPECT_EQ(s.m_LimitLeftCol, 20); }},
      {"right column and rows capped",
       {{"LimitRightCol", 25}, {"LimitTopRow", 3}, {"LimitBottomRow", 99}},
       [](const cStage& s) {
         // 19 and 14 are the last column and row of a map 20 wide and 15 high; a top row of 3 is
         // brought down to 0.
         EXPECT_EQ(s.m_LimitRightCol, 19);
         EXPECT_EQ(s.m_LimitTopRow, 0);
         EXPECT_EQ(s.m_LimitBottomRow, 14);
       }},
      {"map narrower than the screen",
       {{"Width", 5}, {"Height", 4}, {"LimitLeftCol", 3}, {"LimitTopRow", -2}},
       [](const cStage& s) {
         // On a map smaller than the screen both limits go to 0, negative ones included.
         EXPECT_EQ(s.m_LimitLeftCol, 0);
         EXPECT_EQ(s.m_LimitTopRow, 0);
       }},
      {"frame rate 0", {{"FrameRate", 0}}, [](const cStage& s) { EXPECT_EQ(s.m_FrameRate, 60); }},
      {"frame rate -5", {{"FrameRate", -5}}, [](const cStage& s) { EXPECT_EQ(s.m_FrameRate, 60); }},
      {"BGM past the list", {{"Bgm", 4}}, [](const cStage& s) { EXPECT_EQ(s.m_Bgm, 0); }},
      {"negative BGM", {{"Bgm", -1}}, [](const cStage& s) { EXPECT_EQ(s.m_Bgm, 0); }},
      {"BGM in the list", {{"Bgm", 3}}, [](const cStage& s) { EXPECT_EQ(s.m_Bgm, 3); }},
      {"hit level 0",
       {{"HitLevel", 0}},
       [](const cStage& s) {
         // Level 0 is out of range and is stored as 10, which then gives 10 sub-steps.
         EXPECT_EQ(s.m_HitLevel, 10);
         EXPECT_EQ(s.m_SubSteps, 10);
       }},
      {"box sizes at the ends of the int range",
       {{"HeroSizeW", INT_MIN},
        {"HeroSizeH", INT_MAX},
        {"CharaFlyHitH", -32769},
        {"CharaShotHitW", 32768},
        {"ShotHitW", -32768},
        {"Shot2SpareH", 32767},
        {"ItemHitW", 28}},
       [](const cStage& s) {
         // Box sizes are clamped into the int16 range [-32768, 32767]; 28 is already inside and is
         // kept.
         EXPECT_EQ(s.m_HeroSizeW, -32768);
         EXPECT_EQ(s.m_HeroSizeH, 32767);
         EXPECT_EQ(s.m_CharaFlyHitH, -32768);
         EXPECT_EQ(s.m_CharaShotHitW, 32767);
         EXPECT_EQ(s.m_ShotHitW, -32768);
         EXPECT_EQ(s.m_Shot2SpareH, 32767);
         EXPECT_EQ(s.m_ItemHitW, 28);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StageSpec s;
    s.fields = With(StageValues(), c.fields);
    cStage stage;
    ASSERT_TRUE(ReadStage(stage, StageFile(s), context));
    c.check(stage);
  }
}

TEST(StageValidate, ChecksPaletteReferencesOfCommands) {
  cStage stage;
  cItemDef item;
  cFlowCmd take;  // item command "アイテムの取得": palette, index
  take.m_CmdSet = 1;
  take.m_CmdKind = 10;
  // Index 7 lies past the stage palette's entries; Validate rewrites it to 1, as checked below.
  take.m_Params = {1, 7};  // stage palette, past its two entries
  item.m_Commands.push_back(take);
  stage.m_PlacedItems.push_back(item);
  stage.Validate(TestContext());
  EXPECT_EQ(stage.m_PlacedItems[0].m_Commands[0].m_Params[1], 1);
}

TEST(StageHitLevel, Table) {
  struct Row {
    int level, storedLevel, n;
    double speedCap, stepCap;
  };
  // Levels 1 to 10 give n = level and a speed cap of 6n; levels 11 to 19 give n = level − 10 and a
  // speed cap of 60. In every row the step cap is the speed cap divided by n; e.g. level 15: n =
  // 5, cap 60 / 5 = 12, period 30, fall limit 40, gravity 0.4 / 25 = 0.016. Levels 0 and 25 are
  // stored as 10.
  const Row rows[] = {{1, 1, 1, 6, 6},     {5, 5, 5, 30, 6},          {10, 10, 10, 60, 6}, {11, 11, 1, 60, 60},
                      {15, 15, 5, 60, 12}, {19, 19, 9, 60, 60.0 / 9}, {0, 10, 10, 60, 6},  {25, 10, 10, 60, 6}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.level);
    cStage stage;
    stage.SetHitLevel(r.level);
    EXPECT_EQ(stage.m_HitLevel, r.storedLevel);
    EXPECT_EQ(stage.m_SubSteps, r.n);
    EXPECT_DOUBLE_EQ(stage.m_SubStepsF, r.n);
    EXPECT_DOUBLE_EQ(stage.m_SubStepsSq, r.n * r.n);
    EXPECT_EQ(stage.m_CmdStepPeriod, 6 * r.n);
    EXPECT_DOUBLE_EQ(stage.m_SpeedCap, r.speedCap);
    EXPECT_DOUBLE_EQ(stage.m_StepCap, r.stepCap);
    EXPECT_EQ(stage.m_FallStepLimit, 8 * r.n);
    EXPECT_DOUBLE_EQ(stage.m_GravityStep, 0.4 / (r.n * r.n));
  }
}

TEST(StageHero, FirstPlayerCharacterWithAPicture) {
  auto chara = [](int control, int gfx) {
    cCharaDef c;
    c.m_Control = static_cast<int8_t>(control);
    c.m_GfxIndex = static_cast<int16_t>(gfx);
    return c;
  };
  cStage stage;
  // With no characters placed, the result is -1.
  EXPECT_EQ(stage.FindHero(), -1);
  stage.m_PlacedCharas = {chara(1, 5), chara(0, 0), chara(0, 2), chara(0, 3)};
  // Index 0 has Control 1, and index 1 has GfxIndex 0, so both are passed over; index 2 is the
  // first with Control 0 and a picture.
  EXPECT_EQ(stage.FindHero(), 2);
  EXPECT_TRUE(stage.HasHero());
  stage.m_PlacedCharas = {chara(1, 5), chara(1, 6)};
  // Characters are present, but every one has Control 1, so there is no hero.
  EXPECT_FALSE(stage.HasHero());
}

TEST(StageDefaults, NewStage) {
  cStage stage;
  EXPECT_EQ(stage.m_PaletteBlocks.size(), 1u);
  EXPECT_EQ(stage.m_RankFlags, (cVector<int32_t>{1, 1, 1, 1, 1}));
  ASSERT_EQ(stage.BackLayers().size(), 1u);
  EXPECT_EQ(stage.BackLayers()[0].m_Fill, 1);
  // The default layer list has one layer, with Fill 1 and Show 0.
  EXPECT_EQ(stage.BackLayers()[0].m_Show, 0);  // cleared, not given the layer defaults
  EXPECT_EQ(stage.m_RemoveAreas[3].m_TopOn, 1);
  EXPECT_EQ(stage.m_RemoveAreas[3].m_TopDist, 0);
  EXPECT_EQ(stage.m_RemoveAreas[4].m_LeftDist, 10);
  EXPECT_EQ(stage.m_RemoveAreas[2].m_LeftOn, 0);
  // A new stage has not set a hit level, so SubSteps starts at 0.
  EXPECT_EQ(stage.m_SubSteps, 0);
  EXPECT_EQ(stage.m_HeroImmuneFrames, 30);
  EXPECT_EQ(stage.m_CharaHitW, 12);
}

TEST(StageReplay, ScalarsFromTheCopyListsFromThePlayedStage) {
  cStage played, scalars;
  ASSERT_TRUE(ReadStage(played, StageFile(PlayableStage())));
  // The scalars are copied before the played stage changes, so the copy holds the values as read.
  scalars.AssignScalars(played);
  played.m_Name = "changed in play";
  played.m_TimeLimit = 5;
  played.m_RemoveAreas[0].m_LeftOn = 1;
  scalars.m_VarNames.resize(3);

  cRecordWriter w;
  w.WriteU32(791);
  played.WriteReplay(w, scalars);
  cStage back;
  // Name, time limit, removal edges and variable-name count all follow the copy (3 names after the
  // resize). The placed lists follow the played stage.
  ASSERT_TRUE(ReadStage(back, Bytes{w.Bytes()}));
  EXPECT_EQ(back.m_Name, "stage");
  EXPECT_EQ(back.m_TimeLimit, 200);
  EXPECT_EQ(back.m_RemoveAreas[0].m_LeftOn, 0);
  EXPECT_EQ(back.m_VarNames.size(), 3u);
  EXPECT_EQ(back.m_PlacedCharas.size(), 1u);
  EXPECT_EQ(back.m_PlacedBlocks.size(), 1u);
}

}  // namespace

}  // namespace stage_test

namespace {

// No way around the door of the drawn layers' index builds: ScrollOf
// reaches no layer's showing, side or fill, no writable list is handed out,
// and the list read is const.
template <class S>
concept ScrollReachesTheIndexFields = requires(S& s) {
  // Each requires-expression is true only if the expression compiles. The negated asserts make it
  // a build error for ScrollOf's result to reach Show, Front or Fill.
  s.ScrollOf(0).m_Show;
}
|| requires(S& s) { s.ScrollOf(0).m_Front; }
|| requires(S& s) { s.ScrollOf(0).m_Fill; };
static_assert(!ScrollReachesTheIndexFields<cStage>);
template <class S>
concept HandsOutTheLayers = requires(S& s) {
  // ChangeBackLayers may not be called to return an indexable list; it only accepts a callback.
  s.ChangeBackLayers()[0];
};
static_assert(!HandsOutTheLayers<cStage>);
template <class S>
concept LayersWritable = requires(S& s) {
  // BackLayers() must give read-only elements, so assigning to a layer's Show does not compile.
  s.BackLayers()[0].m_Show = 1;
};
static_assert(!LayersWritable<cStage>);

}  // namespace

// Every change through ChangeBackLayers is seen by the drawn layers, each
// asked after the one before (so the index was known): the shown fills and
// the shown layers among the first eight, each side in order. ScrollOf
// moves the scroll offsets and nothing the index reads. Indexed and plain
// (BackLayersPlainOnly) alike.
TEST(StageBackLayers, EachChangeThroughTheDoorIsDrawn) {
  using Layers = cVector<int32_t>;
  struct Step {
    const char* what;
    size_t layer;
    // Each step changes one layer, then gives the back and front lists DrawnLayers must return and
    // whether any layer shows on each side.
    void (*change)(cBackLayer&);
    Layers back, front;
    bool anyBack, anyFront;
  };
  // The steps build on each other: each starts from the state the previous step left, beginning
  // with layer 0 drawn at the back and layer 9 drawn at the front.
  const Step steps[] = {
      {"layer 0 hidden", 0, [](cBackLayer& b) { b.m_Show = 0; }, {}, {9}, false, true},
      {"layer 3 shown", 3, [](cBackLayer& b) { b.m_Show = 1; }, {3}, {9}, true, true},
      {"layer 3 to the front", 3, [](cBackLayer& b) { b.m_Front = 1; }, {}, {3, 9}, false, true},
      {"layer 9 no more a fill", 9, [](cBackLayer& b) { b.m_Fill = 0; }, {}, {3}, false, true},
      {"layer 8 shown as a fill", 8, [](cBackLayer& b) { b.m_Show = b.m_Fill = 1; }, {8}, {3}, true, true},
      {"layer 3 hidden", 3, [](cBackLayer& b) { b.m_Show = 0; }, {8}, {}, true, true},
      {"layer 9 hidden", 9, [](cBackLayer& b) { b.m_Show = 0; }, {8}, {}, true, false},
      // Past the pictured layers a shown layer that is not a fill shows
      // without drawing.
      {"layer 8 no more a fill", 8, [](cBackLayer& b) { b.m_Fill = 0; }, {}, {}, true, false},
      {"layer 8 a fill again", 8, [](cBackLayer& b) { b.m_Fill = 1; }, {8}, {}, true, false},
  };
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "plain" : "indexed");
    // A global switch; it is put back to false after the loop so later tests see the indexed form.
    BackLayersPlainOnly = plain;
    cStage stage;
    stage.ChangeBackLayers([](cVector<cBackLayer>& layers) {
      layers.assign(10, cBackLayer());
      layers[0].m_Show = 1;  // back, pictured
      layers[9].m_Show = layers[9].m_Fill = layers[9].m_Front = 1;
    });
    // Side 0 is the back and side 1 the front: layer 0 is shown and not in front, and layer 9 is a
    // shown front fill.
    EXPECT_EQ(stage.DrawnLayers(0), Layers{0});
    EXPECT_EQ(stage.DrawnLayers(1), Layers{9});
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      // All changes go through the callback so the kept index is rebuilt from the changed list.
      stage.ChangeBackLayers([&s](cVector<cBackLayer>& layers) { s.change(layers[s.layer]); });
      EXPECT_EQ(stage.DrawnLayers(0), s.back);
      EXPECT_EQ(stage.DrawnLayers(1), s.front);
      EXPECT_EQ(stage.AnyLayerShown(0), s.anyBack);
      EXPECT_EQ(stage.AnyLayerShown(1), s.anyFront);
    }
    const BackLayerScroll scroll = stage.ScrollOf(8);
    // The returned handle is const, yet writing its offsets changes layer 8 itself, as the next
    // two checks show.
    scroll.offsetX = 12.5;
    scroll.offsetY = -3;
    EXPECT_EQ(stage.BackLayers()[8].m_OffsetX, 12.5);
    EXPECT_EQ(stage.BackLayers()[8].m_OffsetY, -3);
    // Moving the offsets leaves the drawn list as it was.
    EXPECT_EQ(stage.DrawnLayers(0), Layers{8});
  }
  BackLayersPlainOnly = false;
}

// The checked build compares the kept index, at each read, with a fresh
// walk of the layers: a layer changed around ChangeBackLayers (here through
// a cast, the test's own way around it) stops the read, saying the stage,
// the side and both answers.
TEST(StageBackLayersDeathTest, CheckedIndexStopsOnALayerChangedAroundTheDoor) {
  // Without the checked form no comparison is made and there is nothing to die on.
  if (!kCheckedCaches) GTEST_SKIP() << "the checked form is built in the sanitizer build";
  // In the threadsafe style the death statement runs in a freshly re-executed test binary rather
  // than in a forked copy of this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    size_t layer;
    void (*lie)(cBackLayer&);
    const char* said;
  };
  // The expected messages are regular expressions, so their braces are escaped.
  const Case cases[] = {
      {"layer 3 shown", 3, [](cBackLayer& b) { b.m_Show = 1; },
       "back side's drawn layers: kept \\{0\\}, walked \\{0, 3\\}"},
      {"layer 0 to the front", 0, [](cBackLayer& b) { b.m_Front = 1; },
       "back side's drawn layers: kept \\{0\\}, walked \\{\\}"},
      {"layer 9 shown as a front fill", 9, [](cBackLayer& b) { b.m_Show = 1; },
       "front side's drawn layers: kept \\{\\}, walked \\{9\\}"},
      {"layer 8, not a fill, shown on the front", 8, [](cBackLayer& b) { b.m_Show = b.m_Front = 1; },
       "front side's layer shown: kept 0, walked 1"},
  };
  // Both read paths must trigger the check. In the first case a front-side read still reports the
  // back side, since the message names the side whose kept answer differs.
  for (const bool readAny : {false, true}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      cStage stage;
      stage.m_Name = "layers";
      stage.ChangeBackLayers([](cVector<cBackLayer>& layers) {
        layers.assign(10, cBackLayer());
        layers[0].m_Show = 1;                      // back, pictured
        // Layer 9 is a front fill but hidden, so the front side starts out empty.
        layers[9].m_Fill = layers[9].m_Front = 1;  // a front fill, hidden
      });
      ASSERT_EQ(stage.DrawnLayers(0), cVector<int32_t>{0});
      // The const_cast changes a layer without the kept index hearing of it, so the next read
      // finds the index stale.
      k.lie(const_cast<cBackLayer&>(stage.BackLayers()[k.layer]));
      const std::string said =
          std::string("cache differs from its plain form: drawn-layer index: stage \"layers\", ") + k.said;
      EXPECT_DEATH((void)(readAny ? stage.AnyLayerShown(1) : stage.DrawnLayers(1).empty()), said);
    }
  }
}
