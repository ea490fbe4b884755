/*
 * Picks a file through the dialog, or through `answer` when one is set, and turns a chosen path
 * into one relative to the project root, copying the file in if it lies outside.
 */
#include "generators/ProjectFileChooser.hpp"

#include "support/Failure.hpp"
#include "support/FileChooser.hpp"
#include "support/RelativePath.hpp"
#include "support/FolderBoundary.hpp"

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
  // A leading slash is taken as a file outside the root, which goes on to be copied: /tmp/logo.png
  // with folder `art` becomes art/logo.png.
  if (!relative.starts_with('/')) return relative;
  const std::string destination = std::string(folder) + "/" + file.filename().string();
  const FolderBoundary boundary(root);
  if (auto made = boundary.createFolders(std::string(folder)); !made) return std::unexpected(made.error().message());
  std::error_code error;
  // An existing file of that name wins without a look at its contents, and `copied` stays false. A
  // failed check counts as not existing and leaves the verdict to copyFile.
  if (std::filesystem::exists(root / destination, error)) return destination;
  if (auto written = boundary.copyFile(file, destination); !written) return std::unexpected(written.error().message());
  if (copied) *copied = true;
  return destination;
}

}  // namespace quarnel
