#include "engine/shots/Shot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "base/CheckedCaches.h"
#include "base/Text.h"
#include "data/Database.h"
#include "data/Stage.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/StepMath.h"
#include "engine/World.h"
#include "engine/objects/BlockMap.h"
#include "engine/objects/CharaBase.h"
#include "engine/objects/ChipSheets.h"
#include "engine/objects/MapView.h"
#include "engine/objects/Motion.h"
#include "engine/shots/ShotMove.h"

namespace {

// The auto-scroll speed per sub-step of an axis, or null while it is held
// at a bound (the caller then keeps or zeroes its value).
bool ScrollSpeed(const cScrollAxis& axis, double* speed) {
  if (axis.m_bAtLimit) return false;
  *speed = axis.m_dAutoSpeed;
  return true;
}

void RemoveLink(cCharaBase* chara, cShot* shot, int kind) {
  if (!chara) return;
  chara->m_ShotLinks.Remove(ShotLink{shot, kind});
}

// A sword frame's width or height, held to the range of a 16-bit value as
// the stage's box sizes are: the play offsets, halves and magnifies it in ints.
int SwordSize(int32_t v) { return std::clamp<int32_t>(v, INT16_MIN, INT16_MAX); }

}  // namespace

const cSwordType* SwordTypeOf(int type) {
  if (type < 0 || static_cast<size_t>(type) >= Database.m_SwordTypes.size()) return nullptr;
  const cSwordType& t = Database.m_SwordTypes[static_cast<size_t>(type)];
  return t.m_SwordFrames.empty() ? nullptr : &t;
}

void cShot::ScaleHitBox(int nScale) {
  m_nHitX = nScale * m_nBaseHitX;
  m_nHitY = nScale * m_nBaseHitY;
  m_nHitW = nScale * m_nBaseHitW;
  m_nHitH = nScale * m_nBaseHitH;
}

void cShot::KeepFootOnScale(int nNew, int nOld) {
  if (nNew == nOld) return;
  m_dY -= static_cast<double>((nNew - nOld) * (m_nBaseH >> 1));
  ClampStageY(kClampToWorld);
}

void cShot::UpdateBoxY() {
  m_HitRect.top = TruncToInt(m_dY) + m_nHitY;
  m_HitRect.bottom = m_HitRect.top + m_nHitH - 1;
}

void cShot::Unlink() {
  RemoveLink(m_lpTarget, this, kShotLinkTarget);
  RemoveLink(m_lpOwner, this, kShotLinkOwned);
  m_lpTarget = nullptr;
  m_lpOwner = nullptr;
}

