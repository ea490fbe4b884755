/*
 * Joins the top module's ports, the constraint files, the board and the package into one table of
 * pins, where each row carries a status naming its first problem. make gathers these inputs from
 * the project, and build does the joining on text already read. The steps of build depend on their
 * order: rows are made first, then given package and board facts, and each later check touches
 * only rows that are still ok. constrainedPins and designClocks answer smaller questions from the
 * same constraint files without building the table.
 */
#include "flow/PinReport.hpp"

#include "boards/ConstraintEditor.hpp"
#include "boards/ConstraintReader.hpp"
#include "design/DesignHierarchy.hpp"
#include "design/PrimitiveLibrary.hpp"
#include "flow/BankStandards.hpp"
#include "support/RelativePath.hpp"
#include "project/ProjectLayout.hpp"
#include "support/CountText.hpp"
#include "support/Files.hpp"
#include "support/ListText.hpp"
#include "support/Regex.hpp"
#include "support/TextFile.hpp"
#include "support/TextCompare.hpp"
#include "support/Utf8.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using PinReportStatus = PinReport::Status;

// The assignment that won a name: its pin, where it was written and the settings given with it.
struct Recorded {
  std::string pin;
  std::string file;
  std::int64_t line = 0;
  PinOptions::Settings settings;
};

bool hasNoSettings(const PinOptions::Settings& settings) {
  return !settings.ioStandard && !settings.pull && !settings.drive;
}

std::optional<std::string> inferredTop(const ProjectFile& project, const ModuleIndex& index) {
  std::set<std::string> primitives;
  // Without a primitive library the set stays empty and a top is still looked for.
  if (const auto& library = PrimitiveLibrary::shared()) primitives = library->primitiveNames(project.project.target.family);
  return DesignHierarchy::build(std::nullopt, index.declarationsByFileName(std::move(primitives))).top;
}

}  // namespace

std::vector<PinReport::ConstraintFile> PinReport::readConstraintFiles(const std::vector<fs::path>& files,
                                                                     const fs::path& projectFolder) {
  std::vector<ConstraintFile> read;
  for (const auto& file : files) {
    auto extension = asciiLower(file.extension().string());
    // The extension comes with its dot, so ".XDC" is looked up as "xdc". Files with an extension
    // that names no constraint format are skipped.
    if (!extension.empty()) extension.erase(0, 1);
    const auto format = constraintFormatFromExtension(extension);
    if (!format) continue;
    // A file too large to read whole (a sparse one of terabytes) is named by the build's own read.
    auto text = TextFile::readLimited(file);
    // Unreadable files and those that aren't UTF-8 are left out without a message here.
    if (!text || !Utf8::isValid(*text)) continue;
    read.push_back({relativePathUnderRoot(file, projectFolder), std::move(*text), *format});
  }
  return read;
}

PinReport PinReport::make(const ProjectFile& project, const ModuleIndex& index, const BoardDefinition* board,
                          const PackagePins* packagePins, const std::optional<std::vector<fs::path>>& constraints) {
  const auto& record = project.project;
  const auto folder = project.file.url.parent_path();
  // A top named in the project wins over the inferred one. When neither exists, build gets no
  // ports and every assignment becomes a row without a port.
  std::optional<std::string> top = record.top.empty() ? inferredTop(project, index) : std::optional(record.top);
  std::vector<fs::path> files;
  // A list given by the caller replaces the project's own even when it is empty; only an absent
  // one makes the project's files be looked up.
  if (constraints) files = *constraints;
  else if (auto listed = ProjectLayout::files(record, folder)) files = std::move(listed->constraints);
  std::optional<std::vector<PackagePins::Pin>> pins;
  if (packagePins) pins = PackagePins::pins(record.target, *packagePins);
  return build(top, top ? index.ports(*top) : std::nullopt, readConstraintFiles(files, folder), board, pins);
}

