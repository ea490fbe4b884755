// Which board signals serve a template, the placeholder values and the
// rendering of a template's files.
#include "creation/CreationFixtures.hpp"
#include "creation/TemplateRenderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarnel {
namespace {

using Renderer = TemplateRenderer;
using Strings = std::vector<std::string>;

// Builds a minimal board. Pins are numbered from 1, clocks first and signals after them, so no two
// share a pin: with the default clock, clk gets pin 1 and the first signal pin 2. Each clock runs
// at 25 MHz, which the CLK_HZ test relies on.
BoardDefinition boardWith(std::vector<std::string> signals, std::vector<std::string> clocks = {"clk"},
                          std::string family = "ice40") {
  BoardDefinition board;
  board.id = "v.b";
  board.name = "B";
  board.target = {family, "d", std::nullopt, std::nullopt};
  int pin = 1;
  for (auto& name : clocks) board.clocks.push_back({.name = name, .pin = std::to_string(pin++), .frequencyMHz = 25});
  for (auto& name : signals) board.signals.push_back({.name = name, .pin = std::to_string(pin++)});
  return board;
}

// The complete signal names of one Ethernet interface each. Tests pass the interface's clocks to
// boardWith as clocks instead, since a clock listed as a plain signal doesn't count.
const Strings rmii{"eth_clk", "eth_rst_n", "eth_rxd[0]", "eth_rxd[1]", "eth_crs_dv", "eth_rx_er",
                   "eth_tx_en", "eth_txd[0]", "eth_txd[1]", "eth_mdc", "eth_mdio"};
const Strings mii{"eth_rx_clk", "eth_tx_clk", "eth_ref_clk", "eth_rstn", "eth_rxd[0]", "eth_rxd[1]", "eth_rxd[2]",
                  "eth_rxd[3]", "eth_rx_dv", "eth_rxerr", "eth_tx_en", "eth_txd[0]", "eth_txd[1]", "eth_txd[2]",
                  "eth_txd[3]", "eth_mdc", "eth_mdio"};

// Takes the names by value and returns the shortened copy, so the shared constants stay whole. It
// keeps a name from being on a board both as a signal and as a clock.
Strings without(Strings names, const Strings& clocks) {
  std::erase_if(names, [&](const std::string& n) { return std::ranges::find(clocks, n) != clocks.end(); });
  return names;
}

// A bus is counted up from index 0 until an index is missing. Here led[2] is missing, so led[3] is
// left out and the count is 2; btn[1] without btn[0] gives no bus at all.
TEST(TemplateRenderer, BusesStopAtTheFirstGap) {
  const auto board = boardWith({"led[0]", "led[1]", "led[3]"});
  EXPECT_EQ(Renderer::topPorts(TemplateUse::leds, board), (Strings{"led[0]", "led[1]"}));
  EXPECT_EQ(Renderer::boardValues(board, "p").at("LED_COUNT"), "2");
  EXPECT_TRUE(Renderer::topPorts(TemplateUse::buttons, boardWith({"btn[1]"})).empty());
}

TEST(TemplateRenderer, ClkMustBeABoardClock) {
  const auto board = boardWith({"clk"}, {});
  EXPECT_TRUE(Renderer::topPorts(TemplateUse::clk, board).empty());
  // Without a board clock of that name the key is absent, not empty or zero, so a file that uses
  // CLK_HZ fails to render instead of getting a wrong number.
  EXPECT_FALSE(Renderer::boardValues(board, "p").contains("CLK_HZ"));
  EXPECT_EQ(Renderer::boardValues(boardWith({}), "p").at("CLK_HZ"), "25000000");
}

TEST(TemplateRenderer, HDMIPortsAndPower) {
  Strings hdmi{"hdmi_d_p[0]", "hdmi_d_n[0]", "hdmi_d_p[1]", "hdmi_d_n[1]", "hdmi_d_p[2]", "hdmi_d_n[2]",
               "hdmi_clk_p", "hdmi_clk_n"};
  auto values = Renderer::boardValues(boardWith(hdmi), "p");
  // The power values are present but empty on a board without the enable signal. Template files
  // can thus name them for either kind of board, as a placeholder with no value is a failure.
  EXPECT_EQ(values.at("HDMI_POWER_PORT"), "");
  EXPECT_EQ(values.at("HDMI_POWER_TB"), "");
  hdmi.push_back("hdmi_out_en");
  const auto board = boardWith(hdmi);
  EXPECT_EQ(Renderer::topPorts(TemplateUse::hdmi, board).back(), "hdmi_out_en");
  EXPECT_EQ(Renderer::boardValues(board, "p").at("HDMI_POWER_ON"), "    assign hdmi_out_en = 1'b1;");
  // No 7-series part and no clock-site table: no high-rate HDMI.
  EXPECT_TRUE(Renderer::topPorts(TemplateUse::hdmiHighRate, board).empty());
}

TEST(TemplateRenderer, EthernetInterfaceChoice) {
  Strings both = rmii;
  both.insert(both.end(), mii.begin(), mii.end());
  // This board has all signals of both interfaces, with their clocks moved to the clock list, so
  // the expected RMII shows which one is preferred. Names the two share, such as eth_mdc, are on
  // it twice.
  const auto board = boardWith(without(both, {"eth_clk", "eth_rx_clk", "eth_tx_clk"}), {"clk", "eth_clk", "eth_rx_clk", "eth_tx_clk"});
  EXPECT_EQ(Renderer::ethernetInterface(board), Renderer::EthernetInterface::rmii);
  EXPECT_EQ(Renderer::boardValues(board, "p").at("ETH_INTERFACE"), "RMII");
  // The MII clocks as plain signals don't make an interface.
  EXPECT_EQ(Renderer::ethernetInterface(boardWith(mii)), std::nullopt);
  // RGMII needs more than its names: with eth_rx_clk as a board clock it is still refused on the
  // default ice40 family and accepted on xilinx7. Its eth_tx_clk stays a plain signal, unlike the
  // one of MII.
  const Strings rgmii{"eth_rx_clk", "eth_rstn", "eth_rxd[0]", "eth_rxd[1]", "eth_rxd[2]", "eth_rxd[3]", "eth_rx_ctl",
                      "eth_tx_clk", "eth_txd[0]", "eth_txd[1]", "eth_txd[2]", "eth_txd[3]", "eth_tx_ctl", "eth_mdc",
                      "eth_mdio"};
  EXPECT_EQ(Renderer::ethernetInterface(boardWith(without(rgmii, {"eth_rx_clk"}), {"clk", "eth_rx_clk"})), std::nullopt);
  EXPECT_EQ(Renderer::ethernetInterface(boardWith(without(rgmii, {"eth_rx_clk"}), {"clk", "eth_rx_clk"}, "xilinx7")),
            Renderer::EthernetInterface::rgmii);
  EXPECT_TRUE(Renderer::ethernetValues(Renderer::EthernetInterface::mii).at("ETH_REF_CLOCK").starts_with("\n    // ---- "));
  // The value is the text CLK_HZ itself, not a number of hertz.
  EXPECT_EQ(Renderer::ethernetValues(Renderer::EthernetInterface::mii).at("ETH_CLK_HZ"), "CLK_HZ");
  // Pins the number of placeholders an interface fills; adding or removing one means changing this
  // count.
  EXPECT_EQ(Renderer::ethernetValues(Renderer::EthernetInterface::rgmii).size(), 14u);
}

TEST(TemplateRenderer, PmodAndSFPGroups) {
  auto board = boardWith({});
  // Eight signals in a Pmod group don't make a bus unless their names do. This group comes first
  // on the board and is passed over for ja[0] to ja[7].
  for (int i = 0; i < 8; ++i) board.signals.push_back({.name = "loose" + std::to_string(i), .pin = "a", .group = "PMOD A"});
  for (int i = 0; i < 8; ++i)
    board.signals.push_back({.name = "ja[" + std::to_string(i) + "]", .pin = "b", .group = "Pmod JA"});
  EXPECT_EQ(Renderer::pmodBus(board), (Renderer::PmodBus{"ja", "Pmod JA"}));
  EXPECT_EQ(Renderer::topPorts(TemplateUse::pmod, board).size(), 8u);
  EXPECT_EQ(Renderer::boardValues(board, "p").at("PMOD_NAME"), "Pmod JA");

  // Everything for one SFP cage except its transmit disable. A cage counts when complete, so these
  // six names give no ports, and adding sfp_tx_disable[0] gives all seven.
  const Strings cageHalf{"sfp_refclk_p", "sfp_refclk_n", "sfp_txp[0]", "sfp_txn[0]", "sfp_rxp[0]", "sfp_rxn[0]"};
  EXPECT_TRUE(Renderer::sfpPorts(boardWith(cageHalf, {"clk"}, "xilinx7")).empty());
  auto cage = cageHalf;
  cage.push_back("sfp_tx_disable[0]");
  EXPECT_EQ(Renderer::sfpPorts(boardWith(cage, {"clk"}, "xilinx7")).size(), 7u);
  EXPECT_EQ(Renderer::boardValues(boardWith(cage, {"clk"}, "xilinx7"), "p").at("SFP_CAGES"), "1");
  EXPECT_TRUE(Renderer::sfpPorts(boardWith(cage)).empty());  // not a 7-series part
}

TEST(TemplateRenderer, UARTAndButtonStandIns) {
  const auto bare = Renderer::boardValues(boardWith({}), "p");
  EXPECT_EQ(bare.at("HAS_UART"), "0");
  EXPECT_EQ(bare.at("UART_PORTS"), "");
  EXPECT_TRUE(bare.at("UART_STANDIN").starts_with("\n    // This board has no UART"));
  // Without buttons the width is still 1, with a matching one-bit mask, so that a vector declared
  // from it is valid Verilog. BTN_COUNT, which tells of real buttons, is absent.
  EXPECT_EQ(bare.at("BUTTON_BITS"), "1");
  EXPECT_EQ(bare.at("BUTTON_ACTIVE_LOW"), "1'b0");
  EXPECT_FALSE(bare.contains("BTN_COUNT"));

  auto board = test::stickBoard(4, true, 2);
  board.signals[0].activeLow = true;  // led[0]
  const auto values = Renderer::boardValues(board, "p");
  // Bit i of the mask stands for signal i and the highest index is written first, so an active-low
  // led[0] among four gives 4'b0001.
  EXPECT_EQ(values.at("LED_ACTIVE_LOW"), "4'b0001");
  EXPECT_EQ(values.at("BUTTON_ACTIVE_LOW"), "2'b11");
  // The port text brings its own leading line break and trailing comma, so the empty value of a
  // board without buttons leaves no blank line or stray comma in the port list.
  EXPECT_EQ(values.at("BUTTON_PORTS"), "\n    input  wire [1:0] btn,");
  EXPECT_EQ(values.at("BUTTON_MSB"), "1");
  EXPECT_EQ(values.at("LED_MSB"), "3");
  // One active-low LED of four is enough to set this flag; the mask tells which one it is.
  EXPECT_EQ(values.at("LEDS_INVERTED"), "1");
  EXPECT_EQ(values.at("BUTTONS_INVERTED"), "1");
  EXPECT_EQ(bare.at("BUTTONS_INVERTED"), "0");
  EXPECT_EQ(Renderer::boardValues(test::stickBoard(4, true, 2), "p").at("LEDS_INVERTED"), "0");
  EXPECT_EQ(values.at("UART_STANDIN"), "");
  EXPECT_EQ(values.at("UART_TB"), ".uart_rx(uart_rx), .uart_tx(uart_tx), ");
}

TEST(TemplateRenderer, NamesNumbersAndStems) {
  // A run of line breaks becomes a single space, and a break at the end, here the Unicode line
  // separator, is dropped.
  EXPECT_EQ(Renderer::foldedToOneLine("two\n\rwords\u2028"), "two words");
  EXPECT_EQ(Renderer::hertz(12), 12'000'000);
  // The argument is in MHz: 0.0000005 MHz is 0.5 Hz, which rounds up to 1. Infinity and NaN give
  // no value.
  EXPECT_EQ(Renderer::hertz(0.0000005), 1);
  EXPECT_EQ(Renderer::hertz(std::numeric_limits<double>::infinity()), std::nullopt);
  EXPECT_EQ(Renderer::hertz(std::nan("")), std::nullopt);
  EXPECT_EQ(Renderer::fileStem("vendor.board"), "board");
  // The stem is what follows the first dot, so later dots stay in it. With no dot, or nothing
  // behind it, the whole text is kept.
  EXPECT_EQ(Renderer::fileStem("a.b.c"), "b.c");
  EXPECT_EQ(Renderer::fileStem("plain"), "plain");
  EXPECT_EQ(Renderer::fileStem("trailing."), "trailing.");
}

TEST(TemplateRenderer, Substitution) {
  const Renderer::Values values{{"A", "x{{B}}y"}, {"B", "b"}};
  // Values go in as they are and aren't searched again, so the {{B}} inside A's value survives.
  // Lower-case names and names with spaces aren't placeholders and stay as text. In {{{B}}} the
  // inner pair is the tag, leaving one brace on each side.
  EXPECT_EQ(Renderer::substitute("{{A}} {{lower}} {{ A }} {{{B}}}", values, "f").value(), "x{{B}}y {{lower}} {{ A }} {b}");
  const auto missing = Renderer::substitute("{{A}}{{NOPE}}", values, "src/top.v");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (Renderer::Failure{Renderer::Failure::UnknownPlaceholder{"src/top.v", "NOPE"}}));
  EXPECT_EQ(missing.error().text(), R"(unknownPlaceholder(file: "src/top.v", name: "NOPE"))");
}

