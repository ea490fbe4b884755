#pragma once
// A design of thousands of sources deep in long folder names: their paths
// together are longer than a command line may be.

#include "common/TestSupport.hpp"

#include <string>
#include <vector>

namespace quarnel::test {

/// Writes `count` unused one-line modules under src/ and returns their paths.
inline std::vector<std::string> writeManySources(TempFolder& folder, std::size_t count = 3000) {
  std::string deep = "src";
  for (int level = 0; level < 4; ++level) deep += "/level" + std::to_string(level) + "_" + std::string(180, 'x');
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < count; ++i) {
    const auto name = "leaf_" + std::to_string(i);
    paths.push_back(deep + "/" + name + ".v");
    folder.write(paths.back(), "module " + name + "(input a, output b); assign b = a; endmodule\n");
  }
  return paths;
}

}  // namespace quarnel::test
