// The longest frame around each kind of save (the options, a story slot, a
// ranking, a replay) on a disk whose flush takes 300 ms, through the
// callers the game uses: written on the game thread inside the frame
// ("Inline", the frame waits for the disk) against handed over to the save
// worker ("Queued"). Frames are paced at 60 per second; the save is made in
// the third of twelve, and each frame runs the save outcomes as the scene
// director's frame wait does. The counter longest_frame_ms is the longest
// time from one frame's start to the next; frame_ms is a frame's time.
//
// The slow flush is this program's own fsync, which every save's flush
// reaches (the libraries are linked in statically): it sleeps, then flushes.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "base/UserFiles.h"
#include "data/DataPaths.h"
#include "data/Option.h"
#include "data/Ranking.h"
#include "data/Replay.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "platform/FileSystem.h"
#include "platform/SaveQueue.h"

namespace {
std::atomic<int> g_flushMs{300};
}  // namespace

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  std::this_thread::sleep_for(std::chrono::milliseconds(g_flushMs.load()));
  return real ? real(fd) : 0;
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(16667);
constexpr int kFrames = 12;
constexpr int kSaveFrame = 2;

// A project folder of its own, the root for the program's run.
const std::filesystem::path& Project() {
  static const std::filesystem::path dir = [] {
    std::filesystem::path d =
        std::filesystem::temp_directory_path() / ("brindle-save-frames-" + std::to_string(getpid()));
    for (const char* sub : {"user_data/story", "user_data/free", "user_data/challenge", "user_data/rpl4"})
      std::filesystem::create_directories(d / sub);
    platform::SetProjectRoot(d.string());
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(Project(), ec);
    });
    return d;
  }();
  return dir;
}

cStage& PlayedStage() {
  static cStage stage = [] {
    cStage s;
    s.m_Width = 40;
    s.m_Height = 15;
    s.m_PlacedCharas.resize(1);
    s.m_PlacedCharas[0].m_Control = 0;
    s.m_PlacedCharas[0].m_GfxIndex = 3;
    cStage copy = s;
    s.LoadFromBytes(copy.SaveToBytes());
    return s;
  }();
  return stage;
}

void SaveOptions() {
  static cOption options;
  SaveUserFile(options, kPathTable[PATH_OPTION]);
}

void SaveStory() {
  static cSaveData save;
  save.SaveStory(0);
}

void SaveRanking() {
  static cRanking ranking;
  ranking.Save(0, "Stage1", 0, 0, 0);
}

void SaveReplay() {
  static cReplay replay;
  static cSaveData start;
  if (replay.Empty())
    for (int i = 0; i < 3600; ++i)
      replay.RecordFrame(static_cast<uint16_t>(i / 60 % 3), static_cast<uint16_t>(i / 90 % 2));
  cStage scalars = PlayedStage();
  replay.SaveFile("user_data\\rpl4\\Stage1.rpl4_791", PlayedStage(), scalars, start);
}

void SaveFrames(benchmark::State& state, void (*save)(), bool inlineSaves) {
  Project();
  platform::SetSavesInline(inlineSaves);
  double longest = 0, longestWork = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
      platform::RunSaveOutcomes();
      if (f == kSaveFrame) save();
      const Clock::time_point worked = Clock::now();
      std::this_thread::sleep_until(std::max(worked, start + kFrame));
      const Clock::time_point next = Clock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(next - start).count());
      longestWork = std::max(longestWork, std::chrono::duration<double, std::milli>(worked - start).count());
      start = next;
    }
    state.PauseTiming();
    platform::WaitForAllSaves(60000);
    platform::RunSaveOutcomes();
    state.ResumeTiming();
  }
  platform::SetSavesInline(false);
  state.counters["longest_frame_ms"] = longest;
  state.counters["longest_work_ms"] = longestWork;
  state.counters["frame_ms"] = std::chrono::duration<double, std::milli>(kFrame).count();
}

#define SAVE_FRAMES(kind)                                                                \
  void kind##_Inline(benchmark::State& s) { SaveFrames(s, Save##kind, true); }           \
  void kind##_Queued(benchmark::State& s) { SaveFrames(s, Save##kind, false); }          \
  BENCHMARK(kind##_Inline)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK(kind##_Queued)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

SAVE_FRAMES(Options)
SAVE_FRAMES(Story)
SAVE_FRAMES(Ranking)
SAVE_FRAMES(Replay)

}  // namespace
