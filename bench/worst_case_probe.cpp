// Grows the data files of a sample project (tools/make_sample_project) to
// their kinds' limits, for bench/worst_case.py, which then runs the player
// and `brindle-data check` on it:
//
//     worst-case-probe PROJECT
//
// The stage Sample-1 and the common palette get empty conditions on one of
// their blocks until the file is just under its limit: many tiny records,
// which cost the most memory for their bytes that the program writes.
#include <cstdio>
#include <string>

#include "base/SerialRecord.h"
#include "data/CommonPalette.h"
#include "data/Stage.h"
#include "platform/FileSystem.h"
#include "platform/SafeFile.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: worst-case-probe PROJECT\n");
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
  const size_t stageBytes =
      Grow(stage, stage.m_PlacedBlocks[0].m_Conds, platform::SizeLimit(platform::FileKind::Stage));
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
