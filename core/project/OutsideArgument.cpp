/*
 * Decides whether an extra yosys or nextpnr argument names a place outside the project folder, and
 * words the refusal. `find` cuts each argument into words, `namesOutside` turns a word into the
 * places where a path could begin, and each of those goes through a test on the text alone and,
 * when a root is given, a second one that follows links on disk. The first hit ends the search. A
 * loop of links counts as outside.
 */
#include "project/OutsideArgument.hpp"

#include "support/Files.hpp"
#include "support/Utf8.hpp"
#include "support/VisibleText.hpp"

#include <deque>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// A refusal quotes the argument, never megabytes of it.
constexpr std::size_t quotedArgumentBytes = 200;
// The kernel's own limit on links followed in one lookup.
constexpr int linkHopLimit = 40;

bool leavesLexically(std::string_view path) {
  if (path.starts_with('/') || path.starts_with('~') || path.starts_with("+/")) return true;
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // A ".." counts only as a whole component: "a/../b" is refused even though it would end
    // inside, while "a..b" isn't. Closing quotes are cut off before the comparison;
    // `pathCandidates` has already removed the opening ones.
    auto part = path.substr(start, end - start);
    while (!part.empty() && (part.back() == '"' || part.back() == '\'')) part.remove_suffix(1);
    if (part == "..") return true;
    start = end + 1;
  }
  return false;
}

// Where a path below `base` (a real path) leads once every link on its way
// is followed, links to nothing included; none for a loop of links.
std::optional<fs::path> reached(const fs::path& base, std::string_view path) {
  std::deque<fs::path> pending;
  for (const auto& part : fs::path(path)) pending.push_back(part);
  fs::path current = base;
  int hops = 0;
  while (!pending.empty()) {
    const fs::path part = std::move(pending.front());
    pending.pop_front();
    if (part.empty() || part == "." || part == "/") continue;
    if (part == "..") {
      current = current.parent_path();
      continue;
    }
    const fs::path next = current / part;
    std::error_code error;
    // A name that doesn't exist or can't be looked up is taken as it stands, since a tool may be
    // about to create it.
    if (!fs::is_symlink(fs::symlink_status(next, error)) || error) {
      current = next;
      continue;
    }
    if (++hops > linkHopLimit) return std::nullopt;
    const auto target = fs::read_symlink(next, error);
    if (error) return std::nullopt;
    // A relative target goes on from `current`, which is still the folder holding the link. With
    // base /p, path "a/x" and "a" linking to "../q", the queue becomes "..", "q", "x" and the walk
    // ends at /q/x.
    if (target.is_absolute()) current = "/";
    std::vector<fs::path> parts(target.begin(), target.end());
    pending.insert(pending.begin(), parts.begin(), parts.end());
  }
  return current.lexically_normal();
}

bool leavesThroughLinks(std::string_view path, const fs::path& root) {
  if (path.empty()) return false;
  const auto base = canonicalPath(root);
  const auto resolved = reached(base, path);
  if (!resolved) return true;
  std::string text = resolved->string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  // The added slash keeps /home/p2 from passing as a place inside /home/p. A base of "/" already
  // ends in one.
  return text != base && !text.starts_with(base == "/" ? base : base + "/");
}

}  // namespace

std::string OutsideArgument::message() const {
  const std::string role = tool == "yosys" ? "synthesis" : "place-and-route";
  return "The " + role + " argument \u201c" + Utf8::shortened(VisibleText::escaped(argument), quotedArgumentBytes) +
         "\u201d names a path outside the project folder, which a project may not; use a path inside it.";
}

std::vector<std::string_view> OutsideArgument::words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = std::min(text.find_first_of(" \t\n\r\v\f", start), text.size());
    if (end > start) words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return words;
}

std::vector<std::string_view> OutsideArgument::pathCandidates(std::string_view word) {
  // A tool reading short options (boost's, getopt's) takes the rest of a
  // group as the value of whichever letter wants one, so every place after
  // the group's first letter counts.
  std::vector<std::string_view> candidates{word};
  if (word.size() > 2 && word[0] == '-' && word[1] != '-')
    for (std::size_t i = 2; i < word.size(); ++i) candidates.push_back(word.substr(i));
  // In "a=b,c" this adds "b,c" and "c". A place found twice only costs a second look.
  for (std::size_t i = 0; i < word.size(); ++i)
    if (word[i] == '=' || word[i] == ',') candidates.push_back(word.substr(i + 1));
  for (auto& candidate : candidates)
    while (!candidate.empty() && (candidate.front() == '"' || candidate.front() == '\'' || candidate.front() == '@'))
      candidate.remove_prefix(1);
  return candidates;
}

bool OutsideArgument::namesOutside(std::string_view word, const fs::path* root) {
  for (const auto candidate : pathCandidates(word)) {
    // The text test needs no disk access, and it stops absolute paths and ".." before `reached`
    // walks down from the root.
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
      for (const auto word : words(argument))
        if (namesOutside(word, root)) return OutsideArgument{std::string(tool), argument};
  return std::nullopt;
}

}  // namespace quarnel
