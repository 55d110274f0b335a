// ctest-label: sound
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "media/sound/MidiSequencer.h"
#include "media/sound/MidiStream.h"
#include "media/sound/Vox.h"
#include "platform/Audio.h"
#include "tests/media/sound/SoundTestSupport.h"
#include "tests/support/Wait.h"

namespace {

using soundtest::MakeSmf;
using Bytes = std::vector<uint8_t>;

// Records what arrives and when, counted in frames rendered so far.
class FakeSynth : public cMidiSink {
 public:
  struct Msg {
    uint64_t frame;
    Bytes bytes;
    bool operator==(const Msg& o) const { return frame == o.frame && bytes == o.bytes; }
  };
  void ShortMsg(uint8_t s, uint8_t a, uint8_t b) override {
    Bytes m = {s, a};
    if ((s & 0xF0) != 0xC0 && (s & 0xF0) != 0xD0) m.push_back(b);
    msgs.push_back({frame, m});
  }
  void LongMsg(const uint8_t* d, size_t n) override { msgs.push_back({frame, Bytes(d, d + n)}); }
  void SoundOff() override { soundOffs.push_back(frame); }
  void Render(float* out, int frames) override {
    for (int i = 0; i < frames * 2; ++i) out[i] += 0.25f;  // something to see in the mix
    frame += static_cast<uint64_t>(frames);
  }
  uint64_t frame = 0;
  std::vector<Msg> msgs;
  std::vector<uint64_t> soundOffs;
};

void PrintTo(const FakeSynth::Msg& m, std::ostream* os) {
  *os << "@" << m.frame << ":";
  for (uint8_t b : m.bytes) *os << " " << std::hex << int(b) << std::dec;
}

std::unique_ptr<MidiImage> ImageOf(const Bytes& track, uint16_t division = 96) {
  cMidiFile f;
  return f.Init(MakeSmf(0, division, {track}));
}

// Runs the sequencer for `frames` in blocks of `block`.
void Play(cMidiSequencer& seq, FakeSynth& synth, int frames, int block) {
  std::vector<float> out(static_cast<size_t>(block) * 2);
  while (frames > 0) {
    int n = std::min(block, frames);
    seq.Render(out.data(), n, &synth);
    frames -= n;
  }
}

// At 48000 frames a second, 96 ticks a quarter and 0.5 s a quarter a tick is 250 frames.
constexpr int kRate = 48000;

TEST(MidiSequencer, EventsFallOnTheirFramesWhateverTheBlockSize) {
  Bytes track = {0x00, 0xC0, 0x05,             // program at 0
                 0x00, 0x90, 0x3C, 0x64,       // note at 0
                 0x60, 0xFF, 0x06, 0x01, 'A',  // marker at tick 96
                 0x60, 0x80, 0x3C, 0x00,       // note off at tick 192: frame 48000
                 0x07, 0x90, 0x3E, 0x64,       // tick 199: frame 49750
                 0x00, 0xFF, 0x2F, 0x00};
  auto img = ImageOf(track);
  std::vector<FakeSynth::Msg> expected = {
      {0, {0xC0, 0x05}}, {0, {0x90, 0x3C, 0x64}}, {48000, {0x80, 0x3C, 0x00}}, {49750, {0x90, 0x3E, 0x64}}};
  for (int block : {1024, 7, 48000, 100000}) {
    cMidiSequencer seq;
    seq.SetImage(img.get(), kRate);
    FakeSynth synth;
    seq.Restart(false);
    Play(seq, synth, 60000, block);
    EXPECT_EQ(synth.msgs, expected) << "block " << block;
    // The synthesiser renders to the end of the block where the tune stopped, then no more.
    EXPECT_GE(synth.frame, 49750u);
    EXPECT_LE(synth.frame, 49750u + static_cast<uint64_t>(block));
    EXPECT_EQ(seq.State(), cMidiSequencer::kStopped);  // ran to the end and rewound
    EXPECT_EQ(seq.Position(), cMidiFile::kImageHeader);
  }
}

TEST(MidiSequencer, TempoChangesAndSmpteDivision) {
  // Tempo halves at tick 96 (frame 24000): the next 96 ticks take 12000 frames.
  Bytes track = {0x60, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x60, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00};
  auto img = ImageOf(track);
  cMidiSequencer seq;
  seq.SetImage(img.get(), kRate);
  FakeSynth synth;
  seq.Restart(false);
  Play(seq, synth, 40000, 1000);
  ASSERT_EQ(synth.msgs.size(), 1u);
  EXPECT_EQ(synth.msgs[0].frame, 36000u);

  // 25 frames a second, 40 ticks a frame: 1000 ticks a second, tempo ignored.
  Bytes smpte = {0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x83, 0x74, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00};
  auto img2 = ImageOf(smpte, static_cast<uint16_t>((0x100 - 25) << 8 | 40));
  cMidiSequencer seq2;
  seq2.SetImage(img2.get(), kRate);
  FakeSynth synth2;
  seq2.Restart(false);
  Play(seq2, synth2, 30000, 512);
  ASSERT_EQ(synth2.msgs.size(), 1u);
  EXPECT_EQ(synth2.msgs[0].frame, 24000u);  // tick 500 = 0.5 s
}

TEST(MidiSequencer, LoopingRestartsAtTheEndAndStopRewinds) {
  Bytes track = {0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};  // 24000 frames
  auto img = ImageOf(track);
  cMidiSequencer seq;
  seq.SetImage(img.get(), kRate);
  FakeSynth synth;
  seq.Restart(true);
  Play(seq, synth, 60000, 1000);
  std::vector<uint64_t> noteOns;
  for (auto& m : synth.msgs)
    if (m.bytes[0] == 0x90) noteOns.push_back(m.frame);
  EXPECT_EQ(noteOns, (std::vector<uint64_t>{0, 24000, 48000}));
  EXPECT_EQ(synth.soundOffs, (std::vector<uint64_t>{24000, 48000}));
  EXPECT_EQ(seq.State(), cMidiSequencer::kPlaying);

  // Pause keeps the place, silences, and Restart goes on from there.
  seq.Stop(1, &synth);
  EXPECT_EQ(seq.State(), cMidiSequencer::kPaused);
  size_t pos = seq.Position();
  size_t before = synth.msgs.size();
  Play(seq, synth, 30000, 1000);
  EXPECT_EQ(synth.msgs.size(), before);  // nothing while paused
  seq.Restart(true);
  EXPECT_EQ(seq.Position(), pos);
  Play(seq, synth, 13000, 1000);
  // The note off 12000 frames on from where the pause left, then the next pass.
  ASSERT_EQ(synth.msgs.size(), before + 2);
  EXPECT_EQ(synth.msgs[before], (FakeSynth::Msg{72000, {0x80, 0x3C, 0x00}}));
  EXPECT_EQ(synth.msgs[before + 1], (FakeSynth::Msg{72000, {0x90, 0x3C, 0x64}}));

  // Stop 0 rewinds from any state; pausing a stopped stream does nothing.
  seq.Stop(0, &synth);
  EXPECT_EQ(seq.State(), cMidiSequencer::kStopped);
  EXPECT_EQ(seq.Position(), cMidiFile::kImageHeader);
  seq.Stop(1, &synth);
  EXPECT_EQ(seq.State(), cMidiSequencer::kStopped);
}

TEST(MidiSequencer, ATuneWithoutLengthDoesNotSpinWhenLooping) {
  Bytes track = {0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00};
  auto img = ImageOf(track);
  cMidiSequencer seq;
  seq.SetImage(img.get(), kRate);
  FakeSynth synth;
  seq.Restart(true);
  Play(seq, synth, 4800, 480);
  EXPECT_LE(synth.msgs.size(), 2u);
  EXPECT_EQ(seq.State(), cMidiSequencer::kStopped);
}

TEST(MidiSequencer, SystemExclusiveMessagesAndOversizedOnes) {
  Bytes big(24000, 0x11);
  Bytes track = {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7};  // GM on
  track.insert(track.end(), {0x60, 0xF0, 0x81, 0xBB, 0x40});       // 24000 bytes at tick 96
  track.insert(track.end(), big.begin(), big.end());
  track.insert(track.end(), {0x60, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x2F, 0x00});  // tick 192
  auto img = ImageOf(track);
  ASSERT_TRUE(img);
  cMidiSequencer seq;
  seq.SetImage(img.get(), kRate);
  FakeSynth synth;
  seq.Restart(false);
  Play(seq, synth, 60000, 4096);
  std::vector<FakeSynth::Msg> expected = {{0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}}, {48000, {0x90, 0x3C, 0x64}}};
  EXPECT_EQ(synth.msgs, expected);
}

