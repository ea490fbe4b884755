// waveform_query and waveform_compare: VCDs read through one cached parse,
// parsed and compared off the main thread.

#include "agenthost/AgentHost.hpp"

#include "answers/AnswerEncoding.hpp"
#include "answers/WaveformAnswers.hpp"
#include "answers/WaveformComparisonAnswer.hpp"
#include "flow/AgentSummary.hpp"
#include "flow/RunHistory.hpp"
#include "mcp/ToolArguments.hpp"
#include "simulation/SimulationHistory.hpp"
#include "simulation/VCDParser.hpp"
#include "support/QuotedName.hpp"
#include "workspace/WaveformDocument.hpp"

#include <algorithm>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view radixText = "\"radix\" must be hex, unsigned, signed, binary or ascii.";

// The radix a call names; none when absent, an error for an unknown text.
std::expected<std::optional<ValueFormat::Radix>, MCPToolError> radixOf(const ToolArguments& arguments) {
  const auto text = arguments.text("radix");
  if (!text) return std::nullopt;
  // The accepted words come from the same table of names as the enum's JSON form, and the match is
  // exact.
  for (const auto& [value, name] : jsonNames(ValueFormat::Radix{}))
    if (name == *text) return value;
  return std::unexpected(MCPToolError{std::string(radixText)});
}

// Empty texts are dropped, so [""] counts as naming no signal, which makes runWaveformQueryTool
// list the signals instead.
std::vector<std::string> namesOf(const ToolArguments& arguments) {
  auto names = arguments.texts("signals");
  std::erase(names, std::string());
  return names;
}

// A VCD named by the agent or by the project's records, opened only inside
// the project: a capture in build/.reports is inside.
std::expected<ReadableFile, MCPToolError> openVCD(const fs::path& folder, const std::string& path, const fs::path& home) {
  // The size limit here is the same one loadWaveform gives the parser.
  auto file = ReadableFile::openArgument(folder, path, AgentHost::agentWaveformLimit, home);
  if (!file) return std::unexpected(MCPToolError{file.error().message()});
  return std::move(*file);
}

// Rewords the failures that the agent can cure by passing other arguments and leaves the rest to
// message(). Cancellation is sorted out by the caller before it gets here.
std::string comparisonFailureText(const WaveformComparison::Failure& failure) {
  using F = WaveformComparison::Failure;
  if (const auto* missing = std::get_if<F::NoAlignmentSignal>(&failure.value))
    return missing->side + " has no signal " + shownName(missing->signal) + " to align on; pass alignOn or aNs/bNs.";
  if (const auto* never = std::get_if<F::ConditionNeverHolds>(&failure.value))
    return "In " + never->side + ", " + shownName(never->signal) + " never meets the alignment condition; pass alignOn or aNs/bNs.";
  if (std::holds_alternative<F::NothingToCompare>(failure.value))
    return "No signal of a has a counterpart of the same width in b (matched by name: a's path without its top "
           "scope as a suffix of b's).";
  return failure.message();
}

}  // namespace

// Takes the first run that has a waveform and skips those without, so the result being the latest
// rests on the order in which load() lists the runs.
std::optional<std::string> AgentHost::latestSimulationVCD(const fs::path& folder) {
  for (const auto& run : SimulationHistory::forProject(folder).load())
    if (run.vcd) return run.vcd;
  return std::nullopt;
}

std::optional<std::string> AgentHost::latestAnalyzerCapture(const fs::path& folder) {
  const auto captures = folder / "build" / ".reports" / "la";
  std::optional<std::string> newest;
  std::error_code error;
  // With an error_code a missing folder gives an empty range instead of an exception, so a project
  // without captures simply gets nullopt.
  for (const auto& entry : fs::directory_iterator(captures, error)) {
    const auto name = entry.path().filename().string();
    // Newest means greatest by name, compared as text, so the names have to sort in the order of
    // their captures: "capture-2.vcd" would win over "capture-10.vcd".
    if (name.starts_with("capture-") && name.ends_with(".vcd") && (!newest || name > *newest)) newest = name;
  }
  if (!newest) return std::nullopt;
  // Relative to the project folder, which is how openVCD takes it and how the path appears in
  // answers.
  return "build/.reports/la/" + *newest;
}

