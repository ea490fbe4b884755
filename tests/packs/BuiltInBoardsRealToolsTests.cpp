// The boards Quarnel ships: every pin exists in its package as fpga-icestorm's
// chip database lists it, and the check itself catches a pin that doesn't.
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// QUARNEL_SOURCE_RESOURCES is a macro set by the build, so the script runs from the source tree
// whatever the working directory is.
const fs::path script = fs::path(QUARNEL_SOURCE_RESOURCES) / "boards-source" / "check_pins.py";
const fs::path chipdb = "/usr/share/fpga-icestorm/chipdb";

// One table, chipdb-1k.txt, stands for the whole folder here; tables for other devices aren't
// looked for.
void needChipDatabase() {
  if (!fs::exists(chipdb / "chipdb-1k.txt"))
    QUARNEL_MISSING_TOOL("Not installed: the iCE40 chip database (Debian package fpga-icestorm-chipdb).");
}

TEST(BuiltInBoardsRealTools, ShippedPinsPassTheChipDatabaseCheck) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  needChipDatabase();
  // Without arguments the script picks the boards and database itself; the next test passes both
  // folders.
  const auto run = test::runShell("python3 " + script.string());
  EXPECT_EQ(run.status, 0) << run.output;
  // The counts are part of the expectation: a pin added to a shipped board changes its number here
  // too.
  EXPECT_NE(run.output.find("icestick.fpgaboard: 20 pins checked"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("icebreaker.fpgaboard: 39 pins checked"), std::string::npos) << run.output;
}

TEST(BuiltInBoardsRealTools, CheckNamesAMissingOrSharedPin) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  needChipDatabase();
  test::TempFolder folder;
  // Pins of a tq144 package run from 1 to 144, so 145 is just past the end. Pin 21 is used once by
  // a clock and once by a signal, so sharing has to be looked for across both lists.
  folder.write("boards/bad.fpgaboard", R"({"target": {"family": "ice40", "device": "hx1k", "package": "tq144"},
    "clocks": [{"name": "clk", "pin": "21", "frequencyMHz": 12}],
    "signals": [{"name": "led", "pin": "145"}, {"name": "other", "pin": "21"}]})");
  folder.write("boards/gowin.fpgaboard", R"({"target": {"family": "gowin", "device": "GW1N-9"}})");
  const auto run = test::runShell("python3 " + script.string() + " " + (folder.path() / "boards").string() + " " +
                                  chipdb.string());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("bad.fpgaboard: led is on pin 145, which the package doesn't have"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("bad.fpgaboard: clk and other share pin 21"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("gowin.fpgaboard: its family gowin has no chip database here"), std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace quarnel
