#pragma once
// What an agent learns after a library core was added to the project: the
// core, its licence, every core recorded, the files written, the testbench
// names to simulate and the instantiation to paste.

#include "library/CoreLibrary.hpp"
#include "project/CoreEntry.hpp"
#include "support/Json.hpp"

#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct AddCoreSummary {
  std::string core;
  std::string version;
  std::string licence;
  std::vector<std::string> added;
  std::vector<std::string> files;
  std::vector<std::string> testbenches;
  std::string instantiation;
  std::string note;
  friend bool operator==(const AddCoreSummary&, const AddCoreSummary&) = default;
};

inline constexpr const char* addCoreNote =
    "The files are in the project and its licence list (Project Settings \u25b8 Libraries). Don't edit them: "
    "instantiate the core in your design with your own edit tools, then check with synthesize; its testbench runs "
    "with simulate.";

/// The names of the core's own Verilog testbenches, "uart_tx_tb".
std::vector<std::string> testbenchNames(const LibraryCore& core);

AddCoreSummary addCoreSummary(const std::string& core, const std::string& version,
                              const std::vector<CoreEntry>& entries, const std::vector<std::string>& files,
                              const std::string& snippet, const CoreLibrary& library);

void writeJson(JsonOut& out, const AddCoreSummary& summary);
void readJson(JsonIn& in, AddCoreSummary& summary);

}  // namespace quarnel::AgentSummary
