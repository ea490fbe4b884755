#pragma once
// The part of yosys's `write_json` netlist that diagrams and resource usage
// read. Keys that are not named here (parameters, offsets, what a memory
// holds, net attributes) are skipped; object keys keep their JSON text
// exactly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

enum class YosysDirection { input, output, inout };

constexpr auto jsonNames(YosysDirection) {
  using P = std::pair<YosysDirection, std::string_view>;
  return std::array{P{YosysDirection::input, "input"}, P{YosysDirection::output, "output"},
                    P{YosysDirection::inout, "inout"}};
}

/// One bit of a port, pin or net: a numbered wire or a constant.
struct YosysBit {
  struct Signal {
    std::int64_t number = 0;
    friend bool operator==(const Signal&, const Signal&) = default;
  };
  struct Constant {
    std::string text;  ///< "0", "1", "x" or "z" as yosys writes them
    friend bool operator==(const Constant&, const Constant&) = default;
  };
  std::variant<Signal, Constant> value;

  static YosysBit signal(std::int64_t number) { return {Signal{number}}; }
  static YosysBit constant(std::string text) { return {Constant{std::move(text)}}; }
  /// The wire number, or nothing for a constant.
  std::optional<std::int64_t> signalNumber() const {
    if (auto* s = std::get_if<Signal>(&value)) return s->number;
    return std::nullopt;
  }
  friend bool operator==(const YosysBit&, const YosysBit&) = default;
};

/// An attribute value: a number or a text (often binary digits).
struct YosysValue {
  struct Number {
    std::int64_t value = 0;
    friend bool operator==(const Number&, const Number&) = default;
  };
  struct String {
    std::string text;
    friend bool operator==(const String&, const String&) = default;
  };
  std::variant<Number, String> value;

  static YosysValue number(std::int64_t n) { return {Number{n}}; }
  static YosysValue string(std::string text) { return {String{std::move(text)}}; }
  /// The value as an integer: a number, or a text of at most 64 binary
  /// digits that fits a signed 64-bit integer.
  std::optional<std::int64_t> integerValue() const;
  friend bool operator==(const YosysValue&, const YosysValue&) = default;
};

using YosysAttributes = std::map<std::string, YosysValue>;

struct YosysPort {
  YosysDirection direction = YosysDirection::input;
  std::vector<YosysBit> bits;  ///< least significant first
  friend bool operator==(const YosysPort&, const YosysPort&) = default;
};

struct YosysCell {
  std::string type;
  /// Absent (not empty) when the netlist does not give directions.
  std::optional<std::map<std::string, YosysDirection>> portDirections;
  std::map<std::string, std::vector<YosysBit>> connections;
  YosysAttributes attributes;
  /// Kept only by a decode that asks for them (a PLL's dividers, a LUT's table).
  YosysAttributes parameters;
  friend bool operator==(const YosysCell&, const YosysCell&) = default;
};

struct YosysNet {
  std::vector<YosysBit> bits;
  std::optional<std::int64_t> hideName;
  friend bool operator==(const YosysNet&, const YosysNet&) = default;
};

struct YosysModule {
  YosysAttributes attributes;
  std::map<std::string, YosysPort> ports;
  std::map<std::string, YosysCell> cells;
  std::map<std::string, YosysNet> netnames;
  /// The memories that synthesis has not yet mapped to cells, by name.
  std::set<std::string> memories;

  /// A library primitive that synthesis left as a black (or white) box: it
  /// describes a primitive's pins, not a design of its own.
  bool isLibraryCell() const;
  friend bool operator==(const YosysModule&, const YosysModule&) = default;
};

struct YosysNetlist {
  std::optional<std::string> creator;
  std::map<std::string, YosysModule> modules;

  /// Why the data could not be decoded: where and what.
  struct DecodeFailure {
    enum class Kind { typeMismatch, keyNotFound, valueNotFound, dataCorrupted };
    Kind kind = Kind::dataCorrupted;
    /// Keys and array positions from the root to the failing value.
    std::vector<std::string> path;
    std::string detail;
    std::string missingKey;  ///< the key that keyNotFound misses
    friend bool operator==(const DecodeFailure&, const DecodeFailure&) = default;
  };

  /// Decodes netlist JSON in one pass without building a document tree,
  /// so that netlists of tens of thousands of cells read quickly.
  /// Text that is not valid JSON fails with dataCorrupted at the root.
  /// Cells' parameters are passed over unless `parameters` keeps them.
  enum class CellParameters { skipped, kept };
  static std::expected<YosysNetlist, DecodeFailure> decode(std::string_view text,
                                                           CellParameters parameters = CellParameters::skipped);

  /// The module whose attribute "top" is 1, else the only module; nothing
  /// when neither is found.
  const YosysModule* topModule() const;
  /// A cell or net name without the backslash that marks a public name.
  static std::string plainName(const std::string& name) { return name.starts_with('\\') ? name.substr(1) : name; }

  friend bool operator==(const YosysNetlist&, const YosysNetlist&) = default;
};

}  // namespace quarnel

template <>
struct std::hash<quarnel::YosysBit> {
  std::size_t operator()(const quarnel::YosysBit& bit) const noexcept {
    if (auto n = bit.signalNumber()) return std::hash<std::int64_t>{}(*n);
    return std::hash<std::string>{}(std::get<quarnel::YosysBit::Constant>(bit.value).text) ^ 0x9e3779b9u;
  }
};

template <>
struct std::hash<quarnel::YosysValue> {
  std::size_t operator()(const quarnel::YosysValue& v) const noexcept {
    if (auto* n = std::get_if<quarnel::YosysValue::Number>(&v.value)) return std::hash<std::int64_t>{}(n->value);
    return std::hash<std::string>{}(std::get<quarnel::YosysValue::String>(v.value).text) ^ 0x9e3779b9u;
  }
};
