/*
 * Turns the memory generator's enums, issues, init-file problems and estimates into the text a
 * user reads, and reads a typed base address back into a number. The functions are stateless, so
 * any of them can be called alone and in any order. Issues and problems are variants: a visitor
 * picks the sentence by the type held and fills in that type's own values. initFileProblem is the
 * longest path, working out the place through lineOf and location and writing its addresses
 * through address. parseAddress goes the other way and leaves signs, digits and overflow to
 * signedNumber.
 */
#include "generation/memories/MemoryText.hpp"

#include "support/QuotedName.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

namespace quarnel {

namespace {

using InitProblem = MemoryInitFile::Problem;

std::optional<std::int64_t> lineOf(const InitProblem& problem) {
  const auto line = problem.line();
  return line && *line > 0 ? line : std::nullopt;
}

// Reads the whole text as one number in `base`, with at most one leading sign; a lone sign, a
// second sign, trailing characters or overflow give none.
std::optional<std::int64_t> signedNumber(std::string_view text, int base) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  // The magnitude is read unsigned because that of INT64_MIN, 2^63, doesn't fit into a signed
  // 64-bit integer.
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // from_chars stops at the first character that isn't a digit and still reports success, so the
  // end is compared too: "12z" is refused, not read as 12.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr std::uint64_t largest = std::uint64_t(INT64_MAX);
  // The negative range reaches one further than the positive: -9223372036854775808 passes,
  // 9223372036854775808 doesn't.
  if (magnitude > largest + (negative ? 1 : 0)) return std::nullopt;
  // 2^63 is answered directly, since negating it as a signed value would overflow.
  if (negative) return magnitude == largest + 1 ? INT64_MIN : -std::int64_t(magnitude);
  return std::int64_t(magnitude);
}

}  // namespace

std::string MemoryText::kindTitle(MemoryRequest::Kind kind) {
  using enum MemoryRequest::Kind;
  // Without a default case, compilers that warn about unhandled enumerators can point to a new
  // kind that has no title. The return below serves values outside the listed ones.
  switch (kind) {
    case rom: return "ROM";
    case singlePort: return "Single-Port RAM";
    case simpleDualPort: return "Simple Dual-Port RAM";
    case trueDualPort: return "True Dual-Port RAM";
  }
  return "RAM";
}

std::string MemoryText::formatTitle(MemoryInitFile::Format format) {
  using enum MemoryInitFile::Format;
  switch (format) {
    case hexWords: return "Hex Words ($readmemh)";
    case hexBytes: return "Hex Bytes (objcopy -O verilog)";
    case binary: return "Binary";
    case intelHex: return "Intel HEX";
    case coe: return "Xilinx COE";
    case mif: return "Altera MIF";
  }
  return "Hex";
}

std::string MemoryText::issue(const MemoryRequest::Issue& issue) {
  using I = MemoryRequest::Issue;
  // The branches are chosen at compile time for each alternative, so `found.width` is compiled
  // just for the type that has it. The last else takes whatever isn't named before it; a new
  // alternative needs its own branch above, or it gets the base-address sentence.
  return std::visit(
      [](const auto& found) -> std::string {
        using T = std::decay_t<decltype(found)>;
        if constexpr (std::is_same_v<T, I::WidthOutOfRange>) return "The width must be 1 to 64 bits.";
        else if constexpr (std::is_same_v<T, I::DepthOutOfRange>) return "The depth must be 2 to 1,048,576 words.";
        else if constexpr (std::is_same_v<T, I::ByteEnablesNeedBytes>)
          return fmt::format("Byte enables need a width that's a multiple of 8, not {}.", found.width);
        else if constexpr (std::is_same_v<T, I::TrueDualPortUnavailable>)
          return "True dual-port maps onto block RAM on ECP5 and Xilinx 7 series only. Use a simple dual-port RAM.";
        else if constexpr (std::is_same_v<T, I::RomNeedsInitFile>) return "A ROM needs an init file.";
        else return "The base address can't be negative.";
      },
      issue.value);
}

std::string MemoryText::location(std::int64_t line, std::string_view file) { return fmt::format("{}, line {}", file, line); }

// The sign of a negative value lands after the prefix: -16 gives "0x-10", a form parseAddress
// reads back as -16.
std::string MemoryText::address(std::int64_t value) { return fmt::format("0x{:X}", value); }

