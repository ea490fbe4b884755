/*
 * Puts together the English texts an agent is given: one fixed system prompt and the messages
 * written on the user's behalf. Nothing is sent from here; the functions return text joined from
 * short pieces by joinedText. fixProblems is the one whose steps build on each other: it caps the
 * list, writes it with problemLine, fetches sources through the caller's FileReader and adds the
 * excerpts that sourceExcerpt cuts. The testbench and KiCad messages share file naming, so a later
 * message can refer to a file an earlier one asked for.
 */
#include "agent/AgentPrompts.hpp"

#include "project/PathGlob.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <span>
#include <set>

namespace quarnel {

namespace {

// Decides in fixProblems whether the message speaks of a simulation or a build; any other name
// counts as a build tool.
bool isSimulationTool(const std::string& tool) { return tool == "iverilog" || tool == "vvp"; }

}  // namespace

const std::string& AgentPrompts::systemPrompt() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid; the initialization of a function-local static is also thread-safe.
  static const std::string prompt = joinedText(
      {"You are running inside Quarnel's Agent panel, next to the user's editor, for the FPGA project in your "
       "working directory.",
       "- The user sees each file edit as a diff and may approve or deny it; a denial comes with a reason — follow "
       "it. Quarnel saves a checkpoint before every message, so the user can revert your changes.",
       "- Prefer Quarnel's tools (mcp__quarnel__*) for building and reading results over running yosys or nextpnr "
       "yourself: the user sees those builds in the app.",
       "- Keep answers short; the panel is narrow. Name files with their path relative to the project.",
       "- For a common block (UART, FIFO, debouncer, SPI, …) look in the library first (search_library) and add the "
       "core with add_core instead of writing one; say which core you used.",
       "- Program the board (program_device) only when the user asks you to; Quarnel asks them to confirm. Never run "
       "openFPGALoader or touch USB devices any other way."},
      "\n");
  return prompt;
}

std::string AgentPrompts::problemLine(const BuildDiagnostic& problem) {
  std::string line = "- " + std::string(jsonName(problem.severity)) + " (" + problem.tool + ")";
  // The line number is written only behind a file name, so a problem with a line but no file shows
  // neither.
  if (problem.file) {
    line += " " + *problem.file;
    if (problem.line) line += ":" + std::to_string(*problem.line);
  }
  return line + ": " + problem.message;
}

std::optional<std::string> AgentPrompts::sourceExcerpt(std::string_view text, std::int64_t line) {
  std::vector<std::string_view> lines;
  // Splits at each newline and strips carriage returns, so CRLF text gives the same lines. The
  // views point into `text`; nothing is copied until the excerpt is built.
  for (std::size_t start = 0;;) {
    const auto end = text.find('\n', start);
    auto piece = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!piece.empty() && (piece.front() == '\r' || piece.front() == '\n')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == '\r' || piece.back() == '\n')) piece.remove_suffix(1);
    lines.push_back(piece);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // Text ending in a newline leaves one empty piece that is not a line: "a\nb\n" gives 3 pieces
  // and counts as 2 lines. Empty text ends up with 0 lines, so any line number is refused below.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  const auto count = std::int64_t(lines.size());
  // Must come before the window is worked out: it keeps `line + 5` from overflowing and the index
  // `number - 1` inside the vector.
  if (line < 1 || line > count) return std::nullopt;
  const auto first = std::max<std::int64_t>(1, line - 5);
  const auto last = std::min(line + 5, count);
  const auto width = std::to_string(last).size();
  std::vector<std::string> shown;
  for (auto number = first; number <= last; ++number) {
    auto digits = std::to_string(number);
    digits.insert(0, width - digits.size(), ' ');
    shown.push_back((number == line ? "> " : "  ") + digits + " | " + std::string(lines[std::size_t(number - 1)]));
  }
  return joinedText(shown, "\n");
}

