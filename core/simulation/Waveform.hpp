#pragma once
// A loaded value-change dump: header texts, scope tree, variables and one
// trace of samples per distinct signal. Traces keep only changes, in
// compressed blocks, so that dumps of several hundred megabytes fit in a
// fraction of their size.

#include "simulation/ChangeBlocks.hpp"
#include "simulation/ExactNs.hpp"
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
/// The femtoseconds of one unit ("s" ... "fs"); none for another text.
std::optional<std::uint64_t> unitFemtoseconds(std::string_view unit);

struct Waveform {
  /// One-bit levels: Verilog's four and VHDL's std_logic letters beside
  /// them (uninitialized, weak unknown, weak 0, weak 1, don't care).
  enum class Logic : std::uint8_t { zero = 0, one = 1, x = 2, z = 3, u = 4, w = 5, l = 6, h = 7, dontCare = 8 };

  /// "0", "1", "x", "z" in either case and the letters "UWLH-" in either.
  static std::optional<Logic> logicFromCharacter(char c);
  /// The character a level is shown by: "01xz" and "UWLH-".
  static char logicCharacter(Logic level);

  /// One sample's value: a level, a bit text (the characters of
  /// `logicCharacter`, most significant first), a real or a string.
  /// Reals compare numerically.
  struct Value {
    struct Bits {
      std::string text;
      friend bool operator==(const Bits&, const Bits&) = default;
    };
    struct Text {
      std::string text;
      friend bool operator==(const Text&, const Text&) = default;
    };
    std::variant<Logic, Bits, double, Text> content;

    static Value scalar(Logic level) { return {level}; }
    static Value bits(std::string text) { return {Bits{std::move(text)}}; }
    static Value real(double number) { return {number}; }
    static Value string(std::string text) { return {Text{std::move(text)}}; }
    /// A level or bit other than 0 and 1: x, z and the VHDL letters.
    bool isUnknown() const;
    friend bool operator==(const Value&, const Value&) = default;
  };

  struct Timescale {
    std::int64_t magnitude = 1;  ///< as written: 1, 10, 100, 244, ...
    std::string unit = "ns";     ///< "s", "ms", "us", "ns", "ps" or "fs"
    /// The model's times count 10^-decimals of a tick: a dump whose
    /// timestamps have fractions ("#3.5") is kept at their finest.
    int decimals = 0;
    /// Femtoseconds of one of the model's times, near enough to draw by;
    /// times are counted exactly through `nsAt` and `ticksAt`.
    double femtosecondsPerTime() const;
    /// The time of `ticks` of the model, every digit kept.
    ExactNs nsAt(std::uint64_t ticks) const;
    /// The model's time nearest `time`, halves up; past the largest count,
    /// that.
    std::uint64_t ticksAt(const ExactNs& time) const;
    /// `ticksAt` of the decimal that `ns` is written as (`ExactNs::of`): 0
    /// for a negative time or no number, the largest count past it.
    std::uint64_t ticksAtNs(double ns) const;
    friend bool operator==(const Timescale&, const Timescale&) = default;
  };

  /// The first part of the file the reader could not use.
  struct Skipped {
    std::int64_t line = 0;  ///< from 1
    std::string text;       ///< the line, at most `skippedTextBytes` of it
    friend bool operator==(const Skipped&, const Skipped&) = default;
  };
  static constexpr std::size_t skippedTextBytes = 100;

  /// Parts of the file of one kind that the reader took otherwise than
  /// written: how many, and the first of them.
  struct Mended {
    std::int64_t count = 0;
    std::optional<Skipped> first;
    friend bool operator==(const Mended&, const Mended&) = default;
  };

  struct Scope {
    std::string name;
    std::string kind;               ///< the scope type word as written
    std::vector<Scope> scopes;      ///< children, in closing order
    std::vector<std::size_t> variables;  ///< indexes into `Waveform::variables`
    friend bool operator==(const Scope&, const Scope&) = default;
  };

  struct Variable {
    /// The reference as written, an index or a member's brackets included
    /// ("mem[1]", "\o[0]"); a one-bit variable declared with a bit index
    /// ("q [1]") takes the index into its name.
    std::string name;
    std::vector<std::string> scope;  ///< enclosing scope names, outermost first
    std::string kind;
    /// As declared; 0 for a variable declared with no bits (its trace still
    /// holds one, for what is written to it).
    std::int64_t width = 1;
    std::optional<std::string> range;  ///< the declared range, brackets included
    std::size_t trace = 0;
    /// Scope names and the name joined with ".": no two variables share one.
    std::string path() const;
    bool hasPath(std::string_view path) const;
    /// The name and the declared range, else "[width-1:0]" for a bus (not
    /// for a real or a string).
    std::string nameWithRange() const;
    /// The name as the design writes it: an escaped one ("\mem[0]", as
    /// Icarus writes an array's words) without its backslash.
    std::string_view shownName() const;
    friend bool operator==(const Variable&, const Variable&) = default;
  };

