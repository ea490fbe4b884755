#pragma once
// The process's own memory figures from /proc/self/status, in kilobytes:
// "VmRSS" now, "VmHWM" its resident peak so far.

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace quarnel::bench {

inline double statusKilobytes(std::string_view field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::atof(line.c_str() + field.size() + 1);
  return 0;
}

}  // namespace quarnel::bench
