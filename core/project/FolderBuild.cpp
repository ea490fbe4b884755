#include "project/FolderBuild.hpp"

#include "devices/ConstraintFormat.hpp"
#include "project/FolderSurvey.hpp"
#include "project/MakefileText.hpp"
#include "project/PathGlob.hpp"
#include "project/ProjectLayout.hpp"
#include "support/Regex.hpp"
#include "support/TextCompare.hpp"
#include "support/TextFile.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <optional>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

bool namesAny(std::string_view text, const std::vector<std::string>& words) {
  return std::ranges::any_of(words, [&](const std::string& word) { return FolderBuild::namesWord(text, word); });
}

// One open conditional of a Makefile: the board it tests, if any, and
// whether the lines now read are those where the test holds.
struct Branch {
  std::optional<bool> chosen;  ///< the board tested is the chosen one; none when it tests no board
  bool holds = true;
};

// Where the lines under the open conditionals are built: for the chosen
// board, for another, or for any.
enum class Reach { any, board, otherBoard };

Reach reachOf(const std::vector<Branch>& branches) {
  auto reach = Reach::any;
  for (const auto& branch : branches) {
    if (!branch.chosen) continue;
    if (*branch.chosen != branch.holds) return Reach::otherBoard;
    // In the branch of the chosen board, or of every board but another.
    reach = Reach::board;
  }
  return reach;
}

// The folder's files a word names: the path itself, a path ending in it,
// or, with make's variables as wildcards, the files it matches, those
// named for the chosen board when there are such.
std::vector<std::string> namedFiles(std::string word, const FolderSurvey& survey,
                                    const std::vector<std::string>& chosen, const std::vector<std::string>& others) {
  static const Regex variable(R"(\$[({][^)}]*[)}]|\$\w)");
  if (word.starts_with("./")) word.erase(0, 2);
  std::string pattern;
  std::size_t at = 0;
  for (auto match = variable.search(word); match; match = variable.search(word, at)) {
    pattern += PathGlob::literal(word.substr(at, match->begin() - at)) + "*";
    at = match->end();
  }
  if (at == 0) {
    std::vector<std::string> found;
    for (const auto& path : survey.paths)
      if (path == word || path.ends_with("/" + word)) found.push_back(path);
    return found;
  }
  pattern += PathGlob::literal(word.substr(at));
  const auto glob = PathGlob::make(pattern);
  const auto anywhere = PathGlob::make("**/" + pattern);
  if (!glob || !anywhere) return {};
  std::vector<std::string> matched;
  for (const auto& path : survey.paths)
    if (glob->match(path) || anywhere->match(path)) matched.push_back(path);
  std::vector<std::string> ours;
  for (const auto& path : matched)
    if (namesAny(fs::path(path).filename().string(), chosen)) ours.push_back(path);
  if (!ours.empty()) return ours;
  std::erase_if(matched, [&](const std::string& path) { return namesAny(fs::path(path).filename().string(), others); });
  return matched;
}

const Regex& simulatorLine() {
  static const Regex pattern(R"(\b(iverilog|vvp|verilator|xsim|vsim)\b)");
  return pattern;
}

const Regex& fileWord() {
  static const Regex pattern(R"([A-Za-z0-9_./${}()+-]*\.[A-Za-z0-9_]+)");
  return pattern;
}

bool isMakefile(const std::string& path) {
  return FolderBuild::isBuildFile(path) && ProjectLayout::lowerExtension(path) != "ys";
}

void forEachBuildFile(const FolderSurvey& survey, const std::function<void(const std::string&, const std::string&)>& read) {
  for (const auto& path : survey.paths)
    if (FolderBuild::isBuildFile(path))
      if (const auto text = TextFile::readLimited(survey.folder / path)) read(path, *text);
}

// A path a build file names, relative to the folder as the build file's
// own folder reads it; an absolute one as written.
std::string fromBuildFile(const std::string& by, const std::string& path) {
  if (fs::path(path).is_absolute()) return path;
  return (fs::path(by).parent_path() / path).lexically_normal().generic_string();
}

bool isKnownWord(std::string_view word) { return word.find('$') == std::string_view::npos; }

