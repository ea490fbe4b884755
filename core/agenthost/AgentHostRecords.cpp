// compare_builds, read_log and timing_paths: what the project's stored
// build and simulation records say, read without building anything.

#include "agenthost/AgentHost.hpp"

#include "answers/AnswerEncoding.hpp"
#include "answers/BuildComparisonAnswer.hpp"
#include "answers/LogPage.hpp"
#include "answers/TimingPaths.hpp"
#include "flow/BuildComparison.hpp"
#include "flow/RunHistory.hpp"
#include "mcp/ToolArguments.hpp"
#include "simulation/SimulationHistory.hpp"
#include "support/Date.hpp"
#include "support/QuotedName.hpp"
#include "support/ReadableFile.hpp"
#include "support/TextCompare.hpp"

#include <algorithm>
#include <memory>
#include <optional>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// The text comes from the table jsonNames gives for this enum. A value the table lacks yields an
// empty string, not an error.
std::string statusText(BuildReport::Status status) {
  for (const auto& [value, name] : jsonNames(status))
    if (value == status) return std::string(name);
  return {};
}

// Same lookup as statusText, for phases. runReadLogTool uses it to list the phases a run did have.
std::string phaseText(BuildReport::Phase phase) {
  for (const auto& [value, name] : jsonNames(phase))
    if (value == phase) return std::string(name);
  return {};
}

// A run id as the agent has it: whole, or its first 8 characters or more,
// as compare_builds and its list of recent builds write them.
bool namesRun(const std::string& lowerId, const std::string& wanted) {
  // Both sides must already be lower case, since the comparison is exact; callers pass `wanted`
  // through asciiLower. With the id 3f2a91c07b, "3f2a91c0" matches but "3f2a91c" doesn't, being 7
  // characters and not the whole id.
  return lowerId == wanted || (wanted.size() >= 8 && lowerId.starts_with(wanted));
}

// Spellings are matched exactly, case included. runReadLogTool asks this before buildPhaseNamed,
// which knows no simulation phase.
bool isSimulationPhase(std::string_view text) { return text == "simulation" || text == "simulate" || text == "sim"; }

// The largest log read_log pages through.
constexpr std::int64_t logByteLimit = std::int64_t(1) << 30;

// The lines of a log, read a piece at a time: the whole log is never held,
// and the one buffer stays in the processor's cache.
std::optional<AgentSummary::LogLines> indexLog(const ReadableFile& file) {
  constexpr std::size_t pieceBytes = std::size_t(1) << 20;
  // Left uninitialised on purpose: readAt fills it, and the scanner is handed just the `*read`
  // bytes that were filled.
  const auto buffer = std::make_unique_for_overwrite<char[]>(pieceBytes);
  AgentSummary::LogLines::Scanner scanner;
  std::uint64_t at = 0;
  for (;;) {
    const auto read = file.readAt(at, {buffer.get(), pieceBytes});
    if (!read) return std::nullopt;
    // A piece that comes back short marks the end of the log. A log of exactly 1 MiB fills the
    // first read, so it takes a second, shorter one to end the loop.
    const bool last = *read < pieceBytes;
    at = scanner.scan({buffer.get(), *read}, at, last);
    if (last) break;
    // logPageOf checks the size before calling, but a log may still be growing while it is read;
    // this bound keeps the loop from following it without end.
    if (at > std::uint64_t(logByteLimit)) return std::nullopt;
  }
  return std::move(scanner).finish(at);
}

// The newest run, or the one whose id `id` names; `kind` and `noneYet`
// word the history that lacks it.
std::expected<BuildRun, MCPToolError> runNamed(std::vector<BuildRun> runs, const std::optional<std::string>& id,
                                               std::string_view kind, std::string_view noneYet) {
  // Without an id the front of the list is taken, so `runs` must come newest first. The vector is
  // passed by value, which lets the chosen run be moved out instead of copied.
  if (!id) {
    if (runs.empty()) return std::unexpected(MCPToolError{std::string(noneYet)});
    return std::move(runs.front());
  }
  const auto wanted = asciiLower(*id);
  // If a short id fits several runs, the first in the list wins, that is the newest.
  for (auto& run : runs)
    if (namesRun(run.id.lowerText(), wanted)) return std::move(run);
  return std::unexpected(
      MCPToolError{"No " + std::string(kind) + " " + shownName(*id) + " in the project's history (it keeps the last 20)."});
}

}  // namespace