void cShot::Setup(int id, cCharaBase* owner, int cmdKind, const cEdShot* def, const ShotLaunch& launch) {
  namespace s = nm::shot;
  m_ShotDef = *def;
  if (m_ShotDef.m_ShotSize == 0) m_ShotDef.m_ShotSize = 1;
  const int scale = std::max<int>(m_ShotDef.m_ShotSize, 1);
  const int n = SubSteps();
  const double nf = SubStepsF();

  int faceRight = launch.dVX > 0 ? 1 : launch.dVX == 0 ? owner->m_bFaceRight : 0;

  int w = 16, h = 16;
  m_bShot = 1;
  const cSwordType* sword = nullptr;
  if (cmdKind == cmdkind::kSword) {
    m_bShot = 0;
    sword = SwordTypeOf(m_ShotDef.m_ShotMove);
    if (sword) {
      w = SwordSize(sword->m_SwordFrames[0].m_Width);
      h = SwordSize(sword->m_SwordFrames[0].m_Height);
    }
  }

  m_nOwnerId = owner->m_nID;
  m_dwSetUpPass = ActivityPasses.count;
  cGameObj::Setup(id, owner->m_nObjKind, owner->m_nFaction, m_ShotDef.m_ShotFaction, m_ShotDef.m_Graphic,
                  kShotAnimSource, m_bShot ? 1 : 0, 0, 0, w, h, 16, 16, faceRight, 1, launch.nClone, nullptr);
  if (s::OwnerFaction(m_ShotDef)) {
    m_ShotDef.m_ShotFaction = static_cast<uint8_t>(owner->m_nBlockSide);
    m_nBlockSide = owner->m_nBlockSide;
  }

  if (!m_bShot) {
    m_nBaseHitX = m_nBaseHitY = 0;
    m_nBaseHitW = w;
    m_nBaseHitH = h;
  } else {
    int hw = owner->m_nObjKind == kObjHero ? nm::stage::HeroShotHitW(Stage) : nm::stage::CharaShotHitW(Stage);
    int hh = owner->m_nObjKind == kObjHero ? nm::stage::HeroShotHitH(Stage) : nm::stage::CharaShotHitH(Stage);
    m_nBaseHitW = hw;
    m_nBaseHitH = hh;
    m_nBaseHitX = 8 - (hw >> 1);
    m_nBaseHitY = 8 - (hh >> 1);
  }
  m_nHitX = m_nBaseHitX;
  m_nHitY = m_nBaseHitY;
  m_nHitW = m_nBaseHitW;
  m_nHitH = m_nBaseHitH;
  SetScale(scale, 1);

  m_dX = launch.nX;
  ClampX();
  m_dY = launch.nY;
  ClampStageY(kClampToWorld);

  m_dFlyVX = launch.dVX / nf;
  m_dFlyVY = launch.dVY / nf;

  if (s::AccelOn(m_ShotDef)) {
    m_bAccel = 1;
    m_dAccel = (s::Accel(m_ShotDef) + s::AccelInc(m_ShotDef) * launch.nClone) * 0.1 / nf;
    SplitSpeed(&m_dVX2, &m_dVY2, launch.dVX, launch.dVY);
  } else {
    m_bAccel = 0;
    m_dAccel = m_dVX2 = m_dVY2 = 0;
  }
  m_dVX = m_dVY = 0;
  SetScrollSync(s::ScrollSync(m_ShotDef));

  if (s::LifeOn(m_ShotDef)) m_nLifeLeft = launch.nLife * n * 6;

  if (s::RangeOn(m_ShotDef)) {
    int d = std::max(launch.nRange * 16 - m_nW, 0);
    double sp = std::fabs(launch.dSpeed / nf);
    if (d > 0 && sp > 0) {
      m_nRangeLeft = TruncToInt(d / sp);
    } else {
      m_nRangeLeft = n;
      if (sp > 0 && m_nW < TruncToInt(sp * n)) m_nRangeLeft = TruncToInt(m_nW / sp);
    }
    if (m_nRangeLeft < n) {
      // The range is covered within one frame: cover exactly d in one frame.
      double v = d / nf;
      double sum = std::fabs(launch.dVX) + std::fabs(launch.dVY);
      if (sum > 0) {
        m_dFlyVX = v * launch.dVX / sum;
        m_dFlyVY = v * launch.dVY / sum;
      } else {
        m_dFlyVX = m_dFlyVY = 0;
      }
      m_nRangeLeft = n;
    }
  }

  m_nCount = m_nSwordFrame = m_nTurnStart = m_nTurnEnd = m_bTurnDone = 0;

  // A slot number outside the four target slots names no target.
  int slot = s::TargetSlot(m_ShotDef);
  m_lpTarget = slot >= 0 && static_cast<size_t>(slot) < owner->m_Targets.size()
                   ? owner->m_Targets[static_cast<size_t>(slot)]
                   : nullptr;
  m_lpOwner = owner;
  m_bNoHit = 0;
  m_bHitEvent = s::HitEvent(m_ShotDef);
  m_byHitEventArg = static_cast<int8_t>(s::HitEventArg(m_ShotDef));
}

void cShot::SplitSpeed(double* outX, double* outY, double vx, double vy) {
  double a = m_dAccel / SubStepsF() / 60;
  if (vx != 0 && vy != 0) {
    double len = std::sqrt(vx * vx + vy * vy);
    *outX = a * vx / len;
    *outY = a * vy / len;
  } else if (vx != 0) {
    *outX = vx > 0 ? a : -a;
    *outY = 0;
  } else if (vy != 0) {
    *outX = 0;
    *outY = vy > 0 ? a : -a;
  } else {
    *outX = *outY = 0;
  }
}

