/*
 * Turns a shot definition into shot objects, or into summoned blocks, characters or items.
 * FireShot resolves the firing direction and runs one volley per clone, each with its own speed,
 * angle, range, life and offset. RunFormation sends each volley to a formation, which writes a
 * base point, a per-shot step or a per-shot angle into the shared ShotLaunch and calls
 * SpawnShotObject once per shot. Positions are screen rectangles plus the scroll position. Angles
 * put 0 at left and 90 at up, and SetVelocity turns them into (-cos, -sin) times the speed. The
 * Summon functions reuse the same formations with a single launch and an empty list.
 */
#include "engine/shots/Firing.h"
#include "engine/ScreenSize.h"

#include <algorithm>
#include <cmath>

#include "base/Text.h"
#include "data/CommonPalette.h"
#include "data/Database.h"
#include "data/Stage.h"
#include "engine/MapCell.h"
#include "engine/Names.h"
#include "engine/StepMath.h"
#include "engine/World.h"
#include "engine/flow/FlowRun.h"
#include "engine/objects/CharaBase.h"
#include "engine/objects/Directions.h"
#include "engine/objects/Motion.h"
#include "engine/rules/Rules.h"

namespace {

namespace s = nm::shot;
// About 0.7071. It splits speeds and offsets evenly over both axes on diagonals.
const double kInvSqrt2 = 1.0 / std::sqrt(2.0);

double Rad(double deg) { return deg * kPi / 180; }

// The picture rectangle of a character and the camera, as the placement
// tables name them.
struct Frame {
  // L, T, R and B are the character's screen edges, and W and H its picture size.
  int L, T, R, B, W, H;
  // X and Y are the scroll position; fX and fY below are its floors.
  double X, Y;
  int fX, fY;
  // w and h are the shot size, n the shot count, and g the gap in pixels (16 per form unit).
  int w, h, n, g;
  double v;
};

Frame MakeFrame(const cCharaBase* p, const cEdShot* def, const ShotLaunch& l) {
  const cPlayWorld& world = CurrentWorld();
  Frame f{};
  f.L = p->ScrLeft();
  f.T = p->ScrTop();
  f.R = p->ScrRight();
  f.B = p->ScrBottom();
  f.W = p->PicW();
  f.H = p->PicH();
  f.X = world.m_ScrollX.m_dPos;
  f.Y = world.m_ScrollY.m_dPos;
  // Flooring rather than casting makes a scroll position of -0.5 give -1.
  f.fX = static_cast<int>(std::floor(f.X));
  f.fY = static_cast<int>(std::floor(f.Y));
  f.w = l.nW;
  f.h = l.nH;
  f.n = def->m_ShotCount;
  f.g = 16 * s::Form(*def, 0);
  f.v = l.dSpeed;
  return f;
}

void SetVelocity(ShotLaunch& l, double angle) {
  // Angle 0 gives a velocity of (-speed, 0), which moves left, and 90 gives (0, -speed), which
  // moves up on a screen whose y grows downward.
  l.dVX = -std::cos(Rad(angle)) * l.dSpeed;
  l.dVY = -std::sin(Rad(angle)) * l.dSpeed;
}

void AddOffset(ShotLaunch& l) {
  l.nBaseX += l.nOfsX;
  l.nBaseY += l.nOfsY;
}

cCharaBase* SlotTarget(cCharaBase* chara, int slot) {
  // A negative slot or one past the end of the list gives null instead of reading outside the
  // list.
  if (slot < 0 || static_cast<size_t>(slot) >= chara->m_Targets.size()) return nullptr;
  return chara->m_Targets[static_cast<size_t>(slot)];
}

// Diagonal start points of straight A and spread.
int DiagX0(const Frame& f, int dir) {
  // Starts from the character's world centre and moves along the diagonal by 1/√2 of half the
  // character plus half the shot, then subtracts half the shot to get its top-left corner.
  double cx = f.fX + f.L + (f.W >> 1);
  if (dir == kDirUpLeft || dir == kDirDownLeft)
    return TruncToInt(cx - kInvSqrt2 * ((f.W >> 1) + (f.w >> 1) - 1) - (f.w >> 1));
  return TruncToInt(cx + kInvSqrt2 * (f.R - f.L - (f.W >> 1) + (f.w >> 1) + 1) - (f.w >> 1));
}
int DiagY0(const Frame& f, int dir) {
  double cy = f.fY + f.T + (f.H >> 1);
  if (dir == kDirUpLeft || dir == kDirUpRight)
    return TruncToInt(cy - kInvSqrt2 * ((f.H >> 1) + (f.h >> 1)) - (f.h >> 1));
  return TruncToInt(cy + kInvSqrt2 * (f.B - f.T - (f.H >> 1) + (f.h >> 1) + 1) - (f.h >> 1));
}

void PlaceStraightA(ShotLaunch& l, const cEdShot* def, cCharaBase* p) {
  Frame f = MakeFrame(p, def, l);
  const int n = f.n, g = f.g, w = f.w, h = f.h;
  const double v = f.v;
  // Centres a row of n shots on the character. For example, with n = 3 and g = h = 16 the tops sit
  // at centre - 40, - 8 and + 24, so the row spans centre ± 40.
  const int rowY = f.fY + f.T + (f.H >> 1) - (n - 1) * (g / 2) - n * (h >> 1);
  const int colX = f.fX + f.L + (f.W >> 1) - (n - 1) * (g / 2) - n * (w >> 1);
  // Half the row's length projected onto a diagonal. It pulls the start back so that the row's
  // middle lands on the diagonal start point.
  const double spanX = kInvSqrt2 * (n - 1) * (g / 2 + (w >> 1));
  const double spanY = kInvSqrt2 * (n - 1) * ((h >> 1) + g / 2);
  l.nStepX = l.nStepY = 0;
  switch (l.nDir) {
    case kDirLeft:
    case kDirRight:
      l.nBaseX = l.nDir == kDirLeft ? TruncToInt(f.X + f.L + 1 - w) : TruncToInt(f.X + f.R + 1);
      l.nBaseY = rowY;
      l.nStepY = g + h;
      l.dVX = l.nDir == kDirLeft ? -v : v;
      l.dVY = 0;
      break;
    case kDirUp:
    case kDirDown:
      l.nBaseX = colX;
      l.nBaseY = l.nDir == kDirUp ? f.fY + f.T - h : f.fY + f.B + 1;
      l.nStepX = g + w;
      l.dVX = 0;
      l.dVY = l.nDir == kDirUp ? -v : v;
      break;
    default: {
      const int x0 = DiagX0(f, l.nDir), y0 = DiagY0(f, l.nDir);
      const bool left = l.nDir == kDirUpLeft || l.nDir == kDirDownLeft;
      const bool up = l.nDir == kDirUpLeft || l.nDir == kDirUpRight;
      // The row runs across the flight line: up-left and down-right rows
      // climb to the right, the other two descend.
      const bool climbs = l.nDir == kDirUpLeft || l.nDir == kDirDownRight;
      // The x shift is always leftward; the y shift follows the row's slope so that the row stays
      // centred.
      l.nBaseX = TruncToInt(x0 - spanX);
      l.nBaseY = climbs ? TruncToInt(y0 + spanY) : TruncToInt(y0 - spanY);
      l.nStepX = TruncToInt(kInvSqrt2 * (g + w));
      l.nStepY = climbs ? TruncToInt(-kInvSqrt2 * (g + h)) : TruncToInt(kInvSqrt2 * (g + h));
      l.dVX = left ? -v * kInvSqrt2 : v * kInvSqrt2;
      l.dVY = up ? -v * kInvSqrt2 : v * kInvSqrt2;
      break;
    }
  }
  // Each volley's offset is added only after placement, so it moves the whole row.
  AddOffset(l);
}

// Stacks the shots upward from the character's bottom edge on one side. Diagonals choose that side
// by their horizontal part, and up and down choose it by facing.
void PlaceStraightB(ShotLaunch& l, const cEdShot* def, cCharaBase* p) {
  Frame f = MakeFrame(p, def, l);
  const double v = f.v;
  int side = l.nDir;  // kDirLeft or kDirRight
  if (l.nDir == kDirUpLeft || l.nDir == kDirDownLeft) side = kDirLeft;
  if (l.nDir == kDirUpRight || l.nDir == kDirDownRight) side = kDirRight;
  if (l.nDir == kDirUp || l.nDir == kDirDown) side = p->m_bFaceRight ? kDirRight : kDirLeft;
  l.nBaseX = side == kDirLeft ? TruncToInt(f.X + f.L + 1 - f.w) : TruncToInt(f.X + f.R + 1);
  l.nBaseY = f.fY + f.B - f.h + 1;
  l.nStepX = 0;
  // Each further shot sits one gap plus one height above the previous one.
  l.nStepY = -f.g - f.h;
  switch (l.nDir) {
    case kDirLeft:
      l.dVX = -v;
      l.dVY = 0;
      break;
    case kDirRight:
      l.dVX = v;
      l.dVY = 0;
      break;
    case kDirUp:
      l.dVX = 0;
      l.dVY = -v;
      break;
    case kDirDown:
      l.dVX = 0;
      l.dVY = v;
      break;
    case kDirUpLeft:
      l.dVX = -v * kInvSqrt2;
      l.dVY = -v * kInvSqrt2;
      break;
    case kDirDownLeft:
      l.dVX = -v * kInvSqrt2;
      l.dVY = v * kInvSqrt2;
      break;
    case kDirUpRight:
      l.dVX = v * kInvSqrt2;
      l.dVY = -v * kInvSqrt2;
      break;
    default:
      l.dVX = v * kInvSqrt2;
      l.dVY = v * kInvSqrt2;
      break;
  }
  AddOffset(l);
}

// Every shot starts at the same point. Sideways shots are centred vertically, up and down shots
// are centred horizontally, and diagonal shots start at the corner point.
void PlaceSpread(ShotLaunch& l, const cEdShot* def, cCharaBase* p) {
  Frame f = MakeFrame(p, def, l);
  switch (l.nDir) {
    case kDirLeft:
    case kDirRight:
      l.nBaseX = l.nDir == kDirLeft ? f.fX + f.L - f.w + 1 : f.fX + f.R + 1;
      l.nBaseY = f.fY + f.T + (f.H >> 1) - (f.h >> 1);
      break;
    case kDirUp:
    case kDirDown:
      l.nBaseX = f.fX + f.L + (f.W >> 1) - (f.w >> 1);
      l.nBaseY = l.nDir == kDirUp ? f.fY + f.T - f.h : f.fY + f.B + 1;
      break;
    default:
      l.nBaseX = DiagX0(f, l.nDir);
      l.nBaseY = DiagY0(f, l.nDir);
      break;
  }
  AddOffset(l);
}

int FirerCentreAim(ShotLaunch& l, cCharaBase* p, const cEdShot* def) {
  Frame f = MakeFrame(p, def, l);
  // The aim is measured from the firer's centre shifted by this volley's offset.
  return AimAngle(f.fX + f.L + (f.W >> 1) + l.nOfsX, f.fY + f.T + (f.H >> 1) + l.nOfsY, p, def, &l);
}

void PlaceSpreadAngled(ShotLaunch& l, const cEdShot* def, cCharaBase* p) {
  // Without the rotate-start flag the placement is the ordinary one; only later steps turn the
  // velocity.
  if (!s::RotateStart(*def)) {
    PlaceSpread(l, def, p);
    return;
  }
  double c = s::Aim(*def) ? FirerCentreAim(l, p, def) : DirectionAngle(l.nDir);
  c += l.nAngle;
  // The start point is rotated around the character to the aim or direction angle plus the volley
  // angle, and then offset.
  RotateLaunchOffset(l, p, c);
  AddOffset(l);
}

void PlaceStraightBAngled(ShotLaunch& l, const cEdShot* def, cCharaBase* p) {
  // The column stays upright; only the flight angle is turned, measured from the bottom shot's
  // centre.
  PlaceStraightB(l, def, p);
  double c =
      s::Aim(*def) ? AimAngle(l.nBaseX + (l.nW >> 1), l.nBaseY + (l.nH >> 1), p, def, &l) : DirectionAngle(l.nDir);
  SetVelocity(l, c + l.nAngle);
}

void PlaceStraightAAngled(ShotLaunch& l, const cEdShot* def, cCharaBase* p) {
  if (!s::RotateStart(*def)) {
    PlaceStraightA(l, def, p);
    double c =
        s::Aim(*def) ? AimAngle(l.nBaseX + (l.nW >> 1), l.nBaseY + (l.nH >> 1), p, def, &l) : DirectionAngle(l.nDir);
    SetVelocity(l, c + l.nAngle);
    return;
  }
  // g is in pixels here, as in the Frame.
  const int n = def->m_ShotCount, g = 16 * s::Form(*def, 0), w = l.nW, h = l.nH;
  double c = s::Aim(*def) ? FirerCentreAim(l, p, def) + l.nAngle : l.nAngle + DirectionAngle(l.nDir);
  RotateLaunchOffset(l, p, c);
  // After rotation the aim is measured again from the rotated point plus the offset, since
  // AddOffset has not run yet.
  if (s::Aim(*def)) c = AimAngle(l.nBaseX + l.nOfsX + (w >> 1), l.nBaseY + l.nOfsY + (h >> 1), p, def, &l) + l.nAngle;
  const double sn = std::sin(Rad(c)), k = std::cos(Rad(c));
  // Lays the row across the flight line and centres it on the rotated point; the branch chooses
  // which end the row starts from. For angle 0 (left), sn = 0 and k = 1: x stays, y moves down by
  // (n - 1)(g/2 + h/2), and each step goes up by g + h.
  if ((sn >= 0 && k >= 0) || (sn < 0 && k < 0)) {
    l.nBaseX = TruncToInt(l.nBaseX - sn * (g / 2 + (w >> 1)) * (n - 1));
    l.nStepX = TruncToInt(sn * (g + w));
    l.nBaseY = TruncToInt(l.nBaseY + k * (g / 2 + (h >> 1)) * (n - 1));
    l.nStepY = TruncToInt(k * (-g - h));
  } else {
    l.nBaseX = TruncToInt(l.nBaseX + sn * (g / 2 + (w >> 1)) * (n - 1));
    l.nStepX = TruncToInt(sn * (-g - w));
    l.nBaseY = TruncToInt(l.nBaseY - k * (g / 2 + (h >> 1)) * (n - 1));
    l.nStepY = TruncToInt(k * (g + h));
  }
  AddOffset(l);
  l.dVX = -k * l.dSpeed;
  l.dVY = -sn * l.dSpeed;
}

// Lines up columns of shots that enter from the screen edge behind the flight direction and pass
// through the centre character p. The firer supplies only size, gap, speed and scroll; cx and cy
// are p's screen centre.
void PlaceThunder(ShotLaunch& l, const cEdShot* def, cCharaBase* firer, cCharaBase* p) {
  Frame f = MakeFrame(firer, def, l);
  const int w = f.w, h = f.h, g = f.g;
  const double v = f.v;
  const int r = s::Form(*def, 1);
  const int q = 16 * s::Form(*def, 2);
  // Centres r rows spaced q apart on p. For r = 3 and q = 32, fs = 32 and the rows sit at -32, 0
  // and +32; for r = 2, fs = 16 and the rows sit at -16 and +16.
  const int e = ((r - 1) >> 1) * q;
  const int fs = (r & 1) ? e : e + q / 2;
  const int kf = TruncToInt(kInvSqrt2 * fs);
  const int cx = p->ScrLeft() + (p->PicW() >> 1);
  const int cy = p->ScrTop() + (p->PicH() >> 1);
  // A single row gets zero row steps, so its column sits exactly on p's line.
  const bool rows = r >= 2;
  int rsx = 0, rsy = 0;
  switch (l.nDir) {
    case kDirLeft:
      l.nBaseX = TruncToInt(f.X + kScreenWidth - w);
      l.nBaseY = f.fY + cy - (h >> 1);
      l.nStepX = -w - g, l.nStepY = 0;
      l.dVX = -v, l.dVY = 0;
      rsx = 0, rsy = q;
      if (rows) l.nBaseY -= fs;
      break;
    case kDirRight:
      l.nBaseX = f.fX;
      l.nBaseY = f.fY + cy - (h >> 1);
      l.nStepX = g + w, l.nStepY = 0;
      l.dVX = v, l.dVY = 0;
      rsx = 0, rsy = q;
      if (rows) l.nBaseY -= fs;
      break;
    case kDirUp:
      l.nBaseX = f.fX + cx - (w >> 1);
      l.nBaseY = TruncToInt(f.Y + kScreenHeight - h);
      l.nStepX = 0, l.nStepY = -g - h;
      l.dVX = 0, l.dVY = -v;
      rsx = q, rsy = 0;
      if (rows) l.nBaseX -= fs;
      break;
    case kDirDown:
      l.nBaseX = f.fX + cx - (w >> 1);
      l.nBaseY = f.fY;
      l.nStepX = 0, l.nStepY = g + h;
      l.dVX = 0, l.dVY = v;
      rsx = q, rsy = 0;
      if (rows) l.nBaseX -= fs;
      break;
    case kDirUpLeft:
      // The diagonal through p is followed back to whichever screen edge it meets first; the
      // nearer of the two edge distances decides which.
      if (kScreenWidth - cx < kScreenHeight - cy) {
        l.nBaseX = TruncToInt(f.X + kScreenWidth - w);
        l.nBaseY = TruncToInt(f.Y + cy + (kScreenWidth - cx) - h);
      } else {
        l.nBaseX = TruncToInt(f.X + cx + (kScreenHeight - cy) - w);
        l.nBaseY = TruncToInt(f.Y + kScreenHeight - h);
      }
      l.nStepX = TruncToInt(-kInvSqrt2 * (w + g)), l.nStepY = TruncToInt(-kInvSqrt2 * (g + h));
      l.dVX = -v * kInvSqrt2, l.dVY = -v * kInvSqrt2;
      rsx = TruncToInt(q * kInvSqrt2), rsy = TruncToInt(-q * kInvSqrt2);
      if (rows) l.nBaseX -= kf, l.nBaseY += kf;
      break;
    case kDirDownLeft:
      if (kScreenWidth - cx < cy) {
        l.nBaseX = TruncToInt(f.X + kScreenWidth - w);
        l.nBaseY = TruncToInt(f.Y + cy - (kScreenWidth - cx));
      } else {
        l.nBaseX = TruncToInt(f.X + cx + cy - w);
        l.nBaseY = f.fY;
      }
      l.nStepX = TruncToInt(-kInvSqrt2 * (w + g)), l.nStepY = TruncToInt(kInvSqrt2 * (g + h));
      l.dVX = -v * kInvSqrt2, l.dVY = v * kInvSqrt2;
      rsx = TruncToInt(q * kInvSqrt2), rsy = TruncToInt(q * kInvSqrt2);
      if (rows) l.nBaseX -= kf, l.nBaseY -= kf;
      break;
    case kDirUpRight:
      if (cx < kScreenHeight - cy) {
        l.nBaseX = f.fX;
        l.nBaseY = TruncToInt(f.Y + cy + cx - h);
      } else {
        l.nBaseX = TruncToInt(f.X + cx - (kScreenHeight - cy));
        l.nBaseY = TruncToInt(f.Y + kScreenHeight - h);
      }
      l.nStepX = TruncToInt(kInvSqrt2 * (w + g)), l.nStepY = TruncToInt(-kInvSqrt2 * (g + h));
      l.dVX = v * kInvSqrt2, l.dVY = -v * kInvSqrt2;
      rsx = TruncToInt(q * kInvSqrt2), rsy = TruncToInt(q * kInvSqrt2);
      if (rows) l.nBaseX -= kf, l.nBaseY -= kf;
      break;
    default:  // kDirDownRight
      if (cx < cy) {
        l.nBaseX = f.fX;
        l.nBaseY = TruncToInt(f.Y + cy - cx);
      } else {
        l.nBaseX = TruncToInt(f.X + cx - cy);
        l.nBaseY = f.fY;
      }
      l.nStepX = TruncToInt(kInvSqrt2 * (w + g)), l.nStepY = TruncToInt(kInvSqrt2 * (g + h));
      l.dVX = v * kInvSqrt2, l.dVY = v * kInvSqrt2;
      rsx = TruncToInt(q * kInvSqrt2), rsy = TruncToInt(-q * kInvSqrt2);
      if (rows) l.nBaseX -= kf, l.nBaseY += kf;
      break;
  }
  l.nRowStepX = rows ? rsx : 0;
  l.nRowStepY = rows ? rsy : 0;
  AddOffset(l);
}

// The centre character of lightning and surround, or null.
cCharaBase* FormationCentre(cCharaBase* chara, const cEdShot* def) {
  // Any form target other than the three listed gives null, which makes the formation spawn
  // nothing.
  switch (s::FormTarget(*def)) {
    case s::kFormCentreAimSlot: return SlotTarget(chara, s::AimSlot(*def));
    case s::kFormCentreHero: return Player.empty() ? nullptr : &Player[0];
    case s::kFormCentreFirer: return chara;
    default: return nullptr;
  }
}

// The step of the circle formations: 360 / n in whole degrees.
int CircleStep(int n) { return 360 / n; }

int CmdKind(const cCmdRun* run) {
  // Without a run or a command the kind counts as an ordinary shot.
  return run && run->lpCmd ? nm::cmd::Kind(*run->lpCmd) : static_cast<int>(cmdkind::kShot);
}

// Input direction index into a direction code, the unclear-input flag clear.
int ConvertStartDirection(int index, int faceRight) {
  static const int kTable[10] = {kDirNone,   kDirLeft,     kDirRight,   kDirUp,        kDirDown,
                                 kDirUpLeft, kDirDownLeft, kDirUpRight, kDirDownRight, kDirNone};
  // An index outside 1..8 falls back to the facing direction before the table is read.
  if (index <= 0 || index >= 9) return faceRight ? kDirRight : kDirLeft;
  return kTable[index];
}

template <class T>
const T* PaletteEntry(const cVector<T>& common, const cVector<T>& stage, const cEdShot* def) {
  // Source 0 selects the common palette and any other source selects the stage palette. An index
  // outside the chosen list gives null.
  const cVector<T>& list = s::SummonSource(*def) == 0 ? common : stage;
  int i = def->m_SummonIndex;
  if (i < 0 || static_cast<size_t>(i) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(i)];
}

void RunFormation(cList<cShot>& list, cCharaBase* chara, cCmdRun* run, const cEdShot* def, ShotLaunch& l) {
  switch (def->m_Formation) {
    case s::kFormationStraightA: FormStraightA(list, chara, run, def, l); break;
    case s::kFormationStraightB: FormStraightB(list, chara, run, def, l); break;
    case s::kFormationSpread: FormSpread(list, chara, run, def, l); break;
    case s::kFormationLightning: FormThunder(list, chara, run, def, l); break;
    case s::kFormationExplosion: FormExplosion(list, chara, run, def, l); break;
    case s::kFormationSurround: FormSurround(list, chara, run, def, l); break;
    // An unknown formation spawns nothing.
    default: break;
  }
}

void RefreshIfStageChara(cCharaBase* c) {
  // Only stage characters have their screen position refreshed; null is ignored.
  if (c && c->m_nObjKind == kObjStageChara) c->UpdateScreenPos();
}

// Summons: one launch record, no clones.
void Summon(cCharaBase* chara, cCmdRun* run, const cEdShot* def, int size) {
  ShotLaunch l;
  // The size is that of the summoned thing. Speed is 1 and angle and clone are 0, so offsets use
  // clone 0.
  l.nW = l.nH = size;
  l.nDir = ResolveShotDirection(def->m_ShotDirection, chara->m_bFaceRight,
                                CurrentWorld().m_pCurFlowRun ? CurrentWorld().m_pCurFlowRun->nStartDir : 0);
  if (l.nDir == kDirNone) return;
  chara->UpdateScreenPos();
  l.nClone = 0;
  l.dSpeed = 1.0;
  l.nAngle = 0;
  l.nRange = 0;
  l.nOfsX = TruncToInt(def->CalcX(0, chara->m_bFaceRight));
  l.nOfsY = TruncToInt(def->CalcY(0, chara->m_bFaceRight));
  // Summon kinds return from SpawnShotObject before the list is touched, so a local empty list is
  // enough.
  cList<cShot> none;
  RunFormation(none, chara, run, def, l);
}

}  // namespace

