// ctest-label: sound
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>

#include "platform/Audio.h"
#include "platform/AudioOgg.h"
#include "platform/AudioSynth.h"
#include "platform/FileSystem.h"
#include "tests/support/TestSupport.h"

namespace {

// The installed General MIDI SoundFont the tests build their fonts from.
const char kDebianFont[] = "/usr/share/sounds/sf2/TimGM6mb.sf2";

uint32_t Le32At(const std::vector<char>& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// The Debian font rewritten with `hole` more bytes of samples, which no
// sample uses and which take no room on the disk: a well-formed SoundFont of
// any size up to 4 GB. With a hole of 0 it is a plain copy.
void WriteSoundFont(const std::filesystem::path& path, uint64_t hole) {
  std::ifstream in(kDebianFont, std::ios::binary);
  const std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(b.size(), 12u);
  ASSERT_EQ(std::string(b.data(), 4), "RIFF");
  std::vector<char> info, pdta, smpl;
  for (size_t at = 12; at + 12 <= b.size();) {
    const uint32_t size = Le32At(b, at + 4);
    const std::string list(b.data() + at + 8, 4);
    const auto whole = std::vector<char>(b.begin() + at, b.begin() + at + 8 + size);
    if (list == "INFO") info = whole;
    if (list == "pdta") pdta = whole;
    if (list == "sdta") {
      ASSERT_EQ(std::string(b.data() + at + 12, 4), "smpl");
      smpl.assign(b.begin() + at + 20, b.begin() + at + 20 + Le32At(b, at + 16));
    }
    at += 8 + size + (size & 1);
  }
  ASSERT_FALSE(info.empty() || pdta.empty() || smpl.empty());
  const uint64_t smplSize = smpl.size() + hole;
  const uint64_t riffSize = 4 + info.size() + 12 + 8 + smplSize + pdta.size();
  ASSERT_LT(riffSize, uint64_t{1} << 32);
  auto le32 = [](uint64_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
  };
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "RIFF" << le32(riffSize) << "sfbk";
  out.write(info.data(), static_cast<std::streamsize>(info.size()));
  out << "LIST" << le32(4 + 8 + smplSize) << "sdta"
      << "smpl" << le32(smplSize);
  out.write(smpl.data(), static_cast<std::streamsize>(smpl.size()));
  out.seekp(static_cast<std::streamoff>(hole), std::ios::cur);
  out.write(pdta.data(), static_cast<std::streamsize>(pdta.size()));
  ASSERT_TRUE(out.good());
}

// Sum of squares of a held note rendered by a fresh synthesiser.
double RenderNote(platform::MidiSynth* synth) {
  synth->ShortMessage(0x90, 60, 100);
  std::vector<float> out(2 * 4800, 0.0f);
  synth->Render(out.data(), 4800);
  synth->SoundOff();
  double sum = 0;
  for (float x : out) sum += static_cast<double>(x) * x;
  return sum;
}

// Loads the synthesiser as a MIDI stream does, and waits for the load to
// tell its outcome: the synthesiser, or null and the reason. The load's
// thread is then joined, as the audio's stop does: a forked child ends
// without that stop, and a thread it leaves unjoined fails it under
// ThreadSanitizer.
platform::MidiSynth* LoadSynth(std::string* error) {
  auto told = std::make_shared<std::promise<std::string>>();
  std::future<std::string> outcome = told->get_future();
  platform::StartMidiSynthLoad([told](const std::string& e) { told->set_value(e); });
  if (outcome.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
    *error = "the load never told its outcome";
    return nullptr;
  }
  platform::WaitMidiSynthLoad();
  *error = outcome.get();
  return error->empty() ? platform::CurrentMidiSynth() : nullptr;
}

// Builds a synthesiser at a rate no other test uses (one built before at the
// same rate would be reused), in the project `root`.
platform::MidiSynth* FreshSynth(const std::filesystem::path& root, int rate, std::string* error) {
  platform::AudioStop();
  platform::AudioSetHeadless(rate);
  platform::AudioStart();
  platform::SetProjectRoot(root.string());
  return LoadSynth(error);
}

class Mixer : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::AudioSetHeadless(rate_);
    EXPECT_FALSE(platform::AudioStart());  // no device, by request
  }
  void TearDown() override {
    for (auto v : voices_) platform::DestroyVoice(v);
    platform::AudioStop();
    platform::AudioSetHeadless(0);
  }
  // Samples as held: s stands for s / 32768.
  platform::VoiceId Voice(int rate, int channels, std::vector<int16_t> samples) {
    auto d = std::make_shared<platform::PcmData>();
    d->rate = rate;
    d->channels = channels;
    d->samples = std::move(samples);
    auto v = platform::CreateVoice(d);
    voices_.push_back(v);
    return v;
  }
  static std::vector<float> Render(int frames) {
    std::vector<float> out(static_cast<size_t>(frames) * 2);
    platform::AudioRender(out.data(), frames);
    return out;
  }
  int rate_ = 48000;
  std::vector<platform::VoiceId> voices_;
};