int cShot::ClampX() { return ClampXIn(CurrentWorld().m_ScrollX.m_nExtent); }

int cShot::MoveX() {
  if (m_dVX2 != 0) m_dVX += m_dVX2;
  if (m_dVX != 0) return MoveXBy(m_dVX, Stage.m_StepCap, CurrentWorld().m_ScrollX.m_nExtent);
  return 0;
}

int cShot::MoveY() {
  if (m_dVY2 != 0) m_dVY += m_dVY2;
  if (m_dVY != 0) {
    const int side = StepY(kClampToWorld);
    // Only a clamp at the world's top or bottom moved m_dY; otherwise a
    // second clamp would find the same box and give the same report.
    return side == kClampAtWorldEdge || side == kClampAtWorldBottom ? ClampStageY(kClampToWorld) : side;
  }
  return 0;
}

int cShot::Step() {
  namespace s = nm::shot;
  if (!m_bShot) return FollowOwner();
  const cPlayWorld& w = CurrentWorld();

  if (ScrollSync()) {
    double v = 0;
    m_dVX = ScrollSpeed(w.m_ScrollX, &v) ? v : 0;
    if (IsFlying()) m_dVY = ScrollSpeed(w.m_ScrollY, &v) ? v : 0;
  } else {
    m_dVX = 0;
    if (IsFlying()) m_dVY = 0;
  }

  // Move kind 0 flies straight: RunShotMove would do nothing.
  if (m_ShotDef.m_ShotMove != 0) RunShotMove(this);

  if (m_bAccel) {
    m_dFlyVX += m_dVX2;
    if (IsFlying())
      m_dFlyVY += m_dVY2;
    else
      m_dVY += m_dVY2;
  }
  m_dVX += m_dFlyVX;
  if (IsFlying()) m_dVY += m_dFlyVY;

  if (s::LifeOn(m_ShotDef)) {
    if (m_nLifeLeft <= 0) return 1;
    --m_nLifeLeft;
  }

  if (m_dVX > 0)
    m_bFaceRight = 1;
  else if (m_dVX < 0)
    m_bFaceRight = 0;

  if (s::RangeOn(m_ShotDef)) {
    if (m_nRangeLeft > 0) {
      --m_nRangeLeft;
      return 0;
    }
    if (!s::StopAtRange(m_ShotDef)) return 1;
    m_dFlyVX = m_dFlyVY = 0;
    m_ShotDef.m_ShotMove = 0;
    if (ScrollSync()) {
      double v = 0;
      if (ScrollSpeed(w.m_ScrollX, &v)) m_dVX = v;
      if (IsFlying() && ScrollSpeed(w.m_ScrollY, &v)) m_dVY = v;
    } else {
      m_dVX = m_dVY = 0;
    }
  }
  return 0;
}

namespace {

// A shot wider than a chip samples rows and columns every 32 pixels, the
// last sample on the far edge. Out of line, so the common small shot's test
// saves no registers.
[[gnu::noinline]] int WideShotHitsMap(const cShot& s) {
  auto solid = [&](int col, int row) { return BlockClassAtCell(col, row, s.m_nBlockSide) != 0; };
  const int x0 = TruncToInt(s.m_dX), y0 = TruncToInt(s.m_dY);
  for (int oy = 0;; oy += 32) {
    int y = std::min(oy, s.m_nH - 1);
    for (int ox = 0;; ox += 32) {
      int x = std::min(ox, s.m_nW - 1);
      if (solid(CellOf(x0 + x), CellOf(y0 + y))) return 1;
      if (x >= s.m_nW - 1) break;
    }
    if (y >= s.m_nH - 1) break;
  }
  return 0;
}

}  // namespace

