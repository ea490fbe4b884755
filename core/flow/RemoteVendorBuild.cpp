/*
 * Builds a project on a remote host in a fixed order: check the settings and input paths, set old
 * outputs aside, write the generated files, prepare the remote folder, upload, run the tool over
 * ssh and copy the results back. Up to the upload a problem ends the build with a Failure; after
 * that problems turn into log lines and reports, and a BuildRun is still returned. The request
 * builders only assemble command lines, and run decides when each is executed. All remote steps
 * must be given the same remote folder.
 */
#include "flow/RemoteVendorBuild.hpp"

#include "flow/InstanceUsage.hpp"
#include "flow/PreviousOutputs.hpp"
#include "flow/QuartusScript.hpp"
#include "flow/RunHistory.hpp"
#include "flow/VendorLogReader.hpp"
#include "flow/VivadoScript.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"
#include "support/QuotedName.hpp"

#include <chrono>

namespace quarnel {

namespace {

using namespace std::chrono_literals;
using RemoteVendorBuildFailure = RemoteVendorBuild::Failure;

// Listed in staleOutputs and read by instanceUsage, so an earlier build's numbers aren't taken for
// those of the current one.
constexpr std::string_view instancesPath = "build/instances.json";

// Callers append "/bin", so "/opt/tool/" and "/opt/tool" must give the same result. Just one slash
// goes: "/opt/tool//" keeps one, and "/" becomes empty, which still yields "/bin".
std::string withoutOneTrailingSlash(std::string_view folder) {
  if (folder.ends_with('/')) folder.remove_suffix(1);
  return std::string(folder);
}

std::unexpected<RemoteVendorBuildFailure> fail(auto failureCase) { return std::unexpected(RemoteVendorBuildFailure{std::move(failureCase)}); }

// A termination other than a plain exit gives -1, so runStep has a number to hand to parseProbe in
// every case.
int exitStatus(const Runner::Result& result) {
  if (auto* exited = std::get_if<Runner::Exited>(&result.termination)) return exited->status;
  return -1;
}

// Searches from the end and passes over lines of the other stream and lines of blanks, tabs or
// carriage returns. The text comes back untrimmed.
std::optional<std::string> lastNonEmptyLine(const std::vector<Runner::Line>& lines, Runner::Stream stream) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line)
    if (line->stream == stream && line->text.find_first_not_of(" \t\r") != std::string::npos) return line->text;
  return std::nullopt;
}

// Stops at the first file that fails; the files written before it stay in the project.
std::expected<void, RemoteVendorBuildFailure> writeGeneratedFiles(const fs::path& root,
                                                 const std::vector<RemoteVendorBuild::GeneratedFile>& files) {
  const FolderBoundary boundary(root);
  for (const auto& [path, text] : files) {
    auto file = safeJoin(root, path);
    if (!file) return fail(RemoteVendorBuildFailure::FileSystem{file.error().message()});
    if (auto written = boundary.writeFile(*file, text); !written)
      return fail(RemoteVendorBuildFailure::FileSystem{written.error().message()});
  }
  return {};
}

// Has no result of its own: a reported problem becomes a standard-error line of the run, so the
// build still gets its reports and its record.
void copyBack(const RemoteVendorBuild::Inputs& inputs, std::string_view remoteFolder, const Uuid& runID,
              RemoteRun& run) {
  const auto buildFolder = inputs.projectFolder / "build";
  const std::string incoming = "build/.remote-results-" + runID.lowerText();
  const FolderBoundary boundary(inputs.projectFolder);
  (void)boundary.removeAll(incoming);
  if (auto made = boundary.createFolders(incoming); !made) {
    run.handleLine(Runner::Stream::standardError, "The results couldn't be copied back: " + made.error().message());
    return;
  }
  Collector collector;
  auto result = Runner::run(RemoteVendorBuild::copyBackRequest(inputs, remoteFolder, incoming), collector.handler());
  if (result && !result->succeeded())
    run.handleLine(Runner::Stream::standardError,
                   "The results couldn't be copied back: " +
                       lastNonEmptyLine(collector.lines(), Runner::Stream::standardError).value_or("rsync failed"));
  // Also runs after a failed rsync: files that did arrive are still taken, and the incoming folder
  // is removed.
  for (const auto& refused : RemoteVendorBuild::takeResults(boundary, inputs.projectFolder / incoming, buildFolder))
    run.handleLine(Runner::Stream::standardError,
                   "The result \u201cbuild/" + refused + "\u201d wasn't copied back: its place in the build folder "
                   "is a folder or lies behind a link out of the project.");
}

