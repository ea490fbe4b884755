#pragma once
// The order a file browser shows the entries of one folder in, for callers
// that already know which entries are folders (FolderScanner::sortedEntries
// asks the disk).

#include <filesystem>
#include <functional>
#include <vector>

namespace quarnel {

/// Folders first, then by name as a file browser orders them; stable.
std::vector<std::filesystem::path> sortedForDisplay(std::vector<std::filesystem::path> entries,
                                                    const std::function<bool(const std::filesystem::path&)>& isFolder);

}  // namespace quarnel
