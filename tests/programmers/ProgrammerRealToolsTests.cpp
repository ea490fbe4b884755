// The installed openFPGALoader and openocd with no board attached: every
// command line we generate must pass their parsers and fail only where the
// hardware is missing, and their real failures must come back coded.

#include "flow/RunHistory.hpp"
#include "common/TestSupport.hpp"
#include "programmers/ProgrammerController.hpp"
#include "tools/NoChildLeft.hpp"

#include <gtest/gtest.h>

#include <asio.hpp>

namespace quarnel {
namespace {

using Code = BuildDiagnostic::Code;

// The tests run the real programs, so the expected messages are the tools' own wording and depend
// on the installed builds.
class ProgrammerRealTools : public testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("openFPGALoader", "openocd");
    controller.resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
    file.project.name = "arty";
    file.project.target.family = "xilinx7";
    file.project.target.device = "xc7a35t";
    file.file.url = folder.path() / "arty.quarnel";
    // The file has to exist, because the controller refuses a missing bitstream before it starts a
    // tool.
    folder.write("build/top.bit", std::string(64, '\xff'));
  }
  void TearDown() override { test::expectNoChildLeft(); }

  // Runs one request and makes the checks that hold for every route: the log begins with the
  // reported program, neither parser complained, and the run was saved. If the controller refuses,
  // the test is marked as failed and an empty report is returned, so callers should use at() or
  // compare codes before indexing.
  BuildReport program(ProgrammerSettings settings, const USBDevice* device = nullptr,
                      const NetworkJTAGAdapter* adapter = nullptr) {
    file.project.programmer = std::move(settings);
    ProgrammerController::Request request;
    request.project = &file;
    request.bitstream = "build/top.bit";
    if (device) request.device = *device;
    if (adapter) request.adapter = *adapter;
    auto run = controller.run(request, {});
    EXPECT_TRUE(run) << run.error().message();
    if (!run) return {};
    const auto& report = run->reports.at(0);
    const auto log = folder.read(*report.logPath);
    EXPECT_TRUE(log.starts_with("$ " + report.commandLine.at(0) + " ")) << log;
    EXPECT_EQ(log.find("Error parsing options"), std::string::npos) << log;
    EXPECT_EQ(log.find("invalid command"), std::string::npos) << log;
    // A test may call this several times in the same folder, so the newest run has to be listed
    // first.
    EXPECT_EQ(RunHistory::forProgramming(folder.path()).loadRuns().at(0), *run);
    return report;
  }
  // Diagnostics without a code stay in the list as nullopt, so comparing against one code also
  // rules out additional uncoded errors.
  static std::vector<std::optional<Code>> codes(const BuildReport& report) {
    std::vector<std::optional<Code>> found;
    for (const auto& d : report.diagnostics) found.push_back(d.code);
    return found;
  }

  test::TempFolder folder;
  ProjectFile file;
  ProgrammerController controller;
};

TEST_F(ProgrammerRealTools, DialectOfTheInstalledTools) {
  const auto dialect = ProgrammerController::dialectOf("/usr/bin/openFPGALoader", "/usr/bin/openocd");
  EXPECT_EQ(dialect.openFPGALoader.serialOption, "--ftdi-serial");  // 0.10
  EXPECT_TRUE(dialect.openOCD.numberedPLDs);  // 0.12
  // VPIRouteIsRefusedBeforeOpenOCDStarts depends on this: with the driver present, that request
  // would not be refused for lack of it.
  EXPECT_FALSE(dialect.openOCD.hasJTAGVPI);   // Debian's build
}

TEST_F(ProgrammerRealTools, OpenFPGALoaderWithoutACable) {
  ProgrammerSettings ftdi{"openFPGALoader", {"-c", "ft2232"}};
  ftdi.cableIndex = 1;
  // The blank checks that the serial travels as one argument; split in two, it would leave a stray
  // word on the command line.
  ftdi.usbSerial = "FT 1";
  ftdi.frequencyHz = 1'000'000;
  auto report = program(ftdi);
  EXPECT_EQ(report.status, BuildReport::Status::failed);
  EXPECT_EQ(report.exitStatus, 1);
  EXPECT_EQ(codes(report), (std::vector<std::optional<Code>>{Code::programmerNotFound}))
      << "the cable that couldn't be claimed is the same failure";

  // Flash with offset and verify, and a detected device by bus and address.
  ftdi.target = ProgrammingTarget::flash;
  ftdi.flashOffset = 0x100000;
  ftdi.verify = true;
  USBDevice device{0x0403, 0x6010};
  // The bus number sits in the top byte, so this is bus 1.
  device.locationID = 1u << 24;
  device.address = 99;
  EXPECT_EQ(program(ftdi, &device).diagnostics.at(0).code, Code::programmerNotFound);

  // No detected device is passed here, so the run stays with openFPGALoader. With a DAPLink probe
  // attached to the request, the same settings lead to openocd, as a later test shows.
  auto dap = program({"openFPGALoader", {"-c", "cmsisdap"}});
  EXPECT_EQ(codes(dap), (std::vector<std::optional<Code>>{Code::programmerNotFound}));
  EXPECT_EQ(dap.diagnostics[0].message, "JTAG init failed with: No device found");
}

