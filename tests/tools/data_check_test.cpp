// ctest-label: tools
// brindle-data check: silent on the sample, and on a copy with one damaged
// file it names exactly that file with the message the player gives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "base/Log.h"
#include "base/SerialRecord.h"
#include "data/Database.h"
#include "data/Stage.h"
#include "data/WorldMap.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "tests/support/FolderWatch.h"
#include "tests/tools/sample_fixture.h"
#include "tools/toolkit/DataCheck.h"

namespace {

namespace fs = std::filesystem;
using sampletest::Native;
using sampletest::ProjectRoot;
using sampletest::SampleDir;
using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

enum class Damage { Missing, Truncated, Newer, Garbage };
const char* const kDamageNames[] = {"Missing", "Truncated", "Newer", "Garbage"};

void Apply(const fs::path& file, Damage damage) {
  auto bytes = ReadFileBytes(file);
  switch (damage) {
    case Damage::Missing: fs::remove(file); break;
    case Damage::Truncated:
      bytes.resize(bytes.size() / 2);
      WriteFileBytes(file, bytes);
      break;
    case Damage::Newer: {
      const uint32_t v = 792;
      std::memcpy(bytes.data(), &v, 4);
      WriteFileBytes(file, bytes);
      break;
    }
    case Damage::Garbage: WriteFileBytes(file, {'g', 'a', 'r', 'b', 'a', 'g', 'e', '!'}); break;
  }
}

struct Case {
  const char* file;
  Damage damage;
  const char* message;  // UTF-8, %s = the file
};

std::string Expected(const Case& c) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, c.message, c.file);
  return buf;
}

const char* const kLoadFailed = "%s の読み込みに失敗しました！";
const char* const kNewer = "%s の読み込みに失敗しました！\nソフトより上位のバージョンのファイルは使用できません。";

class DamagedCopy : public testing::TestWithParam<Case> {};

TEST_P(DamagedCopy, CheckNamesTheFileWithItsMessage) {
  const Case& c = GetParam();
  testsupport::TempDir tmp;
  fs::path copy = tmp.path() / "project";
  fs::copy(SampleDir(), copy, fs::copy_options::recursive);
  Apply(Native(copy, c.file), c.damage);

  testsupport::LogCapture log;
  std::vector<tools::cCheckFailure> failures;
  ASSERT_TRUE(tools::CheckProject(copy.string(), failures));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].file, c.file);
  EXPECT_EQ(failures[0].message, Expected(c));
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedCopy,
    testing::Values(Case{"data\\database\\AnimeSet.dat", Damage::Missing, kLoadFailed},
                    Case{"data\\database\\Anime.dat", Damage::Truncated, kLoadFailed},
                    Case{"data\\database\\Sound.dat", Damage::Newer, kNewer},
                    Case{"data\\database\\Bgm.dat", Damage::Truncated, kLoadFailed},
                    Case{"bmp\\Debug.bmp", Damage::Missing, "%s の読み込みに失敗！"},
                    Case{"bmp\\plt\\Palette.bmp", Damage::Missing, "DDLoadPaletteFromFile失敗"},
                    Case{"bmp\\Title.bmp", Damage::Truncated, "%s の読み込みに失敗！"},
                    Case{"wave\\Coin.wav", Damage::Missing, "%s の読み込みに失敗しました！"},
                    Case{"System.ini", Damage::Truncated, "System.ini の読み込みに失敗しました！"},
                    Case{"data\\CommonPalette.cplt4", Damage::Missing, "%s のロードに失敗！"},
                    Case{"data\\CommonPalette.cplt4", Damage::Newer, "%s のロードに失敗！"},
                    Case{"data\\stg4\\c01-1.stg4_000", Damage::Truncated, "ステージファイル %s が破損しています！"},
                    Case{"data\\stg4\\Sample-2.stg4_000", Damage::Newer,
                         "ステージファイル %s の読み込みに失敗しました！"},
                    Case{"data\\System.dat", Damage::Newer, "%s の読み込みに失敗…"},
                    Case{"data\\System.dat", Damage::Truncated, "%s の読み込みに失敗…"},
                    Case{"data\\WorldMap.dat", Damage::Missing, "%s のロードに失敗！"},
                    Case{"data\\WorldMap.dat", Damage::Truncated, "%s のロードに失敗！"},
                    Case{"wave\\Cursor.wav", Damage::Missing, "%s の読み込みに失敗しました！"},
                    // Refused by the player's own loaders: a blend table
                    // short of 65536 bytes, a tune that is no MIDI file.
                    Case{"bmp\\hbt\\hbt00.dat", Damage::Truncated, "%s の読み込みに失敗！"},
                    Case{"bgm\\Title.mid", Damage::Garbage, "Midi %s Init 標準MIDIでない(4)"},
                    Case{"bgm\\Stage.mid", Damage::Missing, "Midi %s Create ファイルが開けません (missing)"}),
    [](const testing::TestParamInfo<Case>& info) {
      std::string name = info.param.file;
      for (char& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name + "_" + kDamageNames[static_cast<int>(info.param.damage)];
    });

