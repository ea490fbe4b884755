#include "project/ProjectTrust.hpp"

#include "project/ClaudeFolderSettings.hpp"
#include "project/OutsideArgument.hpp"
#include "support/Files.hpp"
#include "support/QuotedName.hpp"
#include "support/Sha256.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <span>

namespace quarnel {

namespace {

using TrustedProjects = std::map<std::string, std::string>;

enum class ValueKind { none, number, name };

struct AllowedOption {
  std::string_view name;  ///< with its dashes
  ValueKind value = ValueKind::none;
};

// Options that neither run a script nor name a file. A word that is on no
// list, an abbreviation that the tool would complete included, needs trust.
constexpr std::array yosysOptions{
    AllowedOption{"-abc9"},      AllowedOption{"-abc2"},    AllowedOption{"-noabc"},
    AllowedOption{"-dsp"},       AllowedOption{"-noflatten"}, AllowedOption{"-retime"},
    AllowedOption{"-nobram"},    AllowedOption{"-spram"},   AllowedOption{"-relut"},
    AllowedOption{"-nocarry"},   AllowedOption{"-nodffe"},  AllowedOption{"-dff"},
    AllowedOption{"-flowmap"},   AllowedOption{"-no-rw-check"},
    AllowedOption{"-device", ValueKind::name}, AllowedOption{"-dffe_min_ce_use", ValueKind::number},
};

constexpr std::array nextpnrOptions{
    AllowedOption{"-v"},
    AllowedOption{"--verbose"},
    AllowedOption{"-q"},
    AllowedOption{"--quiet"},
    AllowedOption{"-f"},
    AllowedOption{"--force"},
    AllowedOption{"-r"},
    AllowedOption{"--randomize-seed"},
    AllowedOption{"--debug"},
    AllowedOption{"--debug-placer"},
    AllowedOption{"--debug-router"},
    AllowedOption{"--seed", ValueKind::number},
    AllowedOption{"--freq", ValueKind::number},
    AllowedOption{"--threads", ValueKind::number},
    AllowedOption{"--placer", ValueKind::name},
    AllowedOption{"--router", ValueKind::name},
    AllowedOption{"--slack_redist_iter", ValueKind::number},
    AllowedOption{"--cstrweight", ValueKind::number},
    AllowedOption{"--starttemp", ValueKind::number},
    AllowedOption{"--placer-heap-alpha", ValueKind::number},
    AllowedOption{"--placer-heap-beta", ValueKind::number},
    AllowedOption{"--placer-heap-critexp", ValueKind::number},
    AllowedOption{"--placer-heap-timingweight", ValueKind::number},
    AllowedOption{"--placer-budgets"},
    AllowedOption{"--timing-allow-fail"},
    AllowedOption{"--ignore-loops"},
    AllowedOption{"--no-tmdriv"},
    AllowedOption{"--no-print-critical-path-source"},
    AllowedOption{"--parallel-refine"},
    AllowedOption{"--tmg-ripup"},
    AllowedOption{"--router2-tmg-ripup"},
    AllowedOption{"--promote-logic"},
    AllowedOption{"--no-promote-globals"},
    AllowedOption{"--opt-timing"},
    AllowedOption{"--pcf-allow-unconstrained"},
};

// The board and cable that the shipped boards' programmer entries name.
constexpr std::array openFPGALoaderOptions{
    AllowedOption{"-b", ValueKind::name},     AllowedOption{"--board", ValueKind::name},
    AllowedOption{"-c", ValueKind::name},     AllowedOption{"--cable", ValueKind::name},
    AllowedOption{"--freq", ValueKind::number}, AllowedOption{"--verify"},
    AllowedOption{"-v"},                      AllowedOption{"--verbose"},
};

std::span<const AllowedOption> optionsOf(ProjectTrust::Tool tool) {
  switch (tool) {
    case ProjectTrust::Tool::yosys: return yosysOptions;
    case ProjectTrust::Tool::nextpnr: return nextpnrOptions;
    case ProjectTrust::Tool::openFPGALoader: return openFPGALoaderOptions;
  }
  return {};
}

const AllowedOption* optionNamed(std::span<const AllowedOption> options, std::string_view name) {
  const auto found = std::ranges::find(options, name, &AllowedOption::name);
  return found == options.end() ? nullptr : &*found;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isNumber(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty() || !isDigit(text.front())) return false;
  bool point = false;
  for (const char c : text) {
    if (c == '.' && !point) point = true;
    else if (!isDigit(c)) return false;
  }
  return true;
}

// A name that can't be read as an option or a path: letters, digits, "_",
// and "-", "." or "+" after the first character.
bool isPlainName(std::string_view text) {
  if (text.empty()) return false;
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_';
  };
  if (!plain(text.front())) return false;
  return std::ranges::all_of(text, [&](char c) { return plain(c) || c == '-' || c == '.' || c == '+'; });
}

bool fits(ValueKind kind, std::string_view value) {
  switch (kind) {
    case ValueKind::none: return false;
    case ValueKind::number: return isNumber(value);
    case ValueKind::name: return isPlainName(value);
  }
  return false;
}

// Whether the words from `at` on start with allowed options; `at` moves
// past what one option took.
bool takesAllowedOption(ProjectTrust::Tool tool, const std::vector<std::string_view>& words, std::size_t& at) {
  const auto options = optionsOf(tool);
  const std::string_view word = words[at++];
  const auto valueAfter = [&](const AllowedOption& option, std::string_view adjacent) {
    if (option.value == ValueKind::none) return adjacent.empty();
    if (!adjacent.empty()) return fits(option.value, adjacent);
    return at < words.size() && fits(option.value, words[at++]);
  };
  // yosys's commands take their options as whole words only.
  if (tool == ProjectTrust::Tool::yosys) {
    const auto* option = optionNamed(options, word);
    return option && valueAfter(*option, {});
  }
  if (word.starts_with("--")) {
    const auto equals = word.find('=');
    const auto* option = optionNamed(options, word.substr(0, equals));
    if (!option) return false;
    if (equals == std::string_view::npos) return valueAfter(*option, {});
    return option->value != ValueKind::none && fits(option->value, word.substr(equals + 1));
  }
  if (word.size() < 2 || word.front() != '-') return false;
  // A group of short options: each letter is an option, and the first
  // that takes a value takes the rest of the group (or the next word).
  for (std::size_t i = 1; i < word.size(); ++i) {
    const char letter[] = {'-', word[i]};
    const auto* option = optionNamed(options, std::string_view(letter, 2));
    if (!option) return false;
    if (option->value != ValueKind::none) return valueAfter(*option, word.substr(i + 1));
  }
  return true;
}

bool isCOrCPlusPlus(std::string_view pattern) {
  const auto dot = pattern.rfind('.');
  if (dot == std::string_view::npos) return false;
  static constexpr std::array extensions{"c", "cc", "cpp", "cxx", "c++", "h", "hh", "hpp", "hxx"};
  const auto extension = pattern.substr(dot + 1);
  return std::ranges::any_of(extensions, [&](std::string_view known) { return extension == known; });
}

void addSimulation(std::vector<ProjectTrust::Setting>& settings, const SimulationSettings& simulation) {
  // Icarus reads the testbenches as Verilog: the design's own, run in its
  // simulator. Any other simulator may compile them into a program.
  const bool icarus = simulation.tool == "iverilog";
  if (!icarus) settings.push_back({"Simulator", {simulation.tool}});
  std::vector<std::string> compiled;
  for (const auto& pattern : simulation.testbenches)
    if (!icarus || isCOrCPlusPlus(pattern)) compiled.push_back(pattern);
  if (!compiled.empty()) settings.push_back({"Testbenches compiled by the simulator", std::move(compiled)});
  if (!icarus && !simulation.sources.empty()) settings.push_back({"Simulation models", simulation.sources});
}

void addProgrammer(std::vector<ProjectTrust::Setting>& settings, const ProgrammerSettings& programmer) {
  const bool openFPGALoader = programmer.tool == "openFPGALoader";
  if (!ProgrammerSettings::isKnownTool(programmer.tool)) settings.push_back({"Programmer tool", {programmer.tool}});
  const bool argumentsAllowed =
      openFPGALoader ? ProjectTrust::allowsArguments(ProjectTrust::Tool::openFPGALoader, programmer.args)
                     : programmer.args.empty();
  if (!argumentsAllowed) settings.push_back({"Programmer arguments", programmer.args});
  if (programmer.cable && !isPlainName(*programmer.cable)) settings.push_back({"Programmer cable", {*programmer.cable}});
  if (programmer.usbSerial && !isPlainName(*programmer.usbSerial))
    settings.push_back({"Programmer USB serial", {*programmer.usbSerial}});
}

std::string lowerFirst(std::string text) {
  if (!text.empty() && text.front() >= 'A' && text.front() <= 'Z') text.front() = char(text.front() - 'A' + 'a');
  return text;
}

// A value as shown: control characters as "\xNN"; quoted, as a shell
// would show it, when it must read as one word.
std::string shownValue(std::string_view value, bool quoted) {
  std::string shown;
  if (quoted) shown += '"';
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f)
      shown += fmt::format("\\x{:02x}", byte);
    else if (quoted && (c == '"' || c == '\\'))
      shown += std::string("\\") + c;
    else
      shown += c;
  }
  if (quoted) shown += '"';
  return shown;
}