TEST_F(ProgrammerRealTools, OpenFPGALoaderToAClosedXVCPort) {
  asio::io_context io;
  // Port 0 lets the system pick a free port. Closing the acceptor leaves nothing listening there,
  // so the tool's connection is refused.
  asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
  const auto port = probe.local_endpoint().port();
  probe.close();
  const NetworkJTAGAdapter adapter{"jtag", "127.0.0.1", 80, port, std::nullopt, std::nullopt, false};
  // The settings name an ft2232 cable, but the adapter takes precedence: the failure is an
  // unreachable address, not a missing cable.
  auto report = program({"openFPGALoader", {"-c", "ft2232"}}, nullptr, &adapter);
  EXPECT_EQ(codes(report), (std::vector<std::optional<Code>>{Code::jtagAdapterUnreachable}));
  EXPECT_EQ(report.diagnostics[0].message, "Connection error");
}

TEST_F(ProgrammerRealTools, OpenOCDThroughACMSISDAPProbe) {
  USBDevice dap{0x0d28, 0x0204};
  dap.product = "DAPLink";
  // Blanks and braces have a meaning in Tcl, so this serial must be quoted for openocd to accept
  // the command.
  dap.serial = "0240 {x}";
  auto report = program({"openFPGALoader", {"-c", "cmsisdap"}}, &dap);
  EXPECT_EQ(report.commandLine.at(0).ends_with("openocd"), true);
  EXPECT_EQ(codes(report), (std::vector<std::optional<Code>>{Code::programmerNotFound}));
  EXPECT_EQ(report.diagnostics[0].message, "unable to find a matching CMSIS-DAP device");
}

// The adapter offers a VPI port and no XVC port, which leaves the jtag_vpi driver. The refusal is
// an error without a run, so this test calls the controller directly instead of the helper, which
// expects one.
TEST_F(ProgrammerRealTools, VPIRouteIsRefusedBeforeOpenOCDStarts) {
  const NetworkJTAGAdapter adapter{"jtag", "127.0.0.1", 80, std::nullopt, 5555, std::nullopt, false};
  file.project.programmer = ProgrammerSettings{"openFPGALoader", {}};
  ProgrammerController::Request request;
  request.project = &file;
  request.bitstream = "build/top.bit";
  request.adapter = adapter;
  auto run = controller.run(request, {});
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().message(), "The jtag_vpi driver this route needs is unsupported by the installed openocd.");
}

// The ftdi lines are accepted up to the missing device, and a path full of
// Tcl's special characters reaches openocd's pld load unchanged (shown with
// the dummy adapter, which lets openocd get that far).
TEST_F(ProgrammerRealTools, OpenOCDTakesEveryLineAndKeepsThePath) {
  // Blank, braces, backslash, quote, dollar, brackets and semicolon would each group, substitute
  // or end a command in Tcl if left unquoted.
  const std::string path = "odd {dir}/a b\\c\"d$e[f];.bit";
  const JTAGProbe ftdi{"ft2232", 0x0403, 0x6010, 0, 0x0008, 0x000b, 6000, false, {JTAGProbe::Driver::FTDI{}}};
  const auto dialect = ProgrammerController::dialectOf(std::nullopt, "/usr/bin/openocd").openOCD;
  const auto& xilinx = OpenOCD::programmingTargets().at("xilinx7");
  auto arguments =
      OpenOCD::programmingArguments(ftdi, "FT \"1\"", xilinx.configFile, xilinx.pldName, path, dialect);
  Collector output;
  auto result = Runner::run({"/usr/bin/openocd", arguments, folder.path(), {}, {}, std::chrono::seconds(30), {}},
                            output.handler());
  ASSERT_TRUE(result);
  // Both streams are joined, so the check doesn't depend on which one openocd writes its messages
  // to.
  const auto text = output.text(Runner::Stream::standardError) + output.text(Runner::Stream::standardOutput);
  EXPECT_NE(text.find("unable to open ftdi device with vid 0403, pid 6010, description '*', serial 'FT \"1\"'"),
            std::string::npos)
      << text;

  // Keep everything after the driver lines, with the dummy driver first.
  std::vector<std::string> dummy{"-c", "adapter driver dummy"};
  // The first eight entries are the ftdi driver's own. The offset must follow any change in how
  // many entries programmingArguments puts before the target's configuration.
  dummy.insert(dummy.end(), arguments.begin() + 8, arguments.end());
  Collector loaded;
  ASSERT_TRUE(Runner::run({"/usr/bin/openocd", dummy, folder.path(), {}, {}, std::chrono::seconds(30), {}},
                          loaded.handler()));
  const auto loadText = loaded.text(Runner::Stream::standardError) + loaded.text(Runner::Stream::standardOutput);
  // The file is missing on purpose: openocd's complaint repeats the path as it arrived, which
  // shows that the quoting changed nothing.
  EXPECT_NE(loadText.find("couldn't stat() " + path + ": No such file or directory"), std::string::npos) << loadText;
}

}  // namespace
}  // namespace quarnel
