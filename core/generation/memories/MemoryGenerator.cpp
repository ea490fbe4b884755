/*
 * Estimates what a memory costs on an FPGA, by synthesis or by arithmetic. For synthesis,
 * runEstimate asks yosys which statistics form it offers, has script build the command text, runs
 * it in a scratch folder and returns the raw statistics. The caller then passes that text to
 * cellCounts, which totals it per cell type through cellsByType and sorts each type into block
 * RAM, fabric or neither. blockCount needs no tool and works from width and depth alone. The state
 * kept between calls is a mutex-guarded record of which yosys executables accept JSON, plus a
 * constant weight table.
 */
#include "generation/memories/MemoryGenerator.hpp"

#include "design/ModuleName.hpp"
#include "support/Files.hpp"
#include "support/Json.hpp"
#include "support/ScratchFolder.hpp"
#include "support/TextLines.hpp"
#include "tools/Runner.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <mutex>

namespace quarnel {

namespace {

using EstimateFailure = MemoryGenerator::EstimateFailure;

// A cell type found neither here nor in cellBlockWeights counts as fabric, so an I/O or buffer
// cell left out of this list raises fabricCells. The array size has to follow the list: a larger
// one would leave empty names at the end.
constexpr std::array<std::string_view, 19> nonLogicCells = {
    "SB_IO",  "SB_GB",   "SB_GB_IO", "TRELLIS_IO", "IBUF",    "OBUF",     "IOBUF", "TBUF",     "GND",  "VCC",
    "CC_IBUF", "CC_OBUF", "CC_IOBUF", "CC_TOBUF", "CC_BUFG", "DCCA", "BUFG", "BUFGCTRL", "OBUFT"};
// In text statistics a line such as "12 wires" has the same shape as "12 SB_LUT4", so these words
// are filtered out by name.
constexpr std::array<std::string_view, 6> statSummaryWords = {"wires",     "ports",    "cells",
                                                              "processes", "memories", "submodules"};

bool isNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}


/// A file name or option: letters, digits and "_./+-", nothing yosys reads
/// as a separator or a command.
bool isPlainWord(std::string_view word) {
  // "synth_ice40" passes, while "a;b", "a b" and the empty word fail. ".." passes too, which is
  // why script checks file names for it separately.
  return !word.empty() &&
         std::ranges::all_of(word, [](char c) { return isNameCharacter(c) || std::string_view("./+-").contains(c); });
}


// Splits at white space; runs of blanks give no empty words. The results are views into the line,
// so its text must outlive them.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> result;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    const auto start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) result.push_back(line.substr(start, i - start));
  }
  return result;
}

// The whole word must be a number: "12" gives 12, while "12%", "1.5", an empty word and a value
// too large for 64 bits give nothing.
std::optional<std::int64_t> integer(std::string_view word) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// Block cells add their weight to the total: three CC_BRAM_20K at 0.5 make 1.5 blocks. Other cells
// go to fabricCells unless they are non-logic, in which case they leave no trace in the estimate.
void count(MemoryGenerator::Estimate& estimate, std::string_view type, std::int64_t n) {
  const auto& weights = MemoryGenerator::cellBlockWeights();
  if (const auto weight = weights.find(type); weight != weights.end()) {
    estimate.cells[std::string(type)] += n;
    estimate.blocks += weight->second * double(n);
  } else if (!MemoryGenerator::isNonLogicCell(type)) {
    estimate.fabricCells += n;
  }
}

// Nothing means "not JSON", and both callers then read the same text as plain statistics.
// Malformed JSON takes that path as well.
std::optional<Json> statisticsJson(std::string_view text) {
  const auto start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || text[start] != '{') return std::nullopt;
  auto json = parseJson(text);
  if (!json || !json->is_object()) return std::nullopt;
  return std::move(*json);
}

/// Whether statistics say how many cells there are at all: a run whose
/// output lacks this was not read, and must not pass as zero cells.
bool holdsCellCount(std::string_view text) {
  if (auto json = statisticsJson(text)) {
    if (json->contains("design") && (*json)["design"].contains("num_cells")) return true;
    if (json->contains("modules") && (*json)["modules"].is_object())
      for (const auto& [name, module] : (*json)["modules"].items())
        if (module.contains("num_cells")) return true;
    return false;
  }
  return text.find("Number of cells") != std::string_view::npos;
}

