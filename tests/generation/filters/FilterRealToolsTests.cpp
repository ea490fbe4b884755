#include "generation/filters/FilterGenerator.hpp"
#include "generation/memories/MemoryGenerator.hpp"
#include "generation/GeneratorTesting.hpp"
#include "generation/PlaceAndRoute.hpp"
#include "generation/ToolRun.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using testing::HasSubstr;
using Response = FilterRequest::Response;

FilterRequest request(std::string name, FilterRequest::Kind kind, Response response, std::int64_t bits) {
  FilterRequest r;
  r.name = std::move(name);
  r.kind = kind;
  r.response = response;
  r.sampleRate = 48000;
  r.frequency = response == Response::highPass ? 6000 : 3000;
  if (FilterRequest::isBand(response)) r.upperFrequency = 6000;
  if (kind == FilterRequest::Kind::fir) r.transition = 2400;
  if (FilterRequest::isEqualizer(response)) r.gain = response == Response::lowShelf ? -9 : 6;
  r.dataBits = bits;
  return r;
}

class FilterRealTools : public testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "iverilog", "vvp", "verilator");
  }

  /// Simulates the filter's testbench from the project folder, as a user would.
  std::string simulate(const test::ProjectOnDisk& disk, const std::string& name) {
    const auto compiled = test::runTool("iverilog", {"-g2005", "-o", name + ".vvp", "src/filters/" + name + ".v",
                                                     "sim/filters/" + name + "_tb.v"},
                                        disk.folder.path());
    if (compiled.status != 0) return "iverilog: " + compiled.text;
    return test::runTool("vvp", {"-n", name + ".vvp"}, disk.folder.path()).text;
  }
  test::TempFolder folder;
};

TEST_F(FilterRealTools, TestbenchesPassAtEveryWidth) {
  using K = FilterRequest::Kind;
  std::vector<FilterRequest> filters = {
      request("lp16", K::fir, Response::lowPass, 16),     request("hp18", K::fir, Response::highPass, 18),
      request("bp25", K::fir, Response::bandPass, 25),    request("bs24", K::fir, Response::bandStop, 24),
      request("eq16", K::iir, Response::peaking, 16),     request("ls18", K::iir, Response::lowShelf, 18),
      request("hs24", K::iir, Response::highShelf, 24),   request("pk25", K::iir, Response::peaking, 25),
      request("bw18", K::iir, Response::lowPass, 18),     request("bw16", K::iir, Response::bandStop, 16),
      request("bw32", K::iir, Response::lowPass, 32),     request("sub32", K::iir, Response::lowPass, 32),
      request("ch24", K::iir, Response::highPass, 24)};
  filters.back().design = FilterRequest::Design::chebyshev;
  // A low corner and long coefficients: an 87-bit sum in five parts, the
  // denominator's products 16 bits up.
  auto& sub = filters[filters.size() - 2];
  sub.frequency = 20;
  sub.order = 2;
  sub.coefficientBits = 25;
  test::ProjectOnDisk disk;
  auto file = disk.file;
  for (const auto& filter : filters) {
    auto added = FilterGenerator::add(filter, file, {});
    ASSERT_TRUE(added) << filter.name << ": " << added.error().message();
    file = *added;
    EXPECT_THAT(simulate(disk, filter.name), HasSubstr("PASS: 1800 sample pairs equal the model")) << filter.name;
    const auto lint = test::runTool("verilator", {"--lint-only", "src/filters/" + filter.name + ".v"}, disk.folder.path());
    EXPECT_EQ(lint.status, 0) << filter.name << lint.text;
  }
}

TEST_F(FilterRealTools, CorruptedVectorFailsWithItsSampleNumber) {
  test::ProjectOnDisk disk;
  ASSERT_TRUE(FilterGenerator::add(request("lp18", FilterRequest::Kind::fir, Response::lowPass, 18), disk.file, {}));
  auto vectors = disk.folder.read("sim/filters/lp18_vectors.hex");
  // Line 300 (sample 300): flip the last digit of the expected right output.
  std::size_t at = 0;
  for (int line = 0; line < 300; ++line) at = vectors.find('\n', at) + 1;
  const auto end = vectors.find('\n', at);
  vectors[end - 1] = vectors[end - 1] == '0' ? '1' : '0';
  disk.folder.write("sim/filters/lp18_vectors.hex", vectors);
  const auto output = simulate(disk, "lp18");
  EXPECT_THAT(output, HasSubstr("sample 300: got"));
  EXPECT_THAT(output, HasSubstr("FAIL: 1 of 1800 sample pairs differ from the model"));
}

