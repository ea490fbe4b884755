/*
 * Carries out a programming request in two stages. The first, plan, checks the files, builds the
 * commands and locates their programs without programming anything; commandLines shows that result
 * as text, and run asks for the confirmations and then executes it. Each command goes through
 * runStep, which starts a child process, collects and diagnoses its output and derives a status.
 * The steps run in order until one does not succeed, and their logs, diagnostics and durations add
 * up to one report. The log is written before the record is saved, so that a failed write can
 * still be told in the record.
 */
#include "programmers/ProgrammerController.hpp"

#include "flow/RunHistory.hpp"
#include "flow/StepResults.hpp"
#include "programmers/LostLinkWatch.hpp"
#include "programmers/NativeRun.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace quarnel {
namespace {

using Code = BuildDiagnostic::Code;

BuildDiagnostic sentence(BuildDiagnostic::Severity severity, std::string message, std::string tool,
                         std::optional<Code> code) {
  return {severity, std::move(message), std::nullopt, std::nullopt, std::nullopt, std::move(tool), code};
}

std::string joinedLines(const Collector& collector) {
  std::string text;
  for (const auto& line : collector.lines()) text += line.text + "\n";
  return text;
}

// One lost-link, time-out or failed-exit sentence, as the step ended.
void addStepSentence(std::vector<BuildDiagnostic>& diagnostics, BuildReport::Status& status, const std::string& tool,
                     const Runner::Result& result, const LostLinkWatch& watch, bool lostLink,
                     std::chrono::milliseconds timeLimit) {
  using Severity = BuildDiagnostic::Severity;
  // The sentence with the count takes the place of the diagnosis with the same code, so a lost
  // link is reported once, and ahead of the other diagnostics.
  if (lostLink) {
    std::erase_if(diagnostics, [](const BuildDiagnostic& d) { return d.code == Code::usbTransferFailed; });
    diagnostics.insert(diagnostics.begin(),
                       sentence(Severity::error,
                                fmt::format("Quarnel stopped {}: the USB link to the board's debugger was lost ({} × “{}”).",
                                            tool, watch.count(), watch.lastMarker().value_or("")),
                                tool, Code::usbTransferFailed));
    // Set outright, whatever status was decided for the child that the watch stopped.
    status = BuildReport::Status::failed;
  } else if (result.timedOut) {
    // Whole minutes, rounded down: 300000 ms become 300 s and then 5. A limit under one minute
    // would read as 0.
    const auto minutes = std::chrono::duration_cast<std::chrono::seconds>(timeLimit).count() / 60;
    diagnostics.push_back(sentence(
        Severity::error, fmt::format("{} was stopped after {} minutes, Quarnel's limit for this memory.", tool, minutes),
        tool, Code::timedOut));
  } else if (status == BuildReport::Status::failed &&
             std::ranges::none_of(diagnostics, [](auto& d) { return d.severity == Severity::error; })) {
    // Reached only when a failed step has no error yet, so that a failure is not left without a
    // reason. Warnings do not count as one.
    diagnostics.push_back(
        sentence(Severity::error, StepResult::endingText(tool, stepResultOf(result).termination), tool, Code::toolFailed));
  }
}

// A project-relative file that stays inside the project folder and is a
// regular file (links followed); a folder or a path leading out is none.
std::optional<std::filesystem::path> projectFile(const std::filesystem::path& folder, const std::string& relative) {
  auto joined = safeJoin(folder, relative);
  if (!joined) return std::nullopt;
  std::error_code error;
  const auto real = std::filesystem::canonical(*joined, error);
  // This call overwrites `error`. A bitstream path that could not be resolved is still refused,
  // because the first call then returned an empty path, which is no regular file.
  const auto root = std::filesystem::canonical(folder, error);
  if (error || !std::filesystem::is_regular_file(real, error)) return std::nullopt;
  // Both paths have their links resolved, so comparing them by component is enough. With the root
  // /a/p, the file /a/p/out/x.bit gives "out/x.bit", while /a/q/x.bit gives "../q/x.bit" and is
  // refused.
  const auto inside = real.lexically_relative(root);
  if (inside.empty() || *inside.begin() == "..") return std::nullopt;
  return real;
}

}  // namespace

