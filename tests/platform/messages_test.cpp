// ctest-label: threads
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/Messages.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/Wait.h"

namespace {

using namespace platform;
using namespace std::chrono_literals;

// Every test leaves the main thread without a queue, as it found it.
class Messages : public ::testing::Test {
 protected:
  void TearDown() override { ShutdownMessageQueue(); }
};

// Runs fn on a worker and returns its future; the worker ends with fn.
template <class F>
auto OnWorker(F fn) {
  // std::launch::async forces a new thread instead of a deferred call on the caller, so fn sees a
  // thread id other than the caller's.
  return std::async(std::launch::async, fn);
}

TEST_F(Messages, ThreadIdsAreDistinctAndNeverZero) {
  uint32_t mine = GetCurrentThreadId();
  // get() waits for the worker to finish, so this id belongs to a thread that has already ended by
  // the comparisons below.
  uint32_t other = OnWorker([] { return GetCurrentThreadId(); }).get();
  EXPECT_NE(mine, 0u);
  EXPECT_NE(other, 0u);
  EXPECT_NE(mine, other);
  EXPECT_EQ(mine, GetCurrentThreadId());
}

// idReady hands over the id before any queue exists. tryNow holds the worker until the first post
// has been tried. queueMade reports the queue. release keeps the worker, and with it its queue,
// alive for the second post.
TEST_F(Messages, ThreadPostFailsUntilTheQueueExistsAndAfterItEnds) {
  std::promise<uint32_t> idReady;
  std::promise<void> tryNow, queueMade, ended;
  std::atomic<bool> release{false};
  std::thread worker([&] {
    idReady.set_value(GetCurrentThreadId());
    tryNow.get_future().wait();
    EnsureMessageQueue();
    queueMade.set_value();
    testsupport::WaitFor([&] { return release.load(); });
  });
  uint32_t id = idReady.get_future().get();
  EXPECT_FALSE(PostThreadMessage(id, WM_APP, 0, 0)) << "no queue yet";
  tryNow.set_value();
  queueMade.get_future().wait();
  EXPECT_TRUE(PostThreadMessage(id, WM_APP, 0, 0));
  release = true;
  worker.join();
  // Once join returns the worker is gone, so this post fails; thread id 0 is refused as well.
  EXPECT_FALSE(PostThreadMessage(id, WM_APP, 0, 0)) << "the queue ends with its thread";
  EXPECT_FALSE(PostThreadMessage(0, WM_APP, 0, 0));
}

TEST_F(Messages, PeekTakesInOrderHonoursFiltersAndRemoval) {
  EnsureMessageQueue();
  HWND a = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
  HWND b = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) { return LRESULT{0}; });
  uint32_t self = GetCurrentThreadId();
  // Three messages go in this order: one for a, one for b, and one for the thread with no window.
  ASSERT_TRUE(PostMessage(a, WM_USER + 1, 11, -1));
  ASSERT_TRUE(PostMessage(b, WM_KEYDOWN, 22, 0));
  ASSERT_TRUE(PostThreadMessage(self, WM_APP, 33, 0));

  MSG m{};
  // No removal leaves the message in place.
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_USER + 1u);
  // Window filter and number range skip over earlier messages.
  ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, b);
  EXPECT_EQ(m.wParam, 22u);
  // The range WM_APP..WM_APP picks the thread message, whose hwnd is null.
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(m.hwnd, nullptr);
  EXPECT_EQ(m.wParam, 33u);
  // b's only message has already been removed.
  EXPECT_FALSE(PeekMessage(&m, b, 0, 0, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.hwnd, a);
  // The lParam of -1 comes back unchanged.
  EXPECT_EQ(m.lParam, -1);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Messages, QuitComesAfterPostedMessagesWithItsExitCodeAndPassesAnyRange) {
  EnsureMessageQueue();
  uint32_t self = GetCurrentThreadId();
  // The quit is posted first, yet WM_APP comes out first, because the quit is delivered only when
  // nothing else is queued.
  PostQuitMessage(7);
  ASSERT_TRUE(PostThreadMessage(self, WM_APP, 1, 0));
  MSG m{};
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_APP);
  // A range that excludes WM_QUIT still gets it.
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_QUIT);
  // GetMessage returns 0 for WM_QUIT and removes it, so the peek below finds the queue empty.
  EXPECT_EQ(testsupport::GetMessage(&m), 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(static_cast<int>(m.wParam), 7);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));

  // A negative exit code survives the trip through wParam.
  PostQuitMessage(-3);
  EXPECT_EQ(testsupport::GetMessage(&m), 0);
  EXPECT_EQ(static_cast<int>(m.wParam), -3);
}