TEST_F(Mixer, VolumeIsTenToTheVolumeOverTwoThousand) {
  struct Case {
    int volume;
    double gain;
  } cases[] = {
      {0, 1.0},      {-2000, 0.1},  {-4000, 0.01}, {-600, std::pow(10.0, -0.3)}, {-9999, std::pow(10.0, -4.9995)},
      {-10000, 0.0}, {-20000, 0.0}, {500, 1.0}};
  for (const Case& c : cases) EXPECT_NEAR(platform::VolumeToGain(c.volume), c.gain, 1e-7) << c.volume;
  EXPECT_EQ(platform::VolumeToGain(-10000), 0.0f);  // exactly silent
}

TEST_F(Mixer, EqualRatesCopyAndOtherRatesInterpolate) {
  auto same = Voice(48000, 1, {16384, -8192, 4096});
  platform::VoicePlay(same);
  auto out = Render(4);
  EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f, -0.25f, -0.25f, 0.125f, 0.125f, 0, 0}));
  EXPECT_EQ(Render(2), std::vector<float>(4, 0.0f));  // ended, not looping

  // Half the rate: every source frame lasts two output frames, midpoints interpolated.
  auto half = Voice(24000, 2, {0, 16384, 8192, -16384});
  platform::VoicePlay(half);
  out = Render(4);
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.5f, 0.125f, 0.0f, 0.25f, -0.5f, 0.25f, -0.5f}));
}

TEST_F(Mixer, LoopsWrapUntilTheVoiceGoes) {
  auto v = Voice(48000, 1, {-32768, 16384});
  platform::VoicePlay(v, true);
  auto out = Render(5);
  EXPECT_FLOAT_EQ(out[0], -1.0f);
  EXPECT_FLOAT_EQ(out[1], -1.0f);
  EXPECT_FLOAT_EQ(out[2], 0.5f);
  EXPECT_FLOAT_EQ(out[4], -1.0f);  // frame 2 is frame 0 again
  EXPECT_FLOAT_EQ(out[8], -1.0f);
  platform::DestroyVoice(v);
  EXPECT_EQ(Render(1), std::vector<float>(2, 0.0f));
}

TEST_F(Mixer, DuplicatesShareSamplesButNotState) {
  auto a = Voice(48000, 1, {8192, 8192, 16384, 16384});
  platform::VoiceSetVolume(a, -2000);
  auto b = platform::DuplicateVoice(a);
  voices_.push_back(b);
  EXPECT_EQ(platform::VoiceGetVolume(b), -2000);
  platform::VoiceSetVolume(b, 0);
  platform::VoicePlay(a);
  Render(2);
  platform::VoicePlay(b);
  // a goes on at its frame 2 (0.5 at -20 dB), b starts at its frame 0.
  auto out = Render(1);
  EXPECT_NEAR(out[0], 0.05f + 0.25f, 1e-6);
  EXPECT_EQ(platform::DuplicateVoice(999999), 0u);
  EXPECT_EQ(platform::CreateVoice(nullptr), 0u);
  EXPECT_EQ(platform::CreateVoice(std::make_shared<platform::PcmData>()), 0u);
}

TEST_F(Mixer, MissingOrBrokenOggFilesDoNotLoad) {
  platform::OggPlayer p;
  EXPECT_FALSE(p.Load("/nonexistent/x.ogg"));
  p.Play();  // nothing loaded: nothing sounds
  EXPECT_EQ(Render(4), std::vector<float>(8, 0.0f));
}

TEST_F(Mixer, SoundFontSearchFindsTheInstalledGeneralMidiFont) {
  auto fonts = platform::SoundFontCandidates();
  ASSERT_FALSE(fonts.empty());
  std::string error;
  auto* synth = LoadSynth(&error);
  ASSERT_TRUE(synth) << error;
  EXPECT_EQ(synth->SampleRate(), rate_);
  EXPECT_EQ(LoadSynth(&error), synth);  // loaded once
  synth->ShortMessage(0x90, 60, 100);
  std::vector<float> out(2 * 4800, 0.0f);
  synth->Render(out.data(), 4800);
  double sum = 0;
  for (float x : out) sum += x * x;
  EXPECT_GT(sum, 0.0);
  synth->SoundOff();
}

