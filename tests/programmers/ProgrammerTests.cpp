/*
 * Builds command lines for programmer tools from settings and inputs and compares them with the
 * expected arguments or failures; no tool is started. Programmer::command takes a bitstream,
 * Programmer::flashDataCommand a data image with its offset, and both return either a tool with
 * its arguments or a Failure. The settings hold the board's defaults, while the inputs add the
 * file, a target, a detected USB device, a chip family and a network adapter; the last three
 * together can hand the job to another tool. Where whole argument lists are compared, the order of
 * the options counts as much as their presence.
 */
#include "programmers/Programmer.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Args = std::vector<std::string>;
using CommandFailure = Programmer::Failure;
constexpr auto sram = ProgrammingTarget::sram;
constexpr auto flash = ProgrammingTarget::flash;

// The target stays unset, so a test whose inputs name none either gets an SRAM load.
ProgrammerSettings loader(Args args = {"-b", "tangnano9k"}) {
  ProgrammerSettings settings;
  settings.tool = "openFPGALoader";
  settings.args = std::move(args);
  return settings;
}

// The bus number sits in the top byte of the location: 20u << 24 is bus 20, which with address 3
// becomes "20:3" after --busdev-num.
USBDevice cableDevice(std::uint16_t vendor, std::uint16_t product, std::optional<std::int64_t> address) {
  USBDevice d;
  d.vendorID = vendor;
  d.productID = product;
  d.locationID = 20u << 24;
  d.address = address;
  d.serial = "SN1";
  return d;
}

// EXPECT_TRUE doesn't end the test, so a refused command yields an empty list and the caller's
// comparison fails too, instead of reading a value that isn't there. error() is called only on a
// failure, as calling it on a success is undefined.
Args argsOf(const std::expected<Programmer::Command, CommandFailure>& command) {
  EXPECT_TRUE(command) << (command ? "" : command.error().message());
  return command ? command->arguments : Args{};
}

TEST(ProgrammerCommand, OpenFPGALoaderLoads) {
  auto flashVerify = loader();
  flashVerify.target = flash;
  flashVerify.verify = true;
  flashVerify.frequencyHz = 6'000'000;
  const auto ftdi = cableDevice(0x0403, 0x6010, 3);
  // Without a target in the inputs the settings' own decides, here flash, hence -f. The frequency
  // is passed on in Hz, unscaled.
  const Programmer::Inputs detected{"top.fs", std::nullopt, &ftdi};
  EXPECT_EQ(argsOf(Programmer::command(&flashVerify, detected)),
            (Args{"-b", "tangnano9k", "-f", "--verify", "--freq", "6000000", "--busdev-num", "20:3", "top.fs"}));

  auto everything = loader();
  everything.cable = "ft2232";
  // Printed in decimal after -o: 0x100000 is 1048576.
  everything.flashOffset = 0x100000;
  everything.verify = true;
  everything.cableIndex = 1;
  everything.usbSerial = "FT1";
  EXPECT_EQ(argsOf(Programmer::command(&everything, {"top.bit", flash})),
            (Args{"-b", "tangnano9k", "-c", "ft2232", "-f", "-o", "1048576", "--verify", "--cable-index", "1",
                  "--usb-serial-num", "FT1", "top.bit"}));
  // A .pof carries its own placement; no target at all means SRAM.
  EXPECT_EQ(argsOf(Programmer::command(&everything, {"out/TOP.POF", flash})),
            (Args{"-b", "tangnano9k", "-c", "ft2232", "--cable-index", "1", "--usb-serial-num", "FT1", "out/TOP.POF"}));
  // Offset and verify are still set, yet -f, -o and --verify drop out as they concern flash;
  // cable, index and serial stay.
  EXPECT_EQ(argsOf(Programmer::command(&everything, {"top.bit"})),
            (Args{"-b", "tangnano9k", "-c", "ft2232", "--cable-index", "1", "--usb-serial-num", "FT1", "top.bit"}));
  // A device without an address falls back to index and serial; the older
  // openFPGALoader takes the serial as an FTDI serial.
  const auto unaddressed = cableDevice(0x0403, 0x6010, std::nullopt);
  Programmer::Inputs older{"top.bit", sram, &unaddressed};
  older.dialect.openFPGALoader.serialOption = "--ftdi-serial";
  EXPECT_EQ(argsOf(Programmer::command(&everything, older)),
            (Args{"-b", "tangnano9k", "-c", "ft2232", "--cable-index", "1", "--ftdi-serial", "FT1", "top.bit"}));
}