std::string MemoryText::initFileProblem(const InitProblem& problem, std::string_view name,
                                        const std::optional<std::string>& initFile) {
  // Without an init file, or with an empty name for it, the memory's own name stands in as the
  // place.
  std::string where = initFile && !initFile->empty() ? *initFile : std::string(name);
  if (const auto line = lineOf(problem)) where = location(*line, where);
  const std::string start = fmt::format("Memory {}: ", quotedName(name));
  return start + std::visit(
                     [&](const auto& found) -> std::string {
                       using T = std::decay_t<decltype(found)>;
                       if constexpr (std::is_same_v<T, InitProblem::Unreadable>) {
                         // `path` has two uses: equal to the stored init file it names the file
                         // that can't be read, otherwise it is the reason a conversion failed and
                         // is appended as such. The comparison is by exact text, so both sides
                         // must spell the path alike.
                         if (initFile && found.path == *initFile)
                           return *initFile + " can't be read. Check that the file is still there, or choose "
                                              "another in Project Settings ▸ Blocks ▸ Memories.";
                         return where + " couldn't be converted: " + found.path;
                       } else if constexpr (std::is_same_v<T, InitProblem::BadValue>)
                         return fmt::format("{} in {} isn't a number.", quotedName(found.text), where);
                       else if constexpr (std::is_same_v<T, InitProblem::ValueTooWide>)
                         return fmt::format("{} in {} doesn't fit into {} bits. Make the memory wider, or check "
                                            "the file's format.",
                                            quotedName(found.text), where, found.width);
                       else if constexpr (std::is_same_v<T, InitProblem::AddressOutOfRange>) {
                         const auto start = fmt::format("address {} in {} is past the memory's {} words. ",
                                                        address(found.address), where, found.depth);
                         if (found.suggestedBase)
                           return start + fmt::format("The file starts at {}: set that as the base address.",
                                                      address(*found.suggestedBase));
                         return start + "Make the memory deeper, or set the file's base address.";
                       } else if constexpr (std::is_same_v<T, InitProblem::BelowBase>)
                         return fmt::format("address {} in {} is below the base address {}.", address(found.address),
                                            where, address(found.base));
                       else if constexpr (std::is_same_v<T, InitProblem::Checksum>)
                         return fmt::format("the checksum of the record in {} is wrong. The file may be damaged; "
                                            "build it again.",
                                            where);
                       else if constexpr (std::is_same_v<T, InitProblem::BadRecord>)
                         return where + " can't be read as a record of the file's format.";
                       else if constexpr (std::is_same_v<T, InitProblem::WidthMismatch>)
                         return fmt::format("{} declares a width of {} bits, the memory has {}.", where, found.file,
                                            found.memory);
                       else if constexpr (std::is_same_v<T, InitProblem::Empty>) return where + " holds no values.";
                       else
                         return found.path + " is outside the project folder. Choose it in the memory's sheet to "
                                             "use it, or copy it into the project.";
                     },
                     problem.value);
}

std::optional<std::int64_t> MemoryText::parseAddress(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::string lower(text);
  // Lower-casing lets "0X" match the prefix test below. `rest` views `lower`, which therefore has
  // to outlive it. " 0X1F " is trimmed, becomes "0x1f" and gives 31.
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  std::string_view rest = lower;
  if (rest.starts_with("0x")) return rest.size() == 2 ? std::nullopt : signedNumber(rest.substr(2), 16);
  if (rest.starts_with("$")) return rest.size() == 1 ? std::nullopt : signedNumber(rest.substr(1), 16);
  return signedNumber(rest, 10);
}

std::string MemoryText::blockRAMText(const MemoryGenerator::Estimate& estimate) {
  // Rounding comes before the test for a whole number, so 2.96 becomes 3.0 and prints as "3",
  // while 2.46 becomes 2.5 and prints as "2.5".
  const double tenths = std::round(estimate.blocks * 10) / 10;
  std::string blocks = std::fmod(tenths, 1.0) == 0 ? fmt::format("{}", std::int64_t(tenths)) : fmt::format("{:.1f}", tenths);
  std::string text = estimate.available ? fmt::format("{} of {} block RAMs", blocks, *estimate.available)
                                        : blocks + " block RAMs";
  std::string cells;
  for (const auto& [cell, count] : estimate.cells) cells += fmt::format("{}{} × {}", cells.empty() ? "" : ", ", count, cell);
  if (!cells.empty()) text += " (" + cells + ")";
  return text;
}

}  // namespace quarnel
