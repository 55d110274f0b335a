// ctest-label: data
// An empty path names no file: every entry point that opens, checks or
// writes a file refuses it with that reason and touches nothing else.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/RecordIO.h"
#include "base/SerialRecord.h"
#include "base/UserFiles.h"
#include "data/Database.h"
#include "data/Option.h"
#include "data/StageLoad.h"
#include "platform/FileSystem.h"
#include "platform/SaveQueue.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(EmptyPath, EveryEntryPointRefusesItWithItsReason) {
  testsupport::ProjectFolder project;
  // A file that an empty path must never reach.
  const std::vector<unsigned char> planted = {'k', 'e', 'e', 'p'};
  testsupport::WriteFileBytes(project.Native("err"), planted);

  struct Case {
    const char* entry;
    // Runs the entry point with an empty path: whether it succeeded, and the
    // reason it gave (empty when it gives none).
    std::function<bool(std::string& why)> run;
    bool givesReason;
  };
  const Case cases[] = {
      {"ReadWholeFile",
       [](std::string& why) {
         std::vector<unsigned char> bytes;
         return platform::ReadWholeFile("", bytes, &why, platform::FileKind::Record);
       },
       true},
      {"FileProblem",
       [](std::string& why) {
         why = platform::FileProblem("");
         return why.empty();
       },
       true},
      {"OpenFileForReading",
       [](std::string&) {
         FILE* f = platform::OpenFileForReading("");
         if (f) std::fclose(f);
         return f != nullptr;
       },
       false},
      {"WriteWholeFileAtomic", [](std::string& why) { return platform::WriteWholeFileAtomic("", "new", 3, &why); },
       true},
      {"cSerialRecord::OpenRead",
       [](std::string& why) {
         cRecordReader r;
         const bool ok = cSerialRecord::OpenRead("", r);
         why = LastReadFailure().reason;
         return ok;
       },
       true},
      {"CheckStageTrailer",
       [](std::string& why) {
         ClearLastReadFailure();
         CheckStageTrailer("");
         why = LastReadFailure().reason;
         return why.empty();
       },
       true},
      {"cSerialRecord::OpenWrite",
       [](std::string& why) {
         cRecordWriter w;
         const bool ok = cSerialRecord::OpenWrite("", w);
         why = LastWriteFailure();
         return ok;
       },
       true},
      {"SaveUserFile",
       [](std::string& why) {
         cOption option;
         const bool ok = SaveUserFile(option, "");
         why = LastWriteFailure();
         return ok;
       },
       true},
      {"QueueSave",
       [](std::string& why) {
         return platform::SaveAndWait(
             [](platform::SaveOutcome told) {
               platform::QueueSave("", {'n', 'e', 'w'}, 0666, std::move(told));
               return true;
             },
             &why);
       },
       true},
      {"cDatabase::SaveList",
       [](std::string& why) {
         const bool ok = cDatabase().SaveList(DbList::Effect, "");
         why = LastWriteFailure();
         return ok;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::string why;
    EXPECT_FALSE(c.run(why));
    if (c.givesReason) {
      EXPECT_EQ(why, "the path is empty");
    }
    // Nothing read, written or made beside the planted file.
    EXPECT_EQ(testsupport::ReadFileBytes(project.Native("err")), planted);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(project.path()))
      names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"err"});
  }
}

}  // namespace
