#include "simulation/VCDParser.hpp"

#include "simulation/SampleArray.hpp"

#include "support/FileChunks.hpp"
#include "support/FreedMemory.hpp"
#include "support/Files.hpp"
#include "support/Utf8.hpp"

#include <fmt/format.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <numeric>
#include <cstring>
#include <charconv>
#include <limits>
#include <span>
#include <thread>
#include <unordered_map>

namespace quarnel::VCDParser {

std::string Failure::TooLarge::message() const {
  return fmt::format("The waveform file holds {} bytes, more than the {} bytes that are read.", bytes, limit);
}

std::string Failure::DefinitionsCut::message() const {
  return fmt::format("The waveform file's definitions don't end: the file stops at line {}, before "
                     "\"$enddefinitions\".",
                     line);
}

std::string Failure::TooWide::message() const {
  return fmt::format("Line {} of the waveform file declares a signal of {} bits; signals of at most {} bits are read.",
                     line, size, limit);
}

namespace {

constexpr auto spaceTable = [] {
  std::array<bool, 256> table{};
  for (int c = 9; c <= 13; ++c) table[std::size_t(c)] = true;
  table[32] = true;
  return table;
}();

inline bool isSpace(char c) { return spaceTable[std::uint8_t(c)]; }

constexpr char levelCharacters[] = "01xzUWLH-";

// Levels of the characters a change may start with ("01xXzZ" and VHDL's
// "UWLH-" in either case).
inline Waveform::Logic levelOf(char c) {
  static constexpr auto table = [] {
    using L = Waveform::Logic;
    std::array<L, 256> levels{};
    levels['1'] = L::one;
    levels['x'] = levels['X'] = L::x;
    levels['z'] = levels['Z'] = L::z;
    levels['u'] = levels['U'] = L::u;
    levels['w'] = levels['W'] = L::w;
    levels['l'] = levels['L'] = L::l;
    levels['h'] = levels['H'] = L::h;
    levels['-'] = L::dontCare;
    return levels;
  }();
  return table[std::uint8_t(c)];
}

// What a vector's digit is: none, a binary digit, or x, z or a VHDL letter.
enum class Digit : std::uint8_t { none, binary, other };

inline Digit digitOf(char c) {
  static constexpr auto table = [] {
    std::array<Digit, 256> digits{};
    digits['0'] = digits['1'] = Digit::binary;
    for (const char c : std::string_view("xXzZuUwWlLhH-")) digits[std::uint8_t(c)] = Digit::other;
    return digits;
  }();
  return table[std::uint8_t(c)];
}

// The line around `at` within [begin, end), as a skipped part is told.
Waveform::Skipped skippedLine(const char* begin, const char* end, const char* at) {
  const char* start = at;
  while (start > begin && start[-1] != '\n') --start;
  const char* stop = at;
  while (stop < end && *stop != '\n' && stop - start < 4 * std::ptrdiff_t(Waveform::skippedTextBytes)) ++stop;
  std::string_view line(start, std::size_t(stop - start));
  while (!line.empty() && isSpace(line.back())) line.remove_suffix(1);
  while (!line.empty() && isSpace(line.front())) line.remove_prefix(1);
  return {0, Utf8::shortened(Utf8::repaired(line), Waveform::skippedTextBytes)};
}

// The first part of the file the reader passed over, by its offset.
struct FirstSkipped {
  std::int64_t offset = -1;
  Waveform::Skipped skipped;
  bool known() const { return offset >= 0; }
};

// Parts of one kind passed over or taken otherwise than written: how many,
// and the first of them.
struct Tally {
  std::int64_t count = 0;
  FirstSkipped first;

  void join(const Tally& later) {
    count += later.count;
    if (!first.known()) first = later.first;
  }
};

// What a piece or the whole read passed over (`skipped`), and what it left
// out or took otherwise than written: timestamps earlier than one before
// them and the changes after them, timestamps rounded to the times'
// decimals, values cut to their traces' widths.
struct Tallies {
  Tally skipped, earlier, rounded, cut;
  std::int64_t earlierChanges = 0;

  void join(const Tallies& later) {
    skipped.join(later.skipped);
    earlier.join(later.earlier);
    rounded.join(later.rounded);
    cut.join(later.cut);
    earlierChanges += later.earlierChanges;
  }
};

constexpr std::uint64_t timeLimit = ~std::uint64_t(0);

// Powers of ten a timestamp's fraction scales by, as far as 64 bits reach.
constexpr int mostDecimals = 19;

constexpr auto powersOfTen = [] {
  std::array<std::uint64_t, mostDecimals + 1> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

constexpr std::uint64_t tenTo(int power) { return powersOfTen[std::size_t(power)]; }

// How a piece counts its timestamps: in 10^-decimals of a tick, where the
// dump's times allow no more than `ceiling` decimals as far as it is read;
// and none earlier than `floor`, the time before the piece, where that is
// known as it is read (else a piece's first time is compared once it is
// joined).
struct TimeRule {
  int decimals = 0;
  int ceiling = mostDecimals;
  std::uint64_t floor = 0;
};

// A timestamp's number as written: its whole ticks, the first digits of
// its fraction as a number of `mostDecimals` digits and the one after
// them, enough to round it at any decimals, and the decimals up to its
// last digit other than 0.
struct Stamp {
  std::uint64_t whole = 0;
  std::uint64_t fraction = 0;
  unsigned next = 0;
  int kept = 0;

  /// The most decimals that any time of this whole number of ticks fits
  /// 64 bits in, its fraction rounded up included.
  int fits() const {
    if (whole == timeLimit) return 0;
    int decimals = 0;
    while (decimals < mostDecimals && whole + 1 <= timeLimit / tenTo(decimals + 1)) ++decimals;
    return decimals;
  }

  /// The fraction's first `decimals` digits, rounded half up on the next.
  std::uint64_t fractionAt(int decimals) const {
    const std::uint64_t scale = tenTo(mostDecimals - decimals);
    const unsigned following = decimals < mostDecimals ? unsigned(fraction / (scale / 10) % 10) : next;
    return fraction / scale + (following >= 5 ? 1 : 0);
  }

  /// The decimals the fraction needs once rounded to `decimals`.
  int neededAt(int decimals) const {
    std::uint64_t digits = fractionAt(decimals);
    if (digits == tenTo(decimals)) return 0;
    int needed = decimals;
    for (; needed > 0 && digits % 10 == 0; --needed) digits /= 10;
    return digits == 0 ? 0 : needed;
  }

  /// The time in 10^-decimals of a tick, rounded; none past 64 bits.
  std::optional<std::uint64_t> at(int decimals) const {
    const std::uint64_t scale = tenTo(decimals);
    const std::uint64_t part = fractionAt(decimals);
    if (whole > (timeLimit - part) / scale) return std::nullopt;
    return whole * scale + part;
  }
};

struct Cursor {
  const char* p;
  const char* end;

  void skipSpace() {
    while (p < end && isSpace(*p)) ++p;
  }
  const char* tokenEnd(const char* from) const {
    while (from < end && !isSpace(*from)) ++from;
    return from;
  }
  std::optional<std::string_view> next() {
    skipSpace();
    if (p == end) return std::nullopt;
    const char* start = p;
    p = tokenEnd(p);
    return std::string_view(start, std::size_t(p - start));
  }
  std::vector<std::string_view> untilEnd() {
    std::vector<std::string_view> tokens;
    while (auto token = next()) {
      if (*token == "$end") break;
      tokens.push_back(*token);
    }
    return tokens;
  }
  bool skipToEnd() {
    while (auto token = next())
      if (*token == "$end") return true;
    return false;
  }
};

// A chunk of a file ends inside a token as often as not: the cursor stops
// at the last whitespace, and the rest is read with the next chunk.
const char* wholeTokensEnd(std::string_view chunk, bool atEnd) {
  if (atEnd) return chunk.data() + chunk.size();
  std::size_t end = chunk.size();
  while (end > 0 && !isSpace(chunk[end - 1])) --end;
  return chunk.data() + end;
}

// Identifier codes of up to eight bytes are packed into one number, first
// byte most significant, with the length in the top four bits; printable
// codes never collide that way. Others go to a table keyed by text.
class CodeTable {
 public:
  static constexpr std::uint32_t none = ~std::uint32_t{0};

  CodeTable() : keys_(64, 0), values_(64, none) {}

  /// Reads a code from `p` up to the end of its token.
  std::uint32_t findAt(const char*& p, const char* end) const {
    const char* start = p;
    std::uint64_t key = 0;
    while (p < end && !isSpace(*p)) key = (key << 8) | std::uint8_t(*p++);
    const std::size_t length = std::size_t(p - start);
    if (packable(start, length)) return findKey(key | (std::uint64_t(length) << 60));
    return findText(std::string_view(start, length));
  }

  std::uint32_t find(std::string_view code) const {
    const char* p = code.data();
    return findAt(p, code.data() + code.size());
  }

  void insert(std::string_view code, std::uint32_t trace) {
    if (!packable(code.data(), code.size())) {
      others_.emplace(std::string(code), trace);
      return;
    }
    std::uint64_t key = 0;
    for (char c : code) key = (key << 8) | std::uint8_t(c);
    key |= std::uint64_t(code.size()) << 60;
    if ((count_ + 1) * 2 > keys_.size()) grow();
    place(key, trace);
    ++count_;
  }

 private:
  static bool packable(const char* code, std::size_t length) {
    return length >= 1 && (length < 8 || (length == 8 && std::uint8_t(code[0]) < 0x80));
  }
  std::size_t slot(std::uint64_t key) const {
    return std::size_t((key * 0x9E3779B97F4A7C15ull) >> shift_);
  }
  std::uint32_t findKey(std::uint64_t key) const {
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t i = slot(key);; i = (i + 1) & mask) {
      if (keys_[i] == key) return values_[i];
      if (keys_[i] == 0) return none;
    }
  }
  std::uint32_t findText(std::string_view code) const {
    if (others_.empty()) return none;
    const auto found = others_.find(std::string(code));
    return found == others_.end() ? none : found->second;
  }
  void place(std::uint64_t key, std::uint32_t trace) {
    const std::size_t mask = keys_.size() - 1;
    std::size_t i = slot(key);
    while (keys_[i] != 0) i = (i + 1) & mask;
    keys_[i] = key;
    values_[i] = trace;
  }
  void grow() {
    auto keys = std::move(keys_);
    auto values = std::move(values_);
    keys_.assign(keys.size() * 2, 0);
    values_.assign(keys.size() * 2, none);
    --shift_;
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] != 0) place(keys[i], values[i]);
  }

  std::vector<std::uint64_t> keys_;
  std::vector<std::uint32_t> values_;
  std::size_t count_ = 0;
  int shift_ = 64 - 6;
  std::unordered_map<std::string, std::uint32_t> others_;
};

