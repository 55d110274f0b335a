// The hero: set-up, fly status and boxes, the camera follow, the per-axis
// moves, the flow update, the variable-height jump, the memory of taken
// items, the item-command runner and the hit-box display.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/Text.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/Names.h"
#include "engine/ScreenSize.h"
#include "engine/Services.h"
#include "engine/StepMath.h"
#include "engine/World.h"
#include "engine/flow/Commands.h"
#include "engine/flow/FlowRun.h"
#include "engine/flow/ParamTable.h"
#include "engine/flow/Triggers.h"
#include "engine/objects/CharaFlowUpdate.h"
#include "engine/objects/CharaMath.h"
#include "engine/objects/Hero.h"
#include "engine/objects/Motion.h"
#include "media/graphics/DDCore.h"

namespace {

// The jumped flag of a jump command's run is its started flag (the jump
// executor has no other first-call set-up); Reset clears it.
int& Jumped(cCmdRun* run) { return run->bStarted; }

// Sizes the hero's box from the stage's walking or flying values and places it in the 32-pixel
// picture: centred across, and either sitting on the picture's bottom or centred down, as the
// align flag says. Example: w 20, h 24 and align set give ofsX (32-20)>>1 = 6 and ofsY 32-24 = 8;
// with align clear ofsY is (32-24)>>1 = 4.
void HeroSizes(bool fly, int* ofsX, int* ofsY, int* w, int* h) {
  *w = fly ? nm::stage::HeroFlyW(Stage) : nm::stage::HeroW(Stage);
  *h = fly ? nm::stage::HeroFlyH(Stage) : nm::stage::HeroH(Stage);
  const int bottom = fly ? nm::stage::HeroFlyAlign(Stage) : nm::stage::HeroAlign(Stage);
  *ofsX = (32 - *w) >> 1;
  *ofsY = bottom ? 32 - *h : (32 - *h) >> 1;
}

}  // namespace

// A size below 1 (0 or negative) in a given definition is set to 1 before InitFromDef runs, so it
// reads the mended value; from then on the hero's own m_Def is what is read.
void cHero::Setup(int id, const cCharaDef* def, double originX, double originY, int16_t clone) {
  if (def && def->m_Size < 1) {
    // The definitions handed over are the stage's own lists. A negative
    // magnification (bad data) is mended like 0.
    nm::chara::SetMagnification(*const_cast<cCharaDef*>(def), 1);
  }
  InitFromDef(def, originX, originY, clone);
  const cCharaDef& d = m_Def;
  int ofsX, ofsY, w, h;
  // Walking sizes only; SetFlyStatus below sets them again for the definition's fly mode.
  HeroSizes(false, &ofsX, &ofsY, &w, &h);
  // Clone index 0: the hero's commands use their base values only.
  cGameObj::Setup(id, nm::chara::Kind(d), nm::chara::InputIndex(d), nm::chara::BlockSide(d),
                  static_cast<int16_t>(nm::chara::Chip(d)), nullptr, 0, ofsX, ofsY, w, h, 32, 32, 1, 0, 0, &d);
  // Only player 1's input exists; a hero of another faction reads it too.
  m_lpInput = PlayerOneRecord();
  // SetFlyStatus with scale 0 sets the unscaled boxes, and SetScale then scales them from 1 to the
  // current scale; the facing passed to cGameObj::Setup is replaced by the definition's.
  SetFlyStatus(d.m_Fly, 0);
  SetScale(Scale(), 1);
  m_bFaceRight = d.m_Facing;
  m_bJumpBlocked = 0;
  m_bNoJumpBlock = 0;
  m_nJumpHold = 0;
  m_bJumpReady = 1;
  m_bClearInputDir = m_bClearInputButtons = 0;
  // Four divided by the sub-step count: with 4 sub-steps the unit is 1.0.
  m_dAccelUnit = 4 / SubStepsFAtLeastOne();
  m_nFootAction = kFootNone;
  m_dFootActionValue = 0;
  m_nFootActionLeft = 0;
  BuildParts();
  m_Taken.clear();
  // The definition's flows are added last, after every jump, foot and taken-item state has been
  // reset.
  AddFlows(m_Def.m_Flows, 0, 0);
}

void cHero::GetHitSizes(int* ofsX, int* ofsY, int* w, int* h) const { HeroSizes(IsFlying() != 0, ofsX, ofsY, w, h); }

