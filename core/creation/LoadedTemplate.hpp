#pragma once
// One project template as read from a pack: its manifest, the pack it came
// from, its text files (filled in for a board when a project is made) and
// its pictures. A pack's templates are read all or nothing.

#include "packs/PackLoader.hpp"
#include "creation/ProjectTemplate.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct LoadedTemplate {
  ProjectTemplate manifest;
  std::string packID;
  std::map<std::string, std::string> files;  ///< path below "files" to UTF-8 text
  std::map<std::string, std::string> data;   ///< path below "files" to the bytes of a picture

  /// Why a pack's templates could not be read; the caller words it.
  struct Failure {
    struct Invalid {
      std::string path;    ///< the manifest's path in the pack
      std::string reason;  ///< the JSON reader's description
      friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    struct UnsupportedSchema {
      std::string path;
      std::int64_t schema = 0;
      friend bool operator==(const UnsupportedSchema&, const UnsupportedSchema&) = default;
    };
    /// The manifest's id is not its folder's name, or breaks the id rule.
    struct IDMismatch {
      std::string path;
      friend bool operator==(const IDMismatch&, const IDMismatch&) = default;
    };
    /// A file that is no picture is not UTF-8 text.
    struct NotText {
      std::string path;
      friend bool operator==(const NotText&, const NotText&) = default;
    };
    struct NoFiles {
      std::string path;
      friend bool operator==(const NoFiles&, const NoFiles&) = default;
    };
    /// A file whose path would leave the new project's folder: absolute,
    /// or with a "." or ".." segment.
    struct UnsafePath {
      std::string path;
      friend bool operator==(const UnsafePath&, const UnsafePath&) = default;
    };
    std::variant<Invalid, UnsupportedSchema, IDMismatch, NotText, NoFiles, UnsafePath> value;
    /// The case with its values, as `invalid("…", "…")`.
    std::string text() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Every template of the pack in library order, or the first failure in
  /// path order.
  static std::expected<std::vector<LoadedTemplate>, Failure> templates(const Pack& pack);
  /// Library order: `order` ascending (absent last), then the name in the
  /// locale's natural order.
  static bool ordersBefore(const LoadedTemplate& a, const LoadedTemplate& b);

  friend bool operator==(const LoadedTemplate&, const LoadedTemplate&) = default;
};

}  // namespace quarnel
