#include "project/FolderBuild.hpp"

#include "devices/ConstraintFormat.hpp"
#include "project/FolderSurvey.hpp"
#include "project/MakefileText.hpp"
#include "project/PathGlob.hpp"
#include "project/ProjectLayout.hpp"
#include "support/CountText.hpp"
#include "support/Regex.hpp"
#include "support/TextCompare.hpp"
#include "support/TextFile.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <array>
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

const Regex& simulatorLine() {
  static const Regex pattern(R"(\b(iverilog|vvp|verilator|xsim|vsim)\b)");
  return pattern;
}

// The words of a line that may name files, as the pattern
// [A-Za-z0-9_./${}()+-]*\.[A-Za-z0-9_]+ finds them from left to right:
// each run of a name's characters up to the end of what follows its last
// dot. A scan, where that pattern backtracked over a long run without one.
std::vector<std::string_view> fileWords(std::string_view line) {
  const auto inName = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("_./${}()+-").find(c) != std::string_view::npos;
  };
  const auto inWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < line.size();) {
    if (!inName(line[at])) {
      ++at;
      continue;
    }
    auto end = at;
    while (end < line.size() && inName(line[end])) ++end;
    for (auto dot = end; dot-- > at;) {
      if (line[dot] != '.' || dot + 1 == end || !inWord(line[dot + 1])) continue;
      auto last = dot + 1;
      while (last < end && inWord(line[last])) ++last;
      words.push_back(line.substr(at, last - at));
      break;
    }
    at = end;
  }
  return words;
}

// Every match of `pattern` in `line`, the text checked once.
template <class Found>
void forEachMatch(const Regex& pattern, std::string_view line, Found found) {
  auto match = pattern.search(line);
  while (match) {
    found(*match);
    const auto next = pattern.searchBounded(line, match->end(), {}, Regex::Subject::validated);
    match = next ? *next : std::nullopt;
  }
}

bool isMakefile(const std::string& path) {
  return FolderBuild::isBuildFile(path) && ProjectLayout::lowerExtension(path) != "ys";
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
std::expected<void, MakefileText::Failure> readPartVariables(const MakefileText& makefile, FolderBuild::Part& part,
                                                            std::stop_token stop) {
  std::optional<MakefileText::Failure> failed;
  const auto known = [&](const std::string& name) -> std::optional<std::string> {
    if (failed) return std::nullopt;
    auto value = makefile.value(name, stop);
    if (!value) failed = std::move(value.error());
    else if (*value && !(*value)->empty() && isKnownWord(**value)) return std::move(*value);
    return std::nullopt;
  };
  if (part.device.empty())
    if (const auto device = known("DEVICE")) part.device = splitAtSpace(*device);
  if (!part.package) part.package = known("PACKAGE");
  if (!part.speed) part.speed = known("SPEED");
  for (const char* name : {"PIN_DEF", "PCF", "PCF_FILE", "PIN_FILE", "PINS", "LPF", "CST", "CONSTRAINTS"})
    if (const auto pins = known(name); !part.pins && pins && constraintFormatFromExtension(ProjectLayout::lowerExtension(*pins)))
      part.pins = trimmedBlanks(*pins);
  if (failed) return std::unexpected(std::move(*failed));
  return {};
}

void addDefines(std::string_view line, const std::string& by, bool forSimulation, std::vector<FolderBuild::Define>& found) {
  static const Regex define(R"re((?:^|[\s'"=])(?:-D\s*|\+define\+|-define\s+)([A-Za-z_][A-Za-z0-9_$]*))re");
  forEachMatch(define, line, [&](const Regex::Match& match) {
    FolderBuild::Define given{std::string(*match.group(1)), by, forSimulation};
    if (std::ranges::find(found, given) == found.end()) found.push_back(std::move(given));
  });
}

// The longest a word may be and still name a file: a path's on Linux.
constexpr std::size_t longestFileWord = 4096;
// How many of the folder's paths one build file's words may be compared
// with: each new word costs a comparison with every path. A real build
// file names a few hundred words in a folder of a few thousand files, a
// million comparisons; this is sixteen times that.
constexpr std::size_t wordComparisons = std::size_t(1) << 24;

}  // namespace

// One build file read at a time; what it gives is kept only once the whole
// file has been read.
class FolderBuild::Reader {
 public:
  Reader(FolderBuild& build, std::stop_token stop) : build_(build), stop_(std::move(stop)) {}

  /// False once stopped.
  bool read(const std::string& path, std::string text) {
    Taken taken;
    spent_ = 0;
    auto refusal = isMakefile(path) ? makefile(path, text, taken) : script(path, text, taken);
    if (!refusal) refusal = words(path, text, taken);
    if (stop_.stop_requested()) return false;
    if (refusal) {
      build_.refusals_.push_back(std::move(*refusal));
      return true;
    }
    for (auto& define : taken.defines)
      if (std::ranges::find(build_.defines_, define) == build_.defines_.end()) build_.defines_.push_back(std::move(define));
    if (taken.part) build_.parts_.push_back(std::move(*taken.part));
    std::ranges::move(taken.made, std::back_inserter(build_.made_));
    for (auto& simulated : taken.simulated)
      if (std::ranges::find(build_.simulated_, simulated) == build_.simulated_.end())
        build_.simulated_.push_back(std::move(simulated));
    build_.files_.push_back({path, std::move(text), std::move(taken.lines)});
    return true;
  }