// Pairs a command with the file found for its tool. The tool's name stays in `command` because the
// checks and diagnoses go by name, while `executable` is what gets started.
struct ProgrammerController::PlannedCommand {
  Programmer::Command command;
  std::filesystem::path executable;
};

namespace {

// Shows the located executable in place of the tool's name. Both commandLines and the recheck in
// run use this text, so a caller can compare the two for equality.
std::string linesOf(const std::vector<ProgrammerController::PlannedCommand>& planned) {
  std::string lines;
  for (const auto& [command, executable] : planned) {
    if (!lines.empty()) lines += '\n';
    lines += Programmer::commandLineText({executable.string(), command.arguments});
  }
  return lines;
}

// The outcome is kept even when its files cannot be; the user learns which
// file is missing from a warning in the report and in the output.
void warnUnwritten(BuildReport& report, const Runner::LineHandler& onLine, const std::string& message) {
  report.diagnostics.push_back(sentence(BuildDiagnostic::Severity::warning, message, "Quarnel", std::nullopt));
  if (onLine) onLine({Runner::Stream::standardError, message});
}

}  // namespace

std::string ProgrammerController::Failure::message() const {
  return std::visit(
      [](const auto& failure) -> std::string {
        using F = std::decay_t<decltype(failure)>;
        // The last branch serves UnsupportedDriver. A new alternative without a branch of its own
        // ends up there and does not compile unless it has a `driver`.
        if constexpr (std::is_same_v<F, Plan>)
          return failure.failure.message();
        else if constexpr (std::is_same_v<F, ToolNotFound>)
          return failure.tool + " isn't installed. Install the toolchain in Settings ▸ Toolchains.";
        else if constexpr (std::is_same_v<F, NoBitstream>)
          return "There is no bitstream yet. Build the project first.";
        else if constexpr (std::is_same_v<F, NoFlashData>)
          return "The flash data file " + failure.path + " isn't a file in the project folder.";
        else if constexpr (std::is_same_v<F, NotConfirmed>)
          return "Programming was not confirmed: " + failure.commandLine;
        else
          return "The " + failure.driver + " driver this route needs is unsupported by the installed openocd.";
      },
      value);
}

std::chrono::milliseconds ProgrammerController::timeLimit(const Request& request) const {
  if (request.dataOnly) return flashLimit;
  const auto& settings = request.project->project.programmer;
  auto memory = request.target;
  // The request's own memory wins; the settings are asked only when it names none.
  if (!memory && settings) memory = settings->target;
  return memory == ProgrammingTarget::flash ? flashLimit : sramLimit;
}

ProgrammerController::Step ProgrammerController::runStep(const std::string& tool,
                                                         const std::vector<std::string>& arguments,
                                                         const std::filesystem::path& executable,
                                                         const std::filesystem::path& folder,
                                                         std::chrono::milliseconds timeLimit,
                                                         const Runner::LineHandler& onLine, std::stop_token stop) {
  const Runner::Request request{executable, arguments, folder, {}, {}, timeLimit, std::nullopt};
  Collector collector;
  LostLinkWatch watch;
  // The child gets a stop source of its own because two parties may end it: the caller through
  // `stop`, and the watch after too many transfer failures. Keeping them apart is what lets the
  // code below tell a lost link from a cancelled run.
  std::stop_source child;
  watch.attach(child);
  // If `stop` was requested before this point, the callback runs right here, and the child's token
  // is already stopped when the runner receives it.
  std::stop_callback forwardCancel(stop, [&child] { child.request_stop(); });
  auto handle = [&](const Runner::Line& line) {
    // Collected before the watch may stop the child, so the line that tips the count is in the log
    // too.
    collector.append(line);
    if (onLine) onLine(line);
    if (watch.observe(line.text)) watch.stopChild();
  };

  Runner::Result result;
  if (auto finished = Runner::run(request, handle, child.get_token())) {
    result = *finished;
  } else {
    // A start that failed becomes a line of output, so it reaches the log and the diagnosis like
    // anything the tool prints. It is not passed to `onLine`.
    collector.append({Runner::Stream::standardError, tool + " couldn't be started: " + finished.error().message()});
    // Exit status -1 stands for a program that never ran, and it is also what the step then
    // reports.
    result = {request.commandLine(), Runner::Exited{-1}, stop.stop_requested(), false, {}};
  }
  // When the user's stop and the watch coincide, the user's stop wins and the step is not reported
  // as a lost link.
  const bool lostLink = watch.stopped() && !stop.stop_requested();
  // The runner saw only the child's token and cannot know who asked. The flag has to be cleared
  // before decideStatus reads the result, or a lost link could pass for a cancellation.
  if (lostLink) result.wasCancelled = false;

  const auto output = joinedLines(collector);
  Step step;
  // The order matters: the status depends on the diagnostics, since a tool may report trouble and
  // still exit with 0, and addStepSentence then needs both.
  step.diagnostics = Programmer::diagnose(output, tool);
  step.status = BuildReport::decideStatus(stepResultOf(result), step.diagnostics);
  addStepSentence(step.diagnostics, step.status, tool, result, watch, lostLink, timeLimit);
  step.log = "$ " + request.commandLine() + "\n" + output;
  step.duration = result.duration;
  if (const auto* exited = std::get_if<Runner::Exited>(&result.termination)) step.exitStatus = exited->status;
  return step;
}

