// The stage character: set-up from a definition, boxes, clamps, the per-axis
// moves, the flow update, the jump, the activity range and the held-item icon.
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/CheckedCaches.h"
#include "base/Text.h"
#include "data/Stage.h"
#include "data/System.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/Services.h"
#include "engine/StepMath.h"
#include "engine/World.h"
#include "engine/flow/FlowRun.h"
#include "engine/objects/Chara.h"
#include "engine/objects/CharaFlowUpdate.h"
#include "engine/objects/CharaLoopMoves.h"
#include "engine/objects/ChipSheets.h"
#include "engine/objects/StageClamp.h"

namespace {

void UpdateHitBoxX(HitBox& b, double x) { PlaceHitBoxAtX(b, TruncToInt(x)); }
void UpdateHitBoxY(HitBox& b, double y) { PlaceHitBoxAtY(b, TruncToInt(y)); }

void ScaleBox(HitBox& b, int m) {
  b.nOfsX = b.nBaseOfsX * m;
  b.nOfsY = b.nBaseOfsY * m;
  b.nW = b.nBaseW * m;
  b.nH = b.nBaseH * m;
}

// A box of the given size centred in the 32 × 32 cell.
void SetCentredBox(HitBox& b, int w, int h, int boxOfsX, int boxOfsY) {
  b.nOfsX = b.nBaseOfsX = 16 - (w >> 1) - boxOfsX;
  b.nOfsY = b.nBaseOfsY = 16 - (h >> 1) - boxOfsY;
  b.nW = b.nBaseW = w;
  b.nH = b.nBaseH = h;
}

}  // namespace

void CharaUpdateHitBoxX(HitBox& b, double x) { UpdateHitBoxX(b, x); }
void CharaUpdateHitBoxY(HitBox& b, double y) { UpdateHitBoxY(b, y); }
void CharaScaleHitBox(HitBox& b, int m) { ScaleBox(b, m); }
void CharaSetCentredBox(HitBox& b, int w, int h, int boxOfsX, int boxOfsY) { SetCentredBox(b, w, h, boxOfsX, boxOfsY); }

void cChara::Setup(int id, const cCharaDef* def, const cItem* heldItem, double originX, double originY, int16_t clone) {
  if (def && def->m_Size < 1) {
    // The definitions handed over are the stage's own lists. A negative
    // magnification (bad data) is mended like 0.
    nm::chara::SetMagnification(*const_cast<cCharaDef*>(def), 1);
  }
  InitFromDef(def, originX, originY, clone);
  const cCharaDef& d = m_Def;
  const bool fly = d.m_Fly != 0;

  int w = 32, h = 32, ofsX = 0, ofsY = 0;
  if (!d.m_BlockChara) {
    w = fly ? nm::stage::CharaFlyW(Stage) : nm::stage::CharaW(Stage);
    h = fly ? nm::stage::CharaFlyH(Stage) : nm::stage::CharaH(Stage);
    const int bottom = fly ? nm::stage::CharaFlyAlign(Stage) : nm::stage::CharaAlign(Stage);
    ofsX = (32 - w) >> 1;
    ofsY = bottom ? 32 - h : (32 - h) >> 1;
  }
  cGameObj::Setup(id, nm::chara::Kind(d), nm::chara::InputIndex(d), nm::chara::BlockSide(d),
                  static_cast<int16_t>(nm::chara::Chip(d)), nullptr, 0, ofsX, ofsY, w, h, 32, 32, d.m_Facing, d.m_Fly,
                  clone, &d);

  if (d.m_BlockChara) {
    m_HitBoxChara = HitBox{};
    SetCentredBox(m_HitBoxShot, 32, 32, PicOfsX(), PicOfsY());
  } else {
    switch (nm::chara::HitBoxKind(d)) {
      case 0:
        if (fly) {
          SetHitOffsets(Stage.m_CharaFlyHitAlign, Stage.m_CharaFlyHitW, Stage.m_CharaFlyHitH);
        } else {
          SetHitOffsets(Stage.m_CharaHitAlign, Stage.m_CharaHitW, Stage.m_CharaHitH);
        }
        break;
      case 1: SetHitOffsets(0, nm::stage::CharaShotBoxW(Stage), nm::stage::CharaShotBoxH(Stage)); break;
      case 2: SetHitOffsets(0, nm::stage::ShotCharaBoxW(Stage), nm::stage::ShotCharaBoxH(Stage)); break;
      default: SetHitOffsets(0, m_nBasePicW, m_nBasePicH); break;
    }
    SetCentredBox(m_HitBoxShot, nm::stage::CharaShotBoxW(Stage), nm::stage::CharaShotBoxH(Stage), PicOfsX(), PicOfsY());
  }

  SetScale(Scale(), 1);

  if (heldItem) {
    m_HeldItem = *heldItem;
  } else {
    m_HeldItem.m_nChip = 0;
  }
  m_nHeldIconBlink = 0;

  const int range = d.m_ActiveRange;
  m_bIgnoreRangeX = range == 2 || range == 3 ? 1 : 0;
  m_bIgnoreRangeY = range == 1 || range == 3 ? 1 : 0;
  m_bWasOperating = 0;
  m_bSteadyActivity = 0;

  m_Anim.Play(fly ? 0 : 1, 1);
  AddFlows(m_Def.m_Flows, 0, 0);
}

