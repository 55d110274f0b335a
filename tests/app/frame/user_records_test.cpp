// ctest-label: app
// Boot.dat and Window.dat: their bytes, what a broken file leaves, and the
// clamping that keeps a stored window on the work area.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/dialogs/BootData.h"
#include "app/frame/WindowData.h"
#include "base/UserFiles.h"
#include "data/Option.h"
#include "media/input/Input.h"
#include "platform/FileSystem.h"
#include "platform/Window.h"
#include "tests/support/TestSupport.h"

namespace {

std::vector<unsigned char> Le32(std::initializer_list<int32_t> words) {
  std::vector<unsigned char> out;
  for (int32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(static_cast<uint32_t>(w) >> (8 * i)));
  return out;
}

class UserRecords : public ::testing::Test {
 protected:
  void SetUp() override { platform::CreateFolder("user_data"); }
  void TearDown() override { platform::SetWorkAreaForTest(nullptr); }
  testsupport::ProjectFolder dir_;
};

// A record file: version 791, field count, the fields' bytes, string count 0.
std::vector<unsigned char> RecordFile(std::initializer_list<int32_t> values) {
  std::vector<unsigned char> out = Le32({791, static_cast<int32_t>(values.size())});
  for (int32_t v : values) {
    const auto f = Le32({v});
    out.insert(out.end(), f.begin(), f.end());
  }
  const auto tail = Le32({0});
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST_F(UserRecords, BootDataRoundTripsAndDefaultsStayOnABrokenFile) {
  cBootData boot;
  EXPECT_EQ(boot.m_nDrawMode, 1);
  EXPECT_EQ(boot.m_bDoNotAsk, 0);
  boot.m_nDrawMode = 0;
  boot.m_bDoNotAsk = 1;
  ASSERT_TRUE(boot.Save(kBootDataPath));
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(platform::ReadWholeFile(kBootDataPath, bytes, platform::FileKind::Record));
  cBootData read;
  ASSERT_TRUE(read.Load(kBootDataPath));
  EXPECT_EQ(read.m_nDrawMode, 0);
  EXPECT_EQ(read.m_bDoNotAsk, 1);

  // Truncated: refused, the defaults stay.
  bytes.resize(bytes.size() - 6);
  ASSERT_TRUE(platform::WriteWholeFileAtomic(kBootDataPath, bytes.data(), bytes.size()));
  cBootData fresh;
  EXPECT_FALSE(fresh.Load(kBootDataPath));
  EXPECT_EQ(fresh.m_nDrawMode, 1);
  EXPECT_EQ(fresh.m_bDoNotAsk, 0);
}

TEST_F(UserRecords, WindowDataReadsFiveFieldsAndClampsToTheWorkArea) {
  const platform::RECT area{0, 0, 1024, 768};
  platform::SetWorkAreaForTest(&area);
  struct Case {
    int32_t x, y, w, h;
    int32_t wantX, wantY;
  } cases[] = {
      {100, 50, 646, 505, 100, 50},   // on screen: unchanged
      {-50, 3000, 646, 505, 0, 263},  // above and below: the whole window on the area
      {2000, -5, 646, 505, 378, 0},   // right of the area
      {900, 700, 0, 0, 378, 263},     // no size stored: the 640x480 window's
      {10, 10, 3000, 3000, 0, 0},     // larger than the area: its corner on it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    const auto bytes = RecordFile({c.x, c.y, c.w, c.h, 1});
    ASSERT_TRUE(platform::WriteWholeFileAtomic(kWindowDataPath, bytes.data(), bytes.size()));
    cWindowData data;
    ASSERT_TRUE(data.Load(kWindowDataPath));
    EXPECT_EQ(data.m_nX, c.wantX);
    EXPECT_EQ(data.m_nY, c.wantY);
    EXPECT_EQ(data.m_nWidth, c.w);
    EXPECT_EQ(data.m_nHeight, c.h);
    EXPECT_EQ(data.m_bMaximised, 1);
  }
}

TEST_F(UserRecords, WindowDataSavedBytesAreTheRecordFile) {
  cWindowData data;
  data.Set(12, 34, 646, 505, 0);
  ASSERT_TRUE(data.Save(kWindowDataPath));
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(platform::ReadWholeFile(kWindowDataPath, bytes, platform::FileKind::Record));
  EXPECT_EQ(bytes, RecordFile({12, 34, 646, 505, 0}));
}

TEST_F(UserRecords, WindowDataRefusedFileLeavesTheRecord) {
  const auto bytes = Le32({791, 5, 1, 4});
  ASSERT_TRUE(platform::WriteWholeFileAtomic(kWindowDataPath, bytes.data(), bytes.size()));
  cWindowData data;
  data.Set(7, 8, 9, 10, 0);
  EXPECT_FALSE(data.Load(kWindowDataPath));
  EXPECT_EQ(data.m_nX, 7);
  EXPECT_EQ(data.m_nHeight, 10);
}

// The user's fixed-size records are read under the small limit of their
// kind: a 1 GiB sparse file, and a good record padded one byte past 64 KiB,
// are refused by their size at once with the reason, nothing read or
// allocated for them (the loads run in a child, so an allocation of the
// file's size or a hang fails only this test). A record at 64 KiB is read.
TEST_F(UserRecords, OversizedUserRecordsAreRefusedByTheirSize) {
  constexpr uint64_t kLimit = 64 * 1024;
  const std::string limitText = "over the limit of 65536 bytes for user records";
  const struct {
    const char* path;
    std::function<bool()> load;
    std::vector<unsigned char> good;  // a record of the kind as saved
  } records[] = {
      {"user_data\\Window.dat", [] { return cWindowData().Load("user_data\\Window.dat"); },
       cWindowData().SaveToBytes()},
      {"user_data\\Boot.dat", [] { return cBootData().Load("user_data\\Boot.dat"); }, cBootData().SaveToBytes()},
      {"user_data\\Option.dat", [] { return cOption().Load("user_data\\Option.dat"); }, cOption().SaveToBytes()},
  };
  std::string native;
  for (const auto& r : records) {
    SCOPED_TRACE(r.path);
    ASSERT_TRUE(platform::ToNativePath(r.path, native));
    testsupport::MakeSparseFile(native, uint64_t{1} << 30);
    EXPECT_EQ(testsupport::RunInChild([&] {
                if (r.load()) return 1;
                const std::string why = LastReadFailure().Text();
                return why.find("is 1073741824 bytes, " + limitText) != std::string::npos ? 0 : 2;
              }),
              0);
    // A good record with padding after it: refused one byte past the limit,
    // read at the limit (what follows the record is not looked at).
    auto bytes = r.good;
    bytes.resize(kLimit + 1, 0);
    ASSERT_TRUE(platform::WriteWholeFileAtomic(r.path, bytes.data(), bytes.size()));
    EXPECT_FALSE(r.load());
    EXPECT_NE(LastReadFailure().Text().find("is 65537 bytes, " + limitText), std::string::npos)
        << LastReadFailure().Text();
    bytes.resize(kLimit);
    ASSERT_TRUE(platform::WriteWholeFileAtomic(r.path, bytes.data(), bytes.size()));
    EXPECT_TRUE(r.load());
  }
  ASSERT_TRUE(platform::ToNativePath("user_data\\KeyConfig.dat", native));
  testsupport::MakeSparseFile(native, uint64_t{1} << 30);
  EXPECT_EQ(testsupport::RunInChild([] {
              KEYCONFIG config{};
              std::vector<unsigned char> bytes;
              std::string why;
              if (LoadKeyConfig("user_data\\KeyConfig.dat", config) != 0) return 1;
              platform::ReadWholeFile("user_data\\KeyConfig.dat", bytes, &why, platform::FileKind::UserRecord);
              return why == "is 1073741824 bytes, over the limit of 65536 bytes for user records" ? 0 : 2;
            }),
            0);
}

// A save over an oversized record keeps the refused file aside instead of
// reading it whole, and then writes the record.
TEST_F(UserRecords, SaveOverAnOversizedRecordKeepsItAside) {
  std::string native;
  ASSERT_TRUE(platform::ToNativePath(kWindowDataPath, native));
  testsupport::MakeSparseFile(native, (uint64_t{64} << 10) + 1);
  cWindowData data;
  data.Set(12, 34, 646, 505, 0);
  ASSERT_TRUE(SaveUserFile(data, kWindowDataPath));
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(platform::ReadWholeFile(kWindowDataPath, bytes, platform::FileKind::UserRecord));
  EXPECT_EQ(bytes, RecordFile({12, 34, 646, 505, 0}));
  testsupport::FinishSavesHere();  // the save worker moves the refused file aside
  EXPECT_TRUE(platform::IsRegularFile(std::string(kWindowDataPath) + kRefusedSuffix));
}

}  // namespace
