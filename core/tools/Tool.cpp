#include "tools/Tool.hpp"

#include "support/Json.hpp"

namespace quarnel {

std::string_view executableName(Tool tool) { return jsonName(tool); }

std::optional<Tool> toolNamed(std::string_view name) { return fromJsonName<Tool>(name); }

std::array<Tool, 18> allTools() {
  std::array<Tool, 18> tools{};
  std::size_t i = 0;
  for (const auto& [tool, name] : jsonNames(Tool{})) tools[i++] = tool;
  return tools;
}

}  // namespace quarnel
