#pragma once
// What runs leave in the temporary folder when Quarnel is killed while they
// go on: each run's own folder and a widened run's layer are named after
// the process that made them (its pid namespace, its number) and when it
// started, so that a later start finds those of a process that is gone. A
// layer's run is kept apart under its project's build folder (never
// brought into the project: the run didn't end), and the folders are
// removed.

#include "tools/WriteWall.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct ProjectLayer;

struct RunLeftovers {
  /// "quarnel-<kind>-<pid namespace>-<process>-<its start>-": the start
  /// of the name of a folder this process makes for a run (`kind` "run" or
  /// "layer").
  static std::string folderPrefix(std::string_view kind);
  /// Writes in a layer's folder whose run it is, for a start after a crash.
  static std::expected<void, WriteWall::SetupFailure> record(const ProjectLayer& layer);

  /// A run whose process was gone, and where its files went.
  struct Kept {
    std::filesystem::path project;
    std::string label;   ///< the run's program and arguments
    std::string folder;  ///< beneath the project, empty where they were dropped
    std::string sentence() const;
    friend bool operator==(const Kept&, const Kept&) = default;
  };
  /// The folders a sweep looks in: where runs' folders are made.
  static std::vector<std::filesystem::path> temporaryFolders();
  /// Finds in the temporary folders the run and layer folders of this
  /// user's processes that are gone, keeps what each layer's run wrote
  /// under its project's build folder and removes the folders. What it
  /// kept is remembered for `keptFor` and `takeNew`.
  static std::vector<Kept> sweep(const std::vector<std::filesystem::path>& folders = temporaryFolders());
  /// What the sweeps of this process kept for a project.
  static std::vector<Kept> keptFor(const std::filesystem::path& project);
  /// What they kept that wasn't taken before: each is told once.
  static std::vector<Kept> takeNew(const std::filesystem::path& project);
};

}  // namespace quarnel
