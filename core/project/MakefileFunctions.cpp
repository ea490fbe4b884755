/*
 * Splits text into words on blanks and line breaks, matches them against "%" patterns, and builds
 * the results of make's text functions from those pieces. A reference's first word goes through
 * find, whose entry tells the caller how to split the arguments; once these are expanded, apply
 * picks the computation by Name. Most cases cut an argument into views with words, change or drop
 * each word, and join the rest with single blanks. Nothing here keeps state between calls: the
 * table is constant, and the views borrow from the caller's text.
 */
#include "project/MakefileFunctions.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>

namespace quarnel {

namespace {

using Name = MakefileFunctions::Name;

// The last field caps the split: with 3, "a,b,c,d" becomes "a", "b" and "c,d". Entries mapped to
// Name::unknown still matter, since find must recognise them for the caller to treat the reference
// as a call and not as a variable's name.
constexpr std::array functions{
    MakefileFunctions::Function{"subst", Name::subst, 3},
    MakefileFunctions::Function{"patsubst", Name::patsubst, 3},
    MakefileFunctions::Function{"strip", Name::strip, 1},
    MakefileFunctions::Function{"findstring", Name::findstring, 2},
    MakefileFunctions::Function{"filter", Name::filter, 2},
    MakefileFunctions::Function{"filter-out", Name::filterOut, 2},
    MakefileFunctions::Function{"sort", Name::sort, 1},
    MakefileFunctions::Function{"word", Name::word, 2},
    MakefileFunctions::Function{"wordlist", Name::wordlist, 3},
    MakefileFunctions::Function{"words", Name::words, 1},
    MakefileFunctions::Function{"firstword", Name::firstword, 1},
    MakefileFunctions::Function{"lastword", Name::lastword, 1},
    MakefileFunctions::Function{"dir", Name::dir, 1},
    MakefileFunctions::Function{"notdir", Name::notdir, 1},
    MakefileFunctions::Function{"suffix", Name::suffix, 1},
    MakefileFunctions::Function{"basename", Name::basename, 1},
    MakefileFunctions::Function{"addsuffix", Name::addsuffix, 2},
    MakefileFunctions::Function{"addprefix", Name::addprefix, 2},
    MakefileFunctions::Function{"join", Name::join, 2},
    MakefileFunctions::Function{"wildcard", Name::wildcard, 1},
    MakefileFunctions::Function{"if", Name::conditional, 3},
    MakefileFunctions::Function{"or", Name::either, 0},
    MakefileFunctions::Function{"and", Name::both, 0},
    MakefileFunctions::Function{"foreach", Name::foreach, 3},
    MakefileFunctions::Function{"call", Name::call, 0},
    MakefileFunctions::Function{"value", Name::value, 1},
    MakefileFunctions::Function{"origin", Name::origin, 1},
    MakefileFunctions::Function{"flavor", Name::flavor, 1},
    MakefileFunctions::Function{"info", Name::info, 1},
    MakefileFunctions::Function{"warning", Name::warning, 1},
    MakefileFunctions::Function{"error", Name::unknown, 1},
    MakefileFunctions::Function{"shell", Name::unknown, 1},
    MakefileFunctions::Function{"eval", Name::unknown, 1},
    MakefileFunctions::Function{"file", Name::unknown, 0},
    MakefileFunctions::Function{"abspath", Name::unknown, 1},
    MakefileFunctions::Function{"realpath", Name::unknown, 1},
    MakefileFunctions::Function{"guile", Name::unknown, 1},
    MakefileFunctions::Function{"let", Name::unknown, 3},
    MakefileFunctions::Function{"intcmp", Name::unknown, 0},
};

// The carriage return counts as blank, so text with CRLF line ends leaves none stuck to a word.
bool isMakeBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A word that ends in a slash has an empty name: "src/" gives "", while "a.v" comes back whole.
std::string_view makeFileName(std::string_view word) {
  const auto slash = word.rfind('/');
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

// Where a word's suffix begins: its last dot after its last slash.
std::size_t makeSuffixAt(std::string_view word) {
  // The index where the file name starts. A dot before it belongs to a folder: in "a.b/c" the name
  // starts at 4 and the dot is at 1, so there is no suffix.
  const auto name = word.size() - makeFileName(word).size();
  const auto dot = word.rfind('.');
  return dot == std::string_view::npos || dot < name ? std::string_view::npos : dot;
}

// A word as make reads a number; none when it isn't one.
std::optional<std::size_t> makeNumber(std::string_view text) {
  const auto words = MakefileFunctions::words(text);
  if (words.size() != 1) return std::nullopt;
  std::size_t value = 0;
  // The parse must use up the whole word: "2x" stops early, "-1" doesn't fit an unsigned type and
  // too large a number reports an error, so each of them gives none.
  const auto [end, error] = std::from_chars(words[0].data(), words[0].data() + words[0].size(), value);
  if (error != std::errc() || end != words[0].data() + words[0].size()) return std::nullopt;
  return value;
}

// An empty result from `each` drops the word together with its separator. Filtering relies on
// this, and it means the output can hold fewer words than the input.
template <class Each>
std::string eachMakeWord(std::string_view text, Each each) {
  std::string out;
  for (const auto word : MakefileFunctions::words(text)) {
    std::string made = each(word);
    if (made.empty()) continue;
    if (!out.empty()) out += ' ';
    out += made;
  }
  return out;
}

bool matchesAnyPattern(const std::vector<std::string_view>& patterns, std::string_view word) {
  return std::ranges::any_of(patterns, [&](std::string_view pattern) { return MakefileFunctions::stem(pattern, word).has_value(); });
}

// With `keep` true the matching words stay, with false the others do. An empty pattern list
// matches nothing, so filter then gives "" and filter-out gives every word.
std::string makeFiltered(std::string_view patterns, std::string_view text, bool keep) {
  const auto wanted = MakefileFunctions::words(patterns);
  return eachMakeWord(text, [&](std::string_view word) { return matchesAnyPattern(wanted, word) == keep ? std::string(word) : std::string(); });
}

std::string makeSubstituted(std::string_view from, std::string_view to, std::string_view text) {
  // An empty `from` would be found at the same place again and again and the loop would never end;
  // `to` is appended once instead.
  if (from.empty()) return std::string(text) + std::string(to);
  std::string out;
  std::size_t at = 0;
  for (auto found = text.find(from); found != std::string_view::npos; found = text.find(from, at)) {
    out += text.substr(at, found - at);
    out += to;
    // The search resumes in the source text after the match, so what was put in is never scanned
    // again: "aaa" with "aa" to "b" gives "ba".
    at = found + from.size();
  }
  out += text.substr(at);
  return out;
}

}  // namespace

// The match is exact and case-sensitive. The pointer leads into the constant table, so callers may
// keep it but don't own it.
const MakefileFunctions::Function* MakefileFunctions::find(std::string_view word) {
  const auto found = std::ranges::find(functions, word, &Function::spelling);
  return found == functions.end() ? nullptr : &*found;
}

// The views point into `text`, which must outlive them.
std::vector<std::string_view> MakefileFunctions::words(std::string_view text) {
  std::vector<std::string_view> found;
  for (std::size_t at = 0; at < text.size();) {
    while (at < text.size() && isMakeBlank(text[at])) ++at;
    auto end = at;
    while (end < text.size() && !isMakeBlank(text[end])) ++end;
    // Trailing blanks bring `at` to the end with nothing after it; the test keeps that from adding
    // an empty word.
    if (end > at) found.push_back(text.substr(at, end - at));
    at = end;
  }
  return found;
}

std::string MakefileFunctions::joined(const std::vector<std::string_view>& words) {
  std::string out;
  for (const auto word : words) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::optional<std::string_view> MakefileFunctions::stem(std::string_view pattern, std::string_view word) {
  const auto percent = pattern.find('%');
  // Without a "%" only an equal word matches, and its stem is empty. Callers must tell that from
  // none, which means no match.
  if (percent == std::string_view::npos) return pattern == word ? std::optional(std::string_view()) : std::nullopt;
  const auto prefix = pattern.substr(0, percent);
  const auto suffix = pattern.substr(percent + 1);
  // The length test keeps prefix and suffix from overlapping: "ab%ba" must not match "aba", and
  // the subtraction below would wrap around.
  if (word.size() < prefix.size() + suffix.size() || !word.starts_with(prefix) || !word.ends_with(suffix))
    return std::nullopt;
  // For "lib%.a" and "libm.a" this takes 6 - 3 - 2 = 1 character from index 3: "m".
  return word.substr(prefix.size(), word.size() - prefix.size() - suffix.size());
}

std::string MakefileFunctions::patsubst(std::string_view pattern, std::string_view replacement, std::string_view text) {
  const auto percent = replacement.find('%');
  return eachMakeWord(text, [&](std::string_view word) {
    const auto matched = stem(pattern, word);
    if (!matched) return std::string(word);
    // The replacement's "%" stands for the stem only when the pattern has one too; otherwise it is
    // written as it is.
    if (percent == std::string_view::npos || pattern.find('%') == std::string_view::npos) return std::string(replacement);
    return std::string(replacement.substr(0, percent)) + std::string(*matched) + std::string(replacement.substr(percent + 1));
  });
}

std::string MakefileFunctions::apply(Name name, const std::vector<std::string>& values) {
  // A missing argument reads as empty text, so a call with too few never indexes past `values`.
  const auto at = [&](std::size_t index) { return index < values.size() ? std::string_view(values[index]) : std::string_view(); };
  switch (name) {
    case Name::subst: return makeSubstituted(at(0), at(1), at(2));
    // Blanks around the pattern and the replacement are dropped, so "%.c, %.o" works with a space
    // after the comma.
    case Name::patsubst: return patsubst(joined(words(at(0))), joined(words(at(1))), at(2));
    case Name::strip: return joined(words(at(0)));
    case Name::findstring: return at(1).find(at(0)) == std::string_view::npos ? std::string() : std::string(at(0));
    case Name::filter: return makeFiltered(at(0), at(1), true);
    case Name::filterOut: return makeFiltered(at(0), at(1), false);
    case Name::sort: {
      const auto list = words(at(0));
      // The set both orders the words by character value and removes duplicates.
      const std::set<std::string_view> sorted(list.begin(), list.end());
      return joined({sorted.begin(), sorted.end()});
    }
    case Name::word: {
      const auto list = words(at(1));
      const auto index = makeNumber(at(0));
      // Words count from 1. Zero is refused before the subtraction, and a place past the end gives
      // "".
      return index && *index >= 1 && *index <= list.size() ? std::string(list[*index - 1]) : std::string();
    }
    case Name::wordlist: {
      const auto list = words(at(2));
      const auto first = makeNumber(at(0)).value_or(0);
      // The end is capped to the list: 2 and 9 over "a b c" give last = 3 and so "b c". Anything
      // that isn't a number becomes 0, which the next test turns into an empty result.
      const auto last = std::min(makeNumber(at(1)).value_or(0), list.size());
      if (first < 1 || first > last) return {};
      return joined({list.begin() + std::ptrdiff_t(first - 1), list.begin() + std::ptrdiff_t(last)});
    }
    case Name::words: return std::to_string(words(at(0)).size());
    case Name::firstword: {
      const auto list = words(at(0));
      return list.empty() ? std::string() : std::string(list.front());
    }
    case Name::lastword: {
      const auto list = words(at(0));
      return list.empty() ? std::string() : std::string(list.back());
    }
    case Name::dir:
      return eachMakeWord(at(0), [](std::string_view word) {
        const auto name = makeFileName(word);
        // Equal sizes mean the word has no slash, hence "./"; otherwise the slash stays, so
        // "src/a.v" gives "src/".
        return name.size() == word.size() ? std::string("./") : std::string(word.substr(0, word.size() - name.size()));
      });
    case Name::notdir: return eachMakeWord(at(0), [](std::string_view word) { return std::string(makeFileName(word)); });
    case Name::suffix:
      return eachMakeWord(at(0), [](std::string_view word) {
        const auto dot = makeSuffixAt(word);
        return dot == std::string_view::npos ? std::string() : std::string(word.substr(dot));
      });
    case Name::basename:
      // Without a suffix the length is npos and substr keeps the whole word; "src.d/a.b.c" loses
      // just ".c".
      return eachMakeWord(at(0), [](std::string_view word) { return std::string(word.substr(0, makeSuffixAt(word))); });
    case Name::addsuffix:
      return eachMakeWord(at(1), [&](std::string_view word) { return std::string(word) + std::string(at(0)); });
    case Name::addprefix:
      return eachMakeWord(at(1), [&](std::string_view word) { return std::string(at(0)) + std::string(word); });
    case Name::join: {
      const auto first = words(at(0));
      const auto second = words(at(1));
      std::vector<std::string> pairs;
      // Runs to the longer list, the shorter one giving "" past its end: "a b c" with "1 2" makes
      // "a1 b2 c".
      for (std::size_t index = 0; index < std::max(first.size(), second.size()); ++index)
        pairs.push_back(std::string(index < first.size() ? first[index] : "") +
                        std::string(index < second.size() ? second[index] : ""));
      std::string out;
      for (const auto& pair : pairs) out += (out.empty() ? "" : " ") + pair;
      return out;
    }
    // The names left need variables, files or arguments expanded one at a time;
    // MakefileExpansion::proceed answers them before it would come here.
    default: return {};
  }
}

}  // namespace quarnel
