/*
 * Turns recorded signal changes into values, numbers, names and lookups. The append methods of a
 * trace bring each written value into one of a few forms, so that equal values become equal bytes,
 * and value and numericValue choose the decoding by the trace's flags, its width and that same
 * form. Variables refer to traces by index, so several variables can share one trace. Lookups try
 * the path as given first and widen the search when that finds nothing. Timescale converts between
 * ticks and nanoseconds in 128-bit integers rather than in doubles, which would round large times.
 */
#include "simulation/Waveform.hpp"

#include "support/Failure.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace quarnel {

namespace {

// A digit's code is its level's: 0 to 3 for "01xz", 4 to 8 for "UWLH-".
constexpr char digitCharacters[] = {'0', '1', 'x', 'z', 'U', 'W', 'L', 'H', '-'};

// Indexed by the character's byte. Among codes 0 to 3, bit 0 goes to a value's low plane and bit 1
// to its high plane: x is 2 (high alone) and z is 3 (both).
constexpr auto digitCodes = [] {
  std::array<std::uint8_t, 256> codes{};
  codes['1'] = 1;
  codes['x'] = codes['X'] = 2;
  codes['z'] = codes['Z'] = 3;
  codes['u'] = codes['U'] = 4;
  codes['w'] = codes['W'] = 5;
  codes['l'] = codes['L'] = 6;
  codes['h'] = codes['H'] = 7;
  codes['-'] = 8;
  return codes;
}();

std::uint8_t digitCode(char c) { return digitCodes[std::uint8_t(c)]; }

// Digits beyond 0, 1, x and z: values with them are kept as packed texts.
bool holdsLetters(std::string_view digits) {
  return std::ranges::any_of(digits, [](char c) { return digitCode(c) > 3; });
}

// Beyond this many leading ones a double is infinite anyway.
constexpr std::int64_t longestFiniteRun = 1100;

// The width is a minimum, not a limit: 5 gives "00000101" at width 8 and still "101" at width 1.
// Digits are gathered lowest first, padded, and then reversed.
std::string binaryText(std::uint64_t word, std::int64_t width) {
  std::string bits;
  for (std::uint64_t w = word; w != 0; w >>= 1) bits.push_back(char('0' + (w & 1)));
  if (std::int64_t(bits.size()) < width) bits.append(std::size_t(width) - bits.size(), '0');
  std::reverse(bits.begin(), bits.end());
  return bits;
}

// Trailing group as "\[[^\]]*\]$" finds it: from the first "[" after the
// last inner "]".
std::optional<std::string_view> withoutTrailingGroup(std::string_view text) {
  if (text.empty() || text.back() != ']') return std::nullopt;
  // For "mem[2][7:0]" the last inner "]" closes "[2]", so the search for "[" starts behind it and
  // the result is "mem[2]". A text such as "q]" has no "[" and gives none.
  const std::string_view inner = text.substr(0, text.size() - 1);
  const std::size_t close = inner.rfind(']');
  const std::size_t open = inner.find('[', close == std::string_view::npos ? 0 : close + 1);
  if (open == std::string_view::npos) return std::nullopt;
  return text.substr(0, open);
}

// The first piece is bound to the start, the last to the end, and each one between is taken at its
// earliest place, which leaves the most room for those after it. Pieces cannot overlap: "tb.*.q"
// does not match "tb.q", since "q" is what remains after "tb.". At least two pieces are expected,
// so the text must have held a star.
bool matchesPieces(std::string_view path, const std::vector<std::string_view>& pieces) {
  if (!path.starts_with(pieces.front())) return false;
  std::size_t at = pieces.front().size();
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    const std::size_t found = path.find(pieces[i], at);
    if (found == std::string_view::npos) return false;
    at = found + pieces[i].size();
  }
  return path.substr(at).ends_with(pieces.back());
}

// One star gives two pieces, so "*" alone gives two empty ones, which match every path. The pieces
// are views into the text, which must outlive them.
std::vector<std::string_view> splitAtStars(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t star = text.find('*', start);
    if (star == std::string_view::npos) break;
    pieces.push_back(text.substr(start, star - start));
    start = star + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Gathers the traces of the scopes beneath this one at any depth, but not its own. Duplicates may
// appear; they do no harm to the search in repeatsInnerSignals.
void innerTraces(const Waveform::Scope& scope, const std::vector<Waveform::Variable>& variables,
                 std::vector<std::size_t>& traces) {
  for (const auto& child : scope.scopes) {
    for (std::size_t index : child.variables) traces.push_back(variables[index].trace);
    innerTraces(child, variables, traces);
  }
}

// Whether a scope's signals are all its inner scopes' too: Verilator's TOP
// holds the ports of the design beneath it again.
bool repeatsInnerSignals(const Waveform::Scope& scope, const std::vector<Waveform::Variable>& variables) {
  std::vector<std::size_t> traces;
  innerTraces(scope, variables, traces);
  // The binary search below needs the order. Signals are compared by trace and not by name, so a
  // port that is renamed further down still counts as repeated.
  std::ranges::sort(traces);
  return std::ranges::all_of(scope.variables, [&](std::size_t index) {
    return variables[index].kind == "parameter" || std::ranges::binary_search(traces, variables[index].trace);
  });
}

const Waveform::Scope* firstScopeWithSignals(const std::vector<Waveform::Scope>& scopes,
                                             const std::vector<Waveform::Variable>& variables) {
  // Goes depth first: a scope that merely repeats its inner signals is passed over for one beneath
  // it, and is taken itself when nothing beneath qualifies. The result points into `scopes`, so it
  // holds no longer than that list stays unchanged.
  for (const auto& scope : scopes) {
    // Needed beside repeatsInnerSignals, which is also true of a scope that holds nothing or
    // parameters alone.
    const bool holdsSignals = std::ranges::any_of(scope.variables, [&](std::size_t index) {
      return variables[index].kind != "parameter";
    });
    if (holdsSignals && !repeatsInnerSignals(scope, variables)) return &scope;
    if (const auto* inner = firstScopeWithSignals(scope.scopes, variables)) return inner;
    if (holdsSignals) return &scope;
  }
  return nullptr;
}

}  // namespace