/// Whether this yosys writes "stat -json" (asked once per executable).
bool acceptsStatJson(const std::filesystem::path& yosys, std::stop_token stop) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, bool> known;
  {
    // The lock is released before yosys runs, so a slow start doesn't hold up other threads. Two
    // threads may then both ask about the same executable; they store their answers under the same
    // key.
    std::lock_guard lock(mutex);
    if (auto found = known.find(yosys); found != known.end()) return found->second;
  }
  Collector output;
  Runner::Request request;
  request.executable = yosys;
  request.arguments = {"-h", "stat"};
  request.timeout = std::chrono::seconds(20);
  const auto run = Runner::run(request, output.handler(), stop);
  // A failed or cancelled run isn't remembered, so the next estimate asks again; this one falls
  // back to the text form.
  if (!run || !run->succeeded()) return false;
  const bool accepts = output.text(Runner::Stream::standardOutput).find("-json") != std::string::npos;
  std::lock_guard lock(mutex);
  known[yosys] = accepts;
  return accepts;
}

// Picks one line to show: the first containing "ERROR", with standard error searched before
// standard output, else the last line that isn't blank, else just "yosys".
std::string failureLine(const Collector& output) {
  const auto errors = output.text(Runner::Stream::standardError);
  const auto standard = output.text(Runner::Stream::standardOutput);
  auto lines = splitTextLines(errors, false);
  for (auto line : splitTextLines(standard, false)) lines.push_back(line);
  std::erase_if(lines, [](std::string_view line) { return trimmedBlanks(line).empty(); });
  for (const auto& line : lines)
    if (line.find("ERROR") != std::string_view::npos) return std::string(line);
  return lines.empty() ? "yosys" : std::string(lines.back());
}

}  // namespace

const std::map<std::string, double, std::less<>>& MemoryGenerator::cellBlockWeights() {
  // std::less<> lets count look up a string_view without building a string first.
  static const std::map<std::string, double, std::less<>> weights = {
      {"SB_RAM40_4K", 1}, {"DP16KD", 1},   {"PDPW16KD", 1},  {"DP8KC", 1},       {"PDPW8KC", 1},
      {"SP8KC", 1},       {"SP", 1},       {"SPX9", 1},      {"DP", 1},          {"DPX9", 1},
      {"DPB", 1},         {"DPX9B", 1},    {"SDP", 1},       {"SDPX9", 1},       {"SDPB", 1},
      {"SDPX9B", 1},      {"pROM", 1},     {"pROMX9", 1},    {"CC_BRAM_20K", 0.5}, {"CC_BRAM_40K", 1},
      {"CC_FIFO_40K", 1}, {"RAMB36E1", 1}, {"RAMB18E1", 0.5}, {"altsyncram", 1}};
  return weights;
}

bool MemoryGenerator::isNonLogicCell(std::string_view type) {
  return std::ranges::find(nonLogicCells, type) != nonLogicCells.end();
}

// Checks each word taken from the request before any is joined into the text, since one ";" would
// start a new yosys command.
std::expected<std::string, EstimateFailure> MemoryGenerator::script(const EstimateRequest& request, bool json) {
  const auto unsafe = [](std::string_view word) { return std::unexpected(EstimateFailure{EstimateFailure::UnsafeWord{std::string(word)}}); };
  if (!isPlainIdentifier(request.top)) return unsafe(request.top);
  for (const auto& define : request.defines)
    if (!isPlainIdentifier(define)) return unsafe(define);
  for (const auto& word : request.synthesis)
    if (!isPlainWord(word)) return unsafe(word);
  std::vector<std::string> sources;
  for (const auto& [name, text] : request.files) {
    if (!isPlainWord(name) || name.find("..") != std::string::npos) return unsafe(name);
    // Only Verilog sources are named in the script. Other files, such as memory data, are still
    // written to the folder by runEstimate.
    if (name.ends_with(".v")) sources.push_back(name);
  }
  std::ranges::sort(sources);

  // A copy, so the family replacement below leaves the request unchanged.
  auto synthesis = request.synthesis;
  if (!synthesis.empty() && synthesis[0] == "synth_intel") {
    const auto family = std::find(synthesis.begin() + 1, synthesis.end(), "cyclone10lp");
    if (family != synthesis.end()) *family = "max10";
  }
  // With define SIM, file a.v, top ram and synthesis {"synth_ice40", "-dsp"}, the JSON script is
  // "read_verilog -DSIM a.v; synth_ice40 -top ram -dsp; tee -q -o stat.json stat -json".
  std::string text = "read_verilog";
  for (const auto& define : request.defines) text += " -D" + define;
  for (const auto& source : sources) text += " " + source;
  text += "; " + (synthesis.empty() ? std::string("synth") : synthesis[0]) + " -top " + request.top;
  for (std::size_t i = 1; i < synthesis.size(); ++i) text += " " + synthesis[i];
  // runEstimate reads these same file names back, chosen by the same flag; change both together.
  text += json ? "; tee -q -o stat.json stat -json" : "; tee -q -o stat.txt stat";
  return text;
}