void cChara::ScaleHitBox(int nScale) {
  if (m_Def.m_BlockChara) {
    for (HitBox* b : {&m_HitBoxChara, &m_HitBoxShot}) {
      b->nOfsX = b->nOfsY = 0;
      b->nW = m_nW;
      b->nH = m_nH;
    }
    return;
  }
  ScaleBox(m_HitBoxChara, nScale);
  ScaleBox(m_HitBoxShot, nScale);
}

void cChara::UpdateBoxX() {
  const double x = m_dX;
  UpdateHitBoxX(m_HitBoxChara, x);
  UpdateHitBoxX(m_HitBoxShot, x);
}

void cChara::UpdateBoxY() {
  const double y = m_dY;
  UpdateHitBoxY(m_HitBoxChara, y);
  UpdateHitBoxY(m_HitBoxShot, y);
}

// ClampStageX and ClampStageY in the world's range, with the box update
// (final here) called directly.
int cChara::ClampX() { return ClampStageXOf<cChara>(*this, CurrentWorld().m_ScrollX, kClampToWorld); }
int cChara::ClampY() { return ClampStageYOf<cChara>(*this, CurrentWorld().m_ScrollY, kClampToWorld); }

void cChara::PlaceAtBlock(int col, int row) {
  const int marginX = PlayScene ? PlayScene->m_ScrollX.m_nMargin : kMapMarginCells;
  const int marginY = PlayScene ? PlayScene->m_ScrollY.m_nMargin : kMapMarginCells;
  m_dX = CellStart(col + marginX) + m_nBasePicOfsX + 0.5;
  m_dY = CellStart(row + marginY) + m_nBasePicOfsY;
  KeepFoot(Scale(), 1);
  ClampX();
  ClampY();
}

int cChara::MoveX() {
  StartCharaMoveX(*this);
  const int side = StepXOf<cChara>(*this, CurrentWorld().m_ScrollX, Stage.m_StepCap, kClampToWorld);
  // The step's clamp moves m_dX only when it reports the world's edge;
  // otherwise a second clamp would find the same box and write the same values.
  if (side == kClampAtWorldEdge) ClampX();
  return side == kClampAtWorldEdge ? kMoveXRemoved : side;
}

int cChara::MoveY() {
  StartCharaMoveY(*this);
  const int side = StepYOf<cChara>(*this, CurrentWorld().m_ScrollY, Stage.m_StepCap, kClampToWorld);
  // As in MoveX: only a clamp at the world's top or bottom moved m_dY.
  const bool atWorld = side == kClampAtWorldEdge || side == kClampAtWorldBottom;
  if (atWorld) ClampY();
  if (IsFlying()) return atWorld ? kMoveYRemoved : side;
  return side == kClampPastMapBottom || side == kClampAtWorldBottom ? kMoveFellOut : side;
}

// The body is with the run loop, which it inlines; a tail call.
int cChara::UpdateFlows(int bDying) { return StageCharaFlowUpdate(this, bDying); }

namespace {
bool CanStartJump(const cCharaBase& c) { return !(c.m_bFalling || c.m_bJumpBlocked || c.m_bImpacted || c.m_nAirSteps); }
}  // namespace

// The jumped flag of a jump command's run is its started flag (the jump
// executor has no other first-call set-up); Reset clears it. Its tick counts
// the executions.
void cChara::Jump(cCmdRun* run) {
  if (!run || !run->lpCmd) return;
  const cFlowCmd& cmd = *run->lpCmd;
  auto start = [&](bool sound) {
    run->bStarted = 1;
    if (sound) PlayStageSE(nm::cmd::Sound(cmd));
    m_dVY = run->dSpeed;
    m_bJumping = m_bJumpRise = 1;
    m_bRiding = 0;
  };
  if (nm::sys::OldJump(SystemData)) {
    if (CanStartJump(*this)) start(true);
    return;
  }
  if (!run->bStarted) {
    if (CanStartJump(*this)) {
      start(nm::cmd::SoundOnScreenOnly(cmd) == 0 || IsOnScreen());
    } else if (run->nTick >= 4 * SubSteps()) {
      // Give up after four frames of vain tries: the command ends.
      run->bStarted = 1;
      m_bJumpBlocked = 0;
      m_bImpacted = 0;
      run->nLeft = 0;
    }
    return;
  }
  if (IsOnGround()) {
    m_bJumpBlocked = 0;
    m_bImpacted = 0;
    run->nLeft = 0;
  }
}