// Angles go counter-clockwise on screen from 0 at left. Codes that are not directions give -1,
// which ResolveShotDirection uses as its test.
int DirectionAngle(int code) {
  switch (code) {
    case kDirLeft: return 0;
    case kDirRight: return 180;
    case kDirUp: return 90;
    case kDirDown: return 270;
    case kDirUpLeft: return 45;
    case kDirDownLeft: return 315;
    case kDirUpRight: return 135;
    case kDirDownRight: return 225;
    default: return -1;
  }
}

int ResolveShotDirection(int value, int faceRight, int startDir) {
  switch (value) {
    // The Y variants map facing right to down and facing left to up; other values pass through
    // only when they are direction codes.
    case kDirKindFront: return faceRight ? kDirRight : kDirLeft;
    case kDirKindBack: return faceRight ? kDirLeft : kDirRight;
    case kDirKindFrontY: return faceRight ? kDirDown : kDirUp;
    case kDirKindBackY: return faceRight ? kDirUp : kDirDown;
    case kDirKindInput: return ConvertStartDirection(startDir, faceRight);
    default: return DirectionAngle(value) >= 0 ? value : kDirNone;
  }
}

int AimAngle(double x, double y, cCharaBase* chara, const cEdShot* def, ShotLaunch* l) {
  cCharaBase* t = SlotTarget(chara, s::AimSlot(*def));
  // With no target the shot flies straight ahead: 180 when facing right, 0 when facing left.
  if (!t) return chara->m_bFaceRight ? 180 : 0;
  const cPlayWorld& w = CurrentWorld();
  auto scrolling = [](const cScrollAxis& a) { return a.m_dAutoSpeed != 0 && !a.m_bAtLimit; };
  const double X = w.m_ScrollX.m_dPos, Y = w.m_ScrollY.m_dPos;
  const int fX = static_cast<int>(std::floor(X)), fY = static_cast<int>(std::floor(Y));
  // Without auto-scroll to correct for, or when either side follows the scroll, this aims straight
  // at the target's world centre. Adding 180 moves atan2's 0-at-right to 0-at-left, and 0.5
  // rounds; a target straight above gives -90 + 180 = 90, which is up.
  if ((!scrolling(w.m_ScrollX) && !scrolling(w.m_ScrollY)) || s::ScrollSync(*def) || !t->ScrollSync()) {
    double tx = fX + t->ScrLeft() + (t->PicW() >> 1);
    double ty = fY + t->ScrTop() + (t->PicH() >> 1);
    return TruncToInt(std::atan2(ty - y, tx - x) * 180 / kPi + 180 + 0.5);
  }
  // Compensated for the auto-scroll. The aim needs only the shot's speed and
  // the two screen points, so no shot object (ID or link) is made for it.
  const double n = SubStepsF();
  // The compensated path reads l, so callers must pass a launch. Speed is per sub-step, including
  // the clone's speed step.
  double speed = (def->m_ShotSpeed + def->m_ShotSpeedStep * l->nClone) * 0.1 / n;
  double vx = 0, vy = 0;
  int dir = 0;
  ApproachCore(&vx, &vy, &dir, t, x - fX, y - fY, t->ScreenCenterX(), t->ScreenCenterY(), speed, 0, 0, 0);
  // The launch speed is replaced by the length of the corrected velocity, scaled back to whole
  // steps.
  l->dSpeed = std::sqrt(vx * vx + vy * vy) * n;
  return TruncToInt(std::atan2(vy, vx) * 180 / kPi + 180);
}