// nextpnr's own words for the part and the pins, on the first line that runs it.
void readPlacerLine(const MakefileText& makefile, FolderBuild::Part& part) {
  static const Regex placer(R"((^|[\s/])nextpnr-[a-z0-9]+(\s|$))");
  for (const auto& rule : makefile.rules)
    for (const auto& line : rule.recipe) {
      if (!placer.contains(line)) continue;
      const auto words = splitAtSpace(line);
      for (std::size_t at = 0; at < words.size(); ++at) {
        const auto& word = words[at];
        const bool valued = at + 1 < words.size() && isKnownWord(words[at + 1]);
        if (word == "--package" && valued) part.package = words[at + 1];
        else if (word == "--speed" && valued) part.speed = words[at + 1];
        else if (word == "--device" && valued) part.device.push_back(words[at + 1]);
        else if ((word == "--pcf" || word == "--lpf" || word == "--cst" || word == "--ccf") && valued) part.pins = words[at + 1];
        // A flag with a value of its own (--json top.json) names no device.
        else if (word.starts_with("--") && isKnownWord(word) && (at + 1 == words.size() || words[at + 1].starts_with('-')))
          part.device.push_back(word);
      }
      return;
    }
}

// The variables such Makefiles hand nextpnr, where its line said nothing.
void readPartVariables(const MakefileText& makefile, FolderBuild::Part& part) {
  const auto known = [&](const std::string& name) {
    auto value = makefile.value(name);
    return value && !value->empty() && isKnownWord(*value) ? value : std::nullopt;
  };
  if (part.device.empty())
    if (const auto device = known("DEVICE")) part.device = splitAtSpace(*device);
  if (!part.package) part.package = known("PACKAGE");
  if (!part.speed) part.speed = known("SPEED");
  for (const char* name : {"PIN_DEF", "PCF", "PCF_FILE", "PIN_FILE", "PINS", "LPF", "CST", "CONSTRAINTS"})
    if (const auto pins = known(name); !part.pins && pins && constraintFormatFromExtension(ProjectLayout::lowerExtension(*pins)))
      part.pins = trimmedBlanks(*pins);
}

}  // namespace

std::vector<FolderBuild::Define> FolderBuild::defines(const FolderSurvey& survey) {
  static const Regex define(R"re((?:^|[\s'"=])(?:-D\s*|\+define\+|-define\s+)([A-Za-z_][A-Za-z0-9_$]*))re");
  static const Regex synthesis(R"(\byosys\b)");
  std::vector<Define> found;
  const auto add = [&](std::string_view line, const std::string& by, bool forSimulation) {
    for (auto match = define.search(line); match; match = define.search(line, match->end())) {
      Define given{std::string(*match->group(1)), by, forSimulation};
      if (std::ranges::find(found, given) == found.end()) found.push_back(std::move(given));
    }
  };
  forEachBuildFile(survey, [&](const std::string& path, const std::string& text) {
    if (!isMakefile(path)) {
      for (const auto line : splitTextLines(text, false)) add(line.substr(0, line.find('#')), path, false);
      return;
    }
    for (const auto& rule : MakefileText::parse(text).rules)
      for (const auto& line : rule.recipe)
        if (simulatorLine().contains(line)) add(line, path, true);
        else if (synthesis.contains(line)) add(line, path, false);
  });
  return found;
}

std::vector<FolderBuild::Part> FolderBuild::parts(const FolderSurvey& survey) {
  std::vector<Part> found;
  forEachBuildFile(survey, [&](const std::string& path, const std::string& text) {
    if (!isMakefile(path)) return;
    const auto makefile = MakefileText::parse(text);
    Part part{.by = path};
    readPlacerLine(makefile, part);
    readPartVariables(makefile, part);
    if (part.pins) part.pins = fromBuildFile(path, *part.pins);
    if (!part.device.empty() || part.package || part.pins) found.push_back(std::move(part));
  });
  return found;
}

std::vector<FolderBuild::Made> FolderBuild::madeFiles(const FolderSurvey& survey) {
  std::vector<Made> found;
  forEachBuildFile(survey, [&](const std::string& path, const std::string& text) {
    if (!isMakefile(path)) return;
    for (const auto& rule : MakefileText::parse(text).rules)
      for (const auto& target : rule.targets) {
        if (target.find_first_of("%$") != std::string::npos || target.starts_with('.') ||
            fs::path(target).extension().empty())
          continue;
        found.push_back({fromBuildFile(path, target), path, rule.recipe.empty() ? std::string() : rule.recipe.front()});
      }
  });
  return found;
}

