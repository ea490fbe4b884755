#include "rtl/YosysNetlistReader.hpp"

#include "support/FileChunks.hpp"
#include "support/Json.hpp"
#include "support/JsonText.hpp"
#include "support/Utf8.hpp"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>

namespace quarnel {

namespace {

using Failure = YosysNetlist::DecodeFailure;
using FailureKind = Failure::Kind;

using Records = YosysNetlistReader::Records;
using Table = Records::Table;

// Eight bytes of text at a time, in text order from the lowest byte: the
// count of leading bytes of a kind, by the carry-free tests of a zero byte
// (which are exact up to the first one found).
struct WordScan {
  static constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;

  static std::uint64_t load(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
    return word;
  }
  /// The high bit of the first zero byte, and perhaps of later ones.
  static std::uint64_t zeroBytes(std::uint64_t word) { return (word - ones) & ~word & highs; }
  static std::size_t leading(std::uint64_t stops) { return stops ? std::size_t(std::countr_zero(stops)) / 8 : 8; }

  /// The high bit of every byte that is not zero, exactly.
  static std::uint64_t nonzeroBytes(std::uint64_t word) { return (((word & ~highs) + ~highs) | word) & highs; }

  static std::size_t leadingSpaces(std::uint64_t word) { return leading(nonzeroBytes(word ^ (ones * ' '))); }
  /// Bytes that are not '"', '\\', below 0x20 or from 0x80.
  static std::size_t leadingPlain(std::uint64_t word) {
    const std::uint64_t below20 = (word - ones * 0x20) & ~word & highs;
    return leading(below20 | (word & highs) | zeroBytes(word ^ (ones * '"')) | zeroBytes(word ^ (ones * '\\')));
  }
};

// A pull reader over the JSON text that decodes each record and hands it
// on. The text is a window that a file's chunks refill: a token cut by the
// window's end asks for more, keeping the token's start. Failures are
// thrown inside this file only and turned into a result at the boundary
// of read().
class Reader {
 public:
  explicit Reader(std::string_view text, FileChunks* chunks = nullptr, std::stop_token stop = {})
      : text_(text), chunks_(chunks), stop_(std::move(stop)) {}

  void netlist(Records& records) {
    records_ = &records;
    bool sawModules = false;
    expectObject();
    object([&](const std::string& key) {
      if (key == "creator") {
        records.creator(takeNull() ? std::nullopt : std::optional(string()));
      } else if (key == "modules") {
        sawModules = true;
        expectObject();
        records.table(Table::modules);
        object([&](const std::string& name) { module(name); });
      } else {
        skipValue();
      }
    });
    if (!sawModules) missing("modules");
    finish();
  }

  /// Walks the whole text as plain JSON, failing on the first syntax error.
  void validate() {
    skipValue();
    finish();
  }

 private:
  [[noreturn]] void syntax(std::string detail) {
    throw Failure{FailureKind::dataCorrupted, {}, fmt::format("{} (near byte {})", detail, consumed_ + pos_), {}};
  }

  // Whether more text came in behind the window, which now starts at
  // `keep` (moved to 0, with the position).
  bool more(std::size_t& keep) {
    if (!chunks_ || chunks_->atEnd()) return false;
    if (stop_.stop_requested()) throw Cancelled{};
    const std::size_t kept = text_.size() - keep;
    auto view = chunks_->advance(text_.data() + keep);
    if (!view) {
      if (auto* error = std::get_if<FileError>(&view.error())) throw *error;
      syntax("The file grew while it was read.");
    }
    consumed_ += keep;
    pos_ -= keep;
    keep = 0;
    text_ = *view;
    return text_.size() > kept;
  }
  bool more() {
    std::size_t keep = pos_;
    return more(keep);
  }
  // At least `count` bytes ahead of the position, where the text has them.
  void ensure(std::size_t count) {
    while (text_.size() - pos_ < count && more()) {
    }
  }
  [[noreturn]] void fail(FailureKind kind, std::string detail) { throw Failure{kind, path(), std::move(detail), {}}; }
  [[noreturn]] void missing(std::string_view key) {
    throw Failure{FailureKind::keyNotFound, path(), fmt::format("The key \"{}\" is missing.", key), std::string(key)};
  }