void readJson(JsonIn& in, AnalogRange& range) {
  in.required("minimum", range.minimum);
  in.required("maximum", range.maximum);
}

void writeJson(JsonOut& out, const AnalogRange& range) {
  out.put("minimum", range.minimum);
  out.put("maximum", range.maximum);
}

void readJson(JsonIn& in, Waveform::Timescale& timescale) {
  in.required("magnitude", timescale.magnitude);
  in.required("unit", timescale.unit);
  in.fallback("decimals", timescale.decimals);
}

void writeJson(JsonOut& out, const Waveform::Timescale& timescale) {
  out.put("magnitude", timescale.magnitude);
  out.put("unit", timescale.unit);
  // Zero is left out of the text, so reading must accept an object without this key.
  if (timescale.decimals != 0) out.put("decimals", timescale.decimals);
}

std::uint64_t femtoseconds(std::int64_t magnitude, std::string_view unit) {
  // An unknown unit counts as femtoseconds. 10 of "ns" gives 10,000,000.
  return std::uint64_t(magnitude) * unitFemtoseconds(unit).value_or(1);
}

std::optional<std::uint64_t> unitFemtoseconds(std::string_view unit) {
  static constexpr std::array<std::pair<std::string_view, std::uint64_t>, 6> units{
      {{"s", 1'000'000'000'000'000}, {"ms", 1'000'000'000'000}, {"us", 1'000'000'000}, {"ns", 1'000'000},
       {"ps", 1'000}, {"fs", 1}}};
  for (const auto& [name, factor] : units)
    if (name == unit) return factor;
  return std::nullopt;
}

double Waveform::Timescale::femtosecondsPerTime() const {
  // Stored times count 10^-decimals of a tick: with a tick of 1 ns and 3 decimals, one step of
  // time is 1,000,000 / 1,000 = 1,000 femtoseconds.
  return double(femtoseconds(magnitude, unit)) / std::pow(10.0, decimals);
}

namespace {

// `value` times 10^power; none past 128 bits.
std::optional<ExactNs::Count> timesTenToThe(ExactNs::Count value, int power) {
  for (int i = 0; i < power; ++i)
    if (__builtin_mul_overflow(value, ExactNs::Count(10), &value)) return std::nullopt;
  return value;
}

}  // namespace

// The product counts femtoseconds, and a nanosecond has 10^6 of them, hence the 6 decimals on top
// of the timescale's own. Five ticks of 1 ns give 5,000,000 with 6 decimals.
ExactNs Waveform::Timescale::nsAt(std::uint64_t ticks) const {
  // A tick's femtoseconds fit 64 bits, so a time's fit 128.
  return ExactNs::counted(ExactNs::Count(ticks) * femtoseconds(magnitude, unit), decimals + 6);
}

// Rounds to the nearest tick, halves upwards. With a tick of 1 ns, a time of value 25 and 1
// decimal (2.5 ns) has power 5: 2,500,000 / 1,000,000 leaves 2 and a rest of 500,000, which is
// half, so the result is 3.
std::uint64_t Waveform::Timescale::ticksAt(const ExactNs& time) const {
  // ticks = digits * 10^(6 + the model's decimals - the time's) / a tick's femtoseconds
  const int power = decimals + 6 - time.decimals;
  // At most one of the two powers is above zero, so one side at least stays unscaled and the
  // division remains exact up to its rest.
  const auto numerator = timesTenToThe(time.value(), std::max(power, 0));
  const auto denominator = timesTenToThe(femtoseconds(magnitude, unit), std::max(-power, 0));
  constexpr auto most = std::numeric_limits<std::uint64_t>::max();
  // A numerator too big for 128 bits is a time beyond every tick and becomes the last one; a
  // denominator too big makes the time vanishingly small, so it becomes tick 0.
  if (!numerator) return most;
  if (!denominator) return 0;
  // A tick of no femtoseconds, which no dump declares, ends no time.
  if (*denominator == 0) return most;
  // Comparing the rest with what is missing to a full tick avoids doubling it, which could
  // overflow 128 bits.
  const ExactNs::Count rest = *numerator % *denominator;
  const ExactNs::Count ticks = *numerator / *denominator + (rest >= *denominator - rest ? 1 : 0);
  return ticks > most ? most : std::uint64_t(ticks);
}

std::uint64_t Waveform::Timescale::ticksAtNs(double ns) const {
  const auto time = ExactNs::of(ns);
  // A number that ExactNs::of cannot give as an exact time ends up at the last tick.
  return time ? ticksAt(*time) : std::numeric_limits<std::uint64_t>::max();
}

std::optional<Waveform::Logic> Waveform::logicFromCharacter(char c) {
  // Tested before the table, where code 0 also stands for every character that is no digit.
  if (c == '0') return Logic::zero;
  const std::uint8_t code = digitCode(c);
  if (code == 0) return std::nullopt;
  return Logic(code);
}

char Waveform::logicCharacter(Logic level) {
  // Four packed bits can hold codes up to 15, so a level past the table's end is shown as x
  // instead of being read from behind it.
  return std::uint8_t(level) < sizeof digitCharacters ? digitCharacters[std::uint8_t(level)] : 'x';
}

// One digit other than 0 and 1 makes a whole vector unknown. The weak levels L and H count as
// unknown too, while reals, NaN included, and texts do not.
bool Waveform::Value::isUnknown() const {
  return std::visit(Overloaded{
                        [](Logic level) { return level != Logic::zero && level != Logic::one; },
                        [](const Bits& bits) { return bits.text.find_first_not_of("01") != std::string::npos; },
                        [](double) { return false; },
                        [](const Text&) { return false; },
                    },
                    content);
}

std::string Waveform::Variable::nameWithRange() const {
  // A declared range wins over the width, so one like "[0:7]" keeps its direction.
  if (range) return name + *range;
  // A real's or a string's size counts no bits that a range would name.
  const bool bits = kind != "real" && kind != "realtime" && kind != "string";
  // Width 8 gives "count[7:0]"; a single bit keeps its bare name.
  if (bits && width >= 2) return name + "[" + std::to_string(width - 1) + ":0]";
  return name;
}

std::string_view Waveform::Variable::shownName() const {
  const std::string_view shown = name;
  // The leading backslash marks an escaped identifier and is hidden; a name that is nothing but a
  // backslash stays. The view points into this variable's name and must not outlive it.
  return shown.size() > 1 && shown.front() == '\\' ? shown.substr(1) : shown;
}

std::string Waveform::Variable::path() const {
  std::string text;
  for (const auto& part : scope) text += part + ".";
  return text + name;
}

// Accepts the same text that path() builds, but peels the scopes off one by one so that a search
// through many variables builds no strings.
bool Waveform::Variable::hasPath(std::string_view text) const {
  for (const auto& part : scope) {
    // The size is checked before the character behind the scope's name is read; that character
    // must be a dot, so scope "tb" does not accept "tb2.q".
    if (!text.starts_with(part) || text.size() <= part.size() || text[part.size()] != '.') return false;
    text.remove_prefix(part.size() + 1);
  }
  return text == name;
}

// --- packed bit texts ---
//
// A wide trace's value is one header byte (fill digit in bits 0-1, digit
// count modulo 4 in bits 2-3) and the digits after a run of the fill digit
// at two bits each, first digit lowest, so that storage follows the written
// value rather than the declared width. A value with VHDL letters has bit
// 7 of its header set, its fill digit in bits 0-3 and its count modulo 2
// in bit 4, and four bits a digit. Equal values pack equally.

namespace {

// The two-bit packing uses bits 0 to 3 of its header, so this bit is free to tell unpack which
// packing it has.
constexpr std::uint8_t lettersPacking = 0x80;

// Digits must not be empty, as the first one is read at once. `repeated` means that one digit
// stands for the full width. At width 128, "0101" and "101" both keep "101" over a fill of 0 and
// become the bytes 12 and 17.
void encodeText(std::string_view digits, std::int64_t width, bool repeated, std::vector<std::uint8_t>& out) {
  out.clear();
  std::uint8_t fill = digitCode(digits.front());
  std::string_view kept = digits.substr(0, 1);
  if (!repeated) {
    kept = digits;
    // Digits cut to the width are filled by none they dropped: equal
    // values pack equally however many digits they were written with.
    if (std::int64_t(digits.size()) >= width) {
      kept = digits.substr(digits.size() - std::size_t(width));
      fill = digitCode(kept.front());
    } else if (fill == 1) {
      // A short value is extended with zeros when it begins with 1; x, z and the other levels
      // extend themselves.
      fill = 0;
    }
    // Stops before the last digit, so one is kept even when the whole value is fill. This is also
    // what makes a written run of x pack like a repeated x.
    std::size_t skip = 0;
    while (skip + 1 < kept.size() && digitCode(kept[skip]) == fill) ++skip;
    kept.remove_prefix(skip);
  }
  // The fill is tested as well because the skipping may have taken every letter: at full width,
  // "U01" keeps "01" and its U lives on in the fill alone.
  if (fill > 3 || holdsLetters(kept)) {
    out.assign(1 + (kept.size() + 1) / 2, 0);
    out[0] = std::uint8_t(lettersPacking | fill | ((kept.size() % 2) << 4));
    for (std::size_t i = 0; i < kept.size(); ++i) out[1 + i / 2] |= std::uint8_t(digitCode(kept[i]) << (4 * (i % 2)));
    return;
  }
  out.assign(1 + (kept.size() + 3) / 4, 0);
  out[0] = std::uint8_t(fill | ((kept.size() % 4) << 2));
  for (std::size_t i = 0; i < kept.size(); ++i) out[1 + i / 4] |= std::uint8_t(digitCode(kept[i]) << (2 * (i % 4)));
}

// A value between packing and use: one code a byte, highest digit first, with the fill standing
// for every place above them.
struct Unpacked {
  std::uint8_t fill = 0;
  std::vector<std::uint8_t> digits;
};

// The entry must have its header and at least one byte of digits, as encodeText writes it. The
// header gives back what whole bytes cannot say, which is how far the last one is used.
Unpacked unpack(std::span<const std::uint8_t> entry) {
  Unpacked result;
  const std::size_t bytes = entry.size() - 1;
  if (entry[0] & lettersPacking) {
    result.fill = entry[0] & 15;
    const std::size_t count = (entry[0] >> 4) & 1 ? bytes * 2 - 1 : bytes * 2;
    result.digits.resize(count);
    for (std::size_t i = 0; i < count; ++i) result.digits[i] = (entry[1 + i / 2] >> (4 * (i % 2))) & 15;
    return result;
  }
  result.fill = entry[0] & 3;
  const std::size_t rest = (entry[0] >> 2) & 3;
  // A rest of 0 means that the last byte is full. For the bytes 12 and 17 the rest is 3, so the
  // count is 0 * 4 + 3 and the digits are 1, 0, 1.
  const std::size_t count = rest == 0 ? bytes * 4 : (bytes - 1) * 4 + rest;
  result.digits.resize(count);
  for (std::size_t i = 0; i < count; ++i) result.digits[i] = (entry[1 + i / 4] >> (2 * (i % 4))) & 3;
  return result;
}

std::string unpackedText(std::span<const std::uint8_t> entry, std::int64_t width) {
  const Unpacked value = unpack(entry);
  std::string text(std::size_t(std::max<std::int64_t>(0, width - std::int64_t(value.digits.size()))),
                   Waveform::logicCharacter(Waveform::Logic(value.fill)));
  for (std::uint8_t digit : value.digits) text.push_back(Waveform::logicCharacter(Waveform::Logic(digit)));
  return text;
}

std::optional<double> unpackedNumber(std::span<const std::uint8_t> entry, std::int64_t width, bool isSigned) {
  const Unpacked value = unpack(entry);
  const std::int64_t fillCount = width - std::int64_t(value.digits.size());
  // The fill matters just when it stands for some digit; if the kept digits cover the whole width
  // it is ignored.
  if (fillCount > 0 && value.fill > 1) return std::nullopt;
  double v = 0;
  // The cap keeps a huge declared width from costing a step per bit: zeros stay 0 however many
  // they are, and that many ones have already passed the largest double.
  for (std::int64_t i = 0; i < std::min(fillCount, longestFiniteRun); ++i) v = 2 * v + value.fill;
  if (fillCount > longestFiniteRun && value.fill == 1) v = HUGE_VAL;
  for (std::uint8_t digit : value.digits) {
    if (digit > 1) return std::nullopt;
    v = 2 * v + digit;
  }
  // The sign is the topmost digit, which is the fill if any place is filled and the first kept
  // digit otherwise.
  const std::uint8_t first = fillCount > 0 ? value.fill : value.digits.front();
  if (isSigned && first == 1) v -= std::ldexp(1.0, int(std::min<std::int64_t>(width, longestFiniteRun)));
  return v;
}

using Form = ChangeBlocks::Form;

}  // namespace

// --- traces ---

ChangeBlocks::Format Waveform::Trace::format() const {
  using Kind = ChangeBlocks::Format::Kind;
  // Real and text come before the width, so that a real or text trace of width 1 is not taken for
  // a level.
  return {isReal ? Kind::real : isText ? Kind::text : width == 1 ? Kind::level : Kind::bits, width};
}

// Splits each digit's code over two words: at width 4, "1x0z" has the codes 1, 2, 0, 3 and gives
// low 1001 and high 0101. Expects at least one digit, a width of at most 64 and no letters;
// appendBits sends the other cases to encodeText.
Waveform::Trace::Planes Waveform::Trace::planesOf(std::string_view digits, bool repeated) const {
  const auto count = std::int64_t(digits.size());
  // More digits than the width keep the lowest.
  if (!repeated && count > width) digits.remove_prefix(std::size_t(count - width));
  const std::uint64_t all = ChangeBlocks::widthMask(width);
  std::uint8_t fill = digitCode(digits.front());
  if (repeated) return Planes{fill & 1 ? all : 0, fill >> 1 ? all : 0};
  // The same extension rule as in encodeText: a leading 1 is filled up with zeros.
  if (fill == 1 && std::int64_t(digits.size()) < width) fill = 0;
  Planes planes;
  for (const char digit : digits) {
    const std::uint8_t code = digitCode(digit);
    planes.low = planes.low << 1 | (code & 1);
    planes.high = planes.high << 1 | (code >> 1);
  }
  // The places above the written digits. At width 8, "x01" covers three, so this is 0xF8 and the
  // high plane becomes 0xFC. Shifting a 64-bit word by 64 is undefined, hence the separate case.
  const std::uint64_t above = digits.size() >= 64 ? 0 : all & ~((std::uint64_t(1) << digits.size()) - 1);
  if (fill & 1) planes.low |= above;
  if (fill >> 1) planes.high |= above;
  return planes;
}

// The reverse of planesOf for a width of at most 64: bit 0 is the last character, and the two
// planes' bits together index the digit table.
std::string Waveform::Trace::planesText(Planes planes) const {
  std::string text(std::size_t(width), '0');
  for (std::int64_t i = 0; i < width; ++i)
    text[std::size_t(width - 1 - i)] = digitCharacters[((planes.low >> i) & 1) | ((planes.high >> i) & 1) << 1];
  return text;
}

void Waveform::Trace::appendLevel(std::uint64_t time, Logic level) {
  // The level itself is stored as the form. Levels beyond z need the nine-state kind, which
  // format() does not give.
  auto levels = format();
  if (level > Logic::z) levels.kind = ChangeBlocks::Format::Kind::nineStateLevel;
  changes.append(levels, {time, std::uint8_t(level), 0, 0}, {}, !isEvent);
}

// Not for traces of width 1, where value() reads the form as a level; appendLevel serves those.
void Waveform::Trace::appendWord(std::uint64_t time, std::uint64_t word, bool events) {
  // Wide traces keep packed digits and no words. Padding would be wasted here, since encodeText
  // strips leading zeros anyway.
  if (width > 64) return appendBits(time, binaryText(word, 1), false, events);
  // Bits above the width are dropped, so that 0x1F at width 4 is stored as 15 and equals a written
  // 15.
  changes.append(format(), {time, std::uint8_t(Form::plain), word & ChangeBlocks::widthMask(width), 0}, {}, !events);
}

void Waveform::Trace::appendBits(std::uint64_t time, std::string_view digits, bool repeated, bool events) {
  if (width > 64 || holdsLetters(digits)) {
    // One buffer per thread is reused, which spares an allocation for each value; encodeText
    // clears it first.
    thread_local std::vector<std::uint8_t> encoded;
    encodeText(digits, width, repeated, encoded);
    // A wide trace needs no form of its own for letters, as the packed header tells them. In a
    // narrow one the form must say that the value lies in bytes and not in the word.
    const Form form = width > 64 ? Form::plain : Form::letters;
    changes.append(format(), {time, std::uint8_t(form), 0, 0}, encoded, !events);
    return;
  }
  // One form for each value, so that equal values are equal bytes; a value
  // of 0 and 1 digits stays apart from the plain word of its value.
  const Planes planes = planesOf(digits, repeated);
  // At width 4, "x" fills up to high 15 and low 0, which is allX, and "z" to 15 in both, which is
  // allZ. "1x" gives low 2 and high 1 and stays planes.
  const std::uint64_t all = ChangeBlocks::widthMask(width);
  Form form = Form::planes;
  if (planes.high == all && planes.low == 0) form = Form::allX;
  else if (planes.high == all && planes.low == all) form = Form::allZ;
  const bool both = form == Form::planes;
  changes.append(format(), {time, std::uint8_t(form), both ? planes.low : 0, both ? planes.high : 0}, {}, !events);
}

void Waveform::Trace::appendText(std::uint64_t time, std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // A text may also arrive on a trace that is not one of texts; its form then marks that single
  // change, and the flag records that the trace has such changes.
  hasTexts = hasTexts || !isText;
  changes.append(format(), {time, std::uint8_t(isText ? Form::plain : Form::text), 0, 0}, std::span(bytes, text.size()),
                 true);
}

void Waveform::Trace::appendReal(std::uint64_t time, double number) {
  // NaN equals nothing, not even the NaN before it.
  changes.append(format(), {time, std::uint8_t(Form::plain), std::bit_cast<std::uint64_t>(number), 0}, {},
                 !std::isnan(number));
}

std::optional<std::uint64_t> Waveform::Trace::plainWord(std::size_t index) const {
  // The width is tested first because the form means something else outside 2 to 64 bits: a level
  // at width 1, and packed bytes beyond 64.
  if (isReal || isText || width == 1 || width > 64) return std::nullopt;
  const auto change = changes.at(index);
  if (change.form != std::uint8_t(Form::plain)) return std::nullopt;
  return change.word;
}

Waveform::Value Waveform::Trace::value(std::size_t index) const {
  const auto change = changes.at(index);
  // The order of these tests matters. A text can sit in a trace of any type, so it goes first,
  // even before width 1, where the form is a level's code; the number of Form::text must therefore
  // differ from every level's.
  if (isText || change.form == std::uint8_t(Form::text)) {
    const auto bytes = changes.text(change);
    return Value::string(std::string(bytes.begin(), bytes.end()));
  }
  if (isReal) return Value::real(std::bit_cast<double>(change.word));
  if (width == 1) return Value::scalar(Logic(change.form));
  if (width > 64 || change.form == std::uint8_t(Form::letters))
    return Value::bits(unpackedText(changes.text(change), width));
  if (change.form == std::uint8_t(Form::plain)) return Value::bits(binaryText(change.word, width));
  return Value::bits(planesText({change.word, change.high}));
}

std::optional<Waveform::Value> Waveform::Trace::valueAtTime(std::uint64_t time) const {
  const auto index = changes.lastIndexAtOrBefore(time);
  // Before the first change there is no value at all, not an x.
  if (!index) return std::nullopt;
  return value(*index);
}

std::optional<double> Waveform::Trace::numericValue(std::size_t index, bool isSigned) const {
  const auto change = changes.at(index);
  if (isText || change.form == std::uint8_t(Form::text)) return std::nullopt;
  if (isReal) return std::bit_cast<double>(change.word);
  // A single bit is 0 or 1 even when read as signed, so a lone 1 does not become -1.
  if (width == 1) {
    if (change.form == std::uint8_t(Logic::zero)) return 0.0;
    if (change.form == std::uint8_t(Logic::one)) return 1.0;
    return std::nullopt;
  }
  if (width > 64) return unpackedNumber(changes.text(change), width, isSigned);
  if (change.form != std::uint8_t(Form::plain)) return std::nullopt;
  const std::uint64_t word = change.word;
  if (!isSigned) return double(word);
  if (width == 64) return double(std::int64_t(word));
  // Two's complement: at width 8 the word 255 has its top bit set and becomes 255 - 256 = -1.
  if ((word >> (width - 1)) & 1) return double(word) - std::ldexp(1.0, int(width));
  return double(word);
}

std::optional<AnalogRange> Waveform::Trace::numericRange(bool isSigned) const {
  std::optional<AnalogRange> range;
  for (std::size_t i = 0; i < size(); ++i) {
    const auto v = numericValue(i, isSigned);
    // NaN has to be skipped: every comparison with it is false, so as the first value it would
    // stay both minimum and maximum. A trace without any number gives no range.
    if (!v || std::isnan(*v)) continue;
    if (!range) range = AnalogRange{*v, *v};
    range->minimum = std::min(range->minimum, *v);
    range->maximum = std::max(range->maximum, *v);
  }
  return range;
}

// Guesses the sign from how smoothly the trace runs: steps of more than half the value range are
// counted under both readings. At width 8, going from 1 to 255 is a jump of 254 unsigned, above
// 128, but a step of 2 from 1 to -1 signed, so the trace looks signed.
bool Waveform::Trace::looksSigned() const {
  if (isReal || isText || width < 2 || size() == 0) return false;
  const double half = std::ldexp(1.0, int(std::min<std::int64_t>(width - 1, longestFiniteRun)));
  bool chained = false, signedChained = false;
  double previousU = 0, previousS = 0;
  std::int64_t unsignedJumps = 0, signedJumps = 0;
  for (std::size_t i = 0; i < size(); ++i) {
    const auto u = numericValue(i, false);
    const auto s = numericValue(i, true);
    if (!u) {
      // An unknown value breaks the chain, so that the numbers on its two sides are not compared
      // as if they were neighbours.
      chained = signedChained = false;
      continue;
    }
    if (chained && std::abs(*u - previousU) > half) ++unsignedJumps;
    if (signedChained && s && std::abs(*s - previousS) > half) ++signedJumps;
    chained = true;
    previousU = *u;
    signedChained = s.has_value();
    previousS = s.value_or(0);
  }
  // A tie, such as a trace with no jumps either way, counts as unsigned.
  return signedJumps < unsignedJumps;
}

// --- lookups ---

std::optional<Waveform::Variable> Waveform::findVariable(std::string_view path) const {
  // The full text goes first, so a variable whose own name ends in "[3]" is found before the group
  // is taken for a range and cut off. Among equal paths the first variable wins.
  for (const auto& variable : variables)
    if (variable.hasPath(path)) return variable;
  if (const auto shorter = withoutTrailingGroup(path))
    for (const auto& variable : variables)
      if (variable.hasPath(*shorter)) return variable;
  return std::nullopt;
}

// Gives what findVariable would for each path, in the order of `paths` and with none for a miss,
// but builds one index instead of searching all variables for each.
std::vector<std::optional<Waveform::Variable>> Waveform::findVariables(const std::vector<std::string>& paths) const {
  std::unordered_map<std::string, std::size_t> index;
  index.reserve(variables.size());
  // try_emplace keeps the first of equal paths, the one findVariable would return too.
  for (std::size_t i = 0; i < variables.size(); ++i) index.try_emplace(variables[i].path(), i);
  const auto at = [&](std::string_view path) -> std::optional<Variable> {
    const auto found = index.find(std::string(path));
    return found == index.end() ? std::nullopt : std::optional(variables[found->second]);
  };
  std::vector<std::optional<Variable>> found;
  found.reserve(paths.size());
  for (const auto& path : paths) {
    auto variable = at(path);
    if (!variable)
      if (const auto shorter = withoutTrailingGroup(path)) variable = at(*shorter);
    found.push_back(std::move(variable));
  }
  return found;
}

namespace {

enum class PathPart { whole, name, tail };

// Whether `holds(path, at)` of the path from `at` on: from its start, from
// the name, or from a scope below the outermost ("b.q" of "tb.a.b.q"); as
// written, and for an escaped name ("\mem[0]", as Icarus writes an
// array's words) also without its backslash, which is no part of the
// identifier.
template <class Holds>
bool holdsOf(const Waveform::Variable& variable, PathPart part, const Holds& holds) {
  const bool escaped = variable.name.starts_with('\\');
  for (const bool typed : {false, true}) {
    if (typed && !escaped) break;
    std::string path = variable.path();
    const std::size_t nameAt = path.size() - variable.name.size();
    // The scopes lie before the name, so removing the backslash moves neither `nameAt` nor the
    // starts tried below.
    if (typed) path.erase(nameAt, 1);
    const std::string_view text = path;
    if (part == PathPart::whole && holds(text, 0)) return true;
    if (part == PathPart::name && holds(text, nameAt)) return true;
    if (part != PathPart::tail) continue;
    // Each turn moves past one scope and its dot: "tb.a.q" is tried at 3 as "a.q" and at 5 as "q".
    std::size_t at = 0;
    for (const auto& scope : variable.scope) {
      at += scope.size() + 1;
      if (holds(text, at)) return true;
    }
  }
  return false;
}

// The variables `holds` of whose path, else of whose name, else of a
// shorter part of whose path: what a user types of the design's own
// hierarchy finds it beneath the scopes a simulator wraps it in, as
// Verilator's "TOP".
template <class Holds>
std::vector<Waveform::Variable> byPathNameOrTail(const std::vector<Waveform::Variable>& variables, const Holds& holds) {
  std::vector<Waveform::Variable> found;
  for (const auto part : {PathPart::whole, PathPart::name, PathPart::tail}) {
    for (const auto& variable : variables)
      if (holdsOf(variable, part, holds)) found.push_back(variable);
    // The first kind of match with any result ends the search: a "q" declared outside every scope
    // hides "tb.q", which matches by name alone.
    if (!found.empty()) break;
  }
  return found;
}

}  // namespace

// Widens in three steps, each tried if the one before found nothing: the pattern as typed, the
// pattern without its trailing group, and, for a pattern without stars, the elements of an array
// or scope of that name.
std::vector<Waveform::Variable> Waveform::matchingVariables(std::string_view pattern) const {
  // A path, else a bare name, else the end of a path; a pattern the same.
  const auto matching = [&](std::string_view text) {
    if (text.find('*') == std::string_view::npos)
      return byPathNameOrTail(variables, [&](std::string_view path, std::size_t at) { return path.substr(at) == text; });
    const auto pieces = splitAtStars(text);
    return byPathNameOrTail(variables,
                            [&](std::string_view path, std::size_t at) { return matchesPieces(path.substr(at), pieces); });
  };
  auto found = matching(pattern);
  if (found.empty())
    if (const auto shorter = withoutTrailingGroup(pattern)) found = matching(*shorter);
  if (found.empty() && pattern.find('*') == std::string_view::npos) found = elementsOf(pattern);
  return found;
}

std::vector<Waveform::Variable> Waveform::elementsOf(std::string_view name) const {
  return elementsNamed(name).variables;
}

// Tries an array's elements ("mem[") before a scope's content ("mem."). The holders are the
// distinct full paths of what bears the name: "mem" finds "tb.a.mem[0]" and "tb.b.mem[0]" and
// gives "tb.a.mem" and "tb.b.mem", so more than one means that the name is ambiguous.
Waveform::Elements Waveform::elementsNamed(std::string_view name) const {
  Elements found;
  if (name.empty()) return found;
  for (const char after : {'[', '.'}) {
    const std::string opened = std::string(name) + after;
    found.variables = byPathNameOrTail(variables, [&](std::string_view path, std::size_t at) {
      if (!path.substr(at).starts_with(opened)) return false;
      // Where the name ends, its array or scope does.
      const auto holder = path.substr(0, at + name.size());
      if (std::ranges::find(found.holders, holder) == found.holders.end()) found.holders.emplace_back(holder);
      return true;
    });
    if (!found.variables.empty()) return found;
    found.holders.clear();
  }
  return found;
}

std::vector<std::size_t> Waveform::unscopedVariables() const {
  std::vector<std::size_t> unscoped;
  for (std::size_t i = 0; i < variables.size(); ++i)
    if (variables[i].scope.empty()) unscoped.push_back(i);
  return unscoped;
}

namespace {

// "; the first is line 12: “…”." after a count's words, or the full stop alone.
std::string firstOf(const std::optional<Waveform::Skipped>& first) {
  if (!first) return ".";
  return fmt::format("; the first is line {}: \u201c{}\u201d.", first->line, first->text);
}

std::string decimalsText(int decimals) {
  if (decimals == 0) return "whole ticks";
  return fmt::format("{} decimal{} of a tick", decimals, decimals == 1 ? "" : "s");
}

}  // namespace

// One sentence for each kind of loss, in a fixed order, and none when nothing was lost. Two early
// timestamps with one change give "2 timestamps earlier than one before are left out, with the 1
// change after them", followed by the first such line if it is known.
std::optional<std::string> Waveform::skippedText() const {
  std::vector<std::string> sentences;
  if (skippedLines > 0)
    sentences.push_back((skippedLines == 1 ? std::string("1 part of the dump could not be read and is left out")
                                           : fmt::format("{} parts of the dump could not be read and are left out",
                                                         skippedLines)) +
                        firstOf(firstSkipped));
  if (const auto n = earlierTimes.count; n > 0) {
    const auto changes = earlierChanges == 0 ? std::string()
                         : fmt::format(", with the {} change{} after {}", earlierChanges, earlierChanges == 1 ? "" : "s",
                                       n == 1 ? "it" : "them");
    sentences.push_back(fmt::format("{} timestamp{} earlier than one before {} left out{}", n, n == 1 ? "" : "s",
                                    n == 1 ? "is" : "are", changes) +
                        firstOf(earlierTimes.first));
  }
  if (const auto n = roundedTimes.count; n > 0)
    sentences.push_back(fmt::format("{} timestamp{} more decimals than the dump's times can keep and {} rounded to {}", n,
                                    n == 1 ? " has" : "s have", n == 1 ? "is" : "are",
                                    decimalsText(timescale.decimals)) +
                        firstOf(roundedTimes.first));
  if (const auto n = cutValues.count; n > 0)
    sentences.push_back(fmt::format("{} value{} more digits than {} and {} cut to {}, keeping the lowest", n,
                                    n == 1 ? " has" : "s have", n == 1 ? "its variable's width" : "their variables' widths",
                                    n == 1 ? "is" : "are", n == 1 ? "it" : "them") +
                        firstOf(cutValues.first));
  if (sentences.empty()) return std::nullopt;
  std::string text = sentences.front();
  for (std::size_t i = 1; i < sentences.size(); ++i) text += " " + sentences[i];
  return text;
}

namespace {

// The last `count` scopes of a list, as a key; a list shorter than that is
// itself, apart from every longer list that ends in it.
std::string scopeEnd(const std::vector<std::string>& scope, std::size_t count) {
  std::string key = scope.size() < count ? "\x01" : "";
  // The zero after each name keeps the borders apart: "a", "bc" and "ab", "c" would otherwise be
  // the same key.
  for (std::size_t k = scope.size() - std::min(count, scope.size()); k < scope.size(); ++k) key += scope[k] + '\0';
  return key;
}

}  // namespace

// Gives rows of the same name the shortest scope ending that tells them apart, and an empty text
// to names that occur once. For "tb.a.u.q" and "tb.b.u.q" one scope gives "u" twice, so both go on
// to two and get "a.u" and "b.u".
std::vector<std::string> Waveform::tellingScopes(const std::vector<Variable>& rows) {
  // The keys are views into the rows' names, which stay unchanged while the map lives.
  std::unordered_map<std::string_view, std::vector<std::size_t>> ofName;
  for (std::size_t i = 0; i < rows.size(); ++i) ofName[rows[i].name].push_back(i);
  std::vector<std::string> scopes(rows.size());
  for (const auto& [name, sharing] : ofName) {
    if (sharing.size() < 2) continue;
    std::vector<std::size_t> pending = sharing;
    for (std::size_t count = 1; !pending.empty(); ++count) {
      // Per end, its first row, and whether a row of other scopes ends so
      // too: a row of this very signal again looks the same whatever it shows.
      std::unordered_map<std::string, std::pair<std::size_t, bool>> ends;
      for (const std::size_t i : sharing) {
        const auto [end, first] = ends.try_emplace(scopeEnd(rows[i].scope, count), i, false);
        if (!first && rows[end->second.first].scope != rows[i].scope) end->second.second = true;
      }
      std::erase_if(pending, [&](std::size_t i) {
        const auto& own = rows[i].scope;
        // A row that has used up its scopes is settled even if its ending is shared, which
        // guarantees that the loop ends. With the scopes "u" and "tb.u", the first settles as "u"
        // and the second goes on to "tb.u".
        if (ends.at(scopeEnd(own, count)).second && count < own.size()) return false;
        for (std::size_t k = own.size() - std::min(count, own.size()); k < own.size(); ++k)
          scopes[i] += (scopes[i].empty() ? "" : ".") + own[k];
        return true;
      });
    }
  }
  return scopes;
}

std::vector<Waveform::Variable> Waveform::defaultSignals() const {
  constexpr std::string_view analyzerScope = "quarnel_la";
  std::vector<Variable> shown;
  const bool fromAnalyzer =
      std::any_of(scopes.begin(), scopes.end(), [&](const Scope& s) { return s.name == analyzerScope; });
  // With an analyzer scope the design's own signals come first and the analyzer's after them.
  // Parameters are dropped from the first group but kept in the second.
  if (fromAnalyzer) {
    const auto inAnalyzer = [&](const Variable& v) { return !v.scope.empty() && v.scope.front() == analyzerScope; };
    for (const auto& variable : variables)
      if (!inAnalyzer(variable) && variable.kind != "parameter") shown.push_back(variable);
    for (const auto& variable : variables)
      if (inAnalyzer(variable)) shown.push_back(variable);
    return shown;
  }
  // Verilator wraps the design in a scope of its own (TOP) that holds
  // nothing itself or the design's ports again, so the first scope that
  // holds signals of its own is the one shown, after what is declared
  // outside every scope (GHDL's and Migen's tops).
  for (std::size_t index : unscopedVariables())
    if (variables[index].kind != "parameter") shown.push_back(variables[index]);
  if (const Scope* scope = firstScopeWithSignals(scopes, variables))
    for (std::size_t index : scope->variables)
      if (variables[index].kind != "parameter") shown.push_back(variables[index]);
  return shown;
}

// Finds the nearest change strictly after or before the time over all given variables. At time 10,
// with one trace changing at 4, 10 and 15 and another at 12, forward gives 12 and backward 4.
std::optional<std::uint64_t> Waveform::nextChange(const std::vector<Variable>& among, std::uint64_t time,
                                                   bool forward) const {
  std::optional<std::uint64_t> best;
  // Nothing lies before time 0, and the `time - 1` below would wrap round to the largest time.
  if (!forward && time == 0) return best;
  for (const auto& variable : among) {
    // A variable whose trace does not exist is passed over instead of read out of bounds.
    if (variable.trace >= traces.size()) continue;
    const auto times = traces[variable.trace].times();
    std::optional<std::uint64_t> candidate;
    if (forward) {
      const std::size_t after = times.firstAfter(time);
      if (after < times.size()) candidate = times[after];
    } else if (const auto at = times.lastIndexAtOrBefore(time - 1)) {
      candidate = times[*at];
    }
    if (candidate && (!best || (forward ? *candidate < *best : *candidate > *best))) best = candidate;
  }
  return best;
}

}  // namespace quarnel
