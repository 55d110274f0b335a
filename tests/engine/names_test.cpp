// ctest-label: engine
// The engine's names for data-record members: which member each reaches,
// with its polarity and conversion.
#include "engine/Names.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A save-data value written through its engine name reaches the stored member, also
// after the record was written to a file image and read back.
template <class T>
struct Alias {
  // Label streamed into every failure message, so a failing alias can be told apart from the
  // others.
  const char* what;
  // Returns a reference through the engine name under test, so assigning to it must change the
  // stored member itself.
  std::function<T&(cSaveData&)> write;
  // Reaches the member by a second route, either the raw member or another engine name, so each
  // case ties two paths to one storage.
  std::function<T(const cSaveData&)> read;
  T value;
};

// For each alias, resets a fresh record, writes the value through `write` and checks that `read`
// sees it. It then saves the record to bytes and loads them into a second record, to check that
// the value survives the round trip.
template <class T>
void CheckAliases(const std::vector<Alias<T>>& aliases) {
  for (const Alias<T>& a : aliases) {
    cSaveData s;
    s.Reset();
    a.write(s) = a.value;
    EXPECT_EQ(a.read(s), a.value) << a.what;
    cSaveData back;
    // A failed load returns from CheckAliases at once, so any later aliases in the list go
    // unchecked. The read-back check below needs a loaded record.
    ASSERT_TRUE(back.LoadFromBytes(s.SaveToBytes())) << a.what;
    EXPECT_EQ(a.read(back), a.value) << a.what << " (read back)";
  }
}

}  // namespace

TEST(Names, SaveDataAliasesReachTheSameStoredMember) {
  using namespace nm::save;
  // Some cases compare two engine names with each other rather than with a raw member. For
  // example, TotalScore is checked against RankTotal(s, 0).
  CheckAliases<int32_t>({
      {"lives setting", [](cSaveData& s) -> int32_t& { return LivesSetting(s); },
       [](const cSaveData& s) { return s.m_StartLives; }, 7},
      {"total score / ranking total 0", [](cSaveData& s) -> int32_t& { return TotalScore(s); },
       [](const cSaveData& s) { return RankTotal(s, 0); }, 12345},
      {"ranking total 2 / m_Result2", [](cSaveData& s) -> int32_t& { return RankTotal(s, 2); },
       [](const cSaveData& s) { return s.m_Result2; }, 6100},
      {"map total", [](cSaveData& s) -> int32_t& { return MapTotalScore(s); },
       [](const cSaveData& s) { return s.m_RecordTotal; }, 999},
      {"current node flag", [](cSaveData& s) -> int32_t& { return CurrentNodeFlag(s); },
       [](const cSaveData& s) { return s.m_MapNode; }, 1},
      {"music extra value", [](cSaveData& s) -> int32_t& { return MusicExtra(s); },
       [](const cSaveData& s) { return s.m_AppValueE; }, 0},
      {"start facing", [](cSaveData& s) -> int32_t& { return StartFacing(s); },
       [](const cSaveData& s) { return s.m_AppValueI; }, 2},
      {"part number", [](cSaveData& s) -> int32_t& { return Part(s); },
       [](const cSaveData& s) { return s.m_AppValueB; }, 3},
  });
  CheckAliases<std::string>({
      {"stage key", [](cSaveData& s) -> std::string& { return StageKey(s); },
       [](const cSaveData& s) { return s.m_StageBase; }, "stage_c001_5."},
  });
}

TEST(Names, ClampedIndexesAndStoryClears) {
  cSaveData s;
  s.Reset();
  s.m_AppValueG = 9;
  // A stored 9 reads back as 3, and setting -4 stores 0: the facing is held to the range 0..3 in
  // both directions.
  EXPECT_EQ(nm::save::MapFacing(s), 3);
  nm::save::SetMapFacing(s, -4);
  EXPECT_EQ(s.m_AppValueG, 0);
  s.m_MenuCursor = 77;
  // A cursor of 77 gives category 4, and total index 12 resolves to m_Result4: an index past the
  // end lands on slot 4.
  EXPECT_EQ(nm::save::RankingCategory(s), 4);
  EXPECT_EQ(&nm::save::RankTotal(s, 12), &s.m_Result4);
  // The switch vector is sized to 1000, so indexes 12 and 13 are in range. Index 5000 lies beyond
  // the end and -1 lies below it, and both must read as not cleared.
  s.m_Switches.assign(1000, 0);
  s.m_Switches[12] = 1;
  EXPECT_TRUE(nm::save::StoryStageCleared(s, 12));
  EXPECT_FALSE(nm::save::StoryStageCleared(s, 13));
  EXPECT_FALSE(nm::save::StoryStageCleared(s, 5000));
  EXPECT_FALSE(nm::save::StoryStageCleared(s, -1));
}

