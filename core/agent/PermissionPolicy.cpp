/*
 * Decides whether a tool call must be put to the user: decide returns true to ask and false to let
 * it run. It goes from the tool's name to the session's grants and then, for edits and shell
 * commands, to the path or command text. grant builds the value that decide later looks up, so the
 * two must classify tools and trim commands alike. Path checks resolve links first, and the shell
 * check accepts only commands simple enough to split at blanks.
 */
#include "agent/PermissionPolicy.hpp"

#include "support/TextLines.hpp"

#include <algorithm>
#include <array>
#include <system_error>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view toolPrefix = "mcp__quarnel__";

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::ranges::find(names, name) != names.end();
}

bool isApprovalTool(std::string_view name) {
  if (!name.starts_with(toolPrefix)) return false;
  return isOneOf(name.substr(toolPrefix.size()),
                 {"pin_states", "add_core", "la_arm", "la_read", "pin_assign", "clock_setup", "memory_setup",
                  "fifo_setup", "filter_setup", "image_rom", "font_rom", "vin_set", "hdmi_capture", "serial",
                  "hid_input", "hdmi_audio"});
}

bool isEditTool(std::string_view name) { return isOneOf(name, {"Edit", "MultiEdit", "Write", "NotebookEdit"}); }

// Options that only change what an allowlisted command shows. Anything
// else after the prefix (git's --output=, --ext-diff, -c, ...) is asked
// about, since it can write files or run programs.
struct AllowedOptions {
  // Must equal an allowlist line exactly. An allowlist line without a row here still matches, but
  // no option may follow it.
  std::string_view entry;
  std::vector<std::string_view> exact;
  // The "=" is part of most of these, so the value has to be in the same word. "-U" accepts "-U5".
  std::vector<std::string_view> prefixes;
  bool letterFlags = false;  ///< any "-abc" made of letters and digits
};

const std::vector<AllowedOptions>& allowedOptions() {
  static const std::vector<AllowedOptions> table{
      {"git status", {"-s", "--short", "-b", "--branch", "--porcelain", "--long", "-uno", "-unormal", "-uall",
                      "--ignored", "--no-color", "--"}, {}},
      {"git diff", {"--stat", "--numstat", "--shortstat", "--name-only", "--name-status", "--cached", "--staged",
                    "-w", "--ignore-all-space", "--no-color", "--no-ext-diff", "--check", "--"}, {"-U"}},
      {"git log", {"--oneline", "--stat", "--graph", "--decorate", "--all", "--no-color", "-p", "--patch",
                   "--name-only", "--name-status", "--no-ext-diff", "--reverse", "--"},
       {"-n", "--max-count=", "--format=", "--pretty=", "--since=", "--until=", "--author="}},
      {"ls", {"--"}, {}, true},
  };
  return table;
}

