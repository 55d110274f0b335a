/*
 * Builds the table of data-file kinds the tools can dump as JSON or rewrite, each kind a pair of
 * closures that load a file with the project's own readers and then either serialize it through
 * the JSON writer or save it to another path. Database list files go through a fresh cDatabase per
 * call. Single-record files go through the record's Load and Save, optionally inside a scope for
 * the project found above the file. Replays and the key configuration have loaders of their own.
 * The table is built once on first use and searched by name, and helpers beside it list a
 * project's data files, turn the framework's read-failure globals into a reason and convert native
 * paths.
 */
#include "tools/toolkit/DataKinds.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "data/Database.h"
#include "media/input/Input.h"
#include "platform/FileSystem.h"
#include "platform/SaveQueue.h"
#include "tools/toolkit/AppRecords.h"
#include "tools/toolkit/ProjectScope.h"
#include "tools/toolkit/RecordDump.h"

namespace tools {
namespace {

// Stores text in *error only when a sink was given, and always returns false, so callers can write
// `return Fail(...)` or `ok || Fail(...)` as one expression.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// The project folder of a file that is read against its project; false,
// with the reason, when the file lies in none: read alone it would lose its
// links to the project's palettes and lists.
bool ProjectRootOf(const std::string& path, std::string& root, std::string* error) {
  // An empty root from FindProjectRootOf means no project folder was found above path.
  root = FindProjectRootOf(path);
  if (!root.empty()) return true;
  return Fail(error, path +
                         ": no project folder found above it (a folder holding data\\database); "
                         "this kind of file is read against its project");
}

// Opens the top-level JSON object and writes kind and fileVersion; each caller adds its own keys
// and must close the object with EndObject.
void Header(cJsonWriter& j, const char* kind) {
  j.BeginObject();
  j.Key("kind");
  j.String(kind);
  j.Key("fileVersion");
  j.UInt(FileVersion);
}

// A record that is a file of its own. Records holding definitions are read
// and written against their project's database and common palette.
template <class T>
cDataKind RecordKind(const char* name, const char* what, bool withProject = false) {
  // dump and resave start null and are filled below; the lambdas capture name and withProject by
  // value, and name points at a string literal from BuildKinds, so both stay valid after this call
  // returns.
  cDataKind k{name, what, nullptr, nullptr};
  k.dump = [name, withProject](const std::string& path, cJsonWriter& j, std::string* error) {
    std::string root;
    // When withProject is false, root stays empty and the scope below is given that empty string.
    if (withProject && !ProjectRootOf(path, root, error)) return false;
    cProjectScope project(root);
    T record;
    // Reset before each load so ReadFailureReason's "newer" check reflects this load and not an
    // earlier one.
    NewerFile = 0;
    // The call is qualified with cSerialRecord, so that class's Load runs rather than any override
    // in T.
    if (!record.cSerialRecord::Load(path)) return Fail(error, DescribeReadFailure(path));
    Header(j, name);
    j.Key("record");
    DumpRecord(j, record);
    j.EndObject();
    return true;
  };
  k.resave = [withProject](const std::string& path, const std::string& out, std::string* error) {
    std::string root;
    if (withProject && !ProjectRootOf(path, root, error)) return false;
    cProjectScope project(root);
    T record;
    NewerFile = 0;
    if (!record.cSerialRecord::Load(path)) return Fail(error, DescribeReadFailure(path));
    // The record is written straight back as loaded, so resave is a read-then-write round trip
    // through the framework's writer; LastWriteFailure supplies the reason.
    if (!record.cSerialRecord::Save(out)) return Fail(error, "cannot write " + out + ": " + LastWriteFailure());
    return true;
  };
  return k;
}

// One of the ten database files: a count and the element bodies.
template <auto List>
cDataKind DbListKind(const char* name, const char* what, DbList list) {
  // List picks which cDatabase vector is dumped, while list is the runtime value LoadList and
  // SaveList take; BuildKinds pairs each pointer with the DbList value of the same list.
  cDataKind k{name, what, nullptr, nullptr};
  k.dump = [name, list](const std::string& path, cJsonWriter& j, std::string* error) {
    // A fresh database per call, so only the one list read from path is filled.
    cDatabase db;
    NewerFile = 0;
    if (!db.LoadList(list, path)) return Fail(error, DescribeReadFailure(path));
    Header(j, name);
    // db.*List selects the vector through the pointer to member, e.g. &cDatabase::m_Bgms gives
    // db.m_Bgms.
    DumpVector(j, "elements", db.*List);
    j.EndObject();
    return true;
  };
  k.resave = [list](const std::string& path, const std::string& out, std::string* error) {
    cDatabase db;
    NewerFile = 0;
    if (!db.LoadList(list, path)) return Fail(error, DescribeReadFailure(path));
    if (!db.SaveList(list, out)) return Fail(error, "cannot write " + out + ": " + LastWriteFailure());
    return true;
  };
  return k;
}

// A replay file: the stage body, the recording and the save data of the
// attempt's start.
cDataKind ReplayKind() {
  cDataKind k{"replay", "replay (user_data\\rpl4\\*.rpl4_791)", nullptr, nullptr};
  struct Loaded {
    cStage stage, scalars;
    cReplay replay;
    cSaveData save;
  };
  // Reads stage, scalars, recording and save data in one call; `||` makes it return true on
  // success and otherwise false through Fail with the framework's reason.
  auto load = [](const std::string& path, Loaded& l, std::string* error) {
    NewerFile = 0;
    return l.replay.LoadFile(path, l.stage, l.scalars, l.save) || Fail(error, DescribeReadFailure(path));
  };
  k.dump = [load](const std::string& path, cJsonWriter& j, std::string* error) {
    std::string root;
    // Replays are always read against their project, unlike RecordKind where it is optional.
    if (!ProjectRootOf(path, root, error)) return false;
    cProjectScope project(root);
    auto l = std::make_unique<Loaded>();
    if (!load(path, *l, error)) return false;
    Header(j, "replay");
    j.Key("stage");
    DumpRecord(j, l->stage);
    j.Key("replay");
    DumpRecord(j, l->replay);
    j.Key("save");
    DumpRecord(j, l->save);
    j.EndObject();
    return true;
  };
  k.resave = [load](const std::string& path, const std::string& out, std::string* error) {
    std::string root;
    if (!ProjectRootOf(path, root, error)) return false;
    cProjectScope project(root);
    auto l = std::make_unique<Loaded>();
    if (!load(path, *l, error)) return false;
    // A tool waits for its save, which the player makes beside its frames.
    std::string why;
    // The callback captures l by reference and moves the SaveOutcome into SaveFile so the save can
    // report back; l must outlive SaveAndWait, which holds since it is local to this lambda.
    if (!platform::SaveAndWait(
            [&](platform::SaveOutcome told) {
              return l->replay.SaveFile(out, l->stage, l->scalars, l->save, std::move(told));
            },
            &why))
      return Fail(error, "cannot write " + out + ": " + why);
    return true;
  };
  return k;
}

// user_data\KeyConfig.dat: the raw 108-byte configuration.
cDataKind KeyConfigKind() {
  cDataKind k{"key-config", "key configuration (user_data\\KeyConfig.dat)", nullptr, nullptr};
  // Reads the whole file as a user record, then KeyConfigReason checks the bytes and fills config;
  // an empty reason means the bytes were accepted.
  auto load = [](const std::string& path, KEYCONFIG& config, std::string* error) {
    std::vector<unsigned char> bytes;
    std::string why;
    if (!platform::ReadWholeFile(path, bytes, &why, platform::FileKind::UserRecord))
      return Fail(error, path + ": " + why);
    why = KeyConfigReason(bytes, config);
    return why.empty() || Fail(error, path + ": " + why);
  };
  k.dump = [load](const std::string& path, cJsonWriter& j, std::string* error) {
    // Value-initialized, so any field KeyConfigReason leaves unset reads as zero.
    KEYCONFIG config{};
    if (!load(path, config, error)) return false;
    // Written without Header, so no fileVersion key; the keys use the struct's own field names.
    j.BeginObject();
    j.Key("kind");
    j.String("key-config");
    j.Key("Keys");
    j.BeginArray();
    // One JSON object per element of the Keys array, so the count follows KEYCONFIG's array size.
    for (const KEYASSIGN& key : config.Keys) {
      j.BeginObject();
      j.Key("nDevice");
      j.Int(key.nDevice);
      j.Key("wCode");
      j.UInt(key.wCode);
      j.EndObject();
    }
    j.EndArray();
    j.Key("nEntries");
    j.Int(config.nEntries);
    j.Key("nJoysticks");
    j.Int(config.nJoysticks);
    j.Key("bUse");
    j.Int(config.bUse);
    j.EndObject();
    return true;
  };
  k.resave = [load](const std::string& path, const std::string& out, std::string* error) {
    KEYCONFIG config{};
    if (!load(path, config, error)) return false;
    std::string why;
    // Writes the struct's in-memory bytes, sizeof config of them, so the output has the same
    // layout the loader accepted.
    if (!platform::WriteWholeFileAtomic(out, &config, sizeof config, &why))
      return Fail(error, "cannot write " + out + ": " + why);
    return true;
  };
  return k;
}

std::vector<cDataKind> BuildKinds() {
  std::vector<cDataKind> kinds;
  // A true last argument to RecordKind makes that kind read against its project; world map,
  // options, ranking, boot and window are read without one.
  kinds.push_back(DbListKind<&cDatabase::m_AnimeSets>("anime-set", "database: animation sets", DbList::AnimeSet));
  kinds.push_back(DbListKind<&cDatabase::m_AnimeList>("anime", "database: animations", DbList::Anime));
  kinds.push_back(DbListKind<&cDatabase::m_BmpCharaExcs>("bmp-chara-exc", "database: extra character bitmaps",
                                                         DbList::BmpCharaExc));
  kinds.push_back(DbListKind<&cDatabase::m_SwordTypes>("sword-type", "database: sword types", DbList::SwordType));
  kinds.push_back(DbListKind<&cDatabase::m_Effects>("effect", "database: effects", DbList::Effect));
  kinds.push_back(
      DbListKind<&cDatabase::m_CharaEffects>("chara-effect", "database: character effects", DbList::CharaEffect));
  kinds.push_back(DbListKind<&cDatabase::m_ScrEffects>("scr-effect", "database: screen effects", DbList::ScrEffect));
  kinds.push_back(DbListKind<&cDatabase::m_Pictures>("picture", "database: pictures", DbList::Picture));
  kinds.push_back(DbListKind<&cDatabase::m_Sounds>("sound", "database: sound effects", DbList::Sound));
  kinds.push_back(DbListKind<&cDatabase::m_Bgms>("bgm", "database: music", DbList::Bgm));
  kinds.push_back(RecordKind<cCommonPalette>("common-palette", "common palette (data\\CommonPalette.cplt4)", true));
  kinds.push_back(RecordKind<cStage>("stage", "stage (data\\stg4\\*.stg4_NNN)", true));
  kinds.push_back(RecordKind<cSystem>("system", "system data (data\\System.dat)", true));
  kinds.push_back(RecordKind<cWorldMap>("world-map", "world map (data\\WorldMap.dat)"));
  kinds.push_back(RecordKind<cOption>("option", "options (user_data\\Option.dat)"));
  kinds.push_back(
      RecordKind<cSaveData>("save", "story slot or challenge progress (user_data\\story, user_data\\challenge)", true));
  kinds.push_back(RecordKind<cRanking>("ranking", "ranking (*.rkg)"));
  kinds.push_back(ReplayKind());
  kinds.push_back(RecordKind<cBootRecord>("boot", "launch choices (user_data\\Boot.dat)"));
  kinds.push_back(RecordKind<cWindowRecord>("window", "window placement (user_data\\Window.dat)"));
  kinds.push_back(KeyConfigKind());
  return kinds;
}

}  // namespace

const std::vector<cDataKind>& DataKinds() {
  // Function-local static: built on the first call, with initialization thread-safe since C++11,
  // and alive for the program's life, so FindDataKind can hand out pointers into it.
  static const std::vector<cDataKind> kinds = BuildKinds();
  return kinds;
}

const cDataKind* FindDataKind(const std::string& name) {
  // Exact, case-sensitive comparison against each name in turn; an unknown name gives nullptr.
  for (const cDataKind& k : DataKinds())
    if (name == k.name) return &k;
  return nullptr;
}

std::vector<std::pair<std::string, std::string>> ProjectDataFiles(std::string* why) {
  // Indexed by DbList value, so it must hold DbList::Count names in DbList's order for the loop
  // below to pair each file with its kind.
  static const char* const kDbKinds[] = {"anime-set",    "anime",      "bmp-chara-exc", "sword-type", "effect",
                                         "chara-effect", "scr-effect", "picture",       "sound",      "bgm"};
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < static_cast<int>(DbList::Count); ++i)
    files.emplace_back(DbFilePath(static_cast<DbList>(i)), kDbKinds[i]);
  files.emplace_back("data\\System.dat", "system");
  files.emplace_back("data\\WorldMap.dat", "world-map");
  files.emplace_back("data\\CommonPalette.cplt4", "common-palette");
  // Example: "a.stg4_012" gives ext "stg4_012", eight characters, a prefix matching "stg4_" and
  // only digits from index 5, so it is kept; "a.stg4_12" (seven characters) and "a.stg4_01x" are
  // skipped.
  for (const std::string& name : platform::ListFolder("data\\stg4", why)) {
    // Stage files end in ".stg4_" and three digits.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) continue;
    std::string ext = name.substr(dot + 1);
    if (ext.size() == 8 && platform::NamesMatch(ext.substr(0, 5), "stg4_") &&
        ext.find_first_not_of("0123456789", 5) == std::string::npos)
      files.emplace_back("data\\stg4\\" + name, "stage");
  }
  const std::pair<const char*, const char*> kUserFiles[] = {
      {"user_data\\Boot.dat", "boot"}, {"user_data\\Window.dat", "window"}, {"user_data\\KeyConfig.dat", "key-config"}};
  // These user_data files are optional: only those present as regular files are listed.
  for (const auto& [path, kind] : kUserFiles)
    if (platform::IsRegularFile(path)) files.emplace_back(path, kind);
  return files;
}

