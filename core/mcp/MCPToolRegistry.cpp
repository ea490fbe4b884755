/*
 * Keeps the tools in one vector searched from the front, so listing order and lookup share a
 * single store.
 */
#include "mcp/MCPToolRegistry.hpp"

namespace quarnel {

MCPToolRegistry::MCPToolRegistry(std::vector<MCPTool> tools) {
  for (auto& tool : tools) insert(std::move(tool));
}

void MCPToolRegistry::insert(MCPTool tool) {
  for (auto& existing : tools_)
    if (existing.name == tool.name) {
      existing = std::move(tool);
      return;
    }
  tools_.push_back(std::move(tool));
}

// A later insert may move the vector's elements and leave this pointer dangling.
const MCPTool* MCPToolRegistry::tool(std::string_view name) const {
  for (const auto& tool : tools_)
    if (tool.name == name) return &tool;
  return nullptr;
}

}  // namespace quarnel