TEST(MidiStream, PlayerTakesOnlyMidExtensionsAndStreamsRenderInTheMixer) {
  soundtest::HeadlessAudio audio(kRate);
  platform::AudioStart();
  Bytes smf = MakeSmf(0, 96, {{0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}});
  audio.Write("a.mid", smf);
  audio.Write("b.MID", smf);
  {
    cMidiPlayer player;
    player.Resize(1);
    struct Case {
      const char* path;
      bool taken;
    };
    const Case cases[] = {{"b.MID", false}, {"a.midi", false}, {"a", false}, {"a.mid", true}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.path);
      EXPECT_EQ(cMidiPlayer::TakesPath(c.path), c.taken);
    }
    cMidiFile missing;
    EXPECT_FALSE(missing.Create("missing.mid"));
    EXPECT_FALSE(player.Install(0, std::move(missing), 1));
    cMidiFile tune;
    ASSERT_TRUE(tune.Create("a.mid"));
    ASSERT_TRUE(player.Install(0, std::move(tune), 1));
    ASSERT_TRUE(player.m_Streams[0]);
    EXPECT_EQ(player.m_Streams[0]->State(), cMidiSequencer::kPlaying);
    EXPECT_TRUE(player.m_Streams[0]->Loop());

    // A stream with a fake synthesiser, mixed by the mixer like the real one.
    FakeSynth synth;
    {
      cMidiStream stream(cMidiFile("a.mid"), &synth);
      ASSERT_TRUE(stream.IsOpen());
      player.Stop(1);
      stream.Restart(0);
      auto out = soundtest::HeadlessAudio::Render(30000);
      EXPECT_GE(synth.frame, 24000u);  // rendered while it played ...
      EXPECT_LT(synth.frame, 30000u);  // ... and not after its end
      EXPECT_FLOAT_EQ(out[0], 0.25f);
      EXPECT_EQ(stream.State(), cMidiSequencer::kStopped);
      ASSERT_EQ(synth.msgs.size(), 2u);
      EXPECT_EQ(synth.msgs[1].frame, 24000u);
    }
    // The mixer no longer calls a deleted stream (the sanitizer would see it).
    uint64_t rendered = synth.frame;
    soundtest::HeadlessAudio::Render(1000);
    EXPECT_EQ(synth.frame, rendered);
  }
  platform::AudioStop();
}

