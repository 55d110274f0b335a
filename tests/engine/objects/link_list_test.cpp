// ctest-label: engine
// The characters' back-link lists against their plain form, a vector that
// appends a link it lacks and erases the ones removed: the same links in the
// same order after every step, whether a list is short (scanned) or long
// (found through its index).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/Chara.h"
#include "engine/objects/LinkList.h"

namespace {

struct TestLink {
  const int* p = nullptr;
  int32_t slot = 0;
};
bool SameLink(const TestLink& a, const TestLink& b) { return a.p == b.p && a.slot == b.slot; }
size_t LinkHash(const TestLink& l) { return reinterpret_cast<uintptr_t>(l.p) ^ static_cast<uint32_t>(l.slot); }

// The plain form.
struct PlainLinks {
  std::vector<TestLink> v;
  void AddOnce(const TestLink& l) {
    if (std::none_of(v.begin(), v.end(), [&](const TestLink& x) { return SameLink(x, l); })) v.push_back(l);
  }
  void Remove(const TestLink& l) {
    v.erase(std::remove_if(v.begin(), v.end(), [&](const TestLink& x) { return SameLink(x, l); }), v.end());
  }
};

std::vector<TestLink> Forward(const cLinkList<TestLink>& list) { return {list.begin(), list.end()}; }
std::vector<TestLink> Backward(const cLinkList<TestLink>& list) { return {list.rbegin(), list.rend()}; }

bool Equal(const std::vector<TestLink>& a, const std::vector<TestLink>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameLink);
}

// A fixed walk of adds and removes over `keys` targets and five slots: it
// grows a list to about `keys` links, thins it and grows it again, with
// removes of absent links and adds of present ones on the way.
void ExpectWalkAlike(int keys, int steps) {
  std::vector<int> targets(static_cast<size_t>(keys));
  cLinkList<TestLink> list;
  PlainLinks plain;
  uint32_t state = 12345;
  auto next = [&state](uint32_t n) {
    state = state * 214013u + 2531011u;
    return (state >> 8) % n;
  };
  for (int i = 0; i < steps; ++i) {
    const TestLink l{&targets[next(static_cast<uint32_t>(keys))], static_cast<int32_t>(next(5))};
    // Mostly adds in the first and last thirds, mostly removes between.
    const bool third = i > steps / 3 && i < 2 * steps / 3;
    const bool add = next(10) < (third ? 3u : 8u);
    if (add) {
      const bool present =
          std::any_of(plain.v.begin(), plain.v.end(), [&](const TestLink& x) { return SameLink(x, l); });
      EXPECT_EQ(list.AddOnce(l), !present) << "step " << i;
      plain.AddOnce(l);
    } else {
      list.Remove(l);
      plain.Remove(l);
    }
    ASSERT_EQ(list.size(), plain.v.size()) << "step " << i;
    if (i % 97 == 0 || i + 1 == steps) {
      ASSERT_TRUE(Equal(Forward(list), plain.v)) << "step " << i;
      std::vector<TestLink> reversed(plain.v.rbegin(), plain.v.rend());
      ASSERT_TRUE(Equal(Backward(list), reversed)) << "step " << i;
      for (const TestLink& x : plain.v) ASSERT_TRUE(list.Contains(x)) << "step " << i;
    }
  }
  // A copy holds the same links and changes apart from its source.
  cLinkList<TestLink> copy = list;
  EXPECT_TRUE(Equal(Forward(copy), plain.v));
  if (!plain.v.empty()) {
    copy.Remove(plain.v.front());
    EXPECT_EQ(copy.size() + 1, list.size());
    EXPECT_TRUE(list.Contains(plain.v.front()));
  }
  for (const TestLink& x : std::vector<TestLink>(plain.v)) {
    list.Remove(x);
    plain.Remove(x);
    ASSERT_EQ(list.size(), plain.v.size());
  }
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.begin() == list.end());
}

