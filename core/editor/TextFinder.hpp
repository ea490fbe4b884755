#pragma once
// Find and replace over a text as the editor and the console hold it
// (UTF-16): a literal or a regular expression, with or without case, whole
// words only when asked. A user's pattern may backtrack without end on a
// long text; its searches are bounded and say so instead of hanging.

#include "support/Regex.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

class TextFinder {
 public:
  struct Options {
    bool matchCase = false;
    bool wholeWord = false;
    bool regularExpression = false;
    friend bool operator==(const Options&, const Options&) = default;
  };

  /// A match in UTF-16 code units.
  struct Match {
    std::int64_t location = 0;
    std::int64_t length = 0;
    friend bool operator==(const Match&, const Match&) = default;
  };

  struct Failure {
    struct InvalidPattern {
      std::string reason;
      std::string message() const { return reason; }
      friend bool operator==(const InvalidPattern&, const InvalidPattern&) = default;
    };
    std::variant<InvalidPattern, Regex::LimitReached> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// A finder for a pattern; an empty pattern finds nothing.
  static std::expected<TextFinder, Failure> make(std::u16string_view pattern, Options options,
                                                 Regex::Limits limits = {});

  /// Every match, left to right, not overlapping.
  std::expected<std::vector<Match>, Failure> findAll(std::u16string_view text) const;
  /// The first match at or after `from`, else the first from the start.
  std::expected<std::optional<Match>, Failure> next(std::u16string_view text, std::int64_t from) const;
  /// The last match that ends at or before `before`, else the last one.
  std::expected<std::optional<Match>, Failure> previous(std::u16string_view text, std::int64_t before) const;
  /// What replaces a match: the text as given, or for a regular expression
  /// with $1 and ${name} filled in.
  std::expected<std::u16string, Failure> replacement(std::u16string_view text, const Match& match,
                                                     std::u16string_view with) const;
  /// Every match with what replaces it, left to right.
  struct Replacement {
    Match match;
    std::u16string text;
    friend bool operator==(const Replacement&, const Replacement&) = default;
  };
  std::expected<std::vector<Replacement>, Failure> replacements(std::u16string_view text,
                                                                std::u16string_view with) const;

 private:
  /// Each match with the regular expression's own match, through `take`.
  template <class Take>
  std::expected<void, Failure> eachMatch(std::u16string_view text, Take take) const;

  std::u16string literal_;  ///< set for a plain, case-sensitive literal
  std::optional<Regex> regex_;
  Regex::Limits limits_;
};

}  // namespace quarnel
