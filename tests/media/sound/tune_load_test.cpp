// ctest-label: sound threads
// Tunes are read and converted on the music manager's loader, beside its
// caller: the caller goes on at once, the tune that plays goes on meanwhile,
// a later request replaces a load, a close ends a conversion at its next
// check, and a tune over its limit is refused with its reason.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "media/sound/BgmManager.h"
#include "platform/AudioOgg.h"
#include "platform/AudioSynth.h"
#include "tests/media/sound/SoundTestSupport.h"
#include "tests/support/Wait.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A rate no other test uses, so the synthesiser is built afresh here.
constexpr int kTuneLoadTestRate = 36000;

// A note a quarter note long, `notes` times, then the end.
Bytes Notes(int notes) {
  Bytes t = {0x00, 0xC0, 0x00};
  for (int i = 0; i < notes; ++i) t.insert(t.end(), {0x00, 0x90, 0x3C, 0x60, 0x60, 0x80, 0x3C, 0x00});
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  return soundtest::MakeSmf(0, 96, {t});
}

// `events` program changes of two bytes each (a delta and a data byte under
// running status).
Bytes ProgramChanges(size_t events) {
  Bytes t = {0x00, 0xC0, 0x05};
  for (size_t i = 0; i < events; ++i) t.insert(t.end(), {0x00, 0x05});
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  return soundtest::MakeSmf(0, 96, {t});
}

class TuneLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ogg_.assign(4, std::string());
    midi_.assign(4, std::string());
    ASSERT_EQ(bgm_.Init(1, &ogg_, &midi_, 4), 1);
  }
  void TearDown() override { bgm_.Release(); }
  void Settle() {
    ASSERT_TRUE(testsupport::WaitFor([this] { return bgm_.LoadIdle(); }));
  }
  std::string Playing() {
    cMidiStream* s = bgm_.m_Midi.m_Streams[0];
    return s && s->State() == cMidiSequencer::kPlaying ? s->m_strName : std::string();
  }

  soundtest::HeadlessAudio audio_{kTuneLoadTestRate};
  cVector<std::string> ogg_, midi_;
  cBgmManager bgm_;
};

// While the loader is held the caller goes on and the old tune sounds on;
// a request made meanwhile replaces the held one, which is never read.
TEST_F(TuneLoad, TheCallerAndTheOldTuneGoOnWhileATuneLoads) {
  ASSERT_FALSE(platform::SoundFontCandidates().empty()) << "no General MIDI SoundFont installed";
  audio_.Write("bgm/a.mid", Notes(64));
  audio_.Write("bgm/c.mid", Notes(2));
  bgm_.SetBgm(0, "bgm\\a.mid");
  bgm_.SetBgm(1, "bgm\\missing.mid");
  bgm_.SetBgm(2, "bgm\\c.mid");
  ASSERT_EQ(bgm_.Play(0, 0, 1, 1), 1);
  Settle();
  platform::WaitMidiSynthLoad();
  ASSERT_EQ(Playing(), "bgm\\a.mid");

  std::atomic<bool> held{false}, release{false};
  bgm_.SetLoadGate([&](const std::atomic<bool>& stop) {
    held = true;
    testsupport::WaitFor([&] { return release.load() || stop.load(); });
  });
  testsupport::LogCapture log;
  ASSERT_EQ(bgm_.Play(0, 1, 1, 1), 1);
  ASSERT_TRUE(testsupport::WaitFor([&] { return held.load(); }));
  // A second of frames: the old tune is sent on through the mixer.
  const size_t before = bgm_.m_Midi.m_Streams[0]->Position();
  for (int frame = 0; frame < 60; ++frame) soundtest::HeadlessAudio::Render(kTuneLoadTestRate / 60);
  EXPECT_GT(bgm_.m_Midi.m_Streams[0]->Position(), before);
  EXPECT_EQ(Playing(), "bgm\\a.mid");
  EXPECT_FALSE(bgm_.LoadIdle());

  ASSERT_EQ(bgm_.Play(0, 2, 0, 1), 1);  // replaces the held request
  release = true;
  Settle();
  EXPECT_EQ(Playing(), "bgm\\c.mid");
  EXPECT_EQ(bgm_.m_nCurrentBgm, 2);
  EXPECT_EQ(log.Text(), "");  // the missing tune was never read
}

// A close (the manager's release) during a conversion ends it at the next
// check, without a tune and without a word in the log.
std::atomic<int> g_probes{0};
std::atomic<bool> g_sawStop{false};