// Landing (flying before, walking after) zeroes all four velocities, and any change of flight
// gives m_nCrushGrace 2; a mode SetFlyMode ignores leaves IsFlying as it was, so neither happens.
void cHero::SetFlyStatus(int fly, int scale) {
  m_Def.m_Fly = static_cast<int8_t>(fly);
  const int wasFlying = IsFlying();
  SetFlyMode(fly);
  if (IsFlying() != wasFlying) m_nCrushGrace = 2;
  if (wasFlying && !IsFlying()) m_dVX = m_dVY = m_dVX2 = m_dVY2 = 0;

  // GetHitSizes reads IsFlying, so it must follow SetFlyMode to size the new flight state; base
  // sizes and the base picture are set here unscaled.
  int ofsX, ofsY, w, h;
  GetHitSizes(&ofsX, &ofsY, &w, &h);
  m_nW = m_nBaseW = w;
  m_nH = m_nBaseH = h;
  m_nBasePicOfsX = ofsX;
  m_nBasePicOfsY = ofsY;
  m_nBasePicW = m_nBasePicH = 32;
  SetPicRect(ofsX, ofsY, 32, 32);

  // Kind 0 takes the stage's hero hit sizes for walking or flying, 1 the hero-shot size, 2 the
  // shot-chara size, any other a 32 by 32 box with offset 0.
  switch (nm::chara::HitBoxKind(m_Def)) {
    case 0:
      if (IsFlying()) {
        SetHitOffsets(Stage.m_HeroFlyHitAlign, Stage.m_HeroFlyHitW, Stage.m_HeroFlyHitH);
      } else {
        SetHitOffsets(Stage.m_HeroHitAlign, Stage.m_HeroHitW, Stage.m_HeroHitH);
      }
      break;
    case 1: SetHitOffsets(0, nm::stage::HeroShotBoxW(Stage), nm::stage::HeroShotBoxH(Stage)); break;
    case 2: SetHitOffsets(0, nm::stage::ShotCharaBoxW(Stage), nm::stage::ShotCharaBoxH(Stage)); break;
    default: SetHitOffsets(0, 32, 32); break;
  }
  CharaSetCentredBox(m_HitBoxShot, nm::stage::HeroShotBoxW(Stage), nm::stage::HeroShotBoxH(Stage), ofsX, ofsY);
  CharaSetCentredBox(m_HitBoxItem, nm::stage::HeroItemBoxW(Stage), nm::stage::HeroItemBoxH(Stage), ofsX, ofsY);

  // Only the working sizes are multiplied; base sizes keep the unscaled values. Example: scale 2
  // and width 20 give m_nW 40 while m_nBaseW stays 20; the picture rectangle and all three hit
  // boxes' offsets and sizes are doubled too.
  if (scale) {
    const int m = Scale();
    m_nW *= m;
    m_nH *= m;
    SetPicRect(PicOfsX() * m, PicOfsY() * m, PicW() * m, PicH() * m);
    for (HitBox* b : {&m_HitBoxChara, &m_HitBoxShot, &m_HitBoxItem}) {
      b->nOfsX *= m;
      b->nOfsY *= m;
      b->nW *= m;
      b->nH *= m;
    }
  }
  BuildParts();
}

// One display record per box (object, item, chara, shot), each colour index turned into 208 + 4
// times it, so colour 3 becomes 220. Records are rebuilt from the current sizes, so this must run
// after any change of them.
void cHero::BuildParts() {
  const cStage& s = Stage;
  auto part = [](int type, int mode, int colour, int w, int h) {
    HitBoxPart p;
    p.nType = type;
    p.nMode = mode;
    p.nColour = 208 + 4 * colour;
    p.nW = w;
    p.nH = h;
    return p;
  };
  m_Parts.clear();
  m_Parts.push_back(part(0, nm::stage::ObjectBoxView(s), nm::stage::ObjectBoxColour(s), m_nW, m_nH));
  m_Parts.push_back(part(2, nm::stage::ItemBoxView(s), nm::stage::ItemBoxColour(s), m_HitBoxItem.nW, m_HitBoxItem.nH));
  m_Parts.push_back(
      part(1, nm::stage::CharaBoxView(s), nm::stage::CharaBoxColour(s), m_HitBoxChara.nW, m_HitBoxChara.nH));
  m_Parts.push_back(part(3, nm::stage::ShotBoxView(s), nm::stage::ShotBoxColour(s), m_HitBoxShot.nW, m_HitBoxShot.nH));
  // Smaller boxes are drawn over larger ones.
  std::stable_sort(m_Parts.begin(), m_Parts.end(), [](const HitBoxPart& a, const HitBoxPart& b) {
    // Sorts by area, largest first, in 64 bits so a large width times height cannot overflow; the
    // stable sort keeps equal areas in object, item, chara, shot order.
    return static_cast<int64_t>(a.nW) * a.nH > static_cast<int64_t>(b.nW) * b.nH;
  });
}

