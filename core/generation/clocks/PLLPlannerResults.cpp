// What the calculators said, read into a plan or a failure that names the
// cause. Only the lines and file lines named here are relied on.

#include "generation/clocks/PLLPlanner.hpp"
#include "support/DecimalText.hpp"
#include "support/TextLines.hpp"

#include <charconv>
#include <cmath>

namespace quarnel {

namespace {

using PLLPlannerFailure = PLLPlanner::Failure;
using Note = PLLPlanner::Note;

// The whole piece has to be a number: "48.0" is read, "48.0MHz" is not. from_chars ignores the
// locale, so a decimal point is read alike on every system, and it skips no leading blanks, which
// is why callers trim first.
std::optional<double> number(std::string_view text) {
  double value = 0;
  if (text.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// `count` is the length of the prefix to drop, as 6 for "ERROR:". It is held to the line's length
// because substr throws when it starts past the end.
std::string withoutFirst(std::string_view line, std::size_t count) {
  return std::string(trimmedBlanks(line.substr(std::min(count, line.size()))));
}

// The last line stands in as the cause when no known error line was found; the fallback is for a
// tool that printed nothing.
std::unexpected<PLLPlannerFailure> failedWithLastLine(const std::vector<std::string>& lines, std::string_view fallback) {
  return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::Failed{lines.empty() ? std::string(fallback) : lines.back()}});
}

// The pointer leads into the caller's vector, so it holds as long as that vector lives and isn't
// changed.
const std::string* firstLineStarting(const std::vector<std::string>& lines, std::string_view prefix) {
  for (const auto& line : lines)
    if (line.starts_with(prefix)) return &line;
  return nullptr;
}

const std::string* firstLineContaining(const std::vector<std::string>& lines, std::string_view part) {
  for (const auto& line : lines)
    if (line.find(part) != std::string::npos) return &line;
  return nullptr;
}

// Completes a two-output result from the dividers icepll printed. The module is written here by
// ice40PairText, so icepll's own Verilog isn't used for a pair. A request that forms no pair fails
// with the same message as a missing divider.
std::expected<void, PLLPlannerFailure> readIce40Pair(const ClockRequest& request, const std::vector<std::string>& lines,
                                                     double achieved, bool pad, PLLPlanner::Result& result) {
  using Other = PLLPlanner::ICE40Pair::Other;
  const auto pair = PLLPlanner::ice40Pair(request);
  const auto divr = PLLPlanner::numberAfter("DIVR:", lines), divf = PLLPlanner::numberAfter("DIVF:", lines),
             divq = PLLPlanner::numberAfter("DIVQ:", lines), filter = PLLPlanner::numberAfter("FILTER_RANGE:", lines);
  if (!pair || !divr || !divf || !divq || !filter)
    return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::Failed{"icepll didn't report its dividers"}});
  const PLLPlanner::ICE40Settings settings{std::int64_t(*divr), std::int64_t(*divf), std::int64_t(*divq),
                                           std::int64_t(*filter)};
  const auto made = pair->pll, other = 1 - pair->pll;
  result.outputs.resize(2);
  result.outputs[made] = {request.outputs[made].mhz, achieved, std::nullopt};
  // The second rate follows from what the PLL reached, not from what was asked: 48 MHz achieved
  // gives 24 on the half output. A passed input keeps the request's input rate, whatever the PLL
  // does.
  const double otherMHz = pair->other == Other::input ? request.inputMHz
                          : pair->other == Other::half ? roundedToDigits(achieved / 2, 6)
                                                       : achieved;
  result.outputs[other] = {request.outputs[other].mhz, otherMHz, std::nullopt};
  result.primitive = PLLPlanner::ice40PairPrimitive(*pair, pad);
  result.module = PLLPlanner::ice40PairText(request, *pair, settings, pad);
  return {};
}

std::expected<PLLPlanner::Result, PLLPlannerFailure> readIce40(const ClockRequest& request, const std::vector<std::string>& lines,
                                                     std::int32_t status, const std::optional<std::string>& file,
                                                     bool pad) {
  // Error lines come before the exit status, since they name the cause and the status doesn't. The
  // words "outside range" tell a frequency the PLL can't take from any other failure.
  if (const auto* error = firstLineStarting(lines, "Error:")) {
    if (error->find("outside range") != std::string::npos)
      return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::OutOfRange{withoutFirst(*error, 6)}});
    return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::Failed{*error}});
  }
  if (status != 0 || !file) return failedWithLastLine(lines, "icepll gave no result");
  // icepll prints F_PLLOUT for the request and again for the result, and numberAfter stops at the
  // first match. Keeping the lines marked as achieved stops the requested rate from being reported
  // as the reached one.
  std::vector<std::string> achievedLines;
  for (const auto& line : lines)
    if (line.ends_with("(achieved)")) achievedLines.push_back(line);
  const auto achieved = PLLPlanner::numberAfter("F_PLLOUT:", achievedLines);
  if (!achieved) return failedWithLastLine(lines, "icepll gave no result");
  PLLPlanner::Result result;
  // The VCO and phase detector rates are extras: a missing line leaves them empty and doesn't fail
  // the plan.
  result.vcoMHz = PLLPlanner::numberAfter("F_VCO:", lines);
  result.pfdMHz = PLLPlanner::numberAfter("F_PFD:", lines);
  if (!pad) result.notes = {{Note::CorePLL{}}};
  if (request.outputs.size() == 2) {
    // The pair reader fills in the primitive, outputs and module itself; the notes and rates set
    // above stay in the result.
    if (auto failed = readIce40Pair(request, lines, *achieved, pad, result); !failed) return std::unexpected(failed.error());
    return result;
  }
  result.primitive = pad ? "SB_PLL40_PAD" : "SB_PLL40_CORE";
  result.outputs = {{request.outputs[0].mhz, *achieved, std::nullopt}};
  result.module = *file;
  return result;
}

