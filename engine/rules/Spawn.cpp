// Putting characters, items and blocks into the running world: from the
// stage map at set-up and from summons during play.
#include <cstdint>

#include "base/Text.h"
#include "data/CommonPalette.h"
#include "data/EdShot.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/World.h"
#include "engine/objects/MapMemo.h"
#include "engine/rules/Rules.h"

namespace {

int SpawnCellCenter(int chip) { return CellCentre(chip + kMapMarginCells); }

void MoveBox(cGameObj& obj, double dx, double dy) {
  obj.m_dX += dx;
  obj.m_dRight += dx;
  obj.m_dY += dy;
  obj.m_dBottom += dy;
}

// Sub-steps of a summon's lifetime in tenths of a second; 64 bits keep a
// large lifetime at a high sub-step count from overflowing.
int32_t LifeSteps(int tenths) {
  // For example, 10 tenths at 4 sub-steps gives 10 * 4 * 6 = 240 sub-steps. A negative lifetime
  // becomes 0.
  int64_t v = static_cast<int64_t>(tenths) * Stage.m_SubSteps * 6;
  if (v > INT32_MAX - 1) v = INT32_MAX - 1;
  if (v < 0) v = 0;
  return static_cast<int32_t>(v);
}

// Edges count as inclusive, so boxes that only touch along an edge overlap.
int BoxesOverlap(const cGameObj& o, double left, double top, double right, double bottom) {
  return o.m_dX <= right && o.m_dRight >= left && o.m_dY <= bottom && o.m_dBottom >= top;
}

// Copy `copy` moved by its offset from the first (its anchors too, unless
// they are kept) and clamped to the stage: false when it lies outside.
bool OffsetCopy(cChara& c, const cCharaDef& def, int copy, int facing) {
  const double dx = def.CalcX(copy, facing), dy = def.CalcY(copy, facing);
  MoveBox(c, dx, dy);
  if (!nm::sys::KeepAnchors(SystemData)) {
    c.m_dOriginX += dx;
    c.m_dOriginY += dy;
  }
  // A copy outside the stage is refused, not clamped in. Only a copy that lies inside gets
  // clamped.
  if (!c.IsInStage(1)) return false;
  c.ClampX();
  c.ClampY();
  return true;
}

}  // namespace

void PlaceCharaAtCell(cList<cChara>& list, int col, int row, int32_t* idCounter, const cCharaDef* def,
                      const cItem* heldItem) {
  // Every copy is built from this one local definition, so the caller's definition is never
  // changed.
  cCharaDef local = *def;
  // Copy 0 is the first character; ExtraCopies adds that many more.
  for (int i = 0; i <= nm::chara::ExtraCopies(local); ++i) {
    // Built in its place in the list: a character is large, and a copy
    // would build a second one only to copy it over.
    cChara& c = list.emplace_back();
    c.Setup(*idCounter, &local, heldItem, SpawnCellCenter(col), SpawnCellCenter(row), static_cast<int16_t>(i));
    c.PlaceAtBlock(col, row);
    // A refused copy leaves the list without taking an ID, and the later copies are still tried.
    if (!OffsetCopy(c, local, i, local.m_Facing)) {
      list.pop_back();
      continue;
    }
    c.UpdateScreenPos();
    // The counter moves only for characters that are kept, so kept characters take consecutive
    // IDs.
    ++*idCounter;
  }
}

void PlaceItemAtCell(cList<cItem>& list, int col, int row, int32_t* idCounter, const cItemDef* def) {
  cItemDef local = *def;
  cItem item;
  item.InitFromDef(*idCounter, &local, 0);
  item.PlaceAtBlock(col, row);
  MoveBox(item, nm::item::OffsetX(local), nm::item::OffsetY(local));
  // An item outside the stage is dropped before it takes an ID.
  if (!item.IsInStage(1)) return;
  item.ClampStageX(kClampToWorld);
  item.ClampStageY(kClampToWorld);
  list.push_back(item);
  list.back().UpdateScreenPos();
  ++*idCounter;
}

void SpawnChara(cList<cChara>& list, double x, double y, int faction, int facing, int, const cEdShot* params,
                const cCharaDef* def, int32_t* idCounter, cCharaBase* summoner) {
  cPlayWorld& w = CurrentWorld();
  for (int i = 0; i <= nm::chara::ExtraCopies(*def); ++i) {
    // Each copy gets a fresh local definition with the summon's facing and faction, and with its
    // score zeroed when the summon gives no score.
    cCharaDef local = *def;
    local.m_Facing = static_cast<int8_t>(facing);
    nm::chara::BlockSide(local) = static_cast<decltype(local.m_Faction)>(faction);
    if (nm::shot::NoScore(*params)) local.m_Score = 0;
    cChara& added = list.emplace_back();
    // Setup places the character at the summon point plus 16. The box is then rebuilt from the
    // picture offsets, with inclusive right and bottom edges (width - 1).
    added.Setup(*idCounter, &local, nullptr, x + 16, y + 16, static_cast<int16_t>(i));
    added.m_dX = x + added.PicOfsX();
    added.m_dY = y + added.PicOfsY();
    added.m_dRight = added.m_dX + added.m_nW - 1;
    added.m_dBottom = added.m_dY + added.m_nH - 1;
    if (!OffsetCopy(added, local, i, facing)) {
      list.pop_back();
      continue;
    }
    added.UpdateScreenPos();
    // A summon that lands where placement is blocked is dropped after its screen position is set,
    // and it takes no ID.
    if (IsPlaceBlocked(&added)) {
      list.pop_back();
      continue;
    }
    // Only kept summons get targets, a lifetime, the hit-event forwarding and a faction list.
    added.InitTargets(summoner);
    if (nm::shot::SummonTimed(*params)) added.m_nLife = LifeSteps(nm::shot::Range(*params));
    added.m_bForwardToParent = nm::shot::HitEvent(*params);
    added.m_nAttackNumber = nm::shot::HitEventArg(*params);
    int side = added.m_nBlockSide;
    if (side >= 0 && side < kFactions) JoinFaction(w.m_FactionCharas[static_cast<size_t>(side)], &added);
    ++*idCounter;
  }
}