// Sections keep or drop code by a value, so that no constant condition is
// left in a new project; a tag alone on its line goes with its line.
TEST(TemplateRenderer, Sections) {
  // A section is dropped for 0 and for an empty value alike; its inverted form, with ^, is kept in
  // those cases.
  const Renderer::Values values{{"ON", "1"}, {"OFF", "0"}, {"EMPTY", ""}, {"N", "4"}};
  const auto filled = [&](std::string_view text) { return Renderer::substitute(text, values, "f"); };
  EXPECT_EQ(filled("a\n{{#ON}}\n  kept {{N}}\n{{/ON}}\nb\n").value(), "a\n  kept 4\nb\n");
  // The indentation before a tag that is alone on its line goes with that line too.
  EXPECT_EQ(filled("a\n  {{#OFF}}\n  gone\n  {{/OFF}}\nb").value(), "a\nb");
  EXPECT_EQ(filled("x{{#EMPTY}}gone{{/EMPTY}}{{^EMPTY}} kept{{/EMPTY}}.").value(), "x kept.");
  // Sections nest, even within one of the same name: the first {{/ON}} closes the inner section
  // and the last one the outer.
  EXPECT_EQ(filled("{{#ON}}[{{#OFF}}no{{/OFF}}{{#ON}}yes{{/ON}}]{{/ON}}").value(), "[yes]");
  EXPECT_EQ(filled("{{/ON}} {{#lower}}").value(), "{{/ON}} {{#lower}}");
  EXPECT_EQ(filled("{{#NOPE}}x{{/NOPE}}").error(), (Renderer::Failure{Renderer::Failure::UnknownPlaceholder{"f", "NOPE"}}));
  // A section that is never closed is reported as an unknown placeholder named after the missing
  // closing tag.
  EXPECT_EQ(filled("{{#ON}}x").error(), (Renderer::Failure{Renderer::Failure::UnknownPlaceholder{"f", "/ON"}}));
}

