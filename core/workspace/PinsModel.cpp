// The design's pin report and the pin edits of the pin planner and the
// agent: each edit rewrites one constraint file in its own syntax and then
// has the report rebuilt away from the main thread.

#include "workspace/PinsModel.hpp"

#include "boards/ConstraintReader.hpp"
#include "devices/PackagePins.hpp"
#include "project/ProjectLayout.hpp"
#include "support/Files.hpp"
#include "support/TextCompare.hpp"
#include "support/TextFile.hpp"
#include "support/TextLines.hpp"
#include "support/Utf8.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceContext.hpp"
#include "support/FolderBoundary.hpp"

#include <algorithm>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// The extension alone decides the format, in any letter case: "top.XDC" gives ".xdc", then "xdc"
// once the dot is erased. A name without an extension passes an empty string on, hence the check
// before the erase.
std::optional<ConstraintFormat> formatOfFile(const std::filesystem::path& url) {
  auto extension = asciiLower(url.extension().string());
  if (!extension.empty()) extension.erase(0, 1);
  return constraintFormatFromExtension(extension);
}

// Text of nothing but white space comes back empty, which setPin takes as the wish to remove the
// pin; " A12\n" gives "A12".
std::string trimmedPin(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\v\f");
  return std::string(text.substr(first, last - first + 1));
}

