/*
 * Takes agent calls to the window's main thread and hands each to its handler, and answers the one
 * that describes a project. That answer is gathered in stages in one shared ProjectInfoParts: the
 * project, files, board and run history first, then the trust verdicts away from the window's
 * thread, then the tools and their versions. Tool versions come from running the tools on a probe
 * thread, with one cache on that thread and another for the main thread, so neither needs a lock.
 * Later stages hold the host weakly and answer with Cancelled if it has gone by then.
 */
#include "agenthost/AgentHost.hpp"

#include "answers/BoardAnswers.hpp"
#include "flow/RunHistory.hpp"
#include "project/RunTrust.hpp"
#include "tools/Runner.hpp"
#include "tools/Tool.hpp"
#include "tools/WriteWall.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// Nothing comes back for a tool that isn't known or has no version option. projectTools then lists
// the tool without a version and never runs it.
std::optional<std::string> probeArgument(std::string_view tool) {
  const auto known = toolNamed(tool);
  if (!known) return std::nullopt;
  const auto option = versionOption(*known);
  return option ? std::optional<std::string>(*option) : std::nullopt;
}

// Says where a resolved tool came from, as shown beside its name in the answer. The last branch
// takes whatever alternative the others leave, so a new kind of source would read as "PATH" until
// it gets a branch of its own.
std::string sourceText(const ToolResolver::Source& source) {
  using S = ToolResolver::Source;
  return std::visit(
      [](const auto& s) -> std::string {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, S::Managed>) return "managed " + s.version;
        else if constexpr (std::is_same_v<T, S::Component>) return s.packageId + " " + s.version;
        else if constexpr (std::is_same_v<T, S::Override>) return "override";
        else if constexpr (std::is_same_v<T, S::WellKnown>) return "system";
        else return "PATH";
      },
      source.value);
}

// The casts to unsigned char matter: std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The first meaningful line the tool prints, within the time limit; a
// probe that runs past it counts as no version.
std::string probeVersion(const fs::path& executable, const std::string& argument, std::chrono::milliseconds limit,
                         std::stop_token stop) {
  // Guards both buffers, since lines of the two streams may be delivered from different threads.
  std::mutex mutex;
  std::string out, err;
  Runner::Request request;
  request.executable = executable;
  request.arguments = {argument};
  request.timeout = limit;
  // Standard output and standard error are collected apart, so that lines of one can't come before
  // the other's by chance of timing.
  auto result = Runner::run(request, [&](const Runner::Line& line) {
    std::lock_guard guard(mutex);
    (line.stream == Runner::Stream::standardOutput ? out : err) += line.text + "\n";
  }, stop);
  // Start failure, timeout and cancellation all give the empty string, the same as output without
  // a version. Text printed before a timeout is thrown away.
  if (!result || result->timedOut || result->wasCancelled) return "";
  // Standard error is read only when standard output has no non-empty line, for tools that print
  // their version there. Only that one line is parsed; a version further down isn't looked for.
  auto line = Runner::firstNonEmptyLine(out);
  if (!line) line = Runner::firstNonEmptyLine(err);
  return line ? ToolResolver::parseVersion(*line).value_or("") : "";
}

}  // namespace

// Turns the gathered parts into the JSON answer. The inputs hold plain pointers into parts, null
// where an optional part is absent, so they are valid only while parts lives and must not be kept
// beyond this call.
Json AgentHost::projectInfoAnswer(const ProjectInfoParts& parts) {
  const AgentSummary::ProjectInfoInputs inputs{
      .files = parts.files ? &*parts.files : nullptr,
      .boardEntry = parts.board ? &*parts.board : nullptr,
      .database = parts.database,
      .tools = &parts.tools,
      .lastRun = parts.lastBuild ? &*parts.lastBuild : nullptr,
      .built = parts.lastSucceeded ? &*parts.lastSucceeded : nullptr,
      .untrusted = &parts.untrusted,
      .writeWall = parts.writeWall,
      .trusted = parts.trusted,
      .testbenchesTrusted = parts.testbenchesTrusted,
  };
  return encodeJson(AgentSummary::projectInfo(parts.project, parts.folder, inputs), DateStrategy::iso8601);
}

