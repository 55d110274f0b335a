// brindle-data: looks at the data files of a game project.
//   dump KIND FILE        the file as JSON, every field by its name
//   resave KIND FILE OUT  read the file and write it back to OUT
//   check DIR             load every data file of a project as start-up does
//   kinds                 the kinds of file dump and resave know
#include <new>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>

#include "platform/CodePage.h"
#include "platform/UnplannedEnds.h"
#include "tools/toolkit/DataCheck.h"
#include "tools/toolkit/DataKinds.h"
#include "tools/toolkit/PrivateLog.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: brindle-data dump KIND FILE\n"
               "       brindle-data resave KIND FILE OUT\n"
               "       brindle-data check DIR\n"
               "       brindle-data kinds\n");
  return 2;
}

int ErrorUtf8(const std::string& text) {
  std::fprintf(stderr, "brindle-data: %s\n", text.c_str());
  return 1;
}

// A message of the data layer (code page 932) with the internal paths in it
// shown as the user typed them.
int Error(const std::string& cp932, std::initializer_list<std::pair<std::string, std::string>> typed = {}) {
  std::string text = platform::Cp932ToUtf8(cp932);
  for (const auto& [internal, asTyped] : typed) {
    const std::string from = platform::Cp932ToUtf8(internal);
    if (from.empty()) continue;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + asTyped.size()))
      text.replace(at, from.size(), asTyped);
  }
  return ErrorUtf8(text);
}

int BadPath(const std::string& typed, const std::string& why) { return ErrorUtf8("bad path " + typed + ": " + why); }

const tools::cDataKind* Kind(const std::string& name) {
  const tools::cDataKind* kind = tools::FindDataKind(name);
  if (!kind) std::fprintf(stderr, "brindle-data: unknown kind '%s' (see 'brindle-data kinds')\n", name.c_str());
  return kind;
}

}  // namespace

namespace {
int Run(int argc, char** argv);
}  // namespace

int main(int argc, char** argv) { return platform::RunProgram("brindle-data", Run, argc, argv); }

namespace {
int Run(int argc, char** argv) {
  tools::EndAtCloseSignals("brindle-data");
  if (argc < 2) return Usage();
  std::string command = argv[1];
  if (command == "kinds" && argc == 2) {
    for (const tools::cDataKind& k : tools::DataKinds())
      std::printf("%-16s %s\n", k.name, platform::Cp932ToUtf8(k.what).c_str());
    return 0;
  }
  if (command == "dump" && argc == 4) {
    const tools::cDataKind* kind = Kind(argv[2]);
    if (!kind) return 2;
    std::string path, error;
    if (!tools::NativeToDataPath(argv[3], path, &error)) return BadPath(argv[3], error);
    tools::cJsonWriter json;
    if (!kind->dump(path, json, &error)) return Error(error, {{path, argv[3]}});
    std::fputs(json.Text().c_str(), stdout);
    return 0;
  }
  if (command == "resave" && argc == 5) {
    const tools::cDataKind* kind = Kind(argv[2]);
    if (!kind) return 2;
    std::string path, out, error;
    if (!tools::NativeToDataPath(argv[3], path, &error)) return BadPath(argv[3], error);
    if (!tools::NativeToDataPath(argv[4], out, &error)) return BadPath(argv[4], error);
    if (!kind->resave(path, out, &error)) return Error(error, {{path, argv[3]}, {out, argv[4]}});
    return 0;
  }
  if (command == "check" && argc == 3) {
    // The loaders write their messages to the main log; keep one for the run,
    // in a folder of its own, removed at the end.
    tools::cPrivateLog log("brindle-data", false);
    if (!log.Opened()) return ErrorUtf8("cannot make the check's log: " + log.Failure());
    std::vector<tools::cCheckFailure> failures;
    if (!tools::CheckProject(argv[2], failures))
      return ErrorUtf8(std::string("no project folder at ") + argv[2] + ": " + tools::NoFolderReason(argv[2]));
    for (const tools::cCheckFailure& f : failures) {
      std::string message = f.message;
      for (size_t at = message.find('\n'); at != std::string::npos; at = message.find('\n', at + 5))
        message.replace(at, 1, "\n    ");
      // A failure without a message of its own (a folder's) is told by its reason alone.
      const std::string shown = message.empty() ? std::string() : ": " + message;
      if (f.referrer.empty())
        std::printf("FAIL %s%s\n", f.file.c_str(), shown.c_str());
      else
        std::printf("FAIL %s (named in %s)%s\n", f.file.c_str(), f.referrer.c_str(), shown.c_str());
      if (!f.reason.empty()) std::printf("    why: %s\n", f.reason.c_str());
    }
    if (failures.empty()) std::printf("OK\n");
    return failures.empty() ? 0 : 1;
  }
  return Usage();
}
}  // namespace
