// The project's ".mcp.json": the bridge entry merged into what the file
// holds, for agents started in that folder. Every outcome is a sentence.

#include "agenthost/AgentHost.hpp"

#include "agent/MCPConfig.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"
#include "support/QuotedName.hpp"

namespace quarnel {

std::string AgentHost::writeProjectMCPConfig(const std::filesystem::path& folder,
                                             const std::filesystem::path& bridge) {
  const std::string name = folder.filename().empty() ? folder.parent_path().filename().string() : folder.filename().string();
  if (ProjectFile::candidates(folder).empty()) return shownName(name) + " isn't a Quarnel project (it has no .quarnel file).";
  const auto file = folder / ".mcp.json";
  std::optional<std::string> present;
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
    // An existing file that can't be read is left alone rather than
    // replaced by one that would lose its servers.
    auto read = readFileLimited(file, 1 << 20);
    if (!read)
      return ".mcp.json couldn't be written: " +
             std::visit(Overloaded{[](const FileError& failure) { return failure.message(); },
                                   [](const ReadLimitExceeded&) { return std::string("it is larger than 1 MiB"); }},
                        read.error());
    present = std::move(*read);
  }
  auto merged = MCPConfig::mergedProjectFile(present, bridge);
  if (!merged) {
    if (std::holds_alternative<MCPConfig::Failure::NotAnObject>(merged.error().value))
      return "The existing .mcp.json isn't a JSON object; it was left unchanged.";
    return ".mcp.json couldn't be written: " + merged.error().message();
  }
  if (auto written = FolderBoundary(folder).writeFile(".mcp.json", *merged); !written)
    return ".mcp.json couldn't be written: " + written.error().message();
  return "Wrote .mcp.json in " + shownName(name) + ".";
}

}  // namespace quarnel
