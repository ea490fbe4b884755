// open_in_editor: an agent points the user at a place in a project file.
// Only regular files inside the project, after every link is resolved, are
// shown.

#include "agenthost/AgentHost.hpp"

#include "support/RelativePath.hpp"
#include "mcp/ToolArguments.hpp"
#include "support/ReadableFile.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <algorithm>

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
  const auto written = arguments.nonEmptyText("file");
  if (!written) return fail("\"file\" is missing.");
  // Opened here without waiting: the window would wait on a FIFO for good.
  // The largest file an agent points at is a waveform its tools read.
  const auto opened = ReadableFile::openArgument(folder, *written, agentWaveformLimit, services_.home);
  if (!opened) return fail(opened.error().message());
  const fs::path path = opened->identity().path;
  const auto asked = arguments.integer("line");
  // The editor stays where it was for a line the file doesn't have: the
  // nearest line is shown, and the answer says which.
  auto line = asked;
  if (line) {
    const auto text = opened->read(agentWaveformLimit);
    const std::int64_t last = text ? std::ranges::count(*text, '\n') + 1 : *line;
    line = std::clamp<std::int64_t>(*line, 1, std::max<std::int64_t>(last, 1));
  }
  const fs::path relative = relativePathUnderRoot(path, folder);
  const auto shown = model->selection.get();
  model->revealInEditor(relative.is_absolute() ? relative : model->rootURL / relative, line);
  // A file the editor refuses (too large for text, no text at all) isn't
  // shown: the user keeps what they had.
  if (const auto refused = model->openError.get()) {
    model->select(shown);
    return fail(*written + ": " + *refused);
  }
  const std::string where = line ? " at line " + std::to_string(*line) : "";
  const std::string missing = line != asked ? " (it has no line " + std::to_string(*asked) + ")" : "";
  return MCPToolOutput{"Opened " + *written + where + " in Quarnel" + missing + ".", std::nullopt, {}};
}

}  // namespace quarnel
