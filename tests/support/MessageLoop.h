#pragma once
// A blocking read of the calling thread's message queue, for test workers.
// It reads the queue the way the program's loops do: PeekMessage, then
// WaitMessage until something is queued.
#include "platform/Messages.h"

namespace testsupport {

// Takes the next message into `msg`: 0 for WM_QUIT, 1 for any other.
inline int GetMessage(platform::MSG* msg) {
  for (;;) {
    if (platform::PeekMessage(msg, nullptr, 0, 0, platform::PM_REMOVE))
      return msg->message == platform::WM_QUIT ? 0 : 1;
    platform::WaitMessage();
  }
}

}  // namespace testsupport
