/*
 * Checks the pin table of device packages, both on short JSON documents and on the shipped file.
 * PackagePins decodes the JSON and finds a target's pins, PackagePinTable groups those pins by
 * bank, and a reverse lookup goes from a set of pins to the targets that have them. The shipped
 * data is compared with the icestorm chip database, read here by a separate parser, and with a new
 * run of the script that writes it.
 */
#include "devices/PackagePins.hpp"
#include "devices/DeviceDatabase.hpp"
#include "devices/PackagePinTable.hpp"

#include "common/TestSupport.hpp"
#include "support/Files.hpp"
#include "support/TextLines.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

namespace quarnel {
namespace {

// xc7a35t has two packages and hx1k one, which the fallback checks need; the null site, the
// missing functions and the extra key other must all decode.
const std::string document = R"({"devices": {
  "xc7a35t": {"csg324": [{"pin": "H5", "bank": "34", "functions": ["IO_L24N_T3_34"], "site": null},
                         {"pin": "J5", "bank": "34", "pair": "IO_L24P"}],
              "cpg236": [{"pin": "W5", "bank": "34"}]},
  "hx1k": {"tq144": [{"pin": "21", "bank": "3"}]}}, "other": 1})";

TEST(PackagePins, decodesAndFindsATargetsPins) {
  auto table = PackagePins::decode(document);
  ASSERT_TRUE(table);
  auto pins = PackagePins::pins({"xilinx7", "xc7a35t", "csg324"}, *table);
  ASSERT_TRUE(pins);
  EXPECT_EQ(pins->at(0), (PackagePins::Pin{"H5", "34", std::vector<std::string>{"IO_L24N_T3_34"}, {}, {}}));
  EXPECT_EQ(pins->at(1).pair, "IO_L24P");
  EXPECT_EQ(PackagePins::pins({"ice40", "hx1k", "vq100"}, *table)->at(0).pin, "21");  // the only package
  EXPECT_EQ(PackagePins::pins({"ice40", "hx1k", std::nullopt}, *table)->size(), 1u);
  // No fallback here: with two packages listed, an unlisted one can't be settled, unlike hx1k's
  // single tq144 above.
  EXPECT_FALSE(PackagePins::pins({"xilinx7", "xc7a35t", "ftg256"}, *table));
  EXPECT_FALSE(PackagePins::pins({"xilinx7", "xc7a100t", "csg324"}, *table));
}

// One device's packages read alone are the whole table's for it; an
// unlisted device is no failure, a broken document is.
TEST(PackagePins, OneDevicesPackagesAreTheWholeTablesForIt) {
  const auto whole = PackagePins::decode(document);
  ASSERT_TRUE(whole);
  for (const char* device : {"xc7a35t", "hx1k"}) {
    const auto one = PackagePins::decodeDevice(document, device);
    ASSERT_TRUE(one) << device;
    // The expected map has this one device and nothing else, so an entry left over from the other
    // would fail.
    EXPECT_EQ(one->devices, (decltype(one->devices){{device, whole->devices.at(device)}})) << device;
  }
  const auto unlisted = PackagePins::decodeDevice(document, "up5k");
  ASSERT_TRUE(unlisted);
  EXPECT_TRUE(unlisted->devices.empty());
  for (const std::string text : {"{", "{}", "[1]", R"({"devices": [1]})", R"({"devices": {"d": {"p": [{"bank": "1"}]}}})"})
    EXPECT_FALSE(PackagePins::decodeDevice(text, "d")) << text;
  const auto& shipped = PackagePins::shared();
  ASSERT_TRUE(shipped);
  const auto up5k = PackagePins::ofDevice("up5k");
  ASSERT_TRUE(up5k);
  EXPECT_EQ(up5k->devices.at("up5k"), shipped->devices.at("up5k"));
}

TEST(PackagePins, refusesADocumentThatDoesNotDecode) {
  for (auto text : {"{", R"({"devices": {"d": {"p": [{"bank": "1"}]}}})", "{}"}) {
    auto table = PackagePins::decode(text);
    ASSERT_FALSE(table) << text;
    EXPECT_TRUE(std::holds_alternative<PackagePins::LoadError::Invalid>(table.error().value));
  }
}