// Keeps one parsed waveform, matched by the identity of the opened file and not by its path, so a
// file replaced under the same name is told apart by that identity. On a hit `done` runs before
// this function returns; otherwise it runs after the parse, so callers must cope with both.
void AgentHost::loadWaveform(ReadableFile file, const std::string& path, std::stop_token stop,
                             std::function<void(std::expected<std::shared_ptr<const Waveform>, MCPToolError>)> done) {
  if (cachedWaveform && cachedWaveform->identity == file.identity()) return done(cachedWaveform->waveform);
  // The shared owner keeps the descriptor open until the parse is over; closing it sooner would
  // take away the /proc/self/fd entry the parser reads.
  auto opened = std::make_shared<ReadableFile>(std::move(file));
  runAside(stop, [weak = weak_from_this(), opened, path, done = std::move(done)](std::stop_token) mutable {
    // Parsed through the descriptor checked above, so the file read is the
    // regular file that was opened, whatever the path names by now.
    auto parsed = VCDParser::load("/proc/self/fd/" + std::to_string(opened->descriptor()), AgentHost::agentWaveformLimit);
    return std::function<void()>([weak, opened, path, parsed = std::move(parsed), done = std::move(done)]() mutable {
      // The message names the path the caller gave, not the descriptor's. A failed parse leaves
      // the cached waveform in place.
      if (!parsed) return done(std::unexpected(MCPToolError{path + ": " + WaveformDocument::loadFailureText(parsed.error())}));
      auto waveform = std::make_shared<const Waveform>(std::move(*parsed));
      // The cache is written here, in the returned function, and not in the parse itself. If the
      // host has gone, the waveform is still handed on, just not kept.
      if (auto host = weak.lock()) {
        // Replaces the one before, so comparing two different files leaves b in the cache. Whoever
        // still uses the old waveform holds it through its own shared_ptr.
        host->cachedWaveform = CachedWaveform{opened->identity(), waveform};
        ++host->waveformParses;
      }
      done(std::move(waveform));
    });
  });
}

// Reports why the file can't be opened or parsed, or else what the parsed waveform says it
// skipped. It goes through loadWaveform, so a query of the same file afterwards can reuse the
// parse.
void AgentHost::tellUnreadWaveform(const fs::path& folder, const std::string& path, std::stop_token stop,
                                   std::function<void(std::optional<std::string>)> done) {
  auto file = openVCD(folder, path, services_.home);
  if (!file) return done(file.error().message);
  loadWaveform(std::move(*file), path, std::move(stop), [done = std::move(done)](auto waveform) {
    if (!waveform) return done(waveform.error().message);
    done((*waveform)->skippedText());
  });
}

// Without signal names the answer lists the waveform's signals; with names it gives their values
// in the asked time range. The arguments are checked before the load, so a bad one doesn't cost a
// parse.
void AgentHost::runWaveformQueryTool(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const auto folder = target->projectFile().file.url.parent_path();
  const ToolArguments arguments(request.arguments);
  auto path = arguments.nonEmptyText("vcd");
  if (!path) path = latestSimulationVCD(folder);
  if (!path)
    return done(std::unexpected(toolFailure("No simulation has written a waveform yet. Call simulate with a testbench "
                                            "that calls $dumpfile and $dumpvars, or pass \"vcd\".")));
  auto file = openVCD(folder, *path, services_.home);
  if (!file) return done(std::unexpected(MCPTool::Failure{file.error()}));
  const auto names = namesOf(arguments);
  std::optional<ValueFormat::Radix> radix;
  // The radix matters only for values, so a wrong one doesn't fail a call that just lists the
  // signals.
  if (!names.empty()) {
    auto read = radixOf(arguments);
    if (!read) return done(std::unexpected(MCPTool::Failure{read.error()}));
    radix = *read;
  }
  std::optional<double> fromNs = arguments.number("fromNs"), toNs = arguments.number("toNs");
  // The cursor stays a text until ExactNs reads it, unlike fromNs and toNs, which pass through a
  // double and could lose digits.
  std::optional<ExactNs> cursor;
  if (const auto text = arguments.text("cursor")) {
    cursor = ExactNs::read(*text);
    if (!cursor)
      return done(std::unexpected(toolFailure("\"cursor\" must be a time in ns as an answer's nextCursor gives it, "
                                              "digits with at most one point (\"1.0000004\").")));
  }
  // A single time wins over the range and the cursor: atNs 50 asks for 50 to 50 whatever else was
  // passed. A malformed cursor has already been refused by then.
  if (const auto at = arguments.number("atNs")) {
    fromNs = toNs = at;
    cursor.reset();
  }
  const auto maxChanges = arguments.integer("maxChanges").value_or(100);
  const bool stats = arguments.isTrue("stats");
  loadWaveform(std::move(*file), *path, request.stop,
               [path = *path, names, radix, fromNs, toNs, cursor, maxChanges, stats, done = std::move(done)](auto waveform) {
                 if (!waveform) return done(std::unexpected(MCPTool::Failure{waveform.error()}));
                 if (names.empty())
                   return done(checkedResult(AgentSummary::answerJson(AgentSummary::waveformSignals(**waveform, path))));
                 done(checkedResult(AgentSummary::answerJson(AgentSummary::waveformQuery(
                     **waveform, path, names, fromNs, toNs, maxChanges, radix, stats, cursor))));
               });
}

