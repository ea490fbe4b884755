#include "flow/PreviousOutputs.hpp"

#include "support/Failure.hpp"
#include "support/Files.hpp"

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
    std::error_code kind;
    if (entry->symlink_status(kind).type() != fs::file_type::directory)
      files.push_back(entry->path().lexically_relative(folder));
  }
  return files;
}

bool isFileOrLink(const fs::path& path) {
  std::error_code error;
  const auto type = fs::symlink_status(path, error).type();
  return type != fs::file_type::not_found && type != fs::file_type::none && type != fs::file_type::directory;
}

}  // namespace

std::expected<PreviousOutputs, std::string> PreviousOutputs::setAside(const fs::path& projectFolder,
                                                                     std::vector<std::string> paths) {
  PreviousOutputs previous(projectFolder, std::move(paths));
  std::error_code error;
  if (fs::exists(previous.folder(), error))
    if (const auto stuck = previous.putBack()) return std::unexpected(stuck->message());
  fs::create_directories(previous.folder(), error);
  if (error) return std::unexpected(FileError{previous.folder().string(), error}.message());
  previous.open_ = true;
  for (const auto& path : previous.paths_) {
    const auto file = safeJoin(previous.root_, path);
    if (!file || !isFileOrLink(*file)) continue;
    const auto kept = previous.folder() / file->lexically_relative(previous.root_);
    fs::create_directories(kept.parent_path(), error);
    if (!error) fs::rename(*file, kept, error);
    // The files already aside go back as `previous` is dropped.
    if (error) return std::unexpected(FileError{file->string(), error}.message());
  }
  return previous;
}

PreviousOutputs::PreviousOutputs(PreviousOutputs&& other) noexcept
    : root_(std::move(other.root_)), paths_(std::move(other.paths_)), open_(std::exchange(other.open_, false)) {}

PreviousOutputs& PreviousOutputs::operator=(PreviousOutputs&& other) noexcept {
  if (this != &other) {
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
  if (!std::exchange(open_, false)) return;
  if (status != BuildReport::Status::succeeded) {
    (void)putBack();
    return;
  }
  std::error_code ignored;
  fs::remove_all(folder(), ignored);
}

std::optional<FileError> PreviousOutputs::putBack() const {
  // What stands at the paths now came from a build that didn't succeed.
  for (const auto& path : paths_)
    if (const auto file = safeJoin(root_, path); file && isFileOrLink(*file)) {
      std::error_code ignored;
      fs::remove(*file, ignored);
    }
  std::optional<FileError> stuck;
  for (const auto& relative : keptFiles(folder())) {
    const auto target = root_ / relative;
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (!error) fs::rename(folder() / relative, target, error);
    if (error && !stuck) stuck = FileError{target.string(), error};
  }
  std::error_code ignored;
  if (!stuck) fs::remove_all(folder(), ignored);
  return stuck;
}

}  // namespace quarnel
