// The item-command table: item kind k >= 2 runs the body of character kind
// k + 15 once, at once, without a command run.
#include "data/CommandTables.h"
#include "engine/Names.h"
#include "engine/World.h"
#include "engine/flow/MiscCommands.h"
#include "engine/flow/ParamTable.h"
#include "engine/objects/Hero.h"
#include "engine/script/Expr.h"

namespace {
using Body = void (*)(cCharaBase*, cFlowCmd*);

// Adapts a two-argument body to the item-command signature: the item pointer is ignored and the
// result is 0 in every case, so one body serves both this table and the character-command table.
template <Body body>
int ItemCmd(cCharaBase* chara, cFlowCmd* cmd, cItem*) {
  body(chara, cmd);
  return 0;
}

// Does nothing and returns 0; it fills both the kNone slot and the kLoop slot, so a loop command
// run as an item command has no effect.
int ItemCmdNone(cCharaBase*, cFlowCmd*, cItem*) { return 0; }

int ItemCmdChangeFlow(cCharaBase* chara, cFlowCmd* cmd, cItem*) {
  // Only a hero has its flow changed; for any other character the cast gives null and the command
  // returns 0 having done nothing.
  if (cHero* hero = dynamic_cast<cHero*>(chara)) ChangeFlow(hero, cmd, 0);
  return 0;
}
}  // namespace

// Each line overwrites its slot, so a later registration that writes the same kind replaces the
// executor set here.
void RegisterItemCommands() {
  ItemCommandTable[itemcmdkind::kNone] = ItemCmdNone;
  ItemCommandTable[itemcmdkind::kChangeFlow] = ItemCmdChangeFlow;
  // Kinds 2..4 (stage clear, game wait, message) are registered with their bodies.
  ItemCommandTable[itemcmdkind::kWarp] = ItemCmd<DoWarp>;
  ItemCommandTable[itemcmdkind::kSetTarget] = ItemCmd<DoSetTarget>;
  ItemCommandTable[itemcmdkind::kStatusOperation] = ItemCmd<ApplyStatusOperation>;
  ItemCommandTable[itemcmdkind::kStatusOperation2] = ItemCmd<DoStatusOperation2>;
  ItemCommandTable[itemcmdkind::kVanish] = ItemCmd<DoVanish>;
  ItemCommandTable[itemcmdkind::kGetItem] = ItemCmd<DoGetItem>;
  ItemCommandTable[itemcmdkind::kChangeGraphic] = ItemCmd<DoChangeGraphic>;
  ItemCommandTable[itemcmdkind::kChangeBaseAnimSet] = ItemCmd<DoChangeBaseAnimSet>;
  ItemCommandTable[itemcmdkind::kPlayAnime] = ItemCmd<DoPlayAnime>;
  ItemCommandTable[itemcmdkind::kRunEffect] = ItemCmd<DoRunEffect>;
  ItemCommandTable[itemcmdkind::kRunCharaEffect] = ItemCmd<DoRunCharaEffect>;
  ItemCommandTable[itemcmdkind::kRunScrEffect] = ItemCmd<DoRunScrEffect>;
  ItemCommandTable[itemcmdkind::kShowPicture] = ItemCmd<DoShowPicture>;
  ItemCommandTable[itemcmdkind::kChangeScreenColor] = ItemCmd<DoChangeScreenColor>;
  ItemCommandTable[itemcmdkind::kChangeBackground] = ItemCmd<DoChangeBackground>;
  ItemCommandTable[itemcmdkind::kPlaySound] = ItemCmd<DoPlaySound>;
  ItemCommandTable[itemcmdkind::kPlayBgm] = ItemCmd<DoPlayBgm>;
  ItemCommandTable[itemcmdkind::kRunCode] = ItemCmd<DoRunCode>;
  ItemCommandTable[itemcmdkind::kArrange] = ItemCmd<DoArrange>;
  ItemCommandTable[itemcmdkind::kLoop] = ItemCmdNone;
}
