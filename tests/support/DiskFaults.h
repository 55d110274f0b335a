#pragma once
// Disk faults for a scope, through the program's disk hook
// (platform/SysCall.h): the calls of one kind are answered with an error,
// an interruption (EINTR) or a short count, a given number of times, then
// made as usual. One scope at a time.
#include <string>

#include "platform/SysCall.h"

namespace testsupport {

// What a faulted call is made on, for the calls on a descriptor.
enum class DiskTarget { Any, Folder, File };

class DiskFaultScope {
 public:
  // `answer` (an errno value, or platform::kShortCount) is given to the
  // first `times` calls of `call` on `target`; times < 0: to every one.
  DiskFaultScope(platform::DiskCall call, int answer, int times = 1, DiskTarget target = DiskTarget::Any);
  // The same, to the calls after the first `skip` of those made in or below
  // the native folder `below` (the folder or the file named; a call on a
  // descriptor by the descriptor's path).
  DiskFaultScope(platform::DiskCall call, int answer, int times, int skip, const std::string& below);
  ~DiskFaultScope();
  DiskFaultScope(const DiskFaultScope&) = delete;
  DiskFaultScope& operator=(const DiskFaultScope&) = delete;
  // How many calls were answered with the fault.
  int Met() const;
  // How many calls of the kind on the target were seen, faulted or not.
  int Seen() const;
};

}  // namespace testsupport
