/*
 * Sets up, reads and writes block definitions, along with the storage layout that every palette
 * definition shares. Read takes the registered fields, the map place, the inherit flags and the
 * conditions through ReadShared. It then renumbers old shot pictures, copies the flagged groups
 * from the named palette entry, and only then checks the reference. Write runs the same reference
 * check before it stores anything.
 */
#include "data/BlockDef.h"

#include <algorithm>

#include "data/CommonPalette.h"
#include "data/Stage.h"

cBlockDef::cBlockDef() { SetDefaults(); }

void cBlockDef::SetDefaults() {
  Clear();
  m_Hit = 1;
  m_HitException = 255;
  m_GfxIndex = 0;
  // One flag per group of the inheritance table, all off, so a new block inherits nothing.
  m_Inherit.assign(kInheritGroups, 0);
}

void cBlockDef::RegisterFields(uint32_t) {
  // The shared fields reset the registration and come first, so the file order is the order of
  // these calls.
  AddSharedFields();
  AddShort(&m_GfxIndex, 1, "m_GfxIndex");
  AddChar(&m_GfxKind, 1, "m_GfxKind");
  AddShort(&m_GfxPattern, 1, "m_GfxPattern");
  AddChar(&m_Front, 1, "m_Front");
  AddChar(&m_Hidden, 1, "m_Hidden");
  AddChar(&m_Overlay, 1, "m_Overlay");
  AddShort(&m_OverlayChip, 1, "m_OverlayChip");
  AddChar(&m_Hit, 1, "m_Hit");
  AddChar(&m_HitException, 1, "m_HitException");
  AddChar(&m_Effect, 1, "m_Effect");
  AddInt(&m_EffectValue, 1, "m_EffectValue");
  AddChar(&m_ItemKind, 1, "m_ItemKind");
  AddShort(&m_ItemIndex, 1, "m_ItemIndex");
  AddChar(&m_Fixed, 1, "m_Fixed");
}

bool ReadInheritFlags(cVector<int8_t>& flags, cRecordReader& r) {
  uint32_t n = 0;
  if (!r.ReadCount(n, 1)) return false;
  // A fresh vector of exactly n: the default flags' room is not kept.
  cVector<int8_t> fresh(n, 0);
  if (n != 0 && !r.ReadBytes(fresh.data(), n)) return false;
  flags = std::move(fresh);
  return true;
}

void WriteInheritFlags(const cVector<int8_t>& flags, cRecordWriter& w) {
  w.WriteU32(static_cast<uint32_t>(flags.size()));
  if (!flags.empty()) w.WriteBytes(flags.data(), flags.size());
}

void FixOldShotPicture(int8_t gfxKind, int16_t& gfxIndex, uint32_t version) {
  // For example, a version 200 shot picture 5 becomes 6, and 119 stays 119. The addition is done
  // in int, so it cannot wrap.
  if (version < 219 && gfxKind == 3) gfxIndex = static_cast<int16_t>(std::min(gfxIndex + 1, 119));
}

void cPaletteDef::AddSharedFields() {
  ResetFields();
  AddChar(&m_PalKind, 1, "m_PalKind");
  AddShort(&m_PalIndex, 1, "m_PalIndex");
  AddString(&m_Name, "m_Name");
  AddChar(&m_CondMode, 1, "m_CondMode");
  AddChar(&m_CondLatch, 1, "m_CondLatch");
}

bool cPaletteDef::ReadShared(cRecordReader& r, int32_t* heldItem) {
  if (!cSerialRecord::Read(r)) return false;
  if (!r.ReadValue(m_Col) || !r.ReadValue(m_Row)) return false;
  // The held item sits between the map place and the flags, and only callers that pass it read it.
  if (heldItem && !r.ReadValue(*heldItem)) return false;
  return ReadInheritFlags(m_Inherit, r) && ReadCondVector(m_Conds, r);
}

void cPaletteDef::WriteShared(cRecordWriter& w, const int32_t* heldItem) {
  cSerialRecord::Write(w);
  w.WriteValue(m_Col);
  w.WriteValue(m_Row);
  if (heldItem) w.WriteValue(*heldItem);
  WriteInheritFlags(m_Inherit, w);
  WriteCondVector(m_Conds, w);
}

bool cBlockDef::Read(cRecordReader& r) {
  if (!ReadShared(r)) return false;
  FixOldShotPicture(m_GfxKind, m_GfxIndex, r.Version());
  const cReadContext& context = ContextOf(r);
  // Inheritance runs before validation, so the empty-block rule sees an inherited picture index of
  // 0.
  InheritFromPalette(context);
  ValidatePaletteRef(context);
  return r.Ok();
}

bool cBlockDef::Write(cRecordWriter& w, const cReadContext& context) {
  // Validation changes the block itself, so a stale reference or a solid empty block is corrected
  // before it is written.
  ValidatePaletteRef(context);
  WriteShared(w);
  return true;
}

void cBlockDef::ValidatePaletteRef(const cReadContext& context) {
  // For example, kind 2 with index 5 against a stage palette of 3 entries becomes kind 0, index 0.
  CheckPaletteRef(m_PalKind, m_PalIndex, CommonPaletteOf(context).m_Blocks.size(),
                  StageOf(context).m_PaletteBlocks.size());
  // An empty block is never solid and never kept against placements.
  if (m_GfxIndex == 0) {
    m_Hit = 0;
    m_Fixed = 0;
  }
}

void cBlockDef::ValidateItemRef(const cReadContext& context) {
  CheckPaletteRef(m_ItemKind, m_ItemIndex, CommonPaletteOf(context).m_Items.size(),
                  StageOf(context).m_PaletteItems.size());
}

void cBlockDef::InheritFromPalette(const cReadContext& context) {
  using D = cBlockDef;
  // Entry i runs when flag i is set, so this order must follow the order of the stored flags.
  static constexpr InheritGroup<D> kGroups[] = {
      kInheritMembers<&D::m_Name>,
      kInheritMembers<&D::m_Conds, &D::m_CondMode, &D::m_CondLatch>,
      kInheritMembers<&D::m_GfxKind, &D::m_GfxIndex, &D::m_GfxPattern>,
      kInheritMembers<&D::m_Front>,
      kInheritMembers<&D::m_Hidden>,
      kInheritMembers<&D::m_Overlay, &D::m_OverlayChip>,
      kInheritMembers<&D::m_Hit>,
      kInheritMembers<&D::m_HitException>,
      kInheritMembers<&D::m_Effect, &D::m_EffectValue>,
      kInheritMembers<&D::m_ItemKind, &D::m_ItemIndex>,
      kInheritMembers<&D::m_Fixed>,
  };
  static_assert(std::size(kGroups) == kInheritGroups);
  InheritFromPaletteEntry(*this, CommonPaletteOf(context).m_Blocks, StageOf(context).m_PaletteBlocks, kGroups);
}