// "build this project", as "Quarnel doesn't … until you trust it" reads.
std::string_view whatIsRefused(ProjectTrust::Action action) {
  using enum ProjectTrust::Action;
  switch (action) {
    case build: return "build this project";
    case seedSweep: return "run a seed sweep of this project";
    case packSeed: return "pack a seed of this project's sweep";
    case simulation: return "simulate this project";
    case programming: return "program a board from this project";
  }
  return "run tools for this project";
}

// The value a sentence quotes, once: the words bare, separated by blanks,
// or a file's first entry; never megabytes of it.
std::string quotedValue(const ProjectTrust::Setting& setting) {
  std::string line;
  for (const auto& value : setting.values) {
    if (line.size() > quotedNameBytes) break;
    if (!line.empty()) line += ' ';
    line += shownValue(std::string_view(value).substr(0, quotedNameBytes + 1), false);
    if (setting.form == ProjectTrust::Setting::Form::entries) break;
  }
  return quotedName(line);
}

// "its project file sets the place-and-route arguments (nextpnr) to
// “--pre-pack hook.py”", and how many others wait beside it.
std::string firstSetting(const std::vector<ProjectTrust::Setting>& untrusted) {
  const auto& first = untrusted.front();
  const auto named = first.file ? fmt::format("its {} holds {}", shownPath(*first.file), quotedValue(first))
                                : fmt::format("its project file sets the {} to {}", lowerFirst(first.label), quotedValue(first));
  const auto others = untrusted.size() - 1;
  if (others == 0) return named;
  return fmt::format("{}, and {} wait{} too", named,
                     others == 1 ? std::string("one other setting") : fmt::format("{} other settings", others),
                     others == 1 ? "s" : "");
}

}  // namespace

