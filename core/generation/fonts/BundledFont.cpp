#include "generation/fonts/BundledFont.hpp"

#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"

#include <string_view>

namespace quarnel {

const std::vector<BundledFont>& BundledFont::all() {
  // Both are made from Debian's packages by resources/fonts-source/make_fonts.py.
  static const std::vector<BundledFont> fonts{
      {"lat15-vga8", "Lat15-VGA8 8 × 8", "lat15-vga8.hex", 8, 8, "Public Domain",
       "The Linux console font Lat15-VGA8 from Debian's console-setup-linux, public domain like every console font"},
      {"unifont", "GNU Unifont 8 × 16", "unifont-8x16.hex", 8, 16, "GPL-2+",
       "The half-width glyphs of GNU Unifont by Roman Czyborra, Paul Hardy and others (unifoundry.com), from "
       "Debian's unifont"}};
  return fonts;
}

const BundledFont* BundledFont::withID(std::string_view id) {
  for (const auto& font : all())
    if (font.id == id) return &font;
  return nullptr;
}

std::string BundledFont::sourcePath() const { return "assets/fonts/" + file; }

std::optional<std::filesystem::path> BundledFont::url(const std::filesystem::path& resources) const {
  auto path = resources / file;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

namespace {

// The shipped fonts are a few hundred kilobytes.
constexpr std::int64_t shippedFontLimit = 16 << 20;

// A copy that holds the first bytes of the shipped font and no more: what
// a write stopped by a full disk leaves.
bool isCutShort(const std::filesystem::path& copy, const std::string& shipped) {
  const auto bytes = readFileLimited(copy, std::int64_t(shipped.size()));
  return bytes && bytes->size() < shipped.size() && std::string_view(shipped).starts_with(*bytes);
}

std::optional<std::string> shippedBytes(const std::optional<std::filesystem::path>& source) {
  if (!source) return std::nullopt;
  auto bytes = readFileLimited(*source, shippedFontLimit);
  return bytes ? std::optional(std::move(*bytes)) : std::nullopt;
}

}  // namespace

bool BundledFont::hasProjectCopy(const std::filesystem::path& projectFolder,
                                 const std::filesystem::path& resources) const {
  const auto copy = projectFolder / sourcePath();
  std::error_code error;
  if (!std::filesystem::exists(copy, error)) return false;
  const auto shipped = shippedBytes(url(resources));
  return !shipped || !isCutShort(copy, *shipped);
}

std::expected<std::string, FileError> BundledFont::copyIntoProject(const std::filesystem::path& projectFolder,
                                                                   const std::filesystem::path& resources) const {
  const std::string relative = sourcePath();
  const auto destination = projectFolder / relative;
  if (hasProjectCopy(projectFolder, resources)) return relative;
  const auto shipped = shippedBytes(url(resources));
  if (!shipped)
    return std::unexpected(FileError{(resources / file).string(), std::make_error_code(std::errc::no_such_file_or_directory)});
  if (auto written = FolderBoundary(projectFolder).writeFile(destination, *shipped); !written)
    return std::unexpected(written.error());
  return relative;
}

}  // namespace quarnel
