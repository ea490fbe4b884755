/*
 * Each option is read from the store and checked by itself, so one unusable value costs its own
 * field and leaves the others as read. Saving writes the same keys back, and an option that isn't
 * set has its key removed, which load then reads as unset again. Splitting typed text into
 * commands is separate and never touches the store.
 */
#include "agent/AgentSettings.hpp"

#include "support/SettingsStore.hpp"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace quarnel {

namespace {

std::optional<std::string> stringAt(const SettingsStore& store, const std::string& key) {
  const auto value = store.value(key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// The match is exact and case-sensitive: "opus" passes for the model, while "Opus" is dropped as
// if nothing were stored.
std::optional<std::string> oneOf(std::optional<std::string> value, std::initializer_list<std::string_view> names) {
  if (value && std::ranges::find(names, *value) != names.end()) return value;
  return std::nullopt;
}

void setOrRemove(SettingsStore& store, const std::string& key, const std::optional<std::string>& value) {
  if (value) store.setValue(key, *value);
  else store.remove(key);
}

}  // namespace

std::vector<std::string> AgentSettings::defaultAllowlist() {
  return {"git status", "git diff", "git log", "ls", "yosys -V", "nextpnr-ice40 --version"};
}

std::vector<std::string> AgentSettings::allowlistFromText(std::string_view text) {
  std::vector<std::string> commands;
  // Blank pieces stop here, which also makes CR LF harmless: it counts as two breaks with an empty
  // piece between them.
  const auto keep = [&](std::string_view piece) {
    const auto first = piece.find_first_not_of(" \t");
    if (first == std::string_view::npos) return;
    const auto last = piece.find_last_not_of(" \t");
    commands.emplace_back(piece.substr(first, last - first + 1));
  };
  std::size_t start = 0;
  // The index moves by bytes, and `start` marks where the current command began. "ls\r\n git diff"
  // gives "ls", an empty piece that is dropped, and "git diff".
  for (std::size_t i = 0; i < text.size();) {
    // LF, VT, FF, CR; NEL (C2 85); LS and PS (E2 80 A8/A9).
    std::size_t length = 0;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x0A && c <= 0x0D) length = 1;
    else if (text.substr(i, 2) == "\xC2\x85") length = 2;
    else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") length = 3;
    if (length == 0) {
      ++i;
      continue;
    }
    keep(text.substr(start, i - start));
    i += length;
    start = i;
  }
  // The last command usually has no line break after it, so the loop alone would lose it.
  keep(text.substr(start));
  return commands;
}

AgentSettings AgentSettings::load(const SettingsStore& store) {
  AgentSettings settings;
  settings.claudePath = stringAt(store, "agent.claudePath");
  settings.model = oneOf(stringAt(store, "agent.model"), {"opus", "sonnet", "haiku", "fable"});
  settings.effort = oneOf(stringAt(store, "agent.effort"), {"low", "medium", "high", "max"});
  if (stringAt(store, "agent.editPolicy") == "autoWithCheckpoint") settings.editPolicy = EditPolicy::autoWithCheckpoint;
  // The list is taken whole or not at all: one entry that isn't a string keeps the defaults. An
  // empty array passes the check, so a user who cleared the list doesn't get the defaults back.
  if (const auto list = store.value("agent.bashAllowlist");
      list && list->is_array() && std::ranges::all_of(*list, [](const Json& entry) { return entry.is_string(); }))
    settings.bashAllowlist = list->get<std::vector<std::string>>();
  return settings;
}

void AgentSettings::save(SettingsStore& store) const {
  setOrRemove(store, "agent.claudePath", claudePath);
  setOrRemove(store, "agent.model", model);
  setOrRemove(store, "agent.effort", effort);
  store.setValue("agent.editPolicy", editPolicy == EditPolicy::ask ? "ask" : "autoWithCheckpoint");
  store.setValue("agent.bashAllowlist", Json(bashAllowlist));
}

}  // namespace quarnel
