// The warp, target, status-switch, vanish and get-item commands.
#include <algorithm>
#include <cmath>

#include "base/Log.h"
#include "data/CommandTables.h"
#include "data/CommonPalette.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/World.h"
#include "engine/flow/ControlCommands.h"
#include "engine/flow/MiscCommands.h"
#include "engine/flow/MoveCommands.h"
#include "engine/objects/BlockMap.h"
#include "engine/objects/Motion.h"

namespace {
// Diagonal warps scale each axis by this factor so that the step along the diagonal is g long. For
// example, g = 32 moves about 22.6 on each axis.
constexpr double kInvSqrt2 = 0.7071067811865476;
// Vanishing a tree of summoned characters stops this deep.
constexpr int kMaxTreeDepth = 1000;
// A get-item command that (through its item) reaches itself stops this deep.
constexpr int kMaxGetItemDepth = 32;
// Counts the get-item commands running nested inside one another. It is shared by every character,
// raised just before RunItemCommands and lowered right after, so it is back to 0 once the
// outermost command returns.
int g_GetItemDepth = 0;

// The warp's mode: by direction and distance from the character itself or
// from target slot 1..4 (modes 1..4), or to a point.
enum : int { kWarpFromSelf = 0, kWarpFromTarget1 = 1, kWarpFromTarget4 = 4, kWarpToPoint = 5 };
// How the warp's point is read: from the current position, in stage
// coordinates or in screen coordinates.
enum : int { kWarpPointRelative = 0, kWarpPointAbsolute = 1, kWarpPointScreen = 2 };

// The set-target command's parameters.
enum : int {
  kSetTargetParamSlot = 0,
  kSetTargetParamSource = 1,
  kSetTargetParamFaction = 2,
  kSetTargetParamEveryFaction = 3,
  kSetTargetParamRange = 4,
  kSetTargetParamNotSelf = 5,
  kSetTargetParamNotInvincible1 = 6,
  kSetTargetParamNotInvincible2 = 7,
  kSetTargetParamNotBlockChara = 8,
  kSetTargetParamById = 9,
  kSetTargetParamCharaId = 10,
  kSetTargetParamByVar = 11,
  kSetTargetParamVar = 12,
  kSetTargetParamValue = 13,
  kSetTargetParamCompare = 14,
  kSetTargetParamWhenNone = 15,
};
// Where the set-target command takes its object from.
enum : int {
  kTargetSourceHero = 0,
  kTargetSourceSelf = 1,
  kTargetSourceNearest = 2,
  kTargetSourceById = 3,
  kTargetSourceParent = 4,
  kTargetSourceLastChild = 5,
  kTargetSourceChildFiltered = 6,
  kTargetSourceTarget1 = 7,
  kTargetSourceTarget2 = 8,
  kTargetSourceTarget3 = 9,
  kTargetSourceTarget4 = 10,
};
// When nothing is found the slot is emptied or keeps its object.
enum : int { kWhenNoneEmpty = 0, kWhenNoneKeep = 1 };

// The status-switch command's parameters: whose status, which one, the value.
enum : int { kStatusParamOwner = 0, kStatusParamItem = 1, kStatusParamValue = 2 };
// Owners: the character itself, target slot 1..4 (owners 1..4), the system.
enum : int { kStatusOwnerSelf = 0, kStatusOwnerTarget1 = 1, kStatusOwnerTarget4 = 4, kStatusOwnerSystem = 5 };
// The system's items.
enum : int { kSystemAutoScrollX = 0, kSystemAutoScrollY = 1 };
// A character's items.
enum : int {
  kStatusVanish = 0,
  kStatusTransparent = 1,
  kStatusFixedFacing = 2,
  kStatusFly = 3,
  kStatusInvincible = 4,
  kStatusMagnify = 5,
  kStatusScrollSync = 6,
};

// The vanish command's parameters and modes.
enum : int { kVanishParamMode = 0, kVanishParamFaction = 1, kVanishParamRange = 2 };
enum : int { kVanishRangeOnScreen = 0, kVanishRangeAll = 1 };
enum : int {
  kVanishCharas = 0,
  kVanishShots = 1,
  kVanishDescendants = 2,
  kVanishChildShots = 3,
  kVanishDescendantsAndShots = 4,
  kVanishDescendantsAndGrandchildShots = 5,
};

// The get-item command's parameters and palettes.
enum : int { kGetItemParamPalette = 0, kGetItemParamIndex = 1 };
// Any other palette value leaves the list null, and the command does nothing.
enum : int { kPaletteCommon = 0, kPaletteStage = 1 };

// Without a move-direction resolver the plain codes pass as they are.
// A warp in the input direction reads the stick as it is now; left and right
// held together (an unclear input) warp in the facing direction.
int WarpDirection(cCharaBase* who, int kind, int diagonal) { return ResolveDirection(who, kind, 1, 0, diagonal); }

// The right edge is inclusive: it is x plus the width minus 1. For example, x = 100 and width 32
// give a right edge of 131. The clamp runs after both edges are set.
void SetX(cCharaBase* c, double x) {
  c->m_dX = x;
  c->m_dRight = x + c->m_nW - 1;
  c->ClampX();
}
// The bottom edge is kept inclusive in the same way as SetX keeps the right edge, and ClampY runs
// after both are written.
void SetY(cCharaBase* c, double y) {
  c->m_dY = y;
  c->m_dBottom = y + c->m_nH - 1;
  c->ClampY();
}
// A hero has its screen position updated through its cHero pointer. Every other character uses the
// base method.
void RefreshScreenPos(cCharaBase* c) {
  if (cHero* hero = dynamic_cast<cHero*>(c))
    hero->UpdateScreenPos();
  else
    c->UpdateScreenPos();
}

// Shot removal: the back links of its owner and target go, its faction list
// forgets it, and the scene's list destroys it.
void DestroyShotAndLinks(cShot* shot) {
  // The owner and target are read from the shot before it is erased from m_Shots. That erase is
  // the step that destroys it, so it must come last.
  cPlayWorld& w = CurrentWorld();
  // Both kinds go: a character may own the shot and be its target.
  for (cCharaBase* c : {shot->m_lpOwner, shot->m_lpTarget}) {
    if (!c) continue;
    c->m_ShotLinks.Remove(ShotLink{shot, kShotLinkTarget});
    c->m_ShotLinks.Remove(ShotLink{shot, kShotLinkOwned});
  }
  for (ShotPtrList& list : w.m_FactionShots) list.remove(shot);
  // m_Shots holds the shot objects themselves, so the shot is found by comparing addresses. Only
  // the first match is erased, and nothing is erased if no element matches.
  for (auto it = w.m_Shots.begin(); it != w.m_Shots.end(); ++it) {
    if (&*it == shot) {
      w.m_Shots.erase(it);
      break;
    }
  }
}
}  // namespace

