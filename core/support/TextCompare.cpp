#include "support/TextCompare.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace quarnel {

namespace {

std::unique_ptr<icu::Collator> makeCollator() {
  UErrorCode status = U_ZERO_ERROR;
  // The C and POSIX locales map to ICU's "en_US_POSIX", whose order puts
  // every capital before every small letter; names would then be split by
  // case. The root order serves there instead.
  icu::Locale locale = icu::Locale::getDefault();
  if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator) return nullptr;
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  collator->setStrength(icu::Collator::TERTIARY);
  return collator;
}

icu::Collator* threadCollator() {
  // ICU collators are not safe for concurrent use: one per thread.
  thread_local std::unique_ptr<icu::Collator> collator = makeCollator();
  return collator.get();
}

// ICU's root order of the ASCII characters that count, by rank: the
// spaces, the punctuation and symbols, then the digits (a run of them
// counts as its number), then the letters without case. The control
// characters are ignored (rank 0). Checked against the collator itself
// by the tests (NaturalCompare.ASCIIAsTheCollator).
constexpr std::string_view rootOrder = "\t\n\v\f\r _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$";
constexpr int digitRank = int(rootOrder.size()) + 1;

constexpr std::array<int, 128> asciiRanks = [] {
  std::array<int, 128> ranks{};
  for (std::size_t i = 0; i < rootOrder.size(); ++i) ranks[std::size_t(rootOrder[i])] = int(i) + 1;
  for (int c = '0'; c <= '9'; ++c) ranks[std::size_t(c)] = digitRank;
  for (int c = 0; c < 26; ++c) ranks[std::size_t('a' + c)] = ranks[std::size_t('A' + c)] = digitRank + 1 + c;
  return ranks;
}();

// Whether the user's locale orders ASCII text as the root order does:
// English and the root itself (C and POSIX among them) do, where other
// languages' tailorings move letters or pairs of them (Danish "aa",
// Lithuanian "y", Czech "ch", Turkish "I").
bool localeOrdersASCIIAsRoot() {
  static const bool root = [] {
    const icu::Locale& locale = icu::Locale::getDefault();
    const std::string_view language = locale.getLanguage();
    return language.empty() || language == "en" || language == "root" ||
           std::string_view(locale.getVariant()) == "POSIX";
  }();
  return root;
}

// The elements of an ASCII text in the root order, one at a time: a
// character's rank, or a run of digits as its number (without leading
// zeros); the control characters are passed over.
struct Elements {
  std::string_view text;
  std::size_t at = 0;
  int rank = 0;
  std::string_view number;
  bool upper = false;

  bool next() {
    while (at < text.size()) {
      const char c = text[at];
      rank = asciiRanks[std::size_t(c)];
      if (rank == digitRank) {
        std::size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        while (at + 1 < end && text[at] == '0') ++at;
        number = text.substr(at, end - at);
        upper = false;
        at = end;
        return true;
      }
      ++at;
      if (rank != 0) {
        number = {};
        upper = c >= 'A' && c <= 'Z';
        return true;
      }
    }
    return false;
  }
};

}  // namespace

bool isASCII(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 128; });
}

bool comparesWithoutCollator(std::string_view text) { return isASCII(text) && localeOrdersASCIIAsRoot(); }

std::optional<int> asciiNaturalCompare(std::string_view a, std::string_view b) {
  if (!comparesWithoutCollator(a) || !comparesWithoutCollator(b)) return std::nullopt;
  Elements x{a}, y{b};
  // ASCII has no accents: after the primary level (ranks, numbers by
  // value, a text before its longer copies) comes the letters' case, the
  // first difference deciding, small first.
  int caseOrder = 0;
  for (;;) {
    const bool more = x.next(), others = y.next();
    if (!more || !others) {
      if (more != others) return more ? 1 : -1;
      return caseOrder;
    }
    if (x.rank != y.rank) return x.rank < y.rank ? -1 : 1;
    if (x.number.size() != y.number.size()) return x.number.size() < y.number.size() ? -1 : 1;
    if (const int c = x.number.compare(y.number); c != 0) return c < 0 ? -1 : 1;
    if (caseOrder == 0 && x.upper != y.upper) caseOrder = x.upper ? 1 : -1;
  }
}

int collatorCompare(std::string_view a, std::string_view b) {
  icu::Collator* collator = threadCollator();
  if (!collator) return a.compare(b);
  UErrorCode status = U_ZERO_ERROR;
  const auto result = collator->compareUTF8(icu::StringPiece(a.data(), int32_t(a.size())),
                                            icu::StringPiece(b.data(), int32_t(b.size())), status);
  if (U_FAILURE(status)) return a.compare(b);
  return result;
}

std::string naturalSortKey(std::string_view text) {
  icu::Collator* collator = threadCollator();
  if (!collator) return std::string(text);
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
  std::string key(std::max<std::size_t>(64, text.size() * 4), '\0');
  for (;;) {
    const int32_t length = collator->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    if (length <= 0) return std::string(text);
    if (std::size_t(length) <= key.size()) {
      key.resize(std::size_t(length) - 1);  // without the closing zero byte
      return key;
    }
    key.resize(std::size_t(length));
  }
}

int naturalCompare(std::string_view a, std::string_view b) {
  // ASCII names are ordered without the collator, whose tables were 3 MiB
  // of a window at rest for the few names it sorts at start.
  if (const auto compared = asciiNaturalCompare(a, b)) return *compared;
  return collatorCompare(a, b);
}

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

int numericCompare(std::string_view a, std::string_view b) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      // Leading zeros carry no value; then the longer run is the greater.
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      const std::size_t startA = i, startB = j;
      while (i < a.size() && isDigit(a[i])) ++i;
      while (j < b.size() && isDigit(b[j])) ++j;
      const auto runA = a.substr(startA, i - startA), runB = b.substr(startB, j - startB);
      if (runA.size() != runB.size()) return runA.size() < runB.size() ? -1 : 1;
      if (const int c = runA.compare(runB); c != 0) return c < 0 ? -1 : 1;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
      ++i;
      ++j;
    }
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace quarnel
