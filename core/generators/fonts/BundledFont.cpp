/*
 * Lists the bundled fonts, finds their files in a resources folder and copies them into a project.
 * Copying confirms the source through url() before it creates a folder, so a missing font leaves
 * the project untouched.
 */
#include "generators/fonts/BundledFont.hpp"

namespace quarnel {

const std::vector<BundledFont>& BundledFont::all() {
  static const std::string origin = "unscii by Viznut (viznut.fi/unscii), placed in the public domain.";
  static const std::vector<BundledFont> fonts{
      {"unscii-8", "unscii 8 × 8", "unscii-8.hex", 8, 8, "Public Domain", origin},
      {"unscii-16", "unscii 8 × 16", "unscii-16.hex", 8, 16, "Public Domain", origin}};
  return fonts;
}

std::optional<std::filesystem::path> BundledFont::url(const std::filesystem::path& resources) const {
  auto path = resources / file;
  std::error_code error;
  // The error_code overload turns a failed lookup into nullopt instead of an exception.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

std::expected<std::string, FileError> BundledFont::copyIntoProject(const std::filesystem::path& projectFolder,
                                                                   const std::filesystem::path& resources) const {
  const std::string relative = "assets/fonts/" + file;
  const auto destination = projectFolder / relative;
  std::error_code error;
  // A file already there is kept as it is, so repeated calls succeed and local edits survive.
  if (std::filesystem::exists(destination, error)) return relative;
  const auto source = url(resources);
  if (!source)
    return std::unexpected(FileError{(resources / file).string(), std::make_error_code(std::errc::no_such_file_or_directory)});
  std::filesystem::create_directories(destination.parent_path(), error);
  if (error) return std::unexpected(FileError{destination.parent_path().string(), error});
  // Without options, copy_file fails rather than overwrites if the destination has appeared since
  // the check above.
  std::filesystem::copy_file(*source, destination, error);
  if (error) return std::unexpected(FileError{destination.string(), error});
  return relative;
}

}  // namespace quarnel
