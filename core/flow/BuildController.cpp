/*
 * Words the notes and failures of a build for the user, decides whether a project builds with
 * openXC7, and slices a plan's steps into phases. Note and Failure are variants whose message
 * visits the alternative held, and each alternative composes its own sentence from its fields.
 * openXC7Part asks the device database first and the installation second; its refusals carry the
 * details, such as the remote host, that their messages turn into advice. OutputLog gathers a
 * tool's lines under a lock.
 */
#include "flow/BuildController.hpp"

#include "support/QuotedName.hpp"
#include "support/UserFolders.hpp"
#include "tools/Tool.hpp"
#include "tools/ToolchainStores.hpp"

#include <algorithm>
#include <cctype>

namespace quarnel {

void OutputLog::append(const std::string& text) {
  // Several reader threads may append at once, and growing the vector without the lock would be a
  // data race.
  std::lock_guard guard(lock_);
  lines_.push_back(text);
}

std::string OutputLog::text() const {
  std::lock_guard guard(lock_);
  std::size_t size = 0;
  // The extra 1 is each line's line feed: "ab" and "c" need 5 characters, so the text is built in
  // a single allocation.
  for (const auto& line : lines_) size += line.size() + 1;
  std::string text;
  text.reserve(size);
  for (const auto& line : lines_) text.append(line).push_back('\n');
  return text;
}

std::string BuildController::Note::message() const {
  // One overload for each alternative of the variant; std::visit doesn't compile when an
  // alternative has no overload to take it.
  struct Visitor {
    std::string operator()(const Plan& plan) const { return plan.note.message(); }
    std::string operator()(const Tool& tool) const {
      if (auto* pinned = std::get_if<ToolResolver::Note::PinnedNotInstalled>(&tool.note.value))
        return "The project uses toolchain " + pinned->version + ", which isn't installed; another one is used.";
      // Whatever isn't PinnedNotInstalled is taken for OverrideNotExecutable; std::get would throw
      // std::bad_variant_access on a further kind of note.
      const auto& override = std::get<ToolResolver::Note::OverrideNotExecutable>(tool.note.value);
      return override.path.string() + " isn't an executable file; the default is used.";
    }
    std::string operator()(const UsageUnavailable& usage) const { return usage.text; }
  };
  return std::visit(Visitor{}, value);
}

namespace {
const char* filesSentence = "The project files couldn't be read or written: ";
}

std::string BuildController::Failure::Files::message() const { return filesSentence + description; }
std::string BuildController::Failure::FileSystem::message() const { return filesSentence + description; }

std::string BuildController::Failure::Plan::message() const { return failure.message(); }

namespace {

/// Why a project that used to go to the remote Vivado now asks for openXC7.
std::string lastBuildSentence(bool lastBuiltWithVivado) {
  // The empty string lets callers append the result unconditionally. The sentence below starts
  // with a space for the same reason, as do the advice texts that follow.
  if (!lastBuiltWithVivado) return {};
  return " This project's last build ran with Vivado on the remote host; a 7-series part that openXC7 builds now builds on this "
         "computer unless Project Settings \u25B8 General \u25B8 Build With says Vivado.";
}

std::string vivadoAdvice(const std::optional<std::string>& remoteHost) {
  // With a host set up only the Build With choice is left to make; without one the advice also has
  // to say where to set the host up.
  if (remoteHost)
    return " To build it with Vivado on the remote host " + *remoteHost +
           ", choose Vivado in Project Settings \u25B8 General \u25B8 Build With.";
  return " To build it with Vivado, choose Vivado in Project Settings \u25B8 General \u25B8 Build With and set up the "
         "remote host it runs on in Settings \u25B8 Toolchains \u25B8 Remote Host (none is set up yet).";
}

std::string placementAdvice(const std::filesystem::path& store, bool offered) {
  // The one-click installation is mentioned only when a release is offered; the two manual ways
  // are given in both cases.
  return std::string(" To build it on this computer, ") +
         (offered ? "install openXC7 in Settings \u25B8 Toolchains \u25B8 openXC7 or choose the nextpnr-xilinx of an "
                    "openXC7 installation there"
                  : "choose the nextpnr-xilinx of an openXC7 installation in Settings \u25B8 Toolchains \u25B8 openXC7") +
         " (its part data under share/nextpnr beside its bin folder), or place the installation in " + store.string() +
         " as a folder named after its version, with its " + std::string(InstalledToolchain::recordFileName) +
         " record.";
}

}  // namespace

std::string BuildController::Failure::OpenXC7CannotBuild::message() const {
  const auto earlier = lastBuildSentence(lastBuiltWithVivado);
  // An installation outside the store is answered before `missing` is looked at, so its text names
  // the inventory file that lacks the part and never suggests an add-on.
  if (outside)
    return "The openXC7 at " + outside->string() + " can't build " + part + ": its part inventory, " +
           OpenXC7Install::inventoryFile(*outside).string() + ", doesn't list it as built." + earlier +
           vivadoAdvice(remoteHost);
  // There is no default case, so a compiler can warn when a new reason is added. notBuildable
  // leaves the switch for the general sentence below.
  switch (missing) {
    case OpenXC7Install::Missing::addonNotInstalled:
      return "The installed openXC7 can't build " + part + " without Quarnel's openXC7 add-on." + earlier +
             " Install the add-on in Settings \u25B8 Toolchains \u25B8 openXC7, or choose Vivado in Project Settings "
             "\u25B8 General \u25B8 Build With.";
    case OpenXC7Install::Missing::addonOutdated:
      return "The installed openXC7 add-on is too old for " + part + "." + earlier +
             " Update the openXC7 add-on in Settings \u25B8 Toolchains \u25B8 openXC7, or choose Vivado in Project "
             "Settings \u25B8 General \u25B8 Build With.";
    case OpenXC7Install::Missing::notBuildable: break;
  }
  return "The installed openXC7 can't build " + part + "." + earlier +
         " Choose Vivado in Project Settings \u25B8 General, or update openXC7 in Settings \u25B8 Toolchains.";
}

std::string BuildController::Failure::MachXO2AddonNeeded::message() const {
  // The first text is for an absent add-on; any other reason is worded as an add-on that doesn't
  // list the part.
  if (missing == MachXO2Addon::Missing::addonNotInstalled)
    return "OSS CAD Suite's nextpnr-machxo2 can't place " + part +
           ": it places only the LCMXO2-1200 and LCMXO3-6900. Install Quarnel's MachXO2 add-on in Settings \u25B8 "
           "Toolchains \u25B8 MachXO2 Add-on.";
  return "The installed MachXO2 add-on doesn't list " + part +
         ". Update the MachXO2 add-on in Settings \u25B8 Toolchains, or check the part in Project Settings \u25B8 "
         "General.";
}

std::string BuildController::Failure::NoVendorPlan::message() const {
  return "Only Vivado and Quartus builds go to the remote host, and this build's plan has neither, so nothing was "
         "sent.";
}

std::string BuildController::Failure::NoRemoteHost::message() const {
  // Borrows the remote build's sentence, so both failures read the same.
  return RemoteVendorBuild::Failure::NoRemoteHost{}.message();
}


std::string BuildController::Failure::OpenXC7NotInstalled::message() const {
  // A placer is set only when one was found with no installation around it. The text then names
  // the inventory file expected in the first folder of foldersAround, which must not return an
  // empty list, since front is called on it.
  const auto opening =
      placer ? "This project builds with openXC7, but the nextpnr-xilinx at " + placer->string() +
                   " has no openXC7 installation around it: " +
                   OpenXC7Install::inventoryFile(OpenXC7Install::foldersAround(*placer).front()).string() +
                   " is missing."
             : std::string("This project builds with openXC7, which isn't installed.");
  return opening + lastBuildSentence(lastBuiltWithVivado) + vivadoAdvice(remoteHost) + placementAdvice(store, offered);
}

std::string BuildController::Failure::Busy::message() const {
  return "Another build of this project is running; wait for it to finish or stop it first.";
}

std::string BuildController::Failure::Memory::message() const {
  return "The contents of the memory " + quotedName(name) + (initFile ? " from " + shownPath(*initFile) : std::string()) +
         " couldn't be made: " + problem.message();
}

std::string BuildController::Failure::Image::message() const {
  // An empty source has no path to show, so the sentence falls back to "its picture".
  return "The image ROM " + quotedName(name) + " couldn't be made from " + (source.empty() ? "its picture" : shownPath(source)) + ": " +
         problem.message();
}

std::string BuildController::Failure::Font::message() const {
  return "The font ROM " + quotedName(name) + " couldn't be made from " + (source.empty() ? "its font" : shownPath(source)) + ": " +
         problem.message();
}

std::string BuildController::Failure::PinAssignedTwice::message() const {
  return "Pin " + shownName(pin) + " would be assigned twice in the merged constraints, to " + quotedName(first) +
         " and to " + quotedName(second) + ": give one of them another pin.";
}
std::string BuildController::Failure::ReadoutPinClash::message() const {
  // `name` is the port that both sides give a pin: the readout wants it on readoutPin, the
  // constraint at file and line puts it on `pin`.
  return "The logic analyzer's readout takes " + shownName(name) + " on pin " + shownName(readoutPin) +
         ", the board's, but " + shownPath(file) + ":" + std::to_string(line) + " puts " + shownName(name) +
         " on pin " + shownName(pin) + ": give it pin " + shownName(readoutPin) +
         " there, or read the analyzer out through other pins (uartPins or jtagPins).";
}
std::string BuildController::Failure::DiskFull::message() const { return ArtifactCheck::diskFullSentence(free); }

std::string BuildController::Failure::message() const {
  // The generic lambda needs a message method on every alternative, the ones borrowed from other
  // types included.
  return std::visit([](const auto& c) { return c.message(); }, value);
}

namespace {

std::string lowercased(std::string text) {
  // std::tolower is undefined for negative values other than EOF, and a plain char above 127 can
  // be negative, hence the cast to unsigned char first.
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool vivadoPartBuildsWithOpenXC7(const DeviceDatabase& database, const Project& project) {
  const auto& target = project.target;
  // Without a package there is nothing to look up in the device's openXC7 list, so the part stays
  // with Vivado.
  if (!database.hostRunsOpenXC7 || !target.package) return false;
  const auto* device = database.deviceWithID(target.family, target.device);
  if (!device || !device->openXC7Packages) return false;
  // Both sides are lowercased, so "CSG324" in the project matches "csg324" in the database.
  const auto wanted = lowercased(*target.package);
  const bool listed = std::ranges::any_of(*device->openXC7Packages,
                                          [&](const std::string& p) { return lowercased(p) == wanted; });
  const auto buildWith = project.flow.buildWith;
  // A project that doesn't say what to build with gets openXC7 for a listed package; an explicit
  // choice of anything else rules it out.
  return listed && (!buildWith || *buildWith == BuildFlow::openXC7);
}

}  // namespace

std::expected<std::optional<OpenXC7Install::PartLocation>, BuildController::Failure> BuildController::openXC7Part(
    const Project& project) const {
  // Three outcomes: a location when openXC7 builds the part, nullopt when this isn't an openXC7
  // build or the target has no part string, and a failure when it should be one but can't. Callers
  // must not read nullopt as an error.
  const auto* family = database.familyWithID(project.target.family);
  if (!family || !family->flow || *family->flow == BuildFlow::quartus) return std::nullopt;
  // Only families whose default flow is Vivado need the package check; the flows left after the
  // line above go straight on to the installation.
  if (*family->flow == BuildFlow::vivado && !vivadoPartBuildsWithOpenXC7(database, project)) return std::nullopt;
  const auto part = database.partString(project.target);
  if (!part) return std::nullopt;
  const auto install = OpenXC7Install::inUse(resolver, openXC7);
  if (!install) return std::unexpected(Failure{notInstalled()});
  if (auto location = install->partLocation(*part)) return location;
  // When the installation gives no reason for lacking the part, notBuildable selects the general
  // sentence.
  Failure::OpenXC7CannotBuild refusal{*part, install->missingReason(*part).value_or(OpenXC7Install::Missing::notBuildable)};
  // Setting `outside` is what switches the message to its text for installations outside the
  // store.
  if (install->outsideStore) refusal.outside = install->toolchain.folder;
  refusal.remoteHost = setUpRemoteHost();
  return std::unexpected(Failure{std::move(refusal)});
}

BuildController::Failure::OpenXC7NotInstalled BuildController::notInstalled() const {
  Failure::OpenXC7NotInstalled failure;
  const auto placer = resolver.resolve(executableName(Tool::nextpnrXilinx)).tool;
  // A placer that comes from a toolchain component isn't named, so the message then says just that
  // openXC7 isn't installed.
  if (placer && !std::holds_alternative<ToolResolver::Source::Component>(placer->source.value))
    failure.placer = placer->path;
  failure.store = ToolchainStores::forUser(UserFolders::fromEnvironment()).openXC7.root;
  failure.remoteHost = setUpRemoteHost();
  failure.offered = openXC7Offered;
  return failure;
}

std::optional<std::string> BuildController::setUpRemoteHost() const {
  // A host whose settings don't validate counts as none, so the advice tells the user to set one
  // up instead of naming one that wouldn't take a build.
  if (!remoteHost || !remoteHost->validate().empty()) return std::nullopt;
  return remoteHost->trimmedHost();
}

std::size_t BuildController::groupEnd(const std::vector<BuildPlan::Step>& steps, std::size_t first) {
  // The result is one past the group, where the next group starts: for phases synthesis,
  // synthesis, place, starting at 0 gives 2 and starting at 2 gives 3. A phase that comes back
  // after another one forms a new group.
  std::size_t end = first + 1;
  while (end < steps.size() && steps[end].phase == steps[first].phase) ++end;
  return end;
}

std::vector<BuildPlan::Step> BuildController::cutSteps(const std::vector<BuildPlan::Step>& steps,
                                                       std::optional<BuildReport::Phase> through) {
  if (!through) return steps;
  // Searching from the end finds the phase's last step: if steps 0 and 1 both report as synthesis,
  // cutting through synthesis keeps both. The test runs before the decrement, so index 0 is still
  // visited and an empty plan ends at once without the unsigned index wrapping into use.
  for (std::size_t i = steps.size(); i-- > 0;)
    if (reportPhase(steps[i].phase) == *through) return {steps.begin(), steps.begin() + static_cast<long>(i) + 1};
  return steps;
}

}  // namespace quarnel