// The line index of the logs read lately: paging a log reads its lines
// once, then only the bytes of each page.
struct AgentHost::LogIndexes {
  static constexpr std::size_t kept = 4;
  // Ordered by last use, most recent first. Both find and add keep this order, and the eviction in
  // add relies on it.
  std::vector<std::pair<ReadableFile::Identity, std::shared_ptr<const AgentSummary::LogLines>>> entries;

  // Returns null when the log isn't indexed yet. A hit also counts as a use, so looking up changes
  // the order of the entries.
  std::shared_ptr<const AgentSummary::LogLines> find(const ReadableFile::Identity& identity) {
    const auto it = std::ranges::find(entries, identity, &decltype(entries)::value_type::first);
    if (it == entries.end()) return nullptr;
    // Moves the hit to the front and shifts those before it back by one: with A, B, C, D and a hit
    // on C, the order becomes C, A, B, D.
    std::rotate(entries.begin(), it, it + 1);
    // The shared pointer keeps the index alive for its caller even if a later add drops the entry.
    return entries.front().second;
  }
  // Doesn't look for an existing entry, so call it only after find returned null for the same
  // identity; otherwise a log would take up two places.
  void add(const ReadableFile::Identity& identity, std::shared_ptr<const AgentSummary::LogLines> lines) {
    entries.insert(entries.begin(), {identity, std::move(lines)});
    // The fifth entry pushes out the last one, the log that has gone unused the longest.
    if (entries.size() > kept) entries.pop_back();
  }
};

// Eight characters of the id are just enough for namesRun, so an agent can pass back what it reads
// here.
std::string AgentHost::describeBuild(const BuildRun& run) {
  return run.id.lowerText().substr(0, 8) + " (" + iso8601(run.started) + ", " + statusText(run.status()) + ")";
}

// Unlike runNamed, this leaves the list intact and returns a copy, because runCompareBuildsTool
// still needs `runs` afterwards to look for the build to compare with.
std::expected<BuildRun, MCPToolError> AgentHost::findBuild(const std::string& id, const std::vector<BuildRun>& runs) {
  const auto wanted = asciiLower(id);
  for (const auto& run : runs) {
    if (namesRun(run.id.lowerText(), wanted)) return run;
  }
  std::string recent;
  // At most ten builds are listed, fewer if the history is shorter. The comma goes before each
  // entry but the first.
  for (std::size_t i = 0; i < std::min<std::size_t>(runs.size(), 10); ++i)
    recent += (i ? ", " : "") + describeBuild(runs[i]);
  return std::unexpected(MCPToolError{"No build " + shownName(id) + " in the project's history (the last 20 are kept). Recent builds: " +
                                      recent + "."});
}

// The history is found by the project's folder, hence parent_path of the project file. It is
// loaded afresh on each call, so a run recorded since the last call is seen.
std::expected<BuildRun, MCPToolError> AgentHost::findRun(const std::optional<std::string>& id,
                                                         const ProjectFile& file) {
  return runNamed(RunHistory::forProject(file.file.url.parent_path()).loadRuns(), id, "run",
                  "The project hasn't been built yet; call synthesize or build first.");
}

// Programming runs are loaded through forProgramming, not the history findRun uses, so the newest
// run here is the newest programming, whatever was built since.
std::expected<BuildRun, MCPToolError> AgentHost::findProgramming(const std::optional<std::string>& id,
                                                                 const ProjectFile& file) {
  return runNamed(RunHistory::forProgramming(file.file.url.parent_path()).loadRuns(), id, "programming run",
                  "The board hasn't been programmed from this project yet; call program_device first.");
}

// Maps the accepted spellings, case included, to one phase; "synth" and "synthesize" both give
// synthesis. Any other text gives nullopt, which the caller turns into an error.
std::optional<BuildReport::Phase> AgentHost::buildPhaseNamed(std::string_view text) {
  using P = BuildReport::Phase;
  if (text == "synthesis" || text == "synth" || text == "synthesize") return P::synthesis;
  if (text == "place_and_route" || text == "placeAndRoute" || text == "pnr") return P::placeAndRoute;
  if (text == "pack" || text == "bitstream") return P::pack;
  if (text == "program") return P::program;
  return std::nullopt;
}

