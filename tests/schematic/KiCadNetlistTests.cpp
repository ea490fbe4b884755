/*
 * Parses netlists in KiCad's XML form and checks the data, the defaults, the refusals and the JSON
 * form. Two tests read fixture files from disk; the others keep their XML inline, so that each odd
 * spelling stands next to what is expected of it. Refusals come back as error values that tests
 * compare whole or take apart by alternative.
 */
#include "schematic/KiCadNetlist.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quarnel {
namespace {

using Error = KiCadNetlist::ParseError;
using Kind = KiCadNetlist::PinType::Kind;

// Read as binary, so the parser gets the file's bytes unchanged. A file that can't be opened gives
// an empty text, which parse refuses as invalid XML, so a wrong path shows up as a parse error.
std::string fixture(std::string_view name) {
  std::ifstream in(std::string(QUARNEL_TESTS_DIR) + "/schematic/fixtures/" + std::string(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(KiCadNetlist, ReadsTheLatchFixture) {
  const auto netlist = KiCadNetlist::parse(fixture("sr-latch.xml"));
  ASSERT_TRUE(netlist.has_value()) << netlist.error().message();
  EXPECT_EQ(netlist->formatVersion, "E");
  EXPECT_EQ(netlist->source, "/home/user/latch/sr-latch.kicad_sch");
  EXPECT_EQ(netlist->tool, "Eeschema 7.0.10");
  ASSERT_EQ(netlist->components.size(), 2u);
  const auto& u1 = netlist->components[0];
  EXPECT_EQ(u1.reference, "U1");
  EXPECT_EQ(u1.value, "74LS00");
  EXPECT_EQ(u1.library, "74xx");
  EXPECT_EQ(u1.part, "74LS00");
  EXPECT_EQ(u1.description, "quad 2-input NAND");
  ASSERT_EQ(u1.units.size(), 3u);
  EXPECT_EQ(u1.units[1], (KiCadNetlist::Unit{"B", {"4", "5", "6"}}));
  ASSERT_EQ(netlist->libraryParts.size(), 2u);
  EXPECT_EQ(netlist->libraryParts[0].pins.size(), 8u) << "unit pins never reach a library part";
  // The lookup starts from a component's reference, though the pins are kept with the library part
  // that the component uses.
  const auto* pin = netlist->libraryPin("U1", "14");
  ASSERT_NE(pin, nullptr);
  EXPECT_EQ(pin->name, "VCC");
  EXPECT_EQ(pin->type.kind(), Kind::powerIn);
  // A pin without a name has no value here, which differs from an empty text: the JSON form leaves
  // the key out.
  EXPECT_EQ(netlist->libraryPin("U1", "1")->name, std::nullopt);
  EXPECT_EQ(netlist->libraryPin("U1", "2")->name, std::nullopt);
  EXPECT_EQ(netlist->netOf("U1", "4")->name, "/Q");
  // A pin on no net gives a null pointer, so a caller must check before reading the name.
  EXPECT_EQ(netlist->netOf("U1", "99"), nullptr);
  EXPECT_EQ(netlist->nets.size(), 6u);
}

TEST(KiCadNetlist, DefaultsForWhatIsMissing) {
  // R1 has no sheet path and R2 has one without a path in it; both end up at "/". The unit outside
  // any component must not make the parse fail.
  const auto netlist = KiCadNetlist::parse(R"(<export version="E">
    <components><comp ref="R1"><value>
      10k
    </value></comp><comp ref="R2"><sheetpath tstamps="/"/></comp></components>
    <libparts><libpart lib="l" part="p"><pins>
      <pin num="1" type="POWER_IN"/><pin num="2"/><pin num="3" type="power_in" name="~"/>
    </pins></libpart></libparts>
    <units><unit name="stray"><pins><pin num="1"/></pins></unit></units>
    <nets><net code="x1" name="a"><node ref="R1" pin="1"/></net><net code="-12" name="b"/></nets>
  </export>)");
  ASSERT_TRUE(netlist.has_value()) << netlist.error().message();
  EXPECT_EQ(netlist->components[0].value, "10k");
  EXPECT_EQ(netlist->components[0].sheetPath, "/");
  EXPECT_EQ(netlist->components[0].library, "");
  EXPECT_EQ(netlist->components[1].sheetPath, "/");
  const auto& pins = netlist->libraryParts[0].pins;
  // Type names are matched with their case: "POWER_IN" is an unknown type whose text is kept,
  // while a pin with no type at all is unspecified.
  EXPECT_EQ(pins[0].type.kind(), Kind::other);
  EXPECT_EQ(pins[0].type.text, "POWER_IN");
  EXPECT_EQ(pins[1].type.kind(), Kind::unspecified);
  EXPECT_EQ(pins[2].type, KiCadNetlist::PinType::of(Kind::powerIn));
  // A code that isn't a number, "x1", becomes 0 and the net is kept; a negative one is read as
  // written.
  EXPECT_EQ(netlist->nets[0].code, 0);
  EXPECT_EQ(netlist->nets[0].nodes[0].type.kind(), Kind::unspecified);
  EXPECT_EQ(netlist->nets[1].code, -12);
  EXPECT_EQ(KiCadNetlist::parse(R"(<export version="D"/>)")->formatVersion, "D");
}

TEST(KiCadNetlist, Refusals) {
  EXPECT_EQ(KiCadNetlist::parse("<html><body/></html>").error(), Error{Error::NotANetlist{"html"}});
  EXPECT_TRUE(std::holds_alternative<Error::InvalidXML>(KiCadNetlist::parse("").error().value));
  const auto truncated = KiCadNetlist::parse("<export>\n<components>\n<comp ref=\"U1\">");
  ASSERT_FALSE(truncated.has_value());
  const auto* invalid = std::get_if<Error::InvalidXML>(&truncated.error().value);
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(invalid->line, 3);
  EXPECT_FALSE(invalid->message.empty());
}

TEST(KiCadNetlist, EntitiesAndHugeFilesAreRefusedBeforeTheyCostMemory) {
  // Each entity repeats the one before ten times: 10 characters, then 100, 1,000 and 10,000 for d.
  // The declaration alone is refused, however little it would expand to.
  const std::string laughs = R"(<?xml version="1.0"?>
<!DOCTYPE export [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">
 <!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">]>
<export version="E"><design><source>&d;</source></design></export>)";
  EXPECT_EQ(KiCadNetlist::parse(laughs).error(), Error{Error::DocumentTypeDeclared{}});
  const std::string external = R"(<?xml version="1.0"?>
<!DOCTYPE export SYSTEM "file:///etc/passwd"><export version="E"/>)";
  EXPECT_EQ(KiCadNetlist::parse(external).error(), Error{Error::DocumentTypeDeclared{}});
  // One byte over the limit, and only spaces, which is no valid XML either: getting TooLarge shows
  // that the size is checked before the text is parsed.
  const std::string huge(KiCadNetlist::largestNetlist + 1, ' ');
  EXPECT_EQ(KiCadNetlist::parse(huge).error(), Error{Error::TooLarge{KiCadNetlist::largestNetlist + 1}});
  EXPECT_EQ(Error{Error::TooLarge{KiCadNetlist::largestNetlist + 1}}.message(),
            "The netlist is larger than the 64 MiB a netlist may have, so it isn't read.");
}

TEST(KiCadNetlist, JSONFormRoundTrips) {
  const auto netlist = KiCadNetlist::parse(fixture("carte_test.xml"));
  ASSERT_TRUE(netlist.has_value());
  const Json json = encodeJson(*netlist);
  EXPECT_EQ(json["libraryParts"][0]["pins"][0].contains("name"), false);
  // A pin type is written as its bare text, not as an object.
  EXPECT_EQ(json["nets"][0]["nodes"][0]["type"], "power_in");
  const auto back = decodeJson<KiCadNetlist>(json);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, *netlist);
  EXPECT_EQ(netlist->component("U1")->sheetPath, "/");
}

}  // namespace
}  // namespace quarnel
