/*
 * Emulates per-thread message queues, where a window is an id mapped to an owning thread and a
 * procedure. PostMessage appends to the owner's queue. SendMessage calls the procedure directly on
 * the owner's thread, or else queues a PendingSend and blocks until the owner runs it in
 * PeekMessage, WaitMessage or its own SendMessage wait. All shared state sits behind one mutex in
 * a never-destroyed State, and window procedures run with that lock released. A queue is created
 * on its thread's first use and removed at thread exit. A suspension count lets one thread park
 * another at its next message call.
 */
#include "platform/Messages.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/Clock.h"

namespace platform {
namespace {

struct Queue;

// Shared by sender and owner and read under S().m; once started is set the sender may no longer
// withdraw the request.
struct PendingSend {
  uintptr_t window = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool started = false;  // the owner has taken it and runs the procedure
  bool done = false;
  std::shared_ptr<Queue> sender;  // its condition wakes the waiting sender
};

struct Queue {
  uint32_t threadId = 0;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<PendingSend>> sends;
  bool quit = false;  // from PostQuitMessage
  int quitCode = 0;
  // Waiters compare it with the value they saw, which tells a real arrival from a spurious
  // wake-up.
  uint64_t seq = 0;  // bumped whenever something is queued
};

struct Window {
  uint32_t owner = 0;
  WNDPROC proc;
};

// While parked is set the entry is kept even at count 0, because the parked thread still holds an
// iterator to it.
struct Suspension {
  int count = 0;
  bool parked = false;
};

// One lock for everything: traffic is a few messages per frame, and a single
// lock leaves no lock order to get wrong.
struct State {
  std::mutex m;
  std::map<uint32_t, std::shared_ptr<Queue>> queues;
  std::map<uintptr_t, Window> windows;
  std::map<uint32_t, std::function<void()>> wakeHooks;
  std::map<uint32_t, Suspension> suspended;
  std::condition_variable parkCv;
  uintptr_t nextWindow = 1;
};

// Never destroyed: static thread objects still post and wait while the
// program's statics are being torn down.
State& S() {
  static State* s = new State;
  return *s;
}

std::atomic<uint32_t> g_nextThreadId{1};
thread_local uint32_t t_threadId = 0;

uint32_t NewThreadId() {
  uint32_t id;
  do {
    id = g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
  } while (id == 0);
  return id;
}

// A thread's queue ends with the thread.
struct QueueGuard {
  bool active = false;
  ~QueueGuard() {
    if (active) ShutdownMessageQueue();
  }
};
thread_local QueueGuard t_queueGuard;

HWND ToHandle(uintptr_t id) { return reinterpret_cast<HWND>(id); }
uintptr_t FromHandle(HWND h) { return reinterpret_cast<uintptr_t>(h); }

std::shared_ptr<Queue> FindQueueLocked(uint32_t threadId) {
  auto it = S().queues.find(threadId);
  return it == S().queues.end() ? nullptr : it->second;
}

std::shared_ptr<Queue> OwnQueueLocked() {
  uint32_t self = GetCurrentThreadId();
  // operator[] inserts an empty slot on first use; arming the guard makes the thread's exit remove
  // the queue and its windows.
  auto& q = S().queues[self];
  if (!q) {
    q = std::make_shared<Queue>();
    q->threadId = self;
    t_queueGuard.active = true;
  }
  return q;
}

void Notify(Queue& q) {
  ++q.seq;
  q.cv.notify_all();
}

void Release(PendingSend& ps, LRESULT result) {
  ps.result = result;
  ps.done = true;
  if (ps.sender) ps.sender->cv.notify_all();
}

void WakeThread(uint32_t threadId) {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lk(S().m);
    auto it = S().wakeHooks.find(threadId);
    if (it != S().wakeHooks.end()) hook = it->second;
  }
  // Called outside the lock, since the hook may call back into these functions.
  if (hook) hook();
}

bool QuitPendingLocked(const Queue& q) {
  if (q.quit) return true;
  return std::any_of(q.posted.begin(), q.posted.end(), [](const MSG& m) { return m.message == WM_QUIT; });
}

// Runs the sends queued for q's thread, outside the lock. True if any ran.
bool HandleSendsLocked(std::unique_lock<std::mutex>& lk, Queue& q) {
  bool any = false;
  while (!q.sends.empty()) {
    // Popped and marked started before the lock is dropped, so neither the sender nor
    // DestroyMessageWindow can release it as well.
    std::shared_ptr<PendingSend> ps = q.sends.front();
    q.sends.pop_front();
    ps->started = true;
    WNDPROC proc;
    auto it = S().windows.find(ps->window);
    if (it != S().windows.end()) proc = it->second.proc;
    lk.unlock();
    LRESULT result = proc ? proc(ToHandle(ps->window), ps->message, ps->wParam, ps->lParam) : 0;
    lk.lock();
    Release(*ps, result);
    any = true;
  }
  return any;
}

bool Passes(const MSG& m, HWND filter, UINT min, UINT max) {
  if (filter && m.hwnd != filter) return false;
  // WM_QUIT passes any message range but not a window filter, which is tested first.
  if (m.message == WM_QUIT) return true;
  if (min == 0 && max == 0) return true;
  return m.message >= min && m.message <= max;
}

bool TakeLocked(Queue& q, MSG* out, HWND filter, UINT min, UINT max, bool remove) {
  for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
    if (!Passes(*it, filter, min, max)) continue;
    if (out) *out = *it;
    if (remove) q.posted.erase(it);
    return true;
  }
  // The quit flag is reported only when no matching posted message is left; without PM_REMOVE it
  // stays set.
  if (q.quit) {
    if (out) *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<intptr_t>(q.quitCode)), 0, GetTickCount32()};
    if (remove) q.quit = false;
    return true;
  }
  return false;
}

}  // namespace

