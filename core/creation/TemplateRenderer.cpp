/*
 * Filling a template runs in one direction: render first refuses a board that lacks a required use
 * or a frequency that fits no whole number of hertz, then builds one map of values, runs every
 * file's text through substitute, and last gathers the ports for the constraints file. The choice
 * of ports and the choice of values rest on the same helpers, so a use that counts as served also
 * has its values in the map. An empty port list is the common sign for "this board can't". Text
 * goes through two passes, sections first and placeholders second, and the first failure ends the
 * whole run without a partial result. No state is kept between calls apart from constant port
 * tables and the shared device tables.
 */
#include "creation/TemplateRenderer.hpp"

#include "boards/ConstraintReader.hpp"
#include "devices/PackagePins.hpp"
#include "devices/XilinxClockSites.hpp"
#include "generation/clocks/HDMIClocking.hpp"
#include "support/Failure.hpp"
#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <set>
#include <utility>

namespace quarnel {

namespace {

using Values = TemplateRenderer::Values;
using Interface = TemplateRenderer::EthernetInterface;

// Clocks and signals are separate lists on a board, but a template port may come from either, so
// port checks have to look in both.
bool hasName(const BoardDefinition& board, std::string_view name) {
  return std::ranges::any_of(board.clocks, [&](const BoardClock& c) { return c.name == name; }) ||
         std::ranges::any_of(board.signals, [&](const BoardSignal& s) { return s.name == name; });
}

// The pointer points into board.clocks: it holds as long as the board lives and that list is
// unchanged.
const BoardClock* clockNamed(const BoardDefinition& board, std::string_view name) {
  const auto found = std::ranges::find(board.clocks, name, &BoardClock::name);
  return found == board.clocks.end() ? nullptr : &*found;
}

// True for an empty list as well, so callers pass the full list of names they need.
bool hasAll(const BoardDefinition& board, const std::vector<std::string>& names) {
  return std::ranges::all_of(names, [&](const std::string& name) { return hasName(board, name); });
}

// Breaks go between the lines and none follows the last one; the text after the placeholder
// supplies it. The flag, rather than a test for empty text, keeps the break after an empty first
// line.
std::string joinedLines(std::initializer_list<std::string_view> lines) {
  std::string text;
  bool first = true;
  for (const auto line : lines) {
    if (!std::exchange(first, false)) text += '\n';
    text += line;
  }
  return text;
}

// These names have to agree with the port declarations in ethernetValues, which cover each list
// except eth_mdc and eth_mdio. The lists are static, so the returned reference stays valid.
const std::vector<std::string>& ethernetPorts(Interface interface) {
  static const std::vector<std::string> rmii{"eth_clk",    "eth_rst_n", "eth_rxd[0]", "eth_rxd[1]",
                                             "eth_crs_dv", "eth_rx_er", "eth_tx_en",  "eth_txd[0]",
                                             "eth_txd[1]", "eth_mdc",   "eth_mdio"};
  static const std::vector<std::string> mii{"eth_rx_clk", "eth_tx_clk", "eth_ref_clk", "eth_rstn", "eth_rxd[0]",
                                            "eth_rxd[1]", "eth_rxd[2]", "eth_rxd[3]",  "eth_rx_dv", "eth_rxerr",
                                            "eth_tx_en",  "eth_txd[0]", "eth_txd[1]",  "eth_txd[2]", "eth_txd[3]",
                                            "eth_mdc",    "eth_mdio"};
  static const std::vector<std::string> rgmii{"eth_rx_clk", "eth_rstn",   "eth_rxd[0]", "eth_rxd[1]", "eth_rxd[2]",
                                              "eth_rxd[3]", "eth_rx_ctl", "eth_tx_clk", "eth_txd[0]", "eth_txd[1]",
                                              "eth_txd[2]", "eth_txd[3]", "eth_tx_ctl", "eth_mdc",    "eth_mdio"};
  switch (interface) {
    case Interface::rmii: return rmii;
    case Interface::mii: return mii;
    case Interface::rgmii: return rgmii;
  }
  // Reached only by a value outside the enum; a function returning a reference still has to return
  // something here.
  return rmii;
}

// The names that must be board clocks and not mere signals: those the FPGA receives. RGMII's
// eth_tx_clk is left out because the FPGA drives it, while MII takes both of its clocks as inputs.
std::vector<std::string> ethernetClocks(Interface interface) {
  switch (interface) {
    case Interface::rmii: return {"eth_clk"};
    case Interface::mii: return {"eth_rx_clk", "eth_tx_clk"};
    case Interface::rgmii: return {"eth_rx_clk"};
  }
  return {};
}

// The three data lanes and the clock pair are needed together, eight names in all; one missing
// makes the result empty. hdmi_out_en is an extra that is added when present, and boardValues
// looks for it in this list.
std::vector<std::string> hdmiPorts(const BoardDefinition& board) {
  std::vector<std::string> ports;
  for (int lane = 0; lane < 3; ++lane) {
    ports.push_back("hdmi_d_p[" + std::to_string(lane) + "]");
    ports.push_back("hdmi_d_n[" + std::to_string(lane) + "]");
  }
  ports.insert(ports.end(), {"hdmi_clk_p", "hdmi_clk_n"});
  if (!hasAll(board, ports)) return {};
  if (hasName(board, "hdmi_out_en")) ports.push_back("hdmi_out_en");
  return ports;
}

// Either shared table may hold nothing; the plan is then asked for with a null pointer in its
// place.
std::optional<HDMIClocking> hdmiPlan(const BoardDefinition& board) {
  const auto& pins = PackagePins::shared();
  const auto& sites = XilinxClockSites::shared();
  return HDMIClocking::plan(board, pins ? &*pins : nullptr, sites ? &*sites : nullptr);
}

// "<count>'b" and one digit per bus member, the highest index first: 1 for
// an active-low signal.
std::string activeLowBits(const BoardDefinition& board, const std::vector<std::string>& ports) {
  std::string bits = std::to_string(ports.size()) + "'b";
  // The leftmost digit of a Verilog literal is the highest bit, hence the walk from the back. With
  // three LEDs of which only led[0] is active low, the digits come out as 0, 0, 1 and the text is
  // "3'b001".
  for (auto port = ports.rbegin(); port != ports.rend(); ++port) {
    const auto signal = std::ranges::find(board.signals, *port, &BoardSignal::name);
    // A name found only among the clocks, or a signal that doesn't state its polarity, counts as
    // active high.
    bits += signal != board.signals.end() && signal->activeLow.value_or(false) ? '1' : '0';
  }
  return bits;
}

// False for an empty list, which gives a board without buttons its "0" for BUTTONS_INVERTED.
bool anyActiveLow(const BoardDefinition& board, const std::vector<std::string>& ports) {
  return std::ranges::any_of(ports, [&](const std::string& port) {
    const auto signal = std::ranges::find(board.signals, port, &BoardSignal::name);
    return signal != board.signals.end() && signal->activeLow.value_or(false);
  });
}

// Gives an empty text where hertz gives none. render checks the frequencies beforehand, so this
// shows only when the value functions are called directly.
std::string hertzText(double mhz) {
  const auto hz = TemplateRenderer::hertz(mhz);
  return hz ? std::to_string(*hz) : std::string();
}

// Starts with its own line break, as the UART_PORTS value does, so a placeholder at the end of a
// line adds nothing when the value is empty. uart_rx is tied high, the idle level of a UART line.
constexpr std::string_view noUartText =
    "\n    // This board has no UART: idle stand-ins, so the names resolve where the report isn't built.\n"
    "    /* verilator lint_off UNUSEDSIGNAL */\n"
    "    /* verilator lint_off UNDRIVEN */\n"
    "    wire uart_rx = 1'b1;\n"
    "    wire uart_tx;\n"
    "    /* verilator lint_on UNDRIVEN */\n"
    "    /* verilator lint_on UNUSEDSIGNAL */";

std::string_view useName(TemplateUse use) { return jsonName(use); }

}  // namespace

std::string TemplateRenderer::Failure::text() const {
  // One lambda for each alternative of the variant: a new kind of failure doesn't compile until it
  // has its text here.
  return std::visit(Overloaded{
                        [](const Unavailable& c) {
                          std::string names;
                          for (const auto use : c.missing) names += (names.empty() ? "" : ", ") + std::string(useName(use));
                          return "unavailable(missing: [" + names + "])";
                        },
                        [](const UnknownPlaceholder& c) {
                          return "unknownPlaceholder(file: " + quotedPayload(c.file) + ", name: " +
                                 quotedPayload(c.name) + ")";
                        },
                        [](const InvalidFrequency& c) { return "invalidFrequency(clock: " + quotedPayload(c.clock) + ")"; },
                    },
                    value);
}

std::optional<std::int64_t> TemplateRenderer::hertz(double mhz) {
  const double hz = std::round(mhz * 1'000'000);  // std::round takes halves away from zero
  // The bound lies just under the largest 64-bit integer, about 9.22e18, because casting a double
  // beyond that range is undefined. NaN and infinity pass through std::round unchanged and are
  // caught here; zero and negative values get through.
  if (!std::isfinite(hz) || std::abs(hz) >= 9e18) return std::nullopt;
  return static_cast<std::int64_t>(hz);
}

// Names are free text. A line break in one could end the "//" comment it is placed in and turn the
// rest of the name into code.
std::string TemplateRenderer::foldedToOneLine(std::string_view text) {
  std::vector<std::string> pieces;
  for (const auto piece : splitTextLines(text, false)) pieces.emplace_back(piece);
  return joinedText(pieces, " ");
}

// Only the first dot counts: "a.b.c" gives "b.c". An id such as "a." would leave an empty file
// name, so it is returned whole.
std::string TemplateRenderer::fileStem(const std::string& boardID) {
  const auto dot = boardID.find('.');
  if (dot == std::string::npos || dot + 1 == boardID.size()) return boardID;
  return boardID.substr(dot + 1);
}

// A gap ends the bus: led[0], led[1] and led[3] give two ports, and a bus that starts at 1 gives
// none. Position in the result equals bus index, which activeLowBits relies on.
std::vector<std::string> TemplateRenderer::busPorts(std::string_view bus, const BoardDefinition& board) {
  std::vector<std::string> ports;
  for (std::size_t i = 0;; ++i) {
    auto name = std::string(bus) + "[" + std::to_string(i) + "]";
    if (!hasName(board, name)) return ports;
    ports.push_back(std::move(name));
  }
}

std::optional<TemplateRenderer::PmodBus> TemplateRenderer::pmodBus(const BoardDefinition& board) {
  // A vector of pairs rather than a map, so the groups keep the order in which the board first
  // names them and the first fitting one wins by that order.
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const auto& signal : board.signals) {
    // The test for "pmod" ignores case, but the grouping below compares the exact spelling, so
    // "PMOD A" and "Pmod A" are two groups.
    if (!signal.group || !asciiLower(*signal.group).contains("pmod")) continue;
    auto group = std::ranges::find(groups, *signal.group, &std::pair<std::string, std::vector<std::string>>::first);
    if (group == groups.end()) {
      groups.emplace_back(*signal.group, std::vector<std::string>{});
      // Adding an element may move the vector's storage and invalidate the iterator, so it is
      // taken afresh.
      group = std::prev(groups.end());
    }
    group->second.push_back(signal.name);
  }
  for (const auto& [group, names] : groups) {
    // A group is created together with its first signal, so front() has something to return.
    const auto bracket = names.front().find('[');
    if (bracket == std::string::npos || names.size() != 8) continue;
    const std::string bus = names.front().substr(0, bracket);
    bool qualifies = true;
    // The order within the group doesn't matter. Eight distinct names found among exactly eight
    // leave no room for others: ja[7] down to ja[0] qualifies, ja[0] to ja[6] plus jb[0] doesn't.
    for (int i = 0; i < 8; ++i)
      qualifies = qualifies && std::ranges::find(names, bus + "[" + std::to_string(i) + "]") != names.end();
    if (qualifies) return PmodBus{bus, group};
  }
  return std::nullopt;
}

