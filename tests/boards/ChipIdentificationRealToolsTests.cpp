/*
 * Runs openFPGALoader and openocd for real and checks that ChipIdentification reads what they
 * print, with its own probe arguments for openFPGALoader. The chain tests start a
 * SimulatedJTAGServer on a local port, hand that port to the tool, and pass the tool's exit status
 * and output through a parser and detectionResult. The server object has to outlive the run, since
 * the tool connects to it while the test waits. The simulated chips come from the shared device
 * database, so the expected IDCODEs depend on its entries.
 */
#include "boards/ChipIdentification.hpp"
#include "common/TestSupport.hpp"
#include "jtag/simulated/SimulatedJTAGServer.hpp"

#include <gtest/gtest.h>


namespace quarnel {
namespace {

// Wraps an argument in single quotes for a POSIX shell. A single quote can't be escaped inside
// them, so each one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string quoted(const std::string& arg) {
  std::string text = "'";
  for (char c : arg) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

// The program name goes in bare and the arguments are quoted, so the spaces in openocd's -c
// commands survive the shell. A tool that hangs is ended after 30 seconds with a non-zero status,
// which detectionResult reports as a failure.
test::ShellRun run(const std::string& program, const std::vector<std::string>& args) {
  std::string command = "timeout 30 " + program;
  for (const auto& arg : args) command += " " + quoted(arg);
  return test::runShell(command);
}

// Both names must be in the shared database, since the entry is dereferenced straight after the
// check. EXPECT is used because gtest's ASSERT macros don't compile in a function that returns a
// value.
SimulatedTAP tapOf(std::string_view family, std::string_view device) {
  const auto& database = DeviceDatabase::shared();
  EXPECT_TRUE(database);
  const auto* entry = database->deviceWithID(family, device);
  EXPECT_NE(entry, nullptr) << family << "/" << device;
  return SimulatedTAP::fromDevice(*entry);
}

// None of these boards sets an IDCODE, so an exact match has to go through the device database.
// The two xilinx7 boards differ in the device, so the family alone can't decide between them.
BoardLibrary library() {
  const auto entry = [](std::string id, std::string family, std::string device) {
    BoardDefinition board;
    board.id = std::move(id);
    board.target.family = std::move(family);
    board.target.device = std::move(device);
    return BoardLibrary::Entry{board};
  };
  return {{entry("arty", "xilinx7", "XC7A35T"), entry("nexys", "xilinx7", "XC7A100T"),
           entry("ulx3s", "ecp5", "25k")},
          {}};
}

// openFPGALoader 0.10 scans the simulated chain through the xvc-client
// arguments of a network adapter; its table names the board.
TEST(ChipIdentificationRealTools, OpenFPGALoaderDetectsOverXVC) {
  QUARNEL_NEEDS_PROGRAMS("openFPGALoader");
  SimulatedJTAGServer server(SimulatedJTAGServer::Protocol::xvc, {tapOf("xilinx7", "XC7A35T")});
  const auto adapter = NetworkJTAGAdapter::fromAnnouncement("bench", "127.0.0.1", 80,
                                                            {{"xvc", std::to_string(server.port())}});
  const auto arguments = ChipIdentification::adapterProbeArguments(nullptr, *adapter);
  ASSERT_TRUE(arguments);
  const auto result = run("openFPGALoader", *arguments);
  const auto chips = ChipIdentification::detectionResult(result.status,
                                                         ChipIdentification::parseDetectTable(result.output),
                                                         result.output);
  ASSERT_TRUE(chips) << result.output;
  ASSERT_EQ(chips->size(), 1u) << result.output;
  EXPECT_EQ(chips->front().idcode, 0x0362D093u);
  const auto database = DeviceDatabase::shared();
  // nexys comes before arty among the candidates and shares its family, so the result rests on the
  // IDCODE and not on the order.
  EXPECT_EQ(ChipIdentification::boardsMatching(*chips, {"ulx3s", "nexys", "arty"}, library(), &*database),
            ChipIdentification::Outcome{ChipIdentification::Outcome::Identified{"arty"}});
}

// A run that cannot reach its adapter is a failure, not "no chip".
TEST(ChipIdentificationRealTools, OpenFPGALoaderWithoutItsAdapterFails) {
  QUARNEL_NEEDS_PROGRAMS("openFPGALoader");
  // The temporary server is destroyed at the end of its statement, so its port is released again
  // before the tool tries to connect to it.
  std::uint16_t closedPort = 0;
  { closedPort = SimulatedJTAGServer(SimulatedJTAGServer::Protocol::xvc, {}).port(); }
  const auto adapter = NetworkJTAGAdapter::fromAnnouncement("bench", "127.0.0.1", 80,
                                                            {{"xvc", std::to_string(closedPort)}});
  const auto result = run("openFPGALoader", *ChipIdentification::adapterProbeArguments(nullptr, *adapter));
  const auto chips = ChipIdentification::detectionResult(result.status,
                                                         ChipIdentification::parseDetectTable(result.output),
                                                         result.output);
  ASSERT_FALSE(chips) << result.output;
  EXPECT_NE(chips.error().exitStatus, 0);
}

// The dialect read from the installed tool's help gives a serial option
// its parser accepts; the run then fails only for want of a cable.
TEST(ChipIdentificationRealTools, SerialOptionPassesTheInstalledParser) {
  QUARNEL_NEEDS_PROGRAMS("openFPGALoader");
  const auto dialect = OpenFPGALoaderDialect::fromHelp(run("openFPGALoader", {"--help"}).output);
  ProgrammerSettings settings;
  settings.tool = "openFPGALoader";
  settings.cable = "ft2232";
  USBDevice device;
  device.serial = "ABC";
  const auto result = run("openFPGALoader", ChipIdentification::probeArguments(&settings, &device, dialect));
  EXPECT_FALSE(result.output.contains("Error parsing options")) << result.output;
  EXPECT_TRUE(result.output.contains("unable to open ftdi device")) << result.output;
  // The chip list is passed in empty, so the exit status alone has to make this a failure.
  EXPECT_FALSE(ChipIdentification::detectionResult(result.status, {}, result.output));
}

// openocd 0.12 examines the chain over remote_bitbang and prints one
// "JTAG tap:" line per device.
TEST(ChipIdentificationRealTools, OpenOCDReportsTheChainOverRemoteBitbang) {
  QUARNEL_NEEDS_PROGRAMS("openocd");
  // The IDCODEs are listed in chain order, so the case with two devices also checks that the
  // parser keeps the order of the taps.
  struct Case {
    std::vector<SimulatedTAP> chain;
    std::vector<std::uint32_t> idcodes;
  };
  const Case cases[] = {
      {{tapOf("ecp5", "25k")}, {0x41111043}},
      {{tapOf("xilinx7", "XC7A35T"), tapOf("ecp5", "25k")}, {0x0362D093, 0x41111043}},
  };
  for (const auto& c : cases) {
    SimulatedJTAGServer server(SimulatedJTAGServer::Protocol::remoteBitbang, c.chain);
    // openocd 0.12 wants a host name here, not 127.0.0.1.
    const auto result = run("openocd", {"-c", "adapter driver remote_bitbang", "-c", "remote_bitbang host localhost",
                                        "-c", "remote_bitbang port " + std::to_string(server.port()), "-c",
                                        "transport select jtag", "-c", "gdb_port disabled", "-c",
                                        "tcl_port disabled", "-c", "telnet_port disabled", "-c", "init", "-c",
                                        "shutdown"});
    const auto read = ChipIdentification::detectionResult(result.status, ChipIdentification::parseScanOutput(result.output),
                                                          result.output);
    ASSERT_TRUE(read) << result.output;
    const auto& chips = *read;
    std::vector<std::uint32_t> idcodes;
    for (const auto& chip : chips) idcodes.push_back(chip.idcode);
    EXPECT_EQ(idcodes, c.idcodes) << result.output;
    // The EXPECT above doesn't stop the test, so an empty list can still get here and must not be
    // indexed.
    if (!chips.empty()) {
      EXPECT_EQ(chips[0].index, 0);
    }
  }
}

}  // namespace
}  // namespace quarnel
