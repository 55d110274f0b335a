#pragma once
// The request the engine fills before the play scene's modal sub-loop runs.
#include <cstdint>

// What froze the game: a game wait, a message window, an effect, a picture,
// or the extra-life notice.
enum : int {
  kModalGameWait = 0,
  kModalMessage = 1,
  kModalEffect = 2,
  kModalPicture = 3,
  kModalExtraLife = 4,
};

struct ModalWait {
  int32_t nKind = kModalGameWait;
  int32_t nKeyDelay = 0;
  int32_t bWaitKey = 0;
  int32_t nFrames = 0;
  int32_t nCount = 0;

  // Fills the request (nCount = 0).
  void SetModalWait(int kind, int waitKey, int frames, int keepKeys);
};
