#pragma once
// The packs the user can install now: of every loaded index, the newest
// usable release of each board or library pack, one entry per pack id
// (a verified index beats an unverified one, then the newer version, then
// the index listed first), sorted by display name; and the search of it.
// Pure: reads no files and no network.

#include "packages/IndexSourceLoader.hpp"
#include "packages/PackageIndex.hpp"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct PackCatalog {
  struct Entry {
    PackageIndex::PackRelease release;
    SourcedIndex index;

    const std::string& packID() const { return release.package.id; }
    /// The package's name, else its id.
    const std::string& displayName() const;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  std::vector<Entry> entries;

  static PackCatalog build(const std::vector<SourcedIndex>& indexes, std::string_view appVersion,
                           const std::set<PackageIndex::PackageType>& types);
  /// The entries whose text (id, name, description, maintainer, boards,
  /// cores and USB product names) holds every word of the query, without
  /// regard to case or diacritics, in catalogue order; all for a blank query.
  /// They point into `entries` (no copies: a keystroke may match every
  /// pack) and stay valid while `entries` is unchanged.
  std::vector<const Entry*> search(std::string_view query) const;

  friend bool operator==(const PackCatalog& a, const PackCatalog& b) { return a.entries == b.entries; }

 private:
  /// Each entry's search text, folded once when the catalogue is built.
  std::vector<std::string> folded_;
};

}  // namespace quarnel