// Shared by both directions. The working directory matters because the local ends, "./" and the
// incoming folder, are relative paths.
Runner::Request rsyncRequest(const RemoteVendorBuild::Inputs& inputs) {
  Runner::Request request;
  request.executable = inputs.rsync;
  request.workingDirectory = inputs.projectFolder;
  request.timeout = 300s;
  return request;
}

// Usage data is optional: a file that is absent or doesn't parse gives nothing, and the reports go
// out without it.
std::optional<InstanceUsage> instanceUsage(const fs::path& root) {
  auto bytes = readFile(root / instancesPath);
  if (!bytes) return std::nullopt;
  auto usage = InstanceUsage::fromVendorReport(*bytes);
  if (!usage) return std::nullopt;
  return *usage;
}

}  // namespace

std::string RemoteVendorBuildFailure::NoRemoteHost::message() const {
  return "This project builds with Vivado or Quartus on another machine. Set up the remote host in Settings \u25b8 "
         "Toolchains.";
}
std::string RemoteVendorBuildFailure::FileSystem::message() const {
  return "The project files couldn't be read or written: " + description;
}
std::string RemoteVendorBuildFailure::OutsideProject::message() const {
  return "\u201c" + shownPath(path) + "\u201d lies outside the project folder, so it can't be sent to the build host; move it "
         "into the project folder to build there.";
}
std::string RemoteVendorBuildFailure::message() const { return messageOf(value); }

// Vivado is tested first, so a plan that holds both inputs takes the Vivado path;
// inputOutsideProject uses the same order.
std::optional<RemoteVendorBuild::HandOver> RemoteVendorBuild::handOver(const BuildPlan& plan, BuildPlan::Phase through,
                                                                       const fs::path& projectFolder) {
  if (plan.vivado)
    return HandOver{Flow::vivado, {{std::string(VivadoScript::scriptPath), VivadoScript::buildTcl(*plan.vivado, through)}},
                    {}};
  if (!plan.quartus) return std::nullopt;
  std::vector<std::string> texts;
  // A constraint file that can't be joined or read is skipped without a message, and the clocks
  // come from the rest. A path outside the project is refused later, in run.
  for (const auto& constraint : plan.quartus->constraints)
    if (auto file = safeJoin(projectFolder, constraint))
      if (auto text = readFile(*file)) texts.push_back(*text);
  // The flash image isn't among the fixed entries of staleOutputs, so it is handed over as an
  // extra one.
  return HandOver{Flow::quartus, QuartusScript::projectFiles(*plan.quartus, QuartusScript::clocks(texts), through),
                  {plan.quartus->flashImagePath()}};
}

std::string RemoteVendorBuild::vivadoCommand(const RemoteHost& host, std::string_view remoteFolder) {
  return VivadoScript::remoteCommand(withoutOneTrailingSlash(host.vivadoFolder) + "/bin/vivado", remoteFolder);
}

// Passes the bin folder, where vivadoCommand passes the path of the program itself.
std::string RemoteVendorBuild::quartusCommand(const RemoteHost& host, std::string_view remoteFolder) {
  return QuartusScript::remoteCommand(withoutOneTrailingSlash(host.quartusFolder) + "/bin", remoteFolder);
}

std::vector<std::string> RemoteVendorBuild::staleOutputs(const BuildPlan& plan, const std::vector<std::string>& extra) {
  std::vector<std::string> paths{plan.artifacts.bitstream, plan.artifacts.report, std::string(instancesPath)};
  paths.insert(paths.end(), extra.begin(), extra.end());
  return paths;
}

// A plan with neither flow leaves the lists empty and passes the check.
std::optional<std::string> RemoteVendorBuild::inputOutsideProject(const BuildPlan& plan) {
  std::vector<const std::vector<std::string>*> lists;
  if (plan.vivado) lists = {&plan.vivado->sources, &plan.vivado->includeDirectories, &plan.vivado->constraints};
  else if (plan.quartus) lists = {&plan.quartus->sources, &plan.quartus->includeDirectories, &plan.quartus->constraints};
  // The joined path is thrown away; what counts is whether safeJoin accepts it.
  for (const auto* list : lists)
    for (const auto& path : *list)
      if (!safeJoin("/", path)) return path;
  return std::nullopt;
}

// rsync splits this string at spaces into the program and its arguments, hence one space before
// each option.
std::string RemoteVendorBuild::remoteShell(const fs::path& ssh) {
  std::string shell = ssh.string();
  for (const auto& option : RemoteHost::sshOptions()) shell += " " + option;
  return shell;
}

