/*
 * Produces JSON that names the bridge as a stdio MCP server, either as a complete inline document
 * or merged into a project's existing text. Both forms share one entry builder, and nothing is
 * written to disk here.
 */
#include "agent/MCPConfig.hpp"

#include "support/JsonText.hpp"

namespace quarnel {

namespace {

Json serverEntry(const std::filesystem::path& bridge) {
  return Json{{"type", "stdio"}, {"command", bridge.string()}, {"args", Json::array()}};
}

}  // namespace

std::string MCPConfig::Failure::message() const {
  if (const auto* fileSystem = std::get_if<FileSystem>(&value))
    return ".mcp.json couldn't be written: " + fileSystem->message;
  return "The existing .mcp.json isn't a JSON object; it was left unchanged.";
}

std::string MCPConfig::bridgeJSON(const std::filesystem::path& bridge) {
  const Json document{{"mcpServers", Json{{std::string(serverName), serverEntry(bridge)}}}};
  return writeJsonText(document, JsonLayout::compact).value_or("");
}

std::expected<std::string, MCPConfig::Failure> MCPConfig::mergedProjectFile(const std::optional<std::string>& present,
                                                                            const std::filesystem::path& bridge) {
  Json document = Json::object();
  // An empty file counts as a missing one; any other text must parse to an object, or the merge
  // stops and the user's content stays as it is.
  if (present && !present->empty()) {
    auto parsed = parseJson(*present);
    if (!parsed || !parsed->is_object()) return std::unexpected(Failure{Failure::NotAnObject{}});
    document = std::move(*parsed);
  }
  Json servers = Json::object();
  // Starts from the servers already listed so that they survive; a "mcpServers" of another type is
  // replaced by a new object.
  if (auto found = document.find("mcpServers"); found != document.end() && found->is_object()) servers = *found;
  servers[std::string(serverName)] = serverEntry(bridge);
  servers.erase(std::string(formerServerName));
  document["mcpServers"] = std::move(servers);
  auto text = prettyJSONText(document);
  if (!text) return std::unexpected(Failure{Failure::NotAnObject{}});
  if (text->empty() || text->back() != '\n') *text += '\n';
  return *text;
}

}  // namespace quarnel
