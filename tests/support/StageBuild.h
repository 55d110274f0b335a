#pragma once
// Stages built in code for the engine's tests and the frame benchmark: an
// empty stage, floors of blocks, characters and walking flows. Header only,
// so that the benchmark needs no test library.
#include <cstddef>
#include <cstdint>

#include "data/EdMove.h"
#include "data/Stage.h"
#include "engine/Names.h"

namespace testsupport {

// Makes the global stage an empty one of cols x rows blocks, scrolling over
// the whole map, with no time limit.
inline void NewStage(int cols, int rows) {
  Stage = cStage();
  Stage.m_Width = cols;
  Stage.m_Height = rows;
  Stage.m_ScrollExtraX = cols * 32;
  Stage.m_ScrollExtraY = rows * 32;
  Stage.m_TimeLimitOn = 0;
}

// Places a block of picture 1 in the stage; `hit` as cBlockDef::m_Hit.
inline void AddBlock(int col, int row, int hit) {
  cBlockDef b;
  b.m_Col = static_cast<int16_t>(col);
  b.m_Row = static_cast<int16_t>(row);
  b.m_GfxIndex = 1;
  b.m_Hit = static_cast<int8_t>(hit);
  Stage.m_PlacedBlocks.push_back(b);
}

// A row of solid blocks across the stage's width.
inline void AddFloor(int row) {
  for (int c = 0; c < Stage.m_Width; ++c) AddBlock(c, row, 1);
}

// A character of picture 1 with 3 hit points, holding nothing, at a map
// place; `role` as cCharaDef::m_Control (0 the hero).
inline cCharaDef PlacedChara(int role, int col, int row) {
  cCharaDef d;
  d.m_Control = static_cast<int8_t>(role);
  d.m_GfxIndex = 1;
  d.m_Col = static_cast<int16_t>(col);
  d.m_Row = static_cast<int16_t>(row);
  d.m_HeldItem = -1;
  d.m_MaxHp = 3;
  return d;
}

// A character command of `kind` lasting `time` frames, with `params`
// parameters of 0.
inline cFlowCmd FlowCommand(int kind, int time, int params) {
  cFlowCmd c;
  c.m_CmdKind = static_cast<int8_t>(kind);
  c.m_Time = static_cast<int16_t>(time);
  c.m_Params.assign(static_cast<size_t>(params), 0);
  return c;
}

// One flow (id 1) that runs all the time: a walk that turns back at walls
// and ledges, at `speed` tenths of a pixel per frame.
inline cVector<cFlow> WalkFlow(int speed) {
  cVector<cFlow> flows(1);
  cFlowCmd walk = FlowCommand(3, 50, 0);
  walk.m_pMove.reset(new cEdMove);
  walk.m_pMove->m_Speed = static_cast<int16_t>(speed);
  flows[0].m_Trigger = 0;
  flows[0].m_FlowId = 1;
  flows[0].m_Cmds.push_back(walk);
  return flows;
}

}  // namespace testsupport
