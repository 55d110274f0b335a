/*
 * Writes stage files and block, character and item definition bodies as raw little-endian bytes.
 * The writing is driven by field tables in which each entry records the first file version that
 * stores it. FieldBlock is the shared step: it filters a table by version, writes how many entries
 * survive, and then writes each value at its width, looking values up by name in a map where a
 * missing name reads as 0. The body builders append a fixed tail after their field block.
 * StageFile joins a version word, the stage field block, the areas, six body lists, background
 * layers and variable names. StageSpec holds every input with playable defaults, and PlayableStage
 * builds its bodies at the spec's version so the nested field blocks agree with the file's version
 * word.
 */
#pragma once
// Stage files and definition bodies built byte by byte from the file layout,
// for any data-format version, without the program's record classes: the
// tests check the readers and writers against the layout, not against
// themselves.
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/support/ByteBuilder.h"

namespace stagetest {

// Little-endian bytes built by hand.
using Bytes = testsupport::ByteBuilder;

// One field entry: its name, width in bytes (8: a double) and the first
// file version that stores it.
struct Field {
  const char* name;
  // Widths 1, 2 and 4 are written as integers of that size; any other width, 8 included, is
  // written as a double.
  int width;
  // A file of version v stores the entry when v >= from, so 0 means every version.
  uint32_t from;
};
using Values = std::map<std::string, double>;

// A name missing from the map reads as 0, which is why the value tables below list only non-zero
// entries.
inline double ValueOf(const Values& v, const char* name) {
  auto it = v.find(name);
  return it == v.end() ? 0 : it->second;
}

// Count of the entries the version stores, then each one.
inline void FieldBlock(Bytes& b, const std::vector<Field>& table, uint32_t version, const Values& values) {
  // The count comes from a first pass with the same test as the writing loop, so it always equals
  // the number of entries written. For example, CharaFields at version 195 gives 48 of its 53
  // entries, because the entries from 196 (two), 201, 210 and 285 are left out.
  int32_t n = 0;
  for (const Field& f : table) n += version >= f.from;
  b.I32(n);
  for (const Field& f : table) {
    if (version < f.from) continue;
    double v = ValueOf(values, f.name);
    switch (f.width) {
      // The double goes through int first: the 255 that BlockValues gives HitException becomes int
      // 255 and then wraps to int8_t -1, so the byte 0xFF is written.
      case 1: b.I8(static_cast<int8_t>(static_cast<int>(v))); break;
      // Converting a double to a 16- or 32-bit integer truncates toward zero; fractional values
      // such as Gravity belong in width-8 entries.
      case 2: b.I16(static_cast<int16_t>(v)); break;
      case 4: b.I32(static_cast<int32_t>(v)); break;
      // Any width other than 1, 2 or 4 falls here and is written as an 8-byte double.
      default: b.F64(v); break;
    }
  }
}

// All 18 entries are stored from version 0, so a block's field block is the same 30 bytes, count
// word included, at every version.
inline const std::vector<Field>& BlockFields() {
  static const std::vector<Field> t = {
      {"PalKind", 1, 0},     {"PalIndex", 2, 0},   {"CondMode", 1, 0},     {"CondLatch", 1, 0}, {"GfxIndex", 2, 0},
      {"GfxKind", 1, 0},     {"GfxPattern", 2, 0}, {"Front", 1, 0},        {"Hidden", 1, 0},    {"Overlay", 1, 0},
      {"OverlayChip", 2, 0}, {"Hit", 1, 0},        {"HitException", 1, 0}, {"Effect", 1, 0},    {"EffectValue", 4, 0},
      {"ItemKind", 1, 0},    {"ItemIndex", 2, 0},  {"Fixed", 1, 0}};
  return t;
}

// Six of the 53 entries are stored only from a later version (168, 196 twice, 201, 210 and 285);
// the rest are stored in every version.
inline const std::vector<Field>& CharaFields() {
  static const std::vector<Field> t = {{"PalKind", 1, 0},
                                       {"PalIndex", 2, 0},
                                       {"CondMode", 1, 0},
                                       {"CondLatch", 1, 0},
                                       {"Facing", 1, 0},
                                       {"CopyCount", 1, 0},
                                       {"CopyOriginX", 2, 0},
                                       {"CopyStepX", 2, 0},
                                       {"CopyOriginY", 2, 0},
                                       {"CopyStepY", 2, 0},
                                       {"CopyMirrorX", 1, 0},
                                       {"CopyMirrorY", 1, 0},
                                       {"GfxIndex", 2, 0},
                                       {"GfxKind", 1, 0},
                                       {"GfxPattern", 2, 0},
                                       {"AnimeSet", 2, 0},
                                       {"Z", 1, 0},
                                       {"Transparent", 1, 0},
                                       {"CharaEffect", 2, 0},
                                       {"CharaEffectArg1", 1, 196},
                                       {"CharaEffectArg2", 1, 0},
                                       {"CharaEffect2", 2, 0},
                                       {"CharaEffect2Arg", 1, 196},
                                       {"EmblemSwitch", 1, 0},
                                       {"Emblem", 2, 0},
                                       {"Control", 1, 0},
                                       {"PlayerNo", 1, 0},
                                       {"Faction", 1, 0},
                                       {"CharaId", 1, 0},
                                       {"Fly", 1, 0},
                                       {"FixedFacing", 1, 0},
                                       {"Invincible", 1, 0},
                                       {"DrawSwitch", 1, 285},
                                       {"BlockChara", 1, 0},
                                       {"Size", 1, 0},
                                       {"ScrollSync", 1, 210},
                                       {"ViewShape", 1, 0},
                                       {"ViewRange", 1, 0},
                                       {"MaxHp", 4, 0},
                                       {"MaxSp", 4, 0},
                                       {"StopEase", 2, 0},
                                       {"HitBox", 1, 201},
                                       {"BodyPower", 4, 0},
                                       {"BodyImpact", 1, 0},
                                       {"EffectNo", 2, 0},
                                       {"Defence", 4, 168},
                                       {"ImpactResist", 1, 0},
                                       {"Score", 4, 0},
                                       {"Switch", 1, 0},
                                       {"InGroup", 1, 0},
                                       {"GroupNo", 2, 0},
                                       {"ActiveRange", 1, 0},
                                       {"ActiveMode", 1, 0}};
  return t;
}

// All 17 entries are stored from version 0, so an item's field block does not depend on the
// version.
inline const std::vector<Field>& ItemFields() {
  static const std::vector<Field> t = {
      {"PalKind", 1, 0},    {"PalIndex", 2, 0}, {"CondMode", 1, 0},    {"CondLatch", 1, 0},  {"ItemValue1", 2, 0},
      {"ItemValue2", 2, 0}, {"GfxIndex", 2, 0}, {"GfxKind", 1, 0},     {"GfxPattern", 2, 0}, {"ItemByte", 1, 0},
      {"Hidden", 1, 0},     {"Overlay", 1, 0},  {"OverlayChip", 2, 0}, {"ShowOnTake", 1, 0}, {"PickUp", 1, 0},
      {"Size", 1, 0},       {"Sound", 2, 0}};
  return t;
}

// The stage's field table in file order.
inline const std::vector<Field>& StageFields() {
  // Gravity and the five entries from SubStepsF on are doubles, and every other entry is a 4-byte
  // integer. The entries stored only from later versions start at 155, 166, 183, 184, 199, 200 and
  // 225.
  static const std::vector<Field> t = {{"Width", 4, 0},
                                       {"EditorValue1", 4, 0},
                                       {"EditorValue2", 4, 0},
                                       {"Height", 4, 0},
                                       {"LimitLeft", 4, 0},
                                       {"LimitRight", 4, 0},
                                       {"LimitTop", 4, 0},
                                       {"LimitBottom", 4, 0},
                                       {"LimitLeftCol", 4, 0},
                                       {"LimitRightCol", 4, 0},
                                       {"LimitTopRow", 4, 0},
                                       {"LimitBottomRow", 4, 0},
                                       {"FrameRate", 4, 0},
                                       {"TimeLimitOn", 4, 0},
                                       {"TimeLimit", 4, 0},
                                       {"TimeWarning", 4, 0},
                                       {"AutoScrollX", 4, 0},
                                       {"AutoScrollY", 4, 0},
                                       {"AutoSpeedX", 4, 0},
                                       {"AutoSpeedY", 4, 0},
                                       {"Gravity", 8, 0},
                                       {"HitLevel", 4, 0},
                                       {"ObjectHitLevel", 4, 0},
                                       {"Bgm", 4, 0},
                                       {"BgmLoop", 4, 166},
                                       {"BgmKeep", 4, 199},
                                       {"DrawLayers", 4, 0},
                                       {"TakeStatus", 4, 0},
                                       {"GiveStatus", 4, 0},
                                       {"ShowStatusWindow", 4, 183},
                                       {"AutoEnd", 4, 184},
                                       {"ShowStageNumber", 4, 0},
                                       {"ShowStartCaption", 4, 225},
                                       {"ShowClearCaption", 4, 0},
                                       {"ShowGameOverCaption", 4, 0},
                                       {"HeroSizeW", 4, 200},
                                       {"HeroSizeH", 4, 200},
                                       {"HeroFlySizeW", 4, 200},
                                       {"HeroFlySizeH", 4, 200},
                                       {"HeroHitW", 4, 0},
                                       {"HeroHitH", 4, 0},
                                       {"HeroFlyHitW", 4, 155},
                                       {"HeroFlyHitH", 4, 155},
                                       {"HeroShotHitW", 4, 0},
                                       {"HeroShotHitH", 4, 0},
                                       {"HeroBox4W", 4, 0},
                                       {"HeroBox4H", 4, 0},
                                       {"HeroSizeAlign", 4, 200},
                                       {"HeroFlySizeAlign", 4, 200},
                                       {"HeroHitAlign", 4, 155},
                                       {"HeroFlyHitAlign", 4, 155},
                                       {"SizeBoxView", 4, 200},
                                       {"HitBoxView", 4, 0},
                                       {"ShotHitBoxView", 4, 0},
                                       {"Box4View", 4, 0},
                                       {"SizeBoxColour", 4, 200},
                                       {"HitBoxColour", 4, 0},
                                       {"ShotHitBoxColour", 4, 0},
                                       {"Box4Colour", 4, 0},
                                       {"CharaSizeW", 4, 200},
                                       {"CharaSizeH", 4, 200},
                                       {"CharaFlySizeW", 4, 200},
                                       {"CharaFlySizeH", 4, 200},
                                       {"CharaHitW", 4, 0},
                                       {"CharaHitH", 4, 0},
                                       {"CharaFlyHitW", 4, 155},
                                       {"CharaFlyHitH", 4, 155},
                                       {"CharaShotHitW", 4, 0},
                                       {"CharaShotHitH", 4, 0},
                                       {"CharaSizeAlign", 4, 200},
                                       {"CharaFlySizeAlign", 4, 200},
                                       {"CharaHitAlign", 4, 155},
                                       {"CharaFlyHitAlign", 4, 155},
                                       {"ItemHitW", 4, 0},
                                       {"ItemHitH", 4, 0},
                                       {"ShotHitW", 4, 0},
                                       {"ShotHitH", 4, 0},
                                       {"ShotSpareW", 4, 0},
                                       {"ShotSpareH", 4, 0},
                                       {"Shot2HitW", 4, 0},
                                       {"Shot2HitH", 4, 0},
                                       {"Shot2SpareW", 4, 0},
                                       {"Shot2SpareH", 4, 0},
                                       {"SpareFlag", 4, 0},
                                       {"ScrollExtraX", 4, 0},
                                       {"ScrollExtraY", 4, 0},
                                       {"SubSteps", 4, 0},
                                       {"SubStepsF", 8, 0},
                                       {"SubStepsSq", 8, 0},
                                       {"SpeedCap", 8, 0},
                                       {"GravityStep", 8, 0},
                                       {"StepCap", 8, 0},
                                       {"FallStepLimit", 4, 0},
                                       {"OnScreenHitsOnly", 4, 0},
                                       {"HeroImmuneFrames", 4, 0},
                                       {"HeroInvincibleFrames", 4, 0},
                                       {"CharaImmuneFrames", 4, 0},
                                       {"CharaInvincibleFrames", 4, 0}};
  return t;
}

// HitException 255 makes FieldBlock's width-1 wrap show in every block body built from these
// values.
inline Values BlockValues() { return {{"Hit", 1}, {"HitException", 255}, {"GfxIndex", 1}}; }
inline Values CharaValues() {
  // Control is 1 here; HeroBody sets it to 0 for the player character.
  return {{"GfxKind", 1},     {"Z", 3},    {"CharaEffectArg2", 1}, {"Control", 1},   {"Faction", 1},
          {"FixedFacing", 1}, {"Size", 1}, {"MaxHp", 10},          {"StopEase", 10}, {"Switch", 1}};
}
inline Values ItemValues() { return {{"GfxKind", 2}, {"ItemByte", 6}, {"ShowOnTake", 1}, {"Size", 1}}; }
// A 20x15 stage at hit level 10 with the derived values stored.
inline Values StageValues() {
  // SubStepsF repeats SubSteps as a double and SubStepsSq is its square (100). GravityStep is
  // Gravity over that square: 0.4 / 100 = 0.004.
  return {{"Width", 20},
          {"Height", 15},
          {"FrameRate", 60},
          {"TimeLimit", 200},
          {"TimeWarning", 20},
          {"Gravity", 0.4},
          {"HitLevel", 10},
          {"DrawLayers", 1},
          {"ShowStatusWindow", 1},
          {"ShowStartCaption", 1},
          {"ShowClearCaption", 1},
          {"ShowGameOverCaption", 1},
          {"SpareFlag", 1},
          {"SubSteps", 10},
          {"SubStepsF", 10},
          {"SubStepsSq", 100},
          {"SpeedCap", 60},
          {"GravityStep", 0.4 / 100},
          {"StepCap", 6},
          {"FallStepLimit", 80},
          {"OnScreenHitsOnly", 1},
          {"HeroImmuneFrames", 30},
          {"CharaImmuneFrames", 30}};
}

// Writes an unsigned count word, then n one-byte flags, with 1 at each index in set. Every index
// must be below n, and a repeated index just sets its flag again.
inline Bytes Flags(size_t n, std::vector<int> set = {}) {
  Bytes b;
  b.U32(static_cast<uint32_t>(n));
  std::vector<int8_t> f(n, 0);
  for (int i : set) f[static_cast<size_t>(i)] = 1;
  for (int8_t v : f) b.I8(v);
  return b;
}

// Definition bodies with no conditions, flows or commands.
inline Bytes BlockBody(uint32_t version, const Values& v, const std::string& name = "", int16_t col = 0,
                       int16_t row = 0, const Bytes& flags = Flags(11)) {
  // With the default arguments the body has an empty name at column 0, row 0, with 11 cleared
  // flags.
  Bytes b;
  FieldBlock(b, BlockFields(), version, v);
  // The tail after the field block is a 1 word, the name, column and row as 16-bit values, the
  // flag list, and one zero word.
  b.I32(1).Str(name).I16(col).I16(row).Raw(flags).U32(0);
  return b;
}
inline Bytes CharaBody(uint32_t version, const Values& v, const std::string& name = "", int16_t col = 0,
                       int16_t row = 0, const Bytes& flags = Flags(37)) {
  Bytes b;
  FieldBlock(b, CharaFields(), version, v);
  // Unlike the block tail, this one has a zero word before the flags and two zero words after
  // them; the default flag list has 37 entries.
  b.I32(1).Str(name).I16(col).I16(row).I32(0).Raw(flags).U32(0).U32(0);
  return b;
}
inline Bytes ItemBody(uint32_t version, const Values& v, const std::string& name = "", int16_t col = 0, int16_t row = 0,
                      const Bytes& flags = Flags(13)) {
  Bytes b;
  FieldBlock(b, ItemFields(), version, v);
  // This matches the block tail except for a second zero word at the end; the default flag list
  // has 13 entries.
  b.I32(1).Str(name).I16(col).I16(row).Raw(flags).U32(0).U32(0);
  return b;
}

// base is taken by value, so the caller's map is left alone. Each key of over replaces the same
// key in base or is added to it.
inline Values With(Values base, const Values& over) {
  for (const auto& [k, v] : over) base[k] = v;
  return base;
}

// A player character with a picture.
inline Bytes HeroBody(uint32_t version = 791) {
  // Control goes from the 1 that CharaValues gives to 0, and GfxIndex is set to 1; the hero is
  // placed at column 2, row 13.
  return CharaBody(version, With(CharaValues(), {{"Control", 0}, {"GfxIndex", 1}}), "hero", 2, 13);
}

// The defaults describe a complete stage at version 791; tests change single members and pass the
// spec to StageFile.
struct StageSpec {
  // This version drives every version gate in StageFile. Bodies put in the lists below must be
  // built at the same version, as PlayableStage does, or their field blocks won't match the file's
  // version word.
  uint32_t version = 791;
  Values fields = StageValues();
  std::string name = "stage";
  // Written as a count word followed by one word per entry, so any length is accepted.
  std::vector<int32_t> rankFlags = {1, 1, 1, 1, 1};
  // Each area: four edge flags, four distances.
  std::array<std::array<int32_t, 8>, 5> areas = {{{0, 0, 0, 0, 0, 0, 0, 0},
                                                  {0, 0, 0, 0, 0, 0, 0, 0},
                                                  {0, 0, 0, 0, 0, 0, 0, 0},
                                                  {1, 1, 1, 1, 0, 0, 0, 0},
                                                  {1, 1, 1, 1, 10, 10, 10, 10}}};
  // Palette bodies are written as they are; each placed body gets a zero word in front of it.
  std::vector<Bytes> paletteBlocks, paletteCharas, paletteItems;
  std::vector<Bytes> placedBlocks, placedCharas, placedItems;
  // StageFile gives each name the same fixed layer settings, so only the file names vary between
  // layers.
  std::vector<std::string> backLayerFiles = {"back.bmp"};
  // Defaults to 1000 empty names, each written after two words.
  std::vector<std::string> varNames = std::vector<std::string>(1000);
  // When false, the file ends right after the variable names.
  bool trailer = true;
  uint32_t trailerWord = 123456789;
};

// Background layers of files from 62 on.
inline Bytes StageFile(const StageSpec& s) {
  Bytes b;
  // The version word comes first, and the same version gates both the stage fields and the area
  // layout.
  b.U32(s.version);
  FieldBlock(b, StageFields(), s.version, s.fields);
  b.I32(1).Str(s.name);
  b.U32(static_cast<uint32_t>(s.rankFlags.size()));
  for (int32_t f : s.rankFlags) b.I32(f);
  for (const auto& a : s.areas) {
    // From version 125 on, each area is a count of 8 and then all eight words. Before 125 it is a
    // count of 5, then only the first edge flag and the four distances, so the fourth default area
    // {1,1,1,1,0,0,0,0} becomes 1, 0, 0, 0, 0.
    if (s.version >= 125) {
      b.I32(8);
      for (int32_t v : a) b.I32(v);
    } else {
      b.I32(5).I32(a[0]).I32(a[4]).I32(a[5]).I32(a[6]).I32(a[7]);
    }
    // A zero word follows every area in both layouts.
    b.I32(0);
  }
  // Writes the body count, then each body; when placed is true, a zero word goes before every
  // body. The lambda appends to b, so the six calls below set the file order.
  auto list = [&](const std::vector<Bytes>& bodies, bool placed) {
    b.U32(static_cast<uint32_t>(bodies.size()));
    for (const Bytes& body : bodies) {
      if (placed) b.U32(0);
      b.Raw(body);
    }
  };
  list(s.paletteBlocks, false);
  list(s.paletteCharas, false);
  list(s.paletteItems, false);
  list(s.placedBlocks, true);
  list(s.placedCharas, true);
  list(s.placedItems, true);
  // Each layer entry repeats the same settings in front of its file name.
  b.U32(static_cast<uint32_t>(s.backLayerFiles.size()));
  for (const std::string& file : s.backLayerFiles)
    b.I32(10).I32(1).I32(0).I32(16).I32(0).F64(0.1).F64(0.1).I32(0).I32(0).F64(0).F64(0).I32(1).Str(file);
  b.U32(static_cast<uint32_t>(s.varNames.size()));
  // Each variable name is written after a 0 word and a 1 word.
  for (const std::string& n : s.varNames) b.I32(0).I32(1).Str(n);
  // trailerWord is written only when trailer is set.
  if (s.trailer) b.U32(s.trailerWord);
  return b;
}

// A playable stage: a floor block, a hero and an item.
inline StageSpec PlayableStage(uint32_t version = 791) {
  // All three bodies are built at the given version, which is also the spec's version, so their
  // field blocks agree with the file's version word.
  StageSpec s;
  s.version = version;
  // The floor block sits in row 14, the bottom row of the 15-row stage that StageValues describes.
  s.placedBlocks.push_back(BlockBody(version, BlockValues(), "floor", 0, 14));
  s.placedCharas.push_back(HeroBody(version));
  // The coin uses the item values with GfxIndex 3 added.
  s.placedItems.push_back(ItemBody(version, With(ItemValues(), {{"GfxIndex", 3}}), "coin", 10, 12));
  return s;
}

}  // namespace stagetest
