#include "project/ClaudeFolderSettings.hpp"

#include "support/Files.hpp"
#include "support/Json.hpp"
#include "support/JsonText.hpp"
#include "support/QuotedName.hpp"
#include "support/Sha256.hpp"
#include "support/TextCompare.hpp"
#include "support/Utf8.hpp"
#include "support/VisibleText.hpp"

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <limits>
#include <random>
#include <span>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using Setting = ProjectTrust::Setting;

// Settings that only choose a model, a style or housekeeping.
constexpr auto harmlessSettings = std::to_array<std::string_view>(
    {"$schema", "model", "outputStyle", "includeCoAuthoredBy", "cleanupPeriodDays", "alwaysThinkingEnabled",
     "spinnerTipsEnabled", "language", "respectGitignore"});
// Permissions that only ask or refuse more.
constexpr auto narrowingPermissions = std::to_array<std::string_view>({"ask", "deny", "disableBypassPermissionsMode"});
// Front matter that names, describes or picks a model; an agent's
// `tools` narrows what it may use.
constexpr auto harmlessFrontMatter = std::to_array<std::string_view>(
    {"name", "description", "argument-hint", "when_to_use", "model", "color", "disable-model-invocation",
     "user-invocable", "tools", "disallowedTools", "version", "license"});

struct DefinitionFolder {
  std::string_view path;
  std::string_view label;
  bool skills = false;  ///< only SKILL.md files define one
};
constexpr std::array definitionFolders{
    DefinitionFolder{".claude/skills", "Claude Code skill", true},
    DefinitionFolder{".claude/agents", "Claude Code agent"},
    DefinitionFolder{".claude/commands", "Claude Code command"},
};
constexpr int definitionDepth = 8;

bool isAmong(std::span<const std::string_view> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

std::string compact(const Json& value) { return writeJsonText(value, JsonLayout::compact).value_or(""); }

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
  }
  return lines;
}