// Lists the tools the project's flow needs, in the order they are reported. Without a database or
// with an unknown family the list is empty, and even a configured programmer is left out.
std::vector<std::string> AgentHost::projectToolNames(const Project& project) const {
  const DeviceDatabase* database = services_.database;
  const FamilyDescriptor* family = database ? database->familyWithID(project.target.family) : nullptr;
  if (!family) return {};
  std::vector<std::string> names{"yosys", family->placeAndRouteTool, family->packTool};
  // A family whose own flow is openXC7 qualifies at once. A Vivado family qualifies only if the
  // project doesn't ask for another flow, names a package, the host can run openXC7 and the device
  // lists that package. An unset buildWith doesn't rule it out.
  const auto openXC7 = [&] {
    if (family->flow == BuildFlow::openXC7) return true;
    if (family->flow != BuildFlow::vivado) return false;
    const auto buildWith = project.flow.buildWith;
    // The package is tested here because the comparison further down dereferences it.
    if ((buildWith && buildWith != BuildFlow::openXC7) || !project.target.package || !database->hostRunsOpenXC7)
      return false;
    const DeviceEntry* device = database->deviceWithID(project.target.family, project.target.device);
    if (!device || !device->openXC7Packages) return false;
    // Packages are compared without regard to case, so a project that says "CPG236" matches a
    // listed "cpg236".
    return std::ranges::any_of(*device->openXC7Packages,
                               [&](const std::string& p) { return equalIgnoringCase(p, *project.target.package); });
  };
  // Replaces the whole list, since this flow has its own place-and-route tool and two packing
  // steps in place of the family's single ones.
  if (openXC7()) names = {"yosys", "nextpnr-xilinx", "fasm2frames", "xc7frames2bit"};
  // Added last, so that replacing the list above can't drop it.
  if (project.programmer) names.push_back(project.programmer->tool);
  return names;
}

// Resolution is quick and happens here; the probes run one after another
// on the probe thread, which remembers what it found, so that two calls
// asking at once still run each probe once.
void AgentHost::projectTools(const Project& project, std::function<void(std::vector<ToolInfo>)> done) {
  // Calls done directly when no tool needs a probe, otherwise from the main thread once the probes
  // have run. Callers must be ready for both. It reads the versions cache, which belongs to the
  // main thread.
  const ToolResolver resolver = services_.makeResolver();
  std::vector<ToolInfo> tools;
  std::vector<std::pair<std::size_t, fs::path>> unprobed;
  std::vector<std::string> arguments;
  for (const auto& name : projectToolNames(project)) {
    const auto resolution = resolver.resolve(name, project.toolchain);
    if (!resolution.tool) {
      // A tool that can't be resolved still gets an entry, so the answer shows what is missing.
      tools.push_back({name, std::nullopt, "not installed"});
      continue;
    }
    ToolInfo info{name, std::nullopt, sourceText(resolution.tool->source)};
    const auto& url = resolution.tool->path;
    // An empty remembered version means the probe found none. The tool is then listed without a
    // version and isn't probed again.
    if (auto known = versions.find(url); known != versions.end()) {
      if (!known->second.empty()) info.version = known->second;
    } else if (auto argument = probeArgument(name)) {
      // Remembers the index the tool is about to get: with two entries already in tools, the next
      // one is at 2. It must therefore come before the push_back below. The arguments list grows
      // in step, so entry i of both lists belongs to the same probe.
      unprobed.emplace_back(tools.size(), url);
      arguments.push_back(*argument);
    }
    tools.push_back(std::move(info));
  }
  if (unprobed.empty()) return done(std::move(tools));

  // The job holds the host only weakly but owns the rest of what it needs, so it can finish and
  // answer even after the host is gone.
  std::weak_ptr<AgentHost> weak = weak_from_this();
  probes_->post([weak, tools = std::move(tools), unprobed = std::move(unprobed), arguments = std::move(arguments),
                 probed = probed_, limit = services_.probeLimit, stop = stopProbes_.get_token(),
                 main = services_.mainThread, done = std::move(done)]() mutable {
    std::vector<std::pair<fs::path, std::string>> found;
    for (std::size_t i = 0; i < unprobed.size(); ++i) {
      const auto& url = unprobed[i].second;
      auto known = probed->find(url);
      // The cache is looked up again here, because an earlier job may have probed the same tool
      // after this one was queued. Failures are stored as empty strings and so aren't repeated
      // either.
      if (known == probed->end()) known = probed->emplace(url, probeVersion(url, arguments[i], limit, stop)).first;
      found.emplace_back(url, known->second);
      if (!known->second.empty()) tools[unprobed[i].first].version = known->second;
    }
    // Results go back to the main thread before they touch the host's versions. If the host has
    // gone, only that caching is skipped and done is still called.
    main->post([weak, tools = std::move(tools), found = std::move(found), done = std::move(done)]() mutable {
      if (auto host = weak.lock())
        for (auto& [url, version] : found) host->versions.emplace(url, version);
      done(std::move(tools));
    });
  });
}

