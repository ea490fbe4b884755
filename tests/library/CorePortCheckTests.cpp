/*
 * Checks that a core's manifest agrees with its Verilog, and that a pack's cores can live side by
 * side. The first two tests build a manifest in memory, parse a module from text and pass both to
 * checkPorts, which gives nothing on agreement and otherwise one failure. The last test builds
 * whole packs as maps from path to file text and loads them with loadPackCores, which either gives
 * the cores in order or refuses the pack.
 */
#include "library/CoreLibrary.hpp"
#include "library/LibraryCore.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using LibraryCoreFailure = LibraryCore::Failure;
using PI = LibraryCore::PortIssue;
using D = CoreManifest::Port::Direction;

// Sets just the id and the ports. The id "c" comes back as the first field of the failures
// expected below.
CoreManifest manifest(std::vector<CoreManifest::Port> ports) {
  CoreManifest m;
  m.id = "c";
  m.ports = std::move(ports);
  return m;
}

// The expectation alone wouldn't stop the helper, so at(0) throws when no module was parsed
// instead of reading past the end.
VerilogStructure::Module module(const std::string& text) {
  auto structure = VerilogStructure::parseText(std::string_view(text));
  EXPECT_EQ(structure.modules.size(), 1u) << text;
  return structure.modules.at(0);
}

TEST(CorePortCheck, PortsAgainstTheModule) {
  struct Case {
    std::vector<CoreManifest::Port> ports;
    std::string verilog;
    std::optional<LibraryCoreFailure> expected;
  };
  // data8 declares 8 bits; clk declares no width and is compared as one bit.
  const CoreManifest::Port data8{"data", D::in, 8, {}};
  const CoreManifest::Port clk{"clk", D::in, {}, {}};
  // Issues give the manifest's side first: Width{8, 1} is 8 declared against 1 in the module. Both
  // [7:0] and [0:7] count as 8 bits. A port listed without a direction has none to compare, hence
  // the nullopt. A module port the manifest lacks is Undeclared, except when it stands inside an
  // `ifdef. The last range spans 18446744073709551615 bits, more than a signed 64-bit number
  // holds, and must pass without a width issue.
  const std::vector<Case> cases = {
      {{data8}, "module c(input [7:0] data); endmodule", std::nullopt},
      {{data8}, "module c(input [0:7] data); endmodule", std::nullopt},
      {{data8}, "module c(input data); endmodule", LibraryCoreFailure{LibraryCoreFailure::Port{"c", "data", {PI::Width{8, 1}}}}},
      {{clk}, "module c(input [3:0] clk); endmodule", LibraryCoreFailure{LibraryCoreFailure::Port{"c", "clk", {PI::Width{1, 4}}}}},
      {{clk}, "module c(input clk); endmodule", std::nullopt},
      {{data8}, "module c #(parameter W = 8) (input [W-1:0] data); endmodule", std::nullopt},
      {{{"q", D::out, {}, {}}}, "module c(inout q); endmodule", LibraryCoreFailure{LibraryCoreFailure::Port{"c", "q", {PI::Direction{D::out, D::inout}}}}},
      {{clk}, "module c(clk); endmodule", LibraryCoreFailure{LibraryCoreFailure::Port{"c", "clk", {PI::Direction{D::in, std::nullopt}}}}},
      {{clk}, "module c(input clk, output q); endmodule", LibraryCoreFailure{LibraryCoreFailure::Port{"c", "q", {PI::Undeclared{}}}}},
      {{clk}, "module c(input clk\n`ifdef DEBUG\n, output dbg\n`endif\n); endmodule", std::nullopt},
      {{clk}, "module c(input [9223372036854775807:-9223372036854775807] clk); endmodule", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto m = module(c.verilog);
    EXPECT_EQ(LibraryCore::checkPorts(manifest(c.ports), m), c.expected) << c.verilog;
  }
}

TEST(CorePortCheck, ParametersAndSchematicPackage) {
  auto m = manifest({{"clk", D::in, {}, {}}, {"q", D::out, {}, {}}});
  // N has the same default on both sides. W differs, but the module's default is a name that can't
  // be worked out, so the 99 isn't held against it.
  m.parameters = std::vector<CoreManifest::Parameter>{{"N", 3, {}}, {"W", 99, {}}};
  const auto rtl = module("module c #(parameter N = 3, parameter W = UNKNOWN_WIDTH) (input clk, output q); endmodule");
  EXPECT_EQ(LibraryCore::checkPorts(m, rtl), std::nullopt);
  m.parameters->push_back({"MISSING", {}, {}});
  EXPECT_EQ(LibraryCore::checkPorts(m, rtl),
            (LibraryCoreFailure{LibraryCoreFailure::Parameter{"c", "MISSING", {LibraryCore::ParameterIssue::NotInRTL{}}}}));
  // Takes the unmatched parameter out again, so that the schematic cases below start from a
  // manifest that passes.
  m.parameters->pop_back();

  // Every signal named here is a port of the module. Part numbers are given in the generic form,
  // such as 74x00 or 4011.
  m.schematic = CoreManifest::SchematicPackage{{"74x00", "4011"}, {{"1", "clk"}, {"3", "q"}}, {{"clk"}}, {}, {}};
  EXPECT_EQ(LibraryCore::checkPorts(m, rtl), std::nullopt);
  // A number with a maker's prefix or a logic family in it is refused, and the failure carries the
  // part as written.
  for (std::string part : {"SN74LS00N", "74LS00"}) {
    auto bad = m;
    bad.schematic->parts = {part};
    EXPECT_EQ(LibraryCore::checkPorts(bad, rtl), (LibraryCoreFailure{LibraryCoreFailure::Schematic{"c", "", part}}));
  }
  auto pins = m;
  // Both pins name signals the module lacks. Pin 10 is reported because pins are taken in text
  // order, where "10" comes before "9".
  pins.schematic->pins = {{"9", "nope"}, {"10", "other"}};
  EXPECT_EQ(LibraryCore::checkPorts(pins, rtl), (LibraryCoreFailure{LibraryCoreFailure::Schematic{"c", "10", "other"}}));
  auto clocks = m;
  // The pin field of the failure stays empty, since this signal is listed without a pin.
  clocks.schematic->asyncInputs = std::vector<std::string>{"clr"};
  EXPECT_EQ(LibraryCore::checkPorts(clocks, rtl), (LibraryCoreFailure{LibraryCoreFailure::Schematic{"c", "", "clr"}}));
  auto oneShot = m;
  // The one-shot's parameter has to be one of the core's parameters, here N and W, so "T" fails.
  oneShot.schematic->oneShot = CoreManifest::SchematicPackage::OneShot{"T", "15", {"14", "15"}, {}, {}, 40};
  EXPECT_EQ(LibraryCore::checkPorts(oneShot, rtl), (LibraryCoreFailure{LibraryCoreFailure::Schematic{"c", "", "T"}}));
}

// extra is put straight after the last member and must bring its own leading comma.
std::string coreManifest(const std::string& id, const std::string& extra) {
  return R"({"schema": 1, "id": ")" + id + R"(", "version": "1", "name": "n", "description": "d",
    "licence": "MIT", "top": ")" + id + R"(", "ports": [])" + extra + "}";
}