Failure failureOf(const FileChunks::Error& error, std::int64_t limit) {
  return std::visit(Overloaded{
                        [&](const ReadLimitExceeded& exceeded) { return Failure{Failure::TooLarge{exceeded.bytes, limit}}; },
                        [](const FileError& failed) { return Failure{Failure::Unreadable{failed.message()}}; },
                    },
                    error);
}

std::string joined(const std::vector<std::string_view>& tokens, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i > 0) text += separator;
    text += tokens[i];
  }
  return text;
}

// The declared range from the words after a reference: "[7:0]", or one
// written with blanks ("[7", ":", "0]").
std::string joinedRange(const std::vector<std::string_view>& words) {
  std::string range;
  for (const auto word : words) {
    range += word;
    if (word.ends_with(']')) break;
  }
  return range;
}

// Where a reference's last bracketed group begins when it is a range
// "[msb:lsb]" of whole numbers that spans `width` bits, after a name.
std::optional<std::size_t> trailingRange(std::string_view reference, std::int64_t width) {
  if (!reference.ends_with(']')) return std::nullopt;
  const std::size_t open = reference.rfind('[');
  if (open == std::string_view::npos || open == 0) return std::nullopt;
  const std::string_view inside = reference.substr(open + 1, reference.size() - open - 2);
  const std::size_t colon = inside.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto number = [](std::string_view text, std::int64_t& value) {
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && read.ec == std::errc{} && read.ptr == text.data() + text.size();
  };
  std::int64_t msb = 0, lsb = 0;
  if (!number(inside.substr(0, colon), msb) || !number(inside.substr(colon + 1), lsb)) return std::nullopt;
  // Exact modulo 2^64, and a true span never wraps to a width.
  const std::uint64_t span = std::uint64_t(std::max(msb, lsb)) - std::uint64_t(std::min(msb, lsb)) + 1;
  if (span != std::uint64_t(width)) return std::nullopt;
  return open;
}

// A change as read, before its piece is sorted, in 12 bytes so that a
// piece's changes stay small: a dense dump takes only a few bytes for one. Its time is an
// index into the piece's times; a binary word of more than 32 bits and a
// real go to the piece's words, and a value that is no plain binary word
// of at most 64 bits is held in the change when it is short, else its
// digits are copied to the piece's text: the changes are stored after the
// bytes they were read from are gone.
struct Pending {
  enum Kind : std::uint32_t { level, binary, wideBinary, shortText, text, real, string };
  /// By `kind`: the level, the value, the index of the value or of the
  /// real's bits in the piece's words, up to three digits (first digit
  /// lowest) under their count in the top byte, or the index of the digits'
  /// or the string's text.
  std::uint32_t word = 0;
  std::uint32_t trace = 0;
  std::uint32_t time : 29 = 0;
  Kind kind : 3 = level;
};

static_assert(sizeof(Pending) == 12);

// A change of a piece sorted by trace, where its place tells the trace:
// a window's changes wait in this form until they are stored.
struct Sorted {
  std::uint32_t word = 0;
  std::uint32_t time : 29 = 0;
  Pending::Kind kind : 3 = Pending::level;
};

static_assert(sizeof(Sorted) == 8);

// The digits a change holds itself.
constexpr std::size_t shortDigits = 3;

// A line of the cache of its own for what one thread writes at every
// change, so that the threads' writes don't take each other's lines away.
constexpr std::size_t cacheLine = 64;

// What one piece of the value-change section holds once read: its changes,
// sorted by trace, the times they refer to (counted as if the piece began
// the section: a time earlier than the pieces' before it counts as theirs)
// and the wide texts.
struct alignas(cacheLine) Piece {
  SampleArray<Sorted> changes;
  std::vector<std::uint64_t> times;
  std::vector<std::uint64_t> words;
  std::string textBytes;
  std::vector<std::size_t> textEnds;
  /// While reading, each trace's count of changes at index trace + 1; once
  /// sorted, where each trace's changes end.
  std::vector<std::uint32_t> ends;
  /// The latest time read, and the latest of the pieces before, which
  /// the times read are no earlier than.
  std::uint64_t lastTime = 0;
  std::uint64_t before = 0;
  /// The first timestamp kept, when there is one: the piece's earliest.
  std::optional<std::uint64_t> firstTime;
  Tallies tallies;
  /// A statement or comment goes on past the piece's end.
  bool cut = false;
  /// A timestamp can't be counted in the times' decimals, and the piece
  /// ends there: it needs `finer` decimals, or its time fits 64 bits in
  /// no more than `ceiling`.
  bool recount = false;
  int finer = 0;
  int ceiling = mostDecimals;

  void start(std::size_t traces) {
    times.clear();
    words.clear();
    textBytes.clear();
    textEnds.clear();
    ends.assign(traces + 1, 0);
    lastTime = 0;
    firstTime.reset();
    tallies = {};
    cut = false;
    recount = false;
    finer = 0;
    ceiling = mostDecimals;
  }

  // A counting sort by trace of the changes as read, which stay in a
  // buffer of the reading thread.
  void sort(const SampleArray<Pending>& read) {
    for (std::size_t t = 1; t < ends.size(); ++t) ends[t] += ends[t - 1];
    changes.clear();
    Sorted* const sorted = changes.extend(read.size());
    for (const Pending& change : read) sorted[ends[change.trace]++] = {change.word, change.time, change.kind};
  }
};

// What a trace's values are, which tells the changes it can hold, and
// its width. Kept apart from the traces: the reading threads look it up at
// every change, and the storing threads write the traces beside it.
enum class TraceKind : std::uint8_t { bits, real, text };

struct TraceShape {
  std::uint32_t width = 1;
  TraceKind kind = TraceKind::bits;
};

std::vector<TraceShape> traceShapes(const std::vector<Waveform::Trace>& traces) {
  std::vector<TraceShape> shapes;
  shapes.reserve(traces.size());
  for (const auto& trace : traces)
    shapes.push_back({std::uint32_t(trace.width),
                      trace.isReal ? TraceKind::real : trace.isText ? TraceKind::text : TraceKind::bits});
  return shapes;
}

// Why the changes read are left out until the next timestamp: none, the
// timestamp before them can't be read, or it is earlier than one before it.
enum class Leaving : std::uint8_t { none, unreadable, earlier };

// Reads the changes of one piece of the value-change section. A piece
// other than the dump's last may end inside a statement or a comment: it
// says so rather than counting what is cut off as unusable.
class PieceReader {
 public:
  /// `offset`: where `bytes` begin in the file; `rule`: how timestamps
  /// are counted, a timestamp that needs other decimals ending the piece.
  PieceReader(std::string_view bytes, std::int64_t offset, bool last, TimeRule rule, const CodeTable& codes,
              const std::vector<TraceShape>& shapes, Piece& piece, SampleArray<Pending>& changes)
      : cursor_{bytes.data(), bytes.data() + bytes.size()}, begin_(bytes.data()), offset_(offset), last_(last),
        rule_(rule), codes_(codes), shapes_(shapes), piece_(piece), changes_(changes), time_(rule.floor) {
    piece.start(shapes.size());
    changes.clear();
  }

  void read() {
    const char*& p = cursor_.p;
    const char* const end = cursor_.end;
    while (!piece_.cut && !piece_.recount) {
      while (p < end && isSpace(*p)) ++p;
      if (p == end) break;
      switch (*p) {
        case '#': readTime(); break;
        case '0': case '1': case 'x': case 'X': case 'z': case 'Z':
        case 'u': case 'U': case 'w': case 'W': case 'l': case 'L': case 'h': case 'H': case '-':
          readScalar();
          break;
        case 'b': case 'B': readVector(); break;
        case 'r': case 'R': readReal(); break;
        case 's': case 'S': readString(); break;
        case '$': {
          const auto keyword = cursor_.next();
          if (keyword == "$comment" && !cursor_.skipToEnd()) piece_.cut = !last_;
          break;
        }
        default: {
          const char* const start = p;
          p = cursor_.tokenEnd(p);
          skip(start);
        }
      }
    }
    piece_.lastTime = time_;
  }

 private:
  // Counts a part of the kind of `tally` at `at`.
  void note(Tally& tally, const char* at) {
    if (tally.count++ == 0) tally.first = {offset_ + (at - begin_), skippedLine(begin_, cursor_.end, at)};
  }

  void skip(const char* at) { note(piece_.tallies.skipped, at); }

  // A timestamp left out: the changes after it, up to the next timestamp,
  // are left out with it.
  void leaveOut(Tally& tally, const char* at, Leaving leaving) {
    note(tally, at);
    leaving_ = leaving;
  }

  // "#" and a whole number of ticks, or one with a fraction ("#3.5",
  // Migen's "#3.0"), read in the piece's decimals: a fraction finer than
  // they keep is rounded, where the dump's times allow no more of them.
  void readTime() {
    const char*& p = cursor_.p;
    const char* const at = p;
    const char* const start = ++p;
    Stamp stamp;
    bool usable = true;
    int fraction = -1;
    for (; p < cursor_.end && !isSpace(*p); ++p) {
      if (*p == '.' && fraction < 0) {
        fraction = 0;
        continue;
      }
      const unsigned digit = unsigned(std::uint8_t(*p)) - '0';
      if (digit > 9) {
        usable = false;
      } else if (fraction >= 0) {
        // Trailing zeros need no decimals.
        ++fraction;
        if (digit != 0) stamp.kept = fraction;
        if (fraction <= mostDecimals) stamp.fraction += digit * tenTo(mostDecimals - fraction);
        else if (fraction == mostDecimals + 1) stamp.next = digit;
      } else if (stamp.whole > (timeLimit - digit) / 10) {
        usable = false;
      } else {
        stamp.whole = stamp.whole * 10 + digit;
      }
    }
    if (!usable || p == start || fraction == 0) return leaveOut(piece_.tallies.skipped, at, Leaving::unreadable);
    const int decimals = rule_.decimals;
    std::optional<std::uint64_t> time;
    if (stamp.kept == 0 && decimals == 0) [[likely]] {
      time = stamp.whole;
    } else if (stamp.kept <= decimals) {
      time = stamp.at(decimals);
      if (!time && recount(stamp.fits(), 0)) return;
    } else {
      const int fits = stamp.fits();
      if (recount(fits, stamp.neededAt(std::min({stamp.kept, rule_.ceiling, fits})))) return;
      time = stamp.at(decimals);
      if (time) note(piece_.tallies.rounded, at);
    }
    if (!time) return leaveOut(piece_.tallies.skipped, at, Leaving::unreadable);
    if (*time < time_) return leaveOut(piece_.tallies.earlier, at, Leaving::earlier);
    time_ = *time;
    leaving_ = Leaving::none;
    if (!piece_.firstTime) piece_.firstTime = *time;
  }

  // Ends the piece where a timestamp needs more decimals than the times
  // have, or fits 64 bits only in fewer; whether it did.
  bool recount(int fits, int needed) {
    if (needed <= rule_.decimals && fits >= rule_.decimals) return false;
    piece_.recount = true;
    piece_.finer = needed;
    piece_.ceiling = fits;
    return true;
  }

