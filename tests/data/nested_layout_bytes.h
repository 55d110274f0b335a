/*
 * Tables of Field entries grouped into Records are turned into file bytes by Blocks. It keeps only
 * the entries whose from..to range holds the version and fills each with a byte derived from the
 * entry's place in its table, so a reader that puts a field in the wrong place sees the wrong byte
 * there. FlowBody and CmdBody nest those blocks into the shapes a flow and a command take, each
 * nested part after its own 32-bit count. GateVersions supplies the versions the tests build
 * bodies at. Each table is a function-local static, built once on first use and returned by
 * reference.
 */
#pragma once
// The file layouts of the condition, movement, shot, flow, key-condition,
// condition-list and command records, written out here as tables on their
// own (not taken from the readers), and builders of bodies at any version
// from them. Each field entry is present in files of versions from..to.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ByteBuilder.h"

namespace layout {

using testsupport::ByteBuilder;
using testsupport::Bytes;

// The open upper bound: no uint32_t version exceeds it, so an entry whose to is kAll stays present
// at every version from its from onward.
constexpr uint32_t kAll = 0xFFFFFFFF;

// An entry of `bytes` bytes is written as one run of identical bytes. For example, m_Dropped[0] at
// table position 2 is written as 0x03 0x03 and reads back as the 16-bit value 0x0303.
struct Field {
  const char* name;
  int bytes;  // of the whole entry (count x element size)
  // With the defaults an entry is present at every version. {"m_MirrorAngle", 1, 158} is absent at
  // 157 and present from 158 on.
  uint32_t from = 0;
  uint32_t to = kAll;
  int value = -1;  // each byte of the entry; -1: a value of its own (position + 1)
};

// The name labels test failure messages. The strings are written by Blocks as the text "s"
// whatever their bytes and value hold.
struct Record {
  const char* name;
  std::vector<Field> fields;
  std::vector<Field> strings;  // bytes unused
};

// m_Dropped[0] and [1] exist only up to 109, and the twelve fields after them (20 bytes) exist
// only from 110, so that gate swaps 4 bytes for 20. m_Percent joins at 43, so a version-109 body
// has 7 entries.
inline const Record& CondLayout() {
  static const Record r{"cCond",
                        {{"m_Kind", 1, 0, kAll, 1},  // kind 1: no upgrade step touches it
                         {"m_Value", 4},
                         {"m_Dropped[0]", 2, 0, 109},
                         {"m_Dropped[1]", 2, 0, 109},
                         {"m_RandomMin", 4, 110},
                         {"m_RandomMax", 4, 110},
                         {"m_Target", 1, 110},
                         {"m_Status", 1, 110},
                         {"m_LeftSource", 1, 110},
                         {"m_LeftScope", 1, 110},
                         {"m_Index", 2, 110},
                         {"m_RightSource", 1, 110},
                         {"m_RightTarget", 1, 110},
                         {"m_RightStatus", 1, 110},
                         {"m_RightScope", 1, 110},
                         {"m_RightIndex", 2, 110},
                         {"m_Op", 1},
                         {"m_Percent", 1, 43},
                         {"m_Shape", 1}},
                        {}};
  return r;
}

// Five entries are gated, so a version-157 body has 28 entries and one from 767 has all 33. Gates
// go by version and not by position, which is why m_KeepFacing (162) comes before m_DistanceUnit
// (159).
inline const Record& MoveLayout() {
  static const Record r{"cEdMove",
                        {{"m_MoveBy", 1, 0, kAll, 1},  // below 2: no upgrade renumbers it
                         {"m_Direction", 1},
                         {"m_Angle", 2},
                         {"m_AngleStep", 2},
                         {"m_MirrorAngle", 1, 158},
                         {"m_UseX", 1},
                         {"m_UseY", 1},
                         {"m_TargetBlockX", 2},
                         {"m_TargetBlockY", 2},
                         {"m_TargetDotX", 2},
                         {"m_TargetDotY", 2},
                         {"m_CoordSystem", 1},
                         {"m_EndAtTarget", 1},
                         {"m_LockX", 1},
                         {"m_LockY", 1},
                         {"m_MirrorX", 1},
                         {"m_MirrorY", 1},
                         {"m_TurnWithChara", 1},
                         {"m_NoOvershoot", 1},
                         {"m_KeepFacing", 1, 162},
                         {"m_SpeedMode", 1},
                         {"m_Speed", 2},
                         {"m_SpeedStep", 2},
                         {"m_Distance", 2},
                         {"m_DistanceStep", 2},
                         {"m_DistanceUnit", 1, 159},
                         {"m_Extra", 2},
                         {"m_ExtraStep", 2},
                         {"m_Inertia", 1},
                         {"m_InertiaLimit", 2},
                         {"m_InertiaRate", 8},
                         {"m_PlayAnime", 1, 162},
                         {"m_TargetSlot", 1, 767}},
                        {}};
  return r;
}

// Twelve of the 64 entries are gated. The 6-byte entries m_FormationParam and m_MoveParam hold
// several elements but are filled as one run. m_ShotMove, at position 27, is filled with 28.
inline const Record& ShotLayout() {
  static const Record r{"cEdShot",
                        {{"m_ShotCount", 1},
                         {"m_Formation", 1},
                         {"m_FormationParam", 6},
                         {"m_FormationCentre", 1, 671},
                         {"m_ShotDirection", 1},
                         {"m_AltPlacement", 1},
                         {"m_FormationTarget", 1, 767},
                         {"m_ShotAngle", 2},
                         {"m_ShotAngleStep", 2},
                         {"m_MirrorShotAngle", 1, 158},
                         {"m_AngleJitter", 2},
                         {"m_PlacementOption", 1},
                         {"m_Volleys", 1},
                         {"m_ShotOffsetX", 2},
                         {"m_ShotOffsetXStep", 2},
                         {"m_ShotOffsetY", 2},
                         {"m_ShotOffsetYStep", 2},
                         {"m_MirrorOffsetX", 1},
                         {"m_MirrorOffsetY", 1},
                         {"m_Graphic", 2},
                         {"m_OptionA", 1},
                         {"m_ShotHidden", 1},
                         {"m_OptionB", 1},
                         {"m_ShotFaction", 1},
                         {"m_OptionC", 1},
                         {"m_ShotSize", 1},
                         {"m_OptionD", 1},
                         {"m_ShotMove", 1},
                         {"m_MoveParam", 6},
                         {"m_MoveTarget", 1, 767},
                         {"m_HomingOption", 1, 211},
                         {"m_ShotSpeed", 2},
                         {"m_ShotSpeedStep", 2},
                         {"m_ExtraFlag", 1, 213},
                         {"m_ExtraValue1", 2, 213},
                         {"m_ExtraValue2", 2, 213},
                         {"m_MoveTime", 2},
                         {"m_MoveTimeLimited", 1},
                         {"m_MoveTimeStep", 2},
                         {"m_StopAtMoveEnd", 1},
                         {"m_LifeLimited", 1},
                         {"m_LifeTime", 2},
                         {"m_LifeTimeStep", 2},
                         {"m_OptionE", 1},
                         {"m_PierceChara", 1},
                         {"m_PierceBlockChara", 1, 636},
                         {"m_HitsShots", 1},
                         {"m_ShotStrength", 1},
                         {"m_Attack", 4},
                         {"m_HitValue", 2},
                         {"m_Impact", 1},
                         {"m_HitEffect", 2},
                         {"m_DropItemPalette", 1},
                         {"m_DropItemIndex", 2},
                         {"m_BlockSummonMode", 1},
                         {"m_OptionH", 1},
                         {"m_OptionHBlock", 1, 197},
                         {"m_SummonPalette", 1},
                         {"m_SummonIndex", 2},
                         {"m_SummonFaction", 1},
                         {"m_OptionF", 1},
                         {"m_SummonReverse", 1},
                         {"m_OptionI", 1, 762},
                         {"m_OptionJ", 1, 762}},
                        {}};
  return r;
}

// m_FlowName is the only string entry and is present from 676. Below 676 the string block is a
// count of 0; from 676 it is a count of 1 followed by "s".
inline const Record& FlowLayout() {
  static const Record r{"cFlow",
                        {{"m_FlowId", 1},
                         {"m_ExclusiveId", 1},
                         {"m_TestPlayOnly", 1},
                         {"m_CondMode", 1},
                         {"m_CondLatch", 1},
                         {"m_Trigger", 1, 0, kAll, 0},  // trigger 0: no upgrade renumbers it
                         {"m_PartnerToTarget", 1, 762},
                         {"m_PartnerSlot", 1, 767},
                         {"m_KeyTolerance", 1},
                         {"m_KeyRepeat", 1}},
                        {{"m_FlowName", 0, 676}}};
  return r;
}

// No entry is gated, so this block is the same at every version: a count of 5 and then 7 bytes of
// values.
inline const Record& KeyCondLayout() {
  static const Record r{
      "cKeyCond", {{"m_MirrorKeys", 1}, {"m_HoldMin", 2}, {"m_HoldMax", 2}, {"m_AnyHold", 1}, {"m_KeyMode", 1}}, {}};
  return r;
}

// Two ungated one-byte entries: a count of 2, the bytes 1 and 2, then a string count of 0.
inline const Record& CondListLayout() {
  static const Record r{"cCondList", {{"m_Enabled", 1}, {"m_Mode", 1}}, {}};
  return r;
}

// m_CmdSet and m_CmdKind are pinned to fixed values, and the rest take their positions. m_Text is
// ungated, so every command block ends with a string count of 1 and "s".
inline const Record& CmdLayout() {
  static const Record r{"cFlowCmd",
                        {{"m_CmdSet", 1, 0, kAll, 0},
                         {"m_CmdKind", 1, 0, kAll, 10},  // a character's jump: no upgrade step touches it
                         {"m_Time", 2},
                         {"m_TimeStep", 2},
                         {"m_WithNext", 1},
                         {"m_CmdSound", 2},
                         {"m_CmdOption", 1},
                         {"m_Anime", 2}},
                        {{"m_Text", 0}}};
  return r;
}

// Both ends are inclusive. For example, {from 0, to 109} is present at 109 and absent at 110.
inline bool Present(const Field& f, uint32_t v) { return v >= f.from && v <= f.to; }

// The byte value of each byte of the entry at `position` in the table.
inline unsigned char ValueOf(const Field& f, size_t position) {
  // A position-derived value would wrap past 255, but no table here comes near that; the longest
  // has 64 entries, giving at most 64.
  return static_cast<unsigned char>(f.value >= 0 ? f.value : static_cast<int>(position) + 1);
}

// The field and string blocks of a record at version v; strings hold "s".
inline Bytes Blocks(const Record& r, uint32_t v) {
  // The output is a 32-bit count of present fields, the present fields' bytes, a 32-bit count of
  // present strings, and then the strings. Absent entries add neither bytes nor count.
  ByteBuilder b;
  int32_t n = 0;
  for (const Field& f : r.fields) n += Present(f, v) ? 1 : 0;
  b.I32(n);
  // The value comes from the table index i, not from a running count of present entries. That way
  // a field carries the same byte at every version, however many earlier entries are gated out.
  for (size_t i = 0; i < r.fields.size(); ++i)
    if (Present(r.fields[i], v)) b.Fill(static_cast<size_t>(r.fields[i].bytes), ValueOf(r.fields[i], i));
  int32_t m = 0;
  for (const Field& s : r.strings) m += Present(s, v) ? 1 : 0;
  b.I32(m);
  for (const Field& s : r.strings)
    if (Present(s, v)) b.Str("s");
  return b.bytes();
}

// A flow body: its blocks, then empty condition, key-condition and command lists.
inline Bytes FlowBody(uint32_t v) { return ByteBuilder().Raw(Blocks(FlowLayout(), v)).U32(0).U32(0).U32(0).bytes(); }

// A command at version v holding a movement, a shot, (from 764) a condition
// list with (from 766) one condition, one sub-flow, and no parameters.
inline Bytes CmdBody(uint32_t v) {
  ByteBuilder b;
  b.Raw(Blocks(CmdLayout(), v));
  b.U32(1).Raw(Blocks(MoveLayout(), v));
  b.U32(1).Raw(Blocks(ShotLayout(), v));
  // Below 764 nothing at all is written for the condition list, not even a count of 0, so the
  // sub-flow count directly follows the shot. At 764 and 765 the list has no condition count after
  // it either.
  if (v >= 764) {
    b.U32(1).Raw(Blocks(CondListLayout(), v));
    if (v >= 766) b.U32(1).Raw(Blocks(CondLayout(), v));
  }
  // The sub-flow is a whole FlowBody at the same version, with its own three empty lists.
  b.U32(1).Raw(FlowBody(v));
  b.U32(0);
  return b.bytes();
}

// Every version next to a gate of these records, on both sides.
inline const std::vector<uint32_t>& GateVersions() {
  // Each table gate g appears as both g-1 and g, such as 109/110 for the condition and 766/767 for
  // the target slot. 212, the first version whose homing option is compared as read, appears as
  // well.
  static const std::vector<uint32_t> v = {1,   42,  43,  109, 110, 157, 158, 159, 161, 162, 196,
                                          197, 210, 211, 212, 213, 635, 636, 670, 671, 675, 676,
                                          761, 762, 763, 764, 765, 766, 767, 790, 791};
  return v;
}

}  // namespace layout