  void finish() {
    skipSpace();
    if (pos_ != text_.size()) syntax("Unexpected text after the JSON value.");
  }

  void skipSpace() {
    for (;;) {
      while (pos_ < text_.size()) {
        // Pretty-printed netlists indent every line: runs of spaces go by
        // eight at a time.
        if (pos_ + 8 <= text_.size()) {
          const std::size_t spaces = WordScan::leadingSpaces(WordScan::load(text_.data() + pos_));
          pos_ += spaces;
          if (spaces == 8) continue;
        }
        const char c = text_[pos_];
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
        ++pos_;
      }
      if (!more()) return;
    }
  }

  char peek() {
    skipSpace();
    if (pos_ >= text_.size()) syntax("The data ends too early.");
    return text_[pos_];
  }

  static std::string_view describe(char c) {
    switch (c) {
      case '{': return "an object";
      case '[': return "an array";
      case '"': return "a string";
      case 't': case 'f': return "a boolean";
      case 'n': return "null";
      default: return "a number";
    }
  }

  // A value of the wrong type: null is a missing value, anything else a
  // type mismatch.
  [[noreturn]] void wrongType(std::string_view expected) {
    const char c = peek();
    if (c == 'n') fail(FailureKind::valueNotFound, fmt::format("Expected {} but found null.", expected));
    fail(FailureKind::typeMismatch, fmt::format("Expected {} but found {}.", expected, describe(c)));
  }

  void expectObject() {
    if (peek() != '{') wrongType("an object");
  }

  bool takeNull() {
    if (peek() != 'n') return false;
    literal("null");
    return true;
  }

  void literal(std::string_view word) {
    ensure(word.size());
    if (text_.substr(pos_, word.size()) != word) syntax("Unknown literal.");
    pos_ += word.size();
  }

  template <class F>
  void object(F&& onKey) {
    ++pos_;  // '{', checked by the caller
    if (peek() == '}') {
      ++pos_;
      return;
    }
    std::string key;
    for (;;) {
      if (peek() != '"') syntax("Expected a key.");
      rawString(key);
      if (peek() != ':') syntax("Expected \":\" after a key.");
      ++pos_;
      path_.push_back({&key, 0});
      onKey(key);
      path_.pop_back();
      const char c = peek();
      ++pos_;
      if (c == '}') return;
      if (c != ',') syntax("Expected \",\" or \"}\".");
    }
  }

  template <class F>
  void array(F&& onElement) {
    if (peek() != '[') wrongType("an array");
    ++pos_;
    if (peek() == ']') {
      ++pos_;
      return;
    }
    for (std::size_t i = 0;; ++i) {
      path_.push_back({nullptr, i});
      onElement();
      path_.pop_back();
      const char c = peek();
      ++pos_;
      if (c == ']') return;
      if (c != ',') syntax("Expected \",\" or \"]\".");
    }
  }

  // A table keyed by text, or null for an empty one; a later duplicate
  // key replaces an earlier one.
  template <class F>
  auto map(F&& element) -> std::map<std::string, decltype(element())> {
    std::map<std::string, decltype(element())> result;
    entries([&](const std::string& key) { result.insert_or_assign(result.end(), key, element()); });
    return result;
  }
  template <class F>
  void entries(F&& onKey) {
    if (takeNull()) return;
    expectObject();
    object(onKey);
  }

  std::string string() {
    if (peek() != '"') wrongType("a string");
    std::string s;
    rawString(s);
    return s;
  }

  std::int64_t integer() {
    auto n = tryInteger();
    if (!n) wrongType("an integer");
    return *n;
  }

