// open_in_editor: an agent points the user at a place in a project file.
// Only regular files inside the project, after every link is resolved, are
// shown.

#include "agenthost/AgentHost.hpp"

#include "support/RelativePath.hpp"
#include "mcp/ToolArguments.hpp"
#include "support/ReadableFile.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

namespace quarnel {

namespace fs = std::filesystem;

MCPTool::Result AgentHost::runOpenInEditorTool(const Request& request) {
  const auto fail = [](std::string message) {
    return std::unexpected(MCPTool::Failure{MCPToolError{std::move(message)}});
  };
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return std::unexpected(MCPTool::Failure{target.error()});
  const auto model = target->context();
  if (!model) return fail(std::string(notOpenText));
  const ToolArguments arguments(request.arguments);
  const auto folder = target->projectFile().file.url.parent_path();
  const auto file = arguments.file("file", folder);
  if (!file) return fail("\"file\" is missing.");
  const std::string written = *arguments.text("file");
  const std::string path = normalisedPath(*file), root = normalisedPath(folder);
  if (!path.starts_with(root == "/" ? root : root + "/") || path == root)
    return fail(written + " isn't inside the project.");
  std::error_code error;
  if (!fs::exists(path, error)) return fail(written + " doesn't exist.");
  // Opened here without waiting: the window would wait on a FIFO for good.
  if (auto opened = ReadableFile::open(path, written); !opened) return fail(opened.error().message());
  const auto line = arguments.integer("line");
  const fs::path relative = relativePathUnderRoot(path, folder);
  model->revealInEditor(relative.is_absolute() ? relative : model->rootURL / relative, line);
  const std::string where = line ? " at line " + std::to_string(*line) : "";
  return MCPToolOutput{"Opened " + written + where + " in Quarnel.", std::nullopt, {}};
}

}  // namespace quarnel
