#pragma once
// One copy of an agent CLI in Quarnel's agent store: a version folder
// holding the program and the record of where it came from.

#include "support/Date.hpp"
#include "support/Json.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

struct InstalledAgent {
  /// "vintrop-agent.json" in the version folder.
  struct Record {
    std::string package;     ///< "claude-code"
    std::string version;     ///< the version folder's name
    std::string host;        ///< the machine triple the copy was installed for
    std::string executable;  ///< the program, relative to the version folder
    std::string sha256;      ///< of the program, taken at install time
    std::optional<std::string> signingTeam;
    std::string source;  ///< where the program came from, a URL
    Date installed{};    ///< whole seconds, UTC
    friend bool operator==(const Record&, const Record&) = default;
  };

  static constexpr std::string_view recordName = "vintrop-agent.json";

  Record record;
  std::filesystem::path folder;
  friend bool operator==(const InstalledAgent&, const InstalledAgent&) = default;

  std::filesystem::path executable() const;

  /// The copy in `folder`, or nothing unless its record decodes, names the
  /// folder's own version and `package`, and its program is a file this
  /// user may run: a broken copy must not stand in for a working one.
  static std::optional<InstalledAgent> load(const std::filesystem::path& folder, std::string_view package);
  /// The record's file text: pretty, keys sorted.
  static std::string recordText(const Record& record);
};

/// `installed` reads and writes as "2026-03-01T12:00:00Z" and no other
/// form; `source` must read as a URL.
void readJson(JsonIn& in, InstalledAgent::Record& record);
void writeJson(JsonOut& out, const InstalledAgent::Record& record);

}  // namespace quarnel
