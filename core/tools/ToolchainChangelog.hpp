#pragma once
// What changed upstream between OSS CAD Suite builds, from the maker's
// changelog service: its documents (the service index, the build index of
// an architecture, a family's history, one build's details), read key by
// key so that a value of the wrong type counts as absent, and the changes
// between the installed build and the newer ones computed from them.
// Build names are dates written YYYY-MM-DD, so their plain text order is
// their date order. Everything here is a pure function of its inputs.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

struct ToolchainChangelog {
  struct Index {
    struct Arch {
      std::string latest;  ///< the newest build offered for the architecture
      std::string first;   ///< the oldest build the changelog covers
      friend bool operator==(const Arch&, const Arch&) = default;
    };
    std::map<std::string, std::string> families;  ///< family key to label
    std::map<std::string, Arch> arches;
    friend bool operator==(const Index&, const Index&) = default;
  };

  struct Commit {
    std::string repo;
    std::string sha;
    std::string date;  ///< ISO 8601, may be empty
    std::optional<std::string> author;
    std::string subject;
    std::optional<std::string> url;
    std::vector<std::string> devices;
    friend bool operator==(const Commit&, const Commit&) = default;
  };

  struct FamilyHistory {
    struct Build {
      std::string build;
      std::optional<std::string> previous;
      std::vector<Commit> commits;
      friend bool operator==(const Build&, const Build&) = default;
    };
    std::string family;
    std::string label;
    std::int64_t historyDays = 365;
    std::vector<Build> builds;  ///< document order; the first is the newest
    friend bool operator==(const FamilyHistory&, const FamilyHistory&) = default;
  };

  struct BuildDetail {
    struct Source {
      std::string name;
      std::optional<std::string> rev;
      std::optional<std::string> method;
      std::optional<std::string> compareURL;
      std::optional<std::string> note;
      friend bool operator==(const Source&, const Source&) = default;
    };
    std::string build;
    bool approximate = false;
    std::optional<std::string> releaseURL;
    std::vector<Source> sources;  ///< by name
    friend bool operator==(const BuildDetail&, const BuildDetail&) = default;
  };

  /// Build name to its revision quality; "log" marks exact revisions.
  using BuildQualities = std::map<std::string, std::string>;

  /// Why a document can't be used. No sentence of its own: the loader
  /// passes the case on.
  struct Failure {
    struct Unsupported {
      std::int64_t schema = 0;
      friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };
    struct Malformed {
      std::string message;  ///< "not a JSON object", "no family" or "no build"
      friend bool operator==(const Malformed&, const Malformed&) = default;
    };
    std::variant<Unsupported, Malformed> value;
    std::string caseText() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// One commit of one build, with the histories that list it there.
  struct Item {
    Commit commit;
    std::vector<std::string> families;
    bool affectsDevice = false;
    friend bool operator==(const Item&, const Item&) = default;
  };
  struct Entry {
    std::string build;
    bool approximate = false;
    std::vector<Item> items;  ///< newest commit first
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  struct Changes {
    std::string family;
    std::string label;
    std::string installed;
    std::optional<std::string> offered;
    std::optional<std::string> latest;
    std::vector<Entry> notOffered;   ///< builds after the offered one, newest first
    std::vector<Entry> withOffered;  ///< builds after the installed one up to the offered one
    bool olderNotListed = false;
    std::int64_t itemCount() const;
    std::int64_t deviceItemCount() const;
    friend bool operator==(const Changes&, const Changes&) = default;
  };

  /// What a project's device is named by, for the device keys.
  struct DeviceNames {
    std::string id;
    std::string displayName;
    std::vector<std::string> pnrArgs;
  };

  /// The families that have a changelog, in the order messages list them.
  static const std::vector<std::string>& changelogFamilies();
  static bool hasChangelog(std::string_view family);
  /// The shared components whose histories follow the family's.
  static const std::vector<std::string>& companionHistories();

  static std::expected<Index, Failure> parseIndex(std::string_view bytes);
  static std::expected<BuildQualities, Failure> parseBuildQualities(std::string_view bytes);
  static std::expected<FamilyHistory, Failure> parseFamilyHistory(std::string_view bytes);
  static std::expected<BuildDetail, Failure> parseBuildDetail(std::string_view bytes);

  /// "2025-01-09" and "20250109" give "2025-01-09"; anything else none.
  static std::optional<std::string> normalizeBuild(std::string_view text);
  /// The build and architecture of the toolchain rooted at `root` (the
  /// folder above its bin): from share/manifest.json, else VERSION.
  static std::optional<std::pair<std::string, std::string>> installedBuild(const std::filesystem::path& root,
                                                                             std::string_view hostArchitecture);

  static std::string deviceKey(std::string_view text);
  static std::vector<std::string> deviceKeys(const std::optional<DeviceNames>& device,
                                             const std::optional<std::string>& board);
  /// The first day the histories cover: `days` before the latest build,
  /// but not before `first`.
  static std::optional<std::string> windowStart(std::string_view latest, const std::optional<std::string>& first,
                                                std::int64_t days);

  static Changes changes(std::string family, std::string label, const std::vector<FamilyHistory>& histories,
                         const std::optional<BuildQualities>& qualities, std::string installed,
                         std::optional<std::string> offered, std::optional<std::string> latest,
                         const std::optional<std::string>& windowStart, const std::vector<std::string>& deviceKeys);
};

}  // namespace quarnel