TEST(TemplateRenderer, RenderFillsFilesPortsAndConstraints) {
  auto manifest = test::manifestWith("t", {TemplateUse::clk, TemplateUse::leds});
  manifest.optionalUses = std::vector{TemplateUse::uart, TemplateUse::buttons};
  // The template asks for 48 and 24 MHz. The call below passes 47.9 for the first alone, so that
  // one renders as 47900000 and the second falls back to its requested 24000000.
  manifest.clocks = std::vector<ProjectTemplate::TemplateClock>{{"fast", {48, 24}}};
  const auto loaded = test::loadedTemplate(
      manifest, {{"src/top.v", "// {{PROJECT_NAME}} on {{BOARD_NAME}}: {{CLOCK_FAST_0_HZ}} {{CLOCK_FAST_1_HZ}}"},
                 {"constraints/stick.pcf", "replaced"}});
  const auto result = Renderer::render(loaded, test::stickBoard(2, false, 0), ConstraintFormat::pcf, "Two\nLines",
                                       {{"fast", {47.9}}});
  ASSERT_TRUE(result) << result.error().text();
  EXPECT_EQ(result->files.at("src/top.v"), "// Two Lines on Acme Stick: 47900000 24000000");
  // UART and buttons are optional here and missing on this board, so they add no ports and don't
  // stop the rendering.
  EXPECT_EQ(result->ports, (Strings{"clk", "led[0]", "led[1]"}));
  EXPECT_EQ(result->constraintsPath, "constraints/stick.pcf");
  const auto& pcf = result->files.at("constraints/stick.pcf");
  EXPECT_TRUE(pcf.contains("set_io -nowarn led[1] 98")) << pcf;
  // The template has a file at the path of the generated constraints; the generated text takes its
  // place.
  EXPECT_FALSE(pcf.contains("replaced"));
}

