#pragma once
// Regular expressions: PCRE2 with UTF, UCP and DOLLAR_ENDONLY, named groups
// and inline options such as (?i). Offsets are byte offsets into UTF-8.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class Regex {
 public:
  struct Error {
    std::string pattern;
    std::string reason;
    std::size_t offset = 0;
    std::string message() const;
    friend bool operator==(const Error&, const Error&) = default;
  };

  /// One match: the whole match is group 0.
  class Match {
   public:
    /// The text of a group, or nullopt when it did not take part.
    std::optional<std::string_view> group(std::size_t index) const;
    std::optional<std::string_view> group(std::string_view name) const;
    std::size_t begin(std::size_t index = 0) const { return spans_[index].first; }
    std::size_t end(std::size_t index = 0) const { return spans_[index].second; }
    std::size_t groupCount() const { return spans_.size(); }
    /// `replacement` with $1, ${name} and \-escapes filled from this match.
    std::string expand(std::string_view replacement) const;

   private:
    friend class Regex;
    std::string_view subject_;
    std::vector<std::pair<std::size_t, std::size_t>> spans_;  // npos when unset
    const Regex* regex_ = nullptr;
  };

  static std::expected<Regex, Error> make(std::string_view pattern);
  /// For patterns written in the program: a bad one is a bug.
  explicit Regex(std::string_view pattern);

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  /// The first match at or after `start`.
  std::optional<Match> search(std::string_view subject, std::size_t start = 0) const;

  /// How far one search may backtrack and recurse before it gives up.
  struct Limits {
    std::uint32_t match = 10'000'000;
    std::uint32_t depth = 100'000;
    friend bool operator==(const Limits&, const Limits&) = default;
  };
  /// A search that reached its limits: the pattern backtracks too much on
  /// this text to finish in reasonable time.
  struct LimitReached {
    std::string message() const { return "The pattern is too complex."; }
    friend bool operator==(const LimitReached&, const LimitReached&) = default;
  };
  /// Whether the subject's UTF-8 is already known to be valid: a search
  /// checks it from its start offset to the end, so a scan that goes on
  /// searching one long text after a first search from offset 0 passes
  /// `validated` and costs linear time instead of quadratic.
  enum class Subject : bool { unchecked, validated };
  /// search(), giving up at the limits instead of running on: for patterns
  /// a user typed, which may backtrack without end.
  std::expected<std::optional<Match>, LimitReached> searchBounded(std::string_view subject, std::size_t start,
                                                                  Limits limits,
                                                                  Subject checked = Subject::unchecked) const;
  /// A match that spans the whole subject.
  std::optional<Match> matchWhole(std::string_view subject) const;
  bool contains(std::string_view subject) const { return search(subject).has_value(); }
  /// All non-overlapping matches, left to right.
  std::vector<Match> searchAll(std::string_view subject) const;
  /// Replaces every match with the expansion of `replacement` ($1, ${name}).
  std::string replaceAll(std::string_view subject, std::string_view replacement) const;

  const std::string& pattern() const { return pattern_; }
  /// The pattern that matches `text` literally.
  static std::string escape(std::string_view text);

 private:
  Regex() = default;
  struct Code;
  std::optional<Match> run(std::string_view subject, std::size_t start, bool anchoredWhole,
                           Subject checked = Subject::unchecked) const;
  std::expected<std::optional<Match>, LimitReached> runBounded(std::string_view subject, std::size_t start,
                                                               bool anchoredWhole, const Limits* limits,
                                                               Subject checked) const;
  std::string pattern_;
  std::unique_ptr<Code> code_;
};

}  // namespace quarnel