// A tune in bgm\ that no data names is checked as well; an Ogg file is
// refused with the reason the Ogg player logs.
TEST(DataCheck, UnplayableOggTuneIsNamedWithItsReason) {
  testsupport::TempDir tmp;
  fs::path copy = tmp.path() / "project";
  fs::copy(SampleDir(), copy, fs::copy_options::recursive);
  WriteFileBytes(copy / "bgm" / "Extra.ogg", {});

  testsupport::LogCapture log;
  std::vector<tools::cCheckFailure> failures;
  ASSERT_TRUE(tools::CheckProject(copy.string(), failures));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].file, "bgm\\Extra.ogg");
  EXPECT_EQ(failures[0].message, "Ogg bgm\\Extra.ogg : empty file");
}

// A copy of the sample with `file` spoilt by `make`: the check names that file
// alone, with the player's `message` and the reason `why`.
void ExpectOnlyFailure(const char* file, const std::function<void(const fs::path&)>& make, const char* message,
                       const std::string& why) {
  SCOPED_TRACE(std::string(file) + " " + why);
  testsupport::TempDir tmp;
  fs::path copy = tmp.path() / "project";
  fs::copy(SampleDir(), copy, fs::copy_options::recursive);
  make(Native(copy, file));
  testsupport::LogCapture log;
  std::vector<tools::cCheckFailure> failures;
  ASSERT_TRUE(tools::CheckProject(copy.string(), failures));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].file, file);
  EXPECT_EQ(failures[0].message, Expected({file, Damage::Garbage, message}));
  EXPECT_EQ(failures[0].reason, why);
}

// A stage that cannot be read is named with the player's message and the
// reason, with the byte offset where one applies; nothing that is no regular
// file is opened (a FIFO would never answer, a device never end).
TEST(DataCheck, BrokenStagesAreNamedWithTheirReason) {
  const char* const kBroken = "ステージファイル %s が破損しています！";
  const char* const kReadFailed = "ステージファイル %s の読み込みに失敗しました！";
  const size_t sampleSize = fs::file_size(Native(SampleDir(), "data\\stg4\\c01-1.stg4_000"));
  const struct {
    const char* file;
    std::function<void(const fs::path&)> make;
    const char* message;
    std::string why;
  } cases[] = {
      // Cut in half: the last four bytes, where the end mark should be, start 4 before the new end.
      {"data\\stg4\\c01-1.stg4_000",
       [](const fs::path& f) {
         auto bytes = ReadFileBytes(f);
         bytes.resize(bytes.size() / 2);
         WriteFileBytes(f, bytes);
       },
       kBroken, "ends without the stage end mark 123456789, at byte " + std::to_string(sampleSize / 2 - 4)},
      // "garb" read as the version word 0x62726167.
      {"data\\stg4\\c01-1.stg4_000",
       [](const fs::path& f) {
         WriteFileBytes(f, {'g', 'a', 'r', 'b', 'a', 'g', 'e', '!'});
       },
       kReadFailed, "version word: 1651663207 is no version (a damaged file, or no data file), at byte 0"},
      {"data\\stg4\\Folder.stg4_000", [](const fs::path& f) { fs::create_directories(f); }, kReadFailed,
       "file is a folder"},
      {"data\\stg4\\Pipe.stg4_000", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); }, kReadFailed,
       "file is a FIFO"},
      {"data\\stg4\\Zero.stg4_000", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, kReadFailed,
       "file is a device"},
      {"data\\stg4\\Loop.stg4_000", [](const fs::path& f) { fs::create_symlink(f.filename(), f); }, kReadFailed,
       "file is a symbolic link loop"},
  };
  for (const auto& c : cases) ExpectOnlyFailure(c.file, c.make, c.message, c.why);
}