void cHero::ScaleHitBox(int nScale) {
  CharaScaleHitBox(m_HitBoxChara, nScale);
  CharaScaleHitBox(m_HitBoxShot, nScale);
  CharaScaleHitBox(m_HitBoxItem, nScale);
}

// All three hero boxes follow the object's position; ScaleHitBox likewise scales all three.
void cHero::UpdateBoxX() {
  CharaUpdateHitBoxX(m_HitBoxChara, m_dX);
  CharaUpdateHitBoxX(m_HitBoxShot, m_dX);
  CharaUpdateHitBoxX(m_HitBoxItem, m_dX);
}

void cHero::UpdateBoxY() {
  CharaUpdateHitBoxY(m_HitBoxChara, m_dY);
  CharaUpdateHitBoxY(m_HitBoxShot, m_dY);
  CharaUpdateHitBoxY(m_HitBoxItem, m_dY);
}

// Unless the axis auto-scrolls, the camera is placed from the unclamped position before the clamp:
// a flying hero is held in the scroll area, a walking one in the map area.
int cHero::ClampX() {
  if (PlayScene) {
    cScrollAxis& a = PlayScene->m_ScrollX;
    if (!a.m_bAuto) a.m_dPos = FollowCamera(m_dX, m_nW, kScreenWidth / 2, kScreenWidth, a.m_nLower, a.m_nUpper);
  }
  const int side = ClampStageX(IsFlying() ? kClampToScroll : kClampToMap);
  // The right edge is worked out again from the clamped m_dX.
  m_dRight = m_nW + m_dX - 1;
  return side;
}

int cHero::ClampY() {
  if (PlayScene) {
    cScrollAxis& a = PlayScene->m_ScrollY;
    if (!a.m_bAuto) a.m_dPos = FollowCamera(m_dY, m_nH, kScreenHeight / 2, kScreenHeight, a.m_nLower, a.m_nUpper);
  }
  return ClampStageY(IsFlying() ? kClampToScroll : kClampToMap);
}

// Without a play scene the camera is at 0. Under auto-scroll position and camera are truncated
// apart, otherwise their difference is: m_dX 100.2, camera 50.5, offset 6 give 100-50-6 = 44 auto
// and trunc(43.7) = 43 otherwise.
void cHero::UpdateScreenPos() {
  const cScrollAxis* ax = PlayScene ? &PlayScene->m_ScrollX : nullptr;
  const cScrollAxis* ay = PlayScene ? &PlayScene->m_ScrollY : nullptr;
  const double cx = ax ? ax->m_dPos : 0;
  const double cy = ay ? ay->m_dPos : 0;
  SetScrLeft(ax && ax->m_bAuto ? TruncToInt(m_dX) - TruncToInt(cx) - PicOfsX() : TruncToInt(m_dX - cx - PicOfsX()));
  SetScrRight(ScrLeft() + PicW() - 1);
  SetScrTop(ay && ay->m_bAuto ? TruncToInt(m_dY) - TruncToInt(cy) - PicOfsY() : TruncToInt(m_dY - cy - PicOfsY()));
  SetScrBottom(ScrTop() + PicH() - 1);
}

// An impact sets the speed outright; otherwise the command velocity, after friction, is added to
// m_dVX on each call. Always returns 0, whatever the clamp reports.
int cHero::MoveX() {
  if (m_dImpactX != 0) {
    m_dVX = m_dImpactX;
  } else if (m_dVX2 != 0) {
    ApplyFriction(&m_dVX2, m_bFrictionX);
    // d is (factor - 1) times the per-sub-step unit, taken against the direction of motion and
    // stopped at 0, so the factor never reverses the hero: factor 0.5 shrinks the speed, factor 1
    // leaves it.
    if (m_nFootActionLeft != 0 && m_nFootAction == kFootSpeedFactor) {
      // The speed factor of the block stood on.
      const double d = (m_dFootActionValue - 1) * PerSubStep(m_dAccelUnit);
      if (m_dVX2 > 0) {
        m_dVX2 = m_dVX2 + d;
        if (m_dVX2 < 0) m_dVX2 = 0;
      } else if (m_dVX2 < 0) {
        m_dVX2 = m_dVX2 - d;
        if (m_dVX2 > 0) m_dVX2 = 0;
      }
    }
    m_dVX = m_dVX + m_dVX2;
  }
  // The per-step speed is held to plus or minus the stage's cap before the position moves.
  const double cap = Stage.m_StepCap;
  if (m_dVX > cap) {
    m_dVX = cap;
  } else if (m_dVX < -cap) {
    m_dVX = -cap;
  }
  m_dX = m_dX + m_dVX;
  ClampX();
  return 0;
}