TEST_F(TuneLoad, ACloseDuringAConversionEndsItAtOnce) {
  audio_.Write("bgm/long.mid", ProgramChanges(64 * cMidiFile::kStopCheckEvents));
  bgm_.SetBgm(0, "bgm\\long.mid");
  g_probes = 0;
  g_sawStop = false;
  cMidiFile::SetConvertProbe([](const std::atomic<bool>* stop) {
    if (g_probes++ == 0) g_sawStop = testsupport::WaitFor([stop] { return stop && stop->load(); });
  });
  ASSERT_EQ(bgm_.Play(0, 0, 1, 1), 1);
  ASSERT_TRUE(testsupport::WaitFor([] { return g_probes.load() > 0; }));
  testsupport::LogCapture log;
  bgm_.Release();
  cMidiFile::SetConvertProbe(nullptr);
  EXPECT_TRUE(g_sawStop.load());
  EXPECT_EQ(g_probes.load(), 1);
  EXPECT_EQ(bgm_.m_Midi.m_Streams.size(), 0u);
  EXPECT_EQ(log.Text(), "");
}

// The same for an Ogg tune: a close during its read ends it before its
// next block, without a tune and without a word in the log.
std::atomic<int> g_oggBlocks{0};
std::atomic<bool> g_oggSawStop{false};

TEST_F(TuneLoad, ACloseDuringAnOggReadEndsItAtItsNextBlock) {
  audio_.Write("bgm/long.ogg", Bytes(4 * platform::OggPlayer::kReadBlock, 0x4F));
  bgm_.SetBgm(0, "bgm\\long.ogg");
  g_oggBlocks = 0;
  g_oggSawStop = false;
  platform::OggPlayer::SetReadProbe([](const std::atomic<bool>* stop) {
    if (g_oggBlocks++ == 0) g_oggSawStop = testsupport::WaitFor([stop] { return stop && stop->load(); });
  });
  ASSERT_EQ(bgm_.Play(0, 0, 1, 1), 1);
  ASSERT_TRUE(testsupport::WaitFor([] { return g_oggBlocks.load() > 0; }));
  testsupport::LogCapture log;
  bgm_.Release();
  platform::OggPlayer::SetReadProbe(nullptr);
  EXPECT_TRUE(g_oggSawStop.load());
  EXPECT_EQ(g_oggBlocks.load(), 1);  // no block read after the close
  EXPECT_EQ(log.Text(), "");
}

// A conversion whose stop is already asked for gives no image and no log
// line, whatever the test probe; the same tune converts when not stopped.
TEST_F(TuneLoad, AStoppedConversionEndsWithoutAnImage) {
  audio_.Write("bgm/long.mid", ProgramChanges(4 * cMidiFile::kStopCheckEvents));
  testsupport::LogCapture log;
  const std::atomic<bool> stopped{true}, going{false};
  cMidiFile tune;
  EXPECT_FALSE(tune.Create("bgm\\long.mid", &stopped));
  EXPECT_FALSE(tune.m_lpImage);
  EXPECT_EQ(log.Text(), "");
  EXPECT_TRUE(tune.Create("bgm\\long.mid", &going));
  EXPECT_TRUE(tune.m_lpImage);
}

// A tune one byte over its kind's limit is refused by its size with the
// reason in the log; the manager stays ready and plays the next tune.
TEST_F(TuneLoad, ATuneOverItsLimitIsRefusedWithItsReason) {
  audio_.Write("bgm/c.mid", Notes(2));
  testsupport::MakeSparseFile(audio_.dir().path() / "bgm" / "big.mid", (uint64_t{16} << 20) + 1);
  testsupport::MakeSparseFile(audio_.dir().path() / "bgm" / "big.ogg", (uint64_t{64} << 20) + 1);
  bgm_.SetBgm(0, "bgm\\big.mid");
  bgm_.SetBgm(1, "bgm\\big.ogg");
  bgm_.SetBgm(2, "bgm\\c.mid");
  const struct Case {
    int tune;
    const char* line;
  } cases[] = {
      {0,
       "Midi bgm\\big.mid Create ファイルが開けません (is 16777217 bytes, over the limit of 16777216 bytes for MIDI "
       "tunes)\n"},
      {1, "Ogg bgm\\big.ogg : is 67108865 bytes, over the limit of 67108864 bytes for Ogg tunes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tune);
    testsupport::LogCapture log;
    ASSERT_EQ(bgm_.Play(0, 2, 1, 1), 1);
    Settle();
    ASSERT_EQ(Playing(), "bgm\\c.mid");
    ASSERT_EQ(bgm_.Play(0, c.tune, 1, 1), 1);
    Settle();
    EXPECT_EQ(log.Text(), c.line);
    EXPECT_EQ(bgm_.m_nCurrentBgm, -1);
    EXPECT_EQ(Playing(), "");  // a tune that does not load stops what played
  }
}

}  // namespace