// A bitmap or a blend table the player refuses is named with why.
TEST(DataCheck, BrokenBitmapsAndBlendTablesAreNamedWithTheirReason) {
  const struct {
    const char* file;
    std::function<void(const fs::path&)> make;
    const char* message;
    const char* why;
  } cases[] = {
      {"bmp\\Debug.bmp", [](const fs::path& f) { fs::remove(f); }, "%s の読み込みに失敗！", "missing"},
      {"bmp\\Title.bmp", [](const fs::path& f) { WriteFileBytes(f, std::vector<unsigned char>(40, 'x')); },
       "%s の読み込みに失敗！", "not a bitmap"},
      {"bmp\\Title.bmp",
       [](const fs::path& f) {
         fs::remove(f);
         ASSERT_EQ(mkfifo(f.c_str(), 0644), 0);
       },
       "%s の読み込みに失敗！", "is a FIFO"},
      {"bmp\\hbt\\hbt00.dat", [](const fs::path& f) { WriteFileBytes(f, std::vector<unsigned char>(100, 1)); },
       "%s の読み込みに失敗！", "100 bytes, 65536 needed"},
  };
  for (const auto& c : cases) ExpectOnlyFailure(c.file, c.make, c.message, c.why);
}

// A sound effect the player would leave silent is named with why.
TEST(DataCheck, BrokenSoundIsNamedWithItsReason) {
  testsupport::TempDir tmp;
  fs::path copy = tmp.path() / "project";
  fs::copy(SampleDir(), copy, fs::copy_options::recursive);
  // A RIFF WAVE whose only chunk, at byte 12, is a format chunk of 14 bytes.
  WriteFileBytes(Native(copy, "wave\\Coin.wav"),
                 {'R', 'I', 'F', 'F', 26, 0, 0, 0,    'W',  'A', 'V', 'E',  'f',  'm', 't', ' ', 14,
                  0,   0,   0,   1,   0,  1, 0, 0x22, 0x56, 0,   0,   0x22, 0x56, 0,   0,   1,   0});

  testsupport::LogCapture log;
  std::vector<tools::cCheckFailure> failures;
  ASSERT_TRUE(tools::CheckProject(copy.string(), failures));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].file, "wave\\Coin.wav");
  // The format line the player logs, then the failure line.
  EXPECT_EQ(failures[0].message,
            "wave\\Coin.wav の読み込みに失敗しました…\n対応していない形式か、不正なwavファイルです。\n"
            "本ソフトではPCM形式のみ再生できます。\nwave\\Coin.wav の読み込みに失敗しました！");
  EXPECT_EQ(failures[0].reason, "format chunk of 14 bytes, not 16 or 18, at byte 12");
}

TEST(DataCheck, SampleHasNoFailure) {
  testsupport::LogCapture log;
  std::vector<tools::cCheckFailure> failures;
  ASSERT_TRUE(tools::CheckProject(SampleDir().string(), failures));
  for (const auto& f : failures) ADD_FAILURE() << f.file << ": " << f.message;
}

