/*
 * Writes the Verilog of a FIFO from a FifoRequest and adds it to or removes it from a project. add
 * checks the name and the request, then stores what fileText gives, a comment header followed by
 * the module. moduleText builds the module around inferredText, whose memory and pointers are
 * completed by the flag logic for one or two clocks, and adds a vendor block for GateMate
 * synthesis. One port list feeds both the module and its instance, so their names agree, but the
 * Verilog bodies spell those names out and have to be changed along with it.
 */
#include "generation/fifos/FifoGenerator.hpp"

#include "generation/memories/GeneratedBlock.hpp"
#include "support/QuotedName.hpp"
#include "support/TextLines.hpp"

#include <fmt/format.h>

namespace quarnel {

namespace {

using FifoGeneratorPortKind = FifoGenerator::Port::Kind;

// A one-bit FIFO gets no range, so its data ports are scalars; callers test for the empty text
// before they add a space. A width of 8 gives [7:0].
std::string dataRange(const FifoRequest& request) {
  return request.width == 1 ? "" : fmt::format("[{}:0]", request.width - 1);
}

// The data kind covers both directions, so wr_data is told apart by its name, while rd_data and
// the flags come out as outputs. If the write port is renamed, this has to follow.
bool isInput(const FifoGenerator::Port& port) {
  return port.kind == FifoGeneratorPortKind::clock || port.kind == FifoGeneratorPortKind::reset || port.kind == FifoGeneratorPortKind::control ||
         port.name == "wr_data";
}

std::string header(const FifoRequest& request, std::string_view family) {
  // The header states the effective clocking and levels, the same values the flag logic is built
  // from, so the comment in the file matches the behaviour below it.
  const bool separate = request.effectiveSeparateClocks();
  std::string text = GeneratedBlock::headerStart("FIFOs", request.name) + fmt::format(
      "{} bit{} × {} words, {}.\n"
      "// Change the FIFO in Quarnel and regenerate; edits here are overwritten.\n"
      "// A write is taken while wr_en and not full, a read while rd_en and not empty; rd_data holds the word\n"
      "// one read clock after the read. almost_full: {} or fewer words free; almost_empty: {} or fewer stored.\n"
      "// reset (active high, asynchronous) empties the FIFO.\n",
      request.width, request.width == 1 ? "" : "s", request.depth,
      separate ? "two clocks (wr_clk, rd_clk)" : "one clock", request.effectiveAlmostFull(),
      request.effectiveAlmostEmpty());
  if (separate)
    text += fmt::format("// Each side sees the other's pointer {} of its clocks late: full and empty clear late, never early.\n",
                        FifoGenerator::crossingLatency);
  // This is the condition under which moduleText adds the vendor block. The two have to stay
  // alike, or the header describes a body the file doesn't have.
  if (family == "gatemate")
    if (const auto mode = FifoRequest::gateMateMode(request.width))
      text += fmt::format(
          "// GateMate: one CC_FIFO_40K block ({}-bit mode) when synthesized; Icarus runs Quarnel's model,\n"
          "// which matched the chip on the GateMate EVB (Yosys' model of the primitive doesn't).\n",
          mode->width);
  return text;
}

// Write clock first, read clock second. With one clock both are clk, which lets the memory and the
// vendor block use a single template for either case.
std::pair<std::string, std::string> clockNames(const FifoRequest& request) {
  if (request.effectiveSeparateClocks()) return {"wr_clk", "rd_clk"};
  return {"clk", "clk"};
}

// The flags are registers, each set from a count of stored words before the
// clock and the step the clock takes, so that no subtraction or compare lies
// between a pointer and a flag: in the documented use, rd_en = ~empty & ~busy,
// the pointers' arithmetic ahead of the flags kept a UP5K under 48 MHz.
// These are the compares of that count with a level, folded to a constant
// where the level lies outside 0 to the depth.
struct CountCompare {
  // The Verilog name of the count; bits is the size of the literals compared with it. That is one
  // bit more than an address, since the count of a full FIFO is the depth itself: 512 words have 9
  // address bits but need 10 here.
  std::string count;
  std::int64_t bits = 0;
  std::int64_t depth = 0;
  std::string atLeast(std::int64_t n) const {
    // Folding also keeps the literals valid, as a negative level has no sized literal and one past
    // the depth might not fit the bits. With used, 10 bits and depth 512, atLeast(511) gives used
    // >= 10'd511, atLeast(0) gives 1'b1 and atLeast(513) gives 1'b0.
    if (n <= 0) return "1'b1";
    if (n > depth) return "1'b0";
    return fmt::format("{} >= {}'d{}", count, bits, n);
  }
  std::string atMost(std::int64_t n) const {
    // A level of -1 arises when a push is compared with an almost-empty level of 0: the FIFO then
    // holds at least one word, so the answer is 1'b0.
    if (n < 0) return "1'b0";
    if (n >= depth) return "1'b1";
    return fmt::format("{} <= {}'d{}", count, bits, n);
  }
};

// The power-up values equal the reset values, those of an empty FIFO. Both flag variants share
// this text, and push and pop read full and empty back from it.
constexpr std::string_view flagRegisters =
    "    reg full_r = 1'b0, almost_full_r = 1'b0, empty_r = 1'b1, almost_empty_r = 1'b1;\n"
    "    assign full = full_r;\n"
    "    assign almost_full = almost_full_r;\n"
    "    assign empty = empty_r;\n"
    "    assign almost_empty = almost_empty_r;\n";

// One clock: the count steps with the pointers, so a clock without a step
// keeps the flags.
std::string oneClockFlags(const FifoRequest& request) {
  const auto d = request.depth;
  const auto af = request.effectiveAlmostFull();
  const auto ae = request.effectiveAlmostEmpty();
  // The compares see the count before the step, so the levels are shifted by one. With depth 16
  // and both almost levels at 2, a push sets almost_full from 13 (14 stored, 2 free) and keeps
  // almost_empty up to 1; a pop keeps almost_full from 15, sets empty at 1 and almost_empty up to
  // 3. Push and pop together leave the count as it was, so neither branch runs.
  const CountCompare used{"used", request.addressBits() + 1, d};
  // The placeholders are filled by position: full, almost_full and almost_empty for the push, then
  // almost_full, empty and almost_empty for the pop.
  return fmt::format("    reg [{}:0] used = 0;\n", request.addressBits()) + std::string(flagRegisters) +
         fmt::format(
             "    always @(posedge clk or posedge reset)\n"
             "        if (reset) begin\n"
             "            wp <= 0; rp <= 0; used <= 0;\n"
             "            full_r <= 1'b0; almost_full_r <= 1'b0; empty_r <= 1'b1; almost_empty_r <= 1'b1;\n"
             "        end else begin\n"
             "            if (push) wp <= wp + 1'b1;\n"
             "            if (pop) rp <= rp + 1'b1;\n"
             "            if (push && !pop) begin\n"
             "                used <= used + 1'b1;\n"
             "                full_r <= {}; almost_full_r <= {}; empty_r <= 1'b0; almost_empty_r <= {};\n"
             "            end else if (pop && !push) begin\n"
             "                used <= used - 1'b1;\n"
             "                full_r <= 1'b0; almost_full_r <= {}; empty_r <= {}; almost_empty_r <= {};\n"
             "            end\n"
             "        end\n",
             used.atLeast(d - 1), used.atLeast(d - af - 1), used.atMost(ae - 1), used.atLeast(d - af + 1),
             used.atMost(1), used.atMost(ae + 1));
}

// Two clocks: each side counts its own pointer after the clock's step less
// the other's as it arrived, and sets its flags from that count one clock
// on, with its own step: the other side's moves reach the flags late, its
// own at once.
std::string twoClockFlags(const FifoRequest& request) {
  // The pointers cross in Gray code, where one bit changes per step, so a sample taken during a
  // change reads as the old or the new pointer. The function binary undoes the code from the top
  // bit down: Gray 110 gives 1, then 1 ^ 1 = 0, then 0 ^ 0 = 0, which is 100.
  const auto b = request.addressBits();
  const auto d = request.depth;
  const auto af = request.effectiveAlmostFull();
  const auto ae = request.effectiveAlmostEmpty();
  // The pointers have one bit more than an address, and their difference is taken modulo that
  // size. With 4 address bits, a write pointer that wrapped to 2 and a read pointer at 20 give 2 -
  // 20 + 32 = 14 stored words. The extra bit is what tells a full FIFO (16) from an empty one (0).
  const auto p = fmt::format("[{}:0]", b);
  // used_w already holds this side's earlier steps, so a push in the current clock just moves the
  // level by one: d - 1 with a push, d without. used_r works the same way for a pop.
  const CountCompare written{"used_w", b + 1, d};
  const CountCompare read{"used_r", b + 1, d};
  // wp_next and rp_next hold the pointer plus one, so a step copies a register and needs no adder
  // ahead of the subtraction; reset therefore sets them to 1. A read pointer that arrives late
  // makes used_w too large, and a late write pointer makes used_r too small, so full and empty err
  // towards being set and hold back a transfer rather than lose or repeat a word.
  return fmt::format(
             "    // Gray copies of the pointers, registered, and two flip-flops into the other clock.\n"
             "    reg {0} wp_gray = 0, rp_gray = 0, wp_gray_r1 = 0, wp_gray_r2 = 0, rp_gray_w1 = 0, rp_gray_w2 = 0;\n"
             "    reg {0} wp_next = 1, rp_next = 1;\n"
             "    function {0} binary(input {0} gray);\n"
             "        integer i;\n"
             "        begin\n"
             "            binary[{1}] = gray[{1}];\n"
             "            for (i = {2}; i >= 0; i = i - 1) binary[i] = binary[i + 1] ^ gray[i];\n"
             "        end\n"
             "    endfunction\n"
             "    reg {0} rp_w = 0, wp_r = 0, used_w = 0, used_r = 0;\n",
             p, b, b - 1) +
         std::string(flagRegisters) +
         fmt::format(
             "    always @(posedge wr_clk or posedge reset)\n"
             "        if (reset) begin\n"
             "            wp <= 0; wp_next <= 1; wp_gray <= 0; rp_gray_w1 <= 0; rp_gray_w2 <= 0; rp_w <= 0; used_w <= 0;\n"
             "            full_r <= 1'b0; almost_full_r <= 1'b0;\n"
             "        end else begin\n"
             "            rp_gray_w1 <= rp_gray; rp_gray_w2 <= rp_gray_w1; rp_w <= binary(rp_gray_w2);\n"
             "            used_w <= (push ? wp_next : wp) - rp_w;\n"
             "            if (push) begin wp <= wp_next; wp_next <= wp_next + 1'b1; wp_gray <= wp_next ^ (wp_next >> 1); end\n"
             "            full_r <= push ? {0} : {1};\n"
             "            almost_full_r <= push ? {2} : {3};\n"
             "        end\n"
             "    always @(posedge rd_clk or posedge reset)\n"
             "        if (reset) begin\n"
             "            rp <= 0; rp_next <= 1; rp_gray <= 0; wp_gray_r1 <= 0; wp_gray_r2 <= 0; wp_r <= 0; used_r <= 0;\n"
             "            empty_r <= 1'b1; almost_empty_r <= 1'b1;\n"
             "        end else begin\n"
             "            wp_gray_r1 <= wp_gray; wp_gray_r2 <= wp_gray_r1; wp_r <= binary(wp_gray_r2);\n"
             "            used_r <= wp_r - (pop ? rp_next : rp);\n"
             "            if (pop) begin rp <= rp_next; rp_next <= rp_next + 1'b1; rp_gray <= rp_next ^ (rp_next >> 1); end\n"
             "            empty_r <= pop ? {4} : {5};\n"
             "            almost_empty_r <= pop ? {6} : {7};\n"
             "        end\n",
             written.atLeast(d - 1), written.atLeast(d), written.atLeast(d - af - 1), written.atLeast(d - af),
             read.atMost(1), read.atMost(0), read.atMost(ae + 1), read.atMost(ae));
}

}  // namespace

const std::vector<FifoGenerator::MeasuredSpeed>& FifoGenerator::measuredSpeeds() {
  // From FifoRealTools.DocumentedUseMeetsFortyEightMegahertzOnTheUP5K:
  // yosys 0.23 (synth_ice40 -dsp) and nextpnr-ice40 0.4, which that test
  // holds these figures to; two clocks give their read side's, the slower.
  static const std::vector<MeasuredSpeed> speeds{{"ice40", "up5k", false, 8, 512, 72.8},
                                                 {"ice40", "up5k", true, 16, 1024, 58.0}};
  // The list is built once, on the first call, and the returned reference stays valid after it.
  return speeds;
}

std::string FifoGenerator::AddFailure::InvalidName::message() const {
  return quotedName(name) + " can't be the FIFO's module name: use letters, digits and _, and a name no other module has.";
}

std::vector<FifoGenerator::Port> FifoGenerator::ports(const FifoRequest& request) {
  std::vector<Port> list;
  if (request.effectiveSeparateClocks()) {
    list.push_back({"wr_clk", FifoGeneratorPortKind::clock});
    list.push_back({"rd_clk", FifoGeneratorPortKind::clock});
  } else {
    list.push_back({"clk", FifoGeneratorPortKind::clock});
  }
  // The order here becomes the order of the module's ports and of the instance's connections. The
  // kind decides the rest: data ports take the range, and clocks and reset are tied to the
  // caller's signals while the others get wires of their own.
  list.insert(list.end(), {{"reset", FifoGeneratorPortKind::reset},
                           {"wr_en", FifoGeneratorPortKind::control},
                           {"wr_data", FifoGeneratorPortKind::data},
                           {"full", FifoGeneratorPortKind::flag},
                           {"almost_full", FifoGeneratorPortKind::flag},
                           {"rd_en", FifoGeneratorPortKind::control},
                           {"rd_data", FifoGeneratorPortKind::data},
                           {"empty", FifoGeneratorPortKind::flag},
                           {"almost_empty", FifoGeneratorPortKind::flag}});
  return list;
}

std::string FifoGenerator::fileText(const FifoRequest& request, std::string_view family) {
  return header(request, family) + "\n" + moduleText(request, family);
}

std::string FifoGenerator::moduleText(const FifoRequest& request, std::string_view family) {
  const auto range = dataRange(request);
  std::vector<std::string> declarations;
  for (const auto& port : ports(request)) {
    // Padding to the length of the data range lines the names up: at width 8 a port without a
    // range gets five spaces in its place.
    const auto portRange = port.kind == FifoGeneratorPortKind::data ? range : std::string();
    declarations.push_back(fmt::format("    {} wire {:<{}} {}", isInput(port) ? "input " : "output", portRange,
                                       range.size(), port.name));
  }
  std::string text = "module " + request.name + " (\n" + joinedText(declarations, ",\n") + "\n);\n";
  // With a mode, both bodies go into the file and the SYNTHESIS macro picks one, so a simulator
  // that doesn't define it runs the inferred body behind the same ports. A width without a mode
  // gets the inferred body alone, as other families do.
  const auto mode = family == "gatemate" ? FifoRequest::gateMateMode(request.width) : std::nullopt;
  if (mode)
    text += "`ifdef SYNTHESIS\n" + gateMateText(request, mode->width) + "`else\n" + inferredText(request) + "`endif\n";
  else
    text += inferredText(request);
  return text + "endmodule\n";
}

std::string FifoGenerator::inferredText(const FifoRequest& request) {
  const auto b = request.addressBits();
  const auto range = dataRange(request);
  const auto r = range.empty() ? std::string() : range + " ";
  const auto p = fmt::format("[{}:0]", b);
  const auto m = fmt::format("[{}:0]", b - 1);
  // Addresses are the lower b bits of the pointers and wrap at 2^b, so this relies on a depth of
  // exactly 2^b. The flags gate push and pop, so a write to a full FIFO or a read from an empty
  // one moves no pointer. Equal addresses mean full or empty, so a read and a write don't meet at
  // one word, which is what no_rw_check tells Yosys it may assume.
  std::string text = fmt::format(
      "    localparam DEPTH = {0};\n"
      "    (* no_rw_check *) reg {1}mem [0:DEPTH-1];\n"
      "    reg {1}dout;\n"
      "    reg {2} wp = 0, rp = 0;\n"
      "    wire push = wr_en && !full;\n"
      "    wire pop = rd_en && !empty;\n",
      request.depth, r, p);
  // The flag logic has to follow the declarations above, as it uses wp, rp, push and pop.
  text += request.effectiveSeparateClocks() ? twoClockFlags(request) : oneClockFlags(request);
  const auto [wclk, rclk] = clockNames(request);
  // The memory's write and read stand outside the reset, a form synthesis tools can map to block
  // RAM. reset clears the pointers, counts and flags, while rd_data keeps the last word read.
  text += fmt::format(
      "    always @(posedge {0}) if (push) mem[wp{2}] <= wr_data;\n"
      "    always @(posedge {1}) if (pop) dout <= mem[rp{2}];\n"
      "    assign rd_data = dout;\n",
      wclk, rclk, m);
  return text;
}

std::string FifoGenerator::gateMateText(const FifoRequest& request, std::int64_t modeWidth) {
  const auto w = request.width;
  // The block's data ports are 40 bits wide, so narrower data gets zeros on top: width 8 gives
  // {32'd0, wr_data} and is read back from a_do[7:0]. Width 40 is handled apart because its
  // padding would be a literal of zero bits.
  const auto wd = w == 40 ? std::string("wr_data") : fmt::format("{{{}'d0, wr_data}}", 40 - w);
  const auto rd = w == 40 ? std::string("a_do[39:0]") : w == 1 ? std::string("a_do[0]") : fmt::format("a_do[{}:0]", w - 1);
  const auto [wclk, rclk] = clockNames(request);
  // Port A reads and port B writes, so the read clock is passed before the write clock. F_RST_N is
  // active low, hence the inversion. Doubled braces come out as single ones, which makes B_BM a
  // mask of forty ones.
  return fmt::format(
      "    wire [39:0] a_do;\n"
      "    CC_FIFO_40K #(\n"
      "        .A_WIDTH({0}), .B_WIDTH({0}), .RAM_MODE(\"TDP\"), .FIFO_MODE(\"{1}\"),\n"
      "        .ALMOST_FULL_OFFSET(15'd{2}), .ALMOST_EMPTY_OFFSET(15'd{3})\n"
      "    ) fifo (\n"
      "        .A_CLK({4}), .A_EN(rd_en), .A_DO(a_do), .A_DI(40'd0), .A_BM(40'd0),\n"
      "        .B_CLK({5}), .B_EN(wr_en), .B_WE(wr_en), .B_DI({6}), .B_BM({{40{{1'b1}}}}),\n"
      "        .F_RST_N(!reset), .F_ALMOST_FULL_OFFSET(15'd0), .F_ALMOST_EMPTY_OFFSET(15'd0),\n"
      "        .F_FULL(full), .F_EMPTY(empty), .F_ALMOST_FULL(almost_full), .F_ALMOST_EMPTY(almost_empty)\n"
      "    );\n"
      "    assign rd_data = {7};\n",
      modeWidth, request.effectiveSeparateClocks() ? "ASYNC" : "SYNC", request.effectiveAlmostFull(),
      request.effectiveAlmostEmpty(), rclk, wclk, wd, rd);
}

std::string FifoGenerator::instanceText(const FifoRequest& request, std::string_view clock, std::string_view reset) {
  const auto range = dataRange(request);
  std::string text;
  std::vector<std::string> connections;
  for (const auto& port : ports(request)) {
    std::string connection;
    if (port.kind == FifoGeneratorPortKind::clock) connection = clock;
    else if (port.kind == FifoGeneratorPortKind::reset) connection = reset;
    else {
      // The FIFO's name in front keeps the wires of several instances apart: an 8-bit FIFO named
      // rx gets wire [7:0] rx_wr_data; and the connection .wr_data(rx_wr_data).
      connection = request.name + "_" + port.name;
      const auto wireRange = port.kind == FifoGeneratorPortKind::data && !range.empty() ? range + " " : std::string();
      text += "wire " + wireRange + connection + ";\n";
    }
    connections.push_back("." + port.name + "(" + connection + ")");
  }
  return text + "\n" + request.name + " u_" + request.name + " (\n    " + joinedText(connections, ",\n    ") + "\n);";
}

std::expected<ProjectFile, FifoGenerator::AddFailure> FifoGenerator::add(const FifoRequest& request,
                                                                        const ProjectFile& project,
                                                                        const std::set<std::string>& modules) {
  // No path means the name was refused, whatever the reason. This and the check of the request
  // come before writeAndStore, so a refused request doesn't reach the write.
  const auto path = GeneratedBlock::fileToWrite(project, &Project::fifos, folder, request.name, modules);
  if (!path) return std::unexpected(AddFailure{AddFailure::InvalidName{request.name}});
  const auto family = project.project.target.family;
  // Just the first issue is returned, so a request with several may fail again after that one is
  // settled.
  if (const auto issues = request.issues(family); !issues.empty())
    return std::unexpected(AddFailure{AddFailure::Issue{issues.front()}});
  // The request is stored along with the text made from it, for the family it was checked against.
  // The project passed in is const, so the caller has to carry on with the returned one.
  auto saved = GeneratedBlock::writeAndStore(project, &Project::fifos, *path, fileText(request, family), request);
  if (!saved) return std::unexpected(AddFailure{AddFailure::Write{saved.error()}});
  return std::move(*saved);
}

std::expected<ProjectFile, FifoGenerator::AddFailure> FifoGenerator::remove(std::string_view name,
                                                                           const ProjectFile& project) {
  // A failure comes back as Write, whatever its cause, and the returned project takes the place of
  // the one passed in, as with add.
  auto saved = GeneratedBlock::removeAndSave(project, &Project::fifos, folder, name);
  if (!saved) return std::unexpected(AddFailure{AddFailure::Write{saved.error()}});
  return std::move(*saved);
}

}  // namespace quarnel
