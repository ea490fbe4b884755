// The library pack that ships with the application: it loads and checks,
// its manifests agree with what yosys reads from the sources, and every
// core's testbench passes under iverilog.

#include "library/CoreLibrary.hpp"
#include "schematic/KiCadNetlist.hpp"
#include "schematic/SchematicToVerilog.hpp"
#include "support/Files.hpp"
#include "support/ScratchFolder.hpp"

#include "common/TestSupport.hpp"
#include "generation/PlaceAndRoute.hpp"
#include "generation/ToolRun.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <ranges>
#include <set>

namespace quarnel {
namespace {
namespace fs = std::filesystem;

// Loads the shipped pack from the source tree and checks it at two levels. The plain tests compare
// loaded manifests, instance texts and schematic models with fixed expectations. The fixture tests
// write core sources into a scratch folder and run yosys, iverilog, vvp or nextpnr on them.
// Schematic tests draw small circuits as netlists, turn them into Verilog with the pack's models
// and look at the reported issues or the simulated behaviour. The tool tests follow one order:
// write the sources, build the command from the returned paths, run it in the scratch folder, then
// judge its status or output.
const fs::path packFolder = fs::path(QUARNEL_SOURCE_RESOURCES) / "packs" / "quarnel.cores";

// The function returns a value, so it uses EXPECT, as ASSERT needs a void function. After a
// failure it gives an empty list: the test is already marked as failed, and loops over the cores
// then simply do nothing.
std::vector<LibraryCore> builtInCores() {
  auto pack = PackLoader::load(packFolder);
  EXPECT_TRUE(pack) << pack.error().message();
  if (!pack) return {};
  auto cores = CoreLibrary::loadPackCores(*pack);
  EXPECT_TRUE(cores) << cores.error().message();
  return cores.value_or(std::vector<LibraryCore>{});
}

// The result points into the caller's vector, so it holds only while that vector lives and is not
// changed. An unknown id gives null, which callers check where the id comes from a manifest.
const LibraryCore* find(const std::vector<LibraryCore>& cores, std::string_view id) {
  auto it = std::ranges::find(cores, id, &LibraryCore::id);
  return it == cores.end() ? nullptr : &*it;
}

// Writes the core's files into the folder and gives the paths of the
// Verilog sources under the prefix.
std::vector<std::string> writeSources(const LibraryCore& core, const fs::path& folder, std::string_view prefix) {
  std::vector<std::string> sources;
  // Every file of the core is written, whatever the prefix; the prefix and the ending only decide
  // which paths are returned. With "rtl/" a testbench lying elsewhere is on disk but stays out of
  // the tool's command, while "" returns all the Verilog files.
  for (const auto& [path, text] : core.files) {
    // Each core gets a folder named by its id, so equal file names in two cores do not overwrite
    // each other. A path that safeJoin refuses fails the test and is passed over, so nothing is
    // written for it.
    auto target = safeJoin(folder / core.id(), path);
    EXPECT_TRUE(target);
    if (!target) continue;
    fs::create_directories(target->parent_path());
    EXPECT_TRUE(writeFileAtomically(*target, text));
    if (path.starts_with(prefix) && (path.ends_with(".v") || path.ends_with(".sv"))) sources.push_back(target->string());
  }
  return sources;
}

// The shipped cores' counts of clocks follow the clock their instance
// text connects: on the iCEBreaker's 48 MHz PLL output the UARTs count 417
// clocks a bit for 115,200 baud, where 104 was right for 12 MHz only.
TEST(BuiltInCores, ParametersThatCountClocksFollowTheClock) {
  // The vector must outlive the pointers that find gives below, so it is kept in a local instead
  // of being loaded again at each use.
  const auto cores = builtInCores();
  for (const auto& core : cores)
    for (const auto& parameter : core.manifest.parameters.value_or(std::vector<CoreManifest::Parameter>{}))
      if (parameter.description && parameter.description->starts_with("Clock cycles")) {
        EXPECT_TRUE(parameter.fromClock) << core.id() << " " << parameter.name;
      }
  for (const char* id : {"uart_tx", "uart_rx"}) {
    const auto* uart = find(cores, id);
    ASSERT_TRUE(uart);
    // 48,000,000 / 115,200 is 416.67, so the expected 417 also shows that the count is rounded to
    // the nearest whole clock and not cut off to 416.
    EXPECT_NE(uart->instantiationText({}, {}, "", "pll_48m_clk", 48).find(".CLKS_PER_BIT (417)"), std::string::npos)
        << id;
  }
  const auto* debouncer = find(cores, "debouncer");
  ASSERT_TRUE(debouncer);
  // At 48 MHz, 960,000 clocks last 20 ms: 48,000,000 × 0.02.
  EXPECT_NE(debouncer->instantiationText({}, {}, "", "clk", 48).find(".STABLE_CLKS (960000)"), std::string::npos);
}

TEST(BuiltInCores, PackLoadsWithItsCores) {
  const auto cores = builtInCores();
  std::vector<std::string> ids;
  for (const auto& core : cores) ids.push_back(core.id());
  // The comparison is exact and in order, so a core added to the pack must be added here too. The
  // ids stand in text order, which puts ttl_74161 before ttl_7474 although its number is larger.
  EXPECT_EQ(ids, (std::vector<std::string>{"debouncer", "ttl_7400", "ttl_7404", "ttl_74161", "ttl_744060", "ttl_7474",
                                           "uart_rx", "uart_tx"}));
  for (const auto& core : cores) {
    EXPECT_EQ(core.packID, "quarnel.cores");
    // Dependencies are looked up among the pack's own cores, so the pack has to be complete in
    // itself.
    for (const auto& dependency : core.manifest.dependencies.value_or(std::vector<std::string>{}))
      EXPECT_NE(find(cores, dependency), nullptr) << core.id() << " needs " << dependency;
  }
  std::vector<std::string> keys;
  for (const auto& [key, model] : CoreLibrary::schematicModels(cores)) keys.push_back(key + " " + model.module);
  // Six keys lead to five modules, because "4060" and "74x4060" both name ttl_744060. This lets a
  // part such as CD4060BE, which has no 74 in its value, find the same model as a 74HC4060.
  EXPECT_EQ(keys, (std::vector<std::string>{"4060 ttl_744060", "74x00 ttl_7400", "74x04 ttl_7404", "74x161 ttl_74161",
                                            "74x4060 ttl_744060", "74x74 ttl_7474"}));
}

class BuiltInCoresRealTools : public testing::Test {
 protected:
  // A fatal failure here keeps googletest from running the test body, so the bodies can
  // dereference the scratch folder without checking it again.
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "iverilog", "vvp");
    auto made = ScratchFolder::make("cores");
    ASSERT_TRUE(made);
    scratch.emplace(std::move(*made));
  }
  // Optional because making the folder can fail and so has to wait for SetUp. Googletest builds a
  // new fixture object for each test, so no test sees the files of another.
  std::optional<ScratchFolder> scratch;
};

