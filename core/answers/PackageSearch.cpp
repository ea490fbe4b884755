/*
 * Searches the catalogue entries for board packs that match a query and shapes them into a capped
 * answer, together with the indexes that couldn't be loaded. The search itself is PackCatalog's;
 * the code here filters by package type, counts, and joins in the installed versions by package
 * id. The JSON functions mirror each other key by key.
 */
#include "answers/PackageSearch.hpp"

#include "support/URLText.hpp"

#include <algorithm>

namespace quarnel::AgentSummary {

PackageSearch packageSearch(const std::vector<PackCatalog::Entry>& entries, const std::optional<std::string>& query,
                            const std::map<std::string, std::string>& installed,
                            const std::vector<std::string>& unavailable) {
  PackCatalog catalog;
  catalog.entries = entries;
  PackageSearch answer;
  std::int64_t matched = 0;
  // A missing query is searched as empty text, the same as an empty one.
  for (const auto* found : catalog.search(query.value_or(""))) {
    const auto& entry = *found;
    const auto& package = entry.release.package;
    if (package.type != PackageIndex::PackageType::boards()) continue;
    // Counting goes on past the limit so that the remainder is known: 27 matching board packs give
    // 20 results and a morePacks of 7. The type test comes first, so other packages don't count.
    if (++matched > std::int64_t(packSearchLimit)) continue;
    const auto version = installed.find(package.id);
    // The values are matched to PackResult by position, so its member order matters. The verified
    // flag tells of the index the pack came from, not of the pack itself.
    answer.packs.push_back({package.id, entry.displayName(), entry.release.version.version,
                            entry.release.version.boards.value_or(std::vector<std::string>{}), package.description,
                            package.maintainer, version == installed.end() ? std::nullopt : std::optional(version->second),
                            entry.index.trust.isVerified(), urlHostOrText(entry.index.source.url)});
  }
  // With exactly 20 matches or fewer this stays unset rather than 0.
  if (matched > std::int64_t(packSearchLimit)) answer.morePacks = matched - std::int64_t(packSearchLimit);
  if (query && !query->empty()) answer.query = query;
  if (!unavailable.empty()) {
    // The list is created only when an index failed, so its absence means none did. The loop keeps
    // the order in which hosts first appear.
    answer.unavailableIndexes.emplace();
    // Indexes on one host read as one: the host is all the answer names.
    for (const auto& url : unavailable)
      if (auto host = urlHostOrText(url); std::ranges::find(*answer.unavailableIndexes, host) ==
                                          answer.unavailableIndexes->end())
        answer.unavailableIndexes->push_back(std::move(host));
  }
  answer.note = packSearchNote;
  return answer;
}

void writeJson(JsonOut& out, const PackResult& r) {
  out.put("id", r.id);
  out.put("name", r.name);
  out.put("version", r.version);
  out.put("boards", r.boards);
  out.put("description", r.description);
  out.put("maintainer", r.maintainer);
  out.put("installed", r.installed);
  out.put("verified", r.verified);
  out.put("index", r.index);
}

void readJson(JsonIn& in, PackResult& r) {
  in.required("id", r.id);
  in.required("name", r.name);
  in.required("version", r.version);
  in.required("boards", r.boards);
  in.optional("description", r.description);
  in.optional("maintainer", r.maintainer);
  in.optional("installed", r.installed);
  in.required("verified", r.verified);
  in.required("index", r.index);
}

void writeJson(JsonOut& out, const PackageSearch& s) {
  out.put("query", s.query);
  out.put("packs", s.packs);
  out.put("morePacks", s.morePacks);
  out.put("unavailableIndexes", s.unavailableIndexes);
  out.put("note", s.note);
}

void readJson(JsonIn& in, PackageSearch& s) {
  in.optional("query", s.query);
  in.required("packs", s.packs);
  in.optional("morePacks", s.morePacks);
  in.optional("unavailableIndexes", s.unavailableIndexes);
  in.required("note", s.note);
}

}  // namespace quarnel::AgentSummary
