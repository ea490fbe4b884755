#pragma once
// A loaded value-change dump: header texts, scope tree, variables and one
// trace of samples per distinct signal. Traces keep only changes, in
// compressed blocks, so that dumps of several hundred megabytes fit in a
// fraction of their size.

#include "simulation/ChangeBlocks.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

/// A vertical scale for a signal drawn as a curve.
struct AnalogRange {
  double minimum = 0;
  double maximum = 0;
  friend bool operator==(const AnalogRange&, const AnalogRange&) = default;
};

void readJson(JsonIn& in, AnalogRange& range);
void writeJson(JsonOut& out, const AnalogRange& range);

/// Length of one tick of a timescale in femtoseconds ("fs" and unknown
/// units count 1).
std::uint64_t femtoseconds(std::int64_t magnitude, std::string_view unit);

struct Waveform {
  /// One-bit levels; the raw values are what `Trace::scalars` stores.
  enum class Logic : std::uint8_t { zero = 0, one = 1, x = 2, z = 3 };

  static std::optional<Logic> logicFromCharacter(char c);

  /// One sample's value: a level, a bit text ("0", "1", "x", "z", most
  /// significant first) or a real. Reals compare numerically.
  struct Value {
    struct Bits {
      std::string text;
      friend bool operator==(const Bits&, const Bits&) = default;
    };
    std::variant<Logic, Bits, double> content;

    static Value scalar(Logic level) { return {level}; }
    static Value bits(std::string text) { return {Bits{std::move(text)}}; }
    static Value real(double number) { return {number}; }
    bool isUnknown() const;
    friend bool operator==(const Value&, const Value&) = default;
  };

  struct Timescale {
    std::int64_t magnitude = 1;  ///< 1, 10 or 100
    std::string unit = "ns";     ///< "s", "ms", "us", "ns", "ps" or "fs"
    friend bool operator==(const Timescale&, const Timescale&) = default;
  };

  struct Scope {
    std::string name;
    std::string kind;               ///< the scope type word as written
    std::vector<Scope> scopes;      ///< children, in closing order
    std::vector<std::size_t> variables;  ///< indexes into `Waveform::variables`
    friend bool operator==(const Scope&, const Scope&) = default;
  };

  struct Variable {
    std::string name;
    std::vector<std::string> scope;  ///< enclosing scope names, outermost first
    std::string kind;
    std::int64_t width = 1;
    std::optional<std::string> range;  ///< as written, brackets included
    std::size_t trace = 0;
    /// Scope names and the name joined with ".".
    std::string path() const;
    bool hasPath(std::string_view path) const;
    friend bool operator==(const Variable&, const Variable&) = default;
  };

  /// The samples of one identifier code, kept as compressed blocks of
  /// changes (see `ChangeBlocks`): one-bit traces hold levels, real traces
  /// numbers, traces of up to 64 bits a word and, for x and z digits, a
  /// second plane, and wider traces their values as packed bit texts.
  struct Trace {
    std::int64_t width = 1;
    bool isReal = false;
    ChangeBlocks changes;

    std::size_t size() const { return changes.size(); }
    ChangeBlocks::Times times() const { return changes.times(); }
    /// Sample `index`'s level, in a one-bit trace.
    Logic level(std::size_t index) const { return Logic(changes.at(index).form); }
    /// Sample `index`'s value as a plain binary word, in a trace of at most
    /// 64 bits; none when it has x or z digits.
    std::optional<std::uint64_t> plainWord(std::size_t index) const;
    bool holdsPlain(std::size_t index) const { return plainWord(index).has_value(); }

    /// Recording during reading: a value equal to the last one is dropped
    /// (word and bit texts only when `events` is off) and a sample at the
    /// last sample's time replaces it.
    void appendLevel(std::uint64_t time, Logic level);
    void appendWord(std::uint64_t time, std::uint64_t word, bool events);
    /// `digits` of "01xXzZ"; with `repeated` the one digit fills the width.
    void appendBits(std::uint64_t time, std::string_view digits, bool repeated, bool events);
    void appendReal(std::uint64_t time, double number);

    Value value(std::size_t index) const;
    std::optional<Value> valueAtTime(std::uint64_t time) const;
    /// None for an unknown value.
    std::optional<double> numericValue(std::size_t index, bool isSigned) const;
    std::optional<AnalogRange> numericRange(bool isSigned) const;
    /// Whether the values read better as two's complement.
    bool looksSigned() const;
    /// Bytes held by the changes.
    std::size_t memoryBytes() const { return changes.memoryBytes(); }
    /// Once the trace is complete: gives back spare room.
    void shrink() { changes.shrink(); }

    friend bool operator==(const Trace&, const Trace&) = default;

   private:
    ChangeBlocks::Format format() const;
    /// The digit codes of `digits` as two planes, fitted to a width of at
    /// most 64 bits.
    struct Planes {
      std::uint64_t low = 0, high = 0;
    };
    Planes planesOf(std::string_view digits, bool repeated) const;
    std::string planesText(Planes planes) const;
  };

  std::optional<std::string> date;
  std::optional<std::string> version;
  Timescale timescale;
  std::vector<Scope> scopes;
  std::vector<Variable> variables;
  std::vector<Trace> traces;
  std::uint64_t endTime = 0;
  std::int64_t skippedLines = 0;
  bool samplesAreEvents = false;

  /// The first variable with exactly this path, else with the path less
  /// one trailing bracketed group.
  std::optional<Variable> findVariable(std::string_view path) const;
  /// `findVariable` of each path, through one index of the variables' paths
  /// rather than a walk of them all per path (thousands of shown rows).
  std::vector<std::optional<Variable>> findVariables(const std::vector<std::string>& paths) const;
  /// Variables matching a path pattern where "*" stands for any text.
  std::vector<Variable> matchingVariables(std::string_view pattern) const;
  /// The variables shown when no list of shown signals is remembered.
  std::vector<Variable> defaultSignals() const;
  /// The earliest change after `time` (forward) or the latest before it
  /// (back) among the variables' traces; none when there is none.
  std::optional<std::uint64_t> nextChange(const std::vector<Variable>& among, std::uint64_t time,
                                          bool forward) const;

  friend bool operator==(const Waveform&, const Waveform&) = default;
};

void readJson(JsonIn& in, Waveform::Timescale& timescale);
void writeJson(JsonOut& out, const Waveform::Timescale& timescale);

}  // namespace quarnel
