/*
 * Checks how a licence text is sorted into a kind, and how the Verilog text that instantiates a
 * core is written. The licence test is a plain table. The instantiation tests build a core
 * directly from uartCore, without a pack or files, and compare the generated text, down to its
 * spacing. The last one adds rules that derive a parameter from the clock and follows the values
 * at several frequencies.
 */
#include "library/LibraryCore.hpp"
#include "library/SPDXLicence.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace quarnel {
namespace {

using K = SPDXLicence::Kind;

TEST(SPDXLicence, KindsFromTheTable) {
  // Each row gives the input, the id kept and the kind. Letter case doesn't matter for the lookup,
  // but the id keeps the case it was written in. Spaces, tabs and no-break spaces around it are
  // dropped; a line break isn't, so "MIT\n" is unknown. An expression such as "MIT OR Apache-2.0"
  // isn't taken apart and is unknown as well.
  const std::vector<std::tuple<std::string, std::string, K>> cases = {
      {" MIT ", "MIT", K::permissive},          {"mit", "mit", K::permissive},
      {"apache-2.0", "apache-2.0", K::permissive}, {"\t0BSD\u00a0", "0BSD", K::publicDomain},
      {"GPL-3.0", "GPL-3.0", K::unknown},       {"GPL-3.0+", "GPL-3.0+", K::unknown},
      {"MIT OR Apache-2.0", "MIT OR Apache-2.0", K::unknown}, {"", "", K::unknown},
      {"CERN-OHL-1.2", "CERN-OHL-1.2", K::strongCopyleft}, {"CERN-OHL-P-2.0", "CERN-OHL-P-2.0", K::permissive},
      {"CERN-OHL-W-2.0", "CERN-OHL-W-2.0", K::weakCopyleft}, {"MIT\n", "MIT\n", K::unknown},
  };
  for (const auto& [text, id, kind] : cases) EXPECT_EQ(SPDXLicence::kindOf(text), (SPDXLicence{id, kind})) << text;
  EXPECT_EQ(fromJsonName<K>("weakCopyleft"), K::weakCopyleft);
  EXPECT_EQ(fromJsonName<K>("WeakCopyleft"), std::nullopt);
}

// PARITY has no default, and clk gives no width where tx gives 1, so both ways of declaring a
// single bit are covered.
LibraryCore uartCore(bool withParameters) {
  LibraryCore core;
  core.manifest.top = "uart_tx";
  if (withParameters)
    core.manifest.parameters = std::vector<CoreManifest::Parameter>{{"CLKS_PER_BIT", 868, {}}, {"PARITY", {}, {}}};
  using D = CoreManifest::Port::Direction;
  core.manifest.ports = {{"clk", D::in, {}, {}}, {"data", D::in, 8, {}}, {"tx", D::out, 1, {}}};
  return core;
}

TEST(InstantiationText, AlignedParametersAndPorts) {
  // Wires are declared for data and tx but not for the clock. Names are padded to the longest,
  // CLKS_PER_BIT, and a parameter with neither a value nor a default gets a comment as its
  // placeholder.
  EXPECT_EQ(uartCore(true).instantiationText(),
            "wire [7:0] data;\n"
            "wire tx;\n"
            "\n"
            "uart_tx #(\n"
            "    .CLKS_PER_BIT (868),\n"
            "    .PARITY       (/* required */)\n"
            ") u_uart_tx (\n"
            "    .clk  (clk),   // in\n"
            "    .data (data),  // in [7:0]\n"
            "    .tx   (tx)     // out\n"
            ");\n");
  // The values come in another order than the parameters, and the text keeps the manifest's order.
  // The indent goes before each line except the blank one.
  EXPECT_EQ(uartCore(true).instantiationText("serial", {{"PARITY", "1'b0"}, {"CLKS_PER_BIT", "CLK_HZ / 9600"}}, "  "),
            "  wire [7:0] data;\n"
            "  wire tx;\n"
            "\n"
            "  uart_tx #(\n"
            "      .CLKS_PER_BIT (CLK_HZ / 9600),\n"
            "      .PARITY       (1'b0)\n"
            "  ) serial (\n"
            "      .clk  (clk),   // in\n"
            "      .data (data),  // in [7:0]\n"
            "      .tx   (tx)     // out\n"
            "  );\n");
  // Without parameters the #( ) part is left out altogether.
  EXPECT_TRUE(uartCore(false).instantiationText().ends_with("\n\nuart_tx u_uart_tx (\n"
                                                          "    .clk  (clk),   // in\n"
                                                          "    .data (data),  // in [7:0]\n"
                                                          "    .tx   (tx)     // out\n"
                                                          ");\n"));
  // With no ports there are no wires, and so no blank line before the instance.
  auto bare = uartCore(false);
  bare.manifest.ports.clear();
  EXPECT_EQ(bare.instantiationText(), "uart_tx u_uart_tx (\n);\n");
}

// A parameter the manifest derives from the clock takes its value at the
// clock the text connects; without its frequency it keeps the default, and
// a value the caller gives wins.
TEST(InstantiationText, ParametersDerivedFromTheClockFollowIt) {
  auto core = uartCore(true);
  auto& parameters = *core.manifest.parameters;
  // This is the value at 12 MHz: 12000000 / 115200 is 104.17, rounded to 104.
  parameters[0].defaultValue = 104;
  parameters[0].fromClock = CoreManifest::FromClock{.hz = 115200};
  parameters[1] = {"HOLD", 240000, {}, CoreManifest::FromClock{.seconds = 0.02}};
  // At 48 MHz the bit length is 416.67 and rounds up to 417, and 0.02 s is 960000 clocks. The
  // comma comes before the comment, or it would be commented out.
  EXPECT_NE(core.instantiationText({}, {}, "", "clk_48", 48).find("    .CLKS_PER_BIT (417),  // 48 MHz / 115200 Hz\n"
                                                                 "    .HOLD         (960000)  // 0.02 s at 48 MHz\n"),
            std::string::npos)
      << core.instantiationText({}, {}, "", "clk_48", 48);
  // The values equal the defaults here, so it is the comments that show they were derived.
  const auto twelve = core.instantiationText({}, {}, "", "clk", 12);
  EXPECT_NE(twelve.find(".CLKS_PER_BIT (104),  // 12 MHz / 115200 Hz"), std::string::npos) << twelve;
  EXPECT_NE(twelve.find(".HOLD         (240000)  // 0.02 s at 12 MHz"), std::string::npos) << twelve;
  EXPECT_NE(core.instantiationText({}, {}, "", "clk").find(".CLKS_PER_BIT (104),\n    .HOLD         (240000)\n"),
            std::string::npos);
  // A value from the caller carries no rule comment, since it doesn't come from the rule.
  EXPECT_NE(core.instantiationText({}, {{"CLKS_PER_BIT", "CLKS"}}, "", "clk", 48).find(".CLKS_PER_BIT (CLKS),\n"),
            std::string::npos);
  // valueAt takes hertz, not the MHz of instantiationText: 25000000 / 115200 is 217.01, so 217.
  EXPECT_EQ(CoreManifest::FromClock{.hz = 115200}.valueAt(25'000'000), 217);
  // 32768 / 115200 is about 0.28, and a count below one clock gives no value.
  EXPECT_EQ(CoreManifest::FromClock{.hz = 115200}.valueAt(32'768), std::nullopt) << "less than one clock a bit";
}

}  // namespace
}  // namespace quarnel
