#pragma once
// Pieces shared by the flow runtime and the flow triggers.
#include <cstdint>

#include "base/Containers.h"
#include "data/Flow.h"
#include "engine/Names.h"
#include "engine/flow/Triggers.h"

class cCharaBase;

// A flow's ID as the ID flag vectors use it: 1..26, or 0 for none (and for
// a value out of that range).
inline int FlowIdIndex(int id) { return id >= 1 && id <= 26 ? id : 0; }
inline int FlowIdOf(const cFlow& f) { return FlowIdIndex(f.m_FlowId); }

// Sets flag `id` (nothing for 0 or an index past the vector).
void SetFlowIdFlag(cVector<uint8_t>& flags, int id);
// Sets `id` in the character's stopped flags and the pending switch.
void MarkFlowIdStopped(cCharaBase* chara, int id);