TEST_F(BuiltInCoresRealTools, ManifestsAgreeWithYosys) {
  // Only the core's own rtl is read and no hierarchy pass runs, so an instance of a module from a
  // dependency stays an unresolved cell and does not stop the port comparison.
  for (const auto& core : builtInCores()) {
    std::string script = "read_verilog";
    for (const auto& source : writeSources(core, scratch->path(), "rtl/")) {
      // The script splits at blanks and semicolons: a path holding one would change it.
      ASSERT_EQ(source.find_first_of(" \t\n;\"#"), std::string::npos) << source;
      script += " " + source;
    }
    // The JSON writer of yosys does not take behavioural processes, so proc has to turn the always
    // blocks into cells before it runs.
    script += "; proc; write_json " + core.id() + ".json";
    const auto run = test::runTool("yosys", {"-q", "-p", script}, scratch->path());
    ASSERT_EQ(run.status, 0) << run.text;
    auto json = parseJson(*readFile(scratch->path() / (core.id() + ".json")));
    ASSERT_TRUE(json);
    const Json& module = (*json)["modules"][core.manifest.top];

    // Both sides go into maps keyed by port name. The order of declaration therefore does not
    // matter, while a port that is missing, extra, turned round or of another width on either side
    // makes the maps differ.
    std::map<std::string, std::pair<std::string, std::size_t>> yosysPorts, manifestPorts;
    for (const auto& [name, port] : module["ports"].items())
      yosysPorts[name] = {port["direction"].get<std::string>(), port["bits"].size()};
    for (const auto& port : core.manifest.ports) {
      const std::string direction = port.dir == CoreManifest::Port::Direction::in    ? "input"
                                    : port.dir == CoreManifest::Port::Direction::out ? "output"
                                                                                     : "inout";
      manifestPorts[port.name] = {direction, static_cast<std::size_t>(port.bits())};
    }
    EXPECT_EQ(manifestPorts, yosysPorts) << core.id();

    std::map<std::string, std::int64_t> yosysParameters, manifestParameters;
    // Yosys writes these values as strings of binary digits, hence the base 2: a string ending in
    // 1101000 with zeros before it reads as 104. The key is tested first because a module without
    // parameters may not have it, and the map then stays empty.
    if (module.contains("parameter_default_values"))
      for (const auto& [name, value] : module["parameter_default_values"].items())
        yosysParameters[name] = std::stoll(value.get<std::string>(), nullptr, 2);
    // A manifest parameter without a default becomes -1. The binary strings above hold no sign and
    // read as zero or more, so such a parameter cannot match and is reported as a difference.
    for (const auto& parameter : core.manifest.parameters.value_or(std::vector<CoreManifest::Parameter>{}))
      manifestParameters[parameter.name] = parameter.defaultValue.value_or(-1);
    EXPECT_EQ(manifestParameters, yosysParameters) << core.id();
  }
}

