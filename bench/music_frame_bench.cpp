// What a dense tune costs the frame: a render thread pulls the mixer in
// blocks of 1024 frames at the pace of a 48 kHz device while the game thread,
// every 1/60 s, makes the audio calls a frame makes (an effect started and
// its volume set, the music's state read). The tune is 4 MiB of small events:
// a burst of a million note events at its start, then 0.62 s to its loop.
// "longest_call_ms" is the longest the game thread waited in one frame's
// audio calls; "late_frames" counts frames whose calls took over 4 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "media/sound/MidiStream.h"
#include "platform/Audio.h"
#include "platform/AudioSynth.h"
#include "platform/FileSystem.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 48000;
constexpr int kBlock = 1024;

// Format 0, 96 ticks a quarter at 0.5 s: a million four-byte events at tick
// 0 (note on and off in turn), then 119 ticks (0.62 s) to the end.
std::vector<uint8_t> DenseMidi() {
  std::vector<uint8_t> t;
  constexpr int kEvents = 1 << 20;
  t.reserve(size_t{kEvents} * 4 + 16);
  for (int i = 0; i < kEvents; ++i) {
    const uint8_t key = static_cast<uint8_t>(36 + i % 48);
    t.insert(t.end(), {0x00, static_cast<uint8_t>(i % 2 ? 0x80 : 0x90), key, static_cast<uint8_t>(i % 2 ? 0 : 0x50)});
  }
  t.insert(t.end(), {119, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k'};
  const uint32_t n = static_cast<uint32_t>(t.size());
  f.insert(f.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                     static_cast<uint8_t>(n)});
  f.insert(f.end(), t.begin(), t.end());
  return f;
}

void BM_FrameWithDenseTune(benchmark::State& state) {
  platform::AudioSetHeadless(kRate);
  platform::AudioStart();
  const std::string root = platform::GetProjectRoot();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "brindle-music-frame-bench";
  std::filesystem::create_directories(dir);
  const auto bytes = DenseMidi();
  std::ofstream(dir / "dense.mid", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  platform::SetProjectRoot(dir.string());

  auto pcm = std::make_shared<platform::PcmData>();
  pcm->rate = 22050;
  pcm->samples.assign(2205, 1000);
  const platform::VoiceId effect = platform::CreateVoice(pcm);
  {
    cMidiStream tune(cMidiFile("dense.mid"));
    platform::WaitMidiSynthLoad();
    if (!tune.IsOpen() || platform::MidiSynthLoadState() != platform::SynthLoad::Ready) {
      state.SkipWithError("no tune or no SoundFont");
    } else {
      tune.Restart(1);
      double longest = 0, total = 0;
      int late = 0, frames = 0;
      for (auto _ : state) {
        std::atomic<bool> done{false};
        // The device: one block every 1024/48000 s, late blocks caught up at once.
        std::thread device([&] {
          std::vector<float> out(size_t{kBlock} * 2);
          auto due = Clock::now();
          while (!done.load()) {
            platform::AudioRender(out.data(), kBlock);
            due += std::chrono::microseconds(1000000LL * kBlock / kRate);
            std::this_thread::sleep_until(due);
          }
        });
        const auto start = Clock::now();
        auto next = start;
        while (Clock::now() - start < std::chrono::seconds(4)) {
          const auto t0 = Clock::now();
          platform::VoicePlay(effect);
          platform::VoiceSetVolume(effect, -(frames % 8) * 100);
          benchmark::DoNotOptimize(tune.State());
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
          longest = std::max(longest, ms);
          total += ms;
          late += ms > 4.0;
          ++frames;
          next += std::chrono::microseconds(16667);
          std::this_thread::sleep_until(next);
        }
        done = true;
        device.join();
      }
      state.counters["longest_call_ms"] = longest;
      state.counters["mean_call_ms"] = frames ? total / frames : 0;
      state.counters["late_frames"] = late;
      state.counters["frames"] = frames;
    }
  }
  platform::DestroyVoice(effect);
  platform::SetProjectRoot(root);
  std::filesystem::remove_all(dir);
  platform::AudioStop();
  platform::AudioSetHeadless(0);
}

BENCHMARK(BM_FrameWithDenseTune)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
