// Grows the data files of a sample project (tools/make_sample_project) to
// their kinds' limits, for bench/worst_case.py, which then runs the player
// and `brindle-data check` on it:
//
//     worst-case-probe PROJECT [LAYOUT [BYTES]]
//
// Without a layout, the stage Sample-1 and the common palette get empty
// conditions on one of their blocks until the file is just under its limit.
// With one, only Sample-1 is grown to about BYTES (its limit when left out)
// with the smallest bodies a file may hold, of one list:
//   conds   conditions of one placed block (8 bytes each)
//   blocks  placed blocks (24 bytes each)
//   charas  placed characters (32 bytes each)
//   items   placed items (28 bytes each)
//   layers  background layers (8 bytes each)
// Many tiny records cost the most memory for their bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/SerialRecord.h"
#include "data/CommonPalette.h"
#include "data/Stage.h"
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: worst-case-probe PROJECT [LAYOUT [BYTES]]\n");
    return 2;
  }
  platform::SetProjectRoot(argv[1]);
  platform::ConfineToProject(true);

  const std::string stagePath = "data\\stg4\\Sample-1.stg4_000";
  cStage stage;
  if (!stage.Load(stagePath) || stage.m_PlacedBlocks.empty()) {
    std::fprintf(stderr, "worst-case-probe: cannot read %s\n", stagePath.c_str());
    return 1;
  }
  const uint64_t limit = platform::SizeLimit(platform::FileKind::Stage);
  if (argc >= 3) {
    const std::string layout = argv[2];
    const uint64_t bytes = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : limit - 64;
    const cBlockDef block = stage.m_PlacedBlocks[0];
    const size_t blocks = stage.m_PlacedBlocks.size(), charas = stage.m_PlacedCharas.size();
    const size_t items = stage.m_PlacedItems.size(), layers = stage.m_BackLayers.size();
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
          stage, [&](cStage& s, bool one) { s.m_BackLayers.resize(layers + (one ? 1 : 0)); }, Bytes(8, 0), bytes);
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
    std::printf("stage %zu bytes of %s\n", image.size(), layout.c_str());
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
  std::printf("stage %zu bytes, common palette %zu bytes\n", stageBytes, paletteBytes);
  return 0;
}