// The project's SoundFont is read through the checked descriptor alone and
// plays: a note renders to samples that are not silent.
TEST_F(Mixer, AProjectSoundFontLoadsThroughItsCheckedDescriptorAndPlays) {
  testsupport::TempDir project;
  WriteSoundFont(project.path() / "bgm" / "mine.sf2", 0);
  EXPECT_EQ(testsupport::RunInChild([&] {
              std::string error;
              platform::MidiSynth* synth = FreshSynth(project.path(), 32000, &error);
              if (!synth) return 1;
              if (platform::LoadedSoundFont() != (project.path() / "bgm" / "mine.sf2").string()) return 2;
              if (!platform::SoundFontRefusals().empty()) return 3;
              return RenderNote(synth) > 0.0 ? 0 : 4;
            }),
            0);
}

// A well-formed SoundFont of 4 GB, nearly all hole, is refused by its size at
// once, nothing read of it; the next SoundFont is loaded instead, and the
// refusal names the file and its size.
TEST_F(Mixer, AHugeProjectSoundFontIsRefusedBySizeAtOnce) {
  testsupport::TempDir project;
  const uint64_t size4GB = 4000000000;
  const auto font = project.path() / "bgm" / "huge.sf2";
  WriteSoundFont(font, size4GB - std::filesystem::file_size(kDebianFont));
  const uint64_t size = std::filesystem::file_size(font);
  EXPECT_EQ(testsupport::RunInChild([&] {
              std::string error;
              platform::MidiSynth* synth = FreshSynth(project.path(), 24000, &error);
              if (!synth) return 1;
              if (platform::LoadedSoundFont() == font.string()) return 2;
              const auto refusals = platform::SoundFontRefusals();
              if (refusals.empty() || refusals[0] != font.string() + " (is " + std::to_string(size) +
                                                         " bytes, over the limit of 268435456 bytes for SoundFonts)")
                return 3;
              return RenderNote(synth) > 0.0 ? 0 : 4;
            }),
            0);
}

// A project SoundFont that is a symbolic link loop is tried and refused by
// its name and reason, never passed over unnamed; the next SoundFont plays.
TEST_F(Mixer, AProjectSoundFontThatIsALinkLoopIsRefusedByName) {
  testsupport::TempDir project;
  std::filesystem::create_directories(project.path() / "bgm");
  const auto font = project.path() / "bgm" / "loop.sf2";
  std::filesystem::create_symlink(font, font);
  EXPECT_EQ(
      testsupport::RunInChild([&] {
        std::string error;
        platform::MidiSynth* synth = FreshSynth(project.path(), 22050, &error);
        if (!synth) return 1;
        if (platform::LoadedSoundFont() == font.string()) return 2;
        if (platform::SoundFontRefusals() != std::vector<std::string>{font.string() + " (is a symbolic link loop)"})
          return 3;
        return RenderNote(synth) > 0.0 ? 0 : 4;
      }),
      0);
}

// A stop asked for while a SoundFont is read fails the load at its next read:
// no synthesiser, "loading stopped", and no further SoundFont is tried.
TEST_F(Mixer, AStopDuringTheSoundFontLoadFailsIt) {
  testsupport::TempDir project;
  WriteSoundFont(project.path() / "bgm" / "mine.sf2", 0);
  EXPECT_EQ(testsupport::RunInChild([&] {
              int reads = 0;
              platform::SetSoundFontReadHookForTest([&] {
                if (++reads == 1) platform::StopMidiSynthLoad();
              });
              std::string error;
              platform::MidiSynth* synth = FreshSynth(project.path(), 16000, &error);
              platform::SetSoundFontReadHookForTest(nullptr);
              if (synth) return 1;
              if (error.rfind("loading stopped", 0) != 0) return 2;
              if (!platform::LoadedSoundFont().empty()) return 3;
              return reads == 1 ? 0 : 4;
            }),
            0);
}

TEST_F(Mixer, AProjectSoundFontComesFirst) {
  testsupport::TempDir project;
  testsupport::WriteFileBytes(project.path() / "bgm" / "zz.SF2", {1});
  testsupport::WriteFileBytes(project.path() / "bgm" / "mine.sf2", {1});
  testsupport::WriteFileBytes(project.path() / "bgm" / "notes.txt", {1});
  std::vector<std::string> fonts;
  {
    testsupport::ProjectRootScope root(project.path());
    fonts = platform::SoundFontCandidates();
  }
  ASSERT_GE(fonts.size(), 2u);
  EXPECT_EQ(fonts[0], (project.path() / "bgm" / "mine.sf2").string());
  EXPECT_NE(fonts[1].find("/usr/share/"), std::string::npos);  // then the installed ones
  EXPECT_EQ(std::count_if(fonts.begin(), fonts.end(), [](const std::string& f) { return f.find("zz.SF2") != f.npos; }),
            0);
}

}  // namespace