std::expected<std::vector<ProgrammerController::PlannedCommand>, ProgrammerController::Failure> ProgrammerController::plan(
    const Request& request) const {
  const auto& project = request.project->project;
  const auto folder = request.project->file.url.parent_path();
  // The files are checked before any tool is looked up. The bitstream has to exist for a data-only
  // request as well.
  if (!projectFile(folder, request.bitstream)) return std::unexpected(Failure{Failure::NoBitstream{request.bitstream}});
  for (const auto& image : request.flashData)
    if (!projectFile(folder, image.file)) return std::unexpected(Failure{Failure::NoFlashData{image.file}});

  // One lookup serves both the dialects and the executables further down, so the dialect is learnt
  // from the same program that will run.
  auto located = [&](std::string_view tool) -> std::optional<std::filesystem::path> {
    if (auto found = resolver.resolve(tool, project.toolchain).tool) return found->path;
    return std::nullopt;
  };
  Programmer::Inputs inputs{pathArgument(request.bitstream), request.target,
                            request.device ? &*request.device : nullptr, project.target.family,
                            request.adapter ? &*request.adapter : nullptr,
                            dialectOf(located("openFPGALoader"), located("openocd"))};
  const ProgrammerSettings* settings = project.programmer ? &*project.programmer : nullptr;
  std::vector<Programmer::Command> commands;
  if (!request.dataOnly) {
    auto command = Programmer::command(settings, inputs);
    if (!command) return std::unexpected(Failure{Failure::Plan{command.error()}});
    commands.push_back(std::move(*command));
  }
  for (const auto& image : request.flashData) {
    // Each image gets a fresh copy in which only the path differs; device, adapter and dialect
    // stay those of the request. The offset travels separately.
    auto imageInputs = inputs;
    imageInputs.bitstream = pathArgument(image.file);
    auto command = Programmer::flashDataCommand(settings, imageInputs, image.offset);
    if (!command) return std::unexpected(Failure{Failure::Plan{command.error()}});
    commands.push_back(std::move(*command));
  }
  // Happens only for a data-only request without images. It also guarantees a first command, which
  // run relies on when it calls front().
  if (commands.empty()) return std::unexpected(Failure{Failure::Plan{{Programmer::Failure::NoProgrammer{}}}});

  std::vector<PlannedCommand> planned;
  for (auto& command : commands) {
    // Every tool is located before the first one starts, so a missing second tool cannot leave the
    // bitstream loaded and the images unwritten.
    auto executable = located(command.tool);
    if (!executable) return std::unexpected(Failure{Failure::ToolNotFound{command.tool}});
    // The driver is looked for as one whole argument, exactly as spelled here. If the command
    // builder words it differently, this check no longer matches.
    if (command.tool == "openocd" && !inputs.dialect.openOCD.hasJTAGVPI &&
        std::ranges::find(command.arguments, "adapter driver jtag_vpi") != command.arguments.end())
      return std::unexpected(Failure{Failure::UnsupportedDriver{"jtag_vpi"}});
    planned.push_back({std::move(command), std::move(*executable)});
  }
  return planned;
}

std::expected<std::string, ProgrammerController::Failure> ProgrammerController::commandLines(
    const Request& request) const {
  auto planned = plan(request);
  if (!planned) return std::unexpected(planned.error());
  return linesOf(*planned);
}