std::expected<PLLPlanner::Result, PLLPlannerFailure> readEcp5(const ClockRequest& request, const std::vector<std::string>& lines,
                                                    std::int32_t status, const std::optional<std::string>& file) {
  // A range message fails the plan even if ecppll exits with 0 and writes a file, so this test has
  // to stand before the one on status.
  if (const auto* range = firstLineContaining(lines, "not in range")) {
    std::string text = *range;
    // Erases each "Warning: ", 9 characters long, so that the user's sentence holds the bare text.
    for (auto at = text.find("Warning: "); at != std::string::npos; at = text.find("Warning: ")) text.erase(at, 9);
    return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::OutOfRange{text}});
  }
  if (status != 0 || !file) return failedWithLastLine(lines, "ecppll gave no result");
  const auto order = PLLPlanner::ecp5Frequencies(request).order;
  PLLPlanner::Result result;
  result.outputs.resize(request.outputs.size());
  // ecppll numbers its outputs in its own order, with k as its number and j as the request's. With
  // an order of {1, 0}, the clkout0 line fills outputs[1]. This holds if the calculator was asked
  // in the order ecp5Frequencies gives for the same request.
  for (std::size_t k = 0; k < order.size(); ++k) {
    const auto j = order[k];
    const auto achieved = PLLPlanner::numberAfter("clkout" + std::to_string(k) + " frequency:", lines);
    if (!achieved) return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::Failed{"ecppll didn't report output " + std::to_string(k)}});
    // The phase is the one requested; it isn't read back from the calculator.
    result.outputs[j] = {request.outputs[j].mhz, *achieved, request.outputs[j].phase};
  }
  result.primitive = "EHXPLLL";
  result.vcoMHz = PLLPlanner::numberAfter("VCO frequency:", lines);
  result.module = *file;
  if (request.outputs.size() >= 2) result.notes = {{Note::SharedVCO{}}};
  return result;
}

// Takes no exit status: an error line or a missing file marks a failure. The rates are read from
// the comments in the generated Verilog, not from what the tool printed.
std::expected<PLLPlanner::Result, PLLPlannerFailure> readGowin(const ClockRequest& request, const std::vector<std::string>& lines,
                                                     const std::optional<std::string>& file) {
  if (const auto* error = firstLineStarting(lines, "ERROR:")) {
    // A "not found" error is read as a part the calculator doesn't know, so it becomes
    // NoCalculator and not a general failure.
    if (error->find("not found") != std::string::npos)
      return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::NoCalculator{withoutFirst(*error, 6)}});
    return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::Failed{*error}});
  }
  if (!file)
    return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::OutOfRange{"no divider combination reaches " +
                                                       formatDecimal(request.outputs[0].mhz) + " MHz"}});
  const auto fileLines = PLLPlanner::lines(*file);
  const auto achieved = PLLPlanner::numberAfter("* Achieved output frequency:", fileLines);
  if (!achieved) return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::Failed{"gowin_pll didn't report the output"}});
  const auto* deviceLine = firstLineStarting(fileLines, "* Target-Device:");
  // The 16 is the length of "* Target-Device:". Without such a line the name stays empty, which
  // also differs from the tested part and so adds the note.
  const auto device = deviceLine ? withoutFirst(*deviceLine, 16) : std::string();

  PLLPlanner::Result result;
  if (device != "GW1NR-9 C6/I5") result.notes = {{Note::UntestedPart{device}}};
  result.vcoMHz = PLLPlanner::numberBetween("VCO = ", " MHz", *file);
  result.pfdMHz = PLLPlanner::numberBetween("PFD = ", " MHz", *file);
  const auto pair = PLLPlanner::gowinDividerPair(request);
  // Without a divider pair the calculator's module is the whole answer, already with the request's
  // one output.
  if (!pair) {
    result.primitive = "rPLL";
    result.outputs = {{request.outputs[0].mhz, *achieved, std::nullopt}};
    result.module = *file;
    return result;
  }
  result.primitive = "rPLL + CLKDIV";
  result.outputs.resize(2);
  // The faster output is the PLL's own and the other is divided from the rate reached: 135 MHz
  // with a divisor of 5 gives 27.
  result.outputs[pair->faster] = {request.outputs[pair->faster].mhz, *achieved, std::nullopt};
  result.outputs[1 - pair->faster] = {request.outputs[1 - pair->faster].mhz,
                                      roundedToDigits(*achieved / pair->divisor, 6), std::nullopt};
  // The calculator's module stays in the text, followed by the wrapper that adds the divider.
  result.module = *file + "\n" + PLLPlanner::gowinWrapperText(request, pair->faster, pair->divisor);
  return result;
}