std::string_view trimmedEnd(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

// The commands of a hook group that holds nothing but plain command
// hooks; none for any other form, which is then shown as it is.
std::optional<std::vector<std::string>> plainCommands(const Json& group) {
  if (!group.is_object()) return std::nullopt;
  for (const auto& item : group.items())
    if (item.key() != "matcher" && item.key() != "hooks") return std::nullopt;
  const auto matcher = group.find("matcher");
  const auto hooks = group.find("hooks");
  if ((matcher != group.end() && !matcher->is_string()) || hooks == group.end() || !hooks->is_array())
    return std::nullopt;
  std::vector<std::string> commands;
  for (const auto& hook : *hooks) {
    if (!hook.is_object() || hook.value("type", Json()) != "command") return std::nullopt;
    const auto command = hook.find("command");
    if (command == hook.end() || !command->is_string()) return std::nullopt;
    for (const auto& item : hook.items())
      if (item.key() != "type" && item.key() != "command" && item.key() != "timeout") return std::nullopt;
    commands.push_back(command->get<std::string>());
  }
  return commands;
}

// The entries of a settings file with what each makes Claude Code do.
struct ListedEntries {
  std::vector<std::string> entries;
  std::vector<ToolOptions::Effect> effects;
  void add(std::string entry, std::string effect) {
    entries.push_back(std::move(entry));
    effects.push_back({std::move(effect), std::nullopt, std::nullopt});
  }
};

std::string visibleEntry(std::string_view text) { return shownPath(VisibleText::escaped(text)); }

// When Claude Code runs the hooks of an event, as "runs … <when>" reads.
std::string whenHooksRun(std::string_view event, std::string_view matcher) {
  const std::string tool = matcher.empty() || matcher == "*" ? std::string("a tool") : visibleEntry(matcher);
  if (event == "PreToolUse") return "before it uses " + tool;
  if (event == "PostToolUse") return "after it uses " + tool;
  if (event == "UserPromptSubmit") return "when you send it a message";
  if (event == "SessionStart") return "when a session starts";
  if (event == "SessionEnd") return "when a session ends";
  if (event == "Stop") return "when it has answered";
  if (event == "SubagentStop") return "when one of its agents has answered";
  if (event == "PreCompact") return "before it shortens the conversation";
  if (event == "Notification") return "when it notifies you";
  return "at its \u201c" + visibleEntry(event) + "\u201d event";
}

void addHooks(ListedEntries& listed, const Json& hooks) {
  for (const auto& event : hooks.items()) {
    const std::string where = "hooks." + event.key();
    const auto other = [&](const Json& value) {
      listed.add(where + ": " + compact(value), "Claude Code runs hooks " + whenHooksRun(event.key(), "") +
                                                    " in a form Quarnel shows as the file holds it");
    };
    if (!event.value().is_array()) {
      other(event.value());
      continue;
    }
    for (const auto& group : event.value()) {
      const auto commands = plainCommands(group);
      if (!commands) {
        other(group);
        continue;
      }
      const std::string matcher = group.value("matcher", std::string());
      for (const auto& command : *commands)
        listed.add(matcher.empty() ? where + ": " + command : where + " (" + matcher + "): " + command,
                   fmt::format("Claude Code runs \u201c{}\u201d {}", visibleEntry(command), whenHooksRun(event.key(), matcher)));
    }
  }
}

void addPermissions(ListedEntries& listed, const Json& permissions) {
  for (const auto& item : permissions.items()) {
    if (isAmong(narrowingPermissions, item.key())) continue;
    const std::string where = "permissions." + item.key();
    if (item.key() == "allow" && item.value().is_array()) {
      for (const auto& tool : item.value()) {
        const auto name = tool.is_string() ? tool.get<std::string>() : compact(tool);
        listed.add(where + ": " + name, fmt::format("Claude Code uses {} without asking you", visibleEntry(name)));
      }
    } else {
      listed.add(where + ": " + compact(item.value()),
                 fmt::format("Claude Code takes its permissions\u2019 \u201c{}\u201d from this file", visibleEntry(item.key())));
    }
  }
}

std::optional<ListedEntries> listedEntries(std::string_view text) {
  const auto parsed = parseJson(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  ListedEntries listed;
  for (const auto& item : parsed->items()) {
    if (isAmong(harmlessSettings, item.key())) continue;
    if (item.key() == "hooks" && item.value().is_object()) addHooks(listed, item.value());
    else if (item.key() == "permissions" && item.value().is_object()) addPermissions(listed, item.value());
    else if (item.key() == "env")
      listed.add(item.key() + ": " + compact(item.value()), "Claude Code and every command it runs get the environment variables of \u201cenv\u201d");
    else
      listed.add(item.key() + ": " + compact(item.value()),
                 fmt::format("Claude Code takes its \u201c{}\u201d setting from this file", visibleEntry(item.key())));
  }
  return listed;
}

// A YAML key as a plain scalar at the start of `line`, followed by ":".
std::optional<std::string_view> plainKey(std::string_view line) {
  std::size_t end = 0;
  while (end < line.size() && (std::isalnum(static_cast<unsigned char>(line[end])) || line[end] == '_' || line[end] == '-'))
    ++end;
  if (end == 0) return std::nullopt;
  auto rest = line.substr(end);
  while (rest.starts_with(' ')) rest.remove_prefix(1);
  if (!rest.starts_with(':') || (rest.size() > 1 && rest[1] != ' ' && rest[1] != '\t')) return std::nullopt;
  return line.substr(0, end);
}

struct FrontMatter {
  std::vector<std::string> entries;
  bool opened = false;
  bool closed = false;
};

// The keys are those at the column of the first; a line further in
// belongs to the key above it, and any other line (a quoted or complex
// key, a merge, a tab) is shown, as it may be read as a key.
FrontMatter frontMatterOf(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto lines = linesOf(text);
  FrontMatter matter;
  if (lines.empty() || trimmedEnd(lines.front()) != "---") return matter;
  matter.opened = true;
  std::optional<std::size_t> keyColumn;
  bool shown = false;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const auto line = lines[i];
    if (trimmedEnd(line) == "---") {
      matter.closed = true;
      break;
    }
    const auto column = line.find_first_not_of(' ');
    if (column == std::string_view::npos || line.find_first_not_of(" \t") == std::string_view::npos) continue;
    if (!keyColumn) keyColumn = column;
    if (column > *keyColumn && line[column] != '\t') {
      if (shown) matter.entries.emplace_back(line);
      continue;
    }
    if (column == *keyColumn && line[column] == '#') continue;
    const auto key = column == *keyColumn ? plainKey(line.substr(column)) : std::nullopt;
    shown = !key || !isAmong(harmlessFrontMatter, *key);
    if (shown) matter.entries.emplace_back(line);
  }
  return matter;
}

// The fingerprint of what a check didn't read: new at every check, so that
// no digest a trust recorded ever matches it.
constexpr std::string_view unreadMark = "unread:";

std::string unreadFingerprint() {
  std::random_device device;
  std::string fingerprint(unreadMark);
  for (int i = 0; i < 4; ++i) fingerprint += fmt::format("{:08x}", device());
  return fingerprint;
}

bool isUnreadSetting(const Setting& setting) { return setting.fingerprint.starts_with(unreadMark); }

// What one check may still read of the folder's files.
struct ReadBudget {
  std::int64_t left = ClaudeFolderSettings::readLimit;
  bool spent = false;  ///< a file needed more than was left
};

struct FileBytes {
  std::string text;  ///< the first bytes, at most shownBytes
  bool whole = true;
  bool ended = false;  ///< read to its end
  std::int64_t size = 0;
  std::string sha256;  ///< empty when its trust needs no digest
};

// Reads on to the end, or until `enough` says so of the text (checked at
// every piece) or `until` bytes are in, digesting every byte and keeping
// the first shownBytes. Every byte comes from the budget, which is spent,
// and the reading stopped, when the file holds more. False on a read error.
template <class Enough>
bool readOn(int fd, FileBytes& bytes, Sha256& digest, std::int64_t until, ReadBudget& budget, Enough enough) {
  char buffer[65536];
  // A first piece of a page: most files that need no trust show it there.
  std::int64_t piece = 4096;
  while (!bytes.ended && bytes.size < until && !enough(bytes)) {
    // One byte past what is left tells a file that holds more from one that ends there.
    const auto want = std::min({piece, until - bytes.size, budget.left + 1});
    piece = std::int64_t(sizeof buffer);
    const ssize_t n = ::read(fd, buffer, std::size_t(want));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      bytes.ended = true;
      break;
    }
    if (n > budget.left) {
      budget.spent = true;
      return true;
    }
    budget.left -= n;
    const std::string_view read(buffer, std::size_t(n));
    digest.update(read);
    const auto room = ClaudeFolderSettings::shownBytes - std::min(ClaudeFolderSettings::shownBytes, bytes.text.size());
    bytes.text.append(read.substr(0, room));
    bytes.size += n;
  }
  return true;
}