// DoWarp resolves directions through this pointer, so assigning another function changes how every
// warp turns direction codes into the eight moves.
int (*WarpResolveDirection)(cCharaBase* who, int kind, int diagonal) = WarpDirection;

void DoWarp(cCharaBase* chara, cFlowCmd* cmd) {
  if (!chara || !cmd || !cmd->m_pMove) return;  // no move record: nothing
  const cEdMove& mv = *cmd->m_pMove;
  // The screen anchors are cleared before anything else. They are set again only by a
  // screen-coordinate warp that succeeds, so a rejected or aborted warp leaves them cleared.
  chara->m_bScreenAnchorX = chara->m_bScreenAnchorY = 0;
  // All four edges are saved, including the derived right and bottom edges. This lets a rejected
  // warp put the box back exactly as it was.
  const double x0 = chara->m_dX, y0 = chara->m_dY, r0 = chara->m_dRight, b0 = chara->m_dBottom;
  // Modes 6 to 255 match neither branch below. The position is left as it is but is still
  // refreshed and checked.
  const int mode = static_cast<uint8_t>(nm::move::Mode(mv));
  if (mode <= kWarpFromTarget4) {
    // The distance in pixels is the distance plus the per-spawn step times the spawn tag, all
    // times 16. For example, distance 3, step 1 and spawn tag 2 give (3 + 2) × 16 = 80.
    const double g =
        (static_cast<double>(mv.m_Distance) + static_cast<double>(mv.m_DistanceStep) * chara->m_nSpawnTag) * 16;
    cCharaBase* ref = chara;
    // For the target modes, the character first jumps so that its picture centre sits on the
    // target's picture centre, and the offset is applied from there. If the slot is empty the warp
    // returns before moving, but the anchors are already cleared.
    if (mode >= kWarpFromTarget1) {
      ref = chara->m_Targets.At(mode - kWarpFromTarget1);
      if (!ref) return;
      // The target's picture left is m_dX minus its offset; adding half its width gives its
      // centre. Subtracting half of this character's width and adding back its offset gives the
      // new m_dX. For example: 200 - 4 + 16 = 212, then 212 + 2 - 8 = 206.
      SetX(chara, ref->m_dX - ref->PicOfsX() + ref->PicW() / 2 + chara->PicOfsX() - chara->PicW() / 2);
      SetY(chara, ref->m_dY - ref->PicOfsY() + ref->PicH() / 2 + chara->PicOfsY() - chara->PicH() / 2);
    }
    // Diagonals are allowed unless the system restricts them to flying. In that case the reference
    // character, which is the target in target modes, must be flying.
    const int diagonal = !nm::sys::WarpDiagonalOnlyWhenFlying(SystemData) || ref->IsFlying();
    const int code = WarpResolveDirection(ref, static_cast<uint8_t>(mv.m_Direction), diagonal);
    double dx = 0, dy = 0;
    // A code outside the eight directions leaves dx and dy at 0. The character stays where it is,
    // or at the target's centre in target modes.
    switch (code) {
      case kDirLeft: dx = -g; break;
      case kDirRight: dx = g; break;
      case kDirUp: dy = -g; break;
      case kDirDown: dy = g; break;
      case kDirUpLeft:
        dx = -g * kInvSqrt2;
        dy = -g * kInvSqrt2;
        break;
      case kDirDownLeft:
        dx = -g * kInvSqrt2;
        dy = g * kInvSqrt2;
        break;
      case kDirUpRight:
        dx = g * kInvSqrt2;
        dy = -g * kInvSqrt2;
        break;
      case kDirDownRight:
        dx = g * kInvSqrt2;
        dy = g * kInvSqrt2;
        break;
      default: break;
    }
    // An axis is written and clamped only when its offset is nonzero.
    if (dx != 0) SetX(chara, chara->m_dX + dx);
    if (dy != 0) SetY(chara, chara->m_dY + dy);
  } else if (mode == kWarpToPoint) {
    double gx = CellStart(mv.m_TargetBlockX) + mv.m_TargetDotX;
    double gy = CellStart(mv.m_TargetBlockY) + mv.m_TargetDotY;
    // Facing right negates the whole offset, blocks included. Absolute mode reads the move
    // record's fields directly, so it is never mirrored.
    if (chara->m_bFaceRight && mv.m_MirrorX) gx = -gx;
    if (chara->m_bFaceRight && mv.m_MirrorY) gy = -gy;
    switch (nm::move::PosMode(mv)) {
      case kWarpPointRelative:
        SetX(chara, chara->m_dX + gx);
        SetY(chara, chara->m_dY + gy);
        break;
      case kWarpPointAbsolute:
        // The block placement comes first and the dot offset is added on top, one axis at a time.
        chara->PlaceAtBlockX(mv.m_TargetBlockX);
        SetX(chara, chara->m_dX + mv.m_TargetDotX);
        chara->PlaceAtBlockY(mv.m_TargetBlockY);
        SetY(chara, chara->m_dY + mv.m_TargetDotY);
        break;
      case kWarpPointScreen:
        // The point is taken relative to the scroll position, with the picture offset added so
        // that the picture, not the box, lands on the point.
        SetX(chara, chara->PicOfsX() + CurrentWorld().m_ScrollX.m_dPos + gx);
        SetY(chara, chara->PicOfsY() + CurrentWorld().m_ScrollY.m_dPos + gy);
        break;
      default: break;
    }
  }
  RefreshScreenPos(chara);
  // A warp that leaves the stage or lands in a blocked place is rejected. The saved fields are
  // written back directly, then clamped and refreshed.
  if (!chara->IsInStage(0) || IsPlaceBlocked(chara)) {
    // The warp does not happen.
    chara->m_dX = x0;
    chara->m_dY = y0;
    chara->m_dRight = r0;
    chara->m_dBottom = b0;
    chara->ClampY();
    chara->ClampX();
    RefreshScreenPos(chara);
    return;
  }
  // Only a warp that succeeds clears the vertical speed, and only for characters that are not
  // flying.
  if (!chara->IsFlying()) chara->m_dVY = 0;
  // After a successful screen-coordinate warp, the character's new screen left and top are stored
  // as its anchor.
  if (mode == kWarpToPoint && nm::move::PosMode(mv) == kWarpPointScreen) {
    chara->m_bScreenAnchorX = chara->m_bScreenAnchorY = 1;
    chara->m_nScreenAnchorX = chara->ScrLeft();
    chara->m_nScreenAnchorY = chara->ScrTop();
  }
}