std::string ProjectTrust::Setting::text() const {
  std::string line;
  for (const auto& value : values) {
    if (!line.empty()) line += form == Form::words ? " " : "; ";
    // A word with a blank in it is one argument all the same.
    const bool quoted = form == Form::words && (value.empty() || value.find_first_of(" \t\"'") != std::string::npos);
    line += shownValue(value, quoted);
  }
  return line;
}

std::vector<std::string> ProjectTrust::Setting::lines() const {
  if (form == Form::words) return {text()};
  std::vector<std::string> shown;
  for (const auto& value : values) shown.push_back(shownValue(value, false));
  return shown;
}

bool ProjectTrust::allowsArguments(Tool tool, const std::vector<std::string>& arguments) {
  std::vector<std::string_view> words;
  for (const auto& argument : arguments) std::ranges::move(OutsideArgument::words(argument), std::back_inserter(words));
  for (std::size_t at = 0; at < words.size();)
    if (!takesAllowedOption(tool, words, at)) return false;
  return true;
}

std::vector<ProjectTrust::Setting> ProjectTrust::settingsNeedingTrust(const Project& project) {
  std::vector<Setting> settings;
  const auto& flow = project.flow;
  if (!allowsArguments(Tool::yosys, flow.yosys.extraArgs))
    settings.push_back({"Synthesis arguments (yosys)", flow.yosys.extraArgs});
  if (!allowsArguments(Tool::nextpnr, flow.nextpnr.extraArgs))
    settings.push_back({"Place-and-route arguments (nextpnr)", flow.nextpnr.extraArgs});
  if (project.simulation) addSimulation(settings, *project.simulation);
  if (project.programmer) addProgrammer(settings, *project.programmer);
  return settings;
}

std::vector<ProjectTrust::Setting> ProjectTrust::settingsNeedingTrust(const std::filesystem::path& projectFile,
                                                                     const Project& project) {
  auto settings = settingsNeedingTrust(project);
  std::ranges::move(ClaudeFolderSettings::settingsNeedingTrust(projectFile.parent_path()), std::back_inserter(settings));
  return settings;
}