// A stream's Restart and Stop are applied by its next render: whatever the
// calls made between two renders, the synthesiser gets what the sequencer
// itself gets from the same calls, at the same frames.
TEST(MidiStream, CallsBetweenRendersSendWhatTheSequencerSends) {
  soundtest::HeadlessAudio audio(kRate);
  platform::AudioStart();
  // A note on at 0, its off at tick 96 (24000 frames), the end there.
  Bytes smf = MakeSmf(0, 96, {{0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}});
  audio.Write("a.mid", smf);
  enum Op { kRestartLoop, kRestartOnce, kPause, kRewind };
  // Each step: the calls, then the frames rendered (in blocks of 1000).
  struct Step {
    std::vector<Op> calls;
    int frames;
  };
  const std::vector<std::vector<Step>> scripts = {
      {{{kRestartLoop}, 30000}, {{kPause}, 5000}, {{kRestartLoop}, 30000}},
      {{{kRestartOnce}, 10000}, {{kPause, kRestartOnce}, 20000}, {{kRestartLoop, kPause}, 3000}},
      {{{kRestartLoop}, 12000}, {{kRewind, kRestartOnce, kPause}, 2000}, {{kRestartLoop}, 40000}},
      {{{kRestartOnce}, 30000}, {{kPause}, 1000}, {{kRestartOnce, kRewind}, 1000}, {{kPause, kRestartLoop}, 26000}},
      {{{kPause, kRestartOnce, kRestartLoop, kPause, kRewind, kRestartOnce}, 20000}, {{}, 10000}},
  };
  auto img = ImageOf({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00});
  for (size_t n = 0; n < scripts.size(); ++n) {
    SCOPED_TRACE(n);
    cMidiSequencer seq;
    seq.SetImage(img.get(), kRate);
    FakeSynth direct, streamed;
    cMidiStream stream(cMidiFile("a.mid"), &streamed);
    ASSERT_TRUE(stream.IsOpen());
    for (const Step& step : scripts[n]) {
      for (Op op : step.calls) {
        if (op == kRestartLoop || op == kRestartOnce) {
          seq.Restart(op == kRestartLoop);
          stream.Restart(op == kRestartLoop);
        } else {
          seq.Stop(op == kRewind ? 0 : 1, &direct);
          stream.Stop(op == kRewind ? 0 : 1);
        }
        // The stream answers at once, before any render.
        EXPECT_EQ(stream.State(), seq.State());
        EXPECT_EQ(stream.Loop(), seq.Loop());
        EXPECT_EQ(stream.Position(), seq.Position());
      }
      for (int done = 0; done < step.frames; done += 1000) {
        Play(seq, direct, 1000, 1000);
        soundtest::HeadlessAudio::Render(1000);
      }
      EXPECT_EQ(stream.State(), seq.State());
      EXPECT_EQ(stream.Position(), seq.Position());
    }
    EXPECT_EQ(streamed.msgs, direct.msgs);
    EXPECT_EQ(streamed.frame, direct.frame);
    // Silences with no sound between them are one.
    direct.soundOffs.erase(std::unique(direct.soundOffs.begin(), direct.soundOffs.end()), direct.soundOffs.end());
    EXPECT_EQ(streamed.soundOffs, direct.soundOffs);
  }
  platform::AudioStop();
}

