// Grows the data files of a sample project (tools/make_sample_project) to
// their kinds' limits, for bench/worst_case.py, which then runs the player
// and `brindle-data check` on it:
//
//     worst-case-probe PROJECT [LAYOUT [BYTES]]
//
// Without a layout, the stage Sample-1 and the common palette get empty
// conditions on one of their blocks until the file is just under its limit,
// and the database, system data and world map are grown as below.
// With one, only Sample-1 is grown to about BYTES (its limit when left out)
// with the smallest bodies a file may hold, of one list:
//   conds   conditions of one placed block (8 bytes each)
//   blocks  placed blocks (24 bytes each)
//   charas  placed characters (32 bytes each)
//   items   placed items (28 bytes each)
//   layers  background layers (8 bytes each)
// or other files, each grown with the smallest body its list reads:
//   database  the ten files of the database, each to about 2 MiB
//   palette   the common palette's conditions of one block, to about 8 MiB
//   system    the system data's title menu, to about 8 MiB
//   worldmap  the world map's points, to about 8 MiB
//   saves     every story slot and the challenge progress, each to about
//             1 MiB with the smallest stage records
//   ranking   the free-play ranking of Sample-1 (the one the player reads
//             when started on that stage), to about 256 KiB with the
//             smallest rows of its first table
//   replay    a replay of Sample-1 in user_data/rpl4, to about 24 MiB: its
//             input beyond 8 MiB and its stage to the rest with empty
//             conditions on one of its blocks (8 bytes each)
// The last line says the bytes planted ("planted N"; for saves, one file's).
//
//     worst-case-probe PROJECT read saves|ranking|replay
//
// reads the planted files as the player does (the story slots' scan, a slot
// and the challenge progress loaded into the game's save; the ranking; the
// replay into the stage, its copy and the save) and holds them: the bench
// takes this program's peak as the player's for these files.
//
//     worst-case-probe PROJECT setup
//
// reads Sample-1 as the player does and sets it up headless as a first
// attempt and as a restart: the processor seconds of each ("read S",
// "set-up S", "restart S"), for the bench's set-up times.
// Many tiny records cost the most memory for their bytes.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/Paths.h"
#include "base/SerialRecord.h"
#include "data/CommonPalette.h"
#include "data/DataPaths.h"
#include "data/Database.h"
#include "data/Ranking.h"
#include "data/Replay.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/StageLoad.h"
#include "data/System.h"
#include "data/WorldMap.h"
#include "engine/Names.h"
#include "engine/Services.h"
#include "engine/World.h"
#include "engine/rules/Rules.h"
#include "platform/FileSystem.h"
#include "platform/SafeFile.h"

namespace {

using Bytes = std::vector<unsigned char>;

void PutU32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Adds empty conditions to `conds` until `record` writes about `limit` bytes.
template <class Record>
size_t Grow(Record& record, cVector<cCond>& conds, uint64_t limit) {
  const size_t before = record.SaveToBytes().size();
  conds.emplace_back();
  const size_t each = record.SaveToBytes().size() - before;
  const size_t more = (limit - before) / each - 16;
  conds.resize(conds.size() + more);
  return record.SaveToBytes().size();
}

// The stage's image with one list given, before its own elements, as many
// copies of `body` as make the file about `bytes`: the list's count word is
// where the image of the list and the one with an element more first differ.
Bytes Splice(cStage& stage, const std::function<void(cStage&, bool)>& fill, const Bytes& body, uint64_t bytes) {
  fill(stage, false);
  const Bytes empty = stage.SaveToBytes();
  fill(stage, true);
  const Bytes one = stage.SaveToBytes();
  size_t at = 0;
  while (at < empty.size() && at < one.size() && empty[at] == one[at]) ++at;
  const uint64_t room = bytes > empty.size() ? bytes - empty.size() : 0;
  const uint32_t n = static_cast<uint32_t>(room / body.size());
  Bytes out(empty.begin(), empty.begin() + static_cast<std::ptrdiff_t>(at));
  out.reserve(empty.size() + static_cast<size_t>(n) * body.size());
  uint32_t had = 0;
  std::memcpy(&had, &empty[at], 4);  // a little-endian host, as the files are
  PutU32(out, had + n);
  for (uint32_t i = 0; i < n; ++i) out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), empty.begin() + static_cast<std::ptrdiff_t>(at) + 4, empty.end());
  return out;
}

