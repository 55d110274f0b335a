#include "base/UserFiles.h"

#include <sys/stat.h>

#include <mutex>
#include <set>
#include <vector>

#include "base/Log.h"
#include "base/RecordIO.h"
#include "platform/FileSystem.h"
#include "platform/SafeFile.h"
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

// Whether the file `target` names is one this program refuses; then the
// save keeps it aside (a rename on the save worker, just before the save).
// Only its size is looked at for one over its kind's limit: its body is
// never read. False, with the reason, when the file there must not be
// replaced.
bool MarkIfRefused(const cSerialRecord& record, platform::SaveTarget& target, std::string& reason) {
  struct stat st {};
  if (stat(target.native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  std::vector<unsigned char> old;
  std::string readWhy;
  cReadFailure failure;
  if (platform::ReadRegularFile(target.native, record.ReadKind(), old, &readWhy)) {
    if (record.Accepts(std::move(old), failure)) return true;
    target.refusal = ReasonOf(failure);
  } else if (platform::IsTooLargeReason(readWhy)) {
    target.refusal = "file " + readWhy;  // too large for its kind: refused like a damaged one
  } else {
    reason = "the file there is refused (" + readWhy + "), so it is not replaced";
    return false;
  }
  target.keepAs = target.path + kRefusedSuffix;
  target.keepAsNative = target.native + kRefusedSuffix;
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
    SetLastWriteFailure(reason);
    WriteLog("User file %s not saved: %s", path.c_str(), reason.c_str());
    if (told) told(false, reason);
    return false;
  };
  // The path is resolved once; the check, the save and the keeping aside use it.
  platform::SaveTarget target;
  if (!platform::ResolveSaveTarget(path, target, &reason)) return fail();
  // A save still waiting or being written makes the file there our own: it
  // was checked when the first of them was handed over.
  if (!platform::SavePendingNative(target.native) && !MarkIfRefused(record, target, reason)) return fail();
  cRecordWriter w;
  BeginRecordFile(w);
  if (!record.Write(w)) {
    reason = "the record holds values that cannot be written";
    return fail();
  }
  SetLastWriteFailure(std::string());
  platform::QueueSave(std::move(target), std::move(w.Bytes()), 0666, [path, told](bool ok, const std::string& why) {
    SetLastWriteFailure(ok ? std::string() : why);
    if (!ok)
      WriteLog("User file %s not saved: %s", path.c_str(), why.c_str());
    else if (!why.empty())
      WriteLog("User file %s saved, %s", path.c_str(), why.c_str());
    if (told) told(ok, why);
  });
  return true;
}
