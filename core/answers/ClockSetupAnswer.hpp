#pragma once
// The clock_setup answer: what the family's PLL reaches for each output,
// the VCO and primitive, the planner's notes as sentences and the next
// step; and the sentences of a plan that failed.

#include "generators/ClockRequest.hpp"
#include "generation/clocks/PLLPlanner.hpp"
#include "support/Json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct ClockOutput {
  std::string port;  ///< clock_out, clock_out1, …
  double requestedMHz = 0;
  double achievedMHz = 0;
  double errorPercent = 0;  ///< three decimals
  std::optional<double> phase;
  friend bool operator==(const ClockOutput&, const ClockOutput&) = default;
};

struct ClockSetup {
  std::string name;
  double inputMHz = 0;
  std::optional<std::string> inputPort;
  std::string primitive;
  std::vector<ClockOutput> outputs;
  std::optional<double> vcoMHz;
  std::optional<std::vector<std::string>> notes;  ///< absent when the planner had none
  std::optional<std::string> file;                ///< absent on a check
  bool insertedIntoTop = false;
  std::optional<std::string> instance;  ///< absent on a check
  std::string next;
  friend bool operator==(const ClockSetup&, const ClockSetup&) = default;
};

inline constexpr std::string_view checkNextText = "Nothing written (check). Call again without check to add it.";

/// `movedLogic`: putting the instance in moved the top's other logic on
/// the input onto the output that hands it on, which `next` then says.
ClockSetup clockSetup(const ClockRequest& request, const PLLPlanner::Result& plan, std::optional<std::string> file,
                      bool insertedIntoTop, std::optional<std::string> instance, bool movedLogic = false);
/// The agent's sentence of a planner note.
std::string clockNoteText(const PLLPlanner::Note& note);
/// The sentence the clock tool fails with when the PLL can't be planned.
std::string pllFailureText(const PLLPlanner::Failure& failure);

void readJson(JsonIn& in, ClockOutput& value);
void writeJson(JsonOut& out, const ClockOutput& value);
void readJson(JsonIn& in, ClockSetup& value);
void writeJson(JsonOut& out, const ClockSetup& value);

}  // namespace quarnel::AgentSummary
