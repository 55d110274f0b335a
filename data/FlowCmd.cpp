/*
 * Reads, writes and repairs one flow command. The stored body is the registered fields, then the
 * move, shot and condition-list records, each behind a u32 presence flag, then the sub-flows, then
 * a u32-counted array of int32 parameters. Reading recurses through sub-flows into their commands,
 * and a thread-local depth counter stops nesting past 32 levels. After reading, old versions are
 * migrated, test-play sub-flows are dropped, and Validate repairs database references and sizes
 * the parameters. CheckPaletteRefs later repairs item, block and character palette references.
 * Both recurse into the sub-flows.
 */
#include "data/FlowCmd.h"

#include <algorithm>

#include "data/CommandTables.h"
#include "data/Flow.h"
#include "data/FlowCmdMigrations.h"

namespace {
// Commands carry flows that carry commands. Authored files nest a few
// levels; a hostile file could nest deep enough to exhaust the stack.
constexpr int kMaxSubFlowDepth = 32;
// Thread-local, so readers on separate threads keep separate depths.
thread_local int t_SubFlowDepth = 0;

// The destructor undoes the increment on every exit, including the early failure returns inside
// the scope.
struct DepthScope {
  DepthScope() { ++t_SubFlowDepth; }
  ~DepthScope() { --t_SubFlowDepth; }
  // The counter is raised before the test, so 32 levels pass and the 33rd fails.
  bool TooDeep() const { return t_SubFlowDepth > kMaxSubFlowDepth; }
};

// Indexes compare unsigned with list sizes, so a negative index is out of
// range. An unknown size (-1) repairs nothing.
bool OutOfRange(int32_t index, int count) {
  // Example: index -1 becomes 0xFFFFFFFF and is out of range for any count; index 5 with count 5
  // is out of range; count -1 always returns false.
  return count >= 0 && static_cast<uint32_t>(index) >= static_cast<uint32_t>(count);
}

// The minimum bytes of one command body: field and string counts, the move
// and shot flags, the sub-flow and parameter counts.
constexpr size_t kMinCmdBytes = 24;

// Any non-zero flag counts as present. A zero flag drops a record the command already held, so the
// result matches the file.
template <class T>
bool ReadOptionalRecord(cRecordReader& r, boost::shared_ptr<T>& p) {
  uint32_t present = 0;
  // The flag is read before anything else, so a failed read leaves p unchanged.
  if (!r.ReadU32(present)) return false;
  if (!present) {
    p.reset();
    return true;
  }
  // Reset gives p a record for Read to fill.
  T::Reset(p);
  return p->Read(r);
}

template <class T>
void WriteOptionalRecord(cRecordWriter& w, const boost::shared_ptr<T>& p) {
  // The 1 or 0 written here is the flag that ReadOptionalRecord tests.
  w.WriteU32(p ? 1u : 0u);
  if (p) p->Write(w);
}
}  // namespace

cFlowCmd::cFlowCmd() { Clear(); }

cFlowCmd::cFlowCmd(const cFlowCmd& other)
    : cSerialRecord(other),
      m_CmdSet(other.m_CmdSet),
      m_CmdKind(other.m_CmdKind),
      m_Params(other.m_Params),
      m_Text(other.m_Text),
      m_Time(other.m_Time),
      m_TimeStep(other.m_TimeStep),
      m_WithNext(other.m_WithNext),
      m_CmdSound(other.m_CmdSound),
      m_CmdOption(other.m_CmdOption),
      m_Anime(other.m_Anime),
      m_SubFlows(other.m_SubFlows) {
  // The three records are assigned through Assign, not by copying the shared_ptr, which would
  // share one record between source and copy.
  cEdMove::Assign(m_pMove, other.m_pMove);
  cEdShot::Assign(m_pShot, other.m_pShot);
  cCondList::Assign(m_pCondList, other.m_pCondList);
}

cFlowCmd& cFlowCmd::operator=(const cFlowCmd& other) {
  // The self-assignment guard returns before any record is assigned onto itself.
  if (this == &other) return *this;
  cSerialRecord::operator=(other);
  m_CmdSet = other.m_CmdSet;
  m_CmdKind = other.m_CmdKind;
  m_Params = other.m_Params;
  m_Text = other.m_Text;
  cEdMove::Assign(m_pMove, other.m_pMove);
  cEdShot::Assign(m_pShot, other.m_pShot);
  m_Time = other.m_Time;
  m_TimeStep = other.m_TimeStep;
  m_WithNext = other.m_WithNext;
  m_CmdSound = other.m_CmdSound;
  m_CmdOption = other.m_CmdOption;
  m_Anime = other.m_Anime;
  cCondList::Assign(m_pCondList, other.m_pCondList);
  m_SubFlows = other.m_SubFlows;
  return *this;
}

