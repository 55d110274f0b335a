#pragma once
// The back links a character keeps (the characters and shots that point at
// it), in the order they were made: play visits them in that order. Adding a
// link once and removing one cost the same however many links the list
// holds, so a stage of many characters all linked to the hero sets up and
// ends in time proportional to their count.
//
// The nodes are chained through a vector (a removed node is reused by a
// later add; the chain keeps the order). A list longer than a short scan
// keeps a lookup-only index, an open-addressing table of node numbers hashed
// from the link with every bit of its key mixed in. The table is never walked in its own order: play only ever
// walks the chain.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "base/Containers.h"

// The search steps of every link list of the process: each node a short
// list's scan visits and each slot a long list's index probes, moves or
// rebuilds. Tests check that set-up and end take steps in proportion to the
// count of characters.
uint64_t LinkStepCount();

// Set only by tests: every link is found by scanning the chain, the plain
// form the index must agree with (no list builds an index while it is set).
inline bool LinksPlainOnly = false;

namespace linklist {
void AddSteps(uint64_t n);
// Links past this many are found through the index.
constexpr size_t kScanLimit = 4;
// A 64-bit finaliser: every bit of the key flips about half the bits of the
// result, so keys that differ only in a few bits (addresses of objects laid
// out at a fixed stride) still land apart in the index.
constexpr uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}
}  // namespace linklist

// L is a link with SameLink(a, b) and LinkHash(l) found beside it.
template <class L>
class cLinkList {
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Node {
    L link{};
    // A free node chains the free ones through `prev` and keeps `next`, so
    // an iterator at a removed node still reaches its old successor.
    uint32_t prev = kNone, next = kNone;
  };

 public:
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = L;
    using difference_type = std::ptrdiff_t;
    using pointer = const L*;
    using reference = const L&;
    const_iterator() = default;
    const_iterator(const cLinkList* list, uint32_t node) : list_(list), node_(node) {}
    reference operator*() const { return list_->nodes_[node_].link; }
    pointer operator->() const { return &list_->nodes_[node_].link; }
    const_iterator& operator++() {
      node_ = list_->nodes_[node_].next;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    const_iterator& operator--() {
      node_ = node_ == kNone ? list_->tail_ : list_->nodes_[node_].prev;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator before = *this;
      --*this;
      return before;
    }
    bool operator==(const const_iterator& o) const { return node_ == o.node_; }

   private:
    const cLinkList* list_ = nullptr;
    uint32_t node_ = kNone;
  };
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;
  using value_type = L;
  using size_type = size_t;

  const_iterator begin() const { return {this, head_}; }
  const_iterator end() const { return {this, kNone}; }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const L& front() const { return nodes_[head_].link; }
  const L& back() const { return nodes_[tail_].link; }
  // The i-th link (i < size()), reached by walking the chain.
  const L& operator[](size_t i) const {
    brindle::CheckIndex("link list", static_cast<long long>(i), count_);
    uint32_t n = head_;
    for (; i > 0; --i) n = nodes_[n].next;
    return nodes_[n].link;
  }

  bool Contains(const L& link) const { return Find(link) != kNone; }

  // Appends the link unless the list holds it; whether it was added.
  bool AddOnce(const L& link) {
    if (Find(link) != kNone) return false;
    uint32_t n;
    if (free_ != kNone) {
      n = free_;
      free_ = nodes_[n].prev;
    } else {
      n = static_cast<uint32_t>(nodes_.size());
      nodes_.emplace_back();
    }
    Node& node = nodes_[n];
    node.link = link;
    node.prev = tail_;
    node.next = kNone;
    if (tail_ != kNone)
      nodes_[tail_].next = n;
    else
      head_ = n;
    tail_ = n;
    ++count_;
    if (!table_.empty()) {
      if ((count_ + 1) * 2 > table_.size())
        Rebuild();
      else
        Place(n);
    } else if (count_ > linklist::kScanLimit && !LinksPlainOnly) {
      Rebuild();
    }
    return true;
  }

  // Removes the link if the list holds it; the others keep their order.
  void Remove(const L& link) {
    const uint32_t n = Find(link);
    if (n == kNone) return;
    if (!table_.empty()) Unplace(n);
    Node& node = nodes_[n];
    if (node.prev != kNone)
      nodes_[node.prev].next = node.next;
    else
      head_ = node.next;
    if (node.next != kNone)
      nodes_[node.next].prev = node.prev;
    else
      tail_ = node.prev;
    node.prev = free_;
    free_ = n;
    --count_;
  }

  void clear() {
    nodes_.clear();
    nodes_.shrink_to_fit();
    table_.clear();
    table_.shrink_to_fit();
    head_ = tail_ = free_ = kNone;
    count_ = 0;
  }

 private:
  size_t Home(const L& link) const {
    // The top bits of the mixed key pick the slot.
    return static_cast<size_t>(linklist::Mix(static_cast<uint64_t>(LinkHash(link))) >> shift_);
  }

  uint32_t Find(const L& link) const {
    uint64_t steps = 0;
    uint32_t found = kNone;
    if (table_.empty() || LinksPlainOnly) {
      for (uint32_t n = head_; n != kNone; n = nodes_[n].next) {
        ++steps;
        if (SameLink(nodes_[n].link, link)) {
          found = n;
          break;
        }
      }
    } else {
      const size_t mask = table_.size() - 1;
      for (size_t i = Home(link);; i = (i + 1) & mask) {
        ++steps;
        const uint32_t slot = table_[i];
        if (slot == 0) break;
        if (SameLink(nodes_[slot - 1].link, link)) {
          found = slot - 1;
          break;
        }
      }
    }
    linklist::AddSteps(steps);
    return found;
  }

  void Place(uint32_t n) {
    uint64_t steps = 1;
    const size_t mask = table_.size() - 1;
    size_t i = Home(nodes_[n].link);
    for (; table_[i] != 0; i = (i + 1) & mask) ++steps;
    table_[i] = n + 1;
    linklist::AddSteps(steps);
  }

  // Empties node n's slot and shifts back the entries of its probe run that
  // would no longer be found past the gap.
  void Unplace(uint32_t n) {
    uint64_t steps = 0;
    const size_t mask = table_.size() - 1;
    size_t i = Home(nodes_[n].link);
    while (table_[i] != n + 1) {
      i = (i + 1) & mask;
      ++steps;
    }
    table_[i] = 0;
    for (size_t j = (i + 1) & mask; table_[j] != 0; j = (j + 1) & mask) {
      ++steps;
      const size_t home = Home(nodes_[table_[j] - 1].link);
      // The entry stays when its home lies cyclically in (i, j].
      const bool stays = i < j ? (home > i && home <= j) : (home > i || home <= j);
      if (stays) continue;
      table_[i] = table_[j];
      table_[j] = 0;
      i = j;
    }
    linklist::AddSteps(steps);
  }

  // A table at most half full, filled from the chain.
  void Rebuild() {
    size_t capacity = 64;
    unsigned bits = 6;
    while (capacity < count_ * 2 + 2) {
      capacity *= 2;
      ++bits;
    }
    table_.assign(capacity, 0);
    shift_ = 64 - bits;
    for (uint32_t n = head_; n != kNone; n = nodes_[n].next) Place(n);
  }

  std::vector<Node> nodes_;
  std::vector<uint32_t> table_;  // node + 1, 0 empty
  unsigned shift_ = 58;
  uint32_t head_ = kNone, tail_ = kNone, free_ = kNone;
  size_t count_ = 0;
};
