// Preparation of a build: the project's files, the instrumentation and the
// plan. Nothing is written here, so a refused build leaves no trace.

#include "build/BuildController.hpp"
#include "build/RelativePath.hpp"
#include "design/ModuleIndex.hpp"
#include "project/ProjectLayout.hpp"
#include "support/Files.hpp"

namespace quarnel {

namespace {

// Keeps one text per path in the same order; a file that can't be read becomes an empty text
// instead of stopping the build.
std::vector<std::string> readTexts(const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> texts;
  for (const auto& file : files) texts.push_back(readFile(file).value_or(""));
  return texts;
}

/// Whether the constraint files state a clock frequency that the project's
/// own frequency must replace.
bool constraintFrequenciesDiffer(const Project& project, const DeviceDatabase& database,
                                 const std::vector<std::filesystem::path>& constraints) {
  const auto frequency = project.flow.nextpnr.freqMHz;
  const auto* family = database.familyWithID(project.target.family);
  // The family decides the constraint syntax, so without it, or without a project frequency, there
  // is nothing to compare.
  if (!frequency || !family) return false;
  const auto texts = readTexts(constraints);
  // Tries the rewrite on the texts in memory and only compares the outcome; the files on disk stay
  // as they are.
  return BuildPlan::rewriteClockFrequency(texts, family->constraintFormat, *frequency) != texts;
}

std::vector<std::string> relativePaths(const std::vector<std::filesystem::path>& files,
                                       const std::filesystem::path& folder) {
  std::vector<std::string> paths;
  for (const auto& file : files) paths.push_back(relativePathUnderRoot(file, folder));
  return paths;
}

}  // namespace

// Works in stages and returns at the first failure: files, instruments, part, then plan. The
// module index built from the sources serves both the instruments and the port check of the top.
std::expected<BuildController::Prepared, BuildController::Failure> BuildController::prepare(
    const Request& request) const {
  const auto& project = request.project.project;
  const auto folder = request.project.file.url.parent_path();
  const auto files = ProjectLayout::files(project, folder);
  if (!files) return std::unexpected(Failure{Failure::Files{files.error().message()}});
  const auto index = ModuleIndex::indexFile(files->sources);

  Prepared prepared;
  // An instrument needs the request, a project entry and that entry's enabled flag; the entry is
  // tested before it is dereferenced.
  const bool wantAnalyzer = request.logicAnalyzer && project.logicAnalyzer && project.logicAnalyzer->enabled;
  const bool wantInputs = request.virtualInputs && project.virtualInputs && project.virtualInputs->enabled;
  // With neither instrument wanted, the instrumented member keeps its default and goes into the
  // plan's inputs like that.
  if (wantAnalyzer || wantInputs) {
    auto instrumented = InstrumentedBuild::make(project.top, index, wantAnalyzer, wantInputs, request.instruments);
    if (!instrumented) return std::unexpected(Failure{Failure::Instruments{instrumented.error()}});
    prepared.instrumented = std::move(*instrumented);
  }

  const auto part = openXC7Part(project);
  if (!part) return std::unexpected(part.error());

  FlowBuilder::Inputs inputs;
  inputs.project = project;
  // Sources and constraints are made relative to the folder of the project file, while the include
  // directories below are passed on as they were found.
  inputs.sources = relativePaths(files->sources, folder);
  inputs.constraints = relativePaths(files->constraints, folder);
  // Copied rather than moved, because the caller receives it in the result next to the plan.
  inputs.instrumented = prepared.instrumented;
  inputs.includeDirectories = files->includeDirectories;
  inputs.partLocation = *part;
  // Looks at the project's own top, even when an instrument wrapper is built around it.
  inputs.topMayHaveInout = FlowBuilder::topMayHaveInout(index.ports(project.top));
  inputs.constraintsMentionClock = constraintFrequenciesDiffer(project, database, files->constraints);
  // A yosys that can't be resolved isn't a failure at this point: the probe is skipped and the
  // input keeps its default.
  if (const auto yosys = resolver.resolve("yosys", project.toolchain); yosys.tool)
    inputs.yosysWritesScopeInfo = FlowBuilder::yosysWritesScopeInfo(yosys.tool->path);
  auto plan = FlowBuilder::plan(inputs, database);
  if (!plan) return std::unexpected(Failure{Failure::Plan{plan.error()}});
  prepared.plan = std::move(*plan);
  return prepared;
}

}  // namespace quarnel