// The check follows every name a data file gives: a stage the world map
// names that is not in data\stg4, the world map's back picture and a
// stage's back picture, each missing, are named with the file that names
// them. A node the cursor passes (it never loads its stage), a layer that
// is only a fill and a ninth layer (play loads eight) are not followed.
TEST(DataCheck, StagesAndBackPicturesNamedByDataFilesAreFollowed) {
  testsupport::TempDir tmp;
  fs::path copy = tmp.path() / "project";
  fs::copy(SampleDir(), copy, fs::copy_options::recursive);
  {
    ProjectRoot root(copy);
    cWorldMap map;
    ASSERT_TRUE(map.Load("data\\WorldMap.dat"));
    ASSERT_FALSE(map.m_Points.empty());
    cWorldPoint point = map.m_Points[0];
    point.m_Nodes.assign(2, map.m_Points[0].m_Nodes[0]);
    point.m_Nodes[0].m_Open = 1;
    point.m_Nodes[0].m_StageFile = "data\\stg4\\Passed.stg4_000";
    point.m_Nodes[1].m_Open = 0;
    point.m_Nodes[1].m_StageFile = "data\\stg4\\Gone.stg4_000";
    map.m_Points.push_back(point);
    map.m_BackPictureFile = "bmp\\MapBack.bmp";
    ASSERT_TRUE(map.Save("data\\WorldMap.dat"));

    cStage stage;
    ASSERT_TRUE(stage.Load("data\\stg4\\c01-1.stg4_000"));
    stage.ChangeBackLayers([](cVector<cBackLayer>& layers) {
      ResetDefList(layers, 9);
      layers[0].m_File = "bmp\\back\\Gone.bmp";
      layers[1].m_Fill = 1;
      layers[1].m_File = "bmp\\FillOnly.bmp";
      layers[8].m_File = "bmp\\Ninth.bmp";
    });
    ASSERT_TRUE(stage.Save("data\\stg4\\c01-1.stg4_000"));
  }
  testsupport::LogCapture log;
  std::vector<tools::cCheckFailure> failures;
  ASSERT_TRUE(tools::CheckProject(copy.string(), failures));
  const struct Want {
    std::string file, referrer, message;
  } wants[] = {
      {"data\\stg4\\Gone.stg4_000", "data\\WorldMap.dat",
       "ステージファイル data\\stg4\\Gone.stg4_000 の読み込みに失敗しました！"},
      {"bmp\\MapBack.bmp", "data\\WorldMap.dat", "bmp\\MapBack.bmp の読み込みに失敗！"},
      {"bmp\\back\\Gone.bmp", "data\\stg4\\c01-1.stg4_000", "bmp\\back\\Gone.bmp の読み込みに失敗！"},
  };
  ASSERT_EQ(failures.size(), std::size(wants));
  for (size_t i = 0; i < failures.size(); ++i) {
    SCOPED_TRACE(wants[i].file);
    EXPECT_EQ(failures[i].file, wants[i].file);
    EXPECT_EQ(failures[i].referrer, wants[i].referrer);
    EXPECT_EQ(failures[i].message, wants[i].message);
  }
  EXPECT_EQ(failures[1].reason, "missing");
  EXPECT_EQ(failures[2].reason, "missing");
}

// A key configuration the player refuses is named with its reason.
TEST(DataCheck, ARefusedKeyConfigurationIsNamedWithItsReason) {
  testsupport::TempDir tmp;
  fs::path copy = tmp.path() / "project";
  fs::copy(SampleDir(), copy, fs::copy_options::recursive);
  fs::create_directories(copy / "user_data");
  WriteFileBytes(copy / "user_data" / "KeyConfig.dat", std::vector<unsigned char>(100, 8));
  testsupport::LogCapture log;
  std::vector<tools::cCheckFailure> failures;
  ASSERT_TRUE(tools::CheckProject(copy.string(), failures));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].file, "user_data\\KeyConfig.dat");
  EXPECT_EQ(failures[0].message, "refused; start-up logs why and uses the default keys");
  EXPECT_EQ(failures[0].reason, "is 100 bytes, a key configuration is 108");
}

// Files of user_data\ are optional; a broken one is named although the
// player passes over it in silence.
TEST(DataCheck, BrokenOptionalUserFileIsNamed) {
  testsupport::TempDir tmp;
  fs::path copy = tmp.path() / "project";
  fs::copy(SampleDir(), copy, fs::copy_options::recursive);
  fs::create_directories(copy / "user_data");
  WriteFileBytes(copy / "user_data" / "Option.dat", {0x17, 0x03, 0x00, 0x00, 0x05});

  testsupport::LogCapture log;
  std::vector<tools::cCheckFailure> failures;
  ASSERT_TRUE(tools::CheckProject(copy.string(), failures));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].file, "user_data\\Option.dat");
  EXPECT_EQ(failures[0].message, "refused; start-up keeps the defaults and shows nothing");
}