std::expected<PLLPlanner::Result, PLLPlannerFailure> readGateMate(const ClockRequest& request,
                                                        const std::vector<std::string>& lines,
                                                        std::string_view output, std::int32_t status) {
  if (const auto* error = firstLineStarting(lines, "ERROR:")) {
    auto message = withoutFirst(*error, 6);
    if (message.find("out of range") != std::string::npos)
      return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::OutOfRange{std::move(message)}});
    return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::Failed{std::move(message)}});
  }
  // The raw output is searched here, not the split lines, since the marker may stand anywhere in a
  // line. After a failed run no rate is read, even if one was printed.
  const auto pll = status == 0 ? PLLPlanner::numberBetween("PLL fout=", "MHz", output) : std::nullopt;
  const auto plan = PLLPlanner::gateMatePlan(request);
  if (!pll || !plan) return failedWithLastLine(lines, "nextpnr gave no result");
  PLLPlanner::Result result;
  bool divided = false;
  for (std::size_t i = 0; i < request.outputs.size(); ++i) {
    // An output without a divider is a PLL phase output at the full rate. With a divider of 4 and
    // the PLL at 100 MHz, the output is given as 25. A single divided output is enough to change
    // the primitive's name.
    const auto divider = plan->dividers[i];
    divided = divided || divider.has_value();
    const double achieved = divider ? roundedToDigits(*pll / double(*divider), 6) : *pll;
    result.outputs.push_back({request.outputs[i].mhz, achieved, request.outputs[i].phase});
  }
  result.primitive = divided ? "CC_PLL + divider" : "CC_PLL";
  result.module = PLLPlanner::gateMateWrapperText(request, plan->fastest, plan->dividers);
  return result;
}

}  // namespace

// Trimming both ends lets the readers test how a line starts or ends even when a tool indents it,
// and dropping empty pieces means the last entry has text to show as a cause.
std::vector<std::string> PLLPlanner::lines(std::string_view text) {
  std::vector<std::string> result;
  for (const auto piece : splitTextLines(text, false))
    if (const auto line = trimmedBlanks(piece); !line.empty()) result.emplace_back(line);
  return result;
}

// Reads the first word after the prefix: "F_VCO: 768.000 MHz" gives 768. The first line with the
// prefix decides, so if its word isn't a number, later lines aren't tried. A unit set against the
// number makes it unreadable here; numberBetween serves that form.
std::optional<double> PLLPlanner::numberAfter(std::string_view prefix, const std::vector<std::string>& lines) {
  const auto* line = firstLineStarting(lines, prefix);
  if (!line) return std::nullopt;
  const std::string_view rest = std::string_view(*line).substr(prefix.size());
  const auto start = rest.find_first_not_of(" \t\n\r\v\f");
  if (start == std::string_view::npos) return std::nullopt;
  const auto end = rest.find_first_of(" \t\n\r\v\f", start);
  return number(rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::optional<double> PLLPlanner::numberBetween(std::string_view prefix, std::string_view suffix,
                                                std::string_view text) {
  const auto at = text.find(prefix);
  if (at == std::string_view::npos) return std::nullopt;
  const auto from = at + prefix.size();
  // The suffix is looked for after the prefix, so an earlier one in the text doesn't count: "PLL
  // fout=100.00MHz" with "MHz" gives 100. Text between the two that isn't wholly a number gives
  // nothing.
  const auto to = text.find(suffix, from);
  if (to == std::string_view::npos) return std::nullopt;
  return number(trimmedBlanks(text.substr(from, to - from)));
}

std::expected<PLLPlanner::Result, PLLPlanner::Failure> PLLPlanner::readToolResult(
    const ClockRequest& request, std::string_view family, std::string_view output, std::int32_t status,
    const std::optional<std::string>& file, bool pad) {
  // The readers index outputs[0] without a check of their own, so an empty request has to be
  // refused before any of them runs.
  if (request.outputs.empty()) return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::Failed{"no output"}});
  const auto outputLines = lines(output);
  if (family == "ice40") return readIce40(request, outputLines, status, file, pad);
  if (family == "ecp5") return readEcp5(request, outputLines, status, file);
  if (family == "gowin") return readGowin(request, outputLines, file);
  if (family == "gatemate") return readGateMate(request, outputLines, output, status);
  // Families without a calculator end here, 7-series among them, whose plans come from planXilinx.
  return std::unexpected(PLLPlannerFailure{PLLPlannerFailure::NoCalculator{std::string(family)}});
}

}  // namespace quarnel
