#pragma once
// A stage character.
#include <cstdint>

#include "engine/instances/Item.h"
#include "engine/objects/CharaBase.h"
#include "engine/objects/MapMemo.h"

struct DDSURFACEDATA;

class cChara : public cCharaBase {
 public:
  int32_t m_bInRange = 0;
  int32_t m_bOperating = 0;
  cItem m_HeldItem;
  int32_t m_nHeldIconBlink = 0;
  int32_t m_bIgnoreRangeX = 0, m_bIgnoreRangeY = 0;
  int32_t m_bWasOperating = 0;
  // The side walls' cells the map pass last found clear (HitMapX).
  ClearCellsMemo m_ClearWalls;
  // Set by the activity pass that found SteadyActivity(): the passes of the
  // sub-steps then leave the character's flags as they are. Only the set-up
  // changes what it depends on (the pass sets the flags, the range switches
  // only turn on, the definition's group switch and conditions are copied in
  // by the set-up).
  int32_t m_bSteadyActivity = 0;
  // Only a stage character is owed a screen state: working it out reads the
  // box its timers saved.
  using cGameObj::DropOwedScreen;
  using cGameObj::OweScreen;

  cChara() = default;
  cChara(const cChara&) = default;
  cChara& operator=(const cChara&) = default;
  ~cChara() override = default;

  void ScaleHitBox(int nScale) override;
  // Final, so that a stage character's own steps inline its box update.
  void UpdateBoxX() final;
  void UpdateBoxY() final;
  cItem* GetHeldItem() override { return &m_HeldItem; }
  int ClampX() override;
  int ClampY() override;
  int MoveX() override;
  int MoveY() override;
  int UpdateFlows(int bDying) override;
  void Jump(cCmdRun* run) override;

  void Setup(int id, const cCharaDef* def, const cItem* heldItem, double originX, double originY, int16_t clone);
  void PlaceAtBlock(int col, int row);
  // Sets the group's flag when in range of the camera at (cameraX, cameraY).
  // Inline: the activity pass asks it of every character on each sub-step.
  // m_InGroup is the definition's group switch (nm::chara::InGroup).
  int UpdateActiveRange(cVector<int8_t>& groups, double cameraX, double cameraY) {
    m_bInRange = IsOnScreenAxisAt(m_bIgnoreRangeX, m_bIgnoreRangeY, cameraX, cameraY);
    if (m_bInRange && m_Def.m_InGroup) MarkGroupActive(groups);
    return m_bInRange;
  }
  // Sets the flag of the definition's group.
  void MarkGroupActive(cVector<int8_t>& groups) const;
  int UpdateOperating(const cVector<int8_t>& groups, const cScreenCamera& camera);
  // The activity pass would leave this character active, in range and
  // operating, as it is, and mark no group: no condition list, both axes
  // outside the range test. Only its screen state depends on where it and
  // the camera are.
  bool SteadyActivity() const {
    return m_bIgnoreRangeX && m_bIgnoreRangeY && m_bActive && m_bInRange && m_bOperating && m_bWasOperating &&
           !m_Def.m_InGroup && m_Def.m_Conds.empty();
  }
  void DrawHeldItemIcon(DDSURFACEDATA* surface);
};

// c.m_bOperating = c.m_bActive && c.UpdateOperating(groups, camera), for
// each character of the list in order, but those owed the screen state of
// pass skipPass (when not 0): their flags stand.
void UpdateOperatingAll(cList<cChara>& charas, const cVector<int8_t>& groups, const cScreenCamera& camera,
                        uint32_t skipPass = 0);
