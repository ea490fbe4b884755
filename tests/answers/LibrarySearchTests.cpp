/*
 * Checks three answers about library cores: the ordered and capped search, the summary given when
 * cores are added, and the full detail of one core. The tests build their cores in memory through
 * a shared helper, whose callback changes just the manifest fields a case is about. Source files
 * are put on a core afterwards, and the expected paths and testbench names show how the answers
 * sort them by folder and extension. No test reads a library from disk.
 */
#include "answers/AddCoreSummary.hpp"
#include "answers/LibraryCoreDetail.hpp"
#include "answers/LibrarySearch.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// The change runs last, so it can replace any of the defaults set before it. An empty
// std::function throws when called, hence the test before the call.
LibraryCore searchCore(std::string id, std::function<void(CoreManifest&)> change = {}) {
  LibraryCore core;
  core.manifest.id = id;
  core.manifest.name = "Core " + id;
  core.manifest.version = "1.0";
  core.manifest.licence = "MIT";
  core.packID = "acme";
  // The three ports cover the forms of a width: absent, 8 and 1. In a search result only the 8
  // brings a range, "out [7:0] data"; an absent width and a width of 1 both print the bare name.
  core.manifest.ports = {{"clk", CoreManifest::Port::Direction::in, std::nullopt, std::nullopt},
                         {"data", CoreManifest::Port::Direction::out, 8, std::nullopt},
                         {"one", CoreManifest::Port::Direction::inout, 1, std::nullopt}};
  if (change) change(core.manifest);
  return core;
}

std::vector<std::string> resultIDs(const AgentSummary::LibrarySearch& search) {
  std::vector<std::string> ids;
  for (const auto& core : search.cores) ids.push_back(core.id);
  return ids;
}

TEST(LibrarySearchAnswer, OrdersForTheFamilyBeforeTheCap) {
  // For ice40 and UP5K the order is: tested on the family, then unrestricted, then ruled out by a
  // required family or device. a_ecp5 has a passing ice40 result but still falls behind b_plain,
  // because its manifest requires ecp5. The two that are ruled out keep their library order.
  const std::vector<LibraryCore> cores = {
      searchCore("a_ecp5", [](CoreManifest& m) {
        m.requiresFamilies = std::vector<std::string>{"ecp5"};
        m.families = std::map<std::string, CoreManifest::FamilyResult>{{"ice40", {true, "up5k", {}, 50.5}}};
      }),
      searchCore("b_plain", [](CoreManifest& m) { m.parameters = std::vector<CoreManifest::Parameter>{}; }),
      searchCore("c_tested", [](CoreManifest& m) {
        m.families = std::map<std::string, CoreManifest::FamilyResult>{{"ice40", {true, {}, {}, {}}}};
        m.licence = " GPL-3.0-or-later ";
        m.simulationOnly = false;
      }),
      searchCore("d_device", [](CoreManifest& m) { m.requiresDevices = std::vector<std::string>{"hx8k"}; }),
  };
  const auto answer = AgentSummary::librarySearch(cores, "core", "ice40", "UP5K", {{"b_plain", "0.9"}});
  EXPECT_EQ(resultIDs(answer), (std::vector<std::string>{"c_tested", "b_plain", "a_ecp5", "d_device"}));
  // The licence is given back with its surrounding spaces, which don't stop it from being
  // recognised as strong copyleft.
  EXPECT_EQ(answer.cores[0].licence, " GPL-3.0-or-later ");
  EXPECT_EQ(answer.cores[0].licenceKind, "strongCopyleft");
  // A flag that is false is left out, and so is an empty parameter list below, so the answer
  // carries only what says something.
  EXPECT_EQ(answer.cores[0].simulationOnly, std::nullopt);
  EXPECT_EQ(answer.cores[1].inProject, "0.9");
  EXPECT_EQ(answer.cores[1].parameters, std::nullopt);
  EXPECT_EQ(answer.cores[2].measured, (AgentSummary::CoreMeasurementResult{"ice40", true, "up5k", {}, 50.5}));
  EXPECT_EQ(answer.cores[2].ports, (std::vector<std::string>{"in clk", "out [7:0] data", "inout one"}));
  EXPECT_EQ(answer.query, "core");

  // Without the device the device list isn't consulted; without a family
  // the library's order stays and nothing is measured.
  EXPECT_EQ(resultIDs(AgentSummary::librarySearch(cores, std::nullopt, "ice40", std::nullopt, {})),
            (std::vector<std::string>{"c_tested", "b_plain", "d_device", "a_ecp5"}));
  const auto plain = AgentSummary::librarySearch(cores, "", std::nullopt, std::nullopt, {});
  EXPECT_EQ(resultIDs(plain), (std::vector<std::string>{"a_ecp5", "b_plain", "c_tested", "d_device"}));
  EXPECT_EQ(plain.query, std::nullopt);
  EXPECT_EQ(plain.cores[0].measured, std::nullopt);
  // What a core requires is reported even when the search names no family.
  EXPECT_EQ(plain.cores[0].requiresFamilies, std::vector<std::string>{"ecp5"});
}

