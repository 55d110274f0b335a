#pragma once
// The base of every running object (hero, stage characters, items, shots and
// swords): identity, facing, kind and faction, box, picture rectangle,
// velocity, flight mode and the common operations on them. The virtual
// operations are declared in a fixed order; derived classes override them.
#include <cstdint>

#include "base/Text.h"
#include "engine/ScreenSize.h"
#include "engine/instances/AnimPlayer.h"
#include "engine/objects/RectD.h"

class cCmdRun;
class cRemoveArea;

// The camera as UpdateScreenPos reads it, taken once by a pass that places
// many objects while nothing moves the camera.
struct cScreenCamera {
  double x = 0, y = 0;
  int ix = 0, iy = 0;                 // TruncToInt of x and y
  double dix = 0, diy = 0;            // ix and iy as doubles (exact), converted once
  bool autoX = false, autoY = false;  // the auto-scroll moves the camera on that axis
};
cScreenCamera CurrentScreenCamera();

// The activity passes of the sub-steps, counted. A character whose flags
// cannot change is not refreshed by a pass: the pass notes in it that its
// screen state is owed, and the state is worked out from its box at the
// pass (its saved previous box once the sub-step's timers have run) and the
// pass's camera when first read, or before what it depends on changes.
struct cActivityPasses {
  uint32_t count = 0;       // never 0 once a pass has run
  bool boxesSaved = true;   // the latest pass's boxes are in the previous boxes
  cScreenCamera camera[2];  // by the pass count's lowest bit
};
extern cActivityPasses ActivityPasses;

// The range ClampStageX / ClampStageY hold an object in: the scroll area,
// the map area (the map without its margin) or the whole world.
enum : int { kClampToScroll = 0, kClampToMap = 1, kClampToWorld = 2 };

// What a clamp or a step reports: the first range the box lies past. The
// horizontal clamp does not tell the side and reports 1..3; the vertical one
// reports 1..3 for the top and 4..6 for the bottom.
enum : int {
  kClampInside = 0,
  kClampPastScroll = 1,
  kClampPastMap = 2,
  kClampAtWorldEdge = 3,
  kClampPastScrollBottom = 4,
  kClampPastMapBottom = 5,
  kClampAtWorldBottom = 6,
};

// What a character's MoveX / MoveY report beyond the clamp: a stage
// character held at the world's left or right edge is removed (MoveX), a
// walking character that left the map at the bottom dies, a flying stage
// character held at the world's top or bottom is removed (MoveY).
enum : int { kMoveXRemoved = 4, kMoveFellOut = 7, kMoveYRemoved = 8 };

// An object's kind: the hero (items and the hero's shots too), a stage
// character (and its shots).
enum : int { kObjHero = 0, kObjStageChara = 1 };

class cGameObj {
 public:
  int32_t m_nID = 0;
  int32_t m_nLife = 0;  // sub-steps; 2147483647 = unlimited
  int32_t m_bFaceRight = 0;
  int16_t m_nSpawnTag = 0;  // clone index given by the creator
  int32_t m_nChip = 0;
  cAnimPlayer m_Anim;
  // The animations of standing still: on the ground, and hovering in flight.
  static constexpr int kAnimStand = 0, kAnimHover = 2;
  int StillAnim() const { return m_ScreenIn.fly ? kAnimHover : kAnimStand; }

 public:
  // The screen state: the screen box, inclusive, and the on-screen flag.
  struct cScreenState {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t onScreen = 0;
    bool operator==(const cScreenState&) const = default;
  };
  // Everything the screen box is worked out from besides the object's box
  // and the camera: the picture's offsets and size, the flight flag and the
  // scroll sync. Written only through SetScreenInputs(), which settles an
  // owed screen state first, and read by ScreenBoxOf(), which is static and
  // so reads nothing else of the object: a new input of the box is a field
  // here, behind the same door.
  struct cScreenInputs {
    int32_t picOfsX = 0, picOfsY = 0, picW = 0, picH = 0;
    int32_t fly = 0, scrollSync = 0;
  };

