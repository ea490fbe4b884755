/*
 * Wraps PCRE2: `make` compiles a pattern, and every search ends in `runBounded`, which picks the
 * interpreted or the machine code form, runs it and copies the group offsets into a Match.
 * `searchAll` repeats that search along the subject, and `replaceAll` joins the text between its
 * matches with what `expand` makes of each. A Match holds a view of the subject and a pointer to
 * its Regex, so the subject must outlive it, and looking up a group by name needs the Regex still
 * in place.
 */
#include "support/Regex.hpp"

#include "support/QuotedName.hpp"

#include <atomic>
#include <charconv>
#include <mutex>

// Must come before the header: it makes plain names such as pcre2_compile stand for the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cassert>
#include <fmt/format.h>

namespace quarnel {

// A pattern is compiled to machine code once it has been searched enough to
// pay for it, or at its first long subject: most of the program's patterns
// read a few short lines (a tool's version, a pin's name), and PCRE2's
// compiler to machine code is most of the library's code. The machine code
// goes on a copy, published when done, so that searches running meanwhile
// never see the pattern change under them.
struct Regex::Code {
  // Left unchanged after `make`, so several searches can use it at once, even while the copy is
  // being compiled.
  pcre2_code* code = nullptr;
  // Null until the machine code is ready, and for good if it can't be made.
  std::atomic<pcre2_code*> compiled{nullptr};
  std::atomic<std::uint32_t> searches{0};
  std::once_flag compiling;
  ~Code() {
    pcre2_code_free(compiled.load());
    pcre2_code_free(code);
  }

  const pcre2_code* forSearch(std::size_t length) {
    constexpr std::uint32_t searchesWorthCompiling = 1024;
    constexpr std::size_t longSubject = 64 << 10;
    if (const auto* done = compiled.load(std::memory_order_acquire)) return done;
    // A long subject goes straight to compiling and isn't counted. fetch_add answers the count
    // before this search, so the 1024th short one finds 1023, reaches the threshold and compiles.
    if (length < longSubject && searches.fetch_add(1, std::memory_order_relaxed) + 1 < searchesWorthCompiling)
      return code;
    // One search compiles while others that arrive here wait for it. A failed compilation isn't
    // tried again; the interpreted form goes on serving.
    std::call_once(compiling, [this] {
      pcre2_code* copy = pcre2_code_copy(code);
      if (copy && pcre2_jit_compile(copy, PCRE2_JIT_COMPLETE) == 0)
        compiled.store(copy, std::memory_order_release);
      else
        pcre2_code_free(copy);
    });
    // The acquire pairs with the release above, so whoever sees the pointer also sees the finished
    // code behind it.
    if (const auto* done = compiled.load(std::memory_order_acquire)) return done;
    return code;
  }
};

std::string Regex::Error::message() const {
  return fmt::format("The pattern {} is not valid at offset {}: {}.", quotedName(pattern), offset, reason);
}

std::expected<Regex, Regex::Error> Regex::make(std::string_view pattern) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  // The pattern goes in with its length, so it needs no terminating NUL. With DOLLAR_ENDONLY, "$"
  // matches only at the very end, not before a final newline.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &errorCode, &errorOffset, nullptr);
  if (!code) {
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(errorCode, buffer, sizeof buffer);
    return std::unexpected(Error{std::string(pattern), reinterpret_cast<const char*>(buffer), errorOffset});
  }
  Regex regex;
  regex.pattern_ = std::string(pattern);
  regex.code_ = std::make_unique<Code>();
  regex.code_->code = code;
  return regex;
}

Regex::Regex(std::string_view pattern) {
  auto made = make(pattern);
  assert(made && "invalid built-in pattern");
  // Where asserts are compiled out, a bad pattern leaves `code_` null and searches find nothing.
  if (made) *this = std::move(*made);
}

// Defined here because destroying the unique_ptr needs the full type of Code. A Regex that was
// moved from has no code and finds nothing.
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

std::expected<std::optional<Regex::Match>, Regex::LimitReached> Regex::runBounded(std::string_view subject,
                                                                                 std::size_t start,
                                                                                 bool anchoredWhole,
                                                                                 const Limits* limits,
                                                                                 Subject checked) const {
  // A start equal to the size is allowed, since an empty match may lie at the very end.
  if (!code_ || start > subject.size()) return std::nullopt;
  // Sized from the pattern, so there is room for each group's offsets and pcre2_match doesn't
  // answer 0 for too little space.
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_->code, nullptr);
  pcre2_match_context* context = nullptr;
  // Without limits the context stays null, and PCRE2's own defaults apply.
  if (limits) {
    context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context, limits->match);
    pcre2_set_depth_limit(context, limits->depth);
  }
  // Anchoring both ends inside the match lets PCRE2 backtrack to a full match: a|ab spans all of
  // "ab", while a plain search would stop at "a".
  const uint32_t options = (anchoredWhole ? (PCRE2_ANCHORED | PCRE2_ENDANCHORED) : 0) |
                           (checked == Subject::validated ? PCRE2_NO_UTF_CHECK : 0);
  // The whole subject is passed along with `start`, so lookbehinds see the text before it and
  // offsets count from the subject's beginning.
  const int rc = pcre2_match(code_->forSearch(subject.size() - start), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                             subject.size(), start, options, data, context);
  std::optional<Match> result;
  if (rc > 0) {
    Match match;
    match.subject_ = subject;
    match.regex_ = this;
    uint32_t groups = 0;
    pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &groups);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    for (uint32_t i = 0; i <= groups; ++i) {
      // rc is one more than the highest group that took part, so groups from rc on are unset, as
      // are skipped ones below it. For (a)|(b) on "a", rc is 2 and group 2 gets npos; on "b", rc
      // is 3 and group 1 is PCRE2_UNSET.
      const bool set = int(i) < rc && ovector[2 * i] != PCRE2_UNSET;
      match.spans_.emplace_back(set ? ovector[2 * i] : std::string_view::npos,
                                set ? ovector[2 * i + 1] : std::string_view::npos);
    }
    result = std::move(match);
  }
  pcre2_match_data_free(data);
  pcre2_match_context_free(context);
  // Running out of stack in the machine code counts as a limit too. Other negative results, such
  // as no match or invalid UTF-8, come back as no match.
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT)
    return std::unexpected(LimitReached{});
  return result;
}

