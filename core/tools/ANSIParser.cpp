/*
 * Decoded text is walked scalar by scalar, after whatever the last call held back. At an ESC,
 * recognise measures the sequence without changing any state; ingest then skips it, keeps it for
 * the next call, or hands its parameters to parse. The parser's style outlives a call, while a
 * RunCollector gathers the text of one call and must be given the new style after each parse.
 */
#include "tools/ANSIParser.hpp"

#include "support/Utf8.hpp"

#include <charconv>
#include <climits>
#include <optional>
#include <utility>

namespace quarnel {

namespace {

constexpr char32_t esc = 0x1B;
// Bounds how long an unterminated sequence can hold text back: once it is this long, that many
// scalars are dropped and the rest is read as ordinary text.
constexpr std::size_t sequenceLimit = 256;

struct Sequence {
  enum class Kind { unfinished, dropped, sgr } kind = Kind::dropped;
  std::size_t length = 0;              // scalars taken from the ESC on
  // A view into the scanned input, valid only while that string is neither changed nor destroyed.
  std::u32string_view parameters;      // for sgr
};

Sequence unfinished() { return {Sequence::Kind::unfinished, 0, {}}; }
Sequence dropped(std::size_t length) { return {Sequence::Kind::dropped, length, {}}; }

// The scan starts behind "ESC[" and ends at the first scalar from 0x40 to 0x7E. For "ESC[1;31m"
// the "m" is at offset 6, which gives length 7 and the parameters "1;31".
Sequence controlSequence(std::u32string_view input, std::size_t from) {
  using Kind = Sequence::Kind;
  for (std::size_t offset = 2;; ++offset) {
    if (from + offset >= input.size()) return unfinished();
    const char32_t c = input[from + offset];
    if (c >= 0x40 && c <= 0x7E) {
      if (c == U'm') return {Kind::sgr, offset + 1, input.substr(from + 2, offset - 2)};
      return dropped(offset + 1);
    }
    if (c >= 0x20 && c <= 0x3F) {
      if (offset >= sequenceLimit) return dropped(sequenceLimit);
      continue;
    }
    // A scalar that can't belong to the sequence ends it but isn't consumed, so a newline inside a
    // broken sequence still reaches the text.
    return dropped(offset);
  }
}

Sequence operatingSystemCommand(std::u32string_view input, std::size_t from) {
  for (std::size_t offset = 2;; ++offset) {
    if (from + offset >= input.size()) return unfinished();
    const char32_t c = input[from + offset];
    if (c == 0x07) return dropped(offset + 1);
    if (c == esc) {
      // Whether this ESC begins the terminator or a new sequence depends on the next scalar, so
      // the decision waits for it.
      if (from + offset + 1 >= input.size()) return unfinished();
      if (input[from + offset + 1] == U'\\') return dropped(offset + 2);
      // The second ESC is left in the input, to be recognised as the start of its own sequence.
      return dropped(offset);
    }
    if (offset >= sequenceLimit) return dropped(sequenceLimit);
  }
}

Sequence recognise(std::u32string_view input, std::size_t from) {
  if (from + 1 >= input.size()) return unfinished();
  const char32_t next = input[from + 1];
  if (next == esc) return dropped(1);
  if (next >= U'(' && next <= U'+') {
    if (from + 2 >= input.size()) return unfinished();
    return dropped(3);
  }
  if (next == U'[') return controlSequence(input, from);
  if (next == U']') return operatingSystemCommand(input, from);
  return dropped(2);
}

using Value = std::optional<int>;

// Empty, non-numeric and out-of-range text all give no value; the callers decide what that means.
// The sign is taken off by hand because from_chars accepts no leading "+".
Value subValue(std::u32string_view text) {
  std::string ascii;
  for (char32_t c : text) {
    if (c > 0x7F) return std::nullopt;
    ascii += char(c);
  }
  std::string_view digits = ascii;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  long long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  if (negative) value = -value;
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return int(value);
}

// Gives at least one piece, and keeps empty ones. So "ESC[m" yields a single missing value, which
// parse takes as 0, a reset, and "1;" sets bold and then resets.
std::vector<std::u32string_view> split(std::u32string_view text, char32_t separator) {
  std::vector<std::u32string_view> pieces;
  for (std::size_t start = 0;;) {
    const auto end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::u32string_view::npos ? end : end - start));
    if (end == std::u32string_view::npos) return pieces;
    start = end + 1;
  }
}

bool isByte(const Value& v) { return v && *v >= 0 && *v < 256; }

// An extended colour from 5;n or 2;r;g;b, with the number of values used.
std::optional<std::pair<ConsoleColor, std::size_t>> extendedColor(const std::vector<Value>& values) {
  if (values.size() >= 2 && values[0] == 5 && isByte(values[1]))
    return std::pair{ConsoleColor{ConsoleColor::Indexed{std::uint8_t(*values[1])}}, std::size_t(2)};
  if (values.size() >= 4 && values[0] == 2 && isByte(values[1]) && isByte(values[2]) && isByte(values[3]))
    return std::pair{ConsoleColor{ConsoleColor::Rgb{std::uint8_t(*values[1]), std::uint8_t(*values[2]),
                                                    std::uint8_t(*values[3])}},
                     std::size_t(4)};
  return std::nullopt;
}