std::string AgentPrompts::fixProblems(const std::vector<BuildDiagnostic>& problems, const FileReader& read) {
  // The cap comes first, so the kind of message, its wording and the excerpts depend on the first
  // five problems alone. With 7 problems, 5 are listed and the line "(and 2 more)" follows.
  const auto listed = std::span(problems).first(std::min<std::size_t>(problems.size(), 5));
  const bool simulation =
      std::ranges::all_of(listed, [](const BuildDiagnostic& problem) { return isSimulationTool(problem.tool); });
  const std::string kind = simulation ? "simulation" : "build";
  std::vector<std::string> blocks;
  blocks.push_back(listed.size() == 1 ? "Fix this " + kind + " problem:" : "Fix these " + kind + " problems:");
  std::vector<std::string> lines;
  for (const auto& problem : listed) lines.push_back(problemLine(problem));
  if (problems.size() > listed.size())
    lines.push_back("(and " + std::to_string(problems.size() - listed.size()) + " more)");
  blocks.push_back(joinedText(lines, "\n"));
  std::set<std::pair<std::string, std::int64_t>> excerpted;
  // Takes the first three listed problems, whether or not they have a place: one that is skipped
  // is not replaced by the fourth.
  for (const auto& problem : listed.first(std::min<std::size_t>(listed.size(), 3))) {
    // The order of the tests matters, since the insert reads both optionals. Two messages about
    // the same file and line share one excerpt, because the second insert reports false.
    if (!problem.file || !problem.line || !excerpted.insert({*problem.file, *problem.line}).second) continue;
    const auto text = read(*problem.file);
    if (!text) continue;
    // If the file has become shorter and the line now lies outside it, the excerpt is left out;
    // the problem itself is still listed above.
    if (const auto excerpt = sourceExcerpt(*text, *problem.line))
      blocks.push_back(*problem.file + " around line " + std::to_string(*problem.line) + ":\n```\n" + *excerpt +
                       "\n```");
  }
  blocks.push_back(simulation
                       ? "Find the cause (in the design, or in the testbench if its expectation is wrong) — read the "
                         "signals around the failure with Quarnel's waveform_query tool — and fix it with a small "
                         "change, then check it with Quarnel's simulate tool."
                       : "Fix the cause in the design or constraint files with a small change, then check it with "
                         "Quarnel's synthesize or build tool.");
  return joinedText(blocks, "\n\n");
}

std::string AgentPrompts::writeTestbench(const std::string& module, const std::string& file,
                                         const std::vector<std::string>& patterns, const std::string& simulator) {
  // For a module `uart` this is sim/uart_tb.v. kicadImported and kicadChanged spell out the same
  // path in their own text, so a change here has to be made there too.
  const std::string testbench = "sim/" + module + "_tb.v";
  std::vector<std::string> lines{
      "Write a self-checking testbench for the module `" + module + "` in " + file + ".",
      "- Put it in " + testbench + " as module `" + module + "_tb`, plain Verilog-2005 that " + simulator +
          " runs (`timescale 1ns/1ps).",
      "- Generate the clocks, apply reset, drive the inputs and check the outputs against expected values; print "
      "`FAIL: …` with the time for every mismatch.",
      "- End with `$display(\"PASS\")` (or a FAIL count) and `$finish`, and dump waves to `" + module + "_tb.vcd`.",
      "- Run it with Quarnel's simulate tool. If a check fails, look at the signals with waveform_query to tell a "
      "bug in the module from a wrong expectation.",
      "- Don't change the module itself; tell me if you find a bug in it."};
  if (!PathGlob::matchesAny(patterns, testbench))
    lines.push_back("- The project's testbench patterns (" + joinedText(patterns, ", ") + ") don't cover " + testbench +
                    ": add it to `simulation.testbenches` in the project file.");
  return joinedText(lines, "\n");
}

namespace {

// Gives text such as "U1 74LS00, R3 10k".
std::string partList(const std::vector<SchematicReport::Part>& parts) {
  std::vector<std::string> named;
  for (const auto& part : parts) named.push_back(part.reference + " " + part.value);
  return joinedText(named, ", ");
}

std::string orNone(const std::vector<std::string>& names) { return names.empty() ? "none" : joinedText(names, ", "); }

}  // namespace

