#pragma once
// Verilator's lint messages: read into findings, then judged into build
// diagnostics with the codes the views explain.

#include "flow/BuildDiagnostic.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct VerilatorLogParser {
  /// One message as Verilator printed it.
  struct Finding {
    bool isError = false;
    std::optional<std::string> code;  ///< such as WIDTHEXPAND
    std::optional<std::string> file;
    std::optional<std::int64_t> line;
    std::optional<std::int64_t> column;
    std::string message;
    friend bool operator==(const Finding&, const Finding&) = default;
  };

  struct OperatorContext {
    std::string operatorName;  ///< such as EQ or ADD
    std::string kind;          ///< the operand's kind, such as CONST or VARREF
    friend bool operator==(const OperatorContext&, const OperatorContext&) = default;
  };

  struct Widths {
    std::int64_t expected = 0;
    std::int64_t actual = 0;
    friend bool operator==(const Widths&, const Widths&) = default;
  };

  using PathMap = std::map<std::string, std::string>;

  static const std::set<std::string>& comparisonOperators();

  /// The findings of Verilator's output, each once, in output order.
  static std::vector<Finding> parse(std::string_view text);
  /// The diagnostics of the findings that are kept; `pathMap` leads lint
  /// copies back to the project paths they stand for.
  static std::vector<BuildDiagnostic> findings(const std::vector<Finding>& findings, const PathMap& pathMap,
                                               bool strict);
  /// The finding's project path: "./" removed and lint copies mapped back;
  /// none when it names no file, `outside` when the place is not the
  /// user's own (another folder, a library core, a generated module).
  struct Place {
    std::optional<std::string> file;
    bool outside = false;
  };
  static Place place(const Finding& finding, const PathMap& pathMap);
  /// Whether the finding names a file of the project's own.
  static bool isInProject(const Finding& finding, const PathMap& pathMap);
  static std::optional<BuildDiagnostic> adjust(const Finding& finding, const PathMap& pathMap, bool strict);

  static std::optional<OperatorContext> operatorContext(std::string_view message);
  /// The last piece of the first quoted name ("top.u.count" gives "count").
  static std::optional<std::string> signalName(std::string_view message);
  static std::optional<Widths> widthMismatch(std::string_view message);
};

}  // namespace quarnel