TEST_F(BuiltInCoresRealTools, EveryTestbenchPrintsPass) {
  const auto cores = builtInCores();
  for (const auto& core : cores) {
    // The output file carries the core's id, so the compiled testbenches of different cores lie
    // side by side in the one scratch folder.
    std::vector<std::string> arguments = {"-o", core.id() + ".vvp"};
    // Only the rtl of a dependency is added, since its testbench would be a second root module in
    // the same simulation. The loop goes one level deep: a dependency's own dependencies have to
    // be named in the core's manifest as well.
    for (const auto& id : core.manifest.dependencies.value_or(std::vector<std::string>{}))
      if (const auto* dependency = find(cores, id))
        std::ranges::copy(writeSources(*dependency, scratch->path(), "rtl/"), std::back_inserter(arguments));
    // The empty prefix brings in the core's testbench together with its rtl.
    std::ranges::copy(writeSources(core, scratch->path(), ""), std::back_inserter(arguments));
    const auto compile = test::runTool("iverilog", arguments, scratch->path());
    ASSERT_EQ(compile.status, 0) << core.id() << "\n" << compile.text;
    // With -n, a $stop in a testbench ends the run instead of waiting at vvp's prompt.
    const auto run = test::runTool("vvp", {"-n", core.id() + ".vvp"}, scratch->path());
    // The printed text decides, not the exit status, because a testbench that prints a failure and
    // calls $finish still ends with status 0.
    EXPECT_NE(run.text.find("PASS"), std::string::npos) << core.id() << "\n" << run.text;
  }
}

// Pasted alone beside the design's clock, under `default_nettype none:
// every net the text connects is declared, at its port's width.
TEST_F(BuiltInCoresRealTools, InstantiationTextsElaborate) {
  for (const auto& core : builtInCores()) {
    // The clock is the only port, so any other net in the pasted text has to come from the text's
    // own declarations. The directive holds until it is changed, so the closing line sets it back
    // before the core's sources are read after top.v.
    std::string top = "`default_nettype none\nmodule top(input wire pll_clk);\n";
    top += core.instantiationText({}, {}, "  ", "pll_clk") + "endmodule\n`default_nettype wire\n";
    ASSERT_TRUE(writeFileAtomically(scratch->path() / "top.v", top));
    std::string script = "read_verilog top.v";
    for (const auto& source : writeSources(core, scratch->path(), "rtl/")) script += " " + source;
    // With -check, hierarchy reports an instance whose module was not read as an error. Only the
    // core's own rtl is given, so that rtl has to elaborate without the modules of its
    // dependencies.
    const auto run = test::runTool("yosys", {"-q", "-p", script + "; hierarchy -check -top top"}, scratch->path());
    EXPECT_EQ(run.status, 0) << core.id() << "\n" << top << run.text;
  }
}

// Each core with a clock, pasted as its instance text offers it on a 48 MHz
// clock (the iCEBreaker's PLL output) with the wires it declares as the
// top's ports, meets 48 MHz on the UP5K. The receiver's compare of a
// chosen limit less one kept it at 40 MHz.
TEST_F(BuiltInCoresRealTools, InstancesOnAFortyEightMegahertzClockMeetItOnTheUP5K) {
  QUARNEL_NEEDS_PROGRAMS("nextpnr-ice40");
  const auto cores = builtInCores();
  for (const auto& core : cores) {
    // A core without a clock port has no register-to-register path, so there would be no clock
    // figure to compare.
    if (std::ranges::none_of(core.manifest.ports, &LibraryCore::isClockPort)) continue;
    std::vector<std::string> ports{"input wire pll_clk"};
    // Making the core's signals ports of the top keeps its logic alive: synthesis removes logic
    // whose outputs lead nowhere, and the timing would then describe an empty design. A range is
    // written from two bits up, so 8 bits give "[7:0] " and a single bit gives nothing.
    for (const auto& port : core.manifest.ports)
      if (!LibraryCore::isClockPort(port))
        ports.push_back(fmt::format("{} wire {}{}", port.dir == CoreManifest::Port::Direction::in ? "input" : "output",
                                    port.bits() >= 2 ? fmt::format("[{}:0] ", port.bits() - 1) : "", port.name));
    std::string instance;
    // The wires are already declared as ports, so their declarations are dropped to avoid
    // declaring a name twice. The test for "  wire " relies on the two-blank indent passed to
    // instantiationText; with another indent the lines would stay in.
    for (const auto line : std::views::split(core.instantiationText({}, {}, "  ", "pll_clk", 48), '\n'))
      if (const std::string text(line.begin(), line.end()); !text.starts_with("  wire ")) instance += text + "\n";
    const auto top = fmt::format("module top({});\n{}endmodule\n", fmt::join(ports, ", "), instance);
    ASSERT_TRUE(writeFileAtomically(scratch->path() / "top.v", top));
    std::string reads = "read_verilog top.v";
    for (const auto& id : core.manifest.dependencies.value_or(std::vector<std::string>{}))
      if (const auto* dependency = find(cores, id))
        for (const auto& source : writeSources(*dependency, scratch->path(), "rtl/")) reads += " " + source;
    for (const auto& source : writeSources(core, scratch->path(), "rtl/")) reads += " " + source;
    const auto placed = test::placeOnUP5K(scratch->path(), reads, "top");
    ASSERT_TRUE(placed.built) << core.id() << "\n" << top << placed.log;
    const auto fmax = placed.fmax("pll_clk");
    ASSERT_TRUE(fmax) << core.id() << "\n" << placed.log;
    // 48 MHz leaves 20.83 ns for the slowest path between two registers.
    EXPECT_GE(*fmax, 48.0) << core.id() << "\n" << top;
  }
}