TEST(PackagePins, groupsATargetsPinsByBankInNaturalOrder) {
  auto table = PackagePins::decode(R"({"devices": {"d": {
    "p": [{"pin": "A1", "bank": "10"}, {"pin": "A2", "bank": "2"}, {"pin": "A3", "bank": "10"},
          {"pin": "A4", "bank": "2"}, {"pin": "A5", "bank": "B"}]}}})");
  ASSERT_TRUE(table);
  const auto banks = PackagePinTable::of({"f", "d", "p"}, *table);
  ASSERT_EQ(banks.size(), 3u);
  // Numbers compare by value, so 2 comes before 10, where plain text order would put 10 first; the
  // letter B follows the numbers.
  EXPECT_EQ(banks[0].name, "2");
  EXPECT_EQ(banks[1].name, "10");
  EXPECT_EQ(banks[2].name, "B");
  EXPECT_EQ(banks[1].pins[0].pin, "A1");  // file order within a bank
  EXPECT_EQ(banks[1].pins[1].pin, "A3");
  EXPECT_EQ(PackagePinTable::of({"f", "d", "p"}, *table), PackagePinTable::of({"f", "d", "other"}, *table));
  EXPECT_TRUE(PackagePinTable::of({"f", "unknown", "p"}, *table).empty());
}

TEST(PackagePins, DedicatedFunctionsAreAllButClocksReferencesAndTransceivers) {
  const auto dedicated = [](std::vector<std::string> functions) {
    return PackagePinTable::hasDedicatedFunction({"P1", "0", std::move(functions), {}, {}});
  };
  EXPECT_FALSE(PackagePinTable::hasDedicatedFunction({"P1", "0", std::nullopt, {}, {}}));
  // Case doesn't matter here: srcc and mgtxtxp0 count as harmless in lower case. S12_IN has to
  // match as a whole name, which is why S12_IN_X and SX_IN in the next loop are dedicated.
  for (const char* harmless : {"GBIN", "srcc", "MRCC", "GCLK3", "VREF_34", "IO_PCLKT0_1", "PLL_IN", "S12_IN",
                               "MGTREFCLK0P", "mgtxtxp0"})
    EXPECT_FALSE(dedicated({harmless})) << harmless;
  for (const char* marked : {"CDONE", "SPI_SO", "S12_IN_X", "SX_IN", "DONE"}) EXPECT_TRUE(dedicated({marked})) << marked;
  EXPECT_TRUE(dedicated({"GBIN", "CRESET_B"}));  // one is enough
}

TEST(PackagePins, ClockConfigurationTransceiverAndPairLookups) {
  for (const char* clock : {"gclkt_0", "S12_IN", "VREF1_0", "DQS_PLL0", "GBIN", "PCLKT0_1"})
    EXPECT_TRUE(PackagePins::isClockOrReferenceFunction(clock)) << clock;
  // GBIN counts as a clock but GBIN5 doesn't, and S12_IN but not S12_IN1. MGTREFCLK0P isn't one
  // either; it is told apart as a transceiver function below.
  for (const char* other : {"S12_IN1", "GBIN5", "CDONE", "MGTREFCLK0P"})
    EXPECT_FALSE(PackagePins::isClockOrReferenceFunction(other)) << other;
  using Pin = PackagePins::Pin;
  const auto functions = [](std::vector<std::string> names) { return std::optional(std::move(names)); };
  EXPECT_FALSE((Pin{"A", "0", functions({"MRCC", "VREF"}), {}, {}}).isConfigurationPin());
  EXPECT_FALSE((Pin{"A", "0", functions({"MGTREFCLK0P"}), {}, {}}).isConfigurationPin());
  EXPECT_TRUE((Pin{"A", "0", functions({"MGTREFCLK0P"}), {}, {}}).isTransceiverPin());
  EXPECT_TRUE((Pin{"A", "0", functions({"GCLK0", "D00"}), {}, {}}).isConfigurationPin());
  EXPECT_EQ((Pin{"A", "0", {}, "IOT10B", "L5N"}).differentialPair(), "L5N") << "a stated pair wins";
  // Without a stated pair, the name comes from the site: IO is dropped, A and B share the letter
  // A, C and D the letter C, and P or N marks the half. IOT10A and IOT10B thus give T10AP and
  // T10AN, and IOL7D gives L7CN.
  EXPECT_EQ((Pin{"A", "0", {}, "IOT10A", {}}).differentialPair(), "T10AP");
  EXPECT_EQ((Pin{"A", "0", {}, "IOT10B", {}}).differentialPair(), "T10AN");
  EXPECT_EQ((Pin{"A", "0", {}, "IOL7D", {}}).differentialPair(), "L7CN");
  // Sites outside that upper-case form give no pair.
  EXPECT_EQ((Pin{"A", "0", {}, "IOB_X0Y12", {}}).differentialPair(), std::nullopt);
  EXPECT_EQ((Pin{"A", "0", {}, "iol4a", {}}).differentialPair(), std::nullopt);
  const auto table = PackagePins::decode(
      R"({"devices": {"d": {"p": [{"pin": "a4", "bank": "216", "functions": ["mgtptxp0"]}, {"pin": "B1", "bank": "1"}]}}})");
  // The pin a4 comes back as A4, and its lower-case function is still recognized; B1, with no
  // functions, is left out.
  EXPECT_EQ(PackagePins::transceiverPinNames({"f", "d", "p"}, *table), std::set<std::string>{"A4"});
}