int cShot::HitsMap() {
  if (nm::shot::PassBlocks(m_ShotDef) == 1) return 0;
  if (m_nW > 32) return WideShotHitsMap(*this);
  uint64_t topLeft = 0, bottomRight = 0;
  std::memcpy(&topLeft, &m_nCol, sizeof topLeft);
  std::memcpy(&bottomRight, &m_nRightCol, sizeof bottomRight);
  return CornersHitMap(topLeft, bottomRight);
}

int cShot::CornersHitMapAt(uint64_t cellsTopLeft, uint64_t cellsBottomRight, uint64_t& mapWrites) {
  if constexpr (kCheckedCaches) {
    brindle::CheckKept("block map write count", mapWrites, BlockMapWrites.Count(), [&] {
      return "shot " + std::to_string(m_nID) + ": held " + std::to_string(mapWrites) + ", counted " +
             std::to_string(BlockMapWrites.Count());
    });
  }
  if (m_MapMemo.Holds(cellsTopLeft, cellsBottomRight, m_nBlockSide, mapWrites)) [[likely]] {
    if constexpr (kCheckedCaches) {
      const int plain = AnyCornerSolid(m_nCol, m_nRow, m_nRightCol, m_nBottomRow, m_nBlockSide);
      brindle::CheckKept("shot map memo", static_cast<int>(m_MapMemo.answer), plain, [&] {
        return "shot " + std::to_string(m_nID) + ", cells (" + std::to_string(m_nCol) + ", " + std::to_string(m_nRow) +
               ") to (" + std::to_string(m_nRightCol) + ", " + std::to_string(m_nBottomRow) + "), side " +
               std::to_string(m_nBlockSide) + ": kept " + std::to_string(m_MapMemo.answer) + ", read " +
               std::to_string(plain);
      });
    }
    return m_MapMemo.answer;
  }
  const int answer = ReadCorners(cellsTopLeft, cellsBottomRight);
  mapWrites = BlockMapWrites.Count();
  return answer;
}

int cShot::ReadCorners(uint64_t cellsTopLeft, uint64_t cellsBottomRight) {
  const int answer = AnyCornerSolid(m_nCol, m_nRow, m_nRightCol, m_nBottomRow, m_nBlockSide);
  // A cell with conditions answers afresh at each test: nothing is kept.
  const MapView map;
  const int cells[4] = {map.Index(m_nCol, m_nRow), map.Index(m_nCol, m_nBottomRow), map.Index(m_nRightCol, m_nRow),
                        map.Index(m_nRightCol, m_nBottomRow)};
  bool keep = !ShotMapMemosPlainOnly;
  for (const int index : cells)
    if (index >= 0 && map.base[index].HasConds()) keep = false;
  m_MapMemo.writes = keep ? BlockMapWrites.Count() : 0;
  m_MapMemo.topLeft = cellsTopLeft;
  m_MapMemo.bottomRight = cellsBottomRight;
  m_MapMemo.side = m_nBlockSide;
  m_MapMemo.answer = answer;
  return answer;
}

