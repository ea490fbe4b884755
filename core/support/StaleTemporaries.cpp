#include "support/StaleTemporaries.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace quarnel {

namespace fs = std::filesystem;

bool isTemporaryName(std::string_view name) {
  const auto mark = name.rfind(temporaryMark);
  if (!name.starts_with('.') || mark == std::string_view::npos || mark < 2) return false;
  const auto suffix = name.substr(mark + temporaryMark.size());
  return suffix.size() == temporarySuffixLength &&
         std::ranges::all_of(suffix, [](unsigned char c) { return std::isalnum(c) != 0; });
}

std::size_t removeStaleTemporaries(const fs::path& folder, std::chrono::seconds age) {
  const auto before = std::chrono::system_clock::now() - age;
  std::size_t removed = 0;
  std::error_code code;
  for (const auto& entry : fs::directory_iterator(folder, code)) {
    struct stat info{};
    if (!isTemporaryName(entry.path().filename().string()) || ::lstat(entry.path().c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
      continue;
    if (std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) > before) continue;
    if (::unlink(entry.path().c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace quarnel
