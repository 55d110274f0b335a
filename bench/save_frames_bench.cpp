// The frames around a save and a read-back of the saved file, through the
// scene director's real frame (its pacing at 60 frames a second, the
// sample's first stage played and drawn by the play scene in the DirectDraw
// personality, the present), on a disk whose flush takes 300 ms. Each run is
// twelve frames: the save is made in the third frame and read back two
// frames later (the story slot list, the options, the ranking, the replay
// file), as the game does after a save. "NoSave" is the same loop without
// either, the baseline; "Inline" writes the save on the game thread inside
// the frame (SetSavesInline, the frame waits for the disk); "Queued" hands
// it to the save worker. Counters: longest_frame_ms, from one frame's start
// to the next, of all twelve; save_frame_ms and read_frame_ms, of the frame
// that saves and the one that reads back.
//
// The slow flush is this program's own fsync, which every save's flush
// reaches (the libraries are linked in statically): it sleeps, then flushes.
// The sample project is BRINDLE_SAMPLE_PROJECT when set, else one written by
// tools/make-sample-project of the same build into a temporary folder.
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

#include "app/frame/SceneDirector.h"
#include "base/UserFiles.h"
#include "bench/BenchSample.h"
#include "data/DataPaths.h"
#include "data/Option.h"
#include "data/Ranking.h"
#include "data/Replay.h"
#include "data/SaveData.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/SaveQueue.h"
#include "tests/app/play/stage_draw_fixture.h"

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

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kFrames = 12;
constexpr int kSaveFrame = 2;
constexpr int kReadFrame = kSaveFrame + 2;

// The sample project with the folders the saves go to.
const std::string& SampleProject() {
  static const std::string dir = [] {
    const std::string& made = bench::BenchSampleProject();
    if (!made.empty())
      for (const char* sub : {"user_data/story", "user_data/free", "user_data/challenge", "user_data/rpl4"})
        fs::create_directories(fs::path(made) / sub);
    return made;
  }();
  return dir;
}

// One kind of save and the read of the same file the game makes after it.
struct SaveKind {
  std::function<void()> save;
  std::function<void()> readBack;
};

SaveKind Options() {
  return {[] {
            static cOption options;
            SaveUserFile(options, kPathTable[PATH_OPTION]);
          },
          [] {
            cOption options;
            LoadUserFile(options, kPathTable[PATH_OPTION]);
          }};
}

SaveKind Story() {
  return {[] {
            static cSaveData save;
            save.SaveStory(0);
          },
          [] { ScanStorySlots(StorySlots); }};
}

SaveKind Ranking() {
  return {[] {
            static cRanking ranking;
            ranking.Save(0, "Stage1", 0, 0, 0);
          },
          [] {
            cRanking ranking;
            ranking.Load(0, "Stage1", 0, 0, 0);
          }};
}

constexpr char kReplayPath[] = "user_data\\rpl4\\Stage1.rpl4_791";

SaveKind ReplayKind() {
  return {[] {
            static cReplay replay;
            static cSaveData start;
            if (replay.Empty())
              for (int i = 0; i < 3600; ++i)
                replay.RecordFrame(static_cast<uint16_t>(i / 60 % 3), static_cast<uint16_t>(i / 90 % 2));
            cStage scalars = Stage;
            replay.SaveFile(kReplayPath, Stage, scalars, start);
          },
          [] {
            std::vector<unsigned char> bytes;
            platform::ReadWholeFile(kReplayPath, bytes, platform::FileKind::Record);
          }};
}

// The director's play scene: the stage run's play frame, with the save and
// the read-back in their frames.
class BenchScene : public cScene {
 public:
  BenchScene(playdraw::StageRun& run, const SaveKind* kind, int& frame) : run_(run), kind_(kind), frame_(frame) {}
  int Step() override {
    uint16_t dir = 0, buttons = 0;
    playdraw::ScriptedInput(frame_ % 200, &dir, &buttons);
    run_.PlayFrame(dir, buttons);
    if (kind_ && frame_ == kSaveFrame) kind_->save();
    if (kind_ && frame_ == kReadFrame) kind_->readBack();
    return 0;
  }

 private:
  playdraw::StageRun& run_;
  const SaveKind* kind_;
  int& frame_;
};

void SaveFrames(benchmark::State& state, SaveKind (*make)(), bool inlineSaves) {
  if (SampleProject().empty()) {
    state.SkipWithError("no sample project");
    return;
  }
  playdraw::StageRun run;
  std::string error;
  if (!run.Open(SampleProject(), playdraw::kDD8, nullptr, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  platform::SetClockSource(nullptr);  // the director paces by the real clock
  StorySlots.assign(kStorySlots, cSaveSlot());
  const SaveKind kind = make ? make() : SaveKind{};
  int frame = 0;
  SetSceneFactory([&](int32_t) -> cScene* { return new BenchScene(run, make ? &kind : nullptr, frame); });
  SceneDirector.m_nMode = kModePlay;
  platform::SetSavesInline(inlineSaves);
  double longest = 0, saveFrame = 0, readFrame = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    for (frame = 0; frame < kFrames; ++frame) {
      SceneDirector.Frame();
      const Clock::time_point next = Clock::now();
      const double ms = std::chrono::duration<double, std::milli>(next - start).count();
      longest = std::max(longest, ms);
      if (frame == kSaveFrame) saveFrame = std::max(saveFrame, ms);
      if (frame == kReadFrame) readFrame = std::max(readFrame, ms);
      start = next;
    }
    state.PauseTiming();
    platform::WaitForAllSaves(60000);
    platform::RunSaveOutcomes();
    state.ResumeTiming();
  }
  platform::SetSavesInline(false);
  SceneDirector.DeleteAllScenes();
  SetSceneFactory({});
  state.counters["longest_frame_ms"] = longest;
  state.counters["save_frame_ms"] = saveFrame;
  state.counters["read_frame_ms"] = readFrame;
}

void NoSave(benchmark::State& s) { SaveFrames(s, nullptr, false); }
BENCHMARK(NoSave)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

#define SAVE_FRAMES(kind, make)                                                          \
  void kind##_Inline(benchmark::State& s) { SaveFrames(s, make, true); }                 \
  void kind##_Queued(benchmark::State& s) { SaveFrames(s, make, false); }                \
  BENCHMARK(kind##_Inline)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime(); \
  BENCHMARK(kind##_Queued)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

SAVE_FRAMES(Options, Options)
SAVE_FRAMES(Story, Story)
SAVE_FRAMES(Ranking, Ranking)
SAVE_FRAMES(Replay, ReplayKind)

}  // namespace