std::map<std::string, std::vector<std::string>> PinReport::portPins(const std::vector<ConstraintFile>& files,
                                                                   const std::set<std::string>& ports) {
  std::map<std::string, std::vector<std::string>> pins;
  std::set<std::string> named;
  for (const auto& file : files)
    for (const auto& assignment : ConstraintReader::parse(file.text, file.format).assignments)
      if (assignment.pin && ports.contains(assignment.name.substr(0, assignment.name.find('['))) &&
          named.insert(assignment.name).second)
        pins[*assignment.pin].push_back(assignment.name);
  return pins;
}

namespace {

std::set<std::string> portNamesOfTop(const ModuleIndex& index, const std::string& top) {
  std::set<std::string> ports;
  // A top the index doesn't know gives an empty set, so no assignment counts as a port's.
  if (const auto found = index.ports(top))
    for (const auto& port : *found) ports.insert(port.name);
  return ports;
}

std::vector<PinReport::ConstraintFile> projectConstraintFiles(const std::vector<std::filesystem::path>& constraints,
                                                              const std::filesystem::path& projectFolder) {
  std::vector<std::filesystem::path> paths;
  // Relative paths are taken from the project folder, not from the process's working directory.
  for (const auto& file : constraints) paths.push_back(file.is_absolute() ? file : projectFolder / file);
  return PinReport::readConstraintFiles(paths, projectFolder);
}

}  // namespace

std::set<std::string> PinReport::constrainedPins(const std::vector<std::filesystem::path>& constraints,
                                                 const std::filesystem::path& projectFolder, const ModuleIndex& index,
                                                 const std::string& top) {
  std::set<std::string> pins;
  for (const auto& [pin, names] : portPins(projectConstraintFiles(constraints, projectFolder), portNamesOfTop(index, top)))
    pins.insert(pin);
  return pins;
}

std::vector<BoardClock> PinReport::designClocks(std::vector<BoardClock> clocks,
                                                const std::vector<std::filesystem::path>& constraints,
                                                const std::filesystem::path& projectFolder, const ModuleIndex& index,
                                                const std::string& top) {
  // With no clocks to choose from, the constraint files needn't be read.
  if (clocks.empty()) return clocks;
  std::vector<ConstraintReader::Assignment> assignments;
  for (const auto& file : projectConstraintFiles(constraints, projectFolder))
    std::ranges::move(ConstraintReader::parse(file.text, file.format).assignments, std::back_inserter(assignments));
  return ConstraintReader::designClocks(std::move(clocks), assignments, portNamesOfTop(index, top));
}

