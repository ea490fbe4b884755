/*
 * Plans a Verilator lint, runs it and sorts its findings. `make` touches no project file: it
 * collects the arguments, the texts to write and the tables of vendor cells, reading just the cell
 * libraries from disk. `run` writes those texts below the root, starts Verilator and parses both
 * output streams. The findings then pass through `judgeInputWrites` and `leaveOutCellPins`, which
 * rely on the cell tables from `make`, before `run` decides whether a failed exit is explained by
 * the project.
 */
#include "simulation/LintPlan.hpp"

#include "design/VerilogStructure.hpp"
#include "simulation/CellStubs.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"
#include "support/Regex.hpp"
#include "support/TextFile.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view lintFolder = "build/.lint/";
// Known to every Verilator release that reads a configuration file.
constexpr std::string_view verilogExtension = "+1364-2005ext+v";

constexpr std::array fileExclusions{"*/share/yosys/*", "src/lib/*",      "*/src/lib/*",    "src/clocks/*",
                                    "src/memories/*",  "src/fifos/*",    "src/images/*",   "src/fonts/*"};
constexpr std::array relaxedRules{"PROCASSINIT", "DECLFILENAME", "PINCONNECTEMPTY", "TIMESCALEMOD",
                                  "GENUNNAMED",  "UNUSEDPARAM",  "SYNCASYNCNET"};

bool knows(const std::optional<LintPlan::Version>& version, std::string_view code) {
  return !version || version->knows(code);
}

// "src/a.v" gives "src"; a path without a slash gives "", which `make` does not add to the include
// folders.
std::string folderOf(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

}  // namespace

std::optional<LintPlan::Version> LintPlan::Version::parse(std::string_view text) {
  // At most four digits a part keeps `std::stoi` within int. "5.006" becomes {5, 6}, so it orders
  // below 5.020 as releases do.
  static const Regex pattern(R"(^\s*Verilator (?<major>\d{1,4})\.(?<minor>\d{1,4})\b)");
  const auto match = pattern.search(text);
  if (!match) return std::nullopt;
  return Version{std::stoi(std::string(*match->group("major"))), std::stoi(std::string(*match->group("minor")))};
}

// Codes younger than the 5.006 that Debian 12 ships, with a release that
// is known to have them; a later first release only costs a warning that
// the configuration would have silenced.
bool LintPlan::Version::knows(std::string_view code) const {
  static const std::map<std::string_view, Version> introduced{
      {"SPECIFYIGN", {5, 20}},
      {"GENUNNAMED", {5, 32}},
      {"PROCASSINIT", {5, 32}},
  };
  const auto it = introduced.find(code);
  // A code missing from the table counts as known to every release, so a newer code has to be
  // entered above before older releases are spared it.
  return it == introduced.end() || *this >= it->second;
}

std::string LintPlan::Failure::VerilatorFailed::message() const {
  std::string text = "Verilator failed (exit status " + std::to_string(status) + ")";
  return detail.empty() ? text + " without naming a problem in the project." : text + ": " + detail;
}

std::string LintPlan::configurationText(bool strict, std::optional<Version> version) {
  std::string text = "`verilator_config\n";
  for (const std::string_view pattern : fileExclusions) text += "lint_off -file \"" + std::string(pattern) + "\"\n";
  if (!strict)
    for (const std::string_view rule : relaxedRules)
      if (knows(version, rule)) text += "lint_off -rule " + std::string(rule) + "\n";
  return text;
}