cFlowCmd::~cFlowCmd() = default;

void cFlowCmd::RegisterFields(uint32_t) {
  ResetFields();
  AddChar(&m_CmdSet, 1, "m_CmdSet");
  AddChar(&m_CmdKind, 1, "m_CmdKind");
  AddString(&m_Text, "m_Text");
  AddShort(&m_Time, 1, "m_Time");
  AddShort(&m_TimeStep, 1, "m_TimeStep");
  AddChar(&m_WithNext, 1, "m_WithNext");
  AddShort(&m_CmdSound, 1, "m_CmdSound");
  AddChar(&m_CmdOption, 1, "m_CmdOption");
  AddShort(&m_Anime, 1, "m_Anime");
}

void cFlowCmd::Clear() {
  cSerialRecord::Clear();
  m_pMove.reset();
  m_pShot.reset();
  m_pCondList.reset();
  // Puts back the initializer's option value of 1 after the base clear.
  m_CmdOption = 1;
}

bool cFlowCmd::Read(cRecordReader& r) {
  if (!cSerialRecord::Read(r)) return false;
  const uint32_t v = r.Version();
  const cReadContext& context = ContextOf(r);

  if (!ReadOptionalRecord(r, m_pMove)) return false;
  if (!ReadOptionalRecord(r, m_pShot)) return false;
  // Condition lists came with 764; older commands keep what they had.
  if (v > 763 && !ReadOptionalRecord(r, m_pCondList)) return false;

  {
    // The scope covers only the sub-flow read, so the parameters below are read at the caller's
    // depth.
    DepthScope depth;
    if (depth.TooDeep()) return r.Fail("flows nested too deep");
    if (!ReadFlowVector(m_SubFlows, r)) return false;
  }

  uint32_t n = 0;
  if (!r.ReadCount(n, sizeof(int32_t))) return false;
  // The old parameters are replaced even when the byte read below fails.
  m_Params.assign(n, 0);
  if (n && !r.ReadBytes(m_Params.data(), n * sizeof(int32_t))) return false;

  // Migration sees the parameters as stored in the file; Validate then sizes them to the current
  // table.
  if (v < 791) MigrateFlowCmd(*this, v);
  RemoveTestPlayFlows(m_SubFlows, context);
  Validate(context);
  return r.Ok();
}

bool cFlowCmd::Write(cRecordWriter& w) {
  // Validating with the default context first means the written parameter count matches the
  // command table.
  Validate(DefaultReadContext());
  cSerialRecord::Write(w);
  WriteOptionalRecord(w, m_pMove);
  WriteOptionalRecord(w, m_pShot);
  WriteOptionalRecord(w, m_pCondList);
  WriteFlowVector(m_SubFlows, w);
  w.WriteU32(static_cast<uint32_t>(m_Params.size()));
  if (!m_Params.empty()) w.WriteBytes(m_Params.data(), m_Params.size() * sizeof(int32_t));
  return true;
}

// Example: durations {30000, 30000} give 30000, capped to 9999, then 39999, capped to 9999 again.
int16_t SwordTime(const std::vector<int>& durations) {
  // The sum is kept wide and capped after each addition, so no 16-bit wrap
  // past 32767 can turn it negative before the cap is seen.
  int64_t sum = 0;
  for (int d : durations) {
    sum += d;
    sum = std::clamp<int64_t>(sum, INT16_MIN, 9999);
  }
  return static_cast<int16_t>(sum);
}

