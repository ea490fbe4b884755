// Fuzz target: what Verilator and iverilog/vvp print reads as findings and
// an outcome, and the testbench records under build/.reports/sim and the
// waveform viewer's saved views read as values or failures; a record that
// reads is written and read back as the same record. The first byte picks
// which.

#include "common/FuzzInput.hpp"
#include "simulation/SimulationOutcome.hpp"
#include "simulation/SimulationRun.hpp"
#include "simulation/VerilatorLogParser.hpp"
#include "simulation/WaveformSavedView.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;

namespace {

void verilator(std::string_view bytes) {
  const auto findings = VerilatorLogParser::parse(bytes);
  const VerilatorLogParser::PathMap lintCopies{{"build/lint/top.v", "src/top.v"}};
  (void)VerilatorLogParser::findings(findings, lintCopies, true);
  for (const auto& finding : findings) (void)VerilatorLogParser::adjust(finding, lintCopies, false);
}

void iverilogCompile(std::string_view bytes) { (void)SimulationOutcome::parseCompile(bytes); }

void vvpRun(std::string_view bytes) {
  for (const auto stop : {SimulationOutcome::Stop::notStopped, SimulationOutcome::Stop::timedOut}) {
    const auto outcome = SimulationOutcome::parseRun(bytes, bytes.empty() ? 0 : bytes.back() % 3 - 1, stop);
    fuzz::mustReadBack(outcome);
  }
}

void run(std::string_view bytes) {
  if (const auto record = fuzz::readsBack<SimulationRun>(bytes, DateStrategy::iso8601)) (void)record->problems();
}

void savedView(std::string_view bytes) { (void)fuzz::readsBack<WaveformSavedView>(bytes); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::dispatch(data, size,
                        std::array<fuzz::Parser, 5>{verilator, iverilogCompile, vvpRun, run, savedView});
}
