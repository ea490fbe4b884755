// The live pin monitor's speed goals: folding one reading of a 1,888-cell
// register into the state of 300 signals (goal: 20 µs), and the FTDI pin
// source at 6 MHz on the simulated chip, whose wire use is the share of
// TCK cycles that shift register cells (goal: 80 % of what the wire allows).
#include "jtag/BSDLParser.hpp"
#include "jtag/MPSSEPinSource.hpp"
#include "jtag/PinMonitor.hpp"
#include "jtag/PinSourceFailure.hpp"
#include "jtag/simulated/SimulatedFTDI.hpp"

#include <benchmark/benchmark.h>

#include <random>

namespace quarnel {
namespace {

void StateApply1888Cells300Signals(benchmark::State& state) {
  BoundaryRegister reg;
  reg.length = 1888;
  std::vector<PinMonitor::Signal> signals;
  for (int i = 0; i < 300; ++i)
    signals.push_back({.name = "s" + std::to_string(i), .pin = "P" + std::to_string(i), .inputCell = i * 6});
  auto monitor = PinMonitor::State::fresh(signals, reg);
  std::mt19937 random(7);
  std::vector<std::vector<bool>> readings(64, std::vector<bool>(1888));
  for (auto& bits : readings)
    for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = random() & 1;
  double t = 0;
  std::size_t n = 0;
  for (auto _ : state) {
    monitor.apply(readings[n++ % readings.size()], 1, t);
    t += 0.001;
    benchmark::DoNotOptimize(monitor.scans);
  }
  state.counters["scans"] = double(monitor.scans);
}
BENCHMARK(StateApply1888Cells300Signals)->Unit(benchmark::kMicrosecond);

// A chip with an 8-bit IR and a SAMPLE register of `length` cells.
std::string bsdlOf(std::int64_t length) {
  std::string text = "entity BENCH is\n  generic (PHYSICAL_PIN_MAP : string := \"PKG\");\n"
                     "  port (TCK, TMS, TDI: in bit; TDO: out bit; P: inout bit_vector(0 to " +
                     std::to_string(length - 1) + "));\n  use STD_1149_1_2001.all;\n"
                     "  attribute INSTRUCTION_LENGTH of BENCH: entity is 8;\n"
                     "  attribute INSTRUCTION_OPCODE of BENCH: entity is \"BYPASS (11111111), SAMPLE (00011100)\";\n"
                     "  attribute BOUNDARY_LENGTH of BENCH: entity is " + std::to_string(length) + ";\n"
                     "  attribute BOUNDARY_REGISTER of BENCH: entity is\n";
  for (std::int64_t cell = length - 1; cell >= 0; --cell)
    text += "    \"" + std::to_string(cell) + " (BC_4, P(" + std::to_string(cell) + "), input, X)" +
            (cell ? ",\" &\n" : "\";\n");
  return text + "end BENCH;\n";
}

void FTDISourceAt6MHz(benchmark::State& state) {
  const auto length = state.range(0);
  SimulatedTAP chip(0x41113043, 8, 0xE0);
  chip.addSampleRegister(0x1C, [length](std::uint64_t capture) {
    std::vector<bool> bits(std::size_t(length), false);
    bits[0] = capture & 1;
    return bits;
  });
  auto ftdi = SimulatedFTDI::make(MPSSE::Variant::highSpeed, {std::move(chip)});
  ftdi->setRecordWrites(false);
  PinMonitorSetup setup;
  setup.bsdl = BSDLParser::parse(bsdlOf(length)).value();
  setup.probe.speedKHz = 6000;
  setup.device = USBDevice{};
  setup.ftdiRoute = FTDIRoute{0, 0x08, 0x0B};
  auto source = MPSSEPinSource::sample(setup, ftdi->opener());
  if (!source) std::abort();
  ftdi->resetCounters();
  std::int64_t readings = 0;
  for (auto _ : state) {
    auto reading = (*source)->nextSample({});
    if (!reading) std::abort();
    ++readings;
  }
  const auto counters = ftdi->counters();
  // At 6 MHz one capture takes at least `length` TCK cycles; the cycles
  // spent on the TAP's path through its states and the USB exchanges
  // lower the rate below what the wire allows.
  const double wireUse = double(readings * length) / double(std::max<std::int64_t>(1, counters.tckCycles));
  state.counters["wire_use_percent"] = wireUse * 100;
  state.counters["tck_per_capture"] = double(counters.tckCycles) / double(std::max<std::int64_t>(1, readings));
  state.counters["round_trips_per_16"] = double(counters.roundTrips) * 16 / double(std::max<std::int64_t>(1, readings));
  state.counters["scans_per_second_at_6MHz"] = 6e6 * wireUse / double(length);
  (*source)->close();
}
BENCHMARK(FTDISourceAt6MHz)->Arg(1888)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quarnel

BENCHMARK_MAIN();
