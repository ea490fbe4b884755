#pragma once
// The memory_setup answer: the memory as it is (or would be) written, how
// much of it the init file fills, what yosys measured, the instance and
// advice; and the agent's sentences of a request's problems and of an
// init file that can't be used.

#include "answers/BlockSetup.hpp"
#include "generators/MemoryRequest.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::AgentSummary {

struct MemorySetup : BlockSetup {
  std::string name;
  std::string kind;
  std::int64_t width = 0;
  std::int64_t depth = 0;
  std::int64_t readLatency = 1;
  std::vector<std::string> ports;
  std::optional<std::string> initFile;
  std::optional<std::int64_t> wordsFilled;
  std::optional<std::string> format;
  friend bool operator==(const MemorySetup&, const MemorySetup&) = default;
};

/// `image` is the converted init file (none without one); `estimate` is
/// absent when none was made; `clock` is the net the clock ports take;
/// `vendorTool` names Vivado or Quartus when one builds the design.
MemorySetup memorySetup(const MemoryRequest& request, const std::optional<MemoryInitFile::Image>& image,
                        const std::optional<MemoryGenerator::EstimateResult>& estimate, std::optional<std::string> file,
                        std::string_view clock, const std::optional<std::string>& vendorTool);
std::string memoryIssueText(const MemoryRequest::Issue& issue);
/// `path` is the request's init file, or the memory's name without one.
std::string initFileProblemText(const MemoryInitFile::Problem& problem, std::string_view path);

void readJson(JsonIn& in, MemorySetup& value);
void writeJson(JsonOut& out, const MemorySetup& value);

}  // namespace quarnel::AgentSummary