// The parts sit behind a shared pointer because each stage is a separate callback that adds to the
// same object.
void AgentHost::projectInfo(const MCPToolContext& context, MCPTool::Completion done) {
  auto target = resolveProject(context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const ProjectFile& file = target->projectFile();
  auto parts = std::make_shared<ProjectInfoParts>();
  parts->project = file.project;
  parts->folder = file.file.url.parent_path();
  // Files that can't be listed leave this part unset; the call goes on and the answer is built
  // without them.
  if (auto files = ProjectLayout::files(parts->project, parts->folder)) parts->files = std::move(*files);
  if (parts->project.boardId && services_.board) parts->board = services_.board(*parts->project.boardId);
  parts->database = services_.database;
  parts->writeWall = WriteWall::enforced();
  auto runs = RunHistory::forProject(parts->folder).loadRuns();
  // Copied before the next line moves the front run out. The last successful run can be that same
  // front run, which would otherwise be copied after it had been emptied.
  if (const BuildRun* succeeded = BuildRun::lastSucceeded(runs)) parts->lastSucceeded = *succeeded;
  if (!runs.empty()) parts->lastBuild = std::move(runs.front());
  std::weak_ptr<AgentHost> weak = weak_from_this();
  // The trust reads the folder's Claude Code files: away from the window's thread.
  runAside({}, [weak, parts, store = services_.defaults, url = file.file.url,
                done = std::move(done)](std::stop_token) mutable -> std::function<void()> {
    // Must come before the two verdicts, which both take the list of untrusted settings. Build and
    // simulation are judged separately, so one can be trusted while the other isn't.
    parts->untrusted = ProjectTrust(store).untrustedSettings(url, parts->project);
    parts->trusted = RunTrust::judge(RunTrust::Run::build, parts->project, parts->untrusted);
    parts->testbenchesTrusted = RunTrust::judge(RunTrust::Run::simulation, parts->project, parts->untrusted);
    // The function returned here carries the next stage. The host is looked up inside it, not in
    // the work before it, since the host may go away while the trust is being read.
    return [weak, parts, done = std::move(done)]() mutable {
      auto host = weak.lock();
      if (!host) return done(std::unexpected(MCPTool::Failure{Cancelled{}}));
      host->projectTools(parts->project, [weak, parts, done = std::move(done)](std::vector<ToolInfo> tools) {
        // Locked anew, as the probes may have taken a while and the outer lock ended with its
        // callback.
        auto host = weak.lock();
        if (!host) return done(std::unexpected(MCPTool::Failure{Cancelled{}}));
        parts->tools = std::move(tools);
        done(makeToolResult(host->services_.describeProject(*parts)));
      });
    };
  });
}

// Every request is posted, even from the main thread, so done isn't called before perform returns.
// The request is moved into the job, and handlers get a reference that lasts only until they
// return: whatever they need later they must copy.
void AgentHost::perform(Request request, MCPTool::Completion done) {
  std::weak_ptr<AgentHost> weak = weak_from_this();
  services_.mainThread->post([weak, request = std::move(request), done = std::move(done)]() mutable {
    auto host = weak.lock();
    if (!host) return done(std::unexpected(MCPTool::Failure{Cancelled{}}));
    // There is no default case. An operation added without a case would fall out of the switch and
    // its caller would never be answered.
    switch (request.operation) {
      case Operation::projectInfo: return host->projectInfo(request.context, std::move(done));
      case Operation::runBuildTool: return host->runBuildTool(request, std::move(done));
      case Operation::simulate: return host->runSimulateTool(request, std::move(done));
      case Operation::programDevice: return host->runProgramDeviceTool(request, std::move(done));
      case Operation::designHierarchy: return host->designHierarchy(request, std::move(done));
      case Operation::pinCheck: return host->pinCheck(request, std::move(done));
      case Operation::pinAssign: return host->pinAssign(request, std::move(done));
      case Operation::pinStates: return host->pinStates(request, std::move(done));
      case Operation::serial: return host->serial(request, std::move(done));
      case Operation::hidInput: return host->hidInput(request, std::move(done));
      case Operation::configureVirtualInputs: return host->runVinConfigureTool(request, std::move(done));
      case Operation::setVirtualInputs: return host->runVinSetTool(request, std::move(done));
      case Operation::configureLogicAnalyzer: return host->runLAConfigureTool(request, std::move(done));
      case Operation::readLogicAnalyzer: return host->runLACaptureTool(request, request.arm, std::move(done));
      case Operation::hdmiCapture: return host->hdmiCapture(request, std::move(done));
      case Operation::hdmiAudio: return host->hdmiAudio(request, std::move(done));
      case Operation::compareBuilds: return host->runCompareBuildsTool(request, std::move(done));
      case Operation::lint: return host->lint(request, std::move(done));
      case Operation::addFiles: return host->addFiles(request, std::move(done));
      case Operation::addCore: return host->addCore(request, std::move(done));
      case Operation::schematicNetlist: return host->schematicNetlist(request, std::move(done));
      case Operation::clockSetup: return host->setUpClock(request, std::move(done));
      case Operation::fifoSetup: return host->setUpFifo(request, std::move(done));
      case Operation::filterSetup: return host->setUpFilter(request, std::move(done));
      case Operation::memorySetup: return host->setUpMemory(request, std::move(done));
      case Operation::imageROM: return host->setUpImageROM(request, std::move(done));
      case Operation::fontROM: return host->setUpFontROM(request, std::move(done));
      case Operation::seedSweep: return host->runSeedSweepTool(request, std::move(done));
      case Operation::waveformQuery: return host->runWaveformQueryTool(request, std::move(done));
      case Operation::waveformCompare: return host->runWaveformCompareTool(request, std::move(done));
      case Operation::toolchainChanges: return host->toolchainChanges(request, std::move(done));
      case Operation::openInEditor:
      case Operation::deviceInfo:
      case Operation::boardInfo:
      case Operation::readLog:
      case Operation::timingPaths:
      case Operation::searchPackages:
      // These operations have their result at once, so performNow computes it and done is called
      // in the same job.
      case Operation::searchLibrary: return done(host->performNow(request));
    }
  });
}

// Runs the operations that can answer without waiting, on the calling thread. It must cover each
// operation that perform passes on to it; one missing here gets the error at the end.
MCPTool::Result AgentHost::performNow(const Request& request) {
  switch (request.operation) {
    case Operation::openInEditor: return runOpenInEditorTool(request);
    case Operation::deviceInfo: return deviceInfo(request);
    case Operation::boardInfo: return boardInfo(request);
    case Operation::readLog: return runReadLogTool(request);
    case Operation::timingPaths: return runTimingPathsTool(request);
    case Operation::searchPackages: return searchPackages(request);
    case Operation::searchLibrary: return searchLibrary(request);
    default: break;
  }
  // The other tools wait for the window or a child process: only perform() runs them.
  return std::unexpected(MCPTool::Failure{MCPToolError{"This tool answers only through a call that waits for it."}});
}

std::vector<AgentOperations::BoardListEntry> AgentHost::boardList() {
  // The provider may be unset or may return null; both give an empty list, not an error.
  const auto library = services_.boards ? services_.boards() : nullptr;
  return library ? AgentSummary::boardList(library->entries) : std::vector<BoardListEntry>{};
}

}  // namespace quarnel
