#pragma once
// A throw-away folder in the system's temporary folder for one run of
// outside tools, removed with everything in it when the owner goes, on
// every path: success, failure, time-out, cancellation.

#include "support/Failure.hpp"

#include <expected>
#include <filesystem>
#include <string_view>

namespace quarnel {

class ScratchFolder {
 public:
  /// Makes "<temporary folder>/<prefix><UUID>" with upper-case UUID digits.
  static std::expected<ScratchFolder, FileError> make(std::string_view prefix);

  ScratchFolder(ScratchFolder&& other) noexcept;
  ScratchFolder& operator=(ScratchFolder&&) = delete;
  ScratchFolder(const ScratchFolder&) = delete;
  ~ScratchFolder();

  const std::filesystem::path& path() const { return path_; }
  /// Writes a file beneath the folder (`relative` "/"-separated, its
  /// folders made).
  std::expected<void, FileError> writeFile(const std::filesystem::path& relative, std::string_view bytes) const;

  /// Removes a folder and its content; errors are ignored.
  static void remove(const std::filesystem::path& folder);

 private:
  explicit ScratchFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace quarnel