// A synthesiser that holds the render at its first event until let go.
class StuckSynth : public FakeSynth {
 public:
  void ShortMsg(uint8_t s, uint8_t a, uint8_t b) override {
    if (!entered.exchange(true)) testsupport::WaitFor([this] { return let.load(); });
    FakeSynth::ShortMsg(s, a, b);
  }
  std::atomic<bool> entered{false}, let{false};
};

// While a render is held inside a stream (a dense tune sending a million
// events), what the frame calls into the audio returns: effects, the
// stream's own Restart, Stop and state, the rate.
TEST(MidiStream, TheFrameNeverWaitsForARenderUnderWay) {
  soundtest::HeadlessAudio audio(kRate);
  platform::AudioStart();
  audio.Write("a.mid", MakeSmf(0, 96, {{0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}}));
  auto pcm = std::make_shared<platform::PcmData>();
  pcm->rate = kRate;
  pcm->samples.assign(100, 1000);
  const platform::VoiceId effect = platform::CreateVoice(pcm);
  StuckSynth synth;
  {
    cMidiStream stream(cMidiFile("a.mid"), &synth);
    stream.Restart(1);
    std::thread device([] { soundtest::HeadlessAudio::Render(1000); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return synth.entered.load(); }));
    EXPECT_EQ(stream.State(), cMidiSequencer::kPlaying);  // the render took the Restart
    std::atomic<bool> returned{false};
    int stateAfter = -1;
    std::thread frame([&] {
      platform::VoicePlay(effect);
      platform::VoiceSetVolume(effect, -300);
      const platform::VoiceId other = platform::DuplicateVoice(effect);
      platform::DestroyVoice(other);
      stream.Stop(1);
      stream.Restart(0);
      stateAfter = stream.State();
      (void)stream.Position();
      (void)platform::AudioSampleRate();
      returned = true;
    });
    EXPECT_TRUE(testsupport::WaitFor([&] { return returned.load(); })) << "a call waited for the render";
    synth.let = true;
    frame.join();
    device.join();
    EXPECT_EQ(stateAfter, cMidiSequencer::kPlaying);
    EXPECT_EQ(platform::VoiceGetVolume(effect), -300);
    // The next render applies the pause and the restart: a silence, then on.
    soundtest::HeadlessAudio::Render(1000);
    EXPECT_EQ(synth.soundOffs, (std::vector<uint64_t>{1000}));
    EXPECT_FALSE(stream.Loop());
  }
  platform::DestroyVoice(effect);
  platform::AudioStop();
}