void RotateLaunchOffset(ShotLaunch& l, cCharaBase* p, double angle) {
  const cPlayWorld& w = CurrentWorld();
  const int L = p->ScrLeft(), T = p->ScrTop(), R = p->ScrRight(), B = p->ScrBottom();
  const int W = p->PicW(), H = p->PicH();
  // rx and ry are 1/√2 of half the shot plus the character's far edge past its centre, plus 1.
  const double rx = kInvSqrt2 * ((l.nW >> 1) + R - L - (W >> 1) + 1);
  const double ry = kInvSqrt2 * (B + (l.nH >> 1) - T - (H >> 1) + 1);
  // Adding 225 lines the formula up with the angle convention. At angle 0 with a square shot and
  // character, and R - L equal to W, the shot's centre lands level with the character's centre,
  // about half the character plus half the shot to its left.
  const double phi = Rad(angle + 225);
  l.nBaseX = TruncToInt(L + (W >> 1) + w.m_ScrollX.m_dPos + ry * std::sin(phi) + rx * std::cos(phi) - (l.nW >> 1));
  l.nBaseY = TruncToInt(T + (H >> 1) + w.m_ScrollY.m_dPos + rx * std::sin(phi) - ry * std::cos(phi) - (l.nH >> 1));
}

using PlaceFn = void (*)(ShotLaunch&, const cEdShot*, cCharaBase*);