  /// The samples of one identifier code, kept as compressed blocks of
  /// changes (see `ChangeBlocks`): one-bit traces hold levels, real traces
  /// numbers, string traces texts, traces of up to 64 bits a word and, for
  /// x and z digits, a second plane, and wider traces, as values with VHDL
  /// letters, packed bit texts. A trace takes whole lines of the cache:
  /// a reader's threads store neighbouring traces side by side, and a
  /// line shared by two of them went back and forth at every change.
  struct alignas(64) Trace {
    std::int64_t width = 1;
    bool isReal = false;
    bool isText = false;  ///< declared "string": its values are texts
    /// Declared "event": every occurrence is a change, though its level
    /// equals the one before.
    bool isEvent = false;
    /// Holds texts ("s" changes) beside the values of its kind.
    bool hasTexts = false;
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
    /// (word and bit texts only when `events` is off, levels only outside
    /// an event's trace) and a sample at the last sample's time replaces it.
    void appendLevel(std::uint64_t time, Logic level);
    /// A word wider than the trace keeps its low `width` bits.
    void appendWord(std::uint64_t time, std::uint64_t word, bool events);
    /// `digits` of "01xXzZ" and the VHDL letters; with `repeated` the one
    /// digit fills the width.
    void appendBits(std::uint64_t time, std::string_view digits, bool repeated, bool events);
    void appendReal(std::uint64_t time, double number);
    /// A string's text; in a trace of another kind it sets `hasTexts`.
    void appendText(std::uint64_t time, std::string_view text);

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
  /// The parts of the file the reader could not use: value changes,
  /// timestamps, a timescale; `firstSkipped` tells the first of them.
  std::int64_t skippedLines = 0;
  std::optional<Skipped> firstSkipped;
  /// Timestamps earlier than one before them: each is left out with the
  /// changes after it up to the next timestamp, `earlierChanges` of them.
  Mended earlierTimes;
  std::int64_t earlierChanges = 0;
  /// Timestamps with more decimals than the dump's times can keep, which
  /// are rounded to `timescale.decimals`.
  Mended roundedTimes;
  /// Values with more digits than their variables' widths, which keep
  /// their lowest digits.
  Mended cutValues;
  bool samplesAreEvents = false;

  /// What the reader passed over or took otherwise than written, a
  /// sentence for each kind; none when nothing.
  std::optional<std::string> skippedText() const;
  /// The variables declared outside every scope, in file order.
  std::vector<std::size_t> unscopedVariables() const;

  /// The variable with exactly this path, else with the path less one
  /// trailing bracketed group: a variable named "q[1]" is found before a
  /// bit of the bus "q".
  std::optional<Variable> findVariable(std::string_view path) const;
  /// `findVariable` of each path, through one index of the variables' paths
  /// rather than a walk of them all per path (thousands of shown rows).
  std::vector<std::optional<Variable>> findVariables(const std::vector<std::string>& paths) const;
  /// Variables matching a path pattern where "*" stands for any text: by
  /// their paths, else their names, else the ends of their paths from a
  /// scope on ("top.cnt" finds Verilator's "TOP.top.cnt"), an escaped
  /// name also without its backslash ("top.mem[1]" finds Icarus's
  /// "top.\mem[1]"); as written first, then less one trailing bracketed group, then as the name that
  /// references begin with before "[" (`elementsOf`).
  std::vector<Variable> matchingVariables(std::string_view pattern) const;
  /// The variables whose path, else name, else end of path from a scope on
  /// (as `matchingVariables` reads them) is `name` followed by a bracketed group: an array's elements
  /// ("top.mem" gives "top.mem[0]" and "top.mem[1]"), a string declared
  /// with its characters' range; else followed by "." and more: those
  /// inside the scope of that name (a struct element's, "top.pkts[1]", or
  /// every element's, "top.pkts", as Verilator writes arrays of structs).
  std::vector<Variable> elementsOf(std::string_view name) const;
  struct Elements {
    std::vector<Variable> variables;
    /// The arrays and scopes they are elements of, by their paths (as
    /// typed), in the order met: more than one where the name fits several
    /// ("u" ends both "tb.u" and "tb.v.u").
    std::vector<std::string> holders;
    friend bool operator==(const Elements&, const Elements&) = default;
  };
  /// `elementsOf`, with what holds them.
  Elements elementsNamed(std::string_view name) const;
  /// For each of `rows` whose name another row has too, the fewest of its
  /// scopes, innermost last and joined with ".", that tell it from every
  /// other row of the name ("tb.u" and "v.u" for "tb.u.d" and "tb.v.u.d");
  /// "" for a name of one row. What a row's label puts before its name.
  static std::vector<std::string> tellingScopes(const std::vector<Variable>& rows);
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
