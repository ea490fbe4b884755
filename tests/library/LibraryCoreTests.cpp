/*
 * Loads one core out of an in-memory pack and checks what it holds, or which failure it gives.
 * Fixture starts with a pack whose uart core loads, and each failure case changes it before
 * calling failure. Since a changed pack may be wrong in more than one way, the expected failures
 * also pin the order in which load makes its checks.
 */
#include "library/CoreLibrary.hpp"
#include "library/LibraryCore.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace quarnel {
namespace {

using LibraryCoreFailure = LibraryCore::Failure;
using PI = LibraryCore::PortIssue;
using D = CoreManifest::Port::Direction;

// Arguments go into the JSON unescaped: extra brings its own leading comma, and a licence passed
// as "\\n" reaches the decoder as the JSON escape for a line break.
std::string manifestText(const std::string& id, const std::string& extra = "", const std::string& licence = "MIT") {
  return R"({"schema": 1, "id": ")" + id + R"(", "version": "1.0", "name": "Core", "description": "d",
    "licence": ")" + licence + R"(", "top": ")" + id + R"(", "ports": [{"name": "clk", "dir": "in"},
    {"name": "data", "dir": "out", "width": 8}], "parameters": [{"name": "N", "default": 4}])" + extra + "}";
}

// Matches manifestText in ports, widths and the default of N. Change the two together, or the
// unchanged fixture stops loading.
std::string rtl(const std::string& module) {
  return "module " + module + " #(parameter N = 4) (input clk, output [7:0] data);\nendmodule\n";
}

struct Fixture {
  Pack pack;
  Fixture() {
    pack.manifest = {1, "acme", "Acme", "2.0", PackType::library, {}, {}, {}};
    pack.contents["pack.json"] = "{}";
    add("uart");
  }
  // A manifest, a source and a testbench are what a core needs to load. The id is also the folder
  // name, and the two must agree.
  void add(const std::string& id, const std::string& extra = "") {
    pack.contents["cores/" + id + "/core.json"] = manifestText(id, extra);
    pack.contents["cores/" + id + "/rtl/" + id + ".v"] = rtl(id);
    pack.contents["cores/" + id + "/tb/" + id + "_tb.v"] = "module " + id + "_tb; endmodule\n";
  }
  // Creates the file when it is missing, so the same call adds or replaces one. Removing a file
  // takes an erase on pack.contents with the full path.
  std::string& file(const std::string& path) { return pack.contents["cores/uart/" + path]; }
  // Gives nothing when the core loads, which lets a case compare the failure directly.
  std::optional<LibraryCoreFailure> failure() const {
    auto core = LibraryCore::load("uart", "cores/uart/core.json", pack);
    return core ? std::nullopt : std::optional(core.error());
  }
};

TEST(LibraryCore, LoadsAWellFormedCore) {
  Fixture f;
  f.file("README.md") = "# UART";
  f.file("LICENSE.txt") = "MIT";
  f.file("rtl/defs.vh") = "`define X 1";
  // The extension counts in upper case too, and one file may hold several modules.
  f.file("rtl/helper.V") = "module helper; endmodule\nmodule another; endmodule\n";
  f.file("tb/sub/more_tb.sv") = "module more_tb; endmodule";
  auto core = LibraryCore::load("uart", "cores/uart/core.json", f.pack);
  ASSERT_TRUE(core) << core.error().message();
  EXPECT_EQ(core->packID, "acme");
  EXPECT_EQ(core->packVersion, "2.0");
  // Sorted by name across the files under rtl; the modules of the testbenches aren't among them.
  EXPECT_EQ(core->modules, (std::vector<std::string>{"another", "helper", "uart"}));
  EXPECT_EQ(core->readme(), "# UART");
  // Paths are relative to the core's folder and sorted. Include files are listed with the sources.
  EXPECT_EQ(core->rtlFiles(), (std::vector<std::string>{"rtl/defs.vh", "rtl/helper.V", "rtl/uart.v"}));
  EXPECT_EQ(core->testbenchFiles(), (std::vector<std::string>{"tb/sub/more_tb.sv", "tb/uart_tb.v"}));
  // The manifest is kept in decoded form and not among the files.
  EXPECT_FALSE(core->files.contains("core.json"));
}

