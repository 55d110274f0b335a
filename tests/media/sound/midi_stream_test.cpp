// ctest-label: sound
// A tune opened while the SoundFont still loads: held at its first event,
// then played from there once the synthesiser exists.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/sound/MidiStream.h"
#include "platform/AudioSynth.h"
#include "tests/media/sound/SoundTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

namespace {

// A rate no other test uses, so the synthesiser is built afresh here.
constexpr int kMidiStreamTestRate = 37800;

// Holds the SoundFont's first read until Let(), so a load is under way for
// as long as the test likes.
class HeldLoad {
 public:
  HeldLoad() {
    platform::SetSoundFontReadHookForTest([this] { testsupport::WaitFor([this] { return let_.load(); }); });
  }
  ~HeldLoad() {
    Let();
    platform::WaitMidiSynthLoad();
    platform::SetSoundFontReadHookForTest(nullptr);
  }
  void Let() { let_ = true; }

 private:
  std::atomic<bool> let_{false};
};

TEST(MidiStreamSoundFontLoad, TuneWaitsForTheSynthesiserAndLosesNoEvent) {
  ASSERT_FALSE(platform::SoundFontCandidates().empty()) << "no General MIDI SoundFont installed";
  soundtest::HeadlessAudio audio(kMidiStreamTestRate);
  platform::AudioStart();
  // Program change to 0, then a loud chord for one quarter (0.5 s), then the end.
  audio.Write("bgm/t.mid",
              soundtest::MakeSmf(0, 96, {{0x00, 0xC0, 0x00, 0x00, 0x90, 0x3C, 0x70, 0x00, 0x90, 0x40, 0x70, 0x60,
                                          0x80, 0x3C, 0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0xFF, 0x2F, 0x00}}));
  {
    HeldLoad held;
    cMidiStream tune(cMidiFile("bgm\\t.mid"));
    ASSERT_TRUE(tune.IsOpen());
    tune.Restart(0);
    const size_t first = tune.Position();
    EXPECT_EQ(platform::MidiSynthLoadState(), platform::SynthLoad::Loading);
    for (int block = 0; block < 20; ++block) {
      auto out = soundtest::HeadlessAudio::Render(1024);
      EXPECT_EQ(soundtest::Rms(out.data(), out.size()), 0.0) << block;
    }
    EXPECT_EQ(tune.Position(), first);  // nothing was sent into the void
    EXPECT_EQ(tune.State(), cMidiSequencer::kPlaying);
    held.Let();
    platform::WaitMidiSynthLoad();
    ASSERT_EQ(platform::MidiSynthLoadState(), platform::SynthLoad::Ready);
    // 0.2 s after the tune really starts: the chord sounds.
    auto out = soundtest::HeadlessAudio::Render(kMidiStreamTestRate / 5);
    EXPECT_GT(soundtest::Rms(out.data(), out.size()), 0.01);
    EXPECT_GT(tune.Position(), first);
  }
  platform::AudioStop();
}

TEST(MidiStreamSoundFontLoad, LoadStartsOnceAndTellsEveryCaller) {
  ASSERT_FALSE(platform::SoundFontCandidates().empty()) << "no General MIDI SoundFont installed";
  soundtest::HeadlessAudio audio(kMidiStreamTestRate + 1);
  platform::AudioStart();
  std::vector<std::string> told;
  {
    HeldLoad held;  // the load cannot end meanwhile
    platform::StartMidiSynthLoad([&](const std::string& e) { told.push_back("a" + e); });
    platform::StartMidiSynthLoad([&](const std::string& e) { told.push_back("b" + e); });
    EXPECT_TRUE(told.empty());
  }
  EXPECT_EQ(told, (std::vector<std::string>{"a", "b"}));  // both told once, without an error
  platform::MidiSynth* built = platform::CurrentMidiSynth();
  ASSERT_TRUE(built);
  EXPECT_EQ(built->SampleRate(), kMidiStreamTestRate + 1);
  // Already built: told at once, and nothing is built again.
  platform::StartMidiSynthLoad([&](const std::string& e) { told.push_back("c" + e); });
  EXPECT_EQ(told.back(), "c");
  EXPECT_EQ(platform::CurrentMidiSynth(), built);
  platform::AudioStop();
}

// A SoundFont in the project's bgm folder that cannot be read, a FIFO or
// one over its limit, is named in the log with its reason, and the tune
// plays with the system's SoundFont instead.
TEST(MidiStreamSoundFontLoad, AProjectSoundFontThatIsRefusedIsLoggedWithItsReason) {
  ASSERT_FALSE(platform::SoundFontCandidates().empty()) << "no General MIDI SoundFont installed";
  const struct Case {
    const char* name;
    int rate;  // each case builds the synthesiser afresh
    const char* why;
  } cases[] = {
      {"fifo.sf2", kMidiStreamTestRate + 3, "is a FIFO"},
      {"huge.sf2", kMidiStreamTestRate + 4, "is 268435457 bytes, over the limit of 268435456 bytes for SoundFonts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    soundtest::HeadlessAudio audio(c.rate);
    std::filesystem::create_directories(audio.dir().path() / "bgm");
    const std::string font = (audio.dir().path() / "bgm" / c.name).string();
    if (std::string(c.why) == "is a FIFO")
      ASSERT_EQ(mkfifo(font.c_str(), 0600), 0);
    else
      testsupport::MakeSparseFile(font, (uint64_t{256} << 20) + 1);
    audio.Write("bgm/t.mid",
                soundtest::MakeSmf(0, 96, {{0x00, 0x90, 0x3C, 0x70, 0x60, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00}}));
    platform::AudioStart();
    testsupport::LogCapture log;
    {
      cMidiStream tune(cMidiFile("bgm\\t.mid"));
      ASSERT_TRUE(tune.IsOpen());
      platform::WaitMidiSynthLoad();
      EXPECT_EQ(platform::MidiSynthLoadState(), platform::SynthLoad::Ready);
    }
    const std::string line = "SoundFont " + font + " (" + c.why + ") refused";
    EXPECT_TRUE(testsupport::WaitFor([&] { return log.Text().find(line) != std::string::npos; })) << log.Text();
    platform::AudioStop();
  }
}

// The load's thread belongs to the audio: once the load has told its
// outcome the thread stays until the audio stops, which joins it. An end of
// the process in between (an immediate end, which joins nothing) finds it
// running, never ended and left unjoined (a thread leak to ThreadSanitizer).
TEST(MidiStreamSoundFontLoad, TheLoadsThreadIsKeptUntilTheAudioStops) {
  ASSERT_FALSE(platform::SoundFontCandidates().empty()) << "no General MIDI SoundFont installed";
  soundtest::HeadlessAudio audio(kMidiStreamTestRate + 5);
  platform::AudioStart();
  ASSERT_EQ(testsupport::ThreadsNamed("synth load"), 0);
  std::atomic<int> told{0};
  platform::StartMidiSynthLoad([&](const std::string&) { ++told; });
  ASSERT_TRUE(testsupport::WaitFor([&] { return told.load() == 1; }, std::chrono::minutes(2)));
  EXPECT_EQ(platform::MidiSynthLoadState(), platform::SynthLoad::Ready);
  EXPECT_FALSE(
      testsupport::WaitFor([] { return testsupport::ThreadsNamed("synth load") != 1; }, std::chrono::seconds(1)))
      << "the load's thread ended before the audio stopped";
  // A second tune finds the synthesiser ready and leaves the thread as it is.
  platform::StartMidiSynthLoad([&](const std::string&) { ++told; });
  EXPECT_EQ(told.load(), 2);
  EXPECT_EQ(testsupport::ThreadsNamed("synth load"), 1);
  platform::AudioStop();
  EXPECT_TRUE(testsupport::WaitFor([] { return testsupport::ThreadsNamed("synth load") == 0; }));
}

bool FluidSynthMapped() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("libfluidsynth") != std::string::npos) return true;
  return false;
}

// The synthesiser library is opened by the first build, not at start-up. The
// check runs in a fresh copy of this program, which has opened nothing yet.
TEST(FluidSynthOpening, OpenedByTheFirstSynthesiserNotAtStartUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (FluidSynthMapped()) std::_Exit(2);
        // The mixer's project folder goes before the exit, which runs no destructors.
        const int code = [] {
          soundtest::HeadlessAudio audio(kMidiStreamTestRate + 2);
          platform::AudioStart();
          if (FluidSynthMapped()) return 3;
          platform::StartMidiSynthLoad(nullptr);
          platform::WaitMidiSynthLoad();
          const bool ready = platform::MidiSynthLoadState() == platform::SynthLoad::Ready;
          const bool mapped = FluidSynthMapped();
          platform::AudioStop();
          return !ready ? 4 : !mapped ? 5 : 0;
        }();
        std::_Exit(code);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
