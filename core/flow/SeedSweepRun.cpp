/*
 * Runs one placement per seed candidate on a pool of worker threads, then picks the best outcome
 * and builds the place-and-route report from it. The workers claim indices from a shared counter
 * until none is left or a stop is requested; candidates, steps and results share that index, so a
 * result leads back to its seed whatever the finishing order. One mutex guards the counter, the
 * result map and the events, while the tool itself runs outside it. Once the workers are joined,
 * the chosen seed's files go back to the plan's paths, and only then is the report read from
 * there.
 */
#include "flow/SeedSweepRun.hpp"

#include "flow/FinishedBuildStep.hpp"
#include "flow/NextpnrReport.hpp"
#include "flow/PlanFiles.hpp"
#include "flow/StepResults.hpp"
#include "flow/TextPieces.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"
#include "support/PhysicalMemory.hpp"
#include "support/UsableCores.hpp"


#include <algorithm>
#include <map>
#include <mutex>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// The final report is built from the runner's result and the log; events and the sweep's record
// carry just the outcome.
struct SeedResult {
  SeedSweep::Outcome outcome;
  Runner::Result result;
  std::string log;  ///< the output lines without the command-line header
};

std::string outputText(const std::vector<Runner::Line>& lines) {
  std::string text;
  for (const auto& line : lines) text += line.text + "\n";
  return text;
}

// Runs on a worker thread without the mutex held, so several calls overlap. A tool that can't be
// started still yields a result, which keeps the seed in the sweep.
SeedResult placeSeed(const Runner::Request& request, const SeedSweep::Candidate& candidate,
                     const std::string& reportCopy, const fs::path& folder,
                     const decltype(SeedSweepRun::Request::judgeClocks)& judgeClocks, std::stop_token stop) {
  Collector lines;
  auto run = Runner::run(request, lines.handler(), stop);
  std::string log = outputText(lines.lines());
  Runner::Result result;
  if (run) {
    result = *run;
  } else {
    log += request.executable.filename().string() + " couldn't be started: " + run.error().message() + "\n";
    // Exit status -1 stands for a run that never began. The stop token decides whether that counts
    // as cancelled, since there is no runner result to ask.
    result = {request.commandLine(), Runner::Exited{-1}, stop.stop_requested(), false, {}};
  }
  (void)PlanFiles::write(folder, SeedSweep::seedLogPath(candidate), "$ " + request.commandLine() + "\n" + log);

  SeedSweep::Outcome outcome;
  outcome.candidate = candidate;
  if (auto* exited = std::get_if<Runner::Exited>(&result.termination)) outcome.exitStatus = exited->status;
  outcome.cancelled = result.wasCancelled;
  outcome.seconds = std::chrono::duration<double>(result.duration).count();
  // Only a report that can be both read and parsed marks the seed as reported; the exit status
  // isn't asked here.
  if (auto bytes = PlanFiles::readBytes(folder, reportCopy))
    if (auto report = NextpnrReport::read(*bytes)) {
      outcome.reported = true;
      outcome.clocks = report->clocks;
      if (judgeClocks) judgeClocks(outcome.clocks, log);
    }
  outcome.logPath = SeedSweep::seedLogPath(candidate);
  return {std::move(outcome), std::move(result), std::move(log)};
}

// The old tree goes first: a report left by an earlier sweep would otherwise be read as this one's
// when a tool writes none.
void prepareFolders(const fs::path& folder, const std::vector<SeedSweep::Candidate>& candidates) {
  const FolderBoundary boundary(folder);
  (void)boundary.removeAll("build/.seeds");
  for (const auto& candidate : candidates) (void)boundary.createFolders(SeedSweep::seedFolder(candidate));
}

// Serves both endings of run: a cancelled sweep passes an empty log and neither report nor log
// path, a finished one passes all three.
BuildReport summary(const SeedSweepRun::Request& request, const BuildPlan::Step& step, const Runner::Result& result,
                    std::string log, std::optional<std::string> reportBytes, std::optional<std::string> logPath) {
  FinishedBuildStep finished;
  finished.phase = BuildReport::Phase::placeAndRoute;
  finished.tool = step.tool;
  finished.arguments = step.arguments;
  finished.executable = request.executable.string();
  finished.result = stepResultOf(result);
  finished.output = std::move(log);
  finished.plan = request.plan;
  finished.reportBytes = std::move(reportBytes);
  finished.logPath = std::move(logPath);
  finished.writeWall = request.wall;
  finished.workingFolder = request.folder;
  return BuildReport::summary(finished);
}

}  // namespace

// A request is capped by the candidates alone and ignores cores and memory. Otherwise the smallest
// limit wins: with 16 processors, 8 candidates, 16 GiB and a seed needing 2 GiB, the limits are
// 14, 8 and 4 (4.8 cut down), so 4 run at once. Two processors give 0, which the last line raises
// to 1.
std::int64_t SeedSweepRun::parallelCount(std::optional<std::int64_t> requested, std::size_t candidates,
                                         std::string_view family, std::string_view device, std::int64_t processors,
                                         std::uint64_t memory) {
  const auto n = static_cast<std::int64_t>(candidates);
  std::int64_t count = 0;
  if (requested) {
    count = std::min(n, *requested);
  } else {
    const auto byMemory =
        static_cast<std::int64_t>(0.6 * static_cast<double>(memory) /
                                  static_cast<double>(SeedSweep::memoryPerSeed(family, device)));
    count = std::min({processors - 2, n, byMemory});
  }
  return std::max<std::int64_t>(count, 1);
}

