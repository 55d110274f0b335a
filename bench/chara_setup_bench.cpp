// The set-up of a stage of many placed characters, run headless: a stage
// built in code with the hero and `charas` placed characters, set up once
// per iteration. Reported: the time of one set-up and of one character's share.
//
// scripts/check-setup-cost counts the instructions inside SetStage of two
// cases under callgrind; their difference over the difference of their
// characters is one placed character's set-up, free of the stage's fixed
// cost.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "data/Stage.h"
#include "data/System.h"
#include "engine/World.h"
#include "engine/rules/Rules.h"
#include "tests/support/StageBuild.h"

namespace {

constexpr int kW = 200, kH = 200;

void BuildStage(int charas) {
  testsupport::NewStage(kW, kH);
  cCharaDef hero = testsupport::PlacedChara(0, 1, 1);
  hero.m_Faction = 0;
  Stage.m_PlacedCharas.push_back(hero);
  for (int i = 0; i < charas; ++i) {
    cCharaDef d = testsupport::PlacedChara(1, 2 + i % (kW - 4), 2 + i / (kW - 4) % (kH - 4));
    d.m_Faction = 1;
    Stage.m_PlacedCharas.push_back(d);
  }
}

// Argument: the placed characters besides the hero.
void BM_PlacedCharaSetup(benchmark::State& state) {
  const int charas = static_cast<int>(state.range(0));
  SystemData.m_Replay = 0;
  BuildStage(charas);
  PlayerInput.assign(1, cInput());
  cPlayWorld world;
  PlayScene = &world;
  world.SetSceneState(cPlayWorld::kPlay, 0);
  for (auto _ : state) SetStage(&world, 0, 0);
  state.counters["placed"] = static_cast<double>(CharaList.size());
  state.counters["per_chara"] = benchmark::Counter(
      static_cast<double>(charas), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  PlayScene = nullptr;
  Player.clear();
  CharaList.clear();
  ItemList.clear();
  BlockMap.Clear();
}

// BRINDLE_SETUP_ITERATIONS=N runs every case exactly N times (for counting
// instructions) instead of for a minimum time.
void Duration(benchmark::internal::Benchmark* b) {
  const char* n = std::getenv("BRINDLE_SETUP_ITERATIONS");
  if (n && std::atoi(n) > 0)
    b->Iterations(std::atoi(n));
  else
    b->MinTime(1.0);
}

BENCHMARK(BM_PlacedCharaSetup)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond)->Apply(Duration);

}  // namespace
