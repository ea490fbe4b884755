/*
 * Settles containment lexically, by walking both paths in step; the on-disk check resolves both
 * first, because the walk takes ".." and links as plain names.
 */
#include "support/FileContainment.hpp"

#include <system_error>

namespace quarnel {

namespace fs = std::filesystem;

std::optional<fs::path> relativeInside(const fs::path& path, const fs::path& root) {
  auto inner = path.begin();
  for (const auto& component : root) {
    if (component.empty()) continue;  // a trailing slash
    while (inner != path.end() && inner->empty()) ++inner;
    if (inner == path.end() || *inner != component) return std::nullopt;
    ++inner;
  }
  // Empty components are skipped, so "/a/b/c/" under "/a/b" gives "c" without the trailing slash.
  fs::path rest;
  for (; inner != path.end(); ++inner)
    if (!inner->empty()) rest /= *inner;
  return rest.empty() ? fs::path(".") : rest;
}

bool isInsideOnDisk(const fs::path& path, const fs::path& root) {
  std::error_code error;
  const fs::path resolvedRoot = fs::weakly_canonical(root, error);
  // A path that can't be resolved, as in a loop of links, counts as outside.
  if (error) return false;
  const fs::path resolvedPath = fs::weakly_canonical(path, error);
  if (error) return false;
  return relativeInside(resolvedPath, resolvedRoot).has_value();
}

}  // namespace quarnel
