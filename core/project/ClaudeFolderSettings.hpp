#pragma once
// What a project folder holds that Claude Code loads as its own when the
// Agent panel starts it there: the settings of .claude/settings.json and
// .claude/settings.local.json (hooks run shell commands, permissions let
// tools run unasked, env and helpers start programs) and the skills,
// agents and commands under .claude/ whose front matter lets tools run
// unasked or adds hooks. Claude Code asks no trust question of its own in
// the panel's mode, so these are settings of the project that wait for
// the user's trust (ProjectTrust); until then the panel starts it with
// the user's own settings only. Instructions alone (CLAUDE.md, the text
// of a skill) need none, and neither do settings that only choose a model
// or a style.

#include "project/ProjectTrust.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct ClaudeFolderSettings {
  static constexpr std::array<std::string_view, 2> settingsFiles{".claude/settings.json", ".claude/settings.local.json"};
  /// The most of a file that is read and shown; the digest covers all of it.
  static constexpr std::size_t shownBytes = 256 * 1024;
  /// The most files of the skills', agents' and commands' folders looked at.
  static constexpr std::size_t definitionLimit = 1000;
  /// The most bytes one check reads of all the folder's files together.
  /// Claude Code's files are kilobytes each, so this holds hundreds of
  /// them and reads in milliseconds; without it fifty sparse files that
  /// say they hold 64 MiB each made every check read 3.2 GB.
  static constexpr std::int64_t readLimit = 16 << 20;

  /// Every setting of the folder that needs trust, one per file: the two
  /// settings files, then the skills, agents and commands by path. A file
  /// that can't be read is none Claude Code reads either. When the files
  /// that need trust hold more than `readLimit`, or the folders more than
  /// `definitionLimit` entries, a setting that says so closes the list:
  /// a trust can only cover what was read, so it can't be trusted.
  static std::vector<ProjectTrust::Setting> settingsNeedingTrust(const std::filesystem::path& folder);
  /// Whether the setting says that the folder holds more than is read: a
  /// trust can't cover it (ProjectTrust::Setting::problem).
  static bool isUnread(const ProjectTrust::Setting& setting);
  /// Whether two lists of settings show the same thing: equal but for
  /// the fingerprint of what wasn't read, which is new at every check so
  /// that no trust recorded ever matches it.
  static bool showSame(const std::vector<ProjectTrust::Setting>& a, const std::vector<ProjectTrust::Setting>& b);
  /// The entries of a settings file that need trust, one a line
  /// ("hooks.PreToolUse (Bash): ./check.sh", "permissions.allow: Bash(*)",
  /// "env: {…}"); none when the text is no JSON object, which then needs
  /// trust whole.
  static std::optional<std::vector<std::string>> settingsEntries(std::string_view text);
  /// The lines of a skill's, agent's or command's front matter that need
  /// trust: every top-level key but those that only name or describe it,
  /// with the lines below it. Nothing without front matter.
  static std::vector<std::string> frontMatterEntries(std::string_view text);
};

}  // namespace quarnel