TEST(Names, PlaySwitchPolarity) {
  struct Switch {
    const char* what;
    // A pointer to member lets one loop write each raw switch on the same object.
    int32_t cSystem::*member;
    bool (*on)(const cSystem&);
  };
  const Switch switches[] = {
      {"show defeat", &cSystem::m_Switch272, nm::sys::ShowDefeat},
      {"land while rising", &cSystem::m_Switch677, nm::sys::LandWhileRising},
      {"span switch", &cSystem::m_Switch733, nm::sys::DistanceSpanSwitch},
      {"no distance refresh", &cSystem::m_Switch782, nm::sys::DistanceNoRefresh},
      {"scroll-relative move", &cSystem::m_Switch214, nm::sys::ScrollRelativeMove},
      {"foot scaling", &cSystem::m_Switch261, nm::sys::FootScaling},
      {"old jump", &cSystem::m_Switch749, nm::sys::OldJump},
      {"event order", &cSystem::m_Switch763a, nm::sys::BodyHitEventOrder},
      {"harmless shots", &cSystem::m_Switch763b, nm::sys::HarmlessShots},
      {"no trigger latch", &cSystem::m_Switch525, nm::sys::NoTriggerLatch},
      {"ceiling impact", &cSystem::m_Switch781, nm::sys::CeilingImpact},
      {"reverse on turn in every mode", &cSystem::m_Switch783, nm::sys::ReverseOnTurnInEveryMode},
  };
  for (const Switch& sw : switches) {
    cSystem s;
    // The values 2 and -1 check that any nonzero stored value counts as on, not only 1.
    for (int value : {0, 1, 2, -1}) {
      s.*sw.member = value;
      EXPECT_EQ(sw.on(s), value != 0) << sw.what << " = " << value;
    }
  }
}

TEST(Names, WidthAndSignConversions) {
  cBlockDef block;
  block.m_HitException = 255;
  // A stored 255 reads as -1: the byte is read as signed.
  EXPECT_EQ(nm::block::ExceptionSide(block), -1);

  cEdShot shot;
  shot.m_Impact = static_cast<uint8_t>(-20);
  EXPECT_EQ(nm::shot::Impact(shot), -20);
  shot.m_ShotStrength = 200;
  // A strength of 200 reads as -56, which is 200 - 256, again an 8-bit signed view.
  EXPECT_EQ(nm::shot::VanishValue(shot), -56);
  shot.m_ShotSize = 0;
  // A size of 0 reads as 1.
  EXPECT_EQ(nm::shot::Size(shot), 1);
  nm::shot::Form(shot, 1) = 4;
  EXPECT_EQ(shot.m_FormationParam[1], 4);

  cFlow flow;
  flow.m_ExclusiveId = static_cast<decltype(flow.m_ExclusiveId)>(-56);
  // The reverse conversion: a stored -56 reads as 200, an unsigned 8-bit view.
  EXPECT_EQ(nm::flow::AttackNumber(flow), 200);

  cCharaDef chara;
  chara.m_DrawSwitch = static_cast<decltype(chara.m_DrawSwitch)>(-1);
  // A stored -1 reads as 255.
  EXPECT_EQ(nm::chara::HighlightIndex(chara), 255);
  chara.m_ActiveMode = 2;
  EXPECT_TRUE(nm::chara::OnceTrue(chara));
  nm::chara::BlockSide(chara) = 6;
  EXPECT_EQ(chara.m_Faction, 6);
  nm::chara::InputIndex(chara) = 1;
  EXPECT_EQ(chara.m_PlayerNo, 1);
  chara.m_Size = 0;
  EXPECT_EQ(nm::chara::Magnification(chara), 1);
  // SetMagnification holds the stored size to 1..127: -5 stores 1 and 1000 stores 127.
  nm::chara::SetMagnification(chara, -5);
  EXPECT_EQ(chara.m_Size, 1);
  nm::chara::SetMagnification(chara, 1000);
  EXPECT_EQ(chara.m_Size, 127);

  cReplay replay;
  // A 32-bit seed with its top bit set must round-trip unchanged.
  nm::replay::SetSeed(replay, 0xDEADBEEFu);
  EXPECT_EQ(nm::replay::Seed(replay), 0xDEADBEEFu);

  cItemDef item;
  item.m_ItemByte = 40;
  EXPECT_EQ(nm::item::DrawLayer(item), 7);

  cEdMove move;
  nm::move::NoMoveAnim(move) = 1;  // same sense as the stored switch
  EXPECT_EQ(move.m_PlayAnime, 1);
}
