#pragma once
// Reads the subset of BSDL the system needs (entity, generic, port list,
// pin maps, instruction register, IDCODE, boundary register) from the
// VHDL-like text, with line-numbered messages for what it cannot read.

#include "devices/BSDL.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct BSDLParser {
  /// Larger texts are refused before any work: real files stay far below.
  static constexpr std::size_t maximumSize = 16 * 1024 * 1024;

  struct Statement {
    std::string text;  ///< comments removed, line breaks as spaces, without ";"
    std::int64_t line = 1;
    friend bool operator==(const Statement&, const Statement&) = default;
  };

  struct Failure {
    std::string message;
    std::optional<std::int64_t> line;
    /// "Line 12: message", or the message alone.
    std::string description() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  static std::expected<BSDL, Failure> parse(std::string_view text);

  static std::vector<Statement> statements(std::string_view text);
  static std::optional<std::string> stringValue(std::string_view text);
  static std::vector<std::string> splitTopLevel(std::string_view text, char separator);
  static std::optional<std::string> parenthesized(std::string_view text, std::size_t open);
  static std::optional<std::string> physicalPinMap(std::string_view statement);
  static std::expected<std::vector<BSDL::Port>, Failure> parsePorts(std::string_view text, std::int64_t line);
  static std::expected<BSDL::PinMap, Failure> parsePinMap(std::string_view text, std::int64_t line);
  static std::expected<std::map<std::string, std::vector<std::string>>, Failure> parseOpcodes(
      std::string_view text, std::int64_t line);
  static std::expected<std::vector<BSDL::Cell>, Failure> parseCells(std::string_view text, std::int64_t line);
};

}  // namespace quarnel