void SpawnItem(cList<cItem>& list, double x, double y, int, const cEdShot* params, const cItemDef* def,
               int32_t* idCounter) {
  cItem item;
  item.InitFromDef(*idCounter, def, 0);
  item.m_dX = x + item.PicOfsX();
  item.m_dY = y + item.PicOfsY();
  item.m_dRight = item.m_dX + item.m_nW - 1;
  item.m_dBottom = item.m_dY + item.m_nH - 1;
  MoveBox(item, nm::item::OffsetX(*def), nm::item::OffsetY(*def));
  if (!item.IsInStage(1)) return;
  item.ClampStageX(kClampToWorld);
  item.ClampStageY(kClampToWorld);
  if (nm::shot::SummonTimed(*params)) item.m_nLife = LifeSteps(nm::shot::Range(*params));
  list.emplace_back();
  list.back() = item;
  ++*idCounter;
}

int BlockSpawnBlocked(int cell, int col, int row, const cEdShot* params) {
  const cBlockCell* target = BlockCellAt(cell);
  if (!target) return 0;
  double left = CellStart(col), top = CellStart(row), right = CellStart(col + 1) - 0.1,
         bottom = CellStart(row + 1) - 0.1;
  for (cHero& hero : Player) {
    if (hero.m_bDead) continue;
    if (!target->HitType(hero.m_nBlockSide)) continue;
    if (!BoxesOverlap(hero, left, top, right, bottom)) continue;
    hero.m_nCrushGrace = 2;
    if (nm::shot::RefuseIfHero(*params)) return 1;
  }
  for (cChara& c : CharaList) {
    if (c.m_bDead || !c.m_bActive) continue;
    if (!target->HitType(c.m_nBlockSide)) continue;
    if (!BoxesOverlap(c, left, top, right, bottom)) continue;
    c.m_nCrushGrace = 2;
    if (nm::shot::RefuseIfChara(*params)) return 1;
  }
  return 0;
}

namespace {

// Places a block with the blocking tests; false when the old cell was put back.
bool PlaceBlock(int index, int col, int row, const cEdShot* params, const cBlockDef* def) {
  bool tests = nm::shot::RefuseIfHero(*params) || nm::shot::RefuseIfChara(*params);
  // Put back whole when refused: the old cell keeps its latch.
  const cBlockCell saved = BlockMap[static_cast<size_t>(index)];
  BlockMap.Place(index, *def);
  if (BlockSpawnBlocked(index, col, row, params) && tests) {
    BlockMap.Put(index, saved);
    return false;
  }
  return true;
}

void EraseBlock(int index) {
  const cVector<cBlockDef>& blocks = CommonPalette.m_Blocks;
  // Erasing writes palette block 0, or a default block when the palette is empty.
  BlockMap.Place(index, blocks.empty() ? cBlockDef() : blocks[0]);
}

}  // namespace

void SpawnBlock(double x, double y, int, const cEdShot* params, const cBlockDef* def) {
  cPlayWorld& w = CurrentWorld();
  // The summon is placed in the cell that holds the point 16.5 pixels right of and below its
  // position, truncated.
  int c = CellOf(TruncToInt(x + 16.5)), r = CellOf(TruncToInt(y + 16.5));
  // The index uses the same row pitch as the block map, 1 << m_nShift cells per row.
  int64_t index = c + (static_cast<int64_t>(r) << w.m_ScrollX.m_nShift);
  if (index < 0 || index >= static_cast<int64_t>(BlockMap.size())) return;
  const cBlockCell& cell = BlockMap[static_cast<size_t>(index)];
  bool holds = nm::block::Chip(cell) != 0 && CheckBlockCondition(&cell);
  // With strict protection, any protected cell refuses. Otherwise a protected cell refuses only
  // when its chip is non-zero and its condition holds.
  if (nm::sys::StrictSummonProtection(SystemData) ? nm::block::Protection(cell) != 0
                                                  : holds && nm::block::Protection(cell) != 0)
    return;
  int i = static_cast<int>(index);
  // Mode 0 places, mode 1 erases, mode 2 toggles. Any other mode does nothing.
  switch (nm::shot::SummonMode(*params)) {
    case 0: PlaceBlock(i, c, r, params, def); break;
    case 1: EraseBlock(i); break;
    case 2: {
      // A toggle acts on each cell at most once while its index stays in m_SwitchedCells.
      for (int32_t done : w.m_SwitchedCells)
        if (done == i) return;
      // A cell that holds a block is erased; any other cell gets the new block. The cell is
      // recorded only when it actually changed.
      if (holds) {
        EraseBlock(i);
        w.m_SwitchedCells.push_back(i);
      } else if (PlaceBlock(i, c, r, params, def)) {
        w.m_SwitchedCells.push_back(i);
      }
      break;
    }
    default: break;
  }
}