PinReport PinReport::build(const std::optional<std::string>& top,
                           const std::optional<std::vector<VerilogStructure::Port>>& ports,
                           const std::vector<ConstraintFile>& files, const BoardDefinition* board,
                           const std::optional<std::vector<PackagePins::Pin>>& packagePins) {
  PinReport report;
  report.top = top;

  // 1. The first assignment of a name, over all files, gives it its pin.
  std::map<std::string, Recorded> recorded;
  // The map sorts by name, so this list keeps the order of the files for the rows of step 4.
  std::vector<std::string> recordedOrder;
  for (const auto& file : files) {
    const auto read = ConstraintReader::parse(file.text, file.format);
    for (const auto& problem : read.problems)
      report.unreadable.push_back(file.path + ":" + std::to_string(problem.line) + ": " + problem.text);
    std::optional<std::map<std::string, std::int64_t>> pinLines;
    for (const auto& assignment : read.assignments) {
      // An assignment without a pin doesn't claim the name, so a later one that has a pin still
      // can.
      if (!assignment.pin || recorded.contains(assignment.name)) continue;
      // Worked out at most once per file, and only when the file gives some name its pin.
      if (!pinLines) pinLines = ConstraintEditor::pinLines(file.text, file.format);
      const auto line = pinLines->find(assignment.name);
      // The editor's line for the name is preferred; the assignment's own line stands in when the
      // editor finds none.
      recorded[assignment.name] = {*assignment.pin, file.path, line != pinLines->end() ? line->second : assignment.line,
                                   {assignment.ioStandard, assignment.pull, assignment.drive}};
      recordedOrder.push_back(assignment.name);
    }
  }

  // 2. The board's names, labels and settings by pin and name; first wins.
  std::map<std::string, std::string> boardNameOfPin;
  std::map<std::string, std::string> labelOfName;
  std::map<std::string, PinOptions::Settings> boardSettingsOfName;
  std::set<std::string> activeLowNames;
  if (board) {
    for (const auto& signal : board->signals)
      if (signal.activeLow == true) activeLowNames.insert(signal.name);
    // emplace keeps the first entry, so a pin with several board names shows the first one
    // namedPins gives.
    for (const auto& [name, pin] : board->namedPins()) boardNameOfPin.emplace(pin, name);
    for (const auto& signal : board->signals)
      if (signal.label) labelOfName.emplace(signal.name, *signal.label);
    // Clocks go in before signals, so for a name that is both, the clock's settings stay.
    for (const auto& clock : board->clocks) boardSettingsOfName.emplace(clock.name, PinOptions::Settings{clock.ioStandard, {}, {}});
    for (const auto& signal : board->signals)
      boardSettingsOfName.emplace(signal.name, PinOptions::Settings{signal.ioStandard, signal.pull, signal.drive});
  }

  // 3. One row per port bit.
  std::set<std::string> portBits;
  // Adds the row of one port bit and notes the name in `portBits`, which step 4 uses to tell port
  // assignments from the others. A name without a recorded pin still gets its row, marked
  // unassigned.
  const auto rowFor = [&](const std::string& name, const VerilogStructure::Port& port) {
    Row row{.name = name, .port = port.name, .direction = port.direction};
    portBits.insert(name);
    if (const auto found = recorded.find(name); found != recorded.end()) {
      row.pin = found->second.pin;
      row.file = found->second.file;
      row.line = found->second.line;
      row.settings = found->second.settings;
    } else {
      row.status = PinReportStatus::unassigned;
    }
    report.rows.push_back(std::move(row));
  };
  // The conditional yields a temporary vector, and binding it to a const reference keeps it alive
  // to the end of the function. `taken` runs parallel to it by index.
  const auto& topPorts = ports ? *ports : std::vector<VerilogStructure::Port>{};
  const auto taken = VerilogStructure::Port::takenBitByBit(topPorts);
  std::set<std::string> leftOutPorts;
  for (std::size_t i = 0; i < topPorts.size(); ++i) {
    const auto& port = topPorts[i];
    if (!taken[i]) {
      leftOutPorts.insert(port.name);
      // The total covers all ports of the top, not only those left out. The names stop at
      // `namesShown` while the count goes on, and leftOutText makes the difference into its "other
      // port" entry.
      if (!report.leftOut) report.leftOut = LeftOut{.portBits = VerilogStructure::Port::totalBits(topPorts)};
      if (report.leftOut->names.size() < LeftOut::namesShown) report.leftOut->names.push_back(port.name);
      ++report.leftOut->ports;
      continue;
    }
    const auto bits = port.bitNames();
    // A range of one bit, such as [0:0], gets the bare port name as its row, just like a port
    // without a range. Assignments are looked up under that same name.
    if (!port.range || (bits && bits->size() == 1)) {
      rowFor(port.name, port);
    } else if (!bits) {
      // With no bit names to go by, the port gets a single row under its own name and no pin is
      // looked up.
      report.rows.push_back(Row{.name = port.name, .port = port.name, .direction = port.direction,
                                .status = PinReportStatus::widthUnknown});
      portBits.insert(port.name);
    } else {
      for (const auto& name : *bits) rowFor(name, port);
    }
  }

  // 4. Assignments to names that are no port bit; those of a port left out
  // are no row either.
  for (const auto& name : recordedOrder) {
    // For a port left out, "bus[7]" is cut to "bus" and skipped, because calling it a name without
    // a port would be untrue.
    if (portBits.contains(name) || leftOutPorts.contains(name.substr(0, name.find('[')))) continue;
    const auto& r = recorded.at(name);
    report.rows.push_back(Row{.name = name, .pin = r.pin, .file = r.file, .line = r.line, .status = PinReportStatus::noPort,
                              .settings = r.settings});
  }

  // 5. and 6. Pin use counts and the package's pins by name. A line for a
  // name that is no port places nothing (the tools skip it), so the board's
  // lines for signals the design doesn't use never share a pin with a port.
  std::map<std::string, int> uses;
  for (const auto& row : report.rows)
    if (row.pin && row.status != PinReportStatus::noPort) ++uses[*row.pin];
  // The pointers refer into `packagePins`, which the caller keeps alive during the call.
  std::map<std::string, const PackagePins::Pin*> packagePin;
  if (packagePins)
    for (const auto& pin : *packagePins) packagePin.emplace(pin.pin, &pin);

  // 7. Package and board facts of each placed row, then its first problem.
  for (auto& row : report.rows) {
    // Rows without a port are given these facts too: isUnusedBoardSignal needs their board name.
    // Only rows without a pin are passed over.
    if (!row.pin) continue;
    const auto& pin = *row.pin;
    const auto inPackage = packagePin.find(pin);
    if (inPackage != packagePin.end()) {
      const auto& p = *inPackage->second;
      row.bank = p.bank;
      row.functions = p.functions;
      row.isConfigurationPin = p.isConfigurationPin();
      row.isTransceiverPin = p.isTransceiverPin();
      row.pair = p.differentialPair();
    }
    const auto onBoard = boardNameOfPin.find(pin);
    if (onBoard != boardNameOfPin.end()) {
      row.boardSignal = onBoard->second;
      if (const auto label = labelOfName.find(onBoard->second); label != labelOfName.end()) row.boardLabel = label->second;
      // Board settings that say nothing are left absent, so a present value holds at least one
      // setting.
      if (const auto settings = boardSettingsOfName.find(onBoard->second);
          settings != boardSettingsOfName.end() && !hasNoSettings(settings->second))
        row.boardSettings = settings->second;
    }
    // Statuses given in steps 3 and 4 stand. Among the new ones a shared pin comes first. The
    // package is consulted only when there is no board, since a board already limits the pins to
    // those it names.
    if (row.status != PinReportStatus::ok) continue;
    if (uses[pin] >= 2) row.status = PinReportStatus::sharedPin;
    else if (board && onBoard == boardNameOfPin.end()) row.status = PinReportStatus::notOnBoard;
    else if (!board && packagePins && inPackage == packagePin.end()) row.status = PinReportStatus::notInPackage;
  }

  // 8. Banks whose rows ask for standards that don't go together.
  const auto keyFormat = files.empty() ? ConstraintFormat::pcf : files.front().format;
  // The constraint file's standard wins over the board's, which only fills a gap.
  const auto standardOf = [](const Row& row) -> std::optional<std::string> {
    if (row.settings.ioStandard) return row.settings.ioStandard;
    if (row.boardSettings && row.boardSettings->ioStandard) return row.boardSettings->ioStandard;
    return std::nullopt;
  };
  // All keys of a bank are gathered before any row is marked, because a conflict concerns the
  // earlier rows as much as the later ones. Standards with the same key count once, so a bank is
  // in conflict only with two or more distinct keys. Rows that ask for no standard are not marked.
  std::map<std::string, std::set<std::string>> bankKeys;
  for (const auto& row : report.rows)
    if (const auto standard = standardOf(row); row.bank && standard)
      bankKeys[*row.bank].insert(BankStandards::groupKey(*standard, keyFormat));
  for (auto& row : report.rows)
    if (row.status == PinReportStatus::ok && row.bank && standardOf(row) && bankKeys[*row.bank].size() > 1)
      row.status = PinReportStatus::bankConflict;

  // 9. Each half of a differential pair on the other half of its pin's pair.
  std::map<std::string, std::size_t> rowIndex;
  // Holds positions in `rows`, so no row may be added or removed before the loop below ends. For a
  // repeated name the first row counts.
  for (std::size_t i = 0; i < report.rows.size(); ++i) rowIndex.emplace(report.rows[i].name, i);
  for (auto& row : report.rows) {
    if (row.status != PinReportStatus::ok) continue;
    const auto partner = partnerName(row.name);
    if (!partner) continue;
    const auto found = rowIndex.find(partner->first);
    if (found == rowIndex.end()) continue;
    const auto& other = report.rows[found->second];
    // Pairs are judged only when the pair designation of both pins is known; otherwise the row
    // stays ok.
    if (!row.pair || !other.pair || !other.pin) continue;
    const bool positive = partner->second;
    const auto& designation = *row.pair;
    // Suppose tx_p sits on a pin designated "L3P": it ends in P as it must, and tx_n has to be on
    // "L3N". If the two are swapped, tx_p finds N at the end and both rows are marked, each in its
    // own turn. The empty test has to come first, since back() and size() - 1 need at least one
    // character. Both pins must also agree on the bank, or both have none.
    const bool wrong =
        designation.empty() || designation.back() != (positive ? 'P' : 'N') ||
        *other.pair != designation.substr(0, designation.size() - 1) + (positive ? "N" : "P") ||
        row.bank.has_value() != other.bank.has_value() || (row.bank && other.bank && *row.bank != *other.bank);
    if (wrong) row.status = PinReportStatus::notAPair;
  }

  // 10. A design made for the board names its ports as the board does;
  // any other port on an active-low pin should say so in its name.
  for (auto& row : report.rows)
    if (row.status == PinReportStatus::ok && row.port && row.boardSignal && activeLowNames.contains(*row.boardSignal) &&
        *row.boardSignal != row.name && !isActiveLowName(*row.port))
      row.status = PinReportStatus::activeLow;
  return report;
}

