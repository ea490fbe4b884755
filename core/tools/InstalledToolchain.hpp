#pragma once
// One installed toolchain: a version folder of a store with its record.

#include "support/Date.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quarnel {

class ToolchainStore;

struct InstalledToolchain {
  /// What was installed, from where and when; kept as
  /// "vintrop-toolchain.json" at the top of the version folder.
  struct Record {
    std::string package;  ///< "oss-cad-suite", "openxc7", "openxc7-addon", "machxo2-addon"
    std::string version;  ///< always the version folder's name
    std::string host;     ///< the machine triple the build is for
    std::string sha256;   ///< digest of the installed archive
    std::string source;   ///< where the archive came from
    Date installed{};     ///< whole seconds, UTC
    std::optional<std::int64_t> revision;  ///< absent counts as revision 1
    friend bool operator==(const Record&, const Record&) = default;
  };

  static constexpr std::string_view recordFileName = "vintrop-toolchain.json";

  Record record;
  std::filesystem::path folder;

  /// The toolchain in `folder`, or nothing when its record is missing,
  /// unreadable, names another version than the folder, or another package
  /// than the store's.
  static std::optional<InstalledToolchain> load(const std::filesystem::path& folder,
                                                const ToolchainStore& store);
  /// Bytes allocated on disk to the regular files below `folder`.
  static std::uint64_t allocatedSize(const std::filesystem::path& folder);

  friend bool operator==(const InstalledToolchain&, const InstalledToolchain&) = default;
};

/// The record reads and writes its date as an internet date-time in UTC
/// without fractional seconds; another form fails the record.
void readJson(JsonIn& in, InstalledToolchain::Record& record);
void writeJson(JsonOut& out, const InstalledToolchain::Record& record);
/// The record's file text: pretty, sorted keys, slashes unescaped.
std::string recordText(const InstalledToolchain::Record& record);

}  // namespace quarnel
