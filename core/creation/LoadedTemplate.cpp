/*
 * Collects the templates of a pack that is already in memory as a map from path to bytes.
 * `templates` finds the manifests by the shape of their paths and has `readTemplate` check each
 * one and gather the files beside it, sorted into text and pictures. The first failure ends the
 * reading and discards what was found before it; otherwise the list is sorted for the library.
 */
#include "creation/LoadedTemplate.hpp"

#include "boards/BoardDefinition.hpp"
#include "support/Failure.hpp"
#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"
#include "support/Utf8.hpp"

#include <algorithm>
#include <limits>

namespace quarnel {

namespace {

using LoadFailure = LoadedTemplate::Failure;

// The name alone decides; the bytes are not looked at. A picture skips the UTF-8 check.
bool isPicture(std::string_view path) {
  const auto extension = PackLoader::lowerExtension(path);
  return extension == "png" || extension == "jpg" || extension == "jpeg";
}

// A relative path that names a place inside the folder it is joined to.
bool staysInside(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  // The bound includes the size itself so that a trailing slash is caught: "a/" gives "a", then an
  // empty piece at position 2, which is refused.
  while (start <= path.size()) {
    const auto end = std::min(path.find('/', start), path.size());
    const auto piece = path.substr(start, end - start);
    if (piece.empty() || piece == "." || piece == "..") return false;
    start = end + 1;
  }
  return true;
}

std::expected<LoadedTemplate, LoadFailure> readTemplate(const Pack& pack, const std::string& path, const std::string& id) {
  const auto bytes = pack.contents.contains(path) ? std::string_view(pack.contents.at(path)) : std::string_view();
  // The schema is probed before decoding so that a manifest of a newer schema is reported as such
  // and not as invalid JSON.
  if (const auto schema = probeSchemaText(bytes); schema && *schema > ProjectTemplate::currentSchema)
    return std::unexpected(LoadFailure{LoadFailure::UnsupportedSchema{path, *schema}});
  auto manifest = decodeJsonText<ProjectTemplate>(bytes);
  if (!manifest) return std::unexpected(LoadFailure{LoadFailure::Invalid{path, manifest.error().description()}});
  // The id must equal the folder name, because the file prefix below is built from it.
  if (manifest->id != id || !BoardDefinition::isValidID(manifest->id))
    return std::unexpected(LoadFailure{LoadFailure::IDMismatch{path}});
  LoadedTemplate loaded{std::move(*manifest), pack.manifest.id, {}, {}};
  const std::string prefix = "templates/" + id + "/files/";
  // The keys are sorted, so those sharing the prefix lie next to each other: start at the first
  // not below it and stop at the first without it.
  for (auto it = pack.contents.lower_bound(prefix); it != pack.contents.end() && it->first.starts_with(prefix); ++it) {
    const std::string relative = it->first.substr(prefix.size());
    // Checked before the file is stored, since these relative paths become the keys of `files` and
    // `data`.
    if (!staysInside(relative)) return std::unexpected(LoadFailure{LoadFailure::UnsafePath{it->first}});
    if (isPicture(relative)) {
      loaded.data[relative] = it->second;
    } else {
      if (!Utf8::isValid(it->second)) return std::unexpected(LoadFailure{LoadFailure::NotText{it->first}});
      loaded.files[relative] = it->second;
    }
  }
  // Pictures don't count here: a template needs at least one text file.
  if (loaded.files.empty()) return std::unexpected(LoadFailure{LoadFailure::NoFiles{path}});
  return loaded;
}

}  // namespace

std::string LoadedTemplate::Failure::text() const {
  // The second value goes in as given, so a caller quotes a text itself and passes a number bare.
  const auto pair = [](std::string_view name, const std::string& a, const std::string& b) {
    return std::string(name) + "(" + quotedPayload(a) + ", " + b + ")";
  };
  return std::visit(Overloaded{
                        [&](const Invalid& c) { return pair("invalid", c.path, quotedPayload(c.reason)); },
                        [&](const UnsupportedSchema& c) {
                          return pair("unsupportedSchema", c.path, std::to_string(c.schema));
                        },
                        [](const IDMismatch& c) { return caseText("idMismatch", c.path); },
                        [](const NotText& c) { return caseText("notText", c.path); },
                        [](const NoFiles& c) { return caseText("noFiles", c.path); },
                        [](const UnsafePath& c) { return caseText("unsafePath", c.path); },
                    },
                    value);
}

std::expected<std::vector<LoadedTemplate>, LoadFailure> LoadedTemplate::templates(const Pack& pack) {
  std::vector<LoadedTemplate> found;
  // The contents are a sorted map: its keys are already in path order.
  for (const auto& [path, bytes] : pack.contents) {
    const auto pieces = splitPieces(path, '/');
    // Exactly three pieces: "templates/blink/template.json" is a manifest, while
    // "templates/blink/files/template.json" has four and is left to the template as an ordinary
    // file.
    if (pieces.size() != 3 || pieces[0] != "templates" || pieces[2] != "template.json") continue;
    auto loaded = readTemplate(pack, path, std::string(pieces[1]));
    if (!loaded) return std::unexpected(loaded.error());
    found.push_back(std::move(*loaded));
  }
  // Stable, so templates equal in order and name keep their path order.
  std::ranges::stable_sort(found, ordersBefore);
  return found;
}

bool LoadedTemplate::ordersBefore(const LoadedTemplate& a, const LoadedTemplate& b) {
  // An absent order counts as the largest number: orders 2, none and 1 sort as 1, 2, none. Names
  // decide between equal orders.
  constexpr auto last = std::numeric_limits<std::int64_t>::max();
  const auto orderA = a.manifest.order.value_or(last), orderB = b.manifest.order.value_or(last);
  if (orderA != orderB) return orderA < orderB;
  return naturalLess(a.manifest.name, b.manifest.name);
}

}  // namespace quarnel
