#pragma once
// What program_device answers once the board was programmed: the run, how
// its programming phase went, what was written where as the user confirmed
// it, how long it took, the programmer's problems and the flash data.

#include "flow/AgentSummary.hpp"
#include "flow/BuildRun.hpp"
#include "devices/FlashDataImage.hpp"
#include "devices/ProgrammerSettings.hpp"
#include "support/Json.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct ProgramSummary {
  std::string id;  ///< the run's id, lower case
  BuildReport::Status status = BuildReport::Status::succeeded;
  std::string board;
  std::string device;
  ProgrammingTarget target = ProgrammingTarget::sram;
  std::string bitstream;
  double seconds = 0;
  std::vector<Problem> problems;
  std::optional<std::vector<std::string>> flashData;
  std::optional<bool> dataOnly;  ///< only ever true
  friend bool operator==(const ProgramSummary&, const ProgramSummary&) = default;
};

/// What the user confirmed, as the answer names it.
struct ProgramConfirmed {
  std::string board;
  std::string device;
  std::string bitstream;
  ProgrammingTarget target = ProgrammingTarget::sram;
  std::vector<FlashDataImage> flashData;
  bool dataOnly = false;
};

inline constexpr std::size_t programProblemLimit = 6;

/// The summary of `run`'s programming report; none when it has none.
std::optional<ProgramSummary> programSummary(const BuildRun& run, const ProgramConfirmed& confirmed);
/// "fonts at 0x100000": an image by its label (else its file's name) and offset.
std::string flashDataLine(const FlashDataImage& image);

void readJson(JsonIn& in, ProgramSummary& value);
void writeJson(JsonOut& out, const ProgramSummary& value);

}  // namespace quarnel::AgentSummary
