/*
 * Lays out one camera axis over a map padded by margin chips, keeps the view position between a
 * lower and an exclusive upper world pixel, and moves it by an auto-scroll speed each sub-step.
 * Layout has to run before SetBounds, because the bounds are offsets from the origin and the
 * default upper bound that Layout computes. Update and Clamp then read those bounds.
 */
#include "engine/rules/ScrollAxis.h"
#include "engine/ScreenSize.h"

#include "data/Stage.h"
#include "engine/MapCell.h"

// A stage's extent value counts from 640 pixels, on either axis.
constexpr int kExtentBase = 640;

void cScrollAxis::Layout(int axis, int mapChips, int extentValue) {
  m_nAxis = axis;
  m_nView = axis == 0 ? kScreenWidth : kScreenHeight;
  m_nMargin = kMapMarginCells;
  m_nCells = mapChips + 2 * m_nMargin;
  m_nOrigin = CellStart(m_nMargin);
  m_nDefaultUpper = CellStart(mapChips + m_nMargin);
  if (m_nDefaultUpper < 0) m_nDefaultUpper = 0;
  m_nExtent = extentValue + kExtentBase;
  if (axis == 0) {
    // The number of halvings of (mapChips + 19) that reach 0.
    int shift = 0;
    // The count of halvings sets the row pitch. For example, mapChips 45 gives 64, which takes 7
    // halvings, so the shift is 7 and the pitch is 128.
    for (unsigned v = static_cast<unsigned>(mapChips + 19 > 0 ? mapChips + 19 : 0); v; v >>= 1) ++shift;
    m_nShift = shift;
    m_nPitch = 1 << shift;
  } else {
    m_nShift = 0;
    m_nPitch = m_nCells;
  }
}

void cScrollAxis::Clamp(int) {
  if (m_nLower > m_dPos) {
    m_dPos = m_nLower;
    m_bAtLimit = 1;
  } else if (m_dPos + m_nView < m_nUpper) {
    m_bAtLimit = 0;
  } else {
    // The far edge of the view rests on the exclusive upper bound. When the scroll area is
    // narrower than the view, the lower bound wins.
    m_dPos = m_nUpper - m_nView;
    if (m_dPos < m_nLower) m_dPos = m_nLower;
    m_bAtLimit = 1;
  }
}

void cScrollAxis::Update() {
  m_dPos += m_dAutoSpeed;
  Clamp();
}

int cScrollAxis::SetAutoSpeed(int flag, int speed) {
  if (!flag) {
    m_dAutoSpeed = 0;
    m_bAuto = 0;
    return 0;
  }
  m_bAuto = 1;
  // A stage without its sub-step count set counts as one sub-step.
  double n = Stage.m_SubStepsF > 0 ? Stage.m_SubStepsF : 1.0;
  // For example, speed 30 spread over 3 sub-steps gives 30 * 0.1 / 3 = 1.0 pixel per sub-step.
  m_dAutoSpeed = speed * 0.1 / n;
  return 0;
}

void cScrollAxis::SetBounds(int a, int b, int lowerOn, int upperOn) {
  m_nLower = lowerOn ? m_nOrigin + CellStart(a) : m_nOrigin;
  if (upperOn) {
    // The bound is the start of the cell after b, so chip b itself stays inside the scroll area.
    m_nUpper = m_nOrigin + CellStart(b + 1);
    if (m_nUpper < m_nLower) m_nUpper = m_nLower;
  } else {
    m_nUpper = m_nDefaultUpper;
  }
}
