#pragma once
// The command tables: row k describes command kind k of its set, with the
// authoring tool's label (CP932) and the number of integer parameters that
// validation gives the command. Character commands use the first table,
// item commands (a non-zero command set) the second; item kind k >= 2 is
// character kind k + 15.
#include <array>
#include <cstdint>

struct cCmdTableRow {
  const char* label;
  int32_t params;
};

constexpr int kCharaCmdKinds = 40;
constexpr int kItemCmdKinds = 25;

// Character command kinds (command set 0), as cmdkind::kMessage.
namespace cmdkind {
enum : int {
  kNone = 0,
  kWait = 1,
  kMoveStraight = 2,
  kMoveGroundTurn = 3,
  kMoveCircle = 4,
  kMoveCharge = 5,
  kMoveHoming = 6,
  kMoveStayOnScreen = 7,
  kStopMove = 8,
  kTurn = 9,
  kJump = 10,
  kShot = 11,
  kSword = 12,
  kSummonBlock = 13,
  kSummonChara = 14,
  kSummonItem = 15,
  kFlowControl = 16,
  kStageClear = 17,
  kGameWait = 18,
  kMessage = 19,
  kWarp = 20,
  kSetTarget = 21,
  kStatusOperation = 22,
  kStatusOperation2 = 23,
  kVanish = 24,
  kGetItem = 25,
  kChangeGraphic = 26,
  kChangeBaseAnimSet = 27,
  kPlayAnime = 28,
  kRunEffect = 29,
  kRunCharaEffect = 30,
  kRunScrEffect = 31,
  kShowPicture = 32,
  kChangeScreenColor = 33,
  kChangeBackground = 34,
  kPlaySound = 35,
  kPlayBgm = 36,
  kRunCode = 37,
  kArrange = 38,
  kLoop = 39,
};
}  // namespace cmdkind

// Item command kinds (a non-zero command set): item kind k from 2 on is
// character kind k + 15 (itemcmdkind::kStageClear is cmdkind::kStageClear).
namespace itemcmdkind {
enum : int {
  kNone = 0,
  kChangeFlow = 1,
  kStageClear = 2,
  kGameWait = 3,
  kMessage = 4,
  kWarp = 5,
  kSetTarget = 6,
  kStatusOperation = 7,
  kStatusOperation2 = 8,
  kVanish = 9,
  kGetItem = 10,
  kChangeGraphic = 11,
  kChangeBaseAnimSet = 12,
  kPlayAnime = 13,
  kRunEffect = 14,
  kRunCharaEffect = 15,
  kRunScrEffect = 16,
  kShowPicture = 17,
  kChangeScreenColor = 18,
  kChangeBackground = 19,
  kPlaySound = 20,
  kPlayBgm = 21,
  kRunCode = 22,
  kArrange = 23,
  kLoop = 24,
};
}  // namespace itemcmdkind

extern const std::array<cCmdTableRow, kCharaCmdKinds> kCharaCmdTable;
extern const std::array<cCmdTableRow, kItemCmdKinds> kItemCmdTable;

// The row of a command, or null for a kind outside its table.
const cCmdTableRow* FindCmdRow(uint8_t cmdSet, int kind);
// Its parameter count; a kind outside the table gets none.
int CmdParamCount(uint8_t cmdSet, int kind);