  // Reads an integer when the next value is a number that is a whole
  // number in range; otherwise leaves the position unchanged.
  std::optional<std::int64_t> tryInteger() {
    const char c = peek();
    if (c != '-' && (c < '0' || c > '9')) return std::nullopt;
    std::size_t start = pos_;
    const bool whole = scanNumber(start);
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    std::int64_t value = 0;
    if (whole) {
      if (std::from_chars(first, last, value).ec == std::errc{}) return value;
    } else {
      double d = 0;
      if (std::from_chars(first, last, d).ec == std::errc{} && std::trunc(d) == d && d >= -9.2233720368547758e18 &&
          d < 9.2233720368547758e18)
        return static_cast<std::int64_t>(d);
    }
    pos_ = start;
    return std::nullopt;
  }

  template <class T, class FromNumber, class FromText>
  T numberOrText(FromNumber fromNumber, FromText fromText) {
    if (auto n = tryInteger()) return fromNumber(*n);
    if (peek() == '"') {
      std::string s;
      rawString(s);
      return fromText(std::move(s));
    }
    wrongType("a string");
  }

  YosysBit bit() { return numberOrText<YosysBit>(YosysBit::signal, YosysBit::constant); }
  YosysValue value() { return numberOrText<YosysValue>(YosysValue::number, YosysValue::string); }

  std::vector<YosysBit> bits() {
    std::vector<YosysBit> result;
    array([&] { result.push_back(bit()); });
    return result;
  }

  YosysDirection direction() {
    const std::string text = string();
    auto d = fromJsonName<YosysDirection>(text);
    if (!d) fail(FailureKind::dataCorrupted, fmt::format("Unknown direction \"{}\".", text));
    return *d;
  }

  YosysAttributes attributes() {
    return map([&] { return value(); });
  }

  void module(const std::string& name) {
    expectObject();
    records_->module(name);
    object([&](const std::string& key) {
      if (key == "attributes") {
        records_->moduleAttributes(attributes());
      } else if (key == "ports") {
        records_->table(Table::ports);
        entries([&](const std::string& port) { records_->port(port, this->port()); });
      } else if (key == "cells") {
        records_->table(Table::cells);
        entries([&](const std::string& cell) { records_->cell(cell, this->cell()); });
      } else if (key == "netnames") {
        records_->table(Table::netnames);
        entries([&](const std::string& net) { records_->net(net, this->net()); });
      } else if (key == "memories") {
        std::set<std::string> names;
        entries([&](const std::string& memory) {
          names.insert(memory);
          skipValue();
        });
        records_->memories(std::move(names));
      } else {
        skipValue();
      }
    });
  }

  YosysPort port() {
    YosysPort p;
    bool sawDirection = false, sawBits = false;
    expectObject();
    object([&](const std::string& key) {
      if (key == "direction") sawDirection = true, p.direction = direction();
      else if (key == "bits") sawBits = true, p.bits = bits();
      else skipValue();
    });
    if (!sawDirection) missing("direction");
    if (!sawBits) missing("bits");
    return p;
  }

  YosysCell cell() {
    YosysCell c;
    bool sawType = false;
    expectObject();
    object([&](const std::string& key) {
      if (key == "type") {
        sawType = true;
        c.type = string();
      } else if (key == "port_directions") {
        if (takeNull()) c.portDirections.reset();
        else c.portDirections = map([&] { return direction(); });
      } else if (key == "connections") {
        c.connections = map([&] { return bits(); });
      } else if (key == "attributes" && records_->keepsCellAttributes()) {
        c.attributes = attributes();
      } else if (key == "parameters" && records_->keepsCellParameters()) {
        c.parameters = attributes();
      } else {
        skipValue();
      }
    });
    if (!sawType) missing("type");
    return c;
  }

  YosysNet net() {
    YosysNet n;
    bool sawBits = false;
    expectObject();
    object([&](const std::string& key) {
      if (key == "bits") sawBits = true, n.bits = bits();
      else if (key == "hide_name") n.hideName = takeNull() ? std::nullopt : std::optional(integer());
      else skipValue();
    });
    if (!sawBits) missing("bits");
    return n;
  }