bool optionAllowed(std::string_view entry, std::string_view option) {
  const auto found = std::ranges::find(allowedOptions(), entry, &AllowedOptions::entry);
  if (found == allowedOptions().end()) return false;
  if (std::ranges::find(found->exact, option) != found->exact.end()) return true;
  if (std::ranges::any_of(found->prefixes, [&](std::string_view prefix) { return option.starts_with(prefix); }))
    return true;
  // Lets "ls -la" through while "ls --color" fails on its second dash and a lone "-" on its
  // length.
  if (found->letterFlags && option.size() > 1 && option[0] == '-' && option[1] != '-')
    return std::ranges::all_of(option.substr(1), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
  // A short count such as git log's "-5".
  return option.size() > 1 && option[0] == '-' &&
         std::ranges::all_of(option.substr(1), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
         entry == "git log";
}

bool hasDotComponent(const fs::path& relative) {
  return std::ranges::any_of(relative, [](const fs::path& part) {
    const auto name = part.string();
    return !name.empty() && name[0] == '.';
  });
}

// canonical needs an existing path; otherwise the path is only tidied as text. The trailing slash
// goes so that both forms compare alike, except for "/" itself.
fs::path resolvedOrNormal(const fs::path& path) {
  std::error_code error;
  auto real = fs::canonical(path, error);
  if (!error) return real;
  auto text = path.lexically_normal().string();
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

}  // namespace

bool PermissionPolicy::decide(std::string_view toolName, const JSONValue& input) const {
  auto granted = [&](Grant grant) { return sessionGrants.contains(grant); };
  // Comes before the Everything grant because these tools exist to get an answer from the user.
  if (isOneOf(toolName, {"AskUserQuestion", "ExitPlanMode"})) return true;
  if (toolName == "mcp__quarnel__program_device") return false;
  if (granted({Grant::Everything{}})) return false;
  if (isApprovalTool(toolName)) return !granted({Grant::Tool{std::string(toolName)}});
  if (toolName.starts_with(toolPrefix)) return false;
  if (isEditTool(toolName)) {
    const auto path = editPath(input);
    // Tested before policy and grants: an edit outside the project, or below a name starting with
    // a dot, is asked about even when file edits are granted.
    if (!path || !isFreelyEditable(*path)) return true;
    return !(editPolicy == AgentSettings::EditPolicy::autoWithCheckpoint || granted({Grant::FileEdits{}}));
  }
  if (toolName == "Bash") {
    const auto command = input.member("command");
    const auto text = command ? command->stringValue() : std::nullopt;
    if (!text) return true;
    // A grant holds the trimmed text, so "make test " matches one given for "make test". The match
    // is on the whole command, not its beginning.
    const auto trimmed = trimmedOfBlanks(*text);
    if (trimmed.empty()) return true;
    return !(granted({Grant::ShellCommand{trimmed}}) || shellCommandAllowed(trimmed));
  }
  return !granted({Grant::Tool{std::string(toolName)}});
}

PermissionPolicy::Grant PermissionPolicy::grant(std::string_view toolName, const JSONValue& input) {
  if (isEditTool(toolName)) return {Grant::FileEdits{}};
  if (toolName == "Bash") {
    const auto command = input.member("command");
    if (auto text = command ? command->stringValue() : std::nullopt) return {Grant::ShellCommand{trimmedOfBlanks(*text)}};
  }
  // Also reached by a Bash call without a command text; decide never looks up a Tool grant for
  // Bash, so such a grant changes nothing there.
  return {Grant::Tool{std::string(toolName)}};
}

std::optional<std::string> PermissionPolicy::editPath(const JSONValue& input) {
  for (const auto* key : {"file_path", "notebook_path"}) {
    const auto value = input.member(key);
    if (auto text = value ? value->stringValue() : std::nullopt) return text;
  }
  return std::nullopt;
}

// Gives the path a write would really reach, even when its last parts do not exist yet. For
// "src/new/a.txt" with only src present, the walk collects "a.txt" and "new", resolves src through
// its links, and appends both in reverse order.
std::optional<fs::path> PermissionPolicy::resolved(std::string_view path) const {
  fs::path full = path.starts_with('/') ? fs::path(path) : projectRoot / fs::path(path);
  // Refused before any resolving, since ".." after a symbolic link leads somewhere other than the
  // text suggests.
  if (std::ranges::any_of(full, [](const fs::path& part) { return part == ".."; })) return std::nullopt;
  // Walk up to the nearest existing folder; a missing name that is a
  // dangling symbolic link would be followed by the write, so it is refused.
  std::vector<fs::path> missing;
  std::error_code error;
  while (full.has_relative_path() && !fs::exists(full, error)) {
    if (fs::is_symlink(fs::symlink_status(full, error))) return std::nullopt;
    missing.push_back(full.filename());
    full = full.parent_path();
  }
  auto result = resolvedOrNormal(full);
  for (auto name = missing.rbegin(); name != missing.rend(); ++name)
    if (!name->empty()) result /= *name;
  return result;
}

bool PermissionPolicy::isInsideProject(std::string_view path) const {
  const auto root = resolvedOrNormal(projectRoot).string();
  const auto target = resolved(path);
  // The added "/" keeps "/work/app2" from passing as inside "/work/app", and the root itself does
  // not count as inside.
  return target && target->string().starts_with(root + "/") && target->string().size() > root.size() + 1;
}

bool PermissionPolicy::isFreelyEditable(std::string_view path) const {
  if (!isInsideProject(path)) return false;
  // The dereference relies on the check above having resolved the same path. Only the part below
  // the root is examined, so a project kept under a dot folder remains editable.
  return !hasDotComponent(resolved(path)->lexically_relative(resolvedOrNormal(projectRoot)));
}

// Splits a command at spaces and tabs, or gives nothing if it holds any character a shell might
// interpret. Quotes are refused too, which is why plain splitting matches the shell's own words.
std::optional<std::vector<std::string>> PermissionPolicy::plainWords(std::string_view command) {
  static constexpr std::string_view refused = ";&|`$<>()'\"\\*?[]{}~#!\n\r";
  if (command.find_first_of(refused) != std::string_view::npos) return std::nullopt;
  std::vector<std::string> words;
  std::string word;
  for (char c : command) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::exchange(word, {}));
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Tries each allowlist line in turn. For "git log -5 src" and the entry "git log", two words
// follow: "-5" passes as a short count and "src" is skipped as an operand.
bool PermissionPolicy::shellCommandAllowed(std::string_view command) const {
  const auto words = plainWords(command);
  if (!words) return false;
  for (const auto& line : shellAllowlist) {
    const auto entry = trimmedOfBlanks(line);
    if (entry.empty()) continue;
    // The text test keeps the old meaning (one space after the entry);
    // the word test then judges what follows it.
    if (command != entry && !command.starts_with(entry + " ")) continue;
    const auto entryWords = plainWords(entry);
    // The size test keeps the start of the loop below within the word list.
    if (!entryWords || entryWords->size() > words->size()) continue;
    bool afterSeparator = false;
    bool allowed = true;
    for (auto word = words->begin() + std::ptrdiff_t(entryWords->size()); word != words->end(); ++word) {
      if (afterSeparator || !word->starts_with('-')) continue;
      if (!optionAllowed(entry, *word)) allowed = false;
      // Set after "--" has itself been checked as an option; later words are operands even with a
      // leading dash.
      if (*word == "--") afterSeparator = true;
    }
    // A refused option rules out only this entry; a longer one that already includes the option
    // may still match.
    if (allowed) return true;
  }
  return false;
}

}  // namespace quarnel