std::expected<BuildRun, ProgrammerController::Failure> ProgrammerController::run(const Request& request,
                                                                                 const Runner::LineHandler& onLine,
                                                                                 std::stop_token stop,
                                                                                 const Confirmation& confirm) const {
  const auto& project = request.project->project;
  const auto folder = request.project->file.url.parent_path();
  auto plannedOrFailure = plan(request);
  if (!plannedOrFailure) return std::unexpected(plannedOrFailure.error());
  const auto& planned = *plannedOrFailure;
  // Only the known programmers run unasked: a project may name any program.
  for (const auto& [command, executable] : planned) {
    // Confirmations have a loop of their own, ahead of the one that runs the commands, so refusing
    // the second command also keeps the first from running.
    if (Programmer::isKnownTool(command.tool)) continue;
    const auto line = Programmer::commandLineText({executable.string(), command.arguments});
    if (!confirm || !confirm(line)) return std::unexpected(Failure{Failure::NotConfirmed{line}});
  }
  // The last word before anything reaches the board: what the user saw must
  // still be what runs.
  if (request.recheck) {
    // Made from the same `planned` that the loop below executes. Planning again after the question
    // could give other commands than those confirmed.
    const auto lines = linesOf(planned);
    if (!request.recheck(lines)) return std::unexpected(Failure{Failure::NotConfirmed{lines}});
  }

  // The same id names the log's path and the saved record, which ties the two together.
  const auto id = Uuid::random();
  const auto logPath = RunHistory::programmingLogPath(id);
  const auto limit = timeLimit(request);

  BuildReport report;
  report.phase = BuildReport::Phase::program;
  // The report carries the first command only; the lines of the later ones are found in the log.
  report.commandLine.push_back(planned.front().executable.string());
  std::ranges::copy(planned.front().command.arguments, std::back_inserter(report.commandLine));
  std::string log;
  std::chrono::steady_clock::duration total{};
  for (const auto& [command, executable] : planned) {
    // A stop ends the run before the next program starts: after the
    // bitstream comes a write to the board's flash the user called off.
    if (stop.stop_requested()) {
      report.status = BuildReport::Status::cancelled;
      // Clears the status left by the step before, which would otherwise look like the result of
      // the cancelled run.
      report.exitStatus.reset();
      break;
    }
    auto step = runStep(command.tool, command.arguments, executable, folder, limit, onLine, stop);
    log += step.log;
    std::ranges::move(step.diagnostics, std::back_inserter(report.diagnostics));
    total += step.duration;
    // The last step that ran decides for the whole run. As the loop ends at the first step without
    // success, a later success cannot cover an earlier failure.
    report.status = step.status;
    report.exitStatus = step.exitStatus;
    if (step.status != BuildReport::Status::succeeded) break;
  }
  // Nanoseconds times 10^9 are attoseconds: 2 s are 2 × 10^9 ns and become 2 × 10^18. The cast
  // comes first so that the product is not formed in the 64-bit count, which 10 s would already
  // overflow.
  report.duration = static_cast<Attoseconds>(std::chrono::duration_cast<std::chrono::nanoseconds>(total).count()) *
                    1'000'000'000;
  report.artifacts = {{BuildReport::Artifact::Kind::log, logPath}};
  report.logPath = logPath;

  // Must come before the report is moved into saveProgramming, or the warning would miss the
  // record.
  if (auto written = FolderBoundary(folder).writeFile(logPath, log); !written)
    warnUnwritten(report, onLine, "Quarnel couldn't write the programming log " + logPath + ".");

  return RunHistory::saveProgramming(folder, id, NativeRun::recordFor(request.run, project), std::move(report), [&onLine](const std::string& text) {
    if (onLine) onLine({Runner::Stream::standardError, text});
  });
}

Programmer::Dialect ProgrammerController::dialectOf(const std::optional<std::filesystem::path>& openFPGALoader,
                                                    const std::optional<std::filesystem::path>& openocd) {
  Programmer::Dialect dialect;
  // A tool that was not located keeps the default dialect, and so does an openocd whose dialect
  // cannot be detected. Neither is a failure here.
  if (openFPGALoader) dialect.openFPGALoader = OpenFPGALoaderDialect::detect(*openFPGALoader);
  if (openocd) dialect.openOCD = OpenOCD::detectDialect(*openocd).value_or(OpenOCD::Dialect{});
  return dialect;
}

}  // namespace quarnel
