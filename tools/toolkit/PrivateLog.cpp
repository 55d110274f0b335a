#include "tools/toolkit/PrivateLog.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/Log.h"

namespace tools {

cPrivateLog::cPrivateLog(const std::string& program, bool keep) : keep_(keep) {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (ec) {
    failure_ = "no temporary folder (" + ec.message() + ")";
    return;
  }
  const std::string pattern = (temp / (program + "-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    failure_ = pattern + " cannot be made (" + std::strerror(errno) + ")";
    return;
  }
  folder_ = name.data();
  path_ = folder_ + "/" + program + ".txt";
  opened_ = InitLog(path_) != 0;
  if (!opened_) failure_ = LogOpenFailure();
}

cPrivateLog::~cPrivateLog() {
  if (folder_.empty()) return;
  if (opened_) InitLog("");
  if (keep_) return;
  unlink(path_.c_str());
  rmdir(folder_.c_str());
}

}  // namespace tools
