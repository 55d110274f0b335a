#pragma once
// The player's own files (options, story slots, challenge progress,
// rankings, the window placement and the launch choice): none is lost or
// given up without a word.
// - A file that exists but is refused when read (newer, damaged,
//   unreadable) is named in the main log with the reason, once per run; the
//   caller then goes on with its defaults.
// - Before a save replaces a file that this program refuses, the old file is
//   kept beside it as NAME.refused (replacing an older kept copy); a file that
//   cannot be kept, or cannot be read to tell, is not replaced.
// - A save that fails is logged with the file and the reason, which
//   LastWriteFailure() then holds for a box.
#include <string>

#include "base/SerialRecord.h"

constexpr char kRefusedSuffix[] = ".refused";

// Reads `path` into `record`, committed only when the whole read succeeded.
bool LoadUserFile(cSerialRecord& record, const std::string& path, cReadContext* context = nullptr);
// Replaces `path` with `record` atomically. False when it did not.
bool SaveUserFile(cSerialRecord& record, const std::string& path);
