#pragma once
// Pairs of brackets and block keywords ("begin"/"end", "module"/
// "endmodule", …) found from the highlighter's cached tokens, so that the
// editor can show the partner of the token at the caret without lexing.

#include "design/Language.hpp"
#include "support/LineDiff.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

/// One bracket or block keyword; the range is absolute in the text.
struct BlockToken {
  LineDiff::Range range;
  /// Named after the family's first opener: "begin", "(", "module", …
  std::string group;
  bool isOpener = false;
  friend bool operator==(const BlockToken&, const BlockToken&) = default;
};

struct BlockMatcher {
  struct Match {
    LineDiff::Range token;
    std::optional<LineDiff::Range> partner;
    friend bool operator==(const Match&, const Match&) = default;
  };
  struct Kind {
    std::string group;
    bool isOpener = false;
    friend bool operator==(const Kind&, const Kind&) = default;
  };
  using LineTokens = std::function<std::vector<BlockToken>(std::int64_t line)>;

  /// A keyword's block role; `previous` holds the keywords before it on its
  /// line, nearest first (at most two): "wait fork" opens nothing.
  static std::optional<Kind> classify(std::u16string_view word, const std::vector<std::u16string_view>& previous,
                                      Language language);
  /// The block tokens of one line, in text order.
  static std::vector<BlockToken> lineTokens(const std::vector<Token>& tokens, std::int64_t lineStart,
                                            std::u16string_view text, Language language);
  /// The token at `cursor` and its partner within `window` lines; lines
  /// [0, lineCount) may be read.
  static std::optional<Match> matchAt(std::int64_t cursor, std::int64_t line, std::int64_t lineCount,
                                      std::int64_t window, const LineTokens& tokensOfLine);
};

}  // namespace quarnel
