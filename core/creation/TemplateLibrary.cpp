/*
 * Gathers the templates of the built-in and installed packs into one sorted list and picks from it
 * by id or by board. A pack that fails becomes an entry in `problems` while the others still
 * count.
 */
#include "creation/TemplateLibrary.hpp"

#include "creation/TemplateRenderer.hpp"

#include <algorithm>
#include <map>

namespace quarnel {

TemplateLibrary TemplateLibrary::load(const BoardScanner::Locations& locations) {
  return build(PackLoader::loadPacks({locations.builtInPacks, locations.installedPacks}));
}

TemplateLibrary TemplateLibrary::build(const PackLoader::LoadedPacks& packs) {
  TemplateLibrary library;
  for (const auto& problem : packs.problems)
    library.problems.push_back({Problem::PackFailed{problem.location, problem.failure}});
  std::map<std::string, LoadedTemplate> byID;
  for (const auto& loaded : packs.packs) {
    auto templates = LoadedTemplate::templates(loaded.pack);
    if (!templates) {
      library.problems.push_back({Problem::TemplateFailed{loaded.pack.manifest.id, std::move(templates.error())}});
      continue;
    }
    for (auto& loadedTemplate : *templates) {
      // The id is copied before the template that holds it is moved. A template from a later pack
      // replaces an earlier one with the same id.
      auto id = loadedTemplate.manifest.id;
      byID.insert_or_assign(std::move(id), std::move(loadedTemplate));
    }
  }
  for (auto& [id, loadedTemplate] : byID) library.templates.push_back(std::move(loadedTemplate));
  // The map delivers the templates in id order, and the stable sort keeps that order among those
  // ordersBefore ranks equal.
  std::ranges::stable_sort(library.templates, LoadedTemplate::ordersBefore);
  return library;
}

const LoadedTemplate* TemplateLibrary::templateWithID(std::string_view id) const {
  const auto found = std::ranges::find(templates, id, [](const LoadedTemplate& t) { return t.manifest.id; });
  // Points into `templates`, so the result is valid only while that vector stays unchanged.
  return found == templates.end() ? nullptr : &*found;
}

std::vector<LoadedTemplate> TemplateLibrary::available(const std::vector<LoadedTemplate>& templates,
                                                       const BoardDefinition& board) {
  std::vector<LoadedTemplate> kept;
  for (const auto& candidate : templates) {
    const auto& unsupported = candidate.manifest.unsupportedFamilies;
    // An unsupported family rules a template out even when the board has everything it uses.
    if (unsupported && std::ranges::find(*unsupported, board.target.family) != unsupported->end()) continue;
    if (!TemplateRenderer::missingUses(candidate.manifest, board).empty()) continue;
    kept.push_back(candidate);
  }
  return kept;
}

}  // namespace quarnel