  // Returns whether the number from `start` is written without fraction
  // or exponent; `start` follows the window.
  bool scanNumber(std::size_t& start) {
    const auto available = [&] { return pos_ < text_.size() || more(start); };
    const auto is = [&](char a, char b) { return available() && (text_[pos_] == a || text_[pos_] == b); };
    auto digits = [&] {
      const std::size_t first = pos_ - start;
      while (available() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
      if (pos_ - start == first) syntax("Malformed number.");
    };
    if (text_[pos_] == '-') ++pos_;
    if (is('0', '0')) ++pos_;
    else digits();
    bool whole = true;
    if (is('.', '.')) {
      ++pos_;
      digits();
      whole = false;
    }
    if (is('e', 'E')) {
      ++pos_;
      if (is('+', '-')) ++pos_;
      digits();
      whole = false;
    }
    return whole;
  }

  void rawString(std::string& out) { scanString<true>(out); }
  /// A string that nothing keeps, checked as closely as one that is kept.
  void skipString(std::string& scratch) { scanString<false>(scratch); }

  // Only escapes and non-ASCII characters of a skipped string reach `out`.
  template <bool keep>
  void scanString(std::string& out) {
    ++pos_;  // opening quote
    out.clear();
    for (;;) {
      const std::size_t run = plainRunEnd(pos_);
      if (keep) out.append(text_.data() + pos_, run - pos_);
      pos_ = run;
      if (pos_ >= text_.size()) {
        if (more()) continue;
        syntax("Unterminated string.");
      }
      const auto c = static_cast<unsigned char>(text_[pos_]);
      if (c == '"') {
        ++pos_;
        return;
      }
      if (c < 0x20) syntax("Control character inside a string.");
      ensure(12);  // the longest escape, a surrogate pair
      if (!keep) out.clear();
      if (c >= 0x80) utf8Sequence(out);
      else escape(out);
    }
  }

  // Where the bytes from `from` that stand for themselves in a string end:
  // at a quote, a backslash, a control or a non-ASCII byte, or the window's
  // end. Names of synthesized cells run to thousands of such bytes.
  std::size_t plainRunEnd(std::size_t from) const {
    while (from + 8 <= text_.size()) {
      const std::size_t plain = WordScan::leadingPlain(WordScan::load(text_.data() + from));
      from += plain;
      if (plain < 8) return from;
    }
    while (from < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[from]);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++from;
    }
    return from;
  }

  void utf8Sequence(std::string& out) {
    const std::size_t length = Utf8::sequenceLength(text_, pos_);
    if (length == 0) syntax("Invalid UTF-8 in a string.");
    out.append(text_.data() + pos_, length);
    pos_ += length;
  }

  void escape(std::string& out) {
    if (++pos_ >= text_.size()) syntax("Unterminated string.");
    const char c = text_[pos_++];
    switch (c) {
      case '"': out += '"'; return;
      case '\\': out += '\\'; return;
      case '/': out += '/'; return;
      case 'b': out += '\b'; return;
      case 'f': out += '\f'; return;
      case 'n': out += '\n'; return;
      case 'r': out += '\r'; return;
      case 't': out += '\t'; return;
      case 'u': break;
      default: syntax("Unknown escape in a string.");
    }
    char32_t code = hex4();
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (text_.substr(pos_, 2) != "\\u") syntax("Unpaired surrogate in a string.");
      pos_ += 2;
      const char32_t low = hex4();
      if (low < 0xDC00 || low > 0xDFFF) syntax("Unpaired surrogate in a string.");
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      syntax("Unpaired surrogate in a string.");
    }
    Utf8::append(out, code);
  }

  char32_t hex4() {
    if (pos_ + 4 > text_.size()) syntax("Malformed \\u escape.");
    unsigned value = 0;
    if (std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, value, 16).ptr != text_.data() + pos_ + 4)
      syntax("Malformed \\u escape.");
    pos_ += 4;
    return value;
  }

