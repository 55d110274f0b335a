#pragma once
// Keeps the record framework's globals of one test from leaking into the
// next: saves DataVersion, FileVersion, NewerFile and StripCarriageReturns, and
// puts them back when the scope ends.
#include <cstdint>

#include "base/SerialRecord.h"

namespace testsupport {

class RecordGlobalsScope {
 public:
  RecordGlobalsScope()
      : dataVersion_(DataVersion), fileVersion_(FileVersion), newer_(NewerFile), stripCR_(StripCarriageReturns) {}
  // Also sets the data version the writers use for the scope.
  explicit RecordGlobalsScope(uint32_t dataVersion) : RecordGlobalsScope() { DataVersion = dataVersion; }
  ~RecordGlobalsScope() {
    DataVersion = dataVersion_;
    FileVersion = fileVersion_;
    NewerFile = newer_;
    StripCarriageReturns = stripCR_;
  }
  RecordGlobalsScope(const RecordGlobalsScope&) = delete;
  RecordGlobalsScope& operator=(const RecordGlobalsScope&) = delete;

 private:
  uint32_t dataVersion_;
  uint32_t fileVersion_;
  int newer_;
  int stripCR_;
};

}  // namespace testsupport
