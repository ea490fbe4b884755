#pragma once
// What pin_check and pin_assign answer: every top-level port bit against
// the constraint files, the board and the package, as data the agent reads
// (a status code per bit, never a sentence), short whatever the design.

#include "boards/BoardDefinition.hpp"
#include "devices/ConstraintFormat.hpp"
#include "devices/PackagePins.hpp"
#include "flow/PinReport.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct PinProblem {
  std::string name;
  PinReport::Status status = PinReport::Status::unassigned;
  std::optional<std::string> pin;
  std::optional<std::string> at;  ///< "top.pcf:7", or the file alone
  std::optional<std::string> boardSignal;
  friend bool operator==(const PinProblem&, const PinProblem&) = default;
};

struct PlacedPin {
  std::string name;
  std::string pin;
  std::optional<std::string> boardSignal;
  std::optional<std::string> bank;
  std::optional<std::vector<std::string>> functions;
  std::optional<std::string> pair;
  std::optional<std::string> ioStandard;
  std::optional<std::string> pull;  ///< up, down, keeper or none
  std::optional<std::int64_t> drive;
  friend bool operator==(const PlacedPin&, const PlacedPin&) = default;
};

struct PinSettingChoices {
  std::vector<std::string> ioStandards;
  std::vector<std::string> pulls;
  std::vector<std::int64_t> drives;
  friend bool operator==(const PinSettingChoices&, const PinSettingChoices&) = default;
};

struct PinCheck {
  std::optional<std::string> top;
  std::optional<std::string> board;
  std::int64_t placed = 0;
  std::vector<PinProblem> problems;
  std::optional<std::int64_t> moreProblems;
  std::optional<std::vector<PlacedPin>> pins;
  std::optional<std::map<std::string, std::vector<std::string>>> freeSignals;
  std::optional<std::map<std::string, std::vector<std::string>>> freePins;
  std::optional<PinSettingChoices> settings;
  std::optional<std::vector<std::string>> notes;
  std::optional<std::vector<std::string>> unreadable;
  friend bool operator==(const PinCheck&, const PinCheck&) = default;
};

inline constexpr std::size_t pinCheckProblemLimit = 40;
inline constexpr std::size_t pinCheckPinLimit = 120;
inline constexpr std::size_t pinCheckUnreadableLimit = 10;

/// The answer for a report; free signals with a board, else the package's
/// free pins by bank.
PinCheck pinCheck(const PinReport& report, const std::optional<std::string>& boardName, const BoardDefinition* board,
                  std::optional<ConstraintFormat> format, const std::optional<std::vector<PackagePins::Pin>>& packagePins);

void readJson(JsonIn& in, PinProblem& value);
void writeJson(JsonOut& out, const PinProblem& value);
void readJson(JsonIn& in, PlacedPin& value);
void writeJson(JsonOut& out, const PlacedPin& value);
void readJson(JsonIn& in, PinSettingChoices& value);
void writeJson(JsonOut& out, const PinSettingChoices& value);
void readJson(JsonIn& in, PinCheck& value);
void writeJson(JsonOut& out, const PinCheck& value);

}  // namespace quarnel::AgentSummary
