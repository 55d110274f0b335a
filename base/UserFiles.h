#pragma once
// The player's own files (options, story slots, challenge progress,
// rankings, the window placement and the launch choice): none is lost or
// given up without a word.
// - A file that exists but is refused when read (newer, damaged,
//   unreadable) is named in the main log with the reason, once per run; the
//   caller then goes on with its defaults.
// - Before a save replaces a file that this program refuses, the old file is
//   moved aside as NAME.refused (a rename on the save worker, replacing an
//   older one; nothing of it is read or copied); a file that cannot be kept,
//   or cannot be read to tell, is not replaced.
// - A save is made durable beside the frame (platform/SaveQueue.h). One that
//   fails is logged with the file and the reason, and told to its outcome.
#include <string>

#include "base/SerialRecord.h"
#include "platform/SaveQueue.h"

constexpr char kRefusedSuffix[] = ".refused";

// Reads `path` into `record`, committed only when the whole read succeeded.
bool LoadUserFile(cSerialRecord& record, const std::string& path, cReadContext* context = nullptr);
// Hands `record`'s bytes over to replace `path` atomically; true when they
// were. `told`, when set, learns what became of the save: at once when it
// failed before it was handed over (the call then returns false), else from
// RunSaveOutcomes a frame or two later.
bool SaveUserFile(cSerialRecord& record, const std::string& path, platform::SaveOutcome told = {});