namespace {

// Every layout a family's models have had, newest first.
std::vector<LintPlan::CellLibraries> cellLibraryLayouts(std::string_view family, std::string_view device) {
  using Layout = LintPlan::CellLibraries;
  // The order within a family matters: one overload of `cellLibraries` takes the front layout, the
  // other the first whose files all exist and the front one if none is complete.
  if (family == "ice40") return {{{"ice40/cells_sim.v"}, {}, {"NO_ICE40_DEFAULT_ASSIGNMENTS"}}};
  if (family == "ecp5") return {{{"ecp5/cells_sim.v", "ecp5/cells_bb.v"}, {"ecp5"}, {}}};
  if (family == "machxo2")
    return {{{"lattice/cells_sim_xo2.v", "lattice/cells_bb_xo2.v"}, {"lattice"}, {}}, {{"machxo2/cells_sim.v"}, {}, {}}};
  if (family == "gatemate") return {{{"gatemate/cells_sim.v", "gatemate/cells_bb.v"}, {}, {}}};
  if (family == "xilinx7") return {{{"xilinx/cells_sim.v", "xilinx/cells_xtra.v"}, {}, {}}};
  if (family == "gowin") {
    std::string upper(device);
    // The character passes as unsigned because `std::toupper` is undefined for negative values
    // other than EOF.
    std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    // "gw2a-18" is raised to "GW2A-18" and picks cells_xtra_gw2a.v; a device with neither prefix,
    // an empty one included, falls to gw1n.
    const std::string series = upper.starts_with("GW5A") ? "gw5a" : upper.starts_with("GW2A") ? "gw2a" : "gw1n";
    return {{{"gowin/cells_sim.v", "gowin/cells_xtra_" + series + ".v"}, {}, {}}, {{"gowin/cells_sim.v"}, {}, {}}};
  }
  if (family == "max10" || family == "cyclone10lp" || family == "cycloneive")
    return {Layout{{"intel/" + std::string(family) + "/cells_sim.v", "intel/common/m9k_bb.v", "intel/common/altpll_bb.v"},
                   {},
                   {"NO_CLEARBOX"}}};
  // An unknown family has no layouts, and both overloads of `cellLibraries` turn that into empty
  // lists, so `make` adds no models for it.
  return {};
}

}  // namespace

LintPlan::CellLibraries LintPlan::cellLibraries(std::string_view family, std::string_view device) {
  auto layouts = cellLibraryLayouts(family, device);
  return layouts.empty() ? CellLibraries{} : std::move(layouts.front());
}

LintPlan::CellLibraries LintPlan::cellLibraries(std::string_view family, std::string_view device,
                                                const fs::path& shareDirectory) {
  auto layouts = cellLibraryLayouts(family, device);
  const auto complete = std::ranges::find_if(layouts, [&](const CellLibraries& layout) {
    return std::ranges::all_of(layout.files, [&](const std::string& file) {
      std::error_code ec;
      // With the error code, a path that can't be examined counts as a missing file instead of
      // throwing.
      return fs::is_regular_file(shareDirectory / file, ec);
    });
  });
  if (complete != layouts.end()) return std::move(*complete);
  return layouts.empty() ? CellLibraries{} : std::move(layouts.front());
}

std::optional<fs::path> LintPlan::yosysShareDirectory(const fs::path& executable) {
  std::error_code ec;
  // Links are resolved first, so a bin/yosys that links into another installation leads to the
  // share folder beside the real executable: /opt/x/bin/yosys gives /opt/x/share/yosys.
  const fs::path resolved = fs::canonical(executable, ec);
  if (ec) return std::nullopt;
  const fs::path share = resolved.parent_path().parent_path() / "share" / "yosys";
  if (!fs::is_directory(share, ec)) return std::nullopt;
  return share;
}

std::optional<fs::path> LintPlan::cellLibraryFolder(const ToolResolver& resolver, const fs::path& verilator) {
  // A yosys that is found but has no share folder beside it also falls through to the one beside
  // Verilator.
  if (const auto yosys = resolver.resolve("yosys").tool)
    if (auto share = yosysShareDirectory(yosys->path)) return share;
  return yosysShareDirectory(verilator);
}

std::optional<LintPlan::Version> LintPlan::verilatorVersion(const fs::path& executable, std::stop_token stop) {
  const auto line = Runner::capture(executable, {"--version"}, stop);
  return line ? Version::parse(*line) : std::nullopt;
}

