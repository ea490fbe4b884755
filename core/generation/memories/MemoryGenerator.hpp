#pragma once
// The resource estimate every generator shares: a block's Verilog
// synthesised alone by yosys in a scratch folder, and the cell statistics
// counted as block RAMs and fabric cells.

#include "generation/memories/GeneratedBlock.hpp"
#include "generators/MemoryRequest.hpp"
#include "project/ProjectFile.hpp"
#include "support/Failure.hpp"
#include "support/QuotedName.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct MemoryGenerator {
  struct Port {
    enum class Kind { clock, enable, strobe, address, data };
    std::string name;
    Kind kind = Kind::clock;
    friend bool operator==(const Port&, const Port&) = default;
  };

  struct AddFailure {
    struct InvalidName {
      std::string name;
      std::string message() const { return quotedName(name) + " can't name a new memory module."; }
      friend bool operator==(const InvalidName&, const InvalidName&) = default;
    };
    struct Issue {
      MemoryRequest::Issue issue;
      std::string message() const;
      friend bool operator==(const Issue&, const Issue&) = default;
    };
    struct Contents {
      MemoryInitFile::Problem problem;
      std::string message() const { return problem.message(); }
      friend bool operator==(const Contents&, const Contents&) = default;
    };
    struct Write {
      std::string error;
      std::string message() const { return "The memory's files couldn't be written: " + error; }
      friend bool operator==(const Write&, const Write&) = default;
    };
    std::variant<InvalidName, Issue, Contents, Write> value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const AddFailure&, const AddFailure&) = default;
  };

  /// The first memory whose data file couldn't be made, with the problem.
  struct InitFileFailure {
    std::string name;
    MemoryInitFile::Problem problem;
    friend bool operator==(const InitFileFailure&, const InitFileFailure&) = default;
  };

  /// The module text; `initPath` is the data file its $readmemh reads.
  static std::string verilog(const MemoryRequest& request, const std::optional<std::string>& initPath);
  /// The whole file "src/memories/<name>.v": header, blank line, module.
  static std::string fileText(const MemoryRequest& request);
  static std::vector<Port> portNames(const MemoryRequest& request);
  /// Wire declarations and an instance with every port connected.
  static std::string instanceSnippet(const MemoryRequest& request, std::string_view clock);

  /// "build/memories/<name>.hex" as the memory's init file makes it now;
  /// nothing for a memory without one.
  static std::expected<std::optional<GeneratedBlock::File>, InitFileFailure> initFile(
      const MemoryRequest& request, const std::filesystem::path& projectFolder,
      MemoryInitFile::Access access = MemoryInitFile::Access::insideProject);
  /// Makes "build/memories/<name>.hex" again for every memory with an init
  /// file, in list order, stopping at the first failure.
  static std::optional<InitFileFailure> writeInitFile(
      const std::vector<MemoryRequest>& requests, const std::filesystem::path& projectFolder,
      MemoryInitFile::Access access = MemoryInitFile::Access::insideProject);
  /// Writes the data file and the module and stores the request.
  static std::expected<ProjectFile, AddFailure> add(
      const MemoryRequest& request, const ProjectFile& project, const std::set<std::string>& modules,
      MemoryInitFile::Access access = MemoryInitFile::Access::insideProject);
  static std::expected<ProjectFile, AddFailure> remove(std::string_view name, const ProjectFile& project);

  struct Estimate {
    double blocks = 0;                       ///< block RAMs; half blocks count 0.5
    std::optional<std::int64_t> available;   ///< block RAMs of the part, as the caller knows it
    std::map<std::string, std::int64_t> cells;  ///< count per block-RAM cell type seen
    std::int64_t fabricCells = 0;            ///< all other cells but I/O, buffers and constants
    bool counted = false;                    ///< blocks from blockCount, not from synthesis
    friend bool operator==(const Estimate&, const Estimate&) = default;
  };

  struct EstimateFailure {
    struct ToolMissing {
      std::string tool;
      std::string message() const { return tool + " isn't installed."; }
      friend bool operator==(const ToolMissing&, const ToolMissing&) = default;
    };
    struct Failed {
      std::string text;  ///< one line saying what went wrong
      std::string message() const { return "The estimate failed: " + text; }
      friend bool operator==(const Failed&, const Failed&) = default;
    };
    /// A word for the yosys script that isn't a plain name or path: yosys
    /// splits commands at ";" and can run programs, so it is never spliced in.
    struct UnsafeWord {
      std::string word;
      std::string message() const { return quotedName(word) + " can't be passed to yosys."; }
      friend bool operator==(const UnsafeWord&, const UnsafeWord&) = default;
    };
    std::variant<ToolMissing, Failed, UnsafeWord, Cancelled> value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const EstimateFailure&, const EstimateFailure&) = default;
  };

  /// An estimate as a check hands it over: a measurement or why none came.
  using EstimateResult = std::expected<Estimate, EstimateFailure>;

  struct EstimateRequest {
    std::map<std::string, std::string> files;  ///< file name to text, written into the scratch folder
    std::string top;                           ///< top module
    std::vector<std::string> synthesis;        ///< the family's pass ("synth_ice40") and its options
    std::vector<std::string> defines;
    std::optional<std::filesystem::path> yosys;  ///< absent when the resolver found none
  };

  /// Synthesises the files and returns yosys's statistics: the JSON form
  /// where the yosys accepts "stat -json", else its text form. Statistics
  /// without a cell count are a failure, never an estimate of zero.
  static std::expected<std::string, EstimateFailure> runEstimate(const EstimateRequest& request,
                                                                 std::stop_token stop = {});

  /// The yosys script of an estimate, or the first word that can't go in it.
  static std::expected<std::string, EstimateFailure> script(const EstimateRequest& request, bool json);

  /// Counts statistics in either form: "stat -json" (its design totals,
  /// else the sum over modules), or text lines of a count and a cell type
  /// in either order, as yosys versions differ.
  static Estimate cellCounts(std::string_view statistics, std::optional<std::int64_t> available = std::nullopt);

  /// Blocks of an M9K-style memory by arithmetic: the best of its six shapes.
  static std::int64_t blockCount(std::int64_t width, std::int64_t depth);

  /// Block-RAM cell types and the blocks each counts for.
  static const std::map<std::string, double, std::less<>>& cellBlockWeights();
  /// Cells that are neither blocks nor fabric: I/O, buffers, constants.
  static bool isNonLogicCell(std::string_view type);
  /// Every cell type of the statistics (either form) with its count,
  /// yosys's summary words left out; what `cellCounts` classifies.
  static std::map<std::string, std::int64_t> cellsByType(std::string_view statistics);
};

}  // namespace quarnel