void cChara::MarkGroupActive(cVector<int8_t>& groups) const {
  const int g = m_Def.m_GroupNo;
  // A group number outside the table (bad data) sets nothing.
  if (g >= 0 && static_cast<size_t>(g) < groups.size()) groups[static_cast<size_t>(g)] = 1;
}

int cChara::UpdateOperating(const cVector<int8_t>& groups, const cScreenCamera& camera) {
  bool operating = m_bInRange != 0;
  if (!operating && m_Def.m_InGroup) {
    const int g = m_Def.m_GroupNo;
    operating = g >= 0 && static_cast<size_t>(g) < groups.size() && groups[static_cast<size_t>(g)] != 0;
  }
  if (!operating) {
    if (IsFlying() || !(m_bJumping || (m_bWasOperating && m_bFalling))) return 0;
  }
  m_bWasOperating = 1;
  if (nm::chara::OnceTrue(m_Def)) m_bIgnoreRangeX = m_bIgnoreRangeY = 1;
  UpdateScreenPosWith(camera);
  return 1;
}

void UpdateOperatingAll(cList<cChara>& charas, const cVector<int8_t>& groups, const cScreenCamera& camera,
                        uint32_t skipPass) {
  // A copy of its own: no write to a character can change it, so what it
  // gives each character is worked out once.
  const cScreenCamera c = camera;
  for (cChara& chara : charas) {
    if (skipPass && chara.OwedPass() == skipPass) continue;
    chara.m_bOperating = chara.m_bActive && chara.UpdateOperating(groups, c);
    chara.m_bSteadyActivity = chara.SteadyActivity();
  }
}

// Only stage characters are ever owed a screen state (cChara alone can owe).
void cGameObj::SettleOwedScreen() const {
  const cActivityPasses& passes = ActivityPasses;
  const uint32_t pass = m_dwOwedPass;
  m_dwOwedPass = 0;
  const cChara& self = static_cast<const cChara&>(*this);
  // Until the sub-step's timers have saved the boxes, nothing has moved the
  // character since the latest pass.
  const cRectD box =
      pass == passes.count && !passes.boxesSaved ? cRectD{m_dX, m_dY, m_dRight, m_dBottom} : self.PrevBox();
  m_Screen = PassScreenOf(m_ScreenIn, box, passes.camera[pass & 1]);
#ifdef BRINDLE_CHECKED_CACHES
  brindle::CheckKept("owed screen state", m_Screen, m_PassScreen, [&] {
    size_t index = 0;
    for (const cChara& c : CharaList) {
      if (&c == &self) break;
      ++index;
    }
    auto text = [](const cScreenState& s) {
      return "box (" + std::to_string(s.left) + ", " + std::to_string(s.top) + ")-(" + std::to_string(s.right) + ", " +
             std::to_string(s.bottom) + ") on screen " + std::to_string(s.onScreen);
    };
    return "object of kind " + std::to_string(m_nObjKind) + ", id " + std::to_string(m_nID) +
           (index < CharaList.size() ? ", character " + std::to_string(index) + " of the list"
                                     : std::string(", not in the character list")) +
           ", owed by activity pass " + std::to_string(pass) + ": settled " + text(m_Screen) +
           ", worked out at the pass " + text(m_PassScreen);
  });
#endif
}

void cChara::DrawHeldItemIcon(DDSURFACEDATA* surface) {
  const cItemDef& item = m_HeldItem.m_Def;
  if (!m_HeldItem.m_bHeld || !OnScreenFlag() || m_Def.m_Transparent || item.m_Hidden) return;
  // Counts 1..95, then 0: the icon shows on 64..95, 32 of every 96 frames.
  if (++m_nHeldIconBlink >= 96) m_nHeldIconBlink = 0;
  if (m_nHeldIconBlink >= 64) {
    DrawSmallChip(surface, ScrLeft() + (PicW() >> 1) - (m_HeldItem.PicW() >> 2), ScrTop() - (m_HeldItem.PicH() >> 1),
                  nm::item::ChipKind(item), nm::item::Chip(item), nm::item::ChipSub(item));
  }
}
