// The library pack that ships with the application: it loads and checks,
// its manifests agree with what yosys reads from the sources, and every
// core's testbench passes under iverilog.

#include "library/CoreLibrary.hpp"
#include "support/Files.hpp"
#include "support/ScratchFolder.hpp"

#include "../generators/ToolRun.hpp"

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
    for (const char* tool : {"yosys", "iverilog", "vvp"})
      if (!fs::exists(std::string("/usr/bin/") + tool)) GTEST_SKIP() << tool << " is not installed";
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
