// The text of the HDMI frame testbench.

#include "avcapture/ExpectedFrame.hpp"

#include "support/TextCompare.hpp"

#include <cctype>
#include <cstdio>
#include <set>

namespace quarnel {

namespace {

// Verilog writes a name outside the simple identifier form as an escaped
// identifier; the scanner hands over such names without their backslash.
// White space ends an escaped identifier, so it can't be part of one: a name
// with it (only a project's text can hold one) never reaches the text whole.
std::string identifier(const std::string& name) {
  const auto simple = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; };
  // A leading digit or $ rules out the simple form, and so does an empty name.
  bool plain = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])) && name[0] != '$';
  for (char c : name) plain = plain && simple(c);
  if (plain) return name;
  // The trailing space belongs to the result, because it ends the escaped name: `my-sig` becomes
  // `\my-sig ` and, without the space, a following `;` or `)` would be read as part of the name.
  std::string escaped = "\\";
  for (char c : name) escaped += (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) ? '_' : c;
  return escaped + " ";
}

// A name in the comment line: no control character may start a new line of
// Verilog there.
std::string commentText(const std::string& text) {
  std::string out;
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
  return out;
}

// Once the clock period is measured, each rising edge starts ten samples at 1/20 of the period
// plus k/10, the middle of each bit: with 40 ns they fall at 2, 6 … 38 ns, before the next edge.
// Bit 2 of `control` marks a word that isn't a control word; pixels need it on all three lanes.
// `frame` starts at -1 and rises at each vsync, so the partial picture before the first one isn't
// written, and closing frame 1 ends the run. The `%05d` fields keep the header's length fixed, so
// the real size overwrites the placeholder in place.
constexpr std::string_view fixedBody = R"(    function [7:0] decode;
        input [9:0] word;
        reg [7:0] v;
        integer k;
        begin
            v = word[9] ? ~word[7:0] : word[7:0];
            decode[0] = v[0];
            for (k = 1; k < 8; k = k + 1)
                decode[k] = word[8] ? (v[k] ^ v[k - 1]) : ~(v[k] ^ v[k - 1]);
        end
    endfunction

    function [2:0] control;
        input [9:0] word;
        begin
            case (word)
                10'b1101010100: control = 3'b000;
                10'b0010101011: control = 3'b001;
                10'b0101010100: control = 3'b010;
                10'b1010101011: control = 3'b011;
                default: control = 3'b100;
            endcase
        end
    endfunction

    realtime last_rise = 0;
    realtime period = 0;
    always @(posedge hdmi_clk_p) begin
        if (last_rise > 0) period = $realtime - last_rise;
        last_rise = $realtime;
    end

    reg [8*512-1:0] prefix;
    reg [8*520-1:0] path;
    integer file = 0, frame = -1, width = 0, lines = 0, x = 0, k, words = 0, status;
    reg [9:0] b, g, r;
    reg [2:0] cb, cg, cr;
    reg was_data = 1'b0, in_vsync = 1'b0;
    // HDMI: the last control words before data say what follows (green's CTL0, red's CTL2). CTL0 alone is a
    // video preamble — two guard characters, then pixels; CTL0 and CTL2 a data island — nothing to show up to
    // the next control word. DVI sends neither: pixels straight after the control words.
    reg after_control = 1'b0, in_island = 1'b0;
    reg [1:0] preamble = 2'd0;
    integer guard = 0;

    initial begin
        if (!$value$plusargs("frame=%s", prefix)) prefix = "frame";
    end

    task close_frame;
        begin
            // The header was written with room for the size; now it's known.
            status = $fseek(file, 0, 0);
            $fwrite(file, "P6\n%05d %05d\n255\n", width, lines);
            $fclose(file);
            $display("QUARNEL_FRAME %0d %0d %0d", frame, width, lines);
        end
    endtask

    always @(posedge hdmi_clk_p) if (period > 0) begin
        #(period / 20);
        for (k = 0; k < 10; k = k + 1) begin
            b[k] = hdmi_d_p[0];
            g[k] = hdmi_d_p[1];
            r[k] = hdmi_d_p[2];
            if (k < 9) #(period / 10);
        end
        words = words + 1;
        if (words > 10000000) begin
            // Ten million pixels (four 1080p frames) without two complete frames.
            $display("QUARNEL_NO_VSYNC");
            $finish;
        end
        cb = control(b);
        cg = control(g);
        cr = control(r);
        if (cb[2] && cg[2] && cr[2]) begin
            if (after_control) begin
                after_control = 1'b0;
                if (preamble == 2'd2) in_island = 1'b1;
                else if (preamble == 2'd1) guard = 2;
            end
        end else begin
            after_control = 1'b1;
            in_island = 1'b0;
            guard = 0;
            preamble = (cg[0] && cr[0]) ? 2'd2 : (cg[0] ? 2'd1 : 2'd0);
        end
        if (cb[2] && cg[2] && cr[2] && (in_island || guard > 0)) begin
            if (!in_island) guard = guard - 1;
        end else if (cb[2] && cg[2] && cr[2]) begin
            if (!was_data) begin
                if (frame >= 0 && lines == 1) width = x;
                x = 0;
                lines = lines + 1;
            end
            if (frame >= 0) $fwrite(file, "%c%c%c", decode(r), decode(g), decode(b));
            x = x + 1;
            was_data = 1'b1;
        end else begin
            if (was_data && frame >= 0 && lines == 1) width = x;
            was_data = 1'b0;
            if (!cb[2] && cb[1]) begin
                if (!in_vsync) begin
                    if (frame >= 0) close_frame;
                    if (frame == 1) $finish;
                    frame = frame + 1;
                    lines = 0;
                    width = 0;
                    $sformat(path, "%0s-%0d.ppm", prefix, frame);
                    file = $fopen(path, "wb");
                    $fwrite(file, "P6\n%05d %05d\n255\n", 0, 0);
                end
                in_vsync = 1'b1;
            end else begin
                in_vsync = 1'b0;
            end
        end
    end

    initial begin
        #20000000;
        if (period == 0) begin
            $display("QUARNEL_NO_CLOCK");
            $finish;
        end
    end
endmodule
)";

}  // namespace

