#pragma once
// A loaded value-change dump: header texts, scope tree, variables and one
// trace of samples per distinct signal. Traces keep only changes, in flat
// arrays, so that dumps of several hundred megabytes fit in memory.

#include "simulation/SampleArray.hpp"
#include "simulation/SampleTimes.hpp"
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

  /// The samples of one identifier code. Exactly one value list is in use:
  /// `reals` for a real trace, `scalars` for a one-bit trace, else `words`,
  /// whose entries are plain binary values, refer to `special` entries or,
  /// in traces of at most 32 bits, hold a value with x or z digits packed
  /// as two planes: digit codes' low bits in the low half, high bits in the
  /// high half. In wider traces of at most 64 bits, a value whose x and z
  /// digits lie in one run (and are not all of it) keeps the digit codes'
  /// low bits in its word and the run in `unknownRuns`.
  struct Trace {
    /// Multi-bit values that are not plain binary numbers of at most 64
    /// bits (x or z in them, wider traces, repeated one-character changes).
    /// Each is packed at two bits per digit as its digits after a run of one
    /// fill digit, so that storage follows the written value rather than the
    /// declared width. The form is canonical: equal texts pack equally, and a
    /// value equal to one of the last few entries reuses it, so a bus that
    /// keeps going back to all x costs no more than a plain word.
    class BitTexts {
     public:
      std::size_t size() const { return offsets_.size(); }
      /// Entry `k` as a bit text of `width` digits.
      std::string text(std::size_t k, std::int64_t width) const;
      /// Entry `k` read as a binary number; none with x or z in it.
      std::optional<double> number(std::size_t k, std::int64_t width, bool isSigned) const;
      std::size_t memoryBytes() const;

      /// Packs a value: `digits` (of "01xXzZ", not empty) fitted to `width`,
      /// or with `repeated` the one digit filling the whole width.
      static void encode(std::string_view digits, std::int64_t width, bool repeated,
                         std::vector<std::uint8_t>& out);
      /// The entry among the last few that equals `encoded`.
      std::optional<std::size_t> findRecent(std::span<const std::uint8_t> encoded) const;
      std::size_t append(std::span<const std::uint8_t> encoded);
      void removeLast();
      void shrink();

      friend bool operator==(const BitTexts&, const BitTexts&) = default;

     private:
      std::span<const std::uint8_t> entry(std::size_t k) const;
      SampleArray<std::uint64_t> offsets_;
      SampleArray<std::uint8_t> packed_;
    };

    std::int64_t width = 1;
    bool isReal = false;
    SampleTimes times;
    SampleArray<std::uint8_t> scalars;
    SampleArray<std::uint64_t> words;
    BitTexts special;
    SampleArray<double> reals;
    /// The rare samples whose plain binary word looks like a reference to a
    /// `special` entry, in order.
    SampleArray<std::uint64_t> literals;
    /// Per sample, once a trace has held one: the run of x and z digits
    /// (lowest digit in bits 7-12, length in bits 0-6); 0 for other values.
    SampleArray<std::uint16_t> unknownRuns;

    std::size_t size() const { return times.size(); }
    /// Whether sample `index` holds a `special` entry rather than a word.
    bool holdsText(std::size_t index) const {
      return looksLikeReference(words[index]) && !holdsRun(index) && (literals.empty() || !isLiteral(index));
    }
    /// Whether sample `index` holds a value with x or z digits in its word.
    bool holdsPacked(std::size_t index) const {
      return looksPacked(words[index]) && !holdsRun(index) && (literals.empty() || !isLiteral(index));
    }
    /// Whether sample `index` holds a run of x and z digits beside its word.
    bool holdsRun(std::size_t index) const { return !unknownRuns.empty() && unknownRuns[index] != 0; }
    /// Whether sample `index` holds a plain binary word.
    bool holdsPlain(std::size_t index) const { return !holdsText(index) && !holdsPacked(index) && !holdsRun(index); }

    /// Recording during reading: a value equal to the last one is dropped
    /// (word and bit texts only when `events` is off) and a sample at the
    /// last sample's time replaces it.
    void appendLevel(std::uint64_t time, Logic level) {
      const std::size_t n = times.size();
      if (n > 0 && scalars.back() == std::uint8_t(level)) return;
      if (n > 0 && times.back() == time) removeLast();
      times.push_back(time);
      scalars.push_back(std::uint8_t(level));
    }
    void appendWord(std::uint64_t time, std::uint64_t word, bool events) {
      const std::size_t n = times.size();
      // A reference or a packed value has a high half; most plain words
      // don't, so the checks for a word with one stay out of this path.
      if (!events && n > 0 && words.back() == word && ((word >> 32) == 0 || highHalfIsPlain(n - 1)) &&
          (unknownRuns.empty() || unknownRuns.back() == 0))
        return;
      if (n > 0 && times.back() == time) removeLast();
      if ((word >> 32) != 0) noteHighHalf(word);
      times.push_back(time);
      words.push_back(word);
      if (!unknownRuns.empty()) unknownRuns.push_back(0);
    }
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
    /// Bytes held by the sample arrays.
    std::size_t memoryBytes() const;
    /// Once the trace is complete: gives back spare room and summarizes
    /// the gaps between its changes for drawing.
    void shrink();

    friend bool operator==(const Trace&, const Trace&) = default;

   private:
    // A reference is the entry's index under a high half of all ones; the
    // rare plain word of that form is listed in `literals`.
    static constexpr std::uint64_t referenceTag = 0xFFFF'FFFF'0000'0000ull;
    static bool looksLikeReference(std::uint64_t word) { return (word & referenceTag) == referenceTag; }
    // A packed value has x or z digits, so a high half that is not zero; the
    // all-x-or-z values of 32 bits, which would look like references, are
    // `special` entries instead.
    bool looksPacked(std::uint64_t word) const {
      return width <= 32 && (word >> 32) != 0 && !looksLikeReference(word);
    }
    /// The word of the two digit planes; none without x or z, or where it
    /// would look like a reference.
    static std::optional<std::uint64_t> packedOf(std::uint64_t low, std::uint64_t high);
    std::string packedText(std::uint64_t word) const;
    /// The digit codes of `digits` as two planes, when the trace is at most
    /// 64 bits wide and no more digits are given than it has.
    struct Planes {
      std::uint64_t low = 0, high = 0;
    };
    std::optional<Planes> planesOf(std::string_view digits, bool repeated) const;
    std::string planesText(Planes planes) const;
    /// The packed word of a value's planes, when the value can be packed: x
    /// or z in it, and no more digits than the width.
    std::optional<std::uint64_t> packedWord(const std::optional<Planes>& planes) const;
    /// The run form of a value's planes: their low plane and their run of x
    /// and z digits, when there is one run and it is not the whole value.
    std::optional<std::pair<std::uint64_t, std::uint16_t>> runForm(const std::optional<Planes>& planes) const;
    /// Appends a sample in the run form, starting the runs at the first.
    void appendRun(std::uint64_t time, std::uint64_t word, std::uint16_t run, bool events);
    /// Appends a sample whose word is a packed value or a reference.
    void pushReference(std::uint64_t time, std::uint64_t word);
    /// The x and z digits of a run as a plane.
    static std::uint64_t runPlane(std::uint16_t run);
    /// Whether the last sample's value encodes as `encoded`.
    bool lastEncodesAs(std::span<const std::uint8_t> encoded) const;
    bool isLiteral(std::size_t index) const;
    bool highHalfIsPlain(std::size_t index) const;
    /// Lists the plain word about to be appended when it looks like a
    /// reference or a packed value.
    void noteHighHalf(std::uint64_t word);
    void removeLast();
    /// Whether the last `special` entry is referred to by the last sample alone.
    bool lastEntryOwned_ = false;
    /// How many samples hold a run.
    std::size_t runsHeld_ = 0;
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
