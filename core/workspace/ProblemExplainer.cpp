/*
 * Turns a build, simulation or programming diagnostic that carries a code into a headline, a
 * paragraph of advice and a list of fixes to offer. explain() hands the diagnostic to one large
 * switch, many of whose cases cut names out of the message text and, for timing, placement and pin
 * problems, read the project, the constraints texts and the last run from the context. A last step
 * in explain() sets the tab of each settings fix from the wording of the advice, so the sentences
 * steer control as well as inform. Nothing here changes a file.
 */
#include "workspace/ProblemExplainer.hpp"

#include "boards/ConstraintEditor.hpp"
#include "boards/ConstraintReader.hpp"
#include "support/Regex.hpp"

#include "support/ListText.hpp"
#include "support/TextLines.hpp"
#include "tools/WriteWall.hpp"

#include "flow/BoardClockTiming.hpp"
#include "flow/InstrumentedBuild.hpp"
#include "flow/instrumented/DesignClockNames.hpp"
#include "flow/TextPieces.hpp"
#include "flow/ToolLogParser.hpp"
#include "flow/WriteWallProblems.hpp"
#include "generation/clocks/ClockGenerator.hpp"
#include "generation/clocks/DesignClocks.hpp"
#include "generation/clocks/ICE40PLLOutputs.hpp"
#include "generation/clocks/InternalOscillator.hpp"
#include "generation/clocks/PLLPlanner.hpp"
#include "support/DecimalText.hpp"
#include "simulation/VerilatorLogParser.hpp"
#include "support/ByteCountText.hpp"
#include "support/CountText.hpp"
#include "support/Failure.hpp"
#include "support/TextCompare.hpp"
#include "workspace/ProjectSettingsModel.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