TEST_F(Messages, DispatchCallsTheProcedureAndDeadWindowsRefusePosts) {
  std::vector<UINT> seen;
  HWND w = CreateMessageWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM) {
    seen.push_back(msg);
    return static_cast<LRESULT>(wp * 2);
  });
  ASSERT_TRUE(IsMessageWindow(w));
  ASSERT_TRUE(PostMessage(w, WM_CLOSE, 21, 0));
  MSG m{};
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  // The procedure returns wp * 2, so 21 gives 42.
  EXPECT_EQ(DispatchMessage(&m), 42);
  EXPECT_EQ(seen, std::vector<UINT>{WM_CLOSE});

  // With no window this is a thread message: dispatch returns 0 and calls no procedure, and seen
  // stays as it was.
  MSG threadMsg{nullptr, WM_APP, 0, 0, 0};
  EXPECT_EQ(DispatchMessage(&threadMsg), 0);
  EXPECT_FALSE(PostMessage(nullptr, WM_CLOSE, 0, 0));
  DestroyMessageWindow(w);
  EXPECT_FALSE(IsMessageWindow(w));
  EXPECT_FALSE(PostMessage(w, WM_CLOSE, 0, 0));
  // A send to a destroyed window returns 0 without calling the procedure.
  EXPECT_EQ(SendMessage(w, WM_CLOSE, 1, 0), 0);
  DestroyMessageWindow(w);  // twice is harmless
}

TEST_F(Messages, WaitMessageBlocksUntilAPostArrives) {
  std::promise<uint32_t> idReady;
  auto got = OnWorker([&] {
    EnsureMessageQueue();
    idReady.set_value(GetCurrentThreadId());
    std::vector<UINT> msgs;
    MSG m{};
    while (testsupport::GetMessage(&m)) msgs.push_back(m.message);
    return msgs;
  });
  uint32_t id = idReady.get_future().get();
  // This gives the worker time to reach its blocking GetMessage before the posts.
  std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(PostThreadMessage(id, WM_APP, 0, 0));
  ASSERT_TRUE(PostThreadMessage(id, WM_USER, 0, 0));
  // A WM_QUIT sent by PostThreadMessage ends the worker's loop just as PostQuitMessage does.
  ASSERT_TRUE(PostThreadMessage(id, WM_QUIT, 0, 0));
  EXPECT_EQ(got.get(), (std::vector<UINT>{WM_APP, WM_USER}));
}

TEST_F(Messages, WaitMessageTimesOutOrWakesForAPost) {
  EnsureMessageQueue();
  // With the queue empty, the call returns false once its 5 ms are up.
  EXPECT_FALSE(WaitMessage(5));
  uint32_t self = GetCurrentThreadId();
  auto poster = OnWorker([self] {
    std::this_thread::sleep_for(10ms);
    return PostThreadMessage(self, WM_APP, 0, 0);
  });
  // 10000 ms is only the upper bound; the post made about 10 ms later wakes the wait.
  EXPECT_TRUE(WaitMessage(10000));
  EXPECT_TRUE(poster.get());
  // WaitMessage takes nothing off the queue, so a timeout of 0 still finds the message and returns
  // true.
  EXPECT_TRUE(WaitMessage(0)) << "a message is still queued";
}

