#pragma once

#include "flow/BuildPlan.hpp"
#include "support/Failure.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

/// How the checks and repairs between phases reach the files a plan names.
struct PlanFiles {
  /// A plan path under the project folder; an absolute path (a constraint
  /// file outside the folder) stays as it is. Nothing for a path that
  /// would leave the folder.
  static std::optional<std::filesystem::path> resolve(const std::filesystem::path& folder, std::string_view path);
  /// The file's bytes, or nothing when it cannot be read.
  static std::optional<std::string> readBytes(const std::filesystem::path& folder, std::string_view path);
  /// Writes a file a plan names (a log, a copy, a repaired netlist) beneath
  /// the project folder, making its folders; never through a link out of
  /// the folder (FolderBoundary).
  static std::expected<void, FileError> write(const std::filesystem::path& folder, std::string_view path,
                                              std::string_view bytes);
  /// The file as UTF-8 text, or nothing when it cannot be read or is not UTF-8.
  static std::optional<std::string> readText(const std::filesystem::path& folder, std::string_view path);
};

}  // namespace quarnel
