// A character's target slots and the back links its targets keep.
#include "engine/flow/Commands.h"
#include "engine/objects/CharaBase.h"

void SetTargetSlot(cCharaBase* chara, int slot, cCharaBase* target, int emptyWhenNone) {
  if (!chara || slot < 0 || static_cast<size_t>(slot) >= chara->m_Targets.size()) return;
  if (!target && !emptyWhenNone) return;
  const CharaLink link{chara, slot};
  cCharaBase*& held = chara->m_Targets[static_cast<size_t>(slot)];
  if (held) {
    held->m_Links.Remove(link);
    held = nullptr;
  }
  if (!target) return;
  held = target;
  target->m_Links.AddOnce(link);
}