std::string PinReport::leftOutText(const std::optional<std::string>& top, const LeftOut& leftOut) {
  auto names = leftOut.names;
  // With 5 ports left out and 3 names kept, the 2 others become one more entry in the list. The
  // verb follows the number of ports, not the number of entries.
  const auto others = leftOut.ports - std::int64_t(names.size());
  if (others > 0) names.push_back(countText(others, "other port"));
  return "The ports of " + top.value_or("the top module") + " hold " + std::to_string(leftOut.portBits) +
         " bits, more than any package has pins: " + conjunctionText(names) + (leftOut.ports == 1 ? " is" : " are") +
         " left out of the pin rows.";
}

bool PinReport::isUnusedBoardSignal(const Row& row) {
  // An absent board signal compares unequal to any name, so only a row whose name is the board's
  // own for that pin qualifies.
  return row.status == PinReportStatus::noPort && row.boardSignal == row.name;
}

// Lines for board signals the design doesn't use are no problem, so a full board constraint file
// doesn't flood the list.
std::vector<PinReport::Row> PinReport::problemRows(const std::vector<Row>& rows) {
  std::vector<Row> problems;
  for (const auto& row : rows)
    if (row.status != PinReportStatus::ok && !isUnusedBoardSignal(row)) problems.push_back(row);
  return problems;
}

