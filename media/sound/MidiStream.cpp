#include "media/sound/MidiStream.h"

#include <mutex>
#include <set>
#include <string>

#include "base/Log.h"
#include "media/sound/SoundSystem.h"
#include "platform/AudioSynth.h"

namespace {

// Sends the events to the program's synthesiser.
class cSynthSink final : public cMidiSink {
 public:
  void ShortMsg(uint8_t status, uint8_t d1, uint8_t d2) override {
    if (auto* s = platform::CurrentMidiSynth()) s->ShortMessage(status, d1, d2);
  }
  void LongMsg(const uint8_t* data, size_t size) override {
    auto* s = platform::CurrentMidiSynth();
    // Only complete F0 ... F7 messages mean something to the synthesiser.
    size_t from = data[0] == 0xF0 ? 1 : (size > 1 && data[1] == 0xF0 ? 2 : 0);
    if (!s || from == 0) return;
    size_t to = size;
    if (to > from && data[to - 1] == 0xF7) --to;
    if (to > from) s->SysEx(data + from, to - from);
  }
  void SoundOff() override {
    if (auto* s = platform::CurrentMidiSynth()) s->SoundOff();
  }
  void Render(float* out, int frames) override {
    if (auto* s = platform::CurrentMidiSynth()) s->Render(out, frames);
  }
};

}  // namespace

cMidiStream::cMidiStream(cMidiFile&& tune, cMidiSink* sink) : m_lpSink(sink) {
  m_lpImage = std::move(tune.m_lpImage);
  m_strName = std::move(tune.m_strName);
  m_dPlayTime = tune.m_dPlayTime;
  if (m_lpImage) Open();
}

cMidiStream::~cMidiStream() {
  if (!m_bOpen) return;
  m_bClosing = true;
  platform::RemoveSource(this);               // from here on the mixer no longer calls us
  auto render = platform::AudioRenderLock();  // the synthesiser is the renders'
  m_Seq.Stop(0, m_lpSink);
}

bool cMidiStream::Open() {
  if (!m_lpSink) {
    // The SoundFont loads beside the caller; the tune is held until it is
    // ready, and without one it still runs its course, silently.
    platform::StartMidiSynthLoad([name = m_strName](const std::string& error) {
      if (!error.empty()) {
        // A load cut short by the close is no fault of the tune's, and the
        // log may already be finished.
        if (!platform::MidiSynthLoadStopped()) WriteLog("Midi %s Open %s", name.c_str(), error.c_str());
        return;
      }
      // A SoundFont passed over for the one that loaded is named once.
      static std::mutex toldMutex;
      static auto& told = *new std::set<std::string>;
      for (const std::string& refusal : platform::SoundFontRefusals()) {
        std::lock_guard<std::mutex> lock(toldMutex);
        if (told.insert(refusal).second) WriteLog("SoundFont %s refused", refusal.c_str());
      }
    });
    m_OwnSink = std::make_unique<cSynthSink>();
    m_lpSink = m_OwnSink.get();
  }
  m_Seq.SetImage(m_lpImage.get(), platform::AudioSampleRate());  // not yet seen by the mixer
  m_bOpen = true;
  platform::AddSource(this);
  return true;
}

void cMidiStream::sCommands::Stop(int mode) {
  for (int s = 0; s < 3; ++s) {
    if (mode == 0) {
      state[s] = cMidiSequencer::kStopped;
      soundOff[s] = true;
    } else if (state[s] == cMidiSequencer::kPlaying) {
      state[s] = cMidiSequencer::kPaused;
      soundOff[s] = true;
    }
  }
  if (mode == 0) rewind = true;
}

void cMidiStream::sCommands::Restart(bool loopIt) {
  loop = loopIt ? 1 : 0;
  for (int& s : state) s = cMidiSequencer::kPlaying;
}

void cMidiStream::Restart(int loop) {
  if (!m_bOpen) return;
  std::lock_guard<std::mutex> lock(m_Control);
  m_Commands.Restart(loop != 0);
}

void cMidiStream::Stop(int mode) {
  if (!m_bOpen) return;
  std::lock_guard<std::mutex> lock(m_Control);
  m_Commands.Stop(mode);
}

int cMidiStream::State() const {
  std::lock_guard<std::mutex> lock(m_Control);
  return m_Commands.state[m_View.state];
}

bool cMidiStream::Loop() const {
  std::lock_guard<std::mutex> lock(m_Control);
  return m_Commands.loop >= 0 ? m_Commands.loop != 0 : m_View.loop;
}

size_t cMidiStream::Position() const {
  std::lock_guard<std::mutex> lock(m_Control);
  return m_Commands.rewind ? cMidiFile::kImageHeader : m_View.pos;
}

// On the render thread: the calls' effect on the sequencer, as the calls
// themselves would have had it.
void cMidiStream::Apply(const sCommands& c) {
  const int before = m_Seq.State();
  const int after = c.state[before];
  if (c.rewind)
    m_Seq.Stop(0, m_lpSink);  // silences, rewinds and stops
  else if (c.soundOff[before])
    m_lpSink->SoundOff();
  if (after == cMidiSequencer::kStopped) return;
  m_Seq.Restart(c.loop >= 0 ? c.loop != 0 : m_Seq.Loop());
  if (after == cMidiSequencer::kPaused) m_Seq.Stop(1, nullptr);  // silenced above
}

void cMidiStream::Mix(float* out, int frames) {
  // Events sent before the synthesiser exists would be lost: hold the tune.
  if (m_OwnSink && platform::MidiSynthLoadState() == platform::SynthLoad::Loading) return;
  sCommands taken;
  {
    std::lock_guard<std::mutex> lock(m_Control);
    taken = m_Commands;
    m_Commands = sCommands();
    m_View.state = taken.state[m_View.state];
    if (taken.loop >= 0) m_View.loop = taken.loop != 0;
    if (taken.rewind) m_View.pos = cMidiFile::kImageHeader;
  }
  Apply(taken);
  m_Seq.Render(out, frames, m_lpSink, &m_bClosing);
  std::lock_guard<std::mutex> lock(m_Control);
  m_View.state = m_Seq.State();
  m_View.pos = m_Seq.Position();
}

cMidiPlayer::~cMidiPlayer() { Clear(); }

void cMidiPlayer::Clear() {
  for (cMidiStream*& s : m_Streams) {
    delete s;
    s = nullptr;
  }
  m_Streams.clear();
}

void cMidiPlayer::Resize(int channels) {
  if (channels < 0) channels = 0;
  for (size_t i = static_cast<size_t>(channels); i < m_Streams.size(); ++i) delete m_Streams[i];
  m_Streams.resize(static_cast<size_t>(channels), nullptr);
}

bool cMidiPlayer::TakesPath(const std::string& path) {
  std::string ext;
  return sound::PathExtension(path, ext) && ext == "mid";
}

bool cMidiPlayer::Install(int channel, cMidiFile&& tune, int loop) {
  Stop(1);
  for (cMidiStream*& s : m_Streams) {
    delete s;
    s = nullptr;
  }
  if (!tune.m_lpImage) return false;
  if (channel < 0 || static_cast<size_t>(channel) >= m_Streams.size()) {
    m_Streams.At(channel);  // logs the bad index and asks for the close
    return false;
  }
  cMidiStream* stream = new cMidiStream(std::move(tune));
  m_Streams[static_cast<size_t>(channel)] = stream;
  stream->Restart(loop);
  return true;
}

void cMidiPlayer::Stop(int mode) {
  for (cMidiStream* s : m_Streams)
    if (s) s->Stop(mode);
}
