#include "project/ProjectTrust.hpp"

#include "project/OutsideArgument.hpp"
#include "support/Files.hpp"
#include "support/Sha256.hpp"
#include "support/Utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <span>

namespace quarnel {

namespace {

// The refusal names the first setting, never megabytes of it.
constexpr std::size_t quotedSettingBytes = 120;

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

// "sets the place-and-route arguments (nextpnr) to “--pre-pack hook.py” and
// 2 other settings"
std::string whatItSets(const std::vector<ProjectTrust::Setting>& untrusted) {
  if (untrusted.empty()) return "sets nothing that needs trust";
  const auto& first = untrusted.front();
  std::string text = fmt::format("sets {} to \u201c{}\u201d", lowerFirst(first.label),
                                 Utf8::shortened(first.text(), quotedSettingBytes));
  if (untrusted.size() == 2) text += " and one other setting";
  if (untrusted.size() > 2) text += fmt::format(" and {} other settings", untrusted.size() - 1);
  return text;
}

}  // namespace

std::string ProjectTrust::Setting::text() const {
  std::string line;
  for (const auto& value : values) {
    if (!line.empty()) line += ' ';
    // A value with a blank in it is one argument all the same: quoted, as a shell would show it.
    const bool quoted = value.empty() || value.find_first_of(" \t\"'") != std::string::npos;
    if (quoted) line += '"';
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7f)
        line += fmt::format("\\x{:02x}", byte);
      else if (quoted && (c == '"' || c == '\\'))
        line += std::string("\\") + c;
      else
        line += c;
    }
    if (quoted) line += '"';
  }
  return line;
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

std::string ProjectTrust::digest(const std::vector<Setting>& settings) {
  // Every piece with its length before it, so that no two lists read alike.
  Sha256 sha;
  const auto piece = [&](std::string_view text) {
    sha.update(std::to_string(text.size()) + ":");
    sha.update(text);
  };
  for (const auto& setting : settings) {
    piece(setting.label);
    sha.update(std::to_string(setting.values.size()) + ";");
    for (const auto& value : setting.values) piece(value);
  }
  return sha.hexDigest();
}

std::vector<ProjectTrust::Setting> ProjectTrust::untrustedSettings(const std::filesystem::path& projectFile,
                                                                   const Project& project) const {
  auto settings = settingsNeedingTrust(project);
  if (settings.empty() || !store_) return settings;
  const auto trusted = store_->get<TrustedProjects>(std::string(settingsKey)).value_or(TrustedProjects{});
  const auto entry = trusted.find(canonicalPath(projectFile));
  if (entry != trusted.end() && entry->second == digest(settings)) return {};
  return settings;
}

bool ProjectTrust::trust(const std::filesystem::path& projectFile, const Project& project) {
  if (!store_) return false;
  const auto settings = settingsNeedingTrust(project);
  // A project that needs no trust leaves no entry; one that needed it
  // before keeps its last digest, should those settings come back.
  if (settings.empty()) return true;
  auto trusted = store_->get<TrustedProjects>(std::string(settingsKey)).value_or(TrustedProjects{});
  trusted[canonicalPath(projectFile)] = digest(settings);
  return store_->set(std::string(settingsKey), trusted);
}

std::string ProjectTrust::refusal(std::string_view action, const std::vector<Setting>& untrusted) {
  return fmt::format("{} waits for you to trust this project, which {}: check them in the banner at the top of the "
                     "window and choose Trust Project if you do.",
                     action, whatItSets(untrusted));
}

std::string ProjectTrust::agentRefusal(std::string_view action, const std::vector<Setting>& untrusted) {
  return fmt::format("{} waits for the user to trust this project, which {}; an agent can't trust a project, so ask "
                     "the user to open it in Quarnel, check the banner at the top of its window and choose Trust "
                     "Project.",
                     action, whatItSets(untrusted));
}

}  // namespace quarnel