int cShot::FollowOwner() {
  cCharaBase* owner = FindCharaById(m_nOwnerId);
  if (!owner) return 1;
  const cSwordType* type = SwordTypeOf(m_ShotDef.m_ShotMove);
  if (!type || m_nSwordFrame < 0 || static_cast<size_t>(m_nSwordFrame) >= type->m_SwordFrames.size()) return 1;
  owner->UpdateScreenPos();
  m_bFaceRight = owner->m_bFaceRight;
  const cSwordFrame& f = type->m_SwordFrames[static_cast<size_t>(m_nSwordFrame)];
  const int scale = std::max<int>(m_ShotDef.m_ShotSize, 1);
  if (m_nCount == 0) {
    const int width = SwordSize(f.m_Width), height = SwordSize(f.m_Height);
    m_nBasePicW = m_nBaseW = m_nBaseHitW = width;
    m_nBasePicH = m_nBaseH = m_nBaseHitH = height;
    m_nW = m_nHitW = scale * width;
    m_nH = m_nHitH = scale * height;
    SetPicSize(m_nW, m_nH);
    m_nHitX = m_nHitY = 0;
  }
  const cPlayWorld& w = CurrentWorld();
  const double camX = w.m_ScrollX.m_dPos, camY = w.m_ScrollY.m_dPos;
  double x = m_dX, y = m_dY;
  const int centreY = owner->ScrTop() + (owner->PicH() >> 1) - (m_nH >> 1);
  switch (f.m_Position) {
    case 0:
    case 1: {
      int right = f.m_Position == 0 ? m_bFaceRight : !m_bFaceRight;
      if (f.m_Position == 1) m_bFaceRight = !m_bFaceRight;
      x = (right ? owner->ScrRight() + 1 : owner->ScrLeft() - m_nW) + camX;
      y = centreY + camY;
      break;
    }
    case 2:
      x = owner->ScrLeft() + (owner->PicW() >> 1) - (m_nW >> 1) + camX;
      y = owner->ScrTop() - 1 - (m_nH - 1) + camY;
      break;
    case 3:
      x = owner->ScrLeft() + (owner->PicW() >> 1) - (m_nW >> 1) + camX;
      y = owner->ScrBottom() + 1 + camY;
      break;
    default: break;
  }
  // Offsets of any size magnified in doubles (exact: the product is far below 2^53).
  const double dx = static_cast<double>(nm::db::SwordOffsetX(f)) * scale,
               dy = static_cast<double>(nm::db::SwordOffsetY(f)) * scale;
  x += owner->m_bFaceRight && nm::db::SwordMirrorX(f) ? -dx : dx;
  y += owner->m_bFaceRight && nm::db::SwordMirrorY(f) ? -dy : dy;
  m_dX = x;
  m_dY = y;
  ClampX();
  ClampStageY(kClampToWorld);
  ++m_nCount;
  if (static_cast<int64_t>(m_nCount) <= static_cast<int64_t>(f.Duration()) * SubSteps() * 6) return 0;
  m_nCount = 0;
  ++m_nSwordFrame;
  return static_cast<size_t>(m_nSwordFrame) >= type->m_SwordFrames.size() ? 1 : 0;
}

void cShot::Draw(DDSURFACEDATA* surface, int frozen) {
  if (m_ShotDef.m_ShotHidden) return;
  const int scale = std::max<int>(m_ShotDef.m_ShotSize, 1);
  const int s = ChipFirstCopies() ? 1 : 0;
  DDSURFACEDATA* src = nullptr;
  int sx = 0, sy = 0;
  if (m_bShot) {
    const int p = frozen ? m_Anim.GetPattern() : m_Anim.Step();
    if (m_nChip < 0) return;
    const int index = PickSurfaceIndex(20 + (m_bFaceRight ? 1 : 0), scale > 1 ? 1 - s : 0);
    if (index < 0 || index >= kSurfaceTableSize) return;
    src = &SurfaceTable[index];
    sx = (p + (m_nChip / 30) * 2) * 16;
    sy = (m_nChip % 30) * 16;
  } else {
    // The current frame's rectangle in the sword type's images: the first
    // image faces left, the second right; stretching without video
    // stretching reads the system-memory copies.
    const cSwordType* type = SwordTypeOf(m_ShotDef.m_ShotMove);
    if (!type || m_nSwordFrame < 0 || static_cast<size_t>(m_nSwordFrame) >= type->m_SwordFrames.size()) return;
    const cSwordFrame& f = type->m_SwordFrames[static_cast<size_t>(m_nSwordFrame)];
    const size_t index =
        4 * static_cast<size_t>(m_ShotDef.m_ShotMove) + (scale > 1 && !s ? 2 : 0) + (m_bFaceRight ? 1 : 0);
    // The images are loaded with the stage; without them nothing is drawn.
    if (index >= SwordSurfaces.size()) return;
    src = &SwordSurfaces[index];
    sx = nm::db::SwordSrcX(f);
    sy = nm::db::SwordSrcY(f);
  }
  if (scale > 1)
    DDBltStretch(surface, ScrLeft(), ScrTop(), PicW(), PicH(), src, sx, sy, m_nBasePicW, m_nBasePicH, 1);
  else
    DDBlt(surface, ScrLeft(), ScrTop(), PicW(), PicH(), src, sx, sy, 1);
}