std::vector<std::string> TemplateRenderer::sfpPorts(const BoardDefinition& board) {
  // The reference clock pair is shared by the cages, so without it there is no use in counting
  // them.
  if (board.target.family != "xilinx7" || !hasAll(board, {"sfp_refclk_p", "sfp_refclk_n"})) return {};
  std::vector<std::string> ports{"sfp_refclk_p", "sfp_refclk_n"};
  std::size_t cages = 0;
  for (;; ++cages) {
    std::vector<std::string> cage;
    for (const char* stem : {"sfp_txp", "sfp_txn", "sfp_rxp", "sfp_rxn", "sfp_tx_disable"})
      cage.push_back(std::string(stem) + "[" + std::to_string(cages) + "]");
    // A cage counts with all five of its signals or not at all, and the first incomplete one ends
    // the search, even if a later one is complete.
    if (!hasAll(board, cage)) break;
    ports.insert(ports.end(), cage.begin(), cage.end());
  }
  // The clock pair alone doesn't serve the use. With two cages the list holds 2 + 2 × 5 = 12
  // names.
  return cages > 0 ? ports : std::vector<std::string>{};
}

// The order of the loop is the order of preference: a board that matches more than one interface
// gets the earliest.
std::optional<TemplateRenderer::EthernetInterface> TemplateRenderer::ethernetInterface(const BoardDefinition& board) {
  for (const auto interface : {Interface::rmii, Interface::mii, Interface::rgmii}) {
    // The RGMII texts build on the part's MMCM, so this interface is offered for one family only.
    if (interface == Interface::rgmii && board.target.family != "xilinx7") continue;
    const auto clocks = ethernetClocks(interface);
    // hasAll is also content with a plain signal of that name; the second test demands that the
    // receiving clocks are listed as board clocks.
    if (hasAll(board, ethernetPorts(interface)) &&
        std::ranges::all_of(clocks, [&](const std::string& name) { return clockNamed(board, name) != nullptr; }))
      return interface;
  }
  return std::nullopt;
}

