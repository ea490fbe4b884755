/*
 * Turns an answer into a tool's output: a copy has its non-finite numbers nulled, is written as
 * compact text and parsed again, so that the text sent and the structured value come from the same
 * parsed data.
 */
#include "agenthost/AgentHost.hpp"

#include "support/JsonText.hpp"

#include <cmath>

namespace quarnel {

namespace {

// A number with no JSON form would otherwise cost the whole answer.
void nullingNonFinite(Json& value) {
  if (value.is_number_float() && !std::isfinite(value.get<double>())) {
    value = nullptr;
  } else if (value.is_structured()) {
    for (auto& member : value) nullingNonFinite(member);
  }
}

}  // namespace

std::string AgentHost::encodeResult(const Json& answer) {
  Json safe = answer;
  nullingNonFinite(safe);
  // An answer that can't be written becomes the JSON text null.
  return writeJsonText(safe, JsonLayout::compact).value_or("null");
}

MCPToolOutput AgentHost::makeToolResult(const Json& answer) {
  const std::string text = encodeResult(answer);
  auto decoded = JSONValue::parse(text);
  // Text that doesn't parse back still goes out, without a structured value.
  if (!decoded) return MCPToolOutput{text, std::nullopt, {}};
  auto canonical = decoded->encodedData();
  return MCPToolOutput{std::move(canonical), std::move(*decoded), {}};
}

MCPTool::Result AgentHost::checkedResult(std::expected<Json, JsonWriteError> answer) {
  if (!answer) return std::unexpected(MCPTool::Failure{MCPTool::Failure::Unexpected{answer.error().message()}});
  return makeToolResult(*answer);
}

}  // namespace quarnel