TEST(LibraryCore, EachCheckGivesItsFailure) {
  struct Case {
    std::string name;
    // Runs on a fixture made for this case alone, so no change carries over to the next.
    std::function<void(Fixture&)> change;
    LibraryCoreFailure expected;
  };
  const std::string path = "cores/uart/core.json";
  // The first case lacks nearly all members, yet the answer is the schema: it is looked at before
  // the rest is decoded. Blank licences are those of spaces, tabs and no-break spaces; a line
  // break isn't trimmed but reported as a control character, even when it is the whole licence.
  // File checks go by exact names: readme.md and uart_TB.v fail although a proper testbench is
  // still there. The bytes ff fe are not UTF-8, so that source isn't text. DefaultValue{4, 5} puts
  // the manifest's value before the module's.
  const std::vector<Case> cases = {
      {"schema 2 before anything else", [](Fixture& f) { f.file("core.json") = R"({"schema": 2})"; },
       LibraryCoreFailure{LibraryCoreFailure::UnsupportedSchema{path, 2}}},
      {"missing manifest", [](Fixture& f) { f.pack.contents.erase("cores/uart/core.json"); },
       LibraryCoreFailure{LibraryCoreFailure::Invalid{path, ""}}},
      {"upper-case id", [](Fixture& f) { f.file("core.json") = manifestText("Uart"); }, LibraryCoreFailure{LibraryCoreFailure::IdMismatch{path}}},
      {"id of another folder", [](Fixture& f) { f.file("core.json") = manifestText("uart2"); }, LibraryCoreFailure{LibraryCoreFailure::IdMismatch{path}}},
      {"unsafe version",
       [](Fixture& f) {
         // The empty ports list doesn't match the fixture's module either. That InvalidVersion is
         // expected shows that the version is checked before the ports.
         f.file("core.json") = std::string(R"({"schema": 1, "id": "uart", "version": "../1", "name": "n",
           "description": "d", "licence": "MIT", "top": "uart", "ports": []})");
       },
       LibraryCoreFailure{LibraryCoreFailure::InvalidVersion{"uart", "../1"}}},
      {"blank licence", [](Fixture& f) { f.file("core.json") = manifestText("uart", "", "  \\t\u00a0"); },
       LibraryCoreFailure{LibraryCoreFailure::MissingLicence{"uart"}}},
      {"licence with a line break",
       [](Fixture& f) { f.file("core.json") = manifestText("uart", "", "MIT\\nmodule evil; endmodule"); },
       LibraryCoreFailure{LibraryCoreFailure::ControlCharacter{"uart", "licence"}}},
      {"licence of only a line break", [](Fixture& f) { f.file("core.json") = manifestText("uart", "", "\\n"); },
       LibraryCoreFailure{LibraryCoreFailure::ControlCharacter{"uart", "licence"}}},
      {"licence with a line separator", [](Fixture& f) { f.file("core.json") = manifestText("uart", "", "MIT\u2028x"); },
       LibraryCoreFailure{LibraryCoreFailure::ControlCharacter{"uart", "licence"}}},
      {"notes under rtl", [](Fixture& f) { f.file("rtl/notes.md") = ""; }, LibraryCoreFailure{LibraryCoreFailure::UnexpectedFile{"cores/uart/rtl/notes.md"}}},
      {"source outside rtl and tb", [](Fixture& f) { f.file("docs/a.v") = ""; }, LibraryCoreFailure{LibraryCoreFailure::UnexpectedFile{"cores/uart/docs/a.v"}}},
      {"lower-case readme", [](Fixture& f) { f.file("readme.md") = ""; }, LibraryCoreFailure{LibraryCoreFailure::UnexpectedFile{"cores/uart/readme.md"}}},
      {"dot-dot path", [](Fixture& f) { f.file("rtl/../../x.v") = ""; }, LibraryCoreFailure{LibraryCoreFailure::UnexpectedFile{"cores/uart/rtl/../../x.v"}}},
      {"backslash path", [](Fixture& f) { f.file("rtl/a\\b.v") = ""; }, LibraryCoreFailure{LibraryCoreFailure::UnexpectedFile{"cores/uart/rtl/a\\b.v"}}},
      {"binary source", [](Fixture& f) { f.file("rtl/bad.v") = "\xff\xfe"; }, LibraryCoreFailure{LibraryCoreFailure::NotText{"cores/uart/rtl/bad.v"}}},
      {"only an include file",
       [](Fixture& f) {
         // An include file alone doesn't count as RTL, so the source has to go and the .vh stay.
         f.pack.contents.erase("cores/uart/rtl/uart.v");
         f.file("rtl/defs.vh") = "";
       },
       LibraryCoreFailure{LibraryCoreFailure::NoRTL{"uart"}}},
      {"no testbench", [](Fixture& f) { f.pack.contents.erase("cores/uart/tb/uart_tb.v"); }, LibraryCoreFailure{LibraryCoreFailure::NoTestbench{"uart"}}},
      {"upper-case TB", [](Fixture& f) { f.file("tb/uart_TB.v") = ""; }, LibraryCoreFailure{LibraryCoreFailure::TestbenchName{"cores/uart/tb/uart_TB.v"}}},
      {"source without modules", [](Fixture& f) { f.file("rtl/uart.v") = "// nothing\n"; },
       LibraryCoreFailure{LibraryCoreFailure::TopNotFound{"uart", "uart"}}},
      {"port missing in RTL",
       [](Fixture& f) { f.file("rtl/uart.v") = "module uart #(parameter N = 4) (input clk); endmodule"; },
       LibraryCoreFailure{LibraryCoreFailure::Port{"uart", "data", {PI::NotInRTL{}}}}},
      {"parameter default differs",
       [](Fixture& f) { f.file("rtl/uart.v") = "module uart #(parameter N = 5) (input clk, output [7:0] data); endmodule"; },
       LibraryCoreFailure{LibraryCoreFailure::Parameter{"uart", "N", {LibraryCore::ParameterIssue::DefaultValue{4, 5}}}}},
  };
  for (const auto& c : cases) {
    Fixture f;
    c.change(f);
    auto failure = f.failure();
    // Ends the whole test when a case loads after all, because the lines below read the failure.
    ASSERT_TRUE(failure) << c.name;
    // Only the kind is compared for Invalid: its second field holds the reason, which the table
    // leaves empty.
    if (std::holds_alternative<LibraryCoreFailure::Invalid>(c.expected.reason))
      EXPECT_TRUE(std::holds_alternative<LibraryCoreFailure::Invalid>(failure->reason)) << c.name << ": " << failure->message();
    else
      EXPECT_EQ(*failure, c.expected) << c.name << ": " << failure->message();
  }
}

}  // namespace
}  // namespace quarnel
