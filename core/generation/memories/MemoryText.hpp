#pragma once
// What the memory generator says to the user: the titles of memory kinds
// and init-file formats, the sentence of each problem of a request and of
// its init file, the base-address field's reading and the block-RAM line
// of an estimate. The sheet, the settings section, the workspace's write
// failures and the build's stops share them, so a problem reads the same
// wherever it turns up.

#include "generators/MemoryRequest.hpp"
#include "generation/memories/MemoryGenerator.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

struct MemoryText {
  static std::string kindTitle(MemoryRequest::Kind kind);
  static std::string formatTitle(MemoryInitFile::Format format);
  static std::string issue(const MemoryRequest::Issue& issue);
  /// The init-file problem of the memory `name` whose request names
  /// `initFile` (as stored), placed at the problem's line.
  static std::string initFileProblem(const MemoryInitFile::Problem& problem, std::string_view name,
                                     const std::optional<std::string>& initFile);
  /// "{file}, line {line}".
  static std::string location(std::int64_t line, std::string_view file);
  /// "0x" and the value in upper-case hexadecimal without leading zeros.
  static std::string address(std::int64_t value);

  /// A base address as typed: "0x" or "$" then hexadecimal, or decimal,
  /// with an optional sign, blanks around it ignored; none for anything else.
  static std::optional<std::int64_t> parseAddress(std::string_view text);
  /// "2.5 of 30 block RAMs (5 × SB_RAM40_4K)": the estimate's blocks with
  /// at most one decimal, the part's count when known, the cells by name.
  static std::string blockRAMText(const MemoryGenerator::Estimate& estimate);
};

}  // namespace quarnel
