#pragma once
// The process's own memory figures from /proc/self/status, in kilobytes:
// "VmRSS" now, "VmHWM" its resident peak so far (or another process's,
// from its status file).

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace quarnel::bench {

inline double statusKilobytes(std::string_view field, const std::string& statusFile = "/proc/self/status") {
  std::ifstream in(statusFile);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::atof(line.c_str() + field.size() + 1);
  return 0;
}

}  // namespace quarnel::bench
