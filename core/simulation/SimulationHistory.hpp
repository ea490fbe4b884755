#pragma once

#include "simulation/SimulationRun.hpp"
#include "support/Failure.hpp"
#include "support/FolderBoundary.hpp"
#include "support/JsonText.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

/// The project's stored testbench runs: "<id>.json" records beside
/// "<id>.log" logs, capped at `limit` runs.
struct SimulationHistory {
  struct Failure {
    std::variant<FileError, JsonWriteError> error;
    std::string message() const { return messageOf(error); }
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  std::filesystem::path folder;  ///< the project folder's build/.reports/sim
  int limit = 20;
  /// The project folder, beneath which every write of the history stays;
  /// none: `folder` itself.
  std::filesystem::path root;
  FolderBoundary boundary() const { return FolderBoundary(root.empty() ? folder : root); }

  static SimulationHistory forProject(const std::filesystem::path& projectFolder);

  /// Stores the run, then removes the runs beyond the limit.
  std::expected<void, Failure> save(const SimulationRun& run) const;
  /// Removes the record and log of every run beyond the limit. Never fails.
  void prune() const;
  /// The readable runs, newest first. Never fails.
  std::vector<SimulationRun> load() const;

  friend bool operator==(const SimulationHistory&, const SimulationHistory&) = default;
};

}  // namespace quarnel
