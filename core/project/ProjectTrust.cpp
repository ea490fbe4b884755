#include "project/ProjectTrust.hpp"

#include "project/ClaudeFolderSettings.hpp"
#include "project/OutsideArgument.hpp"
#include "project/PathGlob.hpp"
#include "project/ProjectLayout.hpp"
#include "support/Files.hpp"
#include "support/FolderIdentity.hpp"
#include "support/LineDiff.hpp"
#include "support/ListText.hpp"
#include "support/QuotedName.hpp"
#include "support/RelativePath.hpp"
#include "support/Sha256.hpp"
#include "support/Utf8.hpp"
#include "support/VisibleText.hpp"
#include "tools/WriteWall.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <map>
#include <set>
#include <ostream>

namespace quarnel {

namespace {

using TrustedProjects = std::map<std::string, std::string>;
using OwnersChoices = std::map<std::string, std::vector<std::string>>;
/// What was trusted at one path: "setting:<identity>" to the digest of its
/// values, "file:<identity>\n<name>" to a named file's place and bytes.
using TrustedDetails = std::map<std::string, std::string>;
using Setting = ProjectTrust::Setting;
using NamedFile = Setting::NamedFile;

/// A setting as listed, with what to look at for the files it names.
struct ListedSetting {
  Setting setting;
  std::vector<ToolOptions::Word> words;
  std::optional<std::string> program;
  /// The simulation's files that its patterns match, of these lists; or
  /// every file a simulation compiles or includes, shown as one set.
  enum class Matches { none, testbenches, models, simulated } matches = Matches::none;
};

bool isCOrCPlusPlus(std::string_view pattern) {
  const auto dot = pattern.rfind('.');
  if (dot == std::string_view::npos) return false;
  static constexpr std::array extensions{"c", "cc", "cpp", "cxx", "c++", "h", "hh", "hpp", "hxx"};
  const auto extension = pattern.substr(dot + 1);
  return std::ranges::any_of(extensions, [&](std::string_view known) { return extension == known; });
}

std::string visible(std::string_view text) { return shownPath(VisibleText::escaped(text)); }
std::string quotedVisible(std::string_view text) { return quotedName(VisibleText::escaped(text)); }

ListedSetting readArguments(std::string label, ToolOptions::Tool tool, std::string_view name,
                     const std::vector<std::string>& arguments) {
  auto reading = ToolOptions::read(tool, name, arguments);
  ListedSetting listed{{std::move(label), arguments}};
  listed.setting.word = std::move(reading.firstNeedingTrust);
  listed.setting.effects = std::move(reading.effects);
  listed.words = std::move(reading.words);
  return listed;
}

ListedSetting plainValue(std::string label, const std::string& value, std::string effect) {
  ListedSetting listed{{std::move(label), {value}}};
  listed.setting.effects.push_back({std::move(effect), value, std::nullopt});
  listed.words.push_back({value, ToolOptions::Role::plain});
  return listed;
}

ListedSetting patterns(std::string label, std::vector<std::string> patterns, std::string_view simulator, std::string_view what,
                ListedSetting::Matches matches) {
  ListedSetting listed{{std::move(label), patterns}};
  for (const auto& pattern : patterns)
    listed.setting.effects.push_back(
        {fmt::format("{} compiles the {} that {} matches", visible(simulator), what, quotedVisible(pattern)),
         std::nullopt, std::nullopt});
  listed.matches = matches;
  return listed;
}

// A setting of testbench patterns that covers every file they match, one
// sentence a pattern (`effect` quotes it).
ListedSetting testbenchesThat(std::string label, const std::vector<std::string>& patterns,
                              fmt::format_string<std::string> effect) {
  ListedSetting setting{{std::move(label), patterns}};
  for (const auto& pattern : patterns)
    setting.setting.effects.push_back({fmt::format(effect, quotedVisible(pattern)), std::nullopt, std::nullopt});
  setting.matches = ListedSetting::Matches::testbenches;
  return setting;
}

void addSimulation(std::vector<ListedSetting>& listed, const SimulationSettings& simulation) {
  // Icarus reads the testbenches as Verilog: the design's own, run in its
  // simulator. Any other simulator may compile them into a program.
  const bool icarus = simulation.tool == "iverilog";
  if (!icarus) {
    ListedSetting simulator{{"Simulator", {simulation.tool}}};
    simulator.setting.effects.push_back(
        {fmt::format("Quarnel simulates with the program {}, which may compile the testbenches into a program and "
                     "run it",
                     quotedVisible(simulation.tool)),
         simulation.tool, std::nullopt});
    simulator.program = simulation.tool;
    listed.push_back(std::move(simulator));
  }
  std::vector<std::string> compiled;
  for (const auto& pattern : simulation.testbenches)
    if (!icarus || isCOrCPlusPlus(pattern)) compiled.push_back(pattern);
  if (!compiled.empty())
    listed.push_back(patterns("Testbenches compiled by the simulator", std::move(compiled), simulation.tool,
                              "testbench files", ListedSetting::Matches::testbenches));
  // Where the kernel keeps no wall, a testbench's writes go wherever its
  // user may write: Icarus's too wait for the user.
  std::vector<std::string> unwalled;
  for (const auto& pattern : simulation.testbenches)
    if (icarus && !isCOrCPlusPlus(pattern) && !WriteWall::enforced()) unwalled.push_back(pattern);
  if (!unwalled.empty())
    listed.push_back(testbenchesThat("Testbenches run without a write wall", unwalled,
                                     "Icarus Verilog runs the testbench files that {} matches, and this system's kernel "
                                     "keeps no wall around what they write"));
  if (!icarus && !simulation.sources.empty())
    listed.push_back(patterns("Simulation models", simulation.sources, simulation.tool, "models",
                              ListedSetting::Matches::models));
  // Their writes reach every folder of the project, and the design and
  // what it includes run in the same simulation as the testbenches: the
  // trust covers all of them as they are, and one added or changed asks again.
  if (simulation.testbenchesWriteFolders && !simulation.testbenches.empty()) {
    auto writing = testbenchesThat(std::string(ProjectTrust::testbenchesWritingLabel), simulation.testbenches,
                                   "The testbench files that {} matches may write in the project's folders, not only "
                                   "in build/ and the data files they name");
    writing.matches = ListedSetting::Matches::simulated;
    listed.push_back(std::move(writing));
  }
}

// Whether a setting is one that a project of the user's own needs no
// trust for once the user turned it on there: letting testbenches write
// in the folders.
bool isOwnersChoice(const Setting& setting) {
  return setting.label == ProjectTrust::testbenchesWritingLabel && !setting.file;
}

// The settings less those the user turned on in their own project.
std::vector<Setting> withoutChosen(std::vector<Setting> settings, const std::vector<std::string>& chosen) {
  std::erase_if(settings, [&](const Setting& setting) {
    return isOwnersChoice(setting) && std::ranges::find(chosen, setting.label) != chosen.end();
  });
  return settings;
}

// The labels of such settings that a project turns on.
std::vector<std::string> choicesOf(const std::vector<Setting>& settings) {
  std::vector<std::string> labels;
  for (const auto& setting : settings)
    if (isOwnersChoice(setting)) labels.push_back(setting.label);
  return labels;
}

bool letsTestbenchesWrite(const Project& project) {
  return project.simulation && project.simulation->testbenchesWriteFolders;
}

ToolOptions::Tool programmerTool(std::string_view tool) {
  if (tool == "openFPGALoader") return ToolOptions::Tool::openFPGALoader;
  if (tool == "openocd") return ToolOptions::Tool::openocd;
  return ToolOptions::Tool::other;
}

void addProgrammer(std::vector<ListedSetting>& listed, const ProgrammerSettings& programmer) {
  const bool openFPGALoader = programmer.tool == "openFPGALoader";
  const auto name = visible(programmer.tool);
  if (!ProgrammerSettings::isKnownTool(programmer.tool)) {
    ListedSetting tool{{"Programmer tool", {programmer.tool}}};
    tool.setting.effects.push_back(
        {fmt::format("Quarnel programs the board by running the program {} with the bitstream",
                     quotedVisible(programmer.tool)),
         programmer.tool, std::nullopt});
    tool.program = programmer.tool;
    listed.push_back(std::move(tool));
  }
  const bool argumentsAllowed = openFPGALoader ? ToolOptions::allows(ToolOptions::Tool::openFPGALoader, programmer.args)
                                               : programmer.args.empty();
  if (!argumentsAllowed)
    listed.push_back(readArguments("Programmer arguments", programmerTool(programmer.tool), name, programmer.args));
  if (programmer.cable && !ToolOptions::isPlainName(*programmer.cable))
    listed.push_back(plainValue("Programmer cable", *programmer.cable,
                                fmt::format("{} gets the cable {}, which isn't a plain name", name,
                                            quotedVisible(*programmer.cable))));
  if (programmer.usbSerial && !ToolOptions::isPlainName(*programmer.usbSerial))
    listed.push_back(plainValue("Programmer USB serial", *programmer.usbSerial,
                                fmt::format("{} gets the USB serial number {}, which isn't a plain name", name,
                                            quotedVisible(*programmer.usbSerial))));
}

std::vector<ListedSetting> listedSettings(const Project& project) {
  std::vector<ListedSetting> listed;
  const auto& flow = project.flow;
  if (!ToolOptions::allows(ToolOptions::Tool::yosys, flow.yosys.extraArgs))
    listed.push_back(readArguments("Synthesis arguments (yosys)", ToolOptions::Tool::yosys, "yosys", flow.yosys.extraArgs));
  if (!ToolOptions::allows(ToolOptions::Tool::nextpnr, flow.nextpnr.extraArgs))
    listed.push_back(
        readArguments("Place-and-route arguments (nextpnr)", ToolOptions::Tool::nextpnr, "nextpnr", flow.nextpnr.extraArgs));
  if (project.simulation) addSimulation(listed, *project.simulation);
  if (project.programmer) addProgrammer(listed, *project.programmer);
  return listed;
}

// The files of the simulation's lists that the setting's patterns match,
// or for a simulated set every file it compiles, sorted.
std::vector<std::string> matchedFiles(const ListedSetting& listed, const ProjectLayout::Files& files, const fs::path& folder) {
  using enum ListedSetting::Matches;
  std::vector<fs::path> list;
  if (listed.matches == simulated) std::ranges::copy(files.sources, std::back_inserter(list));
  if (listed.matches != models) std::ranges::copy(files.testbenches, std::back_inserter(list));
  if (listed.matches != testbenches) std::ranges::copy(files.simulationSources, std::back_inserter(list));
  std::vector<std::string> matched;
  for (const auto& relative : relativePathsUnderRoot(list, folder))
    if (!relative.starts_with('/') && (listed.matches == simulated || PathGlob::matchesAny(listed.setting.values, relative)))
      matched.push_back(relative);
  std::ranges::sort(matched);
  matched.erase(std::ranges::unique(matched).begin(), matched.end());
  return matched;
}

// A simulated set's files in one sentence, as the set they are, rather
// than a sentence each as a setting's own files get.
void describeSet(Setting& setting, const fs::path& folder) {
  // Each by its place in the project: an included file's name is as its includer wrote it.
  const auto real = canonicalPath(folder);
  std::vector<std::string> names;
  for (const auto& named : setting.namedFiles)
    if (named.kind != NamedFile::Kind::folder)
      names.push_back(quotedVisible(named.path.starts_with(real + "/") ? named.path.substr(real.size() + 1) : named.name));
  if (names.empty()) return;
  setting.effects.push_back(
      {fmt::format("The trust covers the {} file{} that the simulation compiles or includes, as one set: {}",
                   names.size(), names.size() == 1 ? "" : "s", conjunctionText(names)),
       std::nullopt, std::nullopt});
}

// What a named file is: "It names the file …", "“hook.py” names the file …".
std::string namedText(const NamedFile& named) {
  const auto kind = named.kind == NamedFile::Kind::folder   ? "the folder"
                    : named.kind == NamedFile::Kind::device ? "the device"
                                                            : "the file";
  return named.loadedBy ? fmt::format("{} names {} {}", quotedVisible(*named.loadedBy), kind, visible(named.name))
                        : fmt::format("It names {} {}", kind, visible(named.name));
}

// Where a named file lies when that isn't where its name reads, and how
// many files a named folder brings with it.
std::string placeNote(const Setting& setting, const NamedFile& named) {
  std::string note = named.linked ? fmt::format(", which leads to {}", visible(named.path)) : std::string();
  if (named.kind != NamedFile::Kind::folder || named.within) return note;
  // A folder that can't be trusted as it is has its one sentence in the
  // setting's problem: a count beside it would read as covered.
  const auto sameFolder = [&](const NamedFile& file) { return file.within == named.name && file.loadedBy == named.loadedBy; };
  if (std::ranges::any_of(setting.namedFiles, [&](const NamedFile& file) { return file.problem && sameFolder(file); }))
    return note;
  const auto held = std::ranges::count_if(setting.namedFiles, [&](const NamedFile& file) {
    return sameFolder(file) && file.kind != NamedFile::Kind::folder;
  });
  if (held > 0) note += fmt::format(", whose {} file{} the trust covers", held, held == 1 ? "" : "s");
  return note;
}

// The effects with the files they name to open, and a sentence for every
// other named file.
void describeFiles(Setting& setting) {
  std::vector<bool> told(setting.namedFiles.size(), false);
  for (auto& effect : setting.effects) {
    if (!effect.named) continue;
    for (std::size_t i = 0; i < setting.namedFiles.size(); ++i) {
      const auto& named = setting.namedFiles[i];
      if (named.loadedBy || named.within || named.name != *effect.named) continue;
      told[i] = true;
      effect.text += placeNote(setting, named);
      if (named.kind == NamedFile::Kind::program) effect.text += fmt::format(", which is {}", visible(named.path));
      if (named.kind == NamedFile::Kind::file) effect.file = named.path;
      break;
    }
  }
  for (std::size_t i = 0; i < setting.namedFiles.size(); ++i) {
    const auto& named = setting.namedFiles[i];
    // A folder's files count with it, one sentence for them all.
    if (told[i] || named.within || named.path.empty()) continue;
    setting.effects.push_back({namedText(named) + placeNote(setting, named), named.name,
                               named.kind == NamedFile::Kind::file ? std::optional(named.path) : std::nullopt});
  }
}

void findFiles(ListedSetting& listed, const fs::path& folder, const Project& project,
               std::optional<std::expected<ProjectLayout::Files, FileError>>& layout) {
  SettingFiles files(folder);
  if (listed.program) files.program(*listed.program);
  // Hooks first, so that a file named twice is read as the script it is.
  for (const auto& word : listed.words)
    if (word.role != ToolOptions::Role::plain) files.word(word);
  for (const auto& word : listed.words)
    if (word.role == ToolOptions::Role::plain) files.word(word);
  if (listed.setting.form == Setting::Form::entries)
    for (const auto& entry : listed.setting.values)
      files.text(entry, !entry.starts_with("permissions.") && !entry.starts_with("allowed-tools:"));
  if (listed.matches != ListedSetting::Matches::none) {
    if (!layout) layout = ProjectLayout::files(project, folder);
    if (*layout) {
      for (const auto& relative : matchedFiles(listed, **layout, folder)) files.matched(relative);
      // What an include folder holds, a file added there too.
      if (listed.matches == ListedSetting::Matches::simulated)
        for (const auto& include : (*layout)->includeDirectories)
          if (include != ".") files.word({include, ToolOptions::Role::plain});
    } else {
      listed.setting.namedFiles.push_back(
          {".", folder.string(), NamedFile::Kind::folder, {}, std::nullopt,
           fmt::format("the project folder can't be listed for the files its patterns match: {}",
                       (*layout).error().code.message())});
    }
  }
  std::ranges::move(files.take(), std::back_inserter(listed.setting.namedFiles));
  if (listed.matches == ListedSetting::Matches::simulated) describeSet(listed.setting, folder);
  else describeFiles(listed.setting);
}

std::string lowerFirst(std::string text) {
  if (!text.empty() && text.front() >= 'A' && text.front() <= 'Z') text.front() = char(text.front() - 'A' + 'a');
  return text;
}

// A value as shown: every hidden character as its code; quoted, as a shell
// would show it, when it must read as one word.
std::string shownValue(std::string_view value, bool quoted) {
  auto shown = VisibleText::escaped(value);
  if (!quoted) return shown;
  std::string text = "\"";
  for (const char c : shown) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + '"';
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

bool isPluralLabel(std::string_view label) {
  return label.find("arguments") != std::string_view::npos || label.starts_with("Testbenches") ||
         label.find("models") != std::string_view::npos;
}

std::string quotedWords(const std::string& words) { return quotedName(VisibleText::escaped(words)); }

// "“--seed 1” became “--seed 2”", as a change's sentence tells an edit.
std::string editClause(const Setting::Change::Edit& edit) {
  if (!edit.before) return fmt::format("{} was added", quotedWords(*edit.after));
  if (!edit.after) return fmt::format("{} was taken out", quotedWords(*edit.before));
  return fmt::format("{} became {}", quotedWords(*edit.before), quotedWords(*edit.after));
}

// The first edit that left words in place, whose words the refusal quotes.
const Setting::Change::Edit* firstEditNow(const Setting& setting) {
  if (!setting.change) return nullptr;
  const auto& edits = setting.change->edits;
  const auto found = std::ranges::find_if(edits, [](const auto& edit) { return edit.after.has_value(); });
  return found == edits.end() ? nullptr : &*found;
}

// ", and “hook.py” changed since you trusted it", ", which was “--seed 1”
// when you trusted it", or nothing.
std::string changeClause(const Setting& setting) {
  if (!setting.change) return {};
  const auto& change = *setting.change;
  if (change.added) return ", which is new since you trusted the project";
  if (!change.newFiles.empty()) {
    auto sentence = lowerFirst(change.text());
    sentence.pop_back();
    return ", and " + sentence;
  }
  std::vector<std::string> files;
  for (const auto& file : change.files) files.push_back(quotedVisible(file));
  const auto alsoFiles = files.empty() ? std::string()
                                       : fmt::format(", and {} changed", conjunctionText(files));
  if (const auto* edit = firstEditNow(setting))
    return edit->before ? fmt::format(", which was {} when you trusted it{}", quotedWords(*edit->before), alsoFiles)
                        : fmt::format(", which is new since you trusted it{}", alsoFiles);
  if (!change.edits.empty())
    return fmt::format(", and {} was taken out{} since you trusted it", quotedWords(*change.edits.front().before),
                       alsoFiles);
  if (files.empty()) return ", which changed since you trusted it";
  return fmt::format(", and {} changed since you trusted {}", conjunctionText(files),
                     files.size() == 1 && !change.valueChanged ? "it" : "them");
}

// "its project file's place-and-route arguments (nextpnr) hold
// “--pre-pack hook.py”", and how many others wait beside it: the first
// that changed since the user trusted the project, when one did, as that
// is why it asks again.
std::string firstSetting(const std::vector<Setting>& untrusted) {
  const auto changed = std::ranges::find_if(untrusted, [](const Setting& setting) { return setting.change.has_value(); });
  const auto& first = changed == untrusted.end() ? untrusted.front() : *changed;
  // What changed is why it asks again: those words, as they are now.
  const auto* edit = firstEditNow(first);
  const auto word = edit ? quotedWords(*edit->after) : quotedName(first.shownWord());
  const auto named = first.file ? fmt::format("its {} holds {}", visible(*first.file), word)
                                : fmt::format("its project file's {} {} {}", lowerFirst(first.label),
                                              isPluralLabel(first.label) ? "hold" : "is", word);
  const auto others = untrusted.size() - 1;
  if (others == 0) return named + changeClause(first);
  return fmt::format("{}{}, and {} wait{} too", named, changeClause(first),
                     others == 1 ? std::string("one other setting") : fmt::format("{} other settings", others),
                     others == 1 ? "s" : "");
}

std::string identity(const Setting& setting) { return setting.label + "\n" + setting.file.value_or(""); }

std::string_view kindName(NamedFile::Kind kind) {
  switch (kind) {
    case NamedFile::Kind::file: return "file";
    case NamedFile::Kind::folder: return "folder";
    case NamedFile::Kind::device: return "device";
    case NamedFile::Kind::program: return "program";
  }
  return "file";
}

std::string fileKey(const Setting& setting, const NamedFile& file) {
  return "file:" + identity(setting) + "\n" + (file.loadedBy ? *file.loadedBy + "\n" : std::string()) + file.name;
}

std::string fileValue(const NamedFile& file) {
  return file.path + "\n" + std::string(kindName(file.kind)) + "\n" + file.sha256 + "\n" + file.problem.value_or("");
}

std::string valuesDigest(const Setting& setting) {
  Setting values = setting;
  values.namedFiles.clear();
  return ProjectTrust::digest({values});
}

// The values as one text, each with its length before it, so that the
// trust can say later how they changed.
std::string valuesText(const std::vector<std::string>& values) {
  std::string text;
  for (const auto& value : values) text += std::to_string(value.size()) + ":" + value;
  return text;
}

std::optional<std::vector<std::string>> valuesOf(std::string_view text) {
  std::vector<std::string> values;
  while (!text.empty()) {
    const auto colon = text.find(':');
    std::size_t size = 0;
    const auto digits = text.substr(0, colon);
    if (colon == std::string_view::npos || digits.empty() ||
        std::from_chars(digits.data(), digits.data() + digits.size(), size).ptr != digits.data() + digits.size() ||
        size > text.size() - colon - 1)
      return std::nullopt;
    values.emplace_back(text.substr(colon + 1, size));
    text.remove_prefix(colon + 1 + size);
  }
  return values;
}

// What a tool gets of the values: the words of each, blanks separating
// them within one; the entries of a file as they are.
std::vector<std::string> tokensOf(const Setting& setting, const std::vector<std::string>& values) {
  if (setting.form == Setting::Form::entries) return values;
  std::vector<std::string> tokens;
  for (const auto& value : values)
    for (const auto word : OutsideArgument::words(value)) tokens.emplace_back(word);
  return tokens;
}

std::string joined(const std::vector<std::string>& tokens, std::size_t from, std::size_t to, std::string_view between) {
  std::string text;
  for (auto i = from; i < to; ++i) text += (i == from ? "" : std::string(between)) + tokens[i];
  return text;
}

// The edits that turn the trusted values into the present ones: a
// changed option value is shown with its option.
std::vector<Setting::Change::Edit> editsOf(const Setting& setting, const std::vector<std::string>& trusted) {
  const auto before = tokensOf(setting, trusted);
  const auto now = tokensOf(setting, setting.values);
  const std::vector<std::string_view> beforeViews(before.begin(), before.end());
  const std::vector<std::string_view> nowViews(now.begin(), now.end());
  const auto between = setting.form == Setting::Form::words ? " " : "; ";
  std::vector<Setting::Change::Edit> edits;
  for (auto hunk : LineDiff::hunks(beforeViews, nowViews)) {
    const auto startsWithValue = [](const std::vector<std::string>& tokens, std::size_t at, std::size_t to) {
      return at < to && !tokens[at].starts_with('-');
    };
    if (setting.form == Setting::Form::words && hunk.oldFrom > 0 && hunk.newFrom > 0 &&
        before[hunk.oldFrom - 1].starts_with('-') &&
        (startsWithValue(before, hunk.oldFrom, hunk.oldTo) || startsWithValue(now, hunk.newFrom, hunk.newTo))) {
      --hunk.oldFrom;
      --hunk.newFrom;
    }
    const auto endsWithOption = [](const std::vector<std::string>& tokens, std::size_t from, std::size_t to) {
      return to > from && tokens[to - 1].starts_with('-');
    };
    if (setting.form == Setting::Form::words && hunk.oldTo < before.size() && hunk.newTo < now.size() &&
        !before[hunk.oldTo].starts_with('-') &&
        (endsWithOption(before, hunk.oldFrom, hunk.oldTo) || endsWithOption(now, hunk.newFrom, hunk.newTo))) {
      ++hunk.oldTo;
      ++hunk.newTo;
    }
    Setting::Change::Edit edit;
    if (hunk.oldTo > hunk.oldFrom) edit.before = joined(before, hunk.oldFrom, hunk.oldTo, between);
    if (hunk.newTo > hunk.newFrom) edit.after = joined(now, hunk.newFrom, hunk.newTo, between);
    edits.push_back(std::move(edit));
  }
  return edits;
}

TrustedDetails detailsOf(const std::vector<Setting>& settings) {
  TrustedDetails details;
  for (const auto& setting : settings) {
    details["setting:" + identity(setting)] = valuesDigest(setting);
    details["values:" + identity(setting)] = valuesText(setting.values);
    for (const auto& file : setting.namedFiles) details[fileKey(setting, file)] = fileValue(file);
  }
  return details;
}

// Whether a trusted file's place, as fileValue writes it, is still its
// real path, with an entry of its kind there.
bool isStillThere(const std::string& value) {
  const auto end = value.find('\n');
  const auto path = value.substr(0, end);
  const auto kind = value.substr(end + 1, value.find('\n', end + 1) - end - 1);
  struct stat status{};
  if (path.empty() || canonicalPath(path) != path || ::stat(path.c_str(), &status) != 0) return false;
  if (kind == "folder") return S_ISDIR(status.st_mode);
  return kind == "device" ? S_ISCHR(status.st_mode) : S_ISREG(status.st_mode);
}

// The words of the edits, as a tool may read a name in each.
std::set<std::string> editedWords(const std::vector<Setting::Change::Edit>& edits) {
  std::set<std::string> words;
  for (const auto& edit : edits)
    for (const auto* side : {&edit.before, &edit.after})
      if (*side)
        for (const auto word : OutsideArgument::words(**side))
          for (const auto candidate : OutsideArgument::pathCandidates(word)) words.emplace(candidate);
  return words;
}

void markChanges(std::vector<Setting>& settings, const TrustedDetails& trusted) {
  for (auto& setting : settings) {
    const auto found = trusted.find("setting:" + identity(setting));
    if (found == trusted.end()) {
      setting.change = Setting::Change{.added = true};
      continue;
    }
    Setting::Change change;
    change.valueChanged = found->second != valuesDigest(setting);
    if (const auto values = trusted.find("values:" + identity(setting)); change.valueChanged && values != trusted.end())
      if (const auto before = valuesOf(values->second)) change.edits = editsOf(setting, *before);
    // A file is the same by its place and bytes, whichever word found it;
    // one trusted then and gone now changed too, its name the key's last
    // line. One that the edited words alone bring or take away, with what
    // it loads, is told by the edit.
    const auto prefix = "file:" + identity(setting) + "\n";
    std::set<std::string> trustedFiles;
    for (auto was = trusted.lower_bound(prefix); was != trusted.end() && was->first.starts_with(prefix); ++was)
      trustedFiles.insert(was->second);
    auto explained = editedWords(change.edits);
    const auto isExplained = [&](const std::string& name, const std::optional<std::string>& loadedBy) {
      if (!explained.contains(name) && !(loadedBy && explained.contains(*loadedBy))) return false;
      explained.insert(name);
      return true;
    };
    std::set<std::string> present;
    std::set<std::string> presentKeys;
    for (const auto& file : setting.namedFiles) {
      present.insert(fileValue(file));
      presentKeys.insert(fileKey(setting, file));
      if (trustedFiles.contains(fileValue(file))) continue;
      if (trusted.contains(fileKey(setting, file))) {
        change.files.push_back(file.name);
      } else if (!isExplained(file.name, file.loadedBy)) {
        change.files.push_back(file.name);
        change.newFiles.push_back(file.name);
      }
    }
    struct Gone {
      std::string name;
      std::optional<std::string> loadedBy;
      bool inPlace = false;  ///< another file is named so now: it changed, whatever the edit
    };
    std::vector<Gone> gone;
    for (auto was = trusted.lower_bound(prefix); was != trusted.end() && was->first.starts_with(prefix); ++was) {
      const bool inPlace = presentKeys.contains(was->first);
      // One no longer named that is still where it was, as it was then (a
      // trust that named more, such as the root a comment read as), brings
      // nothing new to run.
      if (present.contains(was->second) || (!inPlace && isStillThere(was->second))) continue;
      const auto rest = was->first.substr(prefix.size());
      const auto line = rest.rfind('\n');
      gone.push_back({rest.substr(line == std::string::npos ? 0 : line + 1),
                      line == std::string::npos ? std::nullopt : std::optional(rest.substr(0, line)), inPlace});
    }
    // What a file that went with the edit loaded went with it.
    for (bool more = true; more;) {
      more = false;
      for (const auto& file : gone)
        if (!file.inPlace && !explained.contains(file.name) && isExplained(file.name, file.loadedBy)) more = true;
    }
    for (auto& file : gone)
      if (file.inPlace || !explained.contains(file.name))
        if (std::ranges::find(change.files, file.name) == change.files.end()) change.files.push_back(std::move(file.name));
    if (change.valueChanged || !change.files.empty()) setting.change = std::move(change);
  }
}

}  // namespace

std::string ProjectTrust::Setting::Change::text() const {
  if (added) return "New since you trusted this project.";
  std::vector<std::string> named;
  std::vector<std::string> added;
  for (const auto& file : files)
    (std::ranges::find(newFiles, file) == newFiles.end() ? named : added).push_back(quotedVisible(file));
  if (!added.empty()) {
    // A new file is told as new, whatever else changed beside it.
    const auto addedClause = fmt::format("{} {} new", conjunctionText(added), added.size() == 1 ? "is" : "are");
    if (edits.empty() && named.empty() && !valueChanged) return addedClause + " since you trusted it.";
    std::vector<std::string> clauses;
    for (const auto& edit : edits) clauses.push_back(editClause(edit));
    if (edits.empty() && valueChanged) clauses.emplace_back("its values changed");
    if (!named.empty()) clauses.push_back(conjunctionText(named) + " changed");
    clauses.push_back(addedClause);
    return fmt::format("Since you trusted it, {}.", conjunctionText(clauses));
  }
  if (!edits.empty()) {
    std::vector<std::string> clauses;
    for (const auto& edit : edits) clauses.push_back(editClause(edit));
    for (const auto& file : named) clauses.push_back(file + " changed");
    return fmt::format("Since you trusted it, {}.", conjunctionText(clauses));
  }
  if (named.empty()) return "It changed since you trusted it.";
  if (valueChanged) return fmt::format("It and {} changed since you trusted them.", conjunctionText(named));
  return fmt::format("{} changed since you trusted {}.", conjunctionText(named), named.size() == 1 ? "it" : "them");
}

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

std::string ProjectTrust::Setting::shownWord() const {
  if (!word.empty()) return VisibleText::escaped(word);
  if (form == Form::words) return text();
  return values.empty() ? std::string() : shownValue(values.front(), false);
}

void PrintTo(const ProjectTrust::Setting& setting, std::ostream* out) {
  *out << setting.label << (setting.file ? " in " + *setting.file : std::string()) << ": " << setting.text();
  for (const auto& named : setting.namedFiles)
    *out << "\n  names " << named.name << " = " << named.path << " " << named.sha256.substr(0, 8)
         << (named.problem ? " (" + *named.problem + ")" : std::string());
  for (const auto& effect : setting.effects) *out << "\n  " << effect.text;
}

bool ProjectTrust::Setting::holdsHidden() const {
  if (file && VisibleText::holdsHidden(*file)) return true;
  if (std::ranges::any_of(values, [](const std::string& value) { return VisibleText::holdsHidden(value); })) return true;
  return std::ranges::any_of(namedFiles, [](const NamedFile& named) {
    return VisibleText::holdsHidden(named.name) || VisibleText::holdsHidden(named.path);
  });
}

std::optional<std::string> ProjectTrust::Setting::mixedScripts() const {
  std::vector<VisibleText::MixedName> mixed;
  const auto look = [&](std::string_view text) {
    for (auto& name : VisibleText::mixedNames(text))
      if (std::ranges::find(mixed, name) == mixed.end()) mixed.push_back(std::move(name));
  };
  if (file) look(*file);
  for (const auto& value : values) look(value);
  for (const auto& named : namedFiles) {
    look(named.name);
    if (named.linked || named.kind == NamedFile::Kind::program) look(named.path);
  }
  // A name that mixes scripts is told so, whatever lies beside it.
  for (const auto& named : namedFiles)
    for (const auto& alike : named.lookAlikes)
      if (std::ranges::none_of(mixed, [&](const auto& known) { return known.name == alike.name; })) mixed.push_back(alike);
  if (mixed.empty()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& name : mixed) {
    std::vector<std::string> codes;
    for (const char32_t character : name.others) {
      if (codes.size() == 4) {
        codes.emplace_back("\u2026");
        break;
      }
      std::string shown;
      Utf8::append(shown, character);
      codes.push_back(fmt::format("U+{:04X} {}", static_cast<unsigned>(character), quotedVisible(shown)));
    }
    if (!name.readsAs.empty()) {
      names.push_back(fmt::format("{} is written in {} ({}) beside {}", quotedVisible(name.name),
                                  conjunctionText(name.scripts), fmt::join(codes, ", "), quotedVisible(name.readsAs)));
      continue;
    }
    const std::vector<std::string> others(name.scripts.begin() + 1, name.scripts.end());
    names.push_back(fmt::format("{} mixes {} with {} ({})", quotedVisible(name.name), name.scripts.front(),
                                conjunctionText(others), fmt::join(codes, ", ")));
  }
  return fmt::format("{}, so {} can read as another name.", conjunctionText(names), mixed.size() == 1 ? "it" : "each");
}

std::optional<std::string> ProjectTrust::Setting::problem() const {
  if (ClaudeFolderSettings::isUnread(*this))
    return "Quarnel can't trust files it didn't read whole: make them smaller first.";
  for (const auto& named : namedFiles)
    if (named.problem) return fmt::format("Quarnel can't trust this setting as it is: {}.", *named.problem);
  return std::nullopt;
}

bool ProjectTrust::allowsArguments(Tool tool, const std::vector<std::string>& arguments) {
  return ToolOptions::allows(tool, arguments);
}

std::vector<ProjectTrust::Setting> ProjectTrust::settingsNeedingTrust(const Project& project) {
  std::vector<Setting> settings;
  for (auto& listed : listedSettings(project)) settings.push_back(std::move(listed.setting));
  return settings;
}

std::vector<ProjectTrust::Setting> ProjectTrust::settingsNeedingTrust(const std::filesystem::path& projectFile,
                                                                     const Project& project) {
  const auto folder = projectFile.parent_path();
  std::vector<Setting> settings;
  // The folder is listed once, and only for a setting of patterns.
  std::optional<std::expected<ProjectLayout::Files, FileError>> layout;
  for (auto& listed : listedSettings(project)) {
    findFiles(listed, folder, project, layout);
    settings.push_back(std::move(listed.setting));
  }
  for (auto& setting : ClaudeFolderSettings::settingsNeedingTrust(folder)) {
    ListedSetting listed{std::move(setting)};
    findFiles(listed, folder, project, layout);
    settings.push_back(std::move(listed.setting));
  }
  return settings;
}

std::string ProjectTrust::digest(const std::vector<Setting>& settings) {
  // Every piece with its length before it, so that no two lists read alike;
  // a project file's settings digest as they did before folders had any,
  // and a setting that names no file as it did before named files counted.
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
    if (!setting.namedFiles.empty()) {
      sha.update("named;" + std::to_string(setting.namedFiles.size()) + ";");
      for (const auto& named : setting.namedFiles) {
        piece(named.path);
        piece(kindName(named.kind));
        piece(named.sha256);
        piece(named.problem.value_or(""));
      }
    }
  }
  return sha.hexDigest();
}

bool ProjectTrust::canTrust(const std::vector<Setting>& settings) {
  return std::ranges::none_of(settings, [](const Setting& setting) { return setting.problem().has_value(); });
}

bool ProjectTrust::isOwnProject(const std::filesystem::path& projectFile) const {
  if (!store_) return false;
  const auto own = store_->get<TrustedProjects>(std::string(ownProjectsKey)).value_or(TrustedProjects{});
  const auto entry = own.find(canonicalPath(projectFile));
  return entry != own.end() && !entry->second.empty() && entry->second == folderIdentity(projectFile.parent_path());
}

std::vector<std::string> ProjectTrust::ownersChoices(const std::filesystem::path& path,
                                                    const std::vector<Setting>& settings) const {
  if (!isOwnProject(path)) return {};
  const auto key = canonicalPath(path);
  auto chosen = store_->get<OwnersChoices>(std::string(ownChoicesKey)).value_or(OwnersChoices{});
  if (const auto found = chosen.find(key); found != chosen.end()) return found->second;
  // Recorded before the choices were: those on now are taken as the
  // user's, once, and kept from then on.
  chosen[key] = choicesOf(settings);
  store_->set(std::string(ownChoicesKey), chosen);
  return chosen[key];
}

bool ProjectTrust::recordChoices(const std::filesystem::path& projectFile, std::vector<std::string> chosen) {
  auto recorded = store_->get<OwnersChoices>(std::string(ownChoicesKey)).value_or(OwnersChoices{});
  recorded[canonicalPath(projectFile)] = std::move(chosen);
  return store_->set(std::string(ownChoicesKey), recorded);
}

std::vector<ProjectTrust::Setting> ProjectTrust::untrusted(const std::filesystem::path& path,
                                                           std::vector<Setting> settings) const {
  if (!store_) return settings;
  // Asked first, so that an old record takes what is on even when nothing is.
  const auto chosen = ownersChoices(path, settings);
  settings = withoutChosen(std::move(settings), chosen);
  if (settings.empty()) return settings;
  const auto key = canonicalPath(path);
  const auto trusted = store_->get<TrustedProjects>(std::string(settingsKey)).value_or(TrustedProjects{});
  const auto entry = trusted.find(key);
  if (entry != trusted.end() && entry->second == digest(settings)) return {};
  const auto details = store_->get<std::map<std::string, TrustedDetails>>(std::string(detailsKey));
  if (entry != trusted.end() && details)
    if (const auto found = details->find(key); found != details->end()) {
      markChanges(settings, found->second);
      // Settings and files all as trusted, the trust named only more.
      if (std::ranges::none_of(settings, [](const Setting& setting) { return setting.change.has_value(); })) return {};
    }
  return settings;
}

std::vector<ProjectTrust::Setting> ProjectTrust::untrustedSettings(const std::filesystem::path& projectFile,
                                                                   const Project& project) const {
  return judge(projectFile, project).untrusted;
}

std::vector<ProjectTrust::Setting> ProjectTrust::untrustedSettings(const std::filesystem::path& folder) const {
  return judge(folder).untrusted;
}

ProjectTrust::Judgement ProjectTrust::judged(const std::filesystem::path& path, const std::filesystem::path& folder,
                                             std::vector<Setting> settings) const {
  Judgement judgement;
  for (const auto& setting : settings) {
    if (setting.file) judgement.covered.insert(canonicalPath(folder / *setting.file));
    for (const auto& named : setting.namedFiles)
      if (!named.path.empty()) judgement.covered.insert(named.path);
  }
  judgement.untrusted = untrusted(path, std::move(settings));
  return judgement;
}

ProjectTrust::Judgement ProjectTrust::judge(const std::filesystem::path& projectFile, const Project& project) const {
  return judged(projectFile, projectFile.parent_path(), settingsNeedingTrust(projectFile, project));
}

ProjectTrust::Judgement ProjectTrust::judge(const std::filesystem::path& folder) const {
  std::vector<Setting> settings;
  std::optional<std::expected<ProjectLayout::Files, FileError>> layout;
  for (auto& setting : ClaudeFolderSettings::settingsNeedingTrust(folder)) {
    ListedSetting listed{std::move(setting)};
    findFiles(listed, folder, Project{}, layout);
    settings.push_back(std::move(listed.setting));
  }
  return judged(folder, folder, std::move(settings));
}

bool ProjectTrust::trust(const std::filesystem::path& path, const std::vector<Setting>& shown) {
  if (!store_) return false;
  // A project that needs no trust leaves no entry; one that needed it
  // before keeps its last digest, should those settings come back.
  if (shown.empty()) return true;
  if (!canTrust(shown)) return false;
  const auto kept = withoutChosen(shown, ownersChoices(path, shown));
  if (kept.empty()) return true;
  const auto key = canonicalPath(path);
  auto trusted = store_->get<TrustedProjects>(std::string(settingsKey)).value_or(TrustedProjects{});
  trusted[key] = digest(kept);
  auto details = store_->get<std::map<std::string, TrustedDetails>>(std::string(detailsKey)).value_or(std::map<std::string, TrustedDetails>{});
  details[key] = detailsOf(kept);
  auto restricted = store_->get<TrustedProjects>(std::string(keptRestrictedKey)).value_or(TrustedProjects{});
  const bool wasKept = restricted.erase(key) > 0;
  // The digest last: whoever follows the key finds the details in place.
  const bool written = store_->set(std::string(detailsKey), details) &&
                       (!wasKept || store_->set(std::string(keptRestrictedKey), restricted));
  return store_->set(std::string(settingsKey), trusted) && written;
}

bool ProjectTrust::keepRestricted(const std::filesystem::path& path, const std::vector<Setting>& shown) {
  if (!store_ || shown.empty()) return false;
  auto kept = store_->get<TrustedProjects>(std::string(keptRestrictedKey)).value_or(TrustedProjects{});
  kept[canonicalPath(path)] = digest(shown);
  return store_->set(std::string(keptRestrictedKey), kept);
}

bool ProjectTrust::isKeptRestricted(const std::filesystem::path& path, const std::vector<Setting>& settings) const {
  if (!store_ || settings.empty()) return false;
  const auto kept = store_->get<TrustedProjects>(std::string(keptRestrictedKey)).value_or(TrustedProjects{});
  const auto entry = kept.find(canonicalPath(path));
  return entry != kept.end() && entry->second == digest(settings);
}

bool ProjectTrust::trustChange(const std::filesystem::path& projectFile, const Project& before, const Project& after) {
  // Judged afresh: the folder may have changed since the window last looked.
  if (!untrustedSettings(projectFile, before).empty()) return false;
  // Letting testbenches write in the folders trusts every file the
  // simulation runs as it is: in a project from elsewhere the banner lists
  // them first. In the user's own it is their choice, recorded as such.
  const auto settings = settingsNeedingTrust(projectFile, after);
  if (isOwnProject(projectFile)) {
    if (!recordChoices(projectFile, choicesOf(settings))) return false;
  } else if (letsTestbenchesWrite(after) && !letsTestbenchesWrite(before)) {
    return false;
  }
  return trust(projectFile, settings);
}

bool ProjectTrust::trustNewProject(const std::filesystem::path& projectFile, const Project& project) {
  if (!store_) return false;
  // The user's own whatever its folder held: the project file is theirs.
  auto own = store_->get<TrustedProjects>(std::string(ownProjectsKey)).value_or(TrustedProjects{});
  own[canonicalPath(projectFile)] = folderIdentity(projectFile.parent_path());
  const auto settings = settingsNeedingTrust(projectFile, project);
  // What the project file turns on now, the user wrote.
  const bool marked = store_->set(std::string(ownProjectsKey), own) && recordChoices(projectFile, choicesOf(settings));
  if (!untrustedSettings(projectFile.parent_path()).empty()) return false;
  return trust(projectFile, settings) && marked;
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
                     claude == untrusted.end() ? "" : fmt::format(", which lists what {} holds", visible(*claude->file)));
}

}  // namespace quarnel