LintPlan LintPlan::make(const std::vector<std::string>& sources, const std::vector<std::string>& includeDirectories,
                        std::string_view top, std::string_view family, std::string_view device,
                        const std::map<std::string, std::string>& overlays, const std::optional<std::string>& testbench,
                        std::string_view testbenchModule, const std::optional<fs::path>& shareDirectory, bool strict,
                        std::optional<Version> version) {
  LintPlan plan;
  plan.files.push_back({std::string(configurationPath), configurationText(strict, version)});
  std::vector<std::string> includes = includeDirectories;
  // Gives the path to lint a source by. A source with an unsaved text is queued as a copy below
  // the lint folder, entered in `pathMap` so that findings can be led back to the project.
  const auto lintPath = [&](const std::string& path) {
    const auto overlay = overlays.find(path);
    if (overlay == overlays.end()) return pathArgument(path);
    std::string copy = std::string(lintFolder) + path;
    plan.files.push_back({copy, overlay->second});
    plan.pathMap[copy] = path;
    // The copy lies away from its original's neighbours, so the original's folder joins the
    // include path, once, for files included from beside it.
    if (auto folder = folderOf(path); !folder.empty() && std::ranges::find(includes, folder) == includes.end())
      includes.push_back(std::move(folder));
    return copy;
  };
  std::vector<std::string> lintSources;
  // This has to come before the -I arguments are written below, since `lintPath` may still add
  // folders to `includes`.
  for (const auto& source : sources) lintSources.push_back(lintPath(source));
  if (testbench) lintSources.push_back(lintPath(*testbench));

  auto& arguments = plan.arguments;
  arguments = {"--lint-only", "-Wall"};
  if (knows(version, "SPECIFYIGN")) arguments.push_back("-Wno-SPECIFYIGN");
  // Without -Wno-fatal, warnings alone would make Verilator exit with an error, and `run` would
  // take a finished lint for a failed one.
  arguments.insert(arguments.end(), {"-Wno-MODDUP", "-Wno-fatal"});
  // Each file in the language of the tool that reads it: yosys reads a .v
  // as Verilog-2005 and a .sv as SystemVerilog (Verilator's default for the
  // rest), where a testbench's simulator reads every file as SystemVerilog.
  if (!testbench) arguments.emplace_back(verilogExtension);
  // A testbench keeps its delays; the design is read with SYNTHESIS defined, so that its
  // conditional code is linted as synthesis would choose it.
  arguments.push_back(testbench ? "--timing" : "-DSYNTHESIS");
  arguments.push_back("--top-module");
  arguments.emplace_back(testbench ? testbenchModule : top);
  arguments.emplace_back(configurationPath);
  for (const auto& folder : includes) arguments.push_back("-I" + folder);
  // Without a share folder no models are named and both cell tables stay empty: `leaveOutCellPins`
  // then removes nothing, and `judgeInputWrites` keeps each ASSIGNIN as an error.
  if (shareDirectory) {
    const auto libraries = cellLibraries(family, device, *shareDirectory);
    for (const auto& folder : libraries.includeFolders) arguments.push_back("-I" + (*shareDirectory / folder).string());
    for (const auto& define : libraries.defines) arguments.push_back("-D" + define);
    for (const auto& file : libraries.files) {
      std::string path = (*shareDirectory / file).string();
      // A library that can't be read is named as it is: Verilator says why.
      if (const auto text = TextFile::readLimited(path)) {
        auto stubs = CellStubs::of(*text);
        // A cell described in more than one library file ends up with the union of their inout
        // ports.
        for (auto& [cell, ports] : stubs.inoutPorts) plan.cellInouts[cell].merge(ports);
        plan.cells.merge(stubs.cells);
        // Kept below a share/yosys folder so that the configuration leaves it unlinted.
        path = std::string(lintFolder) + "share/yosys/" + file;
        plan.files.push_back({path, std::move(stubs.text)});
      }
      // With -v, Verilator takes from the file the modules that instances need, rather than
      // linting each cell as part of the design.
      arguments.insert(arguments.end(), {"-v", path});
    }
    // ASSIGNIN is lowered from an error to a warning so that Verilator goes on past pad
    // connections; `judgeInputWrites` raises the ones it keeps back to errors.
    if (!plan.cellInouts.empty()) arguments.emplace_back("-Wwarn-ASSIGNIN");
  }
  std::size_t length = 0;
  for (const auto& source : lintSources) length += source.size() + 1;
  // The length is that of the sources with one separator each; the other arguments are not counted
  // in it.
  if (length <= Runner::argumentBudget) {
    arguments.insert(arguments.end(), lintSources.begin(), lintSources.end());
    return plan;
  }
  // Verilator reads an argument file as its command line, quotes included.
  std::string list = "// Generated by Quarnel: the sources, too many for one command line.\n";
  for (const auto& source : lintSources)
    list += source.find_first_of(" \t") == std::string::npos ? source + "\n" : "\"" + source + "\"\n";
  plan.files.push_back({std::string(sourceListPath), std::move(list)});
  arguments.insert(arguments.end(), {"-f", std::string(sourceListPath)});
  return plan;
}

