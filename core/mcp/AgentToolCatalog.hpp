#pragma once
// The fixed list of tools the application serves to agents, with the
// helpers that write their argument schemas. Every handler hands its call
// to the agent operations; none checks arguments against the schema, the
// operations read what they need and say what they cannot use.

#include "mcp/AgentOperations.hpp"
#include "mcp/MCPTool.hpp"
#include "support/Executor.hpp"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

/// The 42 tools in the order tools/list shows them. Handlers of operations
/// that answer at once reach them through `mainThread`.
std::vector<MCPTool> agentToolCatalog(std::shared_ptr<AgentOperations> operations,
                                      std::shared_ptr<Executor> mainThread);

/// The object schema of a tool's arguments: additionalProperties false and
/// a required list only when something is required.
JSONValue toolInputSchema(std::vector<std::pair<std::string, JSONValue>> properties,
                          std::vector<std::string> required);
/// A property with exactly a type and a description.
JSONValue toolProperty(std::string_view type, std::string_view description);
/// The schema of the tools that take no arguments.
const JSONValue& emptyInputSchema();
/// The tools an agent session asks the user about the first time.
const std::set<std::string, std::less<>>& approvalRequiredTools();

/// The host of the changelog service that toolchain_changes reads (the
/// build setting QUARNEL_CHANGELOG_SITE).
std::string_view toolchainChangelogHost();

}  // namespace quarnel
