// ctest-label: sound
#include <gtest/gtest.h>

#include <filesystem>

#include "media/sound/DSound.h"
#include "platform/Audio.h"
#include "tests/media/sound/SoundTestSupport.h"

namespace {

using soundtest::HeadlessAudio;
using soundtest::MakeWav;
using soundtest::WavSpec;

const std::string kBadFormat =
    "の読み込みに失敗しました…\n対応していない形式か、不正なwavファイルです。\n"
    "本ソフトではPCM形式のみ再生できます。\n";
const std::string kNotPcm =
    "の読み込みに失敗しました…\nPCM形式以外の形式です。\n本ソフトではPCM形式のみ再生できます。\n";
const std::string kBadFile = "の読み込みに失敗しました…\n不正なファイルです。\n";
const std::string kFailedWith = "の読み込みに失敗しました！ (";

// Starts the layer on a headless mixer and ends it with the test.
class DSound : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(DS_Init(nullptr, 22050, 8, 1)); }
  void TearDown() override { DS_End(); }
  HeadlessAudio audio_{22050};
  // The layer keeps pointers to the tables until DS_End, as to the application's.
  cVector<DSDATA> entries;
  cVector<DSSOUNDDEF> defs;
};

struct WavCase {
  const char* name;
  WavSpec spec;
  bool loads;
  std::string log;  // after "x.wav " on the first line; empty: nothing
  size_t dataBytes;
  // Why it is refused, with the offset of the chunk at fault (the format
  // chunk starts at byte 12, the data chunk after its 16 bytes at 36).
  std::string why = {};
};

WavSpec With(std::function<void(WavSpec&)> f) {
  WavSpec s;
  f(s);
  return s;
}

void PrintTo(const WavCase& c, std::ostream* os) { *os << c.name; }

class WavAcceptance : public DSound, public ::testing::WithParamInterface<WavCase> {};

