#pragma once
// The sample project the benches play: BRINDLE_SAMPLE_PROJECT when set,
// otherwise written once per run by make-sample-project (found beside the
// bench's own folder) into the temporary folder and removed at the end.
// Empty when it cannot be made.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

inline std::filesystem::path BenchSampleFolder() {
  return std::filesystem::temp_directory_path() / ("brindle-bench-sample-" + std::to_string(getpid()));
}

inline const std::string& BenchSampleProject() {
  namespace fs = std::filesystem;
  static const std::string dir = []() -> std::string {
    if (const char* given = std::getenv("BRINDLE_SAMPLE_PROJECT")) return given;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return {};
    self[n] = 0;
    const fs::path tool = fs::path(self).parent_path().parent_path() / "tools" / "make-sample-project";
    const fs::path out = BenchSampleFolder();
    fs::remove_all(out);
    const std::string cmd = "'" + tool.string() + "' '" + out.string() + "' > /dev/null";
    if (std::system(cmd.c_str()) != 0) return {};
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(BenchSampleFolder(), ec);
    });
    return out.string();
  }();
  return dir;
}

}  // namespace bench
