/*
 * Searches a UTF-16 text in one of two ways, fixed by make: a plain, case-sensitive literal is
 * compared in UTF-16 directly, and everything else becomes a regular expression run over a UTF-8
 * copy. eachMatch hides the difference by handing each match to a callback in UTF-16 units.
 * findAll and replacements collect from it, while next, previous and replacement pick from those
 * full lists, so they all agree on where matches lie. When a search limit is reached, the caller
 * gets the failure and no partial list.
 */
#include "editor/TextFinder.hpp"

#include "support/Failure.hpp"
#include "support/TextDocument.hpp"

#include <algorithm>
#include <functional>

namespace quarnel {

namespace {

// UTF-8 byte offsets of a text made from UTF-16, turned back into UTF-16
// offsets as matches come, left to right.
class OffsetWalk {
 public:
  explicit OffsetWalk(std::string_view utf8) : utf8_(utf8) {}
  // Offsets must not decrease between calls, because the walk never goes back; in return all
  // matches together cost one pass over the text. Only 4-byte characters take two UTF-16 units: in
  // "é😀a", byte 2 is unit 1 and byte 6 is unit 3.
  std::int64_t utf16At(std::size_t byte) {
    while (byte_ < byte && byte_ < utf8_.size()) {
      const auto lead = static_cast<unsigned char>(utf8_[byte_]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      byte_ += length;
      units_ += length == 4 ? 2 : 1;
    }
    return units_;
  }

 private:
  std::string_view utf8_;
  std::size_t byte_ = 0;
  std::int64_t units_ = 0;
};

}  // namespace

std::string TextFinder::Failure::message() const { return messageOf(value); }

std::expected<TextFinder, TextFinder::Failure> TextFinder::make(std::u16string_view pattern, Options options,
                                                                Regex::Limits limits) {
  TextFinder finder;
  finder.limits_ = limits;
  // Leaves both literal_ and regex_ unset, which eachMatch takes as no matches.
  if (pattern.empty()) return finder;
  if (!options.regularExpression && options.matchCase && !options.wholeWord) {
    finder.literal_ = std::u16string(pattern);
    return finder;
  }
  std::string source = options.regularExpression ? utf8FromUtf16(pattern) : Regex::escape(utf8FromUtf16(pattern));
  // The group keeps an alternation whole: without it, "a|b" would check the left side of "a" only
  // and the right side of "b" only. It does not capture, so the user's $1 keeps its number.
  if (options.wholeWord) source = "(?<![\\p{L}\\p{N}_])(?:" + source + ")(?![\\p{L}\\p{N}_])";
  // (?m) makes ^ and $ match at each line of the text, not just at its ends.
  source = std::string(options.matchCase ? "(?m)" : "(?mi)") + source;
  auto regex = Regex::make(source);
  if (!regex) return std::unexpected(Failure{Failure::InvalidPattern{regex.error().reason}});
  finder.regex_ = std::move(*regex);
  return finder;
}

template <class Take>
std::expected<void, TextFinder::Failure> TextFinder::eachMatch(std::u16string_view text, Take take) const {
  if (!literal_.empty()) {
    const std::boyer_moore_horspool_searcher searcher(literal_.begin(), literal_.end());
    for (auto at = text.begin();;) {
      const auto [first, last] = searcher(at, text.end());
      if (first == text.end()) break;
      take(Match{first - text.begin(), std::int64_t(literal_.size())}, nullptr);
      // Resuming at the match's end keeps matches apart: "aa" in "aaaa" is found at 0 and 2, not
      // at 1.
      at = last;
    }
    return {};
  }
  if (!regex_) return {};
  const std::string utf8 = utf8FromUtf16(text);
  OffsetWalk walk(utf8);
  // start may equal the size, since a pattern can still match emptily at the very end.
  for (std::size_t start = 0; start <= utf8.size();) {
    // The first search, from 0, has checked the whole text's UTF-8.
    auto found = regex_->searchBounded(utf8, start, limits_,
                                       start == 0 ? Regex::Subject::unchecked : Regex::Subject::validated);
    if (!found) return std::unexpected(Failure{found.error()});
    if (!*found) break;
    const auto& match = **found;
    // An empty match marks no text: the search goes on past it.
    if (match.end() == match.begin()) {
      // Without the extra byte the same empty match would come back forever; the loop then skips
      // continuation bytes so the next search does not start inside a character. For "x*" on "éx",
      // start goes from 0 to 1, then to 2, where "x" is found.
      start = match.end() + 1;
      while (start < utf8.size() && (static_cast<unsigned char>(utf8[start]) & 0xC0) == 0x80) ++start;
      continue;
    }
    const std::int64_t first = walk.utf16At(match.begin());
    const std::int64_t last = walk.utf16At(match.end());
    // The regular expression's match lives only for this call, so `take` must use it at once and
    // not keep the pointer.
    take(Match{first, last - first}, &match);
    start = match.end();
  }
  return {};
}

std::expected<std::vector<TextFinder::Match>, TextFinder::Failure> TextFinder::findAll(std::u16string_view text) const {
  std::vector<Match> matches;
  auto walked = eachMatch(text, [&](const Match& match, const Regex::Match*) { matches.push_back(match); });
  if (!walked) return std::unexpected(walked.error());
  return matches;
}

// Searches from the start rather than from `from`, so it returns only matches findAll would list:
// for "aa" in "aaaa" from 1, the answer is 2. With matches at 2 and 9, a `from` of 10 wraps round
// to 2.
std::expected<std::optional<TextFinder::Match>, TextFinder::Failure> TextFinder::next(std::u16string_view text,
                                                                                     std::int64_t from) const {
  auto matches = findAll(text);
  if (!matches) return std::unexpected(matches.error());
  if (matches->empty()) return std::nullopt;
  const auto after = std::ranges::find_if(*matches, [&](const Match& m) { return m.location >= from; });
  return after == matches->end() ? matches->front() : *after;
}

// With matches of length 3 at 2 and 9, a `before` of 9 gives the one at 2, since it ends at 5; a
// `before` of 4 fits neither and wraps to the one at 9.
std::expected<std::optional<TextFinder::Match>, TextFinder::Failure> TextFinder::previous(std::u16string_view text,
                                                                                         std::int64_t before) const {
  auto matches = findAll(text);
  if (!matches) return std::unexpected(matches.error());
  if (matches->empty()) return std::nullopt;
  const auto earlier = std::ranges::find_if(matches->rbegin(), matches->rend(),
                                            [&](const Match& m) { return m.location + m.length <= before; });
  return earlier == matches->rend() ? matches->back() : *earlier;
}

std::expected<std::vector<TextFinder::Replacement>, TextFinder::Failure> TextFinder::replacements(
    std::u16string_view text, std::u16string_view with) const {
  std::vector<Replacement> found;
  const std::string pattern = utf8FromUtf16(with);
  auto walked = eachMatch(text, [&](const Match& match, const Regex::Match* regex) {
    found.push_back({match, regex ? utf16FromUtf8(regex->expand(pattern)) : std::u16string(with)});
  });
  if (!walked) return std::unexpected(walked.error());
  return found;
}

// Repeats the whole search, because a Match holds only its range and not the captured groups. If
// the text has changed and no match has that exact range, `with` comes back unexpanded.
std::expected<std::u16string, TextFinder::Failure> TextFinder::replacement(std::u16string_view text,
                                                                           const Match& match,
                                                                           std::u16string_view with) const {
  if (!regex_) return std::u16string(with);
  auto all = replacements(text, with);
  if (!all) return std::unexpected(all.error());
  for (auto& replacement : *all)
    if (replacement.match == match) return std::move(replacement.text);
  return std::u16string(with);
}

}  // namespace quarnel
