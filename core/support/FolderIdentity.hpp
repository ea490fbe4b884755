#pragma once
// Which folder a path holds now: its device, inode and, where the file
// system keeps one, its birth time. A folder removed and another put at its
// path (a clone where the user's project was) has another identity, so a
// record kept for the user's folder claims nothing of it.

#include <filesystem>
#include <string>

namespace quarnel {

/// The identity of the folder at `folder` (links followed); empty when it
/// can't be read.
std::string folderIdentity(const std::filesystem::path& folder);

}  // namespace quarnel
