#pragma once
// How long a message window or a picture stays: until the advance key is
// pressed, until the stage ends, or for a time.
enum : int { kShowUntilKey = 0, kShowUntilStageEnd = 1, kShowTimed = 2 };
