#include "support/ScratchFolder.hpp"

#include "support/FolderBoundary.hpp"
#include "support/Uuid.hpp"

namespace quarnel {

std::expected<ScratchFolder, FileError> ScratchFolder::make(std::string_view prefix) {
  std::error_code error;
  auto base = std::filesystem::temp_directory_path(error);
  if (error) return std::unexpected(FileError{"", error});
  auto path = base / (std::string(prefix) + Uuid::random().upperText());
  std::filesystem::create_directories(path, error);  // writes: a folder of its own making in the temporary folder
  if (error) return std::unexpected(FileError{path.string(), error});
  return ScratchFolder(std::move(path));
}

ScratchFolder::ScratchFolder(ScratchFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

std::expected<void, FileError> ScratchFolder::writeFile(const std::filesystem::path& relative,
                                                        std::string_view bytes) const {
  return FolderBoundary(path_).writeFile(relative, bytes);
}

ScratchFolder::~ScratchFolder() {
  if (!path_.empty()) remove(path_);  // writes: a folder of its own making in the temporary folder
}

void ScratchFolder::remove(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);  // writes: a folder of its own making in the temporary folder
}

}  // namespace quarnel
