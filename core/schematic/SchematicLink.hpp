#pragma once

#include "support/Json.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

/// A KiCad schematic imported into the project, with the module generated
/// from it; found again by `path` or `file` when the schematic is re-imported.
struct SchematicLink {
  std::string path;    ///< relative to the project folder inside it, else absolute and canonical
  std::string module;  ///< the generated module's name
  std::string file;    ///< the generated Verilog file, relative to the project folder
  /// The time of the last import as stored: UTC, whole seconds,
  /// "2026-01-31T23:59:58Z". Kept as text so that it is written back as read.
  std::optional<std::string> lastImport;

  /// Where a generated file may be read or written: a ".v" inside the
  /// project once links are resolved, and a regular file when it exists.
  /// The sentence why not otherwise. Links come from the project file,
  /// which anyone may have edited ("../../.bashrc").
  static std::expected<std::filesystem::path, std::string> generatedFilePath(
      const std::filesystem::path& projectFolder, std::string_view file);

  friend bool operator==(const SchematicLink&, const SchematicLink&) = default;
};

void readJson(JsonIn& in, SchematicLink& link);
void writeJson(JsonOut& out, const SchematicLink& link);

}  // namespace quarnel
