/*
 * Turns a finished or running tool call into what its card displays: an edit preview or the tail
 * of the output when expanded, and a one-line verdict for the application's own tools.
 * hasDetails() and shown() work on the same call, the first deciding whether it can be expanded
 * and the second choosing the body. resultLine() picks a summary parser by tool name and hands the
 * parsed summary to the matching line() overload. firstWord() and commandFades() look only at the
 * text of a shell command. Nothing here keeps state, so calls may come in any order.
 */
#include "agent/AgentToolDetails.hpp"

#include "agent/ClaudeInvocation.hpp"
#include "support/Utf8.hpp"

#include <fmt/format.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <cctype>
#include <cmath>
#include <memory>

namespace quarnel {

namespace {

bool isFileEditTool(std::string_view name) { return name == "Edit" || name == "MultiEdit" || name == "Write"; }

// Goes by the result text alone, without looking at the tool's name.
bool hasSummary(const std::string& result) {
  return BuildCardSummary::parse(result) || SimulationCardSummary::parse(result) || ProgramCardSummary::parse(result);
}

bool isLineBreak(char32_t c) {
  return c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

bool AgentToolDetails::hasDetails(const AgentTranscript::ToolCall& call) {
  // Edits come before the result check because their preview is built from the input, so they can
  // be expanded while still waiting for approval.
  if (isFileEditTool(call.name)) return true;
  if (call.name == "Read") return false;
  if (!call.result || call.result->empty()) return false;
  // A result that parses as a summary is not offered as raw text.
  return !hasSummary(*call.result);
}

AgentToolDetails::Shown AgentToolDetails::shown(const AgentTranscript::ToolCall& call) {
  // An edit whose input gives no preview falls through to the plain output below.
  if (isFileEditTool(call.name))
    if (auto preview = EditPreview::makeForApproval(call.name, call.input)) return Diff{preview->lines(2)};
  if (!call.result || call.result->empty()) return Nothing{};
  return Output{lastLines(*call.result, call.name == "Bash" ? 14 : 10)};
}

// Splits on '\n' only, and a trailing newline leaves an empty last piece that counts as a line:
// "a\nb\n" with a count of 2 has three pieces and becomes the ellipsis line followed by "b\n".
std::string AgentToolDetails::lastLines(std::string_view text, std::size_t count) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  pieces.push_back(text.substr(start));
  // Besides leaving short text untouched, this keeps the iterator arithmetic below from stepping
  // before the first piece.
  if (pieces.size() <= count) return std::string(text);
  std::vector<std::string_view> kept(pieces.end() - static_cast<std::ptrdiff_t>(count), pieces.end());
  return "\u2026\n" + fmt::format("{}", fmt::join(kept, "\n"));
}

// The returned view points into `name`, so the caller must keep that text alive.
std::optional<std::string_view> AgentToolDetails::appToolName(std::string_view name) {
  if (!name.starts_with(ClaudeInvocation::toolPrefix)) return std::nullopt;
  return name.substr(ClaudeInvocation::toolPrefix.size());
}

// The tool's name has to match before its parser is tried. A call without a result, or with one
// that doesn't parse, gets no line.
std::optional<AgentToolDetails::ResultLine> AgentToolDetails::resultLine(const AgentTranscript::ToolCall& call) {
  const auto tool = appToolName(call.name);
  if (!tool || !call.result) return std::nullopt;
  if (BuildCardSummary::toolNames().contains(*tool))
    if (auto summary = BuildCardSummary::parse(*call.result)) return line(*summary);
  if (*tool == "simulate")
    if (auto summary = SimulationCardSummary::parse(*call.result)) return line(*summary);
  if (*tool == "program_device")
    if (auto summary = ProgramCardSummary::parse(*call.result)) return line(*summary);
  return std::nullopt;
}

AgentToolDetails::ResultLine AgentToolDetails::line(const BuildCardSummary& summary) {
  ResultLine line{summary.succeeded, summary.succeeded ? "Build succeeded" : "Build failed"};
  // Clocks without an achieved frequency are left out.
  for (const auto& clock : summary.clocks)
    if (clock.achievedMHz)
      line.clocks.emplace_back(fmt::format("\u00B7 {} {} MHz", clock.name, megahertz(*clock.achievedMHz)),
                               clock.passed);
  if (summary.problem)
    line.problem = summary.problem->at ? *summary.problem->at + ": " + summary.problem->message
                                       : summary.problem->message;
  return line;
}

AgentToolDetails::ResultLine AgentToolDetails::line(const SimulationCardSummary& summary) {
  const auto& status = summary.status;
  // Stays as the title for a status that none of the branches below names.
  std::string title = "Simulation stopped";
  if (status == "passed") title = "Simulation passed";
  else if (status == "failed")
    title = summary.failureCount > 0 ? fmt::format("Simulation failed: {} checks", summary.failureCount)
                                     : "Simulation failed";
  else if (status == "compileFailed") title = "Testbench didn't compile";
  else if (status == "timedOut") title = "Simulation didn't finish in time";
  else if (status == "noVerdict") title = "Simulation ended without a verdict";
  ResultLine line{status == "passed", std::move(title)};
  line.detail = summary.simulatedTime ? summary.testbench + " \u00B7 " + *summary.simulatedTime : summary.testbench;
  line.problem = summary.failure;
  line.waveform = summary.vcd;
  return line;
}

AgentToolDetails::ResultLine AgentToolDetails::line(const ProgramCardSummary& summary) {
  // Any target other than "flash" is labelled SRAM; the label appears only in the success title.
  const auto place = summary.target == "flash" ? "flash" : "SRAM";
  std::string title = fmt::format("Programming {} failed", summary.board);
  if (summary.status == "succeeded") title = fmt::format("Programmed {} ({})", summary.board, place);
  else if (summary.status == "cancelled") title = fmt::format("Programming {} was stopped", summary.board);
  ResultLine line{summary.status == "succeeded", std::move(title)};
  line.problem = summary.problem;
  return line;
}

// Rounds to at most one fraction digit and drops a zero one: 87.53 gives "87.5" and 125.04 gives
// "125", with the decimal separator of ICU's default locale.
std::string AgentToolDetails::megahertz(double value) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(status));
  // Without a formatter the number is still rounded to tenths, but no locale is applied.
  if (U_FAILURE(status) || !format) return fmt::format("{}", std::round(value * 10) / 10);
  format->setMinimumFractionDigits(0);
  format->setMaximumFractionDigits(1);
  icu::UnicodeString text;
  format->format(value, text);
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::string_view AgentToolDetails::firstWord(std::string_view command) {
  // The cast to unsigned char matters because std::isspace is undefined for negative values, which
  // UTF-8 bytes can be as plain char. A command that starts with whitespace yields an empty word.
  std::size_t end = 0;
  while (end < command.size() && !std::isspace(static_cast<unsigned char>(command[end]))) ++end;
  return command.substr(0, end);
}

bool AgentToolDetails::commandFades(std::string_view command) {
  std::size_t characters = 0;
  std::size_t lines = 0;
  bool lineHasText = false;
  for (char32_t c : Utf8::decode(command)) {
    ++characters;
    if (isLineBreak(c)) {
      // Adds one only if the line held something, so blank lines and the second half of "\r\n" add
      // nothing. Breaks still count as characters: "a\n\nb" is two lines and four characters.
      lines += lineHasText;
      lineHasText = false;
    } else {
      lineHasText = true;
    }
  }
  // Counts a last line that no break ends.
  lines += lineHasText;
  return lines > 4 || characters > 240;
}

}  // namespace quarnel
