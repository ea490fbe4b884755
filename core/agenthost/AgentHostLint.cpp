// lint: Verilator over the project's saved sources, or a testbench as the
// top, run off the main thread within a time limit.

#include "agenthost/AgentHost.hpp"

#include "answers/AnswerEncoding.hpp"
#include "answers/LintSummary.hpp"
#include "support/QuotedName.hpp"
#include "support/RelativePath.hpp"
#include "design/VerilogStructure.hpp"
#include "mcp/ToolArguments.hpp"
#include "simulation/LintPlan.hpp"
#include "support/ReadableFile.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// A testbench is a source file; anything larger is not one.
constexpr std::int64_t testbenchByteLimit = 16 << 20;

// The file as a path below the project folder, and the name of the module that serves as top.
struct Testbench {
  std::string path;
  std::string module;
};

// Confined as every file an agent names: after its links are resolved the
// testbench lies inside the project, and it is a regular file.
std::expected<Testbench, MCPToolError> readTestbench(const fs::path& folder, const std::string& argument,
                                                     const fs::path& home) {
  // Each failure comes back as a message ready for the agent. Success needs an argument that isn't
  // empty, a readable file within the limit and at least one declared module.
  if (argument.empty()) return std::unexpected(MCPToolError{"\"testbench\" is empty: name one, e.g. sim/counter_tb.v."});
  auto file = ReadableFile::openArgument(folder, argument, testbenchByteLimit, home);
  // A failure to open is carried over as the failure to read, so one check below covers both.
  auto text = file ? file->read(testbenchByteLimit) : std::unexpected(file.error());
  if (!text) return std::unexpected(MCPToolError{text.error().message()});
  const auto structure = VerilogStructure::parseText(std::string_view(*text));
  if (structure.modules.empty()) return std::unexpected(MCPToolError{shownPath(argument) + " declares no module."});
  // The first module of the file becomes the top, so a file with counter_tb before a helper module
  // lints counter_tb. The path is taken from the opened file's identity, not from the argument as
  // typed, which may be relative to home or lead through a link.
  return Testbench{relativePathUnderRoot(file->identity().path, folder), structure.modules.front().name};
}

}  // namespace

// Gathers everything the run needs as values, hands the slow work to runAside and parses the log
// afterwards. Missing tools, unreadable files and a bad testbench are answered here, before a run
// is started.
void AgentHost::lint(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  // Verilator reads the files on disk, so the text still in the editor has to be saved first. This
  // also comes ahead of the copy of the project file.
  if (auto context = target->context()) context->flushAutosave();
  // A copy, since the window may change the project while the lint is running.
  const ProjectFile file = target->projectFile();
  const auto resolver = services_.makeResolver();
  const auto resolution = resolver.resolve("verilator");
  if (!resolution.tool)
    return done(std::unexpected(toolFailure("Verilator isn't installed. It comes with the managed OSS CAD Suite: "
                                            "install the toolchain in Quarnel (Settings \u25B8 Toolchains).")));
  const auto folder = file.file.url.parent_path();
  auto files = ProjectLayout::files(file.project, folder);
  if (!files)
    return done(std::unexpected(toolFailure("The project's source files couldn't be listed: " + files.error().message())));
  using Role = ProjectLayout::RefusedFile::Role;
  // A refused source or header would make the lint speak about an incomplete design, so the call
  // stops. Refused files of other roles don't matter here.
  if (const auto refused = files->refusal({Role::source, Role::header}))
    return done(std::unexpected(toolFailure(*refused)));
  const ToolArguments arguments(request.arguments);
  std::optional<Testbench> testbench;
  // A missing argument lints the project's own top. An empty text is different: readTestbench
  // refuses it.
  if (const auto argument = arguments.text("testbench")) {
    auto read = readTestbench(folder, *argument, services_.home);
    if (!read) return done(std::unexpected(MCPTool::Failure{read.error()}));
    testbench = std::move(*read);
  }
  // The argument wins over the project's setting in both directions, so an explicit false turns
  // strict off for this run alone.
  const bool strict = arguments.flag("strict").value_or(file.project.flow.lint.strict);
  const auto executable = resolution.tool->path;
  const auto cells = LintPlan::cellLibraryFolder(resolver, executable);
  // Relative paths suit the run, which is given the project folder to work with.
  const auto sources = relativePathsUnderRoot(files->sources, folder);
  // The lambda copies what it uses and is mutable so that done can be moved on into the function
  // it returns. The job itself doesn't answer; that is left to the returned function.
  runAside(request.stop, [=, limit = services_.lintLimit, project = file.project, includes = files->includeDirectories,
                          done = std::move(done)](std::stop_token stop) mutable -> std::function<void()> {
    // Asked before the plan is made, because the plan depends on the version. The stop token is
    // handed to this query and to the run.
    const auto version = LintPlan::verilatorVersion(executable, stop);
    const auto plan = LintPlan::make(
        sources, includes, project.top, project.target.family, project.target.device, {},
        testbench ? std::optional(testbench->path) : std::nullopt, testbench ? testbench->module : "",
        cells, strict, version);
    auto result = plan.run(executable, folder, limit, stop);
    return [result = std::move(result), plan, strict, testbench, done = std::move(done)] {
      // The result has two layers: an error means that Verilator couldn't run, and an empty value
      // means that the run was stopped or reached its limit. Only past both is there a log to
      // parse. Findings in it are a successful answer, not a failure of the tool.
      if (!result) return done(std::unexpected(toolFailure("Verilator couldn't run: " + result.error().message())));
      if (!*result) return done(std::unexpected(toolFailure("The lint was stopped (cancelled or over its time limit).")));
      const auto findings = VerilatorLogParser::findings(**result, plan.pathMap, strict);
      done(checkedResult(AgentSummary::answerJson(AgentSummary::lintSummary(
          findings, strict, testbench ? std::optional(testbench->path) : std::nullopt))));
    };
  });
}

}  // namespace quarnel
