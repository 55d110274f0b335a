#include "platform/SaveQueue.h"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/FileSystem.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Job {
  std::string key;  // the native path, ASCII case folded: names are matched without regard to case
  std::string path;
  std::vector<unsigned char> bytes;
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
  std::string writing;  // the key of the job being written, empty when none
  std::string writingPath;
  std::vector<Told> told;
  std::thread* worker = nullptr;
  unsigned generation = 0;  // a worker of an earlier generation ends
  bool inlineSaves = false;
  std::function<void(const std::string&)> hook;
};

std::atomic<void (*)(const std::string&)> g_log{nullptr};
std::once_flag g_once;
QueueState* g_state = nullptr;  // never freed: the worker may outlive every scope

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
  });
  return *g_state;
}

void Log(const std::string& line) {
  if (auto log = g_log.load()) {
    log(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
  }
}

std::string KeyOf(const std::string& native) {
  std::string key = native;
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

// The internal path of a save of `key` waiting or being written, or null.
const std::string* Pending(QueueState& s, const std::string& key) {
  if (s.writing == key) return &s.writingPath;
  for (const Job& j : s.waiting)
    if (j.key == key) return &j.path;
  return nullptr;
}

size_t PendingCount(const QueueState& s) { return s.waiting.size() + (s.writing.empty() ? 0 : 1); }

void Write(Job& job, std::vector<Told>& told) {
  std::string reason;
  const bool ok = WriteWholeFileAtomic(job.path, job.bytes.data(), job.bytes.size(), &reason, job.mode);
  for (SaveOutcome& o : job.outcomes)
    if (o) told.push_back({std::move(o), ok, ok ? std::string() : reason});
}

void WorkerLoop(QueueState* s, unsigned generation) {
  std::unique_lock<std::mutex> lock(s->mutex);
  for (;;) {
    s->work.wait(lock, [s, generation] { return !s->waiting.empty() || s->generation != generation; });
    if (s->generation != generation) return;
    Job job = std::move(s->waiting.front());
    s->waiting.pop_front();
    s->writing = job.key;
    s->writingPath = job.path;
    std::function<void(const std::string&)> hook = s->hook;
    lock.unlock();
    if (hook) hook(job.path);
    std::vector<Told> told;
    Write(job, told);
    lock.lock();
    for (Told& t : told) s->told.push_back(std::move(t));
    s->writing.clear();
    s->done.notify_all();
  }
}

// Waits with `lock` held until `finished`, at most `limitMs` without a save
// finishing. False on time-out.
template <class Pred>
bool WaitProgress(QueueState& s, std::unique_lock<std::mutex>& lock, int limitMs, Pred finished) {
  size_t before = PendingCount(s);
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  while (!finished()) {
    if (s.done.wait_until(lock, deadline) == std::cv_status::timeout && !finished()) {
      if (PendingCount(s) >= before) return false;
      before = PendingCount(s);
      deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    }
  }
  return true;
}

}  // namespace

void SetSaveLog(void (*log)(const std::string& line)) { g_log.store(log); }

void QueueSave(const std::string& path, std::vector<unsigned char> bytes, unsigned mode, SaveOutcome outcome) {
  std::string native;
  const std::string key = ToNativePath(path, native) ? KeyOf(native) : path;
  QueueState& s = Queue();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.inlineSaves) {
    lock.unlock();
    Job job{key, path, std::move(bytes), mode, {}};
    job.outcomes.push_back(std::move(outcome));
    std::vector<Told> told;
    Write(job, told);
    lock.lock();
    for (Told& t : told) s.told.push_back(std::move(t));
    return;
  }
  // Bytes still waiting are replaced; the one being written is never
  // touched, and the new bytes follow it.
  for (Job& j : s.waiting) {
    if (j.key != key) continue;
    j.bytes = std::move(bytes);
    j.mode = mode;
    j.path = path;
    j.outcomes.push_back(std::move(outcome));
    return;
  }
  Job job{key, path, std::move(bytes), mode, {}};
  job.outcomes.push_back(std::move(outcome));
  s.waiting.push_back(std::move(job));
  if (!s.worker) s.worker = new std::thread(WorkerLoop, &s, s.generation);
  s.work.notify_one();
}

bool SavePending(const std::string& path) {
  std::string native;
  if (!ToNativePath(path, native)) return false;
  QueueState& s = Queue();
  std::lock_guard<std::mutex> lock(s.mutex);
  return Pending(s, KeyOf(native)) != nullptr;
}

bool WaitForPendingSave(const std::string& native, int limitMs) {
  const std::string key = KeyOf(native);
  QueueState& s = Queue();
  std::unique_lock<std::mutex> lock(s.mutex);
  const std::string* pending = Pending(s, key);
  if (!pending) return true;
  const std::string path = *pending;
  const bool ok = s.done.wait_for(lock, std::chrono::milliseconds(limitMs), [&s, &key] { return !Pending(s, key); });
  lock.unlock();
  if (!ok)
    Log("Saves : " + path + " is still being saved after " + std::to_string(limitMs / 1000) +
        " s; it is read as it is");
  return ok;
}

bool WaitForAllSaves(int limitMs) {
  QueueState& s = Queue();
  std::unique_lock<std::mutex> lock(s.mutex);
  return WaitProgress(s, lock, limitMs, [&s] { return PendingCount(s) == 0; });
}

bool SaveAndWait(const std::function<bool(SaveOutcome told)>& save, int limitMs) {
  bool made = false;
  const bool handed = save([&made](bool ok, const std::string&) { made = ok; });
  const bool waited = WaitForAllSaves(limitMs);
  RunSaveOutcomes();
  return handed && waited && made;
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

void FinishSavesBeforeExit() {
  QueueState& s = Queue();
  std::unique_lock<std::mutex> lock(s.mutex);
  const size_t count = PendingCount(s);
  if (count > 0) {
    lock.unlock();
    Log("Saves : waiting for " + std::to_string(count));
    lock.lock();
  }
  const bool finished = WaitProgress(s, lock, 10000, [&s] { return PendingCount(s) == 0; });
  std::thread* worker = s.worker;
  s.worker = nullptr;
  ++s.generation;
  s.work.notify_all();
  const size_t left = PendingCount(s);
  lock.unlock();
  if (worker && finished) {
    worker->join();
    delete worker;
  } else if (worker) {
    // Stuck in the disk: the process ends without it.
    worker->detach();
    delete worker;
  }
  if (!finished) Log("Saves : " + std::to_string(left) + " not finished; no save was done for 10 s");
  if (count > 0) Log("Saves : done");
  RunSaveOutcomes();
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

void SetSavesInline(bool on) {
  QueueState& s = Queue();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.inlineSaves = on;
}

}  // namespace platform