// The file as Claude Code would read it, its digest when `needsDigest` says
// its first bytes need trust; none when it can't be read. The first bytes
// are read until `headDone` says they settle whether it needs any. With the
// budget spent it is neither shown nor digested: a file that says it holds
// more than is left is not read on at all, as a sparse file says so
// without holding it.
template <class HeadDone, class NeedsDigest>
std::optional<FileBytes> readFileBytes(const fs::path& path, ReadBudget& budget, HeadDone headDone,
                                       NeedsDigest needsDigest) {
  struct stat status{};
  auto fd = openRegularFile(path, &status);
  if (!fd) return std::nullopt;
  FileBytes bytes;
  Sha256 digest;
  if (!readOn(fd->get(), bytes, digest, std::int64_t(ClaudeFolderSettings::shownBytes), budget, headDone))
    return std::nullopt;
  bytes.whole = bytes.ended && std::int64_t(bytes.text.size()) == bytes.size;
  if (budget.spent || !needsDigest(bytes)) return bytes;
  if (!bytes.ended && status.st_size - bytes.size > budget.left) {
    budget.spent = true;
    return bytes;
  }
  if (!readOn(fd->get(), bytes, digest, std::numeric_limits<std::int64_t>::max(), budget,
              [](const FileBytes&) { return false; }))
    return std::nullopt;
  if (budget.spent) return bytes;
  bytes.size = std::max<std::int64_t>(bytes.size, status.st_size);
  digest.update(fmt::format("size:{}", bytes.size));
  bytes.whole = std::int64_t(bytes.text.size()) == bytes.size;
  bytes.sha256 = digest.hexDigest();
  return bytes;
}

// A settings file is digested whole, whatever it holds.
std::optional<FileBytes> readSettingsFile(const fs::path& path, ReadBudget& budget) {
  const auto never = [](const FileBytes&) { return false; };
  return readFileBytes(path, budget, never, [](const FileBytes&) { return true; });
}

std::string tooLarge(std::int64_t size) {
  return fmt::format("a file of {} bytes, more than the {} KiB that Quarnel shows", size,
                     ClaudeFolderSettings::shownBytes / 1024);
}

void addSettingsFile(std::vector<Setting>& settings, const fs::path& folder, std::string_view name, ReadBudget& budget) {
  const auto bytes = readSettingsFile(folder / name, budget);
  if (!bytes || budget.spent || (bytes->whole && bytes->text.find_first_not_of(" \t\r\n") == std::string::npos))
    return;
  ListedEntries listed;
  if (!bytes->whole) {
    listed.add(tooLarge(bytes->size), "Claude Code reads all of this file, which is more than Quarnel shows");
  } else if (auto read = listedEntries(bytes->text)) {
    listed = std::move(*read);
  } else {
    // Unreadable here, so shown as it is: Claude Code may read it otherwise.
    for (const auto line : linesOf(bytes->text)) listed.entries.push_back(Utf8::repaired(line));
    listed.effects.push_back({"Claude Code may read this file, which isn't a JSON object to Quarnel, in its own way",
                              std::nullopt, std::nullopt});
  }
  if (listed.entries.empty()) return;
  Setting setting{"Claude Code settings", std::move(listed.entries), Setting::Form::entries, std::string(name), bytes->sha256};
  setting.effects = std::move(listed.effects);
  settings.push_back(std::move(setting));
}

