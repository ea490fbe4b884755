/*
 * Decodes the primitive cell lists from JSON and answers which names a family holds. load reads
 * the file and hands its bytes to decode; shared does this once with the application's resources
 * folder and turns either failure into an empty optional. primitiveNames merges the lists into a
 * set.
 */
#include "design/PrimitiveLibrary.hpp"

#include "support/Files.hpp"
#include "support/UserFolders.hpp"

namespace quarnel {

void readJson(JsonIn& in, PrimitiveLibrary& library) {
  in.required("schema", library.schema);
  in.required("source", library.source);
  in.required("families", library.families);
}

void writeJson(JsonOut& out, const PrimitiveLibrary& library) {
  out.put("schema", library.schema);
  out.put("source", library.source);
  out.put("families", library.families);
}

std::expected<PrimitiveLibrary, PrimitiveLibrary::LoadError> PrimitiveLibrary::decode(std::string_view bytes) {
  auto library = decodeJsonText<PrimitiveLibrary>(bytes);
  if (!library) return std::unexpected(LoadError{LoadError::Invalid{library.error().description()}});
  // Only newer schemas are refused: 2 fails here, while 1 or 0 passes.
  if (library->schema > currentSchema)
    return std::unexpected(LoadError{LoadError::Invalid{"schema " + std::to_string(library->schema)}});
  return std::move(*library);
}

std::expected<PrimitiveLibrary, PrimitiveLibrary::LoadError> PrimitiveLibrary::load(
    const std::filesystem::path& resources) {
  const auto bytes = readFile(resources / "Primitives.json");
  if (!bytes) return std::unexpected(LoadError{LoadError::NotFound{}});
  return decode(*bytes);
}

const std::optional<PrimitiveLibrary>& PrimitiveLibrary::shared() {
  // The static is initialised once, even with several threads calling, and a failed load is kept
  // as empty until the process ends.
  static const std::optional<PrimitiveLibrary> library = []() -> std::optional<PrimitiveLibrary> {
    auto loaded = load(resourcesFolder());
    if (!loaded) return std::nullopt;
    return std::move(*loaded);
  }();
  return library;
}

std::set<std::string> PrimitiveLibrary::primitiveNames(const std::optional<std::string>& family) const {
  std::set<std::string> names;
  if (family) {
    // An unknown family gives an empty set, not the names of all families.
    if (const auto it = families.find(*family); it != families.end()) names.insert(it->second.begin(), it->second.end());
  } else {
    for (const auto& [id, cells] : families) names.insert(cells.begin(), cells.end());
  }
  return names;
}

}  // namespace quarnel