// A line of shots: placed by the straight or the angled rule, then spaced by
// the step the placement chose.
void FormLine(cList<cShot>& list, cCharaBase* chara, cCmdRun* run, const cEdShot* def, ShotLaunch& l, PlaceFn place,
              PlaceFn placeAngled) {
  const int n = def->m_ShotCount;
  // A count of zero or less spawns nothing and leaves the launch as it was.
  if (n <= 0) return;
  if (l.nAngle != 0 || s::Aim(*def))
    placeAngled(l, def, chara);
  else
    place(l, def, chara);
  l.nX = l.nBaseX;
  l.nY = l.nBaseY;
  // Each shot moves by the step chosen in placement, so angled and unangled lines share this loop.
  for (int i = 0; i < n; ++i) {
    SpawnShotObject(list, l, chara, run, def);
    l.nX += l.nStepX;
    l.nY += l.nStepY;
  }
}

void FormStraightA(cList<cShot>& list, cCharaBase* chara, cCmdRun* run, const cEdShot* def, ShotLaunch& l) {
  FormLine(list, chara, run, def, l, PlaceStraightA, PlaceStraightAAngled);
}

void FormStraightB(cList<cShot>& list, cCharaBase* chara, cCmdRun* run, const cEdShot* def, ShotLaunch& l) {
  FormLine(list, chara, run, def, l, PlaceStraightB, PlaceStraightBAngled);
}