TEST_F(Messages, SendFromAWorkerRunsOnTheOwnerAndReturnsItsResult) {
  uint32_t owner = GetCurrentThreadId();
  std::atomic<uint32_t> ranOn{0};
  HWND w = CreateMessageWindow([&](HWND, UINT msg, WPARAM wp, LPARAM lp) {
    ranOn = GetCurrentThreadId();
    return static_cast<LRESULT>(msg + wp + static_cast<WPARAM>(lp));
  });
  // The worker stays blocked until the main thread pumps. The procedure then runs on the owner and
  // returns WM_USER + 5 + 10 + 100.
  auto result = OnWorker([w] { return SendMessage(w, WM_USER + 5, 10, 100); });
  // Pump until the worker has its answer.
  while (result.wait_for(0ms) != std::future_status::ready) {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    // The 1 ms wait keeps the pump loop from spinning while the worker's answer is outstanding.
    WaitMessage(1);
  }
  EXPECT_EQ(result.get(), static_cast<LRESULT>(WM_USER + 5 + 10 + 100));
  EXPECT_EQ(ranOn.load(), owner);
  // From the owner itself the procedure is called directly.
  EXPECT_EQ(SendMessage(w, 1, 2, 3), 6);
}

// A send pending when the owner stops serving it is released with 0,
// whether the window goes or the whole queue goes.
TEST_F(Messages, PendingSendIsReleasedWithZero) {
  // Both ways the owner can stop serving are tried: destroying the window and shutting down the
  // whole queue.
  for (bool wholeQueue : {false, true}) {
    SCOPED_TRACE(wholeQueue ? "queue shut down" : "window destroyed");
    std::atomic<int> calls{0};
    HWND w = CreateMessageWindow([&](HWND, UINT, WPARAM, LPARAM) {
      ++calls;
      return LRESULT{5};
    });
    auto result = OnWorker([w] { return SendMessage(w, WM_USER + 1, 0, 0); });
    // The main thread does not pump, so after 20 ms the send must still be blocked.
    EXPECT_EQ(result.wait_for(20ms), std::future_status::timeout) << "the send waits for the owner";
    if (wholeQueue)
      ShutdownMessageQueue();
    else
      DestroyMessageWindow(w);
    // The send is released with 0, and the procedure was never called.
    EXPECT_EQ(result.get(), 0);
    EXPECT_EQ(calls.load(), 0);
    // After ShutdownMessageQueue the window is gone as well.
    EXPECT_FALSE(IsMessageWindow(w));
  }
}

TEST_F(Messages, QuitPostedToTheSenderReleasesItsWaitingSend) {
  std::atomic<int> calls{0};
  HWND w = CreateMessageWindow([&](HWND, UINT, WPARAM, LPARAM) {
    ++calls;
    return LRESULT{9};
  });
  std::promise<uint32_t> idReady;
  auto result = OnWorker([&] {
    // The worker needs its own queue for WM_QUIT to be posted to it.
    EnsureMessageQueue();
    idReady.set_value(GetCurrentThreadId());
    return SendMessage(w, WM_USER + 5, 0, 0);
  });
  uint32_t sender = idReady.get_future().get();
  EXPECT_EQ(result.wait_for(20ms), std::future_status::timeout);
  ASSERT_TRUE(PostThreadMessage(sender, WM_QUIT, 0, 0));
  EXPECT_EQ(result.get(), 0);
  // The request was withdrawn, not run later.
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  // Pumping the main queue afterwards calls nothing, which shows the send was withdrawn and not
  // left queued.
  EXPECT_EQ(calls.load(), 0);
}

