/*
 * Writes a group of files so that they can be undone together: stage prepares temporaries, place
 * moves them in, and keep makes the result final. The calls belong in that order, and entries_
 * carries the state between them. Without keep, the destructor undoes whatever was reached.
 */
#include "generation/memories/StagedFiles.hpp"

#include "support/TextFile.hpp"

#include <ranges>

#include <sys/stat.h>

namespace quarnel {

StagedFiles::StagedFiles(std::filesystem::path folder) : boundary_(std::move(folder)) {}

StagedFiles::~StagedFiles() {
  if (!kept_) takeBack();
}

std::expected<void, std::string> StagedFiles::stage(const std::filesystem::path& path, std::string_view text) {
  // An unchanged file gets no entry, so the later steps don't touch it.
  if (const auto current = TextFile::readLimited(path); current && *current == text) return {};
  if (auto made = boundary_.createFolders(path.parent_path(), &madeFolders_); !made)
    return std::unexpected(made.error().message());
  struct stat existing{};
  // lstat doesn't follow links, so even a dangling symbolic link counts as an existing file.
  const bool replaces = ::lstat(path.c_str(), &existing) == 0;
  auto temporary = boundary_.writeTemporary(path, text);
  if (!temporary) return std::unexpected(temporary.error().message());
  entries_.push_back({path, std::move(*temporary), replaces});
  return {};
}

std::expected<void, std::string> StagedFiles::place() {
  for (auto& entry : entries_) {
    // A swap keeps the file it replaces under the temporary's name.
    auto moved = entry.replaces ? boundary_.exchange(entry.temporary, entry.path)
                                : boundary_.moveWithoutReplacing(entry.temporary, entry.path);
    // Entries moved earlier stay marked as placed, which is how takeBack knows to undo them.
    if (!moved) return std::unexpected(moved.error().message());
    entry.placed = true;
  }
  return {};
}

void StagedFiles::keep() {
  kept_ = true;
  for (const auto& entry : entries_)
    if (entry.replaces) (void)boundary_.remove(entry.temporary);
}

void StagedFiles::takeBack() {
  // After swapping back, the temporary's name holds the new text and is removed.
  for (const auto& entry : std::views::reverse(entries_)) {
    if (entry.placed && entry.replaces) (void)boundary_.exchange(entry.temporary, entry.path);
    (void)boundary_.remove(entry.placed && !entry.replaces ? entry.path : entry.temporary);
  }
  // Innermost first; one that holds something else now stays.
  for (const auto& folder : std::views::reverse(madeFolders_)) (void)boundary_.remove(folder);
}

}  // namespace quarnel
