// ctest-label: data
// Each kind of data file is held to its own size limit by the loader that
// reads it: a file one byte over is refused naming its kind and limit, before
// anything is allocated for it; a file at the limit is read.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "base/RecordIO.h"
#include "base/SerialRecord.h"
#include "data/CommonPalette.h"
#include "data/Database.h"
#include "data/Ranking.h"
#include "data/Replay.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "data/WorldMap.h"
#include "platform/FileSystem.h"
#include "platform/SafeFile.h"
#include "tests/support/TestSupport.h"

namespace data_file_limits_test {
namespace {

struct Case {
  const char* file;      // project-relative, as the loaders name it
  const char* native;    // the same below the project folder
  uint64_t limit;        // worked by hand
  const char* kindName;  // as a refusal names the kind
  platform::FileKind kind;
  std::function<bool(const std::string&)> load;
};

TEST(DataFileLimits, OneByteOverIsRefusedAndTheLimitIsRead) {
  testsupport::ProjectFolder project({"data/stg4", "data/database", "replay", "user_data/save", "user_data/ranking"});
  const Case cases[] = {
      {"data\\stg4\\a.stg4_000", "data/stg4/a.stg4_000", 16777216, "stages", platform::FileKind::Stage,
       [](const std::string& p) { return cStage().Load(p); }},
      {"replay\\a.rep", "replay/a.rep", 25165824, "replays", platform::FileKind::Replay,
       [](const std::string& p) {
         cStage stage, copy;
         cSaveData save;
         return cReplay().LoadFile(p, stage, copy, save);
       }},
      {"data\\database\\Anime.dat", "data/database/Anime.dat", 2097152, "database files", platform::FileKind::Database,
       [](const std::string& p) { return cDatabase().LoadList(DbList::Anime, p); }},
      {"data\\System.dat", "data/System.dat", 8388608, "system data", platform::FileKind::SystemData,
       [](const std::string& p) { return cSystem().Load(p); }},
      {"data\\WorldMap.dat", "data/WorldMap.dat", 8388608, "system data", platform::FileKind::SystemData,
       [](const std::string& p) { return cWorldMap().Load(p); }},
      {"data\\CommonPalette.cplt4", "data/CommonPalette.cplt4", 8388608, "system data", platform::FileKind::SystemData,
       [](const std::string& p) { return cCommonPalette().Load(p); }},
      {"user_data\\save\\Save1.dat", "user_data/save/Save1.dat", 1048576, "saves", platform::FileKind::Save,
       [](const std::string& p) { return cSaveData().Load(p); }},
      {"user_data\\ranking\\a.rnk", "user_data/ranking/a.rnk", 262144, "rankings", platform::FileKind::Ranking,
       [](const std::string& p) {
         cRanking ranking;
         return static_cast<cSerialRecord&>(ranking).Load(p);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testsupport::MakeSparseFile(project.Native(c.native), c.limit + 1);
    EXPECT_FALSE(c.load(c.file));
    const std::string over = "is " + std::to_string(c.limit + 1) + " bytes, over the limit of " +
                             std::to_string(c.limit) + " bytes for " + c.kindName;
    EXPECT_NE(LastReadFailure().reason.find(over), std::string::npos) << LastReadFailure().reason;

    testsupport::MakeSparseFile(project.Native(c.native), c.limit);
    std::vector<unsigned char> bytes;
    std::string why;
    EXPECT_TRUE(platform::ReadWholeFile(c.file, bytes, &why, c.kind)) << why;
    EXPECT_EQ(bytes.size(), c.limit);
    // The loader reads it too: whatever it then makes of the zeros, its size is no reason.
    c.load(c.file);
    EXPECT_EQ(LastReadFailure().reason.find("over the limit"), std::string::npos) << LastReadFailure().reason;
  }
}

}  // namespace
}  // namespace data_file_limits_test