// The later build is settled first, because the default for the earlier one is derived from it.
// Each path through the method calls `done` exactly once.
void AgentHost::runCompareBuildsTool(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const auto runs = RunHistory::forProject(target->projectFile().file.url.parent_path()).loadRuns();
  if (runs.empty()) return done(std::unexpected(toolFailure("The project has no builds yet. Run build first.")));
  const ToolArguments arguments(request.arguments);
  const auto named = arguments.text("build");
  auto later = named ? findBuild(*named, runs) : std::expected<BuildRun, MCPToolError>(runs.front());
  if (!later) return done(std::unexpected(MCPTool::Failure{later.error()}));
  // Starts as an error only to have a value. Each branch below either replaces it with a build or
  // returns, so it can be dereferenced after them.
  std::expected<BuildRun, MCPToolError> earlier = std::unexpected(MCPToolError{});
  if (const auto with = arguments.text("with")) {
    earlier = findBuild(*with, runs);
    if (!earlier) return done(std::unexpected(MCPTool::Failure{earlier.error()}));
  } else if (const auto* previous = later->previousComparable(runs)) {
    earlier = *previous;
  } else {
    return done(std::unexpected(toolFailure(
        "There is no earlier build of the same part that got through place-and-route to compare with. Name one "
        "with \"with\", or build again after a change.")));
  }
  // Compares ids, not the arguments, since one build can be named in two ways: by its whole id and
  // by its first 8 characters.
  if (earlier->id == later->id)
    return done(std::unexpected(toolFailure("That's the same build twice: name two different builds.")));
  // Both builds are moved from here, so neither may be read after this line.
  const auto comparison = BuildComparison::make(std::move(*earlier), std::move(*later));
  done(checkedResult(AgentSummary::answerJson(AgentSummary::buildComparison(comparison))));
}

MCPTool::Result AgentHost::runTimingPathsTool(const Request& request) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return std::unexpected(MCPTool::Failure{target.error()});
  const ToolArguments arguments(request.arguments);
  const auto run = findRun(arguments.text("id"), target->projectFile());
  if (!run) return std::unexpected(MCPTool::Failure{run.error()});
  // Five paths unless "count" says otherwise, with 1 and timingPathLimit as the bounds.
  const auto paths = AgentSummary::timingPaths(*run, arguments.integer("count", 5, 1, AgentSummary::timingPathLimit));
  if (!paths)
    return std::unexpected(
        toolFailure("Run " + run->id.lowerText() + " has no timing results (place_and_route didn't finish)."));
  return checkedResult(AgentSummary::answerJson(*paths));
}

// Serves a page in one of two ways. With a filter the whole log is read, as any line may match;
// without one, just the bytes of the page are. Both share the line index cached in logIndexes_.
std::expected<AgentSummary::LogPage, MCPToolError> AgentHost::logPageOf(const fs::path& folder,
                                                                        const std::string& logPath,
                                                                        BuildReport::Phase phase,
                                                                        const ToolArguments& arguments,
                                                                        std::string_view unavailable) {
  const auto failed = [&](std::string message) { return std::unexpected(MCPToolError{std::move(message)}); };
  // The path comes from a record under build/.reports, which anyone may
  // have edited: it must not lead out of the project.
  auto file = ReadableFile::openInside(folder, logPath, logPath);
  if (!file) {
    // Only a path leading out of the project is reported in its own words; other failures to open
    // get the caller's `unavailable` sentence.
    if (std::holds_alternative<ReadableFile::Failure::Outside>(file.error().value)) return failed(file.error().message());
    return failed(std::string(unavailable));
  }
  const auto offset = arguments.integer("offset").value_or(0);
  const auto limit = arguments.integer("limit").value_or(100);
  const auto grep = arguments.text("grep");
  // Checked before any content is read. A log of exactly 1 GiB still passes.
  if (file->identity().size > logByteLimit) return failed(std::string(unavailable));
  // Created on first use, so a host that never pages a log holds no cache.
  if (!logIndexes_) logIndexes_ = std::make_shared<LogIndexes>();
  auto lines = logIndexes_->find(file->identity());
  // An empty "grep" counts as no filter and takes the cheaper route below.
  if (grep && !grep->empty()) {
    const auto text = file->read(logByteLimit);
    if (!text) return failed(std::string(unavailable));
    // The text is already in memory, so the index is split from it instead of reading the file
    // again with indexLog.
    if (!lines) {
      lines = std::make_shared<const AgentSummary::LogLines>(AgentSummary::LogLines::split(*text));
      logIndexes_->add(file->identity(), lines);
    }
    // The 0 says that `*text` starts at the first byte of the log; the unfiltered route passes
    // `first` there.
    return AgentSummary::logPage(*lines, *text, 0, phase, offset, limit, grep);
  }
  if (!lines) {
    auto indexed = indexLog(*file);
    if (!indexed) return failed(std::string(unavailable));
    lines = std::make_shared<const AgentSummary::LogLines>(std::move(*indexed));
    logIndexes_->add(file->identity(), lines);
  }
  // The range excludes `last`: a page from 4096 to 6144 is 2048 bytes long.
  const auto [first, last] = AgentSummary::pageBytes(*lines, offset, limit);
  const auto bytes = file->read(first, last);
  // Fewer bytes than the index promised mean the log no longer fits it, and the line positions
  // would point past the text.
  if (!bytes || bytes->size() != last - first) return failed(std::string(unavailable));
  return AgentSummary::logPage(*lines, *bytes, first, phase, offset, limit, grep);
}

