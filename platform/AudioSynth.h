#pragma once
// The MIDI synthesiser: FluidSynth rendering at the mixer's rate. It takes
// short messages and system-exclusive messages and renders into the mix;
// the sequencer that feeds it lives above the platform layer.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class MidiSynth {
 public:
  virtual ~MidiSynth() = default;
  // Status byte and up to two data bytes.
  virtual void ShortMessage(uint8_t status, uint8_t data1, uint8_t data2) = 0;
  // The bytes between F0 and the closing F7.
  virtual void SysEx(const uint8_t* data, size_t size) = 0;
  // Silences every channel at once (all sound off, controllers reset).
  virtual void SoundOff() = 0;
  // Adds `frames` stereo frames into `out`.
  virtual void Render(float* out, int frames) = 0;
  virtual int SampleRate() const = 0;
};

// SoundFonts to try, in order: the first *.sf2 of the project's "bgm"
// folder whatever its kind (so a FIFO or a folder is refused by name),
// FluidSynth's synth.default-soundfont, then the Debian GM fonts. Only
// entries that exist are listed (native paths). Each is opened as a
// checked file of kind SoundFont (regular, at most its size limit) and read
// by FluidSynth through that descriptor only. A "bgm" folder that cannot be
// listed is passed over, and `why` (when given) names it with the reason.
std::vector<std::string> SoundFontCandidates(std::string* why = nullptr);

// Loading a SoundFont takes a tenth of a second or more, so the synthesiser
// can be built on a thread of its own while the caller goes on. `done` runs
// on that thread when the build ends: an empty text when the synthesiser is
// ready, else the reason. It runs at once when the synthesiser already exists.
enum class SynthLoad { Idle, Loading, Ready, Failed };
void StartMidiSynthLoad(std::function<void(const std::string& error)> done);
// Safe on any thread (the mixer asks whether to hold its MIDI streams).
SynthLoad MidiSynthLoadState();
// Waits for a background build to end (the audio's shutdown; tests).
void WaitMidiSynthLoad();
// Makes a build under way give up at its next read of the SoundFont (a close
// is waiting); it then fails with "loading stopped". The next build clears it.
void StopMidiSynthLoad();
// Whether a stop was asked for since the last build began: its failure is
// the close's doing, not the SoundFont's.
bool MidiSynthLoadStopped();
// The SoundFonts that the last build passed over, each as "PATH (why)": too
// large, no regular file, not a SoundFont. Paths are native.
std::vector<std::string> SoundFontRefusals();
// Tests: the native path of the SoundFont the last build loaded; empty if none.
std::string LoadedSoundFont();
// Tests: runs `hook` before each read of a SoundFont (null: none). Set it
// only while no build runs.
void SetSoundFontReadHookForTest(std::function<void()> hook);
// The synthesiser built last, or null. It stays valid while the render lock
// is held (a stream's Mix holds it): another is installed only under it.
MidiSynth* CurrentMidiSynth();

}  // namespace platform
