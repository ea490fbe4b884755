#pragma once
// The folder of packs installed from package indexes: one folder per pack
// id, in it one per installed version holding the pack's files and its
// install record ".install.json". Versions arrive only by the move of a
// finished hidden staging folder and leave by a move to a hidden folder
// first, so a listing (and the board scan) never sees half a version.
// Hidden entries are never taken for a pack or a version.

#include "support/Date.hpp"
#include "support/Failure.hpp"
#include "support/Json.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// One installed version of a pack.
struct InstalledPack {
  /// What ".install.json" says of where the version came from.
  struct Record {
    std::string package;
    std::string version;
    std::string sha256;  ///< of the downloaded archive, as verified when installed
    std::string source;  ///< the archive's URL
    std::string index;   ///< the URL of the index that offered it
    bool verified = false;
    Date installed{};  ///< whole seconds, written in ISO 8601 UTC
    friend bool operator==(const Record&, const Record&) = default;
  };

  std::string id;
  std::string version;
  std::filesystem::path folder;
  std::optional<Record> record;  ///< absent when the record is missing or doesn't decode
  friend bool operator==(const InstalledPack&, const InstalledPack&) = default;
};

void readJson(JsonIn& in, InstalledPack::Record& record);
void writeJson(JsonOut& out, const InstalledPack::Record& record);

struct PackStore {
  std::filesystem::path root;

  static constexpr std::string_view recordName = ".install.json";
  static constexpr std::string_view stagingPrefix = ".staging-";
  static constexpr std::string_view removingPrefix = ".removing-";

  /// The store of the user's data folder ("Packages").
  static PackStore forUser();

  /// {root}/{id}/{version}; the caller has checked both names.
  std::filesystem::path folder(std::string_view id, std::string_view version) const;
  /// Every installed version of one pack, newest first (digit runs by
  /// value); none for a missing or unreadable pack folder.
  std::vector<InstalledPack> installed(std::string_view id) const;
  /// The installed version whose folder name equals `version` exactly.
  std::optional<InstalledPack> installedVersion(std::string_view id, std::string_view version) const;
  /// Every version of every pack: packs in the order the folder lists
  /// them, each pack's versions newest first.
  std::vector<InstalledPack> allInstalled() const;
  /// Removes what interrupted installs and removals of the pack left
  /// (hidden staging and removal folders). Never fails.
  void removeStaleStaging(std::string_view id) const;
  /// Removes one version, then the pack's folder when no version is left;
  /// without a version, the whole pack. What goes is first moved to a
  /// hidden folder, so a crash never leaves a visible half. Ids and
  /// versions that aren't safe names are refused before any path is made.
  std::expected<void, FileError> remove(std::string_view id, const std::optional<std::string>& version = {}) const;

  /// The record's text as the installer writes it: pretty, keys sorted.
  static std::string recordText(const InstalledPack::Record& record);
};

}  // namespace quarnel
