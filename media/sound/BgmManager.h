#pragma once
// Background music from a table of numbered tunes, each with an Ogg path and
// a MIDI path; the tune's kind (from its extension) picks the player. One Ogg
// player and one MIDI stream per channel; the game uses one channel.
//
// A tune is read and converted on the manager's own loader thread, beside
// the caller: the tune that plays goes on meanwhile, and the new one starts
// when it is ready unless a later Play or Stop came first. The loader is
// started by the first Play and ended (a load under way cut short at its
// next check) by Release and the destructor.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/Containers.h"
#include "media/sound/MidiStream.h"
#include "media/sound/Vox.h"

class cBgmManager {
 public:
  enum { kEither = 0, kOgg = 1, kMidi = 2 };

  cBgmManager() = default;
  ~cBgmManager() { Release(); }
  cBgmManager(const cBgmManager&) = delete;
  cBgmManager& operator=(const cBgmManager&) = delete;

  // The tables are the caller's and stay in use (SetBgm writes into them);
  // each holds `count` paths. 0 when the Ogg player cannot be set up.
  int Init(int channels, cVector<std::string>* oggNames, cVector<std::string>* midiNames, int count);
  // 1 for a ".mid" or ".ogg" file, 0 otherwise.
  int SetBgm(int tune, const std::string& path);
  // 1 when the tune is asked for (it starts once loaded; a tune that does
  // not load is logged and stops what played) or already plays, else 0.
  int Play(int channel, int tune, int loop, int force);
  void Stop();
  void Release();

  // Whether no tune waits to be loaded or is being loaded.
  bool LoadIdle() const;
  // Test seam: called on the loader before it reads each tune, with the
  // flag that asks the load to end (a later request, Stop or the close).
  void SetLoadGate(std::function<void(const std::atomic<bool>& stop)> gate);

  // Written under m_Mutex; atomic, since the frame reads it without (the options).
  std::atomic<int> m_bEnabled{0};
  cVox m_Vox;
  cVector<std::string>* m_lpOggNames = nullptr;
  cMidiPlayer m_Midi;
  cVector<std::string>* m_lpMidiNames = nullptr;
  int m_nCurrentBgm = -1;
  cVector<int> m_BgmKind;
  cVector<int> m_ChannelKind;

 private:
  struct sTuneRequest {
    uint64_t serial = 0;
    int channel = 0;
    int kind = kEither;
    std::string ogg;
    std::string midi;
    int loop = 0;
  };
  void LoaderMain();
  void Load(const sTuneRequest& request);
  // Ends the loader thread and drops what it was asked; the caller does not
  // hold m_Mutex.
  void StopLoader();

  // Guards the players, the tables of kinds, m_nCurrentBgm and the request.
  mutable std::mutex m_Mutex;
  std::condition_variable m_Wake;
  std::thread m_Loader;
  std::optional<sTuneRequest> m_Pending;
  bool m_bLoading = false;
  // Set by StopLoader: the loader ends and Play takes no tune until Init has
  // remade the players.
  bool m_bQuit = false;
  // Bumped by every Play, Stop and end of the loader: a load finished for
  // an older serial is dropped.
  uint64_t m_dwSerial = 0;
  std::atomic<bool> m_bCancel{false};
  std::function<void(const std::atomic<bool>&)> m_LoadGate;
};