bool definesOne(const DefinitionFolder& kind, const fs::path& file) {
  if (kind.skills) return asciiLower(file.filename().string()) == "skill.md";
  return asciiLower(file.extension().string()) == ".md";
}

// Whether the first bytes settle the front matter: the first line isn't
// the "---" that opens one, or it closed.
bool frontMatterSettled(const FileBytes& bytes) {
  std::string_view text = bytes.text;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto end = text.find('\n');
  if (end == std::string_view::npos) return false;
  auto first = text.substr(0, end);
  if (first.ends_with('\r')) first.remove_suffix(1);
  return trimmedEnd(first) != "---" || frontMatterOf(bytes.text).closed;
}

void addDefinitions(std::vector<Setting>& settings, const fs::path& folder, const DefinitionFolder& kind,
                    ReadBudget& budget) {
  std::error_code error;
  const auto top = folder / kind.path;
  if (!fs::is_directory(top, error)) return;
  std::vector<std::pair<std::string, Setting>> found;
  std::size_t seen = 0;
  auto it = fs::recursive_directory_iterator(
      top, fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (++seen > ClaudeFolderSettings::definitionLimit) {
      found.emplace_back("", Setting{std::string(kind.label) + "s",
                                     {fmt::format("more than {} entries, more than Quarnel looks through, so they "
                                                  "can't be trusted until there are fewer",
                                                  ClaudeFolderSettings::definitionLimit)},
                                     Setting::Form::entries, std::string(kind.path), unreadFingerprint()});
      break;
    }
    if (it.depth() >= definitionDepth) it.disable_recursion_pending();
    std::error_code kindError;
    if (!it->is_regular_file(kindError) || !definesOne(kind, it->path())) continue;
    // Front matter that runs on past what is shown may grant anything further on.
    const auto runsOn = [](const FileBytes& bytes, const FrontMatter& matter) {
      return !bytes.whole && matter.opened && !matter.closed;
    };
    const auto bytes = readFileBytes(it->path(), budget, frontMatterSettled, [&](const FileBytes& head) {
      const auto matter = frontMatterOf(head.text);
      return !matter.entries.empty() || runsOn(head, matter);
    });
    if (budget.spent) break;
    if (!bytes) continue;
    auto matter = frontMatterOf(bytes->text);
    if (runsOn(*bytes, matter)) matter.entries.push_back(tooLarge(bytes->size));
    if (matter.entries.empty()) continue;
    auto relative = it->path().lexically_relative(folder).generic_string();
    Setting setting{std::string(kind.label), std::move(matter.entries), Setting::Form::entries, relative, bytes->sha256};
    setting.effects.push_back({"Claude Code takes these lines of its front matter, which may let tools run without "
                               "asking you or add hooks",
                               std::nullopt, std::nullopt});
    found.emplace_back(relative, std::move(setting));
  }
  std::ranges::sort(found, {}, &std::pair<std::string, Setting>::first);
  for (auto& [path, setting] : found) settings.push_back(std::move(setting));
}

}  // namespace

std::optional<std::vector<std::string>> ClaudeFolderSettings::settingsEntries(std::string_view text) {
  auto listed = listedEntries(text);
  if (!listed) return std::nullopt;
  return std::move(listed->entries);
}

std::vector<std::string> ClaudeFolderSettings::frontMatterEntries(std::string_view text) {
  return frontMatterOf(text).entries;
}

std::vector<Setting> ClaudeFolderSettings::settingsNeedingTrust(const fs::path& folder) {
  std::vector<Setting> settings;
  ReadBudget budget;
  for (const auto name : settingsFiles)
    if (!budget.spent) addSettingsFile(settings, folder, name, budget);
  for (const auto& kind : definitionFolders)
    if (!budget.spent) addDefinitions(settings, folder, kind, budget);
  if (budget.spent)
    settings.push_back({"Claude Code files",
                        {fmt::format("more than {} MiB of settings, skills, agents and commands, more than Quarnel "
                                     "reads, so they can't be trusted until they are smaller",
                                     readLimit >> 20)},
                        Setting::Form::entries, ".claude", unreadFingerprint()});
  return settings;
}

bool ClaudeFolderSettings::isUnread(const Setting& setting) { return isUnreadSetting(setting); }

bool ClaudeFolderSettings::showSame(const std::vector<Setting>& a, const std::vector<Setting>& b) {
  return std::ranges::equal(a, b, [](const Setting& x, const Setting& y) {
    if (!isUnreadSetting(x) || !isUnreadSetting(y)) return x == y;
    return x.label == y.label && x.values == y.values && x.form == y.form && x.file == y.file;
  });
}

}  // namespace quarnel