void cFlowCmd::Validate(const cReadContext& context) {
  if (OutOfRange(m_Anime, context.DbCount(DbList::Anime))) m_Anime = 0;
  if (OutOfRange(m_CmdSound, context.DbCount(DbList::Sound))) m_CmdSound = 0;

  // Extra parameters are cut off, and missing ones are added as 0.
  m_Params.resize(static_cast<size_t>(CmdParamCount(m_CmdSet, m_CmdKind)), 0);

  auto repairToZero = [&](DbList list) {
    if (!m_Params.empty() && OutOfRange(m_Params[0], context.DbCount(list))) m_Params[0] = 0;
  };
  // Repaired to 1 (the first entry after "none"); a list too short to hold
  // entry 1 gets 0 instead.
  auto repairToOne = [&](DbList list) {
    const int count = context.DbCount(list);
    // Example: for count 10 and index 12 the index becomes 1; for count 1 it becomes 0.
    if (!m_Params.empty() && OutOfRange(m_Params[0], count)) m_Params[0] = count >= 2 ? 1 : 0;
  };

  if (!IsItemCmd()) {
    switch (m_CmdKind) {
      // The sword type is clamped to the type list. With no types the time is 0; with a duration
      // callback the time is the summed frame durations; otherwise m_Time stays as read.
      case 12: {  // ソード: the time is the sword type's length
        if (!m_pShot) break;
        const int types = context.DbCount(DbList::SwordType);
        if (OutOfRange(m_pShot->m_ShotMove, types)) m_pShot->m_ShotMove = 0;
        if (types == 0)
          m_Time = 0;
        else if (context.swordFrameDurations)
          m_Time = SwordTime(context.swordFrameDurations(m_pShot->m_ShotMove));
        break;
      }
      case 27: repairToZero(DbList::AnimeSet); break;
      case 28: repairToOne(DbList::Anime); break;
      case 29: repairToOne(DbList::Effect); break;
      case 30: repairToOne(DbList::CharaEffect); break;
      case 31: repairToOne(DbList::ScrEffect); break;
      case 32: repairToOne(DbList::Picture); break;
      case 35: repairToOne(DbList::Sound); break;
      case 36: repairToOne(DbList::Bgm); break;
      default: break;
    }
  } else {
    // These item kinds are the character kinds above minus 15, with the same repairs.
    switch (m_CmdKind) {
      case 12: repairToZero(DbList::AnimeSet); break;
      case 13: repairToOne(DbList::Anime); break;
      case 14: repairToOne(DbList::Effect); break;
      case 15: repairToOne(DbList::CharaEffect); break;
      case 16: repairToOne(DbList::ScrEffect); break;
      case 17: repairToOne(DbList::Picture); break;
      case 20: repairToOne(DbList::Sound); break;
      case 21: repairToOne(DbList::Bgm); break;
      default: break;
    }
  }

  // Sub-flows are validated with the same context, down to the deepest command.
  for (cFlow& flow : m_SubFlows) flow.Validate(context);
}

void cFlowCmd::CheckPaletteRefs(const PaletteCounts& common, const PaletteCounts& stage) {
  // Palette numbers 0 common / 1 stage, as commands and summons use them.
  auto palette = [&](int which) -> const PaletteCounts* {
    return which == 0 ? &common : which == 1 ? &stage : nullptr;
  };
  auto checkTakeItem = [&] {
    if (m_Params.size() < 2) return;
    const PaletteCounts* p = palette(m_Params[0]);
    // Parameter 0 picks the palette and parameter 1 the item. An item beyond that palette's count
    // becomes 1, while an unknown palette number is left alone.
    if (p && OutOfRange(m_Params[1], p->items)) m_Params[1] = 1;
  };

  if (!IsItemCmd()) {
    switch (m_CmdKind) {
      case 11:
      case 12:
        if (m_pShot) {
          // A dropped item counts its palette 1 common, 2 stage (0 none).
          const PaletteCounts* p = palette(m_pShot->m_DropItemPalette - 1);
          if (p && OutOfRange(m_pShot->m_DropItemIndex, p->items)) {
            m_pShot->m_DropItemPalette = 0;
            m_pShot->m_DropItemIndex = 0;
          }
        }
        break;
      case 13:
      case 14:
      case 15:
        if (m_pShot) {
          const PaletteCounts* p = palette(m_pShot->m_SummonPalette);
          if (p) {
            // Kind 13 summons a block, 14 a character and 15 an item, each counted in its own
            // list.
            const int count = m_CmdKind == 13 ? p->blocks : m_CmdKind == 14 ? p->charas : p->items;
            if (OutOfRange(m_pShot->m_SummonIndex, count)) m_pShot->m_SummonIndex = 1;
          }
        }
        break;
      case 25: checkTakeItem(); break;
      default: break;
    }
  } else if (m_CmdKind == 10) {
    checkTakeItem();
  }

  for (cFlow& flow : m_SubFlows) flow.CheckPaletteRefs(common, stage);
}

// kMinCmdBytes is passed as the smallest size of one command body.
bool ReadCmdVector(cVector<cFlowCmd>& v, cRecordReader& r) { return ReadRecordVector(r, v, kMinCmdBytes); }

void WriteCmdVector(cVector<cFlowCmd>& v, cRecordWriter& w) { WriteRecordVector(w, v); }
