// ctest-label: base
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstddef>
#include <string>

#include "base/Containers.h"
#include "platform/CloseRequest.h"
#include "tests/support/TestSupport.h"

namespace {

// One bad lookup: an index outside 0..size-1, for a vector of three elements or an empty one,
// including both int extremes.
struct BadIndexCase {
  int index;
  int size;
};

class VectorBadIndex : public ::testing::TestWithParam<BadIndexCase> {};

// Each bad index requests exactly one close and logs exactly one line. The line holds the index
// and the size, for example "err V[3] ( 3 , 4 )".
TEST_P(VectorBadIndex, LogsOnceRequestsCloseAndReturnsElementZeroValue) {
  testsupport::LogCapture log;
  const auto c = GetParam();
  cVector<int> v;
  for (int i = 0; i < c.size; ++i) v.push_back(10 + i);
  long closes = platform::CloseRequestCount();
  int value = v.At(c.index);
  EXPECT_EQ(platform::CloseRequestCount(), closes + 1);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0], "err V[" + std::to_string(c.index) + "] ( " + std::to_string(c.size) + " , 4 )");
  // The value read is element zero's value when one exists: 10 for size 3. For an empty vector it
  // is a default 0.
  EXPECT_EQ(value, c.size ? 10 : 0);
}

INSTANTIATE_TEST_SUITE_P(Indexes, VectorBadIndex,
                         ::testing::Values(BadIndexCase{-1, 3}, BadIndexCase{3, 3}, BadIndexCase{INT_MIN, 3},
                                           BadIndexCase{INT_MAX, 3}, BadIndexCase{0, 0}, BadIndexCase{-1, 0}));

TEST(Vector, WritesThroughTheFallbackNeverReachLiveData) {
  testsupport::LogCapture log;
  cVector<int> v{1, 2, 3};
  // Index 7 is out of range, so the write lands in a fallback and v[0] keeps its 1.
  v.At(7) = 99;
  EXPECT_EQ(v[0], 1);
  cVector<std::string> empty;
  empty.At(0) = "scratch";
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.At(2), "");  // a fresh default each time, not the earlier write
}

TEST(Vector, InRangeAccessAndFill) {
  testsupport::LogCapture log;
  cVector<int> v(4, 1);
  v.At(2) = 5;
  EXPECT_EQ(v[2], 5);
  v.Fill(7);
  EXPECT_EQ(v, (cVector<int>(4, 7)));
  cVector<char> none;
  none.Fill('x');
  EXPECT_TRUE(none.empty());
  // In-range access and Fill, including Fill on an empty vector, log nothing.
  EXPECT_TRUE(log.Lines().empty());
}

TEST(List, BadIndexReturnsTheSharedDefaultElement) {
  testsupport::LogCapture log;
  cList<std::string> a{"x", "y"};
  cList<std::string> b;
  long closes = platform::CloseRequestCount();
  // Unlike cVector, cList hands out one shared fallback element for every list of that type. So
  // the write through a.At(5) is read back through b.At(0) at the same address.
  std::string& d1 = a.At(5);
  d1 = "changed";
  std::string& d2 = b.At(0);
  EXPECT_EQ(&d1, &d2);
  EXPECT_EQ(d2, "changed");
  EXPECT_EQ(platform::CloseRequestCount(), closes + 2);
  auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "err L[5] ( 2 , " + std::to_string(sizeof(std::string)) + " )");
  EXPECT_EQ(lines[1], "err L[0] ( 0 , " + std::to_string(sizeof(std::string)) + " )");
  // After the fallback writes, in-range lookups still return live data.
  EXPECT_EQ(a.At(1), "y");
}

// In a checked build (the sanitizer build) an index past a container's end
// stops the program: the standard containers' by the library's assertions,
// our own unchecked indexing by CheckIndex.
TEST(CheckedIndexingDeathTest, AnIndexPastTheEndStops) {
  if (!kCheckedIndexing) GTEST_SKIP() << "players' builds index unchecked";
  // The threadsafe style re-runs the test binary for each death check.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  cVector<int> v(3);
  std::array<int, 2> a{};
  const size_t past = v.size();
  EXPECT_DEATH(v[past] = 1, "size");
  EXPECT_DEATH(a[past - 1] = 1, "");
  // An index equal to the size counts as past the end, and so does a negative one.
  EXPECT_DEATH(brindle::CheckIndex("test list", 5, 5), "index past the end: test list\\[5\\] of 5");
  EXPECT_DEATH(brindle::CheckIndex("test list", -1, 5), "test list\\[-1\\] of 5");
  // The two ends of the valid range, 0 and size-1, pass without stopping.
  brindle::CheckIndex("test list", 4, 5);
  brindle::CheckIndex("test list", 0, 5);
}

}  // namespace
