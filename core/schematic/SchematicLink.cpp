/*
 * Checks where a schematic's generated Verilog file may lie, and reads and writes the link as
 * JSON.
 */
#include "schematic/SchematicLink.hpp"

#include "support/FileContainment.hpp"
#include "support/Files.hpp"

namespace quarnel {

std::expected<std::filesystem::path, std::string> SchematicLink::generatedFilePath(
    const std::filesystem::path& projectFolder, std::string_view file) {
  const auto refused = [file] {
    return std::unexpected("The generated file " + std::string(file) + " isn't a Verilog file inside the project.");
  };
  if (!file.ends_with(".v")) return refused();
  const auto path = safeJoin(projectFolder, file);
  // Joining checks the path as written; this checks where it leads on disk.
  if (!path || !isInsideOnDisk(*path, projectFolder)) return refused();
  std::error_code error;
  // Looks at the entry itself without following it, so a symbolic link or a folder is refused,
  // while a file not yet there is accepted.
  const auto status = std::filesystem::symlink_status(*path, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) return refused();
  return *path;
}

void readJson(JsonIn& in, SchematicLink& link) {
  in.required("path", link.path);
  in.required("module", link.module);
  in.required("file", link.file);
  in.optional("lastImport", link.lastImport);
}

void writeJson(JsonOut& out, const SchematicLink& link) {
  out.put("path", link.path);
  out.put("module", link.module);
  out.put("file", link.file);
  out.put("lastImport", link.lastImport);
}

}  // namespace quarnel