void FormSpread(cList<cShot>& list, cCharaBase* chara, cCmdRun* run, const cEdShot* def, ShotLaunch& l) {
  const int n = def->m_ShotCount;
  if (n <= 0) return;
  // Here the form value is an angle in degrees, not a 16-pixel unit.
  const int b = s::Form(*def, 0);
  if (l.nAngle != 0 || s::Aim(*def))
    PlaceSpreadAngled(l, def, chara);
  else
    PlaceSpread(l, def, chara);
  double c =
      s::Aim(*def) ? AimAngle(l.nBaseX + (l.nW >> 1), l.nBaseY + (l.nH >> 1), chara, def, &l) : DirectionAngle(l.nDir);
  // Centres the fan on the aim or direction plus the volley angle. For n = 3 and b = 15 the angles
  // are c - 15, c and c + 15; for n = 2 they are c ± 7.5.
  double theta = (n & 1) ? c + l.nAngle - b * (n >> 1) : c + l.nAngle - b * ((n >> 1) - 0.5);
  for (int i = 0; i < n; ++i) {
    SetVelocity(l, theta);
    l.nX = l.nBaseX;
    l.nY = l.nBaseY;
    SpawnShotObject(list, l, chara, run, def);
    theta += b;
  }
}

// The authoring tool offers 1..50 rows; a file's larger count would make
// millions of objects per volley, so it is held at that.
constexpr int kMaxThunderRows = 50;

