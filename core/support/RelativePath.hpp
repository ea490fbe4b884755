#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quarnel {

/// The file's path below `root` ("src/top.v"), both with their links
/// resolved; the file's own absolute path when it lies outside the root.
std::string relativePathUnderRoot(const std::filesystem::path& file, const std::filesystem::path& root);
/// The same for many files, resolving each folder once.
std::vector<std::string> relativePathsUnderRoot(const std::vector<std::filesystem::path>& files,
                                                const std::filesystem::path& root);

/// Each path's last components, as few as tell it from the others of the
/// list ("a/blinky" beside "b/blinky", "blinky" beside "other"), "/"
/// between them; a path the same as another keeps all of its own.
std::vector<std::string> tellingTails(const std::vector<std::filesystem::path>& paths);

}  // namespace quarnel
