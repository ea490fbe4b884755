// An instrumented build's timing names the wrapper's nets and the user's
// top as "u_top"; the Report, the Problems and the console name them as
// the design does.
#include "flow/instrumented/DesignClockNames.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Passes the layout as JSON text, the form DesignClockNames reads. The true marks a wrapped build,
// in which a leading u_top. is removed.
DesignClockNames analyzerOn(std::string clock, LogicAnalyzerLayout::Transport transport) {
  LogicAnalyzerLayout layout;
  layout.transport = transport;
  layout.clock = std::move(clock);
  return DesignClockNames(encodeJson(layout), true);
}

TEST(DesignClockNames, TheWrappersNetsAndTopTakeTheDesignsNames) {
  using T = LogicAnalyzerLayout::Transport;
  struct Row {
    DesignClockNames names;
    std::string net, clock;
  };
  // Over UART la_rclk is the design's own clock, but over JTAG it is a separate readout clock with
  // a label of its own. Suffixes such as $glb_clk are cut in both. A default-built object changes
  // nothing, since la_rclk and u_top may then be the user's names.
  for (const auto& [names, net, clock] : std::vector<Row>{
           {analyzerOn("pll_48m_clk", T::uart), "la_rclk", "pll_48m_clk"},
           {analyzerOn("pll_48m_clk", T::uart), "quarnel_la_clk$glb_clk", "pll_48m_clk"},
           {analyzerOn("pll_48m_clk", T::jtag), "la_rclk", "Logic analyzer readout (JTAG)"},
           {analyzerOn("pll_48m_clk", T::jtag), "u_top.pll_48m_clk$glb_clk", "pll_48m_clk"},
           {analyzerOn("clk", T::uart), "clk$SB_IO_IN_$glb_clk", "clk"},
           {DesignClockNames(std::nullopt, true), "u_top.slow", "slow"},
           {DesignClockNames(), "la_rclk", "la_rclk"},
           {DesignClockNames(), "u_top.slow", "u_top.slow"}})
    EXPECT_EQ(names.clock(net), clock) << net;
  EXPECT_EQ(analyzerOn("x", T::uart).cell("u_top.u_pll_48m.uut"), "u_pll_48m.uut");
  EXPECT_EQ(DesignClockNames().cell("u_top.u_pll_48m.uut"), "u_top.u_pll_48m.uut") << "the user's own u_top";

  const BuildReport::Timing timing{{{"la_rclk", 40, 48}, {"other", 90, 12}}, {}};
  // Only a clock name inside curly quotes is replaced, at each place it occurs. The unquoted
  // la_rclk stays, and so does "other", which is a clock in the timing but not one of the
  // wrapper's nets.
  EXPECT_EQ(analyzerOn("pll_48m_clk", T::uart)
                .quotedIn("“la_rclk” runs at 48 MHz on the board, and “la_rclk” fails; “other” and la_rclk stay.",
                          timing),
            "“pll_48m_clk” runs at 48 MHz on the board, and “pll_48m_clk” fails; “other” and la_rclk stay.");
}

}  // namespace
}  // namespace quarnel