void DoSetTarget(cCharaBase* chara, cFlowCmd* cmd) {
  if (!chara || !cmd) return;
  const auto& p = cmd->m_Params;
  cPlayWorld& w = CurrentWorld();
  // Distances for the nearest search are measured from this character's screen centre.
  const int px = chara->ScreenCenterX(), py = chara->ScreenCenterY();
  CharaFilter f;
  f.bExclId = p.At(kSetTargetParamNotSelf);
  // nId is always this character's own id. bExclId decides whether the filter uses it.
  f.nId = chara->m_nID;
  f.bExclInv1 = p.At(kSetTargetParamNotInvincible1);
  f.bExclInv2 = p.At(kSetTargetParamNotInvincible2);
  f.bExclBlock = p.At(kSetTargetParamNotBlockChara);
  f.bFaction = p.At(kSetTargetParamById);
  f.nFaction = p.At(kSetTargetParamCharaId);
  f.bVar = p.At(kSetTargetParamByVar);
  f.nVar = p.At(kSetTargetParamVar);
  f.nValue = p.At(kSetTargetParamValue);
  f.nCmp = p.At(kSetTargetParamCompare);
  const int faction = p.At(kSetTargetParamFaction);
  // If the faction is out of range and the every-faction flag is off, the nearest and by-id
  // searches leave found null.
  const bool validFaction = faction >= 0 && faction < static_cast<int>(w.m_FactionCharas.size());
  cCharaBase* found = nullptr;
  switch (p.At(kSetTargetParamSource)) {
    case kTargetSourceHero: found = Player.empty() ? nullptr : &Player[0]; break;
    case kTargetSourceSelf: found = chara; break;
    case kTargetSourceNearest:
      // The nearest character of each faction is found, then the nearest of those winners. The
      // same range and filter are applied in both rounds.
      if (p.At(kSetTargetParamEveryFaction)) {
        CharaPtrList winners;
        for (const CharaPtrList& list : w.m_FactionCharas)
          if (cCharaBase* c = FindNearestChara(px, py, list, p.At(kSetTargetParamRange), f)) winners.push_back(c);
        found = FindNearestChara(px, py, winners, p.At(kSetTargetParamRange), f);
      } else if (validFaction) {
        found =
            FindNearestChara(px, py, w.m_FactionCharas[static_cast<size_t>(faction)], p.At(kSetTargetParamRange), f);
      }
      break;
    case kTargetSourceById:
      if (p.At(kSetTargetParamEveryFaction)) {
        // Across factions, the first match in faction order wins, not the nearest one.
        for (const CharaPtrList& list : w.m_FactionCharas)
          if ((found = FindCharaInList(list, f))) break;
      } else if (validFaction) {
        found = FindCharaInList(w.m_FactionCharas[static_cast<size_t>(faction)], f);
      }
      break;
    case kTargetSourceParent: found = chara->m_lpParent; break;
    case kTargetSourceLastChild:
      // The links are scanned from the back, so the last child link in the list wins, with no
      // filter. Its pointer may be null.
      for (auto it = chara->m_Links.rbegin(); it != chara->m_Links.rend(); ++it)
        if (it->nSlot == kLinkChild) {
          found = it->lpChara;
          break;
        }
      break;
    case kTargetSourceChildFiltered: {
      // The child links are collected with their ids, using 0 for a null pointer, then tried from
      // the newest. The first one that passes the filter wins.
      CharaIdTable children;
      for (const CharaLink& l : chara->m_Links)
        if (l.nSlot == kLinkChild) children.emplace_back(l.lpChara, l.lpChara ? l.lpChara->m_nID : 0);
      for (auto it = children.rbegin(); it != children.rend() && !found; ++it)
        if (PassesCharaFilter(it->first, f)) found = it->first;
      break;
    }
    case kTargetSourceTarget1:
    case kTargetSourceTarget2:
    case kTargetSourceTarget3:
    // Sources 7 to 10 copy one of this character's own slots. For example, source 9 reads slot
    // index 2.
    case kTargetSourceTarget4: found = chara->m_Targets.At(p.At(kSetTargetParamSource) - kTargetSourceTarget1); break;
    default: break;
  }
  // SetTargetSlot gets 1 for the emptying mode and 0 for the keeping mode. Any other value skips
  // the call, so the slot is left untouched.
  if (p.At(kSetTargetParamWhenNone) == kWhenNoneEmpty)
    SetTargetSlot(chara, p.At(kSetTargetParamSlot), found, 1);
  else if (p.At(kSetTargetParamWhenNone) == kWhenNoneKeep)
    SetTargetSlot(chara, p.At(kSetTargetParamSlot), found, 0);
}

