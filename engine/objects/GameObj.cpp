/*
 * Holds the shared state and geometry of a game object, and relates it to the scroll axes of the
 * current world. Setup has to run first: it fills the identity fields, the animation, and the base
 * sizes and picture offsets. Those base values are what SetScale multiplies, so that a rescale
 * never compounds an earlier one. SetScale keeps the horizontal centre and the foot in place and
 * then rescales the hit box. The clamping, camera, on-screen and range tests all read
 * CurrentWorld's scroll axes at the moment of the call.
 */
#include "engine/objects/GameObj.h"
#include "engine/ScreenSize.h"

#include <algorithm>

#include "base/Text.h"
#include "data/Stage.h"
#include "engine/World.h"
#include "engine/objects/StageClamp.h"

namespace {

// The auto-scroll moves the camera on this axis.
bool AutoScrolling(const cScrollAxis& axis) { return axis.m_dAutoSpeed != 0 && axis.m_bAtLimit == 0; }
}  // namespace

cActivityPasses ActivityPasses;

void cGameObj::CopyFrom(const cGameObj& other) {
  // The copy takes the settled screen state: the pass owed is the source's.
  other.SettleScreen();
  cGameObj::operator=(other);
}

void cGameObj::Setup(int nID, int nKind, int nFaction, int nBlockSide, int nChip, AnimSource patterns, int nAnim,
                     int nPicOfsX, int nPicOfsY, int nBaseW, int nBaseH, int nBasePicW, int nBasePicH, int bFaceRight,
                     int nFlyMode, int16_t wSpawnTag, const void* /*definition*/) {
  m_nID = nID;
  m_nObjKind = nKind;
  m_nFaction = nFaction;
  m_nBlockSide = nBlockSide;
  m_nChip = nChip;
  m_nLife = 2147483647;
  // Without patterns, the animation player is left as it was.
  if (patterns) {
    m_Anim.SetPatterns(patterns);
    m_Anim.Play(nAnim, 1);
  }
  SetPicRect(nPicOfsX, nPicOfsY, nBasePicW, nBasePicH);
  m_nBasePicOfsX = nPicOfsX;
  m_nBasePicOfsY = nPicOfsY;
  m_nBasePicW = nBasePicW;
  m_nBasePicH = nBasePicH;
  m_nW = m_nBaseW = nBaseW;
  m_nH = m_nBaseH = nBaseH;
  m_dVX = m_dVY = m_dVX2 = m_dVY2 = 0;
  m_bFaceRight = bFaceRight;
  m_nSpawnTag = wSpawnTag;
  // A newly set-up object starts inactive, off screen and with its condition latch cleared.
  m_bActive = 0;
  SetOnScreenFlag(0);
  m_byCondLatch = 0;
  SetFlyMode(nFlyMode);
}

// Modes 0 to 3 set flying and the fly-hit behaviour. Any other value leaves both unchanged.
void cGameObj::SetFlyMode(int nMode) {
  switch (nMode) {
    case 0:
      SetFlying(0);
      m_byFlyHit = kFlyHitStopped;
      break;
    case 1:
      SetFlying(1);
      m_byFlyHit = kFlyHitPasses;
      break;
    case 2:
      SetFlying(1);
      m_byFlyHit = kFlyHitStopped;
      break;
    case 3:
      SetFlying(1);
      m_byFlyHit = kFlyHitDies;
      break;
    default: break;
  }
}

void cGameObj::SetScale(int nNew, int nOld) {
  // A magnification below 1 would empty or invert the box: it counts as 1.
  nNew = std::max(nNew, 1);
  nOld = std::max(nOld, 1);
  if (nNew == nOld) return;
  // Sizes come from the base values. For example, base width 16 at scale 2 gives m_nW 32 whatever
  // the previous scale was.
  m_nW = nNew * m_nBaseW;
  m_nH = nNew * m_nBaseH;
  SetPicRect(nNew * m_nBasePicOfsX, nNew * m_nBasePicOfsY, nNew * m_nBasePicW, nNew * m_nBasePicH);
  KeepFoot(nNew, nOld);
  ScaleHitBox(nNew);
}

