#pragma once
// What a stage clear or an item's commands leave in m_nClearResult: nothing,
// the stage is cleared, the hero must die.
enum : int { kClearResultNone = 0, kClearResultCleared = 1, kClearResultHeroDies = 2 };