TEST(LibrarySearchAnswer, CapsAtTwenty) {
  // The two sizes sit on either side of the cap. With 20 cores moreCores is empty, not zero; with
  // 21 it is 1.
  for (const int count : {20, 21}) {
    std::vector<LibraryCore> cores;
    for (int i = 0; i < count; ++i) cores.push_back(searchCore("c" + std::to_string(100 + i)));
    const auto answer = AgentSummary::librarySearch(cores, "  ", std::nullopt, std::nullopt, {});
    EXPECT_EQ(answer.cores.size(), 20u);
    EXPECT_EQ(answer.moreCores, count == 21 ? std::optional<std::int64_t>(1) : std::nullopt);
    EXPECT_EQ(answer.query, "  ");
    const auto json = encodeJson(answer);
    // The answer has to survive encoding and decoding unchanged, so fields left out of the JSON
    // must come back as empty.
    EXPECT_EQ(decodeJson<AgentSummary::LibrarySearch>(json), answer);
  }
}

TEST(AddCoreAnswer, LicenceOfTheCoreAndTestbenchesOfTheRecordedVersions) {
  CoreLibrary library;
  auto tx = searchCore("uart_tx");
  // Only Verilog and SystemVerilog files under tb/ count as testbenches, named without folder and
  // extension: tb/more/b_tb.sv gives b_tb, while data.hex and the rtl file give nothing.
  tx.files = {{"tb/uart_tx_tb.v", ""}, {"tb/data.hex", ""}, {"tb/more/b_tb.sv", ""}, {"rtl/uart_tx.v", ""}};
  auto crc = searchCore("crc");
  crc.files = {{"tb/crc_tb.v", ""}};
  library.cores = {crc, tx};
  // Testbenches are looked up here by id and version. The entries "old" 0.1 and uart_tx 9 have no
  // match, so they add none and don't fail.
  library.versions = {{"crc", {crc}}, {"uart_tx", {tx}}};
  const std::vector<CoreEntry> entries = {{"crc", "acme", "1.0", "ISC"}, {"old", "acme", "0.1", "MIT"},
                                          {"uart_tx", "acme", "1.0", "MIT"}, {"uart_tx", "acme", "9", "GPL-2.0"}};
  const auto summary =
      AgentSummary::addCoreSummary("uart_tx", "1.0", entries, {"z.v", "a.v"}, "uart_tx u (...);\n", library);
  // Two entries have the id uart_tx; the licence is that of the later one, GPL-2.0.
  EXPECT_EQ(summary.licence, "GPL-2.0");
  EXPECT_EQ(summary.added, (std::vector<std::string>{"crc 1.0 (ISC)", "old 0.1 (MIT)", "uart_tx 1.0 (MIT)",
                                                     "uart_tx 9 (GPL-2.0)"}));
  // Cores follow the order of the entries, crc first, but within uart_tx b_tb comes before
  // uart_tx_tb although the files were listed the other way round.
  EXPECT_EQ(summary.testbenches, (std::vector<std::string>{"crc_tb", "b_tb", "uart_tx_tb"}));
  EXPECT_EQ(summary.files, (std::vector<std::string>{"z.v", "a.v"}));
  EXPECT_EQ(AgentSummary::addCoreSummary("x", "1", {}, {}, "", library).licence, "");
}