// The command velocity is added only in flight and when no vertical impact is set.
int cHero::MoveY() {
  ApplyImpactY();
  if (m_dImpactY == 0 && IsFlying() && m_dVY2 != 0) {
    ApplyFriction(&m_dVY2, m_bFrictionY);
    m_dVY = m_dVY + m_dVY2;
  }
  // StepY holds a flyer in the scroll area and a walker in the world; ClampY then follows the
  // camera and clamps to the map for a walker.
  const int side = StepY(IsFlying() ? kClampToScroll : kClampToWorld);
  ClampY();
  // A walker past the map's or the world's bottom reports kMoveFellOut (7); any other case returns
  // StepY's report.
  if (!IsFlying() && (side == kClampPastMapBottom || side == kClampAtWorldBottom)) return kMoveFellOut;
  return side;
}

// Returns 1 when the flow run ends it or the hero has no HP left.
int cHero::UpdateFlows(int bDying) {
  CurrentObjectsGuard guard;
  BeginFlowUpdate(this);
  SetBaseVelocity(this, true);
  m_bClearInputDir = m_bClearInputButtons = 0;
  m_bJumpDone = 0;
  // On this early return the queued flow changes stay in m_PendingFlowChanges for a later update.
  if (RunFlowUpdate(this, bDying)) return 1;
  // Flow changes carried by items while the hero's own flows ran.
  cVector<cFlowCmd> pending;
  // The swap empties the member before the changes run, so none is applied twice; with applyNow 1
  // none is queued again.
  pending.swap(m_PendingFlowChanges);
  for (cFlowCmd& cmd : pending) ChangeFlow(this, &cmd, 1);
  SetIdleAnimation(this);
  // When no Jump ran this update, the jump hold is released and a new jump is allowed.
  if (!m_bJumpDone) {
    m_nJumpHold = 0;
    m_bJumpReady = 1;
    m_bJumpBlocked = 0;
  }
  return m_nHp <= 0 ? 1 : 0;
}

