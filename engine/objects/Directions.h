#pragma once
// Direction codes of movement, shots and the start direction.

enum : int {
  kDirNone = 0,
  kDirLeft = 2,
  kDirRight = 3,
  kDirUp = 6,
  kDirDown = 7,
  kDirUpLeft = 8,
  kDirDownLeft = 9,
  kDirUpRight = 10,
  kDirDownRight = 11,
};
// Direction kinds of the move parameters beyond the codes themselves:
// forward and backward by the facing, their vertical forms (down when facing
// right) and the direction the player holds.
enum : int { kDirKindFront = 0, kDirKindBack = 1, kDirKindFrontY = 4, kDirKindBackY = 5, kDirKindInput = 12 };