namespace quarnel {

// The visit has to cover each alternative the fix can hold, so a new kind of fix needs a lambda
// here before this compiles.
std::string ProblemFix::label() const {
  return std::visit(Overloaded{[](const Open& open) {
                                 std::string text = "Open " + std::filesystem::path(open.path).filename().string();
                                 if (open.line) text += ", Line " + std::to_string(*open.line);
                                 return text;
                               },
                               [](const Settings&) { return std::string("Project Settings…"); },
                               [](const Toolchains&) { return std::string("Toolchain Settings…"); },
                               [](const Report&) { return std::string("Show Report"); },
                               [](const Console&) { return std::string("Show Console"); },
                               [](const ProgramAgain&) { return std::string("Try Again"); },
                               [](const Instrument& instrument) {
                                 return std::string(instrument.kind == Instrument::Kind::logicAnalyzer
                                                        ? "Show the Logic Analyzer"
                                                        : "Show Virtual Inputs");
                               },
                               [](const Pins&) { return std::string("Show the Pin Planner"); },
                               [](const FreePins& free) {
                                 // The same pins give two sentences. Pins 3 and 4 read "Read
                                 // Through Free Pins 3, 4 Instead" where the fix moves the UART,
                                 // and "Use Free Pins 3, 4" where it doesn't.
                                 const auto pins = TextPieces::join(free.pins, ", ");
                                 return free.movesUART ? "Read Through Free Pins " + pins + " Instead"
                                                       : "Use Free Pins " + pins;
                               },
                               [](const Rename& rename) {
                                 return "Rename “" + rename.from + "” to “" + rename.to + "”";
                               },
                               [](const DropClockSettings&) { return std::string("Drop the Unused Clock Settings"); }},
                    value);
}

// An instrument fix answers for its own kind alone. A free-pins fix counts for the logic analyzer
// and not for the virtual inputs, and a fix of another type, such as opening a file, answers false
// for both.
bool ProblemFix::refusesFor(Instrument::Kind kind) const {
  if (const auto* instrument = std::get_if<Instrument>(&value)) return instrument->kind == kind;
  return kind == Instrument::Kind::logicAnalyzer && std::holds_alternative<FreePins>(value);
}

namespace {

using Code = BuildDiagnostic::Code;
using Context = ProblemExplainer::Context;

// These constants are copied into the fix lists, so what explain() later writes into a list leaves
// them as they are. The settings fix names no tab here because the advice it is returned with
// decides that.
const ProblemFix settingsFix{ProblemFix::Settings{}};
const ProblemFix toolchainsFix{ProblemFix::Toolchains{}};
const ProblemFix reportFix{ProblemFix::Report{}};
const ProblemFix consoleFix{ProblemFix::Console{}};
const ProblemFix againFix{ProblemFix::ProgramAgain{}};
const ProblemFix analyzerFix{ProblemFix::Instrument{ProblemFix::Instrument::Kind::logicAnalyzer}};

// Builds the part's name for a sentence: the device entry's display name, or the target's raw
// device text where no entry is found, then the package in parentheses if the target names one. It
// is empty without a project, and callers then fall back to a general phrase such as "the device".
std::optional<std::string> partName(const Context& context) {
  if (!context.project) return std::nullopt;
  const auto& target = context.project->target;
  const DeviceEntry* entry = context.devices ? context.devices->deviceWithID(target.family, target.device) : nullptr;
  std::string name = entry ? entry->displayName : target.device;
  if (target.package) name += " (" + *target.package + ")";
  return name;
}

// Tool messages are matched by their wording, which may not fit the pattern a case expects. The
// question mark keeps the sentence readable then, where using an empty optional would be
// undefined.
std::string orUnknown(std::optional<std::string> name) { return name ? *name : "?"; }

// A diagnostic without a file gives an empty list, so callers can append the result without a
// check. A missing line is passed on as missing, and the fix then opens the file without a
// position.
std::vector<ProblemFix> ownFix(const BuildDiagnostic& problem) {
  if (!problem.file) return {};
  return {ProblemFix{ProblemFix::Open{*problem.file, problem.line}}};
}

// The first constraints file stands for all of them and is opened without a line. The callers that
// know a better place, such as the line that names a net, set it themselves.
std::vector<ProblemFix> constraintsFix(const Context& context) {
  if (context.constraintFiles.empty()) return {};
  return {ProblemFix{ProblemFix::Open{context.constraintFiles.front(), std::nullopt}}};
}

// A refusal of the wall opens the setting that lets the write through
// only where its sentence names one (a testbench's write in a folder of
// the project, WriteWallProblems) and the project hasn't it on: a
// dot-entry, the project file or a place outside have none.
std::vector<ProblemFix> testbenchesWritingFix(const BuildDiagnostic& problem, const Context& context) {
  // The setting's title is compared letter by letter with the message, straight apostrophe
  // included. If the wording in WriteWallProblems changes without this line, the settings fix
  // silently drops out and just the console is offered.
  const bool named = problem.message.find("Let Testbenches Write in the Project's Folders") != std::string::npos;
  // A project that holds no simulation settings counts as having the permission off.
  const bool on = context.project && context.project->simulation && context.project->simulation->testbenchesWriteFolders;
  if (!named || on) return {consoleFix};
  // explain() works the tab out again from the advice. The wall's text says "in Project Settings)"
  // without an arrow after it, so that step lands on the general tab too and agrees with the one
  // given here.
  return {ProblemFix{ProblemFix::Settings{.tab = ProjectSettingsTab::general, .setting = "testbenchesWriteFolders"}},
          consoleFix};
}

// Where a port's missing pin goes: the line after the constraints file's
// last one that holds text.
std::vector<ProblemFix> constraintsFixAtEnd(const Context& context) {
  auto fixes = constraintsFix(context);
  // An empty fix list must be tested first, because front() on an empty vector is undefined. The
  // end iterator then stands for both cases, no constraints file and a file whose text the context
  // doesn't hold.
  const auto file = fixes.empty() ? context.constraintsTexts.end()
                                  : context.constraintsTexts.find(context.constraintFiles.front());
  // Without the text there is nothing to count, so the fix stays as it was: the file, or nothing
  // at all, and no line.
  if (file == context.constraintsTexts.end()) return fixes;
  std::int64_t line = 0, last = 0;
  for (const auto text : splitTextLines(file->second, true)) {
    ++line;
    if (!trimmedBlanks(text).empty()) last = line;
  }
  // constraintsFix() puts nothing but an Open fix in its list, which is what lets std::get run
  // here without throwing.
  std::get<ProblemFix::Open>(fixes.front().value).line = last + 1;
  return fixes;
}

// What the wall did with the write, as the problem tells it: the kernel
// stopped it, Quarnel kept what the run wrote in its layer out of the
// project, or the project kept a change made while the run went on.
ProblemExplanation writeWallExplanation(const BuildDiagnostic& problem, const Context& context) {
  // This paragraph opens all four explanations. The data kinds and the widened rule are taken from
  // WriteWall's own constants, so the text follows them when they change. It ends with a full stop
  // and a space because each case adds its sentences directly.
  const std::string places =
      "The tools Quarnel runs for a project write only in a temporary folder of their own, a few devices and its "
      "build folder; a testbench also in the data files it names (" + std::string(WriteWall::dataKinds) +
      ") that are missing or a simulation's own. A build writes in the project's folders only once you trusted a "
      "setting of it that runs a script, a testbench only where the project lets its testbenches write in its "
      "folders (Let Testbenches Write in the Project's Folders, in Project Settings); such a run writes " +
      std::string(WriteWall::widenedRule) + ", in a layer of its own over the project whose files come back when it ends. ";
  // Three outcomes return from inside the switch; a stopped write breaks out of it and gets the
  // explanation after it. The switch has no default, so a kind added later would also be told as a
  // stopped write until it has its own case.
  switch (WriteWallProblems::kindOf(problem)) {
    // The run finished and wrote in its layer, so a setting may let the file through next time.
    // That is why this outcome and the stopped write ask testbenchesWritingFix(), while the other
    // two offer the console alone.
    case WriteWallProblems::Kind::keptOut:
      return ProblemExplanation{
          problem.tool + " wrote what a run may not keep",
          places + "The run wrote this in its layer, and Quarnel kept it out of the project when the run ended, "
                   "whatever setting, script, testbench or link led it there. Write the file in the build folder and "
                   "run again.",
          testbenchesWritingFix(problem, context)};
    // No permission would help here, since the conflict is between two versions of one file. The
    // advice sends the user to the copy beneath build/run-copies/ and offers no setting.
    case WriteWallProblems::Kind::changedOutside:
      return ProblemExplanation{
          problem.tool + " wrote a file that changed in the project meanwhile",
          places + "This file changed in the project while the run went on (an editor, a pull, another program): "
                   "the project keeps that change, and the run's copy, where it left one, is at the same path "
                   "beneath a folder of the run's own in build/run-copies/. Compare the two and keep what you need.",
          {consoleFix}};
    // This outcome concerns the whole run and not one path: none of its files came back, so the
    // text points at the run's own folder of copies.
    case WriteWallProblems::Kind::heldApart:
      return ProblemExplanation{
          problem.tool + " brought nothing back into the project",
          places + "A run that was stopped (Cancel, a time limit, the window closing) brings nothing back, and one "
                   "whose files couldn't all be written in the project (a full disk, a permission) brings none: the "
                   "project keeps every file as it was, and the run's files, where Quarnel could keep them, are in a "
                   "folder of the run's own in build/run-copies/. Take what you need from there, or run again.",
          {consoleFix}};
    case WriteWallProblems::Kind::stopped: break;
  }
  // Reached by the stopped kind. Unlike the cases above, the write itself never took place, so
  // there is no copy to point at and the advice is to write elsewhere.
  return ProblemExplanation{
      problem.tool + " tried to write where a run may not",
      places + "The kernel stopped this write, whatever setting, script, testbench or link led it there. Write the "
               "file in the build folder (not a link out of it) and run again; a data file that a simulation made "
               "before Quarnel kept count of them is refused once: remove it and run again.",
      testbenchesWritingFix(problem, context)};
}

// Compares two names by their letters and digits alone, in lower case, and calls them alike if one
// contains the other. "clk" and "clk_12m" fold to "clk" and "clk12m", which match; "led[2]" folds
// to "led2". The test is loose on purpose of breadth, so boardLinesFor() tries equal names before
// it uses this one.
bool similarNames(std::string_view a, std::string_view b) {
  const auto folded = [](std::string_view name) {
    std::string kept;
    // The cast to unsigned char is needed: the character functions are undefined for a negative
    // value, which a byte of a UTF-8 name can be where char is signed.
    for (const char c : name)
      if (std::isalnum(static_cast<unsigned char>(c))) kept += char(std::tolower(static_cast<unsigned char>(c)));
    return kept;
  };
  const auto x = folded(a), y = folded(b);
  // Each string contains the empty one, so without the first two tests a name made up of
  // punctuation would match anything.
  return !x.empty() && !y.empty() && (x.contains(y) || y.contains(x));
}

// Whether the design has the port a constraint names, "led[2]" by its bus.
bool namesDesignPort(std::string_view name, const std::set<std::string>& ports) {
  // A name without a bracket gives npos, and substr then returns the whole name, so the second
  // test merely repeats the first. For "led[2]" it looks up "led". The index isn't held against
  // the bus's width.
  return ports.contains(std::string(name)) || ports.contains(std::string(name.substr(0, name.find('['))));
}

// A line of a constraints file that gives a pin no port of the design
// holds to a name the design doesn't have.
struct StrayLine {
  // Each entry owns copies of its file and assignment, since the parsed list it comes from is gone
  // after the loop that made it. Its assignment has a pin, because strayLines() skips those
  // without; later code dereferences the pin on the strength of that.
  std::string file;
  ConstraintFormat format;
  ConstraintReader::Assignment assignment;
};

// Works from the file name alone: "board/top.pcf" has the extension ".pcf", and "pcf" is looked up
// after the dot is cut. The empty case has to be caught before substr(1), which would throw on an
// empty string.
std::optional<ConstraintFormat> formatOf(const std::string& file) {
  const auto extension = std::filesystem::path(file).extension().string();
  return extension.empty() ? std::nullopt : constraintFormatFromExtension(extension.substr(1));
}

// Whether the last build reported a problem of one of `codes`.
bool hasProblemOf(const Context& context, std::initializer_list<Code> codes) {
  // Looks through the reports of all phases of the last run, not just the placement's. Without a
  // last run the answer is false, the same as for a run that had none of these problems.
  if (!context.lastRun) return false;
  for (const auto& report : context.lastRun->reports)
    for (const auto& d : report.diagnostics)
      if (d.code && std::ranges::find(codes, *d.code) != codes.end()) return true;
  return false;
}

// The lines of every constraints file that give a pin, which no port of the
// design holds, to a name the design doesn't have. Without the design's
// ports, the names the placer found nowhere ("unmatched constraint 'clk'")
// are the ones it doesn't have; a line written "-nowarn", as Quarnel writes
// a board's file, never gets that far.
std::vector<StrayLine> strayLines(const Context& context) {
  // The pattern is static so it is compiled once and not on each call. It is anchored at the
  // start, so a message that merely mentions the phrase later on doesn't count.
  static const Regex unmatched(R"(^unmatched constraint '(?<name>[^']+)')");
  std::set<std::string> strays;
  // The placer's messages are read just where the design's ports are unknown. With ports at hand
  // the set stays empty and isn't consulted.
  if (context.lastRun && !context.designPorts)
    for (const auto& report : context.lastRun->reports)
      for (const auto& d : report.diagnostics)
        if (const auto match = unmatched.search(d.message)) strays.emplace(*match->group("name"));
  // One of two sources decides, never a mix: the port list if the context has it, else the names
  // the placer complained about. With ports clk and led, "led[2]" isn't stray but "CLK" is, since
  // letter case counts in this test.
  const auto stray = [&](const ConstraintReader::Assignment& a) {
    return context.designPorts ? !namesDesignPort(a.name, *context.designPorts) : strays.contains(a.name);
  };
  std::vector<StrayLine> lines;
  // Pins that a line gives to a name the design has. A stray line for such a pin is no candidate
  // for renaming, as the rename would give the pin a second owner.
  std::set<std::string> held;
  for (const auto& file : context.constraintFiles) {
    const auto text = context.constraintsTexts.find(file);
    const auto format = formatOf(file);
    // A file that the context has no text for, or whose format isn't recognised by its extension,
    // is passed over and adds neither stray lines nor held pins.
    if (text == context.constraintsTexts.end() || !format) continue;
    for (auto& assignment : ConstraintReader::parse(text->second, *format).assignments) {
      if (!assignment.pin) continue;
      if (!stray(assignment)) held.insert(*assignment.pin);
      else lines.push_back({file, *format, std::move(assignment)});
    }
  }
  std::erase_if(lines, [&](const StrayLine& line) { return held.contains(*line.assignment.pin); });
  return lines;
}

// The board's line for each port, written with another name like the
// port's ("clk" for "clk_12m", "CLK"): the same name in other letters
// first, then any like it, each line for one port only.
std::vector<std::pair<std::string, StrayLine>> boardLinesFor(const std::vector<std::string>& ports,
                                                             const Context& context) {
  // The list is a local copy that shrinks as lines are taken, which is how one line serves one
  // port at most. The matches come out in pass order and are sorted back before the return: for
  // ports a and clk, clk may be found in the first pass and a in the second.
  auto lines = strayLines(context);
  std::vector<std::pair<std::string, StrayLine>> found;
  // All ports go through the exact pass before any goes through the loose one. With ports "clk"
  // and "clk_12m" and a line "CLK_12M", the exact pass gives the line to "clk_12m"; a single loose
  // pass would have let "clk" take it first.
  for (const bool exact : {true, false})
    for (const auto& port : ports) {
      // A port matched in the exact pass must not take a second line in the loose one.
      if (std::ranges::any_of(found, [&](const auto& pair) { return pair.first == port; })) continue;
      const auto line = std::ranges::find_if(lines, [&](const StrayLine& l) {
        // The new name has to be one the line's own format can hold. A port that nameProblem()
        // objects to there is left unmatched, and its advice becomes to add a pin.
        return !ConstraintReader::nameProblem(port, l.format) &&
               (exact ? asciiLower(l.assignment.name) == asciiLower(port) : similarNames(l.assignment.name, port));
      });
      if (line == lines.end()) continue;
      // The line is moved out before the erase below, while the iterator is still valid. After the
      // erase the iterator must not be used, and the loop looks the next one up afresh.
      found.emplace_back(port, std::move(*line));
      lines.erase(line);
    }
  // In the order of the ports, as the problem names them.
  std::ranges::sort(found, {}, [&](const auto& pair) { return std::ranges::find(ports, pair.first) - ports.begin(); });
  return found;
}

// Returns the report by value, so callers keep it in a variable of their own for as long as they
// read its timing or utilization. A run that never got to placement gives what reportForPhase()
// gives for a missing phase.
std::optional<BuildReport> placeReport(const Context& context) {
  if (!context.lastRun) return std::nullopt;
  return context.lastRun->reportForPhase(BuildReport::Phase::placeAndRoute);
}

// Gives numbers where the last placement has them and a general sentence where it has none or
// names nothing overused. With 6000 cells used of 5280, the headline names both. Just the first
// overused resource is told, even if several are over.
std::string doesNotFitHeadline(const Context& context) {
  const auto part = partName(context);
  if (const auto report = placeReport(context); report && report->utilization) {
    const auto over = InstrumentedBuild::overusedResources(*report->utilization);
    if (!over.empty()) {
      const auto& first = over.front();
      return "The design needs " + localDecimal(double(first.used), 0) + " " + first.name + " cells, but " +
             (part ? "the " + *part : std::string("the device")) + " has " + localDecimal(double(first.available), 0);
    }
  }
  return "The design doesn't fit into the " + (part ? *part : std::string("device"));
}

/// The first clock of the last placement that misses its target or the
/// frequency the board runs it at.
std::optional<BuildReport::ClockTiming> failingClock(const Context& context) {
  // Takes the first clock in the report's order, not the slowest. The headline and the advice both
  // ask this function, so they speak of the same clock; a change that picks another must be made
  // here and not in one of them.
  if (const auto report = placeReport(context); report && report->timing)
    for (const auto& clock : report->timing->clocks)
      if (!clock.meetsTiming()) return clock;
  return std::nullopt;
}

// The clocks and cells of the last run as the design names them.
DesignClockNames namesOf(const Context& context) {
  // Without a last run this is a default object, so callers can ask it for names in either case.
  return context.lastRun ? DesignClockNames::of(*context.lastRun) : DesignClockNames();
}

// Reads the placement and not the problem's message, so the numbers are those of the report the
// fix opens. The general sentence covers a run with no placement timing or no clock that misses
// there.
std::string timingHeadline(const Context& context) {
  if (const auto clock = failingClock(context)) {
    const auto required = clock->requiredMHz().value_or(0);
    return "Clock “" + namesOf(context).clock(clock->name) + "” reaches " + localDecimal(clock->achievedMHz, 1) + " MHz, but " +
           localDecimal(required, 1) + " MHz are required";
  }
  return "The design is too slow for its clock";
}

// Whole frequencies lose their decimals and others are rounded to two: 12 gives "12 MHz" and
// 33.333 gives "33.33 MHz". A PLL's output needs finer digits and goes through madeText().
std::string mhzText(double mhz) { return localDecimal(mhz, mhz == std::round(mhz) ? 0 : 2) + " MHz"; }

/// A frequency a PLL makes, to the kHz its calculator reports it in: "15.938 MHz", "39 MHz".
std::string madeText(double mhz) {
  // The plain text is made just to count its decimals. For "15.938" the size is 6 and the point is
  // at 2, so 6 - 2 - 1 gives 3 digits, which localDecimal() then writes in the user's form. A text
  // without a point asks for none.
  const auto plain = formatDecimal(mhz, 3);
  const auto point = plain.find('.');
  return localDecimal(mhz, point == std::string::npos ? 0 : int(plain.size() - point - 1)) + " MHz";
}

// Starts in lower case because it is spliced into the middle of sentences after "or" or a colon.
// Places that open a sentence with this advice spell it out themselves.
constexpr std::string_view registersText = "add registers to break up long chains of logic between flip-flops";

// Describes in words the margin that offeredMHz() applies, so the two have to change together.
constexpr std::string_view marginText = "a tenth below what the logic reaches, which the next placement keeps";

// nextpnr has no multicycle paths: logic on a clock is timed at that
// clock's frequency however seldom an enable lets it work.
constexpr std::string_view noEnableText =
    " A clock enable doesn't help: nextpnr times logic at its clock's frequency however seldom the enable lets it work.";

/// What a PLL output of the part can be: the part's range, and where the
/// PLL is an iCE40's of a known reference, the outputs its dividers make.
struct PLLOutputReach {
  // Three states are in use: no range, where nothing is known of the PLL; a range alone; and a
  // range with a reference, where exact outputs can be worked out. floor() reads the range even
  // when the dividers give a value, because the argument of value_or is evaluated first, so the
  // range must be set before it is called.
  std::optional<FrequencyRange> range;
  std::optional<double> referenceMHz;