// A stream deleted while a render sends its events ends that render at the
// next event: the deletion waits for one event, not for a dense tune's burst.
TEST(MidiStream, DeletingAStreamEndsItsRenderAtTheNextEvent) {
  soundtest::HeadlessAudio audio(kRate);
  platform::AudioStart();
  Bytes burst;
  for (int i = 0; i < 1000; ++i) burst.insert(burst.end(), {0x00, 0x90, 0x3C, 0x64});
  burst.insert(burst.end(), {0x60, 0xFF, 0x2F, 0x00});
  audio.Write("burst.mid", MakeSmf(0, 96, {burst}));
  // Its first event waits until the stream has left the mixer's list: its
  // deletion is under way.
  class Deleted : public FakeSynth {
   public:
    void ShortMsg(uint8_t s, uint8_t a, uint8_t b) override {
      if (!entered.exchange(true)) left = testsupport::WaitFor([] { return platform::SourceCount() == 0; });
      FakeSynth::ShortMsg(s, a, b);
    }
    std::atomic<bool> entered{false}, left{false};
  } synth;
  auto* stream = new cMidiStream(cMidiFile("burst.mid"), &synth);
  stream->Restart(0);
  std::thread device([] { soundtest::HeadlessAudio::Render(1000); });
  ASSERT_TRUE(testsupport::WaitFor([&] { return synth.entered.load(); }));
  delete stream;
  device.join();
  EXPECT_TRUE(synth.left.load());
  EXPECT_EQ(synth.msgs.size(), 1u);  // the other 999 notes were not sent
  platform::AudioStop();
}

// A source ahead of the stream in the mixer's list: it holds the render
// inside its mix, the stream taken into that render, until the stream's
// deletion has taken it off the list, then looks 300 ms whether the
// deletion ends while the render is still under way.
class HeldRender : public platform::AudioSource {
 public:
  void Mix(float*, int) override {
    if (entered.exchange(true)) return;
    offTheList = testsupport::WaitFor([] { return platform::SourceCount() == 1; });
    deletedMeanwhile = testsupport::WaitFor([this] { return deleted.load(); }, std::chrono::milliseconds(300));
  }
  std::atomic<bool> entered{false}, offTheList{false}, deleted{false}, deletedMeanwhile{false};
};

// A music stream deleted while a render that took it is under way waits for
// the render's end: the render never mixes a stream that is gone.
TEST(MusicStreams, ADeletionWaitsForTheRenderThatTookTheStream) {
  const struct Case {
    const char* name;
    // Makes a stream that plays; gives what deletes it.
    std::function<std::function<void()>(FakeSynth&)> make;
  } cases[] = {
      {"Ogg",
       [](FakeSynth&) -> std::function<void()> {
         cVoxPlayer* player = CreateVox();
         if (!player) return {};
         return [player] { player->Destroy(); };
       }},
      {"MIDI",
       [](FakeSynth& synth) -> std::function<void()> {
         auto* stream = new cMidiStream(cMidiFile("a.mid"), &synth);
         stream->Restart(0);
         return [stream] { delete stream; };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soundtest::HeadlessAudio audio(kRate);
    audio.Write("a.mid", MakeSmf(0, 96, {{0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}}));
    platform::AudioStart();
    HeldRender held;
    platform::AddSource(&held);
    FakeSynth synth;
    const std::function<void()> destroy = c.make(synth);
    ASSERT_TRUE(destroy);
    ASSERT_EQ(platform::SourceCount(), 2u);
    std::thread device([] { soundtest::HeadlessAudio::Render(1000); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return held.entered.load(); }));
    std::thread deleter([&] {
      destroy();
      held.deleted = true;
    });
    deleter.join();
    device.join();
    EXPECT_TRUE(held.offTheList.load());
    EXPECT_FALSE(held.deletedMeanwhile.load()) << "the stream was deleted under the render";
    platform::RemoveSource(&held);
    platform::AudioStop();
  }
}

}  // namespace
