/*
 * Checks the text that OpenOCD builds for the openocd program: adapter commands for a probe,
 * command lines for a chain scan and for loading a bitstream, and the Tcl quoting and bit packing
 * beneath them. Expected values are written out word for word, so a changed order or spelling
 * fails a test. A Dialect read from openocd's version output chooses between command spellings.
 * One test starts the installed /usr/bin/openocd and so depends on the machine it runs on.
 */
#include "jtag/OpenOCD.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Args = std::vector<std::string>;

JTAGProbe ftdi() {
  // The numbers come back in the expected commands as vid_pid 0x0403 0x6010, channel 1,
  // layout_init 0x0008 0x000b and an adapter speed of 6000.
  return {"ft2232", 0x0403, 0x6010, 1, 0x0008, 0x000b, 6000, false, {JTAGProbe::Driver::FTDI{}}};
}

JTAGProbe cmsisDAP() {
  return {"cmsis-dap", 0x0d28, 0x0204, 0, 0, 0, 1000, false, {JTAGProbe::Driver::CMSISDAP{}}};
}

// A default Dialect gives the newest spelling. The one read from a plain 0.12.0 banner gives the
// older one, for example cmsis_dap_vid_pid instead of cmsis-dap vid_pid.
const OpenOCD::Dialect newest{};
const OpenOCD::Dialect debian012 = OpenOCD::dialectFromVersion("Open On-Chip Debugger 0.12.0\n");

TEST(OpenOCD, AdapterCommandsPinTheProbe) {
  const Args ftdiHead{"adapter driver ftdi", "ftdi vid_pid 0x0403 0x6010", "ftdi channel 1",
                      "ftdi layout_init 0x0008 0x000b"};
  // The head is taken by value, so each case extends its own copy and ftdiHead stays as it is.
  auto withTail = [](Args head, std::initializer_list<std::string> tail) {
    head.insert(head.end(), tail);
    return head;
  };
  struct Case {
    std::optional<std::string> location, serial;
    Args expected;
  };
  // A location that is present wins over the serial, even when it is empty. The serial counts only
  // without a location, and an empty serial adds no line. Special characters get a backslash, so
  // the semicolon in "1; shutdown" can't end the command.
  for (const auto& [location, serial, expected] : std::initializer_list<Case>{
           {"1-2.3", "FT1", withTail(ftdiHead, {"adapter usb location 1-2.3", "adapter speed 6000"})},
           {"", "FT1", withTail(ftdiHead, {"adapter usb location ", "adapter speed 6000"})},
           {std::nullopt, "", withTail(ftdiHead, {"adapter speed 6000"})},
           {std::nullopt, R"(a{b}\c)", withTail(ftdiHead, {R"(adapter serial a\{b\}\\c)", "adapter speed 6000"})},
           {"1; shutdown", std::nullopt, withTail(ftdiHead, {R"(adapter usb location 1\;\ shutdown)", "adapter speed 6000"})}})
    EXPECT_EQ(OpenOCD::adapterCommands(ftdi(), location, serial, newest), expected) << location.value_or("-");

  // For CMSIS-DAP the serial selects the probe, and the location "1-2" leaves no trace in the
  // commands.
  EXPECT_EQ(OpenOCD::adapterCommands(cmsisDAP(), "1-2", "S1", newest),
            (Args{"adapter driver cmsis-dap", "cmsis-dap vid_pid 0x0d28 0x0204", "cmsis-dap backend auto",
                  "adapter serial S1", "adapter speed 1000"}));
  EXPECT_EQ(OpenOCD::adapterCommands(cmsisDAP(), std::nullopt, std::nullopt, debian012),
            (Args{"adapter driver cmsis-dap", "cmsis_dap_vid_pid 0x0d28 0x0204", "cmsis_dap_backend auto",
                  "adapter speed 1000"}));
  const JTAGProbe vpi{"wifi-jtag", 0, 0, 0, 0, 0, 1000, false, {JTAGProbe::Driver::JTAGVPI{"host x", 5555}}};
  // A jtag_vpi adapter is reached by host and port, so location, serial and speed are all left
  // out.
  EXPECT_EQ(OpenOCD::adapterCommands(vpi, "1-2", "S1", newest),
            (Args{"adapter driver jtag_vpi", R"(jtag_vpi set_address host\ x)", "jtag_vpi set_port 5555"}));
}

