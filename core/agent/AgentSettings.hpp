#pragma once
// The user's agent configuration, kept in the settings store under
// "agent.*" keys.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class SettingsStore;

struct AgentSettings {
  enum class EditPolicy { ask, autoWithCheckpoint };

  std::optional<std::string> claudePath;
  std::optional<std::string> model;   ///< "opus", "sonnet", "haiku" or "fable"
  std::optional<std::string> effort;  ///< "low", "medium", "high" or "max"
  EditPolicy editPolicy = EditPolicy::ask;
  std::vector<std::string> bashAllowlist = defaultAllowlist();

  static std::vector<std::string> defaultAllowlist();
  /// The allowlist as the user types it, one command a line: split at every
  /// kind of line break, each command trimmed of spaces and tabs, blank
  /// lines dropped, order kept.
  static std::vector<std::string> allowlistFromText(std::string_view text);
  /// Never fails: missing or unusable values fall back to the defaults.
  static AgentSettings load(const SettingsStore& store);
  void save(SettingsStore& store) const;

  friend bool operator==(const AgentSettings&, const AgentSettings&) = default;
};

}  // namespace quarnel