uint32_t GetCurrentThreadId() {
  // Ids are handed out lazily, at a thread's first call.
  if (t_threadId == 0) t_threadId = NewThreadId();
  return t_threadId;
}

uint32_t ReserveThreadId() { return NewThreadId(); }

void AdoptThreadId(uint32_t id) {
  // A reserved id is taken only before the thread has one of its own.
  if (t_threadId == 0 && id != 0) t_threadId = id;
}

HWND CreateMessageWindow(WNDPROC proc) {
  std::lock_guard<std::mutex> lk(S().m);
  auto q = OwnQueueLocked();
  // Ids start at 1 and only grow, so a stale handle does not reach a newer window.
  uintptr_t id = S().nextWindow++;
  S().windows[id] = Window{q->threadId, std::move(proc)};
  return ToHandle(id);
}

void DestroyMessageWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lk(S().m);
  uintptr_t id = FromHandle(hwnd);
  auto it = S().windows.find(id);
  if (it == S().windows.end()) return;
  uint32_t owner = it->second.owner;
  S().windows.erase(it);
  // Unstarted requests for the window are answered 0 at once, so their senders stop waiting.
  if (auto q = FindQueueLocked(owner)) {
    auto& sends = q->sends;
    for (auto s = sends.begin(); s != sends.end();) {
      if ((*s)->window == id) {
        Release(**s, 0);
        s = sends.erase(s);
      } else {
        ++s;
      }
    }
  }
}

bool IsMessageWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lk(S().m);
  return hwnd && S().windows.count(FromHandle(hwnd)) != 0;
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (!hwnd) return false;
  uint32_t now = GetTickCount32();
  uint32_t owner;
  {
    std::lock_guard<std::mutex> lk(S().m);
    auto it = S().windows.find(FromHandle(hwnd));
    if (it == S().windows.end()) return false;
    owner = it->second.owner;
    auto q = FindQueueLocked(owner);
    if (!q) return false;
    q->posted.push_back(MSG{hwnd, msg, w, l, now});
    Notify(*q);
  }
  // WakeThread takes S().m itself, so it runs after the lock is released.
  WakeThread(owner);
  return true;
}

bool PostThreadMessage(uint32_t threadId, UINT msg, WPARAM w, LPARAM l) {
  uint32_t now = GetTickCount32();
  {
    std::lock_guard<std::mutex> lk(S().m);
    auto q = FindQueueLocked(threadId);
    if (!q) return false;
    // No window handle, so DispatchMessage returns 0 for it.
    q->posted.push_back(MSG{nullptr, msg, w, l, now});
    Notify(*q);
  }
  WakeThread(threadId);
  return true;
}

void EnsureMessageQueue() {
  std::lock_guard<std::mutex> lk(S().m);
  OwnQueueLocked();
}

bool PeekMessage(MSG* msg, HWND filter, UINT min, UINT max, UINT remove) {
  ParkIfSuspended();
  std::unique_lock<std::mutex> lk(S().m);
  auto q = OwnQueueLocked();
  // Queued sends run before any posted message is looked at.
  HandleSendsLocked(lk, *q);
  return TakeLocked(*q, msg, filter, min, max, (remove & PM_REMOVE) != 0);
}

bool WaitMessage(uint32_t timeoutMs) {
  ParkIfSuspended();
  bool got;
  {
    std::unique_lock<std::mutex> lk(S().m);
    auto q = OwnQueueLocked();
    // Returns at once when a send ran or a posted message or quit is waiting.
    got = HandleSendsLocked(lk, *q) || !q->posted.empty() || q->quit;
    if (!got) {
      uint64_t seen = q->seq;
      auto changed = [&] { return q->seq != seen; };
      // UINT32_MAX means wait without a time limit.
      if (timeoutMs == UINT32_MAX) {
        q->cv.wait(lk, changed);
        got = true;
      } else {
        got = q->cv.wait_for(lk, std::chrono::milliseconds(timeoutMs), changed);
      }
      // Sends that arrived during the wait run now; posted messages stay for PeekMessage.
      if (got) HandleSendsLocked(lk, *q);
    }
  }
  // Parks again in case a suspension arrived during the wait.
  ParkIfSuspended();
  return got;
}