TEST(TemplateRenderer, RenderRefusals) {
  const auto loaded = test::loadedTemplate(test::manifestWith("t", {TemplateUse::uart, TemplateUse::clk, TemplateUse::buttons}),
                                           {{"a.v", "{{CLK_HZ}}"}});
  // All required uses the board can't serve are reported together, in the manifest's order; the
  // clock, which it has, isn't among them.
  EXPECT_EQ(Renderer::render(loaded, test::stickBoard(), ConstraintFormat::pcf, "p", {}).error(),
            (Renderer::Failure{Renderer::Failure::Unavailable{{TemplateUse::uart, TemplateUse::buttons}}}));
  // A frequency no file can hold is refused rather than written as garbage.
  auto manifest = test::manifestWith("t", {TemplateUse::clk});
  manifest.clocks = std::vector<ProjectTemplate::TemplateClock>{{"fast", {48}}};
  const auto clocked = test::loadedTemplate(manifest, {{"a.v", "{{CLOCK_FAST_0_HZ}}"}});
  const auto invalid = Renderer::Failure{Renderer::Failure::InvalidFrequency{"fast"}};
  EXPECT_EQ(Renderer::render(clocked, test::stickBoard(), ConstraintFormat::pcf, "p",
                             {{"fast", {std::numeric_limits<double>::quiet_NaN()}}})
                .error(),
            invalid);
  auto board = test::stickBoard();
  // The board's own clock is checked although the template's file doesn't use CLK_HZ. The failure
  // names clk, not fast, whose 48 MHz is valid.
  board.clocks[0].frequencyMHz = std::numeric_limits<double>::infinity();
  EXPECT_EQ(Renderer::render(clocked, board, ConstraintFormat::pcf, "p", {{"fast", {48}}}).error(),
            (Renderer::Failure{Renderer::Failure::InvalidFrequency{"clk"}}));
}

}  // namespace
}  // namespace quarnel
