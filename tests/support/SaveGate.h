#pragma once
// Holds the save worker before each save (through SetSaveWorkerHook) until
// the test lets it go, and notes each save's path in the order the worker
// took them, so a test knows which save is being written and which wait.
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/SaveQueue.h"
#include "tests/support/Wait.h"

namespace testsupport {

class SaveGate {
 public:
  SaveGate() {
    platform::SetSaveWorkerHook([this](const std::string& path) {
      std::unique_lock<std::mutex> lock(mutex_);
      const size_t mine = taken_.size();
      taken_.push_back(path);
      changed_.notify_all();
      changed_.wait(lock, [this, mine] { return open_ || mine < released_; });
    });
  }
  ~SaveGate() {
    Open();
    platform::WaitForAllSaves(60000);
    platform::SetSaveWorkerHook({});
  }
  SaveGate(const SaveGate&) = delete;
  SaveGate& operator=(const SaveGate&) = delete;

  // Lets every save through from now on.
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Lets the next `count` saves through.
  void Release(size_t count) {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ += count;
    changed_.notify_all();
  }
  // Waits until the worker has taken `count` saves in all.
  bool Taken(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kWaitDeadline, [&] { return taken_.size() >= count; });
  }
  std::vector<std::string> TakenPaths() {
    std::lock_guard<std::mutex> lock(mutex_);
    return taken_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
  size_t released_ = 0;
  std::vector<std::string> taken_;
};

}  // namespace testsupport