TEST_F(FilterRealTools, CostEqualsYosysCounts) {
  auto lowPass = request("lp", FilterRequest::Kind::fir, Response::lowPass, 16);
  // Not 16-bit coefficients: yosys 0.23's ice40_dsp pass crashes on a 16 x 16 product with these registers.
  const auto planned = FilterGenerator::plan(lowPass);
  ASSERT_TRUE(planned);
  const auto text = FilterGenerator::firText(*planned);
  folder.write("lp.v", text);
  const auto direct =
      test::runTool("yosys", {"-q", "-p", "read_verilog lp.v; synth_ice40 -dsp -top lp; tee -q -o direct.txt stat"},
                    folder.path());
  ASSERT_EQ(direct.status, 0) << direct.text;
  MemoryGenerator::EstimateRequest estimate{{{"lp.v", text}}, "lp", {"synth_ice40", "-dsp"}, {}, "/usr/bin/yosys"};
  const auto statistics = MemoryGenerator::runEstimate(estimate);
  ASSERT_TRUE(statistics) << statistics.error().message();
  const auto cost = FilterGenerator::cost(*statistics);
  EXPECT_GE(cost.multipliers, 1);
  EXPECT_EQ(cost.cells.at("SB_MAC16"), cost.multipliers) << "the one product, split by width into MAC16 cells";
  EXPECT_EQ(FilterGenerator::cost(folder.read("direct.txt")), cost);

  estimate.synthesis = {"synth_ecp5"};
  const auto ecp5 = MemoryGenerator::runEstimate(estimate);
  ASSERT_TRUE(ecp5) << ecp5.error().message();
  EXPECT_EQ(FilterGenerator::cost(*ecp5).cells.at("MULT18X18D"), FilterGenerator::cost(*ecp5).multipliers);
}

// A filter fed from a shift register on one pin, its outputs folded into
// one, placed and routed on the UP5K at 48 MHz: the frequency it reached.
std::optional<double> placedFrequency(const test::TempFolder& folder, const FilterRequest& filter) {
  const auto planned = FilterGenerator::plan(filter);
  EXPECT_TRUE(planned) << filter.name;
  if (!planned) return std::nullopt;
  const auto bits = filter.dataBits.value_or(24);
  folder.write(filter.name + ".v", FilterGenerator::moduleFileText(*planned));
  folder.write("top.v", fmt::format(R"(module top(input clk, input sin, output reg sout = 0);
    reg [{0}:0] sh = 0;
    reg v = 0;
    always @(posedge clk) begin sh <= {{sh[{1}:0], sin}}; v <= sh[0] ^ sh[3]; end
    wire ready, out_valid;
    wire signed [{0}:0] left, right;
    {2} u_filter (.clk(clk), .in_valid(v), .in_left(sh), .in_right(~sh), .ready(ready), .out_valid(out_valid),
                 .out_left(left), .out_right(right));
    reg [{0}:0] l = 0, r = 0;
    always @(posedge clk) begin l <= left; r <= right; sout <= ^l ^ ^r ^ ready ^ out_valid; end
endmodule
)",
                                    bits - 1, bits - 2, filter.name));
  const auto placed = test::placeOnUP5K(folder.path(), "read_verilog top.v " + filter.name + ".v", "top");
  EXPECT_TRUE(placed.built) << placed.log;
  EXPECT_GT(placed.uses("ICESTORM_DSP"), 0) << "the filter's multipliers were removed";
  return placed.fmax("clk");
}

// A FIR of 16 and of 24 bits (the default) meets 48 MHz on the UP5K, where
// the sum and its rounding in one carry chain kept them at 39 and 33.
TEST_F(FilterRealTools, FIRMeetsFortyEightMegahertzOnTheUP5K) {
  QUARNEL_NEEDS_PROGRAMS("nextpnr-ice40");
  for (const int bits : {16, 24}) {
    const auto name = "lp" + std::to_string(bits);
    const auto fmax = placedFrequency(folder, request(name, FilterRequest::Kind::fir, Response::lowPass, bits));
    ASSERT_TRUE(fmax) << name;
    EXPECT_GE(*fmax, 48.0) << name;
  }
}

// An IIR of order 4 at 16 bits, the default at 24, and the widest the
// generator takes (32-bit samples, 25-bit coefficients, order 16 at a low
// corner: an 83-bit sum in five parts) meet 48 MHz on the UP5K, where a
// whole product, its sum and its rounding a clock each kept them at 29 and
// 26 MHz.
TEST_F(FilterRealTools, IIRMeetsFortyEightMegahertzOnTheUP5K) {
  QUARNEL_NEEDS_PROGRAMS("nextpnr-ice40");
  auto widest = request("bw32", FilterRequest::Kind::iir, Response::lowPass, 32);
  widest.order = 16;
  widest.coefficientBits = 25;
  widest.frequency = 200;
  for (const auto& filter : {request("bw16", FilterRequest::Kind::iir, Response::lowPass, 16),
                             request("bw24", FilterRequest::Kind::iir, Response::lowPass, 24), widest}) {
    const auto fmax = placedFrequency(folder, filter);
    ASSERT_TRUE(fmax) << filter.name;
    EXPECT_GE(*fmax, 48.0) << filter.name;
  }
}

}  // namespace
}  // namespace quarnel
