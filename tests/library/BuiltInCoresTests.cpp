// The library pack that ships with the application: it loads and checks,
// its manifests agree with what yosys reads from the sources, and every
// core's testbench passes under iverilog.

#include "library/CoreLibrary.hpp"
#include "schematic/KiCadNetlist.hpp"
#include "schematic/SchematicToVerilog.hpp"
#include "support/Files.hpp"
#include "support/ScratchFolder.hpp"

#include "common/TestSupport.hpp"
#include "generation/ToolRun.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <set>

namespace quarnel {
namespace {
namespace fs = std::filesystem;

const fs::path packFolder = fs::path(QUARNEL_SOURCE_RESOURCES) / "packs" / "quarnel.cores";

std::vector<LibraryCore> builtInCores() {
  auto pack = PackLoader::load(packFolder);
  EXPECT_TRUE(pack) << pack.error().message();
  if (!pack) return {};
  auto cores = CoreLibrary::loadPackCores(*pack);
  EXPECT_TRUE(cores) << cores.error().message();
  return cores.value_or(std::vector<LibraryCore>{});
}

const LibraryCore* find(const std::vector<LibraryCore>& cores, std::string_view id) {
  auto it = std::ranges::find(cores, id, &LibraryCore::id);
  return it == cores.end() ? nullptr : &*it;
}

// Writes the core's files into the folder and gives the paths of the
// Verilog sources under the prefix.
std::vector<std::string> writeSources(const LibraryCore& core, const fs::path& folder, std::string_view prefix) {
  std::vector<std::string> sources;
  for (const auto& [path, text] : core.files) {
    auto target = safeJoin(folder / core.id(), path);
    EXPECT_TRUE(target);
    if (!target) continue;
    fs::create_directories(target->parent_path());
    EXPECT_TRUE(writeFileAtomically(*target, text));
    if (path.starts_with(prefix) && (path.ends_with(".v") || path.ends_with(".sv"))) sources.push_back(target->string());
  }
  return sources;
}

TEST(BuiltInCores, PackLoadsWithItsCores) {
  const auto cores = builtInCores();
  std::vector<std::string> ids;
  for (const auto& core : cores) ids.push_back(core.id());
  EXPECT_EQ(ids, (std::vector<std::string>{"debouncer", "ttl_7400", "uart_rx", "uart_tx"}));
  for (const auto& core : cores) {
    EXPECT_EQ(core.packID, "quarnel.cores");
    for (const auto& dependency : core.manifest.dependencies.value_or(std::vector<std::string>{}))
      EXPECT_NE(find(cores, dependency), nullptr) << core.id() << " needs " << dependency;
  }
  ASSERT_NE(find(cores, "ttl_7400"), nullptr);
  EXPECT_TRUE(find(cores, "ttl_7400")->manifest.schematic);
}

class BuiltInCoresRealTools : public testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "iverilog", "vvp");
    auto made = ScratchFolder::make("cores");
    ASSERT_TRUE(made);
    scratch.emplace(std::move(*made));
  }
  std::optional<ScratchFolder> scratch;
};

TEST_F(BuiltInCoresRealTools, ManifestsAgreeWithYosys) {
  for (const auto& core : builtInCores()) {
    std::string script = "read_verilog";
    for (const auto& source : writeSources(core, scratch->path(), "rtl/")) {
      // The script splits at blanks and semicolons: a path holding one would change it.
      ASSERT_EQ(source.find_first_of(" \t\n;\"#"), std::string::npos) << source;
      script += " " + source;
    }
    script += "; proc; write_json " + core.id() + ".json";
    const auto run = test::runTool("yosys", {"-q", "-p", script}, scratch->path());
    ASSERT_EQ(run.status, 0) << run.text;
    auto json = parseJson(*readFile(scratch->path() / (core.id() + ".json")));
    ASSERT_TRUE(json);
    const Json& module = (*json)["modules"][core.manifest.top];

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
    if (module.contains("parameter_default_values"))
      for (const auto& [name, value] : module["parameter_default_values"].items())
        yosysParameters[name] = std::stoll(value.get<std::string>(), nullptr, 2);
    for (const auto& parameter : core.manifest.parameters.value_or(std::vector<CoreManifest::Parameter>{}))
      manifestParameters[parameter.name] = parameter.defaultValue.value_or(-1);
    EXPECT_EQ(manifestParameters, yosysParameters) << core.id();
  }
}