// A stage character is flagged as vanished and a hero drops to 0 HP. Every other object kind is
// left unchanged.
void VanishCharacter(cCharaBase* chara) {
  if (!chara) return;
  if (chara->m_nObjKind == kObjStageChara)
    chara->m_bVanished = 1;
  else if (chara->m_nObjKind == kObjHero)
    chara->m_nHp = 0;
}

void DoStatusOperation2(cCharaBase* chara, cFlowCmd* cmd) {
  if (!chara || !cmd) return;
  const auto& p = cmd->m_Params;
  const int owner = p.At(kStatusParamOwner), item = p.At(kStatusParamItem), value = p.At(kStatusParamValue);
  cPlayWorld& w = CurrentWorld();
  if (owner == kStatusOwnerSystem) {
    if (item == kSystemAutoScrollX) {
      // The stage's auto-scroll setting is stored and the scroll's automatic speed is set from the
      // new value and the stage's stored speed.
      Stage.m_AutoScrollX = value;
      w.m_ScrollX.SetAutoSpeed(value, Stage.m_AutoSpeedX);
    } else if (item == kSystemAutoScrollY) {
      Stage.m_AutoScrollY = value;
      w.m_ScrollY.SetAutoSpeed(value, Stage.m_AutoSpeedY);
    }
    return;
  }
  cCharaBase* obj = chara;
  // Owners 1 to 4 map to target slots 0 to 3. Any owner that is not self, a target or the system
  // ends the command.
  if (owner >= kStatusOwnerTarget1 && owner <= kStatusOwnerTarget4)
    obj = chara->m_Targets.At(owner - kStatusOwnerTarget1);
  else if (owner != kStatusOwnerSelf)
    return;
  if (!obj) return;
  cHero* hero = dynamic_cast<cHero*>(obj);
  switch (item) {
    case kStatusVanish:
      VanishCharacter(obj);
      // The death check is requested only when another object vanishes, not when the running
      // character vanishes itself.
      if (obj != chara) w.m_bCheckDeaths = 1;
      break;
    case kStatusTransparent: obj->m_Def.m_Transparent = static_cast<decltype(obj->m_Def.m_Transparent)>(value); break;
    case kStatusFixedFacing: obj->m_Def.m_FixedFacing = static_cast<decltype(obj->m_Def.m_FixedFacing)>(value); break;
    case kStatusFly:
      // Only heroes can have their flying changed. For other objects this item does nothing.
      if (hero) hero->SetFlyStatus(value, 1);
      break;
    case kStatusInvincible: obj->m_Def.m_Invincible = static_cast<decltype(obj->m_Def.m_Invincible)>(value); break;
    case kStatusMagnify: {
      // The box takes the magnification as its byte keeps it (1..127): a
      // larger value would leave the box out of step with the byte, and
      // overflow it.
      const int old = obj->Scale();
      const int scale = std::clamp(value, 1, 127);
      obj->SetScale(scale, old);
      nm::chara::SetMagnification(obj->m_Def, scale);
      if (hero) hero->BuildParts();
      break;
    }
    case kStatusScrollSync:
      obj->m_Def.m_ScrollSync = static_cast<decltype(obj->m_Def.m_ScrollSync)>(value);
      // The value is both stored in the definition and handed to the character.
      obj->SetScrollSync(value);
      break;
    default: break;
  }
}

