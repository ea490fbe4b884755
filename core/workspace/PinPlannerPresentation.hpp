#pragma once
// What the pin planner's header and table show of the pin report, decided
// without any toolkit: the title and subtitle, the count of rows to look
// at, the rows a filter selects, who holds each pin, and the columns.

#include "boards/BoardDefinition.hpp"
#include "flow/PinReport.hpp"
#include "flow/instrumented/LogicAnalyzerChecks.hpp"
#include "workspace/PinColumns.hpp"
#include "workspace/PinRowPresentation.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct PinPlannerPresentation {
  enum class Filter { all, unassigned, problems };

  /// "Pins of <top>", with "—" before a report or without a top module.
  static std::string title(const std::optional<PinReport>& report);
  /// "Board: <name>", or that pins are checked against the constraints only.
  static std::string subtitle(const BoardDefinition* board);
  /// "<n> to look at" or "All ports placed", counting the rows that the
  /// Problems filter shows and the ports left out of the rows; none before
  /// a report, and none without a top module, where no row is shown.
  static std::optional<PinRowPresentation::StatusLabel> summary(const std::optional<PinReport>& report,
                                                                const PinRowPresentation::Users& instruments = {});
  /// The rows to look at: those with a problem, and the ports on an
  /// instrument's pin; and each port left out of the rows. None without a
  /// top module.
  static std::size_t rowsToLookAt(const PinReport& report, const PinRowPresentation::Users& instruments);
  /// Whether the row is one to look at, as the Problems filter shows it.
  static bool isToLookAt(const PinReport::Row& row, const PinRowPresentation::Users& instruments);
  /// The rows the filter selects, in report order; Problems selects those
  /// to look at.
  static std::vector<PinReport::Row> selectedRows(const PinReport& report, Filter filter,
                                                  const PinRowPresentation::Users& instruments = {});
  /// The instruments' pins, each as its user: "the logic analyzer (la_uart_tx)".
  static PinRowPresentation::Users instrumentUsers(const std::vector<LogicAnalyzerChecks::ReadoutPin>& pins);
  /// Each pin's first row in report order, over all rows, then the
  /// instruments' pins that no row holds.
  static PinRowPresentation::Users users(const PinReport& report, const PinRowPresentation::Users& instruments = {});
  static PinColumns columns(const std::optional<PinOptions>& options, bool live, bool hasPackage, bool hasBoard);
};

}  // namespace quarnel