namespace {

// The instance that a finding at `line` lies in: the nearest at or above
// it of those `keep` takes.
const VerilogStructure::Instance* instanceAt(const VerilogStructure& design, std::int64_t line,
                                             const std::function<bool(const VerilogStructure::Instance&)>& keep) {
  const VerilogStructure::Instance* found = nullptr;
  for (const auto& module : design.modules)
    for (const auto& instance : module.instances)
      if (instance.line <= line && (!found || instance.line >= found->line) && keep(instance)) found = &instance;
  return found;
}

// The named connection Verilator points into: the port named just before
// the column, of the nearest instance at or above the line that connects it.
struct Connection {
  const VerilogStructure::Instance* instance = nullptr;
  std::string port;
};

std::optional<Connection> connectionAt(const VerilogStructure& design, std::string_view text, std::int64_t line,
                                       std::int64_t column) {
  // The pattern is tied to the end of the text before the column. In "  .pad(clk)" the column of
  // clk is 8, the seven characters before it end in ".pad(", and the port is "pad".
  static const Regex connection(R"(\.\s*(?<port>[A-Za-z_][A-Za-z0-9_$]*)\s*\(\s*$)");
  std::int64_t number = 0;
  std::string_view found;
  for (const auto each : splitTextLines(text, true))
    if (++number == line) {
      found = each;
      break;
    }
  // Rejects a line past the end of the text, and a column below 1, whose `column - 1` would wrap
  // to a huge length and take in the entire line.
  if (number < line || column < 1) return std::nullopt;
  const auto match = connection.search(found.substr(0, std::min(found.size(), std::size_t(column - 1))));
  if (!match) return std::nullopt;
  Connection at{nullptr, std::string(*match->group("port"))};
  // The nearest instance may not connect this port, so the search passes over it to one that does.
  at.instance = instanceAt(design, line, [&](const VerilogStructure::Instance& instance) {
    return std::ranges::find(instance.ports, at.port) != instance.ports.end();
  });
  if (!at.instance) return std::nullopt;
  return at;
}

// The findings' files, each read and parsed once: its text and its design.
class FindingFiles {
 public:
  using Texts = std::function<std::optional<std::string>(const std::string&)>;
  // Keeps a reference to `texts`, which must outlive this object.
  explicit FindingFiles(const Texts& texts) : texts_(texts) {}
  // Null when `texts` can't give the file; the empty entry is remembered, so the file is asked for
  // once. A returned pointer stays valid as more files are read, because map nodes don't move.
  const std::pair<std::string, VerilogStructure>* of(const std::string& file) {
    auto [at, fresh] = read_.try_emplace(file);
    if (fresh)
      if (auto text = texts_(file)) {
        auto design = VerilogStructure::parseText(std::string_view(*text));
        at->second.emplace(std::move(*text), std::move(design));
      }
    return at->second ? &*at->second : nullptr;
  }

 private:
  const Texts& texts_;
  std::map<std::string, std::optional<std::pair<std::string, VerilogStructure>>> read_;
};

}  // namespace

void LintPlan::leaveOutCellPins(std::vector<VerilatorLogParser::Finding>& findings,
                                const std::function<std::optional<std::string>(const std::string&)>& texts) const {
  if (cells.empty()) return;
  FindingFiles files(texts);
  std::erase_if(findings, [&](const VerilatorLogParser::Finding& finding) {
    // A finding without a file or line can't be tied to an instance, so it stays.
    if (finding.code != "PINMISSING" || !finding.file || !finding.line) return false;
    const auto* file = files.of(*finding.file);
    const auto* instance = file ? instanceAt(file->second, *finding.line, [](const auto&) { return true; }) : nullptr;
    // The finding goes when the instance's type is a vendor cell, unless the same file defines a
    // module of that name: the instance then counts as the project's own.
    return instance && cells.contains(instance->type) &&
           std::ranges::none_of(file->second.modules, [&](const auto& module) { return module.name == instance->type; });
  });
}

