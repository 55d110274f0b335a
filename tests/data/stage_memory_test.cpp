// ctest-label: data
// What a stage holds against what its file takes, counted by the heap (no
// timing): the worst layouts of tiny records stay a small multiple of their
// bytes.
#include <malloc.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/Cond.h"
#include "data/Stage.h"
#include "tests/data/stage_test_bytes.h"
#include "tests/support/HeapPeak.h"

namespace stage_memory_test {
namespace {
using namespace stagetest;

// Bytes the heap holds for the program now.
#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
size_t HeapBytes() { return __sanitizer_get_current_allocated_bytes(); }
#else
size_t HeapBytes() {
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}
#endif

// The heap a stage read from `file` holds, less what the plain stage `base` holds.
size_t HeldFor(const Bytes& file) {
  const size_t before = HeapBytes();
  auto stage = std::make_unique<cStage>();
  const bool read = stage->LoadFromBytes(file.bytes());
  EXPECT_TRUE(read);
  const size_t after = HeapBytes();
  return after > before ? after - before : 0;
}

StageSpec Plain() {
  StageSpec s = PlayableStage();
  s.varNames.clear();
  s.backLayerFiles.clear();
  return s;
}

// The smallest bodies a file may hold: no field entries and no strings.
Bytes EmptyBlock(uint32_t conds) {
  Bytes b;
  b.I32(0).I32(0).I16(0).I16(0).U32(0).U32(conds);
  for (uint32_t i = 0; i < conds; ++i) b.I32(0).I32(0);
  return b;
}
Bytes EmptyChara() {
  Bytes b;
  b.I32(0).I32(0).I16(0).I16(0).I32(0).U32(0).U32(0).U32(0);
  return b;
}

// A list just past a doubling of the room a list starts with: grown by
// doubling, it would hold nearly twice what it needs.
constexpr size_t kConds = (size_t{64} << 10) / sizeof(cCond) * 128 + 130;

TEST(StageMemory, EmptyNamesTakeLessThanTheirFile) {
  // Each empty name is a 12-byte body in the file.
  StageSpec spec = Plain();
  spec.varNames.assign(200000, "");
  const Bytes file = StageFile(spec);
  const size_t fileBytes = file.size() - StageFile(Plain()).size();
  const size_t held = HeldFor(file) - HeldFor(StageFile(Plain()));
  EXPECT_LE(held, 2 * fileBytes) << "held " << held << " for " << fileBytes << " bytes of names";
}

// A plain stage whose background layers are n empty 8-byte bodies.
Bytes EmptyLayers(size_t n) {
  Bytes b(StageFile(Plain()).bytes());
  // The plain stage ends with its empty layer and name lists and the trailer.
  b.bytes().resize(b.size() - 12);
  b.U32(static_cast<uint32_t>(n));
  for (size_t i = 0; i < n; ++i) b.I32(0).I32(0);
  b.U32(0).U32(kStageTrailer);
  return b;
}

TEST(StageMemory, TinyRecordsStayASmallMultipleOfTheirFile) {
  struct Case {
    const char* name;
    std::function<Bytes()> file;
    size_t multiple;  // as README.md states it, less the file's own bytes
  };
  auto grown = [](std::function<void(StageSpec&)> grow) {
    return [grow] {
      StageSpec spec = Plain();
      grow(spec);
      return StageFile(spec);
    };
  };
  const std::vector<Case> cases = {
      {"conditions of one block", grown([](StageSpec& s) { s.placedBlocks.assign(1, EmptyBlock(kConds)); }), 10},
      {"placed blocks", grown([](StageSpec& s) { s.placedBlocks.assign(100000, EmptyBlock(0)); }), 10},
      {"palette characters", grown([](StageSpec& s) { s.paletteCharas.assign(100000, EmptyChara()); }), 10},
      {"background layers", [] { return EmptyLayers(100000); }, 16},
  };
  const size_t plain = HeldFor(StageFile(Plain()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = c.file();
    const size_t fileBytes = file.size() - StageFile(Plain()).size();
    const size_t held = HeldFor(file) - plain;
    EXPECT_LE(held, c.multiple * fileBytes) << "held " << held << " for " << fileBytes << " bytes";
  }
}

// While a stage is read, a list is never held twice over: a list of tiny
// records is reserved whole from its count instead of growing by copying
// (which holds the old block and the new one at once). The most held at
// once, the file's image included, stays within the README's 17 times.
TEST(StageMemory, ReadingHoldsAtMostSeventeenTimesTheFile) {
  struct Case {
    const char* name;
    Bytes file;
  };
  StageSpec conds = Plain();
  conds.placedBlocks.assign(1, EmptyBlock(kConds));
  const std::vector<Case> cases = {
      {"conditions of one block", StageFile(conds)},
      {"background layers", EmptyLayers(kConds)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> image = c.file.bytes();
    auto stage = std::make_unique<cStage>();
    size_t peak = 0;
    {
      testsupport::HeapPeak counting;
      ASSERT_TRUE(counting.Counts());
      ASSERT_TRUE(stage->LoadFromBytes(std::move(image)));
      peak = counting.Bytes();
    }
    EXPECT_LE(peak + c.file.size(), 17 * c.file.size()) << "peak " << peak << " for " << c.file.size() << " bytes";
  }
}

}  // namespace
}  // namespace stage_memory_test
