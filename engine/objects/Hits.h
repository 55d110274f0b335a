#pragma once
// Hits between objects: shots and characters, body hits, block characters.
class cCharaBase;
class cGameObj;

int HitShotsAndCharas();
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