 private:
  // Read and written through ScrLeft(), SetScrLeft(), OnScreenFlag() and the
  // like, which settle an owed screen state first (mutable: a settle fills
  // it in on a read).
  mutable cScreenState m_Screen;
  cScreenInputs m_ScreenIn;

 public:
  int32_t m_nBasePicOfsX = 0, m_nBasePicOfsY = 0, m_nBasePicW = 0, m_nBasePicH = 0;
  int32_t m_nObjKind = kObjHero;
  int32_t m_nFaction = 0;
  int32_t m_nBlockSide = 0;  // faction number: block exceptions, faction lists
  double m_dX = 0, m_dY = 0;
  double m_dRight = 0, m_dBottom = 0;  // m_dX + m_nW - 1, m_dY + m_nH - 1
  int32_t m_nCol = 0, m_nRow = 0, m_nRightCol = 0, m_nBottomRow = 0;
  double m_dVX = 0, m_dVY = 0;
  double m_dVX2 = 0, m_dVY2 = 0;  // command velocity (characters), acceleration (shots)
  double m_dDecel = 0;
  int32_t m_bFrictionX = 0, m_bFrictionY = 0;
  int32_t m_nW = 0, m_nH = 0;
  int32_t m_nBaseW = 0, m_nBaseH = 0;
  // What blocks do to a flyer: it passes them, is stopped by them, dies on them.
  enum : int8_t { kFlyHitPasses = 0, kFlyHitStopped = 1, kFlyHitDies = 2 };
  int8_t m_byFlyHit = kFlyHitStopped;
  int32_t m_bActive = 0;

 private:
  // The activity pass whose screen state is owed; 0 when none is.
  mutable uint32_t m_dwOwedPass = 0;
#ifdef BRINDLE_CHECKED_CACHES
  // The checked build's own: the state the owing pass worked out at once,
  // which the one worked out when the state is settled must equal.
  mutable cScreenState m_PassScreen;
#endif

 public:
  int8_t m_byCondLatch = 0;

  cGameObj() = default;
  cGameObj(const cGameObj&) = default;
  cGameObj& operator=(const cGameObj&) = default;

  // --- virtual slots 0..12 ---
  virtual ~cGameObj() = default;
  virtual void CopyFrom(const cGameObj& other);
  virtual void SetScale(int nNew, int nOld);
  virtual void ScaleHitBox(int nScale) {}
  virtual void KeepFootOnScale(int nNew, int nOld) {}
  virtual void UpdateBoxX() {}
  virtual void UpdateBoxY() {}
  virtual void SetCenter(int x, int y) {}
  virtual void SetCenterAndStop(int x, int y, cCmdRun* run) {}
  virtual void SetCenterX(int x) {}
  virtual void SetCenterXAndStop(int x, cCmdRun* run) {}
  virtual void SetCenterY(int y) {}
  virtual void SetCenterYAndStop(int y, cCmdRun* run) {}

  // --- set-up ---
  void Setup(int nID, int nKind, int nFaction, int nBlockSide, int nChip, AnimSource patterns, int nAnim, int nPicOfsX,
             int nPicOfsY, int nBaseW, int nBaseH, int nBasePicW, int nBasePicH, int bFaceRight, int nFlyMode,
             int16_t wSpawnTag, const void* definition);
  // Modes 0..3 (walking; flying through, stopped by, killed by blocks);
  // any other mode changes nothing.
  void SetFlyMode(int nMode);
  void KeepFoot(int nNew, int nOld);
  void KeepCenterX(int nNew, int nOld);

  // --- clamps: 0 nothing; X: 1 past the scroll area, 2 past the map area,
  // 3 clamped at the world; Y: 1..3 at the top, 4..6 at the bottom ---
  int ClampStageX(int nMode);
  int ClampStageY(int nMode);

