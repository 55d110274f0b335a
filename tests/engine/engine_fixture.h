#pragma once
// A small play world for engine tests: a stage map of W x H chips with the
// usual 10-chip margin, its scroll axes, an empty block map with the right
// pitch, and PlayScene pointing at it for the fixture's lifetime.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "data/Stage.h"
#include "engine/World.h"
#include "engine/objects/BlockMap.h"
#include "engine/objects/CharaBase.h"
#include "engine/objects/MapMemo.h"

namespace enginetest {

// Writes map cell `index` as a writer of the game does: `change` gets a copy
// of the cell, which then goes back whole through the map's Put.
template <class Change>
void EditCell(int index, Change&& change) {
  cBlockCell cell = BlockMap[static_cast<size_t>(index)];
  change(cell);
  BlockMap.Put(index, cell);
}

class World : public cPlayWorld {
 public:
  World(int w, int h, int hitLevel = 1) {
    savedLevel_ = Stage.m_HitLevel;
    Stage.SetHitLevel(hitLevel);
    m_ScrollX.Layout(0, w, w * 32);  // extent = map + margins
    m_ScrollY.Layout(1, h, h * 32);
    m_ScrollX.SetBounds(0, 0, 0, 0);
    m_ScrollY.SetBounds(0, 0, 0, 0);
    m_ScrollX.m_dPos = 320;
    m_ScrollY.m_dPos = 320;
    cBlockCell empty;
    empty.m_GfxIndex = 0;
    empty.m_Hit = 0;
    empty.m_Fixed = 0;
    BlockMap.Clear();
    BlockMap.Reshape(static_cast<size_t>(m_ScrollY.m_nCells) << m_ScrollX.m_nShift, empty);
    previous_ = PlayScene;
    PlayScene = this;
  }
  ~World() override {
    PlayScene = previous_;
    BlockMap.Clear();
    Stage.SetHitLevel(savedLevel_);
  }

  // Sets the class of the cell at map column c, row r (without margin).
  // Its index in the map.
  int SetBlock(int c, int r, int hit, int exceptionSide = -1) {
    const int index = (c + 10) + ((r + 10) << m_ScrollX.m_nShift);
    EditCell(index, [&](cBlockCell& cell) {
      cell.m_GfxIndex = 1;
      cell.m_Hit = static_cast<int8_t>(hit);
      cell.m_HitException = static_cast<uint8_t>(exceptionSide);
    });
    return index;
  }

 private:
  cPlayWorld* previous_ = nullptr;
  int savedLevel_ = 0;
};

// One empty flow per event key: a raised event leaves its run triggered.
inline void Listen(cCharaBase& c, std::initializer_list<int> keys) {
  c.m_Def.m_Flows.clear();
  for (int k : keys) {
    cFlow f;
    f.m_Trigger = static_cast<int8_t>(k);
    c.m_Def.m_Flows.push_back(f);
  }
  c.m_FlowRuns.Edit().clear();
  for (cFlow& f : c.m_Def.m_Flows) {
    cFlowRun r;
    r.lpFlow = &f;
    c.m_FlowRuns.Edit().push_back(r);
  }
}

// The event keys a character heard, in the order of its flows.
inline std::vector<int> Heard(const cCharaBase& c) {
  std::vector<int> keys;
  for (const cFlowRun& r : c.m_FlowRuns.Read())
    if (r.bTriggered) keys.push_back(r.lpFlow->m_Trigger);
  return keys;
}

}  // namespace enginetest
