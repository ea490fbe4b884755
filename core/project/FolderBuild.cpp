#include "project/FolderBuild.hpp"

#include "project/FolderSurvey.hpp"
#include "project/PathGlob.hpp"
#include "project/ProjectLayout.hpp"
#include "support/Regex.hpp"
#include "support/TextCompare.hpp"
#include "support/TextFile.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <cctype>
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

}  // namespace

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
  static const Regex wordPattern(R"([A-Za-z0-9_./${}()+-]*\.[A-Za-z0-9_]+)");
  static const Regex conditional(R"(^\s*(ifeq|ifneq|ifdef|ifndef)\b)");
  static const Regex simulation(R"(\b(iverilog|vvp|verilator|xsim|vsim)\b)");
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