  void readScalar() {
    const char* const level = cursor_.p++;
    const std::uint32_t index = codes_.findAt(cursor_.p, cursor_.end);
    if (index == CodeTable::none || shapes_[index].kind == TraceKind::real) return skip(level);
    enqueue(level, Pending::level, index, std::uint32_t(levelOf(*level)));
  }

  // A real's or a string's change: its letter, the rest of the token, a
  // blank and the identifier code, whose trace this gives; none when the
  // code goes on in the next piece.
  struct Tagged {
    std::string_view text;
    std::uint32_t index = CodeTable::none;
  };
  std::optional<Tagged> readTagged() {
    const char*& p = cursor_.p;
    const char* start = ++p;
    p = cursor_.tokenEnd(p);
    const std::string_view text(start, std::size_t(p - start));
    cursor_.skipSpace();
    if (cutOff()) return std::nullopt;
    return Tagged{text, p == cursor_.end ? CodeTable::none : codes_.findAt(p, cursor_.end)};
  }

  // "s", the text, a blank and the code: a string, which any trace keeps.
  void readString() {
    const char* const at = cursor_.p;
    const auto tagged = readTagged();
    if (!tagged) return;
    if (tagged->index == CodeTable::none) return skip(at);
    enqueue(at, Pending::string, tagged->index, keepText(tagged->text));
  }

  std::uint32_t keepText(std::string_view text) {
    piece_.textBytes.append(text);
    piece_.textEnds.push_back(piece_.textBytes.size());
    return std::uint32_t(piece_.textEnds.size() - 1);
  }

  // A piece ends at whitespace, so only a vector's or a real's identifier
  // code can be missing: then it goes on in the next piece.
  bool cutOff() {
    if (cursor_.p != cursor_.end || last_) return false;
    piece_.cut = true;
    return true;
  }

  void readVector() {
    const char*& p = cursor_.p;
    const char* const at = p;
    const char* const bits = ++p;
    std::uint64_t word = readBinaryRun(p, cursor_.end);
    bool binary = true, valid = true;
    for (; p < cursor_.end && !isSpace(*p); ++p) {
      const char c = *p;
      const Digit digit = digitOf(c);
      if (digit == Digit::binary) word = (word << 1) | std::uint64_t(c - '0');
      else if (digit == Digit::other) binary = false;
      else valid = false;
    }
    const std::string_view digits(bits, std::size_t(p - bits));
    cursor_.skipSpace();
    if (cutOff()) return;
    const std::uint32_t index = p == cursor_.end ? CodeTable::none : codes_.findAt(p, cursor_.end);
    if (index == CodeTable::none || !valid || digits.empty() || shapes_[index].kind == TraceKind::real) return skip(at);
    const TraceShape shape = shapes_[index];
    if (digits.size() > shape.width && shape.kind == TraceKind::bits) [[unlikely]] noteCut(at, digits, shape.width);
    if (binary && digits.size() <= 64 && word >> 32 == 0) {
      enqueue(at, Pending::binary, index, std::uint32_t(word));
    } else if (binary && digits.size() <= 64) {
      enqueue(at, Pending::wideBinary, index, keepWord(word));
    } else if (digits.size() <= shortDigits) {
      // Kept in the change itself: by the time the piece is stored, the
      // bytes read have long left the cache.
      std::uint32_t packed = std::uint32_t(digits.size()) << 24;
      for (std::size_t i = 0; i < digits.size(); ++i) packed |= std::uint32_t(std::uint8_t(digits[i])) << (8 * i);
      enqueue(at, Pending::shortText, index, packed);
    } else {
      enqueue(at, Pending::text, index, keepText(digits));
    }
  }

  // A value of more digits than its trace's width keeps the lowest: it is
  // told where the digits dropped aren't leading zeros. One left out with
  // its timestamp isn't.
  void noteCut(const char* at, std::string_view digits, std::size_t width) {
    if (leaving_ != Leaving::none) return;
    const std::string_view dropped = digits.substr(0, digits.size() - width);
    if (dropped.find_first_not_of('0') != std::string_view::npos) note(piece_.tallies.cut, at);
  }

  void readReal() {
    const char* const at = cursor_.p;
    const auto tagged = readTagged();
    if (!tagged) return;
    const std::uint32_t index = tagged->index;
    const auto number = readNumber(tagged->text);
    if (index == CodeTable::none || !number || shapes_[index].kind != TraceKind::real) return skip(at);
    enqueue(at, Pending::real, index, keepWord(std::bit_cast<std::uint64_t>(*number)));
  }

  std::uint32_t keepWord(std::uint64_t word) {
    piece_.words.push_back(word);
    return std::uint32_t(piece_.words.size() - 1);
  }

  void enqueue(const char* at, Pending::Kind kind, std::uint32_t trace, std::uint32_t word) {
    if (leaving_ != Leaving::none) [[unlikely]] {
      if (leaving_ == Leaving::earlier) ++piece_.tallies.earlierChanges;
      else skip(at);
      return;
    }
    auto& times = piece_.times;
    if (times.empty() || times.back() != time_) times.push_back(time_);
    changes_.push_back({word, trace, std::uint32_t(times.size() - 1), kind});
    ++piece_.ends[trace + 1];
  }

  // Takes "0"/"1" digits eight at a time while they last, and the few
  // before the first other character in one more step: most vector changes
  // are plain binary, of lengths that vary too much for a loop over their
  // last digits to be predicted.
  static std::uint64_t readBinaryRun(const char*& p, const char* end) {
    std::uint64_t word = 0;
    while (end - p >= 8) {
      std::uint64_t chunk;
      std::memcpy(&chunk, p, 8);
      if constexpr (std::endian::native == std::endian::big) chunk = std::byteswap(chunk);
      // A byte of `other` is 0x80 where the byte is no binary digit.
      const std::uint64_t rest = (chunk & 0xFEFEFEFEFEFEFEFEull) ^ 0x3030303030303030ull;
      const std::uint64_t other = (((rest & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | rest) & 0x8080808080808080ull;
      // 8 when there is none, without a branch on it.
      const int digits = std::countr_zero(other | std::uint64_t(1) << 63) / 8 + int(other == 0);
      const std::uint64_t kept = digits == 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * digits)) - 1;
      // The first digit, lowest in `chunk`, becomes the highest of the eight.
      const std::uint64_t taken = ((chunk & kept & 0x0101010101010101ull) * 0x8040201008040201ull) >> 56;
      word = (word << digits) | (taken >> (8 - digits));
      p += digits;
      if (digits < 8) break;
    }
    return word;
  }

  static std::optional<double> readNumber(std::string_view text) {
    if (text.starts_with('+')) {
      text.remove_prefix(1);
      if (text.starts_with('-') || text.starts_with('+')) return std::nullopt;
    }
    double number = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), number);
    if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return number;
  }

  Cursor cursor_;
  const char* begin_;
  std::int64_t offset_;
  bool last_;
  TimeRule rule_;
  const CodeTable& codes_;
  const std::vector<TraceShape>& shapes_;
  Piece& piece_;
  SampleArray<Pending>& changes_;
  std::uint64_t time_;
  Leaving leaving_ = Leaving::none;
};

// The first place in [from, end) where a timestamp line starts after a
// line break; null when there is none.
const char* firstTimestampLine(const char* from, const char* end) {
  for (const char* p = from; p < end;) {
    const char* line = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
    if (!line || line + 1 == end) return nullptr;
    if (line[1] == '#') return line + 1;
    p = line + 1;
  }
  return nullptr;
}

// How the value-change section is shared out: read in windows of
// `windowBytes`, each cut into pieces of at least `pieceBytes`; each
// window's pieces are read side by side, each by the thread that reads its
// changes, and stored in ranges of traces side by side with the next
// window's reading.
struct Sharing {
  std::size_t threads = 1;
  std::size_t windowBytes = 0;
  std::size_t pieceBytes = 0;
};

// The first of each of at most `most` ranges of consecutive traces, and
// the end, from `prefix`, the cost of the traces before each: the least
// cost that no range exceeds, found by halving on it, each range taken as
// long as it stays within it; then the costliest range split in two, as
// evenly as its traces allow, while there are fewer than `most`.
std::vector<std::size_t> balancedRanges(std::span<const std::uint64_t> prefix, std::size_t most) {
  const std::size_t traces = prefix.size() - 1;
  const auto cut = [&](std::uint64_t bound, std::vector<std::size_t>* starts) {
    std::size_t count = 0;
    for (std::size_t first = 0; first < traces; ++count) {
      if (starts) starts->push_back(first);
      const auto after =
          std::upper_bound(prefix.begin() + std::ptrdiff_t(first) + 1, prefix.end(), prefix[first] + bound);
      first = std::max(first + 1, std::size_t(after - prefix.begin()) - 1);
    }
    return count;
  };
  std::uint64_t low = 0, high = prefix.back();
  for (std::size_t t = 0; t < traces; ++t) low = std::max(low, prefix[t + 1] - prefix[t]);
  while (low < high) {
    const std::uint64_t middle = low + (high - low) / 2;
    if (cut(middle, nullptr) <= most) high = middle;
    else low = middle + 1;
  }
  std::vector<std::size_t> starts;
  cut(low, &starts);
  starts.push_back(traces);
  // Where range `r` splits most evenly, and what its costlier half costs.
  const auto split = [&](std::size_t r) {
    const std::size_t first = starts[r], end = starts[r + 1];
    const std::uint64_t half = prefix[first] + (prefix[end] - prefix[first]) / 2;
    std::size_t at = std::size_t(std::upper_bound(prefix.begin() + std::ptrdiff_t(first) + 1,
                                                  prefix.begin() + std::ptrdiff_t(end), half) - prefix.begin());
    at = std::clamp(at, first + 1, end - 1);
    if (at > first + 1 && half - prefix[at - 1] <= prefix[at] - half) --at;
    return std::pair(at, std::max(prefix[at] - prefix[first], prefix[end] - prefix[at]));
  };
  while (starts.size() <= most) {
    // The costliest range that splits into two halves worth a range each.
    std::optional<std::size_t> chosen;
    std::uint64_t chosenCost = 0;
    for (std::size_t r = 0; r + 1 < starts.size(); ++r) {
      const std::uint64_t cost = prefix[starts[r + 1]] - prefix[starts[r]];
      if (starts[r + 1] - starts[r] > 1 && cost > chosenCost && split(r).second * 10 < cost * 9) {
        chosen = r;
        chosenCost = cost;
      }
    }
    if (!chosen) break;
    starts.insert(starts.begin() + std::ptrdiff_t(*chosen) + 1, split(*chosen).first);
  }
  return starts;
}

// What the costliest of the ranges from `starts` costs.
std::uint64_t rangesCost(std::span<const std::uint64_t> prefix, std::span<const std::size_t> starts) {
  std::uint64_t most = 0;
  for (std::size_t r = 0; r + 1 < starts.size(); ++r) most = std::max(most, prefix[starts[r + 1]] - prefix[starts[r]]);
  return most;
}

