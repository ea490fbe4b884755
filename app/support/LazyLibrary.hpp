#pragma once
// Parts of the window kept in shared libraries of their own, loaded the
// first time they are used: what they link (Qt Charts, Qt Multimedia and
// the sound and codec libraries under it) then costs a window that never
// uses them no memory. They are looked for in lib/quarnel beside the
// program's bin/ (the install and the build tree alike), then in the build
// tree's, for the tests and benchmarks built elsewhere in it.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace quarnel {

class LazyLibrary {
 public:
  /// The function `symbol` of libNAME.so, the library loaded on the first
  /// call and kept for the process; or why it can't be had.
  template <class Function>
  static std::expected<Function*, std::string> function(const std::string& name, const char* symbol) {
    const auto found = address(name, symbol);
    if (!found) return std::unexpected(found.error());
    return reinterpret_cast<Function*>(*found);
  }

  /// Where libNAME.so is looked for, first to last.
  static std::vector<std::filesystem::path> places(const std::string& name);

 private:
  static std::expected<void*, std::string> address(const std::string& name, const char* symbol);
};

}  // namespace quarnel
