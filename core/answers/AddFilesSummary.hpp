#pragma once
// What the user copied into the project after reviewing an agent's
// add_files in the Add Files sheet, and what they left out and why.

#include "project/Project.hpp"
#include "project/SourceImport.hpp"
#include "support/Json.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::AgentSummary {

struct AddFilesSummary {
  std::vector<std::string> copied;       ///< "uart/uart.v → src/uart/uart.v"
  std::vector<std::string> notCopied;    ///< "uart/Makefile: other file, not copied by default"
  std::vector<std::string> testbenches;  ///< destinations of the copied testbenches
  std::vector<std::string> modules;      ///< declared by the copied design files, once each, sorted
  std::vector<std::string> trashed;
  std::vector<std::string> includeDirectories;
  std::vector<std::string> projectAdded;  ///< sources, then constraints, then testbenches
  std::string note;
  friend bool operator==(const AddFilesSummary&, const AddFilesSummary&) = default;
};

inline constexpr std::string_view addFilesNote =
    "The user reviewed the files in Quarnel and copied these into the project; the originals stay where they are. "
    "Edit the copies with your own tools, instantiate their modules in the design, then check with synthesize; run "
    "the testbenches with simulate.";

/// The answer to add_files for the plan the user carried out and the
/// project as it was before.
AddFilesSummary addFilesSummary(const SourceImport::Plan& plan, const Project& before);

void readJson(JsonIn& in, AddFilesSummary& value);
void writeJson(JsonOut& out, const AddFilesSummary& value);

}  // namespace quarnel::AgentSummary