void cGameObj::KeepFoot(int nNew, int nOld) {
  if (nNew == nOld) return;
  KeepCenterX(nNew, nOld);
  KeepFootOnScale(nNew, nOld);
}

void cGameObj::KeepCenterX(int nNew, int nOld) {
  if (nNew == nOld) return;
  // m_nBaseW >> 1 is half the base width, so the left edge moves by half the width change. For
  // example, base width 16 going from scale 1 to scale 3 moves X left by 16.
  m_dX -= static_cast<double>((nNew - nOld) * (m_nBaseW >> 1));
  ClampStageX(kClampToWorld);
}

int cGameObj::ClampStageX(int nMode) { return ClampStageXOf(*this, CurrentWorld().m_ScrollX, nMode); }

int cGameObj::ClampStageY(int nMode) { return ClampStageYOf(*this, CurrentWorld().m_ScrollY, nMode); }

cScreenCamera CurrentScreenCamera() {
  const cPlayWorld& w = CurrentWorld();
  cScreenCamera c;
  c.x = w.m_ScrollX.m_dPos;
  c.y = w.m_ScrollY.m_dPos;
  // The integer camera position truncates toward zero and does not round.
  c.ix = TruncToInt(c.x);
  c.iy = TruncToInt(c.y);
  c.dix = c.ix;
  c.diy = c.iy;
  c.autoX = AutoScrolling(w.m_ScrollX);
  c.autoY = AutoScrolling(w.m_ScrollY);
  return c;
}

void cGameObj::UpdateScreenPos() { UpdateScreenPosWith(CurrentScreenCamera()); }

int cGameObj::IsOnScreen() const {
  const cPlayWorld& w = CurrentWorld();
  return IsOnScreenAt(w.m_ScrollX.m_dPos, w.m_ScrollY.m_dPos);
}

int cGameObj::IsInStage(int bWorld) const {
  const cPlayWorld& w = CurrentWorld();
  const cScrollAxis& x = w.m_ScrollX;
  const cScrollAxis& y = w.m_ScrollY;
  // In world mode the whole extent from 0 counts. Otherwise only the default area from the origin
  // to the default upper bound counts. The upper edges are exclusive in both cases.
  if (bWorld) return m_dX >= 0 && m_dRight < x.m_nExtent && m_dY >= 0 && m_dBottom < y.m_nExtent ? 1 : 0;
  return x.m_nOrigin <= m_dX && m_dRight < x.m_nDefaultUpper && y.m_nOrigin <= m_dY && m_dBottom < y.m_nDefaultUpper
             ? 1
             : 0;
}

int cGameObj::IsOutOfRange(const cRemoveArea& area) const {
  // An object flagged on screen is never out of range.
  if (OnScreenFlag()) return 0;
  const cPlayWorld& w = CurrentWorld();
  double c = w.m_ScrollX.m_dPos;
  double d = w.m_ScrollY.m_dPos;
  // Each enabled side reaches its distance in 32-pixel units beyond the screen. For example, left
  // distance 2 with the camera at x 100 gives 36, so an object whose right edge is at 36 or less
  // is out of range.
  if (area.m_LeftOn && TruncToInt(c - 32.0 * area.m_LeftDist) >= m_dRight) return 1;
  if (area.m_RightOn && TruncToInt(32.0 * area.m_RightDist + c + kScreenWidth) <= m_dX) return 1;
  if (area.m_BottomOn && TruncToInt(32.0 * area.m_BottomDist + d + kScreenHeight) <= m_dY) return 1;
  if (area.m_TopOn && TruncToInt(d - 32.0 * area.m_TopDist) >= m_dBottom) return 1;
  // Touching or passing the world's edges also counts as out of range, even with no side enabled.
  if (m_dX <= 0 || w.m_ScrollX.m_nExtent - 1 <= m_dRight) return 1;
  if (m_dY <= 0 || w.m_ScrollY.m_nExtent - 1 <= m_dBottom) return 1;
  return 0;
}