void FormThunder(cList<cShot>& list, cCharaBase* chara, cCmdRun* run, const cEdShot* def, ShotLaunch& l) {
  const int n = def->m_ShotCount;
  // Rows are capped at kMaxThunderRows, so a volley makes at most n × 50 shots.
  const int r = std::min<int>(s::Form(*def, 1), kMaxThunderRows);
  cCharaBase* p = FormationCentre(chara, def);
  if (!p || n <= 0 || r <= 0) return;
  PlaceThunder(l, def, chara, p);
  // A volley angle turns only the flight; the grid stays where PlaceThunder put it.
  if (l.nAngle != 0) SetVelocity(l, l.nAngle + DirectionAngle(l.nDir));
  for (int i = 0; i < n; ++i) {
    const int colX = l.nBaseX + i * l.nStepX, colY = l.nBaseY + i * l.nStepY;
    for (int k = 0; k < r; ++k) {
      l.nX = colX + k * l.nRowStepX;
      l.nY = colY + k * l.nRowStepY;
      SpawnShotObject(list, l, chara, run, def);
    }
  }
}

// Sends n shots outward from the firer's centre, each CircleStep(n) degrees apart; with n = 4
// moving left the angles are 0, 90, 180 and 270.
void FormExplosion(cList<cShot>& list, cCharaBase* chara, cCmdRun* run, const cEdShot* def, ShotLaunch& l) {
  const int n = def->m_ShotCount;
  if (n <= 0) return;
  const cPlayWorld& w = CurrentWorld();
  l.nBaseX = TruncToInt(chara->ScrLeft() + (chara->PicW() >> 1) + w.m_ScrollX.m_dPos - (l.nW >> 1));
  l.nBaseY = TruncToInt(chara->ScrTop() + (chara->PicH() >> 1) + w.m_ScrollY.m_dPos - (l.nH >> 1));
  AddOffset(l);
  int theta = DirectionAngle(l.nDir) + l.nAngle;
  for (int i = 0; i < n; ++i) {
    SetVelocity(l, theta);
    l.nX = l.nBaseX;
    l.nY = l.nBaseY;
    SpawnShotObject(list, l, chara, run, def);
    theta += CircleStep(n);
  }
}

