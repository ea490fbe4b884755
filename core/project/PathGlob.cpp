/*
 * Checks project-relative file patterns and matches paths against them in two layers. Paths and
 * patterns are cut at slashes; `PathMatch` pairs up the components and lets "**" take any run of
 * them, and `componentMatches` compares one component with one name, character by character.
 * `PathGlob::make` gives a checked pattern, while `PathGlobMatcher` sorts the components by kind
 * once, so that common shapes such as "*.v" rarely need the full wildcard match. The matcher and
 * the split views don't own their text, which must stay alive and unchanged.
 */
#include "project/PathGlob.hpp"

#include "support/Graphemes.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quarnel {

namespace {

constexpr std::size_t none = std::string_view::npos;

// A name seen as a sequence of characters. Plain ASCII (the usual file
// name) is one character per byte; anything else is cut into grapheme
// clusters so that a "?" never splits an accented letter or an emoji.
bool isPlainAscii(std::string_view text) {
  // A carriage return is left out because CR LF is a single grapheme cluster, which one character
  // per byte would split.
  return std::ranges::all_of(text, [](char c) { return (c & 0x80) == 0 && c != '\r'; });
}

// A plain ASCII text, one character per byte.
class Bytes {
 public:
  explicit Bytes(std::string_view text) : text_(text) {}
  std::size_t size() const { return text_.size(); }
  char operator[](std::size_t i) const { return text_[i]; }

 private:
  std::string_view text_;
};

// A text in grapheme clusters. `bounds_` stays empty for plain ASCII; otherwise it holds each
// cluster's start and the end of the text, one entry more than there are characters. A precomposed
// "é.v" has the bounds 0, 2, 3, 4 and so three characters.
class Characters {
 public:
  explicit Characters(std::string_view text) : text_(text) {
    if (!isPlainAscii(text)) bounds_ = graphemeBounds(text);
  }
  std::size_t size() const { return bounds_.empty() ? text_.size() : bounds_.size() - 1; }
  std::string_view operator[](std::size_t i) const {
    if (bounds_.empty()) return text_.substr(i, 1);
    return text_.substr(bounds_[i], bounds_[i + 1] - bounds_[i]);
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> bounds_;
};

struct Bracket {
  std::size_t end = none;  // index after the closing "]"; none when unclosed
  bool matches = false;
};

bool is(char c, char x) { return c == x; }
bool is(std::string_view c, char x) { return c.size() == 1 && c[0] == x; }

// Reads the bracket expression that opens at `open` and tests one
// character against it.
template <class Sequence, class Character>
Bracket bracket(const Sequence& p, std::size_t open, Character c) {
  std::size_t i = open + 1;
  bool negated = false;
  if (i < p.size() && (is(p[i], '!') || is(p[i], '^'))) {
    negated = true;
    ++i;
  }
  bool member = false;
  // A "]" in first place is a member, not the end, so "[]a]" matches "]" or "a". A "-" just before
  // the closing "]" is a member too. In "[a-c]x" the range takes three places, and the "]" at
  // index 4 gives the end 5.
  for (bool first = true; i < p.size(); first = false) {
    const Character m = p[i];
    if (!first && is(m, ']')) return {i + 1, member != negated};
    if (i + 2 < p.size() && is(p[i + 1], '-') && !is(p[i + 2], ']')) {
      member = member || (m <= c && c <= p[i + 2]);
      i += 3;
    } else {
      member = member || m == c;
      ++i;
    }
  }
  return {};
}

bool hasUnclosedBracket(std::string_view component) {
  if (component.find('[') == none) return false;
  const Characters p(component);
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (!is(p[i], '[')) continue;
    // Only `end` matters here, so the character tested is an empty one. The scan goes on behind
    // each closed bracket: in "[a][b" the first ends at 3, and the "[" there is found unclosed.
    const Bracket b = bracket(p, i, std::string_view{});
    if (b.end == none) return true;
    i = b.end - 1;
  }
  return false;
}

// Works without recursion and remembers only the latest "*". On a mismatch that star takes one
// more character and the match resumes behind it: for "a*bc" and "abxbc" the star first takes
// nothing, fails at "x", then takes "b" and "bx" before the rest fits.
template <class Sequence>
bool matchSequence(const Sequence& p, const Sequence& n) {
  std::size_t pi = 0, ni = 0, starP = none, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size()) {
      const auto pc = p[pi];
      if (is(pc, '*')) {
        starP = ++pi;
        starN = ni;
        continue;
      }
      if (is(pc, '?')) {
        ++pi, ++ni;
        continue;
      }
      // A "[" that is never closed leaves `end` at `none` and is compared as a plain character. A
      // closed bracket that doesn't match falls through to the star below.
      const Bracket b = is(pc, '[') ? bracket(p, pi, n[ni]) : Bracket{};
      if (b.end != none) {
        if (b.matches) {
          pi = b.end, ++ni;
          continue;
        }
      } else if (pc == n[ni]) {
        ++pi, ++ni;
        continue;
      }
    }
    if (starP == none) return false;
    pi = starP;
    ni = ++starN;
  }
  while (pi < p.size() && is(p[pi], '*')) ++pi;
  return pi == p.size();
}

