/*
 * Plays numbered background tunes through an Ogg player and a MIDI player, reading each requested
 * tune on a separate loader thread. SetBgm stores a tune's path and its kind. Play puts a request
 * in m_Pending under m_Mutex, starts the loader on first use and wakes it. LoaderMain takes the
 * request and calls Load without the lock, so the caller and the current tune carry on. Each Play,
 * Stop and StopLoader bumps m_dwSerial, and Load starts a tune only if its serial is still the
 * latest; m_bCancel lets a read under way end early.
 */
#include "media/sound/BgmManager.h"

#include <system_error>
#include <utility>

#include "base/Log.h"
#include "media/sound/SoundSystem.h"
#include "platform/FileSystem.h"
#include "platform/ThreadName.h"

int cBgmManager::Init(int channels, cVector<std::string>* oggNames, cVector<std::string>* midiNames, int count) {
  // A second Init without Release would leak the players and the device.
  if (m_bEnabled) Release();
  // Joins any old loader, so m_Loader is not joinable and Play may assign a new thread to it.
  // Assigning to a joinable std::thread would terminate the program.
  StopLoader();
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Midi.Clear();
  }
  // Off (and the loader stopped), nothing else reaches the Ogg player.
  if (!m_Vox.Init()) {
    ErrorBox("%s", "ogg\x82\xCC\x8F\x89\x8A\xFA\x89\xBB\x82\xC9\x8E\xB8\x94s\x81I");  // "oggの初期化に失敗！"
    WriteLog("Music : no Ogg player is installed, music is off");
    return 0;
  }
  sound::StartAudio();
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_bEnabled = 1;
  // StopLoader left m_bQuit set; clearing it lets Play accept tunes again.
  m_bQuit = false;
  // A negative count becomes 0, so every Play then falls into the bad-channel path.
  if (channels < 0) channels = 0;
  m_Midi.Resize(channels);
  m_Vox.Create(channels);
  m_ChannelKind.assign(static_cast<size_t>(channels), 0);
  m_lpOggNames = oggNames;
  m_lpMidiNames = midiNames;
  m_BgmKind.assign(static_cast<size_t>(count > 0 ? count : 0), kEither);
  return 1;
}

namespace {
// A null table gives one shared empty string, cleared on each call: writes to it are lost and
// reads see it empty.
std::string& Name(cVector<std::string>* table, int tune) {
  static std::string& none = *new std::string;
  if (!table) {
    none.clear();
    return none;
  }
  return table->At(tune);
}
}  // namespace

int cBgmManager::SetBgm(int tune, const std::string& path) {
  if (!m_bEnabled) return 0;
  std::lock_guard<std::mutex> lock(m_Mutex);
  std::string ext;
  if (!sound::PathExtension(path, ext)) {
    // Never played: its kind is told by its extension alone.
    if (!path.empty()) {
      const std::string problem = platform::FileProblem(path);
      WriteLog("BGM %s : named without an extension (.ogg or .mid)%s%s%s", path.c_str(), problem.empty() ? "" : " (",
               problem.c_str(), problem.empty() ? "" : ")");
    }
    Name(m_lpOggNames, tune).clear();
    Name(m_lpMidiNames, tune).clear();
    m_BgmKind.At(tune) = kEither;
    return 0;
  }
  // A MIDI path is stored with its extension spelled "mid": "a/b.MID" becomes "a/b.mid".
  if (ext == "mid" || ext == "MID") {
    Name(m_lpMidiNames, tune) = path.substr(0, path.size() - ext.size()) + "mid";
    m_BgmKind.At(tune) = kMidi;
  } else if (ext == "ogg" || ext == "OGG") {
    Name(m_lpOggNames, tune) = path;
    m_BgmKind.At(tune) = kOgg;
  } else {
    Name(m_lpOggNames, tune) = path;
    Name(m_lpMidiNames, tune) = path;
    m_BgmKind.At(tune) = kEither;
    return 0;
  }
  return 1;
}