std::optional<Regex::Match> Regex::run(std::string_view subject, std::size_t start, bool anchoredWhole,
                                       Subject checked) const {
  auto result = runBounded(subject, start, anchoredWhole, nullptr, checked);
  // A limit reached, here one of PCRE2's defaults, looks the same to the caller as no match.
  if (!result) return std::nullopt;
  return std::move(*result);
}

std::expected<std::optional<Regex::Match>, Regex::LimitReached> Regex::searchBounded(std::string_view subject,
                                                                                    std::size_t start,
                                                                                    Limits limits,
                                                                                    Subject checked) const {
  return runBounded(subject, start, false, &limits, checked);
}

std::optional<Regex::Match> Regex::search(std::string_view subject, std::size_t start) const {
  return run(subject, start, false);
}

std::optional<Regex::Match> Regex::matchWhole(std::string_view subject) const { return run(subject, 0, true); }

std::vector<Regex::Match> Regex::searchAll(std::string_view subject) const {
  std::vector<Match> matches;
  std::size_t start = 0;
  // Includes the end of the subject, where a pattern such as x* still has an empty match.
  while (start <= subject.size()) {
    // The first search, from 0, has checked the whole subject.
    auto match = run(subject, start, false, start == 0 ? Subject::unchecked : Subject::validated);
    if (!match) break;
    // Going on from the end keeps matches from overlapping. For x* on the two bytes of "é", the
    // empty match at 0 moves the start to 1, then over the continuation byte to 2; the empty match
    // there moves it to 3, which ends the loop.
    start = match->end();
    // Past an empty match by one character, never into the middle of one.
    if (match->end() == match->begin())
      for (++start; start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80;) ++start;
    matches.push_back(std::move(*match));
  }
  return matches;
}

std::string Regex::Match::expand(std::string_view replacement) const {
  std::string out;
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char c = replacement[i];
    // The character after a backslash is taken literally, so \$1 gives "$1"; a backslash at the
    // very end stands for itself.
    if (c == '\\' && i + 1 < replacement.size()) {
      out += replacement[++i];
    } else if (c == '$' && i + 1 < replacement.size() && std::isdigit(static_cast<unsigned char>(replacement[i + 1]))) {
      // Takes a single digit: $12 is group 1 followed by "2", and group 12 needs ${12}.
      const std::size_t index = std::size_t(replacement[++i] - '0');
      // A group that doesn't exist or took no part adds nothing.
      if (index < groupCount()) out.append(group(index).value_or(""));
    } else if (c == '$' && i + 1 < replacement.size() && replacement[i + 1] == '{') {
      const std::size_t close = replacement.find('}', i);
      // With no closing brace the "$" is ordinary text, and the scan goes on at the "{".
      if (close == std::string_view::npos) {
        out += c;
        continue;
      }
      // ${2} is a group's number, ${name} its name.
      const std::string_view name = replacement.substr(i + 2, close - i - 2);
      std::size_t index = 0;
      const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), index);
      // A number only when digits fill the braces: ${2} is group 2, while ${2x} is looked up as a
      // name.
      if (!name.empty() && error == std::errc() && end == name.data() + name.size()) {
        if (index < groupCount()) out.append(group(index).value_or(""));
      } else {
        out.append(group(name).value_or(""));
      }
      i = close;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Regex::replaceAll(std::string_view subject, std::string_view replacement) const {
  std::string out;
  std::size_t last = 0;
  for (const Match& match : searchAll(subject)) {
    out.append(subject.substr(last, match.begin() - last));
    out.append(match.expand(replacement));
    last = match.end();
  }
  // Adds the text after the last match, or the whole subject when nothing matched. Replacing \d in
  // "a1b2" with <$0> gives "a<1>b<2>".
  out.append(subject.substr(last));
  return out;
}

std::optional<std::string_view> Regex::Match::group(std::size_t index) const {
  if (index >= spans_.size() || spans_[index].first == std::string_view::npos) return std::nullopt;
  return subject_.substr(spans_[index].first, spans_[index].second - spans_[index].first);
}

std::optional<std::string_view> Regex::Match::group(std::string_view name) const {
  // PCRE2 wants a name that ends in NUL, which a view doesn't promise.
  const std::string key(name);
  const int number = pcre2_substring_number_from_name(regex_->code_->code, reinterpret_cast<PCRE2_SPTR>(key.c_str()));
  if (number < 0) return std::nullopt;
  return group(std::size_t(number));
}

std::string Regex::escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    // The listed characters are all ASCII, so the bytes of a longer UTF-8 character are never
    // split by a backslash. "a.b" becomes "a\.b".
    if (std::string_view("\\^$.|?*+()[]{}-/#").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace quarnel
