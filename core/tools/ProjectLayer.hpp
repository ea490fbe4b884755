#pragma once
// The layer a widened run writes into: the project is laid over, in the
// run's own mount namespace, with an overlay whose upper folder Quarnel
// made (its build folder, and the files at its root that any testbench may
// write, bound over it as they are), so that what the run
// made, changed and deleted is known by construction once it ended, and
// nothing the user or another program does in the project meanwhile is
// mistaken for it. What the run may keep then comes back into the project
// by the wall's rule, each file written beside and renamed over, or, for a
// file that has another name, written in place so that every name sees it;
// a file that also changed in the project during the run keeps that
// change, and the run's copy goes to the build folder.

#include "tools/ChildStart.hpp"
#include "tools/ReadOnlyView.hpp"
#include "tools/WriteWall.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct ProjectLayer {
  /// Whether a child of this process can write through such a layer, in
  /// the form of sandbox it makes (none without namespaces).
  static bool available() { return makes(ReadOnlyView::form()); }
  /// The same for a sandbox of `form`, at `now`: learnt by rehearsals as
  /// the sandbox's form is (ReadOnlyView::Probe), a layer once made holds,
  /// and one that failed is tried again later.
  static bool makes(ReadOnlyView::Form form,
                    ReadOnlyView::Probe::Clock::time_point now = ReadOnlyView::Probe::Clock::now());

  /// A folder of the project laid over (its root: the name is empty), and
  /// the layer's folders.
  struct Folder {
    std::string name;
    std::filesystem::path path;  ///< the project's folder itself
    std::filesystem::path upper;
    std::filesystem::path work;
    friend bool operator==(const Folder&, const Folder&) = default;
  };
  /// An entry of the project as it was when the run started: changed since
  /// by someone else when it differs (or is gone, or was missing and is there).
  struct Stamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint32_t type = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;  ///< nanoseconds
    std::int64_t changed = 0;   ///< the inode's change time, nanoseconds
    friend bool operator==(const Stamp&, const Stamp&) = default;
  };

  std::filesystem::path project;
  std::filesystem::path staging;  ///< beside the run's own temporary folder, never granted to it
  std::vector<Folder> folders;
  std::map<std::string, Stamp> before;  ///< by "/"-separated path from the project

  /// The layer over `project`, its folders made and the project's entries
  /// stamped (none that no run keeps, nor the build folder's).
  static std::expected<ProjectLayer, WriteWall::SetupFailure> over(const std::filesystem::path& project);
  /// What the child makes, pointing into this layer and into `layers`,
  /// which the caller keeps as long as the plan.
  void plan(std::vector<ChildStart::Layer>& layers) const;

  /// What bringing the run's writes back did.
  struct Outcome {
    /// Entries the run made, changed or deleted that no run may keep:
    /// never brought into the project.
    std::vector<std::string> keptBack;
    /// Files the run wrote that also changed in the project during it, and
    /// where the run's copy lies (empty where the run deleted it).
    std::map<std::string, std::string> copies;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };
  /// Once the run ended: brings what it may keep into the project, by the
  /// wall's rule, and removes the layer's folders.
  Outcome bringBack() const;
  /// Removes the layer's folders, whatever they hold.
  void remove() const;

  /// Where the run's copy of a file that changed on both sides goes.
  static constexpr std::string_view copiesFolder = "build/run-copies";
  /// The lines the runner adds to a run's error output, which
  /// `WriteWall::stoppedIn` reads back.
  static std::string keptBackLine(std::string_view path);
  static std::string copiedLine(std::string_view path, std::string_view copy);
  static std::optional<std::string> keptBackIn(std::string_view line);
  static std::optional<std::pair<std::string, std::string>> copiedIn(std::string_view line);

  friend bool operator==(const ProjectLayer&, const ProjectLayer&) = default;
};

}  // namespace quarnel
