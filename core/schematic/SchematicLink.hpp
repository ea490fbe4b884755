#pragma once

#include "support/Json.hpp"

#include <optional>
#include <string>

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

  friend bool operator==(const SchematicLink&, const SchematicLink&) = default;
};

void readJson(JsonIn& in, SchematicLink& link);
void writeJson(JsonOut& out, const SchematicLink& link);

}  // namespace quarnel