class Reader {
 public:
  /// Reads `data`, or when `chunks` is given, that file's bytes as they come.
  Reader(std::string_view data, FileChunks* chunks, std::int64_t limit, Sharing sharing, std::stop_token stop = {},
         const Progress* progress = nullptr)
      : origin_(data.data()), chunks_(chunks), limit_(limit), stop_(std::move(stop)), sharing_(sharing),
        progress_(progress),
        data_(chunks ? std::string_view() : data), cursor_{data.data(), wholeTokensEnd(data, atEnd())},
        dataEnd_(data.data() + data.size()) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    if (!threads_.empty()) stopThreads();
  }

  std::expected<Waveform, Failure> run() {
    for (;;) {
      const Header header = readHeader();
      if (failure_) return std::unexpected(*failure_);
      if (header == Header::complete && !waveform_.variables.empty()) break;
      if (header == Header::missing && !waveform_.variables.empty())
        return std::unexpected(Failure{Failure::DefinitionsCut{lastLine()}});
      if (header != Header::cut) return std::unexpected(Failure{Failure::NotVCD{}});
      // The header goes on in the next chunk: read it again from the start.
      if (!read(origin_)) return std::unexpected(*failure_);
      origin_ = cursor_.p;
      waveform_ = Waveform{};
      codes_ = CodeTable{};
      open_.clear();
      headerChanges_.clear();
      tallies_ = {};
    }
    settleNames();
    shapes_ = traceShapes(waveform_.traces);
    storeCosts_ = std::make_unique<std::atomic<std::uint64_t>[]>(waveform_.traces.size());
    declared_ = tallies_;
    storeHeaderChanges();
    readChanges();
    if (failure_) return std::unexpected(*failure_);
    tellTallies(true);
    for (auto& trace : waveform_.traces) trace.shrink();
    return std::move(waveform_);
  }

 private:
  enum class Header { complete, missing, cut };

  bool atEnd() const { return !chunks_ || chunks_->atEnd(); }

  // Keeps the bytes from `keep` on and reads up to `atMost` behind them.
  bool read(const char* keep, std::size_t atMost = ~std::size_t(0)) {
    if (atEnd()) return false;
    if (stop_.stop_requested()) {
      failure_ = Failure{Cancelled{}};
      return false;
    }
    auto chunk = chunks_->advance(keep, atMost);
    if (!chunk) {
      failure_ = failureOf(chunk.error(), limit_);
      return false;
    }
    viewRead(*chunk);
    return true;
  }

  void viewRead(std::string_view chunk) {
    cursor_ = {chunk.data(), wholeTokensEnd(chunk, atEnd())};
    dataEnd_ = chunk.data() + chunk.size();
  }

  // What the reading frees on the heap (its texts and times, arrays that
  // found no mapping) is given back once it adds up, or the heap's
  // high-water mark would stay resident beside the mapped arrays.
  // Giving back is costly (a flush of address caches per hole), so not
  // after every window; nor is the free space counted after every window,
  // as counting walks every free block of the heap: every `releaseEvery`
  // windows.
  void releaseFreedMemory() {
    giveBackFreedMemory(std::size_t(1) << 20);
  }

  Header readHeader() {
    const Header ended = atEnd() ? Header::missing : Header::cut;
    while (auto token = cursor_.next()) {
      if (*token == "$enddefinitions") {
        if (!cursor_.skipToEnd()) return ended;
        closeOpenScopes();
        return Header::complete;
      }
      if (*token == "$date") waveform_.date = joined(cursor_.untilEnd(), " ");
      else if (*token == "$version") waveform_.version = joined(cursor_.untilEnd(), " ");
      else if (*token == "$timescale") {
        if (auto timescale = parseTimescale(joined(cursor_.untilEnd(), ""))) waveform_.timescale = *timescale;
        else skipInHeader(token->data());
      } else if (*token == "$dumpvars" || *token == "$dumpall" || *token == "$dumpon" || *token == "$dumpoff") {
        keepHeaderChanges();
      } else if (*token == "$scope") openScope(cursor_.untilEnd());
      else if (*token == "$upscope") {
        cursor_.skipToEnd();
        closeScope();
      } else if (*token == "$var") {
        if (!readVariable()) return failure_ ? Header::missing : ended;
      } else if (*token == "$comment") {
        const auto words = cursor_.untilEnd();
        if (!words.empty() && words.front() == "quarnel-samples:") waveform_.samplesAreEvents = true;
      } else if (token->front() == '$') cursor_.skipToEnd();
    }
    return ended;
  }

  void openScope(const std::vector<std::string_view>& words) {
    Waveform::Scope scope;
    scope.kind = words.empty() ? "module" : std::string(words[0]);
    scope.name = words.size() < 2 ? "?" : std::string(words[1]);
    open_.push_back(std::move(scope));
  }

  void closeScope() {
    if (open_.empty()) return;
    Waveform::Scope scope = std::move(open_.back());
    open_.pop_back();
    mergeScope(open_.empty() ? waveform_.scopes : open_.back().scopes, std::move(scope));
  }

  // A scope opened again (some writers declare a scope once per call of
  // "$dumpvars") is the same scope: its variables and scopes join it.
  static void mergeScope(std::vector<Waveform::Scope>& siblings, Waveform::Scope scope) {
    const auto same = std::ranges::find(siblings, scope.name, &Waveform::Scope::name);
    if (same == siblings.end()) {
      siblings.push_back(std::move(scope));
      return;
    }
    same->variables.insert(same->variables.end(), scope.variables.begin(), scope.variables.end());
    for (auto& child : scope.scopes) mergeScope(same->scopes, std::move(child));
  }

  // Gives every variable a path of its own: a declaration repeated with
  // its identifier code (a scope declared twice) names nothing new and is
  // left out; another variable of a path already taken gets " (2)", " (3)"
  // ... after its name.
  void settleNames() {
    auto& variables = waveform_.variables;
    std::unordered_map<std::string, std::size_t> owners;
    owners.reserve(variables.size());
    std::vector<std::size_t> moved(variables.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < variables.size(); ++i) {
      auto& variable = variables[i];
      const auto [owner, fresh] = owners.try_emplace(variable.path(), kept);
      if (!fresh && variables[owner->second].trace == variable.trace) {
        moved[i] = owner->second;
        continue;
      }
      if (!fresh) {
        const std::string name = variable.name;
        for (int n = 2;; ++n) {
          variable.name = fmt::format("{} ({})", name, n);
          if (owners.try_emplace(variable.path(), kept).second) break;
        }
      }
      moved[i] = kept;
      if (kept != i) variables[kept] = std::move(variable);
      ++kept;
    }
    if (kept == variables.size()) return;
    variables.resize(kept);
    const std::function<void(Waveform::Scope&)> renumber = [&](Waveform::Scope& scope) {
      std::vector<std::size_t> indexes;
      for (std::size_t index : scope.variables)
        if (std::ranges::find(indexes, moved[index]) == indexes.end()) indexes.push_back(moved[index]);
      scope.variables = std::move(indexes);
      for (auto& child : scope.scopes) renumber(child);
    };
    for (auto& scope : waveform_.scopes) renumber(scope);
  }

  // The file's last line, where a header cut short stops: the header's
  // bytes are all read from the file's start.
  std::int64_t lastLine() const {
    const std::string_view all(origin_, std::size_t(dataEnd_ - origin_));
    const auto breaks = std::int64_t(std::count(all.begin(), all.end(), '\n'));
    return breaks + (all.empty() || all.back() != '\n' ? 1 : 0);
  }

  // A part of the header passed over, at `at` in its bytes.
  void skipInHeader(const char* at) {
    Tally& skipped = tallies_.skipped;
    if (skipped.count++ == 0) skipped.first = {at - origin_, skippedLine(origin_, dataEnd_, at)};
  }

  // The times as the pieces count them, `floor` the time before a piece
  // where it is known.
  TimeRule timeRule(std::uint64_t floor) const { return {waveform_.timescale.decimals, ceiling_, floor}; }

  // Takes in what a piece that stopped to recount asked for; the times
  // change only once nothing is read (`settleDecimals`).
  void adoptDecimals(const Piece& piece) {
    finer_ = std::max(finer_, piece.finer);
    ceiling_ = std::min(ceiling_, piece.ceiling);
  }

  // The times count in the most decimals any timestamp needs, within what
  // every time read allows; whether that changed them, as a recount always
  // does: each raises the decimals needed or lowers those allowed.
  bool settleDecimals() {
    const int decimals = std::min(finer_, ceiling_);
    if (decimals == waveform_.timescale.decimals) return false;
    waveform_.timescale.decimals = decimals;
    return true;
  }

  // Gives the model the counts of what was passed over or mended, and at
  // the end the first of each with its line.
  void tellTallies(bool withLines) {
    const auto told = [&](const Tally& tally, std::int64_t& count, std::optional<Waveform::Skipped>& first) {
      count = tally.count;
      if (withLines && tally.first.known()) first = tally.first.skipped;
    };
    told(tallies_.skipped, waveform_.skippedLines, waveform_.firstSkipped);
    told(tallies_.earlier, waveform_.earlierTimes.count, waveform_.earlierTimes.first);
    told(tallies_.rounded, waveform_.roundedTimes.count, waveform_.roundedTimes.first);
    told(tallies_.cut, waveform_.cutValues.count, waveform_.cutValues.first);
    waveform_.earlierChanges = tallies_.earlierChanges;
    if (!withLines) return;
    const std::array<std::pair<const Tally*, std::optional<Waveform::Skipped>*>, 4> firsts{
        {{&tallies_.skipped, &waveform_.firstSkipped},
         {&tallies_.earlier, &waveform_.earlierTimes.first},
         {&tallies_.rounded, &waveform_.roundedTimes.first},
         {&tallies_.cut, &waveform_.cutValues.first}}};
    std::vector<std::int64_t> offsets;
    for (const auto& [tally, first] : firsts)
      if (tally->first.known()) offsets.push_back(tally->first.offset);
    const auto lines = linesAt(offsets);
    for (const auto& [tally, first] : firsts)
      if (tally->first.known()) (*first)->line = lines.at(tally->first.offset);
  }

  // Value changes in the header ("$dumpvars" before "$enddefinitions"),
  // kept to be read before the value-change section.
  void keepHeaderChanges() {
    const char* const start = cursor_.p;
    const char* stop = cursor_.end;
    while (auto token = cursor_.next()) {
      if (*token == "$end") {
        stop = token->data();
        break;
      }
    }
    headerChanges_.push_back({start - origin_, std::string(start, std::size_t(std::max(stop - start, std::ptrdiff_t(0))))});
  }

  // Reads and stores the header's changes at the start of the value
  // section, with the times' decimals that they need.
  void storeHeaderChanges() {
    if (headerChanges_.empty()) return;
    std::vector<Piece> pieces(headerChanges_.size());
    SampleArray<Pending> read;
    std::uint64_t floor = time_;
    for (std::size_t i = 0; i < pieces.size();) {
      const auto& [offset, text] = headerChanges_[i];
      PieceReader(text, offset, true, timeRule(floor), codes_, shapes_, pieces[i], read).read();
      if (pieces[i].recount) {
        adoptDecimals(pieces[i]);
        settleDecimals();
        floor = time_;
        i = 0;
        continue;
      }
      floor = std::max(floor, pieces[i].lastTime);
      pieces[i++].sort(read);
    }
    for (Piece& piece : pieces) {
      piece.before = time_;
      time_ = std::max(time_, piece.lastTime);
      tallies_.join(piece.tallies);
      std::size_t from = 0;
      for (std::size_t t = 0; t < waveform_.traces.size(); from = piece.ends[t++])
        if (piece.ends[t] > from)
          storeRun(piece, waveform_.traces[t], std::span(piece.changes.data() + from, piece.ends[t] - from));
    }
    waveform_.endTime = std::max(waveform_.endTime, time_);
  }

  // The value-change section read again from its start with the decimals
  // a timestamp needs: what was stored of it counts in coarser times.
  void restartSection() {
    for (auto& trace : waveform_.traces) {
      trace.changes = ChangeBlocks();
      trace.hasTexts = false;
    }
    time_ = 0;
    waveform_.endTime = 0;
    tallies_ = declared_;
    storeHeaderChanges();
  }

  // The lines of bytes of the file, counted once at the end in one pass.
  std::unordered_map<std::int64_t, std::int64_t> linesAt(std::vector<std::int64_t> offsets) const {
    std::ranges::sort(offsets);
    std::unordered_map<std::int64_t, std::int64_t> lines;
    std::int64_t breaks = 0, at = 0;
    constexpr std::size_t block = std::size_t(1) << 20;
    std::unique_ptr<char[]> buffer;
    const auto countTo = [&](std::int64_t offset) {
      if (!chunks_) {
        const auto between = data_.substr(std::size_t(at), std::size_t(offset - at));
        breaks += std::int64_t(std::count(between.begin(), between.end(), '\n'));
        at = offset;
        return;
      }
      if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(block);
      while (at < offset) {
        const auto read = chunks_->readAt(at, buffer.get(), std::min<std::size_t>(block, std::size_t(offset - at)));
        if (!read || *read == 0) {
          at = offset;
          break;
        }
        breaks += std::count(buffer.get(), buffer.get() + *read, '\n');
        at += std::int64_t(*read);
      }
    };
    for (const std::int64_t offset : offsets) {
      countTo(offset);
      lines[offset] = 1 + breaks;
    }
    return lines;
  }

  void closeOpenScopes() {
    while (!open_.empty()) closeScope();
  }

  bool readVariable() {
    std::array<std::string_view, 4> words;
    for (auto& word : words) {
      auto token = cursor_.next();
      if (!token) return false;
      word = *token;
    }
    const auto [type, size, code, reference] = words;
    const auto rest = cursor_.untilEnd();

    Waveform::Variable variable;
    variable.kind = std::string(type);
    std::int64_t width = 0;
    const auto parsed = std::from_chars(size.data(), size.data() + size.size(), width);
    const bool whole = parsed.ptr == size.data() + size.size();
    if (whole && (parsed.ec == std::errc::result_out_of_range || (parsed.ec == std::errc{} && width > widestSignal))) {
      const auto line = std::count(origin_, size.data(), '\n') + 1;
      failure_ = Failure{Failure::TooWide{line, std::string(size), widestSignal}};
      return false;
    }
    // A size that can't be read counts one bit; a declared size of none
    // is kept, its trace holding one bit for what is written to it.
    variable.width = parsed.ec == std::errc{} && whole && (width >= 2 || width == 0) ? width : 1;
    // The reference is kept as written, an index or a member's brackets
    // and all; the range is the next word, else a trailing range of the
    // reference that spans its width ("v[3:0]", as GHDL writes it).
    variable.name = std::string(reference);
    if (!rest.empty() && rest.front().starts_with('[')) {
      variable.range = joinedRange(rest);
    } else if (const auto at = trailingRange(reference, variable.width)) {
      variable.name = std::string(reference.substr(0, *at));
      variable.range = std::string(reference.substr(*at));
    }
    if (variable.width == 1 && variable.range && variable.range->find(':') == std::string::npos) {
      variable.name += *variable.range;
      variable.range.reset();
    }

    std::uint32_t trace = codes_.find(code);
    if (trace == CodeTable::none) {
      trace = std::uint32_t(waveform_.traces.size());
      Waveform::Trace added;
      added.width = std::max<std::int64_t>(variable.width, 1);
      added.isReal = type == "real" || type == "realtime";
      added.isText = type == "string";
      added.isEvent = type == "event";
      waveform_.traces.push_back(std::move(added));
      codes_.insert(code, trace);
    }
    variable.trace = trace;
    if (!open_.empty()) open_.back().variables.push_back(waveform_.variables.size());
    for (const auto& scope : open_) variable.scope.push_back(scope.name);
    waveform_.variables.push_back(std::move(variable));
    return true;
  }

  // The value-change section, a window at a time, as a pipeline rather
  // than a round per window: the threads read the pieces of up to
  // `windowsInFlight` windows while they store the windows read before,
  // each range of traces of a window once the same range of the window
  // before it is stored. Whichever thread runs out of work cuts the next
  // window, so that no thread waits for this one to finish a task of its
  // own; this one tells the progress, gives back memory and mends what
  // stops the pipeline. A piece that ends inside a statement or comment
  // makes its window be read again as one piece, and when even that is
  // cut, with more bytes behind it.
  void readChanges() {
    read_.resize(sharing_.threads);
    sectionStart_ = offsetOf(cursor_.p);
    sectionEnd_ = std::max(sectionStart_, chunks_ ? chunks_->fileBytes() : std::int64_t(data_.size()));
    next_ = sectionStart_;
    nextBytes_ = sharing_.windowBytes;
    std::unique_lock lock(mutex_);
    for (;;) {
      waitUntil(lock, [&] { return needsAttention(); });
      if (readFailure_ || cancelled_) break;
      if (cutAt_) {
        mendCut();
        continue;
      }
      if (!cutsToTell_.empty() || holding_) {
        tellProgress(lock);
        continue;
      }
      if (finished_ && stored_ == published_) break;
      if (threadsDue()) {
        lock.unlock();
        startThreads();
        lock.lock();
      }
      if (releaseDue()) {
        releasedAt_ = published_;
        lock.unlock();
        releaseFreedMemory();
        lock.lock();
      }
    }
    if (readFailure_) failure_ = readFailure_;
    else if (cancelled_) failure_ = Failure{Cancelled{}};
    lock.unlock();
    quiesce();
  }

  // What this thread must see to: under `mutex_`.
  bool needsAttention() {
    if (readFailure_ || cancelled_) return true;
    if (cutAt_) return running_ == 0 && stored_ == *cutAt_;
    if (finished_ && stored_ == published_) return true;
    return threadsDue() || releaseDue() || !cutsToTell_.empty() || holding_;
  }

  // The reader's threads start with its second window; under `mutex_`.
  bool threadsDue() const { return threads_.empty() && published_ > 1 && sharing_.threads > 1; }
  // Freed memory goes back every `releaseEvery` windows; under `mutex_`.
  bool releaseDue() const { return published_ >= releasedAt_ + releaseEvery; }

  // Where `p`, a byte of the header's view, lies in the file.
  std::int64_t offsetOf(const char* p) const {
    return chunks_ ? chunks_->bytesRead() - (dataEnd_ - p) : p - data_.data();
  }

  // Once everything before the window found cut is stored, under `mutex_`:
  // the window is read again from its start as one piece, or the whole
  // section with the decimals a timestamp needs.
  void mendCut() {
    if (settleDecimals()) {
      restartSection();
      next_ = sectionStart_;
      nextBytes_ = sharing_.windowBytes;
      nextAlone_ = false;
    } else {
      const Window& window = slot(*cutAt_);
      next_ = window.from;
      nextBytes_ = window.alone ? window.bytes * 2 : window.bytes;
      nextAlone_ = true;
    }
    published_ = joined_ = *cutAt_;
    cutAt_.reset();
    finished_ = false;
    cutsToTell_.clear();
    changed();
  }

  // Waits for the work under way, giving out no more, and ends the threads:
  // at the end of the read, or after a failure.
  void quiesce() {
    std::unique_lock lock(mutex_);
    abandoned_ = true;
    waitUntil(lock, [&] { return running_ == 0; });
    lock.unlock();
    stopThreads();
  }

  // Cuts the next window once a place for it is free, under `mutex_`;
  // whether it did, or found the read stopped. The window is a range of
  // the file's bytes, which the threads read themselves, each its piece's.
  bool publish() {
    if (finished_ || cutAt_ || holding_ || readFailure_ || cancelled_ || abandoned_ ||
        published_ - stored_ >= windowsInFlight)
      return false;
    if (stop_.stop_requested()) {
      cancelled_ = true;
      changed();
      return true;
    }
    const std::int64_t from = next_;
    const std::int64_t to = std::min(from + std::int64_t(nextBytes_), sectionEnd_);
    Window& window = slot(published_);
    window.number = published_;
    window.from = from;
    window.to = to;
    window.bytes = nextBytes_;
    window.alone = nextAlone_;
    // Set while no piece is read: a recount changes the times only then.
    // A window read alone follows all joined, so the time before it is known.
    window.rule = timeRule(nextAlone_ ? time_ : 0);
    window.count = nextAlone_ ? onePiece(window) : cutPieces(window);
    if (window.pieces.size() < window.count) window.pieces.resize(window.count);
    window.nextPiece = window.piecesRead = 0;
    ++published_;
    next_ = to;
    finished_ = to == sectionEnd_;
    nextAlone_ = false;
    nextBytes_ = sharing_.windowBytes;
    if (progress_ && chunks_ && chunks_->fileBytes() > 0) {
      cutsToTell_.push_back(to);
      // No window is cut past one that a part is due at.
      if (partDue(double(to))) {
        holding_ = true;
        partAt_ = double(to);
      }
    }
    changed();
    return true;
  }

  // Tells the shares cut so far, and hands out a copy of the model when
  // one is due: a part is made only where all read so far is stored, no
  // window cut past the one it was due at. Under `mutex_`, which the
  // callbacks are called without.
  void tellProgress(std::unique_lock<std::mutex>& lock) {
    // A part's window is told before the part, though cut while the others were told.
    while (!cutsToTell_.empty()) {
      const auto cuts = std::exchange(cutsToTell_, {});
      lock.unlock();
      if (progress_->onRead)
        for (const std::int64_t cut : cuts) {
          const double share = double(cut) / double(chunks_->fileBytes());
          if (share >= toldShare_) progress_->onRead(toldShare_ = share);
        }
      lock.lock();
      if (!holding_) return;
    }
    if (!holding_) return;
    waitUntil(lock, [&] {
      return readFailure_ || cancelled_ || (running_ == 0 && stored_ == (cutAt_ ? *cutAt_ : published_));
    });
    const bool whole = !readFailure_ && !cancelled_;
    if (whole && cutAt_) mendCut();
    std::shared_ptr<const Waveform> part;
    if (whole) {
      tellTallies(false);
      partBytes_ = std::max(partAt_, 1.0);
      lock.unlock();
      part = std::make_shared<const Waveform>(waveform_);
      lock.lock();
    }
    holding_ = false;
    changed();
    if (!part) return;
    lock.unlock();
    progress_->onPart(std::move(part));
    lock.lock();
  }

  // Whether a copy of the model is due once `read` bytes are cut.
  bool partDue(double read) const {
    const double share = read / double(chunks_->fileBytes());
    const double last = progress_->lastPart * double(chunks_->fileBytes());
    if (!progress_->onPart || partBytes_ >= last) return false;
    const auto taken = std::chrono::steady_clock::now() - started_;
    const bool due = partBytes_ == 0 ? taken >= progress_->firstPart
                                     : read >= std::min(partBytes_ * progress_->partGrowth, last);
    return due && taken * ((1 - share) / std::max(share, 1e-9)) >= progress_->restWorthAPart;
  }

  static constexpr std::size_t manyChanges = std::size_t(1) << 12;
  // Enough for each thread to find work in one while the one before waits
  // for its slowest piece, few enough for the changes read and not yet
  // stored to stay small beside the model.
  static constexpr std::size_t windowsInFlight = 6;
  static constexpr std::uint64_t releaseEvery = 8;

  /// Each thread's changes of the piece it reads, before they are sorted,
  /// and the piece's bytes read from the file.
  struct alignas(cacheLine) ReadChanges {
    SampleArray<Pending> changes;
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    /// The weights of the changes of each trace of the range stored.
    std::vector<std::uint64_t> weights;
  };

  // A window from its cutting until it is stored; all but its pieces'
  // contents are kept under `mutex_`. Its pieces' bounds are offsets in
  // the file: a piece holds the bytes from the first timestamp line at or
  // after its bound (at the section's start, from the bound itself) to
  // where the next piece's begin, or the end, so that no thread waits for
  // another's bytes to find its own.
  struct Window {
    std::uint64_t number = 0;  ///< counted from the section's first
    std::int64_t from = 0;
    std::int64_t to = 0;
    std::size_t bytes = 0;  ///< the size asked for
    bool alone = false;     ///< read as one piece, after a piece was cut
    TimeRule rule;  ///< how its pieces count their times
    std::vector<std::int64_t> bounds;  ///< where its pieces begin, and the end of the last
    std::vector<Piece> pieces;
    std::size_t count = 0;
    std::size_t nextPiece = 0;
    std::size_t piecesRead = 0;
    std::size_t changes = 0;
    /// Once joined: the first trace of each range of the storing, and the end.
    std::vector<std::size_t> rangeStarts;
    std::vector<std::uint8_t> rangeTaken;
    std::vector<std::uint8_t> rangeStored;
    std::size_t rangesStored = 0;
    /// The window before stores the same ranges.
    bool sameRanges = false;

    std::size_t ranges() const { return rangeStarts.size() - 1; }
  };

  Window& slot(std::uint64_t number) { return windows_[number % windowsInFlight]; }

  // A piece to read or a range to store; none, or a window cut (or the
  // stop found), after which there is no waiting.
  struct Task {
    Window* window = nullptr;
    bool read = false;
    std::size_t index = 0;
    bool cut = false;
    explicit operator bool() const { return window != nullptr; }
  };

  // The oldest work there is, a range this thread stored last before any
  // other: its traces are in this thread's cache, where another thread
  // would fetch them from this one's (at 15 threads a quarter of the
  // ranges changed threads from one window to the next). Then a piece
  // to read, and only then another thread's range, which keeps the windows
  // in flight moving when there is nothing left to read.
  Task findTask(std::size_t thread) {
    if (abandoned_) return {};
    // The second window starts the threads.
    if (published_ < 2 && publish()) return {.cut = true};
    // No window is joined past one found cut, nor stored past the joined.
    const std::uint64_t end = cutAt_ ? *cutAt_ : published_;
    if (Task own = storeTask(thread, true)) return own;
    for (std::uint64_t n = joined_; n < end; ++n) {
      Window& window = slot(n);
      if (window.nextPiece < window.count) return {&window, true, window.nextPiece++};
    }
    if (Task other = storeTask(thread, false)) return other;
    return {.cut = publish()};
  }

  // The oldest range of the windows joined that can be stored: with
  // `own`, only one this thread stored last, whose traces are in its cache.
  Task storeTask(std::size_t thread, bool own) {
    for (std::uint64_t n = stored_; n < joined_; ++n) {
      Window& window = slot(n);
      const std::size_t ranges = window.ranges();
      for (std::size_t i = 0; i < ranges; ++i) {
        const std::size_t r = (thread + i) % ranges;
        if (own && rangeOwner(r) != thread) continue;
        if (!window.rangeTaken[r] && storable(n, r)) {
          window.rangeTaken[r] = true;
          return {&window, false, r};
        }
      }
    }
    return {};
  }

  std::size_t rangeOwner(std::size_t r) const { return r < rangeOwners_.size() ? rangeOwners_[r] : noOwner; }

  // A window's range is stored once the window before it has stored the
  // same traces.
  bool storable(std::uint64_t n, std::size_t r) {
    if (n == stored_) return true;
    const Window& before = slot(n - 1);
    return slot(n).sameRanges && before.rangeStored[r];
  }

  void runTask(std::unique_lock<std::mutex>& lock, const Task& task, std::size_t thread) {
    ++running_;
    lock.unlock();
    Window& window = *task.window;
    std::optional<Failure> failed;
    if (task.read) failed = readPiece(window, task.index, thread);
    else store(window, window.rangeStarts[task.index], window.rangeStarts[task.index + 1], read_[thread].weights);
    lock.lock();
    --running_;
    if (failed && !readFailure_) readFailure_ = std::move(failed);
    if (task.read) {
      ++window.piecesRead;
      joinRead();
    } else {
      if (rangeOwners_.size() <= task.index) rangeOwners_.resize(task.index + 1, noOwner);
      rangeOwners_[task.index] = thread;
      window.rangeStored[task.index] = true;
      ++window.rangesStored;
      while (stored_ < joined_ && slot(stored_).rangesStored == slot(stored_).ranges()) ++stored_;
    }
    changed();
  }

  // A piece that fails to be read is read as empty, and the failure ends the read.
  std::optional<Failure> readPiece(Window& window, std::size_t item, std::size_t thread) {
    Piece& piece = window.pieces[item];
    ReadChanges& own = read_[thread];
    const auto text = pieceText(window.bounds[item], window.bounds[item + 1], own);
    PieceReader(text ? text->bytes : std::string_view(), text ? text->offset : 0, !text || text->last,
                window.rule, codes_, shapes_, piece, own.changes)
        .read();
    if (!piece.cut) piece.sort(own.changes);
    if (!text) return failureOf(text.error(), limit_);
    return std::nullopt;
  }

  struct PieceText {
    std::string_view bytes;
    bool last = false;  ///< it ends where the dump does
    std::int64_t offset = 0;  ///< where `bytes` begin in the file
  };

  // The bytes of the piece bounded by `from` and `to`, read first with a
  // little more behind `to`, where the next timestamp line mostly is, and
  // again with twice as much while it isn't.
  std::expected<PieceText, FileChunks::Error> pieceText(std::int64_t from, std::int64_t to, ReadChanges& own) const {
    constexpr std::size_t behind = 1024;
    // The byte before a bound tells whether a timestamp line starts at it.
    const bool exact = from == sectionStart_;
    const std::int64_t base = exact ? from : from - 1;
    const std::size_t reach = std::size_t(to - base);
    for (std::size_t wanted = reach + behind;; wanted *= 2) {
      const auto held = bytesAt(base, wanted, own);
      if (!held) return std::unexpected(held.error());
      const char* const first = held->data();
      const char* const end = first + held->size();
      const bool atEnd = held->size() < wanted;
      const char* const start = exact ? first : firstTimestampLine(first, first + std::min(reach, held->size()));
      if (!start) return PieceText{};
      const std::int64_t offset = base + (start - first);
      if (atEnd && held->size() <= reach) return PieceText{{start, end}, true, offset};
      if (const char* const stop = firstTimestampLine(first + reach - 1, end))
        return PieceText{{start, stop}, false, offset};
      if (atEnd) return PieceText{{start, end}, true, offset};
    }
  }

  // Up to `size` bytes of the section from `offset`, fewer where it ends:
  // a view of the dump in memory, else read into the thread's own buffer.
  std::expected<std::string_view, FileChunks::Error> bytesAt(std::int64_t offset, std::size_t size,
                                                              ReadChanges& own) const {
    size = std::size_t(std::min<std::int64_t>(std::int64_t(size), sectionEnd_ - offset));
    if (!chunks_) return data_.substr(std::size_t(offset), size);
    if (own.capacity < size) {
      own.bytes = std::make_unique_for_overwrite<char[]>(size);
      own.capacity = size;
    }
    const auto read = chunks_->readAt(offset, own.bytes.get(), size);
    if (!read) return std::unexpected(read.error());
    return std::string_view(own.bytes.get(), *read);
  }

  // Joins the windows read, in their order, up to one with a piece cut.
  void joinRead() {
    while (!cutAt_ && joined_ < published_) {
      Window& window = slot(joined_);
      if (window.piecesRead < window.count) return;
      const auto pieces = std::span(window.pieces.data(), window.count);
      // A piece after a cut one may begin inside a statement: what it
      // found is read again.
      // The first piece that stopped early says why: a cut, a time that
      // needs other decimals, or one earlier than the pieces' before,
      // which a read alone knows.
      std::uint64_t before = time_;
      const auto stop = std::ranges::find_if(pieces, [&](const Piece& piece) {
        if (piece.cut || piece.recount || (piece.firstTime && *piece.firstTime < before)) return true;
        before = std::max(before, piece.lastTime);
        return false;
      });
      if (stop != pieces.end()) {
        if (stop->recount) adoptDecimals(*stop);
        cutAt_ = joined_;
        return;
      }
      join(window);
      ++joined_;
    }
  }

  // Runs work until `done()`, with `mutex_` held but while working.
  template <typename Done>
  void waitUntil(std::unique_lock<std::mutex>& lock, Done done) {
    while (!done()) work(lock, 0);
  }

  void serve(std::size_t thread) {
    std::unique_lock lock(mutex_);
    while (!stopping_) work(lock, thread);
  }

  // Runs a task, or cuts a window, or else waits for a change.
  void work(std::unique_lock<std::mutex>& lock, std::size_t thread) {
    Task task = findTask(thread);
    if (!task && !task.cut) idle(lock);
    for (; task; task = nextInChain(task)) runTask(lock, task, thread);
  }

  // The same range of the next window once a range is stored, when no
  // thread has taken it: the chain of windows of the costliest ranges sets
  // the pace of the whole read, and a thread that goes on with it meets
  // the traces in its cache and waits for no other to wake.
  Task nextInChain(const Task& stored) {
    if (stored.read || abandoned_) return {};
    const std::uint64_t next = stored.window->number + 1;
    if (next >= joined_ || (cutAt_ && next >= *cutAt_)) return {};
    Window& window = slot(next);
    const std::size_t r = stored.index;
    if (r >= window.ranges() || window.rangeTaken[r] || !storable(next, r)) return {};
    window.rangeTaken[r] = true;
    return {&window, false, r};
  }

  // Waits for something to change: looking for about 20 us, as the next
  // piece of work mostly comes that soon and a sleeping thread wakes late,
  // then asleep. Looking longer (100 us) took more processor time and no
  // less of the read's on a busy machine, where the looking threads keep
  // the cores from those that have work.
  void idle(std::unique_lock<std::mutex>& lock) {
    const std::uint64_t seen = generation_.load(std::memory_order_relaxed);
    lock.unlock();
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
    for (unsigned spins = 1; generation_.load(std::memory_order_acquire) == seen; ++spins) {
      if (spins % 64 == 0 && std::chrono::steady_clock::now() > until) break;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    lock.lock();
    if (generation_.load(std::memory_order_relaxed) != seen || stopping_) return;
    ++sleepers_;
    wake_.wait(lock, [&] { return generation_.load(std::memory_order_relaxed) != seen || stopping_; });
    --sleepers_;
  }

  // Tells the waiting threads that there may be new work; under `mutex_`.
  void changed() {
    generation_.fetch_add(1, std::memory_order_release);
    if (sleepers_ > 0) wake_.notify_all();
  }

  // The reader's own threads, started with its second window: a small
  // dump needs none.
  void startThreads() {
    if (!threads_.empty() || sharing_.threads < 2) return;
    for (std::size_t thread = 1; thread < sharing_.threads; ++thread)
      threads_.emplace_back([this, thread] { serve(thread); });
  }

  void stopThreads() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      changed();
    }
    for (auto& thread : threads_) thread.join();
    threads_.clear();
  }

  // The ranges of traces stored: as many as the threads. A window holds
  // twice as many pieces, so that a thread that begins late reads fewer.
  std::size_t shares() const { return sharing_.threads; }

  std::size_t onePiece(Window& window) {
    window.bounds.assign({window.from, window.to});
    return 1;
  }

  // Cuts the window into `2 * shares()` pieces at most and none smaller
  // than `pieceBytes` but the last; returns their count.
  // More pieces would balance the threads better, but each trace's changes
  // in a piece are stored as one run, and short runs cost more than the
  // balance gains.
  std::size_t cutPieces(Window& window) {
    const std::int64_t bytes = window.to - window.from;
    const std::size_t count =
        std::clamp<std::size_t>(std::size_t(bytes) / std::max<std::size_t>(sharing_.pieceBytes, 1), 1, 2 * shares());
    auto& bounds = window.bounds;
    bounds.assign({window.from});
    for (std::size_t i = 1; i < count; ++i) bounds.push_back(window.from + bytes * std::int64_t(i) / std::int64_t(count));
    bounds.push_back(window.to);
    return count;
  }

  // Gives each piece the time before it, and the window its ranges of the
  // storing: now and then, from a window of many changes, shared out anew
  // in `shares()` ranges of traces holding about as many changes each; a
  // window of few changes is stored by one thread.
  void join(Window& window) {
    const std::size_t count = window.count;
    window.changes = 0;
    for (std::size_t i = 0; i < count; ++i) {
      Piece& piece = window.pieces[i];
      piece.before = time_;
      time_ = std::max(time_, piece.lastTime);
      tallies_.join(piece.tallies);
      window.changes += piece.changes.size();
    }
    waveform_.endTime = std::max(waveform_.endTime, time_);
    const std::size_t traces = waveform_.traces.size();
    if (window.changes < manyChanges) window.rangeStarts.assign({0, traces});
    else {
      if (windowsSinceRanges_++ % 32 == 0) shareRanges(window);
      window.rangeStarts = rangeStarts_;
    }
    window.sameRanges = window.rangeStarts == lastRanges_;
    if (!window.sameRanges) rangeOwners_.clear();
    lastRanges_ = window.rangeStarts;
    window.rangeTaken.assign(window.ranges(), false);
    window.rangeStored.assign(window.ranges(), false);
    window.rangesStored = 0;
  }

  // Each range's traces are stored one window after another by one thread
  // at a time, so the costliest range sets the pace of the whole read: the
  // ranges are cut so that it costs little, by the time storing the traces
  // took in the windows since (at first, by this one's changes), each
  // halved at every cut so that a change in the dump's traffic shows. Ranges that
  // would cost nearly as much as the ones in use are not taken, as a
  // window stored in other ranges waits for all of the window before it.
  void shareRanges(const Window& window) {
    const std::size_t traces = waveform_.traces.size();
    auto& prefix = costPrefix_;
    prefix.assign(traces + 1, 0);
    const bool measured = !rangeStarts_.empty();
    for (std::size_t t = 0; t < traces; ++t) {
      std::uint64_t cost = storeCosts_[t].load(std::memory_order_relaxed);
      if (!measured) {
        for (std::size_t i = 0; i < window.count; ++i) {
          const auto& ends = window.pieces[i].ends;
          cost += std::uint64_t(ends[t] - (t == 0 ? 0 : ends[t - 1])) * storeWeight(t);
        }
      }
      storeCosts_[t].store(cost / 2, std::memory_order_relaxed);
      prefix[t + 1] = prefix[t] + cost;
    }
    auto balanced = balancedRanges(prefix, shares());
    if (measured && rangesCost(prefix, balanced) * 10 > rangesCost(prefix, rangeStarts_) * 9) return;
    rangeStarts_ = std::move(balanced);
  }

  // Storing a level costs about half of what a bus's word or another value does.
  std::uint64_t storeWeight(std::size_t trace) const {
    return shapes_[trace].kind == TraceKind::bits && shapes_[trace].width == 1 ? 1 : 2;
  }

  // Stores the changes of traces [first, end), piece by piece in their
  // order: each piece's changes of the range lie together, and the range's
  // traces stay in the cache from one piece to the next.
  void store(const Window& window, std::size_t first, std::size_t end, std::vector<std::uint64_t>& weights) {
    const auto began = std::chrono::steady_clock::now();
    weights.assign(end - first, 0);
    for (std::size_t i = 0; i < window.count; ++i) {
      const Piece& piece = window.pieces[i];
      std::size_t from = first == 0 ? 0 : piece.ends[first - 1];
      for (std::size_t t = nextHeld(piece, first, end, from); t < end;) {
        const std::size_t to = piece.ends[t];
        const std::size_t next = nextHeld(piece, t + 1, end, to);
        if (next < end) waveform_.traces[next].changes.prefetchBack();
        storeRun(piece, waveform_.traces[t], std::span(piece.changes.data() + from, to - from));
        weights[t - first] += (to - from) * storeWeight(t);
        from = to;
        t = next;
      }
    }
    // The time taken is shared among the traces by their changes' weights.
    const auto took = std::uint64_t(std::chrono::nanoseconds(std::chrono::steady_clock::now() - began).count());
    const std::uint64_t total = std::accumulate(weights.begin(), weights.end(), std::uint64_t(0));
    for (std::size_t t = first; t < end && total > 0; ++t) {
      if (weights[t - first] == 0) continue;
      auto& cost = storeCosts_[t];
      const auto share = std::uint64_t(double(took) * double(weights[t - first]) / double(total));
      cost.store(cost.load(std::memory_order_relaxed) + share, std::memory_order_relaxed);
    }
  }

  // The first trace from `t` on, before `end`, that has changes in the
  // piece; `from` is where the changes of `t` begin.
  static std::size_t nextHeld(const Piece& piece, std::size_t t, std::size_t end, std::size_t from) {
    while (t < end && piece.ends[t] == from) ++t;
    return t;
  }

  // Changes a trace can't hold were passed over as they were read; a
  // string, which any trace holds, is stored as text.
  void storeRun(const Piece& piece, Waveform::Trace& trace, std::span<const Sorted> changes) const {
    std::array<char, 64> buffer;
    if (trace.isReal) {
      for (const Sorted& change : changes) {
        if (change.kind == Pending::string) [[unlikely]] trace.appendText(timeOf(piece, change), textOf(piece, change, buffer));
        else trace.appendReal(timeOf(piece, change), std::bit_cast<double>(piece.words[change.word]));
      }
      return;
    }
    if (trace.isText) {
      // Digits given to a string are its text.
      for (const Sorted& change : changes) {
        const std::uint64_t time = timeOf(piece, change);
        if (change.kind == Pending::level) trace.appendText(time, std::string_view(&levelCharacters[change.word], 1));
        else if (isBinary(change)) trace.appendText(time, binaryDigits(wordOf(piece, change), buffer));
        else trace.appendText(time, textOf(piece, change, buffer));
      }
      return;
    }
    if (trace.width == 1) {
      for (const Sorted& change : changes) {
        if (change.kind == Pending::string) [[unlikely]] trace.appendText(timeOf(piece, change), textOf(piece, change, buffer));
        else trace.appendLevel(timeOf(piece, change), lastLevel(piece, change));
      }
      return;
    }
    const bool events = waveform_.samplesAreEvents;
    for (const Sorted& change : changes) {
      const std::uint64_t time = timeOf(piece, change);
      if (change.kind == Pending::string) [[unlikely]] trace.appendText(time, textOf(piece, change, buffer));
      else if (change.kind == Pending::level) trace.appendBits(time, std::string_view(&levelCharacters[change.word], 1), true, false);
      else if (isBinary(change) && trace.width <= 64) trace.appendWord(time, wordOf(piece, change), events);
      else if (isBinary(change)) trace.appendBits(time, binaryDigits(wordOf(piece, change), buffer), false, events);
      else trace.appendBits(time, textOf(piece, change, buffer), false, events);
    }
  }

  static std::uint64_t timeOf(const Piece& piece, const Sorted& change) {
    return std::max(piece.times[change.time], piece.before);
  }

  // A vector written to a one-bit trace counts by its last digit.
  static Waveform::Logic lastLevel(const Piece& piece, const Sorted& change) {
    if (change.kind == Pending::level) return Waveform::Logic(change.word);
    if (isBinary(change)) return Waveform::Logic(wordOf(piece, change) & 1);
    std::array<char, 64> buffer;
    return levelOf(textOf(piece, change, buffer).back());
  }

  static bool isBinary(const Sorted& change) {
    return change.kind == Pending::binary || change.kind == Pending::wideBinary;
  }

  static std::uint64_t wordOf(const Piece& piece, const Sorted& change) {
    return change.kind == Pending::wideBinary ? piece.words[change.word] : change.word;
  }

  static std::string_view textOf(const Piece& piece, const Sorted& change, std::array<char, 64>& buffer) {
    if (change.kind == Pending::text || change.kind == Pending::string) {
      const std::size_t start = change.word == 0 ? 0 : piece.textEnds[change.word - 1];
      return std::string_view(piece.textBytes).substr(start, piece.textEnds[change.word] - start);
    }
    const std::size_t length = std::size_t(change.word >> 24);
    for (std::size_t i = 0; i < length; ++i) buffer[i] = char(change.word >> (8 * i));
    return std::string_view(buffer.data(), length);
  }

  // A word's digits without leading zeros: in a trace wider than 64 bits
  // they stand for the same value as the digits written.
  static std::string_view binaryDigits(std::uint64_t word, std::array<char, 64>& buffer) {
    std::size_t start = buffer.size();
    do buffer[--start] = char('0' + (word & 1));
    while ((word >>= 1) != 0);
    return std::string_view(buffer.data() + start, buffer.size() - start);
  }

  const char* origin_;  ///< the first byte of the file in memory
  FileChunks* chunks_;
  std::int64_t limit_;
  std::stop_token stop_;
  Sharing sharing_;
  const Progress* progress_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  /// The bytes read when the last part was made; none before the first.
  double partBytes_ = 0;
  std::optional<Failure> failure_;
  /// The dump when it is read from memory.
  std::string_view data_;
  Cursor cursor_;
  /// The end of the bytes read, past `cursor_.end` when a token is cut.
  const char* dataEnd_;
  /// The value-change section's bounds in the file, and the start of the next window.
  std::int64_t sectionStart_ = 0;
  std::int64_t sectionEnd_ = 0;
  std::int64_t next_ = 0;
  Waveform waveform_;
  CodeTable codes_;
  std::vector<TraceShape> shapes_;
  std::vector<Waveform::Scope> open_;
  /// Each "$dumpvars" of the header: where its changes begin in the file, and they.
  std::vector<std::pair<std::int64_t, std::string>> headerChanges_;
  /// What was passed over or mended so far, and what of it the declarations held.
  Tallies tallies_;
  Tallies declared_;
  /// The most decimals a timestamp read so far needs, and the most that
  /// every time read so far fits 64 bits in: the times count the fewer.
  int finer_ = 0;
  int ceiling_ = mostDecimals;
  /// The latest time of the pieces joined.
  std::uint64_t time_ = 0;
  std::vector<ReadChanges> read_;
  /// The first trace of each range of the storing, and the end, as last shared out.
  std::vector<std::size_t> rangeStarts_;
  /// What storing each trace has cost since the ranges were last cut, by
  /// `storeWeight`: each trace's is written by the thread storing it.
  std::unique_ptr<std::atomic<std::uint64_t>[]> storeCosts_;
  std::vector<std::uint64_t> costPrefix_;
  std::size_t windowsSinceRanges_ = 0;
  /// The ranges of the window joined last.
  std::vector<std::size_t> lastRanges_;
  /// The thread that stored each range last.
  static constexpr std::size_t noOwner = ~std::size_t(0);
  std::vector<std::size_t> rangeOwners_;
  /// The windows cut when freed memory was last given back.
  std::uint64_t releasedAt_ = 0;
  /// The ends of the windows cut since the progress was last told, and
  /// of the one a part is due at.
  std::vector<std::int64_t> cutsToTell_;
  double partAt_ = 0;
  double toldShare_ = 0;
  /// The size and form of the next window cut.
  std::size_t nextBytes_ = 0;
  bool nextAlone_ = false;
  /// The dump's last window is cut.
  bool finished_ = false;

  /// Guards the windows in flight and what is counted of them below.
  std::mutex mutex_;
  std::condition_variable wake_;
  /// Counts the changes of the windows in flight, for threads that wait.
  std::atomic<std::uint64_t> generation_{0};
  std::size_t sleepers_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
  bool abandoned_ = false;
  /// No window is cut while this thread makes a part; the stop was asked.
  bool holding_ = false;
  bool cancelled_ = false;
  std::array<Window, windowsInFlight> windows_;
  /// The windows cut, joined (read, and given their times) and stored, as counts from the first.
  std::uint64_t published_ = 0;
  std::uint64_t joined_ = 0;
  std::uint64_t stored_ = 0;
  /// A window with a piece cut, which is read again: the windows after it are dropped.
  std::optional<std::uint64_t> cutAt_;
  /// Why a piece could not be read, which ends the read.
  std::optional<Failure> readFailure_;
  std::vector<std::thread> threads_;
};

}  // namespace