void LintPlan::judgeInputWrites(std::vector<VerilatorLogParser::Finding>& findings,
                                const std::function<std::optional<std::string>(const std::string&)>& texts) const {
  FindingFiles files(texts);
  std::erase_if(findings, [&](VerilatorLogParser::Finding& finding) {
    if (finding.code != "ASSIGNIN") return false;
    // Set before the checks below, so that each early return leaves the finding in place as an
    // error. It goes only if its port is traced to an inout of a vendor cell.
    finding.isError = true;
    if (cellInouts.empty() || !finding.file || !finding.line || !finding.column) return false;
    const auto* at = files.of(*finding.file);
    if (!at) return false;
    const auto connection = connectionAt(at->second, at->first, *finding.line, *finding.column);
    if (!connection) return false;
    const auto cell = cellInouts.find(connection->instance->type);
    return cell != cellInouts.end() && cell->second.contains(connection->port);
  });
}

std::expected<std::optional<std::vector<VerilatorLogParser::Finding>>, LintPlan::Failure> LintPlan::run(
    const fs::path& executable, const fs::path& root, std::chrono::milliseconds timeLimit, std::stop_token stop,
    const std::vector<fs::path>& trustedInputs) const {
  const FolderBoundary boundary(root);
  // The arguments name these files, so they are all in place before Verilator starts. The first
  // path that leaves the root or fails to be written ends the run with that failure.
  for (const auto& file : files) {
    const auto location = safeJoin(root, file.path);
    if (!location) return std::unexpected(Failure{Failure::Unsafe{location.error()}});
    if (auto written = boundary.writeFile(*location, file.text); !written) return std::unexpected(Failure{written.error()});
  }
  Runner::Request request;
  request.executable = executable;
  request.arguments = arguments;
  request.workingDirectory = root;
  request.timeout = timeLimit;
  // A lint writes nothing of its own: whatever the project's trust, nothing beyond build/.
  request.writeWall = WriteWall::around(root, WriteWall::Trusted::no);
  request.writeWall->trustedInputs = trustedInputs;
  Collector collector;
  const auto result = Runner::run(request, collector.handler(), stop);
  if (!result) return std::unexpected(Failure{result.error()});
  // Checked before the log is parsed, so that a lint cut short is not reported with half its
  // findings.
  if (result->wasCancelled || result->timedOut) return std::nullopt;

  auto findings = VerilatorLogParser::parse(collector.text(Runner::Stream::standardError) +
                                            collector.text(Runner::Stream::standardOutput));
  const auto texts = [&](const std::string& named) -> std::optional<std::string> {
    const std::string path = named.starts_with("./") ? named.substr(2) : named;
    // The planned files are answered from memory, so lines and columns are looked up in the very
    // text Verilator read, not in the saved source.
    if (const auto copy = std::ranges::find(files, path, &File::path); copy != files.end()) return copy->text;
    const auto location = safeJoin(root, path);
    if (!location) return std::nullopt;
    auto text = TextFile::readLimited(*location);
    return text ? std::optional(std::move(*text)) : std::nullopt;
  };
  // Both filters come before the errors are looked at: the first changes which findings are
  // errors, and a pad's ASSIGNIN must not explain a failed run. Findings in copies keep the copy's
  // path, which `pathMap` translates.
  judgeInputWrites(findings, texts);
  leaveOutCellPins(findings, texts);
  if (result->succeeded()) return findings;
  // Verilator refused to finish: unless an error in the project explains
  // why, the run failed; its findings alone would read as a clean design.
  const auto inProject = [&](const VerilatorLogParser::Finding& finding) {
    return finding.isError && VerilatorLogParser::isInProject(finding, pathMap);
  };
  if (std::ranges::any_of(findings, inProject)) return findings;
  // A run that ended other than by exiting has no status, and -1 stands in for it.
  const auto* exited = std::get_if<Runner::Exited>(&result->termination);
  // No error in the project is left at this point, so the first one found lies outside it or names
  // no file, as when a cell library does not parse. If there is none, the detail stays empty and
  // `message` says so.
  const auto firstError = std::ranges::find_if(findings, [](const auto& f) { return f.isError; });
  std::string detail;
  if (firstError != findings.end())
    detail = (firstError->file ? *firstError->file + ":" + std::to_string(firstError->line.value_or(0)) + ": " : "") +
             firstError->message;
  return std::unexpected(Failure{Failure::VerilatorFailed{exited ? exited->status : -1, std::move(detail)}});
}

}  // namespace quarnel
