/*
 * Turns the text Verilator prints into build diagnostics, in two steps. `parse` reads the output
 * line by line into findings, each distinct one kept once; `findings` then passes them through
 * `adjust`, which settles the path, drops what lies outside the project and asks `judge` for
 * severity and code. The remaining functions pull facts out of a message's wording, and `judge`
 * relies on one of them to sort width warnings. Nothing is kept between calls but constant tables
 * and patterns, built at first use.
 */
#include "simulation/VerilatorLogParser.hpp"

#include "flow/DiagnosticList.hpp"
#include "flow/ToolLogParser.hpp"
#include "support/Regex.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_set>

namespace quarnel {

namespace {

// The whole group must be a number that fits 64 bits. Otherwise the result is empty, so a finding
// with an absurd line number keeps its message and loses only the number.
std::optional<std::int64_t> integer(std::optional<std::string_view> digits) {
  if (!digits) return std::nullopt;
  std::int64_t value = 0;
  const auto parsed = std::from_chars(digits->data(), digits->data() + digits->size(), value);
  if (parsed.ec != std::errc{} || parsed.ptr != digits->data() + digits->size()) return std::nullopt;
  return value;
}

std::optional<std::string> text(std::optional<std::string_view> group) {
  if (!group) return std::nullopt;
  return std::string(*group);
}

// Compares plain text, so the closing slash matters: "src/lib/a.v" is dropped, "src/library.v" is
// not. The first prefix covers every absolute path.
bool isDroppedPath(std::string_view path) {
  static constexpr std::array prefixes{"/", "build/.lint/", "src/lib/", "src/clocks/", "src/memories/", "src/fifos/"};
  return std::ranges::any_of(prefixes, [&](std::string_view prefix) { return path.starts_with(prefix); });
}

// The finding as one text, to tell repeats apart in one lookup.
std::string key(const VerilatorLogParser::Finding& finding) {
  const auto number = [](std::optional<std::int64_t> value) { return value ? std::to_string(*value) : "-"; };
  return std::string(finding.isError ? "E" : "W") + '\x1f' + finding.code.value_or("") + '\x1f' +
         finding.file.value_or("") + '\x1f' + number(finding.line) + '\x1f' + number(finding.column) + '\x1f' +
         finding.message;
}

struct Judgement {
  BuildDiagnostic::Severity severity = BuildDiagnostic::Severity::warning;
  std::optional<BuildDiagnostic::Code> code;
};

// An empty result means the finding is not shown at all; a judgement without a code means it is
// shown uncategorised.
std::optional<Judgement> judge(const VerilatorLogParser::Finding& finding, bool strict) {
  using S = BuildDiagnostic::Severity;
  using C = BuildDiagnostic::Code;
  if (finding.isError) {
    if (!finding.code && finding.message.starts_with("syntax error")) return Judgement{S::error, C::syntaxError};
    return Judgement{S::error, std::nullopt};
  }
  if (!finding.code) return Judgement{S::warning, std::nullopt};
  const std::string& code = *finding.code;
  if (code == "WIDTH" || code == "WIDTHEXPAND" || code == "WIDTHTRUNC" || code == "WIDTHXZEXPAND") {
    const auto context = VerilatorLogParser::operatorContext(finding.message);
    // Unless strict, width warnings on comparisons or constant operands are dropped: "Operator ADD
    // expects 8 bits on the RHS, but RHS's CONST '4'h1' generates 4 bits" goes because of CONST. A
    // message whose operator can't be read stays.
    if (!strict && context &&
        (VerilatorLogParser::comparisonOperators().contains(context->operatorName) || context->kind == "CONST"))
      return std::nullopt;
    const std::string kind = context ? context->kind : "";
    // Only widening is toned down for these kinds; the same operand under WIDTHTRUNC remains a
    // warning.
    const bool quiet = code == "WIDTHEXPAND" && (kind == "REPLICATE" || kind == "CONCAT");
    return Judgement{quiet ? S::info : S::warning, C::widthMismatch};
  }
  static const std::map<std::string, Judgement, std::less<>> table{
      {"LATCH", {S::warning, C::latch}},
      {"NOLATCH", {S::warning, std::nullopt}},
      {"UNDRIVEN", {S::warning, C::undrivenSignal}},
      {"MULTIDRIVEN", {S::warning, C::multipleDrivers}},
      {"MULTIDRIVENPROC", {S::warning, C::multipleDrivers}},
      {"BLKSEQ", {S::warning, C::blockingInClockedLogic}},
      {"UNUSED", {S::info, C::unusedSignal}},
      {"UNUSEDSIGNAL", {S::info, C::unusedSignal}},
      {"PINMISSING", {S::info, std::nullopt}},
  };
  if (const auto it = table.find(code); it != table.end()) return it->second;
  // A code the table doesn't list still reaches the user, as a plain warning.
  return Judgement{S::warning, std::nullopt};
}

}  // namespace

const std::set<std::string>& VerilatorLogParser::comparisonOperators() {
  static const std::set<std::string> names{"EQ",     "NEQ",     "LT",     "LTE",     "GT",  "GTE",  "EQCASE",
                                           "NEQCASE", "EQWILD", "NEQWILD", "LTS", "LTES", "GTS", "GTES"};
  return names;
}

std::vector<VerilatorLogParser::Finding> VerilatorLogParser::parse(std::string_view output) {
  // Code and location are both optional. A location needs line and column: in "%Error: a.v:12:
  // text" there is no column, so "a.v:12: text" all becomes the message.
  static const Regex pattern(
      R"(%(?<kind>Warning|Error)(?:-(?<code>[A-Z0-9_]+))?: (?:(?<file>[^:\s][^:]*):(?<line>\d+):(?<column>\d+): )?(?<message>.*))");
  std::vector<Finding> list;
  std::unordered_set<std::string> seen;
  for (const std::string_view line : ToolLogParser::splitLines(output, false)) {
    const auto match = pattern.matchWhole(line);
    if (!match) continue;
    Finding finding{.isError = *match->group("kind") == "Error",
                    .code = text(match->group("code")),
                    .file = text(match->group("file")),
                    .line = integer(match->group("line")),
                    .column = integer(match->group("column")),
                    .message = std::string(ToolLogParser::trim(*match->group("message")))};
    // The closing tally is no finding of its own; one with a code or a file is kept even if worded
    // alike.
    if (!finding.code && !finding.file && finding.message.starts_with("Exiting due to")) continue;
    if (seen.insert(key(finding)).second) list.push_back(std::move(finding));
  }
  return list;
}

// "./" is removed before the lookup, so the map's keys must be written without it. `outside` is
// judged on the mapped path, which lets an absolute path mapped to "src/top.v" count as inside.
VerilatorLogParser::Place VerilatorLogParser::place(const Finding& finding, const PathMap& pathMap) {
  Place result{finding.file, false};
  if (!result.file) return result;
  std::string& file = *result.file;
  if (file.starts_with("./")) file.erase(0, 2);
  if (const auto it = pathMap.find(file); it != pathMap.end()) file = it->second;
  result.outside = isDroppedPath(file);
  return result;
}

// Stricter than `adjust` about a missing file: such a finding is not in the project here, yet
// `adjust` still lets it through.
bool VerilatorLogParser::isInProject(const Finding& finding, const PathMap& pathMap) {
  const auto where = place(finding, pathMap);
  return where.file && !where.outside;
}

std::optional<BuildDiagnostic> VerilatorLogParser::adjust(const Finding& finding, const PathMap& pathMap, bool strict) {
  auto [file, outside] = place(finding, pathMap);
  // Comes before any judging, so errors in dropped paths vanish as well as warnings.
  if (outside) return std::nullopt;
  if (finding.code == "MODMISSING") return std::nullopt;
  const auto judgement = judge(finding, strict);
  if (!judgement) return std::nullopt;
  return BuildDiagnostic{judgement->severity, finding.message, std::move(file), finding.line, finding.column,
                         "verilator", judgement->code};
}

std::vector<BuildDiagnostic> VerilatorLogParser::findings(const std::vector<Finding>& list, const PathMap& pathMap,
                                                          bool strict) {
  DiagnosticList diagnostics;
  for (const auto& finding : list)
    if (auto diagnostic = adjust(finding, pathMap, strict)) diagnostics.add(std::move(*diagnostic));
  return std::move(diagnostics).take();
}

std::optional<VerilatorLogParser::OperatorContext> VerilatorLogParser::operatorContext(std::string_view message) {
  static const Regex pattern(R"(Operator (?<operator>\w+) expects .*?'s (?<kind>\w+)( '|\s))");
  const auto match = pattern.search(message);
  if (!match) return std::nullopt;
  return OperatorContext{std::string(*match->group("operator")), std::string(*match->group("kind"))};
}

// The opening quote must start the message or follow a space, colon or parenthesis, so the
// apostrophes in "RHS's" and "4'h1" don't count. Of a hierarchical name the last part is returned:
// 'top.u1.count' gives "count".
std::optional<std::string> VerilatorLogParser::signalName(std::string_view message) {
  static const Regex pattern(R"((?:^|[\s:(])'(?<name>[^']+)')");
  const auto match = pattern.search(message);
  if (!match) return std::nullopt;
  const std::string_view name = *match->group("name");
  std::string_view last;
  std::size_t start = 0;
  // `start` may equal the size after a trailing dot; that empty piece is passed over, so "top.a."
  // gives "a".
  while (start <= name.size()) {
    const auto dot = name.find('.', start);
    const auto piece = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (!piece.empty()) last = piece;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return std::string(last.empty() ? name : last);
}

std::optional<VerilatorLogParser::Widths> VerilatorLogParser::widthMismatch(std::string_view message) {
  // For "expects 32 or 6 bits" the first number, 32, is taken as the expected width.
  static const Regex pattern(R"(expects (?<expected>\d+)(?: or \d+)? bits.*generates (?<actual>\d+) bits)");
  const auto match = pattern.search(message);
  if (!match) return std::nullopt;
  const auto expected = integer(match->group("expected")), actual = integer(match->group("actual"));
  if (!expected || !actual) return std::nullopt;
  return Widths{*expected, *actual};
}

}  // namespace quarnel
