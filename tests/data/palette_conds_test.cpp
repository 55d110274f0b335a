// ctest-label: data
// Definitions that inherit their conditions from a palette entry hold the
// entry's list, not a copy of it: an entry of N conditions taken by M
// definitions costs about N conditions, not N x M. Counted by the lists held
// and by the heap (no timing).
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <set>
#include <vector>

#include "data/CommonPalette.h"
#include "data/Cond.h"
#include "data/ReadContext.h"
#include "data/Stage.h"
#include "tests/support/HeapPeak.h"

namespace palette_conds_test {
namespace {

constexpr size_t kConds = 1000;  // N: the palette entry's conditions
constexpr size_t kEach = 50;     // M: definitions of each kind inheriting them

// Each kind's group of the condition group in its inherit flags.
constexpr size_t kBlockCondGroup = 1, kCharaCondGroup = 4, kItemCondGroup = 1;

cVector<cCond> Conds(size_t n) {
  cVector<cCond> conds(n);
  for (size_t i = 0; i < n; ++i) {
    conds[i].m_Kind = 4;
    conds[i].m_Value = static_cast<int32_t>(i);
  }
  return conds;
}

// A definition that takes the condition group of common palette entry 1.
template <class Def>
Def Inheriting(size_t group, int col) {
  Def d;
  d.m_PalKind = PAL_COMMON;
  d.m_PalIndex = 1;
  d.m_Inherit.assign(Def::kInheritGroups, 0);
  d.m_Inherit[group] = 1;
  d.m_Col = static_cast<int16_t>(col);
  return d;
}

class PaletteConds : public testing::Test {
 protected:
  void SetUp() override {
    palette_.m_Blocks.resize(2);
    palette_.m_Charas.resize(2);
    palette_.m_Items.resize(2);
    palette_.m_Blocks[1].m_Conds = cSharedConds(Conds(kConds));
    palette_.m_Charas[1].m_Conds = cSharedConds(Conds(kConds));
    palette_.m_Items[1].m_Conds = cSharedConds(Conds(kConds));
    palette_.m_Blocks[1].m_CondMode = 1;
    context_.commonPalette = &palette_;
    cStage stage;
    stage.m_Width = 64;
    stage.m_Height = 16;
    // The stage palette's entries inherit from the common palette, and half
    // the placed definitions from those entries.
    stage.m_PaletteBlocks.push_back(Inheriting<cBlockDef>(kBlockCondGroup, 0));
    stage.m_PaletteCharas.push_back(Inheriting<cCharaDef>(kCharaCondGroup, 0));
    stage.m_PaletteItems.push_back(Inheriting<cItemDef>(kItemCondGroup, 0));
    for (size_t i = 0; i < kEach; ++i) {
      const int col = static_cast<int>(i);
      auto fromStage = [](auto def) {
        def.m_PalKind = PAL_STAGE;
        def.m_PalIndex = 1;
        return def;
      };
      cBlockDef block = Inheriting<cBlockDef>(kBlockCondGroup, col);
      block.m_GfxIndex = 1;
      cCharaDef chara = Inheriting<cCharaDef>(kCharaCondGroup, col);
      cItemDef item = Inheriting<cItemDef>(kItemCondGroup, col);
      const bool half = i % 2 == 1;
      stage.m_PlacedBlocks.push_back(half ? fromStage(block) : block);
      stage.m_PlacedCharas.push_back(half ? fromStage(chara) : chara);
      stage.m_PlacedItems.push_back(half ? fromStage(item) : item);
    }
    // Writing checks the references against the program-wide context.
    const cReadContext saved = DefaultReadContext();
    DefaultReadContext().commonPalette = &palette_;
    file_ = stage.SaveToBytes();
    DefaultReadContext() = saved;
  }

  // Every list of conditions the palettes and the stage hold, each once.
  size_t HeldConds(const cStage& stage) const {
    std::set<const cCond*> lists;
    size_t held = 0;
    auto add = [&](const auto& defs) {
      for (const auto& d : defs)
        if (!d.m_Conds.empty() && lists.insert(d.m_Conds.Get().data()).second) held += d.m_Conds.size();
    };
    add(palette_.m_Blocks);
    add(stage.m_PaletteBlocks);
    add(stage.m_PlacedBlocks);
    add(palette_.m_Charas);
    add(stage.m_PaletteCharas);
    add(stage.m_PlacedCharas);
    add(palette_.m_Items);
    add(stage.m_PaletteItems);
    add(stage.m_PlacedItems);
    return held;
  }

