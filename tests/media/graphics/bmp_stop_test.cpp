// ctest-label: graphics
// A picture's load on a thread being stopped (a close during a stage's or
// the title's load) ends without the work of a large picture: the close
// waits for that thread, and on a busy machine each such step costs seconds.
// What the load did is seen from this thread's own counters (bytes read, the
// large blocks it asked for and how much of them it wrote), never from time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "base/Thread.h"
#include "media/graphics/Bmp.h"
#include "tests/media/graphics/GraphicsTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Wait.h"

// The file's own namespace keeps its helpers apart from other test files compiled with it.
namespace bmp_stop_test {
namespace {

// Blocks of a picture's size (the 4096 x 4096 picture's pixels take 64 MB).
constexpr size_t kLarge = size_t{4} << 20;
constexpr unsigned char kUnwritten = 0xAB;

// Set on the thread under watch only.
thread_local bool t_watch = false;
// The thread under watch stops at its first large block until it is told to end.
thread_local bool t_holdAtLarge = false;
std::atomic<bool> g_holding{false};
thread_local int t_largeBlocks = 0;
thread_local void* t_lastLarge = nullptr;
thread_local size_t t_lastLargeSize = 0;
// Bytes of the last large block written before it was freed.
thread_local size_t t_lastLargeWritten = 0;

void* Allocate(size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (!p) throw std::bad_alloc();
  if (t_watch && size >= kLarge) {
    ++t_largeBlocks;
    t_lastLarge = p;
    t_lastLargeSize = size;
    std::memset(p, kUnwritten, size);
    if (t_holdAtLarge) {
      t_holdAtLarge = false;
      g_holding = true;
      EXPECT_TRUE(testsupport::WaitFor([] { return ThreadStopRequested(); }));
    }
  }
  return p;
}

void Free(void* p) {
  if (t_watch && p && p == t_lastLarge) {
    const auto* bytes = static_cast<const unsigned char*>(p);
    size_t written = 0;
    for (size_t i = 0; i < t_lastLargeSize; ++i) written += bytes[i] != kUnwritten;
    t_lastLargeWritten = written;
    t_lastLarge = nullptr;
  }
  std::free(p);
}

// This thread's bytes read from files so far.
long long BytesReadByThisThread() {
  std::ifstream io("/proc/thread-self/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

// A 4096 x 4096 picture of 8 bits: 16 MB of palette numbers.
const std::vector<uint8_t>& LargePicture() {
  static const std::vector<uint8_t> bytes =
      gfxtest::MakeBmp(4096, 4096, 8, std::vector<uint32_t>(size_t{4096} * 4096, 1), {0, 0xFFFFFF});
  return bytes;
}

struct Job {
  std::vector<uint8_t> bytes;  // decoded from memory unless empty
  std::string path;            // otherwise the file asked about
  bool holdAtLarge = false;    // told to end at its first large block, not before it starts
  std::string why;
  bool decoded = true;
  int largeBlocks = 0;
  size_t lastLargeWritten = 0;
  long long bytesRead = -1;
};

unsigned RunJob(void* arg) {
  auto& job = *static_cast<Job*>(arg);
  if (!job.holdAtLarge) {
    EXPECT_TRUE(testsupport::WaitFor([] { return ThreadStopRequested(); }));
  }
  t_watch = true;
  t_holdAtLarge = job.holdAtLarge;
  const long long readBefore = BytesReadByThisThread();
  if (job.bytes.empty()) {
    job.why = BmpFileFailure(job.path);
  } else {
    cBitmapImage image;
    job.decoded = DecodeBmp(job.bytes.data(), job.bytes.size(), image, &job.why);
  }
  job.bytesRead = BytesReadByThisThread() - readBefore;
  t_watch = false;
  job.largeBlocks = t_largeBlocks;
  job.lastLargeWritten = t_lastLargeWritten;
  return 0;
}

// Runs the job on a worker and ends the worker: at once, or once the job
// holds at its first large block.
void RunAndEnd(Job& job) {
  g_holding = false;
  cThread worker;
  ASSERT_EQ(worker.Start(&RunJob, &job), 1);
  if (job.holdAtLarge) {
    EXPECT_TRUE(testsupport::WaitFor([] { return g_holding.load(); }));
  }
  worker.Exit();
}

// Asked why a picture failed on a thread being stopped, the answer is the
// stop: the 16 MB file is not read again (it was, and decoded again, to
// name a reason already known).
TEST(BmpStop, WhyALoadFailedIsNotReadAgainOnAThreadBeingStopped) {
  testsupport::ProjectFolder project;
  testsupport::WriteFileBytes(project.Native("bmp/Large.bmp"), LargePicture());
  Job job;
  job.path = "bmp\\Large.bmp";
  RunAndEnd(job);
  EXPECT_EQ(job.why, "loading stopped");
  EXPECT_GE(job.bytesRead, 0) << "no /proc/thread-self/io";
  EXPECT_LT(job.bytesRead, 64 * 1024);
  EXPECT_EQ(job.largeBlocks, 0);
}

// The same picture run-length coded: each row 16 runs of 255 and one of 16
// pixels, then the row's end; the picture's end after the last.
std::vector<uint8_t> LargeRunLengthPicture() {
  gfxtest::BmpOptions o;
  o.compression = 1;
  for (int y = 0; y < 4096; ++y) {
    for (int run = 0; run < 16; ++run) o.rle.insert(o.rle.end(), {255, 1});
    o.rle.insert(o.rle.end(), {16, 1, 0, 0});
  }
  o.rle.insert(o.rle.end(), {0, 1});
  return gfxtest::MakeBmp(4096, 4096, 8, {}, {0, 0xFFFFFF}, o);
}

// A decode on a thread told to end before it starts makes no buffer of the
// picture's size, rows or runs.
TEST(BmpStop, ADecodeOnAThreadBeingStoppedMakesNoLargeBuffer) {
  for (const bool runLength : {false, true}) {
    SCOPED_TRACE(runLength ? "run-length" : "rows");
    Job job;
    job.bytes = runLength ? LargeRunLengthPicture() : LargePicture();
    RunAndEnd(job);
    EXPECT_FALSE(job.decoded);
    EXPECT_EQ(job.why, "loading stopped");
    EXPECT_EQ(job.largeBlocks, 0);
  }
}

// Told to end once its first large buffer is made, the decode clears no more
// than a block of it (1 MB of its 64 MB) and makes no other.
TEST(BmpStop, AStopWhileAPicturesBufferIsMadeEndsTheClearingAtTheNextBlock) {
  Job job;
  job.bytes = LargePicture();
  job.holdAtLarge = true;
  RunAndEnd(job);
  EXPECT_FALSE(job.decoded);
  EXPECT_EQ(job.why, "loading stopped");
  EXPECT_EQ(job.largeBlocks, 1);
  EXPECT_LE(job.lastLargeWritten, size_t{1} << 20);
}

// Pictures on a thread not being stopped decode whole: the buffers are made
// and cleared in blocks, each pixel its colour.
TEST(BmpStop, APictureMadeInBlocksDecodesWhole) {
  std::vector<uint32_t> numbers(size_t{1000} * 700);
  for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = static_cast<uint32_t>((i * 7) % 3);
  const auto bytes = gfxtest::MakeBmp(1000, 700, 8, numbers, {0x102030, 0x405060, 0x708090});
  cBitmapImage image;
  std::string why;
  ASSERT_TRUE(DecodeBmp(bytes.data(), bytes.size(), image, &why)) << why;
  ASSERT_EQ(image.pixels.size(), numbers.size());
  ASSERT_EQ(image.indices.size(), numbers.size());
  const uint32_t colours[] = {0x102030, 0x405060, 0x708090};
  size_t wrong = 0;
  for (size_t i = 0; i < numbers.size(); ++i)
    wrong += image.indices[i] != numbers[i] || image.pixels[i] != colours[numbers[i]];
  EXPECT_EQ(wrong, 0u);
  const auto runs = LargeRunLengthPicture();
  cBitmapImage large;
  ASSERT_TRUE(DecodeBmp(runs.data(), runs.size(), large, &why)) << why;
  ASSERT_EQ(large.pixels.size(), size_t{4096} * 4096);
  EXPECT_EQ(std::count(large.pixels.begin(), large.pixels.end(), 0xFFFFFFu), 4096 * 4096);
}

}  // namespace
}  // namespace bmp_stop_test

// Every block of this test program goes through the watch above.
void* operator new(size_t size) { return bmp_stop_test::Allocate(size); }
void* operator new[](size_t size) { return bmp_stop_test::Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return bmp_stop_test::Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { bmp_stop_test::Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { bmp_stop_test::Free(p); }
void operator delete(void* p) noexcept { bmp_stop_test::Free(p); }
void operator delete[](void* p) noexcept { bmp_stop_test::Free(p); }
void operator delete(void* p, size_t) noexcept { bmp_stop_test::Free(p); }
void operator delete[](void* p, size_t) noexcept { bmp_stop_test::Free(p); }