std::string AgentPrompts::kicadImported(const SchematicImport::Plan& plan, const std::string& schematic) {
  const auto& report = plan.report;
  const auto& module = plan.module;
  std::vector<std::string> lines{
      "I imported the KiCad schematic " + schematic + " into " + plan.file + ": structural Verilog, module `" + module +
      "`, generated by Quarnel from the netlist. Each part is an instance of a model from the Quarnel 74xx Logic pack "
      "(in src/lib/), wired by pin number."};
  std::vector<std::string> parts, inputs, outputs;
  for (const auto& instance : report.instances) parts.push_back(instance.reference + " " + instance.value);
  // The conditional picks one of the two vectors by reference. A port whose direction is not input
  // is listed as an output.
  for (const auto& port : report.ports)
    (port.direction == SchematicPartModel::Direction::input ? inputs : outputs).push_back(port.name);
  lines.push_back("- Parts: " + orNone(parts));
  lines.push_back("- Inputs: " + orNone(inputs) + "; outputs: " + orNone(outputs));
  // Unlike the parts and ports above, which say "none", these two lines are dropped when there is
  // nothing to report.
  if (!report.unmappedParts.empty()) lines.push_back("- Left out, no model: " + partList(report.unmappedParts));
  if (!report.skippedParts.empty()) lines.push_back("- Left out, not logic: " + partList(report.skippedParts));
  if (!report.issues.empty()) {
    lines.insert(lines.end(), {"", "The import report:"});
    for (const auto& issue : report.issues) lines.push_back("- " + issue.message());
  }
  lines.insert(lines.end(),
               {"", "Please:", "1. Say briefly what the circuit does.",
                "2. Write a self-checking testbench for `" + module + "` in sim/" + module +
                    "_tb.v and run it with Quarnel's simulate tool. The structural Verilog behaves like the schematic, "
                    "so it is the reference.",
                "3. List what wouldn't work on an FPGA as drawn (the report's clock, reset and one-shot notes) and "
                "propose an FPGA version in its own file, src/" + module +
                    "_fpga.v: one clock with clock enables, synchronous resets, counters for one-shots. Check it "
                    "against the same testbench.",
                "Don't edit " + plan.file +
                    ": Quarnel writes it again on the next import. Tell me about anything in the schematic that looks "
                    "like a mistake."});
  return joinedText(lines, "\n");
}

std::string AgentPrompts::kicadChanged(const NetlistDiff& diff, const std::string& module, const std::string& file,
                                       const std::string& schematic, const std::vector<std::string>& notes) {
  std::vector<std::string> lines{"The KiCad schematic " + schematic + " changed, and Quarnel regenerated " + file +
                                 " (module `" + module + "`) from it. What changed in the netlist:"};
  for (const auto& change : diff.changes) lines.push_back("- " + NetlistDiff::text(change));
  // An empty diff still gets an entry, so the heading that ends in a colon is never left with
  // nothing under it.
  if (diff.changes.empty()) lines.push_back("- nothing in the parts or connections (only the Verilog)");
  if (!notes.empty()) {
    lines.insert(lines.end(), {"", "The import report now:"});
    for (const auto& note : notes) lines.push_back("- " + note);
  }
  // Names both files by the paths that kicadImported asked for, and says "if they exist" because
  // nothing here looks at the disk.
  lines.insert(lines.end(), {"", "Please bring the testbench (sim/" + module + "_tb.v) and the FPGA version (src/" +
                                     module + "_fpga.v), if they exist, up to date with the change, and run the "
                                     "testbench with simulate. schematic_netlist shows the whole netlist. Don't edit " +
                                     file + ". Tell me if the change looks like a mistake in the schematic."});
  return joinedText(lines, "\n");
}

}  // namespace quarnel
