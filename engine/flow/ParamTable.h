#pragma once
// The parameter table of the arrange command: per command kind, the numeric
// parameters an arrange entry may change, with their labels and ranges, and
// per kind a getter and a setter that reach the parameter of a row in the
// command record. Item commands use the character kinds, item kind + 15.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Containers.h"
#include "data/CommandTables.h"
#include "engine/script/ScriptWorld.h"

class cCharaBase;
class cFlowCmd;
class cFlowRun;
class cHero;

struct ParamDesc {
  std::string m_Label;  // code page 932
  int32_t m_nMin = 0;
  int32_t m_nMax = 0;
  void Set(const std::string& label, int32_t min, int32_t max) {
    m_Label = label;
    m_nMin = min;
    m_nMax = max;
  }
};

constexpr int kParamTableKinds = kCharaCmdKinds;
// The arrange command itself (item commands: item kind 23).
constexpr int kArrangeKind = cmdkind::kArrange;
extern cVector<cVector<ParamDesc>> ParamTable;
// Sizes the table to 40 kinds and fills the rows; called once at start-up.
void InitParamTable();

// The arrange command's parameters: target kind, row, operation, value
// source, variable index.
enum : int {
  kArrangeParamKind = 0,
  kArrangeParamRow = 1,
  kArrangeParamOp = 2,
  kArrangeParamSource = 3,
  kArrangeParamIndex = 4
};
// Arrange operations on the parameter's value.
enum : int {
  kArrangeSet = 0,
  kArrangeAdd = 1,
  kArrangeSubtract = 2,
  kArrangeMultiply = 3,
  kArrangeDivide = 4,
  kArrangeRemainder = 5,
  kArrangePercent = 6,
};
// Where the arrange's operand comes from.
enum : int { kArrangeFromCommonVar = 0, kArrangeFromStageVar = 1, kArrangeFromCharaVar = 2 };

// A pending arrange: a copy of the five integer parameters of an arrange
// command.
struct ArrangeEntry {
  int32_t m_nKind = 0;
  int32_t m_nRow = 0;
  int32_t m_nOp = 0;      // kArrangeSet ...
  int32_t m_nSource = 0;  // kArrangeFrom...
  int32_t m_nIndex = 0;
  static ArrangeEntry FromParams(const cVector<int32_t>& params);  // missing parameters read 0
};

// Getter: 1 and the value (sign-extended from the field's width) when the row
// reaches a field of this command, else 0. Setter: writes the value cut to the
// field's width. Kinds 3, 4 and 7 have functions that do nothing; kinds
// without rows have none.
using ArrangeGetFn = int (*)(int32_t& out, int row, const cFlowCmd& cmd);
using ArrangeSetFn = void (*)(int32_t value, int row, cFlowCmd& cmd);
extern const ArrangeGetFn kArrangeGetTable[kParamTableKinds];
extern const ArrangeSetFn kArrangeSetTable[kParamTableKinds];

// The kind an arrange entry must name to change this command.
int ArrangeKindOf(const cFlowCmd& cmd);
int GetArrangeParam(int32_t& out, int row, const cFlowCmd& cmd);
void SetArrangeParam(int32_t value, int row, cFlowCmd& cmd);
// The range of a row: its own, or for the formation and movement rows of the
// shot parameters the formation's or movement kind's. False when there is none.
bool ArrangeBounds(int kind, int row, const cFlowCmd& cmd, int32_t& min, int32_t& max);

// Applies one entry to the command record (which keeps the change). Entries
// naming another kind, a row past the kind's list, a variable index out of
// bounds or an unknown value source change nothing.
void ApplyArrange(cScriptWorld& world, cFlowCmd& cmd, const ArrangeEntry& entry, void* chara);

// On the running play scene. DoArrange appends a copy of the arrange
// command's five integers to the pending list: the hero of player 1's for an
// item command, else the current flow run's (none: nothing).
void DoArrange(cCharaBase* chara, cFlowCmd* cmd);
// Apply a flow run's or the hero's pending entries in order to the next
// command and drop them all, matching or not: they serve that command only.
// An arrange command leaves them pending.
void ApplyFlowArranges(cFlowCmd* cmd, cCharaBase* chara, cFlowRun* run);
void ApplyHeroArranges(cFlowCmd* cmd, cHero* hero);