bool hasWildcard(std::string_view component) { return component.find_first_of("*?[") != none; }

using Component = PathGlobMatcher::Component;

// Matches pattern components from `p` against path components from `n`.
// With several "**" the same pair is reached on many roads; `failed`
// remembers the pairs that did not match, so a pattern such as
// "**/a/**/b/**/c" costs pattern length times path length, not more.
class PathMatch {
 public:
  PathMatch(std::span<const Component> pattern, std::span<const std::string_view> path)
      : pattern_(pattern), path_(path) {
    // With at most one "**" no pair can be reached twice, so the table is left out.
    if (std::ranges::count(pattern, Component::Kind::folders, &Component::kind) > 1)
      failed_.assign((pattern.size() + 1) * (path.size() + 1), false);
  }

  bool from(std::size_t p, std::size_t n) {
    if (p == pattern_.size()) return n == path_.size();
    // One row per pattern component, one column per path position, the end included. For a path of
    // three components, p = 2 and n = 1 give slot 9.
    const std::size_t slot = p * (path_.size() + 1) + n;
    if (!failed_.empty() && failed_[slot]) return false;
    const bool matched = step(p, n);
    if (!matched && !failed_.empty()) failed_[slot] = true;
    return matched;
  }

 private:
  bool step(std::size_t p, std::size_t n) {
    if (pattern_[p].kind == Component::Kind::folders) {
      for (std::size_t next = n; next <= path_.size(); ++next)
        if (from(p + 1, next)) return true;
      return false;
    }
    return n < path_.size() && pattern_[p].matches(path_[n]) && from(p + 1, n + 1);
  }

  std::span<const Component> pattern_;
  std::span<const std::string_view> path_;
  std::vector<bool> failed_;
};

}  // namespace

std::string problemSentence(std::string_view pattern, PathGlob::Problem problem) {
  switch (problem) {
    case PathGlob::Problem::empty: return fmt::format("\u201c{}\u201d is an empty file pattern.", pattern);
    case PathGlob::Problem::absolute:
      return fmt::format("\u201c{}\u201d must be relative to the project folder.", pattern);
    case PathGlob::Problem::leavesProject:
      return fmt::format("\u201c{}\u201d must stay inside the project folder (no \u201c..\u201d).", pattern);
    case PathGlob::Problem::unclosedBracket:
      return fmt::format("\u201c{}\u201d has a \u201c[\u201d without \u201c]\u201d.", pattern);
  }
  return {};
}

std::string PathGlob::Failure::message() const { return problemSentence(pattern, problem); }

std::vector<std::string_view> splitPathViews(std::string_view text) {
  std::vector<std::string_view> parts;
  appendPathViews(text, parts);
  return parts;
}