std::vector<std::string> FolderBuild::simulated(const FolderSurvey& survey) {
  std::vector<std::string> found;
  forEachBuildFile(survey, [&](const std::string& path, const std::string& text) {
    if (!isMakefile(path)) return;
    for (const auto& rule : MakefileText::parse(text).rules)
      for (const auto& line : rule.recipe) {
        if (!simulatorLine().contains(line)) continue;
        for (auto match = fileWord().search(line); match; match = fileWord().search(line, std::max<std::size_t>(match->end(), 1)))
          for (auto& named : namedFiles(std::string(*match->group(0)), survey, {}, {}))
            if (std::ranges::find(found, named) == found.end()) found.push_back(std::move(named));
      }
  });
  return found;
}

bool FolderBuild::namesWord(std::string_view name, std::string_view word) {
  if (word.empty()) return false;
  const auto text = asciiLower(name);
  const auto wanted = asciiLower(word);
  const auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  for (auto at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1)) {
    const auto end = at + wanted.size();
    if ((at == 0 || !alnum(text[at - 1])) && (end == text.size() || !alnum(text[end]))) return true;
  }
  return false;
}

std::optional<std::string> FolderBuild::namedBy(const FolderSurvey& survey, std::string_view word) {
  const auto inName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$'; };
  for (const auto& path : survey.paths) {
    if (!isBuildFile(path)) continue;
    const auto text = TextFile::readLimited(survey.folder / path);
    if (!text) continue;
    for (auto at = text->find(word); at != std::string::npos; at = text->find(word, at + 1)) {
      const auto end = at + word.size();
      if ((at == 0 || !inName((*text)[at - 1])) && (end == text->size() || !inName((*text)[end]))) return path;
    }
  }
  return std::nullopt;
}

bool FolderBuild::isBuildFile(const std::string& path) {
  const auto name = asciiLower(fs::path(path).filename().string());
  const auto extension = ProjectLayout::lowerExtension(path);
  return name == "makefile" || name == "gnumakefile" || extension == "mk" || extension == "ys";
}

std::vector<FolderBuild::Mention> FolderBuild::mentions(const FolderSurvey& survey,
                                                        const std::vector<std::string>& chosen,
                                                        const std::vector<std::string>& others) {
  const auto& wordPattern = fileWord();
  static const Regex conditional(R"(^\s*(ifeq|ifneq|ifdef|ifndef)\b)");
  const auto& simulation = simulatorLine();
  std::vector<Mention> found;
  for (const auto& buildFile : survey.paths) {
    if (!isBuildFile(buildFile)) continue;
    const auto text = TextFile::readLimited(survey.folder / buildFile);
    if (!text) continue;
    const bool ownFile = namesAny(fs::path(buildFile).filename().string(), chosen);
    if (namesAny(fs::path(buildFile).filename().string(), others) && !ownFile) continue;
    std::vector<Branch> branches;
    for (const auto rawLine : splitTextLines(*text, false)) {
      const auto line = trimmedBlanks(rawLine.substr(0, rawLine.find('#')));
      if (const auto test = conditional.search(line)) {
        Branch branch;
        if (namesAny(line, chosen)) branch.chosen = true;
        else if (namesAny(line, others)) branch.chosen = false;
        branch.holds = *test->group(1) != "ifneq";
        branches.push_back(branch);
        continue;
      }
      if (line.starts_with("else")) {
        if (!branches.empty()) branches.back().holds = !branches.back().holds;
        continue;
      }
      if (line.starts_with("endif")) {
        if (!branches.empty()) branches.pop_back();
        continue;
      }
      const auto reach = reachOf(branches);
      if (reach == Reach::otherBoard || simulation.contains(line)) continue;
      for (auto match = wordPattern.search(line); match; match = wordPattern.search(line, std::max<std::size_t>(match->end(), 1))) {
        std::string word(*match->group(0));
        while (!word.empty() && (word.front() == '(' || word.front() == '\'')) word.erase(0, 1);
        for (auto& path : namedFiles(word, survey, chosen, others)) {
          if (path == buildFile) continue;
          const bool forBoard = ownFile || reach == Reach::board;
          const auto same = std::ranges::find_if(
              found, [&](const Mention& m) { return m.path == path && m.by == buildFile; });
          if (same == found.end()) found.push_back({path, buildFile, forBoard});
          else same->forBoard = same->forBoard || forBoard;
        }
      }
    }
  }
  return found;
}

}  // namespace quarnel
