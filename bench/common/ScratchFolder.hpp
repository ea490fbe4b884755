#pragma once
// A new empty folder under the system's temporary folder for a benchmark's
// files; the benchmark removes it when it is done.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace quarnel::bench {

inline std::filesystem::path scratchFolder(std::string_view prefix = "quarnel-bench") {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) std::abort();
  return pattern;
}

}  // namespace quarnel::bench
