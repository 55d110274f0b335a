// ctest-label: window
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/FrameMailbox.h"

namespace {

using platform::ComputePresentRect;
using platform::FrameMailbox;
using platform::PresentRect;

// Builds a frame of kFrameHeight rows, each pitchPixels wide; only the first kFrameWidth pixels of
// each row get a value, and any wider padding keeps the fill value, so a pitch handled wrongly
// shows up as a mismatch.
std::vector<uint32_t> Frame(uint32_t seed, int pitchPixels = platform::kFrameWidth) {
  std::vector<uint32_t> f(static_cast<size_t>(pitchPixels) * platform::kFrameHeight, 0xDEADBEEF);
  for (int y = 0; y < platform::kFrameHeight; ++y)
    for (int x = 0; x < platform::kFrameWidth; ++x)
      f[static_cast<size_t>(y) * pitchPixels + x] = seed ^ static_cast<uint32_t>(y * 1000 + x);
  return f;
}

TEST(FrameMailbox, NewestFrameWinsAndEachIsTakenOnce) {
  FrameMailbox box;
  int wakes = 0;
  box.SetWakeHook([&] { ++wakes; });
  std::vector<uint32_t> shown;
  EXPECT_FALSE(box.Take(shown));

  auto a = Frame(1), b = Frame(2);
  box.Post(a.data(), platform::kFrameWidth * 4);
  box.Post(b.data(), platform::kFrameWidth * 4);
  // The wake hook runs once per Post, even when the frame it posts is replaced before anyone takes
  // it.
  EXPECT_EQ(wakes, 2);
  ASSERT_TRUE(box.Take(shown));
  EXPECT_EQ(shown, b);
  EXPECT_FALSE(box.Take(shown)) << "no new frame";
  EXPECT_EQ(shown, b) << "a failed take leaves the shown frame";
  // PostedCount counts posts, not takes: two posts and one successful take still give 2.
  EXPECT_EQ(box.PostedCount(), 2u);
}

TEST(FrameMailbox, RowsArePickedOutOfAWiderPitch) {
  FrameMailbox box;
  // Pitch is passed to Post in bytes, pixels times 4; the 13 padding pixels per row must be
  // dropped by Take.
  const int pitch = platform::kFrameWidth + 13;
  auto src = Frame(7, pitch);
  box.Post(src.data(), pitch * 4);
  std::vector<uint32_t> shown;
  ASSERT_TRUE(box.Take(shown));
  EXPECT_EQ(shown, Frame(7));
}

// Each posted frame holds one value n throughout, so a frame mixing two posts would hold more than
// one value.
TEST(FrameMailbox, DrawingThreadAndMainThreadNeverSeeATornFrame) {
  FrameMailbox box;
  std::atomic<bool> done{false};
  std::thread drawer([&] {
    std::vector<uint32_t> f(static_cast<size_t>(platform::kFrameWidth) * platform::kFrameHeight);
    for (uint32_t n = 1; n <= 200; ++n) {
      std::fill(f.begin(), f.end(), n);
      box.Post(f.data(), platform::kFrameWidth * 4);
    }
    done = true;
  });
  std::vector<uint32_t> shown;
  uint32_t last = 0;
  for (;;) {
    // done is read before Take, so once it is true a failed Take means the last post was already
    // taken.
    const bool finished = done.load();
    if (!box.Take(shown)) {
      if (finished) break;
      continue;
    }
    ASSERT_EQ(std::count(shown.begin(), shown.end(), shown[0]), static_cast<long>(shown.size()));
    // Frames may be skipped but never repeated or reordered, so values rise strictly.
    EXPECT_GT(shown[0], last) << "frames arrive in order";
    last = shown[0];
  }
  drawer.join();
  EXPECT_EQ(last, 200u);
}

// The largest 4:3 rectangle (k times 4 x 3) that fits, centred; worked by hand.
TEST(PresentRect, Largest43RectangleThatFitsCentred) {
  struct {
    int w, h;
    PresentRect want;
  } const cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {960, 720, {0, 0, 960, 720}},  // 1.5 times
      {1272, 960, {0, 3, 1272, 954}},
      {1280, 1024, {0, 32, 1280, 960}},  // bars above and below
      {1280, 960, {0, 0, 1280, 960}},
      {1920, 1080, {240, 0, 1440, 1080}},  // bars left and right
      {1279, 1000, {1, 21, 1276, 957}},
      {3840, 2160, {480, 0, 2880, 2160}},  //
      {639, 480, {1, 1, 636, 477}},
      {600, 800, {0, 175, 600, 450}},  // smaller than the frame
      {800, 400, {134, 0, 532, 399}},
      {320, 240, {0, 0, 320, 240}},  //
      {4, 3, {0, 0, 4, 3}},
      {3, 3, {0, 0, 0, 0}},  // no room for one unit
      {0, 480, {0, 0, 0, 0}},
      {640, -1, {0, 0, 0, 0}},
  };
  // Worked case, 1920x1080: k = min(1920/4, 1080/3) = 360 gives 1440x1080, and x = (1920-1440)/2 =
  // 240.
  for (const auto& c : cases) EXPECT_EQ(ComputePresentRect(c.w, c.h), c.want) << c.w << "x" << c.h;
}

TEST(PresentRect, OnlyWholeMultiplesOfTheFrameAreSharp) {
  const struct {
    PresentRect r;
    bool whole;
  } cases[] = {
      {{0, 0, 640, 480}, true},  {{5, 7, 1280, 960}, true},  {{0, 0, 1920, 1440}, true}, {{0, 0, 960, 720}, false},
      {{0, 0, 320, 240}, false}, {{0, 0, 1280, 480}, false}, {{0, 0, 1276, 957}, false}, {{0, 0, 0, 0}, false},
  };
  // Whole means width and height share one integer factor of 640x480, so 1280x480 and 320x240 are
  // not whole.
  for (const auto& c : cases) EXPECT_EQ(platform::IsWholeMultiple(c.r), c.whole) << c.r.w << "x" << c.r.h;
}

}  // namespace
