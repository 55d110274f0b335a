#pragma once
// Ogg players behind the small contract the music manager was written
// against: a factory makes players; a player loads a file, plays it on its
// own, stops, repeats a number of times and is destroyed.
#include <atomic>
#include <string>

#include "base/Containers.h"

class cVoxPlayer {
 public:
  static constexpr int kEndless = 2147483647;

  // False when the file cannot be played.
  virtual bool Load(const char* path) = 0;
  // Load, ended before its next block of reading by a set `stop` (false,
  // and nothing logged). Players that read at once just Load.
  virtual bool LoadUntil(const char* path, const std::atomic<bool>* stop) {
    (void)stop;
    return Load(path);
  }
  // Starts the loaded file and returns at once.
  virtual void Play() = 0;
  virtual void Stop() = 0;
  // Called before every load.
  virtual void Reset() = 0;
  // Repeats after the first pass: 0 once, kEndless for ever.
  virtual void SetLoop(int count) = 0;
  // Ends the player; it is not used again.
  virtual void Destroy() = 0;

 protected:
  virtual ~cVoxPlayer() = default;
};

// Whether our Ogg player takes the file; when not, logs the file and the
// reason, as a failed tune load does.
bool CheckOggTune(const std::string& path);

using CREATEVOX = cVoxPlayer* (*)();
// Our Ogg Vorbis player; null when it cannot be made.
cVoxPlayer* CreateVox();
// The factory cVox::Init finds; null stands for a missing library. Tests
// install fakes here.
void SetVoxFactory(CREATEVOX factory);

class cVox {
 public:
  ~cVox() { Release(); }
  bool Init();
  // Two players per channel, one playing and one to load the next tune
  // into; a player that cannot be made is the out-of-memory exit.
  bool Create(int count);
  // Loads `path` into the channel's spare player while the other plays on;
  // false for an empty path, no such channel or a file that does not load.
  // A set `stop` ends the read at its next block. Only the music loader
  // calls it, and never beside Create or Release.
  bool Prepare(int channel, const char* path, const std::atomic<bool>* stop = nullptr);
  // Stops what plays and plays the tune Prepare loaded on the channel from
  // the start; the player it replaces lets its tune go.
  void PlayPrepared(int channel, int loop);
  void Stop();
  void Release();

  cVector<cVoxPlayer*> m_lpPlayers;
  cVector<cVoxPlayer*> m_lpSpares;
  int m_nPlayers = 0;
  int m_nCurrent = -1;
  bool m_bModule = false;
  CREATEVOX m_lpfnCreateVox = nullptr;
};