// Each case returns the complete list or an empty one. missingUses reads empty as "can't serve",
// so a partial list would let a template through on a board it doesn't fit.
std::vector<std::string> TemplateRenderer::topPorts(TemplateUse use, const BoardDefinition& board) {
  switch (use) {
    case TemplateUse::clk:
      return clockNamed(board, "clk") ? std::vector<std::string>{"clk"} : std::vector<std::string>{};
    case TemplateUse::leds: return busPorts("led", board);
    case TemplateUse::buttons: return busPorts("btn", board);
    case TemplateUse::uart:
      return hasAll(board, {"uart_tx", "uart_rx"}) ? std::vector<std::string>{"uart_tx", "uart_rx"}
                                                   : std::vector<std::string>{};
    case TemplateUse::hdmi: return hdmiPorts(board);
    case TemplateUse::hdmiHighRate: {
      auto ports = hdmiPorts(board);
      // The ports are the same as for hdmi; what differs is that a clocking plan must exist too.
      // The plan isn't worked out when the ports are already missing.
      return !ports.empty() && hdmiPlan(board) ? ports : std::vector<std::string>{};
    }
    case TemplateUse::spiLink: {
      std::vector<std::string> ports{"link_sclk", "link_cs_n", "link_mosi", "link_miso"};
      return hasAll(board, ports) ? ports : std::vector<std::string>{};
    }
    case TemplateUse::ethernet: {
      const auto interface = ethernetInterface(board);
      return interface ? ethernetPorts(*interface) : std::vector<std::string>{};
    }
    case TemplateUse::pmod: {
      const auto bus = pmodBus(board);
      return bus ? busPorts(bus->name, board) : std::vector<std::string>{};
    }
    case TemplateUse::sfp: return sfpPorts(board);
  }
  return {};
}