bool PinReport::isActiveLowName(std::string_view port) {
  // The pattern must cover the whole name, in any letter case: "rst_n", "resetn", "n_cs" and
  // "nreset" count as active low, while "led" and "reset" don't.
  static const Regex pattern(R"((?i)(.*_(n|b|l|bar|neg)|.*(rst|reset|cs|oe|we)n|n_.+|n(rst|reset|cs|oe|we).*))");
  return pattern.matchWhole(port).has_value();
}

// Gives the other half's name and whether `name` is the positive half: "tx_p[3]" gives "tx_n[3]"
// and true, "clk_N" gives "clk_P" and false. A name without such an ending gives nothing.
std::optional<std::pair<std::string, bool>> PinReport::partnerName(std::string_view name) {
  static const Regex pattern(R"((.+)_([pPnN])(\[[0-9]+\])?)");
  const auto match = pattern.matchWhole(name);
  if (!match) return std::nullopt;
  const char letter = (*match->group(2))[0];
  const bool positive = letter == 'p' || letter == 'P';
  // The partner's letter keeps the case of the original, because rows are looked up by exact name.
  const char other = letter == 'p' ? 'n' : letter == 'n' ? 'p' : letter == 'P' ? 'N' : 'P';
  return std::pair{std::string(*match->group(1)) + "_" + other + std::string(match->group(3).value_or("")), positive};
}

}  // namespace quarnel