// Places n shots on a circle of radius 16 × form value around the centre character. The offset is
// applied to the centre here instead of through AddOffset.
void FormSurround(cList<cShot>& list, cCharaBase* chara, cCmdRun* run, const cEdShot* def, ShotLaunch& l) {
  const int n = def->m_ShotCount;
  cCharaBase* p = FormationCentre(chara, def);
  if (!p || n <= 0) return;
  const cPlayWorld& w = CurrentWorld();
  const int rho = 16 * s::Form(*def, 0);
  l.nBaseX = TruncToInt(p->ScrLeft() + (p->PicW() >> 1) + w.m_ScrollX.m_dPos - (l.nW >> 1) + l.nOfsX);
  l.nBaseY = TruncToInt(p->ScrTop() + (p->PicH() >> 1) + w.m_ScrollY.m_dPos - (l.nH >> 1) + l.nOfsY);
  int theta = DirectionAngle(l.nDir) + l.nAngle;
  for (int i = 0; i < n; ++i) {
    // The position lies at +(cos, sin) × rho, while SetVelocity moves along -(cos, sin), so every
    // shot flies toward the centre. At θ = 0 a shot starts rho to the right and moves left.
    l.nX = TruncToInt(rho * std::cos(Rad(theta)) + 0.5) + l.nBaseX;
    l.nY = TruncToInt(rho * std::sin(Rad(theta)) + 0.5) + l.nBaseY;
    SetVelocity(l, theta);
    SpawnShotObject(list, l, chara, run, def);
    theta += CircleStep(n);
  }
}