// Only owned shots that are active are removed. During hit testing they are instead marked as
// non-hitting and counted in m_nNoHitMarks.
void VanishShotsOf(cCharaBase* chara) {
  if (!chara) return;
  cPlayWorld& w = CurrentWorld();
  const auto& links = chara->m_ShotLinks;
  for (auto it = links.begin(); it != links.end();) {
    const ShotLink link = *it;
    if (link.nKind != kShotLinkOwned || !link.lpShot || !link.lpShot->IsActive()) {
      ++it;
      continue;
    }
    if (w.m_bHitTesting) {
      link.lpShot->m_bNoHit = 1;
      ++w.m_nNoHitMarks;
      ++it;
      continue;
    }
    // If destroying the shot shrank this character's link list, the iterator is no longer valid
    // and the scan starts over. Each restart follows the removal of at least one link.
    const size_t before = links.size();
    DestroyShotAndLinks(link.lpShot);
    // The links changed: scan again from the start.
    if (links.size() != before)
      it = links.begin();
    else
      ++it;
  }
}

// The tree is walked depth first, and each child vanishes after its own descendants. The root
// itself never vanishes, and recursion past depth 1000 stops.
void VanishDescendantTree(cCharaBase* chara, int depth, int withShots) {
  if (!chara || depth > kMaxTreeDepth) return;
  // A copy: vanishing never edits the links, but the shot removal may touch them.
  const cVector<CharaLink> links(chara->m_Links.begin(), chara->m_Links.end());
  for (const CharaLink& l : links) {
    if (l.nSlot != kLinkChild || !l.lpChara || !l.lpChara->m_bActive) continue;
    // With shots, each descendant's owned shots go before it vanishes. The root's own shots are
    // left alone here.
    if (withShots) VanishShotsOf(l.lpChara);
    VanishDescendantTree(l.lpChara, depth + 1, withShots);
    VanishCharacter(l.lpChara);
    CurrentWorld().m_bCheckDeaths = 1;
  }
}