TEST(OpenOCD, ChainScanAndProgrammingArguments) {
  const Args setup{"-c", "transport select jtag", "-c", "reset_config none", "-c", "gdb_port disabled",
                   "-c", "telnet_port disabled", "-c", "tcl_port disabled"};
  Args scan{"-c", "adapter driver cmsis-dap", "-c", "cmsis-dap vid_pid 0x0d28 0x0204", "-c", "cmsis-dap backend auto",
            "-c", "adapter serial S1", "-c", "adapter speed 1000"};
  scan.insert(scan.end(), setup.begin(), setup.end());
  // The scan declares no tap before init, and shutdown ends openocd once init is done.
  scan.insert(scan.end(), {"-c", "init", "-c", "shutdown"});
  EXPECT_EQ(OpenOCD::commandLineArguments(cmsisDAP(), "S1", newest), scan);

  const auto& targets = OpenOCD::programmingTargets();
  // The size is asserted first because at() throws when the key is missing.
  ASSERT_EQ(targets.size(), 1u);
  const auto& xilinx = targets.at("xilinx7");
  EXPECT_EQ(xilinx, (OpenOCD::PLDTarget{"cpld/xilinx-xc7.cfg", "xc7.pld"}));
  Args program{"-c", "adapter driver ftdi", "-c", "ftdi vid_pid 0x0403 0x6010", "-c", "ftdi channel 1", "-c",
               "ftdi layout_init 0x0008 0x000b", "-c", "adapter serial FT\\ 1", "-c", "adapter speed 6000"};
  program.insert(program.end(), setup.begin(), setup.end());
  // The order matters: the config file comes after the adapter and transport setup, and pld load
  // has to follow init.
  program.insert(program.end(), {"-f", "cpld/xilinx-xc7.cfg", "-c", "init", "-c", "pld load xc7.pld top.bit",
                                 "-c", "shutdown"});
  EXPECT_EQ(OpenOCD::programmingArguments(ftdi(), "FT 1", xilinx.configFile, xilinx.pldName, "top.bit", newest),
            program);
  const auto old = OpenOCD::programmingArguments(ftdi(), std::nullopt, xilinx.configFile, xilinx.pldName,
                                                 "a b.bit", debian012);
  // The list ends with the load command, "-c" and "shutdown", so the load command is third from
  // the end. The older dialect names the device by number, 0, instead of xc7.pld.
  EXPECT_EQ(old[old.size() - 3], "pld load 0 a\\ b.bit");
}

TEST(OpenOCD, DialectFromVersionAndAdapterList) {
  struct Case {
    std::string_view text;
    bool numberedPLDs, hasJTAGVPI;
  };
  // Only releases up to 0.12.0 number their PLDs; a +dev build of 0.12.0 already counts as newer.
  // jtag_vpi is assumed present unless the text lists adapters without it. Unknown text gets the
  // newest forms.
  for (const auto& [text, numbered, vpi] : std::initializer_list<Case>{
           {"Open On-Chip Debugger 0.12.0\nLicensed under GNU GPL v2\n", true, true},
           {"Open On-Chip Debugger 0.11.0\n", true, true},
           {"Open On-Chip Debugger 0.12.0+dev-01234-gabcdef (2024-01-01)\n", false, true},
           {"Open On-Chip Debugger 0.13.0\n", false, true},
           {"Open On-Chip Debugger 0.12.0\nThe following debug adapters are available:\n1: ftdi\n2: remote_bitbang\n",
            true, false},
           {"Open On-Chip Debugger 0.12.0\n1: ftdi\n2: jtag_vpi\n", true, true},
           {"not openocd", false, true}}) {
    const auto dialect = OpenOCD::dialectFromVersion(text);
    EXPECT_EQ(dialect.numberedPLDs, numbered) << text;
    EXPECT_EQ(dialect.hasJTAGVPI, vpi) << text;
  }
}