// Spelled-out ASCII ranges keep the answer independent of the locale, and bytes outside ASCII
// fail. An empty name is not plain.
bool isPlainPinName(std::string_view pin) {
  return !pin.empty() && std::ranges::all_of(pin, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// What a board signal's settings become in a format: what it can't state
// goes, except a floating pull, which every format writes by leaving it out.
PinOptions::Settings settingsInFormat(const BoardSignal& signal, ConstraintFormat format) {
  const auto& options = PinOptions::row(format);
  PinOptions::Settings settings;
  // Only the presence of a list of standards is asked here, not whether this standard is in it;
  // writePinConstraint checks afterwards that its text can be written.
  if (!options.ioStandards.empty()) settings.ioStandard = signal.ioStandard;
  const auto offers = [](const auto& list, const auto& value) { return std::ranges::find(list, value) != list.end(); };
  // A floating pull is kept even when the format doesn't list it, so applySettings never has to
  // report it as unsupported; a listed pull passes as it is, and any other is dropped without a
  // message.
  if (signal.pull && (*signal.pull == BoardSignal::Pull::floating || offers(options.pulls, *signal.pull)))
    settings.pull = signal.pull;
  if (signal.drive && offers(options.drives, *signal.drive)) settings.drive = signal.drive;
  return settings;
}

}  // namespace

PinsModel::PinsModel(WorkspaceContext& context, ProjectBoardModel& board) : context_(context), board_(board) {}

// Callers queue up in one shared list and are answered together by whichever refresh finishes as
// the newest.
void PinsModel::refreshPinReport(std::function<void()> done) {
  if (done) pinReportWaiters_.push_back(std::move(done));
  // The number goes up before the early returns, so closing the project also outdates a build that
  // is still running; otherwise its report would reappear after the reset below.
  const std::uint64_t generation = ++pinReportGeneration_;
  const auto finish = [this] {
    // The list is emptied before the first waiter runs, so a waiter that asks for another refresh
    // joins a fresh list instead of changing the one being walked.
    for (auto& waiter : std::exchange(pinReportWaiters_, {})) waiter();
  };
  if (context_.isClosed()) return finish();
  if (!context_.project.get()) {
    pinReport.set(std::nullopt);
    return finish();
  }
  const auto board = board_.projectBoardEntry();
  // No list at all means the project's files aren't known yet, which PinReport::make is told apart
  // from a known but empty list.
  std::optional<std::vector<Path>> constraints;
  if (context_.projectFiles.get()) constraints = context_.projectFiles.get()->constraints;
  // The project, board and file list are copied into the task here, on the main executor, so the
  // worker reads its own snapshot and never touches the context or this model.
  context_.inBackground(
      [file = *context_.project.get(), index = context_.moduleIndex.get(), board, constraints](std::stop_token) {
        const auto pins = PackagePins::ofDevice(file.project.target.device);
        return PinReport::make(file, *index, board ? &board->board : nullptr, pins ? &*pins : nullptr, constraints);
      },
      [this, generation, finish](PinReport report) {
        // With refreshes 1 and 2 under way, the result of 1 finds the counter at 2 and is dropped
        // without calling anyone. Its waiters stay queued and are answered by 2.
        if (generation != pinReportGeneration_) return;
        pinReport.set(std::move(report));
        finish();
      });
}

// For a row without a file the listed order decides: the first constraint file whose extension
// matches the board's format is taken, even if a later one matches too.
std::optional<PinsModel::Path> PinsModel::constraintFileURL(const PinReport::Row& row) const {
  if (row.file) return context_.rootURL / *row.file;
  const auto format = board_.projectConstraintFormat();
  if (!format || !context_.projectFiles.get()) return std::nullopt;
  for (const auto& file : context_.projectFiles.get()->constraints)
    if (formatOfFile(file) == format) return file;
  return std::nullopt;
}

std::optional<PinsModel::Path> PinsModel::newConstraintFileURL() const {
  auto url = newConstraintFilePlace();
  std::error_code code;
  // The status of the entry itself is asked, without following links, so a dangling symbolic link
  // also counts as something being there.
  if (url && fs::exists(fs::symlink_status(*url, code))) return std::nullopt;
  return url;
}

std::optional<PinsModel::Path> PinsModel::newConstraintFilePlace() const {
  const auto format = board_.projectConstraintFormat();
  const auto& project = context_.project.get();
  if (!format || !project) return std::nullopt;
  const auto& name = project->project.name;
  // The project name becomes a file name, so a separator, a space or a lone "." or ".." in it
  // switches to "pins": "my design" gives "pins.pcf".
  const bool plainName = !name.empty() && name != "." && name != ".." && std::ranges::all_of(name, [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
  });
  const std::string file = (plainName ? name : std::string("pins")) + "." + std::string(fileExtension(*format));
  for (const auto& pattern : project->project.constraints) {
    const Path relative = Path(pattern).lexically_normal();
    const Path candidate = (pattern.find_first_of("*?[{") == std::string::npos) ? relative : relative.parent_path() / file;
    const std::string text = candidate.generic_string();
    if (candidate.is_absolute() || text.find_first_of("*?[{") != std::string::npos || text.starts_with("..") ||
        formatOfFile(candidate) != format)
      continue;
    std::vector<std::string> missing;
    // The pattern is run against the candidate as if it were the only file.
    // "constraints/top_*.pcf" doesn't match "constraints/blinky.pcf", so a file made there would
    // never be listed by the project.
    if (ProjectLayout::expand({pattern}, {text}, context_.rootURL, missing).empty()) continue;
    return context_.rootURL / candidate;
  }
  return std::nullopt;
}

std::optional<PinsModel::Path> PinsModel::fileForPin(const PinReport::Row& row) const {
  if (auto url = constraintFileURL(row)) return url;
  if (row.file) return std::nullopt;
  // The file an earlier pin made is listed only once the tree is read
  // again: the next bits of a bus, or the agent's next pin, go there too.
  if (made_ && made_ == newConstraintFilePlace()) return made_;
  // Once the file exists this gives none, which is why the remembered file is tried first. That
  // one counts only while it equals the current place, so a changed project name, pattern or
  // format drops it.
  return newConstraintFileURL();
}

std::optional<BoardDefinition> PinsModel::board() const {
  auto entry = board_.projectBoardEntry();
  return entry ? std::optional(std::move(entry->board)) : std::nullopt;
}

std::vector<PackagePinTable::Bank> PinsModel::packageBanks() const {
  const auto& pins = PackagePins::shared();
  if (!context_.project.get() || !pins) return {};
  return PackagePinTable::of(context_.project.get()->project.target, *pins);
}

std::optional<PinOptions> PinsModel::pinOptions() const {
  const auto format = board_.projectConstraintFormat();
  return format ? std::optional(PinOptions::row(*format)) : std::nullopt;
}

void PinsModel::reveal(const PinReport::Row& row) {
  // An absolute file stays as it is: joining it replaces the root.
  if (row.file) context_.revealInEditor(context_.rootURL / *row.file, row.line);
}

// The pin is compared exactly, letter case included, and the first signal on it counts. None can
// mean no board, no signal on the pin, or a signal without a label.
std::optional<std::string> PinsModel::boardLabel(std::string_view pin) const {
  const auto entry = board_.projectBoardEntry();
  if (!entry) return std::nullopt;
  const auto& signals = entry->board.signals;
  const auto signal = std::ranges::find(signals, pin, &BoardSignal::pin);
  return signal == signals.end() ? std::nullopt : signal->label;
}

std::vector<LogicAnalyzerChecks::ReadoutPin> PinsModel::instrumentPins() const {
  const auto& open = context_.project.get();
  if (!open || !open->project.logicAnalyzer) return {};
  const auto entry = board_.projectBoardEntry();
  return LogicAnalyzerChecks::readoutPins(*open->project.logicAnalyzer, open->project.target,
                                          entry ? &entry->board : nullptr);
}

std::set<std::string> PinsModel::transceiverPins() const {
  const auto& pins = PackagePins::shared();
  if (!context_.project.get() || !pins) return {};
  return PackagePins::transceiverPinNames(context_.project.get()->project.target, *pins);
}

// When the package's pins are known, membership alone decides, compared exactly as typed. The
// plain-name rule applies just when they aren't known, where it keeps characters with a meaning in
// a constraint file out of the text.
std::optional<std::string> PinsModel::pinProblem(std::string_view pin) const {
  const auto& table = PackagePins::shared();
  const auto pins = context_.project.get() && table ? PackagePins::pins(context_.project.get()->project.target, *table) : std::nullopt;
  if (pins) {
    if (std::ranges::any_of(*pins, [&](const PackagePins::Pin& known) { return known.pin == pin; })) return std::nullopt;
    return "The package has no pin " + std::string(pin) + ".";
  }
  if (isPlainPinName(pin)) return std::nullopt;
  return "\u201C" + std::string(pin) + "\u201D isn't a pin name: use letters, digits and \u201C_\u201D only.";
}

// The shared path of the edits: the caller supplies only the change from old text to new, which
// runs before this returns, so it may capture the caller's locals by reference. An error from the
// change leaves the file as it was.
std::optional<std::string> PinsModel::rewriteConstraintFile(
    const Path& url, const std::function<std::expected<std::string, std::string>(const std::string&)>& change) {
  const std::string name = url.filename().string();
  // Pending editor text has to reach the disk before the read; otherwise the edit would start from
  // older text.
  context_.flushAutosave();
  std::error_code code;
  // Just the one place a new file may go starts from empty text. A listed file that has gone
  // missing is read like any other, and the read failure is reported instead of the file being
  // made anew.
  const bool making = !fs::exists(fs::symlink_status(url, code)) && url == newConstraintFileURL();
  auto read = making ? std::expected<std::string, FileError>("") : TextFile::readLimited(url);
  if (!read) return name + " couldn't be changed: " + read.error().message();
  if (!Utf8::isValid(*read)) return name + " couldn't be changed: it isn't UTF-8 text.";
  auto changed = change(*read);
  if (!changed) return changed.error();
  // An edit that changes nothing ends without a write or a refresh, and without making a missing
  // file.
  if (*changed == *read) return std::nullopt;
  if (auto written = FolderBoundary(context_.rootURL).writeFile(url, *changed); !written)
    return name + " couldn't be changed: " + written.error().message();
  if (making) {
    // Remembered because the project's file list doesn't name the new file until the tree has been
    // read again.
    made_ = url;
    context_.reloadTree();
    return std::nullopt;
  }
  context_.checkDocumentFile();
  refreshPinReport();
  return std::nullopt;
}

std::optional<std::string> PinsModel::setPin(std::string_view text, const PinReport::Row& row) {
  const std::string pin = trimmedPin(text);
  const auto url = fileForPin(row);
  const auto format = url ? formatOfFile(*url) : std::nullopt;
  if (!format) return std::string(noConstraintFileText);
  // Removal skips the name and pin checks, since nothing new is written.
  if (!pin.empty()) {
    if (auto problem = ConstraintReader::nameProblem(row.name, *format)) return problem;
    if (auto problem = pinProblem(pin)) return problem;
  }
  const auto transceivers = transceiverPins();
  const auto label = boardLabel(pin);
  return rewriteConstraintFile(*url, [&](const std::string& old) -> std::expected<std::string, std::string> {
    if (pin.empty()) return ConstraintEditor::removePort(row.name, old, *format);
    // The pin goes in first and the label is adjusted in the resulting text: the row's earlier
    // board label gives way to the label of the signal on the new pin, or to none.
    return ConstraintEditor::relabel(row.name, ConstraintEditor::assignPin(pin, row.name, old, *format, transceivers),
                                     *format, row.boardLabel, label);
  });
}

// Refusals come before the file is touched: a pin or standard that can't be written stops the
// whole edit, while settings that fail to apply later still leave the pin placed.
std::optional<std::string> PinsModel::writePinConstraint(const BoardSignal& signal, const PinReport::Row& row) {
  const auto url = fileForPin(row);
  const auto format = url ? formatOfFile(*url) : std::nullopt;
  if (!format) return std::string(noConstraintFileText);
  if (auto problem = ConstraintReader::nameProblem(row.name, *format)) return problem;
  // A pack's pin or standard reaches a file that Tcl or a line parser reads.
  if (!ConstraintReader::isWritablePin(signal.pin))
    return "The board's pin \u201C" + signal.pin + "\u201D for " + signal.name + " can't be written into a constraints file.";
  const auto settings = settingsInFormat(signal, *format);
  if (settings.ioStandard && !ConstraintReader::isWritableStandard(*settings.ioStandard, *format))
    return "The board's I/O standard \u201C" + *settings.ioStandard + "\u201D for " + signal.name +
           " can't be written into a constraints file.";
  const auto transceivers = transceiverPins();
  // Carries the settings' sentence past rewriteConstraintFile: returned as an error from the
  // change, it would stop the write and lose the pin as well.
  std::optional<std::string> settingsMessage;
  auto outcome = rewriteConstraintFile(*url, [&](const std::string& old) -> std::expected<std::string, std::string> {
    auto placed = ConstraintEditor::relabel(
        row.name, ConstraintEditor::assignPin(signal.pin, row.name, old, *format, transceivers), *format,
        row.boardLabel, signal.label);
    // A transceiver pin in this format gets its place and no settings, without a message. The set
    // holds upper-cased names, so the board's spelling is upper-cased for the lookup.
    if (*format == ConstraintFormat::xdc && transceivers.contains(asciiUpper(signal.pin))) return placed;
    auto applied = ConstraintEditor::applySettings(settings, row.name, placed, *format, signal.ioStandard, false);
    if (applied) return std::move(*applied);
    settingsMessage = pinSettingsMessage(applied.error());
    return placed;
  });
  // A failed write is reported ahead of the settings' sentence, which speaks of a pin that did get
  // written.
  return outcome ? outcome : settingsMessage;
}

std::optional<std::string> PinsModel::assignPins(const std::string& port, const std::string& group) {
  const auto board = board_.projectBoardEntry();
  if (!board || !pinReport.get()) return std::nullopt;
  // Rows are copied out because every successful write below asks for a new report, which may
  // replace the one they came from.
  std::vector<PinReport::Row> rows;
  for (const auto& row : pinReport.get()->rows)
    if (row.port == port) rows.push_back(row);
  std::vector<BoardSignal> signals;
  for (const auto& signal : board->board.signals)
    if (signal.group == group) signals.push_back(signal);
  std::vector<std::string> names;
  for (const auto& row : rows) names.push_back(row.name);
  const auto pairing = ConstraintEditor::pairBitsWithSignals(std::move(names), signals);
  // Each pair is a complete edit of its own, so the first message ends the loop with the earlier
  // bits already written. When the first bit makes the file, the following ones reach it through
  // the remembered path, although their copied rows still name no file.
  for (const auto& [name, signal] : pairing.pairs) {
    const auto row = std::ranges::find(rows, name, &PinReport::Row::name);
    if (auto message = writePinConstraint(signal, *row)) return message;
  }
  if (pairing.leftovers.empty()) return std::nullopt;
  // With eight bits and a group "LEDs" of six signals, six bits are placed and the sentence reads
  // "LEDs has 6 pins; " followed by the two bits left over.
  return group + " has " + std::to_string(signals.size()) + " pins; " + joinedText(pairing.leftovers, ", ") +
         " still need one.";
}

// Settings need a pin that is already in a file, so unlike setPin this never looks for another
// file or makes one.
std::optional<std::string> PinsModel::applyPinSettings(const PinOptions::Settings& settings,
                                                            const PinReport::Row& row) {
  const auto format = row.file ? formatOfFile(*row.file) : std::nullopt;
  if (!format) return "Choose a pin for " + row.name + " first.";
  if (auto problem = ConstraintReader::nameProblem(row.name, *format)) return problem;
  if (settings.ioStandard && !ConstraintReader::isWritableStandard(*settings.ioStandard, *format))
    return "\u201C" + *settings.ioStandard + "\u201D isn't an I/O standard: use letters, digits, \u201C_\u201D, "
           "\u201C.\u201D and \u201C-\u201D.";
  // The board's own standard for this row goes along to applySettings, separately from the
  // standard picked.
  const auto kept = row.boardSettings ? row.boardSettings->ioStandard : std::nullopt;
  return rewriteConstraintFile(context_.rootURL / *row.file, [&](const std::string& old) -> std::expected<std::string, std::string> {
    auto applied = ConstraintEditor::applySettings(settings, row.name, old, *format, kept, row.isTransceiverPin);
    // Here a settings failure is an error of the change, so nothing is written; writePinConstraint
    // keeps its pin in the same case.
    if (!applied) return std::unexpected(pinSettingsMessage(applied.error()));
    return std::move(*applied);
  });
}

// A row without a file has no assignment to take out, so that is no problem to report.
std::optional<std::string> PinsModel::removePinConstraint(const PinReport::Row& row) {
  const auto format = row.file ? formatOfFile(*row.file) : std::nullopt;
  if (!format) return std::nullopt;
  return rewriteConstraintFile(context_.rootURL / *row.file, [&](const std::string& old) -> std::expected<std::string, std::string> {
    return ConstraintEditor::removePort(row.name, old, *format);
  });
}

void PinsModel::showPinPlanner() { context_.showPanel(WorkspaceContext::Panel::pinPlanner); }

std::string PinsModel::pinSettingsMessage(const ConstraintEditor::SettingsFailure& failure) {
  using F = ConstraintEditor::SettingsFailure;
  // The visitor needs a lambda for every kind of failure; a new kind without one doesn't compile.
  return std::visit(Overloaded{[](const F::NoPin& c) { return "Choose a pin for " + c.port + " first."; },
                               [](const F::Unsupported& c) {
                                 return "This family's constraints can't set " + joinedText(c.settings, ", ") + ".";
                               },
                               [](const F::TransceiverPin& c) {
                                 return c.port + " is on a transceiver pin, which takes no I/O standard, pull or drive.";
                               }},
                    failure.value);
}

// Emptying the list as it is taken means each waiter is called once, even if a running build ends
// later. A refresh asked for on a closed context answers its caller at once.
void PinsModel::close() {
  // An agent's pin edits wait on the report; they learn now that the
  // window is gone.
  for (auto& waiter : std::exchange(pinReportWaiters_, {})) waiter();
}

}  // namespace quarnel
