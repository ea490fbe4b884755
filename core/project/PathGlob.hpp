#pragma once
// Project-relative file patterns: "*", "?", bracket expressions and "**"
// for any number of folders. Every test of whether a file belongs to the
// project's sources, constraints or testbenches goes through here.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct PathGlob {
  /// Why a pattern is not a valid project-relative pattern.
  enum class Problem { empty, absolute, leavesProject, unclosedBracket };

  /// A refused pattern with its problem.
  struct Failure {
    std::string pattern;
    Problem problem = Problem::empty;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  std::string pattern;
  std::vector<std::string> components;

  /// Checks a pattern; the first problem found wins.
  static std::expected<PathGlob, Failure> make(std::string_view pattern);

  /// The path components of a pattern or a path: empty pieces and "."
  /// are dropped, ".." is kept.
  static std::vector<std::string> split(std::string_view text);

  /// Whether a project-relative path matches the whole pattern.
  bool match(std::string_view path) const;
  bool matchComponents(std::span<const std::string_view> path) const;

  /// True when the pattern names exactly one path (no "*", "?" or "[").
  bool isLiteral() const;

  /// A pattern that matches exactly this path, also when a name holds
  /// "*", "?" or "[" or starts with "~".
  static std::string literal(std::string_view path);

  /// Whether any of the valid patterns matches the path; invalid ones are
  /// passed over.
  static bool matchesAny(const std::vector<std::string>& patterns, std::string_view path);

  friend bool operator==(const PathGlob& a, const PathGlob& b) {
    return a.pattern == b.pattern && a.components == b.components;
  }
};

/// A glob prepared for matching many paths; it refers to the glob's
/// components, so the glob must outlive it.
class PathGlobMatcher {
 public:
  explicit PathGlobMatcher(const PathGlob& glob);
  bool match(std::span<const std::string_view> path) const;

  struct Component {
    enum class Kind { literal, any, folders, ending, wildcard };
    explicit Component(std::string_view component);
    bool matches(std::string_view name) const;
    Kind kind = Kind::literal;
    std::string_view text;
  };

 private:
  std::vector<Component> components_;
};

/// The sentence that tells the user what is wrong with a pattern.
std::string problemSentence(std::string_view pattern, PathGlob::Problem problem);

/// Splits a path into views of its components, as `PathGlob::split` does.
std::vector<std::string_view> splitPathViews(std::string_view text);
/// The same, appended to a list.
void appendPathViews(std::string_view text, std::vector<std::string_view>& parts);

/// Whether one pattern component matches one name, character by character
/// (grapheme clusters), with "*", "?" and bracket expressions.
bool componentMatches(std::string_view pattern, std::string_view name);

}  // namespace quarnel

template <>
struct std::hash<quarnel::PathGlob> {
  std::size_t operator()(const quarnel::PathGlob& glob) const noexcept {
    std::size_t h = std::hash<std::string>{}(glob.pattern);
    for (const auto& c : glob.components) h = h * 31 + std::hash<std::string>{}(c);
    return h;
  }
};