void DoVanish(cCharaBase* chara, cFlowCmd* cmd) {
  if (!chara || !cmd) return;
  const auto& p = cmd->m_Params;
  cPlayWorld& w = CurrentWorld();
  const int faction = p.At(kVanishParamFaction);
  const bool all = p.At(kVanishParamRange) == kVanishRangeAll;
  switch (p.At(kVanishParamMode)) {
    case kVanishCharas:
      // A faction outside the list ends the command without any effect.
      if (faction < 0 || faction >= static_cast<int>(w.m_FactionCharas.size())) return;
      for (cCharaBase* c : w.m_FactionCharas[static_cast<size_t>(faction)]) {
        // Range 1 takes every active member, and range 0 takes only those on screen. The running
        // character may vanish too.
        if (!c || !c->m_bActive || !(all || c->IsOnScreen())) continue;
        VanishCharacter(c);
        if (c != chara) w.m_bCheckDeaths = 1;
      }
      break;
    case kVanishShots: {
      if (faction < 0 || faction >= static_cast<int>(w.m_FactionShots.size())) return;
      // The list is copied because DestroyShotAndLinks removes shots from the faction lists being
      // walked.
      const ShotPtrList shots = w.m_FactionShots[static_cast<size_t>(faction)];
      for (cShot* s : shots) {
        if (!s || !s->IsActive() || !(all || s->IsOnScreen())) continue;
        if (w.m_bHitTesting) {
          s->m_bNoHit = 1;
          ++w.m_nNoHitMarks;
        } else {
          DestroyShotAndLinks(s);
        }
      }
      break;
    }
    case kVanishDescendants: VanishDescendantTree(chara, 0, 0); break;
    case kVanishChildShots: VanishShotsOf(chara); break;
    // Mode 3 removes only this character's shots. Mode 4 removes those and the descendants' shots,
    // and mode 5 removes the descendants' shots only.
    case kVanishDescendantsAndShots:
      VanishShotsOf(chara);
      VanishDescendantTree(chara, 0, 1);
      break;
    case kVanishDescendantsAndGrandchildShots: VanishDescendantTree(chara, 0, 1); break;
    default: break;
  }
}