void SpawnShotObject(cList<cShot>& list, ShotLaunch& l, cCharaBase* chara, cCmdRun* run, const cEdShot* def) {
  cPlayWorld& w = CurrentWorld();
  const int kind = CmdKind(run);
  switch (kind) {
    // Summon kinds create the palette entry at the shot position and return without adding
    // anything to the list; a missing entry creates nothing.
    case cmdkind::kSummonBlock: {
      const cBlockDef* b = PaletteEntry(CommonPalette.m_Blocks, Stage.m_PaletteBlocks, def);
      if (b) SpawnBlock(l.nX, l.nY, chara->m_bFaceRight, def, b);
      return;
    }
    case cmdkind::kSummonChara: {
      const cCharaDef* c = PaletteEntry(CommonPalette.m_Charas, Stage.m_PaletteCharas, def);
      if (!c || nm::chara::Kind(*c) != kObjStageChara) return;
      // Faction 0 takes the summoned character's own side, 1 takes the firer's side, and any other
      // value takes the shot's faction.
      int faction = def->m_SummonFaction == 0   ? nm::chara::BlockSide(*c)
                    : def->m_SummonFaction == 1 ? chara->m_nBlockSide
                                                : def->m_ShotFaction;
      int facing = def->m_SummonReverse ? !chara->m_bFaceRight : chara->m_bFaceRight;
      SpawnChara(CharaList, l.nX, l.nY, faction, facing, chara->m_bFaceRight, def, c, &w.m_nNextCharaId, chara);
      return;
    }
    case cmdkind::kSummonItem: {
      const cItemDef* it = PaletteEntry(CommonPalette.m_Items, Stage.m_PaletteItems, def);
      if (it) SpawnItem(ItemList, l.nX, l.nY, chara->m_bFaceRight, def, it, &w.m_nNextItemId);
      return;
    }
    default: break;
  }
  // A sword type that is missing or has no frames makes no sword.
  if (kind == cmdkind::kSword && !SwordTypeOf(def->m_ShotMove)) return;
  cShot shot;
  shot.Setup(w.m_nNextShotId, chara, kind, def, l);
  cShot* added = AddShot(list, shot);
  // The id counter advances only after AddShot, so each shot takes the id it was set up with.
  ++w.m_nNextShotId;
  const int move = added->m_ShotDef.m_ShotMove;
  // Only shots of moves 3 and 6 keep a target and register with it; every other shot has its
  // target cleared, so no link points back to it.
  if (added->m_bShot && (move == 3 || move == 6) && added->m_lpTarget) {
    added->m_lpTarget->m_ShotLinks.AddOnce(ShotLink{added, kShotLinkTarget});
  } else {
    added->m_lpTarget = nullptr;
  }
  if (added->m_lpOwner) added->m_lpOwner->m_ShotLinks.AddOnce(ShotLink{added, kShotLinkOwned});
}

void FireShot(cList<cShot>& list, cCharaBase* chara, cCmdRun* run, const cEdShot* def) {
  ShotLaunch l;
  // Size is in 16-pixel units and is the same for both axes.
  l.nW = l.nH = 16 * s::Size(*def);
  const cPlayWorld& w = CurrentWorld();
  l.nDir =
      ResolveShotDirection(def->m_ShotDirection, chara->m_bFaceRight, w.m_pCurFlowRun ? w.m_pCurFlowRun->nStartDir : 0);
  if (l.nDir == kDirNone) return;  // the value names no direction
  // The firer and its aim and target slot characters get fresh screen positions before placement
  // reads their rectangles.
  RefreshIfStageChara(chara);
  RefreshIfStageChara(SlotTarget(chara, s::AimSlot(*def)));
  RefreshIfStageChara(SlotTarget(chara, s::TargetSlot(*def)));

  // Mirroring applies only when the flag is set and the firer faces right: an angle of 10 becomes
  // 350.
  const bool mirror = def->m_MirrorShotAngle && chara->m_bFaceRight;
  const int jitter = def->m_AngleJitter;
  double speed = def->m_ShotSpeed * 0.1;
  int angle = mirror ? 360 - def->m_ShotAngle : def->m_ShotAngle;
  if (jitter != 0) angle += Random(-jitter, jitter);
  int range = s::Range(*def);
  int life = def->m_LifeTime;
  // Runs Clones + 1 volleys.
  for (int i = 0; i <= s::Clones(*def); ++i) {
    l.nClone = i;
    l.dSpeed = speed;
    l.nAngle = angle;
    l.nRange = range;
    l.nLife = life;
    l.nOfsX = TruncToInt(def->CalcX(i, chara->m_bFaceRight));
    l.nOfsY = TruncToInt(def->CalcY(i, chara->m_bFaceRight));
    RunFormation(list, chara, run, def, l);
    // The next volley's values; the deviation is drawn after the last
    // volley too, so the random sequence does not depend on the count.
    speed += def->m_ShotSpeedStep * 0.1;
    // Each volley's angle is rebuilt from the base angle and step, so jitter does not build up;
    // speed, range and life accumulate instead. With a base of 10, a step of 5 and mirroring, the
    // second volley flies at 345.
    int a = def->m_ShotAngle + def->m_ShotAngleStep * (i + 1);
    angle = mirror ? 360 - a : a;
    if (jitter != 0) angle += Random(-jitter, jitter);
    range += s::RangeInc(*def);
    life += def->m_LifeTimeStep;
  }
}

void SummonBlock(cCharaBase* chara, cCmdRun* run, const cEdShot* def) {
  // The palette is checked first, so a missing block leaves the switched cells untouched.
  if (!PaletteEntry(CommonPalette.m_Blocks, Stage.m_PaletteBlocks, def)) return;
  // Mode 2 clears the switched cells before the block is summoned.
  if (s::SummonMode(*def) == 2) CurrentWorld().m_SwitchedCells.clear();
  Summon(chara, run, def, 32);
}

void SummonChara(cCharaBase* chara, cCmdRun* run, const cEdShot* def) {
  const cCharaDef* c = PaletteEntry(CommonPalette.m_Charas, Stage.m_PaletteCharas, def);
  if (!c || nm::chara::Kind(*c) != kObjStageChara) return;
  // The launch size is one cell times the character's magnification.
  Summon(chara, run, def, kCellPixels * nm::chara::Magnification(*c));
}

void SummonItem(cCharaBase* chara, cCmdRun* run, const cEdShot* def) {
  const cItemDef* it = PaletteEntry(CommonPalette.m_Items, Stage.m_PaletteItems, def);
  if (!it) return;
  // The launch size is at least one cell, even when the item's size is zero or negative.
  Summon(chara, run, def, kCellPixels * std::max<int>(it->m_Size, 1));
}