// The smallest bodies: no field entries and no strings, then the map place
// (two i16), [the held item,] no inherited flags, no conditions [, no flows
// or commands]; a placed one follows a u32 the reader skips.
Bytes Body(int extraWords, bool placed) {
  Bytes b;
  if (placed) PutU32(b, 0);
  for (int i = 0; i < 5 + extraWords; ++i) PutU32(b, 0);  // 2 counts, col+row, flags, conditions
  return b;
}

// A file image with one list of `n` default elements, and the length of
// that list once an image is read back (-1 when it does not read).
struct ListFile {
  std::function<Bytes(size_t n)> image;
  std::function<long(const Bytes&)> reads;
};

// The image with as many copies of `body` as make it about `bytes`, spliced
// where the list's count word is (see Splice).
Bytes SpliceBody(const ListFile& file, const Bytes& body, uint64_t bytes, uint32_t* added = nullptr) {
  const Bytes empty = file.image(0), one = file.image(1);
  size_t at = 0;
  while (at < empty.size() && at < one.size() && empty[at] == one[at]) ++at;
  const uint64_t room = bytes > empty.size() ? bytes - empty.size() : 0;
  const uint32_t n = static_cast<uint32_t>(room / body.size());
  Bytes out(empty.begin(), empty.begin() + static_cast<std::ptrdiff_t>(at));
  out.reserve(empty.size() + static_cast<size_t>(n) * body.size());
  uint32_t had = 0;
  std::memcpy(&had, &empty[at], 4);
  PutU32(out, had + n);
  for (uint32_t i = 0; i < n; ++i) out.insert(out.end(), body.begin(), body.end());
  out.insert(out.end(), empty.begin() + static_cast<std::ptrdiff_t>(at) + 4, empty.end());
  if (added) *added = had + n;
  return out;
}

// The list grown to about `bytes` with the smallest body of zero words that
// reads back as elements of it; empty when none of up to 16 words does.
Bytes GrowWithSmallest(const ListFile& file, uint64_t bytes) {
  for (size_t words = 2; words <= 16; ++words) {
    const Bytes body(4 * words, 0);
    uint32_t count = 0;
    // More elements than a list is padded to when read.
    const Bytes some = SpliceBody(file, body, file.image(0).size() + 256 * body.size(), &count);
    if (file.reads(some) != static_cast<long>(count)) continue;
    Bytes out = SpliceBody(file, body, bytes, &count);
    if (file.reads(out) != static_cast<long>(count)) return {};
    return out;
  }
  return {};
}

const char kStagePath[] = "data\\stg4\\Sample-1.stg4_000";
const char kReplayPath[] = "user_data\\rpl4\\Sample-1.rpl4_000";

// The free-play ranking the player reads when started on Sample-1.
std::string RankingPath() {
  std::string name = kStagePath;
  MakeRelativePath(name);
  cSaveData save;
  save.SetStageName(name, 0, 0, 0);
  std::string path;
  BuildRankingPath(path, kGameTypeFree, nm::save::StageBaseName(save), 0, 0, 0);
  return path;
}

bool Plant(const std::string& path, const Bytes& image) {
  // Its folder, when it is one of user_data's.
  const size_t slash = path.rfind('\\');
  if (slash != std::string::npos && path.starts_with("user_data\\")) {
    platform::CreateFolder("user_data");
    platform::CreateFolder(path.substr(0, slash));
  }
  std::string why;
  if (image.empty() || !platform::WriteWholeFileAtomic(path, image.data(), image.size(), &why)) {
    std::fprintf(stderr, "worst-case-probe: %s: %s\n", path.c_str(), image.empty() ? "no body reads" : why.c_str());
    return false;
  }
  return true;
}