TEST(DataCheck, NotAFolderIsRefused) {
  std::vector<tools::cCheckFailure> failures;
  EXPECT_FALSE(tools::CheckProject((SampleDir() / "System.ini").string(), failures));
  EXPECT_FALSE(tools::CheckProject((SampleDir() / "no such folder").string(), failures));
}

// The database message is the one the player's own loader shows; the box's
// last line, the reason with its byte offset, is the check's reason.
TEST(DataCheck, DatabaseMessageIsTheLoadersBox) {
  testsupport::TempDir tmp;
  fs::path copy = tmp.path() / "project";
  fs::copy(SampleDir(), copy, fs::copy_options::recursive);
  Apply(Native(copy, "data\\database\\Effect.dat"), Damage::Newer);

  testsupport::LogCapture log;
  std::vector<tools::cCheckFailure> failures;
  ASSERT_TRUE(tools::CheckProject(copy.string(), failures));
  ASSERT_EQ(failures.size(), 1u);

  std::string box;
  platform::SetMessageBoxHandler([&box](const std::string& text, const std::string&, unsigned) {
    box = text;
    return platform::IDOK;
  });
  {
    ProjectRoot root(copy);
    cDatabase db;
    EXPECT_FALSE(db.Load());
  }
  platform::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(failures[0].message + "\n" + failures[0].reason, platform::Cp932ToUtf8(box));
  EXPECT_NE(failures[0].reason.find("792"), std::string::npos) << failures[0].reason;
}

// Names in a data file that lead outside the project (absolute, or climbing
// out) are refused "outside the project folder" from their text, as the
// player refuses them: nothing outside is opened or listed, and the verdict
// is the same whether the file exists or not, so a private file's existence
// is not told.
TEST(DataCheck, NamesOutsideTheProjectAreRefusedUnopened) {
  testsupport::TempDir tmp;
  const fs::path copy = tmp.path() / "project", outside = tmp.path() / "outside";
  fs::copy(SampleDir(), copy, fs::copy_options::recursive);
  fs::create_directories(outside);
  WriteFileBytes(outside / "secret.wav", ReadFileBytes(Native(copy, "wave\\Coin.wav")));
  fs::permissions(outside / "secret.wav", fs::perms(0600));
  std::string outsideAbs;
  ASSERT_TRUE(platform::NativeToInternalPath(outside.string(), outsideAbs));
  const std::string names[] = {
      outsideAbs + "\\secret.wav",
      outsideAbs + "\\none.wav",
      "\\etc\\shadow",
      "\\etc\\no-such-file",
      "..\\outside\\SECRET.WAV",
      "..\\outside\\none.wav",
      "wave\\..\\..\\outside\\secret.wav",
  };
  {
    ProjectRoot root(copy);
    cDatabase db;
    ASSERT_TRUE(db.LoadList(DbList::Sound, DbFilePath(DbList::Sound)));
    for (const std::string& name : names) {
      cSound sound;
      sound.m_File = name;
      db.m_Sounds.push_back(sound);
    }
    ASSERT_TRUE(db.SaveList(DbList::Sound, DbFilePath(DbList::Sound)));
  }
  testsupport::FolderWatch watch;
  ASSERT_TRUE(watch.Add(outside));

  testsupport::LogCapture log;
  std::vector<tools::cCheckFailure> failures;
  ASSERT_TRUE(tools::CheckProject(copy.string(), failures));
  EXPECT_EQ(watch.Events(), std::vector<std::string>{});
  ASSERT_EQ(failures.size(), std::size(names));
  for (size_t i = 0; i < failures.size(); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(failures[i].file, names[i]);
    EXPECT_EQ(failures[i].referrer, "data\\database\\Sound.dat");
    EXPECT_EQ(failures[i].reason, "outside the project folder");
    EXPECT_EQ(failures[i].message, names[i] + " の読み込みに失敗しました！");
  }
  // The check leaves the program as it found it: tools' own paths are free.
  std::string native;
  EXPECT_TRUE(platform::ToNativePath(outsideAbs + "\\secret.wav", native));
}

// The programs themselves, as a user runs them.
std::string RunCommand(const std::string& command, int* status) {
  return sampletest::CommandOutput(command + " 2>&1", status);
}