// The chip database of fpga-icestorm-chipdb: package name -> pin -> IO tile,
// and the die's size, read independently of the generator.
struct ChipDatabase {
  int width = 0, height = 0;
  std::map<std::string, std::map<std::string, std::pair<int, int>>> packages;

  static std::optional<ChipDatabase> read(const std::string& die) {
    const auto text = readFile("/usr/share/fpga-icestorm/chipdb/chipdb-" + die + ".txt");
    if (!text) return std::nullopt;
    ChipDatabase db;
    std::string section;
    for (const auto line : splitTextLines(*text, false)) {
      std::istringstream words{std::string(line)};
      std::string first;
      words >> first;
      // Reading the die's name into first replaces .device, so the line isn't taken as a section
      // start below; with no pins section open it adds nothing.
      if (first == ".device") words >> first >> db.width >> db.height;
      if (first.starts_with('.')) {
        // A line that starts with a dot ends the open section, so entries of other sections aren't
        // read as pins.
        section.clear();
        if (first == ".pins") words >> section;
        continue;
      }
      int x = 0, y = 0;
      // A pin line is a name and two numbers; a blank line fails the read and is skipped.
      if (!section.empty() && (words >> x >> y)) db.packages[section][first] = {x, y};
    }
    return db;
  }
};

TEST(PackagePinsRealTools, ShippedICE40PinsAreTheChipDatabasesWithTheirEdgeBanks) {
  // Each device maps to the die whose file holds it and a suffix on the package name: lp4k and
  // hx4k are read from the 8k file, where cm225 is looked up as cm225:4k.
  const std::map<std::string, std::pair<std::string, std::string>> dies{
      {"lp384", {"384", ""}}, {"lp1k", {"1k", ""}}, {"hx1k", {"1k", ""}},  {"lp4k", {"8k", ":4k"}}, {"hx4k", {"8k", ":4k"}},
      {"lp8k", {"8k", ""}},   {"hx8k", {"8k", ""}}, {"up5k", {"5k", ""}}, {"u4k", {"u4k", ""}}};
  const auto& table = PackagePins::shared();
  ASSERT_TRUE(table) << "resources/PackagePins.json ships and decodes";
  std::size_t checked = 0;
  std::map<std::string, std::optional<ChipDatabase>> read;
  for (const auto& [device, die] : dies) {
    // Devices that share a die, such as lp1k and hx1k, read its file once.
    if (!read.contains(die.first)) read[die.first] = ChipDatabase::read(die.first);
    const auto& db = read.at(die.first);
    if (!db) QUARNEL_MISSING_TOOL("The iCE40 chip database isn't installed: apt install fpga-icestorm-chipdb.");
    ASSERT_TRUE(table->devices.contains(device)) << device;
    for (const auto& [package, pins] : table->devices.at(device)) {
      const auto& section = db->packages.at(package + die.second);
      // Equal counts together with the lookup of each pin below also catch pins that the table
      // lacks.
      EXPECT_EQ(pins.size(), section.size()) << device << " " << package;
      for (const auto& pin : pins) {
        ASSERT_TRUE(section.contains(pin.pin)) << device << " " << package << " " << pin.pin;
        const auto [x, y] = section.at(pin.pin);
        // On a die 34 wide and 34 high, a pin at (5, 33) gets bank 0, (33, 5) bank 1, (5, 0) bank
        // 2 and (0, 5) bank 3; the order of the checks decides the corners.
        std::string bank = y == db->height - 1 ? "0" : x == db->width - 1 ? "1" : y == 0 ? "2" : "3";
        if (die.first == "5k" || die.first == "u4k") bank = "";
        // The UP5K's SG48, which KiCad draws, takes its symbol's banks.
        if (device != "up5k" || package != "sg48") { EXPECT_EQ(pin.bank, bank) << device << " " << package << " " << pin.pin; }
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 2000u);
  // The iCEstick's clock and LEDs, as nextpnr's blinky places them.
  const auto hx1k = PackagePins::pins({"ice40", "hx1k", "tq144"}, *table);
  ASSERT_TRUE(hx1k);
  // The name has to exist in hx1k, since the iterator is dereferenced at once; the pin is returned
  // as a copy.
  const auto pin = [&](const std::string& name) { return *std::ranges::find(*hx1k, name, &PackagePins::Pin::pin); };
  EXPECT_EQ(pin("21").functions, std::vector<std::string>{"GBIN"});
  for (const char* led : {"95", "96", "97", "98", "99"}) EXPECT_EQ(pin(led).bank, "1") << led;
}

// The iCEBreaker's UP5K: top edge bank 0, the SPI side bank 1, the left
// bank 2, as the KiCad symbol's VCCIO units and the datasheet group them.
TEST(PackagePins, ShippedUP5KPinsHaveTheirBanks) {
  const auto& table = PackagePins::shared();
  ASSERT_TRUE(table);
  const auto banks = PackagePinTable::of({"ice40", "up5k", "sg48"}, *table);
  ASSERT_EQ(banks.size(), 3u);
  const auto pins = [&](std::size_t bank) {
    std::set<std::string> names;
    for (const auto& pin : banks[bank].pins) names.insert(pin.pin);
    return names;
  };
  EXPECT_EQ(banks[0].name, "0");
  EXPECT_TRUE(pins(0).contains("35") && pins(0).contains("26") && pins(0).contains("39")) << "clock, LED1, RGB0";
  EXPECT_EQ(banks[1].name, "1");
  EXPECT_TRUE(pins(1).contains("14") && pins(1).contains("10") && pins(1).contains("6")) << "flash SO, button, UART";
  EXPECT_EQ(banks[2].name, "2");
  // The whole set is compared here, so a pin moved into or out of bank 2 fails, while the other
  // banks are checked for a few pins.
  EXPECT_EQ(pins(2), (std::set<std::string>{"2", "3", "4", "44", "45", "46", "47", "48"})) << "PMOD 1A";
}

// The parts a constraints file's pins fit: the tightest package first.
TEST(PackagePins, ThePartsWhosePackageHasEveryPin) {
  const auto& table = PackagePins::shared();
  ASSERT_TRUE(table);
  const auto& database = DeviceDatabase::shared().value();
  const auto first = [&](std::set<std::string> pins) {
    const auto targets = PackagePins::targetsWithPins(pins, "ice40", database, *table);
    // An empty result becomes a blank target, so a comparison fails instead of calling front() on
    // an empty vector.
    return targets.empty() ? DeviceTarget{} : targets.front();
  };
  // The HX8K demo board's balls are on every 225-ball package as well.
  const auto target = [](const char* device, const char* package) {
    return DeviceTarget{"ice40", device, std::string(package), std::nullopt};
  };
  EXPECT_EQ(PackagePins::targetsWithPins({"B5", "B4", "A2", "C5", "B10", "B12", "r12", "P11", "J3"}, "ice40",
                                         database, *table),
            (std::vector{target("lp4k", "cm225"), target("lp8k", "cm225"), target("hx8k", "cm225"),
                         target("hx8k", "ct256")}));
  // The iCEBreaker's numbers fit the 48-pin package before any larger one.
  EXPECT_EQ(first({"35", "6", "9", "26"}).package, "sg48");
  // The iCEstick's clock and LEDs.
  EXPECT_EQ(first({"21", "99", "139"}), target("hx1k", "tq144"));
  // One unknown pin, Z99, rules out every package; an empty set gives no targets either, though
  // each package would trivially hold it.
  EXPECT_TRUE(PackagePins::targetsWithPins({"35", "Z99"}, "ice40", database, *table).empty());
  EXPECT_TRUE(PackagePins::targetsWithPins({}, "ice40", database, *table).empty());
}

TEST(PackagePinsRealTools, ShippedFileIsWhatTheScriptWrites) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  if (!std::filesystem::exists("/usr/share/kicad/symbols/FPGA_Xilinx_Artix7.kicad_sym") ||
      !std::filesystem::exists("/usr/share/fpga-icestorm/chipdb/chipdb-1k.txt"))
    QUARNEL_MISSING_TOOL("The generator's inputs aren't installed: apt install kicad-symbols fpga-icestorm-chipdb.");
  test::TempFolder folder;
  const auto written = folder.path() / "PackagePins.json";
  // The script's path is relative, so the test has to run from the folder that holds resources.
  const auto run = test::runShell("python3 resources/devices-source/package_pins.py --output '" + written.string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  // The two fallback texts differ, so files that both fail to be read don't compare as equal.
  EXPECT_EQ(readFile(written).value_or("written"), readFile("resources/PackagePins.json").value_or("shipped"))
      << "run resources/devices-source/package_pins.py after changing its inputs";
}

}  // namespace
}  // namespace quarnel
