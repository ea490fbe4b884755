/*
 * Compares each changed path with the set of known paths and with what `exists` reports now, then
 * folds the batch into one answer. A path on which the two disagree has appeared or vanished; one
 * on which they agree can be a mere content change. knownPaths fills the set that classify looks
 * up, so both must spell a relative path alike, with single slashes between pieces and none at
 * either end. Nothing is kept between calls.
 */
#include "project/FolderChanges.hpp"

#include <algorithm>

namespace quarnel {

namespace {

// Empty pieces are dropped, so "a//b/" gives "a" and "b". The views point into the caller's text
// and must not outlive it.
std::vector<std::string_view> piecesOf(std::string_view path) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) pieces.push_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return pieces;
}

}  // namespace

bool FolderChanges::isIgnored(std::span<const std::string_view> pieces, std::span<const std::string_view> ignoredNames) {
  return std::ranges::any_of(pieces, [&](std::string_view piece) {
    return piece.starts_with(".") || std::ranges::find(ignoredNames, piece) != ignoredNames.end();
  });
}

void FolderChanges::knownPaths(const FileNode& tree, std::string_view prefix, std::set<std::string>& known) {
  std::string folder(prefix);
  // The closing slash keeps a sibling such as "/w/app2" from passing as an item below "/w/app".
  if (!folder.ends_with("/")) folder += '/';
  const auto visit = [&](const auto& self, const FileNode& node) -> void {
    const std::string path = node.url.lexically_normal().string();
    if (path.starts_with(folder)) {
      std::string relative = path.substr(folder.size());
      if (relative.ends_with("/")) relative.pop_back();
      if (!relative.empty()) known.insert(std::move(relative));
    }
    if (node.children)
      for (const auto& child : *node.children) self(self, child);
  };
  visit(visit, tree);
}

FolderChanges FolderChanges::classify(std::span<const Event> batch, std::string_view root,
                                      const std::set<std::string>& known,
                                      std::span<const std::string_view> ignoredNames,
                                      const std::function<bool(const std::string&)>& exists) {
  if (root.size() > 1 && root.ends_with("/")) root.remove_suffix(1);
  bool reload = false, rescan = false;
  FolderChanges changes;
  for (const auto& event : batch) {
    const std::string_view path = event.path;
    if (path == root) {
      reload = reload || event.isStructural;
      continue;
    }
    if (!path.starts_with(root) || path.size() <= root.size() || path[root.size()] != '/') continue;
    const std::string_view relativeView = path.substr(root.size() + 1);
    const auto pieces = piecesOf(relativeView);
    if (pieces.empty() || isIgnored(pieces, ignoredNames)) continue;
    std::string relative;
    for (const auto piece : pieces) relative += (relative.empty() ? "" : "/") + std::string(piece);
    const bool inBuild = pieces.front() == "build";
    const bool projectFile = pieces.size() == 1 && (relative.ends_with(".quarnel") || relative.ends_with(".vintrop"));
    if (projectFile) {
      reload = true;
      continue;
    }
    const bool isKnown = known.contains(relative);
    // An unknown file created and deleted again before this runs is false on both sides, so it
    // asks for nothing.
    bool structural = isKnown != exists(relative);
    if (!structural) {
      // Reached only for a folder that is gone again, since an unknown one that exists is already
      // structural.
      if (event.isDirectory && event.isStructural && !isKnown) {
        structural = true;
      } else if (isKnown && !inBuild && !event.isDirectory) {
        changes.modifiedFiles.insert(relative);
      }
    }
    if (structural) (inBuild ? rescan : reload) = true;
  }
  changes.reloadsProject = reload;
  changes.rescansTree = rescan && !reload;
  return changes;
}

}  // namespace quarnel