// The running character is ignored: the item's commands always run as the first player.
void DoGetItem(cCharaBase*, cFlowCmd* cmd) {
  if (!cmd || Player.empty()) return;
  const auto& p = cmd->m_Params;
  cVector<cItemDef>* list = nullptr;
  if (p.At(kGetItemParamPalette) == kPaletteCommon)
    list = &CommonPalette.m_Items;
  else if (p.At(kGetItemParamPalette) == kPaletteStage)
    list = &Stage.m_PaletteItems;
  const int index = p.At(kGetItemParamIndex);
  if (!list || index < 0 || index >= static_cast<int>(list->size())) return;  // absent item: nothing
  // A command nested this deep is logged and skipped, and the outer commands go on.
  if (g_GetItemDepth >= kMaxGetItemDepth) {
    WriteLog("get-item nested deeper than %d levels: stopped", kMaxGetItemDepth);
    return;
  }
  ++g_GetItemDepth;
  const int result = RunItemCommands(&Player[0], (*list)[static_cast<size_t>(index)].m_Commands);
  --g_GetItemDepth;
  // A nested list that cleared the stage is not undone by an outer result.
  cPlayWorld& w = CurrentWorld();
  // A stage already cleared stays cleared. Otherwise the result overwrites the clear state. For
  // example, an inner "cleared" followed by an outer 0 stays "cleared".
  if (w.m_nClearResult != kClearResultCleared) w.m_nClearResult = result;
}

namespace {
void CmdWarp(cCharaBase* chara, cCmdRun* run) { DoWarp(chara, run->lpCmd); }
void CmdSetTarget(cCharaBase* chara, cCmdRun* run) { DoSetTarget(chara, run->lpCmd); }
void CmdStatusOperation2(cCharaBase* chara, cCmdRun* run) { DoStatusOperation2(chara, run->lpCmd); }
void CmdVanish(cCharaBase* chara, cCmdRun* run) { DoVanish(chara, run->lpCmd); }
void CmdGetItem(cCharaBase* chara, cCmdRun* run) { DoGetItem(chara, run->lpCmd); }
}  // namespace

// These entries are filled by RegisterMiscCommands, which calls this function along with the other
// command groups.
void RegisterWarpCommands() {
  CommandTable[cmdkind::kWarp] = CmdWarp;
  CommandTable[cmdkind::kSetTarget] = CmdSetTarget;
  CommandTable[cmdkind::kStatusOperation2] = CmdStatusOperation2;
  CommandTable[cmdkind::kVanish] = CmdVanish;
  CommandTable[cmdkind::kGetItem] = CmdGetItem;
}
