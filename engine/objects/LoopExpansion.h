#pragma once
// Loop commands (character kind 39, item kind 24) are expanded once, when a
// character's flows are built: the body is repeated in place and the loop
// command disappears.
#include <cstddef>

#include "data/FlowCmd.h"

// A flow never grows past this many commands through loop expansion: the
// copies its loops make together add at most this many less its length. The
// loop that would pass that repeats its body only as often as still fits and
// is logged; every loop after it leaves its body once.
constexpr size_t kMaxExpandedCmds = 10000;

bool IsLoopCmd(const cFlowCmd& cmd);
// Expands every loop, outermost first.
void ExpandLoops(cVector<cFlowCmd>& cmds);
