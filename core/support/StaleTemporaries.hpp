#pragma once
// The temporary files that writes through a temporary and a rename leave
// when the process is killed mid-write, and their removal.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string_view>

namespace quarnel {

/// ".<name>.tmp-XXXXXX": the temporary beside the file it replaces.
inline constexpr std::string_view temporaryMark = ".tmp-";
inline constexpr std::size_t temporarySuffixLength = 6;

/// Whether a file name is one of those temporaries.
bool isTemporaryName(std::string_view name);

/// Removes the temporaries in `folder` that are regular files of this user
/// not written to for `age` (a write under way is younger). Answers how
/// many went.
std::size_t removeStaleTemporaries(const std::filesystem::path& folder,
                                   std::chrono::seconds age = std::chrono::minutes(5));
/// The same in a folder already open, by its descriptor.
std::size_t removeStaleTemporaries(int folder, std::chrono::seconds age = std::chrono::minutes(5));

}  // namespace quarnel