  // --- screen position and range tests ---
  void UpdateScreenPos();
  void UpdateScreenPosWith(const cScreenCamera& c) {
    // The on-screen flag of an owed state is the pass's: it is settled first.
    SettleScreen();
    ScreenBoxOf(m_ScreenIn, m_dX, m_dY, c, m_Screen);
  }
  // The screen state, an owed one settled first.
  int OnScreenFlag() const {
    SettleScreen();
    return m_Screen.onScreen;
  }
  int ScrLeft() const {
    SettleScreen();
    return m_Screen.left;
  }
  int ScrTop() const {
    SettleScreen();
    return m_Screen.top;
  }
  int ScrRight() const {
    SettleScreen();
    return m_Screen.right;
  }
  int ScrBottom() const {
    SettleScreen();
    return m_Screen.bottom;
  }
  void SetOnScreenFlag(int onScreen) {
    SettleScreen();
    m_Screen.onScreen = onScreen;
  }
  void SetScrLeft(int v) {
    SettleScreen();
    m_Screen.left = v;
  }
  void SetScrTop(int v) {
    SettleScreen();
    m_Screen.top = v;
  }
  void SetScrRight(int v) {
    SettleScreen();
    m_Screen.right = v;
  }
  void SetScrBottom(int v) {
    SettleScreen();
    m_Screen.bottom = v;
  }
  // Works out an owed screen state; called before a read and before a change
  // of what it depends on (the screen inputs, the saved previous box but by
  // the timers' save).
  void SettleScreen() const {
    if (m_dwOwedPass) SettleOwedScreen();
  }
  // The pass whose screen state is owed (0 none).
  uint32_t OwedPass() const { return m_dwOwedPass; }

  // The door the screen inputs are written through: an owed screen state
  // is worked out from them, so it is settled first.
  void SetScreenInputs(const cScreenInputs& in) {
    SettleScreen();
    m_ScreenIn = in;
  }
  int PicOfsX() const { return m_ScreenIn.picOfsX; }
  int PicOfsY() const { return m_ScreenIn.picOfsY; }
  int PicW() const { return m_ScreenIn.picW; }
  int PicH() const { return m_ScreenIn.picH; }
  int IsFlying() const { return m_ScreenIn.fly; }
  int ScrollSync() const { return m_ScreenIn.scrollSync; }
  void SetPicRect(int ofsX, int ofsY, int w, int h) {
    cScreenInputs in = m_ScreenIn;
    in.picOfsX = ofsX;
    in.picOfsY = ofsY;
    in.picW = w;
    in.picH = h;
    SetScreenInputs(in);
  }
  void SetPicSize(int w, int h) { SetPicRect(m_ScreenIn.picOfsX, m_ScreenIn.picOfsY, w, h); }
  void SetFlying(int fly) {
    cScreenInputs in = m_ScreenIn;
    in.fly = fly;
    SetScreenInputs(in);
  }
  void SetScrollSync(int sync) {
    cScreenInputs in = m_ScreenIn;
    in.scrollSync = sync;
    SetScreenInputs(in);
  }
  int IsOnScreen() const;
  // IsOnScreen with the camera's top-left (cx, cy) given: for the hot loops,
  // which read the camera themselves.
  int IsOnScreenAt(double cx, double cy) const {
    return m_dRight >= cx && cx + kScreenWidth > m_dX && m_dBottom >= cy && cy + kScreenHeight > m_dY ? 1 : 0;
  }
  int IsOnScreenAxisAt(int bSkipX, int bSkipY, double cx, double cy) const {
    if (!bSkipX && !(m_dRight >= cx && cx + kScreenWidth > m_dX)) return 0;
    if (!bSkipY && !(m_dBottom >= cy && cy + kScreenHeight > m_dY)) return 0;
    return 1;
  }
  int IsInStage(int bWorld) const;
  int IsOutOfRange(const cRemoveArea& area) const;
  int FacingSign() const { return m_bFaceRight ? 1 : -1; }
  // The screen centre: (ScrLeft() + (PicW() >> 1), ScrTop() + (PicH() >> 1)).
  int ScreenCenterX() const { return ScrLeft() + (m_ScreenIn.picW >> 1); }
  int ScreenCenterY() const { return ScrTop() + (m_ScreenIn.picH >> 1); }

