#pragma once
// The IP cores that the library packs offer at one moment: the current core
// of every id, every core read for each id, and the problems met while the
// packs were read. A plain value, built whole and shared by its readers.

#include "library/LibraryCore.hpp"
#include "project/CoreEntry.hpp"
#include "project/Project.hpp"
#include "schematic/SchematicPartModel.hpp"
#include "support/Date.hpp"

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct CoreLibrary {
  struct Problem {
    /// A pack of any kind failed to load.
    struct PackFailed {
      std::filesystem::path location;
      PackLoader::Failure failure;
      friend bool operator==(const PackFailed&, const PackFailed&) = default;
    };
    /// The cores of a library pack failed their checks; none was taken.
    struct CoreFailed {
      std::string packID;
      LibraryCore::Failure failure;
      friend bool operator==(const CoreFailed&, const CoreFailed&) = default;
    };
    /// The core needs an id that no core of the library has; it is left out.
    struct MissingDependency {
      std::string core;
      std::string dependency;
      friend bool operator==(const MissingDependency&, const MissingDependency&) = default;
    };
    std::variant<PackFailed, CoreFailed, MissingDependency> reason;
    friend bool operator==(const Problem&, const Problem&) = default;
  };

  /// The current core of every id, by name as a file browser sorts, then id.
  std::vector<LibraryCore> cores;
  std::vector<Problem> problems;
  /// Every core read for an id, earliest first, including cores left out
  /// of `cores` for a missing dependency.
  std::map<std::string, std::vector<LibraryCore>> versions;

  /// Builds the library from loaded packs in reading order (built-in packs
  /// first, then installed ones) and the problems of loading them; packs
  /// that are not library packs are passed over. A core read later
  /// replaces one of the same id read earlier.
  static CoreLibrary build(const std::vector<Pack>& packs, std::vector<Problem> packProblems = {},
                           std::stop_token stop = {});

  /// Reads every pack at the locations and builds the library; pack
  /// failures become problems. Nothing when stopped before it was done.
  static std::optional<CoreLibrary> load(const PackLocations& locations, std::stop_token stop = {});

  /// Every core folder cores/<id>/core.json of the pack, loaded and
  /// checked, ascending by id. One failing core fails the whole pack, and
  /// so do two cores declaring one module unless they are family variants
  /// of one core for distinct families.
  static std::expected<std::vector<LibraryCore>, LibraryCore::Failure> loadPackCores(const Pack& pack);

  const LibraryCore* core(std::string_view id) const;
  /// The core of that exact version, the one read last when several are.
  const LibraryCore* core(std::string_view id, std::string_view version) const;
  /// The core, or a variant of it, that suits the family; the core itself
  /// when neither does.
  const LibraryCore* coreForFamily(std::string_view id, std::string_view family) const;
  /// The families the core and its variants require; nothing when the
  /// core is unknown or suits any family.
  std::optional<std::vector<std::string>> families(std::string_view id) const;
  /// Appends the core's dependency closure to `into`, each core after the
  /// cores it needs and the starting core last; `visited` ends cycles.
  void collectDependencies(const LibraryCore& core, std::set<std::string>& visited,
                           std::vector<const LibraryCore*>& into) const;
  /// The ids, in the order given, whose best core for the family still
  /// does not suit it.
  std::vector<std::string> unsuitableCores(const std::vector<std::string>& ids, std::string_view family) const;
  /// For each project core with a newer version here: its id to the
  /// library's current core.
  std::map<std::string, const LibraryCore*> updates(const std::vector<CoreEntry>& entries) const;

  /// The cores in `cores` order whose texts (id, name, description,
  /// licence, pack, keywords and, for the language, the translated name
  /// and description) hold every word of the query, case and diacritics
  /// folded away. With a family, only cores tested on it or requiring it.
  /// The results point into `cores`.
  static std::vector<const LibraryCore*> search(std::string_view query, const std::optional<std::string>& family,
                                                const std::optional<std::string>& language,
                                                const std::vector<LibraryCore>& cores);
  /// The folded text a search looks in, words separated by blanks; a store
  /// may keep it per core for repeated searches.
  static std::string searchText(const LibraryCore& core, const std::optional<std::string>& language);
  /// The schematic part models the cores offer, by part key; a key an
  /// earlier core gave keeps that core's model.
  static SchematicModels schematicModels(const std::vector<LibraryCore>& cores);
  /// `searchText` of every core, in their order.
  static std::vector<std::string> searchTexts(const std::vector<LibraryCore>& cores,
                                              const std::optional<std::string>& language);
  /// `search` over texts `searchTexts` made for these cores, so that
  /// repeated searches fold nothing again.
  static std::vector<const LibraryCore*> search(std::string_view query, const std::optional<std::string>& family,
                                                const std::vector<LibraryCore>& cores,
                                                const std::vector<std::string>& texts);

  /// The manifests of the project's cores, each of the version the project
  /// took where the library has it, else of the library's; a core the
  /// library doesn't have is left out.
  std::vector<CoreManifest> projectManifests(const Project& project) const;

  /// The Markdown list of the project's cores with their versions, packs,
  /// licences and sources, and what the licences ask of whoever ships the
  /// design, dated (UTC) as given.
  static std::string licenceListText(const Project& project, const CoreLibrary& library, Date date);

  friend bool operator==(const CoreLibrary&, const CoreLibrary&) = default;
};

}  // namespace quarnel