Runner::Request RemoteVendorBuild::uploadRequest(const Inputs& inputs, std::string_view remoteFolder) {
  auto request = rsyncRequest(inputs);
  // With --delete, files removed from the project also vanish on the host. Excluded paths are
  // spared, so other content of the host's build folder survives an upload.
  request.arguments = {"-a", "--delete"};
  for (auto folder : {"/build/vivado/", "/build/quartus/", "/build/memories/"})
    request.arguments.insert(request.arguments.end(),
                             {"--include", folder, "--include", std::string(folder) + "**"});
  request.arguments.insert(request.arguments.end(),
                           {"--exclude", "/build/*", "--exclude", ".git/", "--exclude", ".vintrop/", "--exclude",
                            ".quarnel/", "-e", remoteShell(inputs.ssh), "./",
                            inputs.host->trimmedHost() + ":" + std::string(remoteFolder) + "/"});
  return request;
}

Runner::Request RemoteVendorBuild::buildRequest(const Inputs& inputs, std::string_view remoteFolder) {
  auto command = inputs.flow == Flow::vivado ? vivadoCommand(*inputs.host, remoteFolder)
                                             : quartusCommand(*inputs.host, remoteFolder);
  auto request = inputs.host->sshRequest(inputs.ssh, std::move(command), {});
  // Inserted at the front because ssh options must precede the host name. -tt forces a terminal on
  // the host although ssh has none here, and -q quiets ssh's own messages.
  request.arguments.insert(request.arguments.begin(), {"-q", "-tt"});
  request.workingDirectory = inputs.projectFolder;
  // A vendor build can take hours, so no time limit applies; the wait ends when ssh ends or a stop
  // is requested.
  request.timeout.reset();
  return request;
}

Runner::Request RemoteVendorBuild::copyBackRequest(const Inputs& inputs, std::string_view remoteFolder,
                                                   std::string_view incoming) {
  // The host decides what its build folder holds: links, devices and the
  // folders of this machine's own records never come back.
  auto request = rsyncRequest(inputs);
  // The --no options take back parts of what -a turns on. Patterns with a leading slash are
  // anchored at the host's build folder: "/memories/" skips that one folder, while "db/" matches
  // at any depth.
  request.arguments = {"-a", "--no-links", "--no-devices", "--no-specials", "--no-owner", "--no-group", "--exclude",
                        "*.dcp", "--exclude", ".Xil/", "--exclude", "db/", "--exclude", "incremental_db/", "--exclude",
                        "/.*", "--exclude", "/memories/", "-e", remoteShell(inputs.ssh),
                        inputs.host->trimmedHost() + ":" + std::string(remoteFolder) + "/build/",
                        std::string(incoming) + "/"};
  return request;
}

std::vector<std::string> RemoteVendorBuild::takeResults(const FolderBoundary& project, const fs::path& incoming,
                                                        const fs::path& buildFolder) {
  std::vector<std::string> refused;
  std::error_code error;
  // Uses the error code form, so a missing or unreadable incoming folder ends the loop instead of
  // throwing.
  for (auto entry = fs::recursive_directory_iterator(incoming, error); !error && entry != fs::recursive_directory_iterator();
       entry.increment(error)) {
    // is_regular_file follows links and would accept a link to a file, so links are tested for
    // separately.
    if (!entry->is_regular_file(error) || entry->is_symlink(error)) continue;
    // "<incoming>/vivado/top.bit" becomes "vivado/top.bit" and is moved to
    // "<buildFolder>/vivado/top.bit".
    const auto relative = entry->path().lexically_relative(incoming);
    // Both ends are resolved beneath the project: a link out on the way
    // refuses the move, a folder in the file's place refuses it too.
    if (!project.rename(entry->path(), buildFolder / relative)) refused.push_back(relative.generic_string());
  }
  (void)project.removeAll(incoming);
  // The refused files themselves are gone with the incoming folder; only their paths are left to
  // report.
  return refused;
}

