/*
 * Builds a table of named fuzz kinds. Each kind pairs a check, which feeds one input to a data
 * reader, with a function that makes seed inputs for it. Most checks load the bytes and, if the
 * load succeeds, save them, reload the saved image and require the same image again. A refused
 * input must leave a read-failure reason, and every breach of these rules traps. Seeds come from
 * the project's data files, from records saved before and after a few fields are filled, or from
 * files written through scratch paths. Kinds() builds the table once, and FindKind looks a kind up
 * by name.
 */
#include "fuzz/data_fuzz_kinds.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/SerialRecord.h"
#include "data/CommonPalette.h"
#include "data/Database.h"
#include "data/Option.h"
#include "data/Ranking.h"
#include "data/Replay.h"
#include "data/SaveData.h"
#include "data/Stage.h"
#include "data/System.h"
#include "data/WorldMap.h"
#include "media/input/Input.h"
#include "platform/FileSystem.h"
#include "tools/toolkit/AppRecords.h"

namespace fuzzdata {
namespace {

// Aborts the process so that the fuzzer records the current input as a crash.
[[noreturn]] void Trap() { __builtin_trap(); }

Bytes FileBytes(const std::string& internalPath) {
  Bytes bytes;
  // The result of the read is not checked; the bytes are returned as the read left them.
  platform::ReadWholeFile(internalPath, bytes, platform::FileKind::Record);
  return bytes;
}

// The scratch files go when the process ends: a fuzzing run ends by exit().
struct ScratchFiles {
  std::vector<std::string> native;
  ~ScratchFiles() {
    // The destructor runs when a static ScratchFiles is torn down at exit, so every recorded
    // scratch path is unlinked then.
    for (const std::string& file : native) unlink(file.c_str());
  }
};

// A scratch file of this process for the readers that only take paths.
std::string ScratchPath(const char* tag) {
  // Both statics are set up on the first call; the file list lives until the process exits.
  static const std::string dir = std::filesystem::temp_directory_path().string();
  static ScratchFiles files;
  // The process id keeps parallel fuzzing processes apart. Example: tag "keys" in process 4321
  // gives dir + "/brindle-fuzz-4321-keys".
  const std::string native = dir + "/brindle-fuzz-" + std::to_string(getpid()) + "-" + tag;
  files.native.push_back(native);
  std::string internal;
  // The internal form is returned because the platform readers and writers take internal paths.
  platform::NativeToInternalPath(native, internal);
  return internal;
}

// A refused input must have a reason.
void ExpectReason() {
  // Callers must clear the last read failure before loading; otherwise a stale reason from an
  // earlier input would pass this check.
  if (!LastReadFailure().Failed()) Trap();
}

template <class R>
void CheckRecord(const Bytes& input) {
  // Each input gets a fresh record, so no state carries over from earlier inputs.
  auto rec = std::make_unique<R>();
  ClearLastReadFailure();
  if (!rec->LoadFromBytes(input)) return ExpectReason();
  const Bytes saved = rec->SaveToBytes();
  auto again = std::make_unique<R>();
  // The reloaded image is compared with the saved one, not with the input: an accepted input need
  // not be in the canonical form, but its saved image must be a fixed point.
  if (!again->LoadFromBytes(saved) || again->SaveToBytes() != saved) Trap();
}

template <class R>
Kind RecordKind(const char* name, std::vector<std::string> files) {
  // The file list is captured by value, and the files are read only when the seeds are asked for.
  return {name, CheckRecord<R>, [files] {
            std::vector<Bytes> seeds;
            for (const std::string& f : files) seeds.push_back(FileBytes(f));
            return seeds;
          }};
}

template <class R>
Kind WrittenKind(const char* name, std::function<void(R&)> fill) {
  return {name, CheckRecord<R>, [fill] {
            auto rec = std::make_unique<R>();
            // Two seeds: the default record's image, then the image after fill has run.
            Bytes plain = rec->SaveToBytes();
            fill(*rec);
            return std::vector<Bytes>{plain, rec->SaveToBytes()};
          }};
}

Kind DbKind(const char* name, DbList list) {
  return {name,
          [list](const Bytes& input) {
            auto db = std::make_unique<cDatabase>();
            ClearLastReadFailure();
            // The same load, save, reload and compare round trip as CheckRecord, applied to one
            // database list.
            if (!db->LoadListFromBytes(list, input)) return ExpectReason();
            const Bytes saved = db->ListToBytes(list);
            auto again = std::make_unique<cDatabase>();
            if (!again->LoadListFromBytes(list, saved) || again->ListToBytes(list) != saved) Trap();
          },
          [list] { return std::vector<Bytes>{FileBytes(DbFilePath(list))}; }};
}

std::vector<std::string> StageFiles() {
  std::vector<std::string> files;
  // Folder entries are joined with the backslash that internal paths use.
  for (const std::string& name : platform::ListFolder("data\\stg4")) files.push_back("data\\stg4\\" + name);
  return files;
}

struct ReplayParts {
  // Gathers the four objects that LoadFile and SaveFile fill or read; two separate cStage objects
  // receive the stage and its scalars.
  cStage stage, scalars;
  cReplay replay;
  cSaveData save;
};

Kind ReplayKind() {
  return {"replay",
          [](const Bytes& input) {
            // The two scratch paths are made once and reused, and each input overwrites the input
            // file.
            static const std::string in = ScratchPath("replay-in"), out = ScratchPath("replay-out");
            if (!platform::WriteWholeFileAtomic(in, input.data(), input.size())) Trap();
            auto p = std::make_unique<ReplayParts>();
            ClearLastReadFailure();
            if (!p->replay.LoadFile(in, p->stage, p->scalars, p->save)) return ExpectReason();
            // A loaded replay must save and then load again. The bytes are not compared, unlike in
            // CheckRecord.
            if (!p->replay.SaveFile(out, p->stage, p->scalars, p->save)) Trap();
            auto q = std::make_unique<ReplayParts>();
            if (!q->replay.LoadFile(out, q->stage, q->scalars, q->save)) Trap();
          },
          [] {
            std::vector<Bytes> seeds;
            for (const std::string& file : StageFiles()) {
              auto p = std::make_unique<ReplayParts>();
              // Stage files that fail to load are skipped.
              if (!p->stage.Load(file)) continue;
              p->scalars.AssignScalars(p->stage);
              for (int i = 0; i < 50; ++i)
                p->replay.RecordFrame(static_cast<uint16_t>(i / 7), static_cast<uint16_t>(i % 3));
              p->save.m_Score = 10;
              const std::string out = ScratchPath("replay-seed");
              if (p->replay.SaveFile(out, p->stage, p->scalars, p->save)) seeds.push_back(FileBytes(out));
              std::string native;
              // Each seed file is removed as soon as its bytes have been read.
              if (platform::ToNativePath(out, native)) unlink(native.c_str());
              // No more than two replay seeds are made.
              if (seeds.size() >= 2) break;
            }
            return seeds;
          }};
}

Kind KeyConfigKind() {
  return {"key-config",
          [](const Bytes& input) {
            static const std::string in = ScratchPath("keys");
            if (!platform::WriteWholeFileAtomic(in, input.data(), input.size())) Trap();
            KEYCONFIG config{};
            // Defaults go in first, so a load that reads only part of the file still leaves a
            // complete config. Only a crash or a trap during the load counts as a failure.
            SetDefaultKeyConfig(config);
            LoadKeyConfig(in, config);
          },
          [] {
            KEYCONFIG config{};
            SetDefaultKeyConfig(config);
            // The seed is the raw memory image of the default config.
            const auto* p = reinterpret_cast<const unsigned char*>(&config);
            return std::vector<Bytes>{Bytes(p, p + sizeof config)};
          }};
}

std::vector<Kind> Build() {
  std::vector<Kind> kinds;
  const std::pair<const char*, DbList> lists[] = {{"anime-set", DbList::AnimeSet},
                                                  {"anime", DbList::Anime},
                                                  {"bmp-chara-exc", DbList::BmpCharaExc},
                                                  {"sword-type", DbList::SwordType},
                                                  {"effect", DbList::Effect},
                                                  {"chara-effect", DbList::CharaEffect},
                                                  {"scr-effect", DbList::ScrEffect},
                                                  {"picture", DbList::Picture},
                                                  {"sound", DbList::Sound},
                                                  {"bgm", DbList::Bgm}};
  // One database kind is made for each of the ten lists above.
  for (const auto& [name, list] : lists) kinds.push_back(DbKind(name, list));
  kinds.push_back(RecordKind<cSystem>("system", {"data\\System.dat"}));
  kinds.push_back(RecordKind<cWorldMap>("world-map", {"data\\WorldMap.dat"}));
  kinds.push_back(RecordKind<cCommonPalette>("common-palette", {"data\\CommonPalette.cplt4"}));
  // The stage kind reuses CheckRecord directly, with every stage file in the folder as a seed.
  kinds.push_back({"stage", CheckRecord<cStage>, [] {
                     std::vector<Bytes> seeds;
                     for (const std::string& f : StageFiles()) seeds.push_back(FileBytes(f));
                     return seeds;
                   }});
  kinds.push_back(WrittenKind<cSaveData>("save", [](cSaveData& s) {
    s.m_Score = 1234;
    s.m_Lives = 3;
    s.m_Vars[7] = 42;
    s.m_StageFile = "data\\stg4\\World1-1.stg4_000";
  }));
  kinds.push_back(ReplayKind());
  kinds.push_back(WrittenKind<cRanking>("ranking", [](cRanking& r) {
    r.m_Tables[0].Insert("abc", 500);
    r.m_Tables[1].Insert("xyz", 90);
  }));
  kinds.push_back(WrittenKind<cOption>("option", [](cOption& o) { o.m_SoundVolume = 4; }));
  kinds.push_back(KeyConfigKind());
  kinds.push_back(WrittenKind<tools::cBootRecord>("boot", [](tools::cBootRecord& b) { b.m_bDoNotAsk = 1; }));
  kinds.push_back(WrittenKind<tools::cWindowRecord>("window", [](tools::cWindowRecord& w) {
    w.m_nX = 10;
    w.m_nWidth = 640;
    w.m_nHeight = 480;
  }));
  return kinds;
}

}  // namespace

const std::vector<Kind>& Kinds() {
  // Built on the first call and shared afterwards; pointers into the table stay valid.
  static const std::vector<Kind> kinds = Build();
  return kinds;
}

const Kind* FindKind(const std::string& name) {
  // A linear search by exact name; an unknown name gives null.
  for (const Kind& k : Kinds())
    if (name == k.name) return &k;
  return nullptr;
}

}  // namespace fuzzdata
