/*
 * Keeps one process-wide count of link-list search steps: lists add to it and LinkStepCount reads
 * it.
 */
#include "engine/objects/LinkList.h"

#include <atomic>

namespace {
// Relaxed order keeps each add and read whole but orders no other memory around them.
std::atomic<uint64_t> g_linkSteps{0};
}  // namespace

uint64_t LinkStepCount() { return g_linkSteps.load(std::memory_order_relaxed); }

namespace linklist {
void AddSteps(uint64_t n) { g_linkSteps.fetch_add(n, std::memory_order_relaxed); }
}  // namespace linklist