namespace {

// A window of 512 KB keeps the changes read and not yet stored small
// beside the model, and each trace's run of changes in a piece of 32 KB
// long enough to be stored fast; on many threads the window holds two
// pieces for each, so that a thread that begins late reads fewer. Each
// piece's bytes are read by the thread that reads its changes, into a
// buffer of its own that stays in its cache; the file's buffer holds the
// header alone.
constexpr std::size_t pieceBytes = std::size_t(1) << 15;
constexpr std::size_t windowBytes = std::size_t(1) << 19;
// Below this a dump is read in a few windows, not worth asking the
// machine's load.
constexpr std::size_t largeDump = std::size_t(8) << 20;

Sharing sharingOn(std::size_t threads) { return {threads, std::max(windowBytes, 2 * threads * pieceBytes), pieceBytes}; }

std::optional<std::uintmax_t> fileBytes(const std::filesystem::path& file) {
  std::error_code unknown;
  const std::uintmax_t bytes = std::filesystem::file_size(file, unknown);
  if (unknown) return std::nullopt;
  return bytes;
}

// As many as the process may use now, up to eight: asked at every load, as
// its processors and quota may change while it runs. A dump read in one
// window of `window` bytes starts none, and is read in less time than the
// asking takes.
std::size_t usableThreads(std::optional<std::uintmax_t> bytes, std::size_t window) {
  if (bytes && *bytes < window) return 1;
  return std::min<std::size_t>(CoreReadings::read().allowed(), 8);
}

std::expected<Waveform, Failure> loadShared(const std::filesystem::path& file, std::int64_t limit, Sharing sharing,
                                            std::stop_token stop, const Progress* progress = nullptr) {
  // A small file gets a buffer of its size, which is cheaper to take and give back.
  if (const auto bytes = fileBytes(file))
    sharing.windowBytes = std::size_t(std::min<std::uintmax_t>(sharing.windowBytes, *bytes + 1));
  sharing.windowBytes = std::max<std::size_t>(sharing.windowBytes, 16);
  auto chunks = FileChunks::open(file, limit, sharing.windowBytes);
  if (!chunks) return std::unexpected(failureOf(chunks.error(), limit));
  return Reader(chunks->view(), &*chunks, limit, sharing, std::move(stop), progress).run();
}

}  // namespace

