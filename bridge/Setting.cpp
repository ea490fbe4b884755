/*
 * Looks the name up under each prefix in turn; a variable set to an empty value still counts as
 * found.
 */
#include "bridge/Setting.hpp"

#include <cstdlib>
#include <string>

namespace quarnel::bridge {

const char* setting(std::string_view name) {
  for (const std::string_view prefix : {"QUARNEL_MCP_", "VINTROP_MCP_"})
    if (const char* value = std::getenv((std::string(prefix) + std::string(name)).c_str())) return value;
  return nullptr;
}

}  // namespace quarnel::bridge