  // Skips one value of any shape without recursion, so that deep nesting
  // in parts the system ignores cannot exhaust the stack.
  void skipValue() {
    std::vector<char> open;  // the closing bracket of every open container
    std::string scratch;
    for (;;) {
      char c = peek();
      if (c == '{' || c == '[') {
        if (open.size() >= std::size_t(defaultJsonDepthLimit)) syntax("The data is nested too deeply.");
        ++pos_;
        open.push_back(c == '{' ? '}' : ']');
        if (peek() == open.back()) {
          ++pos_;
          open.pop_back();
        } else {
          if (open.back() == '}') objectKey(scratch);
          continue;
        }
      } else if (c == '"') {
        skipString(scratch);
      } else if (c == 't') {
        literal("true");
      } else if (c == 'f') {
        literal("false");
      } else if (c == 'n') {
        literal("null");
      } else if (c == '-' || (c >= '0' && c <= '9')) {
        std::size_t start = pos_;
        scanNumber(start);
      } else {
        syntax("Unexpected character.");
      }
      // After a complete value: close containers or move to the next entry.
      for (;;) {
        if (open.empty()) return;
        const char next = peek();
        ++pos_;
        if (next == open.back()) {
          open.pop_back();
          continue;
        }
        if (next != ',') syntax("Expected \",\" or a closing bracket.");
        if (open.back() == '}') objectKey(scratch);
        break;
      }
    }
  }

  void objectKey(std::string& scratch) {
    if (peek() != '"') syntax("Expected a key.");
    skipString(scratch);
    if (peek() != ':') syntax("Expected \":\" after a key.");
    ++pos_;
  }

  std::string_view text_;
  FileChunks* chunks_ = nullptr;
  std::stop_token stop_;
  Records* records_ = nullptr;
  std::size_t pos_ = 0;
  std::size_t consumed_ = 0;  ///< bytes of the file before the window
  // The keys and positions from the root, as text only for a failure:
  // keys of synthesized cells are long, and most values have a position.
  struct Step {
    const std::string* key;  ///< none in an array
    std::size_t position;
  };
  std::vector<Step> path_;

  std::vector<std::string> path() const {
    std::vector<std::string> text;
    for (const Step& step : path_) text.push_back(step.key ? *step.key : std::to_string(step.position));
    return text;
  }
};


// Text that is not JSON at all is reported as such, even when a record
// earlier in the text already failed to decode: `again` walks the whole
// text once more.
template <class Again>
Failure settled(const Failure& failure, Again again) {
  if (failure.kind == FailureKind::dataCorrupted && failure.path.empty()) return failure;
  try {
    again();
  } catch (const Failure& syntax) {
    return syntax;
  }
  return failure;
}

}  // namespace

std::expected<void, YosysNetlistReader::Failure> YosysNetlistReader::read(std::string_view text, Records& records) {
  try {
    Reader(text).netlist(records);
    return {};
  } catch (const Failure& failure) {
    return std::unexpected(settled(failure, [&] { Reader(text).validate(); }));
  }
}

std::expected<void, YosysNetlistReader::FileFailure> YosysNetlistReader::read(const std::filesystem::path& file,
                                                                              Records& records,
                                                                              std::size_t chunkBytes,
                                                                              std::stop_token stop) {
  const auto open = [&]() -> FileChunks {
    auto chunks = FileChunks::open(file, std::numeric_limits<std::int64_t>::max(), chunkBytes, /*readAhead=*/true);
    if (!chunks) {
      if (auto* error = std::get_if<FileError>(&chunks.error())) throw *error;
      throw FileError{file.string(), std::make_error_code(std::errc::file_too_large)};
    }
    return std::move(*chunks);
  };
  try {
    try {
      auto chunks = open();
      Reader(chunks.view(), &chunks, stop).netlist(records);
      return {};
    } catch (const Failure& failure) {
      return std::unexpected(settled(failure, [&] {
        auto chunks = open();
        Reader(chunks.view(), &chunks, stop).validate();
      }));
    }
  } catch (const FileError& error) {
    return std::unexpected(error);
  } catch (const Cancelled& cancelled) {
    return std::unexpected(cancelled);
  }
}

}  // namespace quarnel