// The other files' layouts: the bytes planted, or 0 when one failed.
uint64_t PlantOther(const std::string& layout) {
  const uint64_t data = platform::SizeLimit(platform::FileKind::SystemData) - 64;
  uint64_t planted = 0;
  if (layout == "database") {
    const uint64_t limit = platform::SizeLimit(platform::FileKind::Database) - 64;
    for (int i = 0; i < static_cast<int>(DbList::Count); ++i) {
      const auto list = static_cast<DbList>(i);
      // A file of the database is the version word, the count and the bodies.
      ListFile file{[](size_t n) {
                      Bytes out;
                      PutU32(out, kDataVersion);
                      PutU32(out, static_cast<uint32_t>(n));
                      return out;
                    },
                    [list](const Bytes& b) {
                      cDatabase db;
                      return db.LoadListFromBytes(list, b) ? static_cast<long>(db.Count(list)) : -1L;
                    }};
      const Bytes image = GrowWithSmallest(file, limit);
      if (!Plant(DbFilePath(list), image)) return 0;
      planted += image.size();
    }
  } else if (layout == "palette") {
    const std::string path = "data\\CommonPalette.cplt4";
    cCommonPalette palette;
    if (!palette.Load(path) || palette.m_Blocks.size() < 2) return 0;
    planted = Grow(palette, palette.m_Blocks[1].m_Conds, data);
    if (!palette.Save(path)) return 0;
  } else if (layout == "system") {
    const std::string path = "data\\System.dat";
    cSystem system;
    if (!system.Load(path)) return 0;
    // The first of its lists of records that takes a body of zero words.
    auto grow = [&](auto member) {
      ListFile file{[system, member](size_t n) mutable {
                      (system.*member).assign(n, {});
                      return system.SaveToBytes();
                    },
                    [member](const Bytes& b) {
                      cSystem s;
                      return s.LoadFromBytes(b) ? static_cast<long>((s.*member).size()) : -1L;
                    }};
      return GrowWithSmallest(file, data);
    };
    Bytes image = grow(&cSystem::m_TitleMenu);
    if (image.empty()) image = grow(&cSystem::m_StatusItems);
    if (image.empty()) image = grow(&cSystem::m_IniKeys);
    if (!Plant(path, image)) return 0;
    planted = image.size();
  } else if (layout == "worldmap") {
    const std::string path = "data\\WorldMap.dat";
    cWorldMap map;
    if (!map.Load(path)) return 0;
    ListFile file{[map](size_t n) mutable {
                    map.m_Points.assign(n, cWorldPoint());
                    return map.SaveToBytes();
                  },
                  [](const Bytes& b) {
                    cWorldMap m;
                    return m.LoadFromBytes(b) ? static_cast<long>(m.m_Points.size()) : -1L;
                  }};
    const Bytes image = GrowWithSmallest(file, data);
    if (!Plant(path, image)) return 0;
    planted = image.size();
  } else if (layout == "saves") {
    const uint64_t limit = platform::SizeLimit(platform::FileKind::Save) - 64;
    ListFile file{[](size_t n) {
                    cSaveData save;
                    save.m_StageRecords.assign(n, {});
                    return save.SaveToBytes();
                  },
                  [](const Bytes& b) {
                    cSaveData save;
                    return save.LoadFromBytes(b) ? static_cast<long>(save.m_StageRecords.size()) : -1L;
                  }};
    const Bytes image = GrowWithSmallest(file, limit);
    for (int slot = 0; slot < kStorySlots; ++slot)
      if (!Plant(StoryPath(slot), image)) return 0;
    if (!Plant(kPathTable[PATH_CHALLENGE], image)) return 0;
    planted = image.size();
  } else if (layout == "ranking") {
    const uint64_t limit = platform::SizeLimit(platform::FileKind::Ranking) - 64;
    ListFile file{[](size_t n) {
                    cRanking ranking;
                    ranking.SetDefaults();
                    ranking.m_Tables[0].m_Rows.assign(n, {});
                    return ranking.SaveToBytes();
                  },
                  [](const Bytes& b) {
                    cRanking ranking;
                    return ranking.LoadFromBytes(b) ? static_cast<long>(ranking.m_Tables.at(0).m_Rows.size()) : -1L;
                  }};
    const Bytes image = GrowWithSmallest(file, limit);
    if (!Plant(RankingPath(), image)) return 0;
    planted = image.size();
  } else if (layout == "replay") {
    // The replay file's stage body, replay record and save at the replay's
    // limit: the input fills what a stage may not (a replay's stage is held
    // to a stage file's limit), and the stage's first block's conditions
    // grow to fill the rest.
    cStage stage;
    if (!stage.Load(kStagePath) || stage.m_PlacedBlocks.empty()) return 0;
    cReplay replay;
    auto image = [&stage, &replay](size_t conds) {
      stage.m_PlacedBlocks[0].m_Conds.assign(conds, cCond());
      cRecordWriter w;
      w.WriteU32(kDataVersion);
      cStage lists = stage, scalars = stage;
      cSaveData save;
      if (!lists.WriteReplay(w, scalars) || !replay.Write(w) || !save.Write(w)) return Bytes();
      return Bytes(w.Bytes().begin(), w.Bytes().end());
    };
    const uint64_t replayLimit = platform::SizeLimit(platform::FileKind::Replay);
    const uint64_t stageLimit = platform::SizeLimit(platform::FileKind::Stage);
    // Input that changes every frame: a run of each channel a frame.
    uint16_t input = 0;
    while (image(0).size() < replayLimit - stageLimit + 4096)
      for (int i = 0; i < 4096; ++i, input ^= 1) replay.RecordFrame(input, input);
    // The smallest condition body, as the stage's conds layout plants.
    const ListFile file{image, nullptr};
    const Bytes out = SpliceBody(file, Bytes(8, 0), replayLimit - 64);
    if (!Plant(kReplayPath, out)) return 0;
    planted = out.size();
  } else {
    std::fprintf(stderr, "worst-case-probe: no layout %s\n", layout.c_str());
  }
  return planted;
}

