/*
 * Derives the planner's header, filtered rows and pin holders from the pin report, with functions
 * that keep no state. One test, isToLookAt(), serves both the header's count and the Problems
 * filter. Instruments come in as a map from pin to user, which instrumentUsers() makes from the
 * analyzer's readout pins.
 */
#include "workspace/PinPlannerPresentation.hpp"

#include <algorithm>

namespace quarnel {

std::string PinPlannerPresentation::title(const std::optional<PinReport>& report) {
  return "Pins of " + (report && report->top ? *report->top : std::string("\u2014"));
}

std::string PinPlannerPresentation::subtitle(const BoardDefinition* board) {
  if (!board) return "No board: pins are checked against the constraints only.";
  return "Board: " + board->name;
}

// Two rows to look at and three ports left out of the rows give "5 to look at", though the filter
// then shows two rows.
std::optional<PinRowPresentation::StatusLabel> PinPlannerPresentation::summary(
    const std::optional<PinReport>& report, const PinRowPresentation::Users& instruments) {
  using Tone = PinRowPresentation::Tone;
  if (!report || !report->top) return std::nullopt;
  const auto count = rowsToLookAt(*report, instruments);
  if (count == 0) return PinRowPresentation::StatusLabel{"All ports placed", "checkmark.circle", Tone::green};
  return PinRowPresentation::StatusLabel{std::to_string(count) + " to look at", "exclamationmark.triangle", Tone::orange};
}

// A board signal that no port uses is no problem, even if its status isn't ok. An instrument's pin
// makes a row count even when its own status is ok.
bool PinPlannerPresentation::isToLookAt(const PinReport::Row& row, const PinRowPresentation::Users& instruments) {
  return (row.status != PinReport::Status::ok && !PinReport::isUnusedBoardSignal(row)) ||
         (row.pin && instruments.contains(*row.pin));
}

// Without a top module the planner shows that, and no rows: a constraint
// line's row for a name that is no port is counted once there is a design.
std::size_t PinPlannerPresentation::rowsToLookAt(const PinReport& report, const PinRowPresentation::Users& instruments) {
  if (!report.top) return 0;
  const auto rows = std::size_t(
      std::ranges::count_if(report.rows, [&](const PinReport::Row& row) { return isToLookAt(row, instruments); }));
  return rows + (report.leftOut ? std::size_t(report.leftOut->ports) : 0);
}

// Unassigned goes by the row's status alone and takes no account of the instruments.
std::vector<PinReport::Row> PinPlannerPresentation::selectedRows(const PinReport& report, Filter filter,
                                                                 const PinRowPresentation::Users& instruments) {
  if (filter == Filter::all) return report.rows;
  std::vector<PinReport::Row> rows;
  for (const auto& row : report.rows)
    if (filter == Filter::problems ? isToLookAt(row, instruments) : row.status == PinReport::Status::unassigned)
      rows.push_back(row);
  return rows;
}

PinRowPresentation::Users PinPlannerPresentation::instrumentUsers(
    const std::vector<LogicAnalyzerChecks::ReadoutPin>& pins) {
  PinRowPresentation::Users users;
  for (const auto& pin : pins) users.emplace(pin.pin, "the logic analyzer (" + pin.port + ")");
  return users;
}

// Neither emplace() nor insert() replaces an entry, so the order here sets who wins: if rows clk
// and led and an instrument all have A1, in that order, A1 belongs to clk.
PinRowPresentation::Users PinPlannerPresentation::users(const PinReport& report,
                                                        const PinRowPresentation::Users& instruments) {
  PinRowPresentation::Users users;
  for (const auto& row : report.rows)
    if (row.pin) users.emplace(*row.pin, row.name);
  users.insert(instruments.begin(), instruments.end());
  return users;
}

// Pins are picked from the package only when its data is there and no board is; with a board,
// package data adds just the bank column.
PinColumns PinPlannerPresentation::columns(const std::optional<PinOptions>& options, bool live, bool hasPackage,
                                           bool hasBoard) {
  return PinColumns{.options = options, .live = live, .banks = hasPackage, .packagePicker = hasPackage && !hasBoard};
}

}  // namespace quarnel
