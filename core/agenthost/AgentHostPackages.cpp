/*
 * Gathers what the packages model knows into one snapshot and answers pack searches from it. The
 * snapshot holds installed versions by id, the source URLs of results that came without an index,
 * and the merged catalogue. A search takes its snapshot from a service callback on each request,
 * so nothing is cached here.
 */
#include "agenthost/AgentHost.hpp"

#include "answers/AnswerEncoding.hpp"
#include "answers/PackageSearch.hpp"
#include "mcp/ToolArguments.hpp"
#include "workspace/PackagesModel.hpp"

namespace quarnel {

void mergeKeepingFirst(const std::vector<std::pair<std::string, std::string>>& pairs,
                       std::map<std::string, std::string>& into) {
  // try_emplace leaves an existing key alone: the pairs (a, 1), (a, 2) give a the value 1, as
  // would an entry already in the map.
  for (const auto& [key, value] : pairs) into.try_emplace(key, value);
}

AgentHost::Packages AgentHost::defaultPackages(const PackagesModel& model) {
  Packages packages;
  std::vector<std::pair<std::string, std::string>> versions;
  for (const auto& pack : model.installed.get()) versions.emplace_back(pack.id, pack.version);
  mergeKeepingFirst(versions, packages.installed);
  for (const auto& result : model.results.get())
    if (!result.index) packages.unavailable.push_back(result.source.url);
  packages.catalog = model.catalogEntries();
  return packages;
}

MCPTool::Result AgentHost::searchPackages(const Request& request) {
  // The application always feeds it; a host made without the packages
  // model has no catalogue, and an empty answer would read as "no such pack".
  if (!services_.packages)
    return std::unexpected(
        MCPTool::Failure{MCPToolError{"No package index is loaded here, so packs can't be searched."}});
  const auto packages = services_.packages();
  return checkedResult(AgentSummary::answerJson(AgentSummary::packageSearch(
      packages.catalog, ToolArguments(request.arguments).text("query"), packages.installed, packages.unavailable)));
}

}  // namespace quarnel