// Opens both files, loads a and then b, and compares them aside. Each step starts in the callback
// of the one before, so an error of a is reported ahead of one of b.
void AgentHost::runWaveformCompareTool(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const auto folder = target->projectFile().file.url.parent_path();
  const ToolArguments arguments(request.arguments);
  // Either side, named by the agent or taken from the project's records,
  // is read only inside the project.
  const auto side = [&](const char* key, std::optional<std::string> fallback,
                        std::string_view none) -> std::expected<std::pair<std::string, std::shared_ptr<ReadableFile>>, MCPToolError> {
    auto path = arguments.nonEmptyText(key);
    if (!path) path = fallback;
    if (!path) return std::unexpected(MCPToolError{std::string(none)});
    auto file = openVCD(folder, *path, services_.home);
    if (!file) return std::unexpected(file.error());
    return std::pair{*path, std::make_shared<ReadableFile>(std::move(*file))};
  };
  // The records are searched only when the agent named no file, since the fallback would go
  // unused.
  const auto a = side("a", arguments.nonEmptyText("a") ? std::nullopt : latestAnalyzerCapture(folder),
                      "No logic analyzer capture yet; pass \"a\" (a VCD path).");
  if (!a) return done(std::unexpected(MCPTool::Failure{a.error()}));
  const auto b = side("b", arguments.nonEmptyText("b") ? std::nullopt : latestSimulationVCD(folder),
                      "No simulation has written a waveform yet; run simulate or pass \"b\".");
  if (!b) return done(std::unexpected(MCPTool::Failure{b.error()}));

  // Read now, refused only after the waveforms are loaded: the order of
  // the checks is the order of the call's steps.
  std::optional<WaveformComparison::Alignment> alignment;
  bool badAlignment = false;
  const auto aNs = arguments.number("aNs"), bNs = arguments.number("bNs");
  // Two times win over alignOn, which wins over the trigger of the latest analyzer run; without
  // any of them both sides align at 0. A lone aNs or bNs has no effect on the alignment.
  if (aNs && bNs) {
    alignment = WaveformComparison::Alignment{WaveformComparison::Alignment::Times{*aNs, *bNs}};
  } else if (const auto text = arguments.text("alignOn")) {
    alignment = AgentSummary::parseAlignOn(*text);
    // The alignment stays empty here, so the flag must be tested before anything dereferences it.
    badAlignment = !alignment;
  } else if (const auto trigger = AgentSummary::latestAnalyzerTrigger(RunHistory::forProject(folder))) {
    alignment = WaveformComparison::Alignment{
        WaveformComparison::Alignment::Condition{trigger->probe, trigger->condition, trigger->value}};
  } else {
    alignment = WaveformComparison::Alignment{WaveformComparison::Alignment::Times{0, 0}};
  }
  // Kept with its error, which is returned only once both waveforms are loaded, like that of
  // alignOn.
  const auto radix = radixOf(arguments);
  WaveformComparison::Request compare;
  compare.signals = namesOf(arguments);
  compare.alignment = alignment;
  compare.aStepNs = arguments.number("aStepNs");
  compare.bStepNs = arguments.number("bStepNs");
  compare.maxSamples = waveformCompareLimit;
  compare.refuseLonger = true;
  const auto stop = request.stop;
  std::weak_ptr<AgentHost> weak = weak_from_this();
  // Runs possibly long after this function has returned, so everything is captured by value. The
  // lambda is mutable because `done` is moved on from level to level.
  loadWaveform(std::move(*a->second), a->first, stop, [=, done = std::move(done)](auto waveformA) mutable {
    if (!waveformA) return done(std::unexpected(MCPTool::Failure{waveformA.error()}));
    auto host = weak.lock();
    if (!host) return done(std::unexpected(MCPTool::Failure{Cancelled{}}));
    host->loadWaveform(std::move(*b->second), b->first, stop, [=, done = std::move(done)](auto waveformB) mutable {
      if (!waveformB) return done(std::unexpected(MCPTool::Failure{waveformB.error()}));
      if (badAlignment)
        return done(std::unexpected(toolFailure("\"alignOn\" must look like \"count=300\", \"tick rising\", \"tick "
                                                "falling\", \"tick change\" or \"start\".")));
      if (!radix) return done(std::unexpected(MCPTool::Failure{radix.error()}));
      // Locked again instead of being kept from the step before, so a load under way doesn't hold
      // the host alive.
      auto host = weak.lock();
      if (!host) return done(std::unexpected(MCPTool::Failure{Cancelled{}}));
      // The two pointers keep the waveforms alive through the comparison, even if another call
      // replaces the cached one meanwhile.
      host->runAside(stop, [=, first = *waveformA, second = *waveformB, done = std::move(done)](std::stop_token walk) mutable {
        auto compared = WaveformComparison::compare(*first, *second, compare, walk);
        return std::function<void()>([=, compared = std::move(compared), done = std::move(done)]() mutable {
          if (!compared) {
            // A stopped comparison is answered as cancelled, not as a sentence about the
            // waveforms.
            if (std::holds_alternative<Cancelled>(compared.error().value))
              return done(std::unexpected(MCPTool::Failure{Cancelled{}}));
            return done(std::unexpected(toolFailure(comparisonFailureText(compared.error()))));
          }
          // Values are shown as unsigned when the call named no radix.
          done(checkedResult(AgentSummary::answerJson(AgentSummary::waveformComparison(
              *compared, *first, *second, a->first, b->first, AgentSummary::alignmentText(*alignment),
              radix->value_or(ValueFormat::Radix::unsigned_)))));
        });
      });
    });
  });
}

}  // namespace quarnel
