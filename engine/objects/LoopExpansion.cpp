#include "engine/objects/LoopExpansion.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "base/Log.h"
#include "data/CommandTables.h"
#include "engine/Names.h"

namespace {

// What one loop command asks for, read safely: a repeat count below 1 and a
// negative body length come from broken data and mean "the body once" and
// "no body"; a body never reaches past the commands that follow the loop.
struct LoopShape {
  int64_t repeat;
  int64_t body;
};

LoopShape ShapeOf(const cFlowCmd& loop, int64_t following) {
  LoopShape s;
  s.repeat = std::max<int64_t>(1, loop.m_Params.At(0));
  s.body = std::min(std::max<int64_t>(0, loop.m_Params.At(1)), following);
  return s;
}

void LogCut(const LoopShape& s, int64_t copies) {
  WriteLog("loop of %lld x %lld commands cut to %lld repeats", static_cast<long long>(s.repeat),
           static_cast<long long>(s.body), static_cast<long long>(copies + 1));
}

}  // namespace

bool IsLoopCmd(const cFlowCmd& cmd) {
  if (cmd.m_CmdSet == 0) return nm::cmd::Kind(cmd) == cmdkind::kLoop;
  return nm::cmd::Kind(cmd) == itemcmdkind::kLoop;
}

// Expanding the first loop each time leaves everything before it final, so
// the commands are walked once: `done` holds the final prefix and `rest` the
// commands still to walk, the next one last, so that a loop's copies go on
// top of `rest` without moving anything. Copies are counted against one
// budget for the whole flow: a loop whose body copies a loop that reaches
// past that body can otherwise go on forever without growing the flow. From
// the first loop that does not fit on, every loop leaves its body once.
void ExpandLoops(cVector<cFlowCmd>& cmds) {
  if (std::none_of(cmds.begin(), cmds.end(), IsLoopCmd)) return;
  std::vector<const cFlowCmd*> rest;
  rest.reserve(cmds.size());
  for (auto it = cmds.rbegin(); it != cmds.rend(); ++it) rest.push_back(&*it);
  std::vector<const cFlowCmd*> done;
  done.reserve(cmds.size());
  int64_t budget = static_cast<int64_t>(kMaxExpandedCmds) - static_cast<int64_t>(cmds.size());
  bool full = false;
  while (!rest.empty()) {
    const cFlowCmd* c = rest.back();
    rest.pop_back();
    if (!IsLoopCmd(*c)) {
      done.push_back(c);
      continue;
    }
    const LoopShape s = ShapeOf(*c, static_cast<int64_t>(rest.size()));
    if (full || s.body == 0 || s.repeat == 1) continue;
    int64_t copies = s.repeat - 1;
    if (budget < copies * s.body) {
      copies = budget > 0 ? budget / s.body : 0;
      full = true;
      LogCut(s, copies);
    }
    budget -= copies * s.body;
    const size_t first = rest.size() - static_cast<size_t>(s.body);
    rest.reserve(rest.size() + static_cast<size_t>(copies * s.body));
    for (int64_t k = 0; k < copies; ++k)
      for (size_t j = 0; j < static_cast<size_t>(s.body); ++j) rest.push_back(rest[first + j]);
  }
  cVector<cFlowCmd> expanded;
  expanded.reserve(done.size());
  for (const cFlowCmd* c : done) expanded.push_back(*c);
  cmds.swap(expanded);
}