 private:
  struct Taken {
    std::vector<Define> defines;
    std::optional<Part> part;
    std::vector<Made> made;
    std::vector<std::string> simulated;
    std::vector<Line> lines;
  };

  static Refusal refused(const std::string& path, const MakefileText::Failure& failure) {
    return Refusal{path, failure.line, failure.reason()};
  }

  std::optional<Refusal> makefile(const std::string& path, const std::string& text, Taken& taken) {
    static const Regex synthesis(R"(\byosys\b)");
    const auto parsed = MakefileText::parse(text, path, stop_);
    if (!parsed) return refused(path, parsed.error());
    Part part{.by = path};
    readPlacerLine(*parsed, part);
    if (const auto read = readPartVariables(*parsed, part, stop_); !read) return refused(path, read.error());
    if (part.pins) part.pins = fromBuildFile(path, *part.pins);
    if (!part.device.empty() || part.package || part.pins) taken.part = std::move(part);
    for (const auto& rule : parsed->rules) {
      for (const auto& line : rule.recipe)
        if (simulatorLine().contains(line)) addDefines(line, path, true, taken.defines);
        else if (synthesis.contains(line)) addDefines(line, path, false, taken.defines);
      for (const auto& target : rule.targets) {
        if (target.find_first_of("%$") != std::string::npos || target.starts_with('.') ||
            fs::path(target).extension().empty())
          continue;
        taken.made.push_back({fromBuildFile(path, target), path, rule.recipe.empty() ? std::string() : rule.recipe.front()});
      }
    }
    for (const auto& rule : parsed->rules)
      for (const auto& line : rule.recipe) {
        if (!simulatorLine().contains(line)) continue;
        for (const auto word : fileWords(line)) {
          if (word.size() > longestFileWord) continue;
          const auto* named = this->named(word);
          if (!named) return Refusal{path, rule.line, tooManyWords()};
          for (auto& file : build_.forBoard(*named, {}, {}))
            if (std::ranges::find(taken.simulated, file) == taken.simulated.end()) taken.simulated.push_back(std::move(file));
        }
      }
    return std::nullopt;
  }

  std::optional<Refusal> script(const std::string& path, const std::string& text, Taken& taken) {
    for (const auto line : splitTextLines(text, false)) {
      if (stop_.stop_requested()) return std::nullopt;
      addDefines(line.substr(0, line.find('#')), path, false, taken.defines);
    }
    return std::nullopt;
  }

  // The lines `mentions` walks, each word's files found once.
  std::optional<Refusal> words(const std::string& path, std::string_view text, Taken& taken) {
    static const Regex conditional(R"(^\s*(ifeq|ifneq|ifdef|ifndef)\b)");
    std::int64_t number = 0;
    for (const auto rawLine : splitTextLines(text, true)) {
      ++number;
      if (stop_.stop_requested()) return std::nullopt;
      const auto line = trimmedBlanks(rawLine.substr(0, rawLine.find('#')));
      if (line.empty()) continue;
      if (const auto test = conditional.search(line)) {
        taken.lines.push_back({Line::Kind::conditional, std::string(line), *test->group(1) == "ifneq"});
      } else if (line.starts_with("else")) {
        taken.lines.push_back({Line::Kind::otherwise});
      } else if (line.starts_with("endif")) {
        taken.lines.push_back({Line::Kind::end});
      } else if (!simulatorLine().contains(line)) {
        Line words;
        for (auto word : fileWords(line)) {
          while (!word.empty() && (word.front() == '(' || word.front() == '\'')) word.remove_prefix(1);
          if (word.size() > longestFileWord) continue;
          if (!named(word)) return Refusal{path, number, tooManyWords()};
          words.words.emplace_back(word);
        }
        if (!words.words.empty()) taken.lines.push_back(std::move(words));
      }
    }
    return std::nullopt;
  }

  static std::string tooManyWords() {
    return "its names take more than " + groupedDigits(std::int64_t(wordComparisons)) +
           " comparisons with the folder's files to find";
  }

  // The folder's files a word names: the path itself, a path ending in it,
  // or, with make's variables as wildcards, the files it matches. None
  // once the build file has spent its comparisons.
  const Named* named(std::string_view word) {
    if (const auto found = build_.named_.find(std::string(word)); found != build_.named_.end()) return &found->second;
    spent_ += build_.paths_.size();
    if (spent_ > wordComparisons) return nullptr;
    return &build_.named_.emplace(std::string(word), match(word)).first->second;
  }