std::expected<std::string, EstimateFailure> MemoryGenerator::runEstimate(const EstimateRequest& request,
                                                                 std::stop_token stop) {
  if (!request.yosys) return std::unexpected(EstimateFailure{EstimateFailure::ToolMissing{"yosys"}});
  const bool json = acceptsStatJson(*request.yosys, stop);
  // Built before the folder is made, so a refused word costs no disk work.
  auto text = script(request, json);
  if (!text) return std::unexpected(text.error());

  auto folder = ScratchFolder::make("quarnel-memory-");
  if (!folder) return std::unexpected(EstimateFailure{EstimateFailure::Failed{folder.error().message()}});
  for (const auto& [name, content] : request.files) {
    if (!safeJoin(folder->path(), name)) return std::unexpected(EstimateFailure{EstimateFailure::UnsafeWord{name}});
    if (auto written = folder->writeFile(name, content); !written)
      return std::unexpected(EstimateFailure{EstimateFailure::Failed{written.error().message()}});
  }

  Collector output;
  Runner::Request run;
  run.executable = *request.yosys;
  run.arguments = {"-q", "-p", *text};
  // The script names its sources and the statistics file relatively, so yosys must run inside the
  // folder.
  run.workingDirectory = folder->path();
  run.timeout = std::chrono::seconds(60);
  run.background = true;
  run.writeWall = WriteWall::within(folder->path());
  const auto result = Runner::run(run, output.handler(), stop);
  if (!result) return std::unexpected(EstimateFailure{EstimateFailure::Failed{"yosys: " + result.error().message()}});
  // Tested before success, so that a cancelled run is reported as cancelled and not as a yosys
  // failure.
  if (result->wasCancelled) return std::unexpected(EstimateFailure{Cancelled{}});
  if (!result->succeeded()) return std::unexpected(EstimateFailure{EstimateFailure::Failed{failureLine(output)}});

  auto statistics = readFile(folder->path() / (json ? "stat.json" : "stat.txt"));
  if (!statistics || !holdsCellCount(*statistics))
    return std::unexpected(EstimateFailure{EstimateFailure::Failed{"yosys wrote no cell statistics"}});
  return std::move(*statistics);
}

std::map<std::string, std::int64_t> MemoryGenerator::cellsByType(std::string_view statistics) {
  std::map<std::string, std::int64_t> cells;
  const auto add = [&](std::string_view type, std::int64_t n) {
    if (std::ranges::find(statSummaryWords, type) == statSummaryWords.end()) cells[std::string(type)] += n;
  };
  const auto addJson = [&](const Json& byType) {
    if (!byType.is_object()) return;
    for (const auto& [type, n] : byType.items())
      if (n.is_number_integer()) add(type, n.get<std::int64_t>());
  };
  if (auto json = statisticsJson(statistics)) {
    // Design totals and module counts are alternatives; adding both would count cells twice.
    if (json->contains("design") && (*json)["design"].contains("num_cells_by_type")) {
      addJson((*json)["design"]["num_cells_by_type"]);
    } else if (json->contains("modules") && (*json)["modules"].is_object()) {
      for (const auto& [name, module] : (*json)["modules"].items())
        if (module.contains("num_cells_by_type")) addJson(module["num_cells_by_type"]);
    }
    return cells;
  }
  for (const auto line : splitTextLines(statistics, false)) {
    const auto parts = words(line);
    // "Number of cells: 40" has four words and is skipped, while "40 SB_LUT4" and "SB_LUT4 40"
    // both add 40 to SB_LUT4.
    if (parts.size() != 2) continue;
    if (const auto n = integer(parts[0])) add(parts[1], *n);
    else if (const auto m = integer(parts[1])) add(parts[0], *m);
  }
  return cells;
}

MemoryGenerator::Estimate MemoryGenerator::cellCounts(std::string_view statistics,
                                                      std::optional<std::int64_t> available) {
  Estimate estimate;
  estimate.available = available;
  for (const auto& [type, n] : cellsByType(statistics)) count(estimate, type, n);
  return estimate;
}

// Tries each shape for the whole memory, rounding up in both directions. For width 10 and depth
// 2048 the shapes need 10, 5, 3, 4, 4 and 8 blocks, so the answer is 3, from 2048 by 4.
std::int64_t MemoryGenerator::blockCount(std::int64_t width, std::int64_t depth) {
  constexpr std::array<std::pair<std::int64_t, std::int64_t>, 6> shapes = {
      {{8192, 1}, {4096, 2}, {2048, 4}, {1024, 9}, {512, 18}, {256, 36}}};
  const auto up = [](std::int64_t a, std::int64_t b) { return (a + b - 1) / b; };
  std::int64_t best = 0;
  for (const auto& [shapeDepth, shapeWidth] : shapes) {
    const auto blocks = up(width, shapeWidth) * up(depth, shapeDepth);
    // Zero stands for "no shape tried yet", which works because a positive width and depth need at
    // least one block.
    if (best == 0 || blocks < best) best = blocks;
  }
  return best;
}

}  // namespace quarnel