// The pack's measuring script on a copy of two cores: the counter gets its
// iCE40 figures, the 7474 (preset and clear at once) is recorded as not
// built, and nothing else of either manifest changes.
TEST_F(BuiltInCoresRealTools, MeasuringRecordsTheICE40FiguresOfACore) {
  QUARNEL_NEEDS_PROGRAMS("python3", "nextpnr-ice40");
  const auto& pack = *scratch;
  const std::vector<std::string> ids{"ttl_74161", "ttl_7474"};
  // The copy is what the script is pointed at and what is read back afterwards, so the manifests
  // in the source tree serve as the unchanged reference.
  fs::create_directories(pack.path() / "cores");
  for (const auto& id : ids)
    fs::copy(packFolder / "cores" / id, pack.path() / "cores" / id, fs::copy_options::recursive);
  const auto script = fs::path(QUARNEL_SOURCE_RESOURCES).parent_path() / "scripts" / "measure-cores";
  const auto run = test::runTool(
      "python3", {script.string(), "--pack", pack.path().string(), "--core", ids[0], "--core", ids[1]}, pack.path());
  ASSERT_EQ(run.status, 0) << run.text;

  std::map<std::string, CoreManifest> measured;
  for (const auto& id : ids) {
    auto manifest = CoreManifest::decode(*readFile(pack.path() / "cores" / id / "core.json"));
    ASSERT_TRUE(manifest) << id;
    auto shipped = *CoreManifest::decode(*readFile(packFolder / "cores" / id / "core.json"));
    // This has to be fatal: the erase below dereferences families, and the checks after the loop
    // look up "ice40" with at, which throws when the key is missing.
    ASSERT_TRUE(manifest->families && manifest->families->contains("ice40")) << id;
    // The copy is taken before the erase, because the checks after the loop still need the iCE40
    // entry.
    measured[id] = *manifest;
    // Taking the iCE40 entry out of both manifests leaves just the parts that measuring must not
    // touch, so one equality covers all of them. It works whether or not the shipped manifest
    // already holds an iCE40 entry.
    manifest->families->erase("ice40");
    shipped.families->erase("ice40");
    EXPECT_EQ(*manifest, shipped) << id;
  }
  const auto counter = measured[ids[0]].families->at("ice40");
  EXPECT_TRUE(counter.tested);
  EXPECT_EQ(counter.device, "up5k") << "the slower of the shipped boards' parts";
  ASSERT_TRUE(counter.resources);
  EXPECT_EQ(counter.resources->size(), 2u);
  // The limits are wide because cell counts and frequencies move with the releases of yosys and
  // nextpnr. The size check above together with the two lookups means that LC and BRAM are the
  // only resources recorded.
  EXPECT_GE(counter.resources->at("LC"), 6);
  EXPECT_LE(counter.resources->at("LC"), 40);
  EXPECT_EQ(counter.resources->at("BRAM"), 0);
  ASSERT_TRUE(counter.fmaxMHz);
  EXPECT_GT(*counter.fmaxMHz, 30.0);
  EXPECT_LT(*counter.fmaxMHz, 400.0);
  // An iCE40 flip-flop has a set or a reset but not both, so the 7474 cannot be mapped. The device
  // is still recorded, with tested false and neither resources nor a frequency.
  EXPECT_EQ(measured[ids[1]].families->at("ice40"), (CoreManifest::FamilyResult{false, "up5k", {}, {}}));
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// A schematic's latch of two NAND gates, turned into Verilog with the
// 7400 model the pack offers, latches under iverilog and reads in yosys.
TEST_F(BuiltInCoresRealTools, SchematicLatchWithThe7400ModelSimulatesAndSynthesizes) {
  const auto models = CoreLibrary::schematicModels(builtInCores());
  // Fatal, because the lookups below use at and would throw on a missing key.
  ASSERT_TRUE(models.contains("74x00"));
  EXPECT_EQ(models.at("74x00").module, "ttl_7400");
  EXPECT_EQ(models.at("74x00").pins.at("3"), (SchematicPartModel::Port{"y1", SchematicPartModel::Direction::output}));
  const auto netlist = KiCadNetlist::parse(readFile(fs::path(QUARNEL_SOURCE_RESOURCES).parent_path() / "tests/schematic/fixtures/sr-latch.xml").value());
  ASSERT_TRUE(netlist);
  const auto result = SchematicToVerilog::generate("sr_latch", *netlist, models);
  ASSERT_TRUE(writeFileAtomically(scratch->path() / "sr_latch.v", result.verilog));
  // Both inputs start high, so the latch is unknown until the first pulse. S_N is low from 1 to 2
  // ns and q is read at 3 ns, after the release, which shows that the value is held and not just
  // passed through; R_N repeats this from 4 to 6 ns. The !== comparison also counts an unknown q
  // as a failure.
  ASSERT_TRUE(writeFileAtomically(scratch->path() / "tb.v", R"(`timescale 1ns / 1ps
module tb;
  reg s_n = 1, r_n = 1;
  wire q;
  sr_latch dut(.S_N(s_n), .R_N(r_n), .Q(q));
  initial begin
    #1 s_n = 0; #1 s_n = 1; #1 if (q !== 1'b1) begin $display("FAIL set"); $finish; end
    #1 r_n = 0; #1 r_n = 1; #1 if (q !== 1'b0) begin $display("FAIL reset"); $finish; end
    $display("PASS");
  end
endmodule
)"));
  // The temporary vector lives until the end of this statement, so the pointer from find is still
  // good while writeSources runs, and the returned paths are strings of their own.
  const auto sources = writeSources(*find(builtInCores(), "ttl_7400"), scratch->path(), "rtl/");
  std::vector<std::string> arguments{"-o", "latch.vvp", "sr_latch.v", "tb.v"};
  arguments.insert(arguments.end(), sources.begin(), sources.end());
  const auto compile = test::runTool("iverilog", arguments, scratch->path());
  ASSERT_EQ(compile.status, 0) << compile.text << result.verilog;
  const auto run = test::runTool("vvp", {"-n", "latch.vvp"}, scratch->path());
  EXPECT_NE(run.text.find("PASS"), std::string::npos) << run.text;
  // Just the first source is read, which is enough as long as the 7400 model lies in a single rtl
  // file.
  const auto yosys = test::runTool(
      "yosys", {"-q", "-p", "read_verilog sr_latch.v " + sources.front() + "; hierarchy -top sr_latch; proc"},
      scratch->path());
  EXPECT_EQ(yosys.status, 0) << yosys.text;
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// A schematic as the import reads it: parts by reference and value, nets by
// name with their pins ("U1.3"; "U1.2:open_collector" with KiCad's pin type).
using SchematicNets = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Builds the netlist in memory, so a circuit needs no KiCad file. The value fills two of the
// component's fields, and everything the tests do not vary gets a fixed text.
KiCadNetlist drawnSchematic(const std::vector<std::pair<std::string, std::string>>& parts, const SchematicNets& nets) {
  KiCadNetlist netlist;
  for (const auto& [reference, value] : parts) netlist.components.push_back({reference, value, "74xx", value, "", "/", {}});
  for (const auto& [name, pins] : nets) {
    // Net codes count from 1: the size is read before the net is added, so the first net gets 0 +
    // 1.
    KiCadNetlist::Net net{static_cast<std::int64_t>(netlist.nets.size() + 1), name, {}};
    for (const std::string& pin : pins) {
      // In "U1.2:open_collector" the dot is at 2 and the colon at 4, which gives reference "U1",
      // pin "2" (one character from position 3) and the type after the colon. In "U1.3" there is
      // no colon, so the length becomes huge and substr cuts it at the end of the text, giving
      // "3"; the type then stays empty.
      const auto dot = pin.find('.'), colon = pin.find(':');
      KiCadNetlist::Node node{pin.substr(0, dot), pin.substr(dot + 1, colon - dot - 1), {}};
      if (colon != std::string::npos) node.type = {pin.substr(colon + 1)};
      net.nodes.push_back(std::move(node));
    }
    netlist.nets.push_back(std::move(net));
  }
  return netlist;
}

// The issues of the circuit rules; floating inputs and the net pass's
// findings are left out.
std::vector<std::string> circuitRuleMessages(const SchematicReport& report) {
  using K = SchematicReport::Issue::Kind;
  // The messages keep the order of the report. The tests compare whole vectors, so the expected
  // issues have to be listed in that order too.
  std::vector<std::string> messages;
  for (const auto& issue : report.issues)
    if (issue.kind == K::clockFromLogic || issue.kind == K::rippleClock || issue.kind == K::asyncControlFromLogic ||
        issue.kind == K::oneShot || issue.kind == K::openCollector)
      messages.push_back(issue.message());
  return messages;
}

// One circuit drawn as it often is on a board and the same circuit wired
// for one clock.
struct BoardAndFPGAWiring {
  // Also serves as the test's name and as the key that finds a simulation bench, so it has to be
  // unique and made of letters and digits without blanks.
  std::string name;
  // Shared by both wirings, so it also lists parts that just one of them connects, such as the
  // NAND gates of the ripple counter, which only the one-clock wiring uses.
  std::vector<std::pair<std::string, std::string>> parts;
  SchematicNets asOnABoard;
  std::vector<std::string> issues;
  SchematicNets forOneClock;
  // Googletest finds this by its name and prints the circuit's name in messages; without it the
  // parameter would be shown as raw bytes.
  friend void PrintTo(const BoardAndFPGAWiring& wiring, std::ostream* out) { *out << wiring.name; }
};

// The endings of the three kinds of message, kept once because several circuits expect them. Each
// begins with the bracket that closes the part written out in the table, as in "driven by U1.3"
// followed by "): on an FPGA".
const std::string clockedFromLogic = "): on an FPGA, clock it from the real clock with a clock enable";
const std::string rippleCounting = "): ripple counting; on an FPGA use one clock and enables";
const std::string asynchronousByLogic = "): a glitch triggers it; make it synchronous";

// Each row changes as little as it can between the wirings. In the first, /EN leaves the gate and
// goes to the 74161's count enables, pins 7 and 10, so /CLK reaches pin 2 directly. In the chained
// counters the carry of U1, pin 15, enables U2 in place of clocking it, so U2 steps once in 16
// clocks while both share /CLK.
std::vector<BoardAndFPGAWiring> boardAndFPGAWirings() {
  // The decade counter shows why the gate's inputs move. Ten is 1010, so QB and QD are high
  // together and the gate pulls the clear low at once. Nine is 1001, so the other wiring takes QA
  // and QD and pulls the load pin 9 low; the next clock edge then loads the grounded data pins 3
  // to 6, and nine is followed by zero without a short-lived ten.
  return {
      {"CounterClockedThroughAGate",
       {{"U1", "74HC00"}, {"U2", "74HC161"}},
       {{"/CLK", {"U1.1"}}, {"/EN", {"U1.2"}}, {"Net-(U1-Pad3)", {"U1.3", "U2.2"}},
        {"+5V", {"U2.1", "U2.7", "U2.9", "U2.10"}}, {"/Q0", {"U2.14"}}},
       {"U2.2 is clocked from logic (net Net-(U1-Pad3), driven by U1.3" + clockedFromLogic},
       {{"/CLK", {"U2.2"}}, {"/EN", {"U2.7", "U2.10"}}, {"+5V", {"U2.1", "U2.9"}}, {"/Q0", {"U2.14"}}}},
      // Two flip-flops counting to four, cleared through an inverter; for
      // one clock the second takes Q0 xor Q1 from four NAND gates.
      {"RippleCounterOf7474s",
       {{"U1", "74LS74"}, {"U2", "74LS04"}, {"U3", "74LS00"}},
       {{"/CLK", {"U1.3"}}, {"Net-(U1-Pad6)", {"U1.6", "U1.2", "U1.11"}}, {"Net-(U1-Pad8)", {"U1.8", "U1.12"}},
        {"/Q0", {"U1.5"}}, {"/Q1", {"U1.9"}}, {"+5V", {"U1.4", "U1.10"}}, {"/RESET", {"U2.1"}},
        {"Net-(U2-Pad2)", {"U2.2", "U1.1", "U1.13"}}},
       {"U1.11 is clocked by another flip-flop or counter (net Net-(U1-Pad6), U1.6" + rippleCounting,
        "U1.1 is set or cleared asynchronously by logic (net Net-(U2-Pad2), U2.2" + asynchronousByLogic,
        "U1.13 is set or cleared asynchronously by logic (net Net-(U2-Pad2), U2.2" + asynchronousByLogic},
       {{"/CLK", {"U1.3", "U1.11"}}, {"Net-(U1-Pad6)", {"U1.6", "U1.2"}}, {"/Q0", {"U1.5", "U3.1", "U3.4"}},
        {"/Q1", {"U1.9", "U3.2", "U3.9"}}, {"Net-(U3-Pad3)", {"U3.3", "U3.5", "U3.10"}},
        {"Net-(U3-Pad6)", {"U3.6", "U3.12"}}, {"Net-(U3-Pad8)", {"U3.8", "U3.13"}},
        {"Net-(U3-Pad11)", {"U3.11", "U1.12"}}, {"+5V", {"U1.4", "U1.10"}}, {"/RESET_N", {"U1.1", "U1.13"}}}},
      {"CountersChainedThroughTheirTopBit",
       {{"U1", "74LS161"}, {"U2", "74LS161"}},
       {{"/CLK", {"U1.2"}}, {"Net-(U1-Pad11)", {"U1.11", "U2.2"}},
        {"+5V", {"U1.1", "U1.7", "U1.9", "U1.10", "U2.1", "U2.7", "U2.9", "U2.10"}}, {"/Q7", {"U2.11"}}},
       {"U2.2 is clocked by another flip-flop or counter (net Net-(U1-Pad11), U1.11" + rippleCounting},
       {{"/CLK", {"U1.2", "U2.2"}}, {"Net-(U1-Pad15)", {"U1.15", "U2.7", "U2.10"}},
        {"+5V", {"U1.1", "U1.7", "U1.9", "U1.10", "U2.1", "U2.9"}}, {"/Q7", {"U2.11"}}}},
      // A decade counter: cleared at 10 by a gate, or loaded with 0 at 9.
      {"DecadeCounterClearedByAGate",
       {{"U1", "74LS161"}, {"U2", "74LS00"}},
       {{"/CLK", {"U1.2"}}, {"/QA", {"U1.14"}}, {"/QB", {"U1.13", "U2.1"}}, {"/QC", {"U1.12"}},
        {"/QD", {"U1.11", "U2.2"}}, {"Net-(U2-Pad3)", {"U2.3", "U1.1"}}, {"+5V", {"U1.7", "U1.9", "U1.10"}},
        {"GND", {"U1.3", "U1.4", "U1.5", "U1.6"}}},
       {"U1.1 is set or cleared asynchronously by logic (net Net-(U2-Pad3), U2.3" + asynchronousByLogic},
       {{"/CLK", {"U1.2"}}, {"/QA", {"U1.14", "U2.1"}}, {"/QB", {"U1.13"}}, {"/QC", {"U1.12"}},
        {"/QD", {"U1.11", "U2.2"}}, {"Net-(U2-Pad3)", {"U2.3", "U1.9"}}, {"+5V", {"U1.7", "U1.10"}},
        {"/CLR_N", {"U1.1"}}, {"GND", {"U1.3", "U1.4", "U1.5", "U1.6"}}}},
      {"DividerClockedThroughAnInverterAndResetByAGate",
       {{"U1", "74HC4060"}, {"U2", "74HC04"}, {"U3", "74HC00"}},
       {{"/OSC", {"U2.1"}}, {"Net-(U2-Pad2)", {"U2.2", "U1.11"}}, {"/Q13", {"U1.2", "U3.1"}},
        {"/Q14", {"U1.3", "U3.2"}}, {"Net-(U3-Pad3)", {"U3.3", "U1.12"}}},
       {"U1.11 is clocked from logic (net Net-(U2-Pad2), driven by U2.2" + clockedFromLogic,
        "U1.12 is set or cleared asynchronously by logic (net Net-(U3-Pad3), U3.3" + asynchronousByLogic},
       {{"/OSC", {"U1.11"}}, {"/RESET", {"U1.12"}}, {"/Q13", {"U1.2"}}, {"/Q14", {"U1.3"}}}},
      // The divider's top stage clocks a flip-flop, or is sampled on the clock.
      {"DividerClocksAFlipFlop",
       {{"U1", "CD4060BE"}, {"U2", "74HC74"}},
       {{"/CLK", {"U1.11"}}, {"GND", {"U1.12"}}, {"Net-(U1-Pad3)", {"U1.3", "U2.3"}},
        {"Net-(U2-Pad6)", {"U2.6", "U2.2"}}, {"/OUT", {"U2.5"}}, {"+5V", {"U2.1", "U2.4"}}},
       {"U2.3 is clocked by another flip-flop or counter (net Net-(U1-Pad3), U1.3" + rippleCounting},
       {{"/CLK", {"U1.11", "U2.3"}}, {"GND", {"U1.12"}}, {"Net-(U1-Pad3)", {"U1.3", "U2.2"}}, {"/OUT", {"U2.5"}},
        {"+5V", {"U2.1", "U2.4"}}}},
      // READY is neither A nor B: two open-collector inverters and a pull-up,
      // or two inverters, a NAND gate and a third inverter.
      {"WiredAndOfOpenCollectorInverters",
       {{"U1", "74LS05"}, {"U2", "74LS05"}, {"R1", "10k"}, {"U3", "74LS74"}, {"U4", "74LS00"}, {"U5", "74LS04"}},
       {{"/A", {"U1.1"}}, {"/B", {"U2.1"}},
        {"/READY", {"U1.2:open_collector", "U2.2:open_collector", "R1.2:passive", "U3.2"}},
        {"+5V", {"R1.1:passive", "U3.1", "U3.4"}}, {"/CLK", {"U3.3"}}, {"/Q", {"U3.5"}}},
       {"open-collector outputs on net READY: U1.2, U2.2 (wired logic with a pull-up); on an FPGA use an AND/OR"},
       {{"/A", {"U5.1"}}, {"/B", {"U5.3"}}, {"Net-(U5-Pad2)", {"U5.2", "U4.1"}}, {"Net-(U5-Pad4)", {"U5.4", "U4.2"}},
        {"Net-(U4-Pad3)", {"U4.3", "U5.5"}}, {"/READY", {"U5.6", "U3.2"}}, {"+5V", {"U3.1", "U3.4"}},
        {"/CLK", {"U3.3"}}, {"/Q", {"U3.5"}}}},
  };
}

class BuiltInSchematicModels : public testing::TestWithParam<BoardAndFPGAWiring> {};

TEST_P(BuiltInSchematicModels, RaiseTheCircuitIssuesOfABoardAndNoneWiredForOneClock) {
  // These cases stay in the generated report and start no outside program, so they do not use the
  // fixture with the scratch folder.
  const auto models = CoreLibrary::schematicModels(builtInCores());
  const auto& circuit = GetParam();
  const auto board = SchematicToVerilog::generate("board", drawnSchematic(circuit.parts, circuit.asOnABoard), models);
  EXPECT_EQ(circuitRuleMessages(board.report), circuit.issues);
  const auto fpga = SchematicToVerilog::generate("fpga", drawnSchematic(circuit.parts, circuit.forOneClock), models);
  EXPECT_EQ(circuitRuleMessages(fpga.report), std::vector<std::string>{});
  // The shared list still holds the two 74LS05 in the one-clock wiring, and no model key of the
  // pack covers them. Any other part without a model fails here, which shows that the replacement
  // circuits are made of parts the pack has.
  for (const auto& part : fpga.report.unmappedParts) EXPECT_EQ(part.value, "74LS05") << part.reference;
}

// The last argument names each case by its circuit in place of a number, so one circuit can be
// picked with a test filter.
INSTANTIATE_TEST_SUITE_P(Circuits, BuiltInSchematicModels, testing::ValuesIn(boardAndFPGAWirings()),
                         [](const auto& info) { return info.param.name; });

// The counters wired for one clock, turned into Verilog with the pack's
// models, count under iverilog as drawn: the models' pins are the chips'.
TEST_F(BuiltInCoresRealTools, CountersWiredForOneClockCountAsDrawn) {
  // Each text is the middle of a testbench: the wrapper further down declares i and errors and
  // prints the verdict. The two-bit counter is compared with i % 4, so the fifth clock expects 1,
  // and the decade counter with i % 10, so the 25th expects 5. Its reset is low at time 0 and
  // released at 1, which gives the count a known start.
  const std::map<std::string, std::string> benches = {
      {"RippleCounterOf7474s", R"(
  reg CLK = 0, RESET_N = 0;
  wire Q0, Q1;
  fpga dut(.CLK(CLK), .RESET_N(RESET_N), .Q0(Q0), .Q1(Q1));
  initial begin
    #1 RESET_N = 1;
    for (i = 1; i <= 9; i = i + 1) begin
      #1 CLK = 1; #1 CLK = 0;
      if ({Q1, Q0} !== i % 4) errors = errors + 1;
    end
  end)"},
      {"DecadeCounterClearedByAGate", R"(
  reg CLK = 0, CLR_N = 0;
  wire QA, QB, QC, QD;
  fpga dut(.CLK(CLK), .CLR_N(CLR_N), .QA(QA), .QB(QB), .QC(QC), .QD(QD));
  initial begin
    #1 CLR_N = 1;
    for (i = 1; i <= 25; i = i + 1) begin
      #1 CLK = 1; #1 CLK = 0;
      if ({QD, QC, QB, QA} !== i % 10) errors = errors + 1;
    end
  end)"},
      // The flip-flop takes the divider's Q14, high from the 8192nd
      // falling edge on, at the next rising edge.
      {"DividerClocksAFlipFlop", R"(
  reg CLK = 0;
  wire OUT;
  fpga dut(.CLK(CLK), .OUT(OUT));
  initial begin
    for (i = 1; i <= 8200; i = i + 1) begin
      #1 CLK = 1;
      if (OUT !== (i > 8192)) errors = errors + 1;
      #1 CLK = 0;
    end
  end)"}};
  const auto cores = builtInCores();
  const auto models = CoreLibrary::schematicModels(cores);
  // All the ttl_ models are written once before the loop, since the paths stay the same while
  // fpga.v and tb.v are replaced for each circuit.
  std::vector<std::string> sources;
  for (const auto& core : cores)
    if (core.id().starts_with("ttl_")) std::ranges::copy(writeSources(core, scratch->path(), "rtl/"), std::back_inserter(sources));
  for (const auto& circuit : boardAndFPGAWirings()) {
    // Circuits are matched by their exact name and those without a bench are passed over, so
    // renaming a circuit above means renaming its key here as well.
    const auto bench = benches.find(circuit.name);
    if (bench == benches.end()) continue;
    const auto fpga = SchematicToVerilog::generate("fpga", drawnSchematic(circuit.parts, circuit.forOneClock), models);
    ASSERT_TRUE(writeFileAtomically(scratch->path() / "fpga.v", fpga.verilog));
    // The verdict is its own initial block at 100,000 time units. The longest bench takes 8,200
    // clocks of two units, 16,400 in all, so the counting is long over by then. A longer bench
    // would need a later verdict.
    ASSERT_TRUE(writeFileAtomically(scratch->path() / "tb.v", "`timescale 1ns / 1ps\nmodule tb;\n  integer i, errors = 0;" +
                                                                 bench->second +
                                                                 "\n  initial #100000 if (errors == 0) $display(\"PASS\"); "
                                                                 "else $display(\"FAIL: %0d\", errors);\nendmodule\n"));
    // With -s, tb is the only root. Otherwise iverilog would also make a root of every model that
    // this circuit does not use.
    std::vector<std::string> arguments{"-s", "tb", "-o", "counter.vvp", "fpga.v", "tb.v"};
    arguments.insert(arguments.end(), sources.begin(), sources.end());
    const auto compile = test::runTool("iverilog", arguments, scratch->path());
    ASSERT_EQ(compile.status, 0) << circuit.name << "\n" << compile.text << fpga.verilog;
    const auto run = test::runTool("vvp", {"-n", "counter.vvp"}, scratch->path());
    EXPECT_NE(run.text.find("PASS"), std::string::npos) << circuit.name << "\n" << run.text << fpga.verilog;
  }
}

}  // namespace
}  // namespace quarnel
