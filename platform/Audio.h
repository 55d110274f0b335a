#pragma once
// The audio device and our own mixer. One SDL device, stereo at the system's
// rate; every voice and stream is resampled into it. The voices and the list
// of streams sit under one lock, which the device callback holds only while
// it mixes the voices, so any thread may start, stop or change a voice
// without waiting for a stream's rendering. Streams render outside that lock,
// under the render lock (see AudioRenderLock).
//
// Without a device the mixer still exists and accepts everything; it is
// simply never pulled, so the program runs silently.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Starts the audio system (reference counted). True when a device is open;
// false when there is none (see AudioError) -- the mixer works all the same.
bool AudioStart();
// Ends one AudioStart; the last one closes the device and drops every voice.
void AudioStop();
// Tests: whether an AudioStart is not yet ended.
bool AudioIsStarted();
// Why the device could not be opened (empty when it could).
std::string AudioError();
// Output rate of the mixer in frames per second.
int AudioSampleRate();

// Tests and benchmarks: the next AudioStart opens no device and mixes at
// `rate`; frames are pulled with AudioRender. 0 switches back to the device.
void AudioSetHeadless(int rate);
bool AudioIsHeadless();
// Mixes `frames` stereo frames (interleaved, floats in -1..1 before clipping)
// exactly as the device callback does.
void AudioRender(float* out, int frames);

// Held by the device callback (and AudioRender) from the start of a render to
// its end, the streams' Mix included: holding it keeps every stream from
// being mixed. Lock order: this one first, then the mixer's own lock; never
// taken while the mixer's lock is held.
std::unique_lock<std::mutex> AudioRenderLock();
// Tests: renders started so far (by the device callback or AudioRender).
uint64_t AudioRenderCount();

// Gain of a volume in hundredths of a decibel (DirectSound's scale):
// 10^(v/2000), with -10000 and below exactly silent, 0 and above 1.
float VolumeToGain(int hundredthsDb);

// ---- Voices: in-memory PCM played from the start, optionally looping. ----

// All sounds held together take at most this many bytes of samples.
constexpr uint64_t kSoundMemoryBudget = uint64_t{256} << 20;
// Bytes of samples held now by PcmData made with Claim.
uint64_t SoundMemoryInUse();

// Signed 16-bit samples, frames interleaved (1 or 2 channels); the mixer
// takes a sample s as s / 32768. An 8-bit sample v is held as (v - 128) * 256.
struct PcmData {
  int rate = 0;
  int channels = 1;
  std::vector<int16_t> samples;
  size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }

  PcmData() = default;
  PcmData(const PcmData&) = delete;
  PcmData& operator=(const PcmData&) = delete;
  ~PcmData();
  // Makes room for `count` samples within the budget of all sounds, held
  // until this data is freed. False, with why, when they do not fit.
  bool Claim(size_t count, std::string* why);

 private:
  uint64_t claimed_ = 0;
};

using VoiceId = uint32_t;  // 0 = none
// Invalid data (no frames, bad rate or channel count) gives 0.
VoiceId CreateVoice(std::shared_ptr<const PcmData> data);
// A second voice over the same samples with the same volume and pan.
VoiceId DuplicateVoice(VoiceId source);
void DestroyVoice(VoiceId voice);
// Plays from the first frame (a playing voice restarts).
void VoicePlay(VoiceId voice, bool loop = false);
// Volume in hundredths of a decibel, -10000..0.
void VoiceSetVolume(VoiceId voice, int hundredthsDb);
int VoiceGetVolume(VoiceId voice);
// The voices that exist (tests check that voices are let go).
size_t VoiceCount();

// ---- Streams: anything else that renders into the mix. ----

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Adds `frames` stereo frames into `out` at AudioSampleRate(). Called on
  // the device thread or from AudioRender, under the render lock and without
  // the mixer lock: a source guards its own state against its callers.
  virtual void Mix(float* out, int frames) = 0;
};
// The source must stay alive until RemoveSource returns; after that the
// mixer no longer calls it. RemoveSource waits for a render under way to
// end, so it is never called from a Mix.
void AddSource(AudioSource* source);
void RemoveSource(AudioSource* source);
// The sources the mixer holds now (tests check that they are let go).
size_t SourceCount();

}  // namespace platform
