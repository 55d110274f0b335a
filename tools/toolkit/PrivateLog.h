#pragma once
// The main log of a tool's run, made in a folder of its own under the
// temporary folder, which mkdtemp names unpredictably and makes for this
// user alone (mode 0700): no other user can read the log, nor plant a link or
// a second name under its name beforehand.
#include <string>

namespace tools {

class cPrivateLog {
 public:
  // Makes the folder ("PROGRAM-XXXXXX") and the log PROGRAM.txt in it. With
  // keep, both stay after the run for the user to read. Without, both go at
  // the end, and a close signal that ends the tool (EndAtCloseSignals) while
  // they are there removes them (one such log at a time).
  cPrivateLog(const std::string& program, bool keep);
  ~cPrivateLog();
  cPrivateLog(const cPrivateLog&) = delete;
  cPrivateLog& operator=(const cPrivateLog&) = delete;

  bool Opened() const { return opened_; }
  // The log's native path; empty when the folder could not be made.
  const std::string& Path() const { return path_; }
  // Why the log could not be made, when it was not.
  const std::string& Failure() const { return failure_; }

 private:
  std::string folder_, path_, failure_;
  bool keep_ = false;
  bool opened_ = false;
  bool removedAtSignal_ = false;  // a close signal removes the folder
};

// A tool's first step: its close signals (platform/CloseSignals.h) end it at
// once. The temporaries of its saves under way and its log not kept are
// removed, "PROGRAM: ended by SIGTERM" goes to the error output, and the
// exit status is 128 + the signal's number, as a shell reports an end by
// that signal. A close signal ignored when the tool starts (nohup's
// SIGHUP), or that a library took before, stays so. Once per process.
void EndAtCloseSignals(const char* program);

}  // namespace tools