// Optional uses aren't looked at, so a board without them still fits. A use listed twice in the
// manifest is also reported twice.
std::vector<TemplateUse> TemplateRenderer::missingUses(const ProjectTemplate& manifest, const BoardDefinition& board) {
  std::vector<TemplateUse> missing;
  for (const auto use : manifest.uses)
    if (topPorts(use, board).empty()) missing.push_back(use);
  return missing;
}

// Each interface sets the same keys, so one template text serves all three. A key set for just one
// of them would make substitute fail with an unknown placeholder on boards with another.
Values TemplateRenderer::ethernetValues(EthernetInterface interface) {
  // The arguments go in the order RMII, MII, RGMII; swapping two of them still compiles and gives
  // wrong wiring.
  const auto pick = [interface](std::string_view rmii, std::string_view mii, std::string_view rgmii) {
    return std::string(interface == Interface::rmii ? rmii : interface == Interface::mii ? mii : rgmii);
  };
  const std::string_view beat = "the PHY's clock (blinks: no blink, no PHY)";
  // For MII, ETH_CLK_HZ is the Verilog name CLK_HZ and not a number. Inserted values aren't
  // scanned again, so the template's own code must define a constant of that name.
  Values values{
      {"ETH_INTERFACE", pick("RMII", "MII", "RGMII")},
      {"ETH_RESET", pick("eth_rst_n", "eth_rstn", "eth_rstn")},
      {"ETH_CLK", pick("eth_clk", "clk", "eth_clk125")},
      {"ETH_CLK_HZ", pick("50_000_000", "CLK_HZ", "125_000_000")},
      {"ETH_PHY_CLK", pick("eth_clk", "eth_rx_clk", "eth_clk125")},
      {"ETH_STACK", pick("eth_udp_stack", "eth_udp_stack_mii", "eth_udp_stack_rgmii")},
      {"ETH_MII", pick("0", "1", "0")},
      {"ETH_RGMII", pick("0", "0", "1")},
      {"ETH_BEAT", pick(beat, beat, "the stack's 125 MHz clock (blinks once the MMCM runs)")},
      {"ETH_PHY_PINS",
       pick(".rmii_rxd(eth_rxd), .rmii_crs_dv(eth_crs_dv), .rmii_rx_er(eth_rx_er), .rmii_txd(eth_txd), "
            ".rmii_tx_en(eth_tx_en),",
            ".mii_rx_clk(eth_rx_clk), .mii_rxd(eth_rxd), .mii_rx_dv(eth_rx_dv), .mii_rx_er(eth_rxerr), "
            ".mii_tx_clk(eth_tx_clk), .mii_txd(eth_txd), .mii_tx_en(eth_tx_en),",
            ".rgmii_rx_clk(eth_rx_clk), .rgmii_rxd(eth_rxd), .rgmii_rx_ctl(eth_rx_ctl), .rgmii_tx_clk(eth_tx_clk), "
            ".rgmii_txd(eth_txd), .rgmii_tx_ctl(eth_tx_ctl),")},
      {"ETH_TB_CONNECT",
       pick(".eth_clk(ref_clk50), .eth_rst_n(phy_rst_n), .eth_rxd(rxd[1:0]), .eth_crs_dv(rx_dv), .eth_rx_er(1'b0), "
            ".eth_txd(txd2), .eth_tx_en(tx_en),",
            ".eth_ref_clk(ref_out), .eth_rstn(phy_rst_n), .eth_rx_clk(rx_clk25), .eth_rxd(rxd), .eth_rx_dv(rx_dv), "
            ".eth_rxerr(1'b0), .eth_tx_clk(tx_clk25), .eth_txd(txd4), .eth_tx_en(tx_en),",
            ".eth_rstn(phy_rst_n), .eth_rx_clk(rx_clk125), .eth_rxd(rxd), .eth_rx_ctl(rx_ctl), "
            ".eth_tx_clk(rgmii_tx_clk), .eth_txd(txd4), .eth_tx_ctl(rgmii_tx_ctl),")},
  };
  switch (interface) {
    case Interface::rmii:
      values["ETH_PORTS"] = joinedLines({
          "    input  wire       eth_clk,       // the PHY's 50 MHz reference (RMII), only while eth_rst_n is high",
          "    output wire       eth_rst_n,",
          "    input  wire [1:0] eth_rxd,",
          "    input  wire       eth_crs_dv,",
          "    input  wire       eth_rx_er,",
          "    output wire [1:0] eth_txd,",
          "    output wire       eth_tx_en,",
      });
      // Empty but present: the PHY makes its own reference here, and a missing key would be an
      // unknown placeholder.
      values["ETH_REF_CLOCK"] = "";
      values["ETH_ABOUT"] = joinedLines({
          "// The board's Ethernet PHY works at 100 Mbit/s (it advertises 100 full duplex; any switch or Mac accepts "
          "that) on RMII:",
          "// the PHY makes the 50 MHz reference itself, only once it's out of reset, and the stack runs on it. The "
          "PHY's reset",
          "// runs on the board's clock.",
      });
      break;
    case Interface::mii:
      values["ETH_PORTS"] = joinedLines({
          "    output reg        eth_ref_clk = 1'b0,   // the PHY's 25 MHz reference, made from clk",
          "    output wire       eth_rstn,",
          "    input  wire       eth_rx_clk,",
          "    input  wire [3:0] eth_rxd,",
          "    input  wire       eth_rx_dv,",
          "    input  wire       eth_rxerr,",
          "    input  wire       eth_tx_clk,",
          "    output wire [3:0] eth_txd,",
          "    output wire       eth_tx_en,",
      });
      // The counter toggles the output every REF_HALF cycles. With clk at 100 MHz, REF_HALF is
      // 100,000,000 / 50,000,000 = 2, so a full period takes 4 cycles and gives 25 MHz. This too
      // expects CLK_HZ in the surrounding Verilog.
      values["ETH_REF_CLOCK"] =
          "\n" + joinedLines({
                     "    // ---- The PHY's 25 MHz reference: clk divided (100 MHz / 4) "
                     "------------------------------------------------",
                     "    localparam REF_HALF = CLK_HZ / 50_000_000;",
                     "    reg [7:0] ref_count = 8'd0;",
                     "    always @(posedge clk)",
                     "        if (ref_count == REF_HALF - 1) begin",
                     "            ref_count <= 8'd0;",
                     "            eth_ref_clk <= ~eth_ref_clk;",
                     "        end else ref_count <= ref_count + 8'd1;",
                 });
      values["ETH_ABOUT"] = joinedLines({
          "// The board's Ethernet PHY works at 100 Mbit/s (it advertises 100 full duplex; any switch or Mac accepts "
          "that) on MII:",
          "// the stack runs on the board's clock, and the FPGA makes the PHY's 25 MHz reference. The PHY's reset runs "
          "on the",
          "// board's clock.",
      });
      break;
    case Interface::rgmii:
      values["ETH_PORTS"] = joinedLines({
          "    output wire       eth_rstn,",
          "    input  wire       eth_rx_clk,    // the PHY's receive clock: 125 MHz at 1000 Mbit/s",
          "    input  wire [3:0] eth_rxd,",
          "    input  wire       eth_rx_ctl,",
          "    output wire       eth_tx_clk,",
          "    output wire [3:0] eth_txd,",
          "    output wire       eth_tx_ctl,",
      });
      // eth_clk125 is the name that ETH_CLK and ETH_PHY_CLK insert for RGMII, so it has to change
      // in all these places together.
      values["ETH_REF_CLOCK"] =
          "\n\n" + joinedLines({
                       "    // ---- 125 MHz for the stack: the part's MMCM from clk (src/clocks/eth_clocks.v, Project "
                       "Settings ▸ Clocks) ----",
                       "    wire eth_clk125;",
                       "    eth_clocks u_eth_clocks (.clock_in(clk), .clock_out(eth_clk125), .locked());",
                   });
      values["ETH_ABOUT"] = joinedLines({
          "// The board's Ethernet PHY works at 1000 Mbit/s (it advertises 1000 full duplex only: the switch or Mac "
          "must do",
          "// Gigabit) on RGMII: the stack runs on 125 MHz from the part's MMCM (src/clocks/eth_clocks.v, from the "
          "board's clock),",
          "// and the PHY adds the RGMII delays itself. The PHY's reset runs on the board's clock.",
      });
      break;
  }
  return values;
}