TEST_P(WavAcceptance, LoadsOrRefusesWithTheExactLogText) {
  const WavCase& c = GetParam();
  audio_.Write("x.wav", MakeWav(c.spec));
  testsupport::LogCapture log;
  WAVEDATA wave;
  std::string why = "unchanged";
  EXPECT_EQ(DS_LoadWave("x.wav", wave, &why), c.loads);
  EXPECT_EQ(log.Text(), c.log.empty() ? "" : "x.wav " + c.log);
  if (c.loads) {
    EXPECT_EQ(wave.data.size(), c.dataBytes);
    EXPECT_EQ(why, "unchanged");
  } else {
    EXPECT_EQ(why, c.why);
  }

  // Through a buffer a refusal adds the general failure line, with why.
  testsupport::LogCapture log2;
  DSBUFFER b = 0;
  EXPECT_EQ(DS_CreateBuffer(&b, "x.wav"), c.loads);
  EXPECT_EQ(log2.Text(),
            c.loads ? "" : (c.log.empty() ? "" : "x.wav " + c.log) + "x.wav " + kFailedWith + c.why + ")\n");
  platform::DestroyVoice(b);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WavAcceptance,
    ::testing::Values(
        WavCase{"fmt16", WavSpec{}, true, "", 4},
        WavCase{"fmt18", With([](WavSpec& s) { s.fmtSize = 18; }), true, "", 4},
        WavCase{"fmt20", With([](WavSpec& s) { s.fmtSize = 20; }), false, kBadFormat, 0,
                "format chunk of 20 bytes, not 16 or 18, at byte 12"},
        WavCase{"fmt14", With([](WavSpec& s) { s.fmtSize = 14; }), false, kBadFormat, 0,
                "format chunk of 14 bytes, not 16 or 18, at byte 12"},
        WavCase{"adpcm", With([](WavSpec& s) { s.formatTag = 2; }), false, kNotPcm, 0,
                "format 2 is not PCM, at byte 12"},
        WavCase{"float", With([](WavSpec& s) {
                  s.formatTag = 3;
                  s.bits = 32;
                }),
                false, kNotPcm, 0, "format 3 is not PCM, at byte 12"},
        WavCase{"bits24", With([](WavSpec& s) {
                  s.bits = 24;
                  s.samples.resize(6);
                }),
                false, kBadFormat, 0, "unplayable PCM format (channels 1, bits 24, rate 22050, block 3), at byte 12"},
        WavCase{"channels3", With([](WavSpec& s) {
                  s.channels = 3;
                  s.samples.resize(6);
                }),
                false, kBadFormat, 0, "unplayable PCM format (channels 3, bits 8, rate 22050, block 3), at byte 12"},
        WavCase{"rate0", With([](WavSpec& s) { s.rate = 0; }), false, kBadFormat, 0,
                "unplayable PCM format (channels 1, bits 8, rate 0, block 1), at byte 12"},
        WavCase{"noData", With([](WavSpec& s) { s.withData = false; }), false, "", 0, "no data chunk"},
        WavCase{"emptyData", With([](WavSpec& s) { s.samples.clear(); }), false, "", 0, "empty data chunk, at byte 36"},
        WavCase{"truncatedData", With([](WavSpec& s) { s.declaredData = 1000; }), true, "", 4},
        WavCase{"truncated16bit", With([](WavSpec& s) {
                  s.bits = 16;
                  s.samples = {1, 2, 3, 4, 5};
                }),
                true, "", 4},
        WavCase{"stereo16", With([](WavSpec& s) {
                  s.bits = 16;
                  s.channels = 2;
                  s.samples.assign(8, 0);
                }),
                true, "", 8},
        WavCase{"notWave", With([](WavSpec& s) { s.form = "AVI "; }), false, kBadFile, 0, "no RIFF WAVE chunk"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DSound, GarbageAndMissingFilesAreRefused) {
  audio_.Write("junk.wav", {'R', 'I', 'F'});
  testsupport::LogCapture log;
  WAVEDATA wave;
  EXPECT_FALSE(DS_LoadWave("junk.wav", wave));
  EXPECT_FALSE(DS_LoadWave("missing.wav", wave));
  // Only the unreadable-format line for the garbage; a missing file says nothing here.
  EXPECT_EQ(log.Text(), "junk.wav " + kBadFile);
}

// A sound the data names no file for is told as unnamed, with that reason;
// a named one that is missing is told by its name.
TEST_F(DSound, ASoundWithoutAFileNameIsToldAsSuch) {
  const struct {
    const char* path;
    const char* line;  // UTF-8
  } cases[] = {
      {"", "(unnamed) の読み込みに失敗しました！ (no file name given)"},
      {"wave\\gone.wav", "wave\\gone.wav の読み込みに失敗しました！ (missing)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    testsupport::LogCapture log;
    DSBUFFER b = 0;
    EXPECT_FALSE(DS_CreateBuffer(&b, c.path));
    EXPECT_EQ(log.Text(), std::string(c.line) + "\n");
  }
}

TEST_F(DSound, ChunkSizesPastTheFileStayInBounds) {
  // A chunk before "fmt " claiming 4 GB, and a RIFF size far past the end.
  std::vector<uint8_t> f;
  soundtest::Tag(f, "RIFF");
  soundtest::Le32(f, 0xFFFFFFF0u);
  soundtest::Tag(f, "WAVE");
  soundtest::Tag(f, "LIST");
  soundtest::Le32(f, 0xFFFFFF00u);
  f.resize(f.size() + 10, 0);
  audio_.Write("big.wav", f);
  WAVEDATA wave;
  EXPECT_FALSE(DS_LoadWave("big.wav", wave));
}

TEST_F(DSound, EveryDebianSoundEffectLoads) {
  std::string media = testsupport::TestMediaDir();
  if (media.empty()) GTEST_SKIP() << "BRINDLE_TEST_MEDIA not set";
  auto sfx = std::filesystem::path(media) / "pekka-kana-2-data";
  ASSERT_TRUE(std::filesystem::exists(sfx));
  testsupport::ProjectRootScope root(sfx);
  testsupport::LogCapture log;
  int count = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(sfx)) {
    if (e.path().extension() != ".wav") continue;
    std::string rel = std::filesystem::relative(e.path(), sfx).string();
    for (char& c : rel)
      if (c == '/') c = '\\';
    WAVEDATA wave;
    ASSERT_TRUE(DS_LoadWave(rel, wave)) << rel;
    EXPECT_EQ(wave.format.wBitsPerSample, 8) << rel;
    EXPECT_EQ(wave.format.nChannels, 1) << rel;
    EXPECT_EQ(wave.format.nSamplesPerSec, 22050u) << rel;
    DSDATA entry;
    ASSERT_TRUE(DS_CreateSound(entry, rel, 2, -500)) << rel;
    EXPECT_EQ(platform::VoiceGetVolume(entry.buffers[1]), -500);
    DS_ReleaseSound(entry);
    ++count;
  }
  EXPECT_GT(count, 50);
  EXPECT_EQ(log.Text(), "");
}

// A one-frame click at full scale: easy to find in the mix.
std::vector<uint8_t> Click(uint8_t value, size_t frames = 8) {
  WavSpec s;
  s.samples.assign(frames, 128);
  s.samples[0] = value;
  return MakeWav(s);
}

TEST_F(DSound, RoundRobinOverThreeBuffersAndOverlappingPlaysAddUp) {
  audio_.Write("click.wav", Click(192));  // +0.5
  entries.resize(1);
  defs.resize(1);
  defs[0].path = "click.wav";
  defs[0].count = 3;
  ASSERT_EQ(DS_LoadSounds(entries, defs, 0), 1);
  ASSERT_EQ(entries[0].count, 3);
  ASSERT_EQ(entries[0].buffers.size(), 3u);
  EXPECT_EQ(entries[0].name, "click.wav");

  std::vector<int> used;
  for (int i = 0; i < 4; ++i) {
    used.push_back(entries[0].next);
    DS_Play(entries[0], 0);
  }
  EXPECT_EQ(used, (std::vector<int>{0, 1, 2, 0}));
  // Buffer 0 was restarted by the fourth play; all three sound at once.
  auto out = HeadlessAudio::Render(4);
  EXPECT_FLOAT_EQ(out[0], 1.5f);  // three clicks on the same frame
  EXPECT_FLOAT_EQ(out[1], 1.5f);
  EXPECT_FLOAT_EQ(out[2], 0.0f);
}

TEST_F(DSound, PlaysStartedAtDifferentTimesOverlap) {
  WavSpec s;
  s.samples = {192, 128, 160, 128, 128, 128};  // +0.5, 0, +0.25
  audio_.Write("two.wav", MakeWav(s));
  DSDATA e;
  ASSERT_TRUE(DS_CreateSound(e, "two.wav", 2, 0));
  DS_Play(e, 0);
  HeadlessAudio::Render(2);
  DS_Play(e, 0);
  auto out = HeadlessAudio::Render(3);
  EXPECT_FLOAT_EQ(out[0], 0.75f);  // the first play's third frame plus the second's first
  EXPECT_FLOAT_EQ(out[2], 0.0f);
  EXPECT_FLOAT_EQ(out[4], 0.25f);
  DS_ReleaseSound(e);
}

// Sounds are held as 16-bit samples (an 8-bit sample v as (v - 128) * 256)
// and mix to exactly the values the file's samples stand for: 8-bit v as
// (v - 128) / 128, 16-bit s as s / 32768, worked by hand below. Each sound
// counts its held bytes against the budget until it is released.
TEST_F(DSound, SamplesAreHeldAsSixteenBitsAndMixExactly) {
  struct Case {
    const char* name;
    uint16_t bits, channels;
    uint32_t rate;
    std::vector<uint8_t> samples;
    uint64_t heldBytes;
    std::vector<float> mixed;  // stereo frames, from the first
  } cases[] = {
      {"8-bit mono",
       8,
       1,
       22050,
       {0, 64, 128, 192, 255},
       10,
       {-1.0f, -1.0f, -0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.9921875f, 0.9921875f, 0.0f, 0.0f}},
      // -32768, 32767 | -1, 1
      {"16-bit stereo",
       16,
       2,
       22050,
       {0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF, 0x01, 0x00},
       8,
       {-1.0f, 32767.0f / 32768, -1.0f / 32768, 1.0f / 32768, 0.0f, 0.0f}},
      // Half the mixer's rate: the frame between two is their midpoint
      // (-0.5 and +0.5 give 0); the last frame is held for its two frames.
      {"8-bit at half rate", 8, 1, 11025, {64, 192}, 4, {-0.5f, -0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WavSpec spec;
    spec.bits = c.bits;
    spec.channels = c.channels;
    spec.rate = c.rate;
    spec.samples = c.samples;
    audio_.Write("s.wav", MakeWav(spec));
    const uint64_t before = platform::SoundMemoryInUse();
    DSDATA e;
    ASSERT_TRUE(DS_CreateSound(e, "s.wav", 1, 0));
    EXPECT_EQ(platform::SoundMemoryInUse(), before + c.heldBytes);
    DS_Play(e, 0);
    EXPECT_EQ(HeadlessAudio::Render(static_cast<int>(c.mixed.size() / 2)), c.mixed);
    DS_ReleaseSound(e);
    EXPECT_EQ(platform::SoundMemoryInUse(), before);
  }
}

// Past the budget of all sounds a sound is refused like a missing one: the
// log names the file and the reason, and the slot stays silent. A sound that
// still fits loads.
TEST_F(DSound, ASoundBeyondTheBudgetOfAllSoundsIsRefusedWithItsReason) {
  const uint64_t inUse = platform::SoundMemoryInUse();
  ASSERT_LT(inUse, platform::kSoundMemoryBudget);
  platform::PcmData filler;  // all but 4 bytes of the budget
  ASSERT_TRUE(filler.Claim((platform::kSoundMemoryBudget - inUse - 4) / 2, nullptr));
  WavSpec spec;
  spec.bits = 16;
  spec.samples = {1, 0, 2, 0, 3, 0};  // three samples: 6 bytes held
  audio_.Write("big.wav", MakeWav(spec));
  spec.samples.resize(4);  // two: 4 bytes
  audio_.Write("small.wav", MakeWav(spec));
  testsupport::LogCapture log;
  DSDATA big, small;
  EXPECT_FALSE(DS_CreateSound(big, "big.wav", 1, 0));
  EXPECT_TRUE(big.buffers.empty());
  EXPECT_EQ(log.Text(), "big.wav " + kFailedWith +
                            "its samples take 6 bytes, over what is left of the budget of 268435456 bytes for all "
                            "sounds (268435452 in use))\n");
  EXPECT_TRUE(DS_CreateSound(small, "small.wav", 1, 0));
  EXPECT_EQ(platform::SoundMemoryInUse(), platform::kSoundMemoryBudget);
  DS_ReleaseSound(small);
}

TEST_F(DSound, CursorSoundPlaysOncePerMovingAxis) {
  audio_.Write("c.wav", Click(192));
  entries.resize(1);
  defs.resize(1);
  defs[0] = {"c.wav", 4, 0, 0};
  DS_LoadSounds(entries, defs, 0);
  struct Case {
    uint16_t bits;
    int axes;
    int plays;
  } cases[] = {{1, 1, 1}, {2, 1, 1}, {4, 1, 0}, {4, 2, 1}, {8, 2, 1}, {1, 2, 0}, {1 | 4, 3, 2}, {0, 3, 0}};
  for (const Case& c : cases) {
    entries[0].next = 0;
    DS_PlayCursor(c.bits, c.axes, 0);
    EXPECT_EQ(entries[0].next, c.plays) << c.bits << " " << c.axes;
  }
}

TEST_F(DSound, SetVolumeClampsAndAddsRelativeVolumes) {
  audio_.Write("c.wav", Click(192));
  DSDATA e;
  ASSERT_TRUE(DS_CreateSound(e, "c.wav", 2, 0));
  struct Case {
    int start, volume, relative, expected;
  } cases[] = {
      {-10000, -2000, 1, -10000}, {0, 300, 0, 0},    {-1000, -500, 1, -1500}, {-1000, -500, 0, -500},
      {-9000, -2000, 1, -10000},  {-100, 300, 1, 0}, {0, -20000, 0, -10000},  {-3000, 0, 1, -3000},
  };
  for (const Case& c : cases) {
    DS_SetVolume(e, 1, c.start, 0);
    EXPECT_EQ(DS_SetVolume(e, 1, c.volume, c.relative), c.expected);
    EXPECT_EQ(platform::VoiceGetVolume(e.buffers[1]), c.expected);
  }
  EXPECT_EQ(platform::VoiceGetVolume(e.buffers[0]), 0);  // the other buffer is untouched
  EXPECT_EQ(DS_SetVolume(e, 2, -100, 0), 0);             // no such buffer
  DS_ReleaseSound(e);
}

TEST_F(DSound, VolumeIsAGainInHundredthsOfADecibel) {
  audio_.Write("c.wav", Click(255, 4));
  DSDATA e;
  ASSERT_TRUE(DS_CreateSound(e, "c.wav", 1, 0));
  for (int v : {0, -600, -2000, -9999, -10000}) {
    DS_SetVolume(e, 0, v, 0);
    DS_Play(e, 0);
    auto out = HeadlessAudio::Render(1);
    float expected = v <= -10000 ? 0.0f : static_cast<float>(127.0 / 128.0 * std::pow(10.0, v / 2000.0));
    EXPECT_NEAR(out[0], expected, 1e-6) << v;
  }
  EXPECT_EQ(HeadlessAudio::Render(1)[0], 0.0f);
  DS_ReleaseSound(e);
}

TEST_F(DSound, OptionVolumesZeroAndTenAtLoad) {
  audio_.Write("a.wav", Click(192));
  audio_.Write("b.wav", Click(192));
  auto load = [this](int volume) {
    entries.assign(2, DSDATA{});
    defs.assign(2, DSSOUNDDEF{});
    defs[0] = {"a.wav", 2, -700, 0};
    defs[1] = {"b.wav", 3, 0, 0};
    DS_LoadSounds(entries, defs, volume);
  };
  // Option 0 -> -10000: every buffer silent.
  load(-10000);
  for (auto& e : entries)
    for (int b = 0; b < e.count; ++b) EXPECT_EQ(platform::VoiceGetVolume(e.buffers[static_cast<size_t>(b)]), -10000);
  DS_Play(entries[0], 0);
  EXPECT_EQ(HeadlessAudio::Render(1)[0], 0.0f);
  for (auto& e : entries) DS_ReleaseSound(e);

  // Option 10 -> 0: each sound at its own volume.
  load(0);
  for (int b = 0; b < 2; ++b) EXPECT_EQ(platform::VoiceGetVolume(entries[0].buffers[static_cast<size_t>(b)]), -700);
  for (int b = 0; b < 3; ++b) EXPECT_EQ(platform::VoiceGetVolume(entries[1].buffers[static_cast<size_t>(b)]), 0);
}

TEST_F(DSound, LoadSoundsSkipsLoadedEntriesAndRefusesBufferCountsBelowOne) {
  audio_.Write("a.wav", Click(192));
  entries.resize(3);
  defs.resize(3);
  defs[0] = {"a.wav", 1, 0, 0};
  defs[1] = {"a.wav", 0, 0, 0};
  defs[2] = {"a.wav", -3, 0, 0};
  testsupport::LogCapture log;
  DS_LoadSounds(entries, defs, 0);
  EXPECT_EQ(entries[0].count, 1);
  EXPECT_TRUE(entries[1].buffers.empty());
  EXPECT_TRUE(entries[2].buffers.empty());
  EXPECT_EQ(log.Lines().size(), 2u);
  DSBUFFER first = entries[0].buffers[0];
  size_t voices = platform::VoiceCount();
  DS_LoadSounds(entries, defs, 0);
  EXPECT_EQ(entries[0].buffers[0], first);
  EXPECT_EQ(platform::VoiceCount(), voices);
  DS_Play(entries[1], 0);  // an unloaded entry plays nothing
}

TEST_F(DSound, EndReleasesEveryBuffer) {
  audio_.Write("a.wav", Click(192));
  size_t before = platform::VoiceCount();
  entries.resize(2);
  defs.assign(2, DSSOUNDDEF{"a.wav", 3, 0, 0});
  DS_LoadSounds(entries, defs, 0);
  EXPECT_EQ(platform::VoiceCount(), before + 6);
  DS_End();
  EXPECT_EQ(platform::VoiceCount(), before);
  EXPECT_TRUE(entries[0].buffers.empty());
}

// A sound named in a data file with line breaks in its name leaves one
// line in the log, the breaks escaped: the name cannot write lines of its own.
TEST_F(DSound, ASoundNameWithLineBreaksGivesOneEscapedLine) {
  testsupport::LogCapture log;
  DSBUFFER b = 0;
  EXPECT_FALSE(DS_CreateBuffer(&b, "x\necho evil\n#.wav"));
  const std::vector<std::string> lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u) << log.Text();
  EXPECT_EQ(lines[0].rfind("x\\necho evil\\n#.wav " + kFailedWith, 0), 0u) << lines[0];
}

TEST(DSoundLifecycle, EverythingIsANoOpWithoutInitAndEndWorksWithoutLoad) {
  HeadlessAudio audio;
  audio.Write("a.wav", {});
  DSDATA e;
  EXPECT_TRUE(DS_CreateSound(e, "a.wav", 2, 0));  // success, nothing loaded
  EXPECT_TRUE(e.buffers.empty());
  DSBUFFER b = 0;
  EXPECT_TRUE(DS_CreateBuffer(&b, "a.wav"));
  EXPECT_EQ(DS_SetVolume(e, 0, -100, 0), 0);
  DS_Play(e, 0);
  DS_End();

  ASSERT_TRUE(DS_Init(nullptr, 22050, 8, 1));
  EXPECT_TRUE(platform::AudioIsStarted());
  DS_End();  // no DS_LoadSounds in between
  EXPECT_FALSE(platform::AudioIsStarted());
  EXPECT_EQ(DS_SetVolume(e, 0, -100, 0), 0);
}

}  // namespace

namespace {

TEST(DSoundNoDevice, RunsSilentlyWithOneLogLine) {
  const char* d = std::getenv("SDL_AUDIODRIVER");
  std::string previous = d ? d : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testsupport::ProjectFolder dir;
  testsupport::WriteFileBytes(dir.path() / "a.wav", MakeWav(WavSpec{}));
  testsupport::LogCapture log;
  {
    cVector<DSDATA> entries(1);
    cVector<DSSOUNDDEF> defs(1, DSSOUNDDEF{"a.wav", 2, 0, 0});
    for (int run = 0; run < 2; ++run) {
      ASSERT_TRUE(DS_Init(nullptr, 22050, 8, 1));
      EXPECT_NE(platform::AudioError(), "");  // no device opened
      DS_LoadSounds(entries, defs, 0);
      EXPECT_EQ(entries[0].count, 2);
      DS_Play(entries[0], 0);
      DS_PlayCursor(1, 1, 0);
      DS_End();
    }
  }
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("Sound : no audio device", 0), 0u) << lines[0];
  if (previous.empty())
    unsetenv("SDL_AUDIODRIVER");
  else
    setenv("SDL_AUDIODRIVER", previous.c_str(), 1);
}

}  // namespace
