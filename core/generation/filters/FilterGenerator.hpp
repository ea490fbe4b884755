#pragma once
// Turns a filter request into a planned integer filter, its Verilog
// module, its self-checking testbench with test vectors, and its cost.

#include "generators/FilterText.hpp"
#include "generation/filters/FilterDesign.hpp"
#include "generation/filters/QuantizedFilter.hpp"
#include "generation/memories/MemoryGenerator.hpp"
#include "project/ProjectFile.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

struct FilterGenerator {
  struct Design {
    FilterRequest request;
    FilterDesign::Result designed;
    QuantizedFilter quantized;
    std::int64_t cyclesPerSample = 0;          ///< per stereo sample pair, in_valid's clock to out_valid's
    std::optional<std::int64_t> cyclesAvailable;  ///< absent without a clock frequency
    double passBandDeviation = 0;              ///< dB
    bool settles = false;                      ///< falls to zero in silence after a loud input
    /// Clocks from the rising edge that takes in_valid to the one that
    /// shows out_valid, when ready is high again.
    std::int64_t latency() const { return cyclesPerSample - 1; }
    friend bool operator==(const Design&, const Design&) = default;
  };

  struct Failure {
    struct Unstable {
      double radius = 0;
      friend bool operator==(const Unstable&, const Unstable&) = default;
    };
    struct TooSlow {
      std::int64_t needed = 0;
      std::int64_t available = 0;
      friend bool operator==(const TooSlow&, const TooSlow&) = default;
    };
    std::variant<FilterRequest::Issue, Unstable, TooSlow> reason;
    /// The user's sentence (agents get their own wording).
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  struct AddFailure {
    struct InvalidName {
      std::string name;
      friend bool operator==(const InvalidName&, const InvalidName&) = default;
    };
    struct Write {
      std::string description;
      friend bool operator==(const Write&, const Write&) = default;
    };
    std::variant<InvalidName, Failure, Write> reason;
    std::string message() const;
    friend bool operator==(const AddFailure&, const AddFailure&) = default;
  };

  struct Cost {
    std::map<std::string, std::int64_t> cells;
    std::int64_t multipliers = 0;
    double blocks = 0;
    std::int64_t fabricCells = 0;
    friend bool operator==(const Cost&, const Cost&) = default;
  };

  /// A cost as a check hands it over: a measurement or why none came.
  using CostResult = std::expected<Cost, MemoryGenerator::EstimateFailure>;

  static std::expected<Design, Failure> plan(const FilterRequest& request);

  // Verilog text.
  static std::string moduleFileText(const Design& design);
  static std::string firText(const Design& design);
  static std::string iirText(const Design& design);
  /// The IIR's words: inside (the sample with 2 bits of headroom and 8 of
  /// fraction), its sum's, and the parts the sum is finished in.
  struct IIRWidths {
    std::int64_t word = 0;
    std::int64_t fraction = 0;  ///< of a section's sum
    std::int64_t shiftB = 0;    ///< aligning the numerator's products
    std::int64_t shiftA = 0;    ///< and the denominator's
    std::int64_t sum = 0;
    std::int64_t parts = 0;
    std::int64_t partBits = 0;
    friend bool operator==(const IIRWidths&, const IIRWidths&) = default;
  };
  static IIRWidths iirWidths(const QuantizedFilter& quantized);
  static std::string summary(const FilterRequest& request, const QuantizedFilter& quantized);
  static std::string instanceText(const FilterRequest& request, std::string_view clock);
  static std::string portList(std::int64_t dataBits);
  /// A function of the values by index; an absent one is left to the
  /// default, 0.
  static std::string coefficientFunction(const std::vector<std::optional<std::int64_t>>& values, std::int64_t bits,
                                         std::int64_t indexBits);
  /// "18'h3fffb": the value modulo 2^width in lower-case hexadecimal.
  static std::string hexLiteral(FilterWide value, std::int64_t width);
  static std::string maxLiteral(std::int64_t bits, std::int64_t width);
  static std::string minLiteral(std::int64_t bits, std::int64_t width);
  static std::int64_t indexBits(std::int64_t count);
  /// The fewest bits that hold the value in two's complement.
  static std::int64_t signedBits(std::int64_t value);

  // Test vectors and testbench.
  static std::pair<std::vector<std::int64_t>, std::vector<std::int64_t>> stimulus(std::int64_t dataBits,
                                                                                  std::size_t count);
  static std::string hexWord(std::int64_t value, std::int64_t dataBits, std::int64_t digits);
  static std::string vectorsText(const Design& design);
  static std::string testbenchText(const Design& design);

  // The project's three files of a filter.
  static std::expected<ProjectFile, AddFailure> add(const FilterRequest& request, const ProjectFile& project,
                                                    const std::set<std::string>& modulesInUse);
  static std::expected<ProjectFile, AddFailure> remove(std::string_view name, const ProjectFile& project);

  // Cost from yosys's statistics of the module synthesised alone.
  static Cost cost(std::string_view statistics);
  static bool isMultiplierCell(std::string_view type) { return isMultiplierCellType(type); }
};

}  // namespace quarnel