// Values for LEDs, HDMI, Ethernet, SFP and Pmod exist only if the board has the hardware; a
// template that names them elsewhere fails as an unknown placeholder. The HAS_ and BUTTON_ values
// and the UART ones are set for any board, so templates can treat those parts as optional.
Values TemplateRenderer::boardValues(const BoardDefinition& board, const std::string& projectName) {
  Values values{{"PROJECT_NAME", foldedToOneLine(projectName)},
                {"BOARD_NAME", foldedToOneLine(board.name)},
                {"BOARD_ID", board.id}};
  // With no usable frequency the key is left out, so a template that asks for it fails instead of
  // getting an empty number.
  if (const auto* clk = clockNamed(board, "clk"); clk && hertz(clk->frequencyMHz))
    values["CLK_HZ"] = hertzText(clk->frequencyMHz);

  if (const auto hdmi = hdmiPorts(board); !hdmi.empty()) {
    const bool power = std::ranges::find(hdmi, "hdmi_out_en") != hdmi.end();
    // The three power values are set whenever HDMI is there, empty without the enable pin, so a
    // template can name them without a section around them.
    values["HDMI_POWER_PORT"] = power ? "\n    output wire       hdmi_out_en,   // 5 V on the HDMI connector" : "";
    values["HDMI_POWER_ON"] = power ? "    assign hdmi_out_en = 1'b1;" : "";
    values["HDMI_POWER_TB"] = power ? ".hdmi_out_en(hdmi_out_en), " : "";
    // merge adds keys that aren't in the map yet and leaves existing ones as they are, here and
    // for the Ethernet values below.
    if (const auto plan = hdmiPlan(board)) values.merge(HDMIClocking::values(*plan));
  }
  if (const auto interface = ethernetInterface(board)) values.merge(ethernetValues(*interface));
  // Each cage has one sfp_txp name, so counting those counts the cages without the clock pair
  // getting in the way.
  if (const auto sfp = sfpPorts(board); !sfp.empty())
    values["SFP_CAGES"] = std::to_string(std::ranges::count_if(sfp, [](const std::string& p) { return p.starts_with("sfp_txp["); }));
  if (const auto pmod = pmodBus(board)) {
    values["PMOD"] = pmod->name;
    values["PMOD_NAME"] = foldedToOneLine(pmod->group);
  }

  const bool uart = !topPorts(TemplateUse::uart, board).empty();
  values["HAS_UART"] = uart ? "1" : "0";
  values["UART_PORTS"] = uart ? "\n    input  wire       uart_rx,\n    output wire       uart_tx," : "";
  values["UART_TB"] = uart ? ".uart_rx(uart_rx), .uart_tx(uart_tx), " : "";
  values["UART_STANDIN"] = uart ? "" : std::string(noUartText);

  // Four active-high LEDs give LED_COUNT "4", LED_MSB "3" and LED_ACTIVE_LOW "4'b0000". The test
  // for empty also keeps the unsigned size() - 1 from wrapping around.
  if (const auto leds = busPorts("led", board); !leds.empty()) {
    values["LED_COUNT"] = std::to_string(leds.size());
    values["LED_ACTIVE_LOW"] = activeLowBits(board, leds);
    values["LED_MSB"] = std::to_string(leds.size() - 1);
    values["LEDS_INVERTED"] = anyActiveLow(board, leds) ? "1" : "0";
  }
  const auto buttons = busPorts("btn", board);
  if (!buttons.empty()) {
    values["BTN_COUNT"] = std::to_string(buttons.size());
    values["BTN_ACTIVE_LOW"] = activeLowBits(board, buttons);
  }
  values["HAS_BUTTONS"] = buttons.empty() ? "0" : "1";
  values["BUTTON_BITS"] = std::to_string(std::max<std::size_t>(buttons.size(), 1));
  values["BUTTON_ACTIVE_LOW"] = buttons.empty() ? "1'b0" : values["BTN_ACTIVE_LOW"];
  values["BUTTON_MSB"] = std::to_string(std::max<std::size_t>(buttons.size(), 1) - 1);
  values["BUTTONS_INVERTED"] = anyActiveLow(board, buttons) ? "1" : "0";
  // Reads BUTTON_MSB back from the map, so it has to come after that value is set; operator[]
  // would otherwise insert an empty text and use it.
  values["BUTTON_PORTS"] =
      buttons.empty() ? "" : "\n    input  wire [" + values["BUTTON_MSB"] + ":0] btn,";
  values["BUTTON_TB"] = buttons.empty() ? "" : ".btn(btn), ";
  values["BUTTON_STANDIN"] =
      buttons.empty() ? "\n    // This board has no buttons: a released stand-in.\n    wire [0:0] btn = 1'b0;" : "";
  return values;
}