// Does nothing in flight or after a Jump already ran in this update.
void cHero::Jump(cCmdRun* run) {
  if (!run || !run->lpCmd) return;
  if (IsFlying() || m_bJumpDone) return;
  const cFlowCmd& cmd = *run->lpCmd;
  const auto& p = cmd.m_Params;
  const int mode = p.At(kJumpParamHeightMode);
  const cFlowRun* flowRun = PlayScene ? PlayScene->m_pCurFlowRun : nullptr;
  const bool hasKeys = flowRun && !flowRun->KeyConds.empty();

  // A fixed-height jump always counts as held; otherwise the flow run's last key condition is
  // checked against the hero's input, and no keys means not held.
  bool held;
  if (mode == kJumpHeightFixed) {
    held = true;
  } else {
    const cInput* input = hasKeys ? HeroInput() : nullptr;
    held = input && flowRun->KeyConds.back() && CheckKeyCondition(*input, *flowRun->KeyConds.back()) != 0;
  }

  if (mode == kJumpHeightBySpeed) {
    // The height follows the run-up speed.
    const double N = SubStepsFAtLeastOne();
    const double s = std::fabs(m_dVX2);
    // Speeds are the parameters in tenths per sub-step. Example: N 4, full speed 40 and low speed
    // 20 give a 1.0 and b 0.5; with heights 100 and 50 and s 0.75 the height is 50 + 50 * 0.75 /
    // 1.0 = 87.5, truncated to 87.
    const double a = p.At(kJumpParamFullSpeed) / (10 * N);
    const double b = p.At(kJumpParamLowSpeed) / (10 * N);
    int height;
    if (s >= a) {
      height = p.At(kJumpParamHeight);
    } else if (s <= b) {
      height = p.At(kJumpParamLowHeight);
    } else {
      // The difference of two heights may not fit an int.
      height = TruncToInt(p.At(kJumpParamLowHeight) +
                          (static_cast<double>(p.At(kJumpParamHeight)) - p.At(kJumpParamLowHeight)) * s / a);
    }
    run->dSpeed = JumpSpeed(16.0 * height);
  }

  const int n = SubSteps();
  // Released: a rise held for fewer than nFrames sub-steps, not rising yet, not blocked or
  // impacted, keeps 30 percent of its upward speed.
  if (!held || m_bNoJumpBlock) {
    if (m_nJumpHold > 0 && m_nJumpHold < run->nFrames && !m_bJumpRise && !m_bJumpBlocked && !m_bNoJumpBlock &&
        !m_bImpacted) {
      // An early release cuts the rise.
      m_bRiding = 0;
      if (m_dVY < 0) m_dVY = m_dVY * 0.3;
      m_bJumpRise = 1;
    }
    m_nJumpHold = 0;
    m_bJumpReady = 1;
    m_bJumpBlocked = 0;
  } else {
    // Held nFrames sub-steps or more: the rise is marked. Before that, a jump starts only within
    // the first SubSteps() held sub-steps, when not falling, ready, unblocked, not impacted and
    // not yet jumped in this run.
    ++m_nJumpHold;
    if (m_nJumpHold >= run->nFrames && (!m_bJumpRise || m_bRiding) && m_bJumpReady && !m_bJumpBlocked &&
        (m_dVY < 0 || m_bRiding)) {
      m_bJumpRise = 1;
      m_bJumpReady = 0;
    } else if (!m_bFalling && m_nJumpHold <= n && (!m_bJumpRise || m_bRiding) && m_bJumpReady && !m_bJumpBlocked &&
               !m_bImpacted && !Jumped(run)) {
      m_bJumping = 1;
      if (!m_bRiding) {
        m_dVY = run->dSpeed;
        Jumped(run) = 1;
        PlayStageSE(nm::cmd::Sound(cmd));
      } else if (!PlayScene || PlayScene->m_nSubStep >= n) {
        // Off a ride only in the frame's last sub-step, by the single-precision 1.02.
        m_dVY = run->dSpeed * static_cast<double>(1.02f);
        m_bRiding = 0;
        Jumped(run) = 1;
        PlayStageSE(nm::cmd::Sound(cmd));
      }
    }
  }

  // Standing with no upward speed and not held (or no key conditions) resets the jump; with keys
  // the run's remaining count is set to 0.
  if (IsOnGround() && m_dVY >= 0) {
    if (!hasKeys || !held) {
      m_nJumpHold = 0;
      m_bJumpReady = 1;
      m_bJumpBlocked = 0;
      m_bImpacted = 0;
      Jumped(run) = 0;
      if (hasKeys) run->nLeft = 0;
    }
  }
  // Marks that Jump ran, so UpdateFlows keeps the hold state and a second call this update returns
  // early.
  m_bJumpDone = 1;
}

// Queued only when applyNow is 0 and both the hero and the character whose flows run are player 0.
void ChangeFlow(cHero* hero, cFlowCmd* cmd, int applyNow) {
  if (!hero || !cmd) return;
  if (!applyNow && PlayScene && !Player.empty() && PlayScene->m_pCurChara == &Player[0] && hero == &Player[0]) {
    // The hero's own flows are running: apply at the end of its update.
    hero->m_PendingFlowChanges.push_back(*cmd);
    return;
  }
  const auto& p = cmd->m_Params;
  const cVector<cFlow>& flows = cmd->m_SubFlows;
  // Action 1 passes what RemoveFlowsById returns as AddFlows' third argument where action 0 passes
  // -1; any other action changes nothing.
  switch (p.At(0)) {
    case 0: hero->AddFlows(flows, 1, -1); break;
    case 1: hero->AddFlows(flows, 1, hero->RemoveFlowsById(p.At(1))); break;
    case 2: hero->RemoveFlowsById(p.At(1)); break;
    default: break;
  }
}

void cHero::KeepFootBlock() { m_lpPrevLandBlock = m_lpLandBlock; }

// A null item counts as not taken; the search compares item IDs.
int cHero::HasNotTaken(const cItem* item) const {
  if (!item) return 1;
  return std::find(m_Taken.begin(), m_Taken.end(), item->m_nID) == m_Taken.end() ? 1 : 0;
}