// Three decimals match the 1 ps precision of the testbench's timescale: at 27 MHz the half period
// of 18.5185 ns gives `always #18.519 clk = ~clk;`. The signal needs a known starting value, since
// inverting x gives x again.
std::string ExpectedFrame::clockLine(const std::string& clock, double halfPeriodNanoseconds) {
  char half[64];
  std::snprintf(half, sizeof half, "%.3f", halfPeriodNanoseconds);
  const std::string name = identifier(clock);
  return "    always #" + std::string(half) + " " + name + " = ~" + name + ";\n";
}

// Builds a module with one signal for each named port, connects them to `top` by name and appends
// the fixed decoder. The clock is optional; `clockHz` is used only when one is found and must then
// be above zero.
std::expected<std::string, ExpectedFrame::Failure> ExpectedFrame::testbenchText(
    const std::string& top, const std::vector<VerilogStructure::Port>& ports, double clockHz) {
  using Direction = VerilogStructure::Port::Direction;
  std::set<std::string> names;
  for (const auto& port : ports) names.insert(port.name);
  // fixedBody uses these two names directly, so the text would refer to undeclared signals without
  // them. Only the names are checked here, not direction or width.
  if (!names.contains("hdmi_clk_p") || !names.contains("hdmi_d_p"))
    return std::unexpected(Failure{Failure::NoHDMIPorts{top}});
  const VerilogStructure::Port* clock = nullptr;
  // The first match in port order wins: with `sys_clk` listed before `clk_pixel`, only `sys_clk`
  // toggles and the other stays at 0. Case doesn't matter, so `CLK27` matches too.
  for (const auto& port : ports)
    if (port.direction == Direction::input && asciiLower(port.name).find("clk") != std::string::npos) {
      clock = &port;
      break;
    }

  std::string declarations, connections;
  for (const auto& port : ports) {
    // A port without a name can't be connected by name.
    if (port.name.empty()) continue;
    std::string range;
    // Bounds 2 and 0 give `[2:0] `. A port that has a range but not both bounds as numbers is
    // declared 64 bits wide instead.
    if (port.msb && port.lsb) range = "[" + std::to_string(*port.msb) + ":" + std::to_string(*port.lsb) + "] ";
    else if (port.range) range = "[63:0] ";
    const std::string name = identifier(port.name);
    if (port.direction == Direction::input) {
      // Apart from the clock, nothing in the testbench changes an input after this value. A name
      // ending in `_n` is taken as active-low and starts at 1, so `rst_n` doesn't hold the design
      // in reset. The clock is recognised by its address, because `clock` points into `ports`.
      const std::string initial = &port == clock ? "1'b0" : port.name.ends_with("_n") ? "1'b1" : "0";
      // Inputs are regs because the clock is assigned in an always block, which a wire doesn't
      // allow.
      declarations += "    reg " + range + name + " = " + initial + ";\n";
    } else {
      declarations += "    wire " + range + name + ";\n";
    }
    // Connecting by name makes the result independent of port order. An escaped name keeps its
    // space on both sides: `.\my-sig (\my-sig )`.
    connections += (connections.empty() ? "" : ", ") + ("." + name + "(" + name + ")");
  }

  std::string text = "// Written by Quarnel (HDMI Input ▸ Compare With Simulation): the frames " + commentText(top) +
                     " sends over HDMI. Bit timing from\n"
                     "// the TMDS clock lane, the three lanes decoded like a monitor, two consecutive frames written "
                     "as PPM\n"
                     "// (+frame=<path prefix>). Rewritten every time; don't edit.\n"
                     "`timescale 1ns / 1ps\n"
                     "module quarnel_frame_tb;\n";
  // Declarations come first, since the clock line and the instance refer to them.
  text += declarations;
  // The period in nanoseconds is halved because each toggle is half a cycle: 50 MHz has a period
  // of 20 ns and gives `#10.000`.
  if (clock) text += clockLine(clock->name, 1e9 / clockHz * 0.5);
  text += "    " + identifier(top) + " dut (" + connections + ");\n\n";
  // Has to come last, as it closes the module with `endmodule`.
  text += fixedBody;
  return text;
}

}  // namespace quarnel
