/*
 * Wraps the platform Ogg player as a cVoxPlayer and keeps two per channel for cVox. Init copies
 * the installed factory, and Create uses that copy, so Init must come first. Prepare loads a tune
 * into the channel's spare while the current player plays on. PlayPrepared then swaps the two, so
 * the old player becomes the next spare and is reset.
 */
#include "media/sound/Vox.h"

#include <atomic>
#include <initializer_list>
#include <new>
#include <utility>

#include "base/Log.h"
#include "platform/AudioOgg.h"

namespace {

void LogOggFailure(const char* path, const std::string& reason) { WriteLog("Ogg %s : %s", path, reason.c_str()); }

class cOggVox final : public cVoxPlayer {
 public:
  bool Load(const char* path) override { return LoadUntil(path, nullptr); }
  // A null path fails without a log line. Every other failure is logged unless it is the
  // read-stopped reason.
  bool LoadUntil(const char* path, const std::atomic<bool>* stop) override {
    if (!path) return false;
    std::string reason;
    if (player_.Load(path, &reason, stop)) return true;
    // A read cut short by a close or a newer tune is no fault of the file's.
    if (reason != platform::OggPlayer::kReadStopped) LogOggFailure(path, reason);
    return false;
  }
  void Play() override { player_.Play(); }
  void Stop() override { player_.Stop(); }
  void Reset() override { player_.Unload(); }
  void SetLoop(int count) override { player_.SetLoop(count); }
  void Destroy() override { delete this; }

 private:
  platform::OggPlayer player_;
};

// Starts as the real factory. Init reads it only once, so a later SetVoxFactory affects only the
// next Init.
std::atomic<CREATEVOX> g_factory{&CreateVox};

}  // namespace

bool CheckOggTune(const std::string& path) {
  std::string reason;
  if (platform::OggPlayer::Check(path, reason)) return true;
  LogOggFailure(path.c_str(), reason);
  return false;
}

cVoxPlayer* CreateVox() { return new (std::nothrow) cOggVox; }
void SetVoxFactory(CREATEVOX factory) { g_factory = factory; }

bool cVox::Init() {
  m_lpfnCreateVox = g_factory.load();
  m_bModule = m_lpfnCreateVox != nullptr;
  return m_bModule;
}

bool cVox::Create(int count) {
  // Destroys both lists first, so calling Create again does not leak the earlier players.
  for (cVector<cVoxPlayer*>* list : {&m_lpPlayers, &m_lpSpares}) {
    for (cVoxPlayer* p : *list)
      if (p) p->Destroy();
    list->clear();
  }
  m_nCurrent = -1;
  m_nPlayers = count > 0 ? count : 0;
  for (cVector<cVoxPlayer*>* list : {&m_lpPlayers, &m_lpSpares}) {
    list->assign(static_cast<size_t>(m_nPlayers), nullptr);
    for (cVoxPlayer*& p : *list) {
      // Without an earlier Init the factory is null, so any count above 0 takes the out-of-memory
      // exit.
      p = m_lpfnCreateVox ? m_lpfnCreateVox() : nullptr;
      if (!p) {
        OutOfMemoryExit();
        return false;
      }
    }
  }
  return true;
}

bool cVox::Prepare(int channel, const char* path, const std::atomic<bool>* stop) {
  if (!path || !*path || channel < 0 || static_cast<size_t>(channel) >= m_lpSpares.size()) return false;
  cVoxPlayer* spare = m_lpSpares[static_cast<size_t>(channel)];
  if (!spare) return false;
  spare->Reset();
  return spare->LoadUntil(path, stop);
}

void cVox::PlayPrepared(int channel, int loop) {
  Stop();
  cVoxPlayer*& player = m_lpPlayers.At(channel);
  cVoxPlayer*& spare = m_lpSpares.At(channel);
  if (!player || !spare) return;
  // The freshly loaded spare becomes the player. The previous player becomes the spare and is
  // Reset below.
  std::swap(player, spare);
  player->SetLoop(loop ? cVoxPlayer::kEndless : 0);
  player->Play();
  m_nCurrent = channel;
  spare->Reset();
}

void cVox::Stop() {
  // Only the player recorded by the last PlayPrepared is stopped.
  if (m_nCurrent >= 0) {
    if (cVoxPlayer* player = m_lpPlayers.At(m_nCurrent)) player->Stop();
  }
  m_nCurrent = -1;
}

void cVox::Release() {
  for (cVector<cVoxPlayer*>* list : {&m_lpPlayers, &m_lpSpares}) {
    for (cVoxPlayer* p : *list)
      if (p) p->Destroy();
    list->clear();
  }
  m_nPlayers = 0;
  m_nCurrent = -1;
  m_bModule = false;
  // After Release, Init must run again before Create can make players.
  m_lpfnCreateVox = nullptr;
}