TEST(ProgrammerCommand, OtherToolsAndRefusals) {
  EXPECT_EQ(Programmer::command(nullptr, {"a.bit"}).error(), CommandFailure{CommandFailure::NoProgrammer{}});
  // icesprog is accepted for flash alone: SRAM gives a failure that names tool and target, flash
  // passes the settings' arguments through with the file last.
  ProgrammerSettings ice{"icesprog", {"-o", "0"}};
  EXPECT_EQ(Programmer::command(&ice, {"a.bin", sram}).error(), (CommandFailure{CommandFailure::UnsupportedTarget{"icesprog", sram}}));
  EXPECT_EQ(argsOf(Programmer::command(&ice, {"a.bin", flash})), (Args{"-o", "0", "a.bin"}));
  ProgrammerSettings other{"myloader", {"--x"}};
  other.cable = "ft2232";
  other.frequencyHz = 1000;
  // A tool without rules of its own gets its arguments and the file, nothing else: cable and
  // frequency are set above but left out, and both targets give the same command.
  for (auto target : {sram, flash}) EXPECT_EQ(argsOf(Programmer::command(&other, {"a.bit", target})), (Args{"--x", "a.bit"}));

  auto noFlash = loader();
  noFlash.flashUnavailable = "This board's flash is soldered off.";
  const NetworkJTAGAdapter adapter{"jtag", "10.0.0.2", 80, 2542, std::nullopt, std::nullopt, false};
  const CommandFailure unavailable{CommandFailure::FlashUnavailable{"This board's flash is soldered off."}};
  EXPECT_EQ(Programmer::command(&noFlash, {"a.bit", flash}).error(), unavailable);
  // A network adapter doesn't get round the refusal: the board's reason comes back before any
  // route is chosen.
  EXPECT_EQ(Programmer::command(&noFlash, {"a.bit", flash, nullptr, std::nullopt, &adapter}).error(), unavailable);
  // A data image is bound for flash, so naming SRAM in the inputs changes nothing.
  EXPECT_EQ(Programmer::flashDataCommand(&noFlash, {"d.bin", sram}, 0).error(), unavailable);
  EXPECT_EQ(Programmer::flashDataCommand(nullptr, {"d.bin"}, 0).error(), CommandFailure{CommandFailure::NoProgrammer{}});
}

TEST(ProgrammerCommand, CMSISDAPProbesGoThroughOpenOCD) {
  auto settings = loader({"-c", "cmsisdap"});
  auto probe = cableDevice(0x0d28, 0x0204, 4);
  probe.product = "DAPLink";
  const Programmer::Inputs inputs{"a b.bit", std::nullopt, &probe, "xilinx7"};
  // OpenOCD takes its speed in kHz: 1'500'000 / 1000 = 1500. For 999 Hz that division would give
  // 0, and 1000 is expected in its place.
  for (auto [hz, speed] : {std::pair{std::int64_t{999}, "adapter speed 1000"}, {1'500'000, "adapter speed 1500"}}) {
    settings.frequencyHz = hz;
    auto command = Programmer::command(&settings, inputs);
    ASSERT_TRUE(command);
    EXPECT_EQ(command->tool, "openocd");
    EXPECT_NE(std::ranges::find(command->arguments, speed), command->arguments.end()) << hz;
    EXPECT_NE(std::ranges::find(command->arguments, "adapter serial SN1"), command->arguments.end());
    // OpenOCD keeps running as a server after its commands, so the last one has to end it or the
    // step would not finish.
    EXPECT_EQ(command->arguments.back(), "shutdown");
  }
  // The failure names openocd, the tool that would have run, not the openFPGALoader of the
  // settings.
  EXPECT_EQ(Programmer::command(&settings, {"a.bit", flash, &probe, "xilinx7"}).error(),
            (CommandFailure{CommandFailure::UnsupportedTarget{"openocd", flash}}));
  // Without an openocd pld for the family openFPGALoader stays.
  EXPECT_EQ(Programmer::command(&settings, {"a.bit", sram, &probe, "gowin"})->tool, "openFPGALoader");
}

