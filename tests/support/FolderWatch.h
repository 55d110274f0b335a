#pragma once
// Watches folders for anything that opens them (to list them) or opens or
// reads an entry in them, through inotify, so a test can show that nothing
// outside a project was even looked at. The kernel queues an event while the
// call that causes it runs, so Events() after the calls sees them all without
// waiting. (A bare stat or lstat raises no event.)
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class FolderWatch {
 public:
  FolderWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~FolderWatch() {
    if (fd_ >= 0) close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // False when the folder cannot be watched.
  bool Add(const std::filesystem::path& folder) {
    const int wd = fd_ >= 0 ? inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ACCESS) : -1;
    if (wd < 0) return false;
    folders_[wd] = folder.string();
    return true;
  }

  // What happened since the last call, one line each: "opened" or "read",
  // then the folder and the entry's name (none for the folder itself).
  std::vector<std::string> Events() {
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        std::string line = (e->mask & IN_OPEN) ? "opened " : "read ";
        line += folders_[e->wd];
        if (e->len > 0) line += std::string("/") + e->name;
        events.push_back(line);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return events;
  }

 private:
  int fd_;
  std::map<int, std::string> folders_;
};

}  // namespace testsupport
