#pragma once

#include "flow/BuildRun.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"
#include "support/JsonText.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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
  /// The project folder, beneath which every write of the history stays;
  /// none: `folder` itself.
  std::filesystem::path root;
  FolderBoundary boundary() const { return FolderBoundary(root.empty() ? folder : root); }

  /// The history every user of a project's runs works with.
  static RunHistory forProject(const std::filesystem::path& projectFolder);
  /// The programming runs, in "program/" of the project's history: a
  /// programming never rewrites the record of the build it loaded, and
  /// readers of the builds never meet it.
  static RunHistory forProgramming(const std::filesystem::path& projectFolder);
  /// "build/.reports/program/<id>/program.log": a programming run's log,
  /// in its record's own folder, the id in lower case.
  static std::string programmingLogPath(const Uuid& id);
  /// Saves programming run `id` of `built` (none when no build is known)
  /// that ended with `report`, and returns its record; a failed save adds
  /// a warning to the report and calls `warn` with it.
  static BuildRun saveProgramming(const std::filesystem::path& projectFolder, const Uuid& id,
                                  const std::optional<BuildRun>& built, BuildReport report,
                                  const std::function<void(const std::string&)>& warn = {});

  /// Stores the run (replacing a record of the same id), then trims.
  std::expected<void, Failure> save(const BuildRun& run) const;
  /// The runs that read, most recently started first. Never fails.
  std::vector<BuildRun> loadRuns() const;

  friend bool operator==(const RunHistory&, const RunHistory&) = default;
};

}  // namespace quarnel