TEST(LinkList, AddsAndRemovesAsThePlainVector) {
  struct Case {
    const char* name;
    int keys, steps;
  };
  const Case cases[] = {
      {"short lists, scanned", 1, 200},
      {"around the scan limit", 2, 600},
      {"long lists, indexed", 400, 12000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectWalkAlike(c.keys, c.steps);
    LinksPlainOnly = true;
    ExpectWalkAlike(c.keys, c.steps);
    LinksPlainOnly = false;
  }
}

// The i-th link is the i-th made, however many were removed before it.
TEST(LinkList, IndexCountsTheLinksInTheirOrder) {
  int targets[40];
  cLinkList<TestLink> list;
  for (int i = 0; i < 40; ++i) list.AddOnce({&targets[i], 0});
  for (int i = 0; i < 40; i += 2) list.Remove({&targets[i], 0});
  list.AddOnce({&targets[0], 3});
  ASSERT_EQ(list.size(), 21u);
  EXPECT_EQ(list[0].p, &targets[1]);
  EXPECT_EQ(list[19].p, &targets[39]);
  EXPECT_EQ(list[20].p, &targets[0]);
  EXPECT_EQ(list[20].slot, 3);
  EXPECT_EQ(list.front().p, &targets[1]);
  EXPECT_EQ(list.back().p, &targets[0]);
}

// In a checked build an index past the last link stops the program.
TEST(LinkListDeathTest, AnIndexPastTheLastLinkStops) {
  if (!kCheckedIndexing) GTEST_SKIP() << "players' builds index unchecked";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  int targets[2];
  cLinkList<TestLink> list;
  list.AddOnce({&targets[0], 0});
  list.AddOnce({&targets[1], 0});
  EXPECT_EQ(list[1].p, &targets[1]);
  EXPECT_DEATH(static_cast<void>(list[2]), "link list\\[2\\] of 2");
}

// Each add and remove takes a few steps however long the list. An add
// searches (a miss) and places, a remove searches (a hit) and shifts back, in
// an index at most half full, where a miss probes 2.5 slots and a hit 1.5 on
// average; each doubling places every link again. 20,000 links made and
// removed take at most 8 steps each, the two together.
TEST(LinkList, StepsPerLinkStayFewHoweverLongTheList) {
  std::vector<int> targets(20000);
  cLinkList<TestLink> list;
  const uint64_t before = LinkStepCount();
  for (int& t : targets) list.AddOnce({&t, 0});
  for (int& t : targets) list.Remove({&t, 0});
  EXPECT_LE(LinkStepCount() - before, uint64_t{8} * targets.size());
  EXPECT_TRUE(list.empty());
}

// The same bound for the characters' own links however their addresses lie:
// characters one after another at a fixed stride, as an arena or an
// allocator of one size class places them, each linked in two slots. The
// addresses are made up and never read through.
TEST(LinkList, StepsStayFewForCharactersAtAnyStride) {
  const uintptr_t strides[] = {16, 48, 224, 736, 1008, 1104, 4096, 65536, sizeof(cChara) + 16};
  constexpr int kCharas = 20000;
  for (const uintptr_t stride : strides) {
    SCOPED_TRACE("stride " + std::to_string(stride));
    cLinkList<CharaLink> list;
    const uintptr_t arena = uintptr_t{0x7f3a12340000};
    auto link = [&](int i, int32_t slot) {
      return CharaLink{reinterpret_cast<cCharaBase*>(arena + static_cast<uintptr_t>(i) * stride), slot};
    };
    const uint64_t before = LinkStepCount();
    for (int i = 0; i < kCharas; ++i) {
      list.AddOnce(link(i, kHeroTargetSlot));
      list.AddOnce(link(i, kLinkChild));
    }
    for (int i = 0; i < kCharas; ++i) {
      list.Remove(link(i, kHeroTargetSlot));
      list.Remove(link(i, kLinkChild));
    }
    EXPECT_LE(LinkStepCount() - before, uint64_t{8} * 2 * kCharas);
    EXPECT_TRUE(list.empty());
  }
}

}  // namespace