int cBgmManager::Play(int channel, int tune, int loop, int force) {
  std::unique_lock<std::mutex> lock(m_Mutex);
  // Off, or released (until Init remakes its players): no tune is taken.
  if (!m_bEnabled || m_bQuit) return 0;
  // Without force, the tune already asked for counts as playing and is not reloaded.
  if (tune == m_nCurrentBgm && !force) return 1;
  m_nCurrentBgm = tune;
  if (channel < 0 || static_cast<size_t>(channel) >= m_ChannelKind.size()) {
    m_ChannelKind.At(channel);  // logs the bad index and asks for the close
    m_nCurrentBgm = -1;
    return 0;
  }
  sTuneRequest request;
  request.serial = ++m_dwSerial;
  request.channel = channel;
  request.kind = m_BgmKind.At(tune);
  if (request.kind == kOgg || request.kind == kEither) request.ogg = Name(m_lpOggNames, tune);
  if (request.kind == kMidi || request.kind == kEither) request.midi = Name(m_lpMidiNames, tune);
  request.loop = loop;
  // A loader reading an earlier tune sees this and stops; LoaderMain clears it when it takes the
  // next request.
  m_bCancel = true;  // a load under way is for an earlier request
  if (request.ogg.empty() && !cMidiPlayer::TakesPath(request.midi)) {
    // Nothing to load: silence at once.
    m_Pending.reset();
    m_ChannelKind.At(channel) = 0;
    m_nCurrentBgm = -1;
    m_Vox.Stop();
    m_Midi.Stop(0);
    return 0;
  }
  // Replaces any request not yet taken, so only the latest is loaded.
  m_Pending = std::move(request);
  if (!m_Loader.joinable()) {
    try {
      m_Loader = std::thread(&cBgmManager::LoaderMain, this);
    } catch (const std::system_error& e) {
      m_Pending.reset();
      m_nCurrentBgm = -1;
      WriteLog("Music : no thread to load the tune (%s)", e.what());
      return 0;
    }
  }
  lock.unlock();
  m_Wake.notify_one();
  return 1;
}

void cBgmManager::LoaderMain() {
  platform::NameThisThread("tune loader");
  std::unique_lock<std::mutex> lock(m_Mutex);
  for (;;) {
    m_Wake.wait(lock, [this] { return m_bQuit || m_Pending.has_value(); });
    if (m_bQuit) return;
    const sTuneRequest request = std::move(*m_Pending);
    m_Pending.reset();
    m_bLoading = true;
    m_bCancel = false;
    // The gate is copied under the lock, so SetLoadGate can run while a load is under way.
    const auto gate = m_LoadGate;
    lock.unlock();
    if (gate) gate(m_bCancel);
    Load(request);
    lock.lock();
    m_bLoading = false;
  }
}

void cBgmManager::Load(const sTuneRequest& r) {
  // The Ogg player first, then the MIDI player; each reads its file beside
  // what plays and takes the lock only to start its tune.
  if (!r.ogg.empty() && !m_bCancel && m_Vox.Prepare(r.channel, r.ogg.c_str(), &m_bCancel)) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // A later Play or Stop has bumped the serial, so this result is dropped and the newer request
    // wins.
    if (r.serial != m_dwSerial) return;
    m_Vox.PlayPrepared(r.channel, r.loop);
    m_ChannelKind.At(r.channel) = kOgg;
    // The other player stops only once the new tune has started, so the old tune plays on during
    // the read.
    m_Midi.Stop(0);
    return;
  }
  if (!r.midi.empty() && !m_bCancel && cMidiPlayer::TakesPath(r.midi)) {
    cMidiFile tune;
    if (tune.Create(r.midi, &m_bCancel)) {
      std::lock_guard<std::mutex> lock(m_Mutex);
      if (r.serial != m_dwSerial) return;
      if (m_Midi.Install(r.channel, std::move(tune), r.loop)) {
        m_ChannelKind.At(r.channel) = kMidi;
        m_Vox.Stop();
        return;
      }
    }
  }
  // Nothing loaded: silence, and the same tune is tried again when asked.
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (r.serial != m_dwSerial) return;
  m_ChannelKind.At(r.channel) = 0;
  // Resetting m_nCurrentBgm lets a Play of the same tune without force try the load again.
  m_nCurrentBgm = -1;
  m_Vox.Stop();
  m_Midi.Stop(0);
}

bool cBgmManager::LoadIdle() const {
  std::lock_guard<std::mutex> lock(m_Mutex);
  // m_bLoading is set in the same locked step that empties m_Pending, so there is no moment when
  // both read idle while a request is being taken.
  return !m_Pending && !m_bLoading;
}

void cBgmManager::SetLoadGate(std::function<void(const std::atomic<bool>& stop)> gate) {
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_LoadGate = std::move(gate);
}

void cBgmManager::StopLoader() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bQuit = true;
    m_bCancel = true;
    m_Pending.reset();
    ++m_dwSerial;
  }
  m_Wake.notify_all();
  // Joined outside the lock: Load takes m_Mutex to finish, so joining while holding it would
  // deadlock.
  if (m_Loader.joinable()) m_Loader.join();
}

void cBgmManager::Stop() {
  std::lock_guard<std::mutex> lock(m_Mutex);
  if (!m_bEnabled) return;
  m_Pending.reset();
  m_bCancel = true;
  // The serial bump makes a load in flight drop its result; the loader thread keeps running.
  ++m_dwSerial;
  m_Midi.Stop(0);
  m_Vox.Stop();
}

void cBgmManager::Release() {
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_bEnabled) return;
    // Cleared first, under the lock, so no Play queues a tune while the loader is stopped. The
    // players are released only after the join, because Load uses them.
    m_bEnabled = 0;  // no Play starts the loader again
  }
  StopLoader();
  std::lock_guard<std::mutex> lock(m_Mutex);
  m_Vox.Release();
  m_Midi.Clear();
  sound::StopAudio();
}