TEST(ProgrammerCommand, WiFiAdapterRoutes) {
  // Both spellings of the cable option are present, since either one left in would compete with
  // the xvc-client cable that the adapter needs.
  auto settings = loader({"-b", "x", "-c", "ft2232", "--cable=foo"});
  settings.frequencyHz = 10'000'000;
  settings.cableIndex = 2;
  const auto usb = cableDevice(0x0403, 0x6010, 3);
  // With both ports given, openFPGALoader stays and uses 2542 through xvc-client; 5555 is ignored.
  // The host loses its trailing dot, and neither the USB device nor cable index 2 reaches the
  // command.
  const NetworkJTAGAdapter both{"jtag", "esp.local.", 80, 2542, 5555, std::nullopt, false};
  EXPECT_EQ(argsOf(Programmer::command(&settings, {"a.bit", flash, &usb, "xilinx7", &both})),
            (Args{"-b", "x", "-c", "xvc-client", "--ip", "esp.local", "--port", "2542", "-f", "--freq", "10000000",
                  "a.bit"}));

  // Only 5555 is left, which is reached through OpenOCD's jtag_vpi. That route needs a family
  // OpenOCD can load and an SRAM target, so flash and gowin are refused below.
  const NetworkJTAGAdapter vpiOnly{"jtag", "10.0.0.9", 80, std::nullopt, 5555, std::nullopt, false};
  auto openocd = Programmer::command(&settings, {"a.bit", sram, nullptr, "xilinx7", &vpiOnly});
  ASSERT_TRUE(openocd);
  EXPECT_EQ(openocd->tool, "openocd");
  EXPECT_NE(std::ranges::find(openocd->arguments, "jtag_vpi set_port 5555"), openocd->arguments.end());
  EXPECT_EQ(Programmer::command(&settings, {"a.bit", flash, nullptr, "xilinx7", &vpiOnly}).error(),
            (CommandFailure{CommandFailure::UnsupportedTarget{"openocd", flash}}));
  EXPECT_EQ(Programmer::command(&settings, {"a.bit", sram, nullptr, "gowin", &vpiOnly}).error(),
            (CommandFailure{CommandFailure::UnsupportedTarget{"openFPGALoader", sram}}));
  // Settings that ask for openocd keep it even though this adapter could serve openFPGALoader, so
  // flash is refused.
  ProgrammerSettings ocd{"openocd", {}};
  EXPECT_EQ(Programmer::command(&ocd, {"a.bit", flash, nullptr, "xilinx7", &both}).error(),
            (CommandFailure{CommandFailure::UnsupportedTarget{"openocd", flash}}));
}

TEST(ProgrammerCommand, FlashDataImages) {
  auto settings = loader({"-b", "tangnano20k", "--external-flash"});
  settings.verify = true;
  // Has no effect: a data image goes to flash whatever the settings say, as -f in the result
  // shows.
  settings.target = sram;
  const auto usb = cableDevice(0x0403, 0x6010, 7);
  // --external-flash is already among the settings' arguments and must not appear twice.
  EXPECT_EQ(argsOf(Programmer::flashDataCommand(&settings, {"font.bin", std::nullopt, &usb, "gowin"}, 4096)),
            (Args{"-b", "tangnano20k", "--external-flash", "-f", "--file-type", "raw", "-o", "4096", "--verify",
                  "--busdev-num", "20:7", "font.bin"}));
  auto plain = loader({"-b", "tangnano20k"});
  // Here --external-flash is added. The .pof ending, which drops the offset in
  // Programmer::command, has no such effect on raw data: -o is written even for 0.
  EXPECT_EQ(argsOf(Programmer::flashDataCommand(&plain, {"d.pof", std::nullopt, nullptr, "gowin"}, 0)),
            (Args{"-b", "tangnano20k", "-f", "--external-flash", "--file-type", "raw", "-o", "0", "d.pof"}));
  const NetworkJTAGAdapter vpiOnly{"jtag", "10.0.0.9", 80, std::nullopt, 5555, std::nullopt, false};
  EXPECT_EQ(Programmer::flashDataCommand(&plain, {"d.bin", std::nullopt, nullptr, "xilinx7", &vpiOnly}, 0).error(),
            (CommandFailure{CommandFailure::UnsupportedTarget{"openocd", flash}}));
  ProgrammerSettings ice{"icesprog", {}};
  EXPECT_EQ(Programmer::flashDataCommand(&ice, {"d.bin"}, 0).error(), (CommandFailure{CommandFailure::UnsupportedTarget{"icesprog", flash}}));
}

TEST(ProgrammerCommand, CableRemovalAndCommandLineText) {
  // An option goes together with its value, in both forms, and a last -c with no value after it
  // goes too.
  EXPECT_EQ(ProgrammerSettings::argumentsWithoutCable({"-b", "x", "-c", "ft2232", "--cable=foo", "-c"}), (Args{"-b", "x"}));
  EXPECT_EQ(ProgrammerSettings::argumentsWithoutCable({"--cable", "y", "-v"}), (Args{"-v"}));
  // An argument is quoted only where a shell would alter it. An empty one needs '' to remain an
  // argument at all, and a single quote closes the quotes, adds \' and opens them again.
  EXPECT_EQ(Programmer::commandLineText({"openFPGALoader", {"-b", "my board", "", "it's", "a=b,c+d%f", "grüße"}}),
            R"(openFPGALoader -b 'my board' '' 'it'\''s' a=b,c+d%f grüße)");
  EXPECT_EQ(Programmer::commandLineText({"t", {"$HOME", "a*", "x\\y", "\"q\""}}), R"(t '$HOME' 'a*' 'x\y' '"q"')");
}

}  // namespace
}  // namespace quarnel
