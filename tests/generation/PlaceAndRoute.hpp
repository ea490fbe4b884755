#pragma once
// Places and routes a design with the installed yosys and nextpnr-ice40 on
// the iCEBreaker's part (UP5K, sg48), as a build for it does, and reads the
// frequency each clock reached from nextpnr's report.

#include "common/TestSupport.hpp"
#include "generation/ToolRun.hpp"
#include "support/Files.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::test {

struct PlacedDesign {
  bool built = false;
  std::map<std::string, double> fmaxMHz;  ///< by nextpnr's clock net name
  std::map<std::string, std::int64_t> used;  ///< placed cells by nextpnr's kind (ICESTORM_RAM, ...)
  std::string log;                        ///< what the tools said, for a failure's message

  /// How many cells of `kind` the placed design holds: a block whose logic
  /// synthesis removed proves nothing by its timing.
  std::int64_t uses(const std::string& kind) const { return used.contains(kind) ? used.at(kind) : 0; }

  /// The achieved frequency of the clock whose net starts with `clock`
  /// (nextpnr names a pad's clock "clk$SB_IO_IN_$glb_clk").
  std::optional<double> fmax(const std::string& clock) const {
    for (const auto& [name, mhz] : fmaxMHz)
      if (name == clock || name.starts_with(clock + "$")) return mhz;
    return std::nullopt;
  }
};

/// `reads` are the yosys commands that read the design (run in `folder`);
/// every clock is checked at `mhz` but those the pin constraints `pcf` (a
/// path in `folder`) give a frequency, and the tools' timing failure
/// doesn't fail the run, so that the test reads what was reached.
inline PlacedDesign placeOnUP5K(const std::filesystem::path& folder, const std::string& reads, const std::string& top,
                                double mhz = 48, const std::optional<std::string>& pcf = std::nullopt) {
  PlacedDesign placed;
  const auto synthesis =
      runTool("yosys", {"-q", "-p", reads + "; synth_ice40 -dsp -top " + top + " -json placed.json"}, folder);
  placed.log = synthesis.text;
  if (synthesis.status != 0) return placed;
  std::vector<std::string> arguments{"--up5k", "--package", "sg48", "--json", "placed.json", "--freq",
                                     std::to_string(mhz), "--timing-allow-fail", "--report", "report.json", "--quiet"};
  if (pcf) arguments.insert(arguments.end(), {"--pcf", *pcf, "--pcf-allow-unconstrained"});
  const auto route = runTool("nextpnr-ice40", arguments, folder);
  placed.log += route.text;
  if (route.status != 0) return placed;
  const auto bytes = readFile(folder / "report.json");
  if (!bytes) return placed;
  const auto report = nlohmann::json::parse(*bytes, nullptr, false);
  if (report.is_discarded() || !report.contains("fmax")) return placed;
  for (const auto& [name, clock] : report["fmax"].items()) placed.fmaxMHz[name] = clock.value("achieved", 0.0);
  if (report.contains("utilization"))
    for (const auto& [kind, count] : report["utilization"].items()) placed.used[kind] = count.value("used", 0);
  placed.built = true;
  return placed;
}

}  // namespace quarnel::test
