#include "platform/SaveQueue.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/Clock.h"
#include "platform/CloseWatchdog.h"
#include "platform/ControlChars.h"
#include "platform/FileSystem.h"
#include "platform/ThreadName.h"

namespace platform {

namespace {

using Bytes = std::shared_ptr<const std::vector<unsigned char>>;

struct Job {
  std::string key;  // the native path, ASCII case folded: names are matched without regard to case
  SaveTarget target;
  Bytes bytes;
  unsigned mode = 0666;
  std::vector<SaveOutcome> outcomes;
};

struct Told {
  SaveOutcome outcome;
  bool ok;
  std::string reason;
};

struct QueueState {
  std::mutex mutex;
  std::condition_variable work;  // a job waits, or the worker is to end
  std::condition_variable done;  // a job was finished
  std::deque<Job> waiting;
  const Job* writing = nullptr;  // the worker's job while it writes it
  unsigned long long finished = 0;
  std::vector<Told> told;
  std::thread* worker = nullptr;
  unsigned generation = 0;  // a worker of an earlier generation ends
  // The keys of saves still written by a worker the exit gave up on, or on
  // a thread that had none: no other save of such a file starts before
  // they end, so older bytes never land over newer ones.
  std::multiset<std::string> held;
  bool inlineSaves = false;
  std::function<void(const std::string&)> hook;
};

std::atomic<void (*)(const std::string&)> g_log{nullptr};
std::atomic<long long (*)()> g_drainNow{nullptr};
std::atomic<long long (*)()> g_drainCloseLeft{nullptr};
std::once_flag g_once;
QueueState* g_state = nullptr;  // never freed: a worker stuck in the disk may outlive every scope

// A forked child has no worker: it starts afresh, with the seams kept and
// without the parent's saves, which the parent makes.
void AfterForkInChild() {
  QueueState* old = g_state;
  g_state = new QueueState;
  g_state->inlineSaves = old->inlineSaves;
  g_state->hook = old->hook;
}

QueueState& Queue() {
  std::call_once(g_once, [] {
    g_state = new QueueState;
    pthread_atfork(nullptr, nullptr, AfterForkInChild);
    // From here on the file system's looks and reads ask the queue.
    static const PendingSaves kAnswers{SavePendingNative, PendingSaveBytes, PendingSaveNames};
    SetPendingSaves(&kAnswers);
  });
  return *g_state;
}

// Paths come from data (ranking and replay names): escaped here, whatever
// the sink.
void Log(const std::string& line) {
  const std::string escaped = EscapeControlChars(line);
  if (auto log = g_log.load()) {
    log(escaped);
  } else {
    std::fprintf(stderr, "%s\n", escaped.c_str());
  }
}

std::string KeyOf(const std::string& native) {
  std::string key = native;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

std::string FolderOf(const std::string& native) {
  const size_t slash = native.rfind('/');
  return slash == std::string::npos ? std::string() : native.substr(0, slash);
}

// The newest job of `key` waiting or being written, or null.
const Job* Pending(const QueueState& s, const std::string& key) {
  for (auto j = s.waiting.rbegin(); j != s.waiting.rend(); ++j)
    if (j->key == key) return &*j;
  if (s.writing && s.writing->key == key) return s.writing;
  return nullptr;
}

size_t PendingCount(const QueueState& s) { return s.waiting.size() + (s.writing ? 1 : 0); }

// The first waiting job whose file no other save is writing, or end.
std::deque<Job>::iterator NextJob(QueueState& s) {
  return std::find_if(s.waiting.begin(), s.waiting.end(), [&s](const Job& j) { return s.held.count(j.key) == 0; });
}

// Moves a refused file aside, then writes; false with why.
bool MakeSave(const Job& job, std::string& why) {
  const SaveTarget& t = job.target;
  if (t.native.empty()) {
    why = PathRefusalOf("the path", t.path);
    return false;
  }
  if (!t.keepAsNative.empty()) {
    std::string keepWhy;
    if (!KeepAsideNative(t.native, t.keepAsNative, &keepWhy)) {
      why = "the refused file there is not replaced, since it cannot be kept as " + t.keepAs + " (" + keepWhy + ")";
      return false;
    }
    Log("User file " + t.path + " refused (" + t.refusal + ") is kept as " + t.keepAs + " before it is saved over.");
  }
  return WriteNativeFileAtomic(t.native, job.bytes->data(), job.bytes->size(), &why, job.mode);
}

void Write(Job& job, std::vector<Told>& told) {
  std::string reason;
  const bool ok = MakeSave(job, reason);
  for (SaveOutcome& o : job.outcomes)
    if (o) told.push_back({std::move(o), ok, reason});
}

void WorkerLoop(QueueState* s, unsigned generation) {
  NameThisThread("save worker");
  std::unique_lock<std::mutex> lock(s->mutex);
  for (;;) {
    s->work.wait(lock, [s, generation] { return NextJob(*s) != s->waiting.end() || s->generation != generation; });
    if (s->generation != generation) return;
    const auto next = NextJob(*s);
    Job job = std::move(*next);
    s->waiting.erase(next);
    s->writing = &job;
    std::function<void(const std::string&)> hook = s->hook;
    lock.unlock();
    if (hook) hook(job.target.path);
    std::vector<Told> told;
    Write(job, told);
    lock.lock();
    if (s->writing == &job) s->writing = nullptr;
    // A job the exit gave up on is no one's business any more, but a newer
    // save of its file waited for it.
    if (s->generation != generation) {
      if (auto h = s->held.find(job.key); h != s->held.end()) s->held.erase(h);
      s->work.notify_all();
      return;
    }
    for (Told& t : told) s->told.push_back(std::move(t));
    ++s->finished;
    s->done.notify_all();
  }
}

// Time the process was stopped is no wait of the drain's either.
long long DrainNow() {
  auto now = g_drainNow.load();
  return now ? now() : CloseWatchdogNowMs();
}

long long DrainCloseLeft() {
  auto left = g_drainCloseLeft.load();
  return left ? left() : CloseWatchdogMsLeft();
}

// No worker can be started: the saves waiting are made on the calling
// thread, which waits for the disk, save by save in their order; a file an
// earlier save still holds keeps its save waiting for the next worker.
void SaveOnThisThread(QueueState& s, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  Log("Saves : the save worker cannot start; saved on the calling thread");
  lock.lock();
  for (auto next = NextJob(s); next != s.waiting.end(); next = NextJob(s)) {
    Job job = std::move(*next);
    s.waiting.erase(next);
    s.held.insert(job.key);
    lock.unlock();
    std::vector<Told> told;
    Write(job, told);
    lock.lock();
    s.held.erase(s.held.find(job.key));
    for (Told& t : told) s.told.push_back(std::move(t));
    ++s.finished;
    s.done.notify_all();
    s.work.notify_all();
  }
}

}  // namespace

void SetSaveLog(void (*log)(const std::string& line)) { g_log.store(log); }

bool ResolveSaveTarget(const std::string& path, SaveTarget& target, std::string* why) {
  target = SaveTarget{};
  target.path = path;
  if (ToNativePath(path, target.native)) return true;
  target.native.clear();
  if (why) *why = PathRefusalOf("the path", path);
  return false;
}

void QueueSave(const std::string& path, std::vector<unsigned char> bytes, unsigned mode, SaveOutcome outcome) {
  SaveTarget target;
  ResolveSaveTarget(path, target, nullptr);  // one without a native path is told by the worker
  QueueSave(std::move(target), std::move(bytes), mode, std::move(outcome));
}

void QueueSave(SaveTarget target, std::vector<unsigned char> bytes, unsigned mode, SaveOutcome outcome) {
  const std::string key = target.native.empty() ? target.path : KeyOf(target.native);
  Bytes shared = std::make_shared<const std::vector<unsigned char>>(std::move(bytes));
  QueueState& s = Queue();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.inlineSaves) {
    lock.unlock();
    Job job{key, std::move(target), std::move(shared), mode, {}};
    job.outcomes.push_back(std::move(outcome));
    std::vector<Told> told;
    Write(job, told);
    lock.lock();
    for (Told& t : told) s.told.push_back(std::move(t));
    return;
  }
  // A file with a save pending is that save's file, whatever the case of
  // its name here (it may not be on the disk yet).
  if (const Job* pending = Pending(s, key)) target.native = pending->target.native;
  // Bytes still waiting are replaced; the one being written is never
  // touched, and the new bytes follow it. A refused file waiting to be kept
  // aside still is.
  for (Job& j : s.waiting) {
    if (j.key != key) continue;
    if (target.keepAsNative.empty()) {
      target.keepAs = std::move(j.target.keepAs);
      target.keepAsNative = std::move(j.target.keepAsNative);
      target.refusal = std::move(j.target.refusal);
    }
    j.target = std::move(target);
    j.bytes = std::move(shared);
    j.mode = mode;
    j.outcomes.push_back(std::move(outcome));
    return;
  }
  Job job{key, std::move(target), std::move(shared), mode, {}};
  job.outcomes.push_back(std::move(outcome));
  s.waiting.push_back(std::move(job));
  if (!s.worker) {
    auto* worker = new std::thread;
    try {
      *worker = std::thread(WorkerLoop, &s, s.generation);
    } catch (const std::system_error&) {
      delete worker;
      worker = nullptr;
    }
    if (!worker) {
      SaveOnThisThread(s, lock);
      return;
    }
    s.worker = worker;
  }
  s.work.notify_one();
}

bool SavePendingNative(const std::string& native) {
  QueueState& s = Queue();
  std::lock_guard<std::mutex> lock(s.mutex);
  return Pending(s, KeyOf(native)) != nullptr;
}

bool PendingSaveBytes(const std::string& native, std::vector<unsigned char>& bytes) {
  Bytes newest;
  {
    QueueState& s = Queue();
    std::lock_guard<std::mutex> lock(s.mutex);
    const Job* job = Pending(s, KeyOf(native));
    if (!job) return false;
    newest = job->bytes;
  }
  // Copied outside the lock: the worker goes on meanwhile.
  bytes = *newest;
  return true;
}

std::vector<std::string> PendingSaveNames(const std::string& folder) {
  const std::string key = KeyOf(folder);
  std::vector<std::string> names;
  QueueState& s = Queue();
  std::lock_guard<std::mutex> lock(s.mutex);
  auto add = [&](const Job& j) {
    if (!j.target.native.empty() && FolderOf(j.key) == key)
      names.push_back(j.target.native.substr(j.target.native.rfind('/') + 1));
  };
  if (s.writing) add(*s.writing);
  for (const Job& j : s.waiting) add(j);
  return names;
}

bool WaitForAllSaves(int limitMs) {
  QueueState& s = Queue();
  std::unique_lock<std::mutex> lock(s.mutex);
  unsigned long long seen = s.finished;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (PendingCount(s) > 0) {
    if (s.done.wait_until(lock, deadline) != std::cv_status::timeout) continue;
    if (PendingCount(s) == 0) break;
    if (s.finished == seen) return false;
    seen = s.finished;
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  }
  return true;
}

bool SaveAndWait(const std::function<bool(SaveOutcome told)>& save, std::string* reason, int limitMs) {
  // Shared with the outcome, which may run after this returns (a later
  // FinishSavesBeforeExit), never left pointing into this frame.
  struct Result {
    bool told = false;
    bool ok = false;
    std::string why;
  };
  auto result = std::make_shared<Result>();
  const bool handed = save([result](bool ok, const std::string& why) {
    result->told = true;
    result->ok = ok;
    result->why = why;
  });
  const bool waited = WaitForAllSaves(limitMs);
  RunSaveOutcomes();
  const bool made = handed && waited && result->told && result->ok;
  if (!made && reason) {
    if (result->told && !result->ok)
      *reason = result->why;
    else if (!handed)
      *reason = "not handed over to be saved";
    else
      *reason = "not finished: no save was done for " + std::to_string(limitMs / 1000) + " s";
  }
  return made;
}

int RunSaveOutcomes() {
  std::vector<Told> told;
  {
    QueueState& s = Queue();
    std::lock_guard<std::mutex> lock(s.mutex);
    told.swap(s.told);
  }
  for (Told& t : told) t.outcome(t.ok, t.reason);
  return static_cast<int>(told.size());
}

bool FinishSavesBeforeExit() {
  QueueState& s = Queue();
  std::unique_lock<std::mutex> lock(s.mutex);
  const size_t count = PendingCount(s);
  if (count > 0) {
    lock.unlock();
    Log("Saves : waiting for " + std::to_string(count));
    lock.lock();
  }
  // One rule with the close: at most kSaveDrainIdleMs without a save
  // finishing, and never past the close's limit less a margin.
  std::string cut;  // why the wait ended early
  unsigned long long seen = s.finished;
  long long idleEnd = DrainNow() + kSaveDrainIdleMs;
  while (PendingCount(s) > 0) {
    const long long now = DrainNow();
    if (s.finished != seen) {
      seen = s.finished;
      idleEnd = now + kSaveDrainIdleMs;
    }
    const long long closeLeft = DrainCloseLeft();
    if (closeLeft >= 0 && closeLeft <= kSaveDrainMarginMs) {
      cut = "the close leaves no more time";
      break;
    }
    if (now >= idleEnd) {
      cut = "no save was done for " + std::to_string(kSaveDrainIdleMs / 1000) + " s";
      break;
    }
    // Short steps: the close may begin meanwhile, and a test's clock moves.
    s.done.wait_for(lock, std::chrono::milliseconds(std::clamp(idleEnd - now, 1LL, 50LL)));
  }
  std::string unfinished;
  std::vector<Told> notMade;
  const size_t left = PendingCount(s);
  if (!cut.empty()) {
    if (s.writing) unfinished = s.writing->target.path;
    for (Job& j : s.waiting) {
      unfinished += (unfinished.empty() ? "" : ", ") + j.target.path;
      for (SaveOutcome& o : j.outcomes)
        if (o) notMade.push_back({std::move(o), false, "not saved before the program ended"});
    }
    s.waiting.clear();
    // Its worker is left to the disk; a newer save of its file waits for it.
    if (s.writing) s.held.insert(s.writing->key);
    s.writing = nullptr;
  }
  std::thread* worker = s.worker;
  s.worker = nullptr;
  ++s.generation;
  s.work.notify_all();
  for (Told& t : notMade) s.told.push_back(std::move(t));
  lock.unlock();
  if (worker && cut.empty()) {
    worker->join();
  } else if (worker) {
    // Stuck in the disk: the process ends without it.
    worker->detach();
  }
  delete worker;
  if (!cut.empty())
    Log("Saves : " + std::to_string(left) + " not finished (" + cut + "): " + unfinished);
  else if (count > 0)
    Log("Saves : done");
  RunSaveOutcomes();
  return cut.empty();
}

void DropSaveOutcomes() {
  QueueState& s = Queue();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.told.clear();
}

void SetSaveWorkerHook(std::function<void(const std::string& path)> hook) {
  QueueState& s = Queue();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.hook = std::move(hook);
}

void SetSaveDrainClockForTest(long long (*nowMs)(), long long (*closeMsLeft)()) {
  g_drainNow.store(nowMs);
  g_drainCloseLeft.store(closeMsLeft);
}

void SetSavesInline(bool on) {
  QueueState& s = Queue();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.inlineSaves = on;
}

}  // namespace platform