TEST_F(BuiltInCoresRealTools, EveryTestbenchPrintsPass) {
  const auto cores = builtInCores();
  for (const auto& core : cores) {
    std::vector<std::string> arguments = {"-o", core.id() + ".vvp"};
    for (const auto& id : core.manifest.dependencies.value_or(std::vector<std::string>{}))
      if (const auto* dependency = find(cores, id))
        std::ranges::copy(writeSources(*dependency, scratch->path(), "rtl/"), std::back_inserter(arguments));
    std::ranges::copy(writeSources(core, scratch->path(), ""), std::back_inserter(arguments));
    const auto compile = test::runTool("iverilog", arguments, scratch->path());
    ASSERT_EQ(compile.status, 0) << core.id() << "\n" << compile.text;
    const auto run = test::runTool("vvp", {"-n", core.id() + ".vvp"}, scratch->path());
    EXPECT_NE(run.text.find("PASS"), std::string::npos) << core.id() << "\n" << run.text;
  }
}

TEST_F(BuiltInCoresRealTools, InstantiationTextsElaborate) {
  for (const auto& core : builtInCores()) {
    std::string top = "module top;\n";
    for (const auto& port : core.manifest.ports)
      top += fmt::format("  wire [{}:0] {};\n", port.bits() - 1, port.name);
    top += core.instantiationText({}, {}, "  ") + "endmodule\n";
    ASSERT_TRUE(writeFileAtomically(scratch->path() / "top.v", top));
    std::string script = "read_verilog top.v";
    for (const auto& source : writeSources(core, scratch->path(), "rtl/")) script += " " + source;
    const auto run = test::runTool("yosys", {"-q", "-p", script + "; hierarchy -check -top top"}, scratch->path());
    EXPECT_EQ(run.status, 0) << core.id() << "\n" << top << run.text;
  }
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// A schematic's latch of two NAND gates, turned into Verilog with the
// 7400 model the pack offers, latches under iverilog and reads in yosys.
TEST_F(BuiltInCoresRealTools, SchematicLatchWithThe7400ModelSimulatesAndSynthesizes) {
  const auto models = CoreLibrary::schematicModels(builtInCores());
  ASSERT_TRUE(models.contains("74x00"));
  EXPECT_EQ(models.at("74x00").module, "ttl_7400");
  EXPECT_EQ(models.at("74x00").pins.at("3"), (SchematicPartModel::Port{"y1", SchematicPartModel::Direction::output}));
  const auto netlist = KiCadNetlist::parse(readFile(fs::path(QUARNEL_SOURCE_RESOURCES).parent_path() / "tests/schematic/fixtures/sr-latch.xml").value());
  ASSERT_TRUE(netlist);
  const auto result = SchematicToVerilog::generate("sr_latch", *netlist, models);
  ASSERT_TRUE(writeFileAtomically(scratch->path() / "sr_latch.v", result.verilog));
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
  const auto sources = writeSources(*find(builtInCores(), "ttl_7400"), scratch->path(), "rtl/");
  std::vector<std::string> arguments{"-o", "latch.vvp", "sr_latch.v", "tb.v"};
  arguments.insert(arguments.end(), sources.begin(), sources.end());
  const auto compile = test::runTool("iverilog", arguments, scratch->path());
  ASSERT_EQ(compile.status, 0) << compile.text << result.verilog;
  const auto run = test::runTool("vvp", {"-n", "latch.vvp"}, scratch->path());
  EXPECT_NE(run.text.find("PASS"), std::string::npos) << run.text;
  const auto yosys = test::runTool(
      "yosys", {"-q", "-p", "read_verilog sr_latch.v " + sources.front() + "; hierarchy -top sr_latch; proc"},
      scratch->path());
  EXPECT_EQ(yosys.status, 0) << yosys.text;
}

}  // namespace
}  // namespace quarnel
