/*
 * Moves a project's earlier outputs into one folder and later either deletes them or moves them
 * back. setAside fills the folder, settle decides by the build's status, and the destructor and
 * the move assignment put the files back when nothing was settled. open_ marks the object that
 * still owes this decision; a move hands the mark on, so the emptied object does nothing when it
 * is destroyed.
 */
#include "flow/PreviousOutputs.hpp"

#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"

#include <optional>
#include <utility>

namespace quarnel {

namespace {

namespace fs = std::filesystem;

/// The files and links under the folder, relative to it.
std::vector<fs::path> keptFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(folder, error); !error && entry != fs::recursive_directory_iterator();
       entry.increment(error)) {
    // symlink_status looks at the link itself, so a link to a folder is listed as an entry to
    // move.
    std::error_code kind;
    if (entry->symlink_status(kind).type() != fs::file_type::directory)
      files.push_back(entry->path().lexically_relative(folder));
  }
  return files;
}

// A dangling link counts too, as its target isn't looked at. A failed query gives the type none
// and counts as nothing there.
bool isFileOrLink(const fs::path& path) {
  std::error_code error;
  const auto type = fs::symlink_status(path, error).type();
  return type != fs::file_type::not_found && type != fs::file_type::none && type != fs::file_type::directory;
}

}  // namespace

std::expected<PreviousOutputs, std::string> PreviousOutputs::setAside(const fs::path& projectFolder,
                                                                     std::vector<std::string> paths) {
  PreviousOutputs previous(projectFolder, std::move(paths));
  const FolderBoundary boundary(projectFolder);
  std::error_code error;
  if (fs::exists(previous.folder(), error))
    if (const auto stuck = previous.putBack()) return std::unexpected(stuck->message());
  if (auto made = boundary.createFolders(folderPath); !made) return std::unexpected(made.error().message());
  // From here on the destructor acts. A failure above returns with open_ still false, so putBack
  // isn't run a second time.
  previous.open_ = true;
  for (const auto& path : previous.paths_) {
    const auto file = safeJoin(previous.root_, path);
    if (!file || !isFileOrLink(*file)) continue;
    // The relative path is kept below the folder: build/a.bit goes to build/.previous/build/a.bit,
    // so putBack needs no other record of where a file belongs.
    const auto relative = file->lexically_relative(previous.root_);
    // The files already aside go back as `previous` is dropped.
    if (auto moved = boundary.rename(relative, fs::path(folderPath) / relative); !moved)
      return std::unexpected(moved.error().message());
  }
  return previous;
}

PreviousOutputs::PreviousOutputs(PreviousOutputs&& other) noexcept
    : root_(std::move(other.root_)), paths_(std::move(other.paths_)), open_(std::exchange(other.open_, false)) {}

PreviousOutputs& PreviousOutputs::operator=(PreviousOutputs&& other) noexcept {
  if (this != &other) {
    // This object's own files must go back before its root and paths are overwritten, as putBack
    // works from both.
    if (open_) (void)putBack();
    root_ = std::move(other.root_);
    paths_ = std::move(other.paths_);
    open_ = std::exchange(other.open_, false);
  }
  return *this;
}

PreviousOutputs::~PreviousOutputs() {
  if (open_) (void)putBack();
}

void PreviousOutputs::settle(BuildReport::Status status) {
  // The first call clears open_, so a second call and the destructor leave the files alone.
  if (!std::exchange(open_, false)) return;
  if (status != BuildReport::Status::succeeded) {
    (void)putBack();
    return;
  }
  (void)FolderBoundary(root_).removeAll(folderPath);
}

std::optional<FileError> PreviousOutputs::putBack() const {
  const FolderBoundary boundary(root_);
  // What stands at the paths now came from a build that didn't succeed.
  for (const auto& path : paths_)
    if (const auto file = safeJoin(root_, path); file && isFileOrLink(*file)) (void)boundary.remove(*file);
  // A failed rename doesn't stop the remaining ones; the first error is kept.
  std::optional<FileError> stuck;
  for (const auto& relative : keptFiles(folder()))
    if (auto moved = boundary.rename(fs::path(folderPath) / relative, relative); !moved && !stuck) stuck = moved.error();
  if (!stuck) (void)boundary.removeAll(folderPath);
  return stuck;
}

}  // namespace quarnel