std::expected<void, RemoteVendorBuildFailure> RemoteVendorBuild::runStep(const Runner::Request& request, std::string_view host,
                                                        std::stop_token stop) {
  auto remoteFailure = [&](auto failureCase) {
    return fail(RemoteVendorBuildFailure::Remote{RemoteHost::Failure{std::move(failureCase), std::string(host)}});
  };
  Collector collector;
  auto result = Runner::run(request, collector.handler(), stop);
  if (!result) return remoteFailure(RemoteHost::Failure::Failed{result.error().message()});
  // Cancellation and timeout are tested before the exit status, because the status of a child
  // stopped early says nothing about the host.
  if (result->wasCancelled) return remoteFailure(RemoteHost::Failure::Failed{"cancelled"});
  if (result->timedOut) return remoteFailure(RemoteHost::Failure::Unreachable{"no answer in time"});
  if (result->succeeded()) return {};
  // The failed step is read like a host probe, which turns its output into a specific failure.
  // Both streams go in as error text, since the message may be on either.
  auto parsed = RemoteHost::parseProbe(exitStatus(*result), "",
                                       collector.text(Runner::Stream::standardError) +
                                           collector.text(Runner::Stream::standardOutput));
  // The command has failed already, so an answer that parses as a good probe must not count as
  // success.
  if (parsed) return remoteFailure(RemoteHost::Failure::Failed{"the host's answer couldn't be read"});
  return remoteFailure(parsed.error().value);
}

std::expected<BuildRun, RemoteVendorBuildFailure> RemoteVendorBuild::run(const Inputs& inputs, std::stop_token stop) {
  // These three checks come before anything on disk or on the host is touched.
  if (!inputs.host) return fail(RemoteVendorBuildFailure::NoRemoteHost{});
  if (auto issues = inputs.host->validate(); !issues.empty()) return fail(RemoteVendorBuildFailure::HostSettings{issues.front()});
  if (auto outside = inputOutsideProject(inputs.plan)) return fail(RemoteVendorBuildFailure::OutsideProject{*outside});
  const auto& root = inputs.projectFolder;
  const auto folder = inputs.host->remoteFolder(inputs.projectName, root);
  // One list serves both sides: setAside for the local files and the preparation command for the
  // host's.
  const auto stale = staleOutputs(inputs.plan, inputs.extraStaleOutputs);
  // The host's copies go; this machine's wait aside until the build succeeds.
  auto previous = PreviousOutputs::setAside(root, stale);
  if (!previous) return fail(RemoteVendorBuildFailure::FileSystem{previous.error()});
  // Must precede the upload, which carries these files to the host.
  if (auto written = writeGeneratedFiles(root, inputs.generatedFiles); !written)
    return std::unexpected(written.error());
  const auto host = inputs.host->trimmedHost();
  if (auto prepared = runStep(inputs.host->remoteCommand(folder, stale, inputs.ssh), host, stop); !prepared)
    return std::unexpected(prepared.error());
  if (auto uploaded = runStep(uploadRequest(inputs, folder), host, stop); !uploaded)
    return std::unexpected(uploaded.error());

  const auto request = buildRequest(inputs, folder);
  const auto runID = Uuid::random();
  auto logReader = inputs.vendorLogReader ? inputs.vendorLogReader : VendorLogReader::forPlan(inputs.plan);
  RemoteRun run({inputs.plan, request, root, runID, folder, inputs.events, std::move(logReader)});
  run.beginPhase(BuildPlan::Phase::synthesis);
  auto ran = Runner::run(
      request, [&](const Runner::Line& line) { run.handleLine(line.stream, line.text); }, stop);
  // If ssh can't be started, a result with exit status -1 takes the place of the real one, so
  // reports and record are made on the same path as for a failed tool.
  Runner::Result result;
  if (ran) {
    result = *ran;
  } else {
    run.handleLine(Runner::Stream::standardError, "ssh couldn't be started: " + ran.error().message());
    result = {request.commandLine(), Runner::Exited{-1}, stop.stop_requested(), false, {}};
  }
  // After a cancelled build nothing is fetched, so partial results don't reach the build folder.
  if (!result.wasCancelled) copyBack(inputs, folder, runID, run);

  // Read after copyBack, which brings the report from the host. It stays empty if the file is
  // absent.
  std::optional<std::string> reportData;
  if (auto report = safeJoin(root, inputs.plan.artifacts.report))
    if (auto bytes = readFile(*report)) reportData = *bytes;
  auto reports = run.finalReports(result, reportData);
  if (auto usage = instanceUsage(root))
    for (auto& report : reports)
      if (report.phase == BuildReport::Phase::synthesis) {
        // The usage is moved into the first synthesis report; the break keeps a second one from
        // receiving a moved-from value.
        report.instances = std::move(*usage);
        break;
      }
  BuildRun record;
  record.id = runID;
  record.started = inputs.started;
  record.project = inputs.projectName;
  record.target = inputs.target;
  record.reports = std::move(reports);
  record.through = inputs.through;
  // Needs the reports in place, since the status passed here decides what becomes of the outputs
  // set aside. The save after it is best effort: if it fails, the caller still gets the record.
  previous->settle(record.status());
  (void)RunHistory::forProject(root).save(record);
  return record;
}

}  // namespace quarnel
