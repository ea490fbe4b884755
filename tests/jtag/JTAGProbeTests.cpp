/*
 * Checks how a debug probe is chosen from two sources: the cable and board names in the
 * programmer's settings, and the USB device that is connected. Names win where they are given, and
 * the device decides only when there are none. The chosen probe then takes its speed from the
 * settings and, for CMSIS-DAP, its ids from the device. Further tests cover the listing of
 * connected probes and the text form of USB locations, and the last one compares the name table
 * with the installed openFPGALoader.
 */
#include "jtag/JTAGProbe.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

namespace quarnel {
namespace {

USBDevice device(std::uint16_t vendor, std::uint16_t product, std::optional<std::string> name = {},
                 std::vector<std::string> interfaces = {}) {
  USBDevice d;
  d.vendorID = vendor;
  d.productID = product;
  d.product = std::move(name);
  d.interfaces = std::move(interfaces);
  return d;
}

ProgrammerSettings openFPGALoader(std::vector<std::string> args, std::optional<std::string> cable = {}) {
  ProgrammerSettings settings;
  settings.tool = "openFPGALoader";
  settings.args = std::move(args);
  settings.cable = std::move(cable);
  return settings;
}

TEST(JTAGProbe, RecognisesKnownIdsAndCMSISDAPNames) {
  // The ids alone decide here; the product text names no FT2232.
  const auto ft2232 = JTAGProbe::fromUSB(device(0x0403, 0x6010, "Digilent USB Device"));
  ASSERT_TRUE(ft2232);
  EXPECT_EQ(ft2232->id, "ft2232");
  EXPECT_EQ(ft2232->speedKHz, 6000);
  EXPECT_EQ(ft2232->layoutValue, 0x0008);
  EXPECT_EQ(ft2232->layoutDirection, 0x000B);
  EXPECT_TRUE(ft2232->driver.isFTDI());

  // These ids aren't in the table, so the interface name identifies the probe, which keeps the
  // device's own ids instead of standard ones.
  const auto named = JTAGProbe::fromUSB(device(0x1234, 0x5678, "Probe", {"Serial", "CMSIS-DAP v2"}));
  ASSERT_TRUE(named);
  EXPECT_EQ(named->id, "cmsis-dap");
  EXPECT_EQ(named->vendorID, 0x1234);
  EXPECT_EQ(named->productID, 0x5678);
  EXPECT_TRUE(named->driver.isCMSISDAP());
  // The product name counts as well as the interface names, and its case doesn't matter.
  EXPECT_EQ(JTAGProbe::fromUSB(device(0xc251, 0xf002, "my cmsis-dap")) ->vendorID, 0xc251);

  EXPECT_EQ(JTAGProbe::fromUSB(device(0x1234, 0x5678, "Keyboard", {"HID"})), std::nullopt);
}

TEST(JTAGProbe, CableNamesComeFromCableAndBoardOptions) {
  // The cable setting comes first, then the options in their written order, both as two words and
  // with an equals sign. The last -c has no value after it and adds no name.
  EXPECT_EQ(JTAGProbe::cableNames(openFPGALoader({"-b", "arty", "--freq", "1", "--cable=ft232", "--board", "x", "-c"},
                                                 "ft2232")),
            (std::vector<std::string>{"ft2232", "arty", "ft232", "x"}));
  EXPECT_EQ(JTAGProbe::cableNames(openFPGALoader({"--board=tangnano", "-c"})), (std::vector<std::string>{"tangnano"}));
}

TEST(JTAGProbe, ForCableLooksNamesUpOrFallsBackToTheDevice) {
  const auto ftdi = device(0x0403, 0x6010);
  ProgrammerSettings openocd;
  openocd.tool = "openocd";
  // Settings for another tool give no probe, even though the device's ids are known.
  EXPECT_EQ(JTAGProbe::forCable(&openocd, &ftdi), std::nullopt);

  const auto board = openFPGALoader({"-b", "Tangnano9K"});
  // The lookup ignores case: the capital K still finds the board.
  EXPECT_EQ(JTAGProbe::forCable(&board, nullptr)->id, "ft2232");
  const auto cable = openFPGALoader({"--cable=ft232"});
  EXPECT_EQ(JTAGProbe::forCable(&cable, nullptr)->id, "ft232h");
  const auto unknown = openFPGALoader({"-c", "nosuchcable"});
  // A name that was given but isn't known ends the search; it doesn't fall back to the connected
  // FT2232, which may not be the cable that was meant.
  EXPECT_EQ(JTAGProbe::forCable(&unknown, &ftdi), std::nullopt);
  const auto firstKnownWins = openFPGALoader({"-b", "nosuchboard", "-b", "arty"});
  EXPECT_EQ(JTAGProbe::forCable(&firstKnownWins, nullptr)->id, "digilent");

  const auto noNames = openFPGALoader({"--verify", "-c"});
  // A -c without a value counts as no name, so here the device decides.
  EXPECT_EQ(JTAGProbe::forCable(&noNames, &ftdi)->id, "ft2232");
  EXPECT_EQ(JTAGProbe::forCable(nullptr, &ftdi)->id, "ft2232");
  // Only the known ids count here, not the names.
  const auto named = device(0x1234, 0x5678, "CMSIS-DAP");
  EXPECT_EQ(JTAGProbe::forCable(nullptr, &named), std::nullopt);
  EXPECT_EQ(JTAGProbe::forCable(nullptr, nullptr), std::nullopt);
}

TEST(JTAGProbe, ForSettingsTakesTheFrequencyAndTheConnectedCMSISDAPProbe) {
  auto settings = openFPGALoader({"-b", "arty"});
  settings.frequencyHz = 2500000;
  // The frequency is in Hz and the probe's speed in whole kHz: 2500000 / 1000 = 2500.
  EXPECT_EQ(JTAGProbe::forSettings(&settings, nullptr)->speedKHz, 2500);
  settings.frequencyHz = 999;
  // 999 Hz would round down to 0 kHz, so the setting is passed over and the speed is 10000.
  EXPECT_EQ(JTAGProbe::forSettings(&settings, nullptr)->speedKHz, 10000);

  const auto cmsisdap = openFPGALoader({}, "cmsisdap");
  const auto other = device(0xC251, 0xF002, "LPC-Link CMSIS-DAP");
  // The cable name only says which kind of probe it is; the ids are those of the connected device.
  const auto probe = JTAGProbe::forSettings(&cmsisdap, &other);
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->vendorID, 0xC251);
  EXPECT_EQ(probe->productID, 0xF002);
  // The ids are passed on as four-digit hex, and only for a CMSIS-DAP cable whose device has other
  // ids than 0x0D28:0x0204.
  EXPECT_EQ(JTAGProbe::cmsisDAPIDArguments(&cmsisdap, &other),
            (std::vector<std::string>{"--vid", "0xc251", "--pid", "0xf002"}));
  const auto standard = device(0x0D28, 0x0204);
  EXPECT_TRUE(JTAGProbe::cmsisDAPIDArguments(&cmsisdap, &standard).empty());
  const auto ftdiCable = openFPGALoader({"-c", "ft2232"});
  EXPECT_TRUE(JTAGProbe::cmsisDAPIDArguments(&ftdiCable, &other).empty());
}

TEST(JTAGProbe, CMSISDAPNeedsOpenOCDUnlessItNamesItselfOrIsV1) {
  struct Case {
    USBDevice device;
    bool needsOpenOCD;
  };
  // A CMSIS-DAP probe does without openocd if its product name says CMSIS-DAP, with hyphens or
  // underscores, or if an interface names v1. The fifth case has only a v2 interface name and so
  // needs openocd; the FT2232H isn't CMSIS-DAP and never does.
  const Case cases[] = {
      {device(0x0D28, 0x0204, "My_CMSIS_DAP"), false},
      {device(0x0D28, 0x0204, "DAPLink", {"HID"}), true},
      {device(0x0D28, 0x0204), true},
      {device(0x0D28, 0x0204, "DAPLink", {"CMSIS_DAP v1"}), false},
      {device(0x1234, 0x0001, {}, {"CMSIS-DAP v2"}), true},
      {device(0x0403, 0x6010, "FT2232H"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(JTAGProbe::cmsisDAPNeedsOpenOCD(c.device), c.needsOpenOCD) << c.device.product.value_or("-");
}

TEST(JTAGProbe, ConnectedProbesLeaveOutTheExcludedLocation) {
  auto a = device(0x0403, 0x6010);
  a.locationID = 0x01100000;
  auto b = device(0x046d, 0xc52b);
  b.locationID = 0x01200000;
  auto c = device(0x0403, 0x6014);
  c.locationID = 0x01300000;
  // The second device has no known ids and is left out; the others keep their order.
  const auto probes = JTAGProbe::connectedProbes({a, b, c}, nullptr);
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_EQ(probes[0].second.id, "ft2232");
  EXPECT_EQ(probes[1].second.id, "ft232h");
  const auto rest = JTAGProbe::connectedProbes({a, b, c}, &a);
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].first, c);
}

TEST(JTAGProbe, USBLocationText) {
  // The top byte is the bus, 0x14 = 20, and each hex digit below it is a port on the way to the
  // device, up to the first zero: 1, then 2.
  EXPECT_EQ(JTAGProbe::usbLocationText(0x14120000), "20-1.2");
  EXPECT_EQ(JTAGProbe::usbLocationText(0x01234560), "1-2.3.4.5.6");
  // Without a port, or with bus 0 as in the next case, there is no location text.
  EXPECT_EQ(JTAGProbe::usbLocationText(0x14000000), std::nullopt);
  EXPECT_EQ(JTAGProbe::usbLocationText(0x00100000), std::nullopt);
  // The zero after port 1 ends the path, so the later 2 is ignored.
  EXPECT_EQ(JTAGProbe::usbLocationText(0x01102000), "1-1");
}

// Runs a command and collects the first word of each line; blank lines add nothing, and a pipe
// that can't be opened gives an empty set. The pointer's deleter closes the pipe on every way out.
std::set<std::string> firstColumn(const std::string& command) {
  std::set<std::string> names;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::array<char, 512> line{};
  while (pipe && fgets(line.data(), line.size(), pipe.get())) {
    std::istringstream words(line.data());
    std::string name;
    if (words >> name) names.insert(name);
  }
  return names;
}

// Every name of the cable table is a cable or a board of the installed
// openFPGALoader, apart from the newer boards its 0.10 release lacks.
TEST(JTAGProbeRealTools, CableTableNamesAreKnownToOpenFPGALoader) {
  QUARNEL_NEEDS_PROGRAMS("openFPGALoader");
  auto known = firstColumn("openFPGALoader --list-cables");
  known.merge(firstColumn("openFPGALoader --list-boards"));
  const std::set<std::string> newerThan010 = {"littlebee", "tangnano20k", "tangprimer25k", "tangmega138k",
                                              "cmoda7_15t"};
  for (std::string name : {"colorlight-i5", "colorlight-i9", "cmsisdap", "gatemate_evb_jtag", "ft2232", "tangnano",
                           "tec0117", "littlebee", "tangnano9k", "tangnano20k", "tangprimer20k", "tangprimer25k",
                           "tangmega138k", "ft232", "arty", "arty_a7_35t", "arty_a7_100t", "cmoda7_15t",
                           "cmoda7_35t"}) {
    // Cable names go through -b as well, since names from both options are looked up in the same
    // table.
    const auto settings = openFPGALoader({"-b", name});
    EXPECT_TRUE(JTAGProbe::forCable(&settings, nullptr)) << name;
    if (!newerThan010.contains(name)) {
      EXPECT_TRUE(known.contains(name)) << name << " is unknown to openFPGALoader";
    }
  }
}

}  // namespace
}  // namespace quarnel
