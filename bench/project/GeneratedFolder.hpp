#pragma once
// A project folder of 20,000 entries for the benchmarks of opening one.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace quarnel::bench {

// src/ with 99 module folders of 200 files each, constraints/ and sim/:
// 20,000 entries in all, folders included.
class GeneratedFolder {
 public:
  GeneratedFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarnel-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    for (int m = 0; m < 99; ++m) {
      const std::filesystem::path folder = path_ / "src" / ("m" + std::to_string(m));
      std::filesystem::create_directories(folder);
      for (int f = 0; f < 200; ++f) {
        const char* extension = f % 10 == 0 ? ".sv" : f % 50 == 1 ? ".vh" : ".v";
        std::ofstream(folder / ("unit" + std::to_string(f) + extension));
      }
    }
    std::filesystem::create_directories(path_ / "constraints");
    for (int c = 0; c < 10; ++c) std::ofstream(path_ / "constraints" / ("pins" + std::to_string(c) + ".pcf"));
    std::filesystem::create_directories(path_ / "sim");
    for (int t = 0; t < 88; ++t) std::ofstream(path_ / "sim" / ("unit" + std::to_string(t) + "_tb.v"));
  }
  ~GeneratedFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace quarnel::bench