  /// The slowest output the PLL makes.
  double floor() const {
    // With dividers known the result may lie a little under the part's nominal lower limit, a case
    // that boundText() handles separately.
    const auto made = referenceMHz ? ICE40PLLOutputs::lowest(*referenceMHz) : std::nullopt;
    return made.value_or(range->lower);
  }
  /// The fastest output at or under `bound`, the bound itself where the dividers aren't known.
  std::optional<double> atOrUnder(double bound) const {
    // An empty result means that the PLL can't go that low, and callers choose their advice by it.
    // With a range from 16 MHz and no known dividers, a bound of 20 returns 20 and a bound of 10
    // returns nothing.
    if (referenceMHz) return ICE40PLLOutputs::atOrUnder(*referenceMHz, bound);
    return bound >= range->lower ? std::optional(bound) : std::nullopt;
  }
  /// What asking for `mhz` makes, where the dividers are known.
  std::optional<double> asked(double mhz) const {
    // Differs from atOrUnder(): the nearest setting can lie above the frequency asked for.
    // boundText() compares the two to decide whether the bound itself can be recommended.
    return referenceMHz ? ICE40PLLOutputs::nearest(*referenceMHz, mhz) : std::nullopt;
  }
};

// A reference the iCE40's PLL doesn't take leaves its outputs to the part's range.
PLLOutputReach pllReach(const Context& context, std::optional<double> referenceMHz) {
  // Without a project the result has neither range nor reference, and the advice built on it then
  // names no limits of the PLL.
  if (!context.project) return {};
  const auto& target = context.project->target;
  // The reference is kept only if the dividers make something of it. Storing one that lowest()
  // rejects would make atOrUnder() and asked() go to the divider tables instead of falling back to
  // the range.
  const bool dividers = target.family == "ice40" && referenceMHz && ICE40PLLOutputs::lowest(*referenceMHz);
  return {PLLPlanner::outputRange(target), dividers ? referenceMHz : std::nullopt};
}

// The reference of the PLL that makes `clock`: the input of the clock block
// whose output it is, else the board's clock that reaches it undivided.
std::optional<double> referenceOf(const BuildReport::ClockTiming& clock, const Context& context) {
  // The clock blocks store their outputs by wire name, so the clock's netlist name has to be
  // translated to the design's before the comparison.
  const auto signal = namesOf(context).clock(clock.name);
  if (context.project)
    for (const auto& block : context.project->clocks.value_or(std::vector<ClockRequest>{}))
      for (std::size_t i = 0; i < block.outputs.size(); ++i)
        if (ClockGenerator::outputWire(block, i) == signal && block.inputMHz > 0) return block.inputMHz;
  // A divided clock's board frequency is that of the clock before the division and would be the
  // wrong reference, so such a clock ends without one. An input of zero or less in a block is
  // passed over in the loop above for a like reason: it states no frequency.
  if (clock.boardClock && !clock.boardClock->divided) return clock.boardClock->mhz;
  return std::nullopt;
}

/// The PLL output to offer for logic that reaches `achieved`, where the
/// PLL goes that low: the bound with its margin, or the setting the PLL
/// makes under it where asking for the bound itself would make more.
std::string boundText(double achieved, const PLLOutputReach& reach) {
  // Both callers leave beforehand if a known range can't reach the bound, so a lookup here is
  // expected to find a setting; the fallback to the bound covers the rest.
  const auto bound = ProblemExplainer::offeredMHz(achieved);
  if (!reach.range) return "at most " + mhzText(bound) + " (" + std::string(marginText) + ")";
  const auto setting = reach.atOrUnder(bound).value_or(bound);
  // Ends with the parenthesis that the sentences using it leave open. The sentence for the PLL's
  // lowest setting doesn't use it and closes its own.
  const auto down = "; the PLL goes down to " + madeText(reach.floor()) + ")";
  // Happens where the dividers make slightly less than the nominal limit. If the range starts at
  // 16 MHz and the lowest real output is 15.938, the text names 15.938 but tells the user to ask
  // for 16, the figure within the range.
  if (setting < reach.range->lower)
    return madeText(setting) + ", the PLL's lowest: ask for " + madeText(reach.range->lower) + ", which makes it (" +
           std::string(marginText) + ")";
  // Asking for the bound is good advice as long as what comes out stays at or under it. Suppose
  // the bound is 20 MHz and the PLL makes 19.9 or 20.1: if 20 yields 20.1, the text recommends
  // 19.9 and says why.
  const auto asked = reach.asked(bound);
  if (!asked || *asked <= bound) return "at most " + mhzText(bound) + " (" + std::string(marginText) + down;
  return madeText(setting) + ", the PLL's nearest setting at or under " + mhzText(bound) + " (" +
         std::string(marginText) + "; asked for " + mhzText(bound) + " itself, it makes " + madeText(*asked) +
         ", above it" + down;
}

// The clock a PLL's logic could run on without it: the board's, or the
// part's own oscillator.
std::string ownClockText(const BuildReport::ClockTiming::BoardClock& board) {
  // Returns the start of a sentence with no verb and no full stop; pllAdvice() completes it.
  if (board.oscillator)
    return "The part's own " + mhzText(board.mhz) + " oscillator “" + board.port + "” (" + *board.oscillator + ")";
  return "The board's own " + mhzText(board.mhz) + " clock “" + board.port + "”";
}

// A PLL output is changed at the PLL, down to the lowest output the PLL can
// make with a tenth in hand. Below that the advice to lower it can't be
// followed: the board's own clock needs no PLL where it is slow enough,
// and otherwise only registers (or a clock enable) make the logic faster.
std::string pllAdvice(const BuildReport::ClockTiming& clock, const Context& context) {
  // The clock must have its PLL set, as the cell's name is read from it without a check;
  // timingAdvice() calls this for no other clock.
  const auto names = namesOf(context);
  const auto name = "“" + names.clock(clock.name) + "”";
  const auto pll = names.cell(*clock.pll);
  const auto reach = pllReach(context, referenceOf(clock, context));
  const auto bound = ProblemExplainer::offeredMHz(clock.achievedMHz);
  // Lowering the output is offered if the PLL reaches the bound, or if its range isn't known and
  // nothing speaks against it. Past this return the range is set, which the call of floor() relies
  // on.
  if (!reach.range || reach.atOrUnder(bound))
    return name + " is an output of the PLL " + pll + ": lower that output's frequency to " +
           boundText(clock.achievedMHz, reach) + " in Project Settings ▸ Blocks ▸ Clocks for a clock Quarnel made, "
           "or in the PLL's own parameters where the design instantiates it, or " + std::string(registersText) +
           ". Lowering Project Settings ▸ Build ▸ Clock doesn't help: it only "
           "times the PLL's input lower, and the oscillator still runs the PLL as fast as before.";
  const auto floor = reach.floor();
  // Two failures share this text. Logic at 17 MHz over a floor of 16 would run but leaves too
  // little margin, as a tenth off 17 is 15.3; logic at 14 can't run at the floor at all, and the
  // sentence ends without the remark on margin.
  auto text = name + " is an output of the PLL " + pll + ", which can't go low enough: the logic reaches " +
              mhzText(clock.achievedMHz) + ", and the PLL's lowest output is " + madeText(floor) +
              (clock.achievedMHz >= floor ? ", which keeps less than a tenth in hand below it. " : ". ");
  const auto& board = clock.boardClock;
  // The clock that feeds the PLL already runs within the margin. With logic at 17 MHz, a board
  // clock of 12 is under the bound of 15.3, so the PLL can simply be left out.
  if (board && board->mhz <= bound)
    return text + ownClockText(*board) + " needs no PLL and is slow enough: clock the logic from it instead. Or " + std::string(registersText) +
           " (pipelining) to keep the PLL.";
  // Here the undivided clock is over the bound but still slower than anything the PLL makes, so it
  // is the better target for the rework. At 12 MHz, logic that reaches 12.5 just lacks the margin,
  // while logic that reaches 10 is truly too slow.
  if (board && board->mhz < floor)
    return text + ownClockText(*board) + " needs no PLL but " +
           (board->mhz <= clock.achievedMHz ? "keeps less than a tenth in hand below what the logic reaches"
                                            : std::string("is still too fast for the logic")) +
           ": " + std::string(registersText) + " (pipelining) and clock it from there." + std::string(noEnableText);
  // Left for a board clock that is unknown or no slower than the PLL's floor, where changing the
  // source gains nothing and the logic itself has to get faster.
  return text + "Add registers to break up long chains of logic between flip-flops (pipelining)." +
         std::string(noEnableText);
}

// What sets the rate of the clock a board or the part's own oscillator
// gives: nothing for the board's; the oscillator's divider where it has one
// that goes low enough.
std::string sourceRateText(const BuildReport::ClockTiming& clock, const Context& context) {
  // The board's frequency must be set, because it is read unchecked here. Each of the returned
  // texts ends in a colon or in "or " with a space after it, so that the caller can add the advice
  // on registers directly.
  const auto runs = " runs “" + namesOf(context).clock(clock.name) + "” at " + mhzText(*clock.boardMHz);
  const auto& board = clock.boardClock;
  if (!board || !board->oscillator) return "The board's oscillator" + runs + ", which no setting changes: ";
  const auto text = "The part's own oscillator " + board->port + " (" + *board->oscillator + ")" + runs;
  const auto bound = ProblemExplainer::offeredMHz(clock.achievedMHz);
  // An oscillator with no setting at or under the bound ends after the colon, without a proposal.
  // boardClockAdvice() repeats this very test to know which of the texts it got.
  const auto setting = InternalOscillator::fastestAtOrUnder(*board->oscillator, bound);
  if (!setting) return text + ": ";
  return text + ": set its " + setting->parameter + " to \"" + setting->value + "\", which makes " +
         madeText(setting->mhz) + ", the fastest it runs at or under " + mhzText(bound) + " (" +
         std::string(marginText) + "), or ";
}

// The board's clock is fixed: a PLL can make the logic a slower one only
// where the part's PLL goes that low with a margin to spare.
std::string boardClockAdvice(const BuildReport::ClockTiming& clock, const Context& context) {
  // The advice on registers is in the text from the start, since it holds whatever the source of
  // the clock. What follows adds a slower clock or says why there can't be one.
  const auto text = sourceRateText(clock, context) + std::string(registersText);
  const auto bound = ProblemExplainer::offeredMHz(clock.achievedMHz);
  const auto& board = clock.boardClock;
  // The oscillator's divider has been offered already, so a PLL isn't brought up as well. Dropping
  // this return would send the reader to two ways of slowing the same clock.
  if (board && board->oscillator && InternalOscillator::fastestAtOrUnder(*board->oscillator, bound))
    return text + "." + std::string(noEnableText);
  // The reference for the new PLL is the failing clock's own frequency on the board, since that
  // clock would become the PLL's input.
  const auto reach = pllReach(context, clock.boardMHz);
  // An unknown range doesn't end here: without limits the PLL is still offered below, with the
  // bound alone.
  if (reach.range && !reach.atOrUnder(bound))
    return text + ". A PLL can't make it a slower clock: the logic reaches " + mhzText(clock.achievedMHz) +
           ", and the PLL's lowest output is " + madeText(reach.floor()) + "." + std::string(noEnableText);
  return text + ", or run the slow logic on a slower clock from a PLL (Add Clock) of " +
         boundText(clock.achievedMHz, reach) + "." + std::string(noEnableText);
}

/// What a clock enable on the clock a divided clock's register takes
/// would make of its logic by the last build's timing: the frequency
/// nextpnr would time it at, and whether it reaches that with a tenth in
/// hand. None where the build doesn't know that frequency.
struct EnabledLogic {
  // The frequency of the clock the register takes, at which the logic would be timed once an
  // enable replaces the divided clock.
  double mhz = 0;
  // Compares with the margin taken off, not with the raw result, so it can be false although the
  // logic is nominally faster than the clock.
  bool builds = false;
};

// Empty without a placement, without its timing, or where BoardClockTiming can't tell the
// frequency. Callers must keep "unknown" apart from "doesn't build": the first leaves the remedy
// open, the second rules it out.
std::optional<EnabledLogic> enabledLogic(const BuildReport::ClockTiming& clock, const Context& context) {
  const auto report = placeReport(context);
  if (!report || !report->timing) return std::nullopt;
  const auto mhz = BoardClockTiming::enabledMHz(clock, report->timing->clocks);
  if (!mhz) return std::nullopt;
  // Logic that reaches 60 MHz is offered about 54. A parent clock of 48 MHz therefore builds and
  // one of 56 doesn't, even though 60 is more than 56.
  return EnabledLogic{*mhz, ProblemExplainer::offeredMHz(clock.achievedMHz) >= *mhz};
}

/// The clock a divided clock's register takes, as the design names it.
std::string registerClockText(const BuildReport::ClockTiming::BoardClock& board, const Context& context) {
  // Falls back to the board's port where the build recorded no nearer clock in front of the
  // register.
  return "“" + namesOf(context).clock(board.dividedFrom.value_or(board.port)) + "”";
}

/// Why an enable on `parent` is no remedy where the logic doesn't reach
/// what nextpnr would time it at there.
std::string enableFallsShortText(const std::string& parent, double mhz, double achievedMHz) {
  // Shared by the advice for a failed clock and the note on a divided one, so both reject an
  // enable with the same figures.
  return "A clock enable on " + parent + " doesn't help: nextpnr would time the logic at " + parent + "'s " +
         mhzText(mhz) + ", which it doesn't reach with a tenth in hand (it reaches " + mhzText(achievedMHz) + ").";
}

// A divided clock is timed at Build ▸ Clock, which can say what it runs
// at; on the clock its register takes, with an enable, it is timed at that
// clock's frequency instead: a remedy only where its logic reaches that.
std::string dividedAdvice(const BuildReport::ClockTiming& clock, const Context& context) {
  // Needs a clock whose board clock is set, which timingAdvice() has checked before it comes here.
  const auto parent = registerClockText(*clock.boardClock, context);
  const auto text = "“" + namesOf(context).clock(clock.name) + "” is a register's output, a clock the fabric divides from " +
                    parent + ", and nextpnr timed it at " + mhzText(clock.targetMHz.value_or(0)) +
                    " (Project Settings ▸ Build ▸ Clock, or its default), not at what it runs at: set Build ▸ Clock to "
                    "the frequency the register makes of " + parent + " to have it judged there, or " +
                    std::string(registersText) + ".";
  // The text so far is right in any case; an enable is a remedy that depends on the last build.
  // Nothing is said of it if its frequency is unknown, the refusal is given with figures if the
  // logic falls short, and it is recommended if the margin holds.
  const auto enabled = enabledLogic(clock, context);
  if (!enabled) return text;
  if (!enabled->builds) return text + " " + enableFallsShortText(parent, enabled->mhz, clock.achievedMHz);
  return text + " Or run its logic on " + parent + " with a clock enable: nextpnr times it at " + parent + "'s " +
         mhzText(enabled->mhz) + ", which it reaches with a tenth in hand.";
}

// A clock past a cell whose output frequency the build can't work out is
// timed at what nextpnr makes of it, derived or its default: only the
// constraints can say what it runs at.
std::string unsettledAdvice(const BuildReport::ClockTiming& clock, const Context& context) {
  // Both the board clock and its unsettled cell are dereferenced here unchecked, on the strength
  // of the first test in timingAdvice().
  const auto& cell = *clock.boardClock->unsettled;
  return "“" + namesOf(context).clock(clock.name) + "” comes through " + namesOf(context).cell(cell.name) + " (" +
         cell.type + "), whose output frequency the build can't work out, and nextpnr timed it at " +
         mhzText(clock.targetMHz.value_or(0)) + ", not at what it runs at: give it the frequency it really runs at "
         "in the constraints to have it judged there, or " + std::string(registersText) + ".";
}

// The remedy depends on where the clock comes from: a PLL's output is
// changed at the PLL, and a clock the board's oscillator gives is fixed.
// Lowering the project's clock frequency never slows a clock down: it
// only times it, and whatever a PLL makes of it, against less.
std::string timingAdvice(const Context& context) {
  // The order of these tests matters, as one clock can meet several. A clock with an unknown cell
  // on its way comes first, then a PLL's output, then a fixed board frequency, and a register's
  // division last.
  const auto clock = failingClock(context);
  // Points into the local clock above, so it is valid just within this function. It is null both
  // when no clock fails and when the failing one has no known board clock, which lets the tests
  // below be short.
  const auto* board = clock && clock->boardClock ? &*clock->boardClock : nullptr;
  // Skipped as soon as a board frequency is known, since "can't work out" would then be untrue,
  // and for a divided clock, which has its own advice.
  if (board && board->unsettled && !board->divided && !clock->boardMHz) return unsettledAdvice(*clock, context);
  // A register behind a PLL makes a new clock, and changing the PLL's output isn't the direct
  // remedy there, so a divided clock goes on to the tests below.
  if (clock && clock->pll && !(board && board->divided)) return pllAdvice(*clock, context);
  if (clock && clock->boardMHz) return boardClockAdvice(*clock, context);
  if (board && board->divided) return dividedAdvice(*clock, context);
  // Serves a missing placement report as well as a clock of unknown origin, so it names no clock
  // and no figure.
  return "Add registers to break up long chains of logic between flip-flops, or run the logic on a slower clock. "
         "Project Settings ▸ Build ▸ Clock must be the frequency the clock really runs at: a lower one doesn't slow "
         "the clock, it only checks the logic against less.";
}

// The direction of the difference decides the sentence. With 4 bits expected and 8 present the
// upper 4 are lost; with 8 expected and 4 present the rest is filled. If the message doesn't give
// both widths, the headline leaves the signal and the figures out.
std::string widthHeadline(const BuildDiagnostic& problem, const std::string& signal) {
  const auto widths = VerilatorLogParser::widthMismatch(problem.message);
  if (!widths) return "The widths on both sides of an assignment differ";
  const auto expected = std::to_string(widths->expected), actual = std::to_string(widths->actual);
  if (widths->expected < widths->actual)
    return "“" + signal + "” has " + actual + " bits, but only " + expected + " are used: the upper bits are lost";
  return "“" + signal + "” has " + actual + " bits, but " + expected + " are expected: the rest is filled with zeros";
}

// nextpnr names the pad's buffer net: "PLL 'u_pll.uut' clock input 'clk$SB_IO_IN' can only drive PLL".
ProblemExplanation padFeedsOnlyPLL(const BuildDiagnostic& problem, const Context& context) {
  // The port's name ends at the first dollar sign or quote, so 'clk$SB_IO_IN' gives "clk", the
  // name in the design, and a plain 'clk' gives the same. A search that fails hands npos on to the
  // next step, and the last one turns it into a question mark.
  constexpr std::string_view input = "clock input '";
  const auto open = problem.message.find(input);
  const auto start = open == std::string::npos ? open : open + input.size();
  const auto close = start == std::string::npos ? start : problem.message.find_first_of("$'", start);
  const auto port = close == std::string::npos ? std::string("?") : problem.message.substr(start, close - start);
  // A clock of the project's own blocks that can take over from the input. If there is one, the
  // advice names its signal, and its frequency where known; otherwise it describes in general what
  // to change.
  std::optional<DesignClock> instead;
  if (context.project)
    instead = DesignClocks::replacement(context.project->clocks.value_or(std::vector<ClockRequest>{}),
                                        context.project->target, port, nullptr);
  const auto advice =
      instead ? "A PLL takes “" + port + "” on its own pad, and that pad feeds nothing else. Clock the logic, FIFOs, "
                    "memories, cores and the analyzer from “" + instead->signal + "”, the PLL's output" +
                    (instead->mhz ? " at " + formatDecimal(*instead->mhz, 3) + " MHz" : std::string()) +
                    ", instead of “" + port + "”."
              : "A PLL takes “" + port + "” on its own pad, and that pad feeds nothing else. Clock the rest of the "
                    "design from one of the PLL's outputs, or give the PLL an output at the input's frequency, which "
                    "hands the clock on.";
  return ProblemExplanation{"“" + port + "” can only drive the PLL on its pin", advice, {consoleFix}};
}

// Each clock block holds a PLL; the part's count comes from the device data where it has one.
ProblemExplanation pllsUsedUp(const Context& context) {
  // The headline gives the count if the device data has one and stays general otherwise.
  const auto part = orUnknown(partName(context));
  const auto* project = context.project;
  const DeviceEntry* entry =
      project && context.devices ? context.devices->deviceWithID(project->target.family, project->target.device) : nullptr;
  const auto count = entry ? entry->resources.pll : std::nullopt;
  const auto blocks = project ? std::int64_t(project->clocks.value_or(std::vector<ClockRequest>{}).size()) : 0;
  // The number of blocks is told only if it exceeds the part's count. One PLL and two blocks read
  // "asks for 2"; one PLL and one block read "asks for more", because the other PLL must come from
  // somewhere else in the design.
  const auto asked = count && blocks > *count ? std::to_string(blocks) : std::string("more");
  return ProblemExplanation{
      count ? "The " + part + " has " + countText(*count, "PLL") + ", and the design asks for " + asked
            : "The design asks for more PLLs than the " + part + " has",
      "Each clock block holds a PLL of its own: give a block that has one another output for the clock you need "
      "(edit it, then + Add Output), and remove the block that no PLL is left for.",
      {consoleFix}};
}

// The text of a message between `before` and the first `after` that follows it.
std::optional<std::string> textBetween(std::string_view message, std::string_view before, std::string_view after) {
  // Returns nothing if either marker is missing or if nothing stands between them, so callers show
  // a question mark and not an empty pair of quotes. The closing marker is searched from behind
  // the opening one, which allows both to be the same character, as in 'u_pll'.
  const auto start = message.find(before);
  if (start == std::string_view::npos) return std::nullopt;
  const auto from = start + before.size();
  const auto end = message.find(after, from);
  if (end == std::string_view::npos || end == from) return std::nullopt;
  return std::string(message.substr(from, end - from));
}

// The constraints line that gives `net` its clock frequency, in whichever
// file holds it; else the first file.
std::vector<ProblemFix> clockConstraintFix(const std::optional<std::string>& net, const Context& context) {
  // A problem that names no net, or a net that no file gives a frequency, ends at the first
  // constraints file without a line.
  if (!net) return constraintsFix(context);
  for (const auto& file : context.constraintFiles) {
    const auto text = context.constraintsTexts.find(file);
    const auto format = formatOf(file);
    if (text == context.constraintsTexts.end() || !format) continue;
    const auto read = ConstraintReader::parse(text->second, *format);
    // An assignment that merely gives the net a pin isn't the line at fault, so it doesn't count.
    // The pointer leads into the parsed list of this pass, and the fix copies the line before that
    // list goes away.
    if (const auto* named = ConstraintReader::assignmentNamed(*net, read.assignments); named && named->frequencyMHz)
      return {ProblemFix{ProblemFix::Open{file, named->line}}};
  }
  return constraintsFix(context);
}

// Capitalised in the fallback because the headlines that use it begin with it.
std::string fileNameOf(const BuildDiagnostic& problem) {
  return problem.file ? std::filesystem::path(*problem.file).filename().string() : std::string("A file");
}

// Takes both lists by value, so passing a named list leaves the caller's own as it was. The order
// is kept: what stands in the first list is offered first.
std::vector<ProblemFix> join(std::vector<ProblemFix> first, std::vector<ProblemFix> second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// nextpnr-ice40 0.4 goes on: "PLL bel 'X12/Y31/pll_3' cannot be used as it
// conflicts with input 'u_pad' on pin '35'." The PLL's site shares the IO
// site of its pad, which an input buffer of the design's own takes.
std::optional<ProblemExplanation> pllPadTaken(const BuildDiagnostic& problem) {
  // Tells two causes of one code apart. A message that names an input on a pin means that a pad is
  // occupied while a PLL is still free; if that part is missing, the empty result lets the caller
  // explain it as too few PLLs.
  static const Regex conflict(R"(conflicts with input '(?<cell>[^']+)' on pin '(?<pin>[^']+)')");
  const auto match = conflict.search(problem.message);
  if (!match) return std::nullopt;
  const auto pll = textBetween(problem.message, "PLL '", "'").value_or("?");
  // Copied into strings of their own, as the advice uses each of them several times.
  const auto cell = std::string(*match->group("cell")), pin = std::string(*match->group("pin"));
  return ProblemExplanation{
      "The PLL " + pll + " can't be placed: " + cell + " takes pin " + pin + ", its pad",
      "The part's PLL sits on the pad of pin " + pin + ", and " + cell + ", an input buffer of the design's own "
      "(SB_IO or SB_GB_IO), holds that pad for the clock it brings in, so nextpnr has no place for the PLL; the "
      "part has a PLL left all the same. Take the clock into the PLL on its own pad instead: SB_PLL40_PAD "
      "(.PACKAGEPIN) in place of " + cell + " and SB_PLL40_CORE, or SB_PLL40_2_PAD to hand the pad's clock on to "
      "the rest of the design; Add Clock writes that for pin " + pin + ". Or bring the clock in on another pin.",
      {consoleFix}};
}

// A tool that printed nothing Quarnel reads as an error but ended badly: the
// sentence that says how is the headline.
ProblemExplanation toolFailed(const BuildDiagnostic& problem) {
  // The message counts as the tool's ending just if it begins with the tool's own name, so a line
  // that quotes such a phrase further on isn't taken for it.
  const bool ending = problem.message.starts_with(problem.tool + " ended with exit status ") ||
                      problem.message.starts_with(problem.tool + " was terminated by signal ");
  // An empty tool name is turned away too, since the sentence would then start without a subject.
  // Both fall back to a general headline.
  if (!ending || problem.tool.empty())
    return ProblemExplanation{problem.tool + " stopped without a message Quarnel recognises",
                              "The console has the tool's complete output.", {consoleFix}};
  // The sentence becomes a headline, so one full stop at its end is cut: "yosys ended with exit
  // status 1." is shown without it.
  return ProblemExplanation{
      problem.message.ends_with('.') ? problem.message.substr(0, problem.message.size() - 1) : problem.message,
      "It printed no error Quarnel recognises, but how it ended fails the run, whatever it printed before (a "
      "testbench's PASS too): a sanitizer's report, a failed assertion or a crash ends a program so. The console "
      "has its complete output.",
      {consoleFix}};
}

// The parameter is a copy, which lets the loop put the quotes on in place without changing the
// caller's names.
std::string quotedList(std::vector<std::string> names) {
  for (auto& name : names) name = "“" + name + "”";
  return conjunctionText(names);
}

using BoardLines = std::vector<std::pair<std::string, StrayLine>>;

// "The constraints file gives pin 35 to “CLK” (line 2), a name the design
// doesn't have: rename it …", each line by its file where they are in several.
std::string renameText(const BoardLines& lines, const Context& context) {
  // The lines must not be empty, as the first one and the first file name are read without a
  // check. unconstrainedIO() has left by then if there are none.
  const auto nameOf = [](const StrayLine& line) { return std::filesystem::path(line.file).filename().string(); };
  // A set, so several lines of one file count once. Its size decides whether each piece has to
  // name its file.
  std::set<std::string> files;
  for (const auto& [port, line] : lines) files.insert(nameOf(line));
  std::vector<std::string> pieces, renamed;
  for (const auto& [port, line] : lines) {
    const auto& a = line.assignment;
    pieces.push_back("pin " + *a.pin + " to “" + a.name + "” (" + (files.size() > 1 ? nameOf(line) + ", " : "") +
                     "line " + std::to_string(a.line) + ")");
    renamed.push_back(port);
  }
  // Three wordings: lines in several files name the file beside each line; lines in one of several
  // files name it once at the start; a project with a single constraints file needs no name.
  const auto subject = files.size() > 1                       ? std::string("The constraints files give ")
                       : context.constraintFiles.size() > 1 ? "The constraints file " + *files.begin() + " gives "
                                                            : std::string("The constraints file gives ");
  if (lines.size() == 1)
    return subject + pieces.front() + ", a name the design doesn't have: rename it to “" + renamed.front() +
           "” there rather than adding a second line for pin " + *lines.front().second.assignment.pin + ".";
  return subject + conjunctionText(pieces) + ", names the design doesn't have: rename them to " +
         quotedList(renamed) + " there rather than adding second lines for those pins.";
}

// A port without a pin whose board line the constraints hold under another
// name is renamed there rather than given a second line for that pin.
ProblemExplanation unconstrainedIO(const BuildDiagnostic& problem, const Context& context) {
  // The list form is tried first. If it doesn't yield two names or more, the message is read again
  // as one about a single port. If that fails as well the list is empty, the headline shows a
  // question mark, and the search for board lines finds nothing.
  auto ports = InstrumentedBuild::unconstrainedPortNames(problem.message);
  const bool several = ports.size() > 1;
  if (!several) ports = InstrumentedBuild::unconstrainedPortName(problem.message)
                            .transform([](std::string port) { return std::vector{std::move(port)}; })
                            .value_or(std::vector<std::string>{});
  const auto headline = several ? "Ports " + quotedList(ports) + " have no pin assigned"
                                : "Port “" + (ports.empty() ? std::string("?") : ports.front()) +
                                      "” has no pin assigned";
  // This search decides between the two kinds of advice: rename a line that already has the pin,
  // or add a new one.
  const auto lines = boardLinesFor(ports, context);
  if (lines.empty())
    return ProblemExplanation{
        headline,
        several ? "Add a pin for each to the constraints file (the pin planner lists them), or remove them from the "
                  "top module."
                : "Add a pin for it to the constraints file, or remove the port from the top module.",
        constraintsFixAtEnd(context)};
  // One rename for each port that has a board line. The ports crossed out of the copied list on
  // the way are settled; what remains in it still needs a pin of its own.
  std::vector<ProblemFix> fixes;
  auto others = ports;
  for (const auto& [port, line] : lines) {
    fixes.push_back(ProblemFix{ProblemFix::Rename{line.file, line.assignment.line, line.assignment.name, port}});
    std::erase(others, port);
  }
  auto advice = renameText(lines, context);
  // All ports are covered by renames, so the file opens at the first of those lines and not at its
  // end, where nothing has to be added.
  if (others.empty())
    return ProblemExplanation{
        headline, advice,
        join(fixes, {ProblemFix{ProblemFix::Open{lines.front().second.file, lines.front().second.assignment.line}}})};
  // A mixed case: ports clk and led with a board line for clk alone give a rename for clk, a
  // sentence about led, and the end of the file as the place for its new line.
  advice += " Add a pin for " + quotedList(others) + " to the constraints file, or remove " +
            (others.size() > 1 ? "them" : "it") + " from the top module.";
  return ProblemExplanation{headline, advice, join(fixes, constraintsFixAtEnd(context))};
}

/// The divided clock of the last placement that a problem names first.
std::optional<BuildReport::ClockTiming> dividedClockNamed(const BuildDiagnostic& problem, const Context& context) {
  // The message uses the design's name, while the report has the netlist's, so each clock's name
  // is translated before it is compared. Clocks that aren't divided are passed over even if their
  // name fits.
  const auto name = textBetween(problem.message, "“", "”");
  const auto report = placeReport(context);
  if (!name || !report || !report->timing) return std::nullopt;
  const auto names = namesOf(context);
  for (const auto& clock : report->timing->clocks)
    if (clock.boardClock && clock.boardClock->divided && names.clock(clock.name) == *name) return clock;
  return std::nullopt;
}

// The roads a divided clock's explanation offers: Build ▸ Clock at what it
// runs at, and the enable only where the last build says it builds.
std::string dividedRoadsText(const BuildDiagnostic& problem, const Context& context) {
  // Three endings, by what the last build knows. If no timing is found for the clock, the enable
  // is offered under a condition; if the logic falls short, just the setting is left, with the
  // reason; if it has the margin, the enable is recommended with the parent's frequency.
  const std::string setting = "Set Build ▸ Clock to the frequency the register makes";
  const std::string enable =
      " let the register drive a clock enable instead: nextpnr then times the logic at that clock's frequency, "
      "which it knows, and the clock needs no global buffer of its own.";
  const auto clock = dividedClockNamed(problem, context);
  // A result here implies that the clock was found and has a board clock, which is why the lines
  // below read both without a test.
  const auto enabled = clock ? enabledLogic(*clock, context) : std::nullopt;
  if (!enabled)
    return setting + ", or, where the logic reaches the frequency of the clock the register takes with a tenth in "
                     "hand, clock the logic from that clock and" + enable;
  const auto parent = registerClockText(*clock->boardClock, context);
  if (!enabled->builds)
    return setting + ". " + enableFallsShortText(parent, enabled->mhz, clock->achievedMHz);
  return setting + ", or clock the logic from " + parent + " (" + mhzText(enabled->mhz) +
         ", which it reaches with a tenth in hand) and" + enable;
}

/// Every name a message quotes, in its order: “clk”.
std::vector<std::string> quotedNames(std::string_view message) {
  std::vector<std::string> names;
  // Each pass takes the first quoted name and then cuts the text at its closing quote, so the next
  // search starts behind the name. It ends where no pair is left, and also at a pair with nothing
  // in it.
  for (auto rest = message; auto name = textBetween(rest, "“", "”");) {
    names.push_back(*name);
    rest = rest.substr(rest.find("”", rest.find("“") + 1));
  }
  return names;
}

// A design on the part's own oscillators uses neither the board's clock
// line nor Build ▸ Clock, which New Project writes for the board's clock:
// nothing is wrong, and one step drops what the note names.
ProblemExplanation unusedClockSettings(const BuildDiagnostic& problem, const Context& context) {
  // Collects what a single step can drop: the project's setting, if the message mentions it, and
  // each constraints line that gives one of the quoted nets a frequency.
  ProblemFix::DropClockSettings drop;
  drop.buildClock = problem.message.find("Build ▸ Clock") != std::string::npos;
  for (const auto& net : quotedNames(problem.message))
    for (const auto& file : context.constraintFiles) {
      const auto text = context.constraintsTexts.find(file);
      const auto format = formatOf(file);
      // A trial run on the text in memory shows whether the file has anything to remove for this
      // net. A file that would come out unchanged isn't listed, so the fix never names one without
      // effect.
      if (text != context.constraintsTexts.end() && format &&
          ConstraintEditor::removeFrequency(net, text->second, *format) != text->second)
        drop.lines.push_back({file, net});
    }
  std::vector<ProblemFix> fixes;
  // With nothing found to drop there is no fix, and the explanation stands as a plain note. The
  // move leaves drop empty, so it must not be read after this.
  if (!drop.lines.empty() || drop.buildClock) fixes.push_back(ProblemFix{std::move(drop)});
  return ProblemExplanation{
      "The design runs on the part's own oscillator and doesn't use these clock settings",
      "nextpnr times each clock of the part's own oscillator at the rate the oscillator runs at, whatever the "
      "constraints or Project Settings ▸ Build ▸ Clock say. The frequency the board's constraints file gives the "
      "board's clock, which this design doesn't take, changes nothing, and Build ▸ Clock times only the clocks whose "
      "frequency the build can't work out, of which this design has none. New Project writes both for a design on "
      "the board's clock: nothing here is wrong. Drop them to leave this note out, or keep them for a design that "
      "takes the board's clock.",
      std::move(fixes)};
}

// The problem's code must be set, since the switch reads it without a check; explain() makes sure
// of it. The cases rely on the wording of the messages, so a changed message needs a look at the
// case that cuts it up.
std::optional<ProblemExplanation> explainCode(const BuildDiagnostic& problem, const Context& context) {
  // These are lambdas so that a message is parsed just in the cases that use the name. Each call
  // parses it again, which some cases do two or three times for one explanation.
  const auto signal = [&] { return orUnknown(VerilatorLogParser::signalName(problem.message)); };
  const auto pin = [&] { return orUnknown(InstrumentedBuild::explainFailure(problem.message)); };
  const auto quartusPin = [&] { return orUnknown(InstrumentedBuild::quartusPinName(problem.message)); };
  const auto part = partName(context);
  // There is no default on purpose of letting compilers that check enum switches point out a code
  // without a case. Such a code ends behind the switch with no explanation.
  switch (*problem.code) {
    // The parser notices a missing token at the next one it reads, which is why the advice also
    // sends the reader to the text before the reported line.
    case Code::syntaxError: {
      const std::string file = problem.file ? std::filesystem::path(*problem.file).filename().string() : "?";
      std::string headline = "Verilog syntax error in " + file;
      if (problem.line) headline += ", line " + std::to_string(*problem.line);
      return ProblemExplanation{
          headline, "Look for a missing semicolon, “end”, bracket or quote on this line or just before it.",
          ownFix(problem)};
    }
    case Code::undefinedMacro: {
      const std::string file = problem.file ? std::filesystem::path(*problem.file).filename().string() : "?";
      // Three results: the name "error" stands for a deliberate stop by the source, another name
      // is shown with its backtick, and no name at all gives a sentence without one.
      const auto name = ToolLogParser::undefinedMacro(problem.message);
      // yosys doesn't know `error: a file that uses it stops the read on purpose.
      std::string headline = name == "error" ? file + " stopped the build with `error"
                             : name          ? "Macro “`" + *name + "” isn't defined when " + file + " is read"
                                             : "A macro isn't defined when " + file + " is read";
      return ProblemExplanation{
          std::move(headline),
          "The sources may be read in the wrong order: a macro counts only in the files read after the one that "
          "defines it. List the defining file first in the project's sources, or define the macro in a header that "
          "this file includes.",
          ownFix(problem)};
    }
    // Differs from the case above in its remedy: with no definition in the folder, changing the
    // order of the files can't help, so the advice is to write one.
    case Code::macroDefinedNowhere: {
      const auto name = ToolLogParser::undefinedMacro(problem.message);
      return ProblemExplanation{
          "No file defines the macro “`" + name.value_or("?") + "”",
          "No source or header in the project folder defines it, so the order the sources are read in doesn't "
          "matter: the folder's own build gives it on the tools' command line (-D). Define it with `define in a "
          "header that the sources read first.",
          ownFix(problem)};
    }
    // The definition exists, but in a file outside the build. The cut relies on the message saying
    // "doesn't read", the file, and then ", which defines".
    case Code::macroInUnreadFile: {
      const auto name = ToolLogParser::undefinedMacro(problem.message).value_or("?");
      const auto definer = orUnknown(textBetween(problem.message, "doesn't read ", ", which defines"));
      const std::string user = problem.file ? std::filesystem::path(*problem.file).filename().string() : "the file that uses it";
      // The settings fix goes first because the usual remedy is the list of sources. The setting's
      // name tells the window which entry is meant, beside the tab.
      std::vector<ProblemFix> fixes{ProblemFix{ProblemFix::Settings{.tab = ProjectSettingsTab::general, .setting = "sources"}}};
      std::ranges::move(ownFix(problem), std::back_inserter(fixes));
      return ProblemExplanation{
          "“`" + name + "” is defined only in " + definer + ", which the build doesn't read",
          "The order the sources are read in doesn't matter while " + definer + " isn't one of them. Add it to the "
          "project's sources ahead of " + user + " (Project Settings ▸ General), or `include it in " + user + ".",
          std::move(fixes)};
    }
    // This one concerns a build that succeeds, so the text stresses that lines are missing from
    // it. The advice says "Project Settings ▸ Build", which leads the fix to the same tab that is
    // given here.
    case Code::blockLeftOut: {
      const auto macro = orUnknown(textBetween(problem.message, "`ifdef ", " holds"));
      const auto argument = orUnknown(textBetween(problem.message, "gives yosys ", " ("));
      return ProblemExplanation{
          "The build leaves out what `ifdef " + macro + " holds",
          "The folder's own build gives yosys " + argument + ", and this build doesn't, so yosys skips the lines only " +
              macro + " lets it read: the build succeeds without them. Add " + argument +
              " to the Yosys Arguments (Project Settings ▸ Build) to build them as the folder does.",
          {ProblemFix{ProblemFix::Settings{.tab = ProjectSettingsTab::build, .setting = "yosysArguments"}}}};
    }
    // One path without an assignment is enough: an if without an else makes the hardware hold the
    // old value, and each of the three remedies gives that path a value.
    case Code::latch:
      return ProblemExplanation{
          "“" + signal() + "” keeps its old value on some paths: a latch",
          "A combinational block (always @*) doesn't assign “" + signal() +
              "” on every path, so the hardware has to remember it. Add an else branch, a default case, or a default "
              "value at the top of the block.",
          ownFix(problem)};
    case Code::widthMismatch:
      return ProblemExplanation{widthHeadline(problem, signal()),
                                "Check that both sides have the width you mean. If the difference is intended, select "
                                "the bits (x[3:0]) or extend explicitly ({4'b0, x}).",
                                ownFix(problem)};
    case Code::undrivenSignal:
      return ProblemExplanation{"Nothing drives “" + signal() + "”",
                                "The signal is read, but nothing assigns it, so its value is undefined in hardware. "
                                "Assign it, connect it to an output, or remove it.",
                                ownFix(problem)};
    case Code::multipleDrivers:
      return ProblemExplanation{"“" + signal() + "” is written in more than one place",
                                "Two always blocks (or assignments) drive the same signal. In hardware only one may: "
                                "put all assignments to “" +
                                    signal() + "” into one block.",
                                ownFix(problem)};
    case Code::blockingInClockedLogic:
      return ProblemExplanation{"“=” in clocked logic",
                                "In an always @(posedge …) block, use “<=”. With “=” the order of the statements "
                                "changes the result, and simulation and hardware can disagree.",
                                ownFix(problem)};
    case Code::unusedSignal:
      return ProblemExplanation{"“" + signal() + "” isn't used",
                                "Nothing reads this signal (or some of its bits). Synthesis removes it; if it should "
                                "go somewhere, connect it.",
                                ownFix(problem)};
    // The one case that gives up if its message can't be parsed, as without the three names
    // nothing useful is left to say. It offers no fix at all.
    case Code::missingPort: {
      const auto missing = InstrumentedBuild::missingPort(problem.message);
      if (!missing) return std::nullopt;
      return ProblemExplanation{"Instance “" + missing->cell + "” connects port “" + missing->port +
                                    "”, which module “" + missing->module + "” doesn't have",
                                "Rename the connection to one of the module's ports, or add the port to the module.",
                                {}};
    }
    // The report comes before the settings, so that the reader can see what takes the room before
    // choosing another part.
    case Code::doesNotFit:
      return ProblemExplanation{doesNotFitHeadline(context),
                                "Make the design smaller (narrower counters, fewer copies of a module) or choose a "
                                "larger device in Project Settings ▸ General.",
                                {reportFix, settingsFix}};
    // The tab that the settings fix opens follows the advice: lowering a PLL's output names Blocks
    // first, while the text for a divided clock names Build.
    case Code::timingFailed:
      return ProblemExplanation{timingHeadline(context), timingAdvice(context), {reportFix, settingsFix}};
    // Yosys absorbs registers next to a multiplication into the DSP block, and the start value is
    // what stops it. A reset gives the register its value in another way, and -nodsp avoids the
    // block altogether.
    case Code::dspStartValue:
      return ProblemExplanation{
          "Yosys can't put a register with a start value into a DSP block",
          "A register next to a multiplication starts at a value other than 0 (like “reg [31:0] c = 5”), and Yosys "
          "stops when it moves that register into a DSP48E1. Set the value with a reset instead of a start value, or "
          "add “-nodsp” to the Yosys Arguments (Project Settings ▸ Build) to build multipliers from logic.",
          {settingsFix}};
    case Code::missingBUFR:
      return ProblemExplanation{
          "The installed openXC7 add-on has no regional clock buffers (BUFR)",
          "1080p60 HDMI divides its serial clock with a BUFR, which the first build of Quarnel's openXC7 add-on left "
          "out. Install its update under “openXC7 Add-on” in Settings ▸ Toolchains, then build again.",
          {toolchainsFix}};
    // The design has been built here, so the report is offered and not the console: the danger
    // lies in timing figures that don't cover the logic concerned.
    case Code::clockOverDataWires:
      return ProblemExplanation{
          "Some flip-flops get their clock over ordinary wires",
          "The design built, but nextpnr placed some logic where its clock buffer doesn't reach — a BUFR reaches only "
          "its own clock region — or the clock comes from logic. That logic's timing isn't what the report says, and "
          "it can fail on the board. Run everything but the serializers on a global clock: for 1080p60 HDMI, "
          "hdmi_out_bufr does that. Don't divide or gate clocks with logic; use a PLL or MMCM output.",
          {reportFix}};
    case Code::clockNotOnClockPin:
      return ProblemExplanation{
          "A clock can't reach the chip's clock network",
          "nextpnr has to carry the clock over the dedicated clock network and can't get there from where it comes "
          "in. On MachXO2 the clock must come in on a clock input (a PCLK pin: the board's schematic or Lattice's pin "
          "list names them); on other chips, a clock from logic or from an ordinary pin can do the same. Move the "
          "clock to a clock input, or take it from a PLL.",
          {consoleFix}};
    // A fixed value in place of the pin could set the FPGA's output against an outside driver, so
    // the text tells of a stop ahead of the bitstream and not of a warning.
    case Code::inoutPinConstant:
      return ProblemExplanation{
          "A pin the design should read became a fixed value",
          "Synthesis left a bit of an inout port with a constant instead of the pin, so the design reads that value "
          "and the FPGA would drive the pin, against whatever drives it from outside. Quarnel stopped before the "
          "bitstream. A pin that's only read needs no assignment at all; a pin you release with “1'bz” needs an "
          "enable that changes. If the source looks right, ask Claude or report it: it may be a case Quarnel doesn't "
          "handle yet.",
          {consoleFix}};
    // Either the name or the part can be wrong, so both places are offered: the line with the pin,
    // if the problem has one, and the settings.
    case Code::pinNotInPackage:
      return ProblemExplanation{
          "Pin “" + pin() + "” doesn't exist on " + (part ? "the " + *part : std::string("this device")),
          "Check the pin name in the constraints file against the board's pinout. If the board has a different chip, "
          "change the part in Project Settings ▸ General.",
          join(ownFix(problem), {settingsFix})};
    case Code::unconstrainedIO: return unconstrainedIO(problem, context);
    case Code::bankStandardConflict:
      return ProblemExplanation{
          "Pins in one I/O bank have different I/O standards",
          "All pins of a bank run at the bank's voltage, so they need the same I/O standard. On a board that voltage "
          "is fixed: use the board's standard (Pins ▸ I/O Standard), or put the port on a pin in another bank.",
          constraintsFix(context)};
    // Uses Quartus's own way of naming a pin, which is why it has a parser apart from the one for
    // the pin case above.
    case Code::pinTaken:
      return ProblemExplanation{
          "Pin " + quartusPin() + " is taken",
          "Quartus can't put a port on pin " + quartusPin() +
              ": another port is assigned to it too, or it's one of the chip's configuration pins that stays reserved "
              "after configuration. Give one of the ports another pin (Pins in the Project navigator shows which are "
              "free).",
          constraintsFix(context)};
    case Code::toolFailed: return toolFailed(problem);
    // Unlike a failed tool, this one ended normally, so the missing or short file is the one sign
    // of trouble and the console is where its cause may show.
    case Code::outputIncomplete:
      return ProblemExplanation{problem.tool + "'s output is incomplete",
                                "The tool ended without error, but the file it writes is missing or cut short, so "
                                "the next step can't use it. The console has the tool's complete output.",
                                {consoleFix}};
    case Code::padFeedsOnlyPLL: return padFeedsOnlyPLL(problem, context);
    // The more specific cause is tried first. The general explanation is built in either case, as
    // an argument of value_or, and is simply dropped if the pad is the cause.
    case Code::pllsUsedUp: return pllPadTaken(problem).value_or(pllsUsedUp(context));
    case Code::missingModule:
      return ProblemExplanation{
          "No source declares the module " + orUnknown(textBetween(problem.message, "the module ", ",")),
          "An instance needs a module that none of the project's sources declares. Add the file that declares it "
          "(Add Files in the Project navigator), or correct the module name in the instance; a file left out of "
          "the sources doesn't count.",
          ownFix(problem)};
    // The whole block is gone here, while in the next case its counters and flags remain and just
    // the memory was dropped. The remedies differ accordingly: any output that reaches a pin, or
    // the data output in particular.
    case Code::generatedBlockRemoved:
      return ProblemExplanation{
          "Synthesis removed " + orUnknown(textBetween(problem.message, "Synthesis removed ", ":")),
          "Nothing the block's outputs drive reaches a pin, so synthesis dropped the block with everything only it "
          "fed. Connect an output to logic that reaches a port of the top module, and drive its inputs.",
          ownFix(problem)};
    case Code::generatedMemoryRemoved:
      return ProblemExplanation{
          orUnknown(textBetween(problem.message, "", ", kept part of its logic")) + ", lost its memory",
          "Synthesis keeps a memory only while something reads its data. Nothing reads this block's data, so the "
          "memory went and only the rest of the block (its counters and flags) is built. Connect the data output to "
          "logic that reaches a pin, or leave the block out if the design needs none of its data.",
          ownFix(problem)};
    // The analyzer fix is an instrument fix, so refusesFor() answers true for the logic analyzer
    // and false for the virtual inputs.
    case Code::constantProbe:
      return ProblemExplanation{
          "The probe " + orUnknown(textBetween(problem.message, "The probe ", " is ")) + " never changes",
          "Synthesis found nothing that can change this signal: a constant drives it (an input tied off, a register "
          "never loaded or loaded with one value only) or nothing does, so every sample the analyzer takes holds the "
          "same value. Probe the signals that should drive it, or look for why the design holds it fixed.",
          {analyzerFix}};
    case Code::boardClockMistimed: {
      // The part's own oscillator, not the board's, may run the clock.
      const bool internal = problem.message.starts_with("The internal oscillator");
      // The same finding is told for two sources. This phrase and the tests in the text below must
      // agree on which one it is, or the headline and the advice would blame different
      // oscillators.
      const std::string runsIt = internal ? "its oscillator runs it" : "the board runs it";
      // "fails there" in the message separates a clock that misses its real frequency from one
      // that was merely checked at another. The name is cut from between "oscillator runs " and "
      // at " in both.
      return ProblemExplanation{
          problem.message.find("fails there") != std::string::npos
              ? "A clock from “" + orUnknown(textBetween(problem.message, "oscillator runs ", " at ")) +
                    "” fails at the frequency " + runsIt
              : "nextpnr timed “" + orUnknown(textBetween(problem.message, "oscillator runs ", " at ")) +
                    "” at another frequency than " + runsIt,
          std::string("Timing holds only at the frequency it was checked at. ") +
              (internal ? "The part's own oscillator" : "The board's oscillator") +
              " fixes this clock, and every buffer, gate and PLL output made of it runs in step with it, so "
              "nextpnr's verdict at a lower frequency isn't what " +
              (internal ? "the part runs: the build judges it at the oscillator's. " : "the board runs: the build judges it at the board's. ") +
              "Give the clock the oscillator's frequency in the constraints; to run logic slower, lower a PLL's "
              "output frequency or give the logic a clock enable.",
          {settingsFix, reportFix}};
    }
    // The last part comes from the build's own timing if the clock can be found there, so the text
    // offers an enable just where the figures allow it or leave it open.
    case Code::dividedClock:
      return ProblemExplanation{
          "“" + orUnknown(textBetween(problem.message, "“", "”")) + "” is a clock a register makes",
          "A register's output that clocks other logic runs at whatever the design makes of the clock the register "
          "takes, which nextpnr can't know: it times that clock at Project Settings ▸ Build ▸ Clock, or at its "
          "default, and the verdict is only as good as that. " + dividedRoadsText(problem, context),
          {settingsFix, reportFix}};
    case Code::clockPassedOver: {
      const bool internal = problem.message.find("the internal oscillator") != std::string::npos;
      const auto whose = std::string(internal ? "the part's own oscillator" : "the board");
      // Where the last build had a clock the setting does time, emptying it would leave that one at nextpnr's default.
      const bool timesOthers = hasProblemOf(context, {Code::dividedClock, Code::unsettledClock});
      // Two opposite pieces of advice: keep the setting if another clock depends on it, or empty
      // it if none does. It starts with a full stop and ends without one, because the sentence
      // around it goes on with a semicolon.
      const std::string leaveOut =
          timesOthers ? ". The last build has such a clock, which the setting times: keep it at that clock's "
                        "frequency, whatever this note says"
                      : std::string(". Empty the setting, or set it to ") +
                            (internal ? "the oscillator's rate" : "the board's frequency") + ", to leave this note out";
      return ProblemExplanation{
          "Build ▸ Clock doesn't time a clock " + whose + " gives",
          std::string(internal ? "The part's own oscillator" : "The board's oscillator") +
              " fixes the frequency of the clocks it drives, and of every PLL output made of them, so the build "
              "times them there and Project Settings ▸ Build ▸ Clock only the clocks whose frequency it can't work "
              "out: " + std::string(BoardClockTiming::clocksTheSettingTimes) + leaveOut + "; to run logic slower, " +
              (internal ? "slow the oscillator with its divider, or " : "") + "lower a PLL's output frequency.",
          {settingsFix}};
    }
    // No roads are worked out here, in contrast to a divided clock: with an unknown cell in the
    // way, giving the real frequency in the constraints is the one remedy named.
    case Code::unsettledClock:
      return ProblemExplanation{
          "“" + orUnknown(textBetween(problem.message, "“", "”")) + "” runs at a frequency the build can't work out",
          "A cell on this clock's way (a divider, a PLL whose settings don't say what it makes, a cell not known to "
          "hand a clock on unchanged) leaves its frequency unknown, so nextpnr times it as any clock it knows no "
          "frequency of, at Project Settings ▸ Build ▸ Clock or its default, and the verdict is only as good as that. "
          "Give the clock the frequency it really runs at in the constraints.",
          {settingsFix, reportFix}};
    case Code::unusedClockSettings: return unusedClockSettings(problem, context);
    // A filter that gets too few clocks for each sample can't do its work, so it has a headline of
    // its own. For other values the block still runs, but with a wrong rate or time.
    case Code::clockDerivedValue:
      return ProblemExplanation{
          problem.message.find(", the filter ") != std::string::npos
              ? orUnknown(textBetween(problem.message, "", ", the filter")) + " runs on a clock too slow for its filter"
              : orUnknown(textBetween(problem.message, "", " is ")) + " was computed for another clock",
          "Quarnel worked the value out from the clock the block ran on when it was added. The clock its instance "
          "runs from now is another, so the value no longer gives what it did: a baud rate, a time, or the clocks a "
          "filter has for each sample. Set the value the message gives (and its comment), or run the instance from "
          "the clock it was made for.",
          ownFix(problem)};
    // Both places that state a frequency are offered, the project's setting first and then the
    // line of the problem, if it has one.
    case Code::clockReplaced:
      return ProblemExplanation{
          problem.message.find("the board's oscillator gives") != std::string::npos
              ? "The project's clock frequency replaces the board's"
              : "The project's clock frequency replaces the constraint's",
          "Project Settings ▸ Build ▸ Clock sets the frequency nextpnr times the clock at, over the one the "
          "constraints file or the board gives. Empty the setting to keep that one, or change one to match the "
          "other.",
          join({settingsFix}, ownFix(problem))};
    // The quotes are written as escapes here and are the same characters that the other cases type
    // directly. The net is cut out twice, once for the headline and once to find the line that
    // gives it a frequency.
    case Code::clockNetMissing:
      return ProblemExplanation{
          "The constraints time “" + orUnknown(textBetween(problem.message, "give \u201c", "\u201d")) +
              "”, which the design doesn't have",
          "nextpnr ignores a clock constraint whose net the design doesn't have, and times that clock at its "
          "default. Name the clock as the top module does (letter case counts).",
          join(ownFix(problem), clockConstraintFix(textBetween(problem.message, "give \u201c", "\u201d"), context))};
    // The settings come first since a wrongly chosen top module is a common way to end up with
    // nothing, and the advice names the General tab for it.
    case Code::noLogicLeft:
      return ProblemExplanation{
          "Synthesis removed all of the design's logic",
          "Synthesis keeps only logic that reaches an output of the top module. Check that the top's outputs are "
          "driven by the design, and that the top module is the one you mean (Project Settings ▸ General).",
          {settingsFix, consoleFix}};
    case Code::sourceRefused:
      return ProblemExplanation{
          fileNameOf(problem) + " can't be built",
          "The project lists a file the build can't read: only ordinary files inside the project folder are built. "
          "Copy the file into the project (Add Files), or remove its entry from the project's lists.",
          {settingsFix}};
    // Two rules meet: define before use, and keep a guarded file behind the one it checks for. If
    // file A has to precede B by the first and follow it by the second, no order of the list
    // satisfies both.
    case Code::macroConflict:
      return ProblemExplanation{
          "The sources' macros allow no reading order",
          "A file that defines a macro must be read before the files that use it, and after those whose guard "
          "(`ifndef) refuses it; these files ask for both. Define the macro in one header that each of them "
          "`includes, or take it out of one file.",
          ownFix(problem)};
    case Code::includedSource:
      return ProblemExplanation{
          fileNameOf(problem) + " would be read twice",
          "The file is one of the sources and another source `includes it, so the tool would read its modules "
          "twice and stop at the second. Leave it out of the sources (the include reads it), or remove the include.",
          join(ownFix(problem), {settingsFix})};
    // Opens the constraints at the end of their text, the place where a pin line for the port
    // would be added.
    case Code::inoutPadCount:
      return ProblemExplanation{
          "An inout pin isn't wired to exactly one pad",
          "After synthesis the pin reaches no pad, or more than one, so the FPGA wouldn't drive and read it as the "
          "design does. Give the port a pin of its own in the constraints, and drive it through one tristate "
          "buffer in the top module.",
          constraintsFixAtEnd(context)};
    // There is no fix to offer, as the remedy is to move files out of the folder.
    case Code::listTruncated:
      return ProblemExplanation{
          "The project folder holds too many files to list",
          "Quarnel stopped its scan of the folder, so the file tree shows only part of it. Move what the project "
          "doesn't need (downloads, old builds, other projects) out of the folder.",
          {}};
    case Code::writeOutsideProject:
      return writeWallExplanation(problem, context);
    case Code::diskFull:
      return ProblemExplanation{"The disk is full",
                                problem.tool + " couldn't write its output. Free some space on the disk that holds "
                                "the project (old build folders, downloads) and build again.",
                                {}};
    // The limits of 5 and 30 minutes are written into the sentence, so a change of the real limits
    // needs a change here.
    case Code::timedOut:
      return ProblemExplanation{
          problem.tool + " took too long and was stopped",
          "Quarnel stops a run that takes longer than it should: programming SRAM after 5 minutes, the flash after "
          "30. The console shows how far it got. If it hangs at the same place every time, unplug the board and plug "
          "it in again.",
          {consoleFix}};
    case Code::programmerNotFound:
      return ProblemExplanation{
          "The board wasn't found on USB",
          "Check that the board is connected with a data cable (not a charge-only cable) and powered. If several "
          "boards are connected, choose the right one in the toolbar.",
          {againFix}};
    // Either ID may be missing from the message and is then shown as a question mark. The headline
    // names the part if a project is at hand; the settings are offered because the board can't be
    // changed from here.
    case Code::wrongChip: {
      const auto ids = InstrumentedBuild::chipIDs(problem.message);
      return ProblemExplanation{
          part ? "The board's chip isn't the " + *part + " this project builds for"
               : std::string("The board's chip isn't the one this project builds for"),
          "The board reports the chip ID " + (ids ? ids->hardware : std::string("?")) +
              ", the bitstream was built for " + (ids ? ids->bitstream : std::string("?")) +
              ". Nothing was loaded. Choose the part that matches in Project Settings ▸ General; Identify Chip in the "
              "toolbar's board menu tells which board it is.",
          {settingsFix}};
    }
    // The console comes up and not another try, since a repeat over the same cable and hub would
    // likely fail in the same way.
    case Code::usbTransferFailed:
      return ProblemExplanation{
          "The USB connection to the board's debugger dropped",
          "Some transfers to the board's debugger didn't arrive, so the design wasn't written completely. Unplug the "
          "board, plug it in directly (no hub, a short cable) and program again; a busy device on the same hub (an "
          "HDMI capture adapter showing its picture) can crowd it out. Writing the flash sends far more than loading "
          "SRAM: if it keeps failing, load SRAM for now.",
          {consoleFix}};
    // The writing took place but the comparison failed, so the flash may hold a broken design. In
    // the next case the erase failed before any write, and the old design is still there.
    case Code::flashCheckFailed:
      return ProblemExplanation{
          "The flash doesn't hold the design",
          "The check after writing read back something else than the bitstream, so the board may not start this "
          "design after power-off. Unplug the board, plug it in again and program the flash once more.",
          {consoleFix}};
    case Code::flashEraseFailed:
      return ProblemExplanation{
          "The flash wasn't erased",
          "Quarnel couldn't erase the FPGA's flash, so nothing was written: the board still starts what it started "
          "before. Unplug the board, plug it in again and program the flash once more.",
          {againFix}};
    // An ID of all ones means that the data line stayed high, while the case for a stuck TDO
    // further down has a line that never rose. The two get different checks: a design on the JTAG
    // pins here, power and wiring there.
    case Code::noChipAnswer:
      return ProblemExplanation{
          "The board's chip doesn't answer on JTAG",
          "The programmer reached the board but read the chip ID 0xFFFFFFFF. That's what happens while a design uses "
          "the chip's JTAG pins — the logic analyzer read through “JTAG (Chip)” does: unplug the board, plug it in "
          "again (the design in SRAM goes away) and program again. Otherwise check the board's power and its JTAG "
          "jumpers.",
          {againFix}};
    // DONE stayed low here; in the next case it rose, but with an error flag beside it. Both offer
    // another try first and then the Programmer tab, which the advice names for the JTAG clock.
    case Code::configurationNotDone:
      return ProblemExplanation{
          "The FPGA didn't accept the bitstream",
          "The bitstream was loaded, but the chip's DONE signal stayed low, so the design doesn't run. Build again "
          "(the file may be damaged) and program again. If it keeps failing, lower the JTAG clock in Project Settings "
          "▸ Programmer: long or loose JTAG wires lose bits at high clock rates.",
          {againFix, settingsFix}};
    case Code::configurationRejected:
      return ProblemExplanation{
          "The FPGA flagged an error in the load",
          "The chip reports DONE but also an error (a CRC error, a bad command or lost bits), so the design doesn't "
          "run. Quarnel resets such a state before the next load: program again. If it keeps failing, build again "
          "and lower the JTAG clock in Project Settings ▸ Programmer.",
          {againFix, settingsFix}};
    // The check runs before the board is touched, so the text can say that the old design still
    // runs. Trying again would read the same damaged file, so the advice is to build.
    case Code::bitstreamDamaged:
      return ProblemExplanation{
          "The bitstream file is damaged",
          "Quarnel checks every frame of the bitstream before loading it, and one doesn't match its checksum. Nothing "
          "was erased or loaded: the board still runs what it ran before. Build again to write a new bitstream.",
          {consoleFix}};
    case Code::tdoStuck:
      return ProblemExplanation{
          "The chip doesn't answer on JTAG",
          "The adapter reached the board's JTAG header, but the chip's TDO line never rose. Check that the board is "
          "switched on (an unpowered chip holds TDO low) and that TDO and GND are wired to the right header pins.",
          {againFix}};
    // Another try is offered beside the console because the board may just be restarting and not
    // yet announced on the network.
    case Code::boardUnreachable:
      return ProblemExplanation{
          "The board on the network didn't answer",
          "Quarnel couldn't reach the board over Wi-Fi. Check that it's switched on and in the same network as this "
          "Mac; after a restart it takes a few seconds to announce itself again.",
          {consoleFix, againFix}};
    // Trying again is enough here, as the password is asked for anew. The next case differs: a
    // firmware without a password takes no upload, however often it is tried.
    case Code::wrongUploadPassword:
      return ProblemExplanation{
          "The board refused the upload password",
          "The password must be the upload_password in the board's ESPHome secrets. Program again and enter it; "
          "Quarnel keeps it in the Keychain for this board.",
          {againFix}};
    case Code::uploadOff:
      return ProblemExplanation{
          "The board takes no uploads",
          "Its firmware has no upload password, which switches the upload off. Set upload_password in the board's "
          "ESPHome configuration and flash it once over USB or OTA.",
          {consoleFix}};
    case Code::boardStorageFailed:
      return ProblemExplanation{
          "The board couldn't store the bitstream",
          "It answered that it couldn't write the file to its card. Check that the microSD card is in, not "
          "write-protected and has space (FAT32 with an MBR partition table).",
          {consoleFix}};
    // The board keeps the rejected file, so the fault outlasts a power cycle until a working
    // design replaces it; the text says so because other failed loads go away with the power.
    case Code::designNotStarted:
      return ProblemExplanation{
          "The FPGA didn't start the new design",
          "The board stored the bitstream, but the FPGA rejected it. The most common reason is a design built for "
          "another part: check the part in Project Settings ▸ General against the board. The board keeps the file, "
          "so it won't start at the next power-up either until you program a working design.",
          {settingsFix, consoleFix}};
    case Code::jtagAdapterUnreachable:
      return ProblemExplanation{
          "The Wi-Fi JTAG adapter didn't answer",
          "Quarnel couldn't reach the JTAG adapter over Wi-Fi. Check that it's switched on and in the same network as "
          "this Mac, and that no other program is using it; after a restart it takes a few seconds to announce itself "
          "again.",
          {consoleFix, againFix}};
  }
  // Reached by a code that has no case above. The caller then gets no explanation, the same result
  // as for a problem without a code.
  return std::nullopt;
}

// "Project Settings ▸ Blocks ▸ Clocks": the tab that the advice names first,
// where its settings fix opens.
ProjectSettingsTab tabNamedIn(std::string_view advice) {
  // The arrow is written as an escape and equals the one typed in the advice texts. Both the arrow
  // and the spaces around it belong to the match, so "Project Settings)" or "Project Settings,
  // then" isn't taken as naming a tab.
  constexpr std::string_view lead = "Project Settings \u25B8 ";
  const auto at = advice.find(lead);
  if (at == std::string_view::npos) return ProjectSettingsTab::general;
  auto name = advice.substr(at + lead.size());
  // Cuts the name at the first blank or punctuation mark: "Blocks ▸ Clocks for a clock" gives
  // "Blocks" and "Build)." gives "Build". If none follows, the name runs to the end of the advice.
  name = name.substr(0, name.find_first_of(" ,.;:)"));
  std::string lower(name);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  // The name is compared in lower case. A word that isn't a tab ends at the general one, so a
  // typing mistake in an advice text shows up as the wrong tab and not as an error.
  return ProjectSettingsModel::tabNamed(lower).value_or(ProjectSettingsTab::general);
}

}  // namespace

// Passes on to the rule in BoardClockTiming, so the frequency the advice offers has a single
// source that other code can ask for as well.
double ProblemExplainer::offeredMHz(double achievedMHz) { return BoardClockTiming::offeredMHz(achievedMHz); }

// The result is changed after it is built: the tab of each settings fix is replaced by the one its
// advice names first, even if the case gave a tab itself. Whoever edits an advice text or gives a
// fix a tab has to keep the two in agreement, as the text wins. Fixes of other types are left
// alone.
std::optional<ProblemExplanation> ProblemExplainer::explain(const BuildDiagnostic& problem, const Context& context) {
  if (!problem.code) return std::nullopt;
  auto explanation = explainCode(problem, context);
  if (explanation)
    for (auto& fix : explanation->fixes)
      if (auto* settings = std::get_if<ProblemFix::Settings>(&fix.value)) settings->tab = tabNamedIn(explanation->advice);
  return explanation;
}

}  // namespace quarnel
