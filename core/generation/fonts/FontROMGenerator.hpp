#pragma once
// A font ROM in the project: its Verilog (one glyph row per clock, and the
// pixel at a column), its contents file made again from the font before
// every build and simulation, and its entry in the project's font list.

#include "generators/FontROMRequest.hpp"
#include "generation/fonts/FontConverter.hpp"
#include "generation/memories/GeneratedBlock.hpp"
#include "project/ProjectFile.hpp"
#include "generation/memories/ROMFailures.hpp"
#include "support/Failure.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct FontROMGenerator {
  struct Port {
    enum class Kind { clock, input, output };
    std::string name;
    std::int64_t bits = 1;
    Kind kind = Kind::clock;
    friend bool operator==(const Port&, const Port&) = default;
  };

  /// What the failures below are made of.
  struct ContentsKind {
    static constexpr std::string_view noun = "font";
    using Issue = FontROMRequest::Issue;
    using Problem = FontConverter::Problem;
  };
  using AddFailure = ROMAddFailure<ContentsKind>;
  using WriteFailure = ROMWriteFailure<ContentsKind>;

  /// clk, code, row, column, row_bits and pixel for a cell of w × h.
  static std::vector<Port> ports(const FontROMRequest& request, std::int64_t cellWidth, std::int64_t cellHeight);
  /// "[w-1:0] " with its blank, or nothing for one bit.
  static std::string rangeText(std::int64_t width);
  /// `value * factor` as shifts and adds, in the factor's signed-digit
  /// form (the fewest terms), so that no multiplier stands before the block
  /// RAMs: "(y << 7) - (y << 3)" for 120. The image ROM's too.
  static std::string timesConstant(std::string_view value, std::int64_t factor);
  static std::string moduleText(const FontROMRequest& request, std::int64_t cellWidth, std::int64_t cellHeight,
                                std::int64_t firstCode, std::int64_t count, std::string_view hexPath);
  /// "src/fonts/<name>.v": header comment, blank line, module.
  static std::string moduleFileText(const FontROMRequest& request, std::int64_t cellWidth, std::int64_t cellHeight,
                                    std::int64_t firstCode, std::int64_t count,
                                    const std::vector<std::uint32_t>& missing);
  /// Wire declarations and an instance with every port connected.
  static std::string instanceText(const FontROMRequest& request, std::int64_t cellWidth, std::int64_t cellHeight,
                                  std::string_view clock);
  /// A wire "<module>_<port>" for every port but the clock, then the
  /// instance "u_<module>" with the clock on `clock` and every other port
  /// on its wire; no line feed at the end. The image ROM's too.
  static std::string instanceText(std::string_view module, const std::vector<Port>& ports, std::string_view clock);

  /// The ROM's hex and module files as converted from its font now.
  static std::expected<std::vector<GeneratedBlock::File>, WriteFailure> filesOf(
      const FontROMRequest& request, const std::filesystem::path& projectFolder);
  /// Converts every font ROM again, in list order, and rewrites the files
  /// whose text changed; stops at the first failure.
  static std::optional<WriteFailure> writeFiles(const std::vector<FontROMRequest>& requests,
                                                const std::filesystem::path& projectFolder);
  /// Checks the request, writes its files and stores it in the project.
  static std::expected<ProjectFile, AddFailure> add(const FontROMRequest& request, const ProjectFile& project,
                                                    const std::set<std::string>& modules);
  static std::expected<ProjectFile, AddFailure> remove(std::string_view name, const ProjectFile& project);
};

}  // namespace quarnel
