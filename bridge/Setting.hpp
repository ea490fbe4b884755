#pragma once
// The bridge's settings from its environment. Each is QUARNEL_MCP_<NAME>;
// the same setting under the bridge's former prefix, VINTROP_MCP_, is still
// read so that agents configured with it keep working, and the new name wins.

#include <string_view>

namespace quarnel::bridge {

/// The value of QUARNEL_MCP_<name>, else of VINTROP_MCP_<name>, else null.
const char* setting(std::string_view name);

}  // namespace quarnel::bridge