  // --- map (block-map collision helpers) ---
  // 1 when one of the four corner cells is there for this object.
  int CornerOnBlock() const;
  int CornerOnBlock(int) const { return CornerOnBlock(); }

  // --- motion ---
  // Speed-capped vertical step and the clamp of that mode; returns its
  // report (the horizontal one is StepXOf, StageClamp.h).
  int StepY(int nMode);
  void ApplyGravity();
  void ApplyFriction(double* v, int bOn);
  // Splits a knock-back power into two velocities along (dx, dy).
  void SplitSpeed(double* vx, double* vy, int8_t nPower, double dx, double dy);
  // Moves the run's velocity towards a screen point; 1 when arrived. On
  // arrival, when the run's move parameters stop at the target, the mover is
  // centred on the point and the run's velocity stopped (the screen
  // positions of mover and target are refreshed first unless bKeepScreen).
  int ApproachPoint2D(cCmdRun* run, cGameObj* target, double tx, double ty, int bFlag, int bArrive,
                      int bKeepScreen = 0);
  int ApproachPointX(cCmdRun* run, cGameObj* target, double tx, int bFlag, int bArrive, int bKeepScreen = 0);
  int ApproachPointY(cCmdRun* run, cGameObj* target, double ty, int bFlag, int bArrive, int bKeepScreen = 0);
  // A relative target of the run made into a screen point: each axis whose
  // absolute flag is clear becomes the run's offset plus the screen centre.
  void MoveToPoint(double* tx, double* ty, cCmdRun* run, int bAbsX = 0, int bAbsY = 0);

 protected:
  // The activity pass's marks: owing the state of a pass (which replaces an
  // owed one: the new pass's state is the one to give), and dropping an
  // owed state that the caller works out anew. Only a stage character is
  // owed a screen state (cChara makes them public).
  void OweScreen(uint32_t pass) {
    m_dwOwedPass = pass;
#ifdef BRINDLE_CHECKED_CACHES
    // The checked build works the state out at once as well, from the box
    // and the camera of the pass, to compare with the one settled later.
    m_PassScreen = PassScreenOf(m_ScreenIn, cRectD{m_dX, m_dY, m_dRight, m_dBottom}, ActivityPasses.camera[pass & 1]);
#endif
  }
  void DropOwedScreen() { m_dwOwedPass = 0; }

 private:
  // The screen box (the flag of `s` is left as it is) of an object with
  // these inputs whose box's top-left is (x, y). Static: it reads nothing
  // but its arguments.
  static void ScreenBoxOf(const cScreenInputs& in, double x, double y, const cScreenCamera& c, cScreenState& s) {
    if (!in.fly || (c.autoX && !in.scrollSync))
      s.left = TruncToInt((x - in.picOfsX) - c.dix);
    else if (c.autoX)
      s.left = TruncToInt(x - c.x) - in.picOfsX;
    else
      s.left = TruncToInt(x) - c.ix - in.picOfsX;
    s.right = s.left + in.picW - 1;
    if (!in.fly)
      s.top = TruncToInt((y - in.picOfsY) - c.diy);
    else if (c.autoY)
      s.top = TruncToInt(y - c.y) - in.picOfsY + 1;
    else
      s.top = TruncToInt(y) - c.iy - in.picOfsY;
    s.bottom = s.top + in.picH - 1;
  }
  // The screen state an activity pass with camera `c` owes an object with
  // these inputs and this box.
  static cScreenState PassScreenOf(const cScreenInputs& in, const cRectD& box, const cScreenCamera& c) {
    cScreenState s;
    s.onScreen =
        box.right >= c.x && c.x + kScreenWidth > box.left && box.bottom >= c.y && c.y + kScreenHeight > box.top;
    ScreenBoxOf(in, box.left, box.top, c, s);
    return s;
  }
  [[gnu::noinline]] void SettleOwedScreen() const;
};
