/*
 * Defines an item: the fields shared with other palette entries, then item-specific fields, then a
 * command list. Reading runs the shared read, the command list, a fix-up of old shot pictures,
 * inheritance from the palette entry and validation, in that order. Validation checks the palette
 * reference, the size and the sound, and validates each command. Palette references inside the
 * commands are checked separately by ValidateCommandRefs. GetPaletteItemDef finds an item in the
 * common or stage palette.
 */
#include "data/ItemDef.h"

#include "data/CommonPalette.h"
#include "data/Stage.h"

cItemDef::cItemDef() { SetDefaults(); }

void cItemDef::SetDefaults() {
  Clear();
  // One inherit flag per group in InheritFromPalette; the static_assert there ties the two counts
  // together.
  m_Inherit.assign(kInheritGroups, 0);
  m_GfxKind = 2;
  m_ItemByte = 6;
  m_ShowOnTake = 1;
  m_Size = 1;
}

void cItemDef::RegisterFields(uint32_t) {
  AddSharedFields();
  AddShort(&m_ItemValue1, 1, "m_ItemValue1");
  AddShort(&m_ItemValue2, 1, "m_ItemValue2");
  AddShort(&m_GfxIndex, 1, "m_GfxIndex");
  AddChar(&m_GfxKind, 1, "m_GfxKind");
  AddShort(&m_GfxPattern, 1, "m_GfxPattern");
  AddChar(&m_ItemByte, 1, "m_ItemByte");
  AddChar(&m_Hidden, 1, "m_Hidden");
  AddChar(&m_Overlay, 1, "m_Overlay");
  AddShort(&m_OverlayChip, 1, "m_OverlayChip");
  // Stored before the pick-up kind, unlike the order in memory.
  AddChar(&m_ShowOnTake, 1, "m_ShowOnTake");
  AddChar(&m_PickUp, 1, "m_PickUp");
  AddChar(&m_Size, 1, "m_Size");
  AddShort(&m_Sound, 1, "m_Sound");
}

bool cItemDef::Read(cRecordReader& r) {
  // The shared read must come first, because the command list follows the shared fields in the
  // file.
  if (!ReadShared(r)) return false;
  if (!ReadCmdVector(m_Commands, r)) return false;
  FixOldShotPicture(m_GfxKind, m_GfxIndex, r.Version());
  const cReadContext& context = ContextOf(r);
  // Inheritance runs before Validate, so inherited values are repaired too.
  InheritFromPalette(context);
  Validate(context);
  return r.Ok();
}

bool cItemDef::Write(cRecordWriter& w, const cReadContext& context) {
  // Write validates with the caller's context before anything is written.
  Validate(context);
  WriteShared(w);
  WriteCmdVector(m_Commands, w);
  return true;
}

void cItemDef::Validate(const cReadContext& context) {
  // The reference is checked against the sizes of the common palette's item list and the stage's
  // palette item list.
  CheckPaletteRef(m_PalKind, m_PalIndex, CommonPaletteOf(context).m_Items.size(),
                  StageOf(context).m_PaletteItems.size());
  // A size of zero or below becomes 1.
  if (m_Size <= 0) m_Size = 1;
  const int sounds = context.DbCount(DbList::Sound);
  // The cast makes a negative sound, such as -1, read as 65535 and be reset to 0. A count of -1
  // (unknown) skips the check.
  if (sounds >= 0 && static_cast<uint16_t>(m_Sound) >= sounds) m_Sound = 0;
  for (cFlowCmd& cmd : m_Commands) cmd.Validate(context);
}

// Command palette checks use counts taken from the context's palettes, and run apart from
// Validate.
void cItemDef::ValidateCommandRefs(const cReadContext& context) {
  const auto common = PaletteCountsOf(CommonPaletteOf(context));
  const auto stage = PaletteCountsOf(StageOf(context));
  for (cFlowCmd& cmd : m_Commands) cmd.CheckPaletteRefs(common, stage);
}

void cItemDef::InheritFromPalette(const cReadContext& context) {
  using D = cItemDef;
  // Each entry names the members taken together from the palette entry; the number of entries must
  // equal kInheritGroups.
  static constexpr InheritGroup<D> kGroups[] = {
      kInheritMembers<&D::m_Name>,
      kInheritMembers<&D::m_Conds, &D::m_CondMode, &D::m_CondLatch>,
      kInheritMembers<&D::m_ItemValue1>,
      kInheritMembers<&D::m_ItemValue2>,
      kInheritMembers<&D::m_GfxKind, &D::m_GfxIndex, &D::m_GfxPattern>,
      kInheritMembers<&D::m_ItemByte>,
      kInheritMembers<&D::m_Hidden>,
      kInheritMembers<&D::m_Overlay, &D::m_OverlayChip>,
      kInheritMembers<&D::m_Size>,
      kInheritMembers<&D::m_PickUp>,
      kInheritMembers<&D::m_ShowOnTake>,
      kInheritMembers<&D::m_Sound>,
      kInheritMembers<&D::m_Commands>,  // cFlowCmd copies deeply
  };
  static_assert(std::size(kGroups) == kInheritGroups);
  InheritFromPaletteEntry(*this, CommonPaletteOf(context).m_Items, StageOf(context).m_PaletteItems, kGroups);
}

const cItemDef* GetPaletteItemDef(int kind, int16_t index, const cReadContext& context) {
  const cVector<cItemDef>* list = kind == PAL_COMMON  ? &CommonPaletteOf(context).m_Items
                                  : kind == PAL_STAGE ? &StageOf(context).m_PaletteItems
                                                      : nullptr;
  // Returns nullptr for any kind other than common or stage, and for an index outside the chosen
  // list.
  if (!list || !PaletteIndexInRange(index, list->size())) return nullptr;
  return &(*list)[static_cast<size_t>(index)];
}