cShot* AddShot(cList<cShot>& list, const cShot& shot) {
  list.push_back(shot);
  cShot* copy = &list.back();
  cVector<ShotPtrList>& factions = CurrentWorld().m_FactionShots;
  // A faction outside the lists keeps the shot out of every faction list.
  if (copy->m_nBlockSide >= 0 && static_cast<size_t>(copy->m_nBlockSide) < factions.size())
    factions[static_cast<size_t>(copy->m_nBlockSide)].push_back(copy);
  return copy;
}

cList<cShot>::iterator RemoveShot(cList<cShot>& list, cList<cShot>::iterator node) {
  cShot* shot = &*node;
  cVector<ShotPtrList>& factions = CurrentWorld().m_FactionShots;
  if (shot->m_nBlockSide >= 0 && static_cast<size_t>(shot->m_nBlockSide) < factions.size()) {
    ShotPtrList& l = factions[static_cast<size_t>(shot->m_nBlockSide)];
    auto it = std::find(l.begin(), l.end(), shot);
    if (it != l.end()) l.erase(it);
  }
  shot->Unlink();
  return list.erase(node);
}

namespace {

// What every shot's sub-step reads and nothing in the shots' pass changes:
// the world's width, the step cap, the map's layout, the sub-step and the
// test switch.
struct ShotPass {
  double extent = 0;
  double cap = 0;
  double negCap = 0;  // -cap
  const cBlockCell* map = nullptr;
  long size = 0;
  int shift = 0;
  int rows = 0;
  bool first = false;      // the frame's first sub-step
  bool plainOnly = false;  // ShotStepsPlainOnly

  explicit ShotPass(const cPlayWorld& w, bool firstSubStep)
      : extent(w.m_ScrollX.m_nExtent),
        cap(Stage.m_StepCap),
        negCap(-cap),
        map(BlockMap.data()),
        size(static_cast<long>(BlockMap.size())),
        shift(w.m_ScrollX.m_nShift),
        rows(w.m_ScrollY.m_nCells),
        first(firstSubStep),
        plainOnly(ShotStepsPlainOnly) {}
};

// A shot flying straight with nothing else to do: no sword, scroll sync,
// move kind, acceleration, life or range. Its Step only sets the speed from
// the flight speed and the facing, and gravity passes it by.
bool StraightFlight(const cShot& s) {
  const cEdShot& d = s.m_ShotDef;
  // Or'd together: zero only when each of them is. The definition's bytes
  // or'd as bytes, one load each.
  const uint8_t bytes = static_cast<uint8_t>(d.m_ShotMove | nm::shot::LifeOn(d) | nm::shot::RangeOn(d));
  const int others = s.ScrollSync() | s.m_bAccel;
  // Then the two that must be set, each by its own test (no side effects).
  return bytes == 0 && others == 0 && s.m_bShot != 0 && s.IsFlying() != 0;
}

int OutOfRemovalArea(const cShot& s, const ShotPass& p) {
  return p.first && s.m_nRangeLeft != 0 &&
         s.IsOutOfRange(Stage.m_RemoveAreas[s.m_nObjKind == kObjHero ? nm::area::kHeroShots : nm::area::kOtherShots]);
}

// The plain form: the sub-step of any shot or sword, call by call.
[[gnu::noinline]] int StepShotInFull(cShot& s, const ShotPass& p) {
  if (s.Step()) return 1;
  s.ApplyGravity();
  s.MoveY();
  s.MoveX();
  if (OutOfRemovalArea(s, p)) return 1;
  return s.HitsMap();
}

// Bits of a double without the sign: zero only for +-0.
uint64_t MagnitudeBits(double x) {
  uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits << 1;
}

// CornerWords reads each corner cell of a box, (m_nCol, m_nRow) and
// (m_nRightCol, m_nBottomRow), as one 8-byte word.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(cGameObj::m_nCol) == 4 && sizeof(cGameObj::m_nRow) == 4 && sizeof(cGameObj::m_nRightCol) == 4 &&
                  sizeof(cGameObj::m_nBottomRow) == 4 && offsetof(cGameObj, m_nRow) == offsetof(cGameObj, m_nCol) + 4 &&
                  offsetof(cGameObj, m_nBottomRow) == offsetof(cGameObj, m_nRightCol) + 4,
              "a corner's column and row are two neighbouring 4-byte ints");
