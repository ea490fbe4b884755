#include "generators/ProjectFileChooser.hpp"

#include "support/Failure.hpp"
#include "support/FileChooser.hpp"
#include "support/RelativePath.hpp"

namespace quarnel {

std::optional<std::filesystem::path> ProjectFileChooser::choose(QWidget* parent, const QString& title,
                                                                const QString& message, const QString& filter,
                                                                const std::filesystem::path& folder) {
  if (answer) return answer(message);
  return FileChooser::chooseOne(parent, {.title = title, .message = message, .filter = filter, .folder = folder});
}

std::expected<std::string, std::string> ProjectFileChooser::intoProject(const std::filesystem::path& file,
                                                                        const std::filesystem::path& root,
                                                                        std::string_view folder, bool* copied) {
  const auto relative = relativePathUnderRoot(file, root);
  if (copied) *copied = false;
  if (!relative.starts_with('/')) return relative;
  const std::string destination = std::string(folder) + "/" + file.filename().string();
  std::error_code error;
  std::filesystem::create_directories(root / folder, error);
  if (error) return std::unexpected(FileError{(root / folder).string(), error}.message());
  if (std::filesystem::exists(root / destination, error)) return destination;
  std::filesystem::copy_file(file, root / destination, error);
  if (error) return std::unexpected(FileError{(root / destination).string(), error}.message());
  if (copied) *copied = true;
  return destination;
}

}  // namespace quarnel