void applyPlain(ConsoleStyle& style, int code) {
  auto indexed = [](int i) { return ConsoleColor{ConsoleColor::Indexed{std::uint8_t(i)}}; };
  switch (code) {
    case 0: style = ConsoleStyle::plain(); return;
    case 1: style.isBold = true; return;
    case 2: style.isDim = true; return;
    case 3: style.isItalic = true; return;
    case 4: case 21: style.isUnderlined = true; return;
    case 7: style.isInverse = true; return;
    case 22: style.isBold = style.isDim = false; return;
    case 23: style.isItalic = false; return;
    case 24: style.isUnderlined = false; return;
    case 27: style.isInverse = false; return;
    case 39: style.foreground.reset(); return;
    case 49: style.background.reset(); return;
    default: break;
  }
  // The bright colours follow the eight basic ones in the index: 91 becomes 9, and 107 becomes 15.
  // Codes outside these ranges change nothing.
  if (code >= 30 && code <= 37) style.foreground = indexed(code - 30);
  else if (code >= 40 && code <= 47) style.background = indexed(code - 40);
  else if (code >= 90 && code <= 97) style.foreground = indexed(code - 82);
  else if (code >= 100 && code <= 107) style.background = indexed(code - 92);
}

// Collects the scalars of one ingest call into runs.
struct RunCollector {
  ConsoleStyle style;
  // The style of the text collected so far, while `style` is that of the next scalar. They are
  // compared only when a scalar arrives, so style changes with no text between them make no empty
  // run.
  ConsoleStyle textStyle;
  std::vector<ConsoleRun> runs;
  std::string text;

  void add(char32_t c) {
    if (style != textStyle) {
      flush();
      textStyle = style;
    }
    Utf8::append(text, c);
  }
  void flush() {
    if (text.empty()) return;
    if (!runs.empty() && runs.back().style == textStyle) runs.back().text += text;
    else runs.push_back({std::move(text), textStyle});
    // The text may have been moved from, which leaves its content unspecified until it is cleared.
    text.clear();
  }
};

}  // namespace

void ANSIParser::parse(std::u32string_view parameters) {
  std::vector<std::vector<Value>> pieces;
  for (auto piece : split(parameters, U';')) {
    std::vector<Value> values;
    for (auto sub : split(piece, U':')) values.push_back(subValue(sub));
    pieces.push_back(std::move(values));
  }
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto& piece = pieces[i];
    if (piece.size() == 1) {
      const int code = piece[0].value_or(0);
      if (code != 38 && code != 48) {
        applyPlain(style_, code);
        continue;
      }
      // In the semicolon form the colour's values are separate pieces. "38;5;196;1" sets colour
      // 196 and skips two pieces, so that the 1 is then read as bold. A piece with colons counts
      // as a missing value here.
      std::vector<Value> following;
      for (std::size_t k = i + 1; k < pieces.size(); ++k)
        following.push_back(pieces[k].size() == 1 ? pieces[k][0] : std::nullopt);
      auto color = extendedColor(following);
      // Without a valid colour there is no telling how many pieces belonged to it, so the rest is
      // ignored; what came before stays applied.
      if (!color) return;
      (code == 38 ? style_.foreground : style_.background) = color->first;
      i += color->second;
      continue;
    }
    if (!piece[0]) continue;
    if (*piece[0] == 4) {
      // "4:0" and "4:" end the underline; another number, as in "4:3", sets the one underline the
      // style knows.
      style_.isUnderlined = piece[1] && *piece[1] != 0;
    } else if (*piece[0] == 38 || *piece[0] == 48) {
      std::vector<Value> values(piece.begin() + 1, piece.end());
      // The colon form may carry a colour space before the components: "38:2::10:20:30" leaves
      // 2;10;20;30 once it is removed. A malformed colour here skips only its own piece.
      if (values.size() == 5 && values[0] == 2) values.erase(values.begin() + 1);
      if (auto color = extendedColor(values))
        (*piece[0] == 38 ? style_.foreground : style_.background) = color->first;
    }
  }
}

std::vector<ConsoleRun> ANSIParser::ingest(std::string_view text) {
  std::u32string input = std::move(pending_);
  pending_.clear();
  input += Utf8::decode(text);
  RunCollector collector{style_, style_, {}, {}};
  for (std::size_t i = 0; i < input.size();) {
    const char32_t c = input[i];
    if (c == U'\t' || c == U'\n') {
      collector.add(c);
    } else if (c == U'\r') {
      // A carriage return at the end may be half of a "\r\n" cut in two, so it waits; otherwise
      // the pair could come out as two newlines.
      if (i + 1 == input.size()) {
        pending_.assign(1, U'\r');
        break;
      }
      // A lone carriage return becomes a newline; before "\n" it is dropped, and the next step
      // adds the newline.
      if (input[i + 1] != U'\n') collector.add(U'\n');
    } else if (c == esc) {
      const Sequence sequence = recognise(input, i);
      if (sequence.kind == Sequence::Kind::unfinished) {
        // Kept from its ESC on, so the next call recognises the whole sequence afresh. The text
        // before it is still returned by this call.
        pending_ = input.substr(i);
        break;
      }
      if (sequence.kind == Sequence::Kind::sgr) {
        parse(sequence.parameters);
        collector.style = style_;
      }
      // A finished sequence is at least one scalar long, so the loop always advances.
      i += sequence.length;
      continue;
    } else if (c > 0x1F && c != 0x7F) {
      collector.add(c);
    }
    ++i;
  }
  collector.flush();
  return std::move(collector.runs);
}

std::u32string ANSIParser::takePending() {
  return std::exchange(pending_, {});
}

}  // namespace quarnel