TEST_F(Messages, TwoThreadsSendingToEachOtherDoNotLockUp) {
  // Each side's procedure sends to the other side's window; waiting senders
  // serve their own windows meanwhile.
  std::promise<HWND> otherWindow;
  std::promise<void> done;
  auto other = OnWorker([&] {
    // This window lives on the other thread and answers wp + 1.
    HWND mine = CreateMessageWindow([](HWND, UINT, WPARAM wp, LPARAM) { return static_cast<LRESULT>(wp + 1); });
    otherWindow.set_value(mine);
    MSG m;
    auto f = done.get_future();
    while (f.wait_for(0ms) != std::future_status::ready) {
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      WaitMessage(1);
    }
  });
  HWND theirs = otherWindow.get_future().get();
  // Tracing the numbers: the third thread sends 4 to mine; mine's procedure on the main thread
  // sends 40 to theirs; theirs answers 41. While the main thread is blocked in that nested send,
  // the other thread's loop serves it.
  HWND mine = CreateMessageWindow([&](HWND, UINT, WPARAM wp, LPARAM) { return SendMessage(theirs, 0, wp * 10, 0); });
  auto result = OnWorker([&] {
    // Third thread -> main window -> (main sends to the other thread while serving).
    return SendMessage(mine, WM_USER, 4, 0);
  });
  while (result.wait_for(0ms) != std::future_status::ready) {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    WaitMessage(1);
  }
  EXPECT_EQ(result.get(), 41);
  // Setting done ends the other thread's pump loop, and other.get() then waits for that thread to
  // finish.
  done.set_value();
  other.get();
}

TEST_F(Messages, WakeHookRunsAfterEveryPostOrSend) {
  uint32_t self = GetCurrentThreadId();
  std::atomic<int> wakes{0};
  SetQueueWakeHook(self, [&] { ++wakes; });
  HWND w = CreateMessageWindow([](HWND, UINT, WPARAM, LPARAM) { return LRESULT{1}; });
  ASSERT_TRUE(PostMessage(w, WM_PAINT, 0, 0));
  ASSERT_TRUE(PostThreadMessage(self, WM_APP, 0, 0));
  // The hook runs inside each post, so both wakes have been counted by the time the posts return.
  EXPECT_EQ(wakes.load(), 2);
  auto result = OnWorker([w] { return SendMessage(w, WM_USER, 0, 0); });
  while (wakes.load() < 3) std::this_thread::sleep_for(1ms);
  while (result.wait_for(0ms) != std::future_status::ready) {
    MSG m;
    // This loop only peeks without removal and never dispatches, yet the send still gets its
    // answer of 1, so a peek serves pending sends.
    PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    WaitMessage(1);
  }
  EXPECT_EQ(result.get(), 1);
  SetQueueWakeHook(self, nullptr);
  ASSERT_TRUE(PostThreadMessage(self, WM_APP, 0, 0));
  // With the hook cleared, this post adds no wake.
  EXPECT_EQ(wakes.load(), 3);
}

TEST_F(Messages, SuspendedThreadParksAtItsNextQueueCall) {
  std::atomic<int> turns{0};
  std::atomic<bool> stop{false};
  std::promise<uint32_t> idReady;
  auto worker = OnWorker([&] {
    idReady.set_value(GetCurrentThreadId());
    MSG m;
    while (!stop) {
      // Each PeekMessage is a queue call where a suspension can park the thread; turns counts the
      // calls that got through.
      PeekMessage(&m, nullptr, 0, 0, PM_REMOVE);
      ++turns;
    }
  });
  uint32_t id = idReady.get_future().get();
  SuspendThreadById(id);
  SuspendThreadById(id);  // levels nest
  EXPECT_TRUE(testsupport::WaitFor([&] { return IsThreadParked(id); }));
  // turns is read only once the thread is parked, so no later change can be blamed on the read
  // racing the park.
  int parkedAt = turns.load();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(turns.load(), parkedAt);
  ResumeThreadById(id);
  std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(IsThreadParked(id)) << "one level is left";
  EXPECT_EQ(turns.load(), parkedAt);
  ResumeThreadById(id);
  while (turns.load() == parkedAt) std::this_thread::sleep_for(1ms);
  // The worker has counted a turn since its last resume, so it is no longer parked.
  EXPECT_FALSE(IsThreadParked(id));
  stop = true;
  worker.get();
  ResumeThreadById(id);  // resuming a running thread does nothing
}

}  // namespace