#pragma GCC diagnostic pop

// The box's corner cells, (m_nCol, m_nRow) and (m_nRightCol, m_nBottomRow):
// two pairs of neighbouring ints, one word each.
void CornerWords(const cShot& s, uint64_t* topLeft, uint64_t* bottomRight) {
  std::memcpy(topLeft, &s.m_nCol, sizeof *topLeft);
  std::memcpy(bottomRight, &s.m_nRightCol, sizeof *bottomRight);
}

// After the moves of a straight flight: on the first sub-step the removal area,
// then HitsMap, a box within one cell without conditions getting that
// cell's class as AnyCornerSolid gives it, any other the shot's kept answer
// or a fresh read.
template <bool kFirst>
int EndStraightShot(cShot& s, const ShotPass& p) {
  if (kFirst && OutOfRemovalArea(s, p)) [[unlikely]]
    return 1;
  if (nm::shot::PassBlocks(s.m_ShotDef) == 1) return 0;
  uint64_t topLeft = 0, bottomRight = 0;
  CornerWords(s, &topLeft, &bottomRight);
  if (s.m_nW > 32) [[unlikely]]
    return s.HitsMap();
  if (topLeft == bottomRight) [[likely]] {
    const long index = MapCellIndex(s.m_nCol, s.m_nRow, p.shift, p.rows, p.size);
    // PlainClass != 0: a class, and not this side's exception (the class
    // first: most cells have none).
    if (index >= 0 && !p.map[index].HasConds()) [[likely]] {
      const cBlockCell& cell = p.map[index];
      return nm::block::HitKind(cell) != 0 && nm::block::ExceptionSide(cell) != s.m_nBlockSide ? 1 : 0;
    }
  }
  return s.CornersHitMap(topLeft, bottomRight);
}

// A straight flight with a Y flight speed or an acceleration, or a box not
// 1..32 pixels wide: the speeds are set, MoveY runs and the acceleration is
// added as the full step has them.
template <bool kFirst>
[[gnu::noinline]] int StepStraightShotWithExtras(cShot& s, const ShotPass& p) {
  s.m_dVX = 0;
  s.m_dVY = 0;
  s.m_dVX += s.m_dFlyVX;
  s.m_dVY += s.m_dFlyVY;
  if (s.m_dVX > 0)
    s.m_bFaceRight = 1;
  else if (s.m_dVX < 0)
    s.m_bFaceRight = 0;
  // MoveY leaves the X speed alone, so it is read once here.
  double vx = s.m_dVX;
  if (MagnitudeBits(s.m_dVY2) | MagnitudeBits(s.m_dVY)) s.MoveY();
  if (MagnitudeBits(s.m_dVX2)) {
    vx += s.m_dVX2;
    s.m_dVX = vx;
  }
  // MoveX: x != 0 told by the bits, which let NaN through as the compare does.
  if (MagnitudeBits(vx)) s.MoveXBy(vx, p.cap, p.extent);
  return EndStraightShot<kFirst>(s, p);
}