  Named match(std::string_view written) const {
    static const Regex variable(R"(\$[({][^)}]*[)}]|\$\w)");
    const auto& paths = build_.paths_;
    std::string word(written);
    if (word.starts_with("./")) word.erase(0, 2);
    std::string pattern;
    std::size_t at = 0;
    forEachMatch(variable, word, [&](const Regex::Match& match) {
      pattern += PathGlob::literal(word.substr(at, match.begin() - at)) + "*";
      at = match.end();
    });
    Named named{.pattern = at != 0};
    const auto add = [&](std::size_t index) { named.paths.push_back(std::uint32_t(index)); };
    if (!named.pattern) {
      for (std::size_t index = 0; index < paths.size(); ++index)
        if (paths[index] == word || paths[index].ends_with("/" + word)) add(index);
      return named;
    }
    pattern += PathGlob::literal(word.substr(at));
    const auto glob = PathGlob::make(pattern);
    const auto anywhere = PathGlob::make("**/" + pattern);
    if (!glob || !anywhere) return named;
    for (std::size_t index = 0; index < paths.size(); ++index)
      if (glob->match(paths[index]) || anywhere->match(paths[index])) add(index);
    return named;
  }

  FolderBuild& build_;
  std::stop_token stop_;
  std::size_t spent_ = 0;  ///< comparisons of the build file being read
};

std::optional<FolderBuild> FolderBuild::read(const FolderSurvey& survey, std::stop_token stop) {
  FolderBuild build;
  build.paths_ = survey.paths;
  Reader reader(build, stop);
  for (const auto& path : survey.paths) {
    if (stop.stop_requested()) return std::nullopt;
    if (!isBuildFile(path)) continue;
    auto text = TextFile::readLimited(survey.folder / path);
    if (text && !reader.read(path, std::move(*text))) return std::nullopt;
  }
  return build;
}

// Of the files a pattern matches, those named for the chosen board when
// there are such, else those not named for another.
std::vector<std::string> FolderBuild::forBoard(const Named& named, const std::vector<std::string>& chosen,
                                               const std::vector<std::string>& others) const {
  std::vector<std::string> matched;
  for (const auto index : named.paths) matched.push_back(paths_[index]);
  if (!named.pattern) return matched;
  const auto nameOf = [](const std::string& path) { return fs::path(path).filename().string(); };
  std::vector<std::string> ours;
  for (const auto& path : matched)
    if (namesAny(nameOf(path), chosen)) ours.push_back(path);
  if (!ours.empty()) return ours;
  std::erase_if(matched, [&](const std::string& path) { return namesAny(nameOf(path), others); });
  return matched;
}

std::vector<FolderBuild::Mention> FolderBuild::mentions(const std::vector<std::string>& chosen,
                                                        const std::vector<std::string>& others) const {
  std::vector<Mention> found;
  for (const auto& file : files_) {
    const auto name = fs::path(file.path).filename().string();
    const bool ownFile = namesAny(name, chosen);
    if (namesAny(name, others) && !ownFile) continue;
    std::vector<Branch> branches;
    for (const auto& line : file.lines) {
      if (line.kind == Line::Kind::conditional) {
        Branch branch;
        if (namesAny(line.test, chosen)) branch.chosen = true;
        else if (namesAny(line.test, others)) branch.chosen = false;
        branch.holds = !line.negated;
        branches.push_back(branch);
        continue;
      }
      if (line.kind == Line::Kind::otherwise) {
        if (!branches.empty()) branches.back().holds = !branches.back().holds;
        continue;
      }
      if (line.kind == Line::Kind::end) {
        if (!branches.empty()) branches.pop_back();
        continue;
      }
      const auto reach = reachOf(branches);
      if (reach == Reach::otherBoard) continue;
      const bool forBoard = ownFile || reach == Reach::board;
      for (const auto& word : line.words)
        for (auto& path : this->forBoard(named_.at(word), chosen, others)) {
          if (path == file.path) continue;
          const auto same =
              std::ranges::find_if(found, [&](const Mention& m) { return m.path == path && m.by == file.path; });
          if (same == found.end()) found.push_back({path, file.path, forBoard});
          else same->forBoard = same->forBoard || forBoard;
        }
    }
  }
  return found;
}

std::optional<std::string> FolderBuild::namedBy(std::string_view word) const {
  const auto inName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$'; };
  for (const auto& file : files_) {
    const auto& text = file.text;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
      const auto end = at + word.size();
      if ((at == 0 || !inName(text[at - 1])) && (end == text.size() || !inName(text[end]))) return file.path;
    }
  }
  return std::nullopt;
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

bool FolderBuild::isBuildFile(const std::string& path) {
  const auto name = asciiLower(fs::path(path).filename().string());
  const auto extension = ProjectLayout::lowerExtension(path);
  return name == "makefile" || name == "gnumakefile" || extension == "mk" || extension == "ys";
}

}  // namespace quarnel
