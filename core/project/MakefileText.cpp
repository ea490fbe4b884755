#include "project/MakefileText.hpp"

#include "support/Regex.hpp"
#include "support/TextLines.hpp"

#include <cctype>
#include <set>

namespace quarnel {

namespace {

// The physical lines joined where a backslash ends one.
std::vector<std::string> logicalLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string pending;
  bool continued = false;
  for (const auto line : splitTextLines(text, true)) {
    if (continued) pending += ' ';
    pending += line;
    continued = !pending.empty() && pending.back() == '\\';
    if (continued) {
      pending.pop_back();
      continue;
    }
    lines.push_back(std::move(pending));
    pending.clear();
  }
  if (!pending.empty()) lines.push_back(std::move(pending));
  return lines;
}

std::string withoutComment(std::string_view line) {
  for (std::size_t at = 0; at < line.size(); ++at)
    if (line[at] == '#' && (at == 0 || line[at - 1] != '\\')) return std::string(line.substr(0, at));
  return std::string(line);
}

// Where the reference that starts at `at` ("$(" or "${") ends, past its
// closing bracket; npos when it never closes.
std::size_t referenceEnd(std::string_view text, std::size_t at) {
  const char open = text[at + 1];
  const char close = open == '(' ? ')' : '}';
  int depth = 0;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == open) ++depth;
    else if (text[i] == close && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

std::string expandIn(std::string_view text, const std::map<std::string, std::string>& variables,
                     const std::map<std::string, std::string>& automatic, int depth) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] != '$' || at + 1 >= text.size()) {
      out += text[at++];
      continue;
    }
    const char next = text[at + 1];
    if (next == '$') {
      out += "$$";
      at += 2;
      continue;
    }
    std::size_t end = at + 2;
    std::string name(1, next);
    if (next == '(' || next == '{') {
      end = referenceEnd(text, at);
      if (end == std::string_view::npos) {
        out += text.substr(at);
        break;
      }
      name = expandIn(text.substr(at + 2, end - at - 3), variables, automatic, depth);
    }
    const auto found = variables.find(name);
    const auto given = automatic.find(name);
    if (given != automatic.end()) out += given->second;
    else if (found != variables.end() && depth < 16) out += expandIn(found->second, variables, automatic, depth + 1);
    else out += text.substr(at, end - at);
    at = end;
  }
  return out;
}

struct Assignment {
  std::string name;
  std::string op;  ///< "=", ":=", "::=", "?=", "+=", "!="
  std::string value;
};

std::optional<Assignment> assignmentIn(std::string_view line) {
  static const Regex pattern(R"(^\s*(?:(?:override|export)\s+)*([A-Za-z_.][A-Za-z0-9_.-]*)\s*(::=|:=|\?=|\+=|!=|=)\s*(.*?)\s*$)");
  const auto match = pattern.search(line);
  if (!match) return std::nullopt;
  return Assignment{std::string(*match->group(1)), std::string(*match->group(2)), std::string(*match->group(3))};
}

}  // namespace

MakefileText MakefileText::parse(std::string_view text) {
  static const Regex conditional(R"(^\s*(ifeq|ifneq|ifdef|ifndef)\b)");
  static const Regex endif(R"(^\s*endif\b)");
  static const Regex defineBlock(R"(^\s*(?:(?:override|export)\s+)*define\s)");
  static const Regex endef(R"(^\s*endef\b)");
  MakefileText makefile;
  std::set<std::string> branched;
  int depth = 0;
  bool inDefine = false;
  Rule* rule = nullptr;
  for (const auto& raw : logicalLines(text)) {
    if (inDefine) {
      inDefine = !endef.contains(raw);
      continue;
    }
    if (!raw.empty() && raw.front() == '\t' && rule) {
      auto line = std::string(trimmedBlanks(std::string_view(raw).substr(1)));
      while (!line.empty() && (line.front() == '@' || line.front() == '-' || line.front() == '+')) line.erase(0, 1);
      rule->recipe.push_back(std::move(line));
      continue;
    }
    const auto line = withoutComment(raw);
    if (trimmedBlanks(line).empty()) continue;
    if (defineBlock.contains(line)) {
      inDefine = true;
      continue;
    }
    if (conditional.contains(line)) {
      ++depth;
      continue;
    }
    if (endif.contains(line)) {
      depth = std::max(0, depth - 1);
      continue;
    }
    if (trimmedBlanks(line) == "else" || trimmedBlanks(line).starts_with("else ")) continue;
    rule = nullptr;
    if (const auto assignment = assignmentIn(line)) {
      auto& variables = makefile.variables;
      if (depth > 0 || assignment->op == "!=") branched.insert(assignment->name);
      else if (assignment->op == "+=" && variables.contains(assignment->name))
        variables[assignment->name] += " " + assignment->value;
      else if (assignment->op != "?=" || !variables.contains(assignment->name))
        variables[assignment->name] = assignment->value;
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos || line.find('=') < colon) continue;
    auto& added = makefile.rules.emplace_back();
    rule = &added;
    for (auto& target : splitAtSpace(line.substr(0, colon))) added.targets.push_back(std::move(target));
    const auto rest = std::string_view(line).substr(colon + 1);
    if (const auto inline_ = rest.find(';'); inline_ != std::string_view::npos)
      added.recipe.emplace_back(trimmedBlanks(rest.substr(inline_ + 1)));
    added.recipe.insert(added.recipe.begin(), std::string(rest.substr(0, rest.find(';'))));
  }
  for (const auto& name : branched) makefile.variables.erase(name);
  // The rules' words once every variable is known; the first recipe line
  // held the prerequisites until now.
  for (auto& each : makefile.rules) {
    for (auto& target : each.targets) target = makefile.expanded(target);
    const auto prerequisites = splitAtSpace(makefile.expanded(each.recipe.front()));
    each.recipe.erase(each.recipe.begin());
    std::map<std::string, std::string> automatic;
    if (!each.targets.empty()) automatic["@"] = each.targets.front();
    if (!prerequisites.empty()) automatic["<"] = prerequisites.front();
    for (auto& line : each.recipe) line = makefile.expanded(line, automatic);
  }
  return makefile;
}

std::string MakefileText::expanded(std::string_view text, const std::map<std::string, std::string>& automatic) const {
  return expandIn(text, variables, automatic, 0);
}

std::optional<std::string> MakefileText::value(const std::string& name) const {
  const auto found = variables.find(name);
  if (found == variables.end()) return std::nullopt;
  return expanded(found->second);
}

}  // namespace quarnel