void PostQuitMessage(int exitCode) {
  uint32_t self = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> lk(S().m);
    auto q = OwnQueueLocked();
    // Only a flag: repeated calls keep the last exit code, and TakeLocked builds WM_QUIT from it.
    q->quit = true;
    q->quitCode = exitCode;
    Notify(*q);
  }
  WakeThread(self);
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> lk(S().m);
    auto it = S().windows.find(FromHandle(msg->hwnd));
    if (it == S().windows.end()) return 0;
    proc = it->second.proc;
  }
  return proc ? proc(msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (!hwnd) return 0;
  ParkIfSuspended();
  uint32_t self = GetCurrentThreadId();
  std::unique_lock<std::mutex> lk(S().m);
  auto it = S().windows.find(FromHandle(hwnd));
  if (it == S().windows.end()) return 0;
  uint32_t owner = it->second.owner;
  if (owner == self) {
    WNDPROC proc = it->second.proc;
    lk.unlock();
    return proc ? proc(hwnd, msg, w, l) : 0;
  }
  auto target = FindQueueLocked(owner);
  if (!target) return 0;
  auto me = OwnQueueLocked();
  // A thread that is being stopped starts no new request.
  if (QuitPendingLocked(*me)) return 0;

  auto ps = std::make_shared<PendingSend>();
  ps->window = FromHandle(hwnd);
  ps->message = msg;
  ps->wParam = w;
  ps->lParam = l;
  ps->sender = me;
  target->sends.push_back(ps);
  Notify(*target);
  lk.unlock();
  WakeThread(owner);
  lk.lock();

  for (;;) {
    if (ps->done) return ps->result;
    // Sends to this thread's own windows run while it waits, so two threads
    // sending to each other cannot lock up.
    if (!me->sends.empty()) {
      HandleSendsLocked(lk, *me);
      continue;
    }
    // A quitting sender withdraws a request the owner has not taken; once started it must wait for
    // the result.
    if (!ps->started && QuitPendingLocked(*me)) {
      auto& sends = target->sends;
      sends.erase(std::remove(sends.begin(), sends.end(), ps), sends.end());
      return 0;
    }
    uint64_t seen = me->seq;
    // Wakes on the result or on anything newly queued for the sender, and the loop checks each
    // case again.
    me->cv.wait(lk, [&] { return ps->done || me->seq != seen; });
  }
}

void SetQueueWakeHook(uint32_t threadId, std::function<void()> wake) {
  std::lock_guard<std::mutex> lk(S().m);
  // An empty function removes the hook.
  if (wake)
    S().wakeHooks[threadId] = std::move(wake);
  else
    S().wakeHooks.erase(threadId);
}

void ShutdownMessageQueue() {
  uint32_t self = GetCurrentThreadId();
  std::lock_guard<std::mutex> lk(S().m);
  auto q = FindQueueLocked(self);
  if (!q) return;
  // Erased first, so posts and sends to this thread fail from here on.
  S().queues.erase(self);
  // Senders still waiting on this thread get 0.
  for (auto& ps : q->sends) Release(*ps, 0);
  q->sends.clear();
  q->posted.clear();
  q->quit = false;
  for (auto it = S().windows.begin(); it != S().windows.end();) {
    if (it->second.owner == self)
      it = S().windows.erase(it);
    else
      ++it;
  }
  // Disarmed so the thread-exit destructor does not shut down again; a later message call creates
  // a fresh queue.
  t_queueGuard.active = false;
}

void SuspendThreadById(uint32_t id) {
  if (id == 0) return;
  std::lock_guard<std::mutex> lk(S().m);
  // Counts nest: each suspend needs a resume, or ClearThreadSuspension drops them all.
  ++S().suspended[id].count;
}

void ResumeThreadById(uint32_t id) {
  std::lock_guard<std::mutex> lk(S().m);
  auto it = S().suspended.find(id);
  if (it == S().suspended.end()) return;
  if (it->second.count > 0) --it->second.count;
  if (it->second.count == 0) {
    // A parked thread erases its own entry when it wakes.
    if (!it->second.parked) S().suspended.erase(it);
    S().parkCv.notify_all();
  }
}

void ClearThreadSuspension(uint32_t id) {
  std::lock_guard<std::mutex> lk(S().m);
  auto it = S().suspended.find(id);
  if (it == S().suspended.end()) return;
  it->second.count = 0;
  if (!it->second.parked) S().suspended.erase(it);
  S().parkCv.notify_all();
}

void ParkIfSuspended() {
  uint32_t self = GetCurrentThreadId();
  std::unique_lock<std::mutex> lk(S().m);
  auto it = S().suspended.find(self);
  if (it == S().suspended.end()) return;
  if (it->second.count > 0) {
    it->second.parked = true;
    // Waits with S().m released, so other threads keep posting; the iterator stays valid because
    // Resume and Clear keep a parked entry.
    S().parkCv.wait(lk, [&] { return it->second.count <= 0; });
    it->second.parked = false;
  }
  S().suspended.erase(it);
}

// True only while the thread is blocked inside ParkIfSuspended.
bool IsThreadParked(uint32_t id) {
  std::lock_guard<std::mutex> lk(S().m);
  auto it = S().suspended.find(id);
  return it != S().suspended.end() && it->second.parked;
}

}  // namespace platform