void cHero::ForgetTaken(const cItem* item) {
  if (item) m_Taken.remove(item->m_nID);
}

// Commands run in order; a command kind outside the table or with an empty slot gives no result.
// The first non-none result, or the character reaching 0 HP, stops the run.
int RunItemCommands(cCharaBase* chara, cVector<cFlowCmd>& commands) {
  if (!chara) return 0;
  if (PlayScene) PlayScene->m_bItemMessage = 0;
  cHero* hero = dynamic_cast<cHero*>(chara);
  for (cFlowCmd& cmd : commands) {
    const int kind = nm::cmd::Kind(cmd);
    // Before each non-arrange command of the hero the arrange entries gathered so far are applied
    // to it and then cleared.
    if (hero && kind != itemcmdkind::kArrange) {
      ApplyHeroArranges(&cmd, hero);
      hero->m_ItemArranges.clear();
    }
    int result = 0;
    if (kind >= 0 && kind < kItemCommandKinds && ItemCommandTable[kind])
      result = ItemCommandTable[kind](chara, &cmd, nullptr);
    if (chara->m_nHp <= 0) return kClearResultHeroDies;
    if (result != kClearResultNone) return result;
  }
  return chara->m_nHp <= 0 ? kClearResultHeroDies : kClearResultNone;
}

// Nothing is shown without a play scene or a character; the window is appended to the scene's
// message list.
void ShowItemMessage(cCharaBase* chara, int kind, int number, int sub) {
  if (!PlayScene || !chara) return;
  cMessageWnd w;
  w.Init(kMsgWndItemIcon, "", kind, static_cast<int16_t>(number), static_cast<int16_t>(sub), kMsgAboveHero, 0, 0, 0, 0,
         0, 1, kShowTimed, 30, 0, chara->m_nID, 0, 0, 0, 0, 0, 0, 0);
  PlayScene->m_Messages.push_back(w);
}

// Nothing is drawn in the whole-screen sight mode; otherwise a screen-sized slice of the darkness
// surface, placed by SightSlice from the picture and facing, is blitted.
void cHero::DrawBackdrop(DDSURFACEDATA* surface) {
  if (!surface || nm::chara::SightMode(m_Def) == kSightWholeScreen) return;
  int x, y;
  SightSlice(SightDarkSD.nWidth, SightDarkSD.nHeight, PicW(), PicH(), ScrLeft(), ScrTop(), nm::chara::SightMode(m_Def),
             FacingSign(), m_nSight, &x, &y);
  DDBlt(surface, 0, 0, kScreenWidth, kScreenHeight, &SightDarkSD, x, y, 1);
}

void cHero::Draw(DDSURFACEDATA* surface, int mode) {
  (void)mode;
  // The character itself is drawn by the play-field drawing; these are the
  // hit-box frames over it.
  if (!surface) return;
  // On an 8-bit display with colour cycling the colour stays fixed; otherwise the blink adds 0 to
  // 3 to it.
  const bool fixed = DDSettings.nBpp == 8 && nm::sys::ColourCycling(SystemData) != 0;
  for (HitBoxPart& p : m_Parts) {
    if (p.nMode == 0) continue;
    // The screen left plus the picture offset is the box's own screen position; the object box
    // (type 0) takes no further offset.
    int x = ScrLeft() + PicOfsX();
    int y = ScrTop() + PicOfsY();
    const HitBox* b = p.nType == 1   ? &m_HitBoxChara
                      : p.nType == 2 ? &m_HitBoxItem
                      : p.nType == 3 ? &m_HitBoxShot
                                     : nullptr;
    if (b) {
      x += b->nOfsX;
      y += b->nOfsY;
    }
    const uint32_t colour = static_cast<uint32_t>(fixed ? p.nColour : p.nColour + (p.nBlink >> 3));
    if (p.nMode == 1) {
      DDFillRect(surface, x, y, p.nW, p.nH, colour);
    } else {
      // Frame mode: top and bottom rows, then the two sides between them.
      DDFillRect(surface, x, y, p.nW, 1, colour);
      DDFillRect(surface, x, y + p.nH - 1, p.nW, 1, colour);
      DDFillRect(surface, x, y + 1, 1, p.nH - 2, colour);
      DDFillRect(surface, x + p.nW - 1, y + 1, 1, p.nH - 2, colour);
    }
    // Each drawn record's blink counts 0..31 and wraps, so the added colour steps once every 8
    // draws.
    p.nBlink = (p.nBlink + 1) & 31;
  }
}
