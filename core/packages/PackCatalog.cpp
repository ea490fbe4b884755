/*
 * Merges the releases of several indexes into one entry per pack id and searches the result by
 * words. build first lets entries compete in a map, then sorts the winners by name and folds their
 * search text beside them, so that folded_[i] belongs to entries[i]. search folds the query the
 * same way and looks for each word as a substring.
 */
#include "packages/PackCatalog.hpp"

#include "support/SearchText.hpp"
#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <map>

namespace quarnel {

namespace {

bool replaces(const PackCatalog::Entry& candidate, const PackCatalog::Entry& held) {
  const bool candidateVerified = candidate.index.trust.isVerified();
  // Trust outranks version: an unverified 2.0 doesn't replace a verified 1.0. With equal trust
  // only a strictly newer version wins, so on a tie the entry already held keeps its place.
  if (candidateVerified != held.index.trust.isVerified()) return candidateVerified;
  return numericCompare(candidate.release.version.version, held.release.version.version) > 0;
}

std::string searchText(const PackCatalog::Entry& entry) {
  const auto& package = entry.release.package;
  const auto& version = entry.release.version;
  // The spaces keep a query word from matching across the end of one field and the start of the
  // next.
  std::string text = package.id + " " + entry.displayName() + " " + package.description.value_or("") + " " +
                     package.maintainer.value_or("");
  for (const auto& board : version.boards.value_or(std::vector<std::string>{})) text += " " + board;
  for (const auto& core : version.cores.value_or(std::vector<std::string>{})) text += " " + core;
  for (const auto& match : version.usb.value_or(std::vector<USBMatch>{}))
    if (match.product) text += " " + *match.product;
  return text;
}

std::vector<std::string> words(std::string_view query) {
  auto found = splitAtSpace(query);
  for (auto& word : found) word = foldedForSearch(word);
  return found;
}

}  // namespace

const std::string& PackCatalog::Entry::displayName() const {
  return release.package.name ? *release.package.name : release.package.id;
}

PackCatalog PackCatalog::build(const std::vector<SourcedIndex>& indexes, std::string_view appVersion,
                               const std::set<PackageIndex::PackageType>& types) {
  std::map<std::string, Entry> chosen;
  for (const auto& index : indexes) {
    if (!index.index) continue;
    for (auto& release : index.index->packReleases(types, appVersion)) {
      Entry entry{std::move(release), index};
      const auto held = chosen.find(entry.packID());
      if (held == chosen.end()) chosen.emplace(entry.packID(), std::move(entry));
      else if (replaces(entry, held->second)) held->second = std::move(entry);
    }
  }
  PackCatalog catalog;
  std::vector<std::pair<std::string, Entry>> keyed;
  for (auto& [id, entry] : chosen) keyed.emplace_back(naturalSortKey(entry.displayName()), std::move(entry));
  // The map hands the entries over in id order, and the stable sort keeps that order for packs
  // whose names give equal keys.
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, Entry>::first);
  for (auto& [key, entry] : keyed) {
    catalog.folded_.push_back(foldedForSearch(searchText(entry)));
    catalog.entries.push_back(std::move(entry));
  }
  return catalog;
}

std::vector<const PackCatalog::Entry*> PackCatalog::search(std::string_view query) const {
  const auto wanted = words(query);
  std::vector<const Entry*> found;
  found.reserve(entries.size());
  if (wanted.empty()) {
    for (const auto& entry : entries) found.push_back(&entry);
    return found;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Entries set by hand have no folded text yet.
    const std::string text = i < folded_.size() ? std::string() : foldedForSearch(searchText(entries[i]));
    // Refers to the stored text or to the local one, which lives until the end of this pass.
    const std::string& folded = i < folded_.size() ? folded_[i] : text;
    // The words may stand in different fields and in any order; "uar" also finds "uart".
    if (std::ranges::all_of(wanted, [&](const std::string& word) { return folded.find(word) != std::string::npos; }))
      found.push_back(&entries[i]);
  }
  return found;
}

}  // namespace quarnel
