#pragma once

#include "flow/BuildRun.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/JsonText.hpp"

#include <expected>
#include <filesystem>
#include <variant>
#include <vector>

namespace quarnel {

/// The project's stored runs: "<id>.json" records beside "<id>/" log
/// folders, capped at `limit` runs.
struct RunHistory {
  struct Failure {
    std::variant<FileError, JsonWriteError> error;
    std::string message() const { return messageOf(error); }
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  std::filesystem::path folder;  ///< the project folder's build/.reports
  int limit = 20;

  /// The history every user of a project's runs works with.
  static RunHistory forProject(const std::filesystem::path& projectFolder);

  /// Stores the run (replacing a record of the same id), then trims.
  std::expected<void, Failure> save(const BuildRun& run) const;
  /// The runs that read, most recently started first. Never fails.
  std::vector<BuildRun> loadRuns() const;

  friend bool operator==(const RunHistory&, const RunHistory&) = default;
};

}  // namespace quarnel