std::string ProjectTrust::digest(const std::vector<Setting>& settings) {
  // Every piece with its length before it, so that no two lists read alike;
  // a project file's settings digest as they did before folders had any.
  Sha256 sha;
  const auto piece = [&](std::string_view text) {
    sha.update(std::to_string(text.size()) + ":");
    sha.update(text);
  };
  for (const auto& setting : settings) {
    piece(setting.label);
    sha.update(std::to_string(setting.values.size()) + ";");
    for (const auto& value : setting.values) piece(value);
    if (setting.file) {
      sha.update("file;");
      piece(*setting.file);
    }
    if (!setting.fingerprint.empty()) {
      sha.update("fingerprint;");
      piece(setting.fingerprint);
    }
  }
  return sha.hexDigest();
}

std::vector<ProjectTrust::Setting> ProjectTrust::untrusted(const std::filesystem::path& path,
                                                           std::vector<Setting> settings) const {
  if (settings.empty() || !store_) return settings;
  const auto trusted = store_->get<TrustedProjects>(std::string(settingsKey)).value_or(TrustedProjects{});
  const auto entry = trusted.find(canonicalPath(path));
  if (entry != trusted.end() && entry->second == digest(settings)) return {};
  return settings;
}

std::vector<ProjectTrust::Setting> ProjectTrust::untrustedSettings(const std::filesystem::path& projectFile,
                                                                   const Project& project) const {
  return untrusted(projectFile, settingsNeedingTrust(projectFile, project));
}

std::vector<ProjectTrust::Setting> ProjectTrust::untrustedSettings(const std::filesystem::path& folder) const {
  return untrusted(folder, ClaudeFolderSettings::settingsNeedingTrust(folder));
}

bool ProjectTrust::trust(const std::filesystem::path& path, const std::vector<Setting>& shown) {
  if (!store_) return false;
  // A project that needs no trust leaves no entry; one that needed it
  // before keeps its last digest, should those settings come back.
  if (shown.empty()) return true;
  auto trusted = store_->get<TrustedProjects>(std::string(settingsKey)).value_or(TrustedProjects{});
  trusted[canonicalPath(path)] = digest(shown);
  return store_->set(std::string(settingsKey), trusted);
}

bool ProjectTrust::trustChange(const std::filesystem::path& projectFile, const Project& before, const Project& after) {
  // Judged afresh: the folder may have changed since the window last looked.
  if (!untrustedSettings(projectFile, before).empty()) return false;
  return trust(projectFile, settingsNeedingTrust(projectFile, after));
}

bool ProjectTrust::trustNewProject(const std::filesystem::path& projectFile, const Project& project) {
  if (!untrustedSettings(projectFile.parent_path()).empty()) return false;
  return trust(projectFile, settingsNeedingTrust(projectFile, project));
}

std::string ProjectTrust::refusal(Action action, const std::vector<Setting>& untrusted, bool byAgent) {
  const std::string refused = fmt::format("Quarnel doesn't {}{} until you trust it", whatIsRefused(action),
                                          byAgent ? " for the agent" : "");
  if (untrusted.empty())
    return refused + ": choose Trust Project in the banner at the top of the window if you do.";
  return fmt::format("{}: {}; if you trust {}, choose Trust Project in the banner at the top of the window{}.", refused,
                     firstSetting(untrusted), untrusted.size() == 1 ? "that" : "them",
                     untrusted.size() == 1 ? "" : ", which lists them all");
}

std::string ProjectTrust::agentRefusal(Action action, const std::vector<Setting>& untrusted) {
  const std::string refused = fmt::format("Quarnel doesn't {} until the user trusts it", whatIsRefused(action));
  const std::string because = untrusted.empty() ? std::string() : ": " + firstSetting(untrusted);
  return fmt::format("{}{}; an agent can't trust a project, so ask the user to check the banner at the top of the "
                     "project's window in Quarnel and choose Trust Project.",
                     refused, because);
}

std::string ProjectTrust::withheldAgentSettings(const std::vector<Setting>& untrusted) {
  const auto claude = std::ranges::find_if(untrusted, [](const Setting& s) { return s.file.has_value(); });
  return fmt::format("Claude Code runs here without this project's own settings, skills and CLAUDE.md until you choose "
                     "Trust Project in the banner at the top of the window{}.",
                     claude == untrusted.end() ? "" : fmt::format(", which lists what {} holds", shownPath(*claude->file)));
}

}  // namespace quarnel
