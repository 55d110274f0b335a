#include "base/UserFiles.h"

#include <mutex>
#include <set>
#include <vector>

#include "base/Log.h"
#include "platform/FileSystem.h"
#include "platform/SaveQueue.h"

namespace {

std::mutex g_toldMutex;
std::set<std::string> g_told;  // native path and reason of each refusal logged

std::string ReasonOf(const cReadFailure& failure) { return failure.Failed() ? failure.Text() : "damaged"; }

void TellRefused(const std::string& path, const std::string& reason) {
  std::string native;
  if (!platform::ToNativePath(path, native)) native = path;
  {
    std::lock_guard<std::mutex> lock(g_toldMutex);
    if (!g_told.insert(native + '\n' + reason).second) return;
  }
  // Only a regular file is kept before a save (a FIFO or a device holds
  // nothing to keep).
  if (platform::IsRegularFile(path))
    WriteLog("User file %s refused (%s): its defaults are used, and a save over it keeps it as %s%s first.",
             path.c_str(), reason.c_str(), path.c_str(), kRefusedSuffix);
  else
    WriteLog("User file %s refused (%s): its defaults are used; it is no regular file, so nothing of it is kept.",
             path.c_str(), reason.c_str());
}

// Keeps a refused file at `path` as PATH.refused. False, with the reason,
// when the file there must not be replaced.
bool KeepIfRefused(const cSerialRecord& record, const std::string& path, std::string& reason) {
  if (!platform::IsRegularFile(path)) return true;
  std::vector<unsigned char> old;
  std::string readWhy;
  cReadFailure failure;
  std::string refusal;
  if (platform::ReadWholeFile(path, old, &readWhy, record.ReadKind())) {
    if (record.Accepts(old, failure)) return true;
    refusal = ReasonOf(failure);
  } else if (platform::IsTooLargeReason(readWhy)) {
    refusal = "file " + readWhy;  // too large for its kind: refused like a damaged one
  } else {
    reason = "the file there is refused (" + readWhy + "), so it is not replaced";
    return false;
  }
  const std::string kept = path + kRefusedSuffix;
  std::string why;
  if (!platform::KeepAside(path, kept, &why)) {
    reason = "the refused file there is not replaced, since it cannot be kept as " + kept + " (" + why + ")";
    return false;
  }
  WriteLog("User file %s refused (%s) is kept as %s before it is saved over.", path.c_str(), refusal.c_str(),
           kept.c_str());
  return true;
}

}  // namespace

bool LoadUserFile(cSerialRecord& record, const std::string& path, cReadContext* context) {
  if (record.Load(path, context)) return true;
  if (platform::PathExists(path)) TellRefused(path, ReasonOf(LastReadFailure()));
  return false;
}

bool SaveUserFile(cSerialRecord& record, const std::string& path, platform::SaveOutcome told) {
  std::string reason;
  auto fail = [&] {
    if (reason.empty()) reason = LastWriteFailure();
    SetLastWriteFailure(reason);
    WriteLog("User file %s not saved: %s", path.c_str(), reason.c_str());
    if (told) told(false, reason);
    return false;
  };
  // A save still waiting replaces our own bytes: the file there was checked
  // when that save was handed over, and kept aside if it was refused.
  if (!platform::SavePending(path) && !KeepIfRefused(record, path, reason)) return fail();
  cRecordWriter w;
  if (!cSerialRecord::OpenWrite(path, w)) return fail();
  if (!record.Write(w)) {
    reason = "the record holds values that cannot be written";
    return fail();
  }
  platform::QueueSave(path, std::move(w.Bytes()), 0666, [path, told](bool ok, const std::string& why) {
    SetLastWriteFailure(ok ? std::string() : why);
    if (!ok) WriteLog("User file %s not saved: %s", path.c_str(), why.c_str());
    if (told) told(ok, why);
  });
  return true;
}