std::expected<Waveform, Failure> load(const std::filesystem::path& file, std::int64_t limit, std::stop_token stop) {
  return load(file, limit, Progress{}, std::move(stop));
}

std::expected<Waveform, Failure> load(const std::filesystem::path& file, std::int64_t limit, const Progress& progress,
                                      std::stop_token stop) {
  const auto bytes = fileBytes(file);
  const std::size_t threads = bytes && *bytes >= largeDump ? loadingThreads(CoreReadings::read(), progress.drawingThreads)
                                                           : usableThreads(bytes, windowBytes);
  return loadShared(file, limit, sharingOn(threads), std::move(stop), &progress);
}

std::expected<Waveform, Failure> load(const std::filesystem::path& file, std::int64_t limit, std::size_t chunkBytes,
                                      std::stop_token stop) {
  return loadShared(file, limit, {usableThreads(fileBytes(file), chunkBytes), chunkBytes, pieceBytes}, std::move(stop));
}

std::expected<Waveform, Failure> load(const std::filesystem::path& file, std::int64_t limit, std::size_t chunkBytes,
                                      std::size_t threads, std::stop_token stop) {
  return load(file, limit, chunkBytes, threads, Progress{}, std::move(stop));
}

std::expected<Waveform, Failure> load(const std::filesystem::path& file, std::int64_t limit, std::size_t chunkBytes,
                                      std::size_t threads, const Progress& progress, std::stop_token stop) {
  return loadShared(file, limit, {std::max<std::size_t>(threads, 1), chunkBytes, 1}, std::move(stop), &progress);
}

