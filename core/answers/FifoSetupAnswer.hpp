#pragma once
// The fifo_setup answer: the FIFO as it is (or would be) written, what
// its memory is built from, what yosys measured, the instance and advice;
// and the agent's sentence of each problem of a request.

#include "answers/BlockSetup.hpp"
#include "generators/FifoRequest.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::AgentSummary {

struct FifoSetup : BlockSetup {
  std::string name;
  std::int64_t width = 0;
  std::int64_t depth = 0;
  bool separateClocks = false;
  std::int64_t almostFull = 4;
  std::int64_t almostEmpty = 4;
  std::string builtWith;
  std::int64_t readLatency = 1;
  std::vector<std::string> ports;
  friend bool operator==(const FifoSetup&, const FifoSetup&) = default;
};

/// `estimate` is absent when none was made; `clock` is the net the clock
/// ports take; `vendorTool` names Vivado or Quartus when one builds it.
FifoSetup fifoSetup(const FifoRequest& request, std::string_view family, const std::optional<MemoryGenerator::EstimateResult>& estimate,
                    std::optional<std::string> file, std::string_view clock,
                    const std::optional<std::string>& vendorTool);
/// The sentence the FIFO tool fails with for a problem of the request.
std::string fifoIssueText(const FifoRequest::Issue& issue);

void readJson(JsonIn& in, FifoSetup& value);
void writeJson(JsonOut& out, const FifoSetup& value);

}  // namespace quarnel::AgentSummary
