#include "project/OutsideArgument.hpp"

#include "support/Files.hpp"
#include "support/Utf8.hpp"

#include <vector>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// A refusal quotes the argument, never megabytes of it.
constexpr std::size_t quotedArgumentBytes = 200;

std::vector<std::string_view> blankSeparated(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = std::min(text.find_first_of(" \t\n\r\v\f", start), text.size());
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

// The places in a word where a tool might start reading a path.
std::vector<std::string_view> pathCandidates(std::string_view word) {
  std::vector<std::string_view> candidates{word};
  if (word.size() > 2 && word[0] == '-' && word[1] != '-') candidates.push_back(word.substr(2));
  for (std::size_t i = 0; i < word.size(); ++i)
    if (word[i] == '=' || word[i] == ',') candidates.push_back(word.substr(i + 1));
  for (auto& candidate : candidates)
    while (!candidate.empty() && (candidate.front() == '"' || candidate.front() == '\'' || candidate.front() == '@'))
      candidate.remove_prefix(1);
  return candidates;
}

bool leavesLexically(std::string_view path) {
  if (path.starts_with('/') || path.starts_with('~')) return true;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    auto part = path.substr(start, end - start);
    while (!part.empty() && (part.back() == '"' || part.back() == '\'')) part.remove_suffix(1);
    if (part == "..") return true;
    start = end + 1;
  }
  return false;
}

bool leavesThroughLinks(std::string_view path, const fs::path& root) {
  if (path.empty()) return false;
  const auto base = canonicalPath(root);
  const auto resolved = canonicalPath(root / fs::path(path));
  return resolved != base && !resolved.starts_with(base == "/" ? base : base + "/");
}

}  // namespace

std::string OutsideArgument::message() const {
  const std::string role = tool == "yosys" ? "synthesis" : "place-and-route";
  return "The " + role + " argument \u201c" + Utf8::shortened(argument, quotedArgumentBytes) +
         "\u201d names a path outside the project folder, which a project may not; use a path inside it.";
}

bool OutsideArgument::namesOutside(std::string_view word, const fs::path* root) {
  for (const auto candidate : pathCandidates(word)) {
    if (leavesLexically(candidate)) return true;
    if (root && leavesThroughLinks(candidate, *root)) return true;
  }
  return false;
}

std::optional<OutsideArgument> OutsideArgument::find(const FlowSettings& flow, const fs::path* root) {
  const std::pair<std::string_view, const std::vector<std::string>*> sets[] = {{"yosys", &flow.yosys.extraArgs},
                                                                               {"nextpnr", &flow.nextpnr.extraArgs}};
  for (const auto& [tool, arguments] : sets)
    for (const auto& argument : *arguments)
      for (const auto word : blankSeparated(argument))
        if (namesOutside(word, root)) return OutsideArgument{std::string(tool), argument};
  return std::nullopt;
}

}  // namespace quarnel
