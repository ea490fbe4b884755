// Lint while typing: Verilator over the project's sources with the
// editor's unsaved text in place of its file. A slow run takes linting off
// the typing path until a later run is fast again.
#include "workspace/WorkspaceModel.hpp"

#include "support/RelativePath.hpp"
#include "simulation/LintPlan.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"

#include <chrono>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

struct LintRun {
  std::optional<std::vector<BuildDiagnostic>> findings;  ///< none: failed, stopped or over its time
  std::chrono::steady_clock::duration elapsed{};
};

}  // namespace

void WorkspaceModel::applyLintResult(std::vector<BuildDiagnostic> findings, std::optional<LintedText> linted) {
  lintedText = std::move(linted);
  lintDiagnostics.set(std::move(findings));
  refreshDesign();
}

void WorkspaceModel::runLint() {
  const std::uint64_t generation = ++lintGeneration_;
  const auto resolver = makeResolver();
  const auto resolution = resolver.resolve("verilator");
  if (!project.get() || !projectFiles.get() || !resolution.tool) return applyLintResult({}, std::nullopt);
  const auto cells = LintPlan::cellLibraryFolder(resolver, resolution.tool->path);
  const auto& loaded = project->value();
  const Path folder = loaded.file.url.parent_path();
  const auto& files = projectFiles->value();

  std::map<std::string, std::string> overlays;
  std::optional<std::string> testbench;
  std::string testbenchTop;
  std::optional<LintedText> linted;
  if (const auto& open = document.get()) {
    const std::string openPath = canonicalPath(open->url);
    const auto same = [&](const Path& file) { return canonicalPath(file) == openPath; };
    const auto source = std::ranges::find_if(files.sources, same);
    const auto bench = std::ranges::find_if(files.testbenches, same);
    if (source != files.sources.end() || bench != files.testbenches.end()) {
      const std::string relative = relativePathUnderRoot(open->url, folder);
      std::string text = open->bridge->text();
      if (open->bridge->isDirty()) overlays.emplace(relative, text);
      if (source == files.sources.end()) {
        const auto structure = VerilogStructure::parseText(std::string_view(text));
        if (!structure.modules.empty()) {
          testbench = relative;
          testbenchTop = structure.modules.front().name;
        }
      }
      linted = LintedText{openPath, std::move(text)};
    }
  }
  const auto task = lintTask;
  inBackground(
      [executable = resolution.tool->path, folder, sources = relativePathsUnderRoot(files.sources, folder),
       includes = files.includeDirectories, project = loaded.project, overlays = std::move(overlays), testbench, cells,
       testbenchTop, limit = lintTimeLimit, cancelled = task ? task->token() : std::stop_token(),
       trustedInputs = trustedBuildInputs()](std::stop_token stop) {
        // The window closing and a newer run both end this one.
        std::stop_source either;
        const std::stop_callback byWindow(stop, [&] { either.request_stop(); });
        const std::stop_callback byNewer(cancelled, [&] { either.request_stop(); });
        const auto started = std::chrono::steady_clock::now();
        const auto version = LintPlan::verilatorVersion(executable, either.get_token());
        const auto plan = LintPlan::make(sources, includes, project.top, project.target.family, project.target.device,
                                         overlays, testbench, testbenchTop, cells,
                                         project.flow.lint.strict, version);
        LintRun run;
        const auto result = plan.run(executable, folder, limit, either.get_token(), trustedInputs);
        if (result && *result) run.findings = VerilatorLogParser::findings(**result, plan.pathMap, project.flow.lint.strict);
        // A link out of the project where lint writes its files is the one
        // failure the user can mend: said, where other failures stay quiet.
        if (const auto* file = result ? nullptr : std::get_if<FileError>(&result.error().value);
            file && FolderBoundary::leadsOut(file->code))
          run.findings = std::vector<BuildDiagnostic>{{.severity = BuildDiagnostic::Severity::warning,
                                                       .message = "Lint didn't run: " + file->message(),
                                                       .tool = "Verilator"}};
        run.elapsed = std::chrono::steady_clock::now() - started;
        return run;
      },
      [generation, task, linted = std::move(linted)](WorkspaceModel& self, LintRun run) mutable {
        // A run that failed, timed out or was superseded changes nothing.
        if (!run.findings || generation != self.lintGeneration_ || (task && task->isCancelled())) return;
        self.lintsOnlyOnSave.set(run.elapsed > self.lintSlowLimit.get());
        self.applyLintResult(std::move(*run.findings), std::move(linted));
      });
}

}  // namespace quarnel