// An option given where the folder goes is told as a wrong use, and no
// project is written into a folder of that name.
TEST(DataTools, AnOptionIsNeverTakenForTheSampleFolder) {
  const std::string bin = BRINDLE_TOOLS_BIN;
  testsupport::TempDir tmp;
  for (const char* arg : {"--help", "-h", "-"}) {
    SCOPED_TRACE(arg);
    int status = -1;
    const std::string out =
        RunCommand("cd '" + tmp.str() + "' && " + bin + "/make-sample-project " + arg + " 2>&1", &status);
    EXPECT_EQ(status, 2) << out;
    EXPECT_EQ(out, "usage: make-sample-project DIR\n");
    EXPECT_FALSE(fs::exists(tmp.path() / arg));
  }
}

TEST(DataTools, ProgramsRunOnTheSample) {
  const std::string bin = BRINDLE_TOOLS_BIN;
  testsupport::TempDir tmp;
  int status = -1;

  std::string out = RunCommand(bin + "/make-sample-project '" + tmp.str() + "/p'", &status);
  EXPECT_EQ(status, 0) << out;
  out = RunCommand(bin + "/brindle-data check '" + tmp.str() + "/p'", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out, "OK\n");

  out = RunCommand(bin + "/brindle-data dump bgm '" + tmp.str() + "/p/data/database/Bgm.dat'", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("\"kind\": \"bgm\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"m_File\": \"bgm\\\\Stage.mid\""), std::string::npos) << out;

  out = RunCommand(
      bin + "/brindle-data resave bgm '" + tmp.str() + "/p/data/database/Bgm.dat' '" + tmp.str() + "/Bgm.dat'",
      &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(ReadFileBytes(tmp.path() / "Bgm.dat"), ReadFileBytes(tmp.path() / "p/data/database/Bgm.dat"));

  fs::remove(tmp.path() / "p/data/database/Bgm.dat");
  out = RunCommand(bin + "/brindle-data check '" + tmp.str() + "/p'", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out,
            "FAIL data\\database\\Bgm.dat: data\\database\\Bgm.dat の読み込みに失敗しました！\n"
            "    why: file missing\n");

  out = RunCommand(bin + "/brindle-data dump bgm '" + tmp.str() + "/p/data/database/Bgm.dat'", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("missing"), std::string::npos) << out;
  // A half-length system data file: the dump names what was cut and where.
  auto system = ReadFileBytes(tmp.path() / "p/data/System.dat");
  system.resize(system.size() / 2);
  WriteFileBytes(tmp.path() / "p/data/System.dat", system);
  out = RunCommand(bin + "/brindle-data dump system '" + tmp.str() + "/p/data/System.dat' 2>&1", &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("broken or truncated: "), std::string::npos) << out;
  EXPECT_NE(out.find(" left after it, at byte "), std::string::npos) << out;
  out = RunCommand(bin + "/brindle-data check '" + tmp.str() + "/p'", &status);
  EXPECT_NE(out.find("FAIL data\\System.dat: data\\System.dat の読み込みに失敗…\n    why: "), std::string::npos) << out;

  // A stage outside any project is refused, and named as it was typed.
  fs::copy_file(tmp.path() / "p/data/stg4/c01-1.stg4_000", tmp.path() / "alone.stg4_000");
  out = RunCommand("cd '" + tmp.str() + "' && " + bin + "/brindle-data resave stage alone.stg4_000 out.stg4_000 2>&1",
                   &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.rfind("brindle-data: alone.stg4_000: no project folder found above it", 0), 0u) << out;
  EXPECT_FALSE(fs::exists(tmp.path() / "out.stg4_000"));

  // A missing sound is named with the data file that refers to it.
  fs::remove(tmp.path() / "p/wave/Coin.wav");
  out = RunCommand(bin + "/brindle-data check '" + tmp.str() + "/p'", &status);
  EXPECT_NE(out.find("FAIL wave\\Coin.wav (named in data\\"), std::string::npos) << out;

  RunCommand(bin + "/brindle-data dump nonsense x", &status);
  EXPECT_EQ(status, 2);
}

}  // namespace