std::int64_t SeedSweepRun::parallelCountHere(std::size_t candidates, std::string_view family,
                                             std::string_view device) {
  // Memory that can't be determined counts as 0, which makes the memory limit 0 and the result 1:
  // the seeds then run one after another.
  return parallelCount(std::nullopt, candidates, family, device,
                       static_cast<std::int64_t>(usableCores()), physicalMemory().value_or(0));
}

void SeedSweepRun::restoreSeedFiles(const SeedSweep::Candidate& candidate, const BuildPlan& plan,
                                    const fs::path& folder) {
  for (const auto& file : plan.sweepKeptFiles()) {
    auto target = PlanFiles::resolve(folder, file);
    auto copy = PlanFiles::resolve(folder, SeedSweep::keptFilePath(file, candidate));
    if (!target || !copy) continue;
    // A plan's path may be absolute: only a file (or nothing) is replaced,
    // never a device or a FIFO named there, such as /dev/null.
    std::error_code ignored;
    // symlink_status looks at the link itself and not at what it points to. A status that can't be
    // read matches none of the three types, so that file is skipped.
    const auto type = fs::symlink_status(*target, ignored).type();
    if (type != fs::file_type::regular && type != fs::file_type::symlink && type != fs::file_type::not_found) continue;
    (void)FolderBoundary(folder).copyFile(*copy, *target);
  }
}

SeedSweepRun::Result SeedSweepRun::run(const Request& request, const EventHandler& events, std::stop_token stop) {
  const auto candidates = SeedSweep::candidates(request.current, request.count);
  // The zeros are never read: with a request, parallelCount doesn't look at processors or memory.
  const auto parallel = request.parallel
                            ? parallelCount(request.parallel, candidates.size(), request.family, request.device, 0, 0)
                            : parallelCountHere(candidates.size(), request.family, request.device);
  // Filled before the first worker starts and only read afterwards, so the workers index it
  // without the lock.
  std::vector<BuildPlan::Step> steps;
  for (const auto& candidate : candidates) steps.push_back(request.step.forSeed(request.plan, candidate));
  prepareFolders(request.folder, candidates);

  std::mutex mutex;  // guards next, results and the events
  auto send = [&](const Event& event) {
    if (events) events(event);
  };
  send(Started{candidates, parallel});
  std::size_t next = 0;
  std::map<std::size_t, SeedResult> results;
  {
    // The jthreads are joined at the end of this block, so the code after it reads the results
    // without the lock. The workers watch the caller's stop token, not their thread's own, so
    // leaving the block waits for the seeds and doesn't cut them short.
    std::vector<std::jthread> workers;
    for (std::int64_t w = 0; w < std::min<std::int64_t>(parallel, std::ssize(candidates)); ++w)
      workers.emplace_back([&] {
        for (;;) {
          std::size_t index = 0;
          {
            // Checking and claiming under one lock hands each index out once. After a stop the
            // unclaimed seeds have no entry in the results.
            std::lock_guard lock(mutex);
            if (next == candidates.size() || stop.stop_requested()) return;
            index = next++;
          }
          const Runner::Request seedRequest{.executable = request.executable,
                                            .arguments = steps[index].arguments,
                                            .workingDirectory = request.folder,
                                            .writeWall = request.wall};
          auto seed = placeSeed(seedRequest, candidates[index],
                                SeedSweep::keptFilePath(request.plan.artifacts.report, candidates[index]),
                                request.folder, request.judgeClocks, stop);
          // Holding the lock while sending keeps the events one at a time, so a slow handler
          // delays the other workers. The event must come before the emplace, which moves the
          // outcome away.
          std::lock_guard lock(mutex);
          send(SeedFinished{seed.outcome});
          results.emplace(index, std::move(seed));
        }
      });
  }

  // The map is ordered by index, so the outcomes follow the candidates' order and not the order of
  // finishing.
  std::vector<SeedSweep::Outcome> outcomes;
  for (const auto& [index, seed] : results) outcomes.push_back(seed.outcome);
  const bool cancelled = stop.stop_requested() || outcomes.empty() ||
                         std::any_of(outcomes.begin(), outcomes.end(), [](const auto& o) { return o.cancelled; });
  if (cancelled) {
    // A seed that was really cut off gives the truest result. When the stop came between seeds
    // there is none, so a cancelled result is made up from the first step's arguments.
    auto stopped = std::find_if(results.begin(), results.end(), [](const auto& r) { return r.second.result.wasCancelled; });
    Runner::Result result = stopped != results.end()
                                ? stopped->second.result
                                : Runner::Result{TextPieces::join(steps.front().arguments, " "), Runner::Exited{-1}, true,
                                                 false, {}};
    return {summary(request, steps.front(), result, "", std::nullopt, std::nullopt), std::nullopt};
  }

  // Without a best pick the first candidate stands in, so a sweep in which no seed succeeded still
  // yields a report and a log.
  const auto chosen = SeedSweep::pickBest(outcomes).value_or(candidates.front());
  const auto position = static_cast<std::size_t>(
      std::find(candidates.begin(), candidates.end(), chosen) - candidates.begin());
  const auto& seed = results.contains(position) ? results.at(position) : results.begin()->second;

  // Must come before the summary, which reads the report from the plan's own path and not from the
  // seed's folder.
  restoreSeedFiles(chosen, request.plan, request.folder);
  (void)PlanFiles::write(request.folder, request.runLogPath,
               PlanFiles::readText(request.folder, seed.outcome.logPath).value_or(""));
  auto report = summary(request, steps[position < steps.size() ? position : 0], seed.result, seed.log,
                        PlanFiles::readBytes(request.folder, request.plan.artifacts.report), request.runLogPath);
  return {std::move(report), SeedSweep::Record{std::move(outcomes), chosen, chosen, parallel}};
}

}  // namespace quarnel
