#pragma once
// Whether a child's process group has no live member left.

#include "support/Files.hpp"

#include <cstdio>
#include <filesystem>
#include <string>

namespace quarnel::test {

/// Killed members may stay zombies for a while until whoever inherited
/// them reaps them; those run nothing and are not counted.
inline bool groupGone(int pgid) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const auto stat = readFile(entry.path() / "stat");
    if (!stat) continue;
    const auto close = stat->rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0, group = 0;
    if (std::sscanf(stat->c_str() + close + 1, " %c %d %d", &state, &parent, &group) == 3 && group == pgid &&
        state != 'Z')
      return false;
  }
  return true;
}

}  // namespace quarnel::test