// MoveXBy for a box 1..32 pixels wide, the cap's bounds read from the pass.
// A box left within the world's width needs no clamp, and its edges, from 0
// to below the width, truncate exactly; any other takes ClampXIn.
void MoveNarrowX(cShot& s, double vx, const ShotPass& p) {
  const double atLeast = vx < p.negCap ? p.negCap : vx;
  const double v = p.cap < atLeast ? p.cap : atLeast;
  s.m_dVX = v;
  const double x = s.m_dX + v;
  s.m_dX = x;
  // As ClampXIn sums it. Not below x - 1 for a width of 1 or more, so x is
  // below 2^31 when right is below the width (an int). Never NaN for x >= 0:
  // the second test, turned round, is right < extent.
  const double right = x + s.m_nW - 1.0;
  if (x >= 0 && !(right >= p.extent)) [[likely]] {
    s.m_dRight = right;
    const int left = static_cast<int>(x);
    s.SetBoxXAt(left);
    s.m_nCol = CellOf(left);
    s.m_nRightCol = CellOf(static_cast<int>(right));
  } else {
    s.ClampXIn(p.extent);
  }
}

// The same sub-step for a straight flight, with the calls that do nothing for
// it left out and the values of the pass read once; kFirst is p.first.
// mapWrites is BlockMapWrites.Count(), held by the caller and set again
// after each call that may change it.
template <bool kFirst>
int StepStraightShot(cShot& s, const ShotPass& p, uint64_t& mapWrites) {
  // The Y flight speed and both accelerations +-0 (their bits without the
  // sign or'd): the speeds are 0 + the flight speeds, so the Y speed is +0,
  // MoveY does nothing and MoveX adds nothing. A box 1..32 pixels wide (one
  // unsigned compare) moves by MoveNarrowX, and HitsMap reads its corner
  // cells alone.
  if ((MagnitudeBits(s.m_dFlyVY) | MagnitudeBits(s.m_dVY2) | MagnitudeBits(s.m_dVX2)) ||
      static_cast<unsigned>(s.m_nW) - 1u >= 32u) [[unlikely]] {
    const int gone = StepStraightShotWithExtras<kFirst>(s, p);
    mapWrites = BlockMapWrites.Count();
    return gone;
  }
  s.m_dVY = 0;
  // 0 + the flight speed: -0 becomes +0, as in the full step.
  const double vx = s.m_dFlyVX + 0.0;
  if (vx > 0)
    s.m_bFaceRight = 1;
  else if (vx < 0)
    s.m_bFaceRight = 0;
  // NaN keeps the facing and still moves, as in MoveX.
  if (vx != 0)
    MoveNarrowX(s, vx, p);
  else
    s.m_dVX = 0;
  if (kFirst && OutOfRemovalArea(s, p)) [[unlikely]]
    return 1;
  if (nm::shot::PassBlocks(s.m_ShotDef) == 1) return 0;
  uint64_t topLeft = 0, bottomRight = 0;
  CornerWords(s, &topLeft, &bottomRight);
  return s.CornersHitMapAt(topLeft, bottomRight, mapWrites);
}

// The block map's write count changes only by a call that may ask a cell's
// condition or run a shot's own move: it is read once, and again after each
// of them.
template <bool kFirst>
void StepShotList(cList<cShot>& shots, const ShotPass& pass) {
  uint64_t mapWrites = BlockMapWrites.Count();
  for (auto it = shots.begin(); it != shots.end();) {
    cShot& s = *it;
    int gone;
    if (StraightFlight(s)) [[likely]] {
      gone = StepStraightShot<kFirst>(s, pass, mapWrites);
    } else {
      gone = StepShotInFull(s, pass);
      mapWrites = BlockMapWrites.Count();
    }
    if (gone) [[unlikely]]
      it = RemoveShot(shots, it);
    else
      ++it;
  }
}

// Every shot by the plain form's calls (ShotStepsPlainOnly).
void StepShotListInFull(cList<cShot>& shots, const ShotPass& pass) {
  for (auto it = shots.begin(); it != shots.end();) {
    if (StepShotInFull(*it, pass))
      it = RemoveShot(shots, it);
    else
      ++it;
  }
}

}  // namespace

void StepShots(cPlayWorld& w) {
  const ShotPass pass(CurrentWorld(), w.m_nSubStep == 1);
  if (pass.plainOnly)
    StepShotListInFull(w.m_Shots, pass);
  else if (pass.first)
    StepShotList<true>(w.m_Shots, pass);
  else
    StepShotList<false>(w.m_Shots, pass);
}
