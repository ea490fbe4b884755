#pragma once
// What one batch of changes below a project folder asks of its window: a
// reload of the project (the tree rescanned and the project file read
// again), only a rescan of the tree, or a new reading of some files whose
// content changed. Changes in hidden folders and other tools' caches ask
// nothing; the build folder's own churn never reloads the project.

#include "project/FileNode.hpp"
#include "support/FolderWatcher.hpp"

#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct FolderChanges {
  using Event = FolderWatcher::Event;

  bool reloadsProject = false;
  bool rescansTree = false;  ///< never together with reloadsProject
  /// Known files whose content changed, relative to the project folder.
  std::set<std::string> modifiedFiles;
  friend bool operator==(const FolderChanges&, const FolderChanges&) = default;

  /// Classifies a batch. `root` is the project folder's canonical path;
  /// `known` the relative paths of the tree as scanned (empty before the
  /// first scan); `exists` tells whether an item is at a relative path now.
  static FolderChanges classify(std::span<const Event> batch, std::string_view root, const std::set<std::string>& known,
                                std::span<const std::string_view> ignoredNames,
                                const std::function<bool(const std::string&)>& exists);
  /// Adds the path of every node of `tree` below `prefix` (the project
  /// folder's path, "/" appended when missing) to `known`.
  static void knownPaths(const FileNode& tree, std::string_view prefix, std::set<std::string>& known);
  /// A relative path no change of which matters: a piece begins with "."
  /// or is one of the ignored names.
  static bool isIgnored(std::span<const std::string_view> pieces, std::span<const std::string_view> ignoredNames);
};

}  // namespace quarnel
