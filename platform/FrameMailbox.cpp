/*
 * Copies each posted frame into one pending buffer under the mutex, marks it fresh and counts it,
 * so a frame not yet taken is overwritten by the next. Take swaps that buffer out to the caller,
 * which hands the caller's old vector back as the next buffer to copy into. The wake hook is
 * copied inside the lock and called after it. The same file fits a frame into an output at whole
 * multiples of its reduced proportions.
 */
#include "platform/FrameMailbox.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace platform {

void FrameMailbox::Post(const uint32_t* pixels, int pitchBytes) {
  std::function<void()> wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // After Take swaps in the caller's vector, pending_ may have any size; this restores 640x480
    // before the rows are copied.
    pending_.resize(static_cast<size_t>(kFrameWidth) * kFrameHeight);
    const auto* src = reinterpret_cast<const unsigned char*>(pixels);
    for (int y = 0; y < kFrameHeight; ++y)
      std::memcpy(&pending_[static_cast<size_t>(y) * kFrameWidth], src + static_cast<ptrdiff_t>(y) * pitchBytes,
                  kFrameWidth * sizeof(uint32_t));
    fresh_ = true;
    ++posted_;
    wake = wake_;
  }
  // Called with mutex_ released: a hook that posts or takes would otherwise deadlock on the
  // non-recursive mutex.
  if (wake) wake();
}

bool FrameMailbox::Take(std::vector<uint32_t>& frame) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!fresh_) return false;
  frame.swap(pending_);
  fresh_ = false;
  return true;
}

uint64_t FrameMailbox::PostedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return posted_;
}

void FrameMailbox::SetWakeHook(std::function<void()> wake) {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_ = std::move(wake);
}

FrameMailbox& MainFrameMailbox() {
  // Allocated and never deleted, so the reference stays valid for the whole run, static
  // destruction included.
  static FrameMailbox& mailbox = *new FrameMailbox;
  return mailbox;
}

PresentRect ComputePresentRect(int outW, int outH, int frameW, int frameH) {
  if (outW <= 0 || outH <= 0 || frameW <= 0 || frameH <= 0) return {0, 0, 0, 0};
  // The frame's proportions in lowest terms; the rectangle is k of those units.
  const int g = std::gcd(frameW, frameH);
  const int uw = frameW / g, uh = frameH / g;
  // For 640x480, g is 160 and the unit is 4x3; in a 1000x700 output k = min(250, 233) = 233,
  // giving 932x699 at (34, 0).
  const int k = std::min(outW / uw, outH / uh);
  if (k <= 0) return {0, 0, 0, 0};
  const int w = uw * k, h = uh * k;
  return {(outW - w) / 2, (outH - h) / 2, w, h};
}

bool IsWholeMultiple(const PresentRect& r, int frameW, int frameH) {
  if (r.w <= 0 || r.h <= 0 || frameW <= 0 || frameH <= 0) return false;
  return r.w % frameW == 0 && r.h % frameH == 0 && r.w / frameW == r.h / frameH;
}

}  // namespace platform
