/*
 * Turns the JSON answer of a finished tool call into the few values a card shows. Each parse
 * function takes the same path: decode accepts only a JSON object, the fields that mark the kind
 * of answer are required, and the rest is read leniently, so a missing optional field leaves an
 * empty value instead of failing the summary. The functions share no changing state and can be
 * called in any order.
 */
#include "agent/ToolCardSummary.hpp"

#include "mcp/JSONValue.hpp"

#include <fmt/format.h>

namespace quarnel {

namespace {

std::optional<std::string> text(const JSONValue& value, std::string_view key) {
  auto member = value.member(key);
  return member ? member->stringValue() : std::nullopt;
}

// A missing member and one that isn't an array both give an empty list, so callers can loop or
// test for empty without a separate case.
std::vector<JSONValue> list(const JSONValue& value, std::string_view key) {
  auto member = value.member(key);
  auto elements = member ? member->arrayValue() : std::nullopt;
  return elements ? std::move(*elements) : std::vector<JSONValue>{};
}

std::optional<double> number(const JSONValue& value, std::string_view key) {
  auto member = value.member(key);
  if (!member || !member->json().is_number()) return std::nullopt;
  return member->doubleValue();
}

// Keeps the order of the answer, so the front of the result is the first error. An entry without a
// severity doesn't count as one.
std::vector<JSONValue> errors(const std::vector<JSONValue>& problems) {
  std::vector<JSONValue> found;
  for (const auto& problem : problems)
    if (text(problem, "severity") == "error") found.push_back(problem);
  return found;
}

// Serves failures and problems alike: "text" wins over "message", and without either there is no
// line, even if a place or time is known. Place "tb:12", time "40 ns" and text "mismatch" give
// "tb:12 · 40 ns · mismatch".
std::optional<std::string> failureLine(const JSONValue& element) {
  auto message = text(element, "text");
  if (!message) message = text(element, "message");
  if (!message) return std::nullopt;
  std::vector<std::string> parts;
  if (auto at = text(element, "at")) parts.push_back(*at);
  if (auto time = text(element, "time")) parts.push_back(*time);
  parts.push_back(*message);
  return fmt::format("{}", fmt::join(parts, " \u00B7 "));
}

std::optional<JSONValue> decode(std::string_view answer) {
  auto value = JSONValue::parse(answer);
  if (!value || !value->isObject()) return std::nullopt;
  return std::move(*value);
}

}  // namespace

const std::set<std::string, std::less<>>& BuildCardSummary::toolNames() {
  // std::less<> lets a string_view be looked up without building a string first.
  static const std::set<std::string, std::less<>> names{"synthesize", "place_and_route", "build", "seed_sweep"};
  return names;
}

std::optional<BuildCardSummary> BuildCardSummary::parse(std::string_view answer) {
  const auto value = decode(answer);
  if (!value) return std::nullopt;
  const auto status = text(*value, "status");
  const auto phases = value->member("phases");
  // The phases aren't shown; their presence as an array is only required to recognise a build
  // answer.
  if (!status || !phases || !phases->isArray()) return std::nullopt;
  BuildCardSummary summary;
  const auto problems = list(*value, "problems");
  const auto found = errors(problems);
  // Points into one of the two lists above, which must stay alive and unchanged while it is used.
  // For a warning followed by two errors it picks the first error, with an error count of 2; for
  // warnings alone it picks the first, with a count of 0.
  const JSONValue* shown = !found.empty() ? &found.front() : !problems.empty() ? &problems.front() : nullptr;
  if (shown)
    if (auto message = text(*shown, "message")) summary.problem = Problem{text(*shown, "at"), *message};
  summary.errorCount = static_cast<std::int64_t>(found.size());
  summary.succeeded = *status == "succeeded";
  for (const auto& clock : list(*value, "clocks")) {
    auto passed = clock.member("passed");
    // The values follow the field order of Clock. An entry without a name is kept with an empty
    // one, and a clock counts as passed only if the answer says so.
    summary.clocks.push_back({text(clock, "clock").value_or(""), number(clock, "achievedMHz"),
                              number(clock, "targetMHz"), passed ? passed->boolValue().value_or(false) : false});
  }
  summary.bitstream = text(*value, "bitstream");
  return summary;
}

std::optional<SimulationCardSummary> SimulationCardSummary::parse(std::string_view answer) {
  const auto value = decode(answer);
  if (!value) return std::nullopt;
  auto status = text(*value, "status");
  auto testbench = text(*value, "testbench");
  if (!status || !testbench) return std::nullopt;
  SimulationCardSummary summary{std::move(*status), std::move(*testbench)};
  const auto failures = list(*value, "failures");
  const auto found = errors(list(*value, "problems"));
  // Only the first entry of the chosen list is tried; if it has no text, the failure stays empty.
  if (!failures.empty()) summary.failure = failureLine(failures.front());
  else if (!found.empty()) summary.failure = failureLine(found.front());
  summary.simulatedTime = text(*value, "simulatedTime");
  auto more = value->member("moreFailures");
  // The answer may list only some failures and give the number of the others: 3 listed and 7 more
  // make 10. Errors among the problems aren't counted.
  summary.failureCount =
      static_cast<std::int64_t>(failures.size()) + (more ? more->intValue().value_or(0) : std::int64_t{0});
  summary.vcd = text(*value, "vcd");
  return summary;
}

std::optional<ProgramCardSummary> ProgramCardSummary::parse(std::string_view answer) {
  const auto value = decode(answer);
  if (!value) return std::nullopt;
  auto status = text(*value, "status");
  auto board = text(*value, "board");
  auto target = text(*value, "target");
  if (!status || !board || !target) return std::nullopt;
  ProgramCardSummary summary{std::move(*status), std::move(*board), std::move(*target)};
  const auto problems = list(*value, "problems");
  // Takes the first problem whatever its severity, unlike the build summary, which prefers errors.
  if (!problems.empty()) summary.problem = text(problems.front(), "message");
  return summary;
}

}  // namespace quarnel
