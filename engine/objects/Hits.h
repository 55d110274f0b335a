#pragma once
// Hits between objects: shots and characters, body hits, block characters.
class cCharaBase;
class cGameObj;

int HitShotsAndCharas();
// Test switch, only tests set it: shots of two factions are tested pair by
// pair even when neither side has a shot that cancels. The two forms must
// play alike.
inline bool ShotPairsPlainOnly = false;
// kMapHitDies (BlockMap.h) when the character is crushed or dies on them.
int HitBlockCharas(cCharaBase* chara);
void ResolveBlockCharaOverlap(cCharaBase* chara, int bVertical);
int IsStillRiding(cCharaBase* chara);
cCharaBase* FindBlockCharaBelow(cCharaBase* chara);
int OverlapsBlockCharaExcept(cGameObj* obj, int nExceptId);
int CheckDeaths();
// A clear result: kClearResultHeroDies for the hero, kClearResultCleared when
// the defeat ends the stage.
int KillChara(cCharaBase* chara);