  cCommonPalette palette_;
  cReadContext context_;
  std::vector<unsigned char> file_;
};

TEST_F(PaletteConds, InheritingDefinitionsHoldTheEntrysList) {
  cStage stage;
  ASSERT_TRUE(stage.LoadFromBytes(file_, &context_));
  ASSERT_EQ(stage.m_PlacedBlocks.size(), kEach);
  for (const cBlockDef& d : stage.m_PlacedBlocks) {
    ASSERT_EQ(d.m_Conds.size(), kConds);
    EXPECT_EQ(d.m_Conds[kConds - 1].m_Value, static_cast<int32_t>(kConds - 1));
    EXPECT_EQ(d.m_CondMode, 1);
  }
  for (const cCharaDef& d : stage.m_PlacedCharas) EXPECT_EQ(d.m_Conds.size(), kConds);
  for (const cItemDef& d : stage.m_PlacedItems) EXPECT_EQ(d.m_Conds.size(), kConds);
  // The three entries' lists and nothing more.
  EXPECT_EQ(HeldConds(stage), 3 * kConds);
  // A copy of the stage (what a restart starts from) holds no more.
  const cStage copy = stage;
  EXPECT_TRUE(copy.m_PlacedCharas[0].m_Conds.SharesWith(palette_.m_Charas[1].m_Conds));
}

TEST_F(PaletteConds, ReadingHoldsTheEntrysConditionsOnce) {
  testsupport::HeapPeak peak;
  ASSERT_TRUE(peak.Counts());
  auto stage = std::make_unique<cStage>();
  ASSERT_TRUE(stage->LoadFromBytes(file_, &context_));
  // One copy of the entry's conditions for each inheriting definition would
  // be 3 x 50 copies of 1000; the file and the definitions themselves take
  // less than four copies.
  EXPECT_LT(peak.Bytes(), 4 * kConds * sizeof(cCond)) << "file of " << file_.size() << " bytes";
}

TEST_F(PaletteConds, AChangeGivesTheDefinitionItsOwnList) {
  cStage stage;
  ASSERT_TRUE(stage.LoadFromBytes(file_, &context_));
  cBlockDef& changed = stage.m_PlacedBlocks[0];
  changed.m_Conds.Own()[0].m_Value = -7;
  changed.m_Conds.push_back(cCond());
  EXPECT_EQ(changed.m_Conds[0].m_Value, -7);
  EXPECT_EQ(changed.m_Conds.size(), kConds + 1);
  // The entry and the other definitions keep the list as read.
  EXPECT_EQ(palette_.m_Blocks[1].m_Conds[0].m_Value, 0);
  EXPECT_EQ(palette_.m_Blocks[1].m_Conds.size(), kConds);
  EXPECT_EQ(stage.m_PlacedBlocks[1].m_Conds[0].m_Value, 0);
  EXPECT_EQ(stage.m_PlacedBlocks[2].m_Conds.size(), kConds);
  EXPECT_EQ(HeldConds(stage), 4 * kConds + 1);
}

// Two holders of one list: a change through either leaves the other's; a
// holder alone changes its list in place.
TEST(SharedConds, AChangeThroughOneOfTwoHoldersLeavesTheOther) {
  cSharedConds first(Conds(3));
  cSharedConds second = first;
  second.Own()[0].m_Value = 5;
  EXPECT_EQ(first[0].m_Value, 0);
  EXPECT_EQ(second[0].m_Value, 5);
  EXPECT_FALSE(first.SharesWith(second));
  const cCond* held = &first[0];
  first.Own()[1].m_Value = 6;
  EXPECT_EQ(&first[0], held);
  second.clear();
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(first.size(), 3u);
}

// A holder with no list and one whose own list was emptied both read as
// empty, with nothing to walk.
TEST(SharedConds, AnEmptiedOwnListReadsAsEmpty) {
  cSharedConds none;
  cSharedConds emptied(Conds(2));
  emptied.Own().clear();
  for (const cSharedConds* c : {&none, &emptied}) {
    EXPECT_TRUE(c->empty());
    EXPECT_EQ(c->size(), 0u);
    EXPECT_TRUE(c->begin() == c->end());
    EXPECT_TRUE(c->Get().empty());
  }
}

// Reading through a const vector (what the play's checks take) never takes a
// list of one's own, even from a definition that is not const.
TEST_F(PaletteConds, ReadingThroughAConstVectorKeepsTheSharedList) {
  cStage stage;
  ASSERT_TRUE(stage.LoadFromBytes(file_, &context_));
  cCharaDef& d = stage.m_PlacedCharas[3];
  const cVector<cCond>& read = d.m_Conds;
  size_t kinds = 0;
  for (const cCond& c : d.m_Conds) kinds += c.m_Kind == 4 ? 1 : 0;
  EXPECT_EQ(kinds, kConds);
  EXPECT_EQ(read.data(), palette_.m_Charas[1].m_Conds.Get().data());
  EXPECT_TRUE(d.m_Conds.SharesWith(palette_.m_Charas[1].m_Conds));
  EXPECT_EQ(HeldConds(stage), 3 * kConds);
}

// Writing a stage writes each definition's conditions as it holds them (the
// inherited ones), byte for byte what a definition of its own copy writes,
// and leaves the lists shared.
TEST_F(PaletteConds, WritingLeavesTheListsSharedAndWritesThemWhole) {
  cStage stage;
  ASSERT_TRUE(stage.LoadFromBytes(file_, &context_));
  const cReadContext saved = DefaultReadContext();
  DefaultReadContext().commonPalette = &palette_;
  const std::vector<unsigned char> shared = stage.SaveToBytes();
  EXPECT_EQ(HeldConds(stage), 3 * kConds);
  for (cBlockDef& d : stage.m_PlacedBlocks) d.m_Conds.Own();
  for (cCharaDef& d : stage.m_PlacedCharas) d.m_Conds.Own();
  for (cItemDef& d : stage.m_PlacedItems) d.m_Conds.Own();
  EXPECT_EQ(HeldConds(stage), (3 + 3 * kEach) * kConds);
  EXPECT_EQ(stage.SaveToBytes(), shared);
  DefaultReadContext() = saved;
  // Each inheriting definition writes the entry's conditions: at least 8
  // bytes each.
  EXPECT_GT(shared.size(), 3 * kEach * kConds * 8);
}

}  // namespace
}  // namespace palette_conds_test