// Reads the planted files of a layout as the player does; false when one
// does not read.
bool ReadAsThePlayer(const std::string& layout) {
  if (layout == "saves") {
    ScanStorySlots(StorySlots);
    return SaveData.LoadStory(0) && SaveData.LoadChallenge();
  }
  if (layout == "ranking") return Ranking.Load(kGameTypeFree, nm::save::StageBaseName(SaveData), 0, 0, 0) != 0;
  if (layout == "replay") return Replay.LoadFile(kReplayPath, Stage, StageCopy, SaveData);
  return false;
}

// The processor seconds this process has used (its threads' too): less
// swayed by a loaded machine than the time on the clock.
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Reads the stage and sets it up twice, timing each.
int SetUpTimes() {
  SystemData.m_Replay = 0;
  PlayerInput.assign(1, cInput());
  double start = ProcessSeconds();
  if (!LoadStageForPlay(Stage, kStagePath, 0, &StageCopy)) {
    std::fprintf(stderr, "worst-case-probe: cannot read %s\n", kStagePath);
    return 1;
  }
  const double read = ProcessSeconds() - start;
  cPlayWorld world;
  PlayScene = &world;
  world.SetSceneState(cPlayWorld::kPlay, 0);
  start = ProcessSeconds();
  SetStage(&world, 0, 1);
  const double first = ProcessSeconds() - start;
  start = ProcessSeconds();
  SetStage(&world, 1, 1);
  const double restart = ProcessSeconds() - start;
  std::printf("read %.3f\nset-up %.3f\nrestart %.3f\n", read, first, restart);
  PlayScene = nullptr;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[2]) == "setup") {
    platform::SetProjectRoot(argv[1]);
    platform::ConfineToProject(true);
    return SetUpTimes();
  }
  if (argc == 4 && std::string(argv[2]) == "read") {
    platform::SetProjectRoot(argv[1]);
    platform::ConfineToProject(true);
    if (std::string(argv[3]) == "ranking") {
      std::string name = kStagePath;
      MakeRelativePath(name);
      SaveData.SetStageName(name, 0, 0, 0);
    }
    const bool read = ReadAsThePlayer(argv[3]);
    if (!read) std::fprintf(stderr, "worst-case-probe: the %s do not read\n", argv[3]);
    // The peak of this program's own image (a forked parent's is not in it).
    long hwm = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
      char line[256];
      while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0) hwm = std::strtol(line + 6, nullptr, 10);
      std::fclose(f);
    }
    std::printf("%s %s\npeak %ld KiB\n", read ? "read" : "did not read", argv[3], hwm);
    return read ? 0 : 1;
  }
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: worst-case-probe PROJECT [LAYOUT [BYTES]]\n");
    return 2;
  }
  platform::SetProjectRoot(argv[1]);
  platform::ConfineToProject(true);

  const std::string stagePath = kStagePath;
  cStage stage;
  if (!stage.Load(stagePath) || stage.m_PlacedBlocks.empty()) {
    std::fprintf(stderr, "worst-case-probe: cannot read %s\n", stagePath.c_str());
    return 1;
  }
  const uint64_t limit = platform::SizeLimit(platform::FileKind::Stage);
  if (argc >= 3) {
    const std::string layout = argv[2];
    if (layout == "database" || layout == "palette" || layout == "system" || layout == "worldmap" ||
        layout == "saves" || layout == "ranking" || layout == "replay") {
      const uint64_t planted = PlantOther(layout);
      if (!planted) return 1;
      std::printf("planted %llu\n", static_cast<unsigned long long>(planted));
      return 0;
    }
    const uint64_t bytes = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : limit - 64;
    const cBlockDef block = stage.m_PlacedBlocks[0];
    const size_t blocks = stage.m_PlacedBlocks.size(), charas = stage.m_PlacedCharas.size();
    const size_t items = stage.m_PlacedItems.size(), layers = stage.BackLayers().size();
    Bytes image;
    if (layout == "conds") {
      image = Splice(
          stage, [](cStage& s, bool one) { s.m_PlacedBlocks[0].m_Conds.assign(one ? 1 : 0, cCond()); }, Bytes(8, 0),
          bytes);
    } else if (layout == "blocks") {
      image = Splice(
          stage, [&](cStage& s, bool one) { s.m_PlacedBlocks.resize(blocks + (one ? 1 : 0), block); }, Body(0, true),
          bytes);
    } else if (layout == "charas") {
      image = Splice(
          stage, [&](cStage& s, bool one) { s.m_PlacedCharas.resize(charas + (one ? 1 : 0)); }, Body(2, true), bytes);
    } else if (layout == "items") {
      image = Splice(
          stage, [&](cStage& s, bool one) { s.m_PlacedItems.resize(items + (one ? 1 : 0)); }, Body(1, true), bytes);
    } else if (layout == "layers") {
      image = Splice(
          stage,
          [&](cStage& s, bool one) {
            s.ChangeBackLayers([&](cVector<cBackLayer>& list) { list.resize(layers + (one ? 1 : 0)); });
          },
          Bytes(8, 0), bytes);
    } else {
      std::fprintf(stderr, "worst-case-probe: no layout %s\n", layout.c_str());
      return 2;
    }
    std::string why;
    if (!platform::WriteWholeFileAtomic(stagePath, image.data(), image.size(), &why)) {
      std::fprintf(stderr, "worst-case-probe: %s: %s\n", stagePath.c_str(), why.c_str());
      return 1;
    }
    cStage check;
    if (!check.LoadFromBytes(image)) {
      std::fprintf(stderr, "worst-case-probe: the %s stage does not read back\n", layout.c_str());
      return 1;
    }
    std::printf("stage %zu bytes of %s\nplanted %zu\n", image.size(), layout.c_str(), image.size());
    return 0;
  }

  const size_t stageBytes = Grow(stage, stage.m_PlacedBlocks[0].m_Conds, limit);
  if (!stage.Save(stagePath)) return 1;

  const std::string palettePath = "data\\CommonPalette.cplt4";
  cCommonPalette palette;
  if (!palette.Load(palettePath) || palette.m_Blocks.size() < 2) {
    std::fprintf(stderr, "worst-case-probe: cannot read %s\n", palettePath.c_str());
    return 1;
  }
  const size_t paletteBytes =
      Grow(palette, palette.m_Blocks[1].m_Conds, platform::SizeLimit(platform::FileKind::SystemData));
  if (!palette.Save(palettePath)) return 1;
  uint64_t others = 0;
  for (const char* other : {"database", "system", "worldmap", "saves", "ranking", "replay"}) {
    const uint64_t planted = PlantOther(other);
    if (!planted) return 1;
    others += planted;
  }
  std::printf("stage %zu bytes, common palette %zu bytes, database, system data and world map %llu bytes\n", stageBytes,
              paletteBytes, static_cast<unsigned long long>(others));
  return 0;
}
