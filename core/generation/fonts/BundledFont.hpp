#pragma once
// The bitmap fonts the application carries, so that a font ROM can be
// made without a font file of the user's. A ROM names one by the project
// path "assets/fonts/<file>", where the font is copied before it is added.

#include "support/Failure.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct BundledFont {
  std::string id;
  std::string name;  ///< shown to the user
  std::string file;  ///< among the resources and in the project's assets/fonts
  std::int64_t cellWidth = 0;
  std::int64_t cellHeight = 0;
  std::string licence;
  std::string origin;  ///< one line crediting the author and the source

  static const std::vector<BundledFont>& all();
  static const BundledFont* withID(std::string_view id);
  /// "assets/fonts/<file>": how a request names the font.
  std::string sourcePath() const;
  /// Whether the licence puts no conditions on a design that holds the glyphs.
  bool isPublicDomain() const { return licence == "Public Domain"; }
  /// The font's file at the top level of `resources`; none when it isn't there.
  std::optional<std::filesystem::path> url(const std::filesystem::path& resources) const;
  /// "assets/fonts/<file>" once the project has the font there, written
  /// whole or not at all; a file already there is kept as it is, edited
  /// or not, unless it is cut short (a copy a full disk stopped).
  std::expected<std::string, FileError> copyIntoProject(const std::filesystem::path& projectFolder,
                                                        const std::filesystem::path& resources) const;
  /// Whether the project has a copy to use: one that is there and isn't
  /// cut short of the shipped font.
  bool hasProjectCopy(const std::filesystem::path& projectFolder, const std::filesystem::path& resources) const;

  friend bool operator==(const BundledFont&, const BundledFont&) = default;
};

}  // namespace quarnel