void appendPathViews(std::string_view text, std::vector<std::string_view>& parts) {
  std::size_t start = 0;
  // "a//./b/" gives "a" and "b". The last piece sets `start` to one past the size, which ends the
  // loop.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == none) end = text.size();
    const std::string_view part = text.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = end + 1;
  }
}

std::vector<std::string> PathGlob::split(std::string_view text) {
  const auto views = splitPathViews(text);
  return {views.begin(), views.end()};
}

std::expected<PathGlob, PathGlob::Failure> PathGlob::make(std::string_view pattern) {
  PathGlob glob{std::string(pattern), split(pattern)};
  const auto fail = [&](Problem problem) { return std::unexpected(Failure{glob.pattern, problem}); };
  // This test comes first, so "/" alone is reported as empty and "/etc" as absolute.
  if (glob.components.empty()) return fail(Problem::empty);
  if (pattern.starts_with('/') || pattern.starts_with('~')) return fail(Problem::absolute);
  if (std::ranges::find(glob.components, "..") != glob.components.end()) return fail(Problem::leavesProject);
  if (std::ranges::any_of(glob.components, hasUnclosedBracket)) return fail(Problem::unclosedBracket);
  return glob;
}

bool componentMatches(std::string_view pattern, std::string_view name) {
  const std::size_t wildcard = pattern.find_first_of("*?[");
  if (wildcard == none) return pattern == name;
  if (pattern == "*") return true;
  if (!isPlainAscii(name) || !isPlainAscii(pattern)) return matchSequence(Characters(pattern), Characters(name));
  return matchSequence(Bytes(pattern), Bytes(name));
}

bool PathGlob::matchComponents(std::span<const std::string_view> path) const {
  return PathGlobMatcher(*this).match(path);
}

PathGlobMatcher::Component::Component(std::string_view component) : text(component) {
  const std::size_t wildcard = text.find_first_of("*?[");
  if (text == "**") kind = Kind::folders;
  else if (wildcard == none) kind = Kind::literal;
  else if (text == "*") kind = Kind::any;
  else if (text[0] == '*' && text.find_first_of("*?[", 1) == none && isPlainAscii(text)) kind = Kind::ending;
  else kind = Kind::wildcard;
}

bool PathGlobMatcher::Component::matches(std::string_view name) const {
  switch (kind) {
    case Kind::literal: return text == name;
    case Kind::any: return true;
    case Kind::ending:
      // Byte for byte only where each byte is a character of its own.
      if (isPlainAscii(name)) return name.ends_with(text.substr(1));
      break;
    case Kind::folders:
    case Kind::wildcard: break;
  }
  // Reached for wildcards, and for endings when the name isn't plain ASCII. `PathMatch::step`
  // handles "**" itself and doesn't ask here.
  return componentMatches(text, name);
}

PathGlobMatcher::PathGlobMatcher(const PathGlob& glob) {
  components_.reserve(glob.components.size());
  for (const auto& component : glob.components) components_.emplace_back(component);
}

bool PathGlobMatcher::match(std::span<const std::string_view> path) const {
  return PathMatch(components_, path).from(0, 0);
}

bool PathGlob::match(std::string_view path) const { return matchComponents(splitPathViews(path)); }

bool PathGlob::isLiteral() const { return std::ranges::none_of(components, hasWildcard); }

std::string PathGlob::literal(std::string_view path) {
  std::string pattern;
  for (const char c : path) {
    // A bracket around one character makes it plain: "a*b" becomes "a[*]b", and "[" becomes "[[]".
    // A "~" needs this only at the start, where `make` would refuse it.
    if (c == '*' || c == '?' || c == '[' || (c == '~' && pattern.empty())) {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

bool PathGlob::matchesAny(const std::vector<std::string>& patterns, std::string_view path) {
  const auto components = splitPathViews(path);
  return std::ranges::any_of(patterns, [&](const std::string& text) {
    const auto glob = make(text);
    return glob && glob->matchComponents(components);
  });
}

}  // namespace quarnel