TEST(LibraryCoreDetailAnswer, FilesOfTheClosureTestbenchesAndNote) {
  auto tx = searchCore("uart_tx", [](CoreManifest& m) {
    // crc depends on uart_tx in turn, so collecting the dependencies has to stop at a core already
    // seen. "gone" isn't in the library and is passed over.
    m.dependencies = std::vector<std::string>{"crc", "gone"};
    m.families = std::map<std::string, CoreManifest::FamilyResult>{{"ice40", {}}, {"ecp5", {}}, {"gowin", {}}};
    m.upstream = CoreManifest::Upstream{"https://example.com/uart", "abc123"};
  });
  tx.files = {{"rtl/uart_tx.v", ""}, {"tb/uart_tx_tb.v", ""}, {"tb/data.hex", ""}, {"README.md", "# TX\n"},
              {"LICENSE", ""}, {"docs/x.txt", ""}};
  auto crc = searchCore("crc", [](CoreManifest& m) { m.dependencies = std::vector<std::string>{"uart_tx"}; });
  crc.files = {{"rtl/crc.v", ""}, {"tb/crc_tb.v", ""}};
  CoreLibrary library;
  library.cores = {crc, tx};
  const auto detail = AgentSummary::libraryCoreDetail(tx, library, std::nullopt, {});
  // Files under tb/ go to sim/lib/ and those under rtl/ to src/lib/, each in a folder named after
  // its core. README.md and LICENSE go with the sources, and docs/x.txt is left out. The list is
  // sorted by path.
  EXPECT_EQ(detail.files, (std::vector<std::string>{"sim/lib/crc/crc_tb.v", "sim/lib/uart_tx/data.hex",
                                                    "sim/lib/uart_tx/uart_tx_tb.v", "src/lib/crc/crc.v",
                                                    "src/lib/uart_tx/LICENSE", "src/lib/uart_tx/README.md",
                                                    "src/lib/uart_tx/uart_tx.v"}));
  // The files include those of crc, but the testbenches are the core's own, so crc_tb is absent.
  EXPECT_EQ(detail.testbenches, std::vector<std::string>{"uart_tx_tb"});
  // Here a port without a width is given as 1 bit wide.
  EXPECT_EQ(detail.ports[0], (AgentSummary::LibraryPortDetail{"clk", "in", 1, std::nullopt}));
  EXPECT_EQ(detail.ports[1].width, 8);
  EXPECT_EQ(detail.families.size(), 3u);
  // The families come from a std::map and so in alphabetical order, ecp5, gowin, ice40, whatever
  // order they were written in.
  EXPECT_EQ(detail.families[1].family, "gowin");
  EXPECT_EQ(detail.upstream, "https://example.com/uart @ abc123");
  EXPECT_EQ(detail.readme, "# TX\n");
  EXPECT_EQ(detail.note, "Add it with add_core, then instantiate it with your own edit tools; connect every port.");
  // The version passed in marks the core as already in the project, which swaps the advice to add
  // it for a warning not to.
  EXPECT_EQ(AgentSummary::libraryCoreDetail(crc, library, "0.9", {}).note,
            "Already in the project (version 0.9); instantiate it, don't add it again.");
  EXPECT_TRUE(AgentSummary::libraryCoreDetail(crc, library, "0.9", {}).families.empty());
}

}  // namespace
}  // namespace quarnel
