#pragma once
// The npm packages pinned in tests/mcp/client (the official MCP TypeScript
// SDK and ajv), installed once into a build folder beside the client scripts.

#include <filesystem>

namespace quarnel::test {

/// Installs the packages when the lock file changed and copies the scripts;
/// false when node or npm is missing or the install failed.
bool prepareNodeClient(const std::filesystem::path& source, const std::filesystem::path& folder);

}  // namespace quarnel::test
