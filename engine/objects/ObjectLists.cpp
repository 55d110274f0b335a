// The program-wide lists of running objects.
#include "engine/World.h"

#include <iterator>

// Keeps the owning list and the element's iterator, so that LeaveFaction erases without searching.
void JoinFaction(CharaPtrList& list, cCharaBase* chara) {
  list.push_back(chara);
  chara->m_lpFactionList = &list;
  chara->m_FactionPlace = std::prev(list.end());
}

bool LeaveFaction(cCharaBase* chara) {
  if (!chara->m_lpFactionList) return false;
  chara->m_lpFactionList->erase(chara->m_FactionPlace);
  chara->m_lpFactionList = nullptr;
  return true;
}

cVector<cHero> Player;
cList<cChara> CharaList;
cList<cItem> ItemList;

const cInput& PlayerOneInput() {
  // Allocated once and never freed, so the reference returned stays valid for the program's life.
  static const cInput& none = *new cInput;
  const cInput* one = PlayerOneRecord();
  return one ? *one : none;
}