TEST(OpenOCDRealTools, TheInstalledOpenOCDIsReadAndAcceptsTheAdapterCommands) {
  const auto dialect = OpenOCD::detectDialect("/usr/bin/openocd");
  ASSERT_TRUE(dialect);
  EXPECT_TRUE(dialect->numberedPLDs);  // Debian's 0.12
  EXPECT_FALSE(dialect->hasJTAGVPI);
  // A program that runs but prints no version gives no dialect, whereas dialectFromVersion returns
  // one for any text.
  EXPECT_FALSE(OpenOCD::detectDialect("/bin/true"));

  // Each probe's lines get as far as looking for the missing device.
  const JTAGProbe located = ftdi();
  for (const auto& [arguments, problem] : std::initializer_list<std::pair<Args, std::string_view>>{
           {OpenOCD::commandLineArguments(cmsisDAP(), "S1", *dialect), "CMSIS-DAP"},
           {OpenOCD::commandLineArguments(located, std::nullopt, *dialect), "unable to open ftdi device"}}) {
    Collector output;
    ASSERT_TRUE(Runner::run({"/usr/bin/openocd", arguments, {}, {}, {}, std::chrono::seconds(30), {}},
                            output.handler()));
    // Both streams are joined, so the check doesn't depend on which one carries the message.
    const auto text = output.text(Runner::Stream::standardError) + output.text(Runner::Stream::standardOutput);
    EXPECT_NE(text.find(problem), std::string::npos) << text;
    EXPECT_EQ(text.find("invalid command"), std::string::npos) << text;
  }
  Args session = OpenOCD::adapterCommands(located, "1-2.3", std::nullopt, *dialect);
  // sessionCommands puts its own commands after the given ones, so this shutdown comes ahead of
  // init.
  session.insert(session.end(), {"shutdown"});
  Collector output;
  ASSERT_TRUE(Runner::run({"/usr/bin/openocd", OpenOCD::sessionCommands(session, 6, 0).arguments, {}, {}, {},
                           std::chrono::seconds(30), {}},
                          output.handler()));
  EXPECT_EQ(output.text(Runner::Stream::standardError).find("invalid command"), std::string::npos);
}

TEST(OpenOCD, TclWordsKeepEveryCharacterAndAddNoCommand) {
  // An empty value needs braces to remain a word at all. Elsewhere a backslash goes before each
  // special character, and a newline or tab becomes the two characters \n or \t.
  for (auto [value, word] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"", "{}"},
           {"plain/path.bit", "plain/path.bit"},
           {R"(a\{b\\c)", R"(a\\\{b\\\\c)"},
           {"x]; exit [y", R"(x\]\;\ exit\ \[y)"},
           {"$env(HOME) \"q\" #c", R"(\$env(HOME)\ \"q\"\ \#c)"},
           {"l1\nl2\t", R"(l1\nl2\t)"}})
    EXPECT_EQ(OpenOCD::quoted(value), word) << value;
}

TEST(OpenOCD, PackBitsLeastSignificantFirst) {
  EXPECT_TRUE(OpenOCD::packBits({}).empty());
  // Ten bits fill two bytes: bit 0 gives 0x01 in the first, and bit 9 is bit 1 of the second,
  // 0x02. Unused high bits are zero.
  EXPECT_EQ(OpenOCD::packBits({true, false, false, false, false, false, false, false, false, true}),
            (std::vector<std::uint8_t>{0x01, 0x02}));
}

}  // namespace
}  // namespace quarnel
