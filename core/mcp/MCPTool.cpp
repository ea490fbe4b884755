/*
 * Gives a tool its two outward forms: the sentence a failed call is answered with and the entry
 * that tools/list shows, from which the handler is left out.
 */
#include "mcp/MCPTool.hpp"

namespace quarnel {

// MCPServer::toolResult sends this text to the agent as it stands, the description of an
// unexpected exception included.
std::string MCPTool::Failure::message() const {
  return std::visit(Overloaded{[](const MCPToolError& e) { return e.message; },
                               [](const Cancelled&) { return std::string("The tool call was cancelled."); },
                               [](const Unexpected& e) { return e.description; }},
                    reason);
}

JSONValue MCPTool::listEntry() const {
  // A read-only tool is idempotent; no tool reaches beyond this computer.
  return JSONValue::object({
      {"name", name},
      {"title", title},
      {"description", description},
      {"inputSchema", inputSchema},
      {"annotations", JSONValue::object({{"title", title},
                                         {"readOnlyHint", readOnly},
                                         {"destructiveHint", destructive},
                                         {"idempotentHint", readOnly},
                                         {"openWorldHint", false}})},
  });
}

}  // namespace quarnel
