#pragma once

#include "mcp/MCPTool.hpp"

#include <string_view>
#include <vector>

namespace quarnel {

/// The ordered tools of a server; the order is that of tools/list.
class MCPToolRegistry {
 public:
  MCPToolRegistry() = default;
  explicit MCPToolRegistry(std::vector<MCPTool> tools);

  /// Of two records with one name the later replaces the earlier in place.
  void insert(MCPTool tool);
  const MCPTool* tool(std::string_view name) const;
  const std::vector<MCPTool>& tools() const { return tools_; }

 private:
  std::vector<MCPTool> tools_;
};

}  // namespace quarnel
