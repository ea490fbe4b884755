/*
 * Condenses a pin report into the answer to a pin check: the problems, the placed pins, what is
 * still free and which settings the constraint format allows. One pass over the report's rows
 * builds both the list of placed pins and the set of used pins, and the free lists are then
 * whatever that set doesn't hold. Lists are capped, and most optional parts stay unset when there
 * is nothing to say.
 */
#include "answers/PinCheckAnswer.hpp"

#include "boards/PinOptions.hpp"
#include "support/TextLines.hpp"

#include <set>

namespace quarnel::AgentSummary {

namespace {

std::string pullText(BoardSignal::Pull pull) { return std::string(jsonName(pull)); }

// Gives "pins.cst:12" for a row with file and line, "pins.cst" without a line, and nothing without
// a file, even if a line is known.
std::optional<std::string> placeOf(const PinReport::Row& row) {
  if (!row.file) return std::nullopt;
  return row.line ? *row.file + ":" + std::to_string(*row.line) : *row.file;
}

PinSettingChoices choicesOf(ConstraintFormat format) {
  const auto& options = PinOptions::row(format);
  // The braces fill ioStandards, pulls and drives in that order. Pulls start empty because they
  // must first be turned into their JSON names.
  PinSettingChoices choices{options.ioStandards, {}, options.drives};
  for (const auto pull : options.pulls) choices.pulls.push_back(pullText(pull));
  return choices;
}

}  // namespace

PinCheck pinCheck(const PinReport& report, const std::optional<std::string>& boardName, const BoardDefinition* board,
                  std::optional<ConstraintFormat> format, const std::optional<std::vector<PackagePins::Pin>>& packagePins) {
  PinCheck check;
  check.top = report.top;
  check.board = boardName;
  const auto problemRows = PinReport::problemRows(report.rows);
  // Counts every ok row in the report, so it can be larger than the capped list of pins below.
  check.placed = std::ranges::count(report.rows, PinReport::Status::ok, &PinReport::Row::status);
  for (const auto& row : problemRows) {
    // Stops at the limit; the number left over is worked out from the full list after the loop.
    if (check.problems.size() == pinCheckProblemLimit) break;
    check.problems.push_back({.name = row.name, .status = row.status, .pin = row.pin, .at = placeOf(row),
                              .boardSignal = row.boardSignal});
  }
  if (problemRows.size() > pinCheckProblemLimit) check.moreProblems = std::int64_t(problemRows.size() - pinCheckProblemLimit);

  std::vector<PlacedPin> placed;
  std::set<std::string> used;
  for (const auto& row : report.rows) {
    if (!row.pin) continue;
    // A pin counts as used before the checks below can skip the row. A row without a matching
    // port, or one past the limit, still occupies its pin, and would otherwise have it offered as
    // free.
    used.insert(*row.pin);
    // Skips with continue, not break, because later rows must still reach the used set after the
    // list is full.
    if (row.status == PinReport::Status::noPort || placed.size() == pinCheckPinLimit) continue;
    const auto& s = row.settings;
    placed.push_back({row.name, *row.pin, row.boardSignal, row.bank, row.functions, row.pair, s.ioStandard,
                      s.pull ? std::optional(pullText(*s.pull)) : std::nullopt, s.drive});
  }
  if (!placed.empty()) check.pins = std::move(placed);

  // Filled by at most one of the two branches. A board wins over the package pins, so freeSignals
  // and freePins never appear together.
  std::map<std::string, std::vector<std::string>> free;
  if (board) {
    // Signals are listed by name but tested by pin. Those without a group are gathered under
    // "Other".
    for (const auto& signal : board->signals)
      if (!used.contains(signal.pin)) free[signal.group.value_or("Other")].push_back(signal.name);
    if (!free.empty()) check.freeSignals = std::move(free);
  } else if (packagePins) {
    for (const auto& pin : *packagePins) {
      if (used.contains(pin.pin)) continue;
      std::string entry = pin.pin;
      // A configuration pin stays in the free list but carries its functions as a warning, such as
      // "10 (TCK, TMS)"; other pins show just their name.
      if (pin.isConfigurationPin() && pin.functions) entry += " (" + joinedText(*pin.functions, ", ") + ")";
      free[pin.bank].push_back(std::move(entry));
    }
    if (!free.empty()) check.freePins = std::move(free);
  }
  if (format) check.settings = choicesOf(*format);
  if (report.leftOut) check.notes = std::vector{PinReport::leftOutText(report.top, *report.leftOut)};
  // Taking the smaller of size and limit keeps the end of the range inside the list when it is
  // shorter than the limit.
  if (!report.unreadable.empty())
    check.unreadable = std::vector<std::string>(
        report.unreadable.begin(),
        report.unreadable.begin() + std::ptrdiff_t(std::min(report.unreadable.size(), pinCheckUnreadableLimit)));
  return check;
}

void readJson(JsonIn& in, PinProblem& value) {
  in.required("name", value.name);
  in.required("status", value.status);
  in.optional("pin", value.pin);
  in.optional("at", value.at);
  in.optional("boardSignal", value.boardSignal);
}

void writeJson(JsonOut& out, const PinProblem& value) {
  out.put("name", value.name);
  out.put("status", value.status);
  out.put("pin", value.pin);
  out.put("at", value.at);
  out.put("boardSignal", value.boardSignal);
}

void readJson(JsonIn& in, PlacedPin& value) {
  in.required("name", value.name);
  in.required("pin", value.pin);
  in.optional("boardSignal", value.boardSignal);
  in.optional("bank", value.bank);
  in.optional("functions", value.functions);
  in.optional("pair", value.pair);
  in.optional("ioStandard", value.ioStandard);
  in.optional("pull", value.pull);
  in.optional("drive", value.drive);
}

void writeJson(JsonOut& out, const PlacedPin& value) {
  out.put("name", value.name);
  out.put("pin", value.pin);
  out.put("boardSignal", value.boardSignal);
  out.put("bank", value.bank);
  out.put("functions", value.functions);
  out.put("pair", value.pair);
  out.put("ioStandard", value.ioStandard);
  out.put("pull", value.pull);
  out.put("drive", value.drive);
}

void readJson(JsonIn& in, PinSettingChoices& value) {
  // All three lists are required, so a format without choices for one has to be written as an
  // empty list, not left out.
  in.required("ioStandards", value.ioStandards);
  in.required("pulls", value.pulls);
  in.required("drives", value.drives);
}

void writeJson(JsonOut& out, const PinSettingChoices& value) {
  out.put("ioStandards", value.ioStandards);
  out.put("pulls", value.pulls);
  out.put("drives", value.drives);
}

void readJson(JsonIn& in, PinCheck& value) {
  in.optional("top", value.top);
  in.optional("board", value.board);
  in.required("placed", value.placed);
  // The problems are required even when there are none, unlike the pins and free lists, which may
  // be missing.
  in.required("problems", value.problems);
  in.optional("moreProblems", value.moreProblems);
  in.optional("pins", value.pins);
  in.optional("freeSignals", value.freeSignals);
  in.optional("freePins", value.freePins);
  in.optional("settings", value.settings);
  in.optional("notes", value.notes);
  in.optional("unreadable", value.unreadable);
}

void writeJson(JsonOut& out, const PinCheck& value) {
  out.put("top", value.top);
  out.put("board", value.board);
  out.put("placed", value.placed);
  out.put("problems", value.problems);
  out.put("moreProblems", value.moreProblems);
  out.put("pins", value.pins);
  out.put("freeSignals", value.freeSignals);
  out.put("freePins", value.freePins);
  out.put("settings", value.settings);
  out.put("notes", value.notes);
  out.put("unreadable", value.unreadable);
}

}  // namespace quarnel::AgentSummary