std::expected<Waveform, Failure> loadOnThreads(const std::filesystem::path& file, std::int64_t limit,
                                               std::size_t threads) {
  return loadShared(file, limit, sharingOn(std::max<std::size_t>(threads, 1)), {});
}

std::expected<Waveform, Failure> parse(std::string_view data, std::int64_t limit) {
  if (std::int64_t(data.size()) > limit)
    return std::unexpected(Failure{Failure::TooLarge{std::int64_t(data.size()), limit}});
  return Reader(data, nullptr, limit, sharingOn(usableThreads(data.size(), windowBytes))).run();
}

// On a busy machine the threads wait for cores beside the other work, and
// more of them take more of the machine from it; but a thread that waits
// for a core holds the traces it stores, which the others wait for in
// turn, so a machine with no core idle gets two.
std::size_t loadingThreads(const CoreReadings& cores, std::size_t drawing) {
  constexpr std::size_t fewest = 2, mostDrawnBeside = 4, most = 16;
  const std::size_t allowed = cores.allowed();
  // The drawing's cores are left only down to the four: on a small machine
  // a load on fewer threads would take longer than the frames it spares.
  const std::size_t spare = std::max(allowed - std::min(allowed - 1, drawing), std::min(allowed, mostDrawnBeside));
  std::size_t busy = 0;
  if (cores.runnable) busy = *cores.runnable;
  else if (cores.load) busy = std::size_t(std::max(*cores.load, 0.0) + 0.5);
  const std::size_t idle = cores.online - std::min(cores.online, busy);
  return std::max(std::min({spare, idle, most}), std::min(allowed, fewest));
}

// Read by hand rather than by a regular expression: compiling one took
// half a megabyte of the regular expression library's code into a
// process that loads a dump and nothing else.
std::optional<Waveform::Timescale> parseTimescale(std::string_view text) {
  std::uint64_t magnitude = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    const unsigned digit = unsigned(text[digits] - '0');
    if (magnitude > (timeLimit - digit) / 10) return std::nullopt;
    magnitude = magnitude * 10 + digit;
  }
  if (magnitude == 0) return std::nullopt;
  text.remove_prefix(digits);
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  const auto factor = unitFemtoseconds(text);
  // One tick's femtoseconds must fit the counts that times are turned into.
  if (!factor || magnitude > std::uint64_t(std::numeric_limits<std::int64_t>::max()) / *factor) return std::nullopt;
  return Waveform::Timescale{std::int64_t(magnitude), std::string(text)};
}

}  // namespace quarnel::VCDParser
