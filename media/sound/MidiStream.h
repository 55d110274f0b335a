#pragma once
// A MIDI file played as a stream: the converted image is sequenced inside
// the mixer (no thread of its own) and sent to the synthesiser.
//
// The sequencer belongs to the render thread. The caller's Restart and Stop
// are summed up under a small lock and applied by the next Mix, so a call
// never waits for a render however many events it sends; State, Loop and
// Position answer as if the calls were applied already.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "base/Containers.h"
#include "media/sound/MidiFile.h"
#include "media/sound/MidiSequencer.h"
#include "platform/Audio.h"

class cMidiStream : public cMidiFile, private platform::AudioSource {
 public:
  // Takes a tune converted beforehand (its image, name and play time) and
  // opens the stream when it has an image. Without `sink` the program's
  // synthesiser is used; tests give a fake one.
  explicit cMidiStream(cMidiFile&& tune, cMidiSink* sink = nullptr);
  ~cMidiStream() override;

  // Sets the loop flag and starts or resumes playing.
  void Restart(int loop);
  // Mode 0 stops and rewinds to the first event; other modes pause a playing stream.
  void Stop(int mode);

  // Tests: the state, loop flag and position the calls made so far lead to.
  int State() const;
  bool Loop() const;
  size_t Position() const;
  bool IsOpen() const { return m_bOpen; }

  // The mixer's call; public so tests can drive the sequencer.
  void Mix(float* out, int frames) override;

 private:
  // Restart and Stop calls not yet applied, as their effect on each state
  // the sequencer may be in when the next Mix takes them.
  struct sCommands {
    bool rewind = false;  // a Stop(0) among them
    int state[3] = {cMidiSequencer::kStopped, cMidiSequencer::kPlaying, cMidiSequencer::kPaused};
    bool soundOff[3] = {false, false, false};  // whether they silence the synthesiser
    int loop = -1;                             // the last Restart's, -1 none
    void Stop(int mode);
    void Restart(bool loop);
  };
  // The sequencer as the render thread last left it, taken commands applied.
  struct sView {
    int state = cMidiSequencer::kStopped;
    bool loop = false;
    size_t pos = cMidiFile::kImageHeader;
  };
  bool Open();
  void Apply(const sCommands& commands);

  mutable std::mutex m_Control;  // m_Commands and m_View; never held across a render
  sCommands m_Commands;
  sView m_View;
  std::atomic<bool> m_bClosing{false};  // ends a render under way at its next event
  cMidiSequencer m_Seq;
  cMidiSink* m_lpSink = nullptr;
  std::unique_ptr<cMidiSink> m_OwnSink;
  bool m_bOpen = false;
};

// One stream per music channel.
class cMidiPlayer {
 public:
  ~cMidiPlayer();
  // Whether the player takes a tune read from the path: its extension is
  // exactly "mid".
  static bool TakesPath(const std::string& path);
  // Pauses and deletes every stream, then plays the converted tune on the
  // channel; false when the tune has no image or the channel is no channel.
  bool Install(int channel, cMidiFile&& tune, int loop);
  void Stop(int mode);
  // Deletes every stream and empties the table.
  void Clear();
  void Resize(int channels);

  cVector<cMidiStream*> m_Streams;
};
