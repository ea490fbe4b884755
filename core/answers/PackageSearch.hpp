#pragma once
// What an agent learns of the board packs the package indexes offer: the
// packs whose text holds the agent's words, at most 20, each with its
// version, boards, maintainer, installed version and index; the indexes
// that failed to load; and that packs are installed by the user.

#include "packages/PackCatalog.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct PackResult {
  std::string id;
  std::string name;
  std::string version;
  std::vector<std::string> boards;
  std::optional<std::string> description;
  std::optional<std::string> maintainer;
  std::optional<std::string> installed;
  bool verified = false;
  std::string index;  ///< the host of the index's URL, else the whole URL
  friend bool operator==(const PackResult&, const PackResult&) = default;
};

struct PackageSearch {
  std::optional<std::string> query;
  std::vector<PackResult> packs;
  std::optional<std::int64_t> morePacks;
  std::optional<std::vector<std::string>> unavailableIndexes;
  std::string note;
  friend bool operator==(const PackageSearch&, const PackageSearch&) = default;
};

inline constexpr std::size_t packSearchLimit = 20;
inline constexpr const char* packSearchNote =
    "Packs are installed by the user in Quarnel (Settings \u25b8 Packages); boards from installed packs appear in "
    "list_boards.";

/// The board packs among the catalogue entries that match the query.
PackageSearch packageSearch(const std::vector<PackCatalog::Entry>& entries, const std::optional<std::string>& query,
                            const std::map<std::string, std::string>& installed,
                            const std::vector<std::string>& unavailable);

void writeJson(JsonOut& out, const PackResult& result);
void readJson(JsonIn& in, PackResult& result);
void writeJson(JsonOut& out, const PackageSearch& search);
void readJson(JsonIn& in, PackageSearch& search);

}  // namespace quarnel::AgentSummary