// Each core gets a module named after it and one named fifo, so two cores from here always share a
// module name.
Pack packOf(const std::vector<std::pair<std::string, std::string>>& cores) {
  Pack pack;
  pack.manifest.id = "p";
  for (const auto& [id, extra] : cores) {
    pack.contents["cores/" + id + "/core.json"] = coreManifest(id, extra);
    pack.contents["cores/" + id + "/rtl/" + id + ".v"] = "module " + id + "; endmodule\nmodule fifo; endmodule\n";
    pack.contents["cores/" + id + "/tb/" + id + "_tb.v"] = "";
  }
  return pack;
}

TEST(CoreLibrary, LoadPackCoresOrdersAndRefusesSharedModules) {
  Pack empty;
  EXPECT_EQ(CoreLibrary::loadPackCores(empty)->size(), 0u);

  auto single = packOf({{"b", ""}});
  // Neither path is a manifest: one merely contains "core.json" in a source's name, the other lies
  // in a cores folder that isn't at the pack's root. Reading the second as JSON would fail the
  // load.
  single.contents["cores/b/rtl/core.json.v"] = "module inner; endmodule";
  single.contents["docs/cores/x/core.json"] = "not a core";
  ASSERT_TRUE(CoreLibrary::loadPackCores(single));

  // The failure lists the sharing cores in id order, although the pack below names b first.
  const LibraryCoreFailure duplicate{LibraryCoreFailure::DuplicateModule{"fifo", {"a", "b"}}};
  EXPECT_EQ(CoreLibrary::loadPackCores(packOf({{"b", ""}, {"a", ""}})).error(), duplicate);
  // A variant may share modules with its base when their families don't overlap, as with ecp5 and
  // ice40, because no one device then needs both.
  auto variants = CoreLibrary::loadPackCores(packOf(
      {{"b", R"(, "variantOf": "a", "requiresFamilies": ["ecp5"])"}, {"a", R"(, "requiresFamilies": ["ice40"])"}}));
  ASSERT_TRUE(variants) << variants.error().message();
  ASSERT_EQ(variants->size(), 2u);
  EXPECT_EQ((*variants)[0].id(), "a");
  // Without requiresFamilies a has no limit, so it overlaps with the ecp5 of b and the shared fifo
  // is refused again.
  EXPECT_EQ(CoreLibrary::loadPackCores(packOf({{"b", R"(, "variantOf": "a", "requiresFamilies": ["ecp5"])"}, {"a", ""}}))
                .error(),
            duplicate);
  EXPECT_EQ(CoreLibrary::loadPackCores(packOf({{"b", R"(, "variantOf": "a", "requiresFamilies": ["ice40"])"},
                                               {"a", R"(, "requiresFamilies": ["ice40"])"}}))
                .error(),
            duplicate);

  // One unreadable manifest refuses the whole pack, even though core a is in order.
  auto broken = packOf({{"a", R"(, "requiresFamilies": ["ice40"])"}});
  broken.contents["cores/z/core.json"] = "{";
  EXPECT_TRUE(std::holds_alternative<LibraryCoreFailure::Invalid>(CoreLibrary::loadPackCores(broken).error().reason));
}

}  // namespace
}  // namespace quarnel