std::string ReadFailureReason(const std::string& path) {
  // Checked in order: a problem with the file itself first, then the newer-version flag, then the
  // reader's recorded failure.
  const std::string problem = platform::FileProblem(path);
  if (!problem.empty()) return problem;
  if (NewerFile) return "version " + std::to_string(FileVersion) + " is newer than this program";
  const cReadFailure& failure = LastReadFailure();
  // A file that could not be read at all (too big, a failing disk) is not broken.
  if (failure.Failed() && !failure.hasOffset) return failure.reason;
  // Reached when the failure has an offset into the contents, or none was recorded; the latter
  // gives just "broken or truncated".
  return "broken or truncated" + (failure.Failed() ? ": " + failure.Text() : std::string());
}

std::string DescribeReadFailure(const std::string& path) { return path + ": " + ReadFailureReason(path); }

bool NativeToDataPath(const std::string& native, std::string& internal, std::string* why) {
  std::error_code ec;
  // absolute resolves a relative path against the current folder, which can fail if that folder is
  // gone; lexically_normal then drops "." and ".." parts without touching the disk, e.g.
  // "x/../b.dat" becomes "b.dat" under the current folder.
  std::filesystem::path abs = std::filesystem::absolute(native, ec);
  if (ec) return Fail(why, "the current folder cannot be found (" + ec.message() + ")");
  return platform::NativeToInternalPath(abs.lexically_normal().string(), internal) ||
         Fail(why, "a name in it has no code-page-932 form, or holds a backslash");
}

std::string NoFolderReason(const std::string& folder) {
  // Only a missing entry is "missing": a file on the way (ENOTDIR) is told
  // by the system's words.
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts as a folder; errno is read in the
  // same expression, before another call can change it.
  if (stat(folder.c_str(), &st) != 0)
    return errno == ENOENT ? "missing" : "cannot be looked at (" + std::string(std::strerror(errno)) + ")";
  // An empty string means the path is a folder.
  return S_ISDIR(st.st_mode) ? std::string() : "not a folder";
}

}  // namespace tools