MCPTool::Result AgentHost::runReadLogTool(const Request& request) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return std::unexpected(MCPTool::Failure{target.error()});
  const ProjectFile& file = target->projectFile();
  const auto folder = file.file.url.parent_path();
  const ToolArguments arguments(request.arguments);
  const auto phaseArgument = arguments.text("phase");
  const auto answer = [](std::expected<AgentSummary::LogPage, MCPToolError> page) -> MCPTool::Result {
    if (!page) return std::unexpected(MCPTool::Failure{page.error()});
    return checkedResult(AgentSummary::answerJson(*page));
  };
  // Simulations have a history of their own, so they are handled whole in this branch, before the
  // build phases are looked at.
  if (phaseArgument && isSimulationPhase(*phaseArgument)) {
    const auto runs = SimulationHistory::forProject(folder).load();
    const auto id = arguments.text("id");
    const auto wanted = asciiLower(id.value_or(""));
    // With no id, begin() is the first run, and in an empty history it equals end(). The one check
    // below thus covers both an unknown id and a project without simulations.
    const auto run =
        id ? std::ranges::find_if(runs, [&](const SimulationRun& r) { return namesRun(r.id.lowerText(), wanted); })
           : runs.begin();
    if (run == runs.end()) {
      if (id) return std::unexpected(toolFailure("No simulation " + shownName(*id) + " in the project's history (it keeps the last 20)."));
      return std::unexpected(toolFailure("The project hasn't been simulated yet; call simulate first."));
    }
    return answer(logPageOf(folder, run->logPath, BuildReport::Phase::simulation, arguments,
                            "The log of this simulation isn't available any more."));
  }
  // A missing phase and an unknown one both end as nullopt and get the same message. Past that
  // check `*phaseArgument` is sure to hold a value.
  const auto phase = phaseArgument ? buildPhaseNamed(*phaseArgument) : std::nullopt;
  if (!phase) return std::unexpected(toolFailure("\"phase\" must be synthesis, place_and_route, pack or simulation."));
  const auto run = *phase == BuildReport::Phase::program ? findProgramming(arguments.text("id"), file)
                                                         : findRun(arguments.text("id"), file);
  if (!run) return std::unexpected(MCPTool::Failure{run.error()});
  const auto report = run->reportForPhase(*phase);
  // A run may have stopped early or covered only some phases, so the answer names those it has, as
  // in "synthesis, pack".
  if (!report) {
    std::string ran;
    for (const auto& r : run->reports) ran += (ran.empty() ? "" : ", ") + phaseText(r.phase);
    return std::unexpected(toolFailure("Run " + run->id.lowerText() + " has no " + *phaseArgument + " phase (it ran: " +
                                       ran + ")."));
  }
  const std::string_view unavailable = "The log of this phase isn't available any more.";
  // A report without a log path gets the same sentence as one whose log can't be opened.
  if (!report->logPath) return std::unexpected(toolFailure(std::string(unavailable)));
  return answer(logPageOf(folder, *report->logPath, *phase, arguments, unavailable));
}

}  // namespace quarnel