Values TemplateRenderer::clockValues(const ProjectTemplate& manifest, const AchievedClocks& achieved) {
  Values values;
  // value_or returns a copy, which the loop keeps alive to its end; references to its clocks must
  // not outlive the loop.
  for (const auto& clock : manifest.clocks.value_or(std::vector<ProjectTemplate::TemplateClock>{})) {
    const auto reached = achieved.find(clock.name);
    for (std::size_t i = 0; i < clock.outputs.size(); ++i) {
      // The fallback is decided for each output. A clock "pix" asking for 74.25 and 371.25 MHz
      // with only 74.25 achieved gives CLOCK_PIX_0_HZ "74250000" and, from the manifest,
      // CLOCK_PIX_1_HZ "371250000".
      const double mhz =
          reached != achieved.end() && i < reached->second.size() ? reached->second[i] : clock.outputs[i];
      values["CLOCK_" + asciiUpper(clock.name) + "_" + std::to_string(i) + "_HZ"] = hertzText(mhz);
    }
  }
  return values;
}

namespace {

// Lower-case letters are left out on purpose of the syntax: "{{name}}" is ordinary text and stays
// in the file as it is.
bool isNameCharacter(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

/// A section tag "{{#NAME}}", "{{^NAME}}" or "{{/NAME}}" at `at`.
struct SectionTag {
  char kind = '#';
  // A view into the scanned text, which has to outlive the tag.
  std::string_view name;
  std::size_t begin = 0, end = 0;  ///< the tag, widened to its whole line when it stands alone
};

std::optional<SectionTag> sectionTagAt(std::string_view text, std::size_t at) {
  // The length test makes the read of the third character below valid.
  if (text.substr(at, 2) != "{{" || at + 2 >= text.size()) return std::nullopt;
  const char kind = text[at + 2];
  if (kind != '#' && kind != '^' && kind != '/') return std::nullopt;
  std::size_t end = at + 3;
  while (end < text.size() && isNameCharacter(text[end])) ++end;
  // Refuses a tag without a name and one whose name isn't followed directly by "}}", such as "{{#A
  // B}}".
  if (end == at + 3 || text.substr(end, 2) != "}}") return std::nullopt;
  SectionTag tag{kind, text.substr(at + 3, end - at - 3), at, end + 2};
  const auto blank = [](std::string_view piece) { return piece.find_first_not_of(" \t") == std::string_view::npos; };
  const std::size_t lineStart = text.rfind('\n', at) == std::string_view::npos ? 0 : text.rfind('\n', at) + 1;
  const std::size_t lineEnd = std::min(text.find('\n', tag.end), text.size());
  // Two tags on one line see each other as text, so neither takes the line with it. In "a\n
  // {{#X}}\nb" the tag itself spans 4 to 10 and is widened to 2 to 11, indentation and line break
  // included.
  if (blank(text.substr(lineStart, at - lineStart)) && blank(text.substr(tag.end, lineEnd - tag.end))) {
    tag.begin = lineStart;
    // The last line may have no line break to take along, hence the limit.
    tag.end = std::min(lineEnd + 1, text.size());
  }
  return tag;
}

std::optional<SectionTag> nextSectionTag(std::string_view text, std::size_t from, std::size_t to) {
  // Moves on by one character, so that in "{{{#X}}" the tag one brace further on is found. A tag
  // that reaches past `to` is passed over, which keeps a nested search inside its section.
  for (std::size_t at = text.find("{{", from); at != std::string_view::npos && at < to; at = text.find("{{", at + 1))
    if (auto tag = sectionTagAt(text, at); tag && tag->end <= to) return tag;
  return std::nullopt;
}

/// Appends `text` from `from` to `to` with its sections kept or dropped.
std::optional<TemplateRenderer::Failure> expandSections(std::string_view text, std::size_t from, std::size_t to,
                                                        const TemplateRenderer::Values& values,
                                                        const std::string& file, std::string& out) {
  using Failure = TemplateRenderer::Failure;
  while (from < to) {
    // A closing tag with no opening one before it is skipped in this search and later copied as
    // ordinary text.
    auto open = nextSectionTag(text, from, to);
    while (open && open->kind == '/') open = nextSectionTag(text, open->end, to);
    if (!open) break;
    // begin can't lie before from: a tag is widened only when its line holds nothing else, and
    // from is either the start of the text or the end of an earlier tag.
    out.append(text.substr(from, open->begin - from));
    std::optional<SectionTag> close;
    // Counts sections of the same name nested in this one. In "{{#A}}x{{#A}}y{{/A}}z{{/A}}" the
    // inner opening raises it to 1, the first closing lowers it to 0, and the second finds 0 and
    // is the match.
    int depth = 0;
    for (auto tag = nextSectionTag(text, open->end, to); tag; tag = nextSectionTag(text, tag->end, to)) {
      // Sections of other names are left to the recursive call on the body.
      if (tag->name != open->name) continue;
      if (tag->kind != '/') ++depth;
      else if (depth-- == 0) {
        close = tag;
        break;
      }
    }
    if (!close) return Failure{Failure::UnknownPlaceholder{file, "/" + std::string(open->name)}};
    const auto value = values.find(std::string(open->name));
    // A section's own name must be known whether its body is kept or not. Names inside a dropped
    // body aren't looked up at all.
    if (value == values.end()) return Failure{Failure::UnknownPlaceholder{file, std::string(open->name)}};
    // Only the exact text "0" counts as unset besides the empty one; "1'b0" is set. With HAS_UART
    // "0", a "#" section is dropped and a "^" section kept.
    const bool set = !value->second.empty() && value->second != "0";
    if (set == (open->kind == '#'))
      if (auto failure = expandSections(text, open->end, close->begin, values, file, out)) return failure;
    from = close->end;
  }
  if (from < to) out.append(text.substr(from, to - from));
  return std::nullopt;
}

}  // namespace

std::expected<std::string, TemplateRenderer::Failure> TemplateRenderer::substitute(std::string_view raw,
                                                                                   const Values& values,
                                                                                   const std::string& file) {
  std::string expanded;
  // Sections go first, so a placeholder in a dropped section needs no value: a template can put
  // LED_COUNT inside a section that a board without LEDs drops.
  if (auto failure = expandSections(raw, 0, raw.size(), values, file, expanded)) return std::unexpected(*failure);
  const std::string_view text = expanded;
  std::string result;
  // Everything in text before this position is already in result, replaced where needed.
  std::size_t copied = 0;
  for (std::size_t at = text.find("{{"); at != std::string_view::npos; at = text.find("{{", at)) {
    std::size_t end = at + 2;
    while (end < text.size() && isNameCharacter(text[end])) ++end;
    // Other double braces are left alone, so a Verilog replication like "{{4{a}}, b}" survives. An
    // upper-case name directly between double braces is taken for a placeholder.
    if (end == at + 2 || text.substr(end, 2) != "}}") {
      ++at;  // "{{{NAME}}}" matches one brace further on
      continue;
    }
    const std::string name(text.substr(at + 2, end - at - 2));
    const auto value = values.find(name);
    if (value == values.end()) return std::unexpected(Failure{Failure::UnknownPlaceholder{file, name}});
    result.append(text.substr(copied, at - copied)).append(value->second);
    // Both positions jump behind the placeholder in the source text. In "a{{X}}b" they become 6,
    // and the "b" is added by the next copy or the final one.
    at = copied = end + 2;
  }
  result.append(text.substr(copied));
  return result;
}

std::expected<TemplateRenderer::Result, TemplateRenderer::Failure> TemplateRenderer::render(
    const LoadedTemplate& loaded, const BoardDefinition& board, ConstraintFormat format,
    const std::string& projectName, const AchievedClocks& achieved) {
  const auto& manifest = loaded.manifest;
  // Comes first so that a board that doesn't fit is reported with the uses it lacks, not with some
  // placeholder that had no value.
  if (auto missing = missingUses(manifest, board); !missing.empty())
    return std::unexpected(Failure{Failure::Unavailable{std::move(missing)}});
  // A frequency no file can hold is refused before anything is filled in.
  if (const auto* clk = clockNamed(board, "clk"); clk && !hertz(clk->frequencyMHz))
    return std::unexpected(Failure{Failure::InvalidFrequency{clk->name}});
  // Checks the frequencies asked for as well as those achieved, since clockValues may take either
  // one for an output.
  for (const auto& clock : manifest.clocks.value_or(std::vector<ProjectTemplate::TemplateClock>{})) {
    const auto reached = achieved.find(clock.name);
    const auto valid = [](double mhz) { return hertz(mhz).has_value(); };
    if (!std::ranges::all_of(clock.outputs, valid) ||
        (reached != achieved.end() && !std::ranges::all_of(reached->second, valid)))
      return std::unexpected(Failure{Failure::InvalidFrequency{clock.name}});
  }

  auto values = clockValues(manifest, achieved);
  values.merge(boardValues(board, projectName));  // a clock value wins over a board value of its name
  Result result;
  for (const auto& [path, text] : loaded.files) {
    auto filled = substitute(text, values, path);
    if (!filled) return std::unexpected(filled.error());
    result.files[path] = std::move(*filled);
  }
  // A set, so a use listed both as required and as optional adds its ports once.
  std::set<TemplateUse> uses(manifest.uses.begin(), manifest.uses.end());
  if (manifest.optionalUses) uses.insert(manifest.optionalUses->begin(), manifest.optionalUses->end());
  // The ports follow the fixed order of allTemplateUses, not the manifest's. An optional use the
  // board can't serve gives an empty list here and adds nothing.
  for (const auto use : allTemplateUses)
    if (uses.contains(use)) {
      auto ports = topPorts(use, board);
      result.ports.insert(result.ports.end(), ports.begin(), ports.end());
    }
  result.constraintsPath = "constraints/" + fileStem(board.id) + "." + std::string(fileExtension(format));
  // Set after the template's files, so it replaces a template file of the same path. The set of
  // names drops ports that two uses share, such as those of hdmi and hdmiHighRate.
  result.files[result.constraintsPath] = ConstraintReader::boardConstraintsFile(
      board, format, std::set<std::string>(result.ports.begin(), result.ports.end()));
  return result;
}

}  // namespace quarnel
