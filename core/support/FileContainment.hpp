#pragma once
// Whether a path lies inside a folder, decided component by component:
// "/a/proj2" is not inside "/a/proj", whatever their texts share.

#include <filesystem>
#include <optional>

namespace quarnel {

/// The path below `root` when every component of `root` leads it; the
/// folder itself gives ".". Lexical: callers normalise or resolve first.
std::optional<std::filesystem::path> relativeInside(const std::filesystem::path& path,
                                                    const std::filesystem::path& root);

/// Whether `path` lies inside `root` (or is it) once both are resolved on
/// disk (links followed as far as they exist), so a link cannot lead out.
bool isInsideOnDisk(const std::filesystem::path& path, const std::filesystem::path& root);

}  // namespace quarnel
