#pragma once
// A library of the system opened the first time a capability needs it
// instead of linked, so that a process that never uses it doesn't hold it
// and its dependencies resident. Its functions are found by name; the
// library stays open for the process.

#include <expected>
#include <optional>
#include <string>

namespace quarnel {

class SystemLibrary {
 public:
  /// Opens `soname` (such as "libcurl.so.4") or the library at a path, or
  /// says why it can't be.
  static std::expected<SystemLibrary, std::string> open(const char* soname);

  /// Sets `to` to the library's function `name`, or to none, which
  /// `missing()` then names.
  template <class Function>
  void find(Function*& to, const char* name) {
    to = reinterpret_cast<Function*>(address(name));
  }
  /// The first function asked for that the library lacks, if one was.
  const std::optional<std::string>& missing() const { return missing_; }

 private:
  explicit SystemLibrary(void* handle) : handle_(handle) {}
  void* address(const char* name);

  void* handle_ = nullptr;
  std::optional<std::string> missing_;
};

}  // namespace quarnel
