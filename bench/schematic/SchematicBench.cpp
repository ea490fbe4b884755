// A generated netlist of 5,000 components and 20,000 nets: reading it
// (goal 150 ms), writing its Verilog (goal 100 ms) and comparing it with a
// copy of one changed value and one moved pin (goal 50 ms).
#include "schematic/KiCadNetlist.hpp"
#include "schematic/NetlistDiff.hpp"
#include "schematic/SchematicToVerilog.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

namespace {

using namespace quarnel;

constexpr int components = 5000;
// The 5,000 parts connect 12 pins each, 60,000 in all, so each net gets exactly three.
constexpr int nets = 20000;

// 74HC00s, each gate's pins spread over the nets so that every net joins
// a few pins of different parts.
std::string netlistText() {
  std::string text = R"(<?xml version="1.0" encoding="utf-8"?>
<export version="E"><design><source>/bench/big.kicad_sch</source><tool>Eeschema 7.0.10</tool></design><components>)";
  for (int c = 0; c < components; ++c)
    text += fmt::format(R"(<comp ref="U{0}"><value>74HC00</value><libsource lib="74xx" part="74HC00"/><sheetpath names="/" tstamps="/"/></comp>)", c);
  text += R"(</components><libparts><libpart lib="74xx" part="74HC00"><pins>)";
  for (int pin = 1; pin <= 14; ++pin)
    text += fmt::format(R"(<pin num="{}" type="{}"/>)", pin, pin == 7 || pin == 14 ? "power_in" : pin % 3 == 0 ? "output" : "input");
  text += "</pins></libpart></libparts><nets>";
  std::vector<std::string> nodes(nets);
  int next = 0;
  // Deals the pins out to the nets in turn, leaving out the power pins 7 and 14. Net /N1 gets the
  // pins dealt as numbers 0, 20,000 and 40,000: U0 pin 1, U1666 pin 10 and U3333 pin 5.
  for (int c = 0; c < components; ++c)
    for (int pin = 1; pin <= 13; ++pin)
      if (pin != 7) nodes[next++ % nets] += fmt::format(R"(<node ref="U{}" pin="{}" pintype="passive"/>)", c, pin);
  for (int n = 0; n < nets; ++n)
    text += fmt::format(R"(<net code="{0}" name="/N{0}">{1}</net>)", n + 1, nodes[n]);
  return text + "</nets></export>";
}

// Built on the first call; later calls return the same string, so the benchmarks work on one text.
const std::string& text() {
  static const std::string made = netlistText();
  return made;
}

SchematicModels models() {
  SchematicPartModel nand{"74x00", "ttl_7400", {}, {}, {}};
  // Indexed by pin number less one: pin 8 is ports[7], y3. The empty name holds the place of pin
  // 7, which the loop skips. A leading y alone makes a pin an output, here 3, 6, 8 and 11, so a
  // renamed port can change its direction.
  const char* ports[] = {"a1", "b1", "y1", "a2", "b2", "y2", "", "y3", "a3", "b3", "y4", "a4", "b4"};
  for (int pin = 1; pin <= 13; ++pin)
    if (pin != 7)
      nand.pins[std::to_string(pin)] = {ports[pin - 1], std::string_view(ports[pin - 1]).starts_with('y')
                                                            ? SchematicPartModel::Direction::output
                                                            : SchematicPartModel::Direction::input};
  return {{"74x00", nand}};
}

void BM_ParseNetlist(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(KiCadNetlist::parse(text()));
}
BENCHMARK(BM_ParseNetlist)->Unit(benchmark::kMillisecond);

void BM_GenerateVerilog(benchmark::State& state) {
  // Parsed before the loop, as are the models, so that the time measured is that of the Verilog
  // alone.
  const auto netlist = *KiCadNetlist::parse(text());
  const auto dictionary = models();
  for (auto _ : state) benchmark::DoNotOptimize(SchematicToVerilog::generate("big", netlist, dictionary));
}
BENCHMARK(BM_GenerateVerilog)->Unit(benchmark::kMillisecond);

void BM_DiffNetlists(benchmark::State& state) {
  const auto older = *KiCadNetlist::parse(text());
  auto newer = older;
  newer.components[10].value = "74HC02";
  // Exchanges one node between two nets, so both differ from the older netlist while their node
  // counts stay the same. front() needs a node in each, which the dealing in netlistText provides.
  std::swap(newer.nets[5].nodes.front(), newer.nets[6].nodes.front());
  for (auto _ : state) benchmark::DoNotOptimize(NetlistDiff::make(older, newer));
}
BENCHMARK(BM_DiffNetlists)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
