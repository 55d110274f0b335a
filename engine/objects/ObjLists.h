#pragma once
// Pointer lists the play world keeps of its running objects.
#include "base/Containers.h"

class cCharaBase;
class cShot;
class cItem;

using CharaPtrList = cList<cCharaBase*>;
using ShotPtrList = cList<cShot*>;

// Appends the character to a faction list and notes its place there.
void JoinFaction(CharaPtrList& list, cCharaBase* chara);
// Takes the character out of the list it joined; false when it joined none
// (the caller then searches the lists, which tests may fill by hand).
bool LeaveFaction(cCharaBase* chara);
