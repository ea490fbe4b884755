// pin_check: every port bit against the constraint files, the board and the
// package, from the sources on disk. pin_assign: the same edits as the
// window's pin planner, through the workspace's operations, answered with
// the pin check of the result.

#include "agenthost/AgentHost.hpp"

#include "answers/AnswerEncoding.hpp"
#include "answers/PinCheckAnswer.hpp"
#include "boards/ConstraintReader.hpp"
#include "design/ModuleIndex.hpp"
#include "devices/PackagePins.hpp"
#include "support/QuotedName.hpp"
#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"
#include "workspace/PinsModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <algorithm>
#include <cctype>

namespace quarnel {

namespace {

// Empty when there is no database or the project's family isn't in it; callers must cope with a
// project whose constraint format is unknown.
std::optional<ConstraintFormat> familyFormat(const DeviceDatabase* database, const Project& project) {
  const FamilyDescriptor* family = database ? database->familyWithID(project.target.family) : nullptr;
  return family ? std::optional(family->constraintFormat) : std::nullopt;
}

// Empty when the shared pin table is absent or has nothing for the project's target, so "no list"
// stays distinct from "no such pin".
std::optional<std::vector<PackagePins::Pin>> packagePinsOf(const Project& project) {
  const auto& table = PackagePins::shared();
  return table ? PackagePins::pins(project.target, *table) : std::nullopt;
}

// The pointer refers into the report passed in and lasts no longer than its rows. Look the row up
// again after a refresh instead of keeping it. A missing report and an unknown name both give
// null.
const PinReport::Row* rowNamed(const std::optional<PinReport>& report, std::string_view name) {
  if (!report) return nullptr;
  const auto row = std::ranges::find(report->rows, name, &PinReport::Row::name);
  return row == report->rows.end() ? nullptr : &*row;
}

// "A13" is near A1 and A12: the package pins sharing the text before its
// trailing digits, at most twelve.
std::string closePins(std::string_view pin, const std::vector<PackagePins::Pin>& pins) {
  std::string prefix(pin);
  while (!prefix.empty() && std::isdigit(static_cast<unsigned char>(prefix.back()))) prefix.pop_back();
  // Both sides are lowered, so "a13" finds the same neighbours as "A13", while the answer shows
  // the package's own spelling.
  prefix = asciiLower(prefix);
  std::string close;
  // A name made only of digits, or an empty one, leaves no prefix. Since every pin starts with the
  // empty text, going on would list twelve unrelated pins.
  if (prefix.empty()) return close;
  int count = 0;
  // The count moves only on a match, because the prefix test comes first. It is a plain prefix
  // test: "A13" becomes "a", which also matches AB4.
  for (const auto& known : pins)
    if (asciiLower(known.pin).starts_with(prefix) && count++ < 12) close += (close.empty() ? "" : ", ") + known.pin;
  return close;
}

constexpr std::string_view noTopText = "No top module: set \"top\" in the project or add the design's sources.";

// The pin an assignment names, without the blanks around it.
std::optional<std::string> pinOf(const JSONValue& element) {
  // A missing or non-text pin gives no value, while a blank one gives an empty string.
  // assignOnePin depends on the difference: it writes nothing for the first and passes the second
  // on to setPin.
  const auto pinValue = element.member("pin");
  if (!pinValue || !pinValue->stringValue()) return std::nullopt;
  std::string pin = *pinValue->stringValue();
  while (!pin.empty() && std::isspace(static_cast<unsigned char>(pin.back()))) pin.pop_back();
  // With nothing left to keep, find_first_not_of returns npos; the min turns that into the
  // string's size, so the erase stays in range.
  pin.erase(0, std::min(pin.size(), pin.find_first_not_of(" \t\r\n\v\f")));
  return pin;
}

}  // namespace

// The match is exact, including case. Signals are searched before clocks, so a signal wins over a
// clock of the same name; a clock is returned in signal form, which lets callers treat both alike.
std::optional<BoardSignal> AgentHost::boardSignalNamed(const BoardDefinition& board, std::string_view name) {
  for (const auto& signal : board.signals)
    if (signal.name == name) return signal;
  for (const auto& clock : board.clocks)
    if (clock.name == name) return clock.asSignal();
  return std::nullopt;
}

// Shared by pinCheck and the end of pinAssign, so both tools answer in the same shape. A project
// without a board passes no name and a null board pointer.
AgentSummary::PinCheck AgentHost::pinCheckOf(const PinReport& report, const Project& project,
                                             const std::optional<BoardLibrary::Entry>& board) const {
  return AgentSummary::pinCheck(report, board ? std::optional(board->board.name) : std::nullopt,
                                board ? &board->board : nullptr, familyFormat(services_.database, project),
                                packagePinsOf(project));
}

void AgentHost::pinCheck(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  // An open window's pending edits are flushed before the project and its file list are read,
  // because the check works from disk; a later flush could leave the newest edits out of the
  // report.
  if (auto workspace = target->workspace()) contextOf(*workspace).flushAutosave();
  const ProjectFile file = target->projectFile();
  auto files = ProjectLayout::files(file.project, file.file.url.parent_path());
  if (!files)
    return done(std::unexpected(toolFailure("The project's source files couldn't be listed: " + files.error().message())));
  std::optional<BoardLibrary::Entry> board;
  if (file.project.boardId && services_.board) board = services_.board(*file.project.boardId);
  // The job owns copies of the project file, board and file list, and holds the host weakly, so it
  // needs neither the request nor a living host while the report is built.
  runAside(request.stop, [weak = weak_from_this(), file, board, files = std::move(*files),
                          done = std::move(done)](std::stop_token) mutable -> std::function<void()> {
    const auto& pins = PackagePins::shared();
    auto report = std::make_shared<PinReport>(PinReport::make(file, ModuleIndex::indexFile(files.sources),
                                                              board ? &board->board : nullptr, pins ? &*pins : nullptr,
                                                              files.constraints));
    // std::function needs a copyable closure; the shared pointer lets copies of it share one
    // report. The host is locked only here, and a host that has gone ends the request as
    // cancelled.
    return [weak, file, board, report, done = std::move(done)] {
      auto host = weak.lock();
      if (!host) return done(std::unexpected(MCPTool::Failure{Cancelled{}}));
      if (!report->top) return done(std::unexpected(toolFailure(std::string(noTopText))));
      done(checkedResult(AgentSummary::answerJson(host->pinCheckOf(*report, file.project, board))));
    };
  });
}

// The steps run one after another; every write is followed by the
// workspace's refreshed report before the next step reads it.
struct AgentHost::PinAssignment {
  // The callbacks share this state through a shared_ptr. Host and workspace are weak, so a waiting
  // step doesn't keep a closed project alive, and each step must lock them again before use.
  std::weak_ptr<AgentHost> host;
  std::weak_ptr<WorkspaceModel> workspace;
  std::vector<JSONValue> assignments;
  // Index of the assignment to take next; when it equals the list's size, the answer is sent.
  std::size_t next = 0;
  std::optional<BoardLibrary::Entry> board;
  // Remarks about a bus that was only partly paired, put ahead of the final check's own notes.
  std::vector<std::string> notes;
  std::stop_token stop;
  MCPTool::Completion done;
};

// Runs as a chain of callbacks: reindex, refresh the report, check all assignments, assign the
// bus, refresh again, then nextAssignment for the single ones. Each path ends in one call of done,
// so a new early exit must call it too.
void AgentHost::pinAssign(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const auto workspace = target->workspace();
  if (!workspace || contextOf(*workspace).isClosed() || !contextOf(*workspace).project.get())
    return done(std::unexpected(toolFailure(
        "Open the project in Quarnel first: pins are assigned through its Pins table, where the user sees them.")));
  contextOf(*workspace).flushAutosave();
  auto state = std::make_shared<PinAssignment>();
  state->host = weak_from_this();
  state->workspace = workspace;
  if (auto list = request.arguments.member("assignments"))
    state->assignments = list->arrayValue().value_or(std::vector<JSONValue>{});
  state->stop = request.stop;
  state->done = std::move(done);
  // Copied because the callbacks may run after this function has returned, when the request
  // reference may no longer be valid.
  const auto arguments = request.arguments;
  contextOf(*workspace).reindex([state, arguments] {
    const auto model = state->workspace.lock();
    if (!model || contextOf(*model).isClosed())
      return state->done(std::unexpected(toolFailure(std::string(projectClosedText))));
    capabilityOf<PinsModel>(*model).refreshPinReport([state, arguments] {
      const auto model = state->workspace.lock();
      const auto host = state->host.lock();
      if (!model || !host || contextOf(*model).isClosed())
        return state->done(std::unexpected(toolFailure(std::string(projectClosedText))));
      // The later steps read rows from this report, so a missing report or top module ends the
      // request before anything is written.
      if (!capabilityOf<PinsModel>(*model).pinReport.get() || !capabilityOf<PinsModel>(*model).pinReport.get()->top)
        return state->done(std::unexpected(toolFailure(std::string(noTopText))));
      state->board = capabilityOf<ProjectBoardModel>(*model).projectBoardEntry();
      // Every assignment is checked first: a refused one leaves the pins
      // as they were, not half assigned.
      for (const auto& element : state->assignments)
        if (auto problem = assignmentProblem(*state, *model, element))
          return state->done(std::unexpected(toolFailure(*problem)));
      // The bus is written before the single assignments, so those work on the report refreshed
      // after it and can adjust one of its bits.
      if (auto failed = assignBus(*state, *model, arguments)) return state->done(std::unexpected(toolFailure(*failed)));
      capabilityOf<PinsModel>(*model).refreshPinReport([state] { nextAssignment(state); });
    });
  });
}

// No value means there was nothing to do or the request may go on; a text ends the request.
// Without a "bus" text, "group" is ignored.
std::optional<std::string> AgentHost::assignBus(PinAssignment& state, WorkspaceModel& model, const JSONValue& arguments) {
  const auto bus = arguments.member("bus");
  if (!bus || !bus->stringValue()) return std::nullopt;
  const auto groupValue = arguments.member("group");
  const auto group = groupValue ? groupValue->stringValue() : std::nullopt;
  if (!group) return "\"bus\" needs \"group\": a board group from pin_check's freeSignals.";
  std::vector<BoardSignal> signals;
  if (state.board)
    for (const auto& signal : state.board->board.signals)
      if (signal.group == *group) signals.push_back(signal);
  // A project without a board ends here too, since its signal list stays empty.
  if (signals.empty()) return "The board has no group " + shownName(*group) + ".";
  std::vector<std::string> bits;
  for (const auto& row : capabilityOf<PinsModel>(model).pinReport.get()->rows)
    if (row.port == *bus->stringValue()) bits.push_back(row.name);
  if (bits.empty()) return "The top module has no port " + shownName(*bus->stringValue()) + ".";
  // This pairing serves the remark about leftovers; assignPins gets just the port and group names
  // and does the writing.
  const auto pairing = ConstraintEditor::pairBitsWithSignals(bits, signals);
  const auto message = capabilityOf<PinsModel>(model).assignPins(*bus->stringValue(), *group);
  // Bits without a partner become a note, not a refusal. With 6 pairs and led[6] and led[7] left
  // over, it says the group has 6 pins and that "led[6], led[7] still need one."
  if (!pairing.leftovers.empty()) {
    state.notes.push_back(*group + " has " + std::to_string(pairing.pairs.size()) + " pins: " +
                          joinedText(pairing.leftovers, ", ") + " still need one.");
  } else if (message) {
    return *message;
  }
  return std::nullopt;
}

// Handles one assignment per round and is called again from the last refresh callback, so no two
// rounds overlap. A stop request is noticed between rounds; pins written by then stay written.
void AgentHost::nextAssignment(const std::shared_ptr<PinAssignment>& state) {
  const auto model = state->workspace.lock();
  const auto host = state->host.lock();
  if (!host) return state->done(std::unexpected(MCPTool::Failure{Cancelled{}}));
  if (!model || contextOf(*model).isClosed())
    return state->done(std::unexpected(toolFailure(std::string(projectClosedText))));
  if (state->stop.stop_requested()) return state->done(std::unexpected(MCPTool::Failure{Cancelled{}}));
  // An empty list arrives here at once, which is how a request with only a bus gets its answer.
  if (state->next == state->assignments.size()) {
    const auto& report = capabilityOf<PinsModel>(*model).pinReport.get();
    if (!report) return state->done(std::unexpected(toolFailure(std::string(projectClosedText))));
    auto check = host->pinCheckOf(*report, contextOf(*model).project->value().project, state->board);
    if (!state->notes.empty()) {
      // The check's notes are optional, so the list must exist before anything is inserted into
      // it.
      if (!check.notes) check.notes.emplace();
      check.notes->insert(check.notes->begin(), state->notes.begin(), state->notes.end());
    }
    return state->done(checkedResult(AgentSummary::answerJson(check)));
  }
  // The index advances before the work starts, and the element is copied so the refresh callback
  // has its own.
  const JSONValue element = state->assignments[state->next++];
  // The pin goes first; the settings then read the row as the pin left it.
  auto failed = assignOnePin(*state, *model, element);
  // A failure here ends the whole request; assignments from earlier rounds are not undone.
  if (failed) return state->done(std::unexpected(toolFailure(*failed)));
  capabilityOf<PinsModel>(*model).refreshPinReport([state, element] {
    const auto model = state->workspace.lock();
    if (!model || contextOf(*model).isClosed())
      return state->done(std::unexpected(toolFailure(std::string(projectClosedText))));
    if (auto failed = applyOneSetting(*model, element))
      return state->done(std::unexpected(toolFailure(*failed)));
    capabilityOf<PinsModel>(*model).refreshPinReport([state] { nextAssignment(state); });
  });
}

// Decides without writing whether an assignment can be carried out; no value means it can. A
// "signal" text takes precedence, and "pin" is then not looked at.
std::optional<std::string> AgentHost::assignmentProblem(const PinAssignment& state, WorkspaceModel& model,
                                                        const JSONValue& element) {
  const auto portValue = element.member("port");
  const auto port = portValue ? portValue->stringValue() : std::nullopt;
  if (!port) return "Each assignment needs \"port\": a port bit as pin_check names it (led[0]).";
  const auto& report = capabilityOf<PinsModel>(model).pinReport.get();
  const auto* row = rowNamed(report, *port);
  // When the report left something out, a missing row doesn't show that the port is missing, so
  // the answer explains the omission instead.
  if (!row && report && report->leftOut)
    return "No pin can be given to " + shownName(*port) + " here: " + PinReport::leftOutText(report->top, *report->leftOut);
  if (!row || row->status == PinReport::Status::noPort)
    return "The top module has no port bit " + shownName(*port) + " (pin_check lists them).";
  if (const auto signalValue = element.member("signal"); signalValue && signalValue->stringValue()) {
    if (!state.board)
      return *port + ": the project has no board, so it has no signal " + shownName(*signalValue->stringValue()) +
             "; give a package pin instead (pin_check's freePins lists them by bank).";
    if (!boardSignalNamed(state.board->board, *signalValue->stringValue()))
      return "The board has no signal " + shownName(*signalValue->stringValue()) + " (pin_check's freeSignals lists the free ones).";
    return std::nullopt;
  }
  const auto pin = pinOf(element);
  // An absent or blank pin passes, which allows an assignment that only changes settings.
  if (!pin || pin->empty() || !capabilityOf<PinsModel>(model).pinProblem(*pin)) return std::nullopt;
  // With a pin list for the package, the refusal can suggest neighbours; without one, the model's
  // own explanation is used.
  if (const auto known = packagePinsOf(contextOf(model).project->value().project)) {
    const auto close = closePins(*pin, *known);
    return *port + ": the package has no pin " + shownName(*pin) + (close.empty() ? "" : "; close: " + close) +
           " (pin_check's freePins lists them by bank).";
  }
  return *port + ": " + *capabilityOf<PinsModel>(model).pinProblem(*pin);
}

std::optional<std::string> AgentHost::assignOnePin(const PinAssignment& state, WorkspaceModel& model,
                                                   const JSONValue& element) {
  // Checked again because the bus and earlier assignments have refreshed the report since the
  // first check. Passing it also guarantees the port text, the row and any named board signal that
  // are dereferenced below.
  if (auto problem = assignmentProblem(state, model, element)) return problem;
  const auto port = *element.member("port")->stringValue();
  const auto* row = rowNamed(capabilityOf<PinsModel>(model).pinReport.get(), port);
  const auto failedWrite = [&](const std::optional<std::string>& message) -> std::optional<std::string> {
    return message ? std::optional(port + ": " + *message) : std::nullopt;
  };
  if (const auto signalValue = element.member("signal"); signalValue && signalValue->stringValue())
    return failedWrite(capabilityOf<PinsModel>(model).writePinConstraint(
        *boardSignalNamed(state.board->board, *signalValue->stringValue()), *row));
  const auto pin = pinOf(element);
  if (!pin) return std::nullopt;
  return failedWrite(capabilityOf<PinsModel>(model).setPin(*pin, *row));
}

// Expects an element that assignOnePin has accepted, since "port" is read without a test. The pin
// is already written by then, so a refusal here leaves it in place.
std::optional<std::string> AgentHost::applyOneSetting(WorkspaceModel& model, const JSONValue& element) {
  const auto ioStandard = element.member("ioStandard");
  const auto pull = element.member("pull");
  const auto drive = element.member("drive");
  if (!ioStandard && !pull && !drive) return std::nullopt;
  const std::string port = *element.member("port")->stringValue();
  const auto* row = rowNamed(capabilityOf<PinsModel>(model).pinReport.get(), port);
  if (!row) return "The top module has no port bit " + shownName(port) + " (pin_check lists them).";
  // Starts from the row's present settings, so members the request doesn't name keep their values.
  PinOptions::Settings settings = row->settings;
  const auto boardStandard = row->boardSettings ? row->boardSettings->ioStandard : std::nullopt;
  const auto format = capabilityOf<ProjectBoardModel>(model).projectConstraintFormat();
  if (ioStandard && ioStandard->stringValue()) {
    const std::string text = *ioStandard->stringValue();
    // A bank standard set by the board rules out any "ioStandard" text, even "default".
    if (boardStandard)
      return port + ": the board runs this pin's bank at " + *boardStandard +
             ", so its I/O standard is the board's; leave it out.";
    if (text == "default") settings.ioStandard.reset();
    else if (!ConstraintReader::isWritableStandard(text, format.value_or(ConstraintFormat::xdc)))
      return port + ": \"" + shownName(text) + "\" isn't an I/O standard (pin_check's settings list them).";
    else settings.ioStandard = text;
  }
  if (pull && pull->stringValue()) {
    const std::string text = *pull->stringValue();
    if (text == "default") settings.pull.reset();
    else if (const auto known = fromJsonName<BoardSignal::Pull>(text)) settings.pull = known;
    else return port + ": pull must be up, down, keeper, none or default.";
  }
  if (drive) {
    const auto mA = drive->intValue();
    // A drive of 8 is kept as 8; 0, a negative number or a value with no integer reading clears
    // the setting.
    settings.drive = mA && *mA >= 1 ? mA : std::nullopt;
  }
  if (!row->pin) return port + " has no pin yet: give signal or pin first.";
  // With no known constraint format there is nothing to compare against, so this test is skipped
  // and applyPinSettings has the last word.
  if (format) {
    const auto unsupported = PinOptions::unsupported(settings, boardStandard, PinOptions::row(*format));
    if (!unsupported.empty()) {
      return port + ": this family's constraints can't set " + joinedText(unsupported, ", ") +
             " (pin_check's settings list what they can).";
    }
  }
  // Reached only after every member has been accepted, so a bad "pull" can't leave a new I/O
  // standard behind.
  if (auto message = capabilityOf<PinsModel>(model).applyPinSettings(settings, *row)) return port + ": " + *message;
  return std::nullopt;
}

}  // namespace quarnel
